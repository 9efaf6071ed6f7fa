// Command encodeBase64Data: the Base64 of the text's bytes.
#include <cstring>
#include <utility>

#include "CommandGuard.h"
#include "CommandSizes.h"
#include "exportCrypto.h"

extern "C" MORV_EXPORT char* encodeBase64Data(const char* sourceString) noexcept {
  return runCommand("encodeBase64Data", [&]() -> char* {
    if (sourceString == nullptr) return nullptr;
    if (!argumentsFit({sourceString})) return nullptr;
    // A text whose Base64 or reply cannot fit is refused before it is copied.
    if (!morv::security::crypto::encodeBase64DataSizes(std::strlen(sourceString)).fits()) return nullptr;
    std::string source(sourceString);
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    std::string encoded = state->m_pCryptoUtil->encodeBase64Data(std::move(source));
    // Only the empty text has the empty Base64: for any other it is a refusal.
    if (encoded.empty() && *sourceString != '\0') return nullptr;
    return singleMemberReply(state, "encodeBase64Data", encoded);
  });
}
