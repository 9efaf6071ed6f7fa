// SHA-384/512 compression with the message schedules computed in AVX-512
// registers, eight blocks side by side.
//
// The schedule of a block does not depend on the chaining value, so the
// schedules of a run of blocks can all be computed before the rounds of the
// first. Lane j of a 512-bit register holds a word of block j: the sixteen
// input words of eight blocks are loaded (one register per block and half
// block), byte-swapped and transposed, so that register t holds word t of
// the eight blocks. Each extension step is then the scalar formula on eight
// lanes at once (vprorq rotates a 64-bit lane, vpternlogq is the three-way
// XOR), and W[t] + K[t] is stored to wk[t][j]. The 80 rounds of each block
// stay scalar, with rorx for the rotations, and take W + K with one load.
//
// Blocks come in whole groups of eight (the caller takes the rest through the
// scalar code). Nothing branches on the data or indexes memory with it: the
// loads, the stores and the rounds follow from the block count alone.

// GCC 12 reports the deliberately undefined first operand inside several
// AVX-512 intrinsics (shifts, rotations, shuffles) as uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "sha2/internal.h"
#include "zrcrypt/secure.h"

#define SHA512X_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,bmi2")))

namespace crypto::detail {

namespace {

constexpr size_t kLanes = 8;

// W[t] + K[t] of eight blocks: wk[t][j] for word t of block j.
struct Schedule {
  alignas(64) uint64_t wk[80][kLanes];
};

SHA512X_TARGET inline __m512i sigma0(__m512i x) {
  return _mm512_ternarylogic_epi64(_mm512_ror_epi64(x, 1), _mm512_ror_epi64(x, 8), _mm512_srli_epi64(x, 7), 0x96);
}
SHA512X_TARGET inline __m512i sigma1(__m512i x) {
  return _mm512_ternarylogic_epi64(_mm512_ror_epi64(x, 19), _mm512_ror_epi64(x, 61), _mm512_srli_epi64(x, 6),
                                   0x96);
}

// Rows r[j] (eight words of block j) into columns: r[t] becomes word t of
// the eight blocks.
SHA512X_TARGET inline void transpose8(__m512i r[8]) {
  __m512i t[8], u[8];
#pragma GCC unroll 4
  for (int i = 0; i < 4; i++) {
    t[2 * i] = _mm512_unpacklo_epi64(r[2 * i], r[2 * i + 1]);      // words 0 2 4 6 of blocks 2i, 2i+1
    t[2 * i + 1] = _mm512_unpackhi_epi64(r[2 * i], r[2 * i + 1]);  // words 1 3 5 7
  }
  // u[0]: words 0 and 4 of blocks 0-3, u[1]: 2 and 6, u[2]: 1 and 5,
  // u[3]: 3 and 7; u[4..7] the same for blocks 4-7.
#pragma GCC unroll 2
  for (int h = 0; h < 2; h++) {
    u[4 * h + 0] = _mm512_shuffle_i64x2(t[4 * h + 0], t[4 * h + 2], 0x88);
    u[4 * h + 1] = _mm512_shuffle_i64x2(t[4 * h + 0], t[4 * h + 2], 0xDD);
    u[4 * h + 2] = _mm512_shuffle_i64x2(t[4 * h + 1], t[4 * h + 3], 0x88);
    u[4 * h + 3] = _mm512_shuffle_i64x2(t[4 * h + 1], t[4 * h + 3], 0xDD);
  }
  r[0] = _mm512_shuffle_i64x2(u[0], u[4], 0x88);
  r[4] = _mm512_shuffle_i64x2(u[0], u[4], 0xDD);
  r[2] = _mm512_shuffle_i64x2(u[1], u[5], 0x88);
  r[6] = _mm512_shuffle_i64x2(u[1], u[5], 0xDD);
  r[1] = _mm512_shuffle_i64x2(u[2], u[6], 0x88);
  r[5] = _mm512_shuffle_i64x2(u[2], u[6], 0xDD);
  r[3] = _mm512_shuffle_i64x2(u[3], u[7], 0x88);
  r[7] = _mm512_shuffle_i64x2(u[3], u[7], 0xDD);
}

// The schedules of the eight blocks at p. The loops are unrolled so that the
// sixteen words stay in registers; the function is kept apart so that the
// round constants are broadcast from their table as they are added rather
// than hoisted into 80 vectors on the stack.
SHA512X_TARGET __attribute__((noinline)) void schedule(const unsigned char* p, Schedule& s) {
  // Reverses the bytes of each 64-bit word.
  const __m512i swap = _mm512_set_epi64(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL, 0x08090a0b0c0d0e0fLL,
                                        0x0001020304050607LL, 0x08090a0b0c0d0e0fLL, 0x0001020304050607LL,
                                        0x08090a0b0c0d0e0fLL, 0x0001020304050607LL);
  __m512i w[16];
#pragma GCC unroll 2
  for (int half = 0; half < 2; half++) {
    __m512i* r = w + 8 * half;
#pragma GCC unroll 8
    for (size_t j = 0; j < kLanes; j++) r[j] = _mm512_shuffle_epi8(_mm512_loadu_si512(p + 128 * j + 64 * half), swap);
    transpose8(r);
  }
#pragma GCC unroll 16
  for (int t = 0; t < 16; t++) {
    _mm512_store_si512(s.wk[t], _mm512_add_epi64(w[t], _mm512_set1_epi64(static_cast<long long>(kSha512Round[t]))));
  }
#pragma GCC unroll 64
  for (int t = 16; t < 80; t++) {
    __m512i& x = w[t & 15];
    x = _mm512_add_epi64(_mm512_add_epi64(x, sigma0(w[(t - 15) & 15])),
                         _mm512_add_epi64(w[(t - 7) & 15], sigma1(w[(t - 2) & 15])));
    _mm512_store_si512(s.wk[t], _mm512_add_epi64(x, _mm512_set1_epi64(static_cast<long long>(kSha512Round[t]))));
  }
}

inline uint64_t rotr(uint64_t x, unsigned n) { return (x >> n) | (x << (64 - n)); }

// One round, arranged for the two paths that carry from round to round.
// The new e is ((d + h + W + K) + Ch(e, f, g)) + Sigma1(e): Sigma1, the
// longest path from e, comes last. Maj(a, b, c) = (a & (b ^ c)) ^ (b & c),
// with b ^ c and b & c kept from the round before (where they were a ^ b and
// a & b), is two operations deep from a, so the new a waits on a for no more
// than Sigma0(a) and one addition.
#define SHA512X_ROUND(a, b, c, d, e, f, g, h, t)                                              \
  do {                                                                                        \
    const uint64_t hw = (h) + lane[8 * (t)];                                                  \
    const uint64_t ch = (((f) ^ (g)) & (e)) ^ (g);                                            \
    const uint64_t s1 = rotr((e), 14) ^ rotr((e), 18) ^ rotr((e), 41);                        \
    (d) = (((d) + hw) + ch) + s1;                                                             \
    const uint64_t maj = ((a) & bc) ^ bandc;                                                  \
    bc = (a) ^ (b);                                                                           \
    bandc = (a) & (b);                                                                        \
    (h) = (((hw + ch) + s1) + maj) + (rotr((a), 28) ^ rotr((a), 34) ^ rotr((a), 39));         \
  } while (0)

#define SHA512X_ROUND8(t)                        \
  SHA512X_ROUND(a, b, c, d, e, f, g, h, (t) + 0); \
  SHA512X_ROUND(h, a, b, c, d, e, f, g, (t) + 1); \
  SHA512X_ROUND(g, h, a, b, c, d, e, f, (t) + 2); \
  SHA512X_ROUND(f, g, h, a, b, c, d, e, (t) + 3); \
  SHA512X_ROUND(e, f, g, h, a, b, c, d, (t) + 4); \
  SHA512X_ROUND(d, e, f, g, h, a, b, c, (t) + 5); \
  SHA512X_ROUND(c, d, e, f, g, h, a, b, (t) + 6); \
  SHA512X_ROUND(b, c, d, e, f, g, h, a, (t) + 7)

// The 80 rounds of one block whose W + K are lane[8 t], t = 0..79.
SHA512X_TARGET void rounds(uint64_t hash[8], const uint64_t* lane) {
  uint64_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
  uint64_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
  uint64_t bc = b ^ c, bandc = b & c;
  SHA512X_ROUND8(0);
  SHA512X_ROUND8(8);
  SHA512X_ROUND8(16);
  SHA512X_ROUND8(24);
  SHA512X_ROUND8(32);
  SHA512X_ROUND8(40);
  SHA512X_ROUND8(48);
  SHA512X_ROUND8(56);
  SHA512X_ROUND8(64);
  SHA512X_ROUND8(72);
  hash[0] += a;
  hash[1] += b;
  hash[2] += c;
  hash[3] += d;
  hash[4] += e;
  hash[5] += f;
  hash[6] += g;
  hash[7] += h;
}

}  // namespace

SHA512X_TARGET void sha512_compress_avx512(uint64_t hash[8], const unsigned char* p, size_t n) {
  if (n == 0) return;
  Schedule s;
  for (; n >= kLanes; n -= kLanes, p += 128 * kLanes) {
    schedule(p, s);
    for (size_t j = 0; j < kLanes; j++) rounds(hash, &s.wk[0][j]);
  }
  // The schedule is the message: it may be a key block (HMAC).
  secure_wipe(&s, sizeof s);
}

}  // namespace crypto::detail
