#include "SecureKeyPair.h"

namespace morv::security::cert {

SecureKeyPair::~SecureKeyPair() = default;

bool SecureKeyPair::loadDirectory(std::string folder) {
  const char* certFile;
  const char* keyFile;
  if (m_kind == kSignPair) {
    certFile = "signCert.der";
    keyFile = "signPri.key";
  } else if (m_kind == kKmPair) {
    certFile = "kmCert.der";
    keyFile = "kmPri.key";
  } else {
    return false;
  }
  m_cert.reset();
  m_key.reset();
  m_cert = std::make_shared<SecureCertData>();
  m_cert->loadFile(folder + certFile);
  m_key = std::make_shared<SecureKeyData>();
  m_key->loadFile(folder + keyFile);
  return true;
}

bool SecureKeyPair::loadSecureCertPair(SecureCertData cert, SecureKeyData key) {
  m_cert.reset();
  m_key.reset();
  m_cert = std::make_shared<SecureCertData>(cert);
  m_key = std::make_shared<SecureKeyData>(key.getKey());
  return m_cert && m_key;
}

bool SecureKeyPair::empty() const { return !m_key || m_key->empty(); }

}  // namespace morv::security::cert
