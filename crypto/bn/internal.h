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

// gen_prime_top2: a probable prime of exactly nbits bits whose two top bits
// are set (so that the product of two such primes has 2 * nbits bits), found
// by sieving with small primes before the Miller-Rabin rounds.
int32_t gen_prime_top2(zrbn_t* X, int32_t nbits);

// Number of significant limbs of X.
int32_t used_limbs(const zrbn_t* X);

}  // namespace crypto::bn

#endif
