// The digest table: its entries, its numbers, and its digests against the
// known answers and OpenSSL, one-shot and running at random split points.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "digest/digest.h"
#include "hex.h"
#include "kat_file.h"
#include "process.h"
#include "temp_dir.h"

using crypto::detail::Digest;
using crypto::detail::DigestId;
using crypto::detail::DigestRun;
using morv_test::Bytes;
using morv_test::to_hex;

namespace {

struct Entry {
  const char* name;     // as in the known-answer file
  const char* openssl;  // openssl dgst option, empty when OpenSSL lacks it
  DigestId id;
  int32_t number;
  size_t output;
  size_t block;
};

const Entry kEntries[] = {
    {"MD5", "md5", DigestId::kMd5, 100, 16, 64},
    {"HAS-160", "", DigestId::kHas160, 101, 20, 64},
    {"SHA-1", "sha1", DigestId::kSha1, 102, 20, 64},
    {"SHA-224", "sha224", DigestId::kSha224, 103, 28, 64},
    {"SHA-256", "sha256", DigestId::kSha256, 104, 32, 64},
    {"SHA-384", "sha384", DigestId::kSha384, 105, 48, 128},
    {"SHA-512", "sha512", DigestId::kSha512, 106, 64, 128},
};

const Entry& entry(const std::string& name) {
  for (const auto& e : kEntries) {
    if (name == e.name) return e;
  }
  ADD_FAILURE() << "no digest named " << name;
  return kEntries[0];
}

Bytes once(const Digest& d, const Bytes& m) {
  Bytes out(d.output_size);
  crypto::detail::digest_once(d, out.data(), m.data(), m.size());
  return out;
}

// Feeds m to a run in random pieces (empty ones included) and finishes it.
Bytes run_in_pieces(DigestRun& run, const Bytes& m, std::mt19937& rng) {
  size_t pos = 0;
  while (pos < m.size()) {
    size_t n = std::min<size_t>(m.size() - pos, rng() % 3 == 0 ? rng() % 4 : rng() % 400);
    run.update(m.data() + pos, n);
    pos += n;
  }
  Bytes out(run.digest().output_size);
  run.final(out.data());
  return out;
}

TEST(DigestTable, EntriesAndNumbers) {
  for (const auto& e : kEntries) {
    const Digest& d = crypto::detail::digest(e.id);
    EXPECT_EQ(d.id, e.id) << e.name;
    EXPECT_EQ(d.number, e.number) << e.name;
    EXPECT_EQ(d.output_size, e.output) << e.name;
    EXPECT_EQ(d.block_size, e.block) << e.name;
    EXPECT_LE(d.state_size, sizeof(crypto::detail::DigestState)) << e.name;
    EXPECT_EQ(crypto::detail::digest_by_number(e.number), &d) << e.name;
  }
  // Only the hash numbers name a digest: not the HMAC numbers, not a
  // neighbour of the range.
  for (int32_t n : {-1, 0, 99, 107, 200, 600, 604, 100 + 256}) {
    EXPECT_EQ(crypto::detail::digest_by_number(n), nullptr) << n;
  }
}

TEST(DigestTable, KnownAnswersOneShotAndRunning) {
  int records = 0;
  morv_test::for_each_kat("crypto/hash_kat.txt", {"Text", "Digest"}, {"Repeat"}, [&](const morv_test::KatRecord& r) {
    const Digest& d = crypto::detail::digest(entry(r.section).id);
    std::string text = r.text("Text");
    size_t repeat = r.has("Repeat") ? std::stoul(r.text("Repeat")) : 1;
    Bytes m;
    for (size_t i = 0; i < repeat; i++) m.insert(m.end(), text.begin(), text.end());
    EXPECT_EQ(to_hex(once(d, m)), r.text("Digest")) << r.where() << " one-shot";
    // A run in pieces of 13 bytes, finished twice: final starts it afresh,
    // so the second message is digested alone.
    DigestRun run(d);
    run.update(reinterpret_cast<const unsigned char*>("stale"), 5);
    Bytes ignored(d.output_size);
    run.final(ignored.data());
    for (size_t i = 0; i < m.size(); i += 13) run.update(m.data() + i, std::min<size_t>(13, m.size() - i));
    Bytes out(d.output_size);
    run.final(out.data());
    EXPECT_EQ(to_hex(out), r.text("Digest")) << r.where() << " running";
    records++;
  });
  EXPECT_GT(records, 0);
}

// Random messages, the lengths around both block sizes first, against
// `openssl dgst` (one process per algorithm over all the messages).
TEST(DigestTable, AgreesWithOpenSslAtRandomSplits) {
  morv_test::TempDir dir;
  std::mt19937 rng(20261212);
  std::vector<size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 111, 112, 113, 119, 120, 127, 128, 129, 4097};
  while (lengths.size() < 60) lengths.push_back(rng() % 5000);
  std::vector<Bytes> messages;
  std::vector<std::string> files;
  for (size_t i = 0; i < lengths.size(); i++) {
    Bytes m(lengths[i]);
    for (auto& b : m) b = static_cast<unsigned char>(rng());
    files.push_back(dir.file("m" + std::to_string(i)));
    morv_test::write_file(files.back(), m.data(), m.size());
    messages.push_back(std::move(m));
  }
  for (const auto& e : kEntries) {
    if (*e.openssl == '\0') continue;
    std::vector<std::string> args = {"dgst", std::string("-") + e.openssl, "-r"};
    args.insert(args.end(), files.begin(), files.end());
    std::istringstream listing(morv_test::openssl(args));
    const Digest& d = crypto::detail::digest(e.id);
    DigestRun run(d);
    size_t i = 0;
    for (std::string line; std::getline(listing, line); i++) {
      ASSERT_LT(i, messages.size()) << e.name;
      const std::string want = line.substr(0, line.find(' '));
      EXPECT_EQ(to_hex(once(d, messages[i])), want) << e.name << " one-shot, length " << messages[i].size();
      EXPECT_EQ(to_hex(run_in_pieces(run, messages[i], rng)), want)
          << e.name << " running, length " << messages[i].size();
    }
    EXPECT_EQ(i, messages.size()) << e.name;
  }
}

}  // namespace
