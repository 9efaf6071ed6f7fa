// The long sweeps of the failing-allocation tests (labelled slow): RSA,
// Diffie-Hellman and big integers run thousands of allocations each, and the
// power-up self tests run every family in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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
bool negative(int32_t rc) { return rc < 0; }

// Keys made once (without failures) by the module itself.
struct Keys {
  Bytes priv, pub;
  Keys() {
    priv.resize(4096);
    pub.resize(4096);
    int32_t pl = 0, ql = 0;
    if (zr_rsa_genkey(1024, priv.data(), &pl, pub.data(), &ql, 65537) == 0) {
      priv.resize(static_cast<size_t>(pl));
      pub.resize(static_cast<size_t>(ql));
    } else {
      priv.clear();
      pub.clear();
    }
  }
};
const Keys& keys() {
  static Keys k;
  return k;
}

// ---- RSA: the engine's one-call operations ----------------------------------
int32_t rsa_one_calls() {
  const Keys& k = keys();
  unsigned char sig[512], ct[512], pt[512];
  int32_t sl = 0, cl = 0, pl = 0;
  for (int32_t scheme : {203, 209}) {
    int32_t rc = zr_rsa_sign(scheme, k.priv.data(), len32(k.priv), kMessage.data(), len32(kMessage), sig, &sl);
    if (rc == 0) rc = zr_rsa_verify(scheme, k.pub.data(), len32(k.pub), kMessage.data(), len32(kMessage), sig, sl);
    if (rc != 0) return rc;
  }
  for (int32_t scheme : {500, 501}) {
    int32_t rc = zr_rsa_encrypt(ZR_RSA_PUBLIC, scheme, k.pub.data(), len32(k.pub), kMessage.data(), 40, ct, &cl);
    if (rc == 0) rc = zr_rsa_decrypt(ZR_RSA_PRIVATE, scheme, k.priv.data(), len32(k.priv), ct, cl, pt, &pl);
    if (rc != 0) return rc;
    EXPECT_EQ(pl, 40);
    EXPECT_EQ(std::memcmp(pt, kMessage.data(), 40), 0);
  }
  return 0;
}

// RSA on a key record: the padding calls (the decryption is where an
// exception used to escape).
int32_t rsa_record() {
  const Keys& k = keys();
  zr_rsa_context rsa;
  int32_t rc = zr_rsa_init(&rsa, ZR_RSA_PKCS_V15, 0);
  if (rc == 0) rc = zr_rsa_get_prikey(&rsa, k.priv.data(), len32(k.priv));
  unsigned char ct[512], pt[512], sig[512];
  int32_t pl = 0;
  if (rc == 0) rc = zr_rsa_check_privkey(&rsa);
  if (rc == 0) rc = zr_rsa_pkcs1_encrypt(&rsa, ZR_RSA_PUBLIC, 40, kMessage.data(), ct);
  if (rc == 0) rc = zr_rsa_pkcs1_decrypt(&rsa, ZR_RSA_PRIVATE, &pl, ct, pt, 512);
  if (rc == 0) {
    EXPECT_EQ(pl, 40);
    EXPECT_EQ(std::memcmp(pt, kMessage.data(), 40), 0);
  }
  unsigned char digest[32];
  sha256(digest, kMessage.data(), static_cast<uint32_t>(kMessage.size()));
  if (rc == 0) rc = zr_rsa_pkcs1_sign(&rsa, ZR_RSA_PRIVATE, ZR_RSA_SHA256, 32, digest, sig);
  if (rc == 0) rc = zr_rsa_pkcs1_verify(&rsa, ZR_RSA_PUBLIC, ZR_RSA_SHA256, 32, digest, sig);
  unsigned char der[4096];
  int32_t dl = 0;
  if (rc == 0) rc = zr_rsa_set_prikey(&rsa, der, &dl);
  if (rc == 0) {
    EXPECT_EQ(dl, len32(k.priv));
    EXPECT_EQ(std::memcmp(der, k.priv.data(), k.priv.size()), 0);
  }
  zr_rsa_free(&rsa);
  return rc;
}

// RSA through the numbered interface, and the pairwise test.
int32_t rsa_numbered() {
  const Keys& k = keys();
  CryptoCTX* ctx = nullptr;
  int32_t rc = zr_crypt_int(&ctx);
  if (rc != 0) return rc;
  unsigned char sig[512], ct[512], pt[512];
  int32_t sl = 0, cl = 0, pl = 0;
  rc = ZRCrypt_Sign_Init(ctx, ZR_ALG_RSA, 201, k.priv.data(), len32(k.priv), k.pub.data(), len32(k.pub));
  if (rc == 0) rc = ZRCrypt_Sign(ctx, kMessage.data(), len32(kMessage), sig, &sl);
  if (rc == 0) rc = ZRCrypt_VerifySign(ctx, kMessage.data(), len32(kMessage), sig, sl);
  if (rc == 0) rc = ZRCrypt_Sign_Final(ctx);
  if (rc == 0) {
    rc = ZRCrypt_ASym_Init(ctx, ZR_ALG_RSA, ZR_ALG_RSA_OAEP, k.priv.data(), len32(k.priv), k.pub.data(),
                           len32(k.pub));
  }
  if (rc == 0) rc = ZRCrypt_ASym_Encrypt(ctx, kMessage.data(), 20, ct, &cl);
  if (rc == 0) rc = ZRCrypt_ASym_Decrypt(ctx, ct, cl, pt, &pl);
  if (rc == 0) {
    EXPECT_EQ(pl, 20);
    EXPECT_EQ(std::memcmp(pt, kMessage.data(), 20), 0);
  }
  if (rc == 0) rc = ZRCrypt_ASym_Final(ctx);
  if (rc != 0) {
    EXPECT_EQ(ZRCrypt_GetLastErrorCode(ctx), rc);
  }
  ZRCrypt_Final(&ctx);
  if (rc == 0) rc = ZRCrypt_CheckKeyPair(k.priv.data(), len32(k.priv), k.pub.data(), len32(k.pub));
  return rc;
}

// ---- Diffie-Hellman -----------------------------------------------------------
// The 2048-bit MODP group of RFC 3526 (generator 2).
const char kP14[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AACAA68FFFFFFFFFFFFFFFF";

// 2^127 - 1, a Mersenne prime.
const char kM127[] = "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

// The last part of the wire form P, G, GX (each with a two-byte length).
// (Nothing on the test's side allocates while allocations are counted.)
const unsigned char* public_value(const unsigned char* w, int32_t len, int32_t* out_len) {
  const unsigned char* last = nullptr;
  *out_len = 0;
  int32_t i = 0;
  while (i + 2 <= len) {
    int32_t n = w[i] << 8 | w[i + 1];
    last = w + i + 2;
    *out_len = n;
    i += 2 + n;
  }
  return last;
}

int32_t dh_exchange() {
  CryptoCTX* a = nullptr;
  CryptoCTX* b = nullptr;
  int32_t rc = zr_crypt_int(&a);
  if (rc == 0) rc = zr_crypt_int(&b);
  unsigned char wa[1024], wb[1024], ka[256], kb[256];
  int32_t la = sizeof wa, lb = sizeof wb, na = sizeof ka, nb = sizeof kb;
  if (rc == 0) rc = ZRCrypt_DH_Init(a);
  if (rc == 0) rc = ZRCrypt_DH_Init(b);
  if (rc == 0) rc = ZRCrypt_DH_SetParam(a, kP14, "2");
  if (rc == 0) rc = ZRCrypt_DH_MakeParam(a, 224, wa, &la);
  if (rc == 0) rc = ZRCrypt_DH_ReadParam(b, wa, la);
  if (rc == 0) rc = ZRCrypt_DH_SetParam(b, kP14, "2");
  if (rc == 0) rc = ZRCrypt_DH_MakeParam(b, 224, wb, &lb);
  int32_t yal = 0, ybl = 0;
  const unsigned char* ya = rc == 0 ? public_value(wa, la, &yal) : nullptr;
  const unsigned char* yb = rc == 0 ? public_value(wb, lb, &ybl) : nullptr;
  if (rc == 0) rc = ZRCrypt_DH_ServerSecret(a, yb, ybl, ka, &na);
  if (rc == 0) rc = ZRCrypt_DH_ServerSecret(b, ya, yal, kb, &nb);
  if (rc == 0) {
    EXPECT_EQ(na, nb);
    EXPECT_EQ(std::memcmp(ka, kb, static_cast<size_t>(na)), 0);
  }
  if (a) ZRCrypt_DH_Final(a);
  if (b) ZRCrypt_DH_Final(b);
  ZRCrypt_Final(&a);
  ZRCrypt_Final(&b);
  return rc;
}

// ---- Big integers ---------------------------------------------------------------
int32_t bignum() {
  zrbn_t a, e, n, x, g, inv;
  zrbn_init(&a, &e, &n, &x, &g, &inv, nullptr);
  int32_t rc = zrbn_read_string(&a, 16, "123456789ABCDEF0123456789ABCDEF");
  if (rc == 0) rc = zrbn_read_string(&e, 10, "65537");
  if (rc == 0) rc = zrbn_read_string(&n, 16, kM127);
  if (rc == 0) rc = zrbn_exp_mod(&x, &a, &e, &n, nullptr);
  if (rc == 0) rc = zrbn_gcd(&g, &x, &n);
  if (rc == 0) rc = zrbn_inv_mod(&inv, &a, &n);
  if (rc == 0) rc = zrbn_mul_zrbn(&g, &inv, &a);
  if (rc == 0) rc = zrbn_mod_zrbn(&g, &g, &n);
  if (rc == 0) {
    EXPECT_EQ(zrbn_cmp_int(&g, 1), 0);
  }
  char text[400];
  int32_t tl = sizeof text;
  if (rc == 0) rc = zrbn_write_string(&x, 16, text, &tl);
  if (rc == 0) rc = zrbn_is_prime(&n);
  zrbn_free(&a, &e, &n, &x, &g, &inv, nullptr);
  return rc;
}

// Memory, or the DRBG behind the prime test's random bases failing for lack of it.
bool bn_code(int32_t rc) { return rc == ZRBN_ERR_ALLOC || rc == ZRBN_ERR_DRBG; }
// The tests stop at the first failure; the DRBG state and the RSA blinding
// values they leave are the process-wide state ZRCrypt_Final releases.
int32_t self_tests() {
  int32_t rc = ZRCrypt_SelfTest();
  ZRDrbg_hash_release();
  return rc;
}

// A failing test's own code (2001-2042, 1-16 for a DRBG case), or 1000.
bool self_test_code(int32_t rc) {
  return rc == ZR_ERR_MEMORY || (rc >= 1 && rc <= 16) ||
         (rc >= ZR_ERR_SELFTEST_FIRST && rc <= ZR_ERR_SELFTEST_LAST);
}

TEST(FailingAllocation, SelfTests) { sweep({"self tests", self_tests, self_test_code}); }

TEST(FailingAllocation, RsaOneCalls) {
  ASSERT_FALSE(keys().priv.empty());
  // Engine codes, a big-integer code possibly ORed into them.
  sweep({"RSA one-call", rsa_one_calls, negative});
}

TEST(FailingAllocation, RsaKeyRecord) {
  ASSERT_FALSE(keys().priv.empty());
  sweep({"RSA record", rsa_record, negative});
}

TEST(FailingAllocation, RsaNumbered) {
  ASSERT_FALSE(keys().priv.empty());
  // Module codes, or the engine's code from the pairwise test.
  sweep({"RSA numbered", rsa_numbered, [](int32_t rc) { return is_module_code(rc) || rc < 0; }});
}

TEST(FailingAllocation, DiffieHellman) { sweep({"DH", dh_exchange, is_module_code}); }

TEST(FailingAllocation, BigIntegers) { sweep({"bn", bignum, bn_code}); }

}  // namespace

namespace {

// The blinding values of the RSA private operation derive from the DRBG's
// output and go with its state: once a private operation has drawn them,
// releasing the generator's state frees them, and the next private operation
// draws afresh.
TEST(ProcessState, BlindingValuesGoWithTheGeneratorState) {
  const Keys& k = keys();
  ASSERT_FALSE(k.priv.empty());
  unsigned char sig[512];
  int32_t sl = 0;
  ZRDrbg_hash_release();
  failing_alloc::arm(0);
  ASSERT_EQ(zr_rsa_sign(203, k.priv.data(), len32(k.priv), kMessage.data(), len32(kMessage), sig, &sl), 0);
  const size_t kept = failing_alloc::live();
  ZRDrbg_hash_release();
  const size_t after = failing_alloc::live();
  failing_alloc::disarm();
  EXPECT_GT(kept, 0u) << "the private operation kept no blinding values";
  EXPECT_EQ(after, 0u) << "blocks left after the generator's state was released";
  ASSERT_EQ(zr_rsa_verify(203, k.pub.data(), len32(k.pub), kMessage.data(), len32(kMessage), sig, sl), 0);
}

}  // namespace
