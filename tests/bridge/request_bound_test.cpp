// Requests the JSON reader cannot hold whole, with the stand-in core open:
// the reader keeps the length of a string value in 32 bits and that of a
// member name in 30, so such a request would reach the core cut short.  It
// is refused with the parse-failure reply before anything of it is copied,
// and nothing reaches the core.  The requests are mapped texts (one small
// page set mapped again and again): gigabytes that cost nothing to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
  EXPECT_EQ(host.invoke(request_head("encodeBase64Data", R"("sourceString":"good","sourceStrinG)") + mebibyte + "\":\"evil\"}]}}"),
            R"({"stub" : "encodeBase64Data","call" : "2"})");
  EXPECT_EQ(stub.last_call(), (std::vector<std::string>{"encodeBase64Data", "good"}));
  stub.reset();
}

}  // namespace
}  // namespace bridge_test
