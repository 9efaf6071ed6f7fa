/* OBJECT IDENTIFIER conversions between the encoded form (contents octets)
 * and text: dotted notation (1.2.840.113549) or value notation
 * ({ 1 2 840 113549 }), for absolute OIDs and RELATIVE-OIDs.  Sub-identifiers
 * of up to 64 bits are supported.
 *
 * Output EncodedBuffer: when its value is null or its length not positive the
 * runtime works in a 2048-octet area of its own and hands the result over in
 * a new block from asn1Malloc (released with asn1FreeBuf); otherwise it
 * writes into the caller's area of that length.  A text result is
 * NUL-terminated and its length counts the terminator; an encoded result's
 * length counts the octets only (a new block has one more octet holding 0).
 *
 * Results: 0 success, 1 output area too small, 5 malformed encoding or too
 * few arcs, 6 null world, value or output, 8 out of memory, 10 bad text,
 * 11 caller's area without room or pointer, 33 arc out of range or too
 * large.  Nothing is raised and no message is composed.
 */
#ifndef MORV_ASN1_OID_H
#define MORV_ASN1_OID_H

#include <stdint.h>

#include "asn1/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Conversion modes. */
#define ASN1_OID_DOTTED 0
#define ASN1_OID_VALUE_NOTATION 1
#define ASN1_RELOID_DOTTED 2
#define ASN1_RELOID_VALUE_NOTATION 3

int asn1EncodedOidToDotVal(Asn1World *world, const EncodedOid *oid, EncodedBuffer *text);
int asn1EncodedOidToAsnVal(Asn1World *world, const EncodedOid *oid, EncodedBuffer *text);
int asn1EncodedRelOidToDotVal(Asn1World *world, const EncodedOid *oid, EncodedBuffer *text);
int asn1EncodedRelOidToAsnVal(Asn1World *world, const EncodedOid *oid, EncodedBuffer *text);

int asn1DotValToEncodedOid(Asn1World *world, const char *text, EncodedBuffer *encoded);
int asn1AsnValToEncodedOid(Asn1World *world, const char *text, EncodedBuffer *encoded);
int asn1DotValToEncodedRelOid(Asn1World *world, const char *text, EncodedBuffer *encoded);
int asn1AsnValToEncodedRelOid(Asn1World *world, const char *text, EncodedBuffer *encoded);

int EncodedToVal(Asn1World *world, const EncodedOid *oid, EncodedBuffer *text, int mode);
int ValToEncoded(Asn1World *world, const char *text, EncodedBuffer *encoded, int mode);

#ifdef __cplusplus
}
#endif

#endif
