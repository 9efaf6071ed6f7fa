// Montgomery arithmetic, modular exponentiation, GCD and inverse, random
// numbers and primes.
#include <cstring>
#include <vector>

#include "common/guard.h"
#include "bn/internal.h"
#include "bn/limbs.h"
#include "bn/mont_adx.h"
#include "bn/mont_ifma.h"
#include "common/cpu.h"
#include "zrcrypt/drbg.h"

using crypto::bn::Limbs;
using crypto::bn::limb;
using crypto::bn::u128;
using crypto::bn::used_limbs;

namespace {

// Internal routines that answer codes to C++ callers map a throw (memory
// exhausted) to code 1 through the module's guard.
template <typename F>
int32_t guarded(F&& body) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, body);
}

// Mask of all ones when bit is 1, hidden from the optimiser.
inline limb mask_of(limb bit) {
  limb m = 0 - (bit & 1);
  __asm__("" : "+r"(m));
  return m;
}

// ---- Montgomery products -------------------------------------------------
// Every product runs the same operations whatever the values: the final
// subtraction is always done and its result chosen by a mask.

// Coarsely integrated operand scanning (CIOS): each row adds a[i] * b and
// u * m in one pass over t, so every limb of t is loaded and stored once per
// row, with two independent carry chains. t has n + 1 limbs; r may be a or b.
template <size_t NF>
void mont_mul_cios(limb* r, const limb* a, const limb* b, const limb* __restrict m, size_t n_rt,
                   limb minv, limb* __restrict t) {
  const size_t n = NF ? NF : n_rt;
  std::memset(t, 0, (n + 1) * sizeof(limb));
  for (size_t i = 0; i < n; ++i) {
    const limb ai = a[i];
    u128 p1 = static_cast<u128>(ai) * b[0];
    limb lo1 = static_cast<limb>(p1), hi1 = static_cast<limb>(p1 >> 64);
    lo1 += t[0];
    hi1 += lo1 < t[0];
    const limb u = lo1 * minv;
    u128 p2 = static_cast<u128>(u) * m[0];
    limb lo2 = static_cast<limb>(p2), hi2 = static_cast<limb>(p2 >> 64);
    lo2 += lo1;
    hi2 += lo2 < lo1;
    limb c1 = hi1, c2 = hi2;
#pragma GCC unroll 16
    for (size_t j = 1; j < n; ++j) {
      const u128 q1 = static_cast<u128>(ai) * b[j];
      const u128 q2 = static_cast<u128>(u) * m[j];
      limb l1 = static_cast<limb>(q1), h1 = static_cast<limb>(q1 >> 64);
      limb l2 = static_cast<limb>(q2), h2 = static_cast<limb>(q2 >> 64);
      const limb tj = t[j];
      l1 += tj;
      h1 += l1 < tj;
      l1 += c1;
      h1 += l1 < c1;
      c1 = h1;
      l2 += l1;
      h2 += l2 < l1;
      l2 += c2;
      h2 += l2 < c2;
      c2 = h2;
      t[j - 1] = l2;
    }
    u128 top = static_cast<u128>(t[n]) + c1 + c2;
    t[n - 1] = static_cast<limb>(top);
    t[n] = static_cast<limb>(top >> 64);
  }
  limb hi = t[n];
  limb borrow = crypto::bn::sub_n(r, t, m, n);
  limb keep = mask_of(hi | (borrow ^ 1));
  for (size_t j = 0; j < n; ++j) r[j] = (r[j] & keep) | (t[j] & ~keep);
}

// (carry, out) = x + y * z + carry.
inline void mac(limb& out, limb& carry, limb x, limb y, limb z) {
  const u128 p = static_cast<u128>(y) * z;
  limb l = static_cast<limb>(p), h = static_cast<limb>(p >> 64);
  l += x;
  h += l < x;
  l += carry;
  h += l < carry;
  out = l;
  carry = h;
}

// CIOS with two rows per pass over t: row i + 1 follows row i one column
// behind and takes row i's result from a register, so t is read and
// written once per two rows. n must be even; t has n + 1 limbs.
template <size_t NF>
void mont_mul_cios2(limb* r, const limb* a, const limb* b, const limb* __restrict m, size_t n_rt,
                    limb minv, limb* __restrict t) {
  const size_t n = NF ? NF : n_rt;
  std::memset(t, 0, (n + 1) * sizeof(limb));
  for (size_t i = 0; i + 1 < n; i += 2) {
    const limb a0 = a[i], a1 = a[i + 1];
    limb c1 = 0, c2 = 0, d1 = 0, d2 = 0, s, x, y;
    mac(s, c1, t[0], a0, b[0]);
    const limb u0 = s * minv;
    mac(x, c2, s, u0, m[0]);
    mac(s, c1, t[1], a0, b[1]);
    mac(x, c2, s, u0, m[1]);  // row i, column 1: x
    mac(s, d1, x, a1, b[0]);
    const limb u1 = s * minv;
    mac(y, d2, s, u1, m[0]);
#pragma GCC unroll 16
    for (size_t j = 2; j < n; ++j) {
      mac(s, c1, t[j], a0, b[j]);
      mac(x, c2, s, u0, m[j]);
      mac(s, d1, x, a1, b[j - 1]);
      mac(y, d2, s, u1, m[j - 1]);
      t[j - 2] = y;
    }
    u128 top = static_cast<u128>(t[n]) + c1 + c2;
    const limb row_top = static_cast<limb>(top), row_carry = static_cast<limb>(top >> 64);
    mac(s, d1, row_top, a1, b[n - 1]);
    mac(y, d2, s, u1, m[n - 1]);
    t[n - 2] = y;
    top = static_cast<u128>(row_carry) + d1 + d2;
    t[n - 1] = static_cast<limb>(top);
    t[n] = static_cast<limb>(top >> 64);
  }
  limb hi = t[n];
  limb borrow = crypto::bn::sub_n(r, t, m, n);
  limb keep = mask_of(hi | (borrow ^ 1));
  for (size_t j = 0; j < n; ++j) r[j] = (r[j] & keep) | (t[j] & ~keep);
}

// Squaring with each cross product once: the cross products a[i] * a[j]
// (i < j) two rows per pass, doubled, the squares a[i]^2 added, then the
// Montgomery reduction two rows per pass. n must be even; t has 2n + 1
// limbs.
template <size_t NF>
void mont_sqr_sos2(limb* r, const limb* a, const limb* __restrict m, size_t n_rt, limb minv,
                   limb* __restrict t) {
  const size_t n = NF ? NF : n_rt;
  std::memset(t, 0, (2 * n + 1) * sizeof(limb));
#pragma GCC unroll 16
  for (size_t i = 0; i + 1 < n; i += 2) {
    const limb a0 = a[i], a1 = a[i + 1];
    limb c1 = 0, c2 = 0, x;
    // Row i covers columns 2i+1 .. i+n-1, row i+1 columns 2i+3 .. i+n.
    mac(x, c1, t[2 * i + 1], a0, a[i + 1]);
    t[2 * i + 1] = x;
    if (i + 2 < n) {
      mac(x, c1, t[2 * i + 2], a0, a[i + 2]);
      t[2 * i + 2] = x;
    }
#pragma GCC unroll 16
    for (size_t p = 2 * i + 3; p + 1 <= i + n; ++p) {
      mac(x, c1, t[p], a0, a[p - i]);
      mac(x, c2, x, a1, a[p - i - 1]);
      t[p] = x;
    }
    // Column i+n: row i's carry, and row i+1's last product.
    u128 s0 = static_cast<u128>(t[i + n]) + c1;
    x = static_cast<limb>(s0);
    limb e = static_cast<limb>(s0 >> 64);
    if (i + 2 < n) mac(x, c2, x, a1, a[n - 1]);
    t[i + n] = x;
    t[i + n + 1] = c2 + e;
  }
  limb bit = 0;
  for (size_t p = 0; p < 2 * n; ++p) {
    limb w = t[p];
    t[p] = (w << 1) | bit;
    bit = w >> 63;
  }
  limb c = 0;
  for (size_t i = 0; i < n; ++i) {
    limb lo, hi = 0;
    mac(lo, hi, t[2 * i], a[i], a[i]);
    u128 s1 = static_cast<u128>(lo) + c;
    t[2 * i] = static_cast<limb>(s1);
    u128 s2 = static_cast<u128>(t[2 * i + 1]) + hi + static_cast<limb>(s1 >> 64);
    t[2 * i + 1] = static_cast<limb>(s2);
    c = static_cast<limb>(s2 >> 64);
  }
  // Reduction, rows i and i+1 per pass; hi carries past column i+n+1.
  limb hi = 0;
  for (size_t i = 0; i + 1 < n; i += 2) {
    limb x, y, c1 = 0, c2 = 0;
    const limb u0 = t[i] * minv;
    mac(x, c1, t[i], u0, m[0]);
    mac(x, c1, t[i + 1], u0, m[1]);
    const limb u1 = x * minv;
    mac(y, c2, x, u1, m[0]);
#pragma GCC unroll 16
    for (size_t j = 2; j < n; ++j) {
      mac(x, c1, t[i + j], u0, m[j]);
      mac(y, c2, x, u1, m[j - 1]);
      t[i + j] = y;
    }
    u128 s0 = static_cast<u128>(t[i + n]) + c1 + hi;
    x = static_cast<limb>(s0);
    limb e = static_cast<limb>(s0 >> 64);
    mac(y, c2, x, u1, m[n - 1]);
    t[i + n] = y;
    u128 s1 = static_cast<u128>(t[i + n + 1]) + c2 + e;
    t[i + n + 1] = static_cast<limb>(s1);
    hi = static_cast<limb>(s1 >> 64);
  }
  limb* out = t + n;
  limb borrow = crypto::bn::sub_n(r, out, m, n);
  limb keep = mask_of(hi | (borrow ^ 1));
  for (size_t j = 0; j < n; ++j) r[j] = (r[j] & keep) | (out[j] & ~keep);
}

// (c2:c1:c0) += x * y: the three-limb column accumulator of the product
// scanning routines below.
inline void acc_mul(limb& c0, limb& c1, limb& c2, limb x, limb y) {
  const u128 p = static_cast<u128>(x) * y;
  const u128 s = ((static_cast<u128>(c1) << 64) | c0) + p;
  c2 += s < p;
  c0 = static_cast<limb>(s);
  c1 = static_cast<limb>(s >> 64);
}

// r = out - m when out (with the carry limb hi) is at least m, else out,
// chosen by a mask after an unconditional subtraction.
template <size_t N>
inline void final_subtract(limb* r, const limb* __restrict out, limb hi, const limb* __restrict m) {
  limb borrow = 0;
#pragma GCC unroll 32
  for (size_t j = 0; j < N; ++j) {
    const u128 d = static_cast<u128>(out[j]) - m[j] - borrow;
    r[j] = static_cast<limb>(d);
    borrow = static_cast<limb>(d >> 64) & 1;
  }
  const limb keep = mask_of(hi | (borrow ^ 1));
#pragma GCC unroll 32
  for (size_t j = 0; j < N; ++j) r[j] = (r[j] & keep) | (out[j] & ~keep);
}

// Product scanning with the reduction interleaved (column by column): column
// k gathers every a[i] * b[k-i] and u[i] * m[k-i] in three registers, and in
// the low half of the columns fixes u[k] so that the column becomes zero.
// Fully unrolled for the size N, the accumulator never leaves registers; no
// step depends on the values. t has 2N limbs (the u[] and the result); r may
// be a or b.
template <size_t N>
void mont_mul_ps(limb* r, const limb* a, const limb* b, const limb* __restrict m, limb minv,
                 limb* __restrict t) {
  limb* __restrict u = t;
  limb* __restrict out = t + N;
  limb c0 = 0, c1 = 0, c2 = 0;
#pragma GCC unroll 64
  for (size_t k = 0; k < N; ++k) {
#pragma GCC unroll 64
    for (size_t i = 0; i < k; ++i) {
      acc_mul(c0, c1, c2, a[i], b[k - i]);
      acc_mul(c0, c1, c2, u[i], m[k - i]);
    }
    acc_mul(c0, c1, c2, a[k], b[0]);
    const limb uk = c0 * minv;
    u[k] = uk;
    acc_mul(c0, c1, c2, uk, m[0]);
    c0 = c1;
    c1 = c2;
    c2 = 0;
  }
#pragma GCC unroll 64
  for (size_t k = N; k < 2 * N - 1; ++k) {
#pragma GCC unroll 64
    for (size_t i = k - N + 1; i < N; ++i) {
      acc_mul(c0, c1, c2, a[i], b[k - i]);
      acc_mul(c0, c1, c2, u[i], m[k - i]);
    }
    out[k - N] = c0;
    c0 = c1;
    c1 = c2;
    c2 = 0;
  }
  out[N - 1] = c0;
  final_subtract<N>(r, out, c1, m);
}

// Squaring in the same column order: each cross product a[i] * a[k-i]
// (i < k-i) once in a column accumulator of its own, doubled, the square of
// a[k/2] added. t has 2N limbs; r may be a.
template <size_t N>
void mont_sqr_ps(limb* r, const limb* a, const limb* __restrict m, limb minv, limb* __restrict t) {
  limb* __restrict u = t;
  limb* __restrict out = t + N;
  limb c0 = 0, c1 = 0, c2 = 0;
#pragma GCC unroll 64
  for (size_t k = 0; k < 2 * N - 1; ++k) {
    // Operands are read afresh in every column: without this the compiler
    // keeps earlier loads in stack copies, which costs more than the loads.
    __asm__("" : "+r"(a), "+r"(m), "+r"(u));
    limb d0 = 0, d1 = 0, d2 = 0;
#pragma GCC unroll 64
    for (size_t i = k < N ? 0 : k - N + 1; i < k - i; ++i) acc_mul(d0, d1, d2, a[i], a[k - i]);
    d2 = (d2 << 1) | (d1 >> 63);
    d1 = (d1 << 1) | (d0 >> 63);
    d0 <<= 1;
    if (k % 2 == 0) acc_mul(d0, d1, d2, a[k / 2], a[k / 2]);
    const u128 d = (static_cast<u128>(d1) << 64) | d0;
    const u128 s = ((static_cast<u128>(c1) << 64) | c0) + d;
    c2 += d2 + (s < d);
    c0 = static_cast<limb>(s);
    c1 = static_cast<limb>(s >> 64);
    if (k < N) {
#pragma GCC unroll 64
      for (size_t i = 0; i < k; ++i) acc_mul(c0, c1, c2, u[i], m[k - i]);
      const limb uk = c0 * minv;
      u[k] = uk;
      acc_mul(c0, c1, c2, uk, m[0]);
    } else {
#pragma GCC unroll 64
      for (size_t i = k - N + 1; i < N; ++i) acc_mul(c0, c1, c2, u[i], m[k - i]);
      out[k - N] = c0;
    }
    c0 = c1;
    c1 = c2;
    c2 = 0;
  }
  out[N - 1] = c0;
  final_subtract<N>(r, out, c1, m);
}

// Montgomery context for one odd modulus of n limbs.
class Mont {
 public:
  Mont(const limb* m, size_t n) : m_m(m, m + n), m_n(n), m_t(2 * n + 2, 0) {
    // -m^-1 mod 2^64 by Newton's iteration from a 4-bit start value.
    limb m0 = m[0];
    limb x = m0 + (((m0 + 2) & 4) << 1);
    for (int i = 0; i < 4; ++i) x *= 2 - m0 * x;
    m_minv = 0 - x;
  }
  size_t n() const { return m_n; }
  const limb* modulus() const { return m_m.data(); }
  void mul(limb* r, const limb* a, const limb* b) {
    if (m_adx && crypto::detail::cpu::use_mulx_adx()) {
      crypto::bn::adx::mont_mul(r, a, b, m_m.data(), m_n, m_minv, m_t.data());
      return;
    }
    switch (m_n) {
      case 16: mont_mul_ps<16>(r, a, b, m_m.data(), m_minv, m_t.data()); break;
      case 24: mont_mul_cios2<24>(r, a, b, m_m.data(), 24, m_minv, m_t.data()); break;
      case 32: mont_mul_ps<32>(r, a, b, m_m.data(), m_minv, m_t.data()); break;
      case 48: mont_mul_cios2<48>(r, a, b, m_m.data(), 48, m_minv, m_t.data()); break;
      case 64: mont_mul_cios2<64>(r, a, b, m_m.data(), 64, m_minv, m_t.data()); break;
      default:
        if (m_n % 2 == 0) {
          mont_mul_cios2<0>(r, a, b, m_m.data(), m_n, m_minv, m_t.data());
        } else {
          mont_mul_cios<0>(r, a, b, m_m.data(), m_n, m_minv, m_t.data());
        }
        break;
    }
  }
  // Squares compute each cross product once (fully unrolled for 16 limbs,
  // from 24 limbs on in general); other sizes take the product path.
  void sqr(limb* r, const limb* a) {
    if (m_adx && crypto::detail::cpu::use_mulx_adx()) {
      crypto::bn::adx::mont_sqr(r, a, m_m.data(), m_n, m_minv, m_t.data());
      return;
    }
    switch (m_n) {
      case 16: mont_sqr_ps<16>(r, a, m_m.data(), m_minv, m_t.data()); break;
      case 32: mont_sqr_ps<32>(r, a, m_m.data(), m_minv, m_t.data()); break;
      case 64: mont_sqr_sos2<64>(r, a, m_m.data(), 64, m_minv, m_t.data()); break;
      default:
        if (m_n >= 24 && m_n % 2 == 0) {
          mont_sqr_sos2<0>(r, a, m_m.data(), m_n, m_minv, m_t.data());
        } else {
          mul(r, a, a);
        }
        break;
    }
  }
  // r = a * R^-1 (leaves the Montgomery domain).
  void reduce(limb* r, const limb* a) {
    Limbs one(m_n, 0);
    one[0] = 1;
    mul(r, a, one.data());
  }

 private:
  Limbs m_m;
  size_t m_n;
  Limbs m_t;
  limb m_minv = 0;
  bool m_adx = crypto::bn::adx::supports(m_n);  // a size with a mulx/adx routine
};

// Copies the magnitude of X into exactly n limbs (X must fit).
Limbs limbs_of(const zrbn_t* X, size_t n) {
  Limbs v(n, 0);
  size_t u = static_cast<size_t>(used_limbs(X));
  if (u > n) u = n;
  if (u) std::memcpy(v.data(), X->p, u * sizeof(limb));
  return v;
}

// Compares two magnitudes of the same limb count.
int cmp_limbs(const Limbs& x, const Limbs& y) {
  for (size_t i = x.size(); i-- > 0;) {
    if (x[i] != y[i]) return x[i] > y[i] ? 1 : -1;
  }
  return 0;
}

int32_t store(zrbn_t* X, const Limbs& v) {
  size_t n = v.size();
  while (n > 0 && v[n - 1] == 0) --n;
  if (zrbn_grow(X, static_cast<int32_t>(n == 0 ? 1 : n)) != 0) return ZRBN_ERR_ALLOC;
  std::memset(X->p, 0, static_cast<size_t>(X->n) * sizeof(limb));
  if (n) std::memcpy(X->p, v.data(), n * sizeof(limb));
  X->s = 1;
  return 0;
}

// R^2 mod N as n limbs, from the cache when it holds limbs; fills an empty
// cache.
int32_t r_squared(const zrbn_t* N, size_t n, zrbn_t* RR, Limbs* out) {
  if (RR != nullptr && RR->p != nullptr && RR->n > 0) {
    *out = limbs_of(RR, n);
    return 0;
  }
  zrbn_t T, R2;
  zrbn_init(&T, &R2, nullptr);
  crypto::bn::ReleaseOnExit release_temporaries(&T, &R2);
  int32_t rc = zrbn_lset(&T, 1);
  if (rc == 0) rc = zrbn_shift_l(&T, static_cast<int32_t>(128 * n));
  if (rc == 0) rc = zrbn_mod_zrbn(&R2, &T, N);
  if (rc == 0) {
    *out = limbs_of(&R2, n);
    if (RR != nullptr) {
      zrbn_swap(RR, &R2);
      RR->s = 1;
    }
  }
  zrbn_free(&T, &R2, nullptr);
  return rc;
}

// Base A reduced into 0..N-1 as n limbs.
int32_t reduced_base(const zrbn_t* A, const zrbn_t* N, size_t n, Limbs* out) {
  if (A->s >= 0 && zrbn_cmp_abs(A, N) < 0) {
    *out = limbs_of(A, n);
    return 0;
  }
  zrbn_t T;
  zrbn_init(&T, nullptr);
  crypto::bn::ReleaseOnExit release_temporaries(&T);
  int32_t rc = zrbn_mod_zrbn(&T, A, N);
  if (rc == 0) *out = limbs_of(&T, n);
  zrbn_free(&T, nullptr);
  return rc;
}

int32_t check_modulus(const zrbn_t* N) {
  if (N->s < 0 || used_limbs(N) == 0 || (N->p[0] & 1) == 0) return ZRBN_ERR_BAD_INPUT;
  return 0;
}

}  // namespace

namespace crypto::bn {

namespace {

// One constant-time exponentiation in progress: the Montgomery context, the
// table of A^0..A^31 in Montgomery form, the exponent and the accumulator.
class CtExp {
 public:
  static constexpr int kWindow = 5;
  static constexpr size_t kEntries = size_t{1} << kWindow;

  CtExp(const zrbn_t* N, size_t n)
      : m_mont(N->p, n), m_n(n), m_table(kEntries * n, 0), m_acc(n, 0), m_pick(n, 0) {}

  int32_t setup(const zrbn_t* A, const zrbn_t* E, const zrbn_t* N, zrbn_t* RR) {
    Limbs rr;
    int32_t rc = r_squared(N, m_n, RR, &rr);
    if (rc != 0) return rc;
    Limbs base = limbs_of(A, m_n);
    Limbs one(m_n, 0);
    one[0] = 1;
    m_mont.mul(m_table.data(), rr.data(), one.data());         // R mod N
    m_mont.mul(m_table.data() + m_n, base.data(), rr.data());  // A * R mod N
    for (size_t i = 2; i < kEntries; ++i) {
      m_mont.mul(m_table.data() + i * m_n, m_table.data() + (i - 1) * m_n, m_table.data() + m_n);
    }
    m_e = limbs_of(E, m_n);
    return 0;
  }

  size_t bits() const { return 64 * m_n; }

  // The table entry of the window of `width` exponent bits from bit lo,
  // read by scanning every entry under a mask.
  void lookup(size_t lo, int width) {
    limb idx = 0;
    for (int b = width - 1; b >= 0; --b) {
      size_t k = lo + static_cast<size_t>(b);
      idx = (idx << 1) | ((m_e[k / 64] >> (k % 64)) & 1);
    }
    switch (m_n) {
      case 16: scan<16>(idx); break;
      case 32: scan<32>(idx); break;
      default: scan<0>(idx); break;
    }
  }

  template <size_t NF>
  __attribute__((optimize("tree-vectorize"))) void scan(limb idx) {
    const size_t n = NF ? NF : m_n;
    limb* __restrict pick = m_pick.data();
    const limb* __restrict table = m_table.data();
    limb masks[kEntries];
    for (size_t i = 0; i < kEntries; ++i) {
      limb d = static_cast<limb>(i) ^ idx;
      masks[i] = mask_of((~d & (d - 1)) >> 63);  // all ones when i == idx
    }
    if constexpr (NF % 4 == 0 && NF != 0) {
      // Four limbs of every entry at a time, gathered in registers.
      for (size_t j = 0; j < NF; j += 4) {
        limb a0 = 0, a1 = 0, a2 = 0, a3 = 0;
#pragma GCC unroll 4
        for (size_t i = 0; i < kEntries; ++i) {
          const limb* row = table + i * NF + j;
          const limb m = masks[i];
          a0 |= row[0] & m;
          a1 |= row[1] & m;
          a2 |= row[2] & m;
          a3 |= row[3] & m;
        }
        pick[j] = a0;
        pick[j + 1] = a1;
        pick[j + 2] = a2;
        pick[j + 3] = a3;
      }
    } else {
      std::memset(pick, 0, n * sizeof(limb));
      for (size_t i = 0; i < kEntries; ++i) {
        const limb m = masks[i];
        const limb* __restrict row = table + i * n;
#pragma GCC ivdep
        for (size_t j = 0; j < n; ++j) pick[j] |= row[j] & m;
      }
    }
  }

  void start() { m_acc = m_pick; }
  void square() { m_mont.sqr(m_acc.data(), m_acc.data()); }
  void multiply() { m_mont.mul(m_acc.data(), m_acc.data(), m_pick.data()); }
  int32_t finish(zrbn_t* X) {
    m_mont.reduce(m_acc.data(), m_acc.data());
    return store(X, m_acc);
  }

 private:
  Mont m_mont;
  size_t m_n;
  Limbs m_table, m_acc, m_pick, m_e;
};

int32_t check_ct_args(const zrbn_t* A, const zrbn_t* E, const zrbn_t* N) {
  if (check_modulus(N) != 0 || E->s < 0 || A->s < 0) return ZRBN_ERR_BAD_INPUT;
  if (used_limbs(E) > used_limbs(N) || zrbn_cmp_abs(A, N) >= 0) return ZRBN_ERR_BAD_INPUT;
  return 0;
}

// x = 2x mod m for x below m, the subtraction chosen by a mask.
void double_mod(limb* x, const limb* m, size_t n, limb* t) {
  const limb top = x[n - 1] >> 63;
  for (size_t j = n - 1; j > 0; --j) x[j] = (x[j] << 1) | (x[j - 1] >> 63);
  x[0] <<= 1;
  const limb borrow = crypto::bn::sub_n(t, x, m, n);
  const limb keep = mask_of(top | (borrow ^ 1));  // 2x >= m: take 2x - m
  for (size_t j = 0; j < n; ++j) x[j] = (t[j] & keep) | (x[j] & ~keep);
}

// The operands of one exponentiation on the IFMA path: 2^1040 mod N and
// A * 2^1040 mod N, made in the 64-bit Montgomery form (R = 2^1024) and
// moved up by 16 doublings.
struct IfmaOperands {
  Limbs one, base, e, out;

  int32_t setup(const zrbn_t* A, const zrbn_t* E, const zrbn_t* N, zrbn_t* RR) {
    constexpr size_t n = ifma::kLimbs;
    Limbs rr;
    int32_t rc = r_squared(N, n, RR, &rr);
    if (rc != 0) return rc;
    Mont mont(N->p, n);
    Limbs unit(n, 0), t(n, 0);
    unit[0] = 1;
    one.assign(n, 0);
    base = limbs_of(A, n);
    mont.mul(one.data(), rr.data(), unit.data());
    mont.mul(base.data(), base.data(), rr.data());
    for (int i = 0; i < 16; ++i) {
      double_mod(one.data(), N->p, n, t.data());
      double_mod(base.data(), N->p, n, t.data());
    }
    e = limbs_of(E, n);
    out.assign(n, 0);
    return 0;
  }
  ifma::Job job(const zrbn_t* N) { return {N->p, one.data(), base.data(), e.data(), out.data()}; }
};

bool ifma_serves(const zrbn_t* N) {
  return static_cast<size_t>(used_limbs(N)) == ifma::kLimbs && crypto::detail::cpu::use_avx512_ifma();
}

}  // namespace

int32_t exp_mod_consttime(zrbn_t* X, const zrbn_t* A, const zrbn_t* E, const zrbn_t* N,
                          zrbn_t* RR) {
  if (check_ct_args(A, E, N) != 0) return ZRBN_ERR_BAD_INPUT;
  if (ifma_serves(N)) {
    return guarded([&]() -> int32_t {
      IfmaOperands x;
      int32_t rc = x.setup(A, E, N, RR);
      if (rc != 0) return rc;
      const ifma::Job job = x.job(N);
      ifma::exp_1024(&job, 1);
      return store(X, x.out);
    });
  }
  return guarded([&]() -> int32_t {
    CtExp x(N, static_cast<size_t>(used_limbs(N)));
    int32_t rc = x.setup(A, E, N, RR);
    if (rc != 0) return rc;
    const size_t bits = x.bits();
    const size_t top = bits % CtExp::kWindow == 0 ? CtExp::kWindow : bits % CtExp::kWindow;
    size_t pos = bits - top;
    x.lookup(pos, static_cast<int>(top));
    x.start();
    while (pos > 0) {
      pos -= CtExp::kWindow;
      for (int i = 0; i < CtExp::kWindow; ++i) x.square();
      x.lookup(pos, CtExp::kWindow);
      x.multiply();
    }
    return x.finish(X);
  });
}

int32_t exp_mod_consttime2(zrbn_t* X1, const zrbn_t* A1, const zrbn_t* E1, const zrbn_t* N1,
                           zrbn_t* RR1, zrbn_t* X2, const zrbn_t* A2, const zrbn_t* E2,
                           const zrbn_t* N2, zrbn_t* RR2) {
  if (check_ct_args(A1, E1, N1) != 0 || check_ct_args(A2, E2, N2) != 0) return ZRBN_ERR_BAD_INPUT;
  if (!ifma_serves(N1) || !ifma_serves(N2)) {
    int32_t rc = exp_mod_consttime(X1, A1, E1, N1, RR1);
    return rc != 0 ? rc : exp_mod_consttime(X2, A2, E2, N2, RR2);
  }
  return guarded([&]() -> int32_t {
    IfmaOperands x1, x2;
    int32_t rc = x1.setup(A1, E1, N1, RR1);
    if (rc == 0) rc = x2.setup(A2, E2, N2, RR2);
    if (rc != 0) return rc;
    const ifma::Job jobs[2] = {x1.job(N1), x2.job(N2)};
    ifma::exp_1024(jobs, 2);
    rc = store(X1, x1.out);
    return rc != 0 ? rc : store(X2, x2.out);
  });
}

}  // namespace crypto::bn

extern "C" {

MORV_EXPORT int32_t zrbn_exp_mod(zrbn_t* X, const zrbn_t* A, const zrbn_t* E, const zrbn_t* N,
                                 zrbn_t* RR) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (check_modulus(N) != 0 || E->s < 0) return ZRBN_ERR_BAD_INPUT;
    const size_t n = static_cast<size_t>(used_limbs(N));
    Mont mont(N->p, n);
    Limbs rr, base;
    int32_t rc = r_squared(N, n, RR, &rr);
    if (rc == 0) rc = reduced_base(A, N, n, &base);
    if (rc != 0) return rc;
    int32_t ebits = zrbn_msb(E);
    int wsize = ebits > 671 ? 6 : ebits > 239 ? 5 : ebits > 79 ? 4 : ebits > 23 ? 3 : 1;
    std::vector<Limbs> W(size_t{1} << wsize);
    W[1].assign(n, 0);
    mont.mul(W[1].data(), base.data(), rr.data());
    if (wsize == 1 && ebits > 1) {
      // Short (public) exponents: square and multiply bit by bit from the
      // top; a last multiplication takes the base as it is, which leaves
      // the Montgomery domain in the same step.
      Limbs x = W[1];
      bool reduced = false;
      for (int32_t bit = ebits - 2; bit >= 0; --bit) {
        mont.sqr(x.data(), x.data());
        if (((E->p[bit / 64] >> (bit % 64)) & 1) == 0) continue;
        if (bit == 0) {
          mont.mul(x.data(), x.data(), base.data());
          reduced = true;
        } else {
          mont.mul(x.data(), x.data(), W[1].data());
        }
      }
      if (!reduced) mont.reduce(x.data(), x.data());
      return store(X, x);
    }
    // X starts as the Montgomery one; while it is one, squaring it is
    // skipped and multiplying it is a copy (public exponents only).
    Limbs x(n, 0);
    bool x_is_one = true;
    auto square = [&] {
      if (!x_is_one) mont.sqr(x.data(), x.data());
    };
    auto multiply = [&](const Limbs& w) {
      if (x_is_one) {
        x = w;
        x_is_one = false;
      } else {
        mont.mul(x.data(), x.data(), w.data());
      }
    };
    if (wsize > 1) {
      size_t j = size_t{1} << (wsize - 1);
      W[j] = W[1];
      for (int i = 0; i < wsize - 1; ++i) mont.sqr(W[j].data(), W[j].data());
      for (size_t i = j + 1; i < (size_t{1} << wsize); ++i) {
        W[i].assign(n, 0);
        mont.mul(W[i].data(), W[i - 1].data(), W[1].data());
      }
    }
    int32_t nblimbs = used_limbs(E);
    int bufsize = 0, nbits = 0, state = 0;
    size_t wbits = 0;
    while (true) {
      if (bufsize == 0) {
        if (nblimbs == 0) break;
        --nblimbs;
        bufsize = 64;
      }
      --bufsize;
      limb ei = (E->p[nblimbs] >> bufsize) & 1;
      if (ei == 0 && state == 0) continue;
      if (ei == 0 && state == 1) {
        square();
        continue;
      }
      state = 2;
      ++nbits;
      wbits |= static_cast<size_t>(ei) << (wsize - nbits);
      if (nbits == wsize) {
        for (int i = 0; i < wsize; ++i) square();
        multiply(W[wbits]);
        state = 1;
        nbits = 0;
        wbits = 0;
      }
    }
    for (int i = 0; i < nbits; ++i) {
      square();
      wbits <<= 1;
      if (wbits & (size_t{1} << wsize)) multiply(W[1]);
    }
    if (x_is_one) {  // E = 0: R mod N
      Limbs one(n, 0);
      one[0] = 1;
      mont.mul(x.data(), rr.data(), one.data());
    }
    mont.reduce(x.data(), x.data());
    return store(X, x);
  

  });
}

MORV_EXPORT int32_t zrbn_gcd(zrbn_t* G, const zrbn_t* A, const zrbn_t* B) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    zrbn_t TA, TB;
    zrbn_init(&TA, &TB, nullptr);
    crypto::bn::ReleaseOnExit release_temporaries(&TA, &TB);
    int32_t rc = zrbn_copy(&TA, A);
    if (rc == 0) rc = zrbn_copy(&TB, B);
    if (rc == 0) {
      TA.s = TB.s = 1;
      // gcd(a, 0) = |a|: the binary method below needs both non-zero.
      if (used_limbs(&TB) == 0) {
        rc = zrbn_copy(G, &TA);
      } else if (used_limbs(&TA) == 0) {
        rc = zrbn_copy(G, &TB);
      } else {
        int32_t lz = zrbn_lsb(&TA), lzt = zrbn_lsb(&TB);
        if (lzt < lz) lz = lzt;
        rc = zrbn_shift_r(&TA, lz);
        if (rc == 0) rc = zrbn_shift_r(&TB, lz);
        while (rc == 0 && used_limbs(&TA) != 0) {
          rc = zrbn_shift_r(&TA, zrbn_lsb(&TA));
          if (rc == 0) rc = zrbn_shift_r(&TB, zrbn_lsb(&TB));
          if (rc != 0) break;
          if (zrbn_cmp_zrbn(&TA, &TB) >= 0) {
            rc = zrbn_sub_abs(&TA, &TA, &TB);
            if (rc == 0) rc = zrbn_shift_r(&TA, 1);
          } else {
            rc = zrbn_sub_abs(&TB, &TB, &TA);
            if (rc == 0) rc = zrbn_shift_r(&TB, 1);
          }
        }
        if (rc == 0) rc = zrbn_shift_l(&TB, lz);
        if (rc == 0) rc = zrbn_copy(G, &TB);
      }
    }
    zrbn_free(&TA, &TB, nullptr);
    return rc;
  });
}

}  // extern "C"

namespace {

// Inverse modulo an odd N by the binary extended Euclidean method on
// fixed-size limb arrays (a in 1..N-1). False when gcd(a, N) is not 1.
bool inverse_odd(const Limbs& a_in, const Limbs& m, Limbs* out) {
  const size_t n = m.size();
  Limbs u = a_in, v = m, x1(n + 1, 0), x2(n + 1, 0);
  x1[0] = 1;
  auto is_one = [](const Limbs& z) {
    if (z[0] != 1) return false;
    for (size_t i = 1; i < z.size(); ++i) {
      if (z[i] != 0) return false;
    }
    return true;
  };
  auto is_zero = [](const Limbs& z) {
    for (limb w : z) {
      if (w != 0) return false;
    }
    return true;
  };
  auto shift1 = [](Limbs& z, size_t len) {
    for (size_t i = 0; i + 1 < len; ++i) z[i] = (z[i] >> 1) | (z[i + 1] << 63);
    z[len - 1] >>= 1;
  };
  // z = z / 2 mod m (z < m): (z + m) / 2 when z is odd.
  auto half = [&](Limbs& z) {
    if (z[0] & 1) z[n] = crypto::bn::add_n(z.data(), z.data(), m.data(), n);
    shift1(z, n + 1);
  };
  // z = z - w mod m (both below m).
  auto sub_mod = [&](Limbs& z, const Limbs& w) {
    if (crypto::bn::sub_n(z.data(), z.data(), w.data(), n)) crypto::bn::add_n(z.data(), z.data(), m.data(), n);
  };
  while (!is_one(u) && !is_one(v)) {
    if (is_zero(u) || is_zero(v)) return false;
    while ((u[0] & 1) == 0) {
      shift1(u, n);
      half(x1);
    }
    while ((v[0] & 1) == 0) {
      shift1(v, n);
      half(x2);
    }
    if (cmp_limbs(u, v) >= 0) {
      crypto::bn::sub_n(u.data(), u.data(), v.data(), n);
      sub_mod(x1, x2);
    } else {
      crypto::bn::sub_n(v.data(), v.data(), u.data(), n);
      sub_mod(x2, x1);
    }
  }
  Limbs& x = is_one(u) ? x1 : x2;
  x.resize(n);
  *out = x;
  return true;
}

}  // namespace

extern "C" {

MORV_EXPORT int32_t zrbn_inv_mod(zrbn_t* X, const zrbn_t* A, const zrbn_t* N) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (zrbn_cmp_int(N, 1) <= 0) return ZRBN_ERR_BAD_INPUT;
    if (N->p[0] & 1) {
      // An odd modulus (RSA primes and moduli): the same unique inverse by a
      // method on fixed-size arrays, without the temporaries below.
      const size_t n = static_cast<size_t>(used_limbs(N));
      zrbn_t R;
      zrbn_init(&R, nullptr);
      crypto::bn::ReleaseOnExit release_temporaries(&R);
      int32_t rc = zrbn_mod_zrbn(&R, A, N);
      Limbs a = rc == 0 ? limbs_of(&R, n) : Limbs();
      zrbn_free(&R, nullptr);
      if (rc != 0) return rc;
      Limbs x;
      if (!inverse_odd(a, limbs_of(N, n), &x)) return ZRBN_ERR_NOT_ACCEPTABLE;
      return store(X, x);
    

    }
    zrbn_t G, TA, TU, U1, U2, TB, TV, V1, V2;
    zrbn_init(&G, &TA, &TU, &U1, &U2, &TB, &TV, &V1, &V2, nullptr);
    crypto::bn::ReleaseOnExit release_temporaries(&G, &TA, &TU, &U1, &U2, &TB, &TV, &V1, &V2);
    int32_t rc = zrbn_gcd(&G, A, N);
    if (rc == 0 && zrbn_cmp_int(&G, 1) != 0) rc = ZRBN_ERR_NOT_ACCEPTABLE;
    if (rc == 0) rc = zrbn_mod_zrbn(&TA, A, N);
    if (rc == 0) rc = zrbn_copy(&TU, &TA);
    if (rc == 0) rc = zrbn_copy(&TB, N);
    if (rc == 0) rc = zrbn_copy(&TV, N);
    if (rc == 0) rc = zrbn_lset(&U1, 1);
    if (rc == 0) rc = zrbn_lset(&U2, 0);
    if (rc == 0) rc = zrbn_lset(&V1, 0);
    if (rc == 0) rc = zrbn_lset(&V2, 1);
    auto odd = [](const zrbn_t* Z) { return Z->n > 0 && (Z->p[0] & 1) != 0; };
    while (rc == 0) {
      while (rc == 0 && !odd(&TU)) {
        rc = zrbn_shift_r(&TU, 1);
        if (rc == 0 && (odd(&U1) || odd(&U2))) {
          rc = zrbn_add_zrbn(&U1, &U1, &TB);
          if (rc == 0) rc = zrbn_sub_zrbn(&U2, &U2, &TA);
        }
        if (rc == 0) rc = zrbn_shift_r(&U1, 1);
        if (rc == 0) rc = zrbn_shift_r(&U2, 1);
      }
      while (rc == 0 && !odd(&TV)) {
        rc = zrbn_shift_r(&TV, 1);
        if (rc == 0 && (odd(&V1) || odd(&V2))) {
          rc = zrbn_add_zrbn(&V1, &V1, &TB);
          if (rc == 0) rc = zrbn_sub_zrbn(&V2, &V2, &TA);
        }
        if (rc == 0) rc = zrbn_shift_r(&V1, 1);
        if (rc == 0) rc = zrbn_shift_r(&V2, 1);
      }
      if (rc != 0) break;
      if (zrbn_cmp_zrbn(&TU, &TV) >= 0) {
        rc = zrbn_sub_zrbn(&TU, &TU, &TV);
        if (rc == 0) rc = zrbn_sub_zrbn(&U1, &U1, &V1);
        if (rc == 0) rc = zrbn_sub_zrbn(&U2, &U2, &V2);
      } else {
        rc = zrbn_sub_zrbn(&TV, &TV, &TU);
        if (rc == 0) rc = zrbn_sub_zrbn(&V1, &V1, &U1);
        if (rc == 0) rc = zrbn_sub_zrbn(&V2, &V2, &U2);
      }
      if (rc == 0 && zrbn_cmp_int(&TU, 0) == 0) break;
    }
    while (rc == 0 && zrbn_cmp_int(&V1, 0) < 0) rc = zrbn_add_zrbn(&V1, &V1, N);
    while (rc == 0 && zrbn_cmp_zrbn(&V1, N) >= 0) rc = zrbn_sub_zrbn(&V1, &V1, N);
    if (rc == 0) rc = zrbn_copy(X, &V1);
    zrbn_free(&G, &TA, &TU, &U1, &U2, &TB, &TV, &V1, &V2, nullptr);
    return rc;
  });
}

MORV_EXPORT int32_t zrbn_fill_random(zrbn_t* X, int32_t nblimbs, zrbn_rng_fn f_rng, void* p_rng) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (f_rng == nullptr || nblimbs < 0) return ZRBN_ERR_BAD_INPUT;
    if (zrbn_grow(X, nblimbs) != 0) return ZRBN_ERR_ALLOC;
    if (X->n == 0) return 0;
    std::memset(X->p, 0, static_cast<size_t>(X->n) * sizeof(limb));
    auto* bytes = reinterpret_cast<unsigned char*>(X->p);
    for (size_t i = 0; i < static_cast<size_t>(X->n) * sizeof(limb); ++i) {
      bytes[i] = static_cast<unsigned char>(f_rng(p_rng));
    }
    X->s = 1;
    return 0;
  });
}

MORV_EXPORT int32_t zrbn_fill_drbg_random(zrbn_t* X, int32_t nblimbs) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (nblimbs < 0) return ZRBN_ERR_BAD_INPUT;
    if (zrbn_grow(X, nblimbs) != 0) return ZRBN_ERR_ALLOC;
    if (X->n == 0) return 0;
    std::memset(X->p, 0, static_cast<size_t>(X->n) * sizeof(limb));
    if (_ZRCrypt_DRBG_GenRandom(reinterpret_cast<unsigned char*>(X->p),
                                X->n * static_cast<int32_t>(sizeof(limb))) != 0) {
      return ZRBN_ERR_DRBG;
    }
    X->s = 1;
    return 0;
  });
}

}  // extern "C"

// ---- Primes ---------------------------------------------------------------

namespace {

// The odd primes from 3 to 997 (trial division of zrbn_is_prime).
const int32_t kSmallPrimes[] = {
    3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,
    71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157,
    163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251, 257,
    263, 269, 271, 277, 281, 283, 293, 307, 311, 313, 317, 331, 337, 347, 349, 353, 359, 367,
    373, 379, 383, 389, 397, 401, 409, 419, 421, 431, 433, 439, 443, 449, 457, 461, 463, 467,
    479, 487, 491, 499, 503, 509, 521, 523, 541, 547, 557, 563, 569, 571, 577, 587, 593, 599,
    601, 607, 613, 617, 619, 631, 641, 643, 647, 653, 659, 661, 673, 677, 683, 691, 701, 709,
    719, 727, 733, 739, 743, 751, 757, 761, 769, 773, 787, 797, 809, 811, 821, 823, 827, 829,
    839, 853, 857, 859, 863, 877, 881, 883, 887, 907, 911, 919, 929, 937, 941, 947, 953, 967,
    971, 977, 983, 991, 997, -103};

// Odd primes below 2^13 for the sieve of the prime search.
const std::vector<uint32_t>& sieve_primes() {
  static const std::vector<uint32_t> primes = [] {
    constexpr uint32_t kLimit = 8192;
    std::vector<bool> composite(kLimit, false);
    std::vector<uint32_t> out;
    for (uint32_t i = 3; i < kLimit; i += 2) {
      if (composite[i]) continue;
      out.push_back(i);
      for (uint32_t j = i * i; j < kLimit; j += 2 * i) composite[j] = true;
    }
    return out;
  }();
  return primes;
}

// Miller-Rabin rounds for a number tested by zrbn_is_prime, by its size.
int primality_test_rounds(int32_t bits) {
  return bits >= 1300 ? 2 : bits >= 850 ? 3 : bits >= 650 ? 4 : bits >= 350 ? 8
         : bits >= 250 ? 12 : bits >= 150 ? 18 : 27;
}

// Miller-Rabin rounds for a candidate of the prime search (random, sieved)
// of the given size: an error probability of at most 2^-100.
// - 1024 bits and more: FIPS 186-5, Appendix B.3, Table B.1 (minimum rounds
//   of M-R testing for the primes p and q of RSA): 5 rounds for p and q of
//   1024 bits, 4 for 1536 and 2048 bits.
// - 256 to 1023 bits, below the table: the smallest t for which the bound of
//   Damgard, Landrock and Pomerance on a random k-bit candidate passing t
//   rounds, k^(3/2) 2^t t^(-1/2) 4^(2 - sqrt(t k)) (3 <= t <= k/9), is at
//   most 2^-100 at the lower end of each range.
// - Below 256 bits that bound does not reach 2^-100: 50 rounds, as 4^-50 =
//   2^-100 holds for every odd composite.
int prime_search_rounds(int32_t bits) {
  return bits >= 1536 ? 4 : bits >= 768 ? 5 : bits >= 640 ? 6 : bits >= 512 ? 8
         : bits >= 384 ? 11 : bits >= 256 ? 17 : 50;
}

// Miller-Rabin rounds on |X| (odd, above the trial-division primes).
int32_t miller_rabin(const zrbn_t* X, int rounds) {
  zrbn_t XX, W, R, A, T, RR;
  zrbn_init(&XX, &W, &R, &A, &T, &RR, nullptr);
  crypto::bn::ReleaseOnExit release_temporaries(&XX, &W, &R, &A, &T, &RR);
  int32_t rc = zrbn_copy(&XX, X);
  XX.s = 1;
  if (rc == 0) rc = zrbn_sub_int(&W, &XX, 1);
  int32_t s = zrbn_lsb(&W);
  if (rc == 0) rc = zrbn_copy(&R, &W);
  if (rc == 0) rc = zrbn_shift_r(&R, s);
  for (int i = 0; rc == 0 && i < rounds; ++i) {
    rc = zrbn_fill_drbg_random(&A, used_limbs(&XX));
    if (rc != 0) break;
    if (zrbn_cmp_zrbn(&A, &W) >= 0) {
      rc = zrbn_shift_r(&A, zrbn_msb(&A) - zrbn_msb(&W) + 1);
      if (rc != 0) break;
    }
    A.p[0] |= 3;
    rc = zrbn_exp_mod(&A, &A, &R, &XX, &RR);
    if (rc != 0) break;
    if (zrbn_cmp_zrbn(&A, &W) == 0 || zrbn_cmp_int(&A, 1) == 0) continue;
    for (int32_t j = 1; j < s && zrbn_cmp_zrbn(&A, &W) != 0; ++j) {
      rc = zrbn_mul_zrbn(&T, &A, &A);
      if (rc == 0) rc = zrbn_mod_zrbn(&A, &T, &XX);
      if (rc != 0) break;
      if (zrbn_cmp_int(&A, 1) == 0) {
        rc = ZRBN_ERR_NOT_ACCEPTABLE;
        break;
      }
    }
    if (rc == 0 && zrbn_cmp_zrbn(&A, &W) != 0) rc = ZRBN_ERR_NOT_ACCEPTABLE;
  }
  zrbn_free(&XX, &W, &R, &A, &T, &RR, nullptr);
  return rc;
}

// Random start value of exactly nbits bits, congruent to 3 mod 4; with top2
// also bit nbits - 2 set.
int32_t random_start(zrbn_t* X, int32_t nbits, bool top2) {
  int32_t rc = zrbn_fill_drbg_random(X, (nbits + 63) / 64);
  if (rc != 0) return rc;
  int32_t k = zrbn_msb(X);
  if (k == 0) {
    rc = zrbn_lset(X, 1);
    k = 1;
  }
  if (rc == 0 && k < nbits) rc = zrbn_shift_l(X, nbits - k);
  if (rc == 0 && k > nbits) rc = zrbn_shift_r(X, k - nbits);
  if (rc != 0) return rc;
  if (top2 && nbits >= 2) X->p[(nbits - 2) / 64] |= limb{1} << ((nbits - 2) % 64);
  X->p[0] |= 3;
  return 0;
}

// Search upwards from a random start in steps of 2, sieving each window of
// candidates with the small primes before the Miller-Rabin rounds.
int32_t sieved_search(zrbn_t* X, int32_t nbits, bool top2) {
  const auto& primes = sieve_primes();
  constexpr uint32_t kWindow = 4096;
  int32_t rc = random_start(X, nbits, top2);
  // The residues fix the window's start (and so the prime found from it),
  // the marks most of it: both are wiped when released.
  crypto::SecureVector<uint32_t> residue(primes.size());
  crypto::SecureVector<unsigned char> marked(kWindow);
  zrbn_t C;
  zrbn_init(&C, nullptr);
  crypto::bn::ReleaseOnExit release_temporaries(&C);
  while (rc == 0) {
    for (size_t i = 0; i < primes.size(); ++i) {
      limb r = 0;
      zrbn_mod_int(&r, X, static_cast<int32_t>(primes[i]));
      residue[i] = static_cast<uint32_t>(r);
    }
    std::fill(marked.begin(), marked.end(), 0);
    for (size_t i = 0; i < primes.size(); ++i) {
      uint32_t p = primes[i];
      // X + 2k = 0 (mod p)  <=>  k = -r * 2^-1 (mod p)
      uint64_t k = (static_cast<uint64_t>(p - residue[i]) % p) * ((p + 1) / 2) % p;
      for (; k < kWindow; k += p) marked[k] = 1;
    }
    bool found = false;
    for (uint32_t k = 0; k < kWindow && rc == 0; ++k) {
      if (marked[k]) continue;
      rc = zrbn_add_int(&C, X, static_cast<int32_t>(2 * k));
      if (rc != 0) break;
      if (zrbn_msb(&C) != nbits) break;  // ran past the size: start again
      int32_t t = miller_rabin(&C, prime_search_rounds(nbits));
      if (t == 0) {
        rc = zrbn_copy(X, &C);
        found = true;
        break;
      }
      if (t != ZRBN_ERR_NOT_ACCEPTABLE) rc = t;
    }
    if (rc != 0 || found) break;
    if (zrbn_msb(&C) != nbits) {
      rc = random_start(X, nbits, top2);
    } else {
      rc = zrbn_add_int(X, X, static_cast<int32_t>(2 * kWindow));
      if (rc == 0 && zrbn_msb(X) != nbits) rc = random_start(X, nbits, top2);
    }
  }
  zrbn_free(&C, nullptr);
  return rc;
}

}  // namespace

extern "C" {

MORV_EXPORT int32_t zrbn_is_prime(const zrbn_t* X) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    int32_t n = used_limbs(X);
    if (n == 0 || (n == 1 && X->p[0] == 1)) return ZRBN_ERR_NOT_ACCEPTABLE;
    if (n == 1 && X->p[0] == 2) return 0;
    if ((X->p[0] & 1) == 0) return ZRBN_ERR_NOT_ACCEPTABLE;
    for (int i = 0; kSmallPrimes[i] > 0; ++i) {
      if (n == 1 && X->p[0] <= static_cast<limb>(kSmallPrimes[i])) return 0;
      limb r = 0;
      int32_t rc = zrbn_mod_int(&r, X, kSmallPrimes[i]);
      if (rc != 0) return rc;
      // zrbn_mod_int folds negative values; divisibility does not depend on it.
      if (r == 0) return ZRBN_ERR_NOT_ACCEPTABLE;
    }
    return miller_rabin(X, primality_test_rounds(zrbn_msb(X)));
  });
}

MORV_EXPORT int32_t zrbn_gen_prime(zrbn_t* X, int32_t nbits, int32_t dh_flag) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (nbits < 3) return ZRBN_ERR_BAD_INPUT;
    if (!dh_flag && nbits >= 64) {
      try {
        return sieved_search(X, nbits, false);
      } catch (...) {
        return ZRBN_ERR_ALLOC;
      }
    }
    int32_t rc = random_start(X, nbits, false);
    if (rc != 0) return rc;
    if (!dh_flag) {
      while ((rc = zrbn_is_prime(X)) == ZRBN_ERR_NOT_ACCEPTABLE) {
        rc = zrbn_add_int(X, X, 2);
        if (rc != 0) return rc;
      }
      return rc;
    }
    zrbn_t Y;
    zrbn_init(&Y, nullptr);
    crypto::bn::ReleaseOnExit release_temporaries(&Y);
    rc = zrbn_sub_int(&Y, X, 1);
    if (rc == 0) rc = zrbn_shift_r(&Y, 1);
    while (rc == 0) {
      int32_t t = zrbn_is_prime(X);
      if (t == 0) {
        t = zrbn_is_prime(&Y);
        if (t != ZRBN_ERR_NOT_ACCEPTABLE) {
          rc = t;
          break;
        }
      } else if (t != ZRBN_ERR_NOT_ACCEPTABLE) {
        rc = t;
        break;
      }
      rc = zrbn_add_int(&Y, X, 1);
      if (rc == 0) rc = zrbn_add_int(X, X, 2);
      if (rc == 0) rc = zrbn_shift_r(&Y, 1);
    }
    zrbn_free(&Y, nullptr);
    return rc;
  });
}

}  // extern "C"

namespace crypto::bn {

int32_t gen_prime_top2(zrbn_t* X, int32_t nbits) {
  if (nbits < 64) return ZRBN_ERR_BAD_INPUT;
  return guarded([&] { return sieved_search(X, nbits, true); });
}

}  // namespace crypto::bn
