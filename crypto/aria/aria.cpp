// ARIA (RFC 5794) with four 32-bit tables.
//
// The state is four big-endian words. Each table entry holds an S-box output
// copied into three of the four bytes of a word, so one lookup per byte does
// the substitution layer together with the byte mixing inside each word; the
// rest of the diffusion layer is a fixed network of word XORs around a byte
// permutation. Together they equal SL1 or SL2 followed by the diffusion
// layer A of RFC 5794; the decryption keys go through A written byte by byte
// as RFC 5794 gives it, so the standard vectors check the two forms agree.
#include <string.h>

#include "common/guard.h"
#include "cipher/block_util.h"
#include "cipher/generic_modes.h"
#include "cipher/table.h"
#include "zrcrypt/block.h"

namespace {

using crypto::block_detail::load_be32;
using crypto::block_detail::rotr32;
using crypto::block_detail::store_be32;

// ---- S-boxes, built from their algebraic definitions ----------------------

constexpr unsigned gf_mul(unsigned a, unsigned b) {
  unsigned r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    a <<= 1;
    if (a & 0x100) a ^= 0x11B;  // x^8 + x^4 + x^3 + x + 1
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

// Affine map: the matrix given by the images of the unit bytes 1, 2, 4, ...
constexpr unsigned affine(const unsigned (&columns)[8], unsigned v, unsigned c) {
  unsigned r = c;
  for (int b = 0; b < 8; b++) {
    if ((v >> b) & 1) r ^= columns[b];
  }
  return r;
}

struct SBoxes {
  unsigned char sb1[256], sb2[256], sb3[256], sb4[256];
};

// SB1 is the AES S-box (x^-1 = x^254 then the FIPS 197 affine map, 0x63);
// SB2 is x^247 through the matrix B of ARIA with the constant 0xE2; SB3 and
// SB4 are their inverses.
constexpr SBoxes make_sboxes() {
  constexpr unsigned kAesAffine[8] = {0x1F, 0x3E, 0x7C, 0xF8, 0xF1, 0xE3, 0xC7, 0x8F};
  constexpr unsigned kAriaB[8] = {0xAC, 0xC5, 0x12, 0xCF, 0x5B, 0x5F, 0x85, 0xEE};
  SBoxes s{};
  for (unsigned x = 0; x < 256; x++) {
    s.sb1[x] = static_cast<unsigned char>(affine(kAesAffine, gf_pow(x, 254), 0x63));
    s.sb2[x] = static_cast<unsigned char>(affine(kAriaB, gf_pow(x, 247), 0xE2));
  }
  for (unsigned x = 0; x < 256; x++) {
    s.sb3[s.sb1[x]] = static_cast<unsigned char>(x);
    s.sb4[s.sb2[x]] = static_cast<unsigned char>(x);
  }
  return s;
}

constexpr SBoxes kSBoxes = make_sboxes();
static_assert(kSBoxes.sb1[0x00] == 0x63 && kSBoxes.sb1[0x53] == 0xED, "AES S-box");
static_assert(kSBoxes.sb2[0x00] == 0xE2 && kSBoxes.sb2[0x01] == 0x4E && kSBoxes.sb2[0xFF] == 0x81,
              "ARIA SB2 as RFC 5794 lists it");

struct Tables {
  uint32_t S1[256], S2[256], X1[256], X2[256];
};

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned a = 0; a < 256; a++) {
    t.S1[a] = kSBoxes.sb1[a] * 0x00010101u;
    t.S2[a] = kSBoxes.sb2[a] * 0x01000101u;
    t.X1[a] = kSBoxes.sb3[a] * 0x01010001u;
    t.X2[a] = kSBoxes.sb4[a] * 0x01010100u;
  }
  return t;
}

alignas(64) constexpr Tables kTables = make_tables();
#define S1 kTables.S1
#define S2 kTables.S2
#define X1 kTables.X1
#define X2 kTables.X2

// Key-schedule constants C1, C2, C3 of RFC 5794 (the fractional part of 1/pi).
constexpr uint32_t KRK[3][4] = {
    {0x517CC1B7, 0x27220A94, 0xFE13ABE8, 0xFA9A6EE0},
    {0x6DB14ACC, 0x9E21C820, 0xFF28B1D5, 0xEF5DE2B0},
    {0xDB92371D, 0x2126E970, 0x03249775, 0x04E8C90E},
};

#define ARIA_INLINE inline __attribute__((always_inline))

ARIA_INLINE unsigned byte_of(uint32_t w, int shift) { return (w >> shift) & 0xFF; }

// Word-XOR network of the diffusion layer: in sequence it is t1 ^= t2,
// t2 ^= t3, t0 ^= t1, t3 ^= t1, t2 ^= t0, t1 ^= t2; written out, each word
// is the XOR of three inputs, which halves the chain of dependent XORs.
ARIA_INLINE void mix_words(uint32_t& t0, uint32_t& t1, uint32_t& t2, uint32_t& t3) {
  const uint32_t a = t0 ^ t1, b = t0 ^ t2, c = t1 ^ t2;
  const uint32_t n0 = a ^ t2, n1 = b ^ t3, n2 = a ^ t3, n3 = c ^ t3;
  t0 = n0;
  t1 = n1;
  t2 = n2;
  t3 = n3;
}

// Byte permutation of the diffusion layer (the first word stays).
ARIA_INLINE void permute_bytes(uint32_t& t1, uint32_t& t2, uint32_t& t3) {
  t1 = ((t1 << 8) & 0xFF00FF00u) ^ ((t1 >> 8) & 0x00FF00FFu);
  t2 = rotr32(t2, 16);
  t3 = __builtin_bswap32(t3);
}

// Odd round: SL1 then A.
ARIA_INLINE void round_odd(uint32_t& t0, uint32_t& t1, uint32_t& t2, uint32_t& t3) {
  t0 = S1[byte_of(t0, 24)] ^ S2[byte_of(t0, 16)] ^ X1[byte_of(t0, 8)] ^ X2[byte_of(t0, 0)];
  t1 = S1[byte_of(t1, 24)] ^ S2[byte_of(t1, 16)] ^ X1[byte_of(t1, 8)] ^ X2[byte_of(t1, 0)];
  t2 = S1[byte_of(t2, 24)] ^ S2[byte_of(t2, 16)] ^ X1[byte_of(t2, 8)] ^ X2[byte_of(t2, 0)];
  t3 = S1[byte_of(t3, 24)] ^ S2[byte_of(t3, 16)] ^ X1[byte_of(t3, 8)] ^ X2[byte_of(t3, 0)];
  mix_words(t0, t1, t2, t3);
  permute_bytes(t1, t2, t3);
  mix_words(t0, t1, t2, t3);
}

// Even round: SL2 then A. The tables then leave each word with its halves
// exchanged, which the permutation takes up by acting on the words in the
// order t2, t3, t0, t1.
ARIA_INLINE void round_even(uint32_t& t0, uint32_t& t1, uint32_t& t2, uint32_t& t3) {
  t0 = X1[byte_of(t0, 24)] ^ X2[byte_of(t0, 16)] ^ S1[byte_of(t0, 8)] ^ S2[byte_of(t0, 0)];
  t1 = X1[byte_of(t1, 24)] ^ X2[byte_of(t1, 16)] ^ S1[byte_of(t1, 8)] ^ S2[byte_of(t1, 0)];
  t2 = X1[byte_of(t2, 24)] ^ X2[byte_of(t2, 16)] ^ S1[byte_of(t2, 8)] ^ S2[byte_of(t2, 0)];
  t3 = X1[byte_of(t3, 24)] ^ X2[byte_of(t3, 16)] ^ S1[byte_of(t3, 8)] ^ S2[byte_of(t3, 0)];
  mix_words(t0, t1, t2, t3);
  permute_bytes(t3, t0, t1);
  mix_words(t0, t1, t2, t3);
}

// SL2 alone (the last round): SB3, SB4, SB1, SB2 over the bytes of a word.
ARIA_INLINE uint32_t sl2_word(uint32_t t) {
  return (static_cast<uint32_t>(X1[byte_of(t, 24)] & 0xFF) << 24) |
         (static_cast<uint32_t>((X2[byte_of(t, 16)] >> 8) & 0xFF) << 16) |
         (static_cast<uint32_t>(S1[byte_of(t, 8)] & 0xFF) << 8) | (S2[byte_of(t, 0)] & 0xFF);
}

inline void xor_key(uint32_t* t, const uint32_t* rk) {
  t[0] ^= rk[0];
  t[1] ^= rk[1];
  t[2] ^= rk[2];
  t[3] ^= rk[3];
}

// The diffusion layer A alone, for the decryption round keys: y = A x.
void diffuse(uint32_t* w) {
  unsigned char x[16];
  for (int i = 0; i < 4; i++) store_be32(x + 4 * i, w[i]);
  static constexpr unsigned char kRows[16][7] = {
      {3, 4, 6, 8, 9, 13, 14},   {2, 5, 7, 8, 9, 12, 15},   {1, 4, 6, 10, 11, 12, 15},
      {0, 5, 7, 10, 11, 13, 14}, {0, 2, 5, 8, 11, 14, 15},  {1, 3, 4, 9, 10, 14, 15},
      {0, 2, 7, 9, 10, 12, 13},  {1, 3, 6, 8, 11, 12, 13},  {0, 1, 4, 7, 10, 13, 15},
      {0, 1, 5, 6, 11, 12, 14},  {2, 3, 5, 6, 8, 13, 15},   {2, 3, 4, 7, 9, 12, 14},
      {1, 2, 6, 7, 9, 11, 12},   {0, 3, 6, 7, 8, 10, 13},   {0, 3, 4, 5, 9, 11, 14},
      {1, 2, 4, 5, 8, 10, 15}};
  unsigned char y[16];
  for (int i = 0; i < 16; i++) {
    unsigned char v = 0;
    for (int k = 0; k < 7; k++) v ^= x[kRows[i][k]];
    y[i] = v;
  }
  for (int i = 0; i < 4; i++) w[i] = load_be32(y + 4 * i);
}

// r = a ^ (b rotated right by n bits), all 128-bit values as four words.
void xor_rotr128(uint32_t* r, const uint32_t* a, const uint32_t* b, unsigned n) {
  const unsigned q = n / 32;
  const unsigned s = n % 32;
  for (unsigned i = 0; i < 4; i++) {
    uint32_t hi = b[(i + 4 - q) % 4];
    uint32_t lo = b[(i + 3 - q) % 4];
    uint32_t v = s == 0 ? hi : (hi >> s) | (lo << (32 - s));
    r[i] = a[i] ^ v;
  }
}

int rounds_for(int32_t keybits) {
  switch (keybits) {
    case 128: return 12;
    case 192: return 14;
    case 256: return 16;
    default: return 0;
  }
}

}  // namespace

extern "C" int32_t EncKeySetup(const unsigned char* key, uint32_t* round_keys, int32_t keybits) noexcept {
  return crypto::detail::guard(int32_t{0}, [&]() -> int32_t {
    const int rounds = rounds_for(keybits);
    if (rounds == 0 || key == nullptr || round_keys == nullptr) return 0;
    const int q = (keybits - 128) / 64;
    uint32_t w0[4], w1[4], w2[4], w3[4], kr[4] = {0, 0, 0, 0}, t[4];
    for (int i = 0; i < 4; i++) w0[i] = load_be32(key + 4 * i);
    for (int i = 0; i < (keybits - 128) / 32; i++) kr[i] = load_be32(key + 16 + 4 * i);

    // W1 = FO(W0, CK1) ^ KR, W2 = FE(W1, CK2) ^ W0, W3 = FO(W2, CK3) ^ W1.
    memcpy(t, w0, sizeof t);
    xor_key(t, KRK[q]);
    round_odd(t[0], t[1], t[2], t[3]);
    for (int i = 0; i < 4; i++) w1[i] = t[i] ^ kr[i];
    memcpy(t, w1, sizeof t);
    xor_key(t, KRK[(q + 1) % 3]);
    round_even(t[0], t[1], t[2], t[3]);
    for (int i = 0; i < 4; i++) w2[i] = t[i] ^ w0[i];
    memcpy(t, w2, sizeof t);
    xor_key(t, KRK[(q + 2) % 3]);
    round_odd(t[0], t[1], t[2], t[3]);
    for (int i = 0; i < 4; i++) w3[i] = t[i] ^ w1[i];

    // ek1..ek17: W(k) ^ (W(k+1) >>> n), in four groups with n = 19, 31, 128-61
    // (<<< 61) and 128-31 (<<< 31), then ek17 with 128-19 (<<< 19).
    const uint32_t* w[4] = {w0, w1, w2, w3};
    static constexpr unsigned kRot[5] = {19, 31, 128 - 61, 128 - 31, 128 - 19};
    uint32_t* rk = round_keys;
    for (int g = 0; g < 4; g++) {
      for (int j = 0; j < 4; j++) {
        xor_rotr128(rk, w[j], w[(j + 1) % 4], kRot[g]);
        rk += 4;
      }
    }
    xor_rotr128(rk, w0, w1, kRot[4]);
    zr_secure_wipe(w0, sizeof w0);
    zr_secure_wipe(w1, sizeof w1);
    zr_secure_wipe(w2, sizeof w2);
    zr_secure_wipe(w3, sizeof w3);
    zr_secure_wipe(kr, sizeof kr);
    zr_secure_wipe(t, sizeof t);
    return rounds;
  });
}

extern "C" int32_t DecKeySetup(const unsigned char* key, uint32_t* round_keys, int32_t keybits) noexcept {
  return crypto::detail::guard(int32_t{0}, [&]() -> int32_t {
    const int rounds = EncKeySetup(key, round_keys, keybits);
    if (rounds == 0) return 0;
    // Reverse the order of the round keys; all but the first and the last go
    // through the diffusion layer.
    for (int i = 0, j = rounds; i < j; i++, j--) {
      for (int k = 0; k < 4; k++) {
        uint32_t v = round_keys[4 * i + k];
        round_keys[4 * i + k] = round_keys[4 * j + k];
        round_keys[4 * j + k] = v;
      }
    }
    for (int i = 1; i < rounds; i++) diffuse(round_keys + 4 * i);
    return rounds;
  });
}

extern "C" void Crypt(const unsigned char in[16], int32_t rounds, const uint32_t* round_keys,
                      unsigned char out[16]) noexcept {
  crypto::detail::guard_void([&] {
    if (rounds != 12 && rounds != 14 && rounds != 16) {
      memset(out, 0, 16);
      return;
    }
    uint32_t t0 = load_be32(in), t1 = load_be32(in + 4), t2 = load_be32(in + 8), t3 = load_be32(in + 12);
    const uint32_t* rk = round_keys;
    for (int r = 0; r < (rounds - 2) / 2; r++) {
      t0 ^= rk[0];
      t1 ^= rk[1];
      t2 ^= rk[2];
      t3 ^= rk[3];
      round_odd(t0, t1, t2, t3);
      t0 ^= rk[4];
      t1 ^= rk[5];
      t2 ^= rk[6];
      t3 ^= rk[7];
      round_even(t0, t1, t2, t3);
      rk += 8;
    }
    t0 ^= rk[0];
    t1 ^= rk[1];
    t2 ^= rk[2];
    t3 ^= rk[3];
    round_odd(t0, t1, t2, t3);
    t0 ^= rk[4];
    t1 ^= rk[5];
    t2 ^= rk[6];
    t3 ^= rk[7];
    store_be32(out, sl2_word(t0) ^ rk[8]);
    store_be32(out + 4, sl2_word(t1) ^ rk[9]);
    store_be32(out + 8, sl2_word(t2) ^ rk[10]);
    store_be32(out + 12, sl2_word(t3) ^ rk[11]);
  });
}

extern "C" void aria_ECB_Encrypt(const unsigned char* in, unsigned char* out, const uint32_t* round_keys,
                                 int64_t length, int32_t rounds) noexcept {
  crypto::detail::guard_void([&] {
    int64_t done = 0;
    for (; done + 16 <= length; done += 16) Crypt(in + done, rounds, round_keys, out + done);
    if (done < length) {
      unsigned char block[16] = {0};
      memcpy(block, in + done, static_cast<size_t>(length - done));
      Crypt(block, rounds, round_keys, out + done);
      zr_secure_wipe(block, sizeof block);
    }
  });
}

extern "C" void aria_ECB_Decrypt(const unsigned char* in, unsigned char* out, const uint32_t* round_keys,
                                 int64_t length, int32_t rounds) noexcept {
  crypto::detail::guard_void([&] {
    int64_t done = 0;
    for (; done + 16 <= length; done += 16) Crypt(in + done, rounds, round_keys, out + done);
    if (done < length) {
      unsigned char block[16];
      Crypt(in + done, rounds, round_keys, block);
      memcpy(out + done, block, static_cast<size_t>(length - done));
      zr_secure_wipe(block, sizeof block);
    }
  });
}

extern "C" int32_t aria_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* s = static_cast<const zr_aria_schedule*>(schedule);
    return crypto::block_detail::run_block_function<16>(
        in, n, out, [s](const unsigned char* a, unsigned char* b) {
          Crypt(a, static_cast<int32_t>(s->rounds), s->rk, b);
        });
  });
}

extern "C" int32_t aria_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* s = static_cast<const zr_aria_schedule*>(schedule) + 1;
    return crypto::block_detail::run_block_function<16>(
        in, n, out, [s](const unsigned char* a, unsigned char* b) {
          Crypt(a, static_cast<int32_t>(s->rounds), s->rk, b);
        });
  });
}

extern "C" const zr_block_functions aria_function = {aria_enc_wrap, aria_dec_wrap};

// The cipher table's entry: two zr_aria_schedule records, encryption then
// decryption, each with the round count its key set-up answered.
namespace {

void aria_set_key(void* schedule, const unsigned char* key, int32_t length, bool encrypt_only) {
  auto* s = static_cast<zr_aria_schedule*>(schedule);
  s[0].rounds = static_cast<uint32_t>(EncKeySetup(key, s[0].rk, length * 8));
  s[1].rounds = static_cast<uint32_t>(encrypt_only ? EncKeySetup(key, s[1].rk, length * 8)
                                                   : DecKeySetup(key, s[1].rk, length * 8));
}

void aria_encrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  const auto* s = static_cast<const zr_aria_schedule*>(schedule);
  Crypt(in, static_cast<int32_t>(s->rounds), s->rk, out);
}

void aria_decrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  const auto* s = static_cast<const zr_aria_schedule*>(schedule) + 1;
  Crypt(in, static_cast<int32_t>(s->rounds), s->rk, out);
}

}  // namespace

const crypto::cipher::BlockCipher crypto::cipher::kAriaCipher = {
    ZR_ALG_ARIA, 16, 16, 32, 8, 2 * sizeof(zr_aria_schedule), aria_set_key, aria_encrypt, aria_decrypt,
    aria_enc_wrap, aria_dec_wrap, crypto::cipher::GenericModes<16, aria_encrypt, aria_decrypt>::modes};
