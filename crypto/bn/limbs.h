// Limb-array routines shared by the big-integer source units.
#ifndef MORV_CRYPTO_BN_LIMBS_H
#define MORV_CRYPTO_BN_LIMBS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "zrcrypt/secure.h"

namespace crypto::bn {

using limb = uint64_t;
using u128 = unsigned __int128;

// Temporaries of the arithmetic may hold parts of private keys: their
// storage is wiped when released or grown.
using Limbs = crypto::SecureVector<limb>;

// r[0..n) += a[0..n) * b; returns the carry out of r[n-1].
inline limb mul_add_1(limb* r, const limb* a, size_t n, limb b) {
  limb c = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 p = static_cast<u128>(a[i]) * b;
    limb lo = static_cast<limb>(p), hi = static_cast<limb>(p >> 64);
    lo += c;
    hi += lo < c;
    lo += r[i];
    hi += lo < r[i];
    r[i] = lo;
    c = hi;
  }
  return c;
}

// r = a - b over n limbs; returns the borrow (0 or 1).
inline limb sub_n(limb* r, const limb* a, const limb* b, size_t n) {
  limb borrow = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 d = static_cast<u128>(a[i]) - b[i] - borrow;
    r[i] = static_cast<limb>(d);
    borrow = static_cast<limb>(d >> 64) & 1;
  }
  return borrow;
}

// r = a + b over n limbs; returns the carry.
inline limb add_n(limb* r, const limb* a, const limb* b, size_t n) {
  limb c = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 s = static_cast<u128>(a[i]) + b[i] + c;
    r[i] = static_cast<limb>(s);
    c = static_cast<limb>(s >> 64);
  }
  return c;
}

}  // namespace crypto::bn

#endif
