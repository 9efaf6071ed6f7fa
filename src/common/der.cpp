// Hand reading of DER and BER element headers.
#include "common/der.h"

namespace pki::common {
namespace {

constexpr std::size_t kMaxLengthOctets = 4;

// The definite length whose first octet is in[at]: moves `at` behind the
// length octets and answers the contents length, which fits in `in` behind
// them. Nothing for an indefinite length, more than four length octets or
// contents running past the end.
std::optional<std::size_t> definite_length(std::span<const unsigned char> in, std::size_t& at) {
  if (at >= in.size()) return std::nullopt;
  std::size_t first = in[at++];
  std::size_t length = first;
  if (first >= 0x80) {
    std::size_t octets = first & 0x7F;
    if (octets == 0 || octets > kMaxLengthOctets || octets > in.size() - at) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | in[at + i];
    at += octets;
  }
  if (length > in.size() - at) return std::nullopt;
  return length;
}

}  // namespace

std::size_t der_header_size(std::size_t content_length) noexcept {
  if (content_length < 0x80) return 2;
  std::size_t size = 2;  // the identifier and the octet counting the length octets
  for (std::size_t n = content_length; n != 0; n >>= 8) ++size;
  return size;
}

void append_der_header(std::vector<unsigned char>& out, unsigned char tag, std::size_t content_length) {
  out.push_back(tag);
  if (content_length < 0x80) {
    out.push_back(static_cast<unsigned char>(content_length));
    return;
  }
  std::size_t octets = der_header_size(content_length) - 2;
  out.push_back(static_cast<unsigned char>(0x80 | octets));
  for (std::size_t i = octets; i > 0; --i) out.push_back(static_cast<unsigned char>(content_length >> (8 * (i - 1))));
}

std::optional<DerElement> read_der(std::span<const unsigned char> in) noexcept {
  if (in.size() < 2) return std::nullopt;
  std::size_t at = 1;
  auto length = definite_length(in, at);
  if (!length) return std::nullopt;
  DerElement e;
  e.tag = in[0];
  e.content = in.subspan(at, *length);
  e.size = at + *length;
  return e;
}

std::optional<BerHeader> read_ber_header(std::span<const unsigned char> in) noexcept {
  if (in.empty()) return std::nullopt;
  BerHeader h;
  h.first = in[0];
  h.tag_class = in[0] >> 6;
  h.number = in[0] & 0x1F;
  std::size_t at = 1;
  if (h.number == 0x1F) {
    // The decoder takes a further octet only while the number so far fits
    // in seven bits.
    h.number = 0;
    unsigned char octet = 0;
    do {
      if (h.number > 127 || at >= in.size()) return std::nullopt;
      octet = in[at++];
      h.number = (h.number << 7) | (octet & 0x7Fu);
    } while ((octet & 0x80) != 0);
  }
  if (at >= in.size()) return std::nullopt;
  const unsigned char first = in[at++];
  if (first == 0x80) {
    h.indefinite = true;
  } else if (first < 0x80) {
    h.length = first;
  } else {
    // Any count of length octets, leading zeros included: the decoder only
    // asks that the value fit in what is left.
    const std::size_t octets = first & 0x7Fu;
    if (octets > in.size() - at) return std::nullopt;
    for (std::size_t i = 0; i < octets; ++i) {
      h.length = (h.length << 8) | in[at + i];
      if (h.length > in.size()) return std::nullopt;
    }
    at += octets;
  }
  if (!h.indefinite && h.length > in.size() - at) return std::nullopt;
  h.header_size = at;
  return h;
}

bool is_end_of_contents(const BerHeader& h) noexcept {
  return h.first == 0 && h.header_size == 2 && !h.indefinite && h.length == 0;
}

bool malformed_end_of_contents(const BerHeader& h) noexcept {
  return h.tag_class == 0 && h.number == 0 && !is_end_of_contents(h);
}

std::optional<std::size_t> ber_element_size(std::span<const unsigned char> in) noexcept {
  auto top = read_ber_header(in);
  if (!top) return std::nullopt;
  if (!top->indefinite) return top->header_size + top->length;
  // Open indefinite lengths are counted, not stacked: an end-of-contents
  // closes the innermost one.
  std::size_t at = top->header_size;
  std::size_t open = 1;
  while (open > 0) {
    auto h = read_ber_header(in.subspan(at));
    if (!h || malformed_end_of_contents(*h)) return std::nullopt;
    at += h->header_size;
    if (is_end_of_contents(*h)) {
      --open;
    } else if (h->indefinite) {
      ++open;
    } else {
      at += h->length;
    }
  }
  return at;
}

bool is_one_ber_element(std::span<const unsigned char> in) noexcept {
  auto size = ber_element_size(in);
  return size.has_value() && *size == in.size();
}

std::optional<BerElement> read_ber(std::span<const unsigned char> in) noexcept {
  auto size = ber_element_size(in);
  if (!size) return std::nullopt;
  auto h = read_ber_header(in);
  BerElement e;
  e.tag = in[0];
  e.size = *size;
  // Without the end-of-contents octets of an indefinite length.
  e.content = in.subspan(h->header_size, h->indefinite ? *size - h->header_size - 2 : h->length);
  return e;
}

}  // namespace pki::common
