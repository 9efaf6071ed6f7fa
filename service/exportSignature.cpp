// Command generateSignatureData: an RSA PKCS #1 v1.5 signature over the
// text's bytes with the selected certificate's private key.
#include <string_view>

#include "CertPairVZ.h"
#include "CommandGuard.h"
#include "KeyPairVZ.h"
#include "exportCrypto.h"

extern "C" MORV_EXPORT char* generateSignatureData(const char* certTypeArg, const char* sourceString,
                                                   const char* algorithmArg, const char* certIdArg) noexcept {
  return runCommand("generateSignatureData", [&]() -> char* {
    if (certTypeArg == nullptr || sourceString == nullptr || algorithmArg == nullptr || certIdArg == nullptr)
      return nullptr;
    if (!argumentsFit({certTypeArg, sourceString, algorithmArg, certIdArg})) return nullptr;
    // The source may be large: it is signed where the caller holds it.
    std::string_view source(sourceString);
    std::string certType(certTypeArg), algorithm(algorithmArg), certId(certIdArg);
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    if (!state->isExistCert(certId)) return nullptr;
    std::shared_ptr<CKeyPairVZ> pair = state->m_pCertPair->getKeyPair(certType);
    if (!pair) return nullptr;
    std::string signature = state->m_pCryptoUtil->generateSignatureData(pair.get(), source, algorithm);
    if (signature.empty()) return nullptr;
    return singleMemberReply(state, "generateSignatureData", signature);
  });
}
