// Agreement with OpenSSL on random messages (lengths 0..10,000), fed through
// the streaming functions at random split points. The messages of one run go
// to files, and each algorithm is one openssl process over all of them.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "both_paths.h"
#include "hash_algos.h"
#include "process.h"
#include "temp_dir.h"
#include "zrcrypt/module.h"

using hash_test::algos;
using hash_test::Streamer;
using morv_test::Bytes;
using morv_test::to_hex;

namespace {

// Both paths agree with OpenSSL.
class HashDifferential : public hash_test::BothPaths {};
class HmacDifferential : public hash_test::BothPaths {};
INSTANTIATE_ON_BOTH_PATHS(HashDifferential);
INSTANTIATE_ON_BOTH_PATHS(HmacDifferential);

struct Corpus {
  morv_test::TempDir dir;
  std::vector<Bytes> messages;
  std::vector<std::string> files;
};

void make_corpus(Corpus& c, uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  // The boundary lengths of both block sizes come first, then random lengths.
  std::vector<size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 111, 112, 113, 127, 128, 129, 10000};
  while (lengths.size() < count) lengths.push_back(rng() % 10001);
  for (size_t i = 0; i < lengths.size(); i++) {
    Bytes m(lengths[i]);
    for (auto& b : m) b = static_cast<unsigned char>(rng());
    std::string f = c.dir.file("m" + std::to_string(i));
    morv_test::write_file(f, m.data(), m.size());
    c.messages.push_back(std::move(m));
    c.files.push_back(f);
  }
}

// openssl dgst -r prints "<hex> *<file>" per file, in order.
std::vector<std::string> openssl_digests(const std::vector<std::string>& args, const std::vector<std::string>& files) {
  std::vector<std::string> argv = args;
  argv.insert(argv.end(), files.begin(), files.end());
  std::istringstream out(morv_test::openssl(argv));
  std::vector<std::string> hexes;
  for (std::string line; std::getline(out, line);) {
    auto sp = line.find(' ');
    hexes.push_back(line.substr(0, sp));
  }
  return hexes;
}

// Feeds the message in random pieces (empty pieces included).
Bytes stream_in_pieces(Streamer& s, const Bytes& m, std::mt19937& rng) {
  size_t pos = 0;
  while (pos < m.size()) {
    size_t n = std::min<size_t>(m.size() - pos, rng() % 3 == 0 ? rng() % 4 : rng() % 300);
    s.update(m.data() + pos, n);
    pos += n;
  }
  return s.final();
}

// The numbered interface over the same pieces: Init, Update per piece, Final.
std::string through_interface(int number, const Bytes& m, std::mt19937& rng, bool hmac, const Bytes& key = {}) {
  CryptoCTX* ctx = nullptr;
  EXPECT_EQ(zr_crypt_int(&ctx), 0);
  if (hmac) {
    EXPECT_EQ(ZRCrypt_HMAC_Init(ctx, number + 500, key.data(), static_cast<int32_t>(key.size())), 0);
  } else {
    EXPECT_EQ(ZRCrypt_Hash_Init(ctx, number), 0);
  }
  size_t pos = 0;
  while (pos < m.size()) {
    size_t n = std::min<size_t>(m.size() - pos, 1 + rng() % 700);
    int32_t rc = hmac ? ZRCrypt_HMAC_Update(ctx, m.data() + pos, static_cast<int32_t>(n))
                      : ZRCrypt_Hash_Update(ctx, m.data() + pos, static_cast<int32_t>(n));
    EXPECT_EQ(rc, 0);
    pos += n;
  }
  unsigned char out[64];
  int32_t len = 0;
  EXPECT_EQ(hmac ? ZRCrypt_HMAC_Final(ctx, out, &len) : ZRCrypt_Hash_Final(ctx, out, &len), 0);
  ZRCrypt_Final(&ctx);
  return to_hex(out, static_cast<size_t>(len));
}

TEST_P(HashDifferential, AgreesWithOpenSslAtRandomSplits) {
  Corpus c;
  make_corpus(c, 20261212, 120);
  std::mt19937 rng(7);
  for (const auto& a : algos()) {
    if (a.openssl.empty()) continue;
    auto want = openssl_digests({"dgst", "-" + a.openssl, "-r"}, c.files);
    ASSERT_EQ(want.size(), c.messages.size()) << a.name;
    for (size_t i = 0; i < c.messages.size(); i++) {
      const Bytes& m = c.messages[i];
      EXPECT_EQ(to_hex(a.one_shot(m)), want[i]) << a.name << " one-shot, length " << m.size();
      auto s = a.start();
      EXPECT_EQ(to_hex(stream_in_pieces(*s, m, rng)), want[i]) << a.name << " streaming, length " << m.size();
      EXPECT_EQ(through_interface(a.number, m, rng, false), want[i]) << a.name << " numbered, length " << m.size();
    }
  }
}

TEST_P(HmacDifferential, AgreesWithOpenSslForKeysAroundTheBlockSize) {
  Corpus c;
  make_corpus(c, 99, 40);
  std::mt19937 rng(11);
  for (const auto& a : algos()) {
    if (a.openssl.empty()) continue;
    // Keys shorter than, equal to, one longer than and far longer than the block.
    for (size_t klen : {size_t(1), size_t(20), a.block - 1, a.block, a.block + 1, size_t(300)}) {
      Bytes key(klen);
      for (auto& b : key) b = static_cast<unsigned char>(rng());
      auto want = openssl_digests(
          {"dgst", "-" + a.openssl, "-r", "-mac", "HMAC", "-macopt", "hexkey:" + to_hex(key)}, c.files);
      ASSERT_EQ(want.size(), c.messages.size()) << a.name;
      for (size_t i = 0; i < c.messages.size(); i++) {
        const Bytes& m = c.messages[i];
        EXPECT_EQ(to_hex(a.hmac_one_shot(key, m)), want[i]) << a.name << " key " << klen << " length " << m.size();
        auto s = a.hmac_start(key);
        EXPECT_EQ(to_hex(stream_in_pieces(*s, m, rng)), want[i])
            << a.name << " streaming, key " << klen << " length " << m.size();
        EXPECT_EQ(through_interface(a.number, m, rng, true, key), want[i])
            << a.name << " numbered, key " << klen << " length " << m.size();
      }
    }
  }
}

}  // namespace
