// Portable multi-block functions of a block cipher, made from its one-block
// functions. The block functions are template arguments, so each loop calls
// them directly (and the compiler may inline them) instead of through a
// pointer per block.
#ifndef CRYPTO_CIPHER_GENERIC_MODES_H
#define CRYPTO_CIPHER_GENERIC_MODES_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "cipher/table.h"

namespace crypto::cipher {

template <size_t kBlock>
inline void xor_into(unsigned char* dst, const unsigned char* a, const unsigned char* b) {
  static_assert(kBlock % 8 == 0);
  for (size_t i = 0; i < kBlock; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    x ^= y;
    memcpy(dst + i, &x, 8);
  }
}

template <size_t kBlock, BlockFn kEncrypt, BlockFn kDecrypt>
struct GenericModes {
  static void ecb_encrypt(const void* s, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char*) {
    for (size_t i = 0; i < blocks; i++) kEncrypt(s, in + i * kBlock, out + i * kBlock);
  }

  static void ecb_decrypt(const void* s, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char*) {
    for (size_t i = 0; i < blocks; i++) kDecrypt(s, in + i * kBlock, out + i * kBlock);
  }

  static void cbc_encrypt(const void* s, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char* chain) {
    for (size_t i = 0; i < blocks; i++) {
      xor_into<kBlock>(chain, chain, in + i * kBlock);
      kEncrypt(s, chain, chain);
      memcpy(out + i * kBlock, chain, kBlock);
    }
  }

  static void cbc_decrypt(const void* s, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char* prev) {
    // The input block is kept before the output may overwrite it.
    unsigned char work[kBlock];
    for (size_t i = 0; i < blocks; i++) {
      memcpy(work, in + i * kBlock, kBlock);
      kDecrypt(s, work, out + i * kBlock);
      xor_into<kBlock>(out + i * kBlock, out + i * kBlock, prev);
      memcpy(prev, work, kBlock);
    }
  }

  static void cfb_encrypt(const void* s, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char* feedback) {
    for (size_t i = 0; i < blocks; i++) {
      kEncrypt(s, feedback, feedback);
      xor_into<kBlock>(feedback, feedback, in + i * kBlock);
      memcpy(out + i * kBlock, feedback, kBlock);
    }
  }

  static void cfb_decrypt(const void* s, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char* feedback) {
    unsigned char c[kBlock];
    for (size_t i = 0; i < blocks; i++) {
      kEncrypt(s, feedback, feedback);
      memcpy(c, in + i * kBlock, kBlock);
      xor_into<kBlock>(out + i * kBlock, c, feedback);
      memcpy(feedback, c, kBlock);
    }
  }

  static void ofb(const void* s, const unsigned char* in, unsigned char* out, size_t blocks,
                  unsigned char* keystream) {
    for (size_t i = 0; i < blocks; i++) {
      kEncrypt(s, keystream, keystream);
      xor_into<kBlock>(out + i * kBlock, in + i * kBlock, keystream);
    }
  }

  static constexpr BlockModes kModes = {ecb_encrypt, ecb_decrypt, cbc_encrypt, cbc_decrypt,
                                        cfb_encrypt, cfb_decrypt, ofb};

  static const BlockModes* modes() { return &kModes; }
};

}  // namespace crypto::cipher

#endif
