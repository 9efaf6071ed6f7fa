// SHA-1 internals.
#ifndef CRYPTO_SHA1_INTERNAL_H
#define CRYPTO_SHA1_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

namespace crypto::detail {

// Compresses n consecutive 64-byte blocks (big-endian words) into five
// chaining words.
void sha1_compress(uint32_t state[5], const unsigned char* blocks, size_t n);

}  // namespace crypto::detail

#endif
