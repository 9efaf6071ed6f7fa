// Helpers shared by the block cipher families: byte order and the common
// block-function frame.
#ifndef CRYPTO_CIPHER_BLOCK_UTIL_H
#define CRYPTO_CIPHER_BLOCK_UTIL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "zrcrypt/secure.h"

namespace crypto::block_detail {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte helpers assume a little-endian host");

inline uint32_t load_le32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline uint32_t load_be32(const unsigned char* p) { return __builtin_bswap32(load_le32(p)); }
inline void store_le32(unsigned char* p, uint32_t v) { memcpy(p, &v, 4); }
inline void store_be32(unsigned char* p, uint32_t v) { store_le32(p, __builtin_bswap32(v)); }
constexpr uint32_t rotl32(uint32_t x, unsigned n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }
constexpr uint32_t rotr32(uint32_t x, unsigned n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

// The frame every block function shares: the n input bytes (1 to 64) are
// taken as a block filled up with zero bytes, `one_block` maps it, and the
// first n bytes of the result (zero past the block) are written out. A whole
// block goes straight through, which gives the same bytes without copies.
template <size_t kBlock, typename OneBlock>
inline int32_t run_block_function(const unsigned char* in, int32_t n, unsigned char* out,
                                  OneBlock&& one_block) {
  if (in == nullptr || out == nullptr || n < 1 || n > 64) return -1;
  if (static_cast<size_t>(n) == kBlock) {
    one_block(in, out);
    return 0;
  }
  unsigned char area_in[64] = {0};
  unsigned char area_out[64] = {0};
  memcpy(area_in, in, static_cast<size_t>(n));
  one_block(area_in, area_out);
  memcpy(out, area_out, static_cast<size_t>(n));
  zr_secure_wipe(area_in, sizeof area_in);
  zr_secure_wipe(area_out, sizeof area_out);
  return 0;
}

}  // namespace crypto::block_detail

#endif
