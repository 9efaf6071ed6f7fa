// zrcrypt/text.h: the one set of text codecs of the whole library (C++).
//
// The hex digits, the Base64 alphabet and their reverse look-ups, the Base64
// group encoder and decoder, and the UTF-8 encoder of one code point. The
// crypto module's exported text calls, the ASN.1 layers and the toolkit all
// use these, so a fault is mended in one place. The rules a caller adds on
// top (what an invalid hex pair reads as, how a buffer is sized) stay with
// the caller.
#ifndef ZRCRYPT_TEXT_H
#define ZRCRYPT_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace crypto::text {

inline constexpr char kHexLower[] = "0123456789abcdef";
inline constexpr char kHexUpper[] = "0123456789ABCDEF";
inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// hex_value: 0..15 for a hex digit of either case, -1 for anything else.
int hex_value(char c);

// hex_write writes the 2 * n digits of n bytes (high nibble first) to out,
// from `digits` (kHexLower or kHexUpper); no terminator.
void hex_write(const unsigned char* in, size_t n, char* out, const char* digits);

// base64_value: 0..63 for a character of the alphabet, -1 for anything else
// ('=' included).
int base64_value(char c);

// base64_length: characters of the padded Base64 text of n bytes.
constexpr size_t base64_length(size_t n) { return (n + 2) / 3 * 4; }

// base64_write writes the padded Base64 text of n bytes to out
// (base64_length(n) characters, no terminator).
void base64_write(const unsigned char* in, size_t n, char* out);

// base64_read decodes len characters by the lenient rules every reader of
// the library shares: '=' ends the text; a character outside the alphabet
// takes its position but leaves that slot as the previous group left it;
// each complete group of four gives three bytes, a last group of three
// positions two bytes and of two positions one. out needs len / 4 * 3 + 2
// bytes; answers the bytes written (no terminator).
size_t base64_read(const char* text, size_t len, unsigned char* out);

// utf8_encode writes the UTF-8 form of the code point cp to out (room for 4
// bytes) and answers its length, 1 to 4; 0 (nothing written) for a surrogate
// (U+D800..U+DFFF) or a value above U+10FFFF, which have no UTF-8 form.
size_t utf8_encode(uint32_t cp, unsigned char* out);

// utf8_append adds the UTF-8 form of cp to out; false (out unchanged) where
// utf8_encode answers 0.
inline bool utf8_append(std::string& out, uint32_t cp) {
  unsigned char bytes[4];
  const size_t n = utf8_encode(cp, bytes);
  out.append(reinterpret_cast<const char*>(bytes), n);
  return n != 0;
}

}  // namespace crypto::text

#endif
