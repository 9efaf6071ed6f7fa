// Commands through Invoker with the stand-in core open: the dispatch table
// (every name, case variants, unknown names), the argument reading, the
// defaults and the required-argument replies, the texts that reach the core,
// and the reply copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_host.h"

namespace bridge_test {
namespace {

using Call = std::vector<std::string>;

struct DispatchCase {
  const char* label;
  std::string request;
  std::string reply;  // "" stands for the stub's canned reply to the first call
  Call core_call;     // what reached the core; empty: nothing did
};

std::string stub_reply(const std::string& name) {
  return R"({"stub" : ")" + name + R"(","call" : "1"})";
}

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.label; }

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, AnswersAndCallsTheCoreAsTheTableSays) {
  const DispatchCase& c = GetParam();
  BridgeHost host(BRIDGE_STUB_SO);
  // The first command opens the stub core; reset what earlier hosts in this
  // process left in it.
  ASSERT_EQ(host.invoke(command("getVersion", "")), R"({"version" : "1.1.1.2"})");
  StubCore stub(STUB_CORE_SO);
  ASSERT_TRUE(stub.loaded());
  stub.reset();

  auto reply = host.invoke(c.request);
  ASSERT_TRUE(reply.has_value());
  if (c.core_call.empty()) {
    EXPECT_EQ(*reply, c.reply);
    EXPECT_EQ(stub.call_count(), 0);
  } else {
    EXPECT_EQ(*reply, stub_reply(c.core_call[0]));
    ASSERT_EQ(stub.call_count(), 1);
    EXPECT_EQ(stub.last_call(), c.core_call);
  }
}

const std::string kVersion = R"({"version" : "1.1.1.2"})";
const std::string kSetCommonInfo = R"({"setCommonInfo" : "true"})";

const DispatchCase kCases[] = {
    // Fixed replies, and the names matched without regard to case.
    {"getVersion", command("getVersion", "{}"), kVersion, {}},
    {"GETVERSION", command("GETVERSION", "{}"), kVersion, {}},
    {"getversion_no_args", command("getversion", ""), kVersion, {}},
    {"getVersionIssue", command("getVersionIssue", "{}"), R"({"version" : "1100"})", {}},
    {"GetVersionISSUE", command("GetVersionISSUE", ""), R"({"version" : "1100"})", {}},
    {"setEnvironment", command("setEnvironment", R"({"a":"b"})"), R"({"setEnvironment" : "true"})", {}},
    {"setCommonInfo", command("setCommonInfo", "{}"), kSetCommonInfo, {}},
    {"setCommonInfoIssue", command("setCommonInfoIssue", "{}"), kSetCommonInfo, {}},
    // The issuance side has no library: the load-failure reply with the core open.
    {"selectStorageIssue", command("selectStorageIssue", R"({"mediaType":"HDD"})"), kLoadFailure, {}},
    {"selectCertificateIssue", command("selectCertificateIssue", "{}"), kLoadFailure, {}},
    {"issueCert", command("issueCert", R"({"x":"y"})"), kLoadFailure, {}},
    {"reIssueCert", command("reIssueCert", ""), kLoadFailure, {}},
    {"updateCert", command("updateCert", "{}"), kLoadFailure, {}},
    {"revokeCert", command("REVOKECERT", "{}"), kLoadFailure, {}},
    // Names not in the table.
    {"unknown", command("deleteCert", "{}"), kNotDefine, {}},
    {"prefix_of_a_name", command("getVersio", "{}"), kNotDefine, {}},
    {"name_with_suffix", command("getVersionX", "{}"), kNotDefine, {}},
    {"name_with_space", command("selectStorage ", "{}"), kNotDefine, {}},
    {"core_name_not_in_table", command("viewCertInformation", "{}"), kNotDefine, {}},
    {"empty_name", command("", "{}"), kNotFound, {}},
    {"no_fname", R"({"exfunc":{"args":[{}]}})", kNotFound, {}},
    {"no_exfunc", R"({"fname":"getVersion"})", kNotFound, {}},
    // selectStorage: two texts, both optional.
    {"selectStorage", command("selectStorage", R"({"mediaType":"HDD","extraValue":"x"})"), "",
     {"selectStorage", "HDD", "x"}},
    {"selectStorage_no_args", command("selectStorage", ""), "", {"selectStorage", "", ""}},
    {"selectStorage_empty_array", R"({"exfunc":{"fname":"selectStorage","args":[]}})", "",
     {"selectStorage", "", ""}},
    {"SelectStorage_case", command("SELECTstorage", R"({"mediaType":"USB"})"), "",
     {"selectStorage", "USB", ""}},
    {"selectStorage_first_element_only",
     R"({"exfunc":{"fname":"selectStorage","args":[{"mediaType":"USB"},{"mediaType":"HDD","extraValue":"e"}]}})",
     "", {"selectStorage", "USB", ""}},
    {"selectStorage_text_forms", command("selectStorage", R"({"mediaType":true,"extraValue":12})"),
     "", {"selectStorage", "true", "12"}},
    {"selectStorage_null_value", command("selectStorage", R"({"mediaType":null})"), "",
     {"selectStorage", "", ""}},
    // selectCertificate: three texts, none required.
    {"selectCertificate",
     command("selectCertificate", R"({"ID":"2","password":"pw 1","certID":"c"})"), "",
     {"selectCertificate", "2", "pw 1", "c"}},
    {"selectCertificate_empty", command("selectCertificate", "{}"), "",
     {"selectCertificate", "", "", ""}},
    // Both spellings reach the one core command; certType defaults to "signCert".
    {"viewCertInformationWithVID", command("viewCertInformationWithVID", R"({"certID":"C1"})"), "",
     {"viewCertInfomationWithVID", "signCert", "C1", ""}},
    {"viewCertInfomationWithVID",
     command("viewCertInfomationWithVID", R"({"certType":"kmCert","certID":"C1","isViewVID":"true"})"),
     "", {"viewCertInfomationWithVID", "kmCert", "C1", "true"}},
    {"viewCertInformationWithVID_empty_certType",
     command("VIEWCERTINFORMATIONWITHVID", R"({"certType":"","certID":"C2"})"), "",
     {"viewCertInfomationWithVID", "signCert", "C2", ""}},
    {"viewCertInformationWithVID_no_certID", command("viewCertInformationWithVID", "{}"),
     empty_argument("[ViewCertInformationWithVID] certID is empty."), {}},
    {"viewCertInfomationWithVID_no_args", command("viewCertInfomationWithVID", ""),
     empty_argument("[ViewCertInformationWithVID] certID is empty."), {}},
    // encodeBase64Data.
    {"encodeBase64Data", command("encodeBase64Data", R"({"sourceString":"abc"})"), "",
     {"encodeBase64Data", "abc"}},
    {"encodeBase64Data_empty", command("encodeBase64Data", R"({"sourceString":""})"),
     empty_argument("[EncodeBase64Data] sourceString is empty."), {}},
    // generateHashValue: digestAlg is tested before srcData.
    {"generateHashValue", command("generateHashValue", R"({"digestAlg":"SHA256","srcData":"d"})"),
     "", {"generateHashValue", "SHA256", "d"}},
    {"generateHashValue_no_args", command("generateHashValue", ""),
     empty_argument("[GenerateHashValue] digestAlg is empty."), {}},
    {"generateHashValue_no_srcData", command("generateHashValue", R"({"digestAlg":"SHA1"})"),
     empty_argument("[GenerateHashValue] srcData is empty."), {}},
    // generateSignatureData: four required texts, tested in order.
    {"generateSignatureData",
     command("generateSignatureData",
             R"({"certType":"signCert","sourceString":"s","algorithm":"SHA256","certID":"C"})"),
     "", {"generateSignatureData", "signCert", "s", "SHA256", "C"}},
    {"generateSignatureData_none", command("generateSignatureData", "{}"),
     empty_argument("[GenerateSignatureData] certType is empty."), {}},
    {"generateSignatureData_no_source",
     command("generateSignatureData", R"({"certType":"signCert","algorithm":"SHA256"})"),
     empty_argument("[GenerateSignatureData] sourceString is empty."), {}},
    {"generateSignatureData_no_algorithm",
     command("generateSignatureData", R"({"certType":"t","sourceString":"s","certID":"C"})"),
     empty_argument("[GenerateSignatureData] algorithm is empty."), {}},
    {"generateSignatureData_no_certID",
     command("generateSignatureData", R"({"certType":"t","sourceString":"s","algorithm":"a"})"),
     empty_argument("[GenerateSignatureData] certID is empty."), {}},
    // symmetricEncryptData: nothing required.
    {"symmetricEncryptData",
     command("symmetricEncryptData", R"({"algorithm":"SEED/CBC","keyName":"k","sourceString":"s"})"),
     "", {"symmetricEncryptData", "SEED/CBC", "k", "s"}},
    {"symmetricEncryptData_empty", command("symmetricEncryptData", ""), "",
     {"symmetricEncryptData", "", "", ""}},
    // getSymmetricKeyIV: three required texts, tested in order.
    {"getSymmetricKeyIV",
     command("getSymmetricKeyIV", R"({"serverCert":"PEM","rsaVersion":"V15","keyName":"k"})"), "",
     {"getSymmetricKeyIV", "PEM", "V15", "k"}},
    {"getSymmetricKeyIV_none", command("getSymmetricKeyIV", "{}"),
     empty_argument("[GetSymmetricKeyIV] serverCert is empty."), {}},
    {"getSymmetricKeyIV_no_rsaVersion",
     command("getSymmetricKeyIV", R"({"serverCert":"PEM","keyName":"k"})"),
     empty_argument("[GetSymmetricKeyIV] rsaVersion is empty."), {}},
    {"getSymmetricKeyIV_no_keyName",
     command("getSymmetricKeyIV", R"({"serverCert":"PEM","rsaVersion":"V20"})"),
     empty_argument("[GetSymmetricKeyIV] keyName is empty."), {}},
    // generatePKCS7SignedData: certType defaults to "SignCert"; sourceString
    // is tested before certID.
    {"generatePKCS7SignedData",
     command("generatePKCS7SignedData", R"({"sourceString":"s","certID":"C"})"), "",
     {"generatePKCS7SignedData", "SignCert", "s", "C"}},
    {"generatePKCS7SignedData_certType",
     command("generatePKCS7SignedData", R"({"certType":"kmCert","sourceString":"s","certID":"C"})"),
     "", {"generatePKCS7SignedData", "kmCert", "s", "C"}},
    {"generatePKCS7SignedData_both_empty",
     command("generatePKCS7SignedData", R"({"sourceString":"","certID":""})"),
     empty_argument("[GeneratePKCS7SignedData] sourceString is empty."), {}},
    {"generatePKCS7SignedData_no_certID",
     command("generatePKCS7SignedData", R"({"sourceString":"s"})"),
     empty_argument("[GeneratePKCS7SignedData] certID is empty."), {}},
    // getHardwareInfo: one optional text.
    {"getHardwareInfo", command("getHardwareInfo", R"({"encrypt":"true"})"), "",
     {"getHardwareInfo", "true"}},
    {"getHardwareInfo_no_args", command("GETHARDWAREINFO", ""), "", {"getHardwareInfo", ""}},
};

INSTANTIATE_TEST_SUITE_P(Commands, Dispatch, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The ten commands that call the core, each with arguments that pass the
// bridge's checks.
const std::vector<std::string> kCoreCommands = {
    command("selectStorage", R"({"mediaType":"HDD"})"),
    command("selectCertificate", R"({"ID":"1","password":"p","certID":""})"),
    command("viewCertInfomationWithVID", R"({"certID":"C"})"),
    command("encodeBase64Data", R"({"sourceString":"s"})"),
    command("generateHashValue", R"({"digestAlg":"SHA256","srcData":"d"})"),
    command("generateSignatureData",
            R"({"certType":"t","sourceString":"s","algorithm":"a","certID":"C"})"),
    command("symmetricEncryptData", R"({"algorithm":"a","keyName":"k","sourceString":"s"})"),
    command("getSymmetricKeyIV", R"({"serverCert":"c","rsaVersion":"v","keyName":"k"})"),
    command("generatePKCS7SignedData", R"({"sourceString":"s","certID":"C"})"),
    command("getHardwareInfo", R"({"encrypt":"false"})"),
};

TEST(CoreAnswers, NullOrEmptyCoreAnswerIsTheNotDefineReply) {
  BridgeHost host(BRIDGE_STUB_SO);
  host.invoke(command("getVersion", ""));
  StubCore stub(STUB_CORE_SO);
  ASSERT_TRUE(stub.loaded());
  for (StubAnswer mode : {kStubAnswerNull, kStubAnswerEmpty}) {
    stub.reset();
    stub.set_mode(mode);
    for (const auto& request : kCoreCommands) {
      SCOPED_TRACE(request);
      EXPECT_EQ(host.invoke(request), kNotDefine);
    }
    EXPECT_EQ(stub.call_count(), static_cast<int>(kCoreCommands.size()));
  }
  stub.reset();
}

TEST(CoreAnswers, RepliesAreFreshCopiesTheHostOwns) {
  BridgeHost host(BRIDGE_STUB_SO);
  host.invoke(command("getVersion", ""));
  StubCore stub(STUB_CORE_SO);
  ASSERT_TRUE(stub.loaded());
  stub.reset();

  char* first = host.invoke_raw(command("encodeBase64Data", R"({"sourceString":"a"})").c_str());
  ASSERT_NE(first, nullptr);
  const char* buffer = stub.reply_buffer();
  EXPECT_NE(first, buffer) << "the core's own buffer was handed out";
  EXPECT_STREQ(first, stub_reply("encodeBase64Data").c_str());

  // The core replaces its buffer with the next reply; the host's copy of
  // the first one stays as it was until the host frees it.
  char* second = host.invoke_raw(command("getHardwareInfo", "").c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(first, stub_reply("encodeBase64Data").c_str());
  EXPECT_STREQ(second, R"({"stub" : "getHardwareInfo","call" : "2"})");
  host.mem_free(first);
  host.mem_free(second);
  // The bridge never freed the core's buffer (under ASan a free of it would
  // be reported at the stub's next reply).
  EXPECT_STREQ(stub.reply_buffer(), R"({"stub" : "getHardwareInfo","call" : "2"})");
  EXPECT_EQ(host.invoke(command("encodeBase64Data", R"({"sourceString":"b"})")),
            R"({"stub" : "encodeBase64Data","call" : "3"})");

  // Fixed replies are copies too: each one can be freed on its own.
  char* v1 = host.invoke_raw(command("getVersion", "").c_str());
  char* v2 = host.invoke_raw(command("getVersion", "").c_str());
  ASSERT_TRUE(v1 && v2);
  EXPECT_NE(v1, v2);
  host.mem_free(v1);
  host.mem_free(v2);
  host.mem_free(nullptr);
  stub.reset();
}

TEST(CoreAnswers, NullRequestWithTheCoreOpenAnswersNull) {
  BridgeHost host(BRIDGE_STUB_SO);
  ASSERT_EQ(host.invoke(command("getVersion", "")), kVersion);
  EXPECT_EQ(host.invoke(nullptr), std::nullopt);
}

TEST(CoreAnswers, PKCS7CommandWritesItsLineFirst) {
  BridgeHost host(BRIDGE_STUB_SO);
  host.invoke(command("getVersion", ""));
  OutputCapture out(1);
  EXPECT_EQ(host.invoke(command("generatePKCS7SignedData", "{}")),
            empty_argument("[GeneratePKCS7SignedData] sourceString is empty."));
  EXPECT_EQ(out.text(), "vzModule::GeneratePKCS7SignedData(void* pData, void* pType) \n");
}

}  // namespace
}  // namespace bridge_test
