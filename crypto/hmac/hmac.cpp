// HMAC (RFC 2104) over MD5, HAS-160, SHA-1 and SHA-2. Keys longer than the
// block are hashed first; shorter keys are filled up with zero bytes. Every
// temporary that holds key material or an inner digest is wiped.
#include <string.h>

#include "common/guard.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/secure.h"

namespace {

// Forms the padded key: the key (at most `block` bytes) filled up with zeros
// and XORed with `byte` in every position.
void make_pad(unsigned char* pad, size_t block, const unsigned char* key, size_t key_length,
              unsigned char byte) {
  for (size_t i = 0; i < block; i++) pad[i] = static_cast<unsigned char>((i < key_length ? key[i] : 0) ^ byte);
}

// Both pads of a 64-byte-block hash whose one-shot digest of kDigest bytes is
// `digest`: a key longer than the block is replaced by its digest first.
template <size_t kDigest, class Digest>
void make_pads64(unsigned char ipad[64], unsigned char opad[64], const unsigned char* key,
                 int32_t key_length, Digest digest) {
  unsigned char hashed[kDigest];
  crypto::WipeOnExit wipe_hashed(hashed);
  size_t klen = (key_length > 0 && key != nullptr) ? static_cast<size_t>(key_length) : 0;
  if (klen > 64) {
    digest(hashed, key, static_cast<uint32_t>(klen));
    key = hashed;
    klen = kDigest;
  }
  make_pad(ipad, 64, key, klen, 0x36);
  make_pad(opad, 64, key, klen, 0x5c);
}

// The outer hash of a 64-byte-block HMAC: ends the inner hash in `ctx` and
// runs H(opad || inner) in the same record.
template <size_t kDigest, class Ctx, class Init, class Update, class Final>
void finish_hmac64(Ctx* ctx, const unsigned char opad[64], unsigned char* out, Init init,
                   Update update, Final final) {
  unsigned char inner[kDigest];
  crypto::WipeOnExit wipe_inner(inner);
  final(ctx, inner);
  init(ctx);
  update(ctx, opad, 64);
  update(ctx, inner, kDigest);
  final(ctx, out);
}

}  // namespace

// ---- HMAC-MD5 ------------------------------------------------------------------

extern "C" MORV_EXPORT void md5_hmac_Init(zr_md5_context* ctx, const unsigned char* key,
                                          int32_t key_length) noexcept {
  crypto::detail::guard_void([&] {
    make_pads64<16>(ctx->ipad, ctx->opad, key, key_length, md5_Digest);
    md5_Init(ctx);
    md5_Update(ctx, ctx->ipad, 64);
  });
}

extern "C" MORV_EXPORT void md5_hmac_Update(zr_md5_context* ctx, const unsigned char* data, int32_t length) noexcept {
  crypto::detail::guard_void([&] {
    md5_Update(ctx, data, length);
  });
}

extern "C" MORV_EXPORT void md5_hmac_Final(zr_md5_context* ctx, unsigned char out[16]) noexcept {
  crypto::detail::guard_void([&] {
    finish_hmac64<16>(ctx, ctx->opad, out, md5_Init, md5_Update, md5_Final);
  });
}

extern "C" MORV_EXPORT void md5_hmac_Reset(zr_md5_context* ctx) noexcept {
  crypto::detail::guard_void([&] {
    md5_Init(ctx);
    md5_Update(ctx, ctx->ipad, 64);
  });
}

extern "C" MORV_EXPORT void md5_HMAC(unsigned char out[16], const unsigned char* key, int32_t key_length,
                                     const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_md5_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    md5_hmac_Init(&ctx, key, key_length);
    while (length > 0x40000000u) {
      md5_Update(&ctx, data, 0x40000000);
      data += 0x40000000u;
      length -= 0x40000000u;
    }
    md5_hmac_Update(&ctx, data, static_cast<int32_t>(length));
    md5_hmac_Final(&ctx, out);
  });
}

// ---- HMAC-HAS-160 -------------------------------------------------------------

extern "C" MORV_EXPORT void has160_HMAC_Init(zr_has160_hmac_context* ctx, const unsigned char* key,
                                             int32_t key_length) noexcept {
  crypto::detail::guard_void([&] {
    unsigned char ipad[64];
    crypto::WipeOnExit wipe_ipad(ipad);
    make_pads64<20>(ipad, ctx->opad, key, key_length, has160_Digest);
    has160_Init(&ctx->ctx);
    has160_Update(&ctx->ctx, ipad, 64);
  });
}

extern "C" MORV_EXPORT void has160_HMAC_Update(zr_has160_hmac_context* ctx, const unsigned char* data,
                                               uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    has160_Update(&ctx->ctx, data, length);
  });
}

extern "C" MORV_EXPORT void has160_HMAC_Final(zr_has160_hmac_context* ctx, unsigned char out[20]) noexcept {
  crypto::detail::guard_void([&] {
    finish_hmac64<20>(&ctx->ctx, ctx->opad, out, has160_Init, has160_Update, has160_Final);
  });
}

extern "C" MORV_EXPORT void has160_HMAC(unsigned char out[20], const unsigned char* key, int32_t key_length,
                                        const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_has160_hmac_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    has160_HMAC_Init(&ctx, key, key_length);
    has160_HMAC_Update(&ctx, data, length);
    has160_HMAC_Final(&ctx, out);
  });
}

// ---- HMAC-SHA-1 ---------------------------------------------------------------

extern "C" MORV_EXPORT void sha1_HMAC_Init(zr_sha1_hmac_context* ctx, const unsigned char* key,
                                           int32_t key_length) noexcept {
  crypto::detail::guard_void([&] {
    unsigned char ipad[64];
    crypto::WipeOnExit wipe_ipad(ipad);
    make_pads64<20>(ipad, ctx->opad, key, key_length, sha1);
    sha1_Init(&ctx->ctx);
    sha1_Update(&ctx->ctx, ipad, 64);
  });
}

extern "C" MORV_EXPORT void sha1_HMAC_Update(zr_sha1_hmac_context* ctx, const unsigned char* data,
                                             uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    sha1_Update(&ctx->ctx, data, length);
  });
}

extern "C" MORV_EXPORT void sha1_HMAC_Final(zr_sha1_hmac_context* ctx, unsigned char out[20]) noexcept {
  crypto::detail::guard_void([&] {
    finish_hmac64<20>(&ctx->ctx, ctx->opad, out, sha1_Init, sha1_Update, sha1_Final);
  });
}

extern "C" MORV_EXPORT void sha1_HMAC(unsigned char out[20], const unsigned char* key, int32_t key_length,
                                      const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_sha1_hmac_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    sha1_HMAC_Init(&ctx, key, key_length);
    sha1_HMAC_Update(&ctx, data, length);
    sha1_HMAC_Final(&ctx, out);
  });
}

// ---- HMAC-SHA-2 ---------------------------------------------------------------

namespace {

// Block size of the SHA-2 size given in bytes or bits; 0 for another size.
size_t sha2_block_size(uint32_t size) {
  switch (size) {
    case 28: case 224: case 32: case 256: return 64;
    case 48: case 384: case 64: case 512: return 128;
    default: return 0;
  }
}

}  // namespace

extern "C" MORV_EXPORT int32_t sha2_HMAC_init(zr_sha2_hmac_context* ctx, uint32_t size,
                                              const unsigned char* key, uint32_t key_length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    size_t block = sha2_block_size(size);
    if (block == 0) return -1;
    unsigned char digest[64];
    crypto::WipeOnExit wipe_digest(digest);
    size_t klen = (key != nullptr) ? key_length : 0;
    if (klen > block) {
      sha2(size, digest, key, static_cast<uint32_t>(klen));
      key = digest;
      klen = (size > 64) ? size / 8 : size;
    }
    make_pad(ctx->ipad, block, key, klen, 0x36);
    make_pad(ctx->opad, block, key, klen, 0x5c);
    sha2_init(&ctx->inner, size);
    sha2_update(&ctx->inner, ctx->ipad, static_cast<uint32_t>(block));
    sha2_init(&ctx->outer, size);
    sha2_update(&ctx->outer, ctx->opad, static_cast<uint32_t>(block));
    return 0;
  });
}

extern "C" MORV_EXPORT void sha2_HMAC_update(zr_sha2_hmac_context* ctx, const unsigned char* data,
                                             uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    sha2_update(&ctx->inner, data, length);
  });
}

extern "C" MORV_EXPORT void sha2_HMAC_final(zr_sha2_hmac_context* ctx, unsigned char* out,
                                            uint32_t out_length) noexcept {
  crypto::detail::guard_void([&] {
    uint32_t size = ctx->inner.sha2_len;
    if (size != 28 && size != 32 && size != 48 && size != 64) return;
    unsigned char inner[64];
    unsigned char mac[64];
    crypto::WipeOnExit wipe_inner(inner);
    crypto::WipeOnExit wipe_mac(mac);
    sha2_final(&ctx->inner, inner);
    sha2_update(&ctx->outer, inner, size);
    sha2_final(&ctx->outer, mac);
    memcpy(out, mac, out_length < size ? out_length : size);
  });
}

extern "C" MORV_EXPORT int32_t sha2_HMAC(uint32_t size, const unsigned char* key, uint32_t key_length,
                                         const unsigned char* data, uint32_t length, unsigned char* out,
                                         uint32_t out_length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    zr_sha2_hmac_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    if (sha2_HMAC_init(&ctx, size, key, key_length) != 0) return -1;
    sha2_HMAC_update(&ctx, data, length);
    sha2_HMAC_final(&ctx, out, out_length);
    return 0;
  });
}
