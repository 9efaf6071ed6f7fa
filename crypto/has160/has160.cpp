// HAS-160 (TTAS.KO-12.0011/R2): 80 steps in four rounds of twenty, each
// round with four extra message words made by XOR of four block words.
#include <string.h>

#include "common/guard.h"
#include "common/bytes.h"
#include "common/merkle_damgard.h"
#include "has160/internal.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/secure.h"

using namespace crypto::detail;

namespace {

#define HF1(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define HF2(x, y, z) ((x) ^ (y) ^ (z))
#define HF3(x, y, z) ((y) ^ ((x) | ~(z)))
#define HF4(x, y, z) ((x) ^ (y) ^ (z))

// One step: T = ROTL(A, s1) + f(B, C, D) + E + X + K; the register names
// rotate instead of the values, so each step updates E and B in place.
#define HSTEP(f, a, b, c, d, e, x, s1, s2, k) \
  (e) += rotl32((a), (s1)) + f((b), (c), (d)) + (x) + (k); \
  (b) = rotl32((b), (s2))

// Twenty steps of one round. The shift amounts s1 are the same in every
// round; s2 (10, 17, 25, 30) and K change per round. m0..m19 name the message
// words in the order of the round.
#define HROUND(f, k, s2, m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19) \
  HSTEP(f, a, b, c, d, e, m0, 5, s2, k);   \
  HSTEP(f, e, a, b, c, d, m1, 11, s2, k);  \
  HSTEP(f, d, e, a, b, c, m2, 7, s2, k);   \
  HSTEP(f, c, d, e, a, b, m3, 15, s2, k);  \
  HSTEP(f, b, c, d, e, a, m4, 6, s2, k);   \
  HSTEP(f, a, b, c, d, e, m5, 13, s2, k);  \
  HSTEP(f, e, a, b, c, d, m6, 8, s2, k);   \
  HSTEP(f, d, e, a, b, c, m7, 14, s2, k);  \
  HSTEP(f, c, d, e, a, b, m8, 7, s2, k);   \
  HSTEP(f, b, c, d, e, a, m9, 12, s2, k);  \
  HSTEP(f, a, b, c, d, e, m10, 9, s2, k);  \
  HSTEP(f, e, a, b, c, d, m11, 11, s2, k); \
  HSTEP(f, d, e, a, b, c, m12, 8, s2, k);  \
  HSTEP(f, c, d, e, a, b, m13, 15, s2, k); \
  HSTEP(f, b, c, d, e, a, m14, 6, s2, k);  \
  HSTEP(f, a, b, c, d, e, m15, 12, s2, k); \
  HSTEP(f, e, a, b, c, d, m16, 9, s2, k);  \
  HSTEP(f, d, e, a, b, c, m17, 14, s2, k); \
  HSTEP(f, c, d, e, a, b, m18, 5, s2, k);  \
  HSTEP(f, b, c, d, e, a, m19, 13, s2, k)

void has160_block(uint32_t s[5], const unsigned char* p) {
  uint32_t x[16];
  for (int i = 0; i < 16; i++) x[i] = load_le32(p + 4 * i);
  uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
  uint32_t x16, x17, x18, x19;

  x16 = x[0] ^ x[1] ^ x[2] ^ x[3];
  x17 = x[4] ^ x[5] ^ x[6] ^ x[7];
  x18 = x[8] ^ x[9] ^ x[10] ^ x[11];
  x19 = x[12] ^ x[13] ^ x[14] ^ x[15];
  HROUND(HF1, 0x00000000u, 10, x18, x[0], x[1], x[2], x[3], x19, x[4], x[5], x[6], x[7], x16,
         x[8], x[9], x[10], x[11], x17, x[12], x[13], x[14], x[15]);

  x16 = x[3] ^ x[6] ^ x[9] ^ x[12];
  x17 = x[15] ^ x[2] ^ x[5] ^ x[8];
  x18 = x[11] ^ x[14] ^ x[1] ^ x[4];
  x19 = x[7] ^ x[10] ^ x[13] ^ x[0];
  HROUND(HF2, 0x5a827999u, 17, x18, x[3], x[6], x[9], x[12], x19, x[15], x[2], x[5], x[8], x16,
         x[11], x[14], x[1], x[4], x17, x[7], x[10], x[13], x[0]);

  x16 = x[12] ^ x[5] ^ x[14] ^ x[7];
  x17 = x[0] ^ x[9] ^ x[2] ^ x[11];
  x18 = x[4] ^ x[13] ^ x[6] ^ x[15];
  x19 = x[8] ^ x[1] ^ x[10] ^ x[3];
  HROUND(HF3, 0x6ed9eba1u, 25, x18, x[12], x[5], x[14], x[7], x19, x[0], x[9], x[2], x[11], x16,
         x[4], x[13], x[6], x[15], x17, x[8], x[1], x[10], x[3]);

  x16 = x[7] ^ x[2] ^ x[13] ^ x[8];
  x17 = x[3] ^ x[14] ^ x[9] ^ x[4];
  x18 = x[15] ^ x[10] ^ x[5] ^ x[0];
  x19 = x[11] ^ x[6] ^ x[1] ^ x[12];
  HROUND(HF4, 0x8f1bbcdcu, 30, x18, x[7], x[2], x[13], x[8], x19, x[3], x[14], x[9], x[4], x16,
         x[15], x[10], x[5], x[0], x17, x[11], x[6], x[1], x[12]);

  s[0] += a;
  s[1] += b;
  s[2] += c;
  s[3] += d;
  s[4] += e;
}

}  // namespace

namespace crypto::detail {

void has160_compress(uint32_t state[5], const unsigned char* p, size_t n) {
  for (; n != 0; n--, p += 64) has160_block(state, p);
}

}  // namespace crypto::detail

namespace {

// The bit count as SHA-1 keeps it; the length field is little-endian.
struct Has160Traits {
  using Record = zr_has160_context;
  static constexpr size_t kBlock = 64;
  static constexpr size_t kLengthBytes = 8;
  static constexpr bool kCountPadding = true;
  static unsigned char* buffer(Record& r) { return r.buffer; }
  static size_t used(const Record& r) { return (r.total[0] >> 3) & 0x3F; }
  static void count(Record& r, size_t n) {
    const uint64_t bits = static_cast<uint64_t>(n) << 3;
    const uint32_t low = static_cast<uint32_t>(bits);
    r.total[0] += low;
    if (r.total[0] < low) r.total[1]++;
    r.total[1] += static_cast<uint32_t>(bits >> 32);
  }
  static void length_field(const Record& r, unsigned char* out) {
    store_le32(out, r.total[0]);
    store_le32(out + 4, r.total[1]);
  }
  static void compress(Record& r, const unsigned char* blocks, size_t n) { has160_compress(r.state, blocks, n); }
};

using Has160 = MerkleDamgard<Has160Traits>;

}  // namespace

namespace crypto::detail {

void has160_init(zr_has160_context& ctx) {
  ctx.total[0] = 0;
  ctx.total[1] = 0;
  ctx.state[0] = 0x67452301;
  ctx.state[1] = 0xefcdab89;
  ctx.state[2] = 0x98badcfe;
  ctx.state[3] = 0x10325476;
  ctx.state[4] = 0xc3d2e1f0;
}

void has160_update(zr_has160_context& ctx, const unsigned char* data, size_t length) {
  Has160::update(ctx, data, length);
}

void has160_final(zr_has160_context& ctx, unsigned char out[20]) {
  Has160::finish(ctx);
  for (int i = 0; i < 5; i++) store_le32(out + 4 * i, ctx.state[i]);
}

}  // namespace crypto::detail

extern "C" MORV_EXPORT void has_Round(uint32_t chaining[5], const unsigned char block[64]) noexcept {
  crypto::detail::guard_void([&] {
    has160_block(chaining, block);
  });
}

extern "C" MORV_EXPORT void has160_Init(zr_has160_context* ctx) noexcept {
  crypto::detail::guard_void([&] { has160_init(*ctx); });
}

extern "C" MORV_EXPORT void has160_Update(zr_has160_context* ctx, const unsigned char* data,
                                          uint32_t length) noexcept {
  crypto::detail::guard_void([&] { has160_update(*ctx, data, length); });
}

extern "C" MORV_EXPORT void has160_Final(zr_has160_context* ctx, unsigned char out[20]) noexcept {
  crypto::detail::guard_void([&] { has160_final(*ctx, out); });
}

extern "C" MORV_EXPORT void has160_Digest(unsigned char out[20], const unsigned char* data,
                                          uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_has160_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    has160_init(ctx);
    has160_update(ctx, data, length);
    has160_final(ctx, out);
  });
}
