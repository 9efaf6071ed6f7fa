// Internals of the module interface: the running hash and HMAC states kept in
// CryptoCTX.subContext, and the standard-error lines of failed steps.
#ifndef CRYPTO_MODULE_INTERNAL_H
#define CRYPTO_MODULE_INTERNAL_H

#include <stdint.h>

#include "zrcrypt/hash.h"
#include "zrcrypt/module.h"

namespace crypto::detail {

// A running hash (subContextKind ZR_SUB_HASH). `alg` is the number it was
// started with; update and final work on the family it names.
struct HashState {
  int32_t alg;
  union {
    zr_md5_context md5;
    zr_has160_context has160;
    zr_sha1_context sha1;
    zr_sha2_context sha2;
  } u;
};

// A running HMAC (subContextKind ZR_SUB_HMAC).
struct HmacState {
  int32_t alg;
  union {
    zr_md5_context md5;
    zr_has160_hmac_context has160;
    zr_sha1_hmac_context sha1;
    zr_sha2_hmac_context sha2;
  } u;
};

inline bool is_hash_number(int32_t alg) { return alg >= ZR_ALG_MD5 && alg <= ZR_ALG_SHA512; }
inline bool is_hmac_number(int32_t alg) { return alg >= ZR_ALG_HMAC_MD5 && alg <= ZR_ALG_HMAC_SHA512; }

// Output length of a hash number (100-106) or HMAC number (600-606).
int32_t digest_length(int32_t alg);

// Writes "<step> fail(<code>)\n" to standard error.
void report_failed_step(const char* step, int32_t code);

}  // namespace crypto::detail

#endif
