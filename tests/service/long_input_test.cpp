// The core's commands, called by name in the opened core library as a host
// calls them, with texts longer than a toolkit buffer holds (its length is a
// signed 32-bit number: at most 2^31 - 1 octets).  Each answers its failure
// (null), never a result over a part of the text nor an empty success.
// Labelled slow: the texts take gigabytes.  The core reads the fixture store
// the build lays out in its home folder; u01's certificate is selected first,
// so the commands that need one do not fail for want of it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge_host.h"
#include "fixtures.h"
#include "mapped_text.h"
#include "process.h"
#include "temp_dir.h"

namespace {

namespace fx = morv_test::fixtures;

constexpr size_t kLargest = INT32_MAX;                   // the longest text a toolkit buffer holds
constexpr size_t kJustOver = (size_t{1} << 31) + 1;     // past it
constexpr size_t kWrapsToThree = (size_t{1} << 32) + 3;  // 3 when cut to 32 bits

using Command2 = char* (*)(const char*, const char*);
using Command3 = char* (*)(const char*, const char*, const char*);
using Command4 = char* (*)(const char*, const char*, const char*, const char*);

// A text of 'a's, cut to a shorter length for one call by a NUL that is put
// back afterwards: one copy of the gigabytes serves every length.
class LongText {
 public:
  explicit LongText(size_t length) : m_text(length, 'a') {}
  class Cut {
   public:
    Cut(std::string& text, size_t length) : m_text(text), m_length(length) {
      if (m_length < m_text.size()) m_text[m_length] = '\0';
    }
    Cut(const Cut&) = delete;
    Cut& operator=(const Cut&) = delete;
    ~Cut() {
      if (m_length < m_text.size()) m_text[m_length] = 'a';
    }
    const char* text() const { return m_text.c_str(); }

   private:
    std::string& m_text;
    size_t m_length;
  };
  Cut cut(size_t length) { return Cut(m_text, length); }

 private:
  std::string m_text;
};

// SHA-256 of |length| 'a's in Base64, by Python's hashlib, fed in pieces.
std::string sha256OfAs(size_t length) {
  return morv_test::python3(
      "import base64,hashlib,sys\n"
      "n=int(sys.argv[1]);h=hashlib.sha256();piece=b'a'*(1<<26)\n"
      "for _ in range(n>>26): h.update(piece)\n"
      "h.update(b'a'*(n&((1<<26)-1)))\n"
      "sys.stdout.write(base64.b64encode(h.digest()).decode())\n",
      {std::to_string(length)});
}

// The first 200 characters of a reply, for a failure's message.
std::string head(const char* reply) { return reply == nullptr ? "(null)" : std::string(reply, strnlen(reply, 200)); }

Json::Value parsed(const char* reply) {
  Json::Value value;
  Json::Reader reader;
  EXPECT_TRUE(reply != nullptr && reader.parse(reply, value)) << head(reply);
  return value;
}

class LongInputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_core = dlopen(MORV_CORE_SO, RTLD_NOW | RTLD_LOCAL);
    if (s_core == nullptr) return;
    // u01's entry of the home store, found by its subject, is selected.
    auto selectStorage = command<Command2>("selectStorage");
    auto selectCertificate = command<Command3>("selectCertificate");
    if (selectStorage == nullptr || selectCertificate == nullptr) return;
    Json::Value list = parsed(selectStorage("HDD", "NULL"));
    const fx::Certificate& u01 = fx::certificate("u01");
    for (const std::string& key : list.getMemberNames())
      if (list[key].isObject() && list[key]["userDN"].asString() == u01.subject) s_position = key;
    if (s_position.empty()) return;
    Json::Value selected = parsed(selectCertificate(s_position.c_str(), u01.password.c_str(), ""));
    if (selected["selectCertificate"].asString() == "true") s_certId = selected["certID"].asString();
  }

  template <class F>
  static F command(const char* name) {
    return s_core == nullptr ? nullptr : reinterpret_cast<F>(dlsym(s_core, name));
  }

  void SetUp() override {
    ASSERT_NE(s_core, nullptr) << dlerror();
    ASSERT_FALSE(s_certId.empty()) << "u01 was not selected";
  }

  static void* s_core;
  static std::string s_position;  // of u01 in the home store's list
  static std::string s_certId;
};

void* LongInputs::s_core = nullptr;
std::string LongInputs::s_position;
std::string LongInputs::s_certId;

// Every command that reads its arguments, with the long text in one of
// them: a value that fits there gets a reply (the commands work, and the
// null below is the length's doing), the long texts none.
TEST_F(LongInputs, EveryCommandRefusesATextTooLongForAToolkitBuffer) {
  auto selectStorage = command<Command2>("selectStorage");
  auto selectCertificate = command<Command3>("selectCertificate");
  auto viewCertificate = command<Command3>("viewCertInfomationWithVID");
  auto encodeBase64Data = command<char* (*)(const char*)>("encodeBase64Data");
  auto generateHashValue = command<Command2>("generateHashValue");
  auto generateSignatureData = command<Command4>("generateSignatureData");
  auto generatePKCS7SignedData = command<Command3>("generatePKCS7SignedData");
  auto symmetricEncryptData = command<Command3>("symmetricEncryptData");
  auto getSymmetricKeyIV = command<Command3>("getSymmetricKeyIV");
  const char* id = s_certId.c_str();
  const std::vector<unsigned char> serverDer = morv_test::read_file(fx::certificate("server").der);
  const std::string serverCertificate = morv_test::python3(
      "import base64,sys;sys.stdout.write(base64.b64encode(sys.stdin.buffer.read()).decode())", {},
      std::string(serverDer.begin(), serverDer.end()));

  struct Case {
    const char* name;
    std::string fits;  // a value of the argument that gets a reply
    std::function<char*(const char*)> call;
  };
  const std::vector<Case> cases = {
      // An unknown media type gets the "error" reply.
      {"selectStorage", "aaa", [&](const char* t) { return selectStorage(t, "NULL"); }},
      {"encodeBase64Data", "aaa", [&](const char* t) { return encodeBase64Data(t); }},
      {"generateHashValue", "aaa", [&](const char* t) { return generateHashValue("SHA256", t); }},
      {"generateSignatureData", "aaa",
       [&](const char* t) { return generateSignatureData("SignCert", t, "SHA256", id); }},
      {"generatePKCS7SignedData", "aaa", [&](const char* t) { return generatePKCS7SignedData("SignCert", t, id); }},
      {"symmetricEncryptData", "aaa",
       [&](const char* t) { return symmetricEncryptData("SEED/CBC/PADDING", "long", t); }},
      // A certificate type other than "EncryptCert" gets the signing
      // certificate's details.
      {"viewCertInfomationWithVID", "aaa", [&](const char* t) { return viewCertificate(t, id, "0"); }},
      // The key "long" was made by symmetricEncryptData above.
      {"getSymmetricKeyIV", serverCertificate, [&](const char* t) { return getSymmetricKeyIV(t, "V15", "long"); }},
      // A selection drops the list: each is made from a new one.
      {"selectCertificate", fx::certificate("u01").password,
       [&](const char* t) {
         selectStorage("HDD", "NULL");
         return selectCertificate(s_position.c_str(), t, "");
       }},
  };
  LongText text(kWrapsToThree);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.call != nullptr);
    for (size_t length : {kJustOver, kWrapsToThree}) {
      SCOPED_TRACE(length);
      auto cut = text.cut(length);
      char* reply = c.call(cut.text());
      EXPECT_EQ(reply, nullptr) << head(reply);
    }
    EXPECT_NE(c.call(c.fits.c_str()), nullptr);
  }
}

// At the bound itself the text is read whole: the digest of 2^31 - 1 octets
// is SHA-256's, not that of a part of them.
TEST_F(LongInputs, DigestOfTheLongestTextIsOfAllOfIt) {
  auto generateHashValue = command<Command2>("generateHashValue");
  ASSERT_NE(generateHashValue, nullptr);
  std::string expected = sha256OfAs(kLargest);
  const std::string text(kLargest, 'a');
  Json::Value reply = parsed(generateHashValue("SHA256", text.c_str()));
  EXPECT_EQ(reply["generateHashValue"].asString(), expected);
}

// Texts that fit, whose Base64 does not: encodeBase64Data's reply and the
// text symmetricEncryptData hands the cipher would be longer than the bound.
TEST_F(LongInputs, Base64TooLongForABufferIsRefused) {
  auto encodeBase64Data = command<char* (*)(const char*)>("encodeBase64Data");
  auto symmetricEncryptData = command<Command3>("symmetricEncryptData");
  ASSERT_NE(encodeBase64Data, nullptr);
  ASSERT_NE(symmetricEncryptData, nullptr);
  // The fewest octets whose Base64 (2^31 characters) is past the bound.
  const std::string text(1610612734, 'a');
  EXPECT_EQ(encodeBase64Data(text.c_str()), nullptr);
  EXPECT_EQ(symmetricEncryptData("SEED/CBC/PADDING", "base64", text.c_str()), nullptr);
  // The same commands over a text of three octets answer.
  EXPECT_NE(encodeBase64Data("aaa"), nullptr);
  EXPECT_NE(symmetricEncryptData("SEED/CBC/PADDING", "base64", "aaa"), nullptr);
}

// Through the bridge, the longest request its JSON reader holds whole (one
// octet under 2^31 - 1) is read whole: the digest is of every octet of the
// text.  The request is mapped; the reader and the core copy it, gigabytes
// each, hence the label.
TEST(LongRequests, TheLongestRequestIsReadWhole) {
  const std::string start = R"({"exfunc":{"fname":"generateHashValue","args":[{"digestAlg":"SHA256","srcData":")";
  const std::string end = R"("}]}})";
  const size_t length = kLargest - 1;
  const size_t text = length - start.size() - end.size();
  const morv_test::MappedText request(start, 'a', length, end);
  ASSERT_TRUE(request.ok());
  const std::string expected = sha256OfAs(text);
  bridge_test::BridgeHost host(BRIDGE_REAL_SO);
  bridge_test::OutputCapture quiet(1);
  const std::optional<std::string> reply = host.invoke(request.c_str());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(parsed(reply->c_str())["generateHashValue"].asString(), expected) << head(reply->c_str());
}

}  // namespace
