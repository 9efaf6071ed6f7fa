/* zrcrypt/ber.h: the crypto module's small BER/DER reader and writer.
 *
 * Single-element functions (asnget, asnset and their typed companions), a
 * reading and a writing cursor for nested structures, buffer helpers, and
 * text forms of object identifiers and simple distinguished names. Tags are
 * one byte (tag numbers below 31); lengths are short or long form with 1 to
 * 4 length bytes. INTEGER content is handled as an unsigned magnitude (one
 * 0x00 sign byte skipped on reading, inserted on writing when needed); BIT
 * STRING content excludes its unused-bits byte. Every read is bounded by the
 * buffer it comes from. */
#ifndef ZRCRYPT_BER_H
#define ZRCRYPT_BER_H

#include <stdint.h>

#include "zrcrypt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Buffer record: length, bytes (never owned), a small INTEGER value, and a
 * reserved word. */
typedef struct UBuf {
  uint32_t len;
  unsigned char* ptr;
  uint32_t num;
  uint32_t reserved;
} UBuf;

/* One nesting level of a cursor. work is the writing cursor's own buffer
 * (owned; ptr then points at it). */
typedef struct asn_level {
  uint32_t len;
  unsigned char* ptr;
  uint32_t pos;
  unsigned char* work;
} asn_level;

/* Reading cursor. Once error is set, every call fails with -1. */
typedef struct asnget_context {
  asn_level* levels;
  int32_t cur;
  uint32_t cap;
  uint32_t error;
} asnget_context;

/* Writing cursor: as the reading one, plus the caller's output and UBuf. */
typedef struct asnset_context {
  asn_level* levels;
  int32_t cur;
  uint32_t cap;
  uint32_t error;
  unsigned char* out;
  UBuf* buf;
} asnset_context;

enum {
  ASN_OPTIONAL = 0xF000, /* tag flag of asnget_Pass / asnget_Data: element may be absent */
  ASN_UNUSED_BITS = 0x100, /* tag flag of asnset_Data: set the BIT STRING's unused bits */
  ASN_BITSTRING_OR = 0x200, /* flag of asnset_bitString: OR into the given bytes */
  ASN_CURSOR_MIN = 4,
  ASN_CURSOR_MAX = 14000
};

/* ---- Single elements ----------------------------------------------------- */
/* asnget reads the element at p: returns its total size and sets *content and
 * *clen by the tag rules. A null content argument: -1. p null, a non-zero tag
 * that differs, a malformed header, or (limit non-zero) an element running
 * past p + limit: *content = null and 0. */
ZRCRYPT_API int32_t asnget(const unsigned char* p, uint32_t limit, unsigned char** content,
                           uint32_t* clen, int32_t tag) ZRCRYPT_NOEXCEPT;
/* asnset writes one element at out and returns its size; 0 for a null value
 * or when cap (non-zero) is too small. */
ZRCRYPT_API int32_t asnset(unsigned char* out, uint32_t cap, const unsigned char* value,
                           uint32_t vlen, int32_t tag) ZRCRYPT_NOEXCEPT;
/* asnget_len: total size of the element at p (0 for null or malformed). */
ZRCRYPT_API int32_t asnget_len(const unsigned char* p) ZRCRYPT_NOEXCEPT;
/* asnget_token: the position just behind the first occurrence of the token
 * within the content-length bytes counted from p; null when there is none,
 * for null arguments, or a content above 7000 bytes. */
ZRCRYPT_API unsigned char* asnget_token(const unsigned char* p, const unsigned char* token,
                                        int32_t tlen) ZRCRYPT_NOEXCEPT;
/* asnget_nxt moves *cur to the next element (bounded by base and blen when
 * given): answers the bytes from it to base + blen (1 without bounds), or 0
 * with *cur = null. */
ZRCRYPT_API int32_t asnget_nxt(const unsigned char* base, uint32_t blen, unsigned char** cur,
                               uint32_t* len, int32_t tag) ZRCRYPT_NOEXCEPT;
/* asnget_int: the content (1 to 4 bytes) as a number, else -1. */
ZRCRYPT_API int32_t asnget_int(const unsigned char* p) ZRCRYPT_NOEXCEPT;
/* asnset_int writes n as a minimal INTEGER; returns its size. */
ZRCRYPT_API int32_t asnset_int(unsigned char* out, uint32_t n) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnget_bitString(const unsigned char* bytes, int32_t n, int32_t* bits) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnset_bitString(unsigned char* buf, int32_t* len, int32_t flags) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void asnset_unusedBit(unsigned char* p) ZRCRYPT_NOEXCEPT;
/* asnget_oid writes the dotted text (text needs 4 * n + 8 bytes); returns
 * its length. asnset_oid writes the content bytes (out needs 5 bytes per
 * arc); returns their count, -1 for fewer than two arcs or a text above 50
 * characters. */
ZRCRYPT_API int32_t asnget_oid(char* text, const unsigned char* content, int32_t n) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnset_oid(unsigned char* out, const char* text) ZRCRYPT_NOEXCEPT;
/* asnget_dn writes a text form of the RDN sequence (text needs len + 1
 * bytes); returns its length or -1. asnset_dn writes a SEQUENCE of RDNs for
 * a text such as "cn=Kim,ou=people,o=MORV,c=KR" (out needs 1024 bytes);
 * returns its size, -1 for an unknown attribute, 0 when a value does not
 * convert. */
ZRCRYPT_API int32_t asnget_dn(char* text, const unsigned char* der, int32_t len) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnset_dn(unsigned char* out, const char* text) ZRCRYPT_NOEXCEPT;

/* ---- Buffers ------------------------------------------------------------- */
ZRCRYPT_API UBuf* UBuf_make(UBuf* ub, unsigned char* ptr, uint32_t len) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API UBuf* UBuf_mod(UBuf* dst, UBuf* src) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t UBuf_cmp(const UBuf* a, const UBuf* b) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t UBuf_cpy(UBuf* dst, const UBuf* src) ZRCRYPT_NOEXCEPT;

/* ---- Reading cursor ------------------------------------------------------ */
ZRCRYPT_API int32_t asnget_Init(asnget_context* cur, const UBuf* buf) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnget_Pass(asnget_context* cur, UBuf* out, int32_t tag) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnget_Back(asnget_context* cur, UBuf* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnget_Data(asnget_context* cur, UBuf* out, int32_t tag) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnget_Tag(asnget_context* cur) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnget_Free(asnget_context* cur) ZRCRYPT_NOEXCEPT;

/* ---- Writing cursor ------------------------------------------------------ */
/* The work buffers are wiped when released (they may hold a private key). */
ZRCRYPT_API int32_t asnset_Init(asnset_context* cur, UBuf* buf) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnset_Pass(asnset_context* cur, const UBuf* elem, int32_t tag) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnset_Back(asnset_context* cur, UBuf* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnset_Data(asnset_context* cur, const UBuf* value, int32_t tag) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t asnset_Free(asnset_context* cur) ZRCRYPT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
