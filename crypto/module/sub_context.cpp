// The release hooks of the sub-context kinds.
#include "module/sub_context.h"

#include <stdlib.h>

#include <atomic>

namespace crypto::detail {

namespace {

constexpr int32_t kKinds = 16;

// The hook of each kind, set by the kind's owner when it first attaches a
// state (always the same hook for a kind).
std::atomic<SubContextRelease> g_release[kKinds];

}  // namespace

void attach_sub_context(CryptoCTX* ctx, int32_t kind, void* sub, SubContextRelease release) {
  if (kind > ZR_SUB_NONE && kind < kKinds) g_release[kind].store(release, std::memory_order_relaxed);
  ctx->subContext = sub;
  ctx->subContextKind = kind;
}

void release_sub_context(CryptoCTX* ctx) {
  if (ctx == nullptr) return;
  if (ctx->subContext != nullptr) {
    const int32_t kind = ctx->subContextKind;
    const SubContextRelease release =
        kind > ZR_SUB_NONE && kind < kKinds ? g_release[kind].load(std::memory_order_relaxed) : nullptr;
    if (release != nullptr) {
      release(ctx->subContext);
    } else {
      free(ctx->subContext);
    }
  }
  ctx->subContext = nullptr;
  ctx->subContextKind = ZR_SUB_NONE;
}

}  // namespace crypto::detail
