// The log unit with a fixed clock: file names, the two line forms, level
// names, the level filter, cutting of long messages, and whole lines from
// several threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LogMsg.h"

namespace {

using namespace bridge::detail;

std::tm day(int year, int month, int mday, int hour = 0, int min = 0, int sec = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = mday;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  return t;
}

TEST(LogFileName, NumbersAreNotPadded) {
  struct Case {
    std::tm when;
    const char* name;
  };
  for (const Case& c : {Case{day(2026, 1, 5), "/b/tvqcnt_202615.Log"},
                        Case{day(2026, 5, 11), "/b/tvqcnt_2026511.Log"},
                        Case{day(2026, 1, 15), "/b/tvqcnt_2026115.Log"},
                        Case{day(2026, 11, 5), "/b/tvqcnt_2026115.Log"},
                        Case{day(2026, 3, 9), "/b/tvqcnt_202639.Log"},
                        Case{day(2026, 12, 31), "/b/tvqcnt_20261231.Log"}}) {
    char out[64];
    ASSERT_TRUE(log_file_name(out, sizeof out, "/b", c.when));
    EXPECT_STREQ(out, c.name);
  }
  char small[12];
  EXPECT_FALSE(log_file_name(small, sizeof small, "/b", day(2026, 3, 9)));
}

TEST(LogLine, TheTwoFormsOfOneMessage) {
  char out[256];
  std::tm t = day(2026, 3, 9, 7, 5, 3);
  format_output_line(out, sizeof out, t, 4242, 3, "hello");
  EXPECT_STREQ(out, "03/09 07:05:03 PID (4242) (TRACE) hello\n");
  format_file_line(out, sizeof out, t, 4242, 3, "hello");
  EXPECT_STREQ(out, "[   0]2026/03/09 07:05:03 PID (4242) (TRACE) hello\n");
  format_file_line(out, sizeof out, day(2026, 12, 31, 23, 59, 58), -7, -1, "end\n");
  EXPECT_STREQ(out, "[   0]2026/12/31 23:59:58 PID (-7) (FATAL) end\n\n");
}

TEST(LogLine, LevelNames) {
  struct Case {
    int level;
    const char* name;
  };
  for (const Case& c : {Case{1, "INFO"}, Case{2, "WARNING"}, Case{3, "TRACE"}, Case{-1, "FATAL"},
                        Case{0, "LOG"}, Case{4, "LOG"}, Case{7, "LOG"}, Case{-2, "LOG"}}) {
    EXPECT_STREQ(level_name(c.level), c.name) << c.level;
  }
}

// Runs |body| with standard output going to a file; answers what it wrote.
template <typename F>
std::string captured(F body) {
  char path[] = "/tmp/logmsg_out_XXXXXX";
  int fd = mkstemp(path);
  std::fflush(stdout);
  int saved = dup(1);
  dup2(fd, 1);
  close(fd);
  body();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  unlink(path);
  return s.str();
}

std::string today_file() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char out[1024];
  log_file_name(out, sizeof out, UNITLOG_DIR, t);
  return out;
}

TEST(LogMsg, LevelFilterAndTheLogName) {
  std::string out = captured([] {
    LogMsg_Init(false, false, 7);
    LogMsg(7, "seven %d", 7);
    LogMsg(8, "eight");
    LogMsg_Init(true, true, 0);
    LogMsg(1, "info");
    LogMsg(0, "zero");
    LogMsg(-1, "fatal");
    LogMsg_Init(false, false, -5);
    LogMsg(-1, "hidden");
  });
  std::string tid = std::to_string(_gettid());
  EXPECT_EQ(_gettid(), getpid()) << "the main thread's identifier is the process id";
  std::regex want("\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d PID \\(" + tid + "\\) \\(LOG\\) seven 7\n" +
                  "\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d PID \\(" + tid + "\\) \\(LOG\\) zero\n" +
                  "\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d PID \\(" + tid + "\\) \\(FATAL\\) fatal\n");
  EXPECT_TRUE(std::regex_match(out, want)) << out;
}

TEST(LogMsg, ALongMessageIsCutToTheBuffer) {
  LogMsg_Init(false, false, 1);
  const std::string big(3 * kLogBufferSize, 'y');
  std::string out = captured([&] { LogMsg(1, "%s", big.c_str()); });
  const std::string kept(kLogBufferSize - 1, 'y');
  ASSERT_GE(out.size(), kept.size() + 1);
  EXPECT_EQ(out.substr(out.size() - kept.size() - 1), kept + "\n");
  EXPECT_EQ(out.find("(INFO) " + kept + "\n"), out.size() - kept.size() - 8);
  LogMsg_Init(false, false, 0);
}

TEST(LogMsg, ThreadsWriteWholeLines) {
  // The file is shared with the other tests of this program, which may run
  // at the same time in other processes: only the lines of this test's
  // threads are looked at, from the size the file had before.
  const std::string file = today_file();
  auto read_from = [&](std::size_t offset) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    return offset < text.size() ? text.substr(offset) : std::string();
  };
  const std::size_t offset = read_from(0).size();
  LogMsg_Init(false, false, 2);
  const std::string body(300, 'z');
  std::vector<int> tids(4);
  std::string out = captured([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        tids[t] = _gettid();
        for (int i = 0; i < 100; ++i) LogMsg(2, "thread %d message %d %s", t, i, body.c_str());
      });
    }
    for (auto& th : threads) th.join();
  });
  LogMsg_Init(false, false, 0);
  for (int t = 0; t < 4; ++t) EXPECT_NE(tids[t], getpid());

  for (const auto& [text, prefix] :
       {std::pair{out, std::string(R"(\d\d/\d\d \d\d:\d\d:\d\d)")},
        std::pair{read_from(offset), std::string(R"(\[   0\]\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")}}) {
    std::istringstream lines(text);
    int count = 0;
    std::regex line_re(prefix + R"( PID \((\d+)\) \(WARNING\) thread (\d) message (\d+) z{300})");
    std::vector<int> next(4, 0);
    for (std::string line; std::getline(lines, line);) {
      bool ours = false;
      for (int tid : tids) ours = ours || line.find(" PID (" + std::to_string(tid) + ") ") != std::string::npos;
      if (!ours) continue;
      ++count;
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, line_re)) << line;
      int t = std::stoi(m[2]);
      EXPECT_EQ(std::stoi(m[1]), tids[t]);
      // Each thread's messages arrive whole and in its order.
      EXPECT_EQ(std::stoi(m[3]), next[t]++);
    }
    EXPECT_EQ(count, 400);
  }
}

}  // namespace
