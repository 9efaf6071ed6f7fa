// RC2 (RFC 2268).
#include <string.h>

#include "common/guard.h"
#include "cipher/block_util.h"
#include "cipher/generic_modes.h"
#include "cipher/table.h"
#include "zrcrypt/block.h"

namespace {

using crypto::block_detail::load_le32;
using crypto::block_detail::store_le32;

// PITABLE of RFC 2268 (section 2), a permutation of 0-255 from the digits of pi.
constexpr unsigned char key_table[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad};

constexpr bool is_permutation() {
  bool seen[256] = {};
  for (unsigned char v : key_table) {
    if (seen[v]) return false;
    seen[v] = true;
  }
  return true;
}
static_assert(is_permutation(), "PITABLE is a permutation");

inline uint32_t rol16(uint32_t x, unsigned s) { return ((x << s) | (x >> (16 - s))) & 0xFFFF; }
inline uint32_t ror16(uint32_t x, unsigned s) { return ((x >> s) | (x << (16 - s))) & 0xFFFF; }

}  // namespace

extern "C" void RC2_set_key(zr_rc2_key* key, int32_t length, const unsigned char* data, int32_t bits) noexcept {
  crypto::detail::guard_void([&] {
    if (length > 128) length = 128;
    if (length < 0 || data == nullptr) length = 0;
    if (bits <= 0 || bits > 1024) bits = 1024;
    unsigned char l[128] = {0};
    memcpy(l, data, static_cast<size_t>(length));
    const int t = length;
    if (t > 0) {
      for (int i = t; i < 128; i++) l[i] = key_table[(l[i - 1] + l[i - t]) & 0xFF];
    }
    const int t8 = (bits + 7) / 8;
    const unsigned tm = 0xFFu >> (8 * t8 - bits);
    l[128 - t8] = key_table[l[128 - t8] & tm];
    for (int i = 127 - t8; i >= 0; i--) l[i] = key_table[l[i + 1] ^ l[i + t8]];
    for (int i = 0; i < 64; i++) key->data[i] = l[2 * i] | (static_cast<uint32_t>(l[2 * i + 1]) << 8);
    zr_secure_wipe(l, sizeof l);
  });
}

extern "C" void RC2_encrypt(uint32_t block[2], const zr_rc2_key* key) noexcept {
  crypto::detail::guard_void([&] {
    const uint32_t* k = key->data;
    uint32_t r0 = block[0] & 0xFFFF, r1 = block[0] >> 16, r2 = block[1] & 0xFFFF, r3 = block[1] >> 16;
    int j = 0;
    for (int round = 0; round < 16; round++) {
      r0 = rol16((r0 + k[j] + (r3 & r2) + (~r3 & r1)) & 0xFFFF, 1);
      r1 = rol16((r1 + k[j + 1] + (r0 & r3) + (~r0 & r2)) & 0xFFFF, 2);
      r2 = rol16((r2 + k[j + 2] + (r1 & r0) + (~r1 & r3)) & 0xFFFF, 3);
      r3 = rol16((r3 + k[j + 3] + (r2 & r1) + (~r2 & r0)) & 0xFFFF, 5);
      j += 4;
      if (round == 4 || round == 10) {  // mashing after the 5th and the 11th mixing round
        r0 = (r0 + k[r3 & 63]) & 0xFFFF;
        r1 = (r1 + k[r0 & 63]) & 0xFFFF;
        r2 = (r2 + k[r1 & 63]) & 0xFFFF;
        r3 = (r3 + k[r2 & 63]) & 0xFFFF;
      }
    }
    block[0] = r0 | (r1 << 16);
    block[1] = r2 | (r3 << 16);
  });
}

extern "C" void RC2_decrypt(uint32_t block[2], const zr_rc2_key* key) noexcept {
  crypto::detail::guard_void([&] {
    const uint32_t* k = key->data;
    uint32_t r0 = block[0] & 0xFFFF, r1 = block[0] >> 16, r2 = block[1] & 0xFFFF, r3 = block[1] >> 16;
    int j = 63;
    for (int round = 15; round >= 0; round--) {
      r3 = (ror16(r3, 5) - k[j] - (r2 & r1) - (~r2 & r0)) & 0xFFFF;
      r2 = (ror16(r2, 3) - k[j - 1] - (r1 & r0) - (~r1 & r3)) & 0xFFFF;
      r1 = (ror16(r1, 2) - k[j - 2] - (r0 & r3) - (~r0 & r2)) & 0xFFFF;
      r0 = (ror16(r0, 1) - k[j - 3] - (r3 & r2) - (~r3 & r1)) & 0xFFFF;
      j -= 4;
      if (round == 11 || round == 5) {  // undo the mashing that followed rounds 11 and 5
        r3 = (r3 - k[r2 & 63]) & 0xFFFF;
        r2 = (r2 - k[r1 & 63]) & 0xFFFF;
        r1 = (r1 - k[r0 & 63]) & 0xFFFF;
        r0 = (r0 - k[r3 & 63]) & 0xFFFF;
      }
    }
    block[0] = r0 | (r1 << 16);
    block[1] = r2 | (r3 << 16);
  });
}

extern "C" void RC2_ecb_encrypt(const unsigned char in[8], unsigned char out[8], const zr_rc2_key* key,
                                int32_t encrypt) noexcept {
  crypto::detail::guard_void([&] {
    uint32_t block[2] = {load_le32(in), load_le32(in + 4)};
    if (encrypt != 0) {
      RC2_encrypt(block, key);
    } else {
      RC2_decrypt(block, key);
    }
    store_le32(out, block[0]);
    store_le32(out + 4, block[1]);
  });
}

extern "C" int32_t rc2_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* key = static_cast<const zr_rc2_key*>(schedule);
    return crypto::block_detail::run_block_function<8>(
        in, n, out, [key](const unsigned char* a, unsigned char* b) { RC2_ecb_encrypt(a, b, key, 1); });
  });
}

extern "C" int32_t rc2_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* key = static_cast<const zr_rc2_key*>(schedule);
    return crypto::block_detail::run_block_function<8>(
        in, n, out, [key](const unsigned char* a, unsigned char* b) { RC2_ecb_encrypt(a, b, key, 0); });
  });
}

extern "C" const zr_block_functions rc2_function = {rc2_enc_wrap, rc2_dec_wrap};

// The cipher table's entry: one zr_rc2_key serves both directions; the
// effective key bits are the key's own bits.
namespace {

void rc2_set_key(void* schedule, const unsigned char* key, int32_t length, bool) {
  RC2_set_key(static_cast<zr_rc2_key*>(schedule), length, key, length * 8);
}

void rc2_encrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  RC2_ecb_encrypt(in, out, static_cast<const zr_rc2_key*>(schedule), 1);
}

void rc2_decrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  RC2_ecb_encrypt(in, out, static_cast<const zr_rc2_key*>(schedule), 0);
}

}  // namespace

const crypto::cipher::BlockCipher crypto::cipher::kRc2Cipher = {
    ZR_ALG_RC2, 8, 1, ZR_KEY_SIZE, 1, sizeof(zr_rc2_key), rc2_set_key, rc2_encrypt, rc2_decrypt,
    rc2_enc_wrap, rc2_dec_wrap, crypto::cipher::GenericModes<8, rc2_encrypt, rc2_decrypt>::modes};
