/* bvapi/cset.h: code-set conversion of the toolkit.
 *
 * A text goes from one of nine numbered code sets to another through Unicode
 * code points, one character at a time. Results are unsigned 32-bit:
 *   0                     success
 *   11001                 no input (null input buffer or value, null output)
 *   11002                 the output area cannot be allocated
 *   0xFFFFFFFF (-1)       an illegal byte sequence, a character the target
 *                         cannot hold, or an unknown code-set id
 *   0xFFFFFFFE (-2)       a character cut off by the end of the input, or a
 *                         code point from U+10000 up for UTF-8 or UTF-16LE
 *                         output
 * Every failure releases what the call allocated and leaves the output empty
 * (a reset _UString or an untouched out pointer). Texts handed out are
 * released with BV_free, buffers with BVAPI_BIN_Reset. Nothing is kept
 * between calls. */
#ifndef BVAPI_CSET_H
#define BVAPI_CSET_H

#include <stdint.h>

#include "bvapi/bin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Code-set ids. */
#define BVAPI_CSET_UTF8 100
#define BVAPI_CSET_EUCKR 101
#define BVAPI_CSET_EUCJP 102
#define BVAPI_CSET_LATIN1 103    /* ISO 8859-1 */
#define BVAPI_CSET_KSC5601 104   /* two-byte codes, both bytes 0x21-0x7E */
#define BVAPI_CSET_SJIS 105      /* Shift_JIS, JIS X 0201 Roman single bytes */
#define BVAPI_CSET_CP949 106     /* Unified Hangul Code */
#define BVAPI_CSET_UTF16LE 107
#define BVAPI_CSET_CP1252 108    /* Windows-1252 */

#define BVAPI_CSET_OK 0u
#define BVAPI_CSET_NO_INPUT 11001u
#define BVAPI_CSET_NO_MEMORY 11002u
#define BVAPI_CSET_ILLEGAL 0xFFFFFFFFu
#define BVAPI_CSET_TOO_FEW 0xFFFFFFFEu

/* BVAPI_CSET_ChangeCodeSet converts in (any {length, pointer} record) from
 * code set `from` to `to` into a new block of out (taken as empty on entry).
 * A zero byte follows the output and out's length is the output byte count;
 * for the target 107 two zero bytes follow and are counted. An empty input
 * gives an empty output (length 0, or 2 for 107). */
uint32_t BVAPI_CSET_ChangeCodeSet(_UString* out, const _UString* in, int from, int to);

/* BVAPI_CSET_GetCodeString converts and copies the result into the caller's
 * area, which holds at least the result's length plus one byte: for a
 * target other than 107 as a C-string copy (it stops at a zero byte inside
 * the result; the rest up to the length is zero-filled), for 107 all bytes;
 * then a zero byte at the result's length. */
uint32_t BVAPI_CSET_GetCodeString(char* out, const _UString* in, int from, int to);

/* BVAPI_CSET_GetCodeBIN converts and hands out a copy of the result
 * (BVAPI_BIN_Copy; no terminator beyond the counted bytes). */
uint32_t BVAPI_CSET_GetCodeBIN(_UString* out, const _UString* in, int from, int to);

/* BVAPI_CSET_EncodeUTF8: out = the UTF-8 form of the NUL-terminated text in
 * code set `from`; out's length is that of the NUL-terminated result. */
uint32_t BVAPI_CSET_EncodeUTF8(_UString* out, const char* text, int from);

/* BVAPI_CSET_DecodeUTF8: *out = new NUL-terminated text of the UTF-8 input
 * in code set `to` (for 107 ending in two zero bytes). */
uint32_t BVAPI_CSET_DecodeUTF8(char** out, const _UString* in, int to);

/* BVAPI_CSET_EncodeUTF16LE: out = UTF-16LE form of the NUL-terminated text;
 * the length counts the two-byte terminator. */
uint32_t BVAPI_CSET_EncodeUTF16LE(_UString* out, const char* text, int from);

/* BVAPI_CSET_DecodeUTF16LE: *out = new text of the UTF-16LE input in code
 * set `to`. */
uint32_t BVAPI_CSET_DecodeUTF16LE(char** out, const _UString* in, int to);

/* BVAPI_CSET_Asc2Uni: every byte of the text and its terminating zero become
 * a 16-bit big-endian unit 00 b; length 2 * (text length + 1). */
uint32_t BVAPI_CSET_Asc2Uni(const char* text, _UString* out);

/* BVAPI_CSET_Uni2Asc: *out = new text of the low byte of each 16-bit
 * big-endian unit, followed by a zero byte (a last unit whose low byte is
 * zero is that terminator); an odd final byte is not read. */
uint32_t BVAPI_CSET_Uni2Asc(const _UString* in, char** out);

/* BVAPI_CSET_EncodeBMP: out = 16-bit big-endian units of the text in code
 * set `from` (100-106, and 108): a byte below 0x80 gives 00 b, a character
 * from 0x80 on the low 16 bits of its code point. The length is the unit
 * bytes plus one (the zero byte after the last unit). */
uint32_t BVAPI_CSET_EncodeBMP(_UString* out, const char* text, int from);

/* BVAPI_CSET_DecodeBMP: *out = new EUC-KR text of count (low 16 bits) units
 * in the host's byte order, as the ASN.1 value records hold a BMPString: a
 * unit up to 0xFF gives that byte, a Hangul syllable U+AC00-U+D7A3 its two
 * EUC-KR bytes (-1, and no text, when EUC-KR lacks it), any other unit "?";
 * a zero byte follows. 11001 for a null out, or null units with a count;
 * 11002 when the text cannot be allocated. The fourth argument is not
 * used. */
uint32_t BVAPI_CSET_DecodeBMP(char** out, const uint16_t* units, int count, int unused);

#ifdef __cplusplus
}
#endif

#endif
