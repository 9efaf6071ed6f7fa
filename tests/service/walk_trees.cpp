#include "walk_trees.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace walk_trees {

std::string real(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  EXPECT_NE(r, nullptr) << path;
  std::string out = r != nullptr ? r : path;
  std::free(r);
  return out;
}

std::vector<std::string> paths(const std::shared_ptr<std::vector<morv::security::cert::CertPairInfo>>& list) {
  std::vector<std::string> out;
  if (list)
    for (const auto& entry : *list) out.push_back(entry.getPath());
  return out;
}

bool makeChain(const std::string& top, int levels, const std::function<std::string(int)>& name,
               const std::function<void(int, int)>& at) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 1; fd >= 0 && i <= levels; ++i) {
    std::string n = name(i);
    int sub = mkdirat(fd, n.c_str(), 0700) == 0 ? openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    close(fd);
    fd = sub;
    if (fd >= 0 && at) at(i, fd);
  }
  if (fd < 0) return false;
  close(fd);
  return true;
}

void touchAt(int fd, const char* name) {
  int file = openat(fd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0) << name;
  close(file);
}

void removeDeep(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::vector<std::string> trail;  // the folder names from |path| down to fd
  while (fd >= 0) {
    std::vector<std::string> names;
    if (DIR* stream = fdopendir(dup(fd))) {
      while (struct dirent* entry = readdir(stream))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
          names.emplace_back(entry->d_name);
      closedir(stream);
    }
    std::string child;
    for (const std::string& n : names) {
      struct stat st {};
      if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        if (child.empty()) child = n;
      } else {
        unlinkat(fd, n.c_str(), 0);
      }
    }
    int next = -1;
    if (!child.empty()) {
      next = openat(fd, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next >= 0) trail.push_back(child);
    } else if (!trail.empty()) {
      next = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (next >= 0 && unlinkat(next, trail.back().c_str(), AT_REMOVEDIR) != 0) {
        close(next);
        next = -1;
      }
      trail.pop_back();
    }
    close(fd);
    fd = next;
  }
  rmdir(path.c_str());
}


std::string inChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "no pipe";
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(pipeFds[0]);
    std::string out;
    try {
      out = body();
    } catch (...) {
      out = "exception";
    }
    for (size_t at = 0; at < out.size();) {
      ssize_t n = write(pipeFds[1], out.data() + at, out.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit status " + std::to_string(status);
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace walk_trees
