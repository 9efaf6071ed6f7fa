// HMAC (RFC 2104) over MD5, HAS-160, SHA-1 and SHA-2, all through the digest
// table. Keys longer than the block are hashed first; shorter keys are filled
// up with zero bytes. Every temporary that holds key material or an inner
// digest is wiped.
#include <string.h>

#include "common/guard.h"
#include "digest/digest.h"
#include "hmac/internal.h"
#include "zrcrypt/digests.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/secure.h"

using crypto::detail::Digest;
using crypto::detail::DigestId;

namespace crypto::detail {

void hmac_pads(const Digest& d, const unsigned char* key, size_t key_length, unsigned char* ipad,
               unsigned char* opad) {
  unsigned char hashed[kMaxDigestSize];
  WipeOnExit wipe_hashed(hashed);
  if (key == nullptr) key_length = 0;
  if (key_length > d.block_size) {
    digest_once(d, hashed, key, key_length);
    key = hashed;
    key_length = d.output_size;
  }
  for (size_t i = 0; i < d.block_size; i++) {
    const unsigned char k = i < key_length ? key[i] : 0;
    ipad[i] = static_cast<unsigned char>(k ^ 0x36);
    opad[i] = static_cast<unsigned char>(k ^ 0x5c);
  }
}

void hmac_outer(const Digest& d, void* state, const unsigned char* opad, unsigned char* out) {
  unsigned char inner[kMaxDigestSize];
  WipeOnExit wipe_inner(inner);
  d.final(state, inner);
  d.init(state);
  d.update(state, opad, d.block_size);
  d.update(state, inner, d.output_size);
  d.final(state, out);
}

void hmac_start(Hmac& h, const Digest& d, const unsigned char* key, size_t key_length) {
  unsigned char ipad[kMaxDigestBlock];
  WipeOnExit wipe_ipad(ipad);
  h.digest = &d;
  hmac_pads(d, key, key_length, ipad, h.opad);
  d.init(&h.state);
  d.update(&h.state, ipad, d.block_size);
}

void hmac_set_key(HmacKey& k, const Digest& d, const unsigned char* key, size_t key_length) {
  unsigned char ipad[kMaxDigestBlock];
  unsigned char opad[kMaxDigestBlock];
  WipeOnExit wipe_ipad(ipad);
  WipeOnExit wipe_opad(opad);
  k.digest = &d;
  hmac_pads(d, key, key_length, ipad, opad);
  d.init(&k.inner);
  d.update(&k.inner, ipad, d.block_size);
  d.init(&k.outer);
  d.update(&k.outer, opad, d.block_size);
}

void hmac_with_key(const HmacKey& k, DigestState& work, const unsigned char* a, size_t a_length,
                   const unsigned char* b, size_t b_length, unsigned char* out) {
  const Digest& d = *k.digest;
  unsigned char inner[kMaxDigestSize];
  WipeOnExit wipe_inner(inner);
  // The family records are plain data: a copy of the keyed state is the
  // state after the padded key.
  memcpy(&work, &k.inner, d.state_size);
  if (a_length > 0) d.update(&work, a, a_length);
  if (b_length > 0) d.update(&work, b, b_length);
  d.final(&work, inner);
  memcpy(&work, &k.outer, d.state_size);
  d.update(&work, inner, d.output_size);
  d.final(&work, out);
}

}  // namespace crypto::detail

bool crypto::hmac_once(int32_t hash, ConstBytes key, ConstBytes data, unsigned char* out) {
  using namespace crypto::detail;
  const Digest* d = digest_by_number(hash);
  if (d == nullptr) return false;
  HmacKey keyed;
  DigestState work;
  WipeOnExit wipe_keyed(&keyed, sizeof keyed);
  WipeOnExit wipe_work(&work, sizeof work);
  hmac_set_key(keyed, *d, key.data(), key.size());
  hmac_with_key(keyed, work, data.data(), data.size(), nullptr, 0, out);
  return true;
}

bool crypto::pbkdf2_hmac(int32_t hash, ConstBytes password, ConstBytes salt, uint64_t iterations,
                         std::span<unsigned char> out) {
  using namespace crypto::detail;
  const Digest* d = digest_by_number(hash);
  if (d == nullptr || iterations < 1) return false;
  const size_t h = d->output_size;
  if (out.size() / h >= 0xFFFFFFFFu) return false;
  HmacKey key;
  DigestState work;
  unsigned char u[kMaxDigestSize];
  unsigned char t[kMaxDigestSize];
  WipeOnExit wipe_key(&key, sizeof key);
  WipeOnExit wipe_work(&work, sizeof work);
  WipeOnExit wipe_u(u);
  WipeOnExit wipe_t(t);
  hmac_set_key(key, *d, password.data(), password.size());
  size_t done = 0;
  for (uint32_t block = 1; done < out.size(); block++) {
    const unsigned char index[4] = {static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
                                    static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
    hmac_with_key(key, work, salt.data(), salt.size(), index, sizeof index, u);
    memcpy(t, u, h);
    for (uint64_t i = 1; i < iterations; i++) {
      hmac_with_key(key, work, u, h, nullptr, 0, u);
      for (size_t j = 0; j < h; j++) t[j] ^= u[j];
    }
    const size_t n = out.size() - done < h ? out.size() - done : h;
    memcpy(out.data() + done, t, n);
    done += n;
  }
  return true;
}

namespace {

// The key length of the 64-byte-block families: 0 or less is the empty key.
size_t key_bytes(const unsigned char* key, int32_t key_length) {
  return (key_length > 0 && key != nullptr) ? static_cast<size_t>(key_length) : 0;
}

// Starts an HMAC in a family record whose hash part is `state` and whose
// outer padded key is `opad`.
void start64(const Digest& d, void* state, unsigned char* opad, const unsigned char* key, int32_t key_length) {
  unsigned char ipad[64];
  crypto::WipeOnExit wipe_ipad(ipad);
  crypto::detail::hmac_pads(d, key, key_bytes(key, key_length), ipad, opad);
  d.init(state);
  d.update(state, ipad, 64);
}

const Digest& md5_digest() { return crypto::detail::digest(DigestId::kMd5); }
const Digest& has160_digest() { return crypto::detail::digest(DigestId::kHas160); }
const Digest& sha1_digest() { return crypto::detail::digest(DigestId::kSha1); }

}  // namespace

// ---- HMAC-MD5 ------------------------------------------------------------------
// The record keeps both padded keys, so that md5_hmac_Reset can start over.

extern "C" MORV_EXPORT void md5_hmac_Init(zr_md5_context* ctx, const unsigned char* key,
                                          int32_t key_length) noexcept {
  crypto::detail::guard_void([&] {
    const Digest& d = md5_digest();
    crypto::detail::hmac_pads(d, key, key_bytes(key, key_length), ctx->ipad, ctx->opad);
    d.init(ctx);
    d.update(ctx, ctx->ipad, 64);
  });
}

extern "C" MORV_EXPORT void md5_hmac_Update(zr_md5_context* ctx, const unsigned char* data, int32_t length) noexcept {
  crypto::detail::guard_void([&] {
    if (length <= 0) return;
    md5_digest().update(ctx, data, static_cast<size_t>(length));
  });
}

extern "C" MORV_EXPORT void md5_hmac_Final(zr_md5_context* ctx, unsigned char out[16]) noexcept {
  crypto::detail::guard_void([&] { crypto::detail::hmac_outer(md5_digest(), ctx, ctx->opad, out); });
}

extern "C" MORV_EXPORT void md5_hmac_Reset(zr_md5_context* ctx) noexcept {
  crypto::detail::guard_void([&] {
    const Digest& d = md5_digest();
    d.init(ctx);
    d.update(ctx, ctx->ipad, 64);
  });
}

extern "C" MORV_EXPORT void md5_HMAC(unsigned char out[16], const unsigned char* key, int32_t key_length,
                                     const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_md5_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    const Digest& d = md5_digest();
    crypto::detail::hmac_pads(d, key, key_bytes(key, key_length), ctx.ipad, ctx.opad);
    d.init(&ctx);
    d.update(&ctx, ctx.ipad, 64);
    d.update(&ctx, data, length);
    crypto::detail::hmac_outer(d, &ctx, ctx.opad, out);
  });
}

// ---- HMAC-HAS-160 -------------------------------------------------------------

extern "C" MORV_EXPORT void has160_HMAC_Init(zr_has160_hmac_context* ctx, const unsigned char* key,
                                             int32_t key_length) noexcept {
  crypto::detail::guard_void([&] { start64(has160_digest(), &ctx->ctx, ctx->opad, key, key_length); });
}

extern "C" MORV_EXPORT void has160_HMAC_Update(zr_has160_hmac_context* ctx, const unsigned char* data,
                                               uint32_t length) noexcept {
  crypto::detail::guard_void([&] { has160_digest().update(&ctx->ctx, data, length); });
}

extern "C" MORV_EXPORT void has160_HMAC_Final(zr_has160_hmac_context* ctx, unsigned char out[20]) noexcept {
  crypto::detail::guard_void([&] { crypto::detail::hmac_outer(has160_digest(), &ctx->ctx, ctx->opad, out); });
}

extern "C" MORV_EXPORT void has160_HMAC(unsigned char out[20], const unsigned char* key, int32_t key_length,
                                        const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_has160_hmac_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    const Digest& d = has160_digest();
    start64(d, &ctx.ctx, ctx.opad, key, key_length);
    d.update(&ctx.ctx, data, length);
    crypto::detail::hmac_outer(d, &ctx.ctx, ctx.opad, out);
  });
}

// ---- HMAC-SHA-1 ---------------------------------------------------------------
// Through the table, so without sha1_Update's copy of the input.

extern "C" MORV_EXPORT void sha1_HMAC_Init(zr_sha1_hmac_context* ctx, const unsigned char* key,
                                           int32_t key_length) noexcept {
  crypto::detail::guard_void([&] { start64(sha1_digest(), &ctx->ctx, ctx->opad, key, key_length); });
}

extern "C" MORV_EXPORT void sha1_HMAC_Update(zr_sha1_hmac_context* ctx, const unsigned char* data,
                                             uint32_t length) noexcept {
  crypto::detail::guard_void([&] { sha1_digest().update(&ctx->ctx, data, length); });
}

extern "C" MORV_EXPORT void sha1_HMAC_Final(zr_sha1_hmac_context* ctx, unsigned char out[20]) noexcept {
  crypto::detail::guard_void([&] { crypto::detail::hmac_outer(sha1_digest(), &ctx->ctx, ctx->opad, out); });
}

extern "C" MORV_EXPORT void sha1_HMAC(unsigned char out[20], const unsigned char* key, int32_t key_length,
                                      const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_sha1_hmac_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    const Digest& d = sha1_digest();
    start64(d, &ctx.ctx, ctx.opad, key, key_length);
    d.update(&ctx.ctx, data, length);
    crypto::detail::hmac_outer(d, &ctx.ctx, ctx.opad, out);
  });
}

// ---- HMAC-SHA-2 ---------------------------------------------------------------
// The record runs the inner and the outer hash side by side: the outer one
// takes its padded key at the start.

namespace {

// The SHA-2 digest of a size given in bytes or bits; null for another size.
const Digest* sha2_digest(uint32_t size) {
  switch (size) {
    case 28: case 224: return &crypto::detail::digest(DigestId::kSha224);
    case 32: case 256: return &crypto::detail::digest(DigestId::kSha256);
    case 48: case 384: return &crypto::detail::digest(DigestId::kSha384);
    case 64: case 512: return &crypto::detail::digest(DigestId::kSha512);
    default: return nullptr;
  }
}

// The hash record inside a by-size SHA-2 record (both union members start
// at its first byte).
void* sha2_state(zr_sha2_context& c) { return &c.uu; }

}  // namespace

extern "C" MORV_EXPORT int32_t sha2_HMAC_init(zr_sha2_hmac_context* ctx, uint32_t size,
                                              const unsigned char* key, uint32_t key_length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const Digest* d = sha2_digest(size);
    if (d == nullptr) return -1;
    crypto::detail::hmac_pads(*d, key, key_length, ctx->ipad, ctx->opad);
    const uint32_t bytes = static_cast<uint32_t>(d->output_size);
    d->init(sha2_state(ctx->inner));
    d->update(sha2_state(ctx->inner), ctx->ipad, d->block_size);
    ctx->inner.sha2_len = bytes;
    d->init(sha2_state(ctx->outer));
    d->update(sha2_state(ctx->outer), ctx->opad, d->block_size);
    ctx->outer.sha2_len = bytes;
    return 0;
  });
}

extern "C" MORV_EXPORT void sha2_HMAC_update(zr_sha2_hmac_context* ctx, const unsigned char* data,
                                             uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    const Digest* d = sha2_digest(ctx->inner.sha2_len);
    if (d == nullptr) return;
    d->update(sha2_state(ctx->inner), data, length);
  });
}

extern "C" MORV_EXPORT void sha2_HMAC_final(zr_sha2_hmac_context* ctx, unsigned char* out,
                                            uint32_t out_length) noexcept {
  crypto::detail::guard_void([&] {
    const uint32_t size = ctx->inner.sha2_len;
    if (size != 28 && size != 32 && size != 48 && size != 64) return;
    const Digest* d = sha2_digest(size);
    unsigned char inner[64];
    unsigned char mac[64];
    crypto::WipeOnExit wipe_inner(inner);
    crypto::WipeOnExit wipe_mac(mac);
    d->final(sha2_state(ctx->inner), inner);
    d->update(sha2_state(ctx->outer), inner, size);
    d->final(sha2_state(ctx->outer), mac);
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
