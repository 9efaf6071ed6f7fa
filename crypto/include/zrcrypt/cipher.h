/* zrcrypt/cipher.h: the symmetric cipher calls of the numbered interface.
 *
 * Ciphers 301 DES, 302 3DES, 303 AES, 304 SEED, 305 ARIA, 306 RC2 and 307 RC4;
 * modes 402 CBC, 403 CFB (CFB-128: full-block feedback), 404 ECB and 405 OFB;
 * padding 0 none, any other value PKCS #7 padding to the cipher's block.
 *
 * A block-cipher operation is ZRCrypt_Cipher_Init, any number of updates, then
 * a final update (which ends the operation) or ZRCrypt_Cipher_Final. RC4 runs
 * in one call after ZRCrypt_Cipher_Init (ZRCrypt_Cipher_Encrypt / _Decrypt),
 * each call starting the keystream afresh from the key.
 *
 * The in offset and out length arguments are in/out positions: input is read
 * from in + *in_offset, which advances by the bytes consumed; output is written
 * at out + *out_length, which advances by the bytes written. The caller's
 * output must hold the bytes each call can write: the input length for an
 * update, the length rounded up to the next whole block (plus one block with
 * padding) for a final update.
 *
 * Results: 0, or a ZR_ERR_ code of zrcrypt/module.h, recorded as the context's
 * last error; a code "recorded with 1009" also sets state 1009. Key schedules,
 * the mode state, the key and the IV are wiped before they are released. */
#ifndef ZRCRYPT_CIPHER_H
#define ZRCRYPT_CIPHER_H

#include <stdint.h>

#include "zrcrypt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ZRCrypt_Cipher_Init starts an operation. 1002 (recorded) for a cipher or
 * mode number below 1, a null key, a key length outside 1-32 or outside the
 * cipher's sizes (AES and ARIA 16, 24, 32; SEED 16; DES 8; 3DES 16 = K1 K2 K1
 * or 24; RC2 and RC4 1-32), an IV length outside 0-32, or a null IV in CBC,
 * CFB, OFB (and 401); 1004 (recorded) for a cipher outside 301-307 or a mode
 * outside 402-405; 1006 / 1003 from the gates; 1000 recorded with 1009 when
 * memory is exhausted. An IV shorter than the block is filled up with zero
 * bytes. A running operation is wiped and released first. The state is left
 * as it was. */
ZRCRYPT_API int32_t ZRCrypt_Cipher_Init(CryptoCTX* ctx, int32_t cipher, int32_t mode, int32_t padding,
                                        const unsigned char* key, int32_t key_length, const unsigned char* iv,
                                        int32_t iv_length) ZRCRYPT_NOEXCEPT;

/* ZRCrypt_Cipher_EncryptUpdate / _DecryptUpdate process length (>= 1) bytes
 * and write as many. In CBC and ECB the length must be a whole number of
 * blocks (1002 otherwise: nothing is written). 1002 (recorded) for null
 * pointers or negative positions; 1004 (recorded) when no block-cipher
 * operation runs (RC4 included); 1006 / 1003 from the gates; a block-function
 * failure answers 1008 (encryption) or 1009 (decryption), recorded with 1009. */
ZRCRYPT_API int32_t ZRCrypt_Cipher_EncryptUpdate(CryptoCTX* ctx, const unsigned char* in, int32_t* in_offset,
                                                 int32_t length, unsigned char* out, int32_t* out_length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRCrypt_Cipher_DecryptUpdate(CryptoCTX* ctx, const unsigned char* in, int32_t* in_offset,
                                                 int32_t length, unsigned char* out, int32_t* out_length) ZRCRYPT_NOEXCEPT;

/* ZRCrypt_Cipher_EncryptFinalUpdate encrypts the last piece (with padding:
 * any length from 0, padded to whole blocks; without padding: at least 1 byte,
 * in CBC and ECB a whole number of blocks) and ends the operation. Refusals
 * as the update (1002 for length 0 without padding, or a partial block in CBC
 * or ECB without padding), 1000 (recorded) when memory is exhausted; the
 * operation keeps running after a refusal. */
ZRCRYPT_API int32_t ZRCrypt_Cipher_EncryptFinalUpdate(CryptoCTX* ctx, const unsigned char* in,
                                                      int32_t* in_offset, int32_t length, unsigned char* out,
                                                      int32_t* out_length) ZRCRYPT_NOEXCEPT;

/* ZRCrypt_Cipher_DecryptFinalUpdate decrypts the last piece (at least 1 byte;
 * in CBC and ECB a whole number of blocks), removes the PKCS padding when
 * padding is on, and ends the operation. Bad arguments answer 1002 recorded
 * with 1009. Invalid padding answers 1009 recorded with 1009: the bytes this
 * call decrypted are wiped, the positions stay where they were, and the
 * operation ends. */
ZRCRYPT_API int32_t ZRCrypt_Cipher_DecryptFinalUpdate(CryptoCTX* ctx, const unsigned char* in,
                                                      int32_t* in_offset, int32_t length, unsigned char* out,
                                                      int32_t* out_length) ZRCRYPT_NOEXCEPT;

/* ZRCrypt_Cipher_Final ends the operation: wipes the key, the IV, the key
 * schedule and the mode state, releases them and clears the cipher fields.
 * Not gated; 0 (also on an idle context), 1007 for a null context. */
ZRCRYPT_API int32_t ZRCrypt_Cipher_Final(CryptoCTX* ctx) ZRCRYPT_NOEXCEPT;

/* ZRCrypt_Cipher_Encrypt: one-shot RC4 over length (>= 1) bytes, with PKCS
 * padding to 8 bytes when padding is on; writes the result at out and stores
 * its length in *out_length (length rounded up to the next multiple of 8, plus
 * 8 when a multiple already, with padding). Gated. 1004 (recorded) when the
 * context's cipher is not 307; 1002 recorded with 1009 for bad arguments;
 * 1008 recorded with 1009 on failure (line "cipher_encrypt fail(%d)" on
 * standard error). Success sets state 1008. */
ZRCRYPT_API int32_t ZRCrypt_Cipher_Encrypt(CryptoCTX* ctx, const unsigned char* in, int32_t length,
                                           unsigned char* out, int32_t* out_length) ZRCRYPT_NOEXCEPT;

/* ZRCrypt_Cipher_Decrypt: one-shot RC4 decryption, removing the padding when
 * padding is on. Not gated. Invalid padding fails: 1009 recorded with 1009,
 * the output wiped and *out_length 0 (line "cipher_decrypt fail(%d)").
 * Success sets state 1008. */
ZRCRYPT_API int32_t ZRCrypt_Cipher_Decrypt(CryptoCTX* ctx, const unsigned char* in, int32_t length,
                                           unsigned char* out, int32_t* out_length) ZRCRYPT_NOEXCEPT;

/* appendPAD writes the length input bytes followed by p bytes of value p, the
 * total being (length / block_size + 1) x block_size, and stores the total in
 * *out_length. in and out may overlap. 0, or -1 for null pointers, a negative
 * length or a block size outside 1-255. */
ZRCRYPT_API int32_t appendPAD(unsigned char* out, int32_t* out_length, const unsigned char* in, int32_t length,
                              int32_t block_size) ZRCRYPT_NOEXCEPT;

/* removePAD checks the PKCS padding at the end of length (*length) bytes: with
 * p the last byte, p must be 1 to block_size, at most the length, and the last
 * p bytes must all be p. Then it subtracts p from *length and answers 0; else
 * it answers -1 and leaves *length. The check takes the same time whatever the
 * bytes hold. */
ZRCRYPT_API int32_t removePAD(const unsigned char* buffer, int32_t* length, int32_t block_size) ZRCRYPT_NOEXCEPT;

/* getBlockSize answers 16 for 303 AES, 304 SEED and 305 ARIA, else 8. */
ZRCRYPT_API int32_t getBlockSize(int32_t cipher) ZRCRYPT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
