// The bridge log: one line per message on standard output and in a daily
// file in the bundle folder.  Only the bridge keeps a log.
#ifndef MORV_BRIDGE_LOGMSG_H
#define MORV_BRIDGE_LOGMSG_H

#include <cstddef>
#include <ctime>

// Highest level that is written (0 at load: only FATAL and levels <= 0).
extern int g_nLogLevel;
// Flags stored by Log_Init; nothing reads them.
extern bool g_bOutputDebugString;
extern bool g_bFIleLogEnable;

// LogMsg_Init stores the two flags and the level; the new level applies to
// the next message.  It may be called at any time.
void LogMsg_Init(bool debugString, bool fileLogEnable, int level);

// LogMsg writes one printf-style message when |level| is at most
// g_nLogLevel: a line on standard output and a line appended to the daily
// file.  A message longer than the log buffer is cut to fit.  A file that
// cannot be opened is skipped silently.  Returns 0; callers ignore it.
int LogMsg(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// _gettid answers the low 32 bits of the calling thread's system identifier.
int _gettid();

namespace bridge::detail {

// Size of the buffer a message is formatted into (the message keeps at most
// one byte less).
inline constexpr std::size_t kLogBufferSize = 10240;
// Prefix of the daily file name.
inline constexpr const char* kLogFilePrefix = "tvqcnt";

// level_name answers "INFO", "WARNING", "TRACE", "FATAL" or "LOG".
const char* level_name(int level);

// log_file_name writes "<folder>/tvqcnt_<year><month><day>.Log" (numbers
// without padding) into |out|; false when it does not fit.
bool log_file_name(char* out, std::size_t out_size, const char* folder, const std::tm& when);

// format_output_line and format_file_line write the standard-output and
// file forms of one message into |out| (cut to |out_size|), line end
// included, and answer the length snprintf reports.
int format_output_line(char* out, std::size_t out_size, const std::tm& when, int tid,
                       int level, const char* message);
int format_file_line(char* out, std::size_t out_size, const std::tm& when, int tid, int level,
                     const char* message);

}  // namespace bridge::detail

#endif
