// The module object from inside: reply copies (Strdup), releasing the
// libraries and the load-failure copies more than once, and the reply
// wrapper JsonDataBuilding, which no command reaches.  The bundle folder of
// this program holds no core.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "vzModule.h"

namespace {

TEST(Strdup, CopiesWithTheSystemAllocator) {
  struct Case {
    const char* text;
    int length;
    const char* copy;  // null: no copy
  };
  for (const Case& c : {Case{nullptr, 0, nullptr}, Case{nullptr, 5, nullptr}, Case{"", 0, nullptr},
                        Case{"", -3, nullptr}, Case{"abc", 0, "abc"}, Case{"abc", -1, "abc"},
                        Case{"abc", 2, "ab"}, Case{"abc", 3, "abc"}}) {
    char* copy = Strdup(c.text, c.length);
    if (c.copy == nullptr) {
      EXPECT_EQ(copy, nullptr);
    } else {
      ASSERT_NE(copy, nullptr);
      EXPECT_STREQ(copy, c.copy);
      EXPECT_NE(copy, c.text);
    }
    std::free(copy);
  }
}

TEST(Module, ReleasingTwiceFreesNothingTwice) {
  // Under ASan a second free of a load-failure copy would be reported.
  auto* module = new vzModule();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(module->Load());
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  module->FreeLibraryEx();
  module->FreeLibraryEx();
  delete module;
  // A module that was never released frees its copies once, when destroyed.
  delete new vzModule();
}

TEST(Module, HandlersWithoutTheCoreAnswerTheLoadFailure) {
  vzModule module;
  Json::Value parameter;
  parameter["sourceString"] = "abc";
  char* reply = module.EncodeBase64Data(&parameter, nullptr);
  ASSERT_NE(reply, nullptr);
  EXPECT_STREQ(reply,
               R"({"ERROR_CODE" : "00000000","ERROR_MESSAGE" : "VZModule - Get a handle to the DLL module.., Fail."})");
  std::free(reply);
  // After the release there is no load-failure copy left to copy from.
  module.FreeLibraryEx();
  EXPECT_EQ(module.EncodeBase64Data(&parameter, nullptr), nullptr);
}

TEST(JsonDataBuilding, WrapsTheReply) {
  vzModule module;
  char* reply = Strdup(R"({"a" : "b"})", 0);
  char* wrapped = module.JsonDataBuilding(reply);  // frees |reply|
  ASSERT_NE(wrapped, nullptr);
  EXPECT_STREQ(wrapped, "{\n   \"reply\" : {\n      \"a\" : \"b\"\n   },\n   \"status\" : \"0\"\n}\n");
  std::free(wrapped);
  EXPECT_STREQ(module.JsonDataBuilding(nullptr),
               R"({"status":"0", "reply" : {"ERROR_CODE":"500", "ERROR_MESSAGE" : "Internal Server Error, The server encountered an unexpected condition which prevented it from fulfilling the request."}})");
}

}  // namespace

namespace {

Json::Value command_tree() {
  Json::Value tree;
  tree["ID"] = "1";
  tree["password"] = "secret-1";
  tree["nested"]["password"] = "secret-2";
  tree["nested"]["list"][0]["password"] = "secret-3";
  tree["nested"]["list"][1] = "password";
  tree["passwords"] = "not-a-password-member";
  return tree;
}

// Every text of the tree is zeroed in place, whatever its member name or
// depth, in objects and arrays; what is no text is left as it is.
TEST(Passwords, WipeZeroesEveryTextInPlace) {
  Json::Value tree = command_tree();
  tree["Password"] = "secret-4";
  tree["list"][0][0] = "secret-5";
  tree["list"][1] = 1234;
  tree["list"][2] = true;
  bridge::detail::wipe_strings(tree);
  const std::pair<const Json::Value*, std::size_t> texts[] = {
      {&tree["ID"], 1},
      {&tree["password"], 8},
      {&tree["Password"], 8},
      {&tree["nested"]["password"], 8},
      {&tree["nested"]["list"][0]["password"], 8},
      {&tree["nested"]["list"][1], 8},
      {&tree["passwords"], 21},
      {&tree["list"][0][0], 8},
  };
  for (const auto& [value, length] : texts) EXPECT_EQ(value->asString(), std::string(length, '\0'));
  EXPECT_EQ(tree["list"][1].asInt(), 1234);
  EXPECT_TRUE(tree["list"][2].asBool());
}

}  // namespace
