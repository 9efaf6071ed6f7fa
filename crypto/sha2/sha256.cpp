// SHA-224 and SHA-256 (FIPS 180-4).
#include <string.h>

#include "common/cpu.h"
#include "common/guard.h"
#include "common/bytes.h"
#include "common/merkle_damgard.h"
#include "sha2/internal.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/secure.h"

using namespace crypto::detail;

namespace {

const uint32_t k256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint32_t i224[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                          0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
const uint32_t i256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#define S256_0(x) (rotr32((x), 2) ^ rotr32((x), 13) ^ rotr32((x), 22))
#define S256_1(x) (rotr32((x), 6) ^ rotr32((x), 11) ^ rotr32((x), 25))
#define s256_0(x) (rotr32((x), 7) ^ rotr32((x), 18) ^ ((x) >> 3))
#define s256_1(x) (rotr32((x), 17) ^ rotr32((x), 19) ^ ((x) >> 10))
#define CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))

#define W256(i) \
  (w[(i) & 15] += s256_1(w[((i) - 2) & 15]) + w[((i) - 7) & 15] + s256_0(w[((i) - 15) & 15]))

#define R256(a, b, c, d, e, f, g, h, i, wi)                  \
  t1 = (h) + S256_1(e) + CH((e), (f), (g)) + k256[i] + (wi); \
  (d) += t1;                                                 \
  (h) = t1 + S256_0(a) + MAJ((a), (b), (c))

#define R256_8(i, WORD)                          \
  R256(a, b, c, d, e, f, g, h, (i) + 0, WORD((i) + 0)); \
  R256(h, a, b, c, d, e, f, g, (i) + 1, WORD((i) + 1)); \
  R256(g, h, a, b, c, d, e, f, (i) + 2, WORD((i) + 2)); \
  R256(f, g, h, a, b, c, d, e, (i) + 3, WORD((i) + 3)); \
  R256(e, f, g, h, a, b, c, d, (i) + 4, WORD((i) + 4)); \
  R256(d, e, f, g, h, a, b, c, (i) + 5, WORD((i) + 5)); \
  R256(c, d, e, f, g, h, a, b, (i) + 6, WORD((i) + 6)); \
  R256(b, c, d, e, f, g, h, a, (i) + 7, WORD((i) + 7))

#define WPLAIN(i) (w[(i)])

// The 64 rounds over the sixteen numeric words in w (w is overwritten).
__attribute__((always_inline)) inline void sha256_rounds(uint32_t s[8], uint32_t w[16]) {
  uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7], t1;
  R256_8(0, WPLAIN);
  R256_8(8, WPLAIN);
  R256_8(16, W256);
  R256_8(24, W256);
  R256_8(32, W256);
  R256_8(40, W256);
  R256_8(48, W256);
  R256_8(56, W256);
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

void sha256_compress(uint32_t hash[8], const unsigned char* p, size_t n) {
  if (cpu::use_sha_ext()) return sha256_compress_shaext(hash, p, n);
  for (; n != 0; n--, p += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; i++) w[i] = load_be32(p + 4 * i);
    sha256_rounds(hash, w);
  }
}

}  // namespace crypto::detail

namespace {

// Byte count in two 32-bit words (low, high); the block buffer is the word
// array of the record, filled as bytes.
struct Sha256Traits {
  using Record = zr_sha256_context;
  static constexpr size_t kBlock = 64;
  static constexpr size_t kLengthBytes = 8;
  static constexpr bool kCountPadding = false;
  static unsigned char* buffer(Record& r) { return reinterpret_cast<unsigned char*>(r.wbuf); }
  static size_t used(const Record& r) { return r.count[0] & 63; }
  static void count(Record& r, size_t n) {
    const uint64_t low = static_cast<uint64_t>(r.count[0]) + n;
    r.count[0] = static_cast<uint32_t>(low);
    r.count[1] += static_cast<uint32_t>(low >> 32);
  }
  static void length_field(const Record& r, unsigned char* out) {
    store_be64(out, ((static_cast<uint64_t>(r.count[1]) << 32) | r.count[0]) << 3);
  }
  static void compress(Record& r, const unsigned char* blocks, size_t n) { sha256_compress(r.hash, blocks, n); }
};

using Sha256 = MerkleDamgard<Sha256Traits>;

void begin(zr_sha256_context& ctx, const uint32_t init[8]) {
  ctx.count[0] = 0;
  ctx.count[1] = 0;
  memcpy(ctx.hash, init, sizeof ctx.hash);
}

}  // namespace

namespace crypto::detail {

void sha224_init(zr_sha256_context& ctx) { begin(ctx, i224); }
void sha256_init(zr_sha256_context& ctx) { begin(ctx, i256); }

void sha256_update(zr_sha256_context& ctx, const unsigned char* data, size_t length) {
  Sha256::update(ctx, data, length);
}

void sha256_final(zr_sha256_context& ctx, unsigned char* out, size_t n) {
  Sha256::finish(ctx);
  if (n > 32) n = 32;
  unsigned char full[32];
  for (int i = 0; i < 8; i++) store_be32(full + 4 * i, ctx.hash[i]);
  memcpy(out, full, n);
}

}  // namespace crypto::detail

extern "C" MORV_EXPORT void sha256_compile(zr_sha256_context* ctx) noexcept {
  crypto::detail::guard_void([&] {
    uint32_t w[16];
    memcpy(w, ctx->wbuf, sizeof w);
    sha256_rounds(ctx->hash, w);
  });
}

extern "C" MORV_EXPORT void sha224_begin(zr_sha256_context* ctx) noexcept {
  crypto::detail::guard_void([&] { sha224_init(*ctx); });
}
extern "C" MORV_EXPORT void sha256_begin(zr_sha256_context* ctx) noexcept {
  crypto::detail::guard_void([&] { sha256_init(*ctx); });
}

extern "C" MORV_EXPORT void sha256_hash(const unsigned char* data, uint32_t length,
                                        zr_sha256_context* ctx) noexcept {
  crypto::detail::guard_void([&] { sha256_update(*ctx, data, length); });
}

extern "C" MORV_EXPORT void sha_end1(unsigned char* out, zr_sha256_context* ctx, uint32_t n) noexcept {
  crypto::detail::guard_void([&] { sha256_final(*ctx, out, n); });
}

extern "C" MORV_EXPORT void sha224_end(unsigned char out[28], zr_sha256_context* ctx) noexcept {
  crypto::detail::guard_void([&] { sha256_final(*ctx, out, 28); });
}
extern "C" MORV_EXPORT void sha256_end(unsigned char out[32], zr_sha256_context* ctx) noexcept {
  crypto::detail::guard_void([&] { sha256_final(*ctx, out, 32); });
}

extern "C" MORV_EXPORT void sha224(unsigned char out[28], const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_sha256_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    sha224_init(ctx);
    sha256_update(ctx, data, length);
    sha256_final(ctx, out, 28);
  });
}

extern "C" MORV_EXPORT void sha256(unsigned char out[32], const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_sha256_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    sha256_init(ctx);
    sha256_update(ctx, data, length);
    sha256_final(ctx, out, 32);
  });
}
