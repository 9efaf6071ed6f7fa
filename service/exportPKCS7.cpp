// Command generatePKCS7SignedData: a PKCS #7 SignedData message (SHA-256
// with RSA) that carries the text and the selected signing certificate, in
// PKCS #7 armour.
#include <cstdio>
#include <string_view>

#include "CertPairVZ.h"
#include "CertDataVZ.h"
#include "CommandGuard.h"
#include "CommandSizes.h"
#include "KeyPairVZ.h"
#include "PEM.h"
#include "PKCS7UtilVZ.h"
#include "exportCrypto.h"

extern "C" MORV_EXPORT char* generatePKCS7SignedData(const char* certTypeArg, const char* sourceString,
                                                     const char* certIdArg) noexcept {
  return runCommand("generatePKCS7SignedData", [&]() -> char* {
    std::puts("generatePKCS7SignedData call\n");
    if (certTypeArg == nullptr || sourceString == nullptr || certIdArg == nullptr) return nullptr;
    if (!argumentsFit({certTypeArg, sourceString, certIdArg})) return nullptr;
    // The source may be large: it is signed and carried from where the
    // caller holds it, and the reply's text is written once, from the DER.
    std::string_view source(sourceString);
    std::string certType(certTypeArg), certId(certIdArg);
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    if (!state->isExistCert(certId)) return nullptr;
    std::shared_ptr<CKeyPairVZ> pair = state->m_pCertPair->getKeyPair(certType);
    std::shared_ptr<CCertDataVZ> cert = pair ? pair->getCertData() : nullptr;
    if (!cert) return nullptr;
    // A message or a reply that cannot fit is refused before any key, hash
    // or copy: their lengths follow from the source's and the certificate.
    const auto sizes =
        morv::security::crypto::generatePKCS7SignedDataSizes(cert->getCertInfo("CertString"), source.size());
    if (sizes && !sizes->fits()) return nullptr;
    CPKCS7UtilVZ util;
    morv::util::BinData message;
    if (!util.generatePKCS7SignedMessage(pair.get(), "SHA256", source, message)) return nullptr;
    return armouredReply(state, "generatePKCS7SignedData", morv::security::cert::PEM_PKCS7, message);
  });
}
