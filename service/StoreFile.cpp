#include "StoreFile.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "FileDescriptor.h"

namespace morv::security::cert {

using morv::util::FileDescriptor;

namespace {

// Opens the folder |name| inside |folder| without following a link: a link
// (or anything else that is not a folder) fails.
int openFolder(int folder, const char* name) {
  int fd = openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool readStoreFile(const std::string& path, morv::util::BinData& out) {
  out.reset();
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  FileDescriptor folder(open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return false;

  // Every folder on the way is entered from the one before it, none through
  // a link; the last component is the file.
  size_t at = 0;
  std::string name;
  for (;;) {
    while (at < path.size() && path[at] == '/') ++at;
    size_t end = path.find('/', at);
    if (end == std::string::npos) {
      name = path.substr(at);
      break;
    }
    std::string component = path.substr(at, end - at);
    folder.reset(openFolder(folder.get(), component.c_str()));
    if (folder.get() < 0) return false;
    at = end;
  }
  if (name.empty()) return false;

  // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
  FileDescriptor file(openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return false;
  struct stat st {};
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<unsigned long long>(st.st_size) > kStoreFileLimit)
    return false;

  // One octet more than the size read: a file that grew since fstat is not
  // taken as complete.
  const size_t size = static_cast<size_t>(st.st_size);
  std::vector<unsigned char> bytes(size + 1);
  size_t have = 0;
  while (have < bytes.size()) {
    ssize_t r = read(file.get(), bytes.data() + have, bytes.size() - have);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      explicit_bzero(bytes.data(), bytes.size());
      return false;
    }
    if (r == 0) break;
    have += static_cast<size_t>(r);
  }
  bool whole = have == size;
  if (whole && size > 0 && out.copy(bytes.data(), static_cast<uint32_t>(size)) != 0) whole = false;
  explicit_bzero(bytes.data(), bytes.size());
  if (!whole) out.reset();
  return whole;
}

}  // namespace morv::security::cert
