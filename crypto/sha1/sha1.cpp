// SHA-1 (FIPS 180-4) and the G function of FIPS 186-2.
#include <string.h>

#include <cstdlib>

#include "common/cpu.h"
#include "common/guard.h"
#include "common/bytes.h"
#include "common/merkle_damgard.h"
#include "sha1/internal.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/secure.h"

using namespace crypto::detail;

namespace {

#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
#define SHA1_F4(b, c, d) ((b) ^ (c) ^ (d))

// Schedule word t (t >= 16) in the circular 16-word array.
#define SHA1_W(t) \
  (w[(t) & 15] = rotl32(w[((t) - 3) & 15] ^ w[((t) - 8) & 15] ^ w[((t) - 14) & 15] ^ w[(t) & 15], 1))

#define SHA1_STEP(f, k, a, b, c, d, e, wt) \
  (e) += rotl32((a), 5) + f((b), (c), (d)) + (k) + (wt); \
  (b) = rotl32((b), 30)

#define SHA1_FOUR_PASSES_OF_FIVE(f, k, t0, WORD)         \
  SHA1_STEP(f, k, a, b, c, d, e, WORD((t0) + 0));        \
  SHA1_STEP(f, k, e, a, b, c, d, WORD((t0) + 1));        \
  SHA1_STEP(f, k, d, e, a, b, c, WORD((t0) + 2));        \
  SHA1_STEP(f, k, c, d, e, a, b, WORD((t0) + 3));        \
  SHA1_STEP(f, k, b, c, d, e, a, WORD((t0) + 4))

#define SHA1_WLOAD(t) (w[(t)])

// The 80 steps over the sixteen words in w (numeric form); w ends holding
// schedule words.
__attribute__((always_inline)) inline void sha1_steps(uint32_t s[5], uint32_t w[16]) {
  uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
  constexpr uint32_t k1 = 0x5a827999, k2 = 0x6ed9eba1, k3 = 0x8f1bbcdc, k4 = 0xca62c1d6;

  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F1, k1, 0, SHA1_WLOAD);
  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F1, k1, 5, SHA1_WLOAD);
  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F1, k1, 10, SHA1_WLOAD);
  SHA1_STEP(SHA1_F1, k1, a, b, c, d, e, w[15]);
  SHA1_STEP(SHA1_F1, k1, e, a, b, c, d, SHA1_W(16));
  SHA1_STEP(SHA1_F1, k1, d, e, a, b, c, SHA1_W(17));
  SHA1_STEP(SHA1_F1, k1, c, d, e, a, b, SHA1_W(18));
  SHA1_STEP(SHA1_F1, k1, b, c, d, e, a, SHA1_W(19));

  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F2, k2, 20, SHA1_W);
  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F2, k2, 25, SHA1_W);
  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F2, k2, 30, SHA1_W);
  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F2, k2, 35, SHA1_W);

  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F3, k3, 40, SHA1_W);
  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F3, k3, 45, SHA1_W);
  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F3, k3, 50, SHA1_W);
  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F3, k3, 55, SHA1_W);

  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F4, k4, 60, SHA1_W);
  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F4, k4, 65, SHA1_W);
  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F4, k4, 70, SHA1_W);
  SHA1_FOUR_PASSES_OF_FIVE(SHA1_F4, k4, 75, SHA1_W);

  s[0] += a;
  s[1] += b;
  s[2] += c;
  s[3] += d;
  s[4] += e;
}

// Bit count in two 32-bit words (low, high).
struct Sha1Traits {
  using Record = zr_sha1_context;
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
    store_be32(out, r.total[1]);
    store_be32(out + 4, r.total[0]);
  }
  static void compress(Record& r, const unsigned char* blocks, size_t n) { sha1_compress(r.state, blocks, n); }
};

using Sha1 = MerkleDamgard<Sha1Traits>;

}  // namespace

namespace crypto::detail {

void sha1_compress(uint32_t state[5], const unsigned char* p, size_t n) {
  if (cpu::use_sha_ext()) return sha1_compress_shaext(state, p, n);
  for (; n != 0; n--, p += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; i++) w[i] = load_be32(p + 4 * i);
    sha1_steps(state, w);
  }
}

void sha1_init(zr_sha1_context& ctx) {
  ctx.total[0] = 0;
  ctx.total[1] = 0;
  ctx.state[0] = 0x67452301;
  ctx.state[1] = 0xefcdab89;
  ctx.state[2] = 0x98badcfe;
  ctx.state[3] = 0x10325476;
  ctx.state[4] = 0xc3d2e1f0;
}

void sha1_update(zr_sha1_context& ctx, const unsigned char* data, size_t length) { Sha1::update(ctx, data, length); }

void sha1_final(zr_sha1_context& ctx, unsigned char out[20]) {
  Sha1::finish(ctx);
  for (int i = 0; i < 5; i++) store_be32(out + 4 * i, ctx.state[i]);
}

}  // namespace crypto::detail

extern "C" MORV_EXPORT void sha1_Init(zr_sha1_context* ctx) noexcept {
  crypto::detail::guard_void([&] { sha1_init(*ctx); });
}

extern "C" MORV_EXPORT void sha1_Round(zr_sha1_context* ctx, uint32_t words[16]) noexcept {
  crypto::detail::guard_void([&] {
    sha1_steps(ctx->state, words);
  });
}

extern "C" MORV_EXPORT void SHA1Transform(uint32_t chaining[5], const unsigned char block[64]) noexcept {
  crypto::detail::guard_void([&] {
    sha1_compress(chaining, block, 1);
  });
}

extern "C" MORV_EXPORT int32_t sha1_Update(zr_sha1_context* ctx, const unsigned char* data,
                                           uint32_t length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (length == 0) return 0;
    // The hash works from a private copy of the input, wiped before release.
    // Without memory for the copy it works from the input itself: the data is
    // never dropped.
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(length));
    if (copy == nullptr) {
      sha1_update(*ctx, data, length);
      return 0;
    }
    memcpy(copy, data, length);
    sha1_update(*ctx, copy, length);
    zr_secure_free(copy, length);
    return 0;
  });
}

extern "C" MORV_EXPORT void sha1_Final(zr_sha1_context* ctx, unsigned char out[20]) noexcept {
  crypto::detail::guard_void([&] { sha1_final(*ctx, out); });
}

extern "C" MORV_EXPORT void sha1(unsigned char out[20], const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_sha1_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    sha1_init(ctx);
    sha1_update(ctx, data, length);
    sha1_final(ctx, out);
  });
}

extern "C" MORV_EXPORT void sha1_G(const unsigned char block[64], unsigned char out[20]) noexcept {
  crypto::detail::guard_void([&] {
    uint32_t s[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    uint32_t w[16];
    for (int i = 0; i < 5; i++) w[i] = load_be32(block + 4 * i);
    for (int i = 5; i < 16; i++) w[i] = load_le32(block + 4 * i);
    sha1_steps(s, w);
    for (int i = 0; i < 5; i++) store_be32(out + 4 * i, s[i]);
  });
}
