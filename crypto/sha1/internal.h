// SHA-1 internals: the compression function and the running form on the
// family's record, for the digest table and the HMAC family.
#ifndef CRYPTO_SHA1_INTERNAL_H
#define CRYPTO_SHA1_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "zrcrypt/hash.h"

namespace crypto::detail {

// Compresses n consecutive 64-byte blocks (big-endian words) into five
// chaining words. The one place where a faster form of the compression is
// chosen.
void sha1_compress(uint32_t state[5], const unsigned char* blocks, size_t n);

// The same with the processor's SHA instructions; only for a processor that
// has them (cpu::use_sha_ext()).
void sha1_compress_shaext(uint32_t state[5], const unsigned char* blocks, size_t n);

// sha1_init starts the record, sha1_update feeds any number of bytes (no
// copy of the input) and sha1_final writes the 20-byte digest.
void sha1_init(zr_sha1_context& ctx);
void sha1_update(zr_sha1_context& ctx, const unsigned char* data, size_t length);
void sha1_final(zr_sha1_context& ctx, unsigned char out[20]);

}  // namespace crypto::detail

#endif
