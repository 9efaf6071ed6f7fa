// Almost-Montgomery products in radix 2^52 with AVX-512 IFMA.
//
// A number below 2^1040 is 20 digits of 52 bits: lanes 0-7 and 8-15 of two
// zmm registers and lanes 16-19 of a ymm register. One product is 20 rows;
// row i adds a * b[i] and y * m to the accumulator, y chosen so that the
// lowest digit becomes zero, and moves the accumulator one digit down:
//   - vpmadd52luq adds the low 52 bits of each digit product in place,
//     vpmadd52huq the high 52 bits one digit up (which, after the move down,
//     is the same lane);
//   - the lowest digit is followed in a general register (its value is
//     needed at once to choose y): its carry goes into the next row's
//     lowest digit, and the vector lane is dropped by the move down;
//   - the RSA private operation's two exponentiations run as two streams
//     of rows interleaved, so the vector units work on one stream while
//     the other waits for its y.
// Lanes collect up to 4 * 20 sums of 52 bits without a carry between them;
// at the end of a product the carries are passed on in two steps, the last
// one by mask arithmetic, so digits are below 2^52 again.
//
// For a, b < 2m and 4m < 2^1040 the result (a * b + q * m) / 2^1040 is below
// 2m: values stay in 0..2m-1 through the exponentiation and only the final
// conversion out of the Montgomery form subtracts m, under a mask.
#include "bn/mont_ifma.h"

// GCC 12's AVX-512 intrinsics start some results from a deliberately
// undefined register, which its own -Wuninitialized reports at every use.
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "zrcrypt/secure.h"

#define MORV_IFMA __attribute__((target("avx512f,avx512vl,avx512ifma")))

namespace crypto::bn::ifma {

namespace {

constexpr int kDigits = 20;  // 52-bit digits of a number below 2^1040
constexpr int kStride = 24;  // digits stored per number (three vectors)
constexpr int kWindow = 5;
constexpr int kEntries = 1 << kWindow;
constexpr uint64_t kMask52 = (uint64_t{1} << 52) - 1;

using Digits = uint64_t[kStride];

// Mask of all ones when bit is 1, hidden from the optimiser.
inline uint64_t mask_of(uint64_t bit) {
  uint64_t m = 0 - (bit & 1);
  __asm__("" : "+r"(m));
  return m;
}

// nl limbs -> digits (bits from 1040 on dropped).
void to_digits(uint64_t* d, const limb* x, size_t nl) {
  for (int j = 0; j < kStride; ++j) d[j] = 0;
  for (int j = 0; j < kDigits; ++j) {
    const size_t bit = 52 * static_cast<size_t>(j), w = bit / 64, s = bit % 64;
    uint64_t v = w < nl ? x[w] >> s : 0;
    if (s > 12 && w + 1 < nl) v |= x[w + 1] << (64 - s);
    d[j] = v & kMask52;
  }
}

// Digits below 2^52 -> nl limbs (bits from 64 nl on dropped).
void from_digits(limb* x, const uint64_t* d, size_t nl) {
  for (size_t w = 0; w < nl; ++w) x[w] = 0;
  for (int j = 0; j < kDigits; ++j) {
    const size_t bit = 52 * static_cast<size_t>(j), w = bit / 64, s = bit % 64;
    if (w < nl) x[w] |= d[j] << s;
    if (s > 12 && w + 1 < nl) x[w + 1] |= d[j] >> (64 - s);
  }
}

// -m^-1 mod 2^52 for an odd m0.
uint64_t k0_of(uint64_t m0) {
  uint64_t x = m0 + (((m0 + 2) & 4) << 1);  // m0 * x = 1 mod 2^4
  for (int i = 0; i < 4; ++i) x *= 2 - m0 * x;
  return (0 - x) & kMask52;
}

struct Num {
  __m512i lo, mid;
  __m256i hi;
};

MORV_IFMA inline Num load(const uint64_t* p) {
  return {_mm512_loadu_si512(p), _mm512_loadu_si512(p + 8),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16))};
}

MORV_IFMA inline void store(uint64_t* p, const Num& x) {
  _mm512_storeu_si512(p, x.lo);
  _mm512_storeu_si512(p + 8, x.mid);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), x.hi);
}

// Passes the carries on until every digit is below 2^52 (the value must be
// below 2^1040, as every product's is). Lanes hold less than 2^60.
MORV_IFMA inline void normalize(Num& x) {
  const __m512i mask = _mm512_set1_epi64(static_cast<long long>(kMask52));
  const __m256i mask4 = _mm512_castsi512_si256(mask);
  // Step 1: each lane's bits from 52 on go to the next lane; digits are
  // then below 2^52 + 2^8.
  const __m512i c_lo = _mm512_srli_epi64(x.lo, 52), c_mid = _mm512_srli_epi64(x.mid, 52);
  const __m256i c_hi = _mm256_srli_epi64(x.hi, 52);
  x.lo = _mm512_and_si512(x.lo, mask);
  x.mid = _mm512_and_si512(x.mid, mask);
  x.hi = _mm256_and_si256(x.hi, mask4);
  x.lo = _mm512_add_epi64(x.lo, _mm512_alignr_epi64(c_lo, _mm512_setzero_si512(), 7));
  x.mid = _mm512_add_epi64(x.mid, _mm512_alignr_epi64(c_mid, c_lo, 7));
  x.hi = _mm256_add_epi64(x.hi, _mm256_alignr_epi64(c_hi, _mm512_extracti64x4_epi64(c_mid, 1), 3));
  // Step 2: a lane above 2^52 - 1 makes a carry of one, which runs on
  // through the lanes equal to 2^52 - 1. With g the lanes that make a
  // carry and p those that pass one on, the lanes that take one are
  // ((g << 1) + p) ^ p, in one integer addition.
  const uint64_t g = _mm512_cmpgt_epu64_mask(x.lo, mask) |
                     (uint64_t{_mm512_cmpgt_epu64_mask(x.mid, mask)} << 8) |
                     (uint64_t{_mm256_cmpgt_epu64_mask(x.hi, mask4)} << 16);
  const uint64_t p = _mm512_cmpeq_epu64_mask(x.lo, mask) |
                     (uint64_t{_mm512_cmpeq_epu64_mask(x.mid, mask)} << 8) |
                     (uint64_t{_mm256_cmpeq_epu64_mask(x.hi, mask4)} << 16);
  const uint64_t take = ((g << 1) + p) ^ p;
  const __m512i one = _mm512_set1_epi64(1);
  x.lo = _mm512_and_si512(_mm512_mask_add_epi64(x.lo, static_cast<__mmask8>(take), x.lo, one), mask);
  x.mid = _mm512_and_si512(
      _mm512_mask_add_epi64(x.mid, static_cast<__mmask8>(take >> 8), x.mid, one), mask);
  x.hi = _mm256_and_si256(_mm256_mask_add_epi64(x.hi, static_cast<__mmask8>((take >> 16) & 0xf),
                                                x.hi, _mm512_castsi512_si256(one)),
                          mask4);
}

// acc += x * v, moved down one digit: the low halves of the products in
// place, the move, then the high halves, which belong one digit up and so
// land in their lanes. What falls out of lane 0 is the caller's (x0).
MORV_IFMA __attribute__((always_inline)) inline void add_row(Num& acc, const Num& x, __m512i v, __m256i v4) {
  acc.lo = _mm512_madd52lo_epu64(acc.lo, x.lo, v);
  acc.mid = _mm512_madd52lo_epu64(acc.mid, x.mid, v);
  acc.hi = _mm256_madd52lo_epu64(acc.hi, x.hi, v4);
  acc.lo = _mm512_alignr_epi64(acc.mid, acc.lo, 1);
  acc.mid = _mm512_alignr_epi64(_mm512_castsi256_si512(acc.hi), acc.mid, 1);
  acc.hi = _mm256_alignr_epi64(_mm256_setzero_si256(), acc.hi, 1);
  acc.lo = _mm512_madd52hi_epu64(acc.lo, x.lo, v);
  acc.mid = _mm512_madd52hi_epu64(acc.mid, x.mid, v);
  acc.hi = _mm256_madd52hi_epu64(acc.hi, x.hi, v4);
}

// r[k] = a[k] * b[k] * 2^-1040 mod m[k] (below 2m[k]) for the K streams,
// row by row, the streams' rows interleaved. r[k] may be a[k] or b[k];
// digit 20 of b[k] must be 0 (every number is stored with digits 20-23
// zero).
//
// The sums of a * b[i] and of y * m go to two accumulators, P and Q, each
// moved down on its own: P's chain of products does not wait for y, and
// Q's is two products and a move per row. The lowest digit x0 lives in a
// general register only; the next row's x0 is lane 1 of P + Q as the row
// began plus what the row adds to it, from scalar products of digits 0 and
// 1 of a and m, so the path from one y to the next is a few scalar
// multiplications, not the row's vector work.
template <int K>
MORV_IFMA void amm(uint64_t* const* r, const uint64_t* const* a, const uint64_t* const* b,
                   const uint64_t* const* m, const uint64_t* k0) {
  Num A[K], M[K], P[K], Q[K];
  uint64_t a0[K], a1[K], m0[K], m1[K], x0[K];
#pragma GCC unroll 2
  for (int k = 0; k < K; ++k) {
    A[k] = load(a[k]);
    M[k] = load(m[k]);
    a0[k] = a[k][0];
    a1[k] = a[k][1];
    m0[k] = m[k][0];
    m1[k] = m[k][1];
    x0[k] = (a0[k] * b[k][0]) & kMask52;
    P[k] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm256_setzero_si256()};
    Q[k] = P[k];
  }
#pragma GCC unroll 2
  for (int i = 0; i < kDigits; ++i) {
#pragma GCC unroll 2
    for (int k = 0; k < K; ++k) {
      const uint64_t bi = b[k][i];
      const uint64_t y = (x0[k] * k0[k]) & kMask52;  // clears the lowest digit
      const uint64_t carry = (x0[k] + ((m0[k] * y) & kMask52)) >> 52;
      const __m128i low = _mm_add_epi64(_mm512_castsi512_si128(P[k].lo), _mm512_castsi512_si128(Q[k].lo));
      const uint64_t lane1 = static_cast<uint64_t>(_mm_extract_epi64(low, 1)) +
                             ((a1[k] * bi) & kMask52) +
                             static_cast<uint64_t>((static_cast<u128>(a0[k]) * bi) >> 52);
      const uint64_t next = (a0[k] * b[k][i + 1]) & kMask52;
      x0[k] = lane1 + carry + next + ((m1[k] * y) & kMask52) +
              static_cast<uint64_t>((static_cast<u128>(m0[k]) * y) >> 52);
      const __m512i B = _mm512_set1_epi64(static_cast<long long>(bi));
      const __m512i Y = _mm512_set1_epi64(static_cast<long long>(y));
      const __m256i B4 = _mm512_castsi512_si256(B), Y4 = _mm512_castsi512_si256(Y);
      // Lane 0 is left as it falls: x0 stands for it.
      add_row(P[k], A[k], B, B4);
      add_row(Q[k], M[k], Y, Y4);
    }
  }
#pragma GCC unroll 2
  for (int k = 0; k < K; ++k) {
    Num x{_mm512_add_epi64(P[k].lo, Q[k].lo), _mm512_add_epi64(P[k].mid, Q[k].mid),
          _mm256_add_epi64(P[k].hi, Q[k].hi)};
    x.lo = _mm512_mask_set1_epi64(x.lo, 1, static_cast<long long>(x0[k]));
    normalize(x);
    store(r[k], x);
  }
}

// pick[k] = table[k][idx[k]], reading every entry under a mask.
template <int K>
MORV_IFMA void lookup(uint64_t* const* pick, const Digits* const* table, const uint64_t* idx) {
#pragma GCC unroll 2
  for (int k = 0; k < K; ++k) {
    __m512i p0 = _mm512_setzero_si512(), p1 = _mm512_setzero_si512();
    __m256i p2 = _mm256_setzero_si256();
    for (int i = 0; i < kEntries; ++i) {
      const uint64_t d = static_cast<uint64_t>(i) ^ idx[k];
      const __m512i m = _mm512_set1_epi64(static_cast<long long>(mask_of((~d & (d - 1)) >> 63)));
      const Num e = load(table[k][i]);
      p0 = _mm512_or_si512(p0, _mm512_and_si512(e.lo, m));
      p1 = _mm512_or_si512(p1, _mm512_and_si512(e.mid, m));
      p2 = _mm256_or_si256(p2, _mm256_and_si256(e.hi, _mm512_castsi512_si256(m)));
    }
    store(pick[k], {p0, p1, p2});
  }
}

// The exponentiations' state, wiped on the way out.
template <int K>
struct State {
  alignas(64) Digits table[K][kEntries];
  alignas(64) Digits acc[K];
  alignas(64) Digits pick[K];
  alignas(64) Digits mod[K];
  alignas(64) Digits unit;  // the number 1
  uint64_t k0[K];
};

inline uint64_t window(const limb* e, size_t lo, int width) {
  uint64_t idx = 0;
  for (int b = width - 1; b >= 0; --b) {
    const size_t bit = lo + static_cast<size_t>(b);
    idx = (idx << 1) | ((e[bit / 64] >> (bit % 64)) & 1);
  }
  return idx;
}

template <int K>
MORV_IFMA void exp_k(const Job* jobs, State<K>& s) {
  std::memset(&s, 0, sizeof s);  // digits 20-23 of every number stay 0
  uint64_t* acc[K];
  uint64_t* pick[K];
  const uint64_t* pick_c[K];
  const uint64_t* acc_c[K];
  const uint64_t* mod[K];
  const Digits* table[K];
  for (int k = 0; k < K; ++k) {
    to_digits(s.mod[k], jobs[k].m, kLimbs);
    s.k0[k] = k0_of(jobs[k].m[0]);
    to_digits(s.table[k][0], jobs[k].one, kLimbs);
    to_digits(s.table[k][1], jobs[k].base, kLimbs);
    acc[k] = s.acc[k];
    acc_c[k] = s.acc[k];
    pick[k] = s.pick[k];
    pick_c[k] = s.pick[k];
    mod[k] = s.mod[k];
    table[k] = s.table[k];
  }
  for (int i = 2; i < kEntries; ++i) {
    uint64_t* r[K];
    const uint64_t* a[K];
    const uint64_t* b[K];
    for (int k = 0; k < K; ++k) {
      r[k] = s.table[k][i];
      a[k] = s.table[k][i - 1];
      b[k] = s.table[k][1];
    }
    amm<K>(r, a, b, mod, s.k0);
  }
  uint64_t idx[K];
  constexpr size_t kBits = 64 * kLimbs;
  constexpr int kTop = kBits % kWindow == 0 ? kWindow : kBits % kWindow;
  size_t pos = kBits - kTop;
  for (int k = 0; k < K; ++k) idx[k] = window(jobs[k].e, pos, kTop);
  lookup<K>(acc, table, idx);
  while (pos > 0) {
    pos -= kWindow;
    for (int j = 0; j < kWindow; ++j) amm<K>(acc, acc_c, acc_c, mod, s.k0);
    for (int k = 0; k < K; ++k) idx[k] = window(jobs[k].e, pos, kWindow);
    lookup<K>(pick, table, idx);
    amm<K>(acc, acc_c, pick_c, mod, s.k0);
  }
  // Out of the Montgomery form: a product with 1 gives a value of at most m,
  // equal to m only for a result of 0.
  std::memset(s.unit, 0, sizeof s.unit);
  s.unit[0] = 1;
  const uint64_t* unit[K];
  for (int k = 0; k < K; ++k) unit[k] = s.unit;
  amm<K>(acc, acc_c, unit, mod, s.k0);
  for (int k = 0; k < K; ++k) {
    limb x[kLimbs + 1], d[kLimbs];
    from_digits(x, s.acc[k], kLimbs + 1);
    const limb* m = jobs[k].m;
    limb borrow = 0;
    for (size_t j = 0; j < kLimbs; ++j) {
      const u128 t = static_cast<u128>(x[j]) - m[j] - borrow;
      d[j] = static_cast<limb>(t);
      borrow = static_cast<limb>(t >> 64) & 1;
    }
    const limb keep = mask_of(x[kLimbs] | (borrow ^ 1));  // x >= m: take x - m
    for (size_t j = 0; j < kLimbs; ++j) jobs[k].out[j] = (d[j] & keep) | (x[j] & ~keep);
    crypto::secure_wipe(x, sizeof x);
    crypto::secure_wipe(d, sizeof d);
  }
  crypto::secure_wipe(idx, sizeof idx);
}

}  // namespace

void exp_1024(const Job* jobs, size_t count) noexcept {
  if (count == 2) {
    State<2> s;
    exp_k<2>(jobs, s);
    crypto::secure_wipe(&s, sizeof s);
  } else {
    State<1> s;
    exp_k<1>(jobs, s);
    crypto::secure_wipe(&s, sizeof s);
  }
}

void amm_1040(limb* r, const limb* a, const limb* b, const limb* m) noexcept {
  alignas(64) Digits da, db, dm, dr;
  to_digits(da, a, kLimbs + 1);
  to_digits(db, b, kLimbs + 1);
  to_digits(dm, m, kLimbs);
  const uint64_t k0 = k0_of(m[0]);
  uint64_t* pr[1] = {dr};
  const uint64_t* pa[1] = {da};
  const uint64_t* pb[1] = {db};
  const uint64_t* pm[1] = {dm};
  amm<1>(pr, pa, pb, pm, &k0);
  from_digits(r, dr, kLimbs + 1);
  crypto::secure_wipe(da, sizeof da);
  crypto::secure_wipe(db, sizeof db);
  crypto::secure_wipe(dr, sizeof dr);
}

}  // namespace crypto::bn::ifma
