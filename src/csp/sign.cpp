// Key generation, signing and verification, RSA encryption and the modulus
// size of DER keys.
#include <cstdio>
#include <span>
#include <vector>

#include "bvapi/csp.h"
#include "common/der.h"
#include "common/guard.h"
#include "csp/internal.h"
#include "zrcrypt/module.h"
#include "zrcrypt/rsa.h"
#include "zrcrypt/secure.h"

using pki::common::run_guarded;
using pki::csp::has_bytes;

namespace {

constexpr int32_t kSignatureArea = 512;
constexpr int32_t kKeyArea = 4096;

// Ends the signing or asymmetric operation of the context however the
// function leaves.
struct SignSession {
  ~SignSession() { ZRCrypt_Sign_Final(s_pCryptoCTX); }
};
struct ASymSession {
  ~ASymSession() { ZRCrypt_ASym_Final(s_pCryptoCTX); }
};

uint32_t compute(_UString* signature, const _UString* data, const _UString* key, int sign, bool by_hash) {
  const char* name = by_hash ? "BVAPI_CSP_ComputeSignByHash" : "BVAPI_CSP_ComputeSign";
  if (signature == nullptr || data == nullptr || data->value == nullptr || data->length < 0 || !has_bytes(key))
    return BVAPI_CSP_ERR_ARGUMENT;
  if (by_hash && data->length < 1) return BVAPI_CSP_ERR_ARGUMENT;
  pki::csp::KeepRunningNumber keep;
  int32_t rc = ZRCrypt_Sign_Init(s_pCryptoCTX, ZR_ALG_RSA, sign, key->value, key->length, nullptr, 0);
  if (rc != 0) {
    std::fprintf(stderr, "%s=>ZRCrypt_Sign_Init fail(%d)\n", name, rc);
    return BVAPI_CSP_ERR_SIGN_INIT;
  }
  SignSession session;
  unsigned char area[kSignatureArea];
  int32_t length = kSignatureArea;
  rc = by_hash ? ZRCrypt_ComputeSignByHash(s_pCryptoCTX, data->value, data->length, area, &length)
               : ZRCrypt_Sign(s_pCryptoCTX, data->value, data->length, area, &length);
  if (rc != 0) {
    std::fprintf(stderr, by_hash ? "%s=>ZRCrypt_ComputeSignByHash fail(%d)\n" : "%s=>ZRCrypt_Sign fail(%d)\n", name,
                 rc);
    return BVAPI_CSP_ERR_SIGN;
  }
  uint32_t set = BVAPI_BIN_Set(signature, area, length);
  if (set != 0) {
    std::fprintf(stderr, "%s=>BVAPI_BIN_Set fail(%d)\n", name, static_cast<int>(set));
    return BVAPI_CSP_ERR_OUTPUT;
  }
  return BVAPI_CSP_OK;
}

enum class RsaOp { kEncryptPublic, kDecryptPrivate, kEncryptPrivate, kDecryptPublic };

uint32_t rsa(const _UString* in, const _UString* key, int scheme, _UString* out, RsaOp op) {
  if (!has_bytes(in) || !has_bytes(key) || out == nullptr ||
      (scheme != ZR_ALG_RSA_PKCS1_ENC && scheme != ZR_ALG_RSA_OAEP))
    return BVAPI_CSP_ERR_ARGUMENT;
  bool private_key = op == RsaOp::kDecryptPrivate || op == RsaOp::kEncryptPrivate;
  pki::csp::KeepRunningNumber keep;
  int32_t rc = private_key ? ZRCrypt_ASym_Init(s_pCryptoCTX, ZR_ALG_RSA, scheme, key->value, key->length, nullptr, 0)
                           : ZRCrypt_ASym_Init(s_pCryptoCTX, ZR_ALG_RSA, scheme, nullptr, 0, key->value, key->length);
  if (rc != 0) return BVAPI_CSP_ERR_RSA_INIT;
  ASymSession session;
  if (in->length > INT32_MAX - 1024 || BVAPI_BIN_Resize(out, in->length + 1024) != 0) {
    BVAPI_BIN_Reset(out);
    return BVAPI_CSP_ERR_OUTPUT;
  }
  int32_t length = in->length + 1024;
  switch (op) {
    case RsaOp::kEncryptPublic:
      rc = ZRCrypt_ASym_Encrypt(s_pCryptoCTX, in->value, in->length, out->value, &length);
      break;
    case RsaOp::kDecryptPrivate:
      rc = ZRCrypt_ASym_Decrypt(s_pCryptoCTX, in->value, in->length, out->value, &length);
      break;
    case RsaOp::kEncryptPrivate:
      rc = ZRCrypt_ASym_Encrypt2(s_pCryptoCTX, in->value, in->length, out->value, &length);
      break;
    case RsaOp::kDecryptPublic:
      rc = ZRCrypt_ASym_Decrypt2(s_pCryptoCTX, in->value, in->length, out->value, &length);
      break;
  }
  if (rc != 0 || length < 0 || length > in->length + 1024) {
    // The whole room is wiped: it may hold a partly decrypted key.
    out->length = in->length + 1024;
    BVAPI_BIN_Reset(out);
    return BVAPI_CSP_ERR_RSA;
  }
  out->length = length;
  return BVAPI_CSP_OK;
}

}  // namespace

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GenKeyPair(int bits, _UString* private_key, _UString* public_key) noexcept {
  auto reset = [&] {
    BVAPI_BIN_Reset(private_key);
    BVAPI_BIN_Reset(public_key);
  };
  return run_guarded(
      BVAPI_CSP_ERR_KEYPAIR,
      [&]() -> uint32_t {
        if (bits < 1 || private_key == nullptr || public_key == nullptr) return BVAPI_CSP_ERR_ARGUMENT;
        crypto::SecureVector<unsigned char> priv(kKeyArea);
        std::vector<unsigned char> pub(kKeyArea);
        int32_t priv_length = kKeyArea;
        int32_t pub_length = kKeyArea;
        int32_t rc = ZRCrypt_RSA_GenKeyPair(s_pCryptoCTX, bits, priv.data(), &priv_length, pub.data(), &pub_length);
        if (rc != 0) {
          std::fprintf(stderr, "BVAPI_CSP_GenKeyPair => ZRCrypt_RSA_GenKeyPair fail(%d)\n", rc);
          reset();
          return BVAPI_CSP_ERR_KEYPAIR;
        }
        uint32_t set = BVAPI_BIN_Set(private_key, priv.data(), priv_length);
        if (set == 0) set = BVAPI_BIN_Set(public_key, pub.data(), pub_length);
        if (set != 0) {
          reset();
          return set;
        }
        return BVAPI_CSP_OK;
      },
      reset);
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_ComputeSign(_UString* signature, const _UString* data,
                                                      const _UString* private_key, int sign) noexcept {
  return run_guarded(BVAPI_CSP_ERR_SIGN, [&] { return compute(signature, data, private_key, sign, false); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_ComputeSignByHash(_UString* signature, const _UString* hash,
                                                            const _UString* private_key, int sign) noexcept {
  return run_guarded(BVAPI_CSP_ERR_SIGN, [&] { return compute(signature, hash, private_key, sign, true); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_VerifySign(const _UString* signature, const _UString* data,
                                                     const _UString* key, int sign) noexcept {
  return run_guarded(BVAPI_CSP_ERR_VERIFY, [&] {
    if (!has_bytes(signature) || !has_bytes(data) || !has_bytes(key)) return BVAPI_CSP_ERR_ARGUMENT;
    pki::csp::KeepRunningNumber keep;
    int32_t rc = ZRCrypt_Sign_Init(s_pCryptoCTX, ZR_ALG_RSA, sign, nullptr, 0, key->value, key->length);
    if (rc != 0) {
      std::fprintf(stderr, "BVAPI_CSP_VerifySign=>ZRCrypt_Sign_Init fail(%d)\n", rc);
      return BVAPI_CSP_ERR_SIGN_INIT;
    }
    SignSession session;
    rc = ZRCrypt_VerifySign(s_pCryptoCTX, data->value, data->length, signature->value, signature->length);
    if (rc != 0) {
      std::fprintf(stderr, "BVAPI_CSP_VerifySign=>ZRCrypt_VerifySign fail(%d)\n", rc);
      return BVAPI_CSP_ERR_VERIFY;
    }
    return BVAPI_CSP_OK;
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_RSAEncryptWithCert(const _UString* in, const _UString* certificate,
                                                             int scheme, _UString* out) noexcept {
  return run_guarded(BVAPI_CSP_ERR_RSA, [&] { return rsa(in, certificate, scheme, out, RsaOp::kEncryptPublic); },
                     [&] { BVAPI_BIN_Reset(out); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_RSADecryptWithPri(const _UString* in, const _UString* private_key,
                                                            int scheme, _UString* out) noexcept {
  return run_guarded(BVAPI_CSP_ERR_RSA, [&] { return rsa(in, private_key, scheme, out, RsaOp::kDecryptPrivate); },
                     [&] { BVAPI_BIN_Reset(out); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_RSAEncryptWithPri(const _UString* in, const _UString* private_key,
                                                            int scheme, _UString* out) noexcept {
  return run_guarded(BVAPI_CSP_ERR_RSA, [&] { return rsa(in, private_key, scheme, out, RsaOp::kEncryptPrivate); },
                     [&] { BVAPI_BIN_Reset(out); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_RSADecryptWithCert(const _UString* in, const _UString* certificate,
                                                             int scheme, _UString* out) noexcept {
  return run_guarded(BVAPI_CSP_ERR_RSA, [&] { return rsa(in, certificate, scheme, out, RsaOp::kDecryptPublic); },
                     [&] { BVAPI_BIN_Reset(out); });
}

// ---- Modulus size ------------------------------------------------------------

namespace pki::csp {
namespace {

using common::DerElement;
using common::read_der;
using Bytes = std::span<const unsigned char>;

int integer_bits(const DerElement& e) {
  if (e.tag != 0x02 || e.content.empty()) return -1;
  Bytes n = e.content;
  if (n[0] & 0x80) return -1;  // a modulus is positive
  while (!n.empty() && n[0] == 0) n = n.subspan(1);
  if (n.empty()) return -1;
  int bits = static_cast<int>((n.size() - 1) * 8);
  for (unsigned top = n[0]; top != 0; top >>= 1) ++bits;
  return bits;
}

// RSAPublicKey, SubjectPublicKeyInfo or a certificate at the start of `in`.
int public_bits(Bytes in, int depth);

int private_bits(Bytes in, int depth) {
  if (depth > 2) return -1;
  auto seq = read_der(in);
  if (!seq || seq->tag != 0x30) return -1;
  Bytes body = seq->content;
  auto first = read_der(body);
  if (!first || first->tag != 0x02) return -1;
  Bytes rest = body.subspan(first->size);
  auto second = read_der(rest);
  if (!second) return -1;
  if (second->tag == 0x02) return integer_bits(*second);  // RSAPrivateKey: version, modulus
  if (second->tag != 0x30) return -1;                     // PrivateKeyInfo: version, algorithm, key
  auto key = read_der(rest.subspan(second->size));
  if (!key || key->tag != 0x04) return -1;
  return private_bits(key->content, depth + 1);
}

int public_bits(Bytes in, int depth) {
  if (depth > 3) return -1;
  auto seq = read_der(in);
  if (!seq || seq->tag != 0x30) return -1;
  Bytes body = seq->content;
  auto first = read_der(body);
  if (!first) return -1;
  if (first->tag == 0x02) return integer_bits(*first);  // RSAPublicKey: modulus, exponent
  if (first->tag != 0x30) return -1;
  auto second = read_der(body.subspan(first->size));
  if (!second) return -1;
  if (second->tag == 0x03) {  // SubjectPublicKeyInfo: algorithm, BIT STRING
    if (second->content.size() < 2 || second->content[0] != 0) return -1;
    return public_bits(second->content.subspan(1), depth + 1);
  }
  // A certificate: its TBSCertificate's seventh (or sixth, without version)
  // element is the SubjectPublicKeyInfo.
  Bytes tbs = first->content;
  auto item = read_der(tbs);
  if (!item) return -1;
  if (item->tag == 0xA0) tbs = tbs.subspan(item->size);
  for (int i = 0; i < 5; ++i) {  // serial, signature, issuer, validity, subject
    item = read_der(tbs);
    if (!item) return -1;
    tbs = tbs.subspan(item->size);
  }
  return public_bits(tbs, depth + 1);
}

}  // namespace

int modulus_bits(const unsigned char* der, size_t length, bool private_form) {
  if (der == nullptr) return -1;
  Bytes in(der, length);
  return private_form ? private_bits(in, 0) : public_bits(in, 0);
}

}  // namespace pki::csp

extern "C" MORV_EXPORT int BVAPI_CSP_GetPriKeyModBits(const _UString* private_key) noexcept {
  if (private_key == nullptr || private_key->value == nullptr || private_key->length <= 9) return -1;
  return pki::csp::modulus_bits(private_key->value, static_cast<size_t>(private_key->length), true);
}

extern "C" MORV_EXPORT int BVAPI_CSP_GetPubKeyModBits(const _UString* public_key) noexcept {
  if (public_key == nullptr || public_key->value == nullptr || public_key->length <= 9) return -1;
  return pki::csp::modulus_bits(public_key->value, static_cast<size_t>(public_key->length), false);
}
