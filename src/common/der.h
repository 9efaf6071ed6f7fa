// common/der.h: the toolkit's one reader of hand-read DER and BER elements.
//
// Units that look into an encoding without decoding it through the ASN.1
// runtime (the modulus of a key, the to-be-signed octets as received, the
// value of a name attribute) read its elements here. Every read is bounded
// by the span it is given; nothing is allocated.
#ifndef MORV_SRC_COMMON_DER_H
#define MORV_SRC_COMMON_DER_H

#include <cstddef>
#include <cstdint>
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

// One BER header as the ASN.1 runtime's decoder reads it: the identifier
// (tag numbers in further octets as long as the decoder takes them) and a
// definite length in any number of length octets, or the indefinite form.
struct BerHeader {
  unsigned char first = 0;     // the first identifier octet
  unsigned tag_class = 0;      // 0 universal, 1 application, 2 context, 3 private
  std::uint32_t number = 0;    // the tag number
  bool indefinite = false;     // the length is the indefinite form (0x80)
  std::size_t header_size = 0; // identifier and length octets
  std::size_t length = 0;      // the contents octets (definite form)
};

// read_ber_header reads the header at the start of `in`. Nothing when `in`
// ends inside the header, a tag number grows past what the decoder reads, or
// a definite length runs past the end of `in`. The constructed bit is not
// judged: the decoder does not judge it either.
std::optional<BerHeader> read_ber_header(std::span<const unsigned char> in) noexcept;

// is_end_of_contents tells whether a header is the two octets 00 00 that
// close an indefinite length; a tag of 0 in any other form is no element the
// decoder reads (malformed_end_of_contents).
bool is_end_of_contents(const BerHeader& h) noexcept;
bool malformed_end_of_contents(const BerHeader& h) noexcept;

// ber_element_size answers the size of the BER element at the start of
// `in`, reading its headers as read_ber_header does and following indefinite
// lengths to their end-of-contents octets at any depth, as the decoder skips
// an element it takes whole. Nothing for an element that runs past the end
// of `in` or a malformed end-of-contents. Time linear in the size of the
// element, no recursion.
std::optional<std::size_t> ber_element_size(std::span<const unsigned char> in) noexcept;

// is_one_ber_element tells whether `in` is exactly one BER element, as
// ber_element_size measures it, with nothing behind it: the decoder stops
// at the end of the first element and would leave what follows unread.
bool is_one_ber_element(std::span<const unsigned char> in) noexcept;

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
