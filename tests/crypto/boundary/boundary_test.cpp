// No exception leaves the crypto module: every family's exported calls run
// with the n-th allocation failing, for every n up to a run that completes.
// Each run must answer a code (or tolerate the failure and give the right
// answer), leave nothing allocated, and leave the module usable: the run that
// completes must give the same result as a run without failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "failing_alloc.h"
#include "sweep.h"
#include "zrcrypt/zrcrypt.h"

namespace {

using boundary_test::Scenario;
using boundary_test::sweep;
using Bytes = std::vector<unsigned char>;

int32_t len32(const Bytes& b) { return static_cast<int32_t>(b.size()); }

const Bytes kMessage = [] {
  Bytes m(300);
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<unsigned char>(i * 7 + 1);
  return m;
}();

bool is_module_code(int32_t rc) { return rc >= ZR_ERR_MEMORY && rc <= ZR_ERR_DRBG_GENERATE; }

// ---- The numbered interface: context, hash, HMAC ---------------------------
int32_t hash_and_hmac() {
  CryptoCTX* ctx = nullptr;
  int32_t rc = zr_crypt_int(&ctx);
  if (rc != 0) return rc;
  unsigned char out[64], want[64];
  int32_t n = 0;
  rc = ZRCrypt_Hash_Init(ctx, ZR_ALG_SHA256);
  if (rc == 0) rc = ZRCrypt_Hash_Update(ctx, kMessage.data(), len32(kMessage));
  if (rc == 0) rc = ZRCrypt_Hash_Final(ctx, out, &n);
  if (rc == 0) {
    sha256(want, kMessage.data(), static_cast<uint32_t>(kMessage.size()));
    EXPECT_EQ(n, 32);
    EXPECT_EQ(std::memcmp(out, want, 32), 0);
  }
  static const unsigned char key[] = "boundary key";
  if (rc == 0) rc = ZRCrypt_HMAC_Init(ctx, ZR_ALG_HMAC_SHA512, key, 12);
  if (rc == 0) rc = ZRCrypt_HMAC_Update(ctx, kMessage.data(), len32(kMessage));
  if (rc == 0) rc = ZRCrypt_HMAC_Final(ctx, out, &n);
  if (rc == 0) {
    sha2_HMAC(512, key, 12, kMessage.data(), static_cast<uint32_t>(kMessage.size()), want, 64);
    EXPECT_EQ(n, 64);
    EXPECT_EQ(std::memcmp(out, want, 64), 0);
  }
  // A hash left running is released with the context.
  if (rc == 0) rc = ZRCrypt_Hash_Init(ctx, ZR_ALG_SHA1);
  if (rc != 0) {
    EXPECT_EQ(ZRCrypt_GetLastErrorCode(ctx), rc);
  }
  ZRCrypt_Final(&ctx);
  return rc;
}

// ---- The cipher engine -------------------------------------------------------
int32_t cipher_round_trip() {
  CryptoCTX* ctx = nullptr;
  int32_t rc = zr_crypt_int(&ctx);
  if (rc != 0) return rc;
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const unsigned char iv[16] = {0};
  unsigned char ct[512], pt[512];
  int32_t in_off = 0, cn = 0, pn = 0;
  // A block cipher in CBC with padding: one update, then the last piece.
  rc = ZRCrypt_Cipher_Init(ctx, ZR_ALG_SEED, ZR_MODE_CBC, ZR_PAD_PKCS, key, 16, iv, 16);
  if (rc == 0) rc = ZRCrypt_Cipher_EncryptUpdate(ctx, kMessage.data(), &in_off, 32, ct, &cn);
  if (rc == 0) {
    rc = ZRCrypt_Cipher_EncryptFinalUpdate(ctx, kMessage.data(), &in_off, len32(kMessage) - 32, ct, &cn);
  }
  if (rc == 0) rc = ZRCrypt_Cipher_Init(ctx, ZR_ALG_SEED, ZR_MODE_CBC, ZR_PAD_PKCS, key, 16, iv, 16);
  in_off = 0;
  if (rc == 0) rc = ZRCrypt_Cipher_DecryptFinalUpdate(ctx, ct, &in_off, cn, pt, &pn);
  if (rc == 0) {
    EXPECT_EQ(pn, len32(kMessage));
    EXPECT_EQ(std::memcmp(pt, kMessage.data(), kMessage.size()), 0);
  }
  // RC4's one-shot form with padding.
  if (rc == 0) rc = ZRCrypt_Cipher_Init(ctx, ZR_ALG_RC4, ZR_MODE_ECB, ZR_PAD_PKCS, key, 16, nullptr, 0);
  if (rc == 0) rc = ZRCrypt_Cipher_Encrypt(ctx, kMessage.data(), 100, ct, &cn);
  if (rc == 0) rc = ZRCrypt_Cipher_Init(ctx, ZR_ALG_RC4, ZR_MODE_ECB, ZR_PAD_PKCS, key, 16, nullptr, 0);
  if (rc == 0) rc = ZRCrypt_Cipher_Decrypt(ctx, ct, cn, pt, &pn);
  if (rc == 0) {
    EXPECT_EQ(pn, 100);
    EXPECT_EQ(std::memcmp(pt, kMessage.data(), 100), 0);
  }
  // A block cipher left running is released with the context.
  if (rc == 0) rc = ZRCrypt_Cipher_Init(ctx, ZR_ALG_ARIA, ZR_MODE_OFB, ZR_PAD_NONE, key, 16, iv, 16);
  if (rc != 0) {
    EXPECT_EQ(ZRCrypt_GetLastErrorCode(ctx), rc);
  }
  ZRCrypt_Final(&ctx);
  return rc;
}

// ---- The random bit generator (instantiated afresh) ---------------------------
int32_t drbg_fresh() {
  ZRDrbg_hash_release();
  CryptoCTX* ctx = nullptr;
  int32_t rc = zr_crypt_int(&ctx);
  if (rc != 0) return rc;
  unsigned char out[100], zero[100] = {0};
  std::memset(out, 0, sizeof out);
  rc = ZRCrypt_DRBG_GenRandom(ctx, out, sizeof out);
  if (rc == 0) rc = ZRCrypt_DRBG_GenRandom(ctx, out, 5);
  if (rc == 0) {
    EXPECT_NE(std::memcmp(out, zero, sizeof out), 0);
  }
  ZRCrypt_Final(&ctx);
  return rc;
}

// ---- BER cursors and text forms ------------------------------------------------
int32_t ber() {
  unsigned char out[1024];
  UBuf area;
  UBuf_make(&area, out, sizeof out);
  asnset_context w;
  int32_t rc = asnset_Init(&w, &area);
  if (rc != 0) return rc;
  for (int depth = 0; rc == 0 && depth < 6; ++depth) rc = asnset_Pass(&w, nullptr, 0x30);
  UBuf num{};
  num.num = 65537;
  if (rc == 0) rc = asnset_Data(&w, &num, 0x02);
  for (int depth = 0; rc == 0 && depth < 6; ++depth) rc = asnset_Back(&w, nullptr);
  asnset_Free(&w);
  if (rc != 0) return rc;
  UBuf in;
  UBuf_make(&in, out, area.len);
  asnget_context r;
  rc = asnget_Init(&r, &in);
  if (rc != 0) return rc;
  for (int depth = 0; rc == 0 && depth < 6; ++depth) rc = asnget_Pass(&r, nullptr, 0x30);
  UBuf v{};
  if (rc == 0) rc = asnget_Data(&r, &v, 0x02);
  if (rc == 0) {
    EXPECT_EQ(v.num, 65537u);
  }
  asnget_Free(&r);
  if (rc != 0) return rc;
  unsigned char dn[1024];
  int32_t size = asnset_dn(dn, "cn=Kim,ou=people,o=MORV,c=KR");
  if (size <= 0) return size == 0 ? -2 : size;
  unsigned char* content = nullptr;
  uint32_t clen = 0;
  if (asnget(dn, static_cast<uint32_t>(size), &content, &clen, 0x30) <= 0) return -3;
  char text[1100];
  if (asnget_dn(text, content, static_cast<int32_t>(clen)) <= 0) return -3;
  EXPECT_STREQ(text, "cn=Kim,ou=people,o=MORV,c=KR");
  unsigned char oid[64];
  if (asnset_oid(oid, "1.2.410.200004.1.15") <= 0) return -4;
  return 0;
}

// ---- Hash running on a private copy (tolerates no memory) ------------------------
int32_t sha1_copy() {
  zr_sha1_context c;
  sha1_Init(&c);
  int32_t rc = sha1_Update(&c, kMessage.data(), static_cast<uint32_t>(kMessage.size()));
  unsigned char out[20], want[20];
  sha1_Final(&c, out);
  sha1(want, kMessage.data(), static_cast<uint32_t>(kMessage.size()));
  EXPECT_EQ(std::memcmp(out, want, 20), 0);
  return rc;
}

bool nonzero(int32_t rc) { return rc != 0; }

TEST(FailingAllocation, NumberedHashAndHmac) { sweep({"hash/HMAC", hash_and_hmac, is_module_code}); }
TEST(FailingAllocation, CipherEngine) { sweep({"cipher", cipher_round_trip, is_module_code}); }
TEST(FailingAllocation, RandomBitGenerator) { sweep({"DRBG", drbg_fresh, is_module_code}); }
TEST(FailingAllocation, BerCursorsAndNames) { sweep({"BER", ber, nonzero}); }
// sha1_Update works from the input itself when no copy can be made: the
// digest is right under every failure, and its result is always 0.
TEST(FailingAllocation, Sha1UpdateWithoutMemory) {
  const size_t kept = failing_alloc::live();
  for (long n = 1; n <= 2; ++n) {
    failing_alloc::arm(n);
    int32_t rc = sha1_copy();
    bool reached = failing_alloc::disarm();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(failing_alloc::live(), kept);
    if (!reached) break;
  }
}

}  // namespace
