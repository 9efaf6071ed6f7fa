// ReservedBytes: a read-only region of address space of any length, all
// zero, that no memory backs: reading it maps the one zero page.  Code that
// must refuse gigabytes by their length alone is handed a view of it, so the
// test costs nothing, and code that reads or copies a part instead is seen to
// answer something.
#ifndef MORV_TESTS_SERVICE_RESERVED_BYTES_H
#define MORV_TESTS_SERVICE_RESERVED_BYTES_H

#include <sys/mman.h>

#include <cstddef>
#include <string_view>

class ReservedBytes {
 public:
  explicit ReservedBytes(size_t length) : m_length(length) {
    void* p = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    m_data = p == MAP_FAILED ? nullptr : static_cast<const char*>(p);
  }
  ReservedBytes(const ReservedBytes&) = delete;
  ReservedBytes& operator=(const ReservedBytes&) = delete;
  ~ReservedBytes() {
    if (m_data != nullptr) munmap(const_cast<char*>(m_data), m_length);
  }

  bool ok() const { return m_data != nullptr; }
  // The first |length| octets (at most the region's).
  std::string_view view(size_t length) const { return std::string_view(m_data, length < m_length ? length : m_length); }
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(m_data); }

 private:
  const char* m_data = nullptr;
  size_t m_length;
};

#endif
