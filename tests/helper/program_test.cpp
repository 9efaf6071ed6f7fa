// The built program's forms that need no display, and the window form with
// no display at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "child.h"

namespace {

using helper_test::Child;
using helper_test::ChildOptions;

TEST(Program, NoArgumentPrintsTheLoginNameOrNothing) {
  // The child has the same login record as this process.
  const char* login = getlogin();
  Child child({HELPER_EXE});
  ASSERT_EQ(child.wait(10000), 0);
  EXPECT_EQ(child.out(), login ? std::string(login) : std::string());
  EXPECT_EQ(child.err(), "");
}

TEST(Program, WithoutAControllingTerminalPrintsNothingOrTheRecordedName) {
  ChildOptions options;
  options.new_session = true;
  const char* login = getlogin();
  Child child({HELPER_EXE}, options);
  ASSERT_EQ(child.wait(10000), 0);
  std::string out = child.out();
  EXPECT_EQ(out, login ? std::string(login) : std::string());
  EXPECT_EQ(out.find('\n'), std::string::npos);
}

TEST(Program, TwoOrMoreArgumentsDoNothing) {
  for (auto args : {std::vector<std::string>{HELPER_EXE, "a", "b"},
                    std::vector<std::string>{HELPER_EXE, "1", "2", "3"}}) {
    Child child(args);
    EXPECT_EQ(child.wait(10000), 0);
    EXPECT_EQ(child.out(), "");
    EXPECT_EQ(child.err(), "");
  }
}

TEST(Program, WindowFormWithoutADisplayEndsWithZeroAndOneLine) {
  ChildOptions options;
  options.without_display = true;
  Child child({HELPER_EXE, "ask"}, options);
  ASSERT_EQ(child.wait(10000), 0);
  EXPECT_EQ(child.out(), "");
  std::string err = child.err();
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
}

}  // namespace
