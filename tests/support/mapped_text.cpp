#include "mapped_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace morv_test {

namespace {

constexpr size_t kChunk = size_t{1} << 20;  // 4,097 mappings cover 4 GiB

bool write_at(int fd, const char* bytes, size_t count, off_t offset) {
  while (count > 0) {
    ssize_t n = pwrite(fd, bytes, count, offset);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

MappedText::MappedText(std::string_view head, char fill, size_t length, std::string_view tail) {
  if (length < head.size() + tail.size()) return;
  m_length = length;
  const size_t chunks = (length + 1 + kChunk - 1) / kChunk;
  m_mapped = chunks * kChunk;
  const size_t tail_at = length - tail.size();
  // A chunk is the shared fill chunk when it holds nothing but the fill.
  auto plain = [&](size_t i) { return i * kChunk >= head.size() && (i + 1) * kChunk <= tail_at; };
  int fd = memfd_create("mapped_text", MFD_CLOEXEC);
  if (fd < 0) return;
  std::vector<char> chunk(kChunk, fill);
  bool good = write_at(fd, chunk.data(), kChunk, 0);
  off_t next = static_cast<off_t>(kChunk);
  void* base = mmap(nullptr, m_mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  good = good && base != MAP_FAILED;
  for (size_t i = 0; good && i < chunks; ++i) {
    off_t offset = 0;
    if (!plain(i)) {
      // Its own pages: the octets of the text that fall in it, then zeros.
      for (size_t k = 0; k < kChunk; ++k) {
        const size_t at = i * kChunk + k;
        chunk[k] = at < head.size() ? head[at] : at < tail_at ? fill : at < length ? tail[at - tail_at] : '\0';
      }
      good = write_at(fd, chunk.data(), kChunk, next);
      offset = next;
      next += static_cast<off_t>(kChunk);
    }
    void* at = static_cast<char*>(base) + i * kChunk;
    good = good && mmap(at, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, offset) == at;
  }
  close(fd);
  if (!good) {
    if (base != MAP_FAILED) munmap(base, m_mapped);
    return;
  }
  m_text = static_cast<char*>(base);
}

MappedText::~MappedText() {
  if (m_text != nullptr) munmap(m_text, m_mapped);
}

size_t anonymous_memory() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  size_t kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "RssAnon: %zu kB", &kib) == 1) break;
  std::fclose(status);
  return kib * 1024;
}

AnonymousMemoryPeak::AnonymousMemoryPeak() : m_start(anonymous_memory()), m_peak(m_start) {
  m_thread = std::thread([this] {
    while (m_running.load()) {
      const size_t now = anonymous_memory();
      if (now > m_peak.load()) m_peak.store(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

AnonymousMemoryPeak::~AnonymousMemoryPeak() { stop(); }

void AnonymousMemoryPeak::stop() {
  if (m_thread.joinable()) {
    m_running.store(false);
    m_thread.join();
    const size_t now = anonymous_memory();
    if (now > m_peak.load()) m_peak.store(now);
  }
}

size_t AnonymousMemoryPeak::growth() {
  stop();
  return m_peak.load() > m_start ? m_peak.load() - m_start : 0;
}

}  // namespace morv_test
