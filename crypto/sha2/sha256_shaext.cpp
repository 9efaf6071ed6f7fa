// SHA-224/SHA-256 compression with the processor's SHA instructions.
//
// sha256rnds2 takes the working variables as two vectors, {A, B, E, F} and
// {C, D, G, H} (first named in the top lane), and two words already added to
// their round constants in the low lanes of a third; it returns the new
// {A, B, E, F}, and the old one is the new {C, D, G, H}. sha256msg1 and
// sha256msg2 extend the schedule four words at a time (the words of a group
// run from lane 0 up). Every operation is data-independent: the constants
// are read in a fixed order, nothing branches on the data.
#include <immintrin.h>

#include "sha2/internal.h"

namespace crypto::detail {

namespace {

// The round constants of FIPS 180-4, aligned for 16-byte loads.
alignas(16) const uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

}  // namespace

// Four rounds on word group `group` (0..15); groups from 4 on are computed
// here from the four before, group g living in m[g % 4].
#define SHA256X_GROUP(group)                                                                      \
  do {                                                                                            \
    constexpr int g = (group);                                                                    \
    if constexpr (g >= 4) {                                                                       \
      const __m128i w7 = _mm_alignr_epi8(m[(g + 3) & 3], m[(g + 2) & 3], 4);                      \
      m[g & 3] = _mm_sha256msg2_epu32(                                                            \
          _mm_add_epi32(_mm_sha256msg1_epu32(m[g & 3], m[(g + 1) & 3]), w7), m[(g + 3) & 3]);     \
    }                                                                                             \
    __m128i wk =                                                                                  \
        _mm_add_epi32(m[g & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g))); \
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);                                                 \
    wk = _mm_shuffle_epi32(wk, 0x0E);                                                             \
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);                                                 \
  } while (0)

__attribute__((target("sha,sse4.1,ssse3"))) void sha256_compress_shaext(uint32_t hash[8],
                                                                        const unsigned char* p, size_t n) {
  // Byte-swaps each 32-bit word in place.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

  // {a, b, c, d} and {e, f, g, h} (lane 0 first) into {A, B, E, F} and
  // {C, D, G, H} (top lane first).
  const __m128i lo = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash)), 0xB1);
  const __m128i hi = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(lo, hi, 8);
  __m128i cdgh = _mm_blend_epi16(hi, lo, 0xF0);

  for (; n != 0; n--, p += 64) {
    const __m128i abef_in = abef;
    const __m128i cdgh_in = cdgh;
    __m128i m[4];
    for (int i = 0; i < 4; i++) {
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), swap);
    }
    SHA256X_GROUP(0);
    SHA256X_GROUP(1);
    SHA256X_GROUP(2);
    SHA256X_GROUP(3);
    SHA256X_GROUP(4);
    SHA256X_GROUP(5);
    SHA256X_GROUP(6);
    SHA256X_GROUP(7);
    SHA256X_GROUP(8);
    SHA256X_GROUP(9);
    SHA256X_GROUP(10);
    SHA256X_GROUP(11);
    SHA256X_GROUP(12);
    SHA256X_GROUP(13);
    SHA256X_GROUP(14);
    SHA256X_GROUP(15);
    abef = _mm_add_epi32(abef, abef_in);
    cdgh = _mm_add_epi32(cdgh, cdgh_in);
  }

  const __m128i a_b_e_f = _mm_shuffle_epi32(abef, 0x1B);  // {a, b, e, f} from lane 0
  const __m128i g_h_c_d = _mm_shuffle_epi32(cdgh, 0xB1);  // {g, h, c, d} from lane 0
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_blend_epi16(a_b_e_f, g_h_c_d, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hash + 4), _mm_alignr_epi8(g_h_c_d, a_b_e_f, 8));
}

#undef SHA256X_GROUP

}  // namespace crypto::detail
