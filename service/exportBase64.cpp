// Command encodeBase64Data: the Base64 of the text's bytes.
#include <utility>

#include "CommandGuard.h"
#include "exportCrypto.h"

extern "C" MORV_EXPORT char* encodeBase64Data(const char* sourceString) noexcept {
  return runCommand("encodeBase64Data", [&]() -> char* {
    if (sourceString == nullptr) return nullptr;
    if (!argumentsFit({sourceString})) return nullptr;
    std::string source(sourceString);
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    std::string encoded = state->m_pCryptoUtil->encodeBase64Data(std::move(source));
    // Only the empty text has the empty Base64: for any other it is a refusal.
    if (encoded.empty() && *sourceString != '\0') return nullptr;
    return singleMemberReply(state, "encodeBase64Data", encoded);
  });
}
