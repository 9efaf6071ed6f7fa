#include "bridge_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bridge_test {

std::string empty_argument(const std::string& message) {
  return R"({"ERROR_CODE" : "341901312","ERROR_MESSAGE" : ")" + message + "\"}";
}

std::string command(const std::string& name, const std::string& args) {
  std::string text = R"({"exfunc":{"fname":")" + name + "\"";
  if (!args.empty()) text += R"(,"args":[)" + args + "]";
  return text + "}}";
}

BridgeHost::BridgeHost(const std::string& library) {
  // A copy under another path is a library of its own to the loader, with
  // its own globals: a fresh bridge with no module object and log level 0.
  std::string copy = m_dir.file("libtiravenvz.so");
  std::filesystem::copy_file(library, copy);
  void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ADD_FAILURE() << "cannot open " << library << ": " << dlerror();
    return;
  }
  // The bridge stays open until the process ends, as in a host.
  m_invoker = reinterpret_cast<InvokerFn>(dlsym(handle, "Invoker"));
  m_mem_free = reinterpret_cast<MemFreeFn>(dlsym(handle, "MEMFree"));
  m_log_init = reinterpret_cast<LogInitFn>(dlsym(handle, "Log_Init"));
  EXPECT_TRUE(m_invoker && m_mem_free && m_log_init) << "bridge exports missing";
}

char* BridgeHost::invoke_raw(const char* request) {
  if (m_invoker == nullptr) return nullptr;
  return m_invoker(request, nullptr);
}

std::optional<std::string> BridgeHost::invoke(const char* request) {
  char* reply = invoke_raw(request);
  if (reply == nullptr) return std::nullopt;
  std::string text(reply);
  mem_free(reply);
  return text;
}

void BridgeHost::mem_free(void* reply) {
  if (m_mem_free) m_mem_free(reply);
}

void BridgeHost::log_init(bool first, bool second, int level) {
  if (m_log_init) m_log_init(first, second, level);
}

StubCore::StubCore(const std::string& path) {
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (m_handle == nullptr) return;
  m_reset = reinterpret_cast<StubResetFn>(dlsym(m_handle, "stub_reset"));
  m_set_mode = reinterpret_cast<StubSetModeFn>(dlsym(m_handle, "stub_set_mode"));
  m_count = reinterpret_cast<StubCallCountFn>(dlsym(m_handle, "stub_call_count"));
  m_name = reinterpret_cast<StubCallNameFn>(dlsym(m_handle, "stub_call_name"));
  m_argc = reinterpret_cast<StubCallArgcFn>(dlsym(m_handle, "stub_call_argc"));
  m_arg = reinterpret_cast<StubCallArgFn>(dlsym(m_handle, "stub_call_arg"));
  m_reply = reinterpret_cast<StubReplyBufferFn>(dlsym(m_handle, "stub_reply_buffer"));
  if (!(m_reset && m_set_mode && m_count && m_name && m_argc && m_arg && m_reply)) {
    ADD_FAILURE() << path << " is not the stub core";
    m_handle = nullptr;
  }
}

std::vector<std::string> StubCore::last_call() const {
  int n = m_count();
  if (n == 0) return {};
  std::vector<std::string> call{m_name(n - 1)};
  for (int j = 0; j < m_argc(n - 1); ++j) call.emplace_back(m_arg(n - 1, j));
  return call;
}

OutputCapture::OutputCapture(int fd) : m_fd(fd) {
  char path[] = "/tmp/bridge_capture_XXXXXX";
  int tmp = mkstemp(path);
  if (tmp < 0) {
    ADD_FAILURE() << "mkstemp failed";
    m_done = true;
    return;
  }
  m_path = path;
  std::fflush(nullptr);
  m_saved = dup(fd);
  dup2(tmp, fd);
  close(tmp);
}

OutputCapture::~OutputCapture() { text(); }

std::string OutputCapture::text() {
  if (!m_done) {
    m_done = true;
    std::fflush(nullptr);
    dup2(m_saved, m_fd);
    close(m_saved);
    m_text = read_text_file(m_path);
    unlink(m_path.c_str());
    // gtest reports failures on standard output: do not swallow them.
    if (::testing::Test::HasFailure()) {
      std::fprintf(stderr, "--- captured output of fd %d ---\n%s--- end ---\n", m_fd,
                   m_text.c_str());
    }
  }
  return m_text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string daily_log_path(const std::string& folder) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return folder + "/tvqcnt_" + std::to_string(t.tm_year + 1900) + std::to_string(t.tm_mon + 1) +
         std::to_string(t.tm_mday) + ".Log";
}

}  // namespace bridge_test
