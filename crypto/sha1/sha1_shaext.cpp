// SHA-1 compression with the processor's SHA instructions.
//
// Register layout: abcd holds A in its top 32-bit lane down to D in lane 0;
// the E input of sha1rnds4 rides in the top lane of the word vector (E + W[t],
// W[t+1], W[t+2], W[t+3] from the top down). sha1nexte derives the E of the
// next four steps from the A of four steps before and adds it to the next
// words; sha1msg1 / xor / sha1msg2 extend the schedule four words at a time.
// Every operation is data-independent: no table, no branch on the data.
#include <immintrin.h>

#include "sha1/internal.h"

namespace crypto::detail {

// One group of four steps; `group` runs 0..19 and picks the step function and
// constant (group / 5). `m` holds the last four word groups, group g in
// m[g % 4].
#define SHA1X_GROUP(group)                                                                         \
  do {                                                                                             \
    constexpr int g = (group);                                                                     \
    if constexpr (g >= 4) {                                                                        \
      m[g & 3] = _mm_sha1msg2_epu32(                                                               \
          _mm_xor_si128(_mm_sha1msg1_epu32(m[g & 3], m[(g + 1) & 3]), m[(g + 2) & 3]), m[(g + 3) & 3]); \
    }                                                                                              \
    __m128i ew;                                                                                    \
    if constexpr (g == 0) {                                                                        \
      ew = _mm_add_epi32(e0, m[0]);                                                                \
    } else {                                                                                       \
      ew = _mm_sha1nexte_epu32(prev, m[g & 3]);                                                    \
    }                                                                                              \
    prev = abcd;                                                                                   \
    abcd = _mm_sha1rnds4_epu32(abcd, ew, g / 5);                                                   \
  } while (0)

__attribute__((target("sha,sse4.1,ssse3"))) void sha1_compress_shaext(uint32_t state[5],
                                                                      const unsigned char* p, size_t n) {
  // Reverses all sixteen bytes: the block's first big-endian word lands in
  // the top lane.
  const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);

  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

  for (; n != 0; n--, p += 64) {
    const __m128i abcd_in = abcd;
    const __m128i e_in = e0;
    __m128i m[4];
    for (int i = 0; i < 4; i++) {
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), reverse);
    }
    __m128i prev = abcd;
    SHA1X_GROUP(0);
    SHA1X_GROUP(1);
    SHA1X_GROUP(2);
    SHA1X_GROUP(3);
    SHA1X_GROUP(4);
    SHA1X_GROUP(5);
    SHA1X_GROUP(6);
    SHA1X_GROUP(7);
    SHA1X_GROUP(8);
    SHA1X_GROUP(9);
    SHA1X_GROUP(10);
    SHA1X_GROUP(11);
    SHA1X_GROUP(12);
    SHA1X_GROUP(13);
    SHA1X_GROUP(14);
    SHA1X_GROUP(15);
    SHA1X_GROUP(16);
    SHA1X_GROUP(17);
    SHA1X_GROUP(18);
    SHA1X_GROUP(19);
    // E after the eighty steps is A of four steps before, rotated; the
    // chaining value is added to both registers.
    e0 = _mm_sha1nexte_epu32(prev, e_in);
    abcd = _mm_add_epi32(abcd, abcd_in);
  }

  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef SHA1X_GROUP

}  // namespace crypto::detail
