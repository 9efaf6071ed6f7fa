// HAS-160 internals: the compression function and the running form on the
// family's record, for the digest table and the HMAC family.
#ifndef CRYPTO_HAS160_INTERNAL_H
#define CRYPTO_HAS160_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "zrcrypt/hash.h"

namespace crypto::detail {

// Compresses n consecutive 64-byte blocks (little-endian words) into five
// chaining words.
void has160_compress(uint32_t state[5], const unsigned char* blocks, size_t n);

// has160_init starts the record, has160_update feeds any number of bytes and
// has160_final writes the 20-byte digest.
void has160_init(zr_has160_context& ctx);
void has160_update(zr_has160_context& ctx, const unsigned char* data, size_t length);
void has160_final(zr_has160_context& ctx, unsigned char out[20]);

}  // namespace crypto::detail

#endif
