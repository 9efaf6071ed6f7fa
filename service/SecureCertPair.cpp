#include "SecureCertPair.h"

#include "SecureKeyPair.h"
#include "Wipe.h"

namespace morv::security::cert {

SecureCertPair::~SecureCertPair() { morv::util::wipeString(m_password); }

void SecureCertPair::setPassword(std::string& password) {
  morv::util::wipeString(m_password);
  m_password = password;
}

int SecureCertPair::loadDirectory(std::string folder) {
  if (folder.empty()) return 0;
  m_signPair = std::make_shared<SecureKeyPair>(SecureKeyPair::kSignPair);
  if (!m_signPair->loadDirectory(folder)) {
    m_signPair.reset();
    return 0;
  }
  m_kmPair = std::make_shared<SecureKeyPair>(SecureKeyPair::kKmPair);
  if (!m_kmPair->loadDirectory(folder)) m_kmPair.reset();
  return 1;
}

bool SecureCertPair::loadKeyPairBinData(morv::util::BinData signCert, morv::util::BinData signKey,
                                        morv::util::BinData kmCert, morv::util::BinData kmKey) {
  auto makePair = [](int kind, const morv::util::BinData& cert, const morv::util::BinData& key) {
    auto pair = std::make_shared<SecureKeyPair>(kind);
    // The certificate's bytes alone: no record is filled on this path.
    if (!pair->loadSecureCertPair(SecureCertData::fromBytes(cert), SecureKeyData(key))) pair.reset();
    return pair;
  };
  if (!signCert.isEmpty() && !signKey.isEmpty()) {
    m_signPair = makePair(SecureKeyPair::kSignPair, signCert, signKey);
    if (!m_signPair) return false;
  }
  if (kmCert.isEmpty() || kmKey.isEmpty()) return true;
  m_kmPair = makePair(SecureKeyPair::kKmPair, kmCert, kmKey);
  return static_cast<bool>(m_kmPair);
}

}  // namespace morv::security::cert
