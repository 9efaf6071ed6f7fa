// The core's exported commands, called in the test's own process.
#ifndef MORV_TESTS_SERVICE_CORE_COMMANDS_H
#define MORV_TESTS_SERVICE_CORE_COMMANDS_H

extern "C" {
char* selectCertificate(const char* id, const char* password, const char* certId) noexcept;
char* viewCertInfomationWithVID(const char* certType, const char* certId, const char* isViewVid) noexcept;
char* encodeBase64Data(const char* sourceString) noexcept;
char* symmetricEncryptData(const char* algorithm, const char* keyName, const char* sourceString) noexcept;
char* getSymmetricKeyIV(const char* serverCert, const char* rsaVersion, const char* keyName) noexcept;
char* generateSignatureData(const char* certType, const char* source, const char* algorithm,
                            const char* certId) noexcept;
char* generatePKCS7SignedData(const char* certType, const char* source, const char* certId) noexcept;
}

#endif
