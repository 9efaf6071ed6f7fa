// Hand reading of DER and BER element headers.
#include "common/der.h"

namespace pki::common {
namespace {

constexpr int kMaxIndefiniteDepth = 64;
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

// The size of the identifier octets at the start of `in` (at least two
// octets long); it may reach the end of `in`.
std::size_t identifier_size(std::span<const unsigned char> in) {
  std::size_t at = 1;
  if ((in[0] & 0x1F) == 0x1F) {  // the tag number continues in further octets
    while (at < in.size() && (in[at] & 0x80) != 0) ++at;
    ++at;
  }
  return at;
}

std::optional<std::size_t> ber_size(std::span<const unsigned char> in, int depth) {
  if (depth > kMaxIndefiniteDepth || in.size() < 2) return std::nullopt;
  std::size_t at = identifier_size(in);
  if (at >= in.size()) return std::nullopt;
  if (in[at] == 0x80) {  // indefinite: elements up to the end-of-contents octets
    if ((in[0] & 0x20) == 0) return std::nullopt;
    ++at;
    while (true) {
      if (in.size() - at < 2) return std::nullopt;
      if (in[at] == 0 && in[at + 1] == 0) return at + 2;
      auto inner = ber_size(in.subspan(at), depth + 1);
      if (!inner) return std::nullopt;
      at += *inner;
    }
  }
  auto length = definite_length(in, at);
  if (!length) return std::nullopt;
  return at + *length;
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

std::optional<std::size_t> ber_element_size(std::span<const unsigned char> in) noexcept {
  return ber_size(in, 0);
}

std::optional<BerElement> read_ber(std::span<const unsigned char> in) noexcept {
  auto size = ber_size(in, 0);
  if (!size) return std::nullopt;
  std::size_t at = identifier_size(in);
  BerElement e;
  e.tag = in[0];
  e.size = *size;
  if (in[at] == 0x80) {
    e.content = in.subspan(at + 1, *size - at - 3);  // without the end-of-contents octets
  } else {
    auto length = definite_length(in, at);
    if (!length) return std::nullopt;
    e.content = in.subspan(at, *length);
  }
  return e;
}

}  // namespace pki::common
