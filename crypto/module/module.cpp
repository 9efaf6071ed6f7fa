// The context record: creation and release.
#include <stdlib.h>

#include "common/guard.h"
#include "module/sub_context.h"
#include "zrcrypt/cipher.h"
#include "zrcrypt/module.h"
#include "zrcrypt/secure.h"

namespace {

CryptoCTX* new_context() { return static_cast<CryptoCTX*>(calloc(1, sizeof(CryptoCTX))); }

}  // namespace

extern "C" MORV_EXPORT int32_t zr_crypt_int(CryptoCTX** out_ctx) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (out_ctx == nullptr) return ZR_ERR_ARGUMENT;
    CryptoCTX* ctx = new_context();
    if (ctx == nullptr) return ZR_ERR_MEMORY;
    ctx->lastError = 0;
    ctx->state = ZR_STATE_READY;
    ctx->modeFlag = 1;
    *out_ctx = ctx;
    return ZR_OK;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_Final(CryptoCTX** ctx_ptr) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (ctx_ptr == nullptr || *ctx_ptr == nullptr) return ZR_ERR_NULL_CONTEXT;
    CryptoCTX* ctx = *ctx_ptr;
    // Whatever the holder left running is wiped with the record: the running
    // hash, HMAC or Diffie-Hellman state, a cipher's schedule and chaining state.
    crypto::detail::release_sub_context(ctx);
    // The cipher engine's own final wipes and releases its schedule and chaining state.
    if (ctx->keySchedule != nullptr || ctx->modeState != nullptr) ZRCrypt_Cipher_Final(ctx);
    zr_secure_wipe(ctx, sizeof *ctx);
    free(ctx);
    *ctx_ptr = nullptr;
    ZRDrbg_hash_release();
    return ZR_OK;
  });
}

