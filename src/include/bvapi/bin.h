/* bvapi/bin.h: the toolkit's byte buffer and its text forms.
 *
 * Every unit of the toolkit passes bytes as a _UString, a counted buffer that
 * owns its heap block. The BVAPI_BIN_ family sets, copies, compares, resizes,
 * appends, reads and writes whole files, and converts buffers to and from
 * lower-case hex, Base64 and PEM text; a singly linked list keeps copies of
 * buffers.
 *
 * Conventions of this header:
 * - Result codes are unsigned 32-bit: 0 is success, BVAPI_BIN_BAD_ARGUMENT
 *   (all bits set, -1) a bad argument, a failed allocation inside a buffer
 *   operation or a short file read, and the 1000x codes below file errors.
 * - Functions that fill a buffer (Copy, the decoders, FileRead) take the
 *   destination as empty on entry and do not release what it held: pass a
 *   zeroed or reset buffer.
 * - Texts handed out (hex, Base64, PEM, print form) are new NUL-terminated
 *   blocks that the caller releases with BV_free.
 * - BVAPI_BIN_Reset wipes the bytes before it releases them, so a buffer may
 *   carry keys and passwords.
 * - Nothing here keeps state; one buffer must not be used by two callers at
 *   once. */
#ifndef BVAPI_BIN_H
#define BVAPI_BIN_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* _UString: length is the number of valid bytes; value is a heap block from
 * the system allocator owned by the buffer, or null. A buffer is empty when
 * its length is below 1 or its value is null; a zeroed record is a valid
 * empty buffer. */
typedef struct _UString {
  int32_t length;
  unsigned char* value;
} _UString;

/* UStringListNode: one node of a list of buffers. item is a deep copy owned by
 * the node; next is null at the tail. The caller holds the head pointer (null
 * for an empty list). */
typedef struct UStringListNode {
  _UString item;
  struct UStringListNode* next;
} UStringListNode;

/* Result codes of the buffer unit. */
#define BVAPI_BIN_OK 0u
#define BVAPI_BIN_BAD_ARGUMENT 0xFFFFFFFFu /* -1 */
#define BVAPI_BIN_ERR_OPEN 10002u          /* opening the file failed */
#define BVAPI_BIN_ERR_WRITE 10004u         /* fewer bytes written than the buffer holds */
#define BVAPI_BIN_ERR_ACCESS 10005u        /* the file does not exist or cannot be reached */
#define BVAPI_BIN_ERR_STAT 10006u          /* its status (size) cannot be read or used */
#define BVAPI_BIN_ERR_MEMORY 10007u        /* memory for the file contents or a text */

/* PEM types: the label between "-----BEGIN "/"-----END " and "-----". */
#define BVAPI_PEM_CERTIFICATE 10           /* CERTIFICATE */
#define BVAPI_PEM_X509_CRL 11              /* X509 CRL */
#define BVAPI_PEM_RSA_PRIVATE_KEY 12       /* RSA PRIVATE KEY */
#define BVAPI_PEM_PKCS7 13                 /* PKCS7 */
#define BVAPI_PEM_CERTIFICATE_REQUEST 14   /* CERTIFICATE REQUEST */
#define BVAPI_PEM_ENCRYPTED_PRIVATE_KEY 15 /* ENCRYPTED PRIVATE KEY */
#define BVAPI_PEM_PRIVATE_KEY 16           /* PRIVATE KEY */

/* ---- Allocation ---------------------------------------------------------- */

/* BV_malloc, BV_calloc, BV_realloc and BV_free are the system allocator's
 * malloc, calloc, realloc and free. Everything the toolkit hands out for the
 * caller to release (texts) is released with BV_free. */
void* BV_malloc(size_t size);
void* BV_calloc(size_t count, size_t size);
void* BV_realloc(void* pointer, size_t size);
void BV_free(void* pointer);

/* ---- Buffer operations --------------------------------------------------- */

/* BVAPI_BIN_Reset wipes the buffer's bytes, frees its value and sets it to
 * {0, null}. A null buffer, or one whose value is null (it keeps its length),
 * is left alone. */
void BVAPI_BIN_Reset(_UString* buffer);

/* BVAPI_BIN_Set replaces the buffer's bytes by a copy of count bytes (a new
 * zeroed block). count 0 empties the buffer (bytes may then be null). Returns
 * 0; -1 for a null buffer, a negative count or null bytes with a count above
 * 0; -1 with the buffer emptied when the block cannot be allocated. The bytes
 * may lie inside the buffer's own block. */
uint32_t BVAPI_BIN_Set(_UString* buffer, const unsigned char* bytes, int32_t count);

/* BVAPI_BIN_Cmp answers 0 when both lengths are equal and either both are 0
 * (or below) or the bytes are equal; 1 when an argument is null, the lengths
 * differ, a value is null under a nonzero length, or the bytes differ. */
int BVAPI_BIN_Cmp(const _UString* a, const _UString* b);

/* BVAPI_BIN_Copy sets the destination to {0, null}, then, when the source
 * holds bytes, to a new block with a copy of them and the source's length.
 * Returns 0; -1 for a null argument, a negative source length, a null source
 * value under a positive length, or a failed allocation (destination left
 * {0, null}). Copying a buffer onto itself changes nothing. */
uint32_t BVAPI_BIN_Copy(_UString* destination, const _UString* source);

/* BVAPI_BIN_Resize makes room for n zero bytes and sets the length to 0:
 * n = 0 wipes and frees the block; a block is reused when 0 < n <= the
 * current length (the old bytes are zeroed), else the old bytes are wiped
 * and freed and a new zeroed block of n bytes is allocated. The caller then
 * writes up to n bytes and sets the length. Returns 0; -1 for a null buffer,
 * a negative n or a failed allocation (the buffer is then {0, null}). */
uint32_t BVAPI_BIN_Resize(_UString* buffer, int32_t n);

/* BVAPI_BIN_Append replaces the buffer's block by a new one holding its bytes
 * (none when its value is null) followed by more's bytes; the old block is
 * wiped and freed; length = sum. Returns 0; -1 for a null argument, a null
 * value under a positive length in more, negative lengths, a sum beyond the
 * 32-bit length or a failed allocation (the buffer is then unchanged). */
uint32_t BVAPI_BIN_Append(_UString* buffer, const _UString* more);

/* BVAPI_BIN_GetInt places the first length bytes (at most 4) from the most
 * significant byte of a 32-bit value downwards, the rest zero: 01 02 gives
 * 0x01020000. -1 for a null buffer, a length above 4 or a null value. */
uint32_t BVAPI_BIN_GetInt(const _UString* buffer);

/* BVAPI_BIN_IsExist answers 1 when b begins with a's bytes (a no longer than
 * b), else 0 (also for a null argument). */
int BVAPI_BIN_IsExist(const _UString* a, const _UString* b);

/* BVAPI_BIN_IsExistVal answers 1 when the buffer and its value are present
 * and its length is above 0, else 0. */
int BVAPI_BIN_IsExistVal(const _UString* buffer);

/* BVAPI_BIN_FileRead reads the whole file at path into the buffer. Returns 0
 * (an empty file gives an empty buffer); -1 for a null argument or a short
 * read; 10005 when the file does not exist ("access %s(%d)\n" on standard
 * error with the system's error text and number), 10002 when it cannot be
 * opened ("open %s(%d)\n"), 10006 when its size cannot be read or does not
 * fit the 32-bit length ("stat %s(%d)\n"), 10007 when the block cannot be
 * allocated ("calloc fail\n"). The buffer is reset on every failure. */
uint32_t BVAPI_BIN_FileRead(_UString* buffer, const char* path);

/* BVAPI_BIN_FileWrite (note: path first) writes the buffer's bytes to the
 * file, created with mode 0600 when missing and truncated. Returns 0; -1 for
 * a null argument, a negative length or a null value under a positive
 * length; 10002 when it cannot be opened ("open %s(%d)" on standard error,
 * no line end); 10004 when fewer bytes are written ("write[%d:%d] %s(%d)":
 * length, count written, error text and number; no line end). */
uint32_t BVAPI_BIN_FileWrite(const char* path, const _UString* buffer);

/* ---- Text forms ---------------------------------------------------------- */

/* BVAPI_BIN_EncodeHex: *out = new text of two lower-case hex digits per byte.
 * -1 (out untouched) for a null argument or an empty buffer; 10007 with *out
 * null when the text cannot be allocated. */
uint32_t BVAPI_BIN_EncodeHex(char** out, const _UString* buffer);

/* BVAPI_BIN_DecodeHex: byte k from characters 2k and 2k+1 read as one hex
 * number of at most two digits (either case; a trailing odd digit is ignored;
 * the number stops at the first non-hex character, so "0g" gives 00 and "g0"
 * gives 00). A text shorter than two characters gives {0, null} and 0.
 * Returns 0; -1 for a null argument; 10007 when the block cannot be
 * allocated. A zero byte follows the decoded bytes inside the block. */
uint32_t BVAPI_BIN_DecodeHex(_UString* buffer, const char* text);

/* BVAPI_BIN_EncodeBase64: *out = new Base64 text (standard alphabet, "="
 * padding, no line breaks). An empty buffer gives the empty text. Returns 0;
 * -1 for a null argument, a negative length or a null value under a positive
 * length; 10007 with *out null when the text cannot be allocated. */
uint32_t BVAPI_BIN_EncodeBase64(char** out, const _UString* buffer);

/* BVAPI_BIN_DecodeBase64: decodes by the toolkit's rules: the first '='
 * ends the input; a character outside the alphabet (blank, line end) is not
 * skipped: it takes a position and leaves its slot as the previous group had
 * it. A final group of 2 or 3 characters gives 1 or 2 bytes, of 1 character
 * nothing. The block holds text length + 1 bytes and a zero byte follows the
 * decoded bytes. Returns 0; -1 for a null or empty text or a null buffer;
 * 10007 when the block cannot be allocated. */
uint32_t BVAPI_BIN_DecodeBase64(_UString* buffer, const char* text);

/* BVAPI_BIN_EncodePEMEx: *out = new PEM text: for the types 10 to 16 the line
 * "-----BEGIN <label>-----", the Base64 body in lines of 64 characters, the
 * line "-----END <label>-----"; other types give the body only. Every line is
 * followed by the end-of-line text (its first 9 characters; null or empty
 * means CR LF). An empty buffer gives the marker lines only. Returns 0 or the
 * code of BVAPI_BIN_EncodeBase64. */
uint32_t BVAPI_BIN_EncodePEMEx(char** out, int type, const _UString* buffer, const char* eol);
/* BVAPI_BIN_EncodePEM: BVAPI_BIN_EncodePEMEx with CR LF. */
uint32_t BVAPI_BIN_EncodePEM(char** out, int type, const _UString* buffer);

/* BVAPI_BIN_DecodePEMEx: splits the text into lines at '|' when it holds one,
 * else at the characters of eol (first 9; null or empty: CR and LF); runs of
 * separators count as one. Each line loses its leading blanks and tabs and
 * any "-----BEGIN ...-----" or "-----END ...-----" marker; everything from a
 * later "-----END" is cut; the rest is joined and Base64-decoded (its result
 * is the result). So armoured PEM with CR LF, LF or '|', PEM on one line and
 * bare Base64 decode alike. -1 for a null or empty text, or one without any
 * Base64 text. */
uint32_t BVAPI_BIN_DecodePEMEx(_UString* buffer, const char* text, const char* eol);
/* BVAPI_BIN_DecodePEM: BVAPI_BIN_DecodePEMEx with CR and LF as separators. */
uint32_t BVAPI_BIN_DecodePEM(_UString* buffer, const char* text);

/* The ...Bin variants hold the text in a _UString: an encoder's text becomes
 * out's value (its terminator kept after the counted characters) and its
 * length without the terminator the length; -1 for a null out, or when the
 * text would not fit the 32-bit length. A decoder reads the given _UString as
 * a text up to its length or its first zero byte. */
uint32_t BVAPI_BIN_EncodeHexBin(_UString* out, const _UString* buffer);
uint32_t BVAPI_BIN_DecodeHexBin(_UString* buffer, const _UString* text);
uint32_t BVAPI_BIN_EncodeBase64Bin(_UString* out, const _UString* buffer);
uint32_t BVAPI_BIN_DecodeBase64Bin(_UString* buffer, const _UString* text);
uint32_t BVAPI_BIN_EncodePEMBin(_UString* out, int type, const _UString* buffer);
uint32_t BVAPI_BIN_DecodePEMBin(_UString* buffer, const _UString* text);

/* BVAPI_BIN_EncodePrint: *out = new text of the buffer's length in which each
 * byte from 0x20 to 0x7E stands as it is and every other byte as ".". 0; -1
 * for a null argument or a null value under a positive length. */
uint32_t BVAPI_BIN_EncodePrint(char** out, const _UString* buffer);

/* ---- Diagnostics (nothing for a null stream or buffer) --------------------- */

/* BVAPI_BIN_PrintHex: hex listing, 24 bytes a row ("%02d:%p : " prefix, "%02X"
 * per byte with a blank after each odd-numbered byte), between the lines
 * "======= Print [ title ] Hex Start(length) =======" and
 * "======= Print [ title ] Hex End =======" (without "[ title ] " for a
 * null title). */
void BVAPI_BIN_PrintHex(FILE* stream, const _UString* buffer, const char* title);
/* BVAPI_BIN_PrintHex2: hex dump, 16 bytes a row in eight five-character cells
 * with a character column ("; " and the _BIN2ASCII form). */
void BVAPI_BIN_PrintHex2(FILE* stream, const _UString* buffer, const char* title);
/* BVAPI_BIN_PrintHex3: the listing of BVAPI_BIN_PrintHex on standard error;
 * the first argument is not used. */
void BVAPI_BIN_PrintHex3(FILE* ignored, const _UString* buffer, const char* title);
/* BVAPI_BIN_PrintString: the bytes as text, up to the first zero byte or the
 * buffer's length, whichever comes first. */
void BVAPI_BIN_PrintString(FILE* stream, const _UString* buffer);
/* _BIN2ASCII writes exactly width characters (no terminator) to destination:
 * position k < available shows source[k] when it lies in 0x20..0x7E and "."
 * otherwise; positions from available on show a blank. */
void _BIN2ASCII(char* destination, const unsigned char* source, int available, int width);

/* ---- List of buffers ----------------------------------------------------- */

/* BVAPI_BIN_LIST_Add appends a node holding a deep copy of the buffer at the
 * tail (*head becomes the node for an empty list). Nothing is added when the
 * node or the copy cannot be made, or for a null argument. */
void BVAPI_BIN_LIST_Add(UStringListNode** head, const _UString* buffer);
/* BVAPI_BIN_LIST_Reset releases every node's item (BVAPI_BIN_Reset) and the
 * node, head to tail. The caller's head pointer is not cleared. */
void BVAPI_BIN_LIST_Reset(UStringListNode* head);

#ifdef __cplusplus
}
#endif

#endif
