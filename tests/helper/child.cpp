#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace helper_test {
namespace {

std::string temp_file(const char* tag) {
  std::string path = std::string("/tmp/helper_") + tag + "_XXXXXX";
  int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options)
    : m_out_path(temp_file("out")), m_err_path(temp_file("err")) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  m_pid = fork();
  if (m_pid == 0) {
    int out = open(m_out_path.c_str(), O_WRONLY | O_TRUNC);
    int err = open(m_err_path.c_str(), O_WRONLY | O_TRUNC);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (options.without_display) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
    }
    if (options.new_session) setsid();
    for (const auto& setting : options.env) putenv(const_cast<char*>(setting.c_str()));
    // Close everything else but the descriptor the child is meant to have.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != options.pass_fd) close(fd);
    }
    execv(args[0], args.data());
    _exit(127);
  }
}

Child::~Child() {
  if (m_pid > 0 && !m_reaped) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  unlink(m_out_path.c_str());
  unlink(m_err_path.c_str());
}

namespace {
int status_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
}  // namespace

int Child::wait(int ms) {
  if (m_pid <= 0) return -1;
  if (m_reaped) return m_status;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_reaped = true;
      m_status = -2;
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_reaped = true;
  m_status = status_of(status);
  return m_status;
}

bool Child::running() {
  if (m_pid <= 0 || m_reaped) return false;
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_reaped = true;
    m_status = status_of(status);
    return false;
  }
  return true;
}

void Child::terminate() {
  if (m_pid > 0 && !m_reaped) {
    kill(m_pid, SIGTERM);
    wait(5000);
  }
}

std::string Child::out() const { return slurp(m_out_path); }
std::string Child::err() const { return slurp(m_err_path); }

}  // namespace helper_test
