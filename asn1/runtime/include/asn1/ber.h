/* BER/DER reading and DER writing primitives of the ASN.1 runtime.
 *
 * The generated codecs call these routines on the one world.  Every routine
 * takes the world first, then a reference to the cursor and a reference to the
 * count of octets left (input) or free in front of the cursor (output), and
 * moves both together.  A routine that meets a rule broken by its input, or
 * that cannot get memory, raises the message of the runtime's message table
 * (through _asn1_enc_error) and does not return; the public entry that started
 * the operation releases what it allocated and returns the message's code.
 *
 * Input side
 *   - cursor: `const unsigned char **`, octets left: `int64_t *` (signed; a
 *     routine never reads an octet that the count does not cover).
 *   - Tag value (the result of _asn1_dec_tag): (class bits of the first
 *     identifier octet << 8) | tag number; universal 16 = 0x0010, [0] = 0x8000,
 *     [APPLICATION 1] = 0x4001, [PRIVATE 2] = 0xC002; end-of-contents = 0.  The
 *     constructed bit (0x20 or 0) of the last identifier read is kept in the
 *     world and chooses the segmented path of
 *     the string readers.
 *   - Expected identifier (argument of _asn1_dec_tag_length): the identifier
 *     octets packed with the first octet in the lowest byte, its constructed
 *     bit cleared (SEQUENCE 0x10, SET 0x11, [0] 0x80, INTEGER 0x02); further
 *     octets of a high tag number in the next higher bytes; 0 = read no
 *     identifier, only a length.
 *   - Length results: >= 0 definite, negative = indefinite form.
 *   - Size bound (last argument of the string, bit, octet and identifier
 *     readers): > 0 the SIZE constraint, checked only while decoding flag
 *     0x800 is clear; < 0 the representation's own limit |bound| (the largest
 *     value its length field holds), always checked (message 98); 0 none.
 *     Fixed arrays (_asn1_dec_nstr, _asn1_dec_voct_ia, the array form of
 *     _asn1_dec_eobjid_ia) always check their bound.
 *   - A field that holds its length or count in 16 bits: pass -65535 when the
 *     type has no SIZE constraint; when it has one (a positive bound that flag
 *     0x800 switches off), store the result through _asn1_dec_fit_width so a
 *     value that does not fit is refused instead of being cut.
 *
 * Output side (writing backwards)
 *   - cursor: `unsigned char **` pointing at the first octet already written;
 *     free: `int64_t *` octets free in front of it in the current area.  Each
 *     writer puts its octets immediately in front of the cursor and returns how
 *     many it wrote.  A full area takes a new 1024-octet chunk; in the
 *     caller's buffer that raises message 1 with the buffer's size.  With
 *     encoding flag 0x40 (count only) nothing is written and each writer adds
 *     its size to the world's output count.
 *   - Packed identifier (argument of the header writers): the identifier
 *     octets with the first octet in the most significant used byte, the
 *     constructed bit included (SEQUENCE 0x30, SET 0x31, [0] constructed 0xA0,
 *     [0] primitive 0x80, INTEGER 0x02); one to three octets.
 */
#ifndef MORV_ASN1_BER_H
#define MORV_ASN1_BER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Asn1World Asn1World;
typedef struct EncodedBuffer EncodedBuffer;

/* TimeValue: a decoded UTCTime (two-digit year kept as it is) or
 * GeneralizedTime.  utc = 1 for 'Z'; otherwise mindiff is the offset from UTC
 * in minutes (0 with utc = 0: local time). */
typedef struct TimeValue {
  int16_t year, month, day, hour, minute, second, millisec, mindiff;
  unsigned char utc;
} TimeValue;

/* Open type record: the decoder fills length and encoding (the complete
 * encoding of one item, identifier and length octets included) and sets pdu
 * and decoded to 0; the encoder writes the stored encoding. */
typedef struct OpenType {
  int32_t pdu;
  uint64_t length;
  unsigned char *encoding;
  void *decoded;
} OpenType;

/* Flags of _asn1_dec_ubit_ia / _asn1_encd_dubit_ia. */
#define ASN1_NAMED_BITS 0x80

/* ---- Reading ---------------------------------------------------------- */

/* _asn1_get_byte: the next octet; message 45 when none is left. */
int _asn1_get_byte(Asn1World *world, const unsigned char **cursor, int64_t *left);
/* _asn1_get_bytes: copies count octets to destination; 45 when short. */
void _asn1_get_bytes(Asn1World *world, const unsigned char **cursor, int64_t *left,
                     void *destination, int64_t count);
/* _asn1_strtos: the value of n ASCII digits (106 for a non-digit, 45 short). */
int _asn1_strtos(Asn1World *world, const unsigned char **cursor, int64_t *left, int n);

/* _asn1_dec_tag: tag value of the next identifier (0 for end-of-contents);
 * 45 at the end of input, 91 needlessly long (DER or not relaxed), 92 past
 * tag number 16383. */
uint32_t _asn1_dec_tag(Asn1World *world, const unsigned char **cursor, int64_t *left);
/* _asn1_dec_length: a length, -1 for the indefinite form; 98 when it needs
 * more than 63 bits, 45 when a long-form length exceeds the octets left. */
int64_t _asn1_dec_length(Asn1World *world, const unsigned char **cursor, int64_t *left);
/* _asn1_dec_tag_length: reads and checks the expected identifier (103 with
 * (expected tag << 16) | found tag on a mismatch), then a length: -128 for
 * the indefinite form; 98 for a 4- or 8-octet length with its top bit set or
 * more than 8 significant octets; 45 beyond the octets left. */
int64_t _asn1_dec_tag_length(Asn1World *world, const unsigned char **cursor, int64_t *left,
                             uint32_t expected);
/* _asn1_skip_past_item: skips contents of the given length (negative: up to
 * and including the matching end-of-contents octets; 100 for 00 xx). */
void _asn1_skip_past_item(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length);

/* BOOLEAN: length must be 1 (106); any non-zero octet is TRUE (1). */
unsigned char _asn1_dec_bool(Asn1World *world, const unsigned char **cursor, int64_t *left,
                             int64_t length);
/* Machine INTEGERs: 106 for length < 1, 95 needlessly long (unless relaxed
 * BER), 147 too many octets (with the count), 40 negative into unsigned. */
uint16_t _asn1_dec_usint(Asn1World *world, const unsigned char **cursor, int64_t *left,
                         int64_t length);
int32_t _asn1_dec_iint(Asn1World *world, const unsigned char **cursor, int64_t *left,
                       int64_t length);
uint32_t _asn1_dec_uiint(Asn1World *world, const unsigned char **cursor, int64_t *left,
                         int64_t length);
int64_t _asn1_dec_lint(Asn1World *world, const unsigned char **cursor, int64_t *left,
                       int64_t length);
/* Huge INTEGER: *octets gets a copy of the two's-complement contents (output
 * memory); returns their count (at most 65535: the field is 16 bits, 98). */
int64_t _asn1_dec_hint_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length, unsigned char **octets);

/* 8-bit strings into a fixed array of bound + 1 octets (27 when longer,
 * whatever the flags) or a new NUL-terminated block (27 for a positive bound
 * exceeded). */
void _asn1_dec_nstr(Asn1World *world, const unsigned char **cursor, int64_t *left,
                    int64_t length, char *array, int64_t bound);
void _asn1_dec_nstr_ptr(Asn1World *world, const unsigned char **cursor, int64_t *left,
                        int64_t length, char **text, int64_t bound);
/* {length, pointer} octets (NULL when empty); 79 positive bound unless
 * 0x800; 98 negative bound. */
int64_t _asn1_dec_ustr_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length, unsigned char **octets, int64_t bound);
int64_t _asn1_dec_uoct_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length, unsigned char **octets, int64_t bound);
/* UTF8String: a positive bound counts characters (79 unless 0x800), a
 * negative one octets (98). */
int64_t _asn1_dec_utf8unbound_ia(Asn1World *world, const unsigned char **cursor,
                                 int64_t *left, int64_t length, unsigned char **octets,
                                 int64_t bound);
/* BMPString / UniversalString into host-order units; returns the count of
 * characters; 140 for a length that is not a multiple of 2 (4). */
int64_t _asn1_dec_bmpstr_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                            int64_t length, uint16_t **units, int64_t bound);
int64_t _asn1_dec_unistr_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                            int64_t length, uint32_t **units, int64_t bound);
/* OCTET STRING into a fixed array of bound octets (27 when longer). */
int64_t _asn1_dec_voct_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length, unsigned char *array, int64_t bound);
/* BIT STRING: returns the number of bits; *bits gets the octets (NULL when
 * none).  flags: ASN1_NAMED_BITS for a type with named bits. */
int64_t _asn1_dec_ubit_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length, unsigned char **bits, int64_t bound, int flags);
/* OBJECT IDENTIFIER / RELATIVE-OID contents: bound >= 0: destination is an
 * array of bound octets; bound < 0: destination is an `unsigned char **` that
 * gets new output memory (NULL when empty).  Returns the octet count
 * (at most 225, message 129). */
int64_t _asn1_dec_eobjid_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                            int64_t length, void *destination, int64_t bound);
int64_t _asn1_dec_ereloid_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                             int64_t length, void *destination, int64_t bound);
/* Times. */
void _asn1_dec_utime(Asn1World *world, const unsigned char **cursor, int64_t *left,
                     int64_t length, TimeValue *value);
void _asn1_dec_gtime(Asn1World *world, const unsigned char **cursor, int64_t *left,
                     int64_t length, TimeValue *value);
/* ANY: expectation 0 = absent, > 0 = an item follows, < 0 = inside an
 * indefinite-length parent (end-of-contents octets mean absent and are left
 * to the parent).  *encoding gets a copy of the complete item; returns its
 * length. */
uint64_t _asn1_dec_uany(Asn1World *world, const unsigned char **cursor, int64_t *left,
                        int64_t expectation, unsigned char **encoding);
void _asn1_dec_opentype(Asn1World *world, const unsigned char **cursor, int64_t *left,
                        int64_t expectation, OpenType *record);
/* New-style open type: length_field points at {uint64 length; pointer}. */
void _asn1_dec_new_opentype(Asn1World *world, const unsigned char **cursor, int64_t *left,
                            int64_t expectation, uint64_t *length_field);

/* _asn1_dec_fit_width: value when it fits an unsigned field of width bits
 * (8, 16, 32); otherwise raises 98 with the value. */
int64_t _asn1_dec_fit_width(Asn1World *world, int64_t value, int width);

/* Decode driver (the BER/DER decoder slot): 0 on success or a message code. */
int asn1BerDecode(Asn1World *world, int *pdu, EncodedBuffer *input, void **value,
                  uint32_t flags);

/* ---- Writing (backwards) ------------------------------------------------ */

int64_t _asn1_write_byte_d(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           unsigned octet);
int64_t _asn1_write_bytes_d(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                            const void *source, int64_t count);
/* The low n octets of value, big-endian; returns n. */
int64_t _asn1_write_int_d(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                          int n, uint64_t value);
/* Octets of the magnitude of a signed value, at least 1. */
int _asn1_numbytes(int64_t value);

int64_t _asn1_encd_length(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                          int64_t length);
/* Identifier from a tag value ((class << 8) | number, number mod 16384). */
int64_t _asn1_encd_tag(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                       uint32_t tag, int constructed);
/* Header (length, then packed identifier) in front of contents_length
 * octets already written; returns the header size. */
int64_t _asn1_encd_tag_length(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                              int64_t contents_length, uint32_t identifier);
/* EXPLICIT: inner header, then the outer one; returns both headers' size. */
int64_t _asn1_encd_tag_length2(Asn1World *world, unsigned char **cursor,
                               int64_t *free_octets, int64_t contents_length,
                               uint32_t inner, uint32_t outer);
/* Complete INTEGER / BOOLEAN (header included); return the octets written. */
int64_t _asn1_encd_int_tl(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                          int64_t value, uint32_t identifier);
int64_t _asn1_encd_uint_tl(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           uint64_t value, uint32_t identifier);
int64_t _asn1_encd_bool_tl(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           uint32_t identifier, int value);
/* Contents writers: return the contents octets written (the header is the
 * caller's). */
int64_t _asn1_encd_huge_int_ia(Asn1World *world, unsigned char **cursor,
                               int64_t *free_octets, const unsigned char *octets,
                               int64_t count);
int64_t _asn1_encd_nstr(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                        const char *text, int64_t bound);
int64_t _asn1_encd_ustr_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           const unsigned char *octets, int64_t length, int64_t bound);
int64_t _asn1_encd_uoct_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           const unsigned char *octets, int64_t length, int64_t bound);
int64_t _asn1_encd_voct_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           const unsigned char *octets, int64_t length, int64_t bound);
int64_t _asn1_encd_utf8unbound_ia(Asn1World *world, unsigned char **cursor,
                                  int64_t *free_octets, const unsigned char *octets,
                                  int64_t length, int64_t bound);
int64_t _asn1_encd_bmpstr_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                             const uint16_t *units, int64_t count, int64_t bound);
int64_t _asn1_encd_unistr_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                             const uint32_t *units, int64_t count, int64_t bound);
/* BIT STRING contents; negative (negated total) when written segmented
 * (only under rules other than DER, above 999 octets): the caller then uses
 * the constructed identifier 0x23 with the positive length. */
int64_t _asn1_encd_dubit_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                            const unsigned char *bits, int64_t bit_count, int64_t bound,
                            int flags);
int64_t _asn1_write_bit_d(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                          const unsigned char *bits, int64_t bit_count);
int64_t _asn1_encd_eobjid_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                             const unsigned char *octets, int64_t length, int64_t bound);
int64_t _asn1_encd_ereloid_ia(Asn1World *world, unsigned char **cursor,
                              int64_t *free_octets, const unsigned char *octets,
                              int64_t length, int64_t bound);
int64_t _asn1_encd_utime(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                         const TimeValue *value);
int64_t _asn1_encd_gtime(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                         const TimeValue *value);
/* Exactly `digits` decimal digits, zero-padded (72 when it does not fit). */
void _asn1_shtos(Asn1World *world, char *destination, int value, int digits);
int64_t _asn1_encd_uany(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                        const unsigned char *encoding, uint64_t length);
int64_t _asn1_encd_opentype(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                            const OpenType *record);

/* DER SET OF ordering (do nothing under BER or in count-only mode):
 * _asn1_beginBlock before the first element, _asn1_nextItem before each
 * element, _asn1_endBlock after the last; the elements are then written in
 * ascending order of their encodings in front of the cursor. */
void _asn1_beginBlock(Asn1World *world, int64_t count, unsigned char **cursor,
                      int64_t *free_octets);
void _asn1_nextItem(Asn1World *world, int64_t *free_octets);
void _asn1_endBlock(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                    unsigned mask);

/* Encode driver (the BER/DER encoder slot): 0 on success or a message code. */
int asn1BerEncode(Asn1World *world, int pdu, void *value, EncodedBuffer *output,
                  uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
