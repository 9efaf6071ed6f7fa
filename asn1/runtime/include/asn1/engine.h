/* Table-driven codec engine of the generated ASN.1 types.
 *
 * The schema files under asn1/schema/ describe every type of the one schema;
 * tools/asn1gen turns them into value records (public headers), constant type
 * descriptors, the PDU tables and thin C wrappers.  The wrappers hand a
 * descriptor to the engine below, which decodes, encodes, frees, copies and
 * tests DEFAULT values by walking it: one implementation per kind, a fault is
 * fixed once for all types.
 *
 * The first part of this header holds the C value forms that the generated
 * records are made of (the toolkit reads the records directly, so these
 * layouts are an interface); the second part, for C++ only, the descriptor
 * types and the engine's entry points.
 */
#ifndef MORV_ASN1_ENGINE_H
#define MORV_ASN1_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#include "asn1/ber.h"
#include "asn1/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Value forms of the generated records ------------------------------ */

/* {length, pointer} pairs.  The pointer is always 8 octets into the pair; a
 * length of 0 goes with a null pointer. */
typedef struct Asn1Octets16 { uint16_t length; unsigned char *value; } Asn1Octets16;
typedef struct Asn1Octets32 { uint32_t length; unsigned char *value; } Asn1Octets32;
typedef struct Asn1Octets64 { uint64_t length; unsigned char *value; } Asn1Octets64;
/* BIT STRING: number of bits; the first bit is the top bit of value[0]. */
typedef struct Asn1Bits { uint32_t length; unsigned char *value; } Asn1Bits;
/* INTEGER too large for a machine word: big-endian two's complement. */
typedef struct Asn1HugeInt16 { uint16_t length; unsigned char *value; } Asn1HugeInt16;
typedef struct Asn1HugeInt32 { uint32_t length; unsigned char *value; } Asn1HugeInt32;
/* ANY: the complete encoding of one item, identifier and length included. */
typedef struct Asn1Any { uint64_t length; unsigned char *value; } Asn1Any;
/* Counted 8-bit text without terminator. */
typedef struct Asn1Text16 { uint16_t length; char *value; } Asn1Text16;
typedef struct Asn1Text32 { uint32_t length; char *value; } Asn1Text32;
/* BMPString (host-order 16-bit units) and UniversalString (32-bit units). */
typedef struct Asn1Bmp16 { uint16_t length; uint16_t *value; } Asn1Bmp16;
typedef struct Asn1Bmp32 { uint32_t length; uint16_t *value; } Asn1Bmp32;
typedef struct Asn1Univ16 { uint16_t length; uint32_t *value; } Asn1Univ16;
typedef struct Asn1Univ32 { uint32_t length; uint32_t *value; } Asn1Univ32;

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus

namespace asn1::engine {

// What a type is, in ASN.1 terms.  The engine has one implementation per kind.
enum class Kind : uint8_t {
  kBoolean,
  kNull,
  kInteger,      // ENUMERATED too (only the identifier differs)
  kBitString,
  kOctetString,
  kObjectId,     // OBJECT IDENTIFIER and RELATIVE-OID
  kString,       // every character string kind
  kUtcTime,
  kGeneralizedTime,
  kAny,
  kOpenType,
  kSequence,
  kSet,
  kChoice,
  kSequenceOf,
  kSetOf,
  kPlaceholder,  // a PDU whose type is not transcribed yet: every routine fails
};

// How a value is held in its record.
enum class Rep : uint8_t {
  kByte,         // BOOLEAN, NULL: one octet
  kInt16U,       // unsigned 16-bit INTEGER
  kInt32,        // signed 32-bit INTEGER
  kInt32U,       // unsigned 32-bit INTEGER
  kInt64,        // signed 64-bit INTEGER
  kHuge16,       // {uint16 length; octets}
  kHuge32,       // {uint32 length; octets}
  kLen16,        // {uint16 length; pointer}
  kLen32,        // {uint32 length; pointer}
  kLen64,        // {uint64 length; pointer}
  kFixedOctets,  // {uint16 length; octets[bound]} inside the record
  kTextPtr,      // pointer to a NUL-terminated text
  kTextArray,    // char[bound + 1] inside the record, NUL-terminated
  kBits,         // {uint32 bits; pointer}
  kOid,          // EncodedOid {uint16 length; pointer}
  kTime,         // TimeValue
  kAny,          // {uint64 length; pointer to a complete encoding}
  kOpenType,     // OpenType record
  kRecord,       // SEQUENCE, SET, CHOICE record
  kList,         // pointer to the first node
  kNone,         // placeholder
};

// Character string kinds: their universal tag numbers and unit widths.
enum class StringKind : uint8_t {
  kOctets8,      // every 8-bit kind (UTF8String counted in octets)
  kUtf8,         // UTF8String: bounds count characters
  kBmp,          // 16-bit units
  kUniversal,    // 32-bit units
};

// How a size bound is enforced.
enum class BoundMode : uint8_t {
  kNone,
  kConstraint,   // a SIZE constraint: not checked while flag 0x800 is set
  kAlways,       // protects a fixed array: checked whatever the flags
  kDecodeAlways, // checked whatever the flags when decoding, not when encoding
  kEncodeAlways, // a SIZE constraint when decoding (off under flag 0x800), and a
                 // bound the encoder holds whatever the flags
};

// Member flags.
inline constexpr uint8_t kOptional = 0x01;
inline constexpr uint8_t kDefault = 0x02;
inline constexpr uint8_t kPointer = 0x04;    // held by pointer to a separate record
inline constexpr uint8_t kSensitive = 0x08;  // key material: wiped before release
inline constexpr uint8_t kNoBit = 0x10;      // OPTIONAL without a presence bit: null = absent

// Type flags.
inline constexpr uint8_t kNamedBits = 0x01;  // BIT STRING with named bits
inline constexpr uint8_t kEnumerated = 0x02;
inline constexpr uint8_t kRelativeOid = 0x04;
inline constexpr uint8_t kSensitiveType = 0x08;

struct TypeDesc;

// Tags are kept in the decoders' form: (class bits << 8) | number, so
// universal 16 is 0x0010 and [0] is 0x8000.  0 = no tag of its own (an
// untagged CHOICE, an ANY or open type).
struct Tagging {
  uint32_t tag;          // the value's own identifier (after IMPLICIT)
  uint32_t explicit_tag; // outer EXPLICIT wrapper, 0 for none
  bool constructed;      // the value's identifier is constructed
};

// How the decoder reaches a member's value, worked out by the generator:
// a value held in place, without key material, under its own identifier and
// no EXPLICIT wrapper goes straight to the routine of its kind; every other
// one (and a member whose route is not given) takes the general way.
enum class Route : uint8_t {
  kGeneral,   // the general way (pointer, key material, EXPLICIT, placeholder)
  kSequence,  // a SEQUENCE
  kList,      // a SEQUENCE OF or SET OF
  kLeaf,      // any other kind under its own identifier
  kChoice,    // an untagged CHOICE
  kAny,       // an untagged ANY
};

// One component of a SEQUENCE or SET, one alternative of a CHOICE.
struct Member {
  const ContextRecord *context;  // name and type name for error messages
  uint32_t offset;               // of the field in the record
  const TypeDesc *type;
  Tagging tagging;
  uint8_t flags;                 // kOptional, kDefault, kPointer, kSensitive, kNoBit
  int8_t bit;                    // presence bit, 0 = most significant; -1 none
  Route route;                   // the decoder's way to the value
  const void *default_value;     // a value of the member's representation
};

struct TypeDesc {
  Kind kind;
  Rep rep;
  StringKind string_kind;
  BoundMode bound_mode;
  uint8_t flags;
  uint8_t mask_bytes;            // 0, 1 or 2: presence mask at the start of the record
  Tagging tagging;               // the type's own tagging as a PDU
  int32_t pdu;                   // PDU number, 0 for an inner type
  const ContextRecord *context;  // the PDU's (or type's) own record
  const char *name;              // type name
  uint32_t size;                 // record size
  int64_t bound;                 // size bound: characters, octets, bits or elements
  // SEQUENCE, SET, CHOICE: components or alternatives.
  const Member *members;
  uint16_t member_count;
  // SEQUENCE OF, SET OF: element.
  const Member *element;         // element type, tagging and context; offset = in the node
  uint32_t node_size;
};

// The route a member's descriptor calls for (what the generator works out).
constexpr Route route_of(const Member &m) {
  const TypeDesc &t = *m.type;
  if ((m.flags & (kPointer | kSensitive)) != 0 || (t.flags & kSensitiveType) != 0 ||
      m.tagging.explicit_tag != 0 || t.kind == Kind::kPlaceholder) {
    return Route::kGeneral;
  }
  if (m.tagging.tag == 0) {
    if (t.kind == Kind::kChoice) return Route::kChoice;
    if (t.kind == Kind::kAny) return Route::kAny;
    return Route::kGeneral;
  }
  if (t.kind == Kind::kSequence) return Route::kSequence;
  if (t.kind == Kind::kSequenceOf || t.kind == Kind::kSetOf) return Route::kList;
  return Route::kLeaf;
}

// ---- Engine entries (one per routine family) ------------------------------
// They follow the routine shapes of the generated codecs: every failure is
// raised through the runtime's error path and does not return.

// PDU decoder: reads one value from the world's input, returns a new record.
void *decode_pdu(Asn1World *world, const TypeDesc &type);
// Inner decoder: contents of one value whose header the caller has read
// (a CHOICE reads its own identifier unless world's tag-pending flag is set).
void decode_inner(Asn1World *world, const unsigned char **cursor, int64_t *left,
                  int64_t length, uint32_t tag, void *record, const TypeDesc &type);
// PDU encoder.
void encode_pdu(Asn1World *world, const TypeDesc &type, const void *value,
                unsigned char **output, int64_t *output_length, uint32_t flags);
// Inner encoder: the contents (complete encoding for a CHOICE), backwards.
int64_t encode_inner(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                     const void *value, const TypeDesc &type);
// PDU free: the parts, then the record.  Inner free: the parts only.
void free_pdu(Asn1World *world, const TypeDesc &type, void *value);
void free_inner(Asn1World *world, const TypeDesc &type, void *value);
// Deep copy; a null destination allocates the record.  Returns the copy.
void *copy_value(Asn1World *world, const TypeDesc &type, const void *source,
                 void *destination);
// DEFAULT test of a structured type: 0 equal, 1 different.
int not_default(Asn1World *world, const TypeDesc &type, const void *value,
                const void *default_value);
// The copy dispatcher's body for one PDU: the copy goes to *destination.
// Installs the generated schema's PDU tables in the world (called by the
// schema's initialiser; the dispatchers read them from there).
void set_pdu_tables(Asn1World *world, const Asn1PduTables *tables);

int copy_pdu(Asn1World *world, const TypeDesc &type, const void *source,
             void **destination);

}  // namespace asn1::engine

#endif  // __cplusplus

#endif
