// zrcrypt/oid.h: reading the sub-identifiers of OBJECT IDENTIFIER and
// RELATIVE-OID contents (X.690 8.19, 8.20), for C++ callers.
//
// The one reader of the library: the crypto module's dotted text, the ASN.1
// runtime's text conversions and its decoders all take their sub-identifiers
// and their verdict on malformed contents from here.
#ifndef ZRCRYPT_OID_H
#define ZRCRYPT_OID_H

#include <stddef.h>

namespace crypto::oid {

// A sub-identifier's value: the first one of an absolute identifier carries
// two arcs (first * 40 + second) and may need more than 64 bits.
using SubId = unsigned __int128;

enum class Fault {
  kNone,
  kPadded,      // a sub-identifier begins with 0x80 (not in the fewest octets)
  kUnfinished,  // the contents end inside a sub-identifier
  kTooLarge,    // the value needs more bits than the caller allows
};

// read_subid reads the sub-identifier that begins at in[*at] (in holds n
// octets) as a number of at most `bits` bits (8 to 128). On kNone *value
// holds it and *at points past it; on a fault both are left unchanged. A
// sub-identifier beginning with 0x80 is kPadded before anything else is read.
Fault read_subid(const unsigned char* in, size_t n, size_t* at, int bits, SubId* value);

// contents_fault judges whole contents: kPadded when any sub-identifier
// begins with 0x80, else kUnfinished when the last octet has its high bit
// set, else kNone (the empty contents included: whether they are allowed is
// the caller's rule).
Fault contents_fault(const unsigned char* in, size_t n);

// first_arc: the first arc (0, 1 or 2) of an absolute identifier whose first
// sub-identifier is subid; the second arc is subid - 40 * first_arc(subid).
constexpr unsigned first_arc(SubId subid) { return subid < 40 ? 0 : subid < 80 ? 1 : 2; }

}  // namespace crypto::oid

#endif
