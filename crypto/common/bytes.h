// Byte order and rotation helpers shared by the hash and cipher families.
#ifndef CRYPTO_COMMON_BYTES_H
#define CRYPTO_COMMON_BYTES_H

#include <stdint.h>
#include <string.h>

namespace crypto::detail {

inline uint32_t rotl32(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t rotr32(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }
inline uint64_t rotr64(uint64_t x, unsigned n) { return (x >> n) | (x << (64 - n)); }

inline uint32_t load_le32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;  // x86-64 and every target we build for are little-endian
}
inline uint32_t load_be32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}
inline uint64_t load_be64(const unsigned char* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}
inline void store_le32(unsigned char* p, uint32_t v) { memcpy(p, &v, 4); }
inline void store_le64(unsigned char* p, uint64_t v) { memcpy(p, &v, 8); }
inline void store_be32(unsigned char* p, uint32_t v) {
  v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}
inline void store_be64(unsigned char* p, uint64_t v) {
  v = __builtin_bswap64(v);
  memcpy(p, &v, 8);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte helpers assume a little-endian host");

}  // namespace crypto::detail

#endif
