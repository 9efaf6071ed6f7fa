// Per-character converters of the code-set unit.
//
// Each code set decodes one character into a UCS-4 value and encodes one
// value, without a conversion state:
//   decode: > 0 bytes consumed; -1 an illegal sequence; -2 a character cut
//           off by the end of the input.
//   encode: > 0 bytes written; -1 a value the code set cannot hold; -2 a
//           value beyond what the UTF-8 and UTF-16LE output hold here
//           (U+10000 and up).
// UTF-8, ISO 8859-1 and UTF-16LE are done here; the table code sets go
// through glibc's iconv, one character at a time, with the checks that make
// them as strict as the converters the toolkit was built on:
// - EUC-KR and EUC-JP take only ASCII, their lead bytes and (EUC-JP) the
//   single shifts; glibc also reads 0x80-0xA0 and 0xFF as characters.
// - KS C 5601 is EUC-KR's two-byte set in its GL form (both bytes
//   0x21-0x7E), with no ASCII.
// - A table code set encodes a value only when its bytes decode back to the
//   same value, which refuses glibc's one-way mappings (the Won sign U+20A9
//   in EUC-KR, U+005C and U+007E in Shift_JIS, whose bytes 5C and 7E are
//   the yen sign and the overline, fullwidth forms in Shift_JIS ...).
#ifndef MORV_SRC_CSET_CONVERTER_H
#define MORV_SRC_CSET_CONVERTER_H

#include <iconv.h>

#include <cstddef>
#include <cstdint>

namespace pki::cset {

inline constexpr int kIllegal = -1;
inline constexpr int kTooFew = -2;
// The longest encoding of one character in any code set here.
inline constexpr size_t kMaxCharBytes = 4;

// True for the ids 100 to 108.
bool known_code_set(int id);

// One code set's converters. Not copyable; the glibc converters it opens are
// closed with it. One object is used by one caller at a time.
class Converter {
 public:
  Converter() = default;
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Prepares the converters of a code-set id; false for an unknown id or
  // when glibc's converter cannot be opened.
  bool open(int id);

  // Decodes the character at s (n > 0 bytes available).
  int decode(const unsigned char* s, size_t n, uint32_t* wc);
  // Encodes wc into out, which has room for kMaxCharBytes bytes.
  int encode(uint32_t wc, unsigned char* out);

 private:
  int table_decode(const unsigned char* s, size_t n, size_t max_len, uint32_t* wc);
  int table_encode(uint32_t wc, unsigned char* out);
  int table_decode_checked(const unsigned char* s, size_t n, uint32_t* wc);

  int m_id = 0;
  iconv_t m_to_ucs4 = reinterpret_cast<iconv_t>(-1);
  iconv_t m_from_ucs4 = reinterpret_cast<iconv_t>(-1);
};

}  // namespace pki::cset

#endif
