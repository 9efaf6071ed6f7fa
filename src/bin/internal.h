// Helpers shared by the buffer unit's source files.
#ifndef MORV_SRC_BIN_INTERNAL_H
#define MORV_SRC_BIN_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "bvapi/bin.h"

namespace pki::bin {

inline constexpr uint32_t kOk = BVAPI_BIN_OK;
inline constexpr uint32_t kBad = BVAPI_BIN_BAD_ARGUMENT;
inline constexpr size_t kMaxLength = INT32_MAX;  // the largest _UString length
// Sizes derived from a 32-bit length (twice it, four thirds of it plus line
// ends) are computed in size_t without further checks: that needs 64 bits.
static_assert(sizeof(size_t) >= 8, "size computations assume a 64-bit size_t");

// True when the buffer's bytes can be read: a positive length needs a value.
inline bool readable(const _UString* b) {
  return b != nullptr && b->length >= 0 && (b->length == 0 || b->value != nullptr);
}

// The buffer's byte count, 0 for a null value or a length below 1.
inline size_t count_of(const _UString* b) {
  return (b == nullptr || b->value == nullptr || b->length < 1) ? 0 : static_cast<size_t>(b->length);
}

// Hands a NUL-terminated text of `length` characters (block of length + 1
// bytes) to a _UString, or frees it and answers -1 when the length does not
// fit the 32-bit field.
uint32_t text_to_ustring(_UString* out, char* text, size_t length);

// Copies a _UString holding text into a new NUL-terminated block (up to its
// length; a zero byte inside ends the text). Null when the block cannot be
// allocated.
char* ustring_to_text(const _UString* in);

}  // namespace pki::bin

#endif
