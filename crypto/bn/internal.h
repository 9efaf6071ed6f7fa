// Internal interface of the big integers for the RSA engine and the DRBG.
#ifndef MORV_CRYPTO_BN_INTERNAL_H
#define MORV_CRYPTO_BN_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "zrcrypt/bn.h"

namespace crypto::bn {

// exp_mod_consttime: X = A^E mod N for a secret exponent E (0 <= E < 2^(64n),
// n the limb count of N). Fixed 5-bit windows over every exponent bit, table
// entries read by a full masked scan, branch-free Montgomery reduction: the
// sequence of operations and memory accesses depends on the sizes of N and E
// only. A must lie in 0..N-1. RR caches R^2 mod N as for zrbn_exp_mod.
int32_t exp_mod_consttime(zrbn_t* X, const zrbn_t* A, const zrbn_t* E, const zrbn_t* N,
                          zrbn_t* RR);

// exp_mod_consttime2: X1 = A1^E1 mod N1 and X2 = A2^E2 mod N2 as two calls
// of exp_mod_consttime would give (the halves of an RSA private operation);
// on a processor with AVX-512 IFMA and moduli of 16 limbs the two run
// interleaved. The X must be distinct numbers, apart from the inputs.
int32_t exp_mod_consttime2(zrbn_t* X1, const zrbn_t* A1, const zrbn_t* E1, const zrbn_t* N1,
                           zrbn_t* RR1, zrbn_t* X2, const zrbn_t* A2, const zrbn_t* E2,
                           const zrbn_t* N2, zrbn_t* RR2);

// gen_prime_top2: a probable prime of exactly nbits bits whose two top bits
// are set (so that the product of two such primes has 2 * nbits bits), found
// by sieving with small primes before the Miller-Rabin rounds.
int32_t gen_prime_top2(zrbn_t* X, int32_t nbits);

// Number of significant limbs of X.
int32_t used_limbs(const zrbn_t* X);

}  // namespace crypto::bn

#endif
