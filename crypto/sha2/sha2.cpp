// SHA-2 selected by digest size.
#include <string.h>

#include "common/guard.h"
#include "sha2/internal.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/secure.h"

namespace {

// Digest size in bytes for a size given in bytes or bits; 0 when not one of
// the eight accepted values.
uint32_t digest_bytes(uint32_t size) {
  switch (size) {
    case 28: case 224: return 28;
    case 32: case 256: return 32;
    case 48: case 384: return 48;
    case 64: case 512: return 64;
    default: return 0;
  }
}

}  // namespace

extern "C" MORV_EXPORT int32_t sha2_init(zr_sha2_context* ctx, uint32_t size) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    uint32_t bytes = digest_bytes(size);
    if (bytes == 0) return -1;
    switch (bytes) {
      case 28: crypto::detail::sha224_init(ctx->uu.ctx256); break;
      case 32: crypto::detail::sha256_init(ctx->uu.ctx256); break;
      case 48: crypto::detail::sha384_init(ctx->uu.ctx512); break;
      default: crypto::detail::sha512_init(ctx->uu.ctx512); break;
    }
    ctx->sha2_len = bytes;
    return 0;
  });
}

extern "C" MORV_EXPORT void sha2_update(zr_sha2_context* ctx, const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    switch (ctx->sha2_len) {
      case 28: case 32: crypto::detail::sha256_update(ctx->uu.ctx256, data, length); break;
      case 48: case 64: crypto::detail::sha512_update(ctx->uu.ctx512, data, length); break;
      default: break;
    }
  });
}

extern "C" MORV_EXPORT void sha2_final(zr_sha2_context* ctx, unsigned char* out) noexcept {
  crypto::detail::guard_void([&] {
    switch (ctx->sha2_len) {
      case 28: case 32: crypto::detail::sha256_final(ctx->uu.ctx256, out, ctx->sha2_len); break;
      case 48: case 64: crypto::detail::sha512_final(ctx->uu.ctx512, out, ctx->sha2_len); break;
      default: break;
    }
  });
}

extern "C" MORV_EXPORT int32_t sha2(uint32_t size, unsigned char* out, const unsigned char* data,
                                    uint32_t length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    zr_sha2_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    if (sha2_init(&ctx, size) != 0) return -1;
    sha2_update(&ctx, data, length);
    sha2_final(&ctx, out);
    return 0;
  });
}
