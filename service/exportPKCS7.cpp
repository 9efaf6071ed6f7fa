// Command generatePKCS7SignedData: a PKCS #7 SignedData message (SHA-256
// with RSA) that carries the text and the selected signing certificate, in
// PKCS #7 armour.
#include <cstdio>

#include "CertPairVZ.h"
#include "CommandGuard.h"
#include "KeyPairVZ.h"
#include "PEM.h"
#include "PKCS7UtilVZ.h"
#include "exportCrypto.h"

extern "C" MORV_EXPORT char* generatePKCS7SignedData(const char* certTypeArg, const char* sourceString,
                                                     const char* certIdArg) noexcept {
  return runCommand("generatePKCS7SignedData", [&]() -> char* {
    std::puts("generatePKCS7SignedData call\n");
    if (certTypeArg == nullptr || sourceString == nullptr || certIdArg == nullptr) return nullptr;
    std::string certType(certTypeArg), source(sourceString), certId(certIdArg);
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    if (!state->isExistCert(certId)) return nullptr;
    std::shared_ptr<CKeyPairVZ> pair = state->m_pCertPair->getKeyPair(certType);
    if (!pair || !pair->getCertData()) return nullptr;
    CPKCS7UtilVZ util;
    std::string message = util.generatePKCS7SignedData(pair.get(), "SHA256", source);
    if (message.empty()) return nullptr;
    morv::security::cert::PEM pem;
    std::string armoured = pem.convertPem(64, morv::security::cert::PEM_PKCS7, message);
    if (armoured.empty()) return nullptr;
    return singleMemberReply(state, "generatePKCS7SignedData", armoured);
  });
}
