// The forms and corner cases of the hash families beyond plain digests.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "both_paths.h"
#include "hash_algos.h"
#include "process.h"
#include "temp_dir.h"
#include "zrcrypt/hash.h"

using hash_test::algo;
using hash_test::algos;
using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::to_hex;

namespace {

Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<unsigned char>(rng());
  return b;
}

// Pieces of 1, 55, 56, 63, 64 and 65 bytes in a row give the digest of the whole.
TEST(HashStreaming, PiecesAroundTheBlockBoundaries) {
  Bytes m = random_bytes(1 + 55 + 56 + 63 + 64 + 65, 3);
  for (const auto& a : algos()) {
    auto s = a.start();
    size_t pos = 0;
    for (size_t n : {1, 55, 56, 63, 64, 65}) {
      s->update(m.data() + pos, n);
      pos += n;
    }
    EXPECT_EQ(to_hex(s->final()), to_hex(a.one_shot(m))) << a.name;
  }
}

TEST(Sha2BySize, BitsAndBytesNameTheSameDigestAndBadSizesAreRefused) {
  Bytes m = random_bytes(200, 5);
  const std::pair<uint32_t, uint32_t> sizes[] = {{28, 224}, {32, 256}, {48, 384}, {64, 512}};
  for (auto [bytes, bits] : sizes) {
    Bytes a(64, 0), b(64, 0);
    ASSERT_EQ(sha2(bytes, a.data(), m.data(), 200), 0);
    ASSERT_EQ(sha2(bits, b.data(), m.data(), 200), 0);
    EXPECT_EQ(a, b) << bits;
  }
  for (uint32_t bad : {0u, 20u, 100u, 160u, 1024u}) {
    Bytes out(64, 0xAB);
    EXPECT_EQ(sha2(bad, out.data(), m.data(), 200), -1) << bad;
    EXPECT_EQ(out, Bytes(64, 0xAB)) << "wrote for size " << bad;
    zr_sha2_context c;
    EXPECT_EQ(sha2_init(&c, bad), -1);
  }
  // update and final do nothing on a record without a valid size.
  zr_sha2_context c;
  memset(&c, 0x5A, sizeof c);
  c.sha2_len = 20;
  zr_sha2_context before = c;
  Bytes out(64, 0xAB);
  sha2_update(&c, m.data(), 200);
  sha2_final(&c, out.data());
  EXPECT_EQ(memcmp(&c, &before, sizeof c), 0);
  EXPECT_EQ(out, Bytes(64, 0xAB));
}

// The size-specific functions and sha_end1/sha_end2 agree with the family.
TEST(Sha2BySize, NamedFunctionsAgreeWithTheFamily) {
  Bytes m = random_bytes(777, 9);
  uint32_t n = static_cast<uint32_t>(m.size());
  Bytes got(64), want(64);
  sha224(got.data(), m.data(), n);
  sha2(28, want.data(), m.data(), n);
  EXPECT_EQ(to_hex(got.data(), 28), to_hex(want.data(), 28));
  sha256(got.data(), m.data(), n);
  sha2(32, want.data(), m.data(), n);
  EXPECT_EQ(to_hex(got.data(), 32), to_hex(want.data(), 32));
  sha384(got.data(), m.data(), n);
  sha2(48, want.data(), m.data(), n);
  EXPECT_EQ(to_hex(got.data(), 48), to_hex(want.data(), 48));
  sha512(got.data(), m.data(), n);
  sha2(64, want.data(), m.data(), n);
  EXPECT_EQ(to_hex(got.data(), 64), to_hex(want.data(), 64));

  // sha_end1 and sha_end2 write the first n bytes only.
  zr_sha256_context c256;
  sha256_begin(&c256);
  sha256_hash(m.data(), n, &c256);
  Bytes part(32, 0xCC);
  sha_end1(part.data(), &c256, 10);
  sha2(32, want.data(), m.data(), n);
  EXPECT_EQ(to_hex(part.data(), 10), to_hex(want.data(), 10));
  EXPECT_EQ(Bytes(part.begin() + 10, part.end()), Bytes(22, 0xCC));
  zr_sha512_context c512;
  sha384_begin(&c512);
  sha512_hash(m.data(), n, &c512);
  Bytes part2(64, 0xCC);
  sha_end2(part2.data(), &c512, 48);
  sha2(48, want.data(), m.data(), n);
  EXPECT_EQ(to_hex(part2.data(), 48), to_hex(want.data(), 48));
  EXPECT_EQ(Bytes(part2.begin() + 48, part2.end()), Bytes(16, 0xCC));
}

// A key of exactly the block size is used as it is; one byte more is hashed
// first, so the MAC equals the MAC under that key's digest.
TEST(Hmac, KeysOfTheBlockSizeAndOneMore) {
  Bytes m = random_bytes(100, 1);
  for (const auto& a : algos()) {
    Bytes exact = random_bytes(a.block, 2);
    // A key of exactly the block size is not hashed: the MAC is the RFC 2104
    // construction over the key as it stands, built from the plain digests.
    Bytes inner, outer;
    for (auto b : exact) inner.push_back(b ^ 0x36);
    for (auto b : exact) outer.push_back(b ^ 0x5c);
    inner.insert(inner.end(), m.begin(), m.end());
    Bytes inner_digest = a.one_shot(inner);
    outer.insert(outer.end(), inner_digest.begin(), inner_digest.end());
    EXPECT_EQ(to_hex(a.hmac_one_shot(exact, m)), to_hex(a.one_shot(outer))) << a.name;
    EXPECT_NE(a.hmac_one_shot(exact, m), a.hmac_one_shot(a.one_shot(exact), m)) << a.name;
    Bytes longer = random_bytes(a.block + 1, 4);
    EXPECT_EQ(a.hmac_one_shot(longer, m), a.hmac_one_shot(a.one_shot(longer), m)) << a.name;
    // Shorter keys are filled up with zero bytes.
    Bytes short_key = random_bytes(10, 6);
    Bytes filled = short_key;
    filled.resize(a.block, 0);
    EXPECT_EQ(a.hmac_one_shot(short_key, m), a.hmac_one_shot(filled, m)) << a.name;
  }
}

// HMAC-HAS-160 has no outside oracle: check it against the RFC 2104
// construction built here from the (separately verified) HAS-160 digest.
TEST(Hmac, Has160FollowsTheConstruction) {
  for (size_t klen : {0, 3, 64, 65, 200}) {
    Bytes key = random_bytes(klen, static_cast<uint32_t>(klen) + 1);
    Bytes m = random_bytes(150 + klen, 8);
    Bytes k = key;
    if (k.size() > 64) {
      k.assign(20, 0);
      has160_Digest(k.data(), key.data(), static_cast<uint32_t>(key.size()));
    }
    k.resize(64, 0);
    Bytes inner, outer;
    for (auto b : k) inner.push_back(b ^ 0x36);
    for (auto b : k) outer.push_back(b ^ 0x5c);
    inner.insert(inner.end(), m.begin(), m.end());
    Bytes ih(20), mac(20);
    has160_Digest(ih.data(), inner.data(), static_cast<uint32_t>(inner.size()));
    outer.insert(outer.end(), ih.begin(), ih.end());
    has160_Digest(mac.data(), outer.data(), static_cast<uint32_t>(outer.size()));
    EXPECT_EQ(to_hex(algo("HAS-160").hmac_one_shot(key, m)), to_hex(mac)) << klen;
  }
}

TEST(Hmac, Sha2InitWithABadSizeLeavesTheRecord) {
  zr_sha2_hmac_context c;
  memset(&c, 0x77, sizeof c);
  zr_sha2_hmac_context before = c;
  const unsigned char key[3] = {1, 2, 3};
  EXPECT_EQ(sha2_HMAC_init(&c, 20, key, 3), -1);
  EXPECT_EQ(memcmp(&c, &before, sizeof c), 0);
  Bytes out(64, 0xAB);
  EXPECT_EQ(sha2_HMAC(100, key, 3, key, 3, out.data(), 64), -1);
  EXPECT_EQ(out, Bytes(64, 0xAB));
}

TEST(Hmac, Md5ResetStartsANewMessageUnderTheSameKey) {
  Bytes key = random_bytes(30, 1), m1 = random_bytes(90, 2), m2 = random_bytes(70, 3);
  zr_md5_context c;
  md5_hmac_Init(&c, key.data(), 30);
  md5_hmac_Update(&c, m1.data(), 90);
  Bytes first(16), second(16), want(16);
  md5_hmac_Final(&c, first.data());
  md5_hmac_Reset(&c);
  md5_hmac_Update(&c, m2.data(), 70);
  md5_hmac_Final(&c, second.data());
  md5_HMAC(want.data(), key.data(), 30, m2.data(), 70);
  EXPECT_EQ(second, want);
  md5_HMAC(want.data(), key.data(), 30, m1.data(), 90);
  EXPECT_EQ(first, want);
  // A key length of 0 or less is the empty key.
  Bytes empty_mac(16), negative_mac(16);
  md5_HMAC(empty_mac.data(), key.data(), 0, m1.data(), 90);
  md5_HMAC(negative_mac.data(), key.data(), -5, m1.data(), 90);
  EXPECT_EQ(empty_mac, negative_mac);
  EXPECT_EQ(to_hex(empty_mac), to_hex(algo("MD5").hmac_one_shot(Bytes{}, m1)));
}

TEST(Md5, UpdateWithZeroOrNegativeLengthChangesNothing) {
  zr_md5_context c;
  md5_Init(&c);
  Bytes m = random_bytes(30, 1);
  md5_Update(&c, m.data(), 30);
  zr_md5_context before = c;
  md5_Update(&c, m.data(), 0);
  md5_Update(&c, m.data(), -1);
  md5_Update(&c, m.data(), INT32_MIN);
  EXPECT_EQ(memcmp(&c, &before, sizeof c), 0);
}

// One compression from the initial values of the padded one-block message
// "abc" gives the digest of "abc".
class CompressionFunctions : public hash_test::BothPaths {};
INSTANTIATE_ON_BOTH_PATHS(CompressionFunctions);

TEST_P(CompressionFunctions, OneBlockOfPaddedAbc) {
  unsigned char le[64] = {'a', 'b', 'c', 0x80};  // little-endian length field
  le[56] = 24;
  unsigned char be[64] = {'a', 'b', 'c', 0x80};  // big-endian length field
  be[63] = 24;
  unsigned char out[20];

  zr_md5_context m;
  md5_Init(&m);
  md5_process(&m, le);
  for (int i = 0; i < 4; i++) {
    uint32_t v = static_cast<uint32_t>(m.state[i]);
    memcpy(out + 4 * i, &v, 4);
  }
  EXPECT_EQ(to_hex(out, 16), "900150983cd24fb0d6963f7d28e17f72");

  uint32_t h[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  has_Round(h, le);
  memcpy(out, h, 20);  // little-endian words
  EXPECT_EQ(to_hex(out, 20), "975e810488cf2a3d49838478124afce4b1c78804");

  uint32_t s[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  Bytes be_copy(be, be + 64);
  SHA1Transform(s, be);
  EXPECT_EQ(Bytes(be, be + 64), be_copy) << "SHA1Transform changed its block";
  const uint32_t sha1_abc[5] = {0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d};
  for (int i = 0; i < 5; i++) EXPECT_EQ(s[i], sha1_abc[i]) << "SHA1Transform word " << i;

  zr_sha1_context c1;
  sha1_Init(&c1);
  uint32_t block_words[16], words[16];
  for (int i = 0; i < 16; i++)
    block_words[i] =
        uint32_t(be[4 * i]) << 24 | uint32_t(be[4 * i + 1]) << 16 | uint32_t(be[4 * i + 2]) << 8 | be[4 * i + 3];
  memcpy(words, block_words, sizeof words);
  sha1_Round(&c1, words);  // leaves schedule words in `words`
  EXPECT_EQ(c1.state[0], 0xa9993e36u);
  EXPECT_EQ(c1.state[4], 0x9cd0d89du);

  zr_sha256_context c256;
  sha256_begin(&c256);
  for (int i = 0; i < 16; i++) c256.wbuf[i] = block_words[i];
  sha256_compile(&c256);
  EXPECT_EQ(c256.hash[0], 0xba7816bfu);
  EXPECT_EQ(c256.hash[7], 0xf20015adu);

  zr_sha512_context c512;
  sha512_begin(&c512);
  memset(c512.wbuf, 0, sizeof c512.wbuf);
  c512.wbuf[0] = 0x6162638000000000ULL;
  c512.wbuf[15] = 24;
  sha512_compile(&c512);
  EXPECT_EQ(c512.hash[0], 0xddaf35a193617abaULL);
  EXPECT_EQ(c512.hash[7], 0x2a9ac94fa54ca49fULL);
}

// sha1_Update hashes a copy of its input; when the copy cannot be allocated it
// hashes the input itself, so nothing is dropped and 0 is still a true answer.
// The child process runs under an address-space limit that leaves no room
// for the 64 MiB copy.
TEST(Sha1, UpdateWithoutMemoryForItsCopyDropsNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be set under the sanitizer's shadow memory";
#else
  const size_t n = size_t(64) << 20;
  Bytes m(n);
  for (size_t i = 0; i < n; i++) m[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
  unsigned char want[20];
  sha1(want, m.data(), static_cast<uint32_t>(n));
  auto child = [&] {
    // Current size of the address space (first field of statm, in pages).
    unsigned long pages = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f == nullptr || fscanf(f, "%lu", &pages) != 1) _exit(3);
    fclose(f);
    rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(16) << 20);
    struct rlimit lim = {limit, limit};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(4);
    void* volatile room = malloc(n);
    if (room != nullptr) _exit(5);  // the limit did not take: the test would prove nothing
    zr_sha1_context c;
    sha1_Init(&c);
    int32_t rc = sha1_Update(&c, m.data(), static_cast<uint32_t>(n));
    unsigned char got[20];
    sha1_Final(&c, got);
    _exit(rc == 0 && memcmp(got, want, 20) == 0 ? 0 : 1);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
#endif
}

TEST(Sha1G, OfSixtyFourZeroBytes) {
  unsigned char block[64] = {0};
  unsigned char out[20];
  sha1_G(block, out);
  EXPECT_EQ(to_hex(out, 20), "92b404e556588ced6c1acd4ebf053f6809f73a93");
}

TEST(Md5File, DigestOfAFileAndOfAPathThatCannotBeOpened) {
  morv_test::TempDir dir;
  unsigned char out[16];
  memset(out, 0xAB, 16);
  EXPECT_EQ(zr_md5_file(dir.file("absent").c_str(), out), 1);
  EXPECT_EQ(Bytes(out, out + 16), Bytes(16, 0xAB)) << "wrote a digest for an absent file";
  for (size_t n : {0, 1023, 1024, 1025, 5000}) {
    Bytes m = random_bytes(n, static_cast<uint32_t>(n));
    std::string f = dir.file("f" + std::to_string(n));
    morv_test::write_file(f, m.data(), m.size());
    ASSERT_EQ(zr_md5_file(f.c_str(), out), 0);
    std::string want = morv_test::openssl({"dgst", "-md5", "-r", f});
    EXPECT_EQ(to_hex(out, 16), want.substr(0, 32)) << n;
  }
  // A folder opens but does not read: digest written, answer 2.
  EXPECT_EQ(zr_md5_file(dir.path().c_str(), out), 2);
}

TEST(Md5Pool, OutputsChangeFromCallToCallAndWrapTheirPool) {
  Bytes seed = random_bytes(2000, 1);
  md5_rand_seed(seed.data(), 2000);  // longer than the pool: wraps around
  Bytes a(37), b(37);
  md5_rand_bytes(a.data(), 37);
  md5_rand_bytes(b.data(), 37);
  EXPECT_NE(a, b);
  EXPECT_NE(a, Bytes(37, 0));
  Bytes big(3000);
  md5_rand_bytes(big.data(), 3000);  // more than the pool holds
  size_t zeros = 0;
  for (auto x : big) zeros += (x == 0);
  EXPECT_LT(zeros, 60u);
}

}  // namespace
