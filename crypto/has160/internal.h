// HAS-160 internals.
#ifndef CRYPTO_HAS160_INTERNAL_H
#define CRYPTO_HAS160_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

namespace crypto::detail {

// Compresses n consecutive 64-byte blocks (little-endian words) into five
// chaining words.
void has160_compress(uint32_t state[5], const unsigned char* blocks, size_t n);

}  // namespace crypto::detail

#endif
