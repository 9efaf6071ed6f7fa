// The cipher table: what the cipher engine knows of each cipher it serves.
//
// The engine reaches SEED, ARIA, AES, DES, triple DES, RC2 and RC4 only
// through these entries. Each entry is a constant owned by its cipher's
// family (defined beside the cipher, which alone knows its schedule layout);
// the engine looks entries up by algorithm number.
#ifndef CRYPTO_CIPHER_TABLE_H
#define CRYPTO_CIPHER_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "zrcrypt/module.h"

namespace crypto::cipher {

// One whole block through the engine's schedule (the encryption half first,
// then the decryption half where the cipher has two; the decryption function
// reads the second). in and out may be the same bytes. Cannot fail.
using BlockFn = void (*)(const void* schedule, const unsigned char* in, unsigned char* out);

// A run over `blocks` whole blocks. in and out are the same bytes or do not
// overlap. `chain` is the mode's chaining area (at least one block):
//   ECB  not used (may be null);
//   CBC encryption: the chaining block, left as the last ciphertext block;
//   CBC decryption: the previous ciphertext block, left as the last input block;
//   CFB (both directions): the feedback register holding the last ciphertext
//       block, left as the last ciphertext block of the run;
//   OFB: the keystream block used up last; each block first encrypts it in
//       place, then XORs it into the data.
using BlocksFn = void (*)(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char* chain);

// Multi-block functions of a cipher. When a cipher offers them, all seven
// are set (a faster set may take the portable ones for the modes it does not
// speed up). They give the same bytes as the block functions one block at a
// time, and read the same schedule layout.
struct BlockModes {
  BlocksFn ecb_encrypt;
  BlocksFn ecb_decrypt;
  BlocksFn cbc_encrypt;
  BlocksFn cbc_decrypt;
  BlocksFn cfb_encrypt;
  BlocksFn cfb_decrypt;
  BlocksFn ofb;
};

// A block cipher.
struct BlockCipher {
  int32_t algorithm;        // ZR_ALG_ number
  uint32_t block_size;      // 8 or 16 bytes
  int32_t key_min;          // accepted key lengths in bytes: key_min to key_max
  int32_t key_max;          //   in steps of key_step
  int32_t key_step;
  uint32_t schedule_size;   // bytes of the engine's schedule (both halves)
  // Fills a zero-filled schedule of schedule_size bytes from a key of an
  // accepted length. With encrypt_only (CFB and OFB, which encrypt in both
  // directions) the decryption half is the encryption half again.
  void (*set_key)(void* schedule, const unsigned char* key, int32_t length, bool encrypt_only);
  BlockFn encrypt_block;
  BlockFn decrypt_block;
  // The pair of exported block functions the engine puts into the context.
  ZRBlockFunction encrypt;
  ZRBlockFunction decrypt;
  // Answers the multi-block functions to use on this machine, or null when
  // the engine is to run the block functions one block at a time. May be
  // null itself. Asked once per operation, at its start.
  const BlockModes* (*modes)();
};

// A stream cipher run in one shot from its key.
struct StreamCipher {
  int32_t algorithm;
  int32_t key_min;
  int32_t key_max;
  uint32_t state_size;  // bytes of the running state (secret)
  void (*set_key)(void* state, const unsigned char* key, int32_t length);
  void (*crypt)(void* state, const unsigned char* in, unsigned char* out, size_t length);
};

// The entries, each defined by its cipher's family.
extern const BlockCipher kDesCipher;
extern const BlockCipher kTripleDesCipher;
extern const BlockCipher kAesCipher;
extern const BlockCipher kSeedCipher;
extern const BlockCipher kAriaCipher;
extern const BlockCipher kRc2Cipher;
extern const StreamCipher kRc4Cipher;

// find_block_cipher answers the entry of a block cipher number, or null.
const BlockCipher* find_block_cipher(int32_t algorithm);
// find_stream_cipher answers the entry of a stream cipher number, or null.
const StreamCipher* find_stream_cipher(int32_t algorithm);

// key_length_ok: whether the entry takes a key of `length` bytes.
inline bool key_length_ok(const BlockCipher& c, int32_t length) {
  return length >= c.key_min && length <= c.key_max && (length - c.key_min) % c.key_step == 0;
}

}  // namespace crypto::cipher

#endif
