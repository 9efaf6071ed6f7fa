// SEED (RFC 4269) with the four 32-bit G-function tables.
#include <string.h>

#include "common/guard.h"
#include "cipher/block_util.h"
#include "cipher/generic_modes.h"
#include "cipher/table.h"
#include "zrcrypt/block.h"

namespace {

using crypto::block_detail::load_be32;
using crypto::block_detail::store_be32;

// ---- S-boxes S1 and S2, from their algebraic definitions -------------------
// S1(x) = A1 . x^247 ^ 169 and S2(x) = A2 . x^251 ^ 56 in GF(2^8) modulo
// x^8 + x^6 + x^5 + x + 1; each matrix is given by the images of the unit
// bytes 1, 2, 4, ..., 128.

constexpr unsigned gf_mul(unsigned a, unsigned b) {
  unsigned r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    a <<= 1;
    if (a & 0x100) a ^= 0x163;
    b >>= 1;
  }
  return r;
}

constexpr unsigned gf_pow(unsigned a, unsigned e) {
  unsigned r = 1;
  while (e != 0) {
    if (e & 1) r = gf_mul(r, a);
    a = gf_mul(a, a);
    e >>= 1;
  }
  return r;
}

constexpr unsigned affine(const unsigned (&columns)[8], unsigned v, unsigned c) {
  unsigned r = c;
  for (int b = 0; b < 8; b++) {
    if ((v >> b) & 1) r ^= columns[b];
  }
  return r;
}

constexpr unsigned kA1[8] = {0x2C, 0xD0, 0x69, 0xC2, 0x41, 0x44, 0x58, 0xE2};
constexpr unsigned kA2[8] = {0xD0, 0x2A, 0xE1, 0x2C, 0x21, 0x30, 0xA2, 0x6C};

constexpr unsigned s1(unsigned x) { return affine(kA1, gf_pow(x, 247), 169); }
constexpr unsigned s2(unsigned x) { return affine(kA2, gf_pow(x, 251), 56); }
static_assert(s1(0) == 0xA9 && s1(1) == 0x85 && s1(255) == 0x9A, "S1 as RFC 4269 lists it");
static_assert(s2(0) == 0x38 && s2(1) == 0xE8 && s2(255) == 0xB7, "S2 as RFC 4269 lists it");

// G: Z = SS0[X0] ^ SS1[X1] ^ SS2[X2] ^ SS3[X3] with X0 the low byte; the
// tables fold in the masking of the S-box outputs with 0xFC, 0xF3, 0xCF, 0x3F.
constexpr unsigned kM0 = 0xFC, kM1 = 0xF3, kM2 = 0xCF, kM3 = 0x3F;

constexpr uint32_t pack(unsigned z3, unsigned z2, unsigned z1, unsigned z0) {
  return (static_cast<uint32_t>(z3) << 24) | (z2 << 16) | (z1 << 8) | z0;
}

struct Tables {
  uint32_t SS0[256], SS1[256], SS2[256], SS3[256];
};

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned x = 0; x < 256; x++) {
    const unsigned y1 = s1(x), y2 = s2(x);
    t.SS0[x] = pack(y1 & kM3, y1 & kM2, y1 & kM1, y1 & kM0);
    t.SS1[x] = pack(y2 & kM0, y2 & kM3, y2 & kM2, y2 & kM1);
    t.SS2[x] = pack(y1 & kM1, y1 & kM0, y1 & kM3, y1 & kM2);
    t.SS3[x] = pack(y2 & kM2, y2 & kM1, y2 & kM0, y2 & kM3);
  }
  return t;
}

alignas(64) constexpr Tables kTables = make_tables();

// Key constants KC(i): 0x9E3779B9 rotated left by i bits.
constexpr uint32_t kc(int i) { return crypto::block_detail::rotl32(0x9E3779B9u, static_cast<unsigned>(i)); }

// The two halves of the XOR are independent, which shortens the dependency
// chain of the rounds (three G in a row).
inline uint32_t G(uint32_t x) {
  return (kTables.SS0[x & 0xFF] ^ kTables.SS1[(x >> 8) & 0xFF]) ^
         (kTables.SS2[(x >> 16) & 0xFF] ^ kTables.SS3[x >> 24]);
}

// The 16 rounds over (L, R) with the round keys from `first` in steps of
// `step` (+2 encrypts, -2 decrypts). A round is L ^= F(R, K) followed by an
// exchange of the halves (none after the last), where F of RFC 4269 is, with
// c = R0 ^ K0 and x = c ^ R1 ^ K1: a = G(x), b = G(c + a), e = G(a + b),
// F = (b + e, e). The next round's c and x are formed from parts known
// before F ends (L0 ^ K0', L0 ^ L1 ^ K0' ^ K1', then e), so a single XOR
// stands between the last addition of F and the next G.
inline void crypt(const uint32_t* rk, int first, int step, const unsigned char* in, unsigned char* out) {
  uint32_t l0 = load_be32(in), l1 = load_be32(in + 4), r0 = load_be32(in + 8), r1 = load_be32(in + 12);
  const uint32_t* k = rk + first;
  uint32_t c = r0 ^ k[0];
  uint32_t x = c ^ r1 ^ k[1];
  for (int i = 0; i < 15; i++) {
    k += step;
    const uint32_t pc = l0 ^ k[0];
    const uint32_t px = pc ^ l1 ^ k[1];
    const uint32_t a = G(x);
    const uint32_t b = G(c + a);
    const uint32_t e = G(a + b);
    const uint32_t pe = px ^ e;
    const uint32_t f0 = b + e;
    const uint32_t n0 = l0 ^ f0, n1 = l1 ^ e;
    l0 = r0;
    l1 = r1;
    r0 = n0;
    r1 = n1;
    c = pc ^ f0;
    x = pe ^ f0;
  }
  const uint32_t a = G(x);
  const uint32_t b = G(c + a);
  const uint32_t e = G(a + b);
  // The last round does not exchange the halves.
  store_be32(out, l0 ^ (b + e));
  store_be32(out + 4, l1 ^ e);
  store_be32(out + 8, r0);
  store_be32(out + 12, r1);
}

inline void encrypt_block(const uint32_t* rk, const unsigned char* in, unsigned char* out) {
  crypt(rk, 0, 2, in, out);
}
inline void decrypt_block(const uint32_t* rk, const unsigned char* in, unsigned char* out) {
  crypt(rk, 30, -2, in, out);
}

}  // namespace

extern "C" void seed_GenerateRoundKey(uint32_t* round_keys, const unsigned char key[16]) noexcept {
  crypto::detail::guard_void([&] {
    uint32_t k0 = load_be32(key), k1 = load_be32(key + 4), k2 = load_be32(key + 8), k3 = load_be32(key + 12);
    for (int i = 0; i < 16; i++) {
      round_keys[2 * i] = G(k0 + k2 - kc(i));
      round_keys[2 * i + 1] = G(k1 - k3 + kc(i));
      if (i % 2 == 0) {  // rounds 1, 3, ...: K0 || K1 rotated right by 8
        const uint32_t t = k0;
        k0 = (k0 >> 8) | (k1 << 24);
        k1 = (k1 >> 8) | (t << 24);
      } else {  // rounds 2, 4, ...: K2 || K3 rotated left by 8
        const uint32_t t = k2;
        k2 = (k2 << 8) | (k3 >> 24);
        k3 = (k3 << 8) | (t >> 24);
      }
    }
    k0 = k1 = k2 = k3 = 0;
    __asm__ volatile("" : : "r"(k0), "r"(k1), "r"(k2), "r"(k3));
  });
}

extern "C" void seed_Encrypt(const uint32_t* round_keys, unsigned char block[16]) noexcept {
  crypto::detail::guard_void([&] {
    encrypt_block(round_keys, block, block);
  });
}

extern "C" void seed_Decrypt(const uint32_t* round_keys, unsigned char block[16]) noexcept {
  crypto::detail::guard_void([&] {
    decrypt_block(round_keys, block, block);
  });
}

extern "C" void seed_ECB_Encrypt(const uint32_t* round_keys, unsigned char* out, const unsigned char* in,
                                 int32_t length) noexcept {
  crypto::detail::guard_void([&] {
    int32_t done = 0;
    for (; done + 16 <= length; done += 16) encrypt_block(round_keys, in + done, out + done);
    if (done < length) {
      unsigned char block[16] = {0};
      memcpy(block, in + done, static_cast<size_t>(length - done));
      encrypt_block(round_keys, block, out + done);
      zr_secure_wipe(block, sizeof block);
    }
  });
}

extern "C" void seed_ECB_Decrypt(const uint32_t* round_keys, unsigned char* out, const unsigned char* in,
                                 int32_t length) noexcept {
  crypto::detail::guard_void([&] {
    int32_t done = 0;
    for (; done + 16 <= length; done += 16) decrypt_block(round_keys, in + done, out + done);
    if (done < length) {
      unsigned char block[16];
      decrypt_block(round_keys, in + done, block);
      memcpy(out + done, block, static_cast<size_t>(length - done));
      zr_secure_wipe(block, sizeof block);
    }
  });
}

extern "C" int32_t seed_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* rk = static_cast<const uint32_t*>(schedule);
    return crypto::block_detail::run_block_function<16>(
        in, n, out, [rk](const unsigned char* a, unsigned char* b) { encrypt_block(rk, a, b); });
  });
}

extern "C" int32_t seed_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* rk = static_cast<const uint32_t*>(schedule);
    return crypto::block_detail::run_block_function<16>(
        in, n, out, [rk](const unsigned char* a, unsigned char* b) { decrypt_block(rk, a, b); });
  });
}

extern "C" const zr_block_functions seed_function = {seed_enc_wrap, seed_dec_wrap};

// The cipher table's entry: one set of 32 round-key words serves both
// directions.
namespace {

void seed_set_key(void* schedule, const unsigned char* key, int32_t, bool) {
  seed_GenerateRoundKey(static_cast<uint32_t*>(schedule), key);
}

void seed_encrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  encrypt_block(static_cast<const uint32_t*>(schedule), in, out);
}

void seed_decrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  decrypt_block(static_cast<const uint32_t*>(schedule), in, out);
}

}  // namespace

const crypto::cipher::BlockCipher crypto::cipher::kSeedCipher = {
    ZR_ALG_SEED, 16, 16, 16, 1, ZR_SEED_ROUND_KEY_WORDS * sizeof(uint32_t), seed_set_key, seed_encrypt,
    seed_decrypt, seed_enc_wrap, seed_dec_wrap,
    crypto::cipher::GenericModes<16, seed_encrypt, seed_decrypt>::modes};
