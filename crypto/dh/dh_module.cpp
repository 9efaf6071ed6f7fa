// The numbered Diffie-Hellman calls. The record lives in the context's
// sub-context, marked ZR_SUB_DH, so that a running hash or HMAC state is
// never taken for it and each is released by its own rule.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/guard.h"
#include "module/sub_context.h"
#include "zrcrypt/dh.h"
#include "zrcrypt/module.h"
#include "zrcrypt/secure.h"

namespace {

zr_dhm_context* record_of(CryptoCTX* ctx) {
  if (ctx->subContext == nullptr || ctx->subContextKind != ZR_SUB_DH) return nullptr;
  return static_cast<zr_dhm_context*>(ctx->subContext);
}

// The release hook of the kind: numbers wiped, record wiped and released.
void release_record(void* record) {
  auto* rec = static_cast<zr_dhm_context*>(record);
  zr_dhm_free(rec);
  zr_secure_free(rec, sizeof *rec);
}

int32_t failed(CryptoCTX* ctx, const char* step, int32_t primitive_code, int32_t code) {
  fprintf(stderr, "%s fail(%d)\n", step, primitive_code);
  return ZRCrypt_SetErrStateReturn(ctx, code, ZR_STATE_READY_AFTER_ERROR);
}

}  // namespace

extern "C" MORV_EXPORT int32_t ZRCrypt_DH_Init(CryptoCTX* ctx) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    ctx->algorithm = ZR_ALG_DH;
    // A refusal of the state gate records 1006 and keeps the state the gate
    // left (a shut-down module stays shut down); a refusal of the mode gate
    // records 1006 with state 1009.
    if (ZRCrypt_CheckState(ctx) != 0) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_STATE);
    if (ZRCrypt_CheckMode(ctx) != 0) return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_STATE, ZR_STATE_READY_AFTER_ERROR);
    // Whatever runs in the sub-context (a hash, an HMAC, an earlier record) is
    // wiped and released by its own rule first.
    crypto::detail::release_sub_context(ctx);
    auto* rec = static_cast<zr_dhm_context*>(calloc(1, sizeof(zr_dhm_context)));
    if (rec == nullptr) return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_MEMORY, ZR_STATE_READY_AFTER_ERROR);
    zrbn_init(&rec->P, &rec->G, &rec->X, &rec->GX, &rec->GY, &rec->K, &rec->RP, nullptr);
    crypto::detail::attach_sub_context(ctx, ZR_SUB_DH, rec, release_record);
    ctx->state = ZR_STATE_READY;
    return ZR_OK;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_DH_Final(CryptoCTX* ctx) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (record_of(ctx) != nullptr) crypto::detail::release_sub_context(ctx);
    return ZR_OK;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_DH_SetParam(CryptoCTX* ctx, const char* p_hex, const char* g_hex) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (p_hex == nullptr || g_hex == nullptr) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    zr_dhm_context* rec = record_of(ctx);
    if (rec == nullptr) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_DH_NO_RECORD);
    int32_t rc = zr_dhm_set_param(rec, p_hex, g_hex);
    if (rc != 0) return failed(ctx, "zr_dhm_set_param", rc, ZR_ERR_DH_PARAM);
    ctx->state = ZR_STATE_READY;
    return ZR_OK;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_DH_ReadParam(CryptoCTX* ctx, const unsigned char* data, int32_t len) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (data == nullptr || len < 1 || len > 0x7FFFFFF0) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    zr_dhm_context* rec = record_of(ctx);
    if (rec == nullptr) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_DH_NO_RECORD);
    // A zeroed copy with two zero bytes behind the data: when the data ends
    // after the three numbers, those bytes read as a count of 0.
    size_t size = static_cast<size_t>(len) + 3;
    auto* buf = static_cast<unsigned char*>(calloc(1, size));
    if (buf == nullptr) return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_MEMORY, ZR_STATE_READY_AFTER_ERROR);
    memcpy(buf, data, static_cast<size_t>(len));
    unsigned char* p = buf;
    int32_t rc = zr_dhm_read_params(rec, &p, buf + len + 2);
    zr_secure_free(buf, size);
    if (rc != 0) return failed(ctx, "zr_dhm_read_params", rc, ZR_ERR_DH_PARAM);
    ctx->state = ZR_STATE_READY;
    return ZR_OK;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_DH_MakeParam(CryptoCTX* ctx, int32_t x_size, unsigned char* out,
                                                    int32_t* olen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (out == nullptr || olen == nullptr || x_size < 1) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    zr_dhm_context* rec = record_of(ctx);
    if (rec == nullptr) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_DH_NO_RECORD);
    int32_t rc = zr_dhm_make_params(rec, x_size, out, olen);
    if (rc != 0) return failed(ctx, "zr_dhm_make_params", rc, ZR_ERR_DH_PARAM);
    ctx->state = ZR_STATE_READY;
    return ZR_OK;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_DH_ServerSecret(CryptoCTX* ctx, const unsigned char* peer, int32_t plen,
                                                       unsigned char* out, int32_t* olen) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (peer == nullptr || out == nullptr || olen == nullptr || plen < 1)
      return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    zr_dhm_context* rec = record_of(ctx);
    if (rec == nullptr) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_DH_NO_RECORD);
    int32_t rc = zr_dhm_read_public(rec, peer, plen);
    if (rc != 0) return failed(ctx, "zr_dhm_read_public", rc, ZR_ERR_DH_PEER);
    rc = zr_dhm_calc_secret(rec, out, olen);
    if (rc != 0) return failed(ctx, "zr_dhm_calc_secret", rc, ZR_ERR_DH_SECRET);
    ctx->state = ZR_STATE_READY;
    return ZR_OK;
  });
}
