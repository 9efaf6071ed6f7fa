// A host for the bridge tests: opens a private copy of a bridge library (so
// every host starts from a fresh bridge, even when several tests share one
// process) and drives it only through Invoker, MEMFree and Log_Init.
#ifndef MORV_TESTS_BRIDGE_BRIDGE_HOST_H
#define MORV_TESTS_BRIDGE_BRIDGE_HOST_H

#include <optional>
#include <string>
#include <vector>

#include "stub_core.h"
#include "temp_dir.h"

namespace bridge_test {

// The bridge's stored replies.
inline const std::string kLoadFailure =
    R"({"ERROR_CODE" : "00000000","ERROR_MESSAGE" : "VZModule - Get a handle to the DLL module.., Fail."})";
inline const std::string kParseFailure =
    R"({"ERROR_CODE" : "00000000","ERROR_MESSAGE" : "Failed to parse configuration.., Fail."})";
inline const std::string kNotFound =
    R"({"ERROR_CODE" : "00000000","ERROR_MESSAGE" : " Failed to parse configuration(not found, function name or parameter"})";
inline const std::string kNotDefine =
    R"({"ERROR_CODE" : "00000000","ERROR_MESSAGE" : " Failed to parse configuration(not define, function name"})";
// The reply to an empty required argument.
std::string empty_argument(const std::string& message);

// A command text {"exfunc":{"fname":<name>,"args":[<args>]}}; |args| is the
// JSON of the first element, or empty for no "args" member.
std::string command(const std::string& name, const std::string& args);

class BridgeHost {
 public:
  // Copies |library| into a temporary folder and opens the copy.
  explicit BridgeHost(const std::string& library);
  BridgeHost(const BridgeHost&) = delete;
  BridgeHost& operator=(const BridgeHost&) = delete;

  // Invoker with |request| (null when absent); the reply text, released
  // with MEMFree, or nullopt for a null reply.
  std::optional<std::string> invoke(const char* request);
  std::optional<std::string> invoke(const std::string& request) { return invoke(request.c_str()); }
  char* invoke_raw(const char* request);
  void mem_free(void* reply);
  void log_init(bool first, bool second, int level);

 private:
  morv_test::TempDir m_dir;
  using InvokerFn = char* (*)(const char*, void*);
  using MemFreeFn = void (*)(void*);
  using LogInitFn = void (*)(bool, bool, int);
  InvokerFn m_invoker = nullptr;
  MemFreeFn m_mem_free = nullptr;
  LogInitFn m_log_init = nullptr;
};

// Control of a stub core already opened by a bridge (looked up with
// RTLD_NOLOAD, so it is the very library the bridge bound).
class StubCore {
 public:
  explicit StubCore(const std::string& path);
  bool loaded() const { return m_handle != nullptr; }
  void reset() { m_reset(); }
  void set_mode(StubAnswer mode) { m_set_mode(mode); }
  int call_count() const { return m_count(); }
  // The last call: its command name followed by its argument texts.
  std::vector<std::string> last_call() const;
  const char* reply_buffer() const { return m_reply(); }

 private:
  void* m_handle = nullptr;
  StubResetFn m_reset = nullptr;
  StubSetModeFn m_set_mode = nullptr;
  StubCallCountFn m_count = nullptr;
  StubCallNameFn m_name = nullptr;
  StubCallArgcFn m_argc = nullptr;
  StubCallArgFn m_arg = nullptr;
  StubReplyBufferFn m_reply = nullptr;
};

// Collects what the process writes to standard output or standard error
// (file descriptor 1 or 2) between construction and text().
class OutputCapture {
 public:
  explicit OutputCapture(int fd);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  // Stops capturing (the first time) and answers everything captured.
  std::string text();

 private:
  int m_fd;
  int m_saved = -1;
  std::string m_path;
  std::string m_text;
  bool m_done = false;
};

// Splits |text| into lines without their line ends.
std::vector<std::string> lines_of(const std::string& text);
// Reads a file as text ("" when it does not exist).
std::string read_text_file(const std::string& path);
// The daily log file name for the local date now: "<folder>/tvqcnt_YMD.Log".
std::string daily_log_path(const std::string& folder);

}  // namespace bridge_test

#endif
