// MappedText: a NUL-terminated text of any length, |head| + |fill| repeated +
// |tail|, that costs almost no memory.  Its address range is made of one
// small shared-memory file mapped again and again: the chunks of the fill
// are all one mapping of the same pages, and reading them takes no
// anonymous memory.  A test hands gigabytes to code that must refuse them by
// their length, and sees what that code itself allocates.
//
// AnonymousMemoryPeak: the peak of the process's anonymous resident memory
// (RssAnon), sampled every millisecond by a thread while it lives.
#ifndef MORV_TESTS_SUPPORT_MAPPED_TEXT_H
#define MORV_TESTS_SUPPORT_MAPPED_TEXT_H

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

namespace morv_test {

class MappedText {
 public:
  // The text of |length| octets; length must leave room for head and tail.
  MappedText(std::string_view head, char fill, size_t length, std::string_view tail);
  ~MappedText();
  MappedText(const MappedText&) = delete;
  MappedText& operator=(const MappedText&) = delete;

  bool ok() const { return m_text != nullptr; }
  const char* c_str() const { return m_text; }
  size_t size() const { return m_length; }

 private:
  char* m_text = nullptr;
  size_t m_length = 0;
  size_t m_mapped = 0;
};

// What reading |octets| octets of a mapped text costs in anonymous memory
// besides the code's own: nothing, but under AddressSanitizer, which keeps
// one octet of shadow memory for eight and maps it as they are read.
constexpr size_t read_cost(size_t octets) {
#if defined(__SANITIZE_ADDRESS__)
  return octets / 8;
#else
  (void)octets;
  return 0;
#endif
}

// The process's RssAnon, in octets (0 when it cannot be read).
size_t anonymous_memory();

class AnonymousMemoryPeak {
 public:
  AnonymousMemoryPeak();
  ~AnonymousMemoryPeak();
  AnonymousMemoryPeak(const AnonymousMemoryPeak&) = delete;
  AnonymousMemoryPeak& operator=(const AnonymousMemoryPeak&) = delete;
  // The highest sample less the first, in octets; stops the sampling.
  size_t growth();

 private:
  void stop();
  size_t m_start;
  std::atomic<size_t> m_peak;
  std::atomic<bool> m_running{true};
  std::thread m_thread;
};

}  // namespace morv_test

#endif
