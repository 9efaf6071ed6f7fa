// The one crypto context of the toolkit and its use count.
#include <cstdio>

#include "bvapi/csp.h"
#include "common/guard.h"
#include "zrcrypt/module.h"

extern "C" {
MORV_EXPORT CryptoCTX* s_pCryptoCTX = nullptr;
MORV_EXPORT int32_t g_iInitCount = 0;
}

using pki::common::run_guarded;

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_InitNoCfgPath(void) noexcept {
  return run_guarded(BVAPI_CSP_ERR_CONTEXT, [] {
    if (s_pCryptoCTX != nullptr) {
      g_iInitCount = 1;
      return BVAPI_CSP_OK;
    }
    CryptoCTX* ctx = nullptr;
    if (zr_crypt_int(&ctx) != 0 || ctx == nullptr) return BVAPI_CSP_ERR_CONTEXT;
    s_pCryptoCTX = ctx;
    g_iInitCount = 1;
    return BVAPI_CSP_OK;
  });
}

namespace {

uint32_t init_with(const char* path) {
  if (s_pCryptoCTX != nullptr) {
    ++g_iInitCount;
    return BVAPI_CSP_OK;
  }
  // The module stores its context even when the self tests fail; it then
  // refuses every later operation.
  int32_t rc = path != nullptr ? ZRCrypt_InitWithFilePath(&s_pCryptoCTX, path) : ZRCrypt_Init(&s_pCryptoCTX);
  if (rc != 0 || s_pCryptoCTX == nullptr) return BVAPI_CSP_ERR_CONTEXT;
  ++g_iInitCount;
  return BVAPI_CSP_OK;
}

}  // namespace

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_Init(void) noexcept {
  return run_guarded(BVAPI_CSP_ERR_CONTEXT, [] { return init_with(nullptr); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_InitWithCfgPath(const char* path) noexcept {
  return run_guarded(BVAPI_CSP_ERR_CONTEXT, [&] { return init_with(path != nullptr ? path : "."); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_Release(void) noexcept {
  return run_guarded(BVAPI_CSP_ERR_RELEASE, [] {
    if (s_pCryptoCTX != nullptr && g_iInitCount == 1) {
      if (ZRCrypt_Final(&s_pCryptoCTX) != 0) return BVAPI_CSP_ERR_RELEASE;
      s_pCryptoCTX = nullptr;
      g_iInitCount = 0;
      return BVAPI_CSP_OK;
    }
    if (g_iInitCount >= 2) --g_iInitCount;
    return BVAPI_CSP_OK;
  });
}

extern "C" MORV_EXPORT CryptoCTX* BVAPI_CSP_GetCtx(void) noexcept { return s_pCryptoCTX; }

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_EnableFlag(uint32_t flags, uint32_t bits) noexcept { return flags | bits; }
extern "C" MORV_EXPORT uint32_t BVAPI_CSP_DisableFlag(uint32_t flags, uint32_t bits) noexcept {
  return flags & ~bits;
}
extern "C" MORV_EXPORT uint32_t BVAPI_CSP_IsFlag(uint32_t flags, uint32_t bits) noexcept { return flags & bits; }
