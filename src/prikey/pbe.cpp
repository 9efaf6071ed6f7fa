// Password-based key derivation and encryption of private keys: PBKDF1 with
// SHA-1, PBKDF2 with HMAC-SHA1 and the CBC encryption they key.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>

#include "bvapi/asn.h"
#include "bvapi/csp.h"
#include "bvapi/prikey.h"
#include "common/guard.h"
#include "csp/internal.h"
#include "prikey/internal.h"
#include "zrcrypt/digests.h"
#include "zrcrypt/drbg.h"
#include "zrcrypt/module.h"
#include "zrcrypt/secure.h"

using pki::common::run_guarded;

namespace {

constexpr int kSha1Length = 20;
constexpr int kMaxDigest = 64;
constexpr int kMaxPadding = 16;

uint32_t fail(uint32_t code) {
  e_errno = static_cast<int32_t>(code);
  return code;
}

// A new block holding n bytes of p (n may be 0: a one-byte block).
unsigned char* copy_block(const unsigned char* p, size_t n) {
  auto* block = static_cast<unsigned char*>(std::calloc(n > 0 ? n : 1, 1));
  if (block != nullptr && n > 0) std::memcpy(block, p, n);
  return block;
}

using Piece = std::span<const unsigned char>;

// SHA-1 of the pieces in turn, one shot beside the facade's running hash.
bool sha1_of(std::initializer_list<Piece> pieces, unsigned char (&out)[kMaxDigest]) {
  int32_t length = 0;
  return pki::csp::one_shot_hash(ZR_ALG_SHA1, pieces, out, &length) == 0 && length == kSha1Length;
}

// True when the n octets at p are exactly one DER element (tag, short or
// long length of one to four octets, contents).
bool one_element(const unsigned char* p, int32_t n) {
  if (n < 1) return false;
  const unsigned char* content = nullptr;
  int32_t content_length = 0;
  uint32_t size = ASN_get(p, static_cast<size_t>(n), &content, &content_length);
  return size != 0 && size == static_cast<uint32_t>(n);
}

int cipher_number(int32_t cipher) {
  switch (cipher) {
    case pki::prikey::kCipherSeed:
      return ZR_ALG_SEED;
    case pki::prikey::kCipher3Des:
      return ZR_ALG_3DES;
    case pki::prikey::kCipherAes:
      return ZR_ALG_AES;
    default:
      return 0;
  }
}

}  // namespace

extern "C" MORV_EXPORT uint32_t PBKDF1(const char* password, const unsigned char* salt, int iterations, int cipher,
                                       unsigned char** key, unsigned char** iv, int key_length,
                                       int iv_length) noexcept {
  return run_guarded(PRIKEY_ERR_DERIVE, [&] {
    if (key_length > 16 || key_length < 1 || iv_length < 0 || iv_length > kSha1Length || password == nullptr ||
        salt == nullptr || key == nullptr || iv == nullptr)
      return fail(PRIKEY_ERR_DERIVE);
    if (cipher != pki::prikey::kCipherSeed) return fail(PRIKEY_ERR_ALGORITHM);
    unsigned char t[kMaxDigest];
    unsigned char h[kMaxDigest];
    crypto::WipeOnExit wipe_t(t);
    crypto::WipeOnExit wipe_h(h);
    // The password and the salt are hashed as two pieces: no fixed area
    // limits the password's length. The chain runs in one digest state.
    const auto* p = reinterpret_cast<const unsigned char*>(password);
    if (!sha1_of({{p, std::strlen(password)}, {salt, 8}}, t)) return fail(PRIKEY_ERR_HASH);
    if (iterations > 1 && !crypto::hash_chain(ZR_ALG_SHA1, t, static_cast<uint64_t>(iterations) - 1))
      return fail(PRIKEY_ERR_HASH);
    if (!sha1_of({{t + key_length, static_cast<size_t>(kSha1Length - key_length)}}, h)) return fail(PRIKEY_ERR_HASH);
    unsigned char* k = copy_block(t, static_cast<size_t>(key_length));
    unsigned char* v = copy_block(h, static_cast<size_t>(iv_length));
    if (k == nullptr || v == nullptr) {
      zr_secure_free(k, static_cast<size_t>(key_length));
      zr_secure_free(v, static_cast<size_t>(iv_length));
      return fail(PRIKEY_ERR_DERIVE);
    }
    *key = k;
    *iv = v;
    return PRIKEY_OK;
  });
}

extern "C" MORV_EXPORT uint32_t PBKDF2_HMAC_SHA1(const char* password, const unsigned char* salt, int salt_length,
                                                 int iterations, unsigned char** key, unsigned char** iv,
                                                 int key_length, int iv_length) noexcept {
  return run_guarded(PRIKEY_ERR_DERIVE, [&] {
    if (password == nullptr || key == nullptr || iv == nullptr || key_length < 1 || iv_length < 0 ||
        key_length + iv_length >= 661 || salt_length < 0 || salt_length > INT32_MAX - 4 ||
        (salt_length > 0 && salt == nullptr) || iterations < 1)
      return fail(PRIKEY_ERR_DERIVE);
    size_t password_length = std::strlen(password);
    if (password_length < 1 || password_length > INT32_MAX) return fail(PRIKEY_ERR_DERIVE);
    if (uint32_t rc = pki::csp::one_shot_gate(ZR_ALG_HMAC_SHA1); rc != 0) {
      // The line each refused block of the derivation has always written.
      std::fprintf(stderr, "BVAPI_CSP_GenMac2 fail(%d)\n", static_cast<int>(rc));
      return fail(PRIKEY_ERR_DERIVE);
    }
    // Derived in the crypto module, whose HMAC keeps the keyed inner and
    // outer states across the iterations.
    crypto::SecureVector<unsigned char> derived(static_cast<size_t>(key_length + iv_length));
    if (!crypto::pbkdf2_hmac(ZR_ALG_SHA1, {reinterpret_cast<const unsigned char*>(password), password_length},
                             {salt, static_cast<size_t>(salt_length)}, static_cast<uint64_t>(iterations), derived))
      return fail(PRIKEY_ERR_DERIVE);
    unsigned char* k = copy_block(derived.data(), static_cast<size_t>(key_length));
    unsigned char* v = copy_block(derived.data() + key_length, static_cast<size_t>(iv_length));
    if (k == nullptr || v == nullptr) {
      zr_secure_free(k, static_cast<size_t>(key_length));
      zr_secure_free(v, static_cast<size_t>(iv_length));
      return fail(PRIKEY_ERR_DERIVE);
    }
    *key = k;
    *iv = v;
    return PRIKEY_OK;
  });
}

extern "C" MORV_EXPORT void PBE_Release(PbeParams* params) noexcept {
  if (params == nullptr) return;
  zr_secure_free(params->key, params->keyLength > 0 ? static_cast<size_t>(params->keyLength) : 0);
  zr_secure_free(params->iv, params->ivLength > 0 ? static_cast<size_t>(params->ivLength) : 0);
  params->key = nullptr;
  params->iv = nullptr;
  zr_secure_wipe(params->salt, sizeof params->salt);
}

extern "C" MORV_EXPORT uint32_t PBE_Initialize(PbeParams* params, const char* password, const unsigned char* data,
                                               int data_length) noexcept {
  return run_guarded(PRIKEY_ERR_DERIVE, [&] {
    if (params == nullptr) return fail(PRIKEY_ERR_ARGUMENT);
    switch (params->saltMode) {
      case pki::prikey::kSaltGiven:
        if (params->saltLength < 0 || params->saltLength > pki::prikey::kMaxSalt) return fail(PRIKEY_ERR_ALGORITHM);
        break;
      case pki::prikey::kSaltRandom:
        if (ZRCrypt_DRBG_GenRandom(BVAPI_CSP_GetCtx(), params->salt, 8) != 0) return fail(PRIKEY_ERR_RANDOM);
        params->saltLength = 8;
        break;
      case pki::prikey::kSaltFromData: {
        if (password == nullptr || data == nullptr || data_length < 0) return fail(PRIKEY_ERR_ARGUMENT);
        if (params->cipher != pki::prikey::kCipherSeed) return fail(PRIKEY_ERR_ALGORITHM);
        unsigned char digest[kMaxDigest];
        crypto::WipeOnExit wipe(digest);
        if (!sha1_of({{reinterpret_cast<const unsigned char*>(password), std::strlen(password)},
                      {data, static_cast<size_t>(data_length)}},
                     digest))
          return fail(PRIKEY_ERR_HASH);
        std::memcpy(params->salt, digest, 8);
        params->saltLength = 8;
        break;
      }
      default:
        return fail(PRIKEY_ERR_ALGORITHM);
    }
    uint32_t rc;
    if (params->kdf == pki::prikey::kKdfPbkdf1) {
      if (params->saltLength != 8) return fail(PRIKEY_ERR_DERIVE);
      rc = PBKDF1(password, params->salt, params->iterations, params->cipher, &params->key, &params->iv,
                  params->keyLength, params->ivLength);
    } else if (params->kdf == pki::prikey::kKdfPbkdf2) {
      rc = PBKDF2_HMAC_SHA1(password, params->salt, params->saltLength, params->iterations, &params->key,
                            &params->iv, params->keyLength, params->ivLength);
    } else {
      return fail(ASN_UNKNOWN);
    }
    if (rc != 0) return fail(PRIKEY_ERR_DERIVE);
    return PRIKEY_OK;
  });
}

extern "C" MORV_EXPORT uint32_t PBE_Encrypt(PbeParams* params, const _UString* in, _UString* out) noexcept {
  return run_guarded(PRIKEY_ERR_ENCRYPT, [&] {
    if (params == nullptr || in == nullptr || out == nullptr) return fail(PRIKEY_ERR_ENCRYPT);
    if (in->length >= 1501) return fail(PRIKEY_ERR_ENCRYPT);
    int cipher = cipher_number(params->cipher);
    if (cipher == 0) return fail(PRIKEY_ERR_ALGORITHM);
    _UString key{params->keyLength, params->key};
    _UString iv{params->ivLength, params->iv};
    if (BVAPI_CSP_SymEncrypt(cipher, ZR_MODE_CBC, ZR_PAD_PKCS, &iv, &key, in, out) != 0)
      return fail(PRIKEY_ERR_ENCRYPT);
    return PRIKEY_OK;
  });
}

extern "C" MORV_EXPORT uint32_t PBE_Decrypt(PbeParams* params, const unsigned char* in, int length,
                                            _UString* out) noexcept {
  return run_guarded(PRIKEY_ERR_DECRYPT, [&] {
    if (params == nullptr || out == nullptr) return fail(PRIKEY_ERR_DECRYPT);
    int cipher = cipher_number(params->cipher);
    if (cipher == 0) {
      std::printf("Error 2\n");
      return fail(PRIKEY_ERR_ALGORITHM);
    }
    _UString key{params->keyLength, params->key};
    _UString iv{params->ivLength, params->iv};
    _UString input{length, const_cast<unsigned char*>(in)};
    _UString plain{0, nullptr};
    uint32_t rc = BVAPI_CSP_SymDecrypt(cipher, ZR_MODE_CBC, ZR_PAD_PKCS, &iv, &key, &input, &plain);
    if (rc != 0) {
      std::printf("PBE_Decrypt => BVAPI_CSP_SymDecrypt Error(%d)\n", static_cast<int>(rc));
      return fail(PRIKEY_ERR_DERIVE);
    }
    // The plain octets of a PrivateKeyInfo form exactly one DER element.
    // Otherwise they may carry a second padding layer (last octet p of 1 to
    // 16, the last p octets all p), left by software that padded before a
    // padding cipher: without it they must be one element. Anything else
    // means a wrong key whose padding happened to look right.
    if (!one_element(plain.value, plain.length)) {
      int32_t p = plain.length > 0 ? plain.value[plain.length - 1] : 0;
      bool padded = p >= 1 && p <= kMaxPadding && p <= plain.length;
      for (int32_t i = 1; padded && i <= p; ++i) padded = plain.value[plain.length - i] == p;
      if (!padded || !one_element(plain.value, plain.length - p)) {
        BVAPI_BIN_Reset(&plain);
        std::printf("2222222222222\n");
        return fail(PRIKEY_ERR_DECRYPT);
      }
      plain.length -= p;
    }
    BVAPI_BIN_Reset(out);
    *out = plain;
    return PRIKEY_OK;
  });
}
