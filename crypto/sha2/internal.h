// SHA-2 internals.
#ifndef CRYPTO_SHA2_INTERNAL_H
#define CRYPTO_SHA2_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

namespace crypto::detail {

// Compress n consecutive blocks (64 or 128 bytes, big-endian words).
void sha256_compress(uint32_t hash[8], const unsigned char* blocks, size_t n);
void sha512_compress(uint64_t hash[8], const unsigned char* blocks, size_t n);

}  // namespace crypto::detail

#endif
