// Opening the core: no core at the bundle path (every command answers the
// load-failure reply and retries), a core that appears later, a core
// without some of the command names, and the real core.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge_host.h"

namespace bridge_test {
namespace {

const std::string kVersion = R"({"version" : "1.1.1.2"})";

// One request per kind: fixed replies, core commands, the issuance side,
// unknown and empty names, texts that do not parse, and a null request.
const std::vector<const char*> kAnyRequests = {
    R"({"exfunc":{"fname":"getVersion","args":[{}]}})",
    R"({"exfunc":{"fname":"setEnvironment"}})",
    R"({"exfunc":{"fname":"selectStorage","args":[{"mediaType":"HDD"}]}})",
    R"({"exfunc":{"fname":"generateHashValue"}})",
    R"({"exfunc":{"fname":"issueCert"}})",
    R"({"exfunc":{"fname":"noSuchCommand"}})",
    R"({"exfunc":{}})",
    "{",
    "",
    nullptr,
};

TEST(NoCore, EveryRequestAnswersTheLoadFailureAndRetries) {
  BridgeHost host(BRIDGE_NOCORE_SO);
  OutputCapture err(2);
  OutputCapture out(1);
  for (const char* request : kAnyRequests) {
    SCOPED_TRACE(request ? request : "(null)");
    EXPECT_EQ(host.invoke(request), kLoadFailure);
  }
  // Each call tried to open the core again: one FATAL message (two lines,
  // the message has a line end inside) on standard output and one loader
  // message on standard error per call.
  auto out_lines = lines_of(out.text());
  auto err_lines = lines_of(err.text());
  ASSERT_EQ(out_lines.size(), 2 * kAnyRequests.size()) << out.text();
  ASSERT_EQ(err_lines.size(), kAnyRequests.size()) << err.text();
  for (size_t i = 0; i < kAnyRequests.size(); ++i) {
    EXPECT_NE(out_lines[2 * i].find("(FATAL) Get a handle to the DLL module.., Fail"),
              std::string::npos) << out_lines[2 * i];
    EXPECT_EQ(out_lines[2 * i + 1], "Terminate process - m_hVZUseModuleLib");
    EXPECT_NE(err_lines[i].find(std::string(BRIDGE_BUNDLES) + "/nocore/MORVModuleVZ.so"),
              std::string::npos) << err_lines[i];
  }
}

TEST(NoCore, TheReplyIsAFreshCopyEachTime) {
  BridgeHost host(BRIDGE_NOCORE_SO);
  OutputCapture quiet_out(1);
  OutputCapture quiet_err(2);
  char* a = host.invoke_raw(R"({"exfunc":{"fname":"getVersion"}})");
  char* b = host.invoke_raw(R"({"exfunc":{"fname":"getVersion"}})");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(std::string(a), kLoadFailure);
  host.mem_free(a);
  host.mem_free(b);
}

TEST(Retry, TheCoreIsOpenedOnceItAppearsAndStaysOpen) {
  const std::string link = std::string(BRIDGE_BUNDLES) + "/retry/MORVModuleVZ.so";
  std::filesystem::remove(link);
  BridgeHost host(BRIDGE_RETRY_SO);
  {
    OutputCapture quiet_out(1);
    OutputCapture quiet_err(2);
    EXPECT_EQ(host.invoke(command("getVersion", "")), kLoadFailure);
    EXPECT_EQ(host.invoke(command("encodeBase64Data", R"({"sourceString":"x"})")), kLoadFailure);
  }
  std::filesystem::create_symlink(STUB_CORE_SO, link);
  EXPECT_EQ(host.invoke(command("getVersion", "")), kVersion);
  StubCore stub(STUB_CORE_SO);
  ASSERT_TRUE(stub.loaded());
  stub.reset();
  EXPECT_EQ(host.invoke(command("encodeBase64Data", R"({"sourceString":"x"})")),
            R"({"stub" : "encodeBase64Data","call" : "1"})");
  // Once open, the core stays loaded: removing the file changes nothing.
  std::filesystem::remove(link);
  EXPECT_EQ(host.invoke(command("encodeBase64Data", R"({"sourceString":"y"})")),
            R"({"stub" : "encodeBase64Data","call" : "2"})");
  stub.reset();
}

TEST(PartialCore, MissingCommandsAnswerTheLoadFailure) {
  BridgeHost host(BRIDGE_PARTIAL_SO);
  EXPECT_EQ(host.invoke(command("getVersion", "")), kVersion);
  EXPECT_EQ(host.invoke(command("setCommonInfo", "")), R"({"setCommonInfo" : "true"})");
  // Exported: selectStorage and getHardwareInfo.
  auto storage = host.invoke(command("selectStorage", R"({"mediaType":"USB"})"));
  ASSERT_TRUE(storage.has_value());
  EXPECT_NE(storage->find(R"("stub" : "selectStorage")"), std::string::npos) << *storage;
  auto hardware = host.invoke(command("getHardwareInfo", ""));
  ASSERT_TRUE(hardware.has_value());
  EXPECT_NE(hardware->find(R"("stub" : "getHardwareInfo")"), std::string::npos) << *hardware;
  // Not exported: the load-failure reply, before any argument check.
  for (const char* name : {"selectCertificate", "viewCertInformationWithVID",
                           "viewCertInfomationWithVID", "encodeBase64Data", "generateHashValue",
                           "generateSignatureData", "symmetricEncryptData", "getSymmetricKeyIV",
                           "generatePKCS7SignedData"}) {
    SCOPED_TRACE(name);
    OutputCapture quiet(1);
    EXPECT_EQ(host.invoke(command(name, "")), kLoadFailure);
    EXPECT_EQ(host.invoke(command(name, R"({"certID":"C","sourceString":"s"})")), kLoadFailure);
  }
}

// The ten core commands with arguments that pass the bridge's checks and
// harm nothing, by the name the core exports.
struct CoreCommand {
  const char* export_name;
  std::string request;
};
const CoreCommand kRealCoreCommands[] = {
    {"selectStorage", command("selectStorage", R"({"mediaType":"HDD"})")},
    {"selectCertificate", command("selectCertificate", R"({"ID":"1","password":"x","certID":""})")},
    {"viewCertInfomationWithVID", command("viewCertInformationWithVID", R"({"certID":"none"})")},
    {"encodeBase64Data", command("encodeBase64Data", R"({"sourceString":"abc"})")},
    {"generateHashValue", command("generateHashValue", R"({"digestAlg":"SHA256","srcData":"abc"})")},
    {"generateSignatureData",
     command("generateSignatureData",
             R"({"certType":"signCert","sourceString":"abc","algorithm":"SHA256","certID":"none"})")},
    {"symmetricEncryptData",
     command("symmetricEncryptData", R"({"algorithm":"SEED/CBC","keyName":"k","sourceString":"abc"})")},
    {"getSymmetricKeyIV",
     command("getSymmetricKeyIV", R"({"serverCert":"none","rsaVersion":"V15","keyName":"k"})")},
    {"generatePKCS7SignedData",
     command("generatePKCS7SignedData", R"({"sourceString":"abc","certID":"none"})")},
    {"getHardwareInfo", command("getHardwareInfo", R"({"encrypt":"false"})")},
};

TEST(RealCore, OpensTheCoreAndBindsWhatItExports) {
  BridgeHost host(BRIDGE_REAL_SO);
  {
    OutputCapture out(1);
    EXPECT_EQ(host.invoke(command("GetVersion", "")), kVersion);
    // The core's load hook ran: the bridge opened the real library.
    EXPECT_EQ(out.text().rfind("MORVModuleVZ.so dllLoad \n", 0), 0u) << out.text();
  }
  void* core = dlopen(REAL_CORE_SO, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(core, nullptr) << "the bridge did not open " << REAL_CORE_SO;
  for (const auto& c : kRealCoreCommands) {
    SCOPED_TRACE(c.export_name);
    OutputCapture quiet(1);
    auto reply = host.invoke(c.request);
    ASSERT_TRUE(reply.has_value());
    if (dlsym(core, c.export_name) == nullptr) {
      EXPECT_EQ(*reply, kLoadFailure);
    } else {
      // Bound: the core answered (or answered null, giving "not define").
      EXPECT_NE(*reply, kLoadFailure);
      EXPECT_EQ(reply->front(), '{') << *reply;
    }
  }
  dlclose(core);
}

TEST(Deliverable, OpensTheCoreFromItsBundleFolder) {
  const std::string bundle = DELIVERABLE_BUNDLE_DIR;
  if (!std::filesystem::exists(bundle + "/MORVModuleVZ.so")) {
    GTEST_SKIP() << "the deliverable's bundle folder " << bundle
                 << " holds no core (configure with tools/build.sh to point it into the build)";
  }
  BridgeHost host(DELIVERABLE_BRIDGE_SO);
  OutputCapture quiet(1);
  EXPECT_EQ(host.invoke(command("getVersion", "")), kVersion);
  EXPECT_EQ(host.invoke(command("issueCert", "")), kLoadFailure);
}

}  // namespace
}  // namespace bridge_test
