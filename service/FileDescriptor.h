// FileDescriptor: an open file descriptor closed with its owner, whichever
// way the owner's scope is left.
#ifndef MORV_SERVICE_FILEDESCRIPTOR_H
#define MORV_SERVICE_FILEDESCRIPTOR_H

#include <unistd.h>

namespace morv::util {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }
  // reset closes the descriptor held (if any) and holds |fd|.
  void reset(int fd = -1) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

}  // namespace morv::util

#endif
