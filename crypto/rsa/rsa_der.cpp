// RSA keys in DER: PKCS #1 RSAPrivateKey and RSAPublicKey, and the public key
// inside a SubjectPublicKeyInfo or a certificate.
#include <cstring>

#include "common/guard.h"
#include "zrcrypt/ber.h"
#include "zrcrypt/rsa.h"
#include "zrcrypt/secure.h"

namespace {

constexpr uint32_t kKeyArea = 4096;

// Writes SEQUENCE { [version 0,] numbers... } with the writing cursor.
int32_t write_key(const zrbn_t* const* numbers, int count, bool version, unsigned char* out,
                  int32_t* outlen) {
  if (out == nullptr || outlen == nullptr) return -1;
  UBuf area;
  UBuf_make(&area, out, kKeyArea);
  asnset_context cur;
  if (asnset_Init(&cur, &area) != 0) return -1;
  unsigned char number[1024];
  crypto::WipeOnExit wipe_number(number);
  int32_t rc = asnset_Pass(&cur, nullptr, 0x30);
  if (rc == 0 && version) {
    static const unsigned char kZero = 0;
    UBuf v;
    UBuf_make(&v, const_cast<unsigned char*>(&kZero), 1);
    rc = asnset_Data(&cur, &v, 0x02);
  }
  for (int i = 0; rc == 0 && i < count; ++i) {
    int32_t size = zrbn_size(numbers[i]);
    if (size < 1) size = 1;
    if (size > static_cast<int32_t>(sizeof number) ||
        zrbn_write_binary(numbers[i], number, size) != 0) {
      rc = -1;
      break;
    }
    UBuf v;
    UBuf_make(&v, number, static_cast<uint32_t>(size));
    rc = asnset_Data(&cur, &v, 0x02);
  }
  if (rc == 0) rc = asnset_Back(&cur, nullptr);
  if (cur.error) rc = -1;
  asnset_Free(&cur);
  // A cursor failure is reported, never a partial key.
  if (rc != 0) {
    zr_secure_wipe(out, kKeyArea);
    return -1;
  }
  *outlen = static_cast<int32_t>(area.len);
  return 0;
}

// One level of a definite-length element, read element by element with the
// single-element reader (which has no size bound: a certificate may be of any
// size). Every element must lie within the level.
struct Level {
  const unsigned char* p;
  const unsigned char* end;

  // The element at p when its tag is `tag`: its start and size, its contents
  // as asnget hands them out (an INTEGER without a leading zero octet, a BIT
  // STRING behind its unused-bits octet), and p moves behind it. False when
  // another tag is there, the level is at its end, or the element does not
  // fit the level.
  bool take(unsigned char tag, UBuf* content = nullptr, const unsigned char** start = nullptr,
            uint32_t* size = nullptr) {
    if (p >= end || p[0] != tag) return false;
    unsigned char* c = nullptr;
    uint32_t clen = 0;
    int32_t n = asnget(p, static_cast<uint32_t>(end - p), &c, &clen, tag);
    if (n <= 0 || c == nullptr) return false;
    if (content != nullptr) UBuf_make(content, c, clen);
    if (start != nullptr) *start = p;
    if (size != nullptr) *size = static_cast<uint32_t>(n);
    p += n;
    return true;
  }
  // An OPTIONAL element: absent when the next tag is another, else it must
  // read.
  bool take_optional(unsigned char tag, UBuf* content = nullptr) {
    return p >= end || p[0] != tag || take(tag, content);
  }
  // The level inside the constructed element `tag` at p.
  bool enter(unsigned char tag, Level* inner) {
    UBuf content{};
    if (!take(tag, &content)) return false;
    *inner = Level{content.ptr, content.ptr + content.len};
    return true;
  }
  bool at_end() const { return p == end; }
};

// The two INTEGERs of an RSAPublicKey.
struct PublicNumbers {
  UBuf n{};
  UBuf e{};
};

// A key element larger than the reading cursor takes (ASN_CURSOR_MAX)
// holds no key the module works with.
bool key_sized(const Level& at) {
  unsigned char* c = nullptr;
  uint32_t clen = 0;
  const int32_t n = at.p < at.end ? asnget(at.p, static_cast<uint32_t>(at.end - at.p), &c, &clen, 0) : 0;
  return n > 0 && n <= ASN_CURSOR_MAX;
}

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER },
// the element at `at`, with nothing more inside it.
bool read_rsa_public_key(Level& at, PublicNumbers* out) {
  Level key{};
  return key_sized(at) && at.enter(0x30, &key) && key.take(0x02, &out->n) && key.take(0x02, &out->e) &&
         key.at_end();
}

// SubjectPublicKeyInfo ::= SEQUENCE { algorithm AlgorithmIdentifier,
// subjectPublicKey BIT STRING }, the element at `at`, read whole: the
// algorithm is rsaEncryption with NULL or absent parameters, the BIT STRING
// has no unused bits and holds exactly one RSAPublicKey.
bool read_spki(Level& at, PublicNumbers* out) {
  static const unsigned char kRsaEncryption[9] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
  Level spki{}, algorithm{};
  UBuf oid{}, params{}, bits{};
  if (!key_sized(at) || !at.enter(0x30, &spki) || !spki.enter(0x30, &algorithm) || !algorithm.take(0x06, &oid))
    return false;
  if (oid.len != sizeof kRsaEncryption || std::memcmp(oid.ptr, kRsaEncryption, sizeof kRsaEncryption) != 0)
    return false;
  if (!algorithm.take_optional(0x05, &params) || params.len != 0 || !algorithm.at_end()) return false;
  // The reader hands out a BIT STRING's content behind its unused-bits
  // octet; an empty content has no such octet and holds no key anyway.
  if (!spki.take(0x03, &bits) || bits.len == 0 || bits.ptr[-1] != 0 || !spki.at_end()) return false;
  Level key{bits.ptr, bits.ptr + bits.len};
  return read_rsa_public_key(key, out) && key.at_end();
}

// Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signature },
// the element at `at`: the key is tbsCertificate.subjectPublicKeyInfo, found
// by the fields before it, and every field of the certificate is where X.509
// puts it.
bool read_certificate(Level& at, PublicNumbers* out) {
  Level cert{}, tbs{};
  if (!at.enter(0x30, &cert) || !cert.enter(0x30, &tbs)) return false;
  bool fields = tbs.take_optional(0xA0)  // version
                && tbs.take(0x02)         // serialNumber
                && tbs.take(0x30)         // signature
                && tbs.take(0x30)         // issuer
                && tbs.take(0x30)         // validity
                && tbs.take(0x30)         // subject
                && read_spki(tbs, out);
  // issuerUniqueID, subjectUniqueID, extensions.
  for (unsigned char tag : {0x81, 0x82, 0xA3}) fields = fields && tbs.take_optional(tag);
  return fields && tbs.at_end() && cert.take(0x30) && cert.take(0x03) && cert.at_end();
}

// The R^2 values kept in the record belong to the key it held: a record
// that takes another key computes them afresh.
void forget_kept_values(zr_rsa_context* ctx) { zrbn_free(&ctx->RN, &ctx->RP, &ctx->RQ, nullptr); }

}  // namespace

extern "C" {

MORV_EXPORT int32_t zr_rsa_set_prikey(const zr_rsa_context* ctx, unsigned char* out, int32_t* outlen) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr) return -1;
    const zrbn_t* numbers[] = {&ctx->N, &ctx->E, &ctx->D, &ctx->P, &ctx->Q, &ctx->DP, &ctx->DQ, &ctx->QP};
    return write_key(numbers, 8, true, out, outlen);
  });
}

MORV_EXPORT int32_t zr_rsa_set_pubkey(const zr_rsa_context* ctx, unsigned char* out, int32_t* outlen) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr) return -1;
    const zrbn_t* numbers[] = {&ctx->N, &ctx->E};
    return write_key(numbers, 2, false, out, outlen);
  });
}

MORV_EXPORT int32_t zr_rsa_get_prikey(zr_rsa_context* ctx, const unsigned char* der, int32_t len) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr || der == nullptr || len < 1) return -1;
    forget_kept_values(ctx);
    UBuf in;
    UBuf_make(&in, const_cast<unsigned char*>(der), static_cast<uint32_t>(len));
    asnget_context cur;
    if (asnget_Init(&cur, &in) != 0) return -1;
    zrbn_t* numbers[] = {&ctx->N, &ctx->E, &ctx->D, &ctx->P, &ctx->Q, &ctx->DP, &ctx->DQ, &ctx->QP};
    int32_t rc = asnget_Pass(&cur, nullptr, 0x30);
    UBuf v;
    if (rc == 0) rc = asnget_Data(&cur, &v, 0x02);  // version, not checked
    for (int i = 0; rc == 0 && i < 8; ++i) {
      rc = asnget_Data(&cur, &v, 0x02);
      if (rc == 0 && zrbn_read_binary(numbers[i], v.ptr, static_cast<int32_t>(v.len)) != 0) rc = -1;
      if (rc == 0 && i == 0) ctx->len = static_cast<int32_t>(v.len);
    }
    asnget_Free(&cur);
    return rc == 0 ? 0 : -1;
  });
}

MORV_EXPORT int32_t zr_rsa_get_pubkey(zr_rsa_context* ctx, const unsigned char* der, int32_t len) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr || der == nullptr || len < 1) return -1;
    forget_kept_values(ctx);
    // The key is read from the first element alone, by its structure;
    // octets after it (which a certificate reader may also pass over) are
    // never looked at.
    const unsigned char* first = nullptr;
    uint32_t size = 0;
    Level given{der, der + len};
    if (!given.take(0x30, nullptr, &first, &size)) return -1;
    Level element{first, first + size}, inside{};
    Level probe = element;
    if (!probe.enter(0x30, &inside) || inside.at_end()) return -1;
    PublicNumbers key;
    bool read = false;
    if (inside.p[0] == 0x02) {
      read = read_rsa_public_key(element, &key);
    } else if (inside.p[0] == 0x30) {
      // SubjectPublicKeyInfo or Certificate: the first element inside is
      // an AlgorithmIdentifier, which begins with its OBJECT IDENTIFIER, or
      // a TBSCertificate, which begins with its version or serial number.
      Level first_inner{};
      if (!inside.enter(0x30, &first_inner) || first_inner.at_end()) return -1;
      read = first_inner.p[0] == 0x06 ? read_spki(element, &key) : read_certificate(element, &key);
    }
    if (!read) return -1;
    if (zrbn_read_binary(&ctx->N, key.n.ptr, static_cast<int32_t>(key.n.len)) != 0 ||
        zrbn_read_binary(&ctx->E, key.e.ptr, static_cast<int32_t>(key.e.len)) != 0) {
      return -1;
    }
    ctx->len = static_cast<int32_t>(key.n.len);
    return 0;
  });
}

}  // extern "C"
