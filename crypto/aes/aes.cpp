// AES (FIPS 197): the portable path with four forward and four inverse
// 32-bit round tables, and the dispatch to the AES-NI path (aes_ni.cpp), which
// serves whenever the processor has it.
//
// The tables are built once, at the first key set-up, from GF(2^8)
// arithmetic modulo x^8 + x^4 + x^3 + x + 1. Blocks and keys are read as
// little-endian words, so byte 0 of a column sits in the low byte of its word.
// Both paths read and write the same schedule layout.
#include <string.h>

#include "aes/internal.h"
#include "common/cpu.h"
#include "common/guard.h"
#include "cipher/block_util.h"
#include "cipher/table.h"
#include "zrcrypt/block.h"

namespace {

using crypto::block_detail::load_le32;
using crypto::block_detail::rotl32;
using crypto::block_detail::store_le32;

alignas(64) unsigned char FSb[256];
alignas(64) unsigned char RSb[256];
alignas(64) uint32_t FT0[256];
alignas(64) uint32_t FT1[256];
alignas(64) uint32_t FT2[256];
alignas(64) uint32_t FT3[256];
alignas(64) uint32_t RT0[256];
alignas(64) uint32_t RT1[256];
alignas(64) uint32_t RT2[256];
alignas(64) uint32_t RT3[256];
uint32_t RCON[10];
int zr_aes_init_done = 0;

constexpr unsigned char xtime(unsigned char a) {
  return static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
}

unsigned char gf_mul(unsigned char a, unsigned char b) {
  unsigned char r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

inline uint32_t bytes_to_word(unsigned b0, unsigned b1, unsigned b2, unsigned b3) {
  return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

// SubWord(RotWord(w)) in the little-endian word convention.
inline uint32_t sub_rot_word(uint32_t w) {
  return bytes_to_word(FSb[(w >> 8) & 0xFF], FSb[(w >> 16) & 0xFF], FSb[w >> 24], FSb[w & 0xFF]);
}

inline uint32_t sub_word(uint32_t w) {
  return bytes_to_word(FSb[w & 0xFF], FSb[(w >> 8) & 0xFF], FSb[(w >> 16) & 0xFF], FSb[w >> 24]);
}

// Expands the key into 4 x (nr + 1) round-key words.
void expand_key(uint32_t* w, const unsigned char* key, int nk, int nr) {
  for (int i = 0; i < nk; i++) w[i] = load_le32(key + 4 * i);
  const int total = 4 * (nr + 1);
  for (int i = nk; i < total; i++) {
    uint32_t t = w[i - 1];
    if (i % nk == 0) {
      t = sub_rot_word(t) ^ RCON[i / nk - 1];
    } else if (nk > 6 && i % nk == 4) {
      t = sub_word(t);
    }
    w[i] = w[i - nk] ^ t;
  }
}

int rounds_for(int32_t keybits) {
  switch (keybits) {
    case 128: return 10;
    case 192: return 12;
    case 256: return 14;
    default: return 0;
  }
}

#define AES_FROUND(X0, X1, X2, X3, Y0, Y1, Y2, Y3, RK)                                          \
  do {                                                                                          \
    X0 = static_cast<uint32_t>((RK)[0]) ^ FT0[Y0 & 0xFF] ^ FT1[(Y1 >> 8) & 0xFF] ^             \
         FT2[(Y2 >> 16) & 0xFF] ^ FT3[Y3 >> 24];                                                \
    X1 = static_cast<uint32_t>((RK)[1]) ^ FT0[Y1 & 0xFF] ^ FT1[(Y2 >> 8) & 0xFF] ^             \
         FT2[(Y3 >> 16) & 0xFF] ^ FT3[Y0 >> 24];                                                \
    X2 = static_cast<uint32_t>((RK)[2]) ^ FT0[Y2 & 0xFF] ^ FT1[(Y3 >> 8) & 0xFF] ^             \
         FT2[(Y0 >> 16) & 0xFF] ^ FT3[Y1 >> 24];                                                \
    X3 = static_cast<uint32_t>((RK)[3]) ^ FT0[Y3 & 0xFF] ^ FT1[(Y0 >> 8) & 0xFF] ^             \
         FT2[(Y1 >> 16) & 0xFF] ^ FT3[Y2 >> 24];                                                \
  } while (0)

#define AES_RROUND(X0, X1, X2, X3, Y0, Y1, Y2, Y3, RK)                                          \
  do {                                                                                          \
    X0 = static_cast<uint32_t>((RK)[0]) ^ RT0[Y0 & 0xFF] ^ RT1[(Y3 >> 8) & 0xFF] ^             \
         RT2[(Y2 >> 16) & 0xFF] ^ RT3[Y1 >> 24];                                                \
    X1 = static_cast<uint32_t>((RK)[1]) ^ RT0[Y1 & 0xFF] ^ RT1[(Y0 >> 8) & 0xFF] ^             \
         RT2[(Y3 >> 16) & 0xFF] ^ RT3[Y2 >> 24];                                                \
    X2 = static_cast<uint32_t>((RK)[2]) ^ RT0[Y2 & 0xFF] ^ RT1[(Y1 >> 8) & 0xFF] ^             \
         RT2[(Y0 >> 16) & 0xFF] ^ RT3[Y3 >> 24];                                                \
    X3 = static_cast<uint32_t>((RK)[3]) ^ RT0[Y3 & 0xFF] ^ RT1[(Y2 >> 8) & 0xFF] ^             \
         RT2[(Y1 >> 16) & 0xFF] ^ RT3[Y0 >> 24];                                                \
  } while (0)

inline void encrypt_block(const zr_aes_context* ctx, const unsigned char in[16], unsigned char out[16]) {
  const uint64_t* rk = ctx->rk;
  uint32_t x0 = load_le32(in) ^ static_cast<uint32_t>(rk[0]);
  uint32_t x1 = load_le32(in + 4) ^ static_cast<uint32_t>(rk[1]);
  uint32_t x2 = load_le32(in + 8) ^ static_cast<uint32_t>(rk[2]);
  uint32_t x3 = load_le32(in + 12) ^ static_cast<uint32_t>(rk[3]);
  uint32_t y0, y1, y2, y3;
  rk += 4;
  for (int r = (ctx->nr >> 1) - 1; r > 0; r--) {
    AES_FROUND(y0, y1, y2, y3, x0, x1, x2, x3, rk);
    AES_FROUND(x0, x1, x2, x3, y0, y1, y2, y3, rk + 4);
    rk += 8;
  }
  AES_FROUND(y0, y1, y2, y3, x0, x1, x2, x3, rk);
  rk += 4;
  x0 = static_cast<uint32_t>(rk[0]) ^
       bytes_to_word(FSb[y0 & 0xFF], FSb[(y1 >> 8) & 0xFF], FSb[(y2 >> 16) & 0xFF], FSb[y3 >> 24]);
  x1 = static_cast<uint32_t>(rk[1]) ^
       bytes_to_word(FSb[y1 & 0xFF], FSb[(y2 >> 8) & 0xFF], FSb[(y3 >> 16) & 0xFF], FSb[y0 >> 24]);
  x2 = static_cast<uint32_t>(rk[2]) ^
       bytes_to_word(FSb[y2 & 0xFF], FSb[(y3 >> 8) & 0xFF], FSb[(y0 >> 16) & 0xFF], FSb[y1 >> 24]);
  x3 = static_cast<uint32_t>(rk[3]) ^
       bytes_to_word(FSb[y3 & 0xFF], FSb[(y0 >> 8) & 0xFF], FSb[(y1 >> 16) & 0xFF], FSb[y2 >> 24]);
  store_le32(out, x0);
  store_le32(out + 4, x1);
  store_le32(out + 8, x2);
  store_le32(out + 12, x3);
}

inline void decrypt_block(const zr_aes_context* ctx, const unsigned char in[16], unsigned char out[16]) {
  const uint64_t* rk = ctx->rk;
  uint32_t x0 = load_le32(in) ^ static_cast<uint32_t>(rk[0]);
  uint32_t x1 = load_le32(in + 4) ^ static_cast<uint32_t>(rk[1]);
  uint32_t x2 = load_le32(in + 8) ^ static_cast<uint32_t>(rk[2]);
  uint32_t x3 = load_le32(in + 12) ^ static_cast<uint32_t>(rk[3]);
  uint32_t y0, y1, y2, y3;
  rk += 4;
  for (int r = (ctx->nr >> 1) - 1; r > 0; r--) {
    AES_RROUND(y0, y1, y2, y3, x0, x1, x2, x3, rk);
    AES_RROUND(x0, x1, x2, x3, y0, y1, y2, y3, rk + 4);
    rk += 8;
  }
  AES_RROUND(y0, y1, y2, y3, x0, x1, x2, x3, rk);
  rk += 4;
  x0 = static_cast<uint32_t>(rk[0]) ^
       bytes_to_word(RSb[y0 & 0xFF], RSb[(y3 >> 8) & 0xFF], RSb[(y2 >> 16) & 0xFF], RSb[y1 >> 24]);
  x1 = static_cast<uint32_t>(rk[1]) ^
       bytes_to_word(RSb[y1 & 0xFF], RSb[(y0 >> 8) & 0xFF], RSb[(y3 >> 16) & 0xFF], RSb[y2 >> 24]);
  x2 = static_cast<uint32_t>(rk[2]) ^
       bytes_to_word(RSb[y2 & 0xFF], RSb[(y1 >> 8) & 0xFF], RSb[(y0 >> 16) & 0xFF], RSb[y3 >> 24]);
  x3 = static_cast<uint32_t>(rk[3]) ^
       bytes_to_word(RSb[y3 & 0xFF], RSb[(y2 >> 8) & 0xFF], RSb[(y1 >> 16) & 0xFF], RSb[y0 >> 24]);
  store_le32(out, x0);
  store_le32(out + 4, x1);
  store_le32(out + 8, x2);
  store_le32(out + 12, x3);
}

// One block on the path that serves.
inline void encrypt_one(const zr_aes_context* ctx, const unsigned char in[16], unsigned char out[16]) {
  if (crypto::detail::cpu::use_aes_ni()) {
    crypto::detail::aes::ni_ecb_encrypt(ctx, in, out, 1);
  } else {
    encrypt_block(ctx, in, out);
  }
}

inline void decrypt_one(const zr_aes_context* ctx, const unsigned char in[16], unsigned char out[16]) {
  if (crypto::detail::cpu::use_aes_ni()) {
    crypto::detail::aes::ni_ecb_decrypt(ctx, in, out, 1);
  } else {
    decrypt_block(ctx, in, out);
  }
}

inline void xor16(unsigned char* dst, const unsigned char* a, const unsigned char* b) {
  for (int i = 0; i < 16; i++) dst[i] = static_cast<unsigned char>(a[i] ^ b[i]);
}

const zr_aes_context* enc_half(const void* schedule) { return static_cast<const zr_aes_context*>(schedule); }
const zr_aes_context* dec_half(const void* schedule) { return static_cast<const zr_aes_context*>(schedule) + 1; }

}  // namespace

// ---- Multi-block runs (one path chosen per run) ---------------------------

namespace crypto::detail::aes {

void blocks_ecb_encrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char*) {
  if (cpu::use_aes_ni()) return ni_ecb_encrypt(enc_half(schedule), in, out, blocks);
  for (size_t i = 0; i < blocks; i++) encrypt_block(enc_half(schedule), in + 16 * i, out + 16 * i);
}

void blocks_ecb_decrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char*) {
  if (cpu::use_aes_ni()) return ni_ecb_decrypt(dec_half(schedule), in, out, blocks);
  for (size_t i = 0; i < blocks; i++) decrypt_block(dec_half(schedule), in + 16 * i, out + 16 * i);
}

void blocks_cbc_encrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char* chain) {
  if (cpu::use_aes_ni()) return ni_cbc_encrypt(enc_half(schedule), in, out, blocks, chain);
  for (size_t i = 0; i < blocks; i++) {
    xor16(chain, chain, in + 16 * i);
    encrypt_block(enc_half(schedule), chain, chain);
    memcpy(out + 16 * i, chain, 16);
  }
}

void blocks_cbc_decrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char* chain) {
  if (cpu::use_aes_ni()) return ni_cbc_decrypt(dec_half(schedule), in, out, blocks, chain);
  unsigned char c[16];
  for (size_t i = 0; i < blocks; i++) {
    memcpy(c, in + 16 * i, 16);
    decrypt_block(dec_half(schedule), c, out + 16 * i);
    xor16(out + 16 * i, out + 16 * i, chain);
    memcpy(chain, c, 16);
  }
}

void blocks_cfb_encrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char* chain) {
  if (cpu::use_aes_ni()) return ni_cfb_encrypt(enc_half(schedule), in, out, blocks, chain);
  for (size_t i = 0; i < blocks; i++) {
    encrypt_block(enc_half(schedule), chain, chain);
    xor16(chain, chain, in + 16 * i);
    memcpy(out + 16 * i, chain, 16);
  }
}

void blocks_cfb_decrypt(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                        unsigned char* chain) {
  if (cpu::use_aes_ni()) return ni_cfb_decrypt(enc_half(schedule), in, out, blocks, chain);
  unsigned char c[16];
  for (size_t i = 0; i < blocks; i++) {
    memcpy(c, in + 16 * i, 16);
    encrypt_block(enc_half(schedule), chain, chain);
    xor16(out + 16 * i, chain, c);
    memcpy(chain, c, 16);
  }
}

void blocks_ofb(const void* schedule, const unsigned char* in, unsigned char* out, size_t blocks,
                unsigned char* chain) {
  if (cpu::use_aes_ni()) return ni_ofb(enc_half(schedule), in, out, blocks, chain);
  for (size_t i = 0; i < blocks; i++) {
    encrypt_block(enc_half(schedule), chain, chain);
    xor16(out + 16 * i, chain, in + 16 * i);
  }
}

}  // namespace crypto::detail::aes

extern "C" void zr_aes_gen_tables(void) noexcept {
  crypto::detail::guard_void([&] {
    // Powers and logarithms of the generator 3 give the multiplicative inverse.
    unsigned char pow[256];
    unsigned char log[256];
    unsigned char x = 1;
    for (int i = 0; i < 256; i++) {
      pow[i] = x;
      log[x] = static_cast<unsigned char>(i);
      x = static_cast<unsigned char>(x ^ xtime(x));
    }
    unsigned char r = 1;
    for (int i = 0; i < 10; i++) {
      RCON[i] = r;  // x^i
      r = xtime(r);
    }
    for (int a = 0; a < 256; a++) {
      unsigned char inv = a == 0 ? 0 : pow[255 - log[a]];
      // Affine transform of FIPS 197 (5.1.1): b ^ rotations by 1-4 ^ 0x63.
      unsigned s = inv;
      s ^= static_cast<unsigned char>((inv << 1) | (inv >> 7));
      s ^= static_cast<unsigned char>((inv << 2) | (inv >> 6));
      s ^= static_cast<unsigned char>((inv << 3) | (inv >> 5));
      s ^= static_cast<unsigned char>((inv << 4) | (inv >> 4));
      s = (s ^ 0x63) & 0xFF;
      FSb[a] = static_cast<unsigned char>(s);
      RSb[s] = static_cast<unsigned char>(a);
    }
    for (int a = 0; a < 256; a++) {
      unsigned char s = FSb[a];
      uint32_t ft = bytes_to_word(gf_mul(s, 2), s, s, gf_mul(s, 3));
      FT0[a] = ft;
      FT1[a] = rotl32(ft, 8);
      FT2[a] = rotl32(ft, 16);
      FT3[a] = rotl32(ft, 24);
      unsigned char v = RSb[a];
      uint32_t rt = bytes_to_word(gf_mul(v, 0x0E), gf_mul(v, 0x09), gf_mul(v, 0x0D), gf_mul(v, 0x0B));
      RT0[a] = rt;
      RT1[a] = rotl32(rt, 8);
      RT2[a] = rotl32(rt, 16);
      RT3[a] = rotl32(rt, 24);
    }
    zr_aes_init_done = 1;
  });
}

namespace {

// Builds the tables once per process: threads that set up their first AES
// keys at the same time wait for one build instead of racing over the tables
// and the flag.
void ensure_tables() {
  static const bool built = (zr_aes_gen_tables(), true);
  (void)built;
}

}  // namespace

extern "C" int32_t zr_aes_setkey_enc(zr_aes_context* ctx, const unsigned char* key, int32_t keybits) noexcept {
  return crypto::detail::guard(int32_t{-2048}, [&]() -> int32_t {
    const int nr = rounds_for(keybits);
    if (nr == 0) return -2048;
    if (ctx == nullptr || key == nullptr) return -2048;
    // The tables are built on either path, so a schedule made here serves
    // the portable path too.
    ensure_tables();
    if (crypto::detail::cpu::use_aes_ni()) {
      crypto::detail::aes::ni_setkey_enc(ctx, key, nr);
      return 0;
    }
    uint32_t w[60];
    expand_key(w, key, keybits / 32, nr);
    ctx->nr = nr;
    ctx->rk = ctx->buf;
    for (int i = 0; i < 4 * (nr + 1); i++) ctx->buf[i] = w[i];
    zr_secure_wipe(w, sizeof w);
    return 0;
  });
}

extern "C" int32_t zr_aes_setkey_dec(zr_aes_context* ctx, const unsigned char* key, int32_t keybits) noexcept {
  return crypto::detail::guard(int32_t{-2048}, [&]() -> int32_t {
    const int nr = rounds_for(keybits);
    if (nr == 0) return -2048;
    if (ctx == nullptr || key == nullptr) return -2048;
    ensure_tables();
    if (crypto::detail::cpu::use_aes_ni()) {
      crypto::detail::aes::ni_setkey_dec(ctx, key, nr);
      return 0;
    }
    zr_aes_context enc;
    zr_aes_setkey_enc(&enc, key, keybits);
    ctx->nr = nr;
    ctx->rk = ctx->buf;
    uint64_t* out = ctx->buf;
    // Equivalent inverse cipher (FIPS 197, 5.3.5): round keys in reverse order,
    // the middle ones through InvMixColumns.
    const uint64_t* last = enc.buf + 4 * nr;
    for (int k = 0; k < 4; k++) *out++ = last[k];
    for (int round = nr - 1; round > 0; round--) {
      const uint64_t* in = enc.buf + 4 * round;
      for (int k = 0; k < 4; k++) {
        uint32_t v = static_cast<uint32_t>(in[k]);
        *out++ = RT0[FSb[v & 0xFF]] ^ RT1[FSb[(v >> 8) & 0xFF]] ^ RT2[FSb[(v >> 16) & 0xFF]] ^
                 RT3[FSb[v >> 24]];
      }
    }
    for (int k = 0; k < 4; k++) *out++ = enc.buf[k];
    crypto::wipe_object(enc);
    return 0;
  });
}

extern "C" int32_t zr_aes_crypt_ecb(const zr_aes_context* ctx, int32_t mode, const unsigned char in[16],
                                    unsigned char out[16]) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (mode == 1) {
      encrypt_one(ctx, in, out);
    } else {
      decrypt_one(ctx, in, out);
    }
    return 0;
  });
}

extern "C" int32_t aes_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* ctx = static_cast<const zr_aes_context*>(schedule);
    return crypto::block_detail::run_block_function<16>(
        in, n, out, [ctx](const unsigned char* a, unsigned char* b) { encrypt_one(ctx, a, b); });
  });
}

extern "C" int32_t aes_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* ctx = static_cast<const zr_aes_context*>(schedule) + 1;
    return crypto::block_detail::run_block_function<16>(
        in, n, out, [ctx](const unsigned char* a, unsigned char* b) { decrypt_one(ctx, a, b); });
  });
}

extern "C" const zr_block_functions aes_function = {aes_enc_wrap, aes_dec_wrap};

// The cipher table's entry: two zr_aes_context records, encryption then
// decryption.
namespace {

void aes_set_key(void* schedule, const unsigned char* key, int32_t length, bool encrypt_only) {
  auto* s = static_cast<zr_aes_context*>(schedule);
  zr_aes_setkey_enc(&s[0], key, length * 8);
  if (encrypt_only) {
    zr_aes_setkey_enc(&s[1], key, length * 8);
  } else {
    zr_aes_setkey_dec(&s[1], key, length * 8);
  }
}

void aes_encrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  encrypt_one(enc_half(schedule), in, out);
}

void aes_decrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  decrypt_one(dec_half(schedule), in, out);
}

// The multi-block runs, each taking the AES-NI path where the processor has it.
constexpr crypto::cipher::BlockModes kAesModes = {
    crypto::detail::aes::blocks_ecb_encrypt, crypto::detail::aes::blocks_ecb_decrypt,
    crypto::detail::aes::blocks_cbc_encrypt, crypto::detail::aes::blocks_cbc_decrypt,
    crypto::detail::aes::blocks_cfb_encrypt, crypto::detail::aes::blocks_cfb_decrypt,
    crypto::detail::aes::blocks_ofb};

const crypto::cipher::BlockModes* aes_modes() { return &kAesModes; }

}  // namespace

const crypto::cipher::BlockCipher crypto::cipher::kAesCipher = {
    ZR_ALG_AES, 16, 16, 32, 8, 2 * sizeof(zr_aes_context), aes_set_key, aes_encrypt, aes_decrypt,
    aes_enc_wrap, aes_dec_wrap, aes_modes};
