// Requests the JSON reader cannot hold whole, with the stand-in core open:
// the reader keeps the length of a string value in 32 bits and that of a
// member name in 30, so such a request would reach the core cut short.  It
// is refused with the parse-failure reply before anything of it is copied,
// and nothing reaches the core.  The requests are mapped texts (one small
// page set mapped again and again): gigabytes that cost nothing to read.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bridge_host.h"
#include "mapped_text.h"

namespace bridge_test {
namespace {

constexpr size_t kGrowthLimit = size_t{100} << 20;
constexpr size_t kBound = (size_t{1} << 31) - 1;  // the shortest request refused whole
constexpr size_t kWrapsToThree = (size_t{1} << 32) + 3;

// A request of |head|, |text| octets of |fill| and |tail|.
struct LongCase {
  const char* label;
  std::string head;
  char fill;
  size_t text;
  std::string tail;
};

// The start of a command |name| whose argument object begins with |args|.
std::string request_head(const std::string& name, const std::string& args) {
  return R"({"exfunc":{"fname":")" + name + R"(","args":[{)" + args;
}

TEST(RequestBound, RequestsTheReaderCannotHoldWholeNeverReachTheCore) {
  const std::string tail = R"("}]}})";
  const std::string base64 = request_head("encodeBase64Data", R"("sourceString":")");
  const LongCase cases[] = {
      // Cut to 32 bits, each text would be "aaa".
      {"base64 over 2^32 + 3", base64, 'a', kWrapsToThree, tail},
      {"hash over 2^32 + 3", request_head("generateHashValue", R"("digestAlg":"SHA256","srcData":")"), 'a',
       kWrapsToThree, tail},
      {"signature over 2^32 + 3",
       request_head("generateSignatureData",
                    R"("certType":"SignCert","algorithm":"SHA256","certID":"C","sourceString":")"),
       'a', kWrapsToThree, tail},
      // Cut, the password would be "secret".
      {"password followed by 2^32", request_head("selectCertificate", R"("ID":"1","certID":"","password":"secret)"),
       'a', size_t{1} << 32, tail},
      {"request of 2^31 - 1", base64, 'a', kBound - base64.size() - tail.size(), tail},
      // A member name of 2^30 + 12 octets would be read as its first 12,
      // "sourceString", and replace the value given before it.
      {"name cut to 30 bits", request_head("encodeBase64Data", R"("sourceString":"good","sourceString)"), 'x',
       size_t{1} << 30, R"(":"evil"}]}})"},
      // The same after a stray slash that takes a quote with it, which the
      // reader passes over in place of the comma.
      {"name after a stray slash", request_head("encodeBase64Data", R"("sourceString":"good" /**/ /""sourceString)"),
       'x', size_t{1} << 30, R"(":"evil"}]}})"},
  };
  BridgeHost host(BRIDGE_STUB_SO);
  ASSERT_EQ(host.invoke(command("getVersion", "")), R"({"version" : "1.1.1.2"})");
  StubCore stub(STUB_CORE_SO);
  ASSERT_TRUE(stub.loaded());
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.label);
    stub.reset();
    const morv_test::MappedText request(c.head, c.fill, c.head.size() + c.text + c.tail.size(), c.tail);
    ASSERT_TRUE(request.ok());
    morv_test::AnonymousMemoryPeak peak;
    char* reply = host.invoke_raw(request.c_str());
    const size_t growth = peak.growth();
    ASSERT_NE(reply, nullptr);
    EXPECT_STREQ(reply, kParseFailure.c_str());
    host.mem_free(reply);
    EXPECT_EQ(stub.call_count(), 0);
    // The bridge reads at most 2^31 - 1 octets of a request to measure it.
    EXPECT_LT(growth, kGrowthLimit + morv_test::read_cost(std::min(request.size(), kBound)));
  }
  // The same shapes with short texts reach the core whole: the refusals
  // above are the lengths' doing.
  stub.reset();
  const std::string mebibyte(size_t{1} << 20, 'a');
  EXPECT_EQ(host.invoke(request_head("encodeBase64Data", R"("sourceString":")") + mebibyte + tail),
            R"({"stub" : "encodeBase64Data","call" : "1"})");
  EXPECT_EQ(stub.last_call(), (std::vector<std::string>{"encodeBase64Data", mebibyte}));
  // A name of the longest length taken (the bound, 4,096 octets).
  const std::string longest_name(4096 - std::strlen("sourceStrinG"), 'x');
  EXPECT_EQ(host.invoke(request_head("encodeBase64Data", R"("sourceString":"good","sourceStrinG)") + longest_name +
                        "\":\"evil\"}]}}"),
            R"({"stub" : "encodeBase64Data","call" : "2"})");
  EXPECT_EQ(stub.last_call(), (std::vector<std::string>{"encodeBase64Data", "good"}));
  stub.reset();
}

// |count| copies of |item| joined by commas.
std::string repeated(const std::string& item, size_t count) {
  std::string out;
  out.reserve((item.size() + 1) * count);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += item;
  }
  return out;
}

// |depth| arrays, one inside the other, around |inside|.
std::string nested(size_t depth, const std::string& inside) {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

constexpr size_t kMiB = size_t{1} << 20;

// A request of any shape costs the bridge at most twice its length and
// 100 MB before it is answered, whether it is answered or refused: the
// shapes below took up to fifty times their length to read (tiny values,
// a long number, three times for a long member name) or to write to the
// log at level 3 (escapes, indentation).
TEST(RequestBound, WhatTheBridgeBuildsStaysWithinTwiceTheRequest) {
  const std::string version = R"({"version" : "1.1.1.2"})";
  auto get_version = [](const std::string& args) { return R"({"exfunc":{"fname":"getVersion","args":[)" + args + "]}}"; };
  // A parameter holding 990 arrays deep around 99,000 texts of 160 octets:
  // 16 MiB, each line of the log's text indented some 3,000 blanks.
  const std::string deep_texts =
      "{\"a\":" + nested(990, repeated('"' + std::string(160, 't') + '"', 99000)) + "}";
  struct Shape {
    const char* label;
    int level;  // of the log
    std::function<std::unique_ptr<morv_test::MappedText>()> request;
    std::string reply;
  };
  auto text = [](std::string request) {
    return [request] { return std::make_unique<morv_test::MappedText>(request, ' ', request.size(), ""); };
  };
  auto filled = [](std::string head, char fill, size_t length, std::string tail) {
    return [=] { return std::make_unique<morv_test::MappedText>(head, fill, length, tail); };
  };
  const Shape shapes[] = {
      {"tiny values: [0,0,...]", 0, text(get_version("{\"a\":[" + repeated("0", 8 * kMiB) + "]}")), kParseFailure},
      {"tiny values: [[],[],...]", 0, text(get_version("{\"a\":[" + repeated("[]", 16 * kMiB / 3) + "]}")),
       kParseFailure},
      {"tiny values: args of {},{},...", 0, text(get_version(repeated("{}", 16 * kMiB / 3))), kParseFailure},
      {"tiny values: nested deep", 0, text(get_version("{\"a\":" + nested(990, repeated("0", 8 * kMiB)) + "}")), kParseFailure},
      {"deep arrays around long texts", 0, text(get_version(deep_texts)), version},
      {"a member name of 512 MiB", 0,
       filled(R"({"exfunc":{"fname":"getVersion","args":[{")", 'n', 512 * kMiB, R"(":1}]}})"), kParseFailure},
      {"a number of 128 MiB", 0,
       filled(R"({"exfunc":{"fname":"getVersion","args":[{"n":1.)", '0', 128 * kMiB, "}]}}"), kParseFailure},
      {"log: 64 MiB of control octets", 3,
       filled(R"({"exfunc":{"fname":"generateHashValue","args":[{"digestAlg":"SHA256","srcData":")", '\x01',
              64 * kMiB, R"("}]}})"),
       R"({"stub" : "generateHashValue","call" : "1"})"},
      {"log: deep arrays around long texts", 3, text(get_version(deep_texts)), version},
  };
  BridgeHost host(BRIDGE_STUB_SO);
  ASSERT_EQ(host.invoke(command("getVersion", "")), version);
  StubCore stub(STUB_CORE_SO);
  ASSERT_TRUE(stub.loaded());
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.label);
    stub.reset();
    const auto request = shape.request();
    ASSERT_TRUE(request->ok());
    host.log_init(false, false, shape.level);
    OutputCapture log(1);
    // Memory freed by the rows before is handed back first, so that no row
    // is measured against pages the heap already holds.
    malloc_trim(0);
    morv_test::AnonymousMemoryPeak peak;
    char* reply = host.invoke_raw(request->c_str());
    const size_t growth = peak.growth();
    host.log_init(false, false, 0);
    log.text();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply, shape.reply);
    host.mem_free(reply);
    EXPECT_LE(growth, 2 * request->size() + (size_t{100} << 20) + morv_test::read_cost(request->size()))
        << request->size() << " octets";
  }
  stub.reset();
}

}  // namespace
}  // namespace bridge_test
