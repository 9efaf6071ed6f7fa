// The RSA calls of the numbered interface: argument, key and number checks,
// states, the standard-error lines, key-pair generation and its pairwise
// test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rsa_test_util.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/module.h"
#include "zrcrypt/rsa.h"

namespace {

using morv_test::Bytes;
using rsa_test::len32;
using rsa_test::openssl_key;

class RsaModule : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(zr_crypt_int(&m_ctx), 0); }
  void TearDown() override {
    if (m_ctx) ZRCrypt_Final(&m_ctx);
  }
  int32_t init(int32_t algorithm, int32_t scheme, const Bytes& priv, const Bytes& pub) {
    return ZRCrypt_Sign_Init(m_ctx, algorithm, scheme, priv.empty() ? nullptr : priv.data(), len32(priv),
                             pub.empty() ? nullptr : pub.data(), len32(pub));
  }
  CryptoCTX* m_ctx = nullptr;
};

TEST_F(RsaModule, SignAndVerifyWithCertificate) {
  const auto& k = openssl_key(2048);
  Bytes data = morv_test::bytes_of("document to sign");
  ASSERT_EQ(init(ZR_ALG_RSA, 203, k.priv_der, k.cert_der), 0);
  unsigned char sig[512];
  int32_t siglen = 0;
  ASSERT_EQ(ZRCrypt_Sign(m_ctx, data.data(), len32(data), sig, &siglen), 0);
  EXPECT_EQ(siglen, 256);
  EXPECT_EQ(ZRCrypt_CurrentState(m_ctx), ZR_STATE_READY);
  EXPECT_EQ(ZRCrypt_VerifySign(m_ctx, data.data(), len32(data), sig, siglen), 0);
  // A signature of another length is refused (the engine reads exactly the
  // modulus length).
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZRCrypt_VerifySign(m_ctx, data.data(), len32(data), sig, siglen - 1), ZR_ERR_VERIFY);
  sig[10] ^= 1;
  EXPECT_EQ(ZRCrypt_VerifySign(m_ctx, data.data(), len32(data), sig, siglen), ZR_ERR_VERIFY);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("zr_rsa_sign fail(-1024)\n"), std::string::npos) << err;
  EXPECT_EQ(ZRCrypt_CurrentState(m_ctx), ZR_STATE_READY_AFTER_ERROR);
  // A ready hash of the scheme's length signs the same as the data.
  unsigned char digest[32];
  sha256(digest, data.data(), static_cast<uint32_t>(data.size()));
  unsigned char sig2[512];
  int32_t siglen2 = 0;
  ASSERT_EQ(ZRCrypt_ComputeSignByHash(m_ctx, digest, 32, sig2, &siglen2), 0);
  sig[10] ^= 1;
  EXPECT_EQ(morv_test::to_hex(sig, 256), morv_test::to_hex(sig2, 256));
  EXPECT_EQ(ZRCrypt_ComputeSignByHash(m_ctx, digest, 20, sig2, &siglen2), ZR_ERR_ARGUMENT);
  EXPECT_EQ(ZRCrypt_ComputeSignByHash(m_ctx, digest, 31, sig2, &siglen2), ZR_ERR_ARGUMENT);
  EXPECT_EQ(ZRCrypt_Sign_Final(m_ctx), 0);
}

TEST_F(RsaModule, NumberAndArgumentChecks) {
  const auto& k = openssl_key(2048);
  Bytes data = morv_test::bytes_of("x");
  unsigned char sig[512];
  int32_t siglen = 0;
  struct Case {
    int32_t algorithm, scheme, rc, state;
  } cases[] = {
      {600, 203, ZR_ERR_ALGORITHM, ZR_STATE_READY},
      {ZR_ALG_RSA, 212, ZR_ERR_ALGORITHM, ZR_STATE_READY},
      {ZR_ALG_RSA, 200, ZR_ERR_ALGORITHM, ZR_STATE_READY},
      {ZR_ALG_RSA, 202, ZR_ERR_SIGN, ZR_STATE_READY_AFTER_ERROR},
      {ZR_ALG_RSA, 208, ZR_ERR_SIGN, ZR_STATE_READY_AFTER_ERROR},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(init(c.algorithm, c.scheme, k.priv_der, k.pub_der), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZRCrypt_Sign(m_ctx, data.data(), 1, sig, &siglen), c.rc) << c.scheme;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ZRCrypt_CurrentState(m_ctx), c.state) << c.scheme;
    EXPECT_EQ(ZRCrypt_GetLastErrorCode(m_ctx), c.rc);
    if (c.rc == ZR_ERR_SIGN) {
      EXPECT_EQ(err, "zr_rsa_sign fail(-1)\n");
    }
    ZRCrypt_Sign_Final(m_ctx);
  }
  // No private key stored.
  ASSERT_EQ(init(ZR_ALG_RSA, 203, {}, k.pub_der), 0);
  EXPECT_EQ(ZRCrypt_Sign(m_ctx, data.data(), 1, sig, &siglen), ZR_ERR_ARGUMENT);
  EXPECT_EQ(ZRCrypt_Sign(m_ctx, nullptr, 1, sig, &siglen), ZR_ERR_ARGUMENT);
  EXPECT_EQ(ZRCrypt_Sign(nullptr, data.data(), 1, sig, &siglen), ZR_ERR_NULL_CONTEXT);
  // A key longer than its 4096-byte area is refused, not copied.
  Bytes huge(4097, 0x30);
  EXPECT_EQ(init(ZR_ALG_RSA, 203, huge, k.pub_der), ZR_ERR_ARGUMENT);
  EXPECT_EQ(init(ZR_ALG_RSA, 203, k.priv_der, huge), ZR_ERR_ARGUMENT);
  // The gates: a refused state answers 1006 and stores nothing.
  m_ctx->state = ZR_STATE_SELFTEST;
  EXPECT_EQ(init(ZR_ALG_RSA, 203, k.priv_der, k.pub_der), ZR_ERR_STATE);
  m_ctx->state = ZR_STATE_READY;
  m_ctx->modeFlag = 0;
  EXPECT_EQ(init(ZR_ALG_RSA, 203, k.priv_der, k.pub_der), ZR_ERR_MODE_REFUSED);
  m_ctx->modeFlag = 1;
  // Final wipes what Init stored, from any state.
  ASSERT_EQ(init(ZR_ALG_RSA, 203, k.priv_der, k.pub_der), 0);
  m_ctx->state = ZR_STATE_SHUTDOWN;
  EXPECT_EQ(ZRCrypt_ASym_Final(m_ctx), 0);
  EXPECT_EQ(ZRCrypt_CurrentState(m_ctx), ZR_STATE_READY);
  EXPECT_EQ(m_ctx->algorithm, 0);
  EXPECT_EQ(m_ctx->padding, 0);
  EXPECT_EQ(m_ctx->privateKeyLength, 0);
  EXPECT_EQ(m_ctx->publicKeyLength, 0);
  for (size_t i = 0; i < k.priv_der.size(); ++i) ASSERT_EQ(m_ctx->privateKeyDer[i], 0) << i;
  for (size_t i = 0; i < k.pub_der.size(); ++i) ASSERT_EQ(m_ctx->publicKeyDer[i], 0) << i;
}

TEST_F(RsaModule, EncryptionAndDecryption) {
  const auto& k = openssl_key(2048);
  ASSERT_EQ(ZRCrypt_ASym_Init(m_ctx, ZR_ALG_RSA, 501, k.priv_der.data(), len32(k.priv_der),
                              k.cert_der.data(), len32(k.cert_der)), 0);
  Bytes m214(214, 0x61), m215(215, 0x61);
  unsigned char ct[512], pt[512];
  int32_t ctlen = 0, ptlen = 0;
  ASSERT_EQ(ZRCrypt_ASym_Encrypt(m_ctx, m214.data(), 214, ct, &ctlen), 0);
  EXPECT_EQ(ctlen, 256);
  ASSERT_EQ(ZRCrypt_ASym_Decrypt(m_ctx, ct, ctlen, pt, &ptlen), 0);
  EXPECT_EQ(morv_test::to_hex(pt, static_cast<size_t>(ptlen)), morv_test::to_hex(m214));
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZRCrypt_ASym_Encrypt(m_ctx, m215.data(), 215, ct, &ctlen), ZR_ERR_RSA_ENCRYPT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zr_rsa_encrypt fail(-1024)\n");
  EXPECT_EQ(ZRCrypt_CurrentState(m_ctx), ZR_STATE_READY_AFTER_ERROR);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZRCrypt_ASym_Decrypt(m_ctx, ct, ctlen - 1, pt, &ptlen), ZR_ERR_RSA_DECRYPT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zr_rsa_decrypt fail(-1024)\n");
  ZRCrypt_ASym_Final(m_ctx);
  // v1.5 with the private key (Encrypt2) and back with the public key.
  ASSERT_EQ(ZRCrypt_ASym_Init(m_ctx, ZR_ALG_RSA, 500, k.priv_der.data(), len32(k.priv_der),
                              k.spki_der.data(), len32(k.spki_der)), 0);
  Bytes m245(245, 0x62);
  ASSERT_EQ(ZRCrypt_ASym_Encrypt2(m_ctx, m245.data(), 245, ct, &ctlen), ZR_OK);
  ASSERT_EQ(ZRCrypt_ASym_Decrypt2(m_ctx, ct, ctlen, pt, &ptlen), 0);
  EXPECT_EQ(morv_test::to_hex(pt, static_cast<size_t>(ptlen)), morv_test::to_hex(m245));
  ZRCrypt_ASym_Final(m_ctx);
  ASSERT_EQ(ZRCrypt_ASym_Init(m_ctx, ZR_ALG_RSA, 200, nullptr, 0, k.pub_der.data(), len32(k.pub_der)), 0);
  EXPECT_EQ(ZRCrypt_ASym_Encrypt(m_ctx, m214.data(), 10, ct, &ctlen), ZR_ERR_ALGORITHM);
  EXPECT_EQ(ZRCrypt_ASym_Decrypt(m_ctx, ct, 256, pt, &ptlen), ZR_ERR_ARGUMENT);  // no private key
  EXPECT_EQ(ZRCrypt_ASym_Encrypt(m_ctx, m214.data(), 0, ct, &ctlen), ZR_ERR_ARGUMENT);
  ZRCrypt_ASym_Final(m_ctx);
}

TEST_F(RsaModule, KeyPairGeneration) {
  std::vector<unsigned char> priv(4096), pub(4096);
  int32_t privlen = 0, publen = 0;
  EXPECT_EQ(ZRCrypt_RSA_GenKeyPair(m_ctx, 4096, priv.data(), &privlen, pub.data(), &publen), ZR_ERR_ARGUMENT);
  EXPECT_EQ(ZRCrypt_RSA_GenKeyPair(m_ctx, 1024, nullptr, &privlen, pub.data(), &publen), ZR_ERR_ARGUMENT);
  ASSERT_EQ(ZRCrypt_RSA_GenKeyPair(m_ctx, 1024, priv.data(), &privlen, pub.data(), &publen), 0);
  EXPECT_EQ(ZRCrypt_CurrentState(m_ctx), ZR_STATE_READY);
  zr_rsa_context a, b;
  zr_rsa_init(&a, 0, 0);
  zr_rsa_init(&b, 0, 0);
  ASSERT_EQ(zr_rsa_get_prikey(&a, priv.data(), privlen), 0);
  ASSERT_EQ(zr_rsa_get_pubkey(&b, pub.data(), publen), 0);
  EXPECT_EQ(zrbn_msb(&a.N), 1024);
  EXPECT_EQ(zrbn_cmp_zrbn(&a.N, &b.N), 0);
  EXPECT_EQ(zr_rsa_check_privkey(&a), 0);
  zr_rsa_free(&a);
  zr_rsa_free(&b);
  EXPECT_EQ(ZRCrypt_CheckKeyPair(priv.data(), privlen, pub.data(), publen), 0);
  // The public key of another pair fails the pairwise test.
  const auto& other = openssl_key(1024);
  EXPECT_NE(ZRCrypt_CheckKeyPair(priv.data(), privlen, other.pub_der.data(), len32(other.pub_der)), 0);
  // The state gate: a refused state generates nothing.
  m_ctx->state = ZR_STATE_SELFTEST;
  EXPECT_EQ(ZRCrypt_RSA_GenKeyPair(m_ctx, 1024, priv.data(), &privlen, pub.data(), &publen), ZR_ERR_STATE);
}

}  // namespace
