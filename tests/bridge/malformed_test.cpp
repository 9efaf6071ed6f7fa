// Command texts of every malformed shape, with the core open: each gets one
// of the bridge's error replies (or, where jsoncpp reads it, the reply of
// what it reads), never a crash.  Run under ASan in the sanitizer build.
#include <gtest/gtest.h>

#include <string>

#include "bridge_host.h"

namespace bridge_test {
namespace {

struct MalformedCase {
  const char* label;
  std::string request;
  std::string reply;
};

const std::string kVersion = R"({"version" : "1.1.1.2"})";

std::string nested(int depth, const std::string& inner) {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

const MalformedCase kCases[] = {
    // Texts that do not parse.
    {"empty", "", kParseFailure},
    {"blank", " \t\n ", kParseFailure},
    {"open_brace", "{", kParseFailure},
    {"close_brace", "}", kParseFailure},
    {"open_bracket", "[", kParseFailure},
    {"truncated_member", R"({"exfunc":)", kParseFailure},
    {"truncated_string", R"({"exfunc":{"fname":"getVer)", kParseFailure},
    {"truncated_object", R"({"exfunc":{"fname":"getVersion")", kParseFailure},
    {"bare_word", "getVersion", kParseFailure},
    {"single_quotes", "{'exfunc':{'fname':'getVersion'}}", kParseFailure},
    {"unquoted_key", R"({exfunc:{"fname":"getVersion"}})", kParseFailure},
    {"missing_colon", R"({"exfunc" {"fname":"getVersion"}})", kParseFailure},
    {"bad_escape", R"({"exfunc":{"fname":"get\qVersion"}})", kParseFailure},
    {"lone_surrogate", R"({"exfunc":{"fname":"\ud800"}})", kParseFailure},
    {"short_unicode_escape", R"({"exfunc":{"fname":"\u12"}})", kParseFailure},
    {"trailing_comma", R"({"exfunc":{"fname":"getVersion",}})", kParseFailure},
    {"nested_too_deep", nested(100000, ""), kParseFailure},
    {"nested_objects_too_deep",
     [] {
       std::string s;
       for (int i = 0; i < 50000; ++i) s += R"({"a":)";
       return s;
     }(),
     kParseFailure},
    // Texts that parse but are no command object.
    {"root_array", R"([{"exfunc":{"fname":"getVersion"}}])", kParseFailure},
    {"root_string", R"("getVersion")", kParseFailure},
    {"root_number", "42", kParseFailure},
    {"root_true", "true", kParseFailure},
    {"exfunc_array", R"({"exfunc":[{"fname":"getVersion"}]})", kParseFailure},
    {"exfunc_string", R"({"exfunc":"getVersion"})", kParseFailure},
    {"exfunc_number", R"({"exfunc":1})", kParseFailure},
    {"exfunc_false", R"({"exfunc":false})", kParseFailure},
    // Commands without a usable name.
    {"root_null", "null", kNotFound},
    {"root_empty_object", "{}", kNotFound},
    {"exfunc_null", R"({"exfunc":null})", kNotFound},
    {"exfunc_empty", R"({"exfunc":{}})", kNotFound},
    {"fname_null", R"({"exfunc":{"fname":null}})", kNotFound},
    {"fname_array", R"({"exfunc":{"fname":["getVersion"]}})", kNotFound},
    {"fname_object", R"({"exfunc":{"fname":{"getVersion":1}}})", kNotFound},
    {"fname_with_nul", R"({"exfunc":{"fname":"getVersion\u0000x"}})", kNotFound},
    // Names that read as texts the table does not hold.
    {"fname_number", R"({"exfunc":{"fname":42}})", kNotDefine},
    {"fname_true", R"({"exfunc":{"fname":true}})", kNotDefine},
    {"number_out_of_range", R"({"exfunc":{"fname":1e400}})", kParseFailure},
    {"fname_invalid_utf8", "{\"exfunc\":{\"fname\":\"get\xff\xfeVersion\"}}", kNotDefine},
    // Arguments of another shape.
    {"args_object", R"({"exfunc":{"fname":"getVersion","args":{"a":"b"}}})", kNotFound},
    {"args_string", R"({"exfunc":{"fname":"getVersion","args":"x"}})", kNotFound},
    {"args_number", R"({"exfunc":{"fname":"selectStorage","args":3}})", kNotFound},
    {"args_first_string", R"({"exfunc":{"fname":"getVersion","args":["x"]}})", kNotFound},
    {"args_first_array", R"({"exfunc":{"fname":"selectStorage","args":[["HDD"]]}})", kNotFound},
    {"argument_array", R"({"exfunc":{"fname":"selectStorage","args":[{"mediaType":["HDD"]}]}})",
     kNotFound},
    {"argument_object",
     R"({"exfunc":{"fname":"encodeBase64Data","args":[{"sourceString":{"a":"b"}}]}})", kNotFound},
    {"argument_with_nul",
     R"({"exfunc":{"fname":"encodeBase64Data","args":[{"sourceString":"ab\u0000cd"}]}})",
     kNotFound},
    // Shapes that read as a command.
    {"args_null", R"({"exfunc":{"fname":"getVersion","args":null}})", kVersion},
    {"args_first_null", R"({"exfunc":{"fname":"getVersion","args":[null]}})", kVersion},
    {"comments", "/* c */ {\"exfunc\":{\"fname\":\"getVersion\"}} // end", kVersion},
    {"duplicate_member_last_wins", R"({"exfunc":{"fname":"nope","fname":"getVersion"}})",
     kVersion},
    // The reader stops after the first value: what follows is not read.
    {"text_after_the_value", R"({"exfunc":{"fname":"getVersion"}} xyz)", kVersion},
    {"unterminated_comment_after_the_value", R"({"exfunc":{"fname":"getVersion"}} /* )", kVersion},
    {"deep_but_readable_argument",
     R"({"exfunc":{"fname":"getVersion","args":[{"x":)" + nested(500, "1") + "}]}}", kVersion},
    {"argument_ignored_when_unused",
     R"({"exfunc":{"fname":"getVersion","args":[{"mediaType":{"a":[1]}}]}})", kVersion},
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, AnswersTheErrorReply) {
  const MalformedCase& c = GetParam();
  BridgeHost host(BRIDGE_STUB_SO);
  // Every message written, so the trace of odd parameters runs too.
  host.log_init(false, false, 3);
  OutputCapture quiet(1);
  EXPECT_EQ(host.invoke(command("getVersion", "")), kVersion);
  EXPECT_EQ(host.invoke(c.request), c.reply);
  // The bridge still answers afterwards.
  EXPECT_EQ(host.invoke(command("GETVERSION", "")), kVersion);
}

INSTANTIATE_TEST_SUITE_P(Requests, Malformed, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Malformed, AMegabyteArgumentIsPassedWhole) {
  BridgeHost host(BRIDGE_STUB_SO);
  host.log_init(false, false, 3);
  OutputCapture quiet(1);
  host.invoke(command("getVersion", ""));
  StubCore stub(STUB_CORE_SO);
  ASSERT_TRUE(stub.loaded());
  stub.reset();
  const std::string big(1 << 20, 'q');
  EXPECT_EQ(host.invoke(command("encodeBase64Data", R"({"sourceString":")" + big + "\"}")),
            R"({"stub" : "encodeBase64Data","call" : "1"})");
  ASSERT_EQ(stub.call_count(), 1);
  EXPECT_EQ(stub.last_call().at(1), big);
  stub.reset();
}

}  // namespace
}  // namespace bridge_test
