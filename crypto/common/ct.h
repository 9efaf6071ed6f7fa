// Constant-time helpers (internal to the module).
//
// Masks are all-ones (true) or all-zero (false) words. Every helper runs in
// time independent of the values it is given (not of the lengths). The value
// barrier keeps the optimiser from turning mask arithmetic back into branches.
// MAC checks and padding checks compare through these helpers.
#ifndef CRYPTO_COMMON_CT_H
#define CRYPTO_COMMON_CT_H

#include <stddef.h>
#include <stdint.h>

namespace crypto::ct {

using Mask = uint64_t;

// value_barrier returns its argument, hiding it from the optimiser.
template <typename T>
inline T value_barrier(T a) {
  __asm__("" : "+r"(a) : /* no inputs */);
  return a;
}

// mask_from_bit: all-ones when bit (0 or 1) is 1, else 0.
inline Mask mask_from_bit(Mask bit) { return 0 - value_barrier(bit & 1); }

// is_zero: all-ones when a == 0.
inline Mask is_zero(Mask a) { return mask_from_bit((~a & (a - 1)) >> 63); }

// eq: all-ones when a == b.
inline Mask eq(Mask a, Mask b) {
  Mask x = a ^ b;
  // The top bit of (~x & (x - 1)) is set only when x is zero.
  return mask_from_bit((~x & (x - 1)) >> 63);
}

// lt: all-ones when a < b (unsigned).
inline Mask lt(Mask a, Mask b) {
  // Borrow of a - b, computed without a comparison.
  return mask_from_bit((a ^ ((a ^ b) | ((a - b) ^ a))) >> 63);
}

// ge, gt, le follow from lt.
inline Mask ge(Mask a, Mask b) { return ~lt(a, b); }
inline Mask gt(Mask a, Mask b) { return lt(b, a); }
inline Mask le(Mask a, Mask b) { return ~lt(b, a); }

// select: a where mask is all-ones, b where it is zero.
inline Mask select(Mask mask, Mask a, Mask b) {
  mask = value_barrier(mask);
  return (mask & a) | (~mask & b);
}

inline uint8_t select_u8(Mask mask, uint8_t a, uint8_t b) {
  return static_cast<uint8_t>(select(mask, a, b));
}

// equal: all-ones when the n bytes at a and b are equal; reads every byte.
inline Mask equal(const void* a, const void* b, size_t n) {
  const auto* pa = static_cast<const unsigned char*>(a);
  const auto* pb = static_cast<const unsigned char*>(b);
  unsigned char diff = 0;
  for (size_t i = 0; i < n; i++) diff |= static_cast<unsigned char>(pa[i] ^ pb[i]);
  return eq(value_barrier<Mask>(diff), 0);
}

// equal_bool: the same as a bool, for call sites that branch on a public
// result (a MAC either verifies or not).
inline bool equal_bool(const void* a, const void* b, size_t n) { return equal(a, b, n) != 0; }

// conditional_copy: copies n bytes from src to dst where mask is all-ones.
inline void conditional_copy(Mask mask, void* dst, const void* src, size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  for (size_t i = 0; i < n; i++) d[i] = select_u8(mask, s[i], d[i]);
}

}  // namespace crypto::ct

#endif
