// The power-up known-answer tests.
#include <stdio.h>
#include <string.h>

#include "common/guard.h"
#include "selftest/internal.h"
#include "zrcrypt/cipher.h"
#include "zrcrypt/dh.h"
#include "zrcrypt/drbg.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/module.h"
#include "zrcrypt/rsa.h"
#include "zrcrypt/secure.h"
#include "zrcrypt/selftest.h"

using namespace crypto::detail;

namespace {

int32_t g_fault = 0;

// Compares got with the expected bytes. Under the test seam the expected value
// of the test `code` is taken with its last byte changed.
bool matches(int32_t code, const unsigned char* got, const unsigned char* want, size_t n) {
  if (n == 0) return false;
  if (g_fault != code) return memcmp(got, want, n) == 0;
  return memcmp(got, want, n - 1) == 0 && got[n - 1] == (want[n - 1] ^ 0x01);
}

const unsigned char kMessage[5] = {'a', 'b', 'c', 'd', 'e'};

}  // namespace

extern "C" void zr_selftest_set_fault(int32_t code) { g_fault = code; }

extern "C" MORV_EXPORT int32_t Hash_SelfTest(void) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    for (const HashCase& t : kHashCases) {
      unsigned char out[64] = {0};
      if (t.size == 0) {
        has160_Digest(out, kMessage, 5);
      } else if (t.size == 1) {
        sha1(out, kMessage, 5);
      } else if (sha2(t.size, out, kMessage, 5) != 0) {
        return t.code;
      }
      if (!matches(t.code, out, t.expected, static_cast<size_t>(t.length))) return t.code;
    }
    // A run of eight blocks goes through the SHA-384/512 code for whole
    // groups of blocks where the processor has it: that code is tested too.
    for (const HashCase& t : kLongHashCases) {
      unsigned char out[64] = {0};
      if (sha2(t.size, out, kLongHashMessage, kLongHashMessageLength) != 0) return t.code;
      if (!matches(t.code, out, t.expected, static_cast<size_t>(t.length))) return t.code;
    }
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t HMAC_SelfTest(void) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    // The three-letter key is built here rather than stored.
    unsigned char key[3];
    crypto::WipeOnExit wipe_key(key);
    key[0] = 'z';
    key[1] = 'r';
    key[2] = 'k';
    for (const HashCase& t : kHmacCases) {
      unsigned char out[64] = {0};
      if (t.size == 1) {
        sha1_HMAC(out, key, 3, kMessage, 5);
      } else if (sha2_HMAC(t.size, key, 3, kMessage, 5, out, t.size) != 0) {
        return t.code;
      }
      if (!matches(t.code, out, t.expected, static_cast<size_t>(t.length))) return t.code;
    }
    return 0;
  });
}

namespace {

constexpr int32_t kMaxCipherCase = 128;

// One direction of a cipher test on the private context: init, one update,
// final; answers whether the output equals `want`.
bool cipher_round(CryptoCTX* ctx, const CipherCase& t, bool encrypt, const unsigned char* in,
                  const unsigned char* want) {
  if (ZRCrypt_Cipher_Init(ctx, t.alg, t.mode, 0, t.key, t.key_length, t.iv, t.iv_length) != 0) return false;
  unsigned char out[kMaxCipherCase] = {0};
  if (t.length > kMaxCipherCase) return false;
  int32_t in_offset = 0, out_length = 0;
  int32_t rc = encrypt ? ZRCrypt_Cipher_EncryptUpdate(ctx, in, &in_offset, t.length, out, &out_length)
                       : ZRCrypt_Cipher_DecryptUpdate(ctx, in, &in_offset, t.length, out, &out_length);
  if (ZRCrypt_Cipher_Final(ctx) != 0 || rc != 0 || out_length != t.length) return false;
  return matches(t.code, out, want, static_cast<size_t>(t.length));
}

}  // namespace

extern "C" MORV_EXPORT int32_t Cipher_SelfTest(void) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    CryptoCTX* ctx = static_cast<CryptoCTX*>(calloc(1, sizeof(CryptoCTX)));
    if (ctx == nullptr) return kCipherCases[0].code;
    ctx->state = ZR_STATE_READY;
    ctx->modeFlag = 1;
    int32_t result = 0;
    for (int i = 0; i < kCipherCaseCount && result == 0; i++) {
      const CipherCase& t = kCipherCases[i];
      if (!cipher_round(ctx, t, true, t.pt, t.ct) || !cipher_round(ctx, t, false, t.ct, t.pt)) result = t.code;
    }
    ZRCrypt_Cipher_Final(ctx);
    zr_secure_free(ctx, sizeof(CryptoCTX));
    return result;
  });
}

extern "C" MORV_EXPORT int32_t Sign_SelfTest(void) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    constexpr int32_t kCode = 2041;
    unsigned char out[ZR_RSA_MAX_BYTES];
    unsigned char back[ZR_RSA_MAX_BYTES];
    crypto::WipeOnExit wipe_back(back);
    // RSA-OAEP with each of the six pairs: a round trip, then the stored ciphertext.
    for (const RsaCase& k : kRsaCases) {
      int32_t olen = 0, blen = 0;
      if (zr_rsa_encrypt(ZR_RSA_PUBLIC, ZR_ALG_RSA_OAEP, k.pub, k.pub_length, k.oaep_message, 86, out, &olen) != 0)
        return kCode;
      if (zr_rsa_decrypt(ZR_RSA_PRIVATE, ZR_ALG_RSA_OAEP, k.priv, k.priv_length, out, olen, back, &blen) != 0 ||
          blen != 86 || memcmp(back, k.oaep_message, 86) != 0)
        return kCode;
      blen = 0;
      if (zr_rsa_decrypt(ZR_RSA_PRIVATE, ZR_ALG_RSA_OAEP, k.priv, k.priv_length, k.oaep_cipher, k.cipher_length,
                         back, &blen) != 0 ||
          blen != 86 || !matches(kCode, back, k.oaep_message, 86))
        return kCode;
    }
    // PKCS #1 v1.5 with SHA-1, SHA-256, SHA-384, SHA-512 and the 1024-bit pairs.
    const int32_t schemes[4] = {201, 203, 204, 205};
    for (int s = 0; s < 4; s++) {
      for (int i = 0; i < 3; i++) {
        const RsaCase& k = kRsaCases[i];
        int32_t slen = 0;
        if (zr_rsa_sign(schemes[s], k.priv, k.priv_length, kSignMessage, 128, out, &slen) != 0 || slen != 128 ||
            !matches(kCode, out, k.sigs[s], 128))
          return kCode;
        if (zr_rsa_verify(schemes[s], k.pub, k.pub_length, kSignMessage, 128, out, slen) != 0) return kCode;
      }
    }
    // PSS with SHA-1: randomised, so sign and verify only.
    for (int i = 0; i < 3; i++) {
      const RsaCase& k = kRsaCases[i];
      int32_t slen = 0;
      if (zr_rsa_sign(ZR_ALG_RSA_PSS_SHA1, k.priv, k.priv_length, kSignMessage, 128, out, &slen) != 0) return kCode;
      if (zr_rsa_verify(ZR_ALG_RSA_PSS_SHA1, k.pub, k.pub_length, kSignMessage, 128, out, slen) != 0) return kCode;
    }
    return 0;
  });
}

namespace {

// One party of the DH test: P, G = 2, X from bytes, GX = G^X mod P.
bool dh_party(zr_dhm_context* c, const DhCase& t, const unsigned char* x) {
  if (zrbn_read_binary(&c->P, t.prime, t.prime_length) != 0 || zrbn_lset(&c->G, 2) != 0 ||
      zrbn_read_binary(&c->X, x, t.x_length) != 0)
    return false;
  c->len = zrbn_size(&c->P);
  return zrbn_exp_mod(&c->GX, &c->G, &c->X, &c->P, &c->RP) == 0;
}

}  // namespace

extern "C" MORV_EXPORT int32_t DH_SelfTest(void) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    constexpr int32_t kCode = 2042;
    const DhCase& t = kDhCase;
    zr_dhm_context a, b;
    memset(&a, 0, sizeof a);
    memset(&b, 0, sizeof b);
    zrbn_init(&a.P, &a.G, &a.X, &a.GX, &a.GY, &a.K, &a.RP, nullptr);
    zrbn_init(&b.P, &b.G, &b.X, &b.GX, &b.GY, &b.K, &b.RP, nullptr);
    unsigned char ka[512], kb[512];
    if (t.prime_length > 512) return kCode;
    int32_t la = t.prime_length, lb = t.prime_length;
    bool ok = dh_party(&a, t, t.xa) && dh_party(&b, t, t.xb) && zrbn_copy(&a.GY, &b.GX) == 0 &&
              zrbn_copy(&b.GY, &a.GX) == 0 && zr_dhm_calc_secret(&a, ka, &la) == 0 &&
              zr_dhm_calc_secret(&b, kb, &lb) == 0 && la == t.secret_length && lb == t.secret_length &&
              matches(kCode, ka, t.secret, static_cast<size_t>(la)) &&
              matches(kCode, kb, t.secret, static_cast<size_t>(lb));
    zr_dhm_free(&a);
    zr_dhm_free(&b);
    zr_secure_wipe(ka, sizeof ka);
    zr_secure_wipe(kb, sizeof kb);
    return ok ? 0 : kCode;
  });
}

extern "C" MORV_EXPORT int32_t ZRDrbg_hash_SelfTest(void) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    for (int i = 0; i < 16; i++) {
      const int32_t number = i + 1;
      const size_t at = static_cast<size_t>(i) * kDrbgSlot;
      const int32_t add_len = iAdditionalInputLen[i];
      const unsigned char* add1 = add_len ? sAdditionalInput1 + at : nullptr;
      const unsigned char* add2 = add_len ? sAdditionalInput2 + at : nullptr;
      const unsigned char* add_reseed = add_len ? sAdditionalInputReseed + at : nullptr;
      unsigned char out[32];
      if (ZRDrbg_hash_SelfTestinit(iAlg[i]) != 0) return number;
      ZRDrbg_hash_setPredictionResistance(iPredictionResistance[i]);
      int32_t rc = ZRDrbg_hash_seeding(sEntropyInput + at, iEntropyLen[i], sNonce + at, iNonceLen[i],
                                       iPersonalizationStringLen[i] ? sPersonalizationString + at : nullptr,
                                       iPersonalizationStringLen[i]);
      if (rc == 0 && iPredictionResistance[i]) {
        rc = ZRDrbg_hash_reseed(sEntropyInputPR1 + at, iEntropyLen[i], add1, add_len);
        if (rc == 0) rc = ZRDrbg_hash_genRandomBit(out, 32, nullptr, 0);
        if (rc == 0) rc = ZRDrbg_hash_reseed(sEntropyInputPR2 + at, iEntropyLen[i], add2, add_len);
        if (rc == 0) rc = ZRDrbg_hash_genRandomBit(out, 32, nullptr, 0);
      } else if (rc == 0) {
        rc = ZRDrbg_hash_genRandomBit(out, 32, add1, add_len);
        if (rc == 0) rc = ZRDrbg_hash_reseed(sEntropyInputReseed + at, iEntropyLen[i], add_reseed, add_len);
        if (rc == 0) rc = ZRDrbg_hash_genRandomBit(out, 32, add2, add_len);
      }
      // A failing case keeps its state for inspection; a passing one is wiped.
      if (rc != 0 || !matches(number, out, sExpectedReturnedBits + at, 32)) return number;
      ZRDrbg_hash_release();
    }
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_SelfTest(void) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    struct Step {
      int32_t (*run)(void);
      const char* line;
    };
    static const Step steps[] = {
        {Hash_SelfTest, "Hash SelfTest fail(%d)\n"},   {HMAC_SelfTest, "HMAC_SelfTest fail(%d)\n"},
        {Cipher_SelfTest, "Cipher_SelfTest fail(%d)\n"}, {Sign_SelfTest, "Sign SelfTest fail(%d)\n"},
        {DH_SelfTest, "DH SelfTest fail(%d)\n"},       {ZRDrbg_hash_SelfTest, "GenRandom SelfTest fail(%d)\n"},
    };
    for (const Step& s : steps) {
      int32_t rc = s.run();
      if (rc != 0) {
        fprintf(stderr, s.line, rc);
        return rc;
      }
    }
    return 0;
  });
}
