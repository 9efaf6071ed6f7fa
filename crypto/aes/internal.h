// AES internals: the AES-NI path and the multi-block runs of the modes.
//
// Every function here reads and writes the public zr_aes_context layout (one
// 32-bit round-key word in each 64-bit slot), so a schedule made by either
// path serves the other.
#ifndef CRYPTO_AES_INTERNAL_H
#define CRYPTO_AES_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "zrcrypt/block.h"

namespace crypto::detail::aes {

// ---- AES-NI (call only when cpu::use_aes_ni() answers true) --------------

// ni_setkey_enc / ni_setkey_dec expand a key of nr rounds (10, 12 or 14)
// into ctx: the cipher's round keys, or those of the equivalent inverse
// cipher (reversed, the middle ones through InvMixColumns). No tables; time
// independent of the key.
void ni_setkey_enc(zr_aes_context* ctx, const unsigned char* key, int nr);
void ni_setkey_dec(zr_aes_context* ctx, const unsigned char* key, int nr);

// Whole blocks through the AES-NI path. `enc` is an encryption schedule,
// `dec` a decryption schedule. in and out are the same bytes or do not
// overlap. `chain` (16 bytes) is the mode's chaining block:
//   CBC encryption: the chaining block, left as the last ciphertext block;
//   CBC decryption: the previous ciphertext block, left as the last input block;
//   CFB (both directions): the feedback register holding the last ciphertext
//       block, left as the last ciphertext block of the run;
//   OFB: the keystream block used up last; each block first encrypts it in
//       place, then XORs it into the data.
void ni_ecb_encrypt(const zr_aes_context* enc, const unsigned char* in, unsigned char* out, size_t blocks);
void ni_ecb_decrypt(const zr_aes_context* dec, const unsigned char* in, unsigned char* out, size_t blocks);
void ni_cbc_encrypt(const zr_aes_context* enc, const unsigned char* in, unsigned char* out, size_t blocks,
                    unsigned char chain[16]);
void ni_cbc_decrypt(const zr_aes_context* dec, const unsigned char* in, unsigned char* out, size_t blocks,
                    unsigned char chain[16]);
void ni_cfb_encrypt(const zr_aes_context* enc, const unsigned char* in, unsigned char* out, size_t blocks,
                    unsigned char chain[16]);
void ni_cfb_decrypt(const zr_aes_context* enc, const unsigned char* in, unsigned char* out, size_t blocks,
                    unsigned char chain[16]);
void ni_ofb(const zr_aes_context* enc, const unsigned char* in, unsigned char* out, size_t blocks,
            unsigned char chain[16]);

// ---- Multi-block runs of the engine's schedule ---------------------------
//
// `schedule` is the cipher engine's AES schedule: two zr_aes_context records,
// encryption first, then decryption (or encryption again for CFB and OFB).
// Each run asks once which path serves and takes it for all its blocks;
// `chain` is as above. They give the bytes of the block functions run one
// block at a time.
void blocks_ecb_encrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char* chain);
void blocks_ecb_decrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char* chain);
void blocks_cbc_encrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char* chain);
void blocks_cbc_decrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char* chain);
void blocks_cfb_encrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char* chain);
void blocks_cfb_decrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char* chain);
void blocks_ofb(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                unsigned char* chain);

}  // namespace crypto::detail::aes

#endif
