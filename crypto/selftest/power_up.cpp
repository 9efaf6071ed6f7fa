// The context record made with the power-up self tests.
#include <stdio.h>
#include <stdlib.h>

#include "common/guard.h"
#include "zrcrypt/module.h"

extern "C" MORV_EXPORT int32_t ZRCrypt_InitWithFilePath(CryptoCTX** out_ctx, const char* /*path*/) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (out_ctx == nullptr) return ZR_ERR_ARGUMENT;
    auto* ctx = static_cast<CryptoCTX*>(calloc(1, sizeof(CryptoCTX)));
    if (ctx == nullptr) return ZR_ERR_MEMORY;
    ctx->lastError = 0;
    ctx->state = ZR_STATE_ALLOCATED;
    ctx->state = ZR_STATE_SELFTEST;
    int32_t rc = ZRCrypt_SelfTest();
    if (rc == 0) {
      ctx->state = ZR_STATE_READY;
      ctx->modeFlag = 1;
    } else {
      fprintf(stderr, "ZRCrypt_SelfTest fail(%d)\n", rc);
      ctx->state = ZR_STATE_SELFTEST_FAILED;
      ctx->lastError = ZR_ERR_SELFTEST;
    }
    *out_ctx = ctx;
    return rc;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_Init(CryptoCTX** out_ctx) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t { return ZRCrypt_InitWithFilePath(out_ctx, "."); });
}
