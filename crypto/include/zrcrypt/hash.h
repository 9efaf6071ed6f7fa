/* zrcrypt/hash.h: the hash functions of the crypto module and their HMAC
 * forms: MD5 (RFC 1321), HAS-160 (TTAS.KO-12.0011/R2), SHA-1 and SHA-2
 * (FIPS 180-4), HMAC (RFC 2104).
 *
 * Each algorithm comes as start / add-data / finish functions over a record
 * that the caller owns, and as a one-shot function. A finished record is not
 * reset: only its start function makes it usable again. The functions report
 * no errors except where a comment says so; `out` must hold the digest.
 * Records hold secret material (HMAC pads, message state): callers wipe them
 * when done (the one-shot functions and the numbered interface do). */
#ifndef ZRCRYPT_HASH_H
#define ZRCRYPT_HASH_H

#include <stdint.h>
#include <stdio.h>

#include "zrcrypt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZR_MD5_DIGEST_SIZE = 16,
  ZR_HAS160_DIGEST_SIZE = 20,
  ZR_SHA1_DIGEST_SIZE = 20,
  ZR_SHA224_DIGEST_SIZE = 28,
  ZR_SHA256_DIGEST_SIZE = 32,
  ZR_SHA384_DIGEST_SIZE = 48,
  ZR_SHA512_DIGEST_SIZE = 64,
  ZR_MAX_DIGEST_SIZE = 64
};

/* ---- Records (fields in this order) ------------------------------------- */

/* MD5 and HMAC-MD5: byte count (count[0] low 32 bits of the bytes fed,
 * count[1] the carries out of it); chaining values A-D in the low 32 bits of
 * four 64-bit words; block buffer; HMAC inner and outer padded keys. */
typedef struct zr_md5_context {
  uint64_t count[2];
  uint64_t state[4];
  unsigned char buffer[64];
  unsigned char ipad[64];
  unsigned char opad[64];
} zr_md5_context;

/* SHA-1: bit count (total[0] low, total[1] high 32 bits); chaining words;
 * block buffer. */
typedef struct zr_sha1_context {
  uint32_t total[2];
  uint32_t state[5];
  unsigned char buffer[64];
} zr_sha1_context;

/* HMAC-SHA-1: the hash record followed by the outer padded key. */
typedef struct zr_sha1_hmac_context {
  zr_sha1_context ctx;
  unsigned char opad[64];
} zr_sha1_hmac_context;

/* HAS-160: the same fields as SHA-1. */
typedef struct zr_has160_context {
  uint32_t total[2];
  uint32_t state[5];
  unsigned char buffer[64];
} zr_has160_context;

typedef struct zr_has160_hmac_context {
  zr_has160_context ctx;
  unsigned char opad[64];
} zr_has160_hmac_context;

/* SHA-224 and SHA-256: byte count (low, high); chaining words; block words. */
typedef struct zr_sha256_context {
  uint32_t count[2];
  uint32_t hash[8];
  uint32_t wbuf[16];
} zr_sha256_context;

/* SHA-384 and SHA-512: byte count (low, high); chaining words; block words. */
typedef struct zr_sha512_context {
  uint64_t count[2];
  uint64_t hash[8];
  uint64_t wbuf[16];
} zr_sha512_context;

/* SHA-2 by size: one of the two records, then the digest size in bytes
 * (28, 32, 48 or 64) that sha2_init sets. */
typedef struct zr_sha2_context {
  union {
    zr_sha256_context ctx256;
    zr_sha512_context ctx512;
  } uu;
  uint32_t sha2_len;
} zr_sha2_context;

/* HMAC-SHA-2: inner and outer hash, 128-byte inner and outer padded key areas
 * (the first block-size bytes of each are used). */
typedef struct zr_sha2_hmac_context {
  zr_sha2_context inner;
  zr_sha2_context outer;
  unsigned char ipad[128];
  unsigned char opad[128];
} zr_sha2_hmac_context;

/* ---- MD5 ----------------------------------------------------------------- */
ZRCRYPT_API void md5_Init(zr_md5_context* ctx) ZRCRYPT_NOEXCEPT;
/* md5_Update does nothing for a length of 0 or less. */
ZRCRYPT_API void md5_Update(zr_md5_context* ctx, const unsigned char* data, int32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void md5_Final(zr_md5_context* ctx, unsigned char out[16]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void md5_Digest(unsigned char out[16], const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;
/* md5_process compresses one 64-byte block into the chaining values. */
ZRCRYPT_API void md5_process(zr_md5_context* ctx, const unsigned char block[64]) ZRCRYPT_NOEXCEPT;

/* ---- HAS-160 ------------------------------------------------------------- */
ZRCRYPT_API void has160_Init(zr_has160_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void has160_Update(zr_has160_context* ctx, const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void has160_Final(zr_has160_context* ctx, unsigned char out[20]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void has160_Digest(unsigned char out[20], const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;
/* has_Round compresses one 64-byte block (little-endian words) into five
 * chaining words. */
ZRCRYPT_API void has_Round(uint32_t chaining[5], const unsigned char block[64]) ZRCRYPT_NOEXCEPT;

/* ---- SHA-1 --------------------------------------------------------------- */
ZRCRYPT_API void sha1_Init(zr_sha1_context* ctx) ZRCRYPT_NOEXCEPT;
/* sha1_Update works from a heap copy of its input that it wipes and releases;
 * when the copy cannot be made it works from the input itself, so no data is
 * ever dropped. Answers 0. */
ZRCRYPT_API int32_t sha1_Update(zr_sha1_context* ctx, const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha1_Final(zr_sha1_context* ctx, unsigned char out[20]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha1(unsigned char out[20], const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;
/* sha1_Round compresses sixteen words already in numeric form; the array
 * serves as the circular message schedule and holds schedule words after. */
ZRCRYPT_API void sha1_Round(zr_sha1_context* ctx, uint32_t words[16]) ZRCRYPT_NOEXCEPT;
/* SHA1Transform compresses 64 bytes read as big-endian words into five
 * chaining words; the block is left untouched. */
ZRCRYPT_API void SHA1Transform(uint32_t chaining[5], const unsigned char block[64]) ZRCRYPT_NOEXCEPT;
/* sha1_G: from the SHA-1 initial values, one compression of the block
 * without padding, the first 20 bytes read big-endian and the other 44
 * little-endian; the five words go big-endian to out (FIPS 186-2 G). */
ZRCRYPT_API void sha1_G(const unsigned char block[64], unsigned char out[20]) ZRCRYPT_NOEXCEPT;

/* ---- SHA-2 --------------------------------------------------------------- */
ZRCRYPT_API void sha224_begin(zr_sha256_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha256_begin(zr_sha256_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha256_hash(const unsigned char* data, uint32_t length, zr_sha256_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha224_end(unsigned char out[28], zr_sha256_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha256_end(unsigned char out[32], zr_sha256_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha224(unsigned char out[28], const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha256(unsigned char out[32], const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha384_begin(zr_sha512_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha512_begin(zr_sha512_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha512_hash(const unsigned char* data, uint32_t length, zr_sha512_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha384_end(unsigned char out[48], zr_sha512_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha512_end(unsigned char out[64], zr_sha512_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha384(unsigned char out[48], const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha512(unsigned char out[64], const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;
/* sha_end1 / sha_end2 finish a SHA-256 / SHA-512 record and write the first
 * n bytes (n at most 32 / 64). */
ZRCRYPT_API void sha_end1(unsigned char* out, zr_sha256_context* ctx, uint32_t n) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha_end2(unsigned char* out, zr_sha512_context* ctx, uint32_t n) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha256_compile(zr_sha256_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha512_compile(zr_sha512_context* ctx) ZRCRYPT_NOEXCEPT;

/* sha2_init takes the size in bytes (28, 32, 48, 64) or bits (224, 256, 384,
 * 512), stores it in bytes and answers 0; any other size answers -1.
 * sha2_update and sha2_final do nothing on a record without a valid size. */
ZRCRYPT_API int32_t sha2_init(zr_sha2_context* ctx, uint32_t size) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha2_update(zr_sha2_context* ctx, const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha2_final(zr_sha2_context* ctx, unsigned char* out) ZRCRYPT_NOEXCEPT;
/* sha2 answers 0, or -1 for a bad size (nothing written). */
ZRCRYPT_API int32_t sha2(uint32_t size, unsigned char* out, const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;

/* ---- HMAC ---------------------------------------------------------------- */
/* Keys longer than the block (64, or 128 for SHA-384/512) are hashed first;
 * a key length of 0 or less is the empty key. */
ZRCRYPT_API void md5_hmac_Init(zr_md5_context* ctx, const unsigned char* key, int32_t key_length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void md5_hmac_Update(zr_md5_context* ctx, const unsigned char* data, int32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void md5_hmac_Final(zr_md5_context* ctx, unsigned char out[16]) ZRCRYPT_NOEXCEPT;
/* md5_hmac_Reset restarts the record for a new message under the same key. */
ZRCRYPT_API void md5_hmac_Reset(zr_md5_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void md5_HMAC(unsigned char out[16], const unsigned char* key, int32_t key_length,
                          const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;

ZRCRYPT_API void has160_HMAC_Init(zr_has160_hmac_context* ctx, const unsigned char* key,
                                  int32_t key_length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void has160_HMAC_Update(zr_has160_hmac_context* ctx, const unsigned char* data,
                                    uint32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void has160_HMAC_Final(zr_has160_hmac_context* ctx, unsigned char out[20]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void has160_HMAC(unsigned char out[20], const unsigned char* key, int32_t key_length,
                             const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;

ZRCRYPT_API void sha1_HMAC_Init(zr_sha1_hmac_context* ctx, const unsigned char* key,
                                int32_t key_length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha1_HMAC_Update(zr_sha1_hmac_context* ctx, const unsigned char* data,
                                  uint32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha1_HMAC_Final(zr_sha1_hmac_context* ctx, unsigned char out[20]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha1_HMAC(unsigned char out[20], const unsigned char* key, int32_t key_length,
                           const unsigned char* data, uint32_t length) ZRCRYPT_NOEXCEPT;

/* sha2_HMAC_init answers 0, or -1 for a bad size (record untouched). The
 * final writes the first out_length bytes (at most the digest size). */
ZRCRYPT_API int32_t sha2_HMAC_init(zr_sha2_hmac_context* ctx, uint32_t size,
                                   const unsigned char* key, uint32_t key_length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha2_HMAC_update(zr_sha2_hmac_context* ctx, const unsigned char* data,
                                  uint32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sha2_HMAC_final(zr_sha2_hmac_context* ctx, unsigned char* out, uint32_t out_length) ZRCRYPT_NOEXCEPT;
/* sha2_HMAC answers 0, or -1 for a bad size (nothing written). */
ZRCRYPT_API int32_t sha2_HMAC(uint32_t size, const unsigned char* key, uint32_t key_length,
                              const unsigned char* data, uint32_t length, unsigned char* out,
                              uint32_t out_length) ZRCRYPT_NOEXCEPT;

/* ---- Further functions --------------------------------------------------- */
/* zr_md5_file: MD5 of a file into out; 0, 1 when it cannot be opened (nothing
 * written), 2 on a read error (digest written all the same). */
ZRCRYPT_API int32_t zr_md5_file(const char* path, unsigned char out[16]) ZRCRYPT_NOEXCEPT;
/* MD5 pool generator (process-wide, unguarded). Not a source of keys. */
ZRCRYPT_API void md5_rand_seed(const unsigned char* buffer, int32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void md5_rand_bytes(unsigned char* buffer, int32_t length) ZRCRYPT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
