// The command-line logic without a display: the form chosen by the number
// of arguments, what each form writes, and the exit status it answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

using helper::Form;

TEST(CommandLine, FormByArgumentCount) {
  struct Case {
    int argc;
    Form form;
  };
  for (const Case& c : {Case{1, Form::kLoginName}, Case{2, Form::kWindow}, Case{3, Form::kNothing},
                        Case{4, Form::kNothing}, Case{12, Form::kNothing}}) {
    EXPECT_EQ(helper::form_for(c.argc), c.form) << c.argc;
  }
}

// Fakes of the system hooks, recording what the command line asked of them.
const char* g_login = nullptr;
int g_login_calls = 0;
int g_window_calls = 0;
int g_window_status = 0;
std::vector<std::string> g_window_args;

const char* fake_login() {
  ++g_login_calls;
  return g_login;
}

int fake_window(int argc, char** argv) {
  ++g_window_calls;
  g_window_args.assign(argv, argv + argc);
  return g_window_status;
}

struct Outcome {
  int status;
  std::string out;
};

Outcome run(std::vector<std::string> args) {
  g_login_calls = g_window_calls = 0;
  g_window_args.clear();
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::FILE* out = std::tmpfile();
  int status = helper::run_command_line(static_cast<int>(args.size()), argv.data(),
                                        {&fake_login, &fake_window, out});
  std::string text;
  std::rewind(out);
  for (int ch; (ch = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(ch));
  std::fclose(out);
  return {status, text};
}

TEST(CommandLine, NoArgumentPrintsTheLoginNameWithoutALineEnd) {
  g_login = "alice";
  Outcome o = run({"vzClientAttach"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "alice");
  EXPECT_EQ(g_login_calls, 1);
  EXPECT_EQ(g_window_calls, 0);
}

TEST(CommandLine, NoLoginNamePrintsNothing) {
  g_login = nullptr;
  Outcome o = run({"vzClientAttach"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(g_login_calls, 1);
}

TEST(CommandLine, OneArgumentRunsTheWindowAndAnswersItsStatus) {
  g_login = "alice";
  for (int status : {1, 0}) {
    g_window_status = status;
    Outcome o = run({"vzClientAttach", "--anything at all"});
    EXPECT_EQ(o.status, status);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(g_window_calls, 1);
    EXPECT_EQ(g_login_calls, 0);
    EXPECT_EQ(g_window_args, (std::vector<std::string>{"vzClientAttach", "--anything at all"}));
  }
}

TEST(CommandLine, MoreArgumentsDoNothing) {
  g_login = "alice";
  g_window_status = 1;
  for (auto args : {std::vector<std::string>{"vzClientAttach", "a", "b"},
                    std::vector<std::string>{"vzClientAttach", "ok", "ok", "ok"}}) {
    Outcome o = run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(g_window_calls, 0);
    EXPECT_EQ(g_login_calls, 0);
  }
}

}  // namespace
