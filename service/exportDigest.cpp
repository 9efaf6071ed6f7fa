// Command generateHashValue: the Base64 of the digest of the text's bytes.
#include <utility>

#include "CommandGuard.h"
#include "exportCrypto.h"

extern "C" MORV_EXPORT char* generateHashValue(const char* digestAlg, const char* srcData) noexcept {
  return runCommand("generateHashValue", [&]() -> char* {
    if (digestAlg == nullptr || srcData == nullptr) return nullptr;
    if (!argumentsFit({digestAlg, srcData})) return nullptr;
    std::string algorithm(digestAlg), data(srcData);
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    if (!state->initCryptoModule()) return nullptr;
    std::string digest = state->m_pCryptoUtil->generateHashValue(algorithm, std::move(data));
    if (digest.empty()) return nullptr;
    return singleMemberReply(state, "generateHashValue", digest);
  });
}
