// BinData: the certificate layer's owning byte buffer around one toolkit
// _UString, with its hex, Base64 and PEM forms.
#ifndef MORV_SERVICE_BINDATA_H
#define MORV_SERVICE_BINDATA_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "bvapi/bin.h"

namespace morv::util {

// fitsUString: |count| octets fit one toolkit buffer, whose length is a
// signed 32-bit number (at most INT32_MAX).  Every count handed to a BinData
// is checked by it: a longer one is refused, never cut to 32 bits.
constexpr bool fitsUString(size_t count) { return count <= static_cast<size_t>(std::numeric_limits<int32_t>::max()); }

// The buffer owns its bytes (a block of the system allocator); the
// destructor and reset wipe and release them (BVAPI_BIN_Reset), so a BinData
// may hold keys and passwords.  Copies are deep.  Operations that call the
// toolkit answer its code as a signed number: 0 success, -1 (all bits set)
// for a bad argument or a failed allocation, the toolkit's other codes as
// they come.  The text forms answer the empty text on any failure.
class BinData {
 public:
  // Empty buffer: length 0, no bytes.
  BinData();
  BinData(const BinData& other);
  BinData(BinData&& other) noexcept;
  // A deep copy of the _UString's bytes.
  explicit BinData(const _UString& source);
  // A deep copy of |count| bytes; empty when the count does not fit.
  BinData(const unsigned char* bytes, size_t count);
  BinData& operator=(const BinData& other);
  BinData& operator=(BinData&& other) noexcept;
  virtual ~BinData();

  // get answers the inner buffer: toolkit calls read it, and write their
  // output into it (a writing call takes it as empty: reset it first).
  _UString* get() { return &m_data; }
  const _UString* get() const { return &m_data; }
  // Bytes and length of the buffer (data() null when nothing is held).
  const unsigned char* data() const { return m_data.value; }
  int32_t size() const { return m_data.length; }

  // isEmpty: the length is 0 (or below), whether or not bytes are allocated.
  bool isEmpty() const;
  // reset wipes and releases the bytes; the buffer is empty.
  void reset();

  // compare: 0 when lengths and bytes are equal (two empty buffers are
  // equal), 1 otherwise (BVAPI_BIN_Cmp).
  int compare(const BinData& other) const;
  int compare(const _UString& other) const;
  int compare(const unsigned char* bytes, size_t count) const;

  // copy: the contents become a copy of the source (a source of length 0
  // leaves the buffer empty; the buffer itself may be the source).  On
  // failure (a count past fitsUString among them) the buffer is left empty.
  int copy(const unsigned char* bytes, size_t count);
  int copy(const BinData& source);
  int copy(const _UString& source);

  // resize: room for n zeroed bytes, the length set to 0 (BVAPI_BIN_Resize).
  int resize(size_t n);

  // append: the source's bytes follow the buffer's bytes in a new block
  // (BVAPI_BIN_Append); the buffer is unchanged on failure.
  int append(const BinData& more);
  int append(const _UString& more);
  int append(const unsigned char* bytes, size_t count);

  // The decoders replace the contents with the decoded bytes; on failure
  // the buffer is empty.  fromBase64 refuses a null or empty text (-1);
  // fromPem drops armour lines (lines split at |lineEnd|'s characters, CR
  // and LF for null or empty) and decodes the rest as Base64.
  int fromBase64(const char* text);
  int fromHex(const char* text);
  int fromPem(const char* text, const char* lineEnd);

  // toPem: the toolkit's armour of the bytes (kinds 10 to 16 of
  // bvapi/bin.h; every line followed by |lineEnd|, CR LF for null or empty).
  std::string toPem(int kind, const char* lineEnd) const;
  // toHex: two lower-case hex digits per byte; empty for an empty buffer.
  std::string toHex() const;
  // toBase64: standard Base64 with "=" padding, no line breaks; empty when
  // the buffer holds no bytes.
  std::string toBase64() const;

 private:
  _UString m_data;
};

// bytesOf sets |out| to a copy of the text's bytes: false, |out| empty, when
// the text is longer than a _UString can hold (no part of it is taken) or
// the copy fails.
inline bool bytesOf(std::string_view text, BinData& out) {
  out.reset();
  if (!fitsUString(text.size())) return false;
  return out.copy(reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 0;
}
// bytesOf: a buffer holding a copy of the string's bytes; the empty buffer
// when the text is longer than a _UString can hold (no part of it is taken).
// Where that must be told from an empty text, the form above answers it.
inline BinData bytesOf(const std::string& text) {
  return BinData(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
// borrowedBytes sets |out| to the text's own bytes, not a copy, for a
// toolkit call that only reads its input (the text must outlive the call);
// false, |out| empty, when the text is longer than a _UString can hold.
inline bool borrowedBytes(std::string_view text, _UString& out) {
  out = _UString{0, nullptr};
  if (!fitsUString(text.size())) return false;
  out = _UString{static_cast<int32_t>(text.size()),
                 reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()))};
  return true;
}
// textOf: the buffer's bytes as a string (empty for an empty buffer).
inline std::string textOf(const BinData& data) {
  if (data.size() <= 0) return {};
  return std::string(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(data.size()));
}

}  // namespace morv::util

#endif
