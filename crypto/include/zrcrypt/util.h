/* zrcrypt/util.h: small utilities of the crypto module: allocation wrappers,
 * byte-pattern search, a bounded string copy, hex and Base64 text, hex dumps,
 * whole-file reading and writing, time conversion, the DER DigestInfo of
 * SHA-1, and CP949 <-> UTF-8 conversion.
 *
 * Unless a comment says otherwise: 0 for success, -1 for a missing or bad
 * argument; text outputs end with a zero byte. The "first call" pattern: with
 * out null a function only reports in *out_length the size the output needs
 * (terminator included where one is written); the second call writes. */
#ifndef ZRCRYPT_UTIL_H
#define ZRCRYPT_UTIL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "zrcrypt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

ZRCRYPT_API int32_t function_ignore(void) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t function_ignore_int(void) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t function_ignore_null(void) ZRCRYPT_NOEXCEPT;

/* smalloc / scalloc allocate (scalloc zero-filled), also store the pointer in
 * *out when out is given, and return it (null when memory is exhausted).
 * Release with sfree. */
ZRCRYPT_API void* smalloc(size_t size, void** out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void* scalloc(size_t count, size_t size, void** out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void sfree(void* p) ZRCRYPT_NOEXCEPT;

/* strcpy_s copies src into dst, which holds size + 1 bytes, and writes a zero
 * byte right after the copy and at dst[size]. Null dst or src, or a src longer than size characters:
 * null and nothing copied. Returns dst. */
ZRCRYPT_API char* strcpy_s(char* dst, size_t size, const char* src) ZRCRYPT_NOEXCEPT;

/* memfind: the position just behind the first occurrence of the pattern that
 * lies wholly in the text; null when there is none. */
ZRCRYPT_API unsigned char* memfind(const unsigned char* text, int32_t length,
                                   const unsigned char* pattern, int32_t pattern_length) ZRCRYPT_NOEXCEPT;
/* memreplace overwrites the first occurrence found from the second byte on
 * with the replacement (pattern_length bytes); 0, or -1 when there is none. */
ZRCRYPT_API int32_t memreplace(unsigned char* text, int32_t length, const unsigned char* pattern,
                               const unsigned char* replacement, int32_t pattern_length) ZRCRYPT_NOEXCEPT;

/* decodeHEX: *out_length = length / 2; with out, converts each digit pair
 * (either case). An odd last digit is ignored; a non-hex digit: -1. */
ZRCRYPT_API int32_t decodeHEX(const char* hex, int32_t length, unsigned char* out,
                              int32_t* out_length) ZRCRYPT_NOEXCEPT;
/* encodeHEX: without out, *out_length = 2 * length + 1 (room for the
 * terminator); with out, writes upper-case digits and a zero and sets
 * *out_length to the characters written (2 * length). */
ZRCRYPT_API int32_t encodeHEX(const unsigned char* data, int32_t length, char* out,
                              int32_t* out_length) ZRCRYPT_NOEXCEPT;
/* encodeBASE64: without out, *out_length = 4 * ceil(length / 3) + 1 (room for
 * the terminator); with out, writes the text and a zero and sets *out_length
 * to the characters written. */
ZRCRYPT_API int32_t encodeBASE64(const unsigned char* data, int32_t length, char* out,
                                 int32_t* out_length) ZRCRYPT_NOEXCEPT;
/* decodeBASE64: without out, *out_length = the bytes the text can give plus 1
 * for the terminator; with out, decodes, writes a zero after the bytes and
 * sets *out_length to the bytes written. */
ZRCRYPT_API int32_t decodeBASE64(const char* text, int32_t length, unsigned char* out,
                                 int32_t* out_length) ZRCRYPT_NOEXCEPT;

/* printHex writes a titled hex dump to the stream; null bytes: nothing. */
ZRCRYPT_API void printHex(FILE* stream, const unsigned char* data, int32_t length, const char* title) ZRCRYPT_NOEXCEPT;
/* bin2asc fills 16 characters: printable bytes below n as they are, other
 * bytes below n as '.', positions from n on as blanks. No terminator. */
ZRCRYPT_API void bin2asc(char out[16], const unsigned char* data, int32_t n) ZRCRYPT_NOEXCEPT;
/* encodeHEXVIEW: 70 characters per 16 bytes (length 1 to 1024). Without
 * out, *out_length = 70 * rows + 1; with out, writes the view and a zero and
 * sets *out_length to 70 * rows. */
ZRCRYPT_API int32_t encodeHEXVIEW(const unsigned char* data, int32_t length, char* out,
                                  int32_t* out_length) ZRCRYPT_NOEXCEPT;

/* write_file creates or truncates the file with mode 0600 and writes the
 * bytes; -1 for a negative length (the file is left alone), when it cannot
 * be opened or not every byte was written. */
ZRCRYPT_API int32_t write_file(const char* path, const unsigned char* data, int32_t length) ZRCRYPT_NOEXCEPT;
/* read_file returns the whole file in a new buffer (plus a terminator) and
 * its size in *out_length; null on any failure. Release with sfree. */
ZRCRYPT_API unsigned char* read_file(const char* path, int32_t* out_length) ZRCRYPT_NOEXCEPT;

ZRCRYPT_API struct tm* bv_gmtime(const time_t* t, struct tm* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API struct tm* bv_localtime(const time_t* t, struct tm* out) ZRCRYPT_NOEXCEPT;

/* makeSignData writes the DER DigestInfo of SHA-1 over the bytes (35 bytes). */
ZRCRYPT_API int32_t makeSignData(const unsigned char* data, int32_t length, unsigned char* out,
                                 int32_t* out_length) ZRCRYPT_NOEXCEPT;

/* encodeUTF8: CP949 text (1 to 1024 bytes) to UTF-8; decodeUTF8: the other
 * way (Hangul syllables only; any other non-ASCII byte gives "?"). Without
 * out, *out_length = converted length + 1; with out, writes the text and a
 * zero and sets *out_length to the converted length. A CP949 code without a
 * character, or a lead byte without its trail, becomes "?"; the input is never
 * read past its length. -1 when the result would exceed 1024 bytes. */
ZRCRYPT_API int32_t encodeUTF8(const unsigned char* cp949, int32_t length, unsigned char* out,
                               int32_t* out_length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t decodeUTF8(const unsigned char* utf8, int32_t length, unsigned char* out,
                               int32_t* out_length) ZRCRYPT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
