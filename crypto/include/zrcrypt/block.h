/* zrcrypt/block.h: the block ciphers and RC4 of the crypto module.
 *
 * SEED (RFC 4269), ARIA (RFC 5794), AES (FIPS 197), DES and triple DES
 * (FIPS 46-3, NIST SP 800-67), RC2 (RFC 2268) and the RC4 stream cipher, each
 * computing its published algorithm bit for bit. The functions report few
 * errors: key sizes, lengths and buffer sizes are the caller's to respect, as
 * each comment says. Schedules are records the caller owns; they hold key
 * material, so callers wipe them before releasing them (the cipher engine of
 * zrcrypt/cipher.h does).
 *
 * Every block cipher also has a pair of block functions with the common
 * signature ZRBlockFunction (zrcrypt/module.h), through which the engine runs
 * the modes of operation. */
#ifndef ZRCRYPT_BLOCK_H
#define ZRCRYPT_BLOCK_H

#include <stdint.h>

#include "zrcrypt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Schedules (fields in this order) ----------------------------------- */

/* AES: round count (10, 12 or 14); pointer to the round keys, which points at
 * the record's own area; the round-key area, 4 x (rounds + 1) of its words
 * used, each holding a 32-bit value. A copied record must have its pointer
 * set again (zr_aes_setkey_enc / _dec do). */
typedef struct zr_aes_context {
  int32_t nr;
  uint64_t* rk;
  uint64_t buf[68];
} zr_aes_context;

/* ARIA: 17 round keys of 16 bytes, each kept as four big-endian 32-bit words
 * (rounds + 1 of them used), then the round count that the key set-up answered. */
typedef struct zr_aria_schedule {
  uint32_t rk[17 * 4];
  uint32_t rounds;
} zr_aria_schedule;

/* SEED: 32 round-key words (two per round); one set serves both directions. */
enum { ZR_SEED_ROUND_KEY_WORDS = 32 };

/* DES: 32 subkey words (each holding a 32-bit value), two per round. */
typedef struct zr_des_context {
  uint64_t sk[32];
} zr_des_context;

/* Triple DES: 96 subkey words, the three DES stages one after the other. */
typedef struct zr_des3_context {
  uint64_t sk[96];
} zr_des3_context;

/* RC2: 64 expanded key words, each holding a 16-bit value. */
typedef struct zr_rc2_key {
  uint32_t data[64];
} zr_rc2_key;

/* RC4: indices i and j, then the 256-entry permutation. */
typedef struct zr_rc4_state {
  uint32_t x;
  uint32_t y;
  uint32_t m[256];
} zr_rc4_state;

/* Block-function descriptor: the encryption and decryption block functions
 * of one cipher. */
typedef struct zr_block_functions {
  ZRBlockFunction encrypt;
  ZRBlockFunction decrypt;
} zr_block_functions;

/* ---- Block functions ------------------------------------------------------
 * (schedule, in, n, out): form one block from the n input bytes followed by
 * zero bytes, encrypt or decrypt it, write the first n bytes of the result.
 * n must be 1 to 64 (the engine passes 1 to the block size; bytes past the
 * block come out zero); any other n answers -1 and writes nothing. in and out
 * may be the same bytes. The schedule is the engine's: the encryption record
 * followed by the decryption record for AES, ARIA, DES and triple DES (the
 * decryption functions read the second), one record for SEED (32 words) and
 * RC2. Answer 0. */
ZRCRYPT_API int32_t seed_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t seed_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t aria_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t aria_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t aes_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t aes_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t des_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t des_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t tdes_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t tdes_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t rc2_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t rc2_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) ZRCRYPT_NOEXCEPT;

/* The descriptors of the six block ciphers (read-only). */
ZRCRYPT_API extern const zr_block_functions seed_function;
ZRCRYPT_API extern const zr_block_functions aria_function;
ZRCRYPT_API extern const zr_block_functions aes_function;
ZRCRYPT_API extern const zr_block_functions des_function;
ZRCRYPT_API extern const zr_block_functions tdes_function;
ZRCRYPT_API extern const zr_block_functions rc2_function;

/* ---- AES (FIPS 197) ------------------------------------------------------ */

/* zr_aes_gen_tables builds the process-wide AES tables (S-boxes, forward and
 * inverse round tables, round constants) from GF(2^8) arithmetic and sets
 * the first-use flag. zr_aes_setkey_enc calls it on first use; the first key
 * set-up must not run concurrently with another. */
ZRCRYPT_API void zr_aes_gen_tables(void) ZRCRYPT_NOEXCEPT;
/* zr_aes_setkey_enc / zr_aes_setkey_dec expand a key of keybits (128, 192,
 * 256) bits into the encryption / decryption round keys. 0, or -2048 for any
 * other size (the record untouched). */
ZRCRYPT_API int32_t zr_aes_setkey_enc(zr_aes_context* ctx, const unsigned char* key, int32_t keybits) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_aes_setkey_dec(zr_aes_context* ctx, const unsigned char* key, int32_t keybits) ZRCRYPT_NOEXCEPT;
/* zr_aes_crypt_ecb runs one 16-byte block; mode 1 encrypts (with an
 * encryption schedule), 0 decrypts (with a decryption schedule). Answers 0. */
ZRCRYPT_API int32_t zr_aes_crypt_ecb(const zr_aes_context* ctx, int32_t mode, const unsigned char in[16],
                                     unsigned char out[16]) ZRCRYPT_NOEXCEPT;

/* ---- ARIA (RFC 5794) ----------------------------------------------------- */

/* EncKeySetup / DecKeySetup write rounds + 1 round keys for a key of keybits
 * bits and answer the number of rounds: 12, 14 or 16 for 128, 192 or 256
 * bits. Any other size answers 0 and writes nothing. round_keys holds 68 words. */
ZRCRYPT_API int32_t EncKeySetup(const unsigned char* key, uint32_t* round_keys, int32_t keybits) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t DecKeySetup(const unsigned char* key, uint32_t* round_keys, int32_t keybits) ZRCRYPT_NOEXCEPT;
/* Crypt runs one block through rounds rounds (12, 14 or 16, as the key set-up
 * answered; with any other number it writes 16 zero bytes). in and out may be
 * the same bytes. */
ZRCRYPT_API void Crypt(const unsigned char in[16], int32_t rounds, const uint32_t* round_keys,
                       unsigned char out[16]) ZRCRYPT_NOEXCEPT;
/* aria_ECB_Encrypt / aria_ECB_Decrypt run length bytes block by block. A
 * trailing partial block of r bytes: encryption fills it up with zero bytes
 * and writes all 16 output bytes; decryption decrypts the 16 input bytes at
 * that position as they stand and writes r bytes (the caller provides 16
 * readable bytes there). A negative length does nothing. */
ZRCRYPT_API void aria_ECB_Encrypt(const unsigned char* in, unsigned char* out, const uint32_t* round_keys,
                                  int64_t length, int32_t rounds) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void aria_ECB_Decrypt(const unsigned char* in, unsigned char* out, const uint32_t* round_keys,
                                  int64_t length, int32_t rounds) ZRCRYPT_NOEXCEPT;

/* ---- SEED (RFC 4269) ----------------------------------------------------- */

/* seed_GenerateRoundKey derives the 32 round-key words from a 16-byte key. */
ZRCRYPT_API void seed_GenerateRoundKey(uint32_t* round_keys, const unsigned char key[16]) ZRCRYPT_NOEXCEPT;
/* seed_Encrypt / seed_Decrypt run one 16-byte block in place. */
ZRCRYPT_API void seed_Encrypt(const uint32_t* round_keys, unsigned char block[16]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void seed_Decrypt(const uint32_t* round_keys, unsigned char block[16]) ZRCRYPT_NOEXCEPT;
/* seed_ECB_Encrypt / seed_ECB_Decrypt: as the ARIA ECB functions. */
ZRCRYPT_API void seed_ECB_Encrypt(const uint32_t* round_keys, unsigned char* out, const unsigned char* in,
                                  int32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void seed_ECB_Decrypt(const uint32_t* round_keys, unsigned char* out, const unsigned char* in,
                                  int32_t length) ZRCRYPT_NOEXCEPT;

/* ---- DES and triple DES (FIPS 46-3, SP 800-67) --------------------------- */

/* zr_des_setkey writes the 32 encryption subkey words of an 8-byte key
 * (parity bits ignored). */
ZRCRYPT_API void zr_des_setkey(uint64_t sk[32], const unsigned char key[8]) ZRCRYPT_NOEXCEPT;
/* zr_des_setkey_enc / zr_des_setkey_dec fill the record with the encryption
 * / decryption subkeys; answer 0. */
ZRCRYPT_API int32_t zr_des_setkey_enc(zr_des_context* ctx, const unsigned char key[8]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_des_setkey_dec(zr_des_context* ctx, const unsigned char key[8]) ZRCRYPT_NOEXCEPT;
/* zr_des3_set2key / zr_des3_set3key write both directions at once: the
 * encryption stages E(K1) D(K2) E(K3) and the decryption stages D(K3) E(K2)
 * D(K1); the two-key form uses K3 = K1. */
ZRCRYPT_API void zr_des3_set2key(uint64_t esk[96], uint64_t dsk[96], const unsigned char key[16]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void zr_des3_set3key(uint64_t esk[96], uint64_t dsk[96], const unsigned char key[24]) ZRCRYPT_NOEXCEPT;
/* The _enc / _dec forms fill the record with one direction; answer 0. */
ZRCRYPT_API int32_t zr_des3_set2key_enc(zr_des3_context* ctx, const unsigned char key[16]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_des3_set2key_dec(zr_des3_context* ctx, const unsigned char key[16]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_des3_set3key_enc(zr_des3_context* ctx, const unsigned char key[24]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_des3_set3key_dec(zr_des3_context* ctx, const unsigned char key[24]) ZRCRYPT_NOEXCEPT;
/* One 8-byte block with the subkeys as they stand (the schedule decides the
 * direction); in and out may be the same bytes. Answer 0. */
ZRCRYPT_API int32_t zr_des_crypt_ecb(const zr_des_context* ctx, const unsigned char in[8], unsigned char out[8]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_des3_crypt_ecb(const zr_des3_context* ctx, const unsigned char in[8],
                                      unsigned char out[8]) ZRCRYPT_NOEXCEPT;
/* zr_des_key_set_parity gives each key byte odd parity in place. */
ZRCRYPT_API void zr_des_key_set_parity(unsigned char key[8]) ZRCRYPT_NOEXCEPT;
/* zr_des_key_check_key_parity answers 1 when some byte lacks odd parity, else 0. */
ZRCRYPT_API int32_t zr_des_key_check_key_parity(const unsigned char key[8]) ZRCRYPT_NOEXCEPT;
/* zr_des_key_check_weak answers 0 for one of the 16 weak and semi-weak keys
 * of SP 800-67 (compared as given, parity bits included), else 1. */
ZRCRYPT_API int32_t zr_des_key_check_weak(const unsigned char key[8]) ZRCRYPT_NOEXCEPT;

/* ---- RC2 (RFC 2268) ------------------------------------------------------ */

/* RC2_set_key expands a key of length bytes (cut to 128) with bits effective
 * key bits (cut to 1-1024; 0 or less means 1024). */
ZRCRYPT_API void RC2_set_key(zr_rc2_key* key, int32_t length, const unsigned char* data, int32_t bits) ZRCRYPT_NOEXCEPT;
/* RC2_ecb_encrypt runs one 8-byte block: encrypt when encrypt is nonzero,
 * else decrypt. in and out may be the same bytes. */
ZRCRYPT_API void RC2_ecb_encrypt(const unsigned char in[8], unsigned char out[8], const zr_rc2_key* key,
                                 int32_t encrypt) ZRCRYPT_NOEXCEPT;
/* RC2_encrypt / RC2_decrypt: the block as two little-endian 32-bit words
 * (R0 | R1 << 16, R2 | R3 << 16), processed in place. */
ZRCRYPT_API void RC2_encrypt(uint32_t block[2], const zr_rc2_key* key) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void RC2_decrypt(uint32_t block[2], const zr_rc2_key* key) ZRCRYPT_NOEXCEPT;

/* ---- RC4 ----------------------------------------------------------------- */

/* rc4_KeySchedule starts a keystream from a key of length bytes (1-256 are
 * used; 0 or less leaves the identity permutation). */
ZRCRYPT_API void rc4_KeySchedule(zr_rc4_state* state, const unsigned char* key, int32_t length) ZRCRYPT_NOEXCEPT;
/* rc4_Encrypt / rc4_Decrypt XOR length bytes with the next keystream bytes;
 * consecutive calls continue one keystream. in and out may be the same bytes. */
ZRCRYPT_API void rc4_Encrypt(zr_rc4_state* state, unsigned char* out, const unsigned char* in, uint32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void rc4_Decrypt(zr_rc4_state* state, unsigned char* out, const unsigned char* in, uint32_t length) ZRCRYPT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
