// AES with the AES-NI round instructions (aesenc, aesenclast, aesdec,
// aesdeclast, aesimc, aeskeygenassist): no tables, so the time is
// independent of the key and the data.
//
// Only the functions of this file carry the `aes` target; the rest of the
// module keeps its baseline flags, and the dispatch in aes.cpp calls here only
// when the processor has the instructions. Round keys are read from and
// written to the public context layout (one 32-bit word per 64-bit slot);
// inside a run they are held as 128-bit values, the state's byte order being
// the memory order of the block.
//
// Modes whose blocks are independent (ECB both ways, CBC and CFB decryption)
// keep eight blocks in flight, so the round instructions of one block hide
// the latency of the others; CBC and CFB encryption and OFB are serial by
// their definition.
#include <immintrin.h>
#include <string.h>

#include "aes/internal.h"
#include "cipher/block_util.h"
#include "zrcrypt/secure.h"

#define AESNI_FN __attribute__((target("aes,sse4.1,ssse3")))

namespace crypto::detail::aes {
namespace {

constexpr int kLanes = 8;

// The round count of a schedule; any other value than 12 or 14 is taken as
// 10, so a damaged record can never send a run past its round-key area.
inline int rounds_of(const zr_aes_context* ctx) { return ctx->nr == 12 || ctx->nr == 14 ? ctx->nr : 10; }

// One round key from four 64-bit slots: the low halves, in order.
AESNI_FN inline __m128i load_round_key(const uint64_t* w) {
  const __m128 lo = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
  const __m128 hi = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 2)));
  return _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
}

AESNI_FN inline void store_round_key(uint64_t* w, __m128i k) {
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi32(k, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 2), _mm_unpackhi_epi32(k, zero));
}

// The round keys of one run, wiped when the run ends.
struct RoundKeys {
  __m128i k[15];
  int nr;

  AESNI_FN explicit RoundKeys(const zr_aes_context* ctx) : nr(rounds_of(ctx)) {
    for (int r = 0; r <= nr; r++) k[r] = load_round_key(ctx->rk + 4 * r);
  }
  ~RoundKeys() { zr_secure_wipe(k, sizeof k); }
  RoundKeys(const RoundKeys&) = delete;
  RoundKeys& operator=(const RoundKeys&) = delete;
};

AESNI_FN inline __m128i load_block(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
AESNI_FN inline void store_block(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The rounds are unrolled for each round count (NR = 10, 12, 14), so a
// serial mode keeps its round keys in registers.
template <int NR>
AESNI_FN inline __m128i encrypt1(const __m128i* k, __m128i x) {
  x = _mm_xor_si128(x, k[0]);
#pragma GCC unroll 14
  for (int r = 1; r < NR; r++) x = _mm_aesenc_si128(x, k[r]);
  return _mm_aesenclast_si128(x, k[NR]);
}

template <int NR>
AESNI_FN inline __m128i decrypt1(const __m128i* k, __m128i x) {
  x = _mm_xor_si128(x, k[0]);
#pragma GCC unroll 14
  for (int r = 1; r < NR; r++) x = _mm_aesdec_si128(x, k[r]);
  return _mm_aesdeclast_si128(x, k[NR]);
}

// kLanes independent blocks through the cipher (or the equivalent inverse
// cipher), round by round.
template <int NR>
AESNI_FN inline void encrypt_lanes(const __m128i* k, __m128i* x) {
#pragma GCC unroll 8
  for (int i = 0; i < kLanes; i++) x[i] = _mm_xor_si128(x[i], k[0]);
#pragma GCC unroll 14
  for (int r = 1; r < NR; r++) {
    const __m128i key = k[r];
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; i++) x[i] = _mm_aesenc_si128(x[i], key);
  }
#pragma GCC unroll 8
  for (int i = 0; i < kLanes; i++) x[i] = _mm_aesenclast_si128(x[i], k[NR]);
}

template <int NR>
AESNI_FN inline void decrypt_lanes(const __m128i* k, __m128i* x) {
#pragma GCC unroll 8
  for (int i = 0; i < kLanes; i++) x[i] = _mm_xor_si128(x[i], k[0]);
#pragma GCC unroll 14
  for (int r = 1; r < NR; r++) {
    const __m128i key = k[r];
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; i++) x[i] = _mm_aesdec_si128(x[i], key);
  }
#pragma GCC unroll 8
  for (int i = 0; i < kLanes; i++) x[i] = _mm_aesdeclast_si128(x[i], k[NR]);
}

template <int NR>
AESNI_FN void ecb_encrypt(const __m128i* k, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char*) {
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    __m128i x[kLanes];
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; i++) x[i] = load_block(in + 16 * i);
    encrypt_lanes<NR>(k, x);
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; i++) store_block(out + 16 * i, x[i]);
  }
  for (; blocks > 0; blocks--, in += 16, out += 16) store_block(out, encrypt1<NR>(k, load_block(in)));
}

template <int NR>
AESNI_FN void ecb_decrypt(const __m128i* k, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char*) {
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    __m128i x[kLanes];
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; i++) x[i] = load_block(in + 16 * i);
    decrypt_lanes<NR>(k, x);
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; i++) store_block(out + 16 * i, x[i]);
  }
  for (; blocks > 0; blocks--, in += 16, out += 16) store_block(out, decrypt1<NR>(k, load_block(in)));
}

template <int NR>
AESNI_FN void cbc_encrypt(const __m128i* k, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char* chain) {
  __m128i c = load_block(chain);
  for (; blocks > 0; blocks--, in += 16, out += 16) {
    // The first round key joins the plaintext off the chain's critical path
    // (the empty asm keeps the compiler from moving it back onto it).
    __m128i p = _mm_xor_si128(load_block(in), k[0]);
    __asm__("" : "+x"(p));
    c = _mm_xor_si128(c, p);
#pragma GCC unroll 14
    for (int r = 1; r < NR; r++) c = _mm_aesenc_si128(c, k[r]);
    c = _mm_aesenclast_si128(c, k[NR]);
    store_block(out, c);
  }
  store_block(chain, c);
}

template <int NR>
AESNI_FN void cbc_decrypt(const __m128i* k, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char* chain) {
  __m128i prev = load_block(chain);
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    __m128i c[kLanes], x[kLanes];
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; i++) x[i] = c[i] = load_block(in + 16 * i);
    decrypt_lanes<NR>(k, x);
    store_block(out, _mm_xor_si128(x[0], prev));
#pragma GCC unroll 8
    for (int i = 1; i < kLanes; i++) store_block(out + 16 * i, _mm_xor_si128(x[i], c[i - 1]));
    prev = c[kLanes - 1];
  }
  for (; blocks > 0; blocks--, in += 16, out += 16) {
    const __m128i c = load_block(in);
    store_block(out, _mm_xor_si128(decrypt1<NR>(k, c), prev));
    prev = c;
  }
  store_block(chain, prev);
}

template <int NR>
AESNI_FN void cfb_encrypt(const __m128i* k, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char* chain) {
  __m128i c = load_block(chain);
  for (; blocks > 0; blocks--, in += 16, out += 16) {
    c = _mm_xor_si128(encrypt1<NR>(k, c), load_block(in));
    store_block(out, c);
  }
  store_block(chain, c);
}

template <int NR>
AESNI_FN void cfb_decrypt(const __m128i* k, const unsigned char* in, unsigned char* out, size_t blocks,
                          unsigned char* chain) {
  __m128i prev = load_block(chain);
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    __m128i c[kLanes], x[kLanes];
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; i++) c[i] = load_block(in + 16 * i);
    x[0] = prev;
#pragma GCC unroll 8
    for (int i = 1; i < kLanes; i++) x[i] = c[i - 1];
    encrypt_lanes<NR>(k, x);
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; i++) store_block(out + 16 * i, _mm_xor_si128(x[i], c[i]));
    prev = c[kLanes - 1];
  }
  for (; blocks > 0; blocks--, in += 16, out += 16) {
    const __m128i c = load_block(in);
    store_block(out, _mm_xor_si128(encrypt1<NR>(k, prev), c));
    prev = c;
  }
  store_block(chain, prev);
}

template <int NR>
AESNI_FN void ofb(const __m128i* k, const unsigned char* in, unsigned char* out, size_t blocks,
                  unsigned char* chain) {
  __m128i s = load_block(chain);
  for (; blocks > 0; blocks--, in += 16, out += 16) {
    s = encrypt1<NR>(k, s);
    store_block(out, _mm_xor_si128(s, load_block(in)));
  }
  store_block(chain, s);
}

using Run = void (*)(const __m128i*, const unsigned char*, unsigned char*, size_t, unsigned char*);

// Loads the schedule's round keys and runs the instance for its round count.
template <Run kRun10, Run kRun12, Run kRun14>
void run(const zr_aes_context* ctx, const unsigned char* in, unsigned char* out, size_t blocks,
         unsigned char* chain) {
  const RoundKeys rk(ctx);
  switch (rk.nr) {
    case 12: kRun12(rk.k, in, out, blocks, chain); break;
    case 14: kRun14(rk.k, in, out, blocks, chain); break;
    default: kRun10(rk.k, in, out, blocks, chain); break;
  }
}

#define AES_RUN(name) run<name<10>, name<12>, name<14>>

// SubWord of a word in the little-endian word convention (byte 0 of the word
// in its low byte): aeskeygenassist substitutes the bytes of its second
// 32-bit lane into the first lane of its result.
AESNI_FN inline uint32_t sub_word(uint32_t w) {
  const __m128i x = _mm_set_epi32(0, 0, static_cast<int>(w), 0);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_aeskeygenassist_si128(x, 0)));
}

// FIPS 197, 5.2: the 4 x (nr + 1) words of the expanded key. RotWord moves
// byte 0 to the top, a right rotation by 8 in this word convention.
AESNI_FN void expand_key(uint32_t* w, const unsigned char* key, int nr) {
  const int nk = nr - 6;
  for (int i = 0; i < nk; i++) w[i] = crypto::block_detail::load_le32(key + 4 * i);
  uint32_t rcon = 1;
  for (int i = nk; i < 4 * (nr + 1); i++) {
    uint32_t t = w[i - 1];
    if (i % nk == 0) {
      t = crypto::block_detail::rotr32(sub_word(t), 8) ^ rcon;
      rcon = ((rcon << 1) ^ ((rcon & 0x80) ? 0x1B : 0x00)) & 0xFF;
    } else if (nk > 6 && i % nk == 4) {
      t = sub_word(t);
    }
    w[i] = w[i - nk] ^ t;
  }
}

}  // namespace

AESNI_FN void ni_setkey_enc(zr_aes_context* ctx, const unsigned char* key, int nr) {
  uint32_t w[60];
  expand_key(w, key, nr);
  ctx->nr = nr;
  ctx->rk = ctx->buf;
  for (int i = 0; i < 4 * (nr + 1); i++) ctx->buf[i] = w[i];
  zr_secure_wipe(w, sizeof w);
}

AESNI_FN void ni_setkey_dec(zr_aes_context* ctx, const unsigned char* key, int nr) {
  uint32_t w[60];
  expand_key(w, key, nr);
  __m128i k[15] = {};
  for (int r = 0; r <= nr; r++) k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * r));
  ctx->nr = nr;
  ctx->rk = ctx->buf;
  // Equivalent inverse cipher (FIPS 197, 5.3.5): the round keys in reverse
  // order, the middle ones through InvMixColumns.
  store_round_key(ctx->buf, k[nr]);
  for (int r = 1; r < nr; r++) store_round_key(ctx->buf + 4 * r, _mm_aesimc_si128(k[nr - r]));
  store_round_key(ctx->buf + 4 * nr, k[0]);
  zr_secure_wipe(w, sizeof w);
  zr_secure_wipe(k, sizeof k);
}

void ni_ecb_encrypt(const zr_aes_context* enc, const unsigned char* in, unsigned char* out, size_t blocks) {
  AES_RUN(ecb_encrypt)(enc, in, out, blocks, nullptr);
}

void ni_ecb_decrypt(const zr_aes_context* dec, const unsigned char* in, unsigned char* out, size_t blocks) {
  AES_RUN(ecb_decrypt)(dec, in, out, blocks, nullptr);
}

void ni_cbc_encrypt(const zr_aes_context* enc, const unsigned char* in, unsigned char* out, size_t blocks,
                    unsigned char chain[16]) {
  AES_RUN(cbc_encrypt)(enc, in, out, blocks, chain);
}

void ni_cbc_decrypt(const zr_aes_context* dec, const unsigned char* in, unsigned char* out, size_t blocks,
                    unsigned char chain[16]) {
  AES_RUN(cbc_decrypt)(dec, in, out, blocks, chain);
}

void ni_cfb_encrypt(const zr_aes_context* enc, const unsigned char* in, unsigned char* out, size_t blocks,
                    unsigned char chain[16]) {
  AES_RUN(cfb_encrypt)(enc, in, out, blocks, chain);
}

void ni_cfb_decrypt(const zr_aes_context* enc, const unsigned char* in, unsigned char* out, size_t blocks,
                    unsigned char chain[16]) {
  AES_RUN(cfb_decrypt)(enc, in, out, blocks, chain);
}

void ni_ofb(const zr_aes_context* enc, const unsigned char* in, unsigned char* out, size_t blocks,
            unsigned char chain[16]) {
  AES_RUN(ofb)(enc, in, out, blocks, chain);
}

}  // namespace crypto::detail::aes
