// SHA-2 internals: the compression functions and the running forms on the
// family's records, for the digest table and the HMAC family.
#ifndef CRYPTO_SHA2_INTERNAL_H
#define CRYPTO_SHA2_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "zrcrypt/hash.h"

namespace crypto::detail {

// Compress n consecutive blocks (64 or 128 bytes, big-endian words). These
// are the one place where a faster form of the compression is chosen.
void sha256_compress(uint32_t hash[8], const unsigned char* blocks, size_t n);
void sha512_compress(uint64_t hash[8], const unsigned char* blocks, size_t n);

// sha256_compress with the processor's SHA instructions; only for a processor
// that has them (cpu::use_sha_ext()).
void sha256_compress_shaext(uint32_t hash[8], const unsigned char* blocks, size_t n);

// sha512_compress for n a multiple of eight, with the message schedules of
// eight blocks at a time computed side by side in AVX-512 registers; only for
// a processor that has them (cpu::use_avx512()).
void sha512_compress_avx512(uint64_t hash[8], const unsigned char* blocks, size_t n);

// The 80 round constants of SHA-384/512.
extern const uint64_t kSha512Round[80];

// Start a record as SHA-224 / SHA-256 / SHA-384 / SHA-512.
void sha224_init(zr_sha256_context& ctx);
void sha256_init(zr_sha256_context& ctx);
void sha384_init(zr_sha512_context& ctx);
void sha512_init(zr_sha512_context& ctx);

// Feed any number of bytes.
void sha256_update(zr_sha256_context& ctx, const unsigned char* data, size_t length);
void sha512_update(zr_sha512_context& ctx, const unsigned char* data, size_t length);

// Finish the record and write the first n bytes of the chaining words
// (n at most 32 / 64); the record is not reset.
void sha256_final(zr_sha256_context& ctx, unsigned char* out, size_t n);
void sha512_final(zr_sha512_context& ctx, unsigned char* out, size_t n);

}  // namespace crypto::detail

#endif
