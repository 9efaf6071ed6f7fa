// Commands symmetricEncryptData (encryption under a named key, made at the
// name's first use) and getSymmetricKeyIV (a named key and its IV encrypted
// to a server certificate's RSA key).
#include <cstring>
#include <string_view>

#include "CommandGuard.h"
#include "CommandSizes.h"
#include "exportCrypto.h"

extern "C" MORV_EXPORT char* symmetricEncryptData(const char* algorithm, const char* keyName,
                                                  const char* sourceString) noexcept {
  return runCommand("symmetricEncryptData", [&]() -> char* {
    if (algorithm == nullptr || keyName == nullptr || sourceString == nullptr) return nullptr;
    if (!argumentsFit({algorithm, keyName, sourceString})) return nullptr;
    // Data whose Base64, cipher text or reply cannot fit is refused before a
    // key is made for it.  The data is handed down where it lies, never copied.
    const std::string_view source(sourceString, std::strlen(sourceString));
    const auto sizes = morv::security::crypto::symmetricEncryptDataSizes(algorithm, source.size());
    if (sizes && !sizes->fits()) return nullptr;
    std::string cipher(algorithm), name(keyName);
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    if (!state->initCryptoModule()) return nullptr;
    std::string encrypted = state->m_pCryptoUtil->symmetricEncryptData(cipher, name, source);
    if (encrypted.empty()) return nullptr;
    return singleMemberReply(state, "symmetricEncryptData", encrypted);
  });
}

extern "C" MORV_EXPORT char* getSymmetricKeyIV(const char* serverCert, const char* rsaVersion,
                                               const char* keyName) noexcept {
  return runCommand("getSymmetricKeyIV", [&]() -> char* {
    if (serverCert == nullptr || rsaVersion == nullptr || keyName == nullptr) return nullptr;
    if (!argumentsFit({serverCert, rsaVersion, keyName})) return nullptr;
    std::string certificate(serverCert), scheme(rsaVersion), name(keyName);
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    if (!state->initCryptoModule()) return nullptr;
    std::string blob = state->m_pCryptoUtil->getSymmetricKeyIV(certificate, scheme, name);
    if (blob.empty()) return nullptr;
    return singleMemberReply(state, "getSymmetricKeyIV", blob);
  });
}
