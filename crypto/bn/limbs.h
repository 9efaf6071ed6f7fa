// Limb-array routines shared by the big-integer source units.
#ifndef MORV_CRYPTO_BN_LIMBS_H
#define MORV_CRYPTO_BN_LIMBS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "zrcrypt/bn.h"
#include "zrcrypt/secure.h"

namespace crypto::bn {

using limb = uint64_t;
using u128 = unsigned __int128;

// Temporaries of the arithmetic may hold parts of private keys: their
// storage is wiped when released or grown.
using Limbs = crypto::SecureVector<limb>;

// ReleaseOnExit releases (wiping) zrbn_t temporaries however their scope
// ends: the internal routines may throw std::bad_alloc between a zrbn_init
// and the matching zrbn_free. A number already released is left alone.
class ReleaseOnExit {
 public:
  template <typename... T>
  explicit ReleaseOnExit(T*... numbers) noexcept : m_numbers{numbers...}, m_count(sizeof...(T)) {
    static_assert(sizeof...(T) <= kMax, "too many temporaries for one guard");
  }
  ~ReleaseOnExit() {
    for (size_t i = 0; i < m_count; ++i) zrbn_free(m_numbers[i], nullptr);
  }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  static constexpr size_t kMax = 12;
  zrbn_t* m_numbers[kMax];
  size_t m_count;
};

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
