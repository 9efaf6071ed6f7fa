// SHA-384 and SHA-512 (FIPS 180-4).
#include <string.h>

#include "common/cpu.h"
#include "common/guard.h"
#include "common/bytes.h"
#include "common/merkle_damgard.h"
#include "sha2/internal.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/secure.h"

using namespace crypto::detail;

namespace crypto::detail {

alignas(64) const uint64_t kSha512Round[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

}  // namespace crypto::detail

namespace {

const uint64_t i384[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                          0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                          0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
const uint64_t i512[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                          0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                          0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

#define S512_0(x) (rotr64((x), 28) ^ rotr64((x), 34) ^ rotr64((x), 39))
#define S512_1(x) (rotr64((x), 14) ^ rotr64((x), 18) ^ rotr64((x), 41))
#define s512_0(x) (rotr64((x), 1) ^ rotr64((x), 8) ^ ((x) >> 7))
#define s512_1(x) (rotr64((x), 19) ^ rotr64((x), 61) ^ ((x) >> 6))
#define CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))

#define W512(i) \
  (w[(i) & 15] += s512_1(w[((i) - 2) & 15]) + w[((i) - 7) & 15] + s512_0(w[((i) - 15) & 15]))

// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)); the b ^ c of a round is the a ^ b
// of the round before, so each round computes one XOR for it (ab), and bc
// carries it on.
#define R512(a, b, c, d, e, f, g, h, i, wi)                  \
  t1 = (h) + S512_1(e) + CH((e), (f), (g)) + kSha512Round[i] + (wi); \
  (d) += t1;                                                 \
  ab = (a) ^ (b);                                            \
  (h) = t1 + S512_0(a) + ((b) ^ (ab & bc));                  \
  bc = ab

#define R512_8(i, WORD)                                 \
  R512(a, b, c, d, e, f, g, h, (i) + 0, WORD((i) + 0)); \
  R512(h, a, b, c, d, e, f, g, (i) + 1, WORD((i) + 1)); \
  R512(g, h, a, b, c, d, e, f, (i) + 2, WORD((i) + 2)); \
  R512(f, g, h, a, b, c, d, e, (i) + 3, WORD((i) + 3)); \
  R512(e, f, g, h, a, b, c, d, (i) + 4, WORD((i) + 4)); \
  R512(d, e, f, g, h, a, b, c, (i) + 5, WORD((i) + 5)); \
  R512(c, d, e, f, g, h, a, b, (i) + 6, WORD((i) + 6)); \
  R512(b, c, d, e, f, g, h, a, (i) + 7, WORD((i) + 7))

#define WPLAIN(i) (w[(i)])

__attribute__((always_inline)) inline void sha512_rounds(uint64_t s[8], uint64_t w[16]) {
  uint64_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7], t1, ab, bc = b ^ c;
  R512_8(0, WPLAIN);
  R512_8(8, WPLAIN);
  R512_8(16, W512);
  R512_8(24, W512);
  R512_8(32, W512);
  R512_8(40, W512);
  R512_8(48, W512);
  R512_8(56, W512);
  R512_8(64, W512);
  R512_8(72, W512);
  s[0] += a;
  s[1] += b;
  s[2] += c;
  s[3] += d;
  s[4] += e;
  s[5] += f;
  s[6] += g;
  s[7] += h;
}

}  // namespace

namespace crypto::detail {

namespace {

// Inlined into each form below, so that each is compiled for its own target.
__attribute__((always_inline)) inline void compress_blocks(uint64_t hash[8], const unsigned char* p, size_t n) {
  for (; n != 0; n--, p += 128) {
    uint64_t w[16];
    for (int i = 0; i < 16; i++) w[i] = load_be64(p + 8 * i);
    sha512_rounds(hash, w);
  }
}

void compress_portable(uint64_t hash[8], const unsigned char* p, size_t n) { compress_blocks(hash, p, n); }

// The same code where BMI2 is there: each rotation a single rorx, which
// leaves its source in place, instead of a move and a ror.
__attribute__((target("bmi2"))) void compress_rorx(uint64_t hash[8], const unsigned char* p, size_t n) {
  compress_blocks(hash, p, n);
}

}  // namespace

void sha512_compress(uint64_t hash[8], const unsigned char* p, size_t n) {
  // Whole groups of eight blocks have their message schedules computed side
  // by side in vector registers; the blocks left over take the scalar rounds
  // (a part group in the vector registers costs about what it saves).
  if (n >= 8 && cpu::use_avx512()) {
    const size_t grouped = n & ~static_cast<size_t>(7);
    sha512_compress_avx512(hash, p, grouped);
    p += 128 * grouped;
    n -= grouped;
  }
  if (n == 0) return;
  if (cpu::use_bmi2()) {
    compress_rorx(hash, p, n);
  } else {
    compress_portable(hash, p, n);
  }
}

}  // namespace crypto::detail

namespace {

// Byte count in two 64-bit words (low, high); the block buffer is the word
// array of the record, filled as bytes.
struct Sha512Traits {
  using Record = zr_sha512_context;
  static constexpr size_t kBlock = 128;
  static constexpr size_t kLengthBytes = 16;
  static constexpr bool kCountPadding = false;
  static unsigned char* buffer(Record& r) { return reinterpret_cast<unsigned char*>(r.wbuf); }
  static size_t used(const Record& r) { return static_cast<size_t>(r.count[0] & 127); }
  static void count(Record& r, size_t n) {
    r.count[0] += n;
    if (r.count[0] < n) r.count[1]++;
  }
  static void length_field(const Record& r, unsigned char* out) {
    store_be64(out, (r.count[1] << 3) | (r.count[0] >> 61));
    store_be64(out + 8, r.count[0] << 3);
  }
  static void compress(Record& r, const unsigned char* blocks, size_t n) { sha512_compress(r.hash, blocks, n); }
};

using Sha512 = MerkleDamgard<Sha512Traits>;

void begin(zr_sha512_context& ctx, const uint64_t init[8]) {
  ctx.count[0] = 0;
  ctx.count[1] = 0;
  memcpy(ctx.hash, init, sizeof ctx.hash);
}

}  // namespace

namespace crypto::detail {

void sha384_init(zr_sha512_context& ctx) { begin(ctx, i384); }
void sha512_init(zr_sha512_context& ctx) { begin(ctx, i512); }

void sha512_update(zr_sha512_context& ctx, const unsigned char* data, size_t length) {
  Sha512::update(ctx, data, length);
}

void sha512_final(zr_sha512_context& ctx, unsigned char* out, size_t n) {
  Sha512::finish(ctx);
  if (n > 64) n = 64;
  unsigned char full[64];
  for (int i = 0; i < 8; i++) store_be64(full + 8 * i, ctx.hash[i]);
  memcpy(out, full, n);
}

}  // namespace crypto::detail

extern "C" MORV_EXPORT void sha512_compile(zr_sha512_context* ctx) noexcept {
  crypto::detail::guard_void([&] {
    uint64_t w[16];
    memcpy(w, ctx->wbuf, sizeof w);
    sha512_rounds(ctx->hash, w);
  });
}

extern "C" MORV_EXPORT void sha384_begin(zr_sha512_context* ctx) noexcept {
  crypto::detail::guard_void([&] { sha384_init(*ctx); });
}
extern "C" MORV_EXPORT void sha512_begin(zr_sha512_context* ctx) noexcept {
  crypto::detail::guard_void([&] { sha512_init(*ctx); });
}

extern "C" MORV_EXPORT void sha512_hash(const unsigned char* data, uint32_t length,
                                        zr_sha512_context* ctx) noexcept {
  crypto::detail::guard_void([&] { sha512_update(*ctx, data, length); });
}

extern "C" MORV_EXPORT void sha_end2(unsigned char* out, zr_sha512_context* ctx, uint32_t n) noexcept {
  crypto::detail::guard_void([&] { sha512_final(*ctx, out, n); });
}

extern "C" MORV_EXPORT void sha384_end(unsigned char out[48], zr_sha512_context* ctx) noexcept {
  crypto::detail::guard_void([&] { sha512_final(*ctx, out, 48); });
}
extern "C" MORV_EXPORT void sha512_end(unsigned char out[64], zr_sha512_context* ctx) noexcept {
  crypto::detail::guard_void([&] { sha512_final(*ctx, out, 64); });
}

extern "C" MORV_EXPORT void sha384(unsigned char out[48], const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_sha512_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    sha384_init(ctx);
    sha512_update(ctx, data, length);
    sha512_final(ctx, out, 48);
  });
}

extern "C" MORV_EXPORT void sha512(unsigned char out[64], const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_sha512_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    sha512_init(ctx);
    sha512_update(ctx, data, length);
    sha512_final(ctx, out, 64);
  });
}
