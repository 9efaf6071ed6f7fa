// MD5 internals shared with the HMAC family.
#ifndef CRYPTO_MD5_INTERNAL_H
#define CRYPTO_MD5_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

namespace crypto::detail {

// Compresses n consecutive 64-byte blocks into the four chaining words.
void md5_compress(uint32_t state[4], const unsigned char* blocks, size_t n);

}  // namespace crypto::detail

#endif
