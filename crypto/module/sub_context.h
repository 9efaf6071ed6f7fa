// The context's sub-context: the running state of one operation (a hash, an
// HMAC, a Diffie-Hellman record) that CryptoCTX.subContext holds, marked by
// its kind in subContextKind.
//
// Each owner releases and wipes its own state: it hands its state to the
// context together with its release hook, which is kept with the kind. A
// release then runs the hook of the kind the context holds, so nothing here
// knows what any kind holds.
#ifndef CRYPTO_MODULE_SUB_CONTEXT_H
#define CRYPTO_MODULE_SUB_CONTEXT_H

#include <stdint.h>

#include "zrcrypt/module.h"

namespace crypto::detail {

// Wipes and releases one sub-context of the hook's kind. Never null input.
using SubContextRelease = void (*)(void* sub_context);

// attach_sub_context makes `sub` the context's running sub-context of `kind`
// (a ZR_SUB_ number other than ZR_SUB_NONE) and keeps `release` as the hook
// of that kind. The context holds none at the time (release it first).
void attach_sub_context(CryptoCTX* ctx, int32_t kind, void* sub, SubContextRelease release);

// release_sub_context wipes and releases whatever ctx->subContext holds
// through the hook of its kind (a kind without a hook is only freed), then
// sets it to null and the kind to ZR_SUB_NONE. Safe on a null or empty
// context.
void release_sub_context(CryptoCTX* ctx);

}  // namespace crypto::detail

#endif
