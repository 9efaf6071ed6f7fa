// The toolkit's byte buffer: allocation wrappers, set, compare, copy, resize,
// append, whole-file read and write, and the list of buffers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "list.h"
#include "zrcrypt/secure.h"

using pki::bin::kBad;
using pki::bin::kOk;

namespace {

// Wipes and frees a block of which `length` bytes were in use.
void wipe_free(unsigned char* value, int32_t length) {
  if (value == nullptr) return;
  if (length > 0) zr_secure_wipe(value, static_cast<size_t>(length));
  std::free(value);
}

}  // namespace

extern "C" MORV_EXPORT void* BV_malloc(size_t size) { return std::malloc(size); }
extern "C" MORV_EXPORT void* BV_calloc(size_t count, size_t size) { return std::calloc(count, size); }
extern "C" MORV_EXPORT void* BV_realloc(void* pointer, size_t size) { return std::realloc(pointer, size); }
extern "C" MORV_EXPORT void BV_free(void* pointer) { std::free(pointer); }

extern "C" MORV_EXPORT void BVAPI_BIN_Reset(_UString* buffer) {
  if (buffer == nullptr || buffer->value == nullptr) return;
  wipe_free(buffer->value, buffer->length);
  buffer->value = nullptr;
  buffer->length = 0;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_Set(_UString* buffer, const unsigned char* bytes, int32_t count) {
  if (buffer == nullptr || count < 0) return kBad;
  if (count == 0) {
    BVAPI_BIN_Reset(buffer);
    buffer->length = 0;
    return kOk;
  }
  if (bytes == nullptr) return kBad;
  // The new block is filled before the old one goes, so bytes may point into it.
  auto* block = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(count), 1));
  if (block != nullptr) std::memcpy(block, bytes, static_cast<size_t>(count));
  BVAPI_BIN_Reset(buffer);
  buffer->length = 0;
  if (block == nullptr) return kBad;
  buffer->value = block;
  buffer->length = count;
  return kOk;
}

extern "C" MORV_EXPORT int BVAPI_BIN_Cmp(const _UString* a, const _UString* b) {
  if (a == nullptr || b == nullptr) return 1;
  if (a->length != b->length) return 1;
  if (a->length <= 0) return 0;
  if (a->value == nullptr || b->value == nullptr) return 1;
  return std::memcmp(a->value, b->value, static_cast<size_t>(a->length)) == 0 ? 0 : 1;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_Copy(_UString* destination, const _UString* source) {
  if (destination == nullptr || source == nullptr) return kBad;
  if (destination == source) return kOk;
  destination->length = 0;
  destination->value = nullptr;
  if (!pki::bin::readable(source)) return kBad;
  if (source->length == 0) return kOk;
  auto len = static_cast<size_t>(source->length);
  auto* block = static_cast<unsigned char*>(std::malloc(len));
  if (block == nullptr) return kBad;
  std::memcpy(block, source->value, len);
  destination->value = block;
  destination->length = source->length;
  return kOk;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_Resize(_UString* buffer, int32_t n) {
  if (buffer == nullptr || n < 0) return kBad;
  if (buffer->value == nullptr) {
    if (n >= 1) {
      buffer->value = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(n), 1));
      if (buffer->value == nullptr) {
        buffer->length = 0;
        return kBad;
      }
    }
  } else if (n == 0) {
    wipe_free(buffer->value, buffer->length);
    buffer->value = nullptr;
  } else if (n > buffer->length) {
    wipe_free(buffer->value, buffer->length);
    buffer->value = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(n), 1));
    if (buffer->value == nullptr) {
      buffer->length = 0;
      return kBad;
    }
  } else {
    // The block is reused: the whole of the old contents is zeroed, not only
    // the first n bytes, so no earlier secret stays behind the new length.
    zr_secure_wipe(buffer->value, static_cast<size_t>(buffer->length));
  }
  buffer->length = 0;
  if (buffer->value != nullptr && n > 0) std::memset(buffer->value, 0, static_cast<size_t>(n));
  return kOk;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_Append(_UString* buffer, const _UString* more) {
  if (buffer == nullptr || !pki::bin::readable(more) || buffer->length < 0) return kBad;
  size_t head = buffer->value == nullptr ? 0 : static_cast<size_t>(buffer->length);
  size_t tail = static_cast<size_t>(more->length);
  if (head + tail > pki::bin::kMaxLength) return kBad;
  if (head + tail == 0) {
    buffer->length = 0;
    return kOk;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(head + tail));
  if (block == nullptr) return kBad;
  if (head > 0) std::memcpy(block, buffer->value, head);
  if (tail > 0) std::memcpy(block + head, more->value, tail);
  wipe_free(buffer->value, buffer->length);
  buffer->value = block;
  buffer->length = static_cast<int32_t>(head + tail);
  return kOk;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_GetInt(const _UString* buffer) {
  if (buffer == nullptr || buffer->length > 4) return kBad;
  if (buffer->length <= 0) return 0;
  if (buffer->value == nullptr) return kBad;
  uint32_t v = 0;
  for (int32_t i = 0; i < buffer->length; ++i) v |= static_cast<uint32_t>(buffer->value[i]) << (24 - 8 * i);
  return v;
}

extern "C" MORV_EXPORT int BVAPI_BIN_IsExist(const _UString* a, const _UString* b) {
  if (!pki::bin::readable(a) || !pki::bin::readable(b)) return 0;
  if (a->length > b->length) return 0;
  if (a->length == 0) return 1;
  return std::memcmp(a->value, b->value, static_cast<size_t>(a->length)) == 0 ? 1 : 0;
}

extern "C" MORV_EXPORT int BVAPI_BIN_IsExistVal(const _UString* buffer) {
  return (buffer != nullptr && buffer->value != nullptr && buffer->length > 0) ? 1 : 0;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_FileRead(_UString* buffer, const char* path) {
  if (buffer == nullptr) return kBad;
  if (path == nullptr) {
    BVAPI_BIN_Reset(buffer);
    return kBad;
  }
  if (access(path, F_OK) != 0) {
    int e = errno;
    std::fprintf(stderr, "access %s(%d)\n", std::strerror(e), e);
    BVAPI_BIN_Reset(buffer);
    return BVAPI_BIN_ERR_ACCESS;
  }
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    std::fprintf(stderr, "open %s(%d)\n", std::strerror(e), e);
    BVAPI_BIN_Reset(buffer);
    return BVAPI_BIN_ERR_OPEN;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > pki::bin::kMaxLength) {
    // A size beyond the 32-bit length is reported as the system reports a
    // value too large for its type.
    int e = errno;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > pki::bin::kMaxLength) e = EOVERFLOW;
    std::fprintf(stderr, "stat %s(%d)\n", std::strerror(e), e);
    close(fd);
    BVAPI_BIN_Reset(buffer);
    return BVAPI_BIN_ERR_STAT;
  }
  auto size = static_cast<size_t>(st.st_size);
  buffer->length = static_cast<int32_t>(size);
  buffer->value = nullptr;
  if (size == 0) {
    close(fd);
    return kOk;
  }
  buffer->value = static_cast<unsigned char*>(std::calloc(size, 1));
  if (buffer->value == nullptr) {
    std::fprintf(stderr, "calloc fail\n");
    close(fd);
    buffer->length = 0;
    return BVAPI_BIN_ERR_MEMORY;
  }
  // read() may hand over less than asked (signals, very large files): keep
  // reading until the size is reached or the file ends.
  size_t got = 0;
  while (got < size) {
    ssize_t r = read(fd, buffer->value + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  if (got != size) {
    BVAPI_BIN_Reset(buffer);
    return kBad;
  }
  return kOk;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_FileWrite(const char* path, const _UString* buffer) {
  if (path == nullptr || !pki::bin::readable(buffer)) return kBad;
  // Buffers written here may hold keys: the file is the owner's alone.
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    int e = errno;
    std::fprintf(stderr, "open %s(%d)", std::strerror(e), e);
    return BVAPI_BIN_ERR_OPEN;
  }
  auto size = static_cast<size_t>(buffer->length);
  size_t put = 0;
  int e = 0;
  while (put < size) {
    errno = 0;
    ssize_t w = write(fd, buffer->value + put, size - put);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      e = errno;
      break;
    }
    put += static_cast<size_t>(w);
  }
  close(fd);
  if (put != size) {
    std::fprintf(stderr, "write[%d:%d] %s(%d)", buffer->length, static_cast<int>(put), std::strerror(e), e);
    return BVAPI_BIN_ERR_WRITE;
  }
  return kOk;
}

namespace pki::bin {

ListAppender::ListAppender(UStringListNode** head) noexcept : m_tail(head) {
  if (m_tail == nullptr) return;
  while (*m_tail != nullptr) m_tail = &(*m_tail)->next;
}

bool ListAppender::add(const _UString* buffer) noexcept {
  if (m_tail == nullptr || buffer == nullptr) return false;
  auto* node = static_cast<UStringListNode*>(std::calloc(1, sizeof(UStringListNode)));
  if (node == nullptr) return false;
  if (BVAPI_BIN_Copy(&node->item, buffer) != kOk) {
    std::free(node);
    return false;
  }
  *m_tail = node;
  m_tail = &node->next;
  return true;
}

}  // namespace pki::bin

extern "C" MORV_EXPORT void BVAPI_BIN_LIST_Add(UStringListNode** head, const _UString* buffer) {
  pki::bin::ListAppender(head).add(buffer);
}

extern "C" MORV_EXPORT void BVAPI_BIN_LIST_Reset(UStringListNode* head) {
  while (head != nullptr) {
    UStringListNode* next = head->next;
    BVAPI_BIN_Reset(&head->item);
    std::free(head);
    head = next;
  }
}
