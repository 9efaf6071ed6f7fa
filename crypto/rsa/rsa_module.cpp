// The RSA calls of the numbered interface (algorithm 700).
#include <cstdio>
#include <cstring>

#include "common/guard.h"
#include "zrcrypt/module.h"
#include "zrcrypt/rsa.h"
#include "zrcrypt/secure.h"

namespace {

int32_t store_keys(CryptoCTX* ctx, int32_t algorithm, int32_t scheme, const unsigned char* priv,
                   int32_t privlen, const unsigned char* pub, int32_t publen) {
  if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
  ctx->algorithm = algorithm;
  ctx->padding = scheme;
  // Each key must fit its 4096-byte area (and be given when its length is).
  if (privlen < 0 || privlen > ZR_DER_KEY_SIZE || publen < 0 || publen > ZR_DER_KEY_SIZE ||
      (privlen > 0 && priv == nullptr) || (publen > 0 && pub == nullptr)) {
    return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
  }
  ctx->privateKeyLength = privlen;
  if (ZRCrypt_CheckState(ctx) != 0) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_STATE);
  if (ZRCrypt_CheckMode(ctx) != 0) return ZR_ERR_MODE_REFUSED;
  zr_secure_wipe(ctx->privateKeyDer, sizeof ctx->privateKeyDer);
  zr_secure_wipe(ctx->publicKeyDer, sizeof ctx->publicKeyDer);
  if (privlen > 0) std::memcpy(ctx->privateKeyDer, priv, static_cast<size_t>(privlen));
  ctx->publicKeyLength = publen;
  if (publen > 0) std::memcpy(ctx->publicKeyDer, pub, static_cast<size_t>(publen));
  ctx->state = ZR_STATE_READY;
  return 0;
}

int32_t finish(CryptoCTX* ctx) {
  if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
  ctx->algorithm = 0;
  ctx->padding = 0;
  zr_secure_wipe(ctx->privateKeyDer, sizeof ctx->privateKeyDer);
  zr_secure_wipe(ctx->publicKeyDer, sizeof ctx->publicKeyDer);
  ctx->privateKeyLength = 0;
  ctx->publicKeyLength = 0;
  ctx->state = ZR_STATE_READY;
  return 0;
}

enum class Key { kPrivate, kPublic };

// Encryption and decryption: argument, key and scheme checks, then the
// engine's call.
int32_t crypt(CryptoCTX* ctx, const unsigned char* in, int32_t inlen, unsigned char* out,
              int32_t* outlen, Key key, bool encrypt) {
  if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
  if (in == nullptr || out == nullptr || outlen == nullptr || inlen < 1) {
    return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
  }
  const bool priv = key == Key::kPrivate;
  const unsigned char* der = priv ? ctx->privateKeyDer : ctx->publicKeyDer;
  const int32_t derlen = priv ? ctx->privateKeyLength : ctx->publicKeyLength;
  if (derlen < 1 || derlen > ZR_DER_KEY_SIZE) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
  if (ctx->padding != ZR_ALG_RSA_PKCS1_ENC && ctx->padding != ZR_ALG_RSA_OAEP) {
    return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
  }
  const int32_t mode = priv ? ZR_RSA_PRIVATE : ZR_RSA_PUBLIC;
  int32_t rc = encrypt ? zr_rsa_encrypt(mode, ctx->padding, der, derlen, in, inlen, out, outlen)
                       : zr_rsa_decrypt(mode, ctx->padding, der, derlen, in, inlen, out, outlen);
  if (rc != 0) {
    std::fprintf(stderr, encrypt ? "zr_rsa_encrypt fail(%d)\n" : "zr_rsa_decrypt fail(%d)\n", rc);
    return ZRCrypt_SetErrStateReturn(ctx, encrypt ? ZR_ERR_RSA_ENCRYPT : ZR_ERR_RSA_DECRYPT,
                                     ZR_STATE_READY_AFTER_ERROR);
  }
  ctx->state = ZR_STATE_READY;
  return 0;
}

int32_t check_signature_numbers(CryptoCTX* ctx) {
  if (ctx->algorithm != ZR_ALG_RSA) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
  if (ctx->padding < ZR_ALG_SIGN_FIRST || ctx->padding > ZR_ALG_SIGN_LAST) {
    return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
  }
  return 0;
}

// Length of the hash of a signature scheme (0 for a scheme the engine
// refuses).
int32_t scheme_hash_length(int32_t scheme) {
  switch (scheme) {
    case 201: case 206: case 207: return 20;
    case 203: case 209: return 32;
    case 204: return 48;
    case 205: return 64;
    default: return 0;
  }
}

int32_t sign(CryptoCTX* ctx, const unsigned char* data, int32_t len, unsigned char* sig,
             int32_t* siglen, bool ready_hash) {
  if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
  if (data == nullptr || sig == nullptr || siglen == nullptr || len < 1) {
    return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
  }
  if (ctx->privateKeyLength < 1 || ctx->privateKeyLength > ZR_DER_KEY_SIZE) {
    return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
  }
  int32_t rc = check_signature_numbers(ctx);
  if (rc != 0) return rc;
  if (ready_hash) {
    int32_t want = scheme_hash_length(ctx->padding);
    if (want != 0 && len != want) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
  }
  rc = ready_hash ? zr_rsa_sign_hash(ctx->padding, ctx->privateKeyDer, ctx->privateKeyLength, data,
                                     len, sig, siglen)
                  : zr_rsa_sign(ctx->padding, ctx->privateKeyDer, ctx->privateKeyLength, data, len,
                                sig, siglen);
  if (rc != 0) {
    std::fprintf(stderr, "zr_rsa_sign fail(%d)\n", rc);
    return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_SIGN, ZR_STATE_READY_AFTER_ERROR);
  }
  ctx->state = ZR_STATE_READY;
  return 0;
}

}  // namespace

extern "C" {

MORV_EXPORT int32_t ZRCrypt_ASym_Init(CryptoCTX* ctx, int32_t algorithm, int32_t scheme,
                                      const unsigned char* priv, int32_t privlen,
                                      const unsigned char* pub, int32_t publen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    return store_keys(ctx, algorithm, scheme, priv, privlen, pub, publen);
  });
}

MORV_EXPORT int32_t ZRCrypt_Sign_Init(CryptoCTX* ctx, int32_t algorithm, int32_t scheme,
                                      const unsigned char* priv, int32_t privlen,
                                      const unsigned char* pub, int32_t publen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    return store_keys(ctx, algorithm, scheme, priv, privlen, pub, publen);
  });
}

MORV_EXPORT int32_t ZRCrypt_ASym_Final(CryptoCTX* ctx) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t { return finish(ctx); });
}

MORV_EXPORT int32_t ZRCrypt_Sign_Final(CryptoCTX* ctx) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t { return finish(ctx); });
}

MORV_EXPORT int32_t ZRCrypt_ASym_Encrypt(CryptoCTX* ctx, const unsigned char* in, int32_t inlen,
                                         unsigned char* out, int32_t* outlen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    return crypt(ctx, in, inlen, out, outlen, Key::kPublic, true);
  });
}

MORV_EXPORT int32_t ZRCrypt_ASym_Encrypt2(CryptoCTX* ctx, const unsigned char* in, int32_t inlen,
                                          unsigned char* out, int32_t* outlen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    return crypt(ctx, in, inlen, out, outlen, Key::kPrivate, true);
  });
}

MORV_EXPORT int32_t ZRCrypt_ASym_Decrypt(CryptoCTX* ctx, const unsigned char* in, int32_t inlen,
                                         unsigned char* out, int32_t* outlen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    return crypt(ctx, in, inlen, out, outlen, Key::kPrivate, false);
  });
}

MORV_EXPORT int32_t ZRCrypt_ASym_Decrypt2(CryptoCTX* ctx, const unsigned char* in, int32_t inlen,
                                          unsigned char* out, int32_t* outlen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    return crypt(ctx, in, inlen, out, outlen, Key::kPublic, false);
  });
}

MORV_EXPORT int32_t ZRCrypt_Sign(CryptoCTX* ctx, const unsigned char* data, int32_t len,
                                 unsigned char* sig, int32_t* siglen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    return sign(ctx, data, len, sig, siglen, false);
  });
}

MORV_EXPORT int32_t ZRCrypt_ComputeSignByHash(CryptoCTX* ctx, const unsigned char* hash, int32_t len,
                                              unsigned char* sig, int32_t* siglen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    return sign(ctx, hash, len, sig, siglen, true);
  });
}

MORV_EXPORT int32_t ZRCrypt_VerifySign(CryptoCTX* ctx, const unsigned char* data, int32_t len,
                                       const unsigned char* sig, int32_t siglen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (data == nullptr || sig == nullptr || len < 1 || siglen < 1) {
      return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    }
    if (ctx->publicKeyLength < 1 || ctx->publicKeyLength > ZR_DER_KEY_SIZE) {
      return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    }
    int32_t rc = check_signature_numbers(ctx);
    if (rc != 0) return rc;
    rc = zr_rsa_verify(ctx->padding, ctx->publicKeyDer, ctx->publicKeyLength, data, len, sig, siglen);
    if (rc != 0) {
      std::fprintf(stderr, "zr_rsa_sign fail(%d)\n", rc);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_VERIFY, ZR_STATE_READY_AFTER_ERROR);
    }
    ctx->state = ZR_STATE_READY;
    return 0;
  });
}

MORV_EXPORT int32_t ZRCrypt_CheckKeyPair(const unsigned char* priv, int32_t privlen,
                                         const unsigned char* pub, int32_t publen) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    static const unsigned char kText[5] = {'a', 'b', 'c', 'd', 'e'};
    unsigned char cipher[ZR_RSA_MAX_BYTES], plain[ZR_RSA_MAX_BYTES];
    crypto::WipeOnExit wipe_plain(plain);
    int32_t clen = 0, plen = 0;
    int32_t rc = zr_rsa_encrypt(ZR_RSA_PUBLIC, ZR_ALG_RSA_PKCS1_ENC, pub, publen, kText, 5, cipher, &clen);
    if (rc != 0) return rc;
    rc = zr_rsa_decrypt(ZR_RSA_PRIVATE, ZR_ALG_RSA_PKCS1_ENC, priv, privlen, cipher, clen, plain, &plen);
    if (rc != 0) return rc;
    if (plen < 5 || std::memcmp(plain, kText, 5) != 0) return 1;
    return 0;
  });
}

MORV_EXPORT int32_t ZRCrypt_RSA_GenKeyPair(CryptoCTX* ctx, int32_t bits, unsigned char* priv,
                                           int32_t* privlen, unsigned char* pub, int32_t* publen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (ZRCrypt_CheckState(ctx) != 0) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_STATE);
    if (bits != 1024 && bits != 2048 && bits != 3072 && bits != 4092) {
      return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    }
    if (priv == nullptr || privlen == nullptr || pub == nullptr || publen == nullptr) {
      return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    }
    int32_t rc = zr_rsa_genkey(bits, priv, privlen, pub, publen, 65537);
    if (rc != 0) {
      std::fprintf(stderr, "zr_rsa_genkey fail(%d)\n", rc);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_RSA_KEYGEN, ZR_STATE_READY_AFTER_ERROR);
    }
    ctx->state = ZR_STATE_CONDITIONAL_TEST;
    rc = ZRCrypt_CheckKeyPair(priv, *privlen, pub, *publen);
    if (rc != 0) {
      std::fprintf(stderr, "check key pair fail(%d)\n", rc);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_RSA_KEYGEN, ZR_STATE_CONDITIONAL_FAILED);
    }
    ctx->state = ZR_STATE_READY;
    return 0;
  });
}

}  // extern "C"
