// MD5 (RFC 1321), the MD5 of a file and the MD5 pool generator.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <cstdlib>

#include "common/guard.h"
#include "common/bytes.h"
#include "common/merkle_damgard.h"
#include "md5/internal.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/secure.h"

using namespace crypto::detail;

namespace crypto::detail {

#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define MD5_STEP(f, a, b, c, d, xk, s, t) \
  (a) += f((b), (c), (d)) + (xk) + (t);   \
  (a) = rotl32((a), (s)) + (b)

// The second round's G(b, c, d) = (b & d) | (c & ~d) as two additions (the
// two terms never share a set bit): c & ~d joins the sum before b, the newest
// word, is ready, which takes two operations off the chain through b.
#define MD5_STEP_G(a, b, c, d, xk, s, t) \
  (a) += ((c) & ~(d)) + (xk) + (t);      \
  (a) += (b) & (d);                      \
  (a) = rotl32((a), (s)) + (b)

void md5_compress(uint32_t state[4], const unsigned char* p, size_t n) {
  uint32_t a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
  for (; n != 0; n--, p += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++) x[i] = load_le32(p + 4 * i);
    uint32_t a = a0, b = b0, c = c0, d = d0;

    MD5_STEP(MD5_F, a, b, c, d, x[0], 7, 0xd76aa478);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 17, 0x242070db);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 12, 0x4787c62a);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 17, 0xa8304613);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 22, 0xfd469501);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 7, 0x698098d8);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 22, 0x895cd7be);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 7, 0x6b901122);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 12, 0xfd987193);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 17, 0xa679438e);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 22, 0x49b40821);

    MD5_STEP_G(a, b, c, d, x[1], 5, 0xf61e2562);
    MD5_STEP_G(d, a, b, c, x[6], 9, 0xc040b340);
    MD5_STEP_G(c, d, a, b, x[11], 14, 0x265e5a51);
    MD5_STEP_G(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    MD5_STEP_G(a, b, c, d, x[5], 5, 0xd62f105d);
    MD5_STEP_G(d, a, b, c, x[10], 9, 0x02441453);
    MD5_STEP_G(c, d, a, b, x[15], 14, 0xd8a1e681);
    MD5_STEP_G(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    MD5_STEP_G(a, b, c, d, x[9], 5, 0x21e1cde6);
    MD5_STEP_G(d, a, b, c, x[14], 9, 0xc33707d6);
    MD5_STEP_G(c, d, a, b, x[3], 14, 0xf4d50d87);
    MD5_STEP_G(b, c, d, a, x[8], 20, 0x455a14ed);
    MD5_STEP_G(a, b, c, d, x[13], 5, 0xa9e3e905);
    MD5_STEP_G(d, a, b, c, x[2], 9, 0xfcefa3f8);
    MD5_STEP_G(c, d, a, b, x[7], 14, 0x676f02d9);
    MD5_STEP_G(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    MD5_STEP(MD5_H, a, b, c, d, x[5], 4, 0xfffa3942);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 11, 0x8771f681);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 23, 0xfde5380c);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 4, 0xa4beea44);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 23, 0x04881d05);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665);

    MD5_STEP(MD5_I, a, b, c, d, x[0], 6, 0xf4292244);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 10, 0x432aff97);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 15, 0xab9423a7);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 21, 0xfc93a039);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 6, 0x655b59c3);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 15, 0xffeff47d);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 21, 0x85845dd1);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 15, 0xa3014314);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 6, 0xf7537e82);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 10, 0xbd3af235);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 21, 0xeb86d391);

    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  state[0] = a0;
  state[1] = b0;
  state[2] = c0;
  state[3] = d0;
}

}  // namespace crypto::detail

namespace {

// The record keeps the chaining values in the low 32 bits of 64-bit words and
// the byte count as a low 32-bit word and the carries out of it.
struct Md5Traits {
  using Record = zr_md5_context;
  static constexpr size_t kBlock = 64;
  static constexpr size_t kLengthBytes = 8;
  static constexpr bool kCountPadding = true;
  static unsigned char* buffer(Record& r) { return r.buffer; }
  static size_t used(const Record& r) { return static_cast<size_t>(r.count[0] & 0x3F); }
  static void count(Record& r, size_t n) {
    uint64_t low = (r.count[0] & 0xFFFFFFFFu) + static_cast<uint64_t>(n);
    r.count[0] = low & 0xFFFFFFFFu;
    r.count[1] += low >> 32;
  }
  static void length_field(const Record& r, unsigned char* out) {
    uint64_t bytes_low = r.count[0] & 0xFFFFFFFFu;
    store_le64(out, (bytes_low << 3) | (r.count[1] << 35));
  }
  static void compress(Record& r, const unsigned char* blocks, size_t n) {
    uint32_t s[4];
    for (int i = 0; i < 4; i++) s[i] = static_cast<uint32_t>(r.state[i]);
    md5_compress(s, blocks, n);
    for (int i = 0; i < 4; i++) r.state[i] = s[i];
  }
};

using Md5 = MerkleDamgard<Md5Traits>;

}  // namespace

namespace crypto::detail {

void md5_init(zr_md5_context& ctx) {
  ctx.count[0] = 0;
  ctx.count[1] = 0;
  ctx.state[0] = 0x67452301;
  ctx.state[1] = 0xefcdab89;
  ctx.state[2] = 0x98badcfe;
  ctx.state[3] = 0x10325476;
}

void md5_update(zr_md5_context& ctx, const unsigned char* data, size_t length) { Md5::update(ctx, data, length); }

void md5_final(zr_md5_context& ctx, unsigned char out[16]) {
  Md5::finish(ctx);
  for (int i = 0; i < 4; i++) store_le32(out + 4 * i, static_cast<uint32_t>(ctx.state[i]));
}

}  // namespace crypto::detail

extern "C" MORV_EXPORT void md5_Init(zr_md5_context* ctx) noexcept {
  crypto::detail::guard_void([&] { md5_init(*ctx); });
}

extern "C" MORV_EXPORT void md5_process(zr_md5_context* ctx, const unsigned char block[64]) noexcept {
  crypto::detail::guard_void([&] { Md5Traits::compress(*ctx, block, 1); });
}

extern "C" MORV_EXPORT void md5_Update(zr_md5_context* ctx, const unsigned char* data, int32_t length) noexcept {
  crypto::detail::guard_void([&] {
    if (length <= 0) return;
    md5_update(*ctx, data, static_cast<size_t>(length));
  });
}

extern "C" MORV_EXPORT void md5_Final(zr_md5_context* ctx, unsigned char out[16]) noexcept {
  crypto::detail::guard_void([&] { md5_final(*ctx, out); });
}

extern "C" MORV_EXPORT void md5_Digest(unsigned char out[16], const unsigned char* data, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    zr_md5_context ctx;
    crypto::WipeOnExit wipe_ctx(&ctx, sizeof ctx);
    md5_init(ctx);
    md5_update(ctx, data, length);
    md5_final(ctx, out);
  });
}

extern "C" MORV_EXPORT int32_t zr_md5_file(const char* path, unsigned char out[16]) noexcept {
  return crypto::detail::guard(int32_t{1}, [&]() -> int32_t {
    if (path == nullptr || out == nullptr) return 1;
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return 1;
    zr_md5_context ctx;
    md5_Init(&ctx);
    unsigned char piece[1024];
    size_t got;
    while ((got = fread(piece, 1, sizeof piece, f)) != 0) md5_Update(&ctx, piece, static_cast<int32_t>(got));
    md5_Final(&ctx, out);
    crypto::wipe_object(ctx);
    crypto::secure_wipe(piece, sizeof piece);
    int failed = ferror(f);
    fclose(f);
    return failed ? 2 : 0;
  });
}

// ---- MD5 pool generator ------------------------------------------------------
// A process-wide pool stirred with MD5. It is kept for callers of the module's
// exported set; nothing in the module draws keys from it.
namespace {

constexpr int kPoolUsed = 1023;  // positions 0..1022 take part in hashing and wrap-around

struct Md5Pool {
  unsigned char pool[1024];
  int position;
  int in_use;
  unsigned char last[16];
  int32_t counter;
  int first_use;
};

Md5Pool g_pool = {{0}, 0, 0, {0}, 0, 1};

}  // namespace

extern "C" MORV_EXPORT void md5_rand_seed(const unsigned char* buffer, int32_t length) noexcept {
  crypto::detail::guard_void([&] {
    if (buffer == nullptr || length <= 0) return;
    int p = g_pool.position;
    g_pool.position += length;
    if (g_pool.position > kPoolUsed) {
      g_pool.position %= kPoolUsed;
      g_pool.in_use = kPoolUsed;
    } else if (g_pool.in_use < kPoolUsed && g_pool.position > g_pool.in_use) {
      g_pool.in_use = g_pool.position;
    }
    zr_md5_context ctx;
    for (int i = 0; i < length; i += 16) {
      int j = (length - i < 16) ? (length - i) : 16;
      md5_Init(&ctx);
      md5_Update(&ctx, g_pool.last, 16);
      int k = p + j;
      if (k > kPoolUsed) {
        md5_Update(&ctx, g_pool.pool + p, kPoolUsed - p);
        md5_Update(&ctx, g_pool.pool, k - kPoolUsed);
      } else {
        md5_Update(&ctx, g_pool.pool + p, j);
      }
      md5_Update(&ctx, buffer + i, j);
      md5_Final(&ctx, g_pool.last);
      for (int n = 0; n < j; n++) {
        g_pool.pool[p++] ^= g_pool.last[n];
        if (p >= kPoolUsed) p = 0;
      }
    }
    crypto::wipe_object(ctx);
  });
}

extern "C" MORV_EXPORT void md5_rand_bytes(unsigned char* buffer, int32_t length) noexcept {
  crypto::detail::guard_void([&] {
    if (buffer == nullptr || length <= 0) return;
    if (g_pool.first_use) {
      g_pool.first_use = 0;
      // The first stir feeds a working area of 240 bytes; it is filled from the
      // clock and the process so that it differs between runs.
      unsigned char area[240];
      memset(area, 0, sizeof area);
      struct timespec ts;
      clock_gettime(CLOCK_REALTIME, &ts);
      memcpy(area, &ts, sizeof ts);
      clock_gettime(CLOCK_MONOTONIC, &ts);
      memcpy(area + 32, &ts, sizeof ts);
      void* self = &area;
      memcpy(area + 64, &self, sizeof self);
      md5_rand_seed(area, sizeof area);
      time_t now = time(nullptr);
      srand(static_cast<unsigned>(now));
      uint64_t now64 = static_cast<uint64_t>(time(nullptr));
      unsigned char now_bytes[8];
      store_le64(now_bytes, now64);
      md5_rand_seed(now_bytes, 8);
    }
    int p = g_pool.position;
    int n = g_pool.in_use;
    g_pool.position += length;
    if (g_pool.position > n) g_pool.position = (n > 0) ? g_pool.position % n : 0;

    zr_md5_context ctx;
    for (int i = 0; i < length; i += 8) {
      int j = (length - i < 8) ? (length - i) : 8;
      md5_Init(&ctx);
      md5_Update(&ctx, g_pool.last + 8, 8);
      md5_Update(&ctx, buffer + i, j);
      int k = p + j;
      if (k > n) {
        if (n > p) md5_Update(&ctx, g_pool.pool + p, n - p);
        md5_Update(&ctx, g_pool.pool, (n > p) ? k - n : j);
      } else {
        md5_Update(&ctx, g_pool.pool + p, j);
      }
      md5_Final(&ctx, g_pool.last);
      for (int m = 0; m < j; m++) {
        if (p >= n) p = 0;
        g_pool.pool[p++] ^= g_pool.last[m];
        buffer[i + m] = g_pool.last[8 + m];
      }
    }
    unsigned char counter[4];
    store_le32(counter, static_cast<uint32_t>(g_pool.counter));
    md5_Init(&ctx);
    md5_Update(&ctx, counter, 4);
    md5_Update(&ctx, g_pool.last, 16);
    md5_Final(&ctx, g_pool.last);
    g_pool.counter++;
    crypto::wipe_object(ctx);
  });
}
