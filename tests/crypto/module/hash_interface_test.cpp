// The numbered hash and HMAC calls: digests through the interface, argument
// and number checks, the recorded codes and states, standard-error lines.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "hex.h"
#include "kat_file.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/module.h"

using morv_test::Bytes;
using morv_test::to_hex;

namespace {

struct Ctx {
  CryptoCTX* p = nullptr;
  Ctx() { EXPECT_EQ(zr_crypt_int(&p), 0); }
  ~Ctx() { ZRCrypt_Final(&p); }
  CryptoCTX* operator->() { return p; }
};

int hash_number(const std::string& name) {
  const char* names[] = {"MD5", "HAS-160", "SHA-1", "SHA-224", "SHA-256", "SHA-384", "SHA-512"};
  for (int i = 0; i < 7; i++)
    if (name == names[i]) return 100 + i;
  ADD_FAILURE() << name;
  return 0;
}

const unsigned char* u8(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

TEST(HashInterface, KnownAnswersThroughTheNumbers) {
  Ctx c;
  morv_test::for_each_kat("crypto/hash_kat.txt", {"Text", "Digest"}, {"Repeat"}, [&](const morv_test::KatRecord& r) {
    if (r.has("Repeat")) return;  // the long messages are covered by the family tests
    int n = hash_number(r.section);
    std::string text = r.text("Text");
    ASSERT_EQ(ZRCrypt_Hash_Init(c.p, n), 0) << r.where();
    ASSERT_EQ(ZRCrypt_Hash_Update(c.p, u8(text.c_str()), static_cast<int32_t>(text.size())), 0);
    unsigned char out[64];
    int32_t len = 0;
    ASSERT_EQ(ZRCrypt_Hash_Final(c.p, out, &len), 0);
    EXPECT_EQ(to_hex(out, static_cast<size_t>(len)), r.text("Digest")) << r.where();
    EXPECT_EQ(c->subContext, nullptr);
    EXPECT_EQ(c->state, 1008);
  });
}

TEST(HmacInterface, KnownAnswersThroughTheNumbers) {
  Ctx c;
  morv_test::for_each_kat("crypto/hmac_kat.txt", {"Key", "Data", "Mac"}, {}, [&](const morv_test::KatRecord& r) {
    int n = hash_number(r.section.substr(5)) + 500;
    Bytes key = r.hex("Key"), data = r.hex("Data");
    ASSERT_EQ(ZRCrypt_HMAC_Init(c.p, n, key.data(), static_cast<int32_t>(key.size())), 0) << r.where();
    // Two updates: the data split in the middle.
    int32_t half = static_cast<int32_t>(data.size() / 2);
    ASSERT_EQ(ZRCrypt_HMAC_Update(c.p, data.data(), half), 0);
    ASSERT_EQ(ZRCrypt_HMAC_Update(c.p, data.data() + half, static_cast<int32_t>(data.size()) - half), 0);
    unsigned char out[64];
    int32_t len = 0;
    ASSERT_EQ(ZRCrypt_HMAC_Final(c.p, out, &len), 0);
    std::string want = r.text("Mac");
    const int32_t lengths[] = {16, 20, 20, 28, 32, 48, 64};
    EXPECT_EQ(len, lengths[n - 600]) << "length of " << n;
    EXPECT_EQ(to_hex(out, static_cast<size_t>(len)).substr(0, want.size()), want) << r.where();
  });
}

TEST(HashInterface, EmptyMessageAndLengthsByNumber) {
  Ctx c;
  const std::pair<int, int> lengths[] = {{100, 16}, {101, 20}, {102, 20}, {103, 28}, {104, 32}, {105, 48}, {106, 64}};
  for (auto [n, len] : lengths) {
    ASSERT_EQ(ZRCrypt_Hash_Init(c.p, n), 0);
    unsigned char out[64];
    int32_t got = 0;
    ASSERT_EQ(ZRCrypt_Hash_Final(c.p, out, &got), 0);
    EXPECT_EQ(got, len) << n;
  }
  ASSERT_EQ(ZRCrypt_Hash_Init(c.p, 102), 0);
  unsigned char out[64];
  int32_t got = 0;
  ASSERT_EQ(ZRCrypt_Hash_Final(c.p, out, &got), 0);
  EXPECT_EQ(to_hex(out, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// Each row: the call, its answer, the state after it and the recorded code.
TEST(HashInterface, RefusalsRecordTheirCodes) {
  unsigned char out[64];
  int32_t len = 0;
  const unsigned char data[4] = {1, 2, 3, 4};

  Ctx c;
  // Hash numbers only: 107 and an HMAC number are out of range.
  for (int bad : {99, 107, 600, 602, 0}) {
    c->state = 1008;
    EXPECT_EQ(ZRCrypt_Hash_Init(c.p, bad), 1004) << bad;
    EXPECT_EQ(c->state, 1009);
    EXPECT_EQ(c->lastError, 1004);
  }
  c->state = 1008;
  EXPECT_EQ(ZRCrypt_Hash_Update(c.p, data, 4), 1010) << "nothing runs";
  EXPECT_EQ(c->state, 1009);
  EXPECT_EQ(ZRCrypt_Hash_Final(c.p, out, &len), 1010);
  ASSERT_EQ(ZRCrypt_Hash_Init(c.p, 104), 0);
  EXPECT_EQ(c->state, 1008);
  EXPECT_EQ(c->lastError, 1010) << "a success left lastError alone";
  EXPECT_EQ(ZRCrypt_Hash_Update(c.p, nullptr, 4), 1002);
  EXPECT_EQ(c->state, 1009);
  EXPECT_EQ(ZRCrypt_Hash_Update(c.p, data, -1), 1002);
  EXPECT_EQ(ZRCrypt_Hash_Update(c.p, data, 0), 0) << "zero-length hash data is accepted";
  EXPECT_EQ(c->state, 1008);
  EXPECT_EQ(ZRCrypt_Hash_Final(c.p, nullptr, &len), 1002);
  EXPECT_EQ(ZRCrypt_Hash_Final(c.p, out, nullptr), 1002);
  EXPECT_NE(c->subContext, nullptr) << "refused arguments ended the hash";
  ASSERT_EQ(ZRCrypt_Hash_Final(c.p, out, &len), 0);
  // A second final, or an update after it, finds nothing running.
  EXPECT_EQ(ZRCrypt_Hash_Final(c.p, out, &len), 1010);
  EXPECT_EQ(ZRCrypt_Hash_Update(c.p, data, 4), 1010);
  EXPECT_EQ(c->state, 1009);

  // HMAC: the number is judged after the gates; 599 stays in algorithm.
  c->state = 1008;
  EXPECT_EQ(ZRCrypt_HMAC_Init(c.p, 599, data, 4), 1004);
  EXPECT_EQ(c->algorithm, 599);
  EXPECT_EQ(c->state, 1008);
  EXPECT_EQ(c->lastError, 1004);
  EXPECT_EQ(ZRCrypt_HMAC_Init(c.p, 104, data, 4), 1004) << "hash numbers are not HMAC numbers";
  EXPECT_EQ(ZRCrypt_HMAC_Init(c.p, 604, nullptr, 4), 1002) << "key bytes announced but absent";
  // A negative key length is refused for HAS-160, SHA-1 and SHA-2 (no MAC
  // under an empty key answered as success); HMAC-MD5 counts it as the empty
  // key, as its family function does.
  for (int n : {601, 602, 603, 604, 605, 606}) {
    c->state = 1008;
    c->lastError = 0;
    EXPECT_EQ(ZRCrypt_HMAC_Init(c.p, n, data, -1), 1002) << n;
    EXPECT_EQ(c->lastError, 1002) << n;
    EXPECT_EQ(c->state, 1008) << n;
    EXPECT_EQ(c->subContext, nullptr) << n;
  }
  ASSERT_EQ(ZRCrypt_HMAC_Init(c.p, 600, data, -1), 0);
  ASSERT_EQ(ZRCrypt_HMAC_Update(c.p, data, 4), 0);
  ASSERT_EQ(ZRCrypt_HMAC_Final(c.p, out, &len), 0);
  unsigned char empty_key_mac[16];
  md5_HMAC(empty_key_mac, nullptr, 0, data, 4);
  EXPECT_EQ(to_hex(out, 16), to_hex(empty_key_mac, 16));
  ASSERT_EQ(ZRCrypt_HMAC_Init(c.p, 604, data, 4), 0);
  EXPECT_EQ(ZRCrypt_HMAC_Update(c.p, data, 0), 1002);
  EXPECT_EQ(c->state, 1008) << "HMAC argument refusals leave the state";
  EXPECT_EQ(ZRCrypt_HMAC_Update(c.p, nullptr, 4), 1002);
  EXPECT_EQ(ZRCrypt_HMAC_Final(c.p, nullptr, &len), 1002);
  EXPECT_EQ(c->state, 1008);
  ASSERT_EQ(ZRCrypt_HMAC_Final(c.p, out, &len), 0);
  EXPECT_EQ(len, 32);
  EXPECT_EQ(ZRCrypt_HMAC_Final(c.p, out, &len), 1015) << "nothing running";
  EXPECT_EQ(c->state, 1009);
  EXPECT_EQ(ZRCrypt_HMAC_Update(c.p, data, 4), 1014);
}

// A hash call never drives an HMAC state and the reverse; the standard-error
// lines carry the dispatch codes.
TEST(HashInterface, HashAndHmacStatesDoNotMix) {
  Ctx c;
  unsigned char out[64];
  int32_t len = 0;
  const unsigned char data[4] = {1, 2, 3, 4};

  ASSERT_EQ(ZRCrypt_HMAC_Init(c.p, 602, data, 4), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZRCrypt_Hash_Update(c.p, data, 4), 1011);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "hash update fail(1004)\n");
  EXPECT_EQ(c->state, 1009);
  EXPECT_EQ(c->lastError, 1011);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZRCrypt_Hash_Final(c.p, out, &len), 1012);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "hash_final fail(-1)\n");
  EXPECT_EQ(c->subContext, nullptr) << "the failed final released the HMAC state";

  ASSERT_EQ(ZRCrypt_Hash_Init(c.p, 102), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZRCrypt_HMAC_Update(c.p, data, 4), 1014);
  EXPECT_EQ(ZRCrypt_HMAC_Final(c.p, out, &len), 1015);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "hmac_update fail(-1)\nhmac_final fail(-1)\n");
  EXPECT_NE(c->subContext, nullptr) << "an HMAC call released a running hash";

  // With the mode gate off, a refused SHA-2 HMAC start leaves 603 in
  // algorithm over a running SHA-1 hash: the hash calls refuse to run the
  // SHA-1 record as SHA-2 and answer with their codes.
  c->modeFlag = 0;
  EXPECT_EQ(ZRCrypt_HMAC_Init(c.p, 603, data, 4), 1003);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZRCrypt_Hash_Update(c.p, data, 4), 1011);
  testing::internal::GetCapturedStderr();
  // A refused hash start (104) over the running SHA-1 hash: the SHA-1 record
  // is kept and its own family continues it.
  EXPECT_EQ(ZRCrypt_Hash_Init(c.p, 104), 1003);
  ASSERT_EQ(ZRCrypt_Hash_Update(c.p, u8("abc"), 3), 0);
  ASSERT_EQ(ZRCrypt_Hash_Final(c.p, out, &len), 0);
  EXPECT_EQ(len, 20);
  EXPECT_EQ(to_hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// Starts that cannot allocate their state: the child process limits its
// address space and uses up the heap, then each start fails with its code,
// its standard-error line and state 1009, and leaves nothing running.
TEST(HashInterface, StartsWithoutMemoryFailWithTheirCodes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be set under the sanitizer's shadow memory";
#else
  CryptoCTX* ctx = nullptr;
  ASSERT_EQ(zr_crypt_int(&ctx), 0);
  auto child = [&] {
    unsigned long pages = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f == nullptr || fscanf(f, "%lu", &pages) != 1) _exit(3);
    fclose(f);
    rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(4) << 20);
    struct rlimit lim = {limit, limit};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(4);
    // Use up the heap down to its smallest pieces (never released: the
    // process ends here).
    for (size_t size = 1 << 16; size >= 16; size /= 2) {
      while (true) {
        void* volatile p = malloc(size);
        if (p == nullptr) break;
      }
    }
    int failures = 0;
    failures += ZRCrypt_Hash_Init(ctx, 104) != 1010;
    failures += ctx->state != 1009 || ctx->lastError != 1010 || ctx->subContext != nullptr;
    ctx->state = 1008;
    failures += ZRCrypt_HMAC_Init(ctx, 602, u8("key"), 3) != 1013;
    failures += ctx->state != 1009 || ctx->lastError != 1013 || ctx->subContext != nullptr;
    _exit(failures);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "^hash_init fail\\(1000\\)\nhmac_init fail\\(1000\\)\n$");
  ZRCrypt_Final(&ctx);
#endif
}

TEST(HashInterface, SecondStartReplacesTheRunningState) {
  Ctx c;
  ASSERT_EQ(ZRCrypt_HMAC_Init(c.p, 606, u8("key"), 3), 0);
  ASSERT_EQ(ZRCrypt_HMAC_Update(c.p, u8("junk"), 4), 0);
  ASSERT_EQ(ZRCrypt_Hash_Init(c.p, 100), 0);
  ASSERT_EQ(ZRCrypt_Hash_Update(c.p, u8("abc"), 3), 0);
  unsigned char out[64];
  int32_t len = 0;
  ASSERT_EQ(ZRCrypt_Hash_Final(c.p, out, &len), 0);
  EXPECT_EQ(to_hex(out, static_cast<size_t>(len)), "900150983cd24fb0d6963f7d28e17f72");
  // A key of any length, the empty key included, reaches the HMAC unchanged.
  ASSERT_EQ(ZRCrypt_HMAC_Init(c.p, 604, nullptr, 0), 0);
  ASSERT_EQ(ZRCrypt_HMAC_Update(c.p, u8("abc"), 3), 0);
  ASSERT_EQ(ZRCrypt_HMAC_Final(c.p, out, &len), 0);
  unsigned char want[32];
  ASSERT_EQ(sha2_HMAC(32, nullptr, 0, u8("abc"), 3, want, 32), 0);
  EXPECT_EQ(to_hex(out, 32), to_hex(want, 32));
}

// The random-generator's use: the dispatch functions on a private zero-filled
// record whose algorithm holds the hash number.
TEST(Dispatch, OnAPrivateZeroFilledRecord) {
  CryptoCTX priv;
  memset(&priv, 0, sizeof priv);
  priv.algorithm = 104;
  ASSERT_EQ(hash_init(&priv), 0);
  ASSERT_EQ(hash_update(&priv, u8("abc"), 3), 0);
  unsigned char out[64];
  int32_t len = 0;
  ASSERT_EQ(hash_final(&priv, out, &len), 0);
  EXPECT_EQ(len, 32);
  EXPECT_EQ(to_hex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(priv.subContext, nullptr);
  priv.algorithm = 99;
  EXPECT_EQ(hash_init(&priv), -1);
  EXPECT_EQ(hash_update(&priv, u8("abc"), 3), 1004);
  EXPECT_EQ(hash_final(&priv, out, &len), -1);
  EXPECT_EQ(hmac_init(&priv, u8("k"), 1), -1);
  EXPECT_EQ(hmac_update(&priv, u8("abc"), 3), -1);
  EXPECT_EQ(hmac_final(&priv, out, &len), -1);
}

}  // namespace
