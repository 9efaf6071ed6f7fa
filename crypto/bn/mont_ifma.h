// Constant-time modular exponentiation for moduli of up to 1024 bits with
// the AVX-512 IFMA instructions (vpmadd52luq / vpmadd52huq), one or two
// exponentiations at once.
//
// Numbers are held as 20 digits of 52 bits (radix 2^52, 1040 bits) in three
// vector registers, and multiplied with the almost-Montgomery product
// a * b * 2^-1040 mod m, which keeps every value below 2m (m < 2^1038) so
// that no subtraction is needed until the very end. Two exponentiations
// (the halves of an RSA private operation) run interleaved in one stream of
// instructions: each one waits on the latency of its own reduction digit,
// and the other one's work fills the wait.
//
// Callers check crypto::detail::cpu::use_avx512_ifma() first; these
// routines run only on a processor with AVX-512 F, VL and IFMA.
#ifndef MORV_CRYPTO_BN_MONT_IFMA_H
#define MORV_CRYPTO_BN_MONT_IFMA_H

#include <cstddef>

#include "bn/limbs.h"

namespace crypto::bn::ifma {

// The modulus size (in 64-bit limbs) served here.
constexpr size_t kLimbs = 16;

// One exponentiation: out = A^e mod m, e read over all 1024 bits in fixed
// 5-bit windows, table entries read by a masked scan of every entry.
struct Job {
  const limb* m;     // odd modulus, kLimbs limbs
  const limb* one;   // 2^1040 mod m, kLimbs limbs
  const limb* base;  // A * 2^1040 mod m, kLimbs limbs
  const limb* e;     // exponent, kLimbs limbs
  limb* out;         // A^e mod m, kLimbs limbs, below m
};

// Runs count (1 or 2) exponentiations; with 2 they are interleaved.
void exp_1024(const Job* jobs, size_t count) noexcept;

// One almost-Montgomery product as the exponentiation uses it (tests):
// r = a * b * 2^-1040 mod m, r below 2m but not always below m; a, b below
// 2m. a, b and r have kLimbs + 1 limbs, m has kLimbs.
void amm_1040(limb* r, const limb* a, const limb* b, const limb* m) noexcept;

}  // namespace crypto::bn::ifma

#endif
