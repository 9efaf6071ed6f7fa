// Command encodeBase64Data: the Base64 of the text's bytes.
#include "CommandGuard.h"
#include "exportCrypto.h"

extern "C" MORV_EXPORT char* encodeBase64Data(const char* sourceString) noexcept {
  return runCommand("encodeBase64Data", [&]() -> char* {
    if (sourceString == nullptr) return nullptr;
    std::string source(sourceString);
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    return singleMemberReply(state, "encodeBase64Data", state->m_pCryptoUtil->encodeBase64Data(source));
  });
}
