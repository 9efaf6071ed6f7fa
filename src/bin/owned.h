// bin/owned.h: the toolkit's one owner of a _UString.
#ifndef MORV_SRC_BIN_OWNED_H
#define MORV_SRC_BIN_OWNED_H

#include <cstdint>

#include "bvapi/bin.h"

namespace pki::bin {

// OwnedBuffer holds a _UString that belongs to one scope: BVAPI_BIN_Reset
// wipes and frees its bytes when the holder goes (and on reset()). get() is
// what the BVAPI_BIN_* functions and the other toolkit calls write into.
class OwnedBuffer {
 public:
  OwnedBuffer() noexcept = default;
  ~OwnedBuffer() { BVAPI_BIN_Reset(&m_value); }
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;
  _UString* get() noexcept { return &m_value; }
  const _UString* get() const noexcept { return &m_value; }
  // data and size: the bytes, null and 0 when none are held.
  const unsigned char* data() const noexcept { return m_value.value; }
  int32_t size() const noexcept { return m_value.value == nullptr ? 0 : m_value.length; }
  // empty: no byte held (a null value or a length below 1).
  bool empty() const noexcept { return m_value.length <= 0 || m_value.value == nullptr; }
  void reset() noexcept { BVAPI_BIN_Reset(&m_value); }

 private:
  _UString m_value{0, nullptr};
};

}  // namespace pki::bin

#endif
