// The context record's state machine: the two gates, error recording and
// the error texts.
#include <stdio.h>
#include <string.h>

#include "common/guard.h"
#include "module/internal.h"
#include "zrcrypt/module.h"
#include "zrcrypt/util.h"

namespace crypto::detail {

void report_failed_step(const char* step, int32_t code) { fprintf(stderr, "%s fail(%d)\n", step, code); }

}  // namespace crypto::detail

namespace {

const char kNoProperErrorMessage[] = "No proper error message";

// The algorithms the mode gate refuses when modeFlag is not 1.
bool refused_by_mode(int32_t alg) {
  return (alg >= ZR_ALG_SHA224 && alg <= ZR_ALG_SHA512) || alg == ZR_ALG_SEED || alg == ZR_ALG_ARIA ||
         (alg >= ZR_ALG_HMAC_SHA224 && alg <= ZR_ALG_HMAC_SHA512) || alg == ZR_ALG_RSA || alg == ZR_ALG_DH;
}

}  // namespace

extern "C" MORV_EXPORT int32_t ZRCrypt_CurrentState(CryptoCTX* ctx) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    return ctx == nullptr ? ZR_ERR_NULL_CONTEXT : ctx->state;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_GetLastErrorCode(CryptoCTX* ctx) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    return ctx == nullptr ? -1 : ctx->lastError;
  });
}

extern "C" MORV_EXPORT const char* GetErrorMsgFromErrorCode(int32_t /*code*/) noexcept {
  return crypto::detail::guard(static_cast<const char*>(nullptr), [&]() -> const char* { return kNoProperErrorMessage; });
}

extern "C" MORV_EXPORT const char* get_msg_string(void) noexcept {
  return crypto::detail::guard(static_cast<const char*>(nullptr), [&]() -> const char* { return kNoProperErrorMessage; });
}

extern "C" MORV_EXPORT int32_t get_msg_code(void) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t { return -1; });
}

extern "C" MORV_EXPORT char* ZRCrypt_GetLastErrMessage(CryptoCTX* ctx) noexcept {
  return crypto::detail::guard(static_cast<char*>(nullptr), [&]() -> char* {
    if (ctx == nullptr) return nullptr;
    strcpy_s(ctx->errorMessage, ZR_ERROR_MESSAGE_SIZE - 1, GetErrorMsgFromErrorCode(ctx->lastError));
    return ctx->errorMessage;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_SetErrStateReturn(CryptoCTX* ctx, int32_t code, int32_t state) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    ctx->lastError = code;
    ctx->state = state;
    return code;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_SetErrReturn(CryptoCTX* ctx, int32_t code) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    ctx->lastError = code;
    return code;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_CheckState(CryptoCTX* ctx) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    switch (ctx->state) {
      case ZR_STATE_READY:
      case ZR_STATE_READY_AFTER_ERROR:
        return 0;
      case ZR_STATE_SELFTEST_FAILED:
      case ZR_STATE_CONDITIONAL_FAILED:
        ctx->state = ZR_STATE_SHUTDOWN;
        return ZR_ERR_STATE;
      case ZR_STATE_SHUTDOWN:
        ZRDrbg_hash_release();
        return ZR_ERR_RSA_KEYGEN;
      default:
        return ZRCrypt_SetErrReturn(ctx, ZR_ERR_STATE);
    }
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_CheckMode(CryptoCTX* ctx) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (ctx->modeFlag == 1 || !refused_by_mode(ctx->algorithm)) return 0;
    return ZRCrypt_SetErrReturn(ctx, ZR_ERR_MODE_REFUSED);
  });
}
