// Internals of the module interface: the running hash and HMAC states kept in
// CryptoCTX.subContext (thin records over the digest table), and the standard-error lines of failed steps.
#ifndef CRYPTO_MODULE_INTERNAL_H
#define CRYPTO_MODULE_INTERNAL_H

#include <stdint.h>

#include "digest/digest.h"
#include "hmac/internal.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/module.h"

namespace crypto::detail {

// A running hash (subContextKind ZR_SUB_HASH): the digest it was started as
// (from the number in `algorithm` then) and its state.
struct HashState {
  const Digest* digest;
  DigestState state;
};

// A running HMAC (subContextKind ZR_SUB_HMAC).
struct HmacState {
  Hmac hmac;
};

inline bool is_hash_number(int32_t alg) { return alg >= ZR_ALG_MD5 && alg <= ZR_ALG_SHA512; }
inline bool is_hmac_number(int32_t alg) { return alg >= ZR_ALG_HMAC_MD5 && alg <= ZR_ALG_HMAC_SHA512; }

// Output length of a hash number (100-106) or HMAC number (600-606).
int32_t digest_length(int32_t alg);

// Writes "<step> fail(<code>)\n" to standard error.
void report_failed_step(const char* step, int32_t code);

}  // namespace crypto::detail

#endif
