#include "NPKIStorage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FileDescriptor.h"

namespace morv::security::cert {

namespace {

// The names in a folder other than "." and "..", in byte order.  False when
// the folder cannot be read.
bool sortedNames(int directory, std::vector<std::string>& names) {
  names.clear();
  int copy = dup(directory);
  if (copy < 0) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> stream(fdopendir(copy), closedir);
  if (!stream) {
    close(copy);
    return false;
  }
  while (struct dirent* entry = readdir(stream.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  stream.reset();
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
  return true;
}

void reportDirectory(const char* path, int error) {
  std::printf("DIR:%s, [%d][%s]\n", path, error, std::strerror(error));
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// ASCII case-insensitive substring search, whatever the host's locale.
bool containsIgnoringCase(const std::string& text, const char* pattern) {
  size_t n = std::strlen(pattern);
  if (n > text.size()) return false;
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  for (size_t at = 0; at + n <= text.size(); ++at) {
    size_t i = 0;
    while (i < n && lower(static_cast<unsigned char>(text[at + i])) == lower(static_cast<unsigned char>(pattern[i])))
      ++i;
    if (i == n) return true;
  }
  return false;
}

// A volume name names one folder directly inside the volumes folder.
bool isVolumeName(const std::string& name) {
  return name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool isReadableDirectory(int directory, const char* name) {
  struct stat st {};
  if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
  return faccessat(directory, name, R_OK, 0) == 0;
}

}  // namespace

NPKIStorage::NPKIStorage(const morv::util::Platform& platform) : m_platform(&platform) {}

NPKIStorage::~NPKIStorage() = default;

std::shared_ptr<std::vector<CertPairInfo>> NPKIStorage::findCertList(StorageType type, std::string volume) {
  if (type != STORAGE_HDD && type != STORAGE_USB) return nullptr;
  m_table.clear();
  auto list = std::make_shared<std::vector<CertPairInfo>>();
  if (type == STORAGE_HDD) {
    std::string home = m_platform->homeDirectory();
    if (home.empty()) return list;
    std::string root = home + "/Library/Preferences" + "/NPKI";
    scan_directory(root.data(), &NPKIStorage::checkCertificate);
  } else {
    if (!isVolumeName(volume)) return list;
    // A volume's "NPKI" that is a symbolic link could lead the walk anywhere
    // on the host, or to the user's own store: it is opened without
    // following a link, and its recorded path is the volume's folder as the
    // system resolves it plus "/NPKI", the folder that was opened.
    std::string folder = m_platform->volumesDirectory() + "/" + volume;
    std::string root = folder + "/NPKI";
    char* real = realpath(folder.c_str(), nullptr);
    if (real == nullptr) {
      reportDirectory(root.c_str(), errno);
      return list;
    }
    std::string absolute = joinPath(real, "NPKI");
    std::free(real);
    morv::util::FileDescriptor directory(open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0) {
      reportDirectory(root.c_str(), errno);
      return list;
    }
    walkRoot(directory.get(), std::move(absolute), &NPKIStorage::checkCertificate);
  }
  list->reserve(m_table.size());
  for (const std::string& folder : m_table) list->emplace_back(folder);
  return list;
}

int NPKIStorage::findNonSystemDiskList(std::vector<std::string>& names) {
  m_table.clear();
  std::string path = m_platform->volumesDirectory() + "/";
  scanVolumeDirectory(path.data());
  names.insert(names.end(), m_table.begin(), m_table.end());
  return 1;
}

void NPKIStorage::scan_directory(char* path, EntryCheck check) {
  if (path == nullptr) return;
  morv::util::FileDescriptor directory(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) {
    reportDirectory(path, errno);
    return;
  }
  // Folder paths are recorded as the system resolves them (links in the
  // root's own path resolved), as the working directory would show them.
  std::string absolute;
  if (char* real = realpath(path, nullptr)) {
    absolute = real;
    std::free(real);
  } else if (path[0] == '/') {
    absolute = path;
  } else if (char* cwd = getcwd(nullptr, 0)) {
    absolute = joinPath(cwd, path);
    std::free(cwd);
  } else {
    absolute = path;
  }
  walkRoot(directory.get(), std::move(absolute), check != nullptr ? check : &NPKIStorage::checkCertificate);
}

void NPKIStorage::walkRoot(int directory, std::string absolute, EntryCheck check) {
  m_currentPath = std::move(absolute);
  try {
    walk(directory, 0, check);
  } catch (...) {
    m_currentFd = -1;
    m_currentPath.clear();
    throw;
  }
  m_currentFd = -1;
  m_currentPath.clear();
}

// One frame per folder level, at most kMaxDepth + 1 of them; the frame holds
// the names of its own folder only, and m_currentPath grows and shrinks by
// one name as the walk goes in and out.
void NPKIStorage::walk(int directory, int depth, EntryCheck check) {
  std::vector<std::string> names;
  if (!sortedNames(directory, names)) return;
  const size_t length = m_currentPath.size();
  std::vector<char> text;
  for (const std::string& name : names) {
    m_currentFd = directory;
    // The check gets a copy: what it does to the text does not change the
    // entry the walk enters next.
    text.assign(name.begin(), name.end());
    text.push_back('\0');
    (this->*check)(text.data());
    if (depth >= kMaxDepth) continue;
    if (!isReadableDirectory(directory, name.c_str())) continue;
    morv::util::FileDescriptor sub(openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) {
      reportDirectory(name.c_str(), errno);
      continue;
    }
    if (m_currentPath.empty() || m_currentPath.back() != '/') m_currentPath += '/';
    m_currentPath += name;
    walk(sub.get(), depth + 1, check);
    m_currentPath.resize(length);
  }
}

void NPKIStorage::checkCertificate(char* name) {
  if (name == nullptr || m_currentFd < 0 || std::strcmp(name, kSignCertFile) != 0) return;
  struct stat st {};
  if (fstatat(m_currentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  std::string file = joinPath(m_currentPath, name);
  for (const char* pattern : kFolderPatterns) {
    if (containsIgnoringCase(file, pattern)) {
      m_table.push_back(joinPath(m_currentPath, ""));
      return;
    }
  }
}

void NPKIStorage::scanVolumeDirectory(char* path) {
  if (path == nullptr) return;
  int directory = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    reportDirectory(path, errno);
    return;
  }
  std::vector<std::string> names;
  if (sortedNames(directory, names)) {
    for (const std::string& name : names)
      if (isReadableDirectory(directory, name.c_str())) m_table.push_back(name);
  }
  close(directory);
}

}  // namespace morv::security::cert
