// The one guard of the crypto module's C boundary.
//
// Every exported C function is noexcept and runs its body through one of the
// guards below. Inside, the module may throw (std::bad_alloc from a
// SecureVector, a std::vector or a std::string); at the edge every exception
// becomes the function's own failure code: its memory code where it has one,
// else its general failure. Secrets need nothing more: they live in
// SecureVector storage or behind WipeOnExit guards, which wipe while the
// exception unwinds. The guard never touches the caller's outputs; each body
// writes them only once its allocations are done, so a caught failure leaves
// them as its other failures do.
#ifndef MORV_CRYPTO_COMMON_GUARD_H
#define MORV_CRYPTO_COMMON_GUARD_H

#include <stdint.h>

#include <new>

#include "zrcrypt/module.h"

namespace crypto::detail {

// guard runs body() and answers its result, or on_failure when it throws.
template <typename R, typename Body>
inline R guard(R on_failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return on_failure;
  }
}

// guard_void runs body(); a throw ends the call with nothing more done.
template <typename Body>
inline void guard_void(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// guard_ctx is the guard of a numbered-interface call on a context: a throw
// answers 1000 and records it in the context, with state 1009 when the
// context was working (1008, 1009, or inside a conditional test); a context
// whose state already refuses work keeps that state.
template <typename Body>
inline int32_t guard_ctx(CryptoCTX* ctx, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    if (ctx != nullptr) {
      ctx->lastError = ZR_ERR_MEMORY;
      if (ctx->state == ZR_STATE_READY || ctx->state == ZR_STATE_READY_AFTER_ERROR ||
          ctx->state == ZR_STATE_CONDITIONAL_TEST) {
        ctx->state = ZR_STATE_READY_AFTER_ERROR;
      }
    }
    return ZR_ERR_MEMORY;
  }
}

}  // namespace crypto::detail

#endif
