// The bridge log (see LogMsg.h).
#include "LogMsg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "morv_config.h"

int g_nLogLevel = 0;
bool g_bOutputDebugString = false;
bool g_bFIleLogEnable = false;

namespace {

// Makes the two lines of one message one unit across threads.
std::mutex mutex_log;

// The log folder is the bundle folder that also holds the core library.
constexpr const char* kLogFolder = MORV_BUNDLE_DIR;

constexpr const char* kOutputLineFormat = "%02d/%02d %02d:%02d:%02d PID (%d) (%s) %s\n";
constexpr const char* kFileLineFormat = "[%4d]%04d/%02d/%02d %02d:%02d:%02d PID (%d) (%s) %s\n";

// Appends one whole line to the daily file.  A new file is readable by its
// owner only: the log carries command arguments.  The line goes out in a
// single write on a descriptor opened for appending, so lines of other
// processes sharing the day's file never land inside it.
void append_log_line(const char* path, const char* line) {
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t len = std::strlen(line);
  size_t done = 0;
  while (done < len) {
    ssize_t n = write(fd, line + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

void LogMsg_Init(bool debugString, bool fileLogEnable, int level) {
  g_bOutputDebugString = debugString;
  g_bFIleLogEnable = fileLogEnable;
  g_nLogLevel = level;
}

int _gettid() { return static_cast<int>(static_cast<unsigned>(gettid())); }

namespace bridge::detail {

const char* level_name(int level) {
  switch (level) {
    case 1: return "INFO";
    case 2: return "WARNING";
    case 3: return "TRACE";
    case -1: return "FATAL";
    default: return "LOG";
  }
}

bool log_file_name(char* out, std::size_t out_size, const char* folder, const std::tm& when) {
  int n = std::snprintf(out, out_size, "%s/%s_%d%d%d.Log", folder, kLogFilePrefix,
                        when.tm_year + 1900, when.tm_mon + 1, when.tm_mday);
  return n >= 0 && static_cast<std::size_t>(n) < out_size;
}

int format_output_line(char* out, std::size_t out_size, const std::tm& when, int tid, int level,
                       const char* message) {
  return std::snprintf(out, out_size, kOutputLineFormat, when.tm_mon + 1, when.tm_mday,
                       when.tm_hour, when.tm_min, when.tm_sec, tid, level_name(level), message);
}

int format_file_line(char* out, std::size_t out_size, const std::tm& when, int tid, int level,
                     const char* message) {
  return std::snprintf(out, out_size, kFileLineFormat, 0, when.tm_year + 1900, when.tm_mon + 1,
                       when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, tid,
                       level_name(level), message);
}

}  // namespace bridge::detail

int LogMsg(int level, const char* format, ...) {
  using namespace bridge::detail;
  if (level > g_nLogLevel) return 0;
  std::lock_guard<std::mutex> lock(mutex_log);

  // vsnprintf never writes past the buffer: an over-long message is cut.
  char message[kLogBufferSize] = {};
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);

  std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  int tid = _gettid();

  // Room for the message and the fixed fields of either line form.
  char line[kLogBufferSize + 128];
  format_output_line(line, sizeof line, when, tid, level, message);
  std::fputs(line, stdout);
  std::fflush(stdout);

  char path[1024] = {};
  if (log_file_name(path, sizeof path, kLogFolder, when)) {
    format_file_line(line, sizeof line, when, tid, level, message);
    append_log_line(path, line);
  }
  return 0;
}

extern "C" MORV_EXPORT void Log_Init(bool first, bool second, int level) noexcept {
  LogMsg_Init(first, second, level);
}
