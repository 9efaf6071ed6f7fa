// RSA keys in DER: PKCS #1 RSAPrivateKey and RSAPublicKey, and the public key
// inside a SubjectPublicKeyInfo or a certificate.
#include <cstring>

#include "common/guard.h"
#include "zrcrypt/ber.h"
#include "zrcrypt/rsa.h"
#include "zrcrypt/secure.h"
#include "zrcrypt/util.h"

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

// Reads the RSAPublicKey SEQUENCE { N, E } in len bytes at der.
int32_t read_public(zr_rsa_context* ctx, const unsigned char* der, uint32_t len) {
  UBuf in;
  UBuf_make(&in, const_cast<unsigned char*>(der), len);
  asnget_context cur;
  if (asnget_Init(&cur, &in) != 0) return -1;
  UBuf n, e;
  int32_t rc = asnget_Pass(&cur, nullptr, 0x30);
  if (rc == 0) rc = asnget_Data(&cur, &n, 0x02);
  if (rc == 0) rc = asnget_Data(&cur, &e, 0x02);
  asnget_Free(&cur);
  if (rc != 0) return -1;
  if (zrbn_read_binary(&ctx->N, n.ptr, static_cast<int32_t>(n.len)) != 0 ||
      zrbn_read_binary(&ctx->E, e.ptr, static_cast<int32_t>(e.len)) != 0) {
    return -1;
  }
  ctx->len = static_cast<int32_t>(n.len);
  return 0;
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
    static const unsigned char kWithNull[15] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
    static const unsigned char kWithout[13] = {0x30, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48,
                                               0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
    const unsigned char* found = memfind(der, len, kWithNull, sizeof kWithNull);
    if (found == nullptr) found = memfind(der, len, kWithout, sizeof kWithout);
    if (found != nullptr) {
      unsigned char* content = nullptr;
      uint32_t clen = 0;
      uint32_t rest = static_cast<uint32_t>(der + len - found);
      if (rest == 0 || asnget(found, rest, &content, &clen, 0x03) == 0 || content == nullptr) return -1;
      return read_public(ctx, content, clen);
    }
    return read_public(ctx, der, static_cast<uint32_t>(len));
  });
}

}  // extern "C"
