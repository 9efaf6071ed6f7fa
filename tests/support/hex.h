// Hex helpers for tests.
#ifndef MORV_TESTS_SUPPORT_HEX_H
#define MORV_TESTS_SUPPORT_HEX_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morv_test {

using Bytes = std::vector<unsigned char>;

// Lower-case hex of the bytes.
std::string to_hex(const void* data, size_t len);
std::string to_hex(const Bytes& b);
// Parses hex (either case; spaces, colons and line ends are skipped); fails
// the current test on an odd count or a non-hex character.
Bytes from_hex(std::string_view hex);
// Bytes of a text, without its terminator.
Bytes bytes_of(std::string_view text);
// A DER element of one tag around the contents (short or long definite
// length).
Bytes tlv(unsigned char tag, const Bytes& content);

}  // namespace morv_test

#endif
