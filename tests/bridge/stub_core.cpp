// A stand-in for the core library, built only for the bridge tests and
// installed as MORVModuleVZ.so in a test bundle folder.  Each command
// records the texts it receives and answers, like the core, from one reply
// buffer of its own that the next reply replaces: a canned JSON text, a null
// pointer or the empty text, as the test sets (or, quiet, the canned text
// without recording).  Built with
// STUB_CORE_PARTIAL it exports only selectStorage and getHardwareInfo of the
// ten command names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stub_core.h"

namespace {

struct Call {
  std::string name;
  std::vector<std::string> args;
};

std::vector<Call> g_calls;
int g_mode = kStubAnswerCanned;
char* g_reply = nullptr;  // the one reply buffer, replaced by the next reply

char* answer(const char* name, std::vector<const char*> args) {
  // Quiet: the texts are not copied (the bridge's own copies of them are
  // what a test looks at then).
  if (g_mode != kStubAnswerQuiet) {
    Call call{name, {}};
    for (const char* a : args) call.args.emplace_back(a);
    g_calls.push_back(std::move(call));
  }
  if (g_mode == kStubAnswerNull) return nullptr;
  std::string text = g_mode == kStubAnswerEmpty
                         ? std::string()
                         : "{\"stub\" : \"" + std::string(name) + "\",\"call\" : \"" +
                               std::to_string(g_calls.size()) + "\"}";
  std::free(g_reply);
  g_reply = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(g_reply, text.c_str(), text.size() + 1);
  return g_reply;
}

}  // namespace

#define STUB_EXPORT extern "C" MORV_EXPORT

STUB_EXPORT char* selectStorage(const char* a, const char* b) {
  return answer("selectStorage", {a, b});
}
STUB_EXPORT char* getHardwareInfo(const char* a) { return answer("getHardwareInfo", {a}); }

#ifndef STUB_CORE_PARTIAL
STUB_EXPORT char* selectCertificate(const char* a, const char* b, const char* c) {
  return answer("selectCertificate", {a, b, c});
}
STUB_EXPORT char* viewCertInfomationWithVID(const char* a, const char* b, const char* c) {
  return answer("viewCertInfomationWithVID", {a, b, c});
}
STUB_EXPORT char* encodeBase64Data(const char* a) { return answer("encodeBase64Data", {a}); }
STUB_EXPORT char* generateHashValue(const char* a, const char* b) {
  return answer("generateHashValue", {a, b});
}
STUB_EXPORT char* symmetricEncryptData(const char* a, const char* b, const char* c) {
  return answer("symmetricEncryptData", {a, b, c});
}
STUB_EXPORT char* getSymmetricKeyIV(const char* a, const char* b, const char* c) {
  return answer("getSymmetricKeyIV", {a, b, c});
}
STUB_EXPORT char* generateSignatureData(const char* a, const char* b, const char* c,
                                        const char* d) {
  return answer("generateSignatureData", {a, b, c, d});
}
STUB_EXPORT char* generatePKCS7SignedData(const char* a, const char* b, const char* c) {
  return answer("generatePKCS7SignedData", {a, b, c});
}
#endif

STUB_EXPORT void stub_reset() {
  g_calls.clear();
  g_mode = kStubAnswerCanned;
}
STUB_EXPORT void stub_set_mode(int mode) { g_mode = mode; }
STUB_EXPORT int stub_call_count() { return static_cast<int>(g_calls.size()); }
STUB_EXPORT const char* stub_call_name(int i) { return g_calls.at(i).name.c_str(); }
STUB_EXPORT int stub_call_argc(int i) { return static_cast<int>(g_calls.at(i).args.size()); }
STUB_EXPORT const char* stub_call_arg(int i, int j) { return g_calls.at(i).args.at(j).c_str(); }
STUB_EXPORT const char* stub_reply_buffer() { return g_reply; }
