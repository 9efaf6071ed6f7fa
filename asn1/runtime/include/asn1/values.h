/* Operations on decoded values: release, deep copy, compare, DEFAULT tests.
 *
 * Values follow the runtime's value representation: records with a leading
 * presence mask, {length, pointer} values whose length field is 2, 4 or 8
 * octets wide (given as `width`) and whose pointer sits `position` octets
 * into the value (8 for every value of this schema), lists of nodes whose
 * first word links to the next node.  All memory of a copy comes from the
 * runtime's output memory (_asn1_dec_getfixmem for records and holders,
 * _asn1_dec_getmem_internal for contents), so a copy lands in the caller's
 * area when asn1CpyValue was given one.
 */
#ifndef MORV_ASN1_VALUES_H
#define MORV_ASN1_VALUES_H

#include <stddef.h>
#include <stdint.h>

#include "asn1/ber.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Public entries ------------------------------------------------------ */

/* asn1FreePDU: releases a decoded or copied value of PDU number pdu through
 * the control table's free entry.  0; 3 number outside 1..ASN1_PDU_COUNT; 6 null world;
 * 20 no control table; 21 no free entry; a raised code.  A null value is
 * nothing to release (0). */
int asn1FreePDU(Asn1World *world, int pdu, void *value);
/* asn1CpyValue: deep copy of source as PDU pdu.  *destination null: new
 * blocks (released with asn1FreePDU); otherwise the caller's area of the
 * world's decoding output length.  0; 3; 6 (null world, source or
 * destination, or an area with a zero decoding output length); 25 no copy
 * entry; 1 or 8 when the area or memory runs out. */
int asn1CpyValue(Asn1World *world, int pdu, void *source, void **destination);
/* asn1CmpValue: 6 for a null world or value; 25 without a compare entry
 * (always so in this system); otherwise the compare entry's answer. */
int asn1CmpValue(Asn1World *world, int pdu, void *first, void *second);
/* asn1FreeBuf: releases an encoding that asn1Encode allocated, through the
 * world's release function, or free() without a world. */
void asn1FreeBuf(Asn1World *world, void *block);

/* Copy dispatcher (the control table's copy entry): 0, or 3 with
 * *destination cleared for a number outside 1..ASN1_PDU_COUNT. */
int _CPInformationFramework(Asn1World *world, int pdu, void *source, void **destination);

/* ---- Copy routines -------------------------------------------------------- */

/* {length, pointer} value: unit = element size in octets, -1 for a length in
 * bits.  With a null destination a holder of position + 8 octets is taken.
 * Returns the destination. */
void *_asn1_cpy_unbnd_octet_ia(Asn1World *world, const void *source, void *destination,
                               int width, int unit, int position);
/* Singly linked list of fixed-size nodes (first word = next). *source_head
 * is the first node; with a null destination_head a one-pointer head is
 * taken.  Returns the destination head. */
void *_asn1_cpy_link_obj(Asn1World *world, void *const *source_head, void *destination_head,
                         size_t node_size);
/* Doubly linked nodes: {next, previous, element...}. */
void *_asn1_cpy_dlink_obj(Asn1World *world, void *const *source_head,
                          void *destination_head, size_t node_size);
/* List head {first, last, uint32 count} of doubly linked nodes. */
typedef struct Asn1DListHead {
  void *first;
  void *last;
  uint32_t count;
} Asn1DListHead;
Asn1DListHead *_asn1_cpy_dlink_plus(Asn1World *world, const Asn1DListHead *source,
                                    Asn1DListHead *destination, size_t node_size);
/* A copy of a NUL-terminated text in output memory. */
char *_asn1_cpy_char_real(Asn1World *world, const char *text);
/* Open type record: with a null destination one is taken; returns it. */
OpenType *_asn1_cpy_open_type(Asn1World *world, const OpenType *source, OpenType *destination);
/* New-style open type inside a record already copied whole: the encodings
 * point at {uint64 length; pointer}. */
void _asn1_cpy_new_open_type(Asn1World *world, int32_t *pdu_field, const void *source_encoding,
                             void *destination_encoding, const void *source_decoded,
                             void **destination_decoded);

/* ---- Compare routines: 0 equal, 1 different (unless said otherwise) ------ */

int _asn1_cmp_membits(const void *first, const void *second, int64_t bits);
int _asn1_cmp_arrbits(const void *first, const void *second, int64_t first_bits,
                      int64_t second_bits);
int _asn1_cmp_unbnd_octet_ia(const void *first, const void *second, int width, int unit,
                             int position);
int _asn1_cmp_link_obj(void *const *first_head, void *const *second_head, size_t size);
int _asn1_cmp_link_objid(const void *first_head, const void *second_head, size_t size);
int _asn1_cmp_open_type(Asn1World *world, const OpenType *first, const OpenType *second);
/* -1, 0 or 1. */
int _asn1_cmp_huge_int_ia(const void *first, const void *second, int width, int is_signed,
                          int position);
/* 1 equal, 0 different. */
int _asn1CmpPrimitiveValue(Asn1World *world, const void *first, const void *second,
                           int size, int extra, int kind);

/* ---- DEFAULT tests --------------------------------------------------------- */

/* 1 when the component differs from its DEFAULT (or the rules always encode
 * a present DEFAULT: everything but DER, PER and OER), 0 when equal, 255 for
 * an unknown kind outside DER (under DER message 64 is raised).  Kinds used
 * here: 0 (size octets), 8 (BOOLEAN: truth values compared), 55. */
int _asn1_not_dflt_ia(Asn1World *world, const void *value, const void *default_value,
                      int size, int data_position, int extra, int kind);
int _asn1_not_dflt(Asn1World *world, const void *value, const void *default_value, int size,
                   int extra, int kind);
/* Signed integer of 1, 2, 4 or 8 octets, sign-extended. */
int64_t get_int(const void *pointer, int size);

#ifdef __cplusplus
}
#endif

#endif
