// DES (FIPS 46-3) and triple DES (NIST SP 800-67).
//
// The S-boxes are combined with the permutation P into eight tables of 32-bit
// words; the 48 bits of a subkey are kept as two words holding the odd and
// the even 6-bit groups in their bytes, matching two rotations of the right
// half that bring the expansion E's groups into the same bytes. The initial
// and final permutations use byte-indexed tables. All tables are computed at
// compile time from the tables of FIPS 46-3.
#include <string.h>

#include "common/guard.h"
#include "cipher/block_util.h"
#include "cipher/generic_modes.h"
#include "cipher/table.h"
#include "zrcrypt/block.h"

namespace {

using crypto::block_detail::load_be32;
using crypto::block_detail::rotl32;
using crypto::block_detail::rotr32;
using crypto::block_detail::store_be32;

// ---- FIPS 46-3 tables (bit 1 is the most significant) -----------------------

constexpr unsigned char kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                   62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                   57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                   61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                  2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr unsigned char kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr unsigned char kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr unsigned char kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr unsigned char kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

constexpr bool rows_are_permutations() {
  for (const auto& box : kS) {
    for (const auto& row : box) {
      unsigned seen = 0;
      for (unsigned char v : row) seen |= 1u << v;
      if (seen != 0xFFFF) return false;
    }
  }
  return true;
}
static_assert(rows_are_permutations(), "every S-box row is a permutation of 0-15");

// ---- Derived tables ----------------------------------------------------------

// SP[i][x]: S-box i+1 of the 6-bit group x (b1 the high bit; row b1b6,
// column b2b3b4b5), placed at output bits 4i+1..4i+4 and permuted by P.
struct SpTables {
  uint32_t sp[8][64];
};

constexpr SpTables make_sp() {
  SpTables t{};
  for (int i = 0; i < 8; i++) {
    for (unsigned x = 0; x < 64; x++) {
      const unsigned row = ((x >> 4) & 2) | (x & 1);
      const unsigned col = (x >> 1) & 0xF;
      const uint32_t s = static_cast<uint32_t>(kS[i][row][col]) << (28 - 4 * i);
      uint32_t p = 0;
      for (int k = 0; k < 32; k++) {
        // Output bit k+1 of P is input bit kP[k].
        if ((s >> (32 - kP[k])) & 1) p |= 1u << (31 - k);
      }
      t.sp[i][x] = p;
    }
  }
  return t;
}

alignas(64) constexpr SpTables kSp = make_sp();

// A 64-bit permutation as eight byte-indexed tables: out = OR of
// table[j][byte j of the input], byte 0 the most significant.
struct PermTables {
  uint64_t t[8][256];
};

constexpr PermTables make_perm(const unsigned char (&table)[64]) {
  PermTables p{};
  for (int j = 0; j < 8; j++) {
    for (unsigned v = 0; v < 256; v++) {
      uint64_t out = 0;
      for (int k = 0; k < 64; k++) {
        const int src = table[k] - 1;  // input bit (0 = most significant)
        if (src / 8 == j && ((v >> (7 - src % 8)) & 1)) out |= uint64_t{1} << (63 - k);
      }
      p.t[j][v] = out;
    }
  }
  return p;
}

constexpr auto make_inverse(const unsigned char (&table)[64]) {
  struct Inv {
    unsigned char v[64];
  } inv{};
  for (int k = 0; k < 64; k++) inv.v[table[k] - 1] = static_cast<unsigned char>(k + 1);
  return inv;
}

constexpr auto kFPTable = make_inverse(kIP);
alignas(64) constexpr PermTables kIPT = make_perm(kIP);
alignas(64) constexpr PermTables kFPT = make_perm(kFPTable.v);
static_assert(kFPTable.v[0] == 40 && kFPTable.v[63] == 25, "IP^-1 as FIPS 46-3 lists it");

inline uint64_t permute(const PermTables& p, uint64_t x) {
  return p.t[0][x >> 56] | p.t[1][(x >> 48) & 0xFF] | p.t[2][(x >> 40) & 0xFF] | p.t[3][(x >> 32) & 0xFF] |
         p.t[4][(x >> 24) & 0xFF] | p.t[5][(x >> 16) & 0xFF] | p.t[6][(x >> 8) & 0xFF] | p.t[7][x & 0xFF];
}

// f(R, K): groups 1, 3, 5, 7 of E(R) sit in the bytes of R >>> 3 and groups
// 2, 4, 6, 8 in the bytes of R <<< 1 (group 1 and 2 in the top byte).
inline uint32_t feistel(uint32_t r, uint32_t ka, uint32_t kb) {
  const uint32_t a = rotr32(r, 3) ^ ka;
  const uint32_t b = rotl32(r, 1) ^ kb;
  return kSp.sp[0][(a >> 24) & 0x3F] | kSp.sp[2][(a >> 16) & 0x3F] | kSp.sp[4][(a >> 8) & 0x3F] |
         kSp.sp[6][a & 0x3F] | kSp.sp[1][(b >> 24) & 0x3F] | kSp.sp[3][(b >> 16) & 0x3F] |
         kSp.sp[5][(b >> 8) & 0x3F] | kSp.sp[7][b & 0x3F];
}

// Sixteen rounds with 32 subkey words, the halves not exchanged at the end.
inline void sixteen_rounds(uint32_t& l, uint32_t& r, const uint64_t* sk) {
  for (int i = 0; i < 8; i++) {
    l ^= feistel(r, static_cast<uint32_t>(sk[0]), static_cast<uint32_t>(sk[1]));
    r ^= feistel(l, static_cast<uint32_t>(sk[2]), static_cast<uint32_t>(sk[3]));
    sk += 4;
  }
}

inline uint64_t load_block(const unsigned char* in) {
  return (static_cast<uint64_t>(load_be32(in)) << 32) | load_be32(in + 4);
}

inline void store_block(unsigned char* out, uint64_t v) {
  store_be32(out, static_cast<uint32_t>(v >> 32));
  store_be32(out + 4, static_cast<uint32_t>(v));
}

// Runs `stages` DES stages (1 or 3) with 32 subkey words each.
inline void des_crypt(const uint64_t* sk, int stages, const unsigned char* in, unsigned char* out) {
  const uint64_t x = permute(kIPT, load_block(in));
  uint32_t l = static_cast<uint32_t>(x >> 32);
  uint32_t r = static_cast<uint32_t>(x);
  for (int s = 0; s < stages; s++) {
    sixteen_rounds(l, r, sk + 32 * s);
    // The final exchange of one stage and the next stage's IP after FP
    // leave just the exchange of the halves between stages.
    const uint32_t t = l;
    l = r;
    r = t;
  }
  store_block(out, permute(kFPT, (static_cast<uint64_t>(l) << 32) | r));
}

// Builds the encryption subkeys of one 8-byte key.
void des_key_schedule(uint64_t* sk, const unsigned char* key) {
  const uint64_t k = load_block(key);
  uint32_t c = 0, d = 0;
  for (int i = 0; i < 28; i++) {
    c = (c << 1) | static_cast<uint32_t>((k >> (64 - kPC1[i])) & 1);
    d = (d << 1) | static_cast<uint32_t>((k >> (64 - kPC1[28 + i])) & 1);
  }
  for (int round = 0; round < 16; round++) {
    for (int s = 0; s < kShifts[round]; s++) {
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    const uint64_t cd = (static_cast<uint64_t>(c) << 28) | d;  // bits 1..56, bit 1 high
    unsigned groups[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 48; i++) {
      const unsigned bit = static_cast<unsigned>((cd >> (56 - kPC2[i])) & 1);
      groups[i / 6] = (groups[i / 6] << 1) | bit;
    }
    sk[2 * round] = (static_cast<uint32_t>(groups[0]) << 24) | (groups[2] << 16) | (groups[4] << 8) | groups[6];
    sk[2 * round + 1] =
        (static_cast<uint32_t>(groups[1]) << 24) | (groups[3] << 16) | (groups[5] << 8) | groups[7];
    zr_secure_wipe(groups, sizeof groups);
  }
  c = d = 0;
  __asm__ volatile("" : : "r"(c), "r"(d));
}

// Decryption subkeys: the encryption pairs in reverse order.
void reverse_pairs(uint64_t* dst, const uint64_t* src) {
  for (int i = 0; i < 16; i++) {
    dst[2 * i] = src[30 - 2 * i];
    dst[2 * i + 1] = src[31 - 2 * i];
  }
}

constexpr unsigned char kWeakKeys[16][8] = {
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
    {0x1F, 0x1F, 0x1F, 0x1F, 0x0E, 0x0E, 0x0E, 0x0E}, {0xE0, 0xE0, 0xE0, 0xE0, 0xF1, 0xF1, 0xF1, 0xF1},
    {0x01, 0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E}, {0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E, 0x01},
    {0x01, 0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1}, {0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1, 0x01},
    {0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE}, {0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01},
    {0x1F, 0xE0, 0x1F, 0xE0, 0x0E, 0xF1, 0x0E, 0xF1}, {0xE0, 0x1F, 0xE0, 0x1F, 0xF1, 0x0E, 0xF1, 0x0E},
    {0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E, 0xFE}, {0xFE, 0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E},
    {0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1, 0xFE}, {0xFE, 0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1}};

// odd_parity: v with its low bit set so that the byte has odd parity.
constexpr unsigned char odd_parity(unsigned char v) {
  const unsigned char high = static_cast<unsigned char>(v & 0xFE);
  return static_cast<unsigned char>(high | ((__builtin_popcount(high) & 1) ? 0 : 1));
}

}  // namespace

extern "C" void zr_des_setkey(uint64_t sk[32], const unsigned char key[8]) noexcept {
  crypto::detail::guard_void([&] { des_key_schedule(sk, key); });
}

extern "C" int32_t zr_des_setkey_enc(zr_des_context* ctx, const unsigned char key[8]) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    des_key_schedule(ctx->sk, key);
    return 0;
  });
}

extern "C" int32_t zr_des_setkey_dec(zr_des_context* ctx, const unsigned char key[8]) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    uint64_t enc[32];
    des_key_schedule(enc, key);
    reverse_pairs(ctx->sk, enc);
    zr_secure_wipe(enc, sizeof enc);
    return 0;
  });
}

extern "C" void zr_des3_set3key(uint64_t esk[96], uint64_t dsk[96], const unsigned char key[24]) noexcept {
  crypto::detail::guard_void([&] {
    uint64_t k1[32], k2[32], k3[32];
    des_key_schedule(k1, key);
    des_key_schedule(k2, key + 8);
    des_key_schedule(k3, key + 16);
    // Encryption: E(K1), D(K2), E(K3).
    memcpy(esk, k1, sizeof k1);
    reverse_pairs(esk + 32, k2);
    memcpy(esk + 64, k3, sizeof k3);
    // Decryption: D(K3), E(K2), D(K1).
    reverse_pairs(dsk, k3);
    memcpy(dsk + 32, k2, sizeof k2);
    reverse_pairs(dsk + 64, k1);
    zr_secure_wipe(k1, sizeof k1);
    zr_secure_wipe(k2, sizeof k2);
    zr_secure_wipe(k3, sizeof k3);
  });
}

extern "C" void zr_des3_set2key(uint64_t esk[96], uint64_t dsk[96], const unsigned char key[16]) noexcept {
  crypto::detail::guard_void([&] {
    unsigned char k[24];
    memcpy(k, key, 16);
    memcpy(k + 16, key, 8);
    zr_des3_set3key(esk, dsk, k);
    zr_secure_wipe(k, sizeof k);
  });
}

extern "C" int32_t zr_des3_set2key_enc(zr_des3_context* ctx, const unsigned char key[16]) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    uint64_t other[96];
    zr_des3_set2key(ctx->sk, other, key);
    zr_secure_wipe(other, sizeof other);
    return 0;
  });
}

extern "C" int32_t zr_des3_set2key_dec(zr_des3_context* ctx, const unsigned char key[16]) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    uint64_t other[96];
    zr_des3_set2key(other, ctx->sk, key);
    zr_secure_wipe(other, sizeof other);
    return 0;
  });
}

extern "C" int32_t zr_des3_set3key_enc(zr_des3_context* ctx, const unsigned char key[24]) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    uint64_t other[96];
    zr_des3_set3key(ctx->sk, other, key);
    zr_secure_wipe(other, sizeof other);
    return 0;
  });
}

extern "C" int32_t zr_des3_set3key_dec(zr_des3_context* ctx, const unsigned char key[24]) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    uint64_t other[96];
    zr_des3_set3key(other, ctx->sk, key);
    zr_secure_wipe(other, sizeof other);
    return 0;
  });
}

extern "C" int32_t zr_des_crypt_ecb(const zr_des_context* ctx, const unsigned char in[8], unsigned char out[8]) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    des_crypt(ctx->sk, 1, in, out);
    return 0;
  });
}

extern "C" int32_t zr_des3_crypt_ecb(const zr_des3_context* ctx, const unsigned char in[8],
                                     unsigned char out[8]) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    des_crypt(ctx->sk, 3, in, out);
    return 0;
  });
}

extern "C" void zr_des_key_set_parity(unsigned char key[8]) noexcept {
  crypto::detail::guard_void([&] {
    for (int i = 0; i < 8; i++) key[i] = odd_parity(key[i]);
  });
}

extern "C" int32_t zr_des_key_check_key_parity(const unsigned char key[8]) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    for (int i = 0; i < 8; i++) {
      if (key[i] != odd_parity(key[i])) return 1;
    }
    return 0;
  });
}

extern "C" int32_t zr_des_key_check_weak(const unsigned char key[8]) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    for (const auto& weak : kWeakKeys) {
      if (memcmp(weak, key, 8) == 0) return 0;
    }
    return 1;
  });
}

extern "C" int32_t des_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* ctx = static_cast<const zr_des_context*>(schedule);
    return crypto::block_detail::run_block_function<8>(
        in, n, out, [ctx](const unsigned char* a, unsigned char* b) { des_crypt(ctx->sk, 1, a, b); });
  });
}

extern "C" int32_t des_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* ctx = static_cast<const zr_des_context*>(schedule) + 1;
    return crypto::block_detail::run_block_function<8>(
        in, n, out, [ctx](const unsigned char* a, unsigned char* b) { des_crypt(ctx->sk, 1, a, b); });
  });
}

extern "C" int32_t tdes_enc_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* ctx = static_cast<const zr_des3_context*>(schedule);
    return crypto::block_detail::run_block_function<8>(
        in, n, out, [ctx](const unsigned char* a, unsigned char* b) { des_crypt(ctx->sk, 3, a, b); });
  });
}

extern "C" int32_t tdes_dec_wrap(const void* schedule, const unsigned char* in, int32_t n, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    const auto* ctx = static_cast<const zr_des3_context*>(schedule) + 1;
    return crypto::block_detail::run_block_function<8>(
        in, n, out, [ctx](const unsigned char* a, unsigned char* b) { des_crypt(ctx->sk, 3, a, b); });
  });
}

extern "C" const zr_block_functions des_function = {des_enc_wrap, des_dec_wrap};
extern "C" const zr_block_functions tdes_function = {tdes_enc_wrap, tdes_dec_wrap};

// The cipher table's entries: two zr_des_context records (DES) or two
// zr_des3_context records (triple DES), encryption then decryption.
namespace {

void des_set_key(void* schedule, const unsigned char* key, int32_t, bool encrypt_only) {
  auto* s = static_cast<zr_des_context*>(schedule);
  zr_des_setkey_enc(&s[0], key);
  if (encrypt_only) {
    zr_des_setkey_enc(&s[1], key);
  } else {
    zr_des_setkey_dec(&s[1], key);
  }
}

void des_encrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  des_crypt(static_cast<const zr_des_context*>(schedule)->sk, 1, in, out);
}

void des_decrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  des_crypt((static_cast<const zr_des_context*>(schedule) + 1)->sk, 1, in, out);
}

// A 16-byte key is two-key triple DES: K1, K2, K1.
void tdes_set_key(void* schedule, const unsigned char* key, int32_t length, bool encrypt_only) {
  auto* s = static_cast<zr_des3_context*>(schedule);
  unsigned char k[24];
  memcpy(k, key, 16);
  memcpy(k + 16, length == 24 ? key + 16 : key, 8);
  zr_des3_set3key_enc(&s[0], k);
  if (encrypt_only) {
    zr_des3_set3key_enc(&s[1], k);
  } else {
    zr_des3_set3key_dec(&s[1], k);
  }
  zr_secure_wipe(k, sizeof k);
}

void tdes_encrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  des_crypt(static_cast<const zr_des3_context*>(schedule)->sk, 3, in, out);
}

void tdes_decrypt(const void* schedule, const unsigned char* in, unsigned char* out) {
  des_crypt((static_cast<const zr_des3_context*>(schedule) + 1)->sk, 3, in, out);
}

}  // namespace

const crypto::cipher::BlockCipher crypto::cipher::kDesCipher = {
    ZR_ALG_DES, 8, 8, 8, 1, 2 * sizeof(zr_des_context), des_set_key, des_encrypt, des_decrypt,
    des_enc_wrap, des_dec_wrap, crypto::cipher::GenericModes<8, des_encrypt, des_decrypt>::modes};

const crypto::cipher::BlockCipher crypto::cipher::kTripleDesCipher = {
    ZR_ALG_3DES, 8, 16, 24, 8, 2 * sizeof(zr_des3_context), tdes_set_key, tdes_encrypt, tdes_decrypt,
    tdes_enc_wrap, tdes_dec_wrap, crypto::cipher::GenericModes<8, tdes_encrypt, tdes_decrypt>::modes};
