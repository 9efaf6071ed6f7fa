// Montgomery product and squaring with mulx, adcx and adox (BMI2 + ADX).
//
// Callers check crypto::detail::cpu::use_mulx_adx() and supports(n) once per
// product; these routines run only on a processor with both extensions.
// Every product runs the same instructions and touches the same addresses
// whatever the values (the final subtraction is always done and its result
// chosen by a mask): time independent of the operands.
#ifndef MORV_CRYPTO_BN_MONT_ADX_H
#define MORV_CRYPTO_BN_MONT_ADX_H

#include <cstddef>

#include "bn/limbs.h"

namespace crypto::bn::adx {

// True when n limbs is a size with a routine of its own here.
bool supports(size_t n) noexcept;

// r = a * b * 2^(-64n) mod m for a, b below m (odd, n limbs), minv =
// -m^-1 mod 2^64; t is scratch of at least 2n + 2 limbs; r may be a or b.
void mont_mul(limb* r, const limb* a, const limb* b, const limb* m, size_t n, limb minv,
              limb* t) noexcept;

// r = a * a * 2^(-64n) mod m, each cross product once; as mont_mul.
void mont_sqr(limb* r, const limb* a, const limb* m, size_t n, limb minv, limb* t) noexcept;

}  // namespace crypto::bn::adx

#endif
