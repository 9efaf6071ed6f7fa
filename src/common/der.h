// common/der.h: the toolkit's one reader of hand-read DER and BER elements.
//
// Units that look into an encoding without decoding it through the ASN.1
// runtime (the modulus of a key, the to-be-signed octets as received, the
// value of a name attribute) read its elements here. Every read is bounded
// by the span it is given; nothing is allocated.
#ifndef MORV_SRC_COMMON_DER_H
#define MORV_SRC_COMMON_DER_H

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace pki::common {

// One DER element split into its parts.
struct DerElement {
  unsigned char tag = 0;                   // the identifier octet
  std::span<const unsigned char> content;  // the contents octets
  std::size_t size = 0;                    // the whole element, identifier and length included
};

// read_der reads the element at the start of `in`: a one-octet identifier
// (taken as it is) and a definite length, in short form or in one to four
// octets of long form (a length with leading zero octets is accepted).
// Nothing for fewer than two octets, an indefinite length (0x80), more than
// four length octets, or contents that run past the end of `in`. Octets of
// `in` behind the element are left alone.
std::optional<DerElement> read_der(std::span<const unsigned char> in) noexcept;

// ber_element_size answers the size of the BER element at the start of
// `in`: identifiers with tag numbers in further octets, definite lengths as
// read_der reads them, and indefinite lengths on constructed elements (their
// elements up to the end-of-contents octets), nested to at most 64 levels.
// Nothing for an element that runs past the end of `in`, an indefinite
// length on a primitive element, or deeper nesting. Time linear in the size
// of `in`.
std::optional<std::size_t> ber_element_size(std::span<const unsigned char> in) noexcept;

// der_header_size answers the size of the identifier and length octets of
// a DER element with a one-octet identifier and `content_length` contents
// octets; append_der_header appends those octets (the definite length in
// its minimal form).
std::size_t der_header_size(std::size_t content_length) noexcept;
void append_der_header(std::vector<unsigned char>& out, unsigned char tag, std::size_t content_length);

// One BER element split into its parts: for an indefinite length, the
// contents are the elements before the end-of-contents octets.
struct BerElement {
  unsigned char tag = 0;                   // the first identifier octet
  std::span<const unsigned char> content;  // the contents octets
  std::size_t size = 0;                    // the whole element
};

// read_ber reads the element at the start of `in` as ber_element_size
// measures it. Nothing where ber_element_size answers nothing.
std::optional<BerElement> read_ber(std::span<const unsigned char> in) noexcept;

}  // namespace pki::common

#endif
