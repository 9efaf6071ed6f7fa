// The numbered interface's random request: gated, with the continuous test.
#include "common/guard.h"
#include "zrcrypt/drbg.h"
#include "zrcrypt/module.h"

extern "C" MORV_EXPORT int32_t ZRCrypt_DRBG_GenRandom(CryptoCTX* ctx, unsigned char* out, int32_t count) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (ZRCrypt_CheckState(ctx) != 0) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_STATE);
    if (ZRCrypt_CheckMode(ctx) != 0) return ZR_ERR_MODE_REFUSED;
    int32_t rc = _ZRCrypt_DRBG_GenRandom(out, count);
    if (rc != 0) return ZRCrypt_SetErrStateReturn(ctx, rc, ZR_STATE_READY_AFTER_ERROR);
    ctx->state = ZR_STATE_CONDITIONAL_TEST;
    if (ZRCrypt_RandomOverlapTest(ctx, out, count) != 0) {
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_DRBG_GENERATE, ZR_STATE_CONDITIONAL_FAILED);
    }
    ctx->state = ZR_STATE_READY;
    return 0;
  });
}
