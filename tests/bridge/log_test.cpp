// The bridge log as a host sees it: the lines on standard output and in the
// daily file, the levels set with Log_Init, the file's mode, and that a
// password never reaches either output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "bridge_host.h"

namespace bridge_test {
namespace {

const std::string kStubBundle = std::string(BRIDGE_BUNDLES) + "/stub";
const std::string kNoCoreBundle = std::string(BRIDGE_BUNDLES) + "/nocore";

// What this process appended to a log file since |offset|: the file is
// shared with other test processes, so only the lines whose thread is this
// process's main thread (its identifier is the process id) are kept, with
// the lines that continue them (messages with line ends inside).
std::vector<std::string> own_file_lines(const std::string& path, size_t offset) {
  std::string text = read_text_file(path);
  text = offset < text.size() ? text.substr(offset) : std::string();
  const std::string mine = " PID (" + std::to_string(getpid()) + ") ";
  std::vector<std::string> lines;
  bool keep = false;
  for (const auto& line : lines_of(text)) {
    if (line.rfind("[   0]", 0) == 0) keep = line.find(mine) != std::string::npos;
    if (keep) lines.push_back(line);
  }
  return lines;
}

size_t file_size(const std::string& path) { return read_text_file(path).size(); }

std::string pid_text() { return std::to_string(getpid()); }

TEST(Log, WithoutLogInitOnlyFatalLinesAreWritten) {
  const std::string path = daily_log_path(kNoCoreBundle);
  size_t offset = file_size(path);
  BridgeHost host(BRIDGE_NOCORE_SO);
  OutputCapture quiet_err(2);
  OutputCapture out(1);
  EXPECT_EQ(host.invoke(command("getVersion", "")), kLoadFailure);
  std::string text = out.text();

  std::regex out_line(R"(\d\d/\d\d \d\d:\d\d:\d\d PID \()" + pid_text() +
                      R"(\) \(FATAL\) Get a handle to the DLL module\.\., Fail)");
  auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 2u) << text;
  EXPECT_TRUE(std::regex_match(lines[0], out_line)) << lines[0];
  EXPECT_EQ(lines[1], "Terminate process - m_hVZUseModuleLib");

  auto file = own_file_lines(path, offset);
  ASSERT_EQ(file.size(), 2u);
  std::regex file_line(R"(\[   0\]\d{4}/\d\d/\d\d \d\d:\d\d:\d\d PID \()" + pid_text() +
                       R"(\) \(FATAL\) Get a handle to the DLL module\.\., Fail)");
  EXPECT_TRUE(std::regex_match(file[0], file_line)) << file[0];
  EXPECT_EQ(file[1], "Terminate process - m_hVZUseModuleLib");

  // The date and time of the two lines agree.
  EXPECT_EQ(file[0].substr(11, 14), lines[0].substr(0, 14)) << file[0] << " / " << lines[0];
}

TEST(Log, TraceLinesWithoutLogInitAreNotWritten) {
  BridgeHost host(BRIDGE_STUB_SO);
  OutputCapture out(1);
  EXPECT_EQ(host.invoke(command("getVersion", "{}")), R"({"version" : "1.1.1.2"})");
  EXPECT_EQ(host.invoke(command("nope", "{}")), kNotDefine);
  auto lines = lines_of(out.text());
  // Only the FATAL line of the unknown name.
  ASSERT_EQ(lines.size(), 1u) << out.text();
  EXPECT_NE(lines[0].find(") (FATAL) EventProc() --> Failed to parse configuration(not define, "
                          "function name) "),
            std::string::npos) << lines[0];
}

// The messages of the error replies at level 0 (only FATAL is written):
// each reply with its own FATAL line, or none where the dispatcher logs
// nothing (an empty required argument, a null core answer).
TEST(Log, ErrorRepliesAndTheirFatalLines) {
  struct Case {
    const char* label;
    std::string request;
    std::string reply;
    const char* fatal;  // the message of the one line, or null for no line
  };
  const Case cases[] = {
      {"parse", "{", kParseFailure, "EventProc() --> Failed to parse configuration "},
      {"no_name", R"({"exfunc":{}})", kNotFound,
       "EventProc() --> Failed to parse configuration(not found, function name or parameter) "},
      {"unknown", command("nope", "{}"), kNotDefine,
       "EventProc() --> Failed to parse configuration(not define, function name) "},
      {"empty_argument", command("encodeBase64Data", "{}"),
       empty_argument("[EncodeBase64Data] sourceString is empty."), nullptr},
      {"issuance", command("issueCert", "{}"), kLoadFailure, nullptr},
  };
  BridgeHost host(BRIDGE_STUB_SO);
  host.invoke(command("getVersion", ""));
  const std::regex out_prefix(R"(\d\d/\d\d \d\d:\d\d:\d\d PID \()" + pid_text() + R"(\) \(FATAL\) )");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OutputCapture out(1);
    EXPECT_EQ(host.invoke(c.request), c.reply);
    auto lines = lines_of(out.text());
    if (c.fatal == nullptr) {
      EXPECT_TRUE(lines.empty()) << out.text();
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << out.text();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines[0], m, out_prefix)) << lines[0];
    EXPECT_EQ(m.position(0), 0);
    EXPECT_EQ(m.suffix().str(), c.fatal);
  }
}

// A failed load at level 1: the FATAL message, the loader's message on
// standard error, then the INFO message of the module object's release.
TEST(Log, AFailedLoadReleasesTheModuleObject) {
  BridgeHost host(BRIDGE_NOCORE_SO);
  host.log_init(false, false, 1);
  OutputCapture err(2);
  OutputCapture out(1);
  EXPECT_EQ(host.invoke(command("getVersion", "")), kLoadFailure);
  std::string text = out.text();
  auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 4u) << text;
  EXPECT_NE(lines[0].find(") (FATAL) Get a handle to the DLL module.., Fail"), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1], "Terminate process - m_hVZUseModuleLib");
  const std::regex release(R"(\d\d/\d\d \d\d:\d\d:\d\d PID \()" + pid_text() +
                           R"(\) \(INFO\) Certification Module\.\., Libraries will be released\.)");
  EXPECT_TRUE(std::regex_match(lines[2], release)) << lines[2];
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines_of(err.text()).size(), 1u);
}

TEST(Log, LevelThreeWritesEveryMessageToBothOutputsWithoutThePassword) {
  const std::string secret = "Zq9-secret-PW";
  const std::string path = daily_log_path(kStubBundle);
  size_t offset = file_size(path);
  BridgeHost host(BRIDGE_STUB_SO);
  host.log_init(true, false, 3);
  OutputCapture out(1);
  EXPECT_EQ(host.invoke(command("getVersion", "")), R"({"version" : "1.1.1.2"})");
  StubCore stub(STUB_CORE_SO);
  ASSERT_TRUE(stub.loaded());
  stub.reset();
  auto reply = host.invoke(command(
      "selectCertificate",
      R"({"ID":"1","password":")" + secret +
          R"(","certID":"","extra":{"password":")" + secret + R"(","list":[{"password":")" +
          secret + R"("}]}})"));
  ASSERT_TRUE(reply.has_value());
  // The core got the password itself; only the log hides it.
  EXPECT_EQ(stub.last_call(), (std::vector<std::string>{"selectCertificate", "1", secret, ""}));
  stub.reset();
  std::string text = out.text();

  const std::regex out_prefix(R"(^\d\d/\d\d \d\d:\d\d:\d\d PID \()" + pid_text() + R"(\) \()");
  const std::regex file_prefix(R"(^\[   0\]\d{4}/\d\d/\d\d \d\d:\d\d:\d\d PID \()" + pid_text() +
                               R"(\) \()");
  const std::vector<std::string> want = {
      // The load (the bridge's first command).
      "(INFO) load success MORVModuleVZ.so ",
      "",
      "(TRACE) EventProc() --> Function Name : getVersion",
      "(TRACE) EventProc() --> Parameter Value : null",
      "",
      "(TRACE) EventProc() -->in Function",
      "(TRACE) EventProc() --> Function Name : selectCertificate",
      "(TRACE) EventProc() --> Parameter Value : {",
      R"(   "ID" : "1",)",
      R"(   "certID" : "",)",
      R"(   "extra" : {)",
      R"(      "list" : [)",
      "         {",
      R"(            "password" : "****")",
      "         }",
      "      ],",
      R"(      "password" : "****")",
      "   },",
      R"(   "password" : "****")",
      "}",
      "",
      "(TRACE) EventProc() -->in Function",
  };
  auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), want.size()) << text;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!want[i].empty() && want[i][0] == '(') {
      EXPECT_TRUE(std::regex_search(lines[i], out_prefix)) << lines[i];
      EXPECT_EQ(lines[i].substr(lines[i].find(") (") + 2), want[i]);
    } else {
      EXPECT_EQ(lines[i], want[i]);
    }
  }
  EXPECT_EQ(text.find(secret), std::string::npos);

  std::string file = read_text_file(path).substr(offset);
  EXPECT_EQ(file.find(secret), std::string::npos);
  auto own = own_file_lines(path, offset);
  ASSERT_EQ(own.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    if (!want[i].empty() && want[i][0] == '(') {
      EXPECT_TRUE(std::regex_search(own[i], file_prefix)) << own[i];
      EXPECT_EQ(own[i].substr(own[i].find(") (") + 2), want[i]);
    } else {
      EXPECT_EQ(own[i], want[i]);
    }
  }
}

TEST(Log, LevelsFilterMessages) {
  struct Case {
    int level;
    bool info;   // "load success" (INFO)
    bool trace;  // the command trace (TRACE)
    bool fatal;  // the unknown-name line (FATAL)
  };
  for (const Case& c : {Case{1, true, false, true}, Case{2, true, false, true},
                        Case{3, true, true, true}, Case{0, false, false, true},
                        Case{-1, false, false, true}, Case{-2, false, false, false}}) {
    SCOPED_TRACE(c.level);
    BridgeHost host(BRIDGE_STUB_SO);
    host.log_init(false, true, c.level);
    OutputCapture out(1);
    host.invoke(command("noSuchName", "{}"));
    std::string text = out.text();
    EXPECT_EQ(text.find("(INFO) load success MORVModuleVZ.so ") != std::string::npos, c.info);
    EXPECT_EQ(text.find("(TRACE) EventProc() --> Function Name : noSuchName") != std::string::npos,
              c.trace);
    EXPECT_EQ(text.find("(FATAL) EventProc() --> Failed to parse configuration(not define") !=
                  std::string::npos,
              c.fatal);
  }
}

TEST(Log, TheDailyFileIsReadableByItsOwnerOnly) {
  BridgeHost host(BRIDGE_STUB_SO);
  host.log_init(false, false, 3);
  OutputCapture quiet(1);
  host.invoke(command("getVersion", ""));
  struct stat st{};
  ASSERT_EQ(stat(daily_log_path(kStubBundle).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Log, AnOverlongParameterLineIsCut) {
  const std::string path = daily_log_path(kStubBundle);
  size_t offset = file_size(path);
  const std::string big(20000, 'x');
  BridgeHost host(BRIDGE_STUB_SO);
  host.invoke(command("getVersion", ""));
  StubCore stub(STUB_CORE_SO);
  ASSERT_TRUE(stub.loaded());
  stub.reset();
  host.log_init(false, false, 3);
  OutputCapture out(1);
  auto reply = host.invoke(command("selectStorage", R"({"mediaType":"HDD","extraValue":")" + big + "\"}"));
  std::string text = out.text();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(stub.last_call(), (std::vector<std::string>{"selectStorage", "HDD", big}));
  stub.reset();

  // The message keeps the first 10239 bytes: the log buffer less its NUL.
  const std::string full = "EventProc() --> Parameter Value : {\n   \"extraValue\" : \"" + big +
                           "\",\n   \"mediaType\" : \"HDD\"\n}\n";
  const std::string cut = full.substr(0, 10239);
  EXPECT_NE(text.find(") (TRACE) " + cut + "\n"), std::string::npos);
  EXPECT_EQ(text.find(cut + "x"), std::string::npos);
  std::string file = read_text_file(path).substr(offset);
  EXPECT_NE(file.find(") (TRACE) " + cut + "\n"), std::string::npos);
}

}  // namespace
}  // namespace bridge_test
