// Montgomery product and squaring with mulx, adcx and adox.
//
// The building block is one row: t[0..L) += x * b[0..L), fully unrolled for
// the row length L. mulx leaves the flags alone, so the low halves of the
// products go into t through the carry flag (adcx) and the high halves into
// the next limb through the overflow flag (adox): two carry chains that do
// not wait for each other. A row starts by clearing both flags and ends
// with both carries folded into the row's carry limb, so no flag lives from
// one statement to the next.
//
// Products are formed in full (2n limbs, each cross product once when
// squaring) and then reduced row by row (separated operand scanning); the
// final subtraction is always done and chosen by a mask.
#include "bn/mont_adx.h"

#include <cstring>
#include <utility>

namespace crypto::bn::adx {

namespace {

// t[0..L) += x * b[0..L); returns the carry limb (the sum fits L + 1 limbs).
template <size_t L>
__attribute__((target("bmi2,adx"), always_inline)) inline limb addmul_row(limb* t, const limb* b,
                                                                         limb x) {
  limb acc, lo, hi, zero;
  __asm__(
      "xorl %k[zero], %k[zero]\n\t"  // zero, and CF = OF = 0
      "movq (%[t]), %[acc]\n\t"
      ".set .Lmorv_j, 0\n\t"
      ".rept %c[len]\n\t"
      "mulxq 8*.Lmorv_j(%[b]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[acc]\n\t"
      "movq %[acc], 8*.Lmorv_j(%[t])\n\t"
      ".if .Lmorv_j < %c[len] - 1\n\t"
      "movq 8*.Lmorv_j+8(%[t]), %[acc]\n\t"
      ".else\n\t"
      "movq %[zero], %[acc]\n\t"
      ".endif\n\t"
      "adoxq %[hi], %[acc]\n\t"
      ".set .Lmorv_j, .Lmorv_j + 1\n\t"
      ".endr\n\t"
      "adcxq %[zero], %[acc]\n\t"
      : [acc] "=&r"(acc), [lo] "=&r"(lo), [hi] "=&r"(hi), [zero] "=&r"(zero),
        "+m"(*reinterpret_cast<limb(*)[L]>(t))
      : [t] "r"(t), [b] "r"(b), "d"(x), [len] "i"(L), "m"(*reinterpret_cast<const limb(*)[L]>(b))
      : "cc");
  return acc;
}

// r = out - m when (hi:out) >= m, else out; both computed, chosen by a mask.
template <size_t N>
inline void final_subtract(limb* r, const limb* out, limb hi, const limb* m) {
  limb diff[N];
  limb borrow = 0;
#pragma GCC unroll 64
  for (size_t j = 0; j < N; ++j) {
    const u128 d = static_cast<u128>(out[j]) - m[j] - borrow;
    diff[j] = static_cast<limb>(d);
    borrow = static_cast<limb>(d >> 64) & 1;
  }
  limb keep = 0 - ((hi | (borrow ^ 1)) & 1);
  __asm__("" : "+r"(keep));  // keep the choice a mask, not a branch
#pragma GCC unroll 64
  for (size_t j = 0; j < N; ++j) r[j] = (diff[j] & keep) | (out[j] & ~keep);
}

// Reduces the 2N-limb t (with t[2N] free) by N rows of u * m and writes the
// result, below m, to r.
template <size_t N>
__attribute__((target("bmi2,adx"))) inline void reduce(limb* r, limb* t, const limb* m, limb minv) {
  limb hi = 0;  // carry out of column i + N, owed to the next row's top
  for (size_t i = 0; i < N; ++i) {
    const limb u = t[i] * minv;
    const limb c = addmul_row<N>(t + i, m, u);
    const u128 s = static_cast<u128>(t[i + N]) + c + hi;
    t[i + N] = static_cast<limb>(s);
    hi = static_cast<limb>(s >> 64);
  }
  final_subtract<N>(r, t + N, hi, m);
}

template <size_t N>
__attribute__((target("bmi2,adx"))) void mul_n(limb* r, const limb* a, const limb* b, const limb* m,
                                                 limb minv, limb* t) {
  std::memset(t, 0, N * sizeof(limb));
  for (size_t i = 0; i < N; ++i) t[i + N] = addmul_row<N>(t + i, b, a[i]);
  reduce<N>(r, t, m, minv);
}

// Row i of the cross products: a[i] * a[i+1..N) into t from column 2i + 1,
// its carry into the untouched column i + N.
template <size_t N, size_t... I>
__attribute__((target("bmi2,adx"), always_inline)) inline void cross_products(
    limb* t, const limb* a, std::index_sequence<I...>) {
  ((t[I + N] = addmul_row<N - 1 - I>(t + 2 * I + 1, a + I + 1, a[I])), ...);
}

template <size_t N>
__attribute__((target("bmi2,adx"))) void sqr_n(limb* r, const limb* a, const limb* m, limb minv,
                                                 limb* t) {
  t[0] = 0;
  t[2 * N - 1] = 0;
  std::memset(t + 1, 0, N * sizeof(limb));
  cross_products<N>(t, a, std::make_index_sequence<N - 1>());
  // Twice the cross products, plus the squares a[i]^2 on the even columns,
  // two columns at a time in one pass.
  limb bit = 0;
  limb c = 0;
#pragma GCC unroll 4
  for (size_t i = 0; i < N; ++i) {
    const limb w0 = t[2 * i];
    const limb w1 = t[2 * i + 1];
    const limb d0 = (w0 << 1) | bit;
    const limb d1 = (w1 << 1) | (w0 >> 63);
    bit = w1 >> 63;
    const u128 sq = static_cast<u128>(a[i]) * a[i];
    const u128 s1 = static_cast<u128>(d0) + static_cast<limb>(sq) + c;
    t[2 * i] = static_cast<limb>(s1);
    const u128 s2 = static_cast<u128>(d1) + static_cast<limb>(sq >> 64) + static_cast<limb>(s1 >> 64);
    t[2 * i + 1] = static_cast<limb>(s2);
    c = static_cast<limb>(s2 >> 64);
  }
  reduce<N>(r, t, m, minv);
}

}  // namespace

bool supports(size_t n) noexcept { return n == 8 || n == 16 || n == 24 || n == 32 || n == 48 || n == 64; }

void mont_mul(limb* r, const limb* a, const limb* b, const limb* m, size_t n, limb minv,
              limb* t) noexcept {
  switch (n) {
    case 8: mul_n<8>(r, a, b, m, minv, t); break;
    case 16: mul_n<16>(r, a, b, m, minv, t); break;
    case 24: mul_n<24>(r, a, b, m, minv, t); break;
    case 32: mul_n<32>(r, a, b, m, minv, t); break;
    case 48: mul_n<48>(r, a, b, m, minv, t); break;
    case 64: mul_n<64>(r, a, b, m, minv, t); break;
    default: break;
  }
}

void mont_sqr(limb* r, const limb* a, const limb* m, size_t n, limb minv, limb* t) noexcept {
  switch (n) {
    case 8: sqr_n<8>(r, a, m, minv, t); break;
    case 16: sqr_n<16>(r, a, m, minv, t); break;
    case 24: sqr_n<24>(r, a, m, minv, t); break;
    case 32: sqr_n<32>(r, a, m, minv, t); break;
    case 48: mul_n<48>(r, a, a, m, minv, t); break;
    case 64: mul_n<64>(r, a, a, m, minv, t); break;
    default: break;
  }
}

}  // namespace crypto::bn::adx
