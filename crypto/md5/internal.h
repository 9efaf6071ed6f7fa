// MD5 internals: the compression function and the running form on the
// family's record, for the digest table and the HMAC family.
#ifndef CRYPTO_MD5_INTERNAL_H
#define CRYPTO_MD5_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "zrcrypt/hash.h"

namespace crypto::detail {

// Compresses n consecutive 64-byte blocks into the four chaining words.
void md5_compress(uint32_t state[4], const unsigned char* blocks, size_t n);

// md5_init starts the record, md5_update feeds any number of bytes and
// md5_final writes the 16-byte digest (the record is not reset).
void md5_init(zr_md5_context& ctx);
void md5_update(zr_md5_context& ctx, const unsigned char* data, size_t length);
void md5_final(zr_md5_context& ctx, unsigned char out[16]);

}  // namespace crypto::detail

#endif
