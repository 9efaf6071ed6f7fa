#include "CertPairVZ.h"

#include "KeyPairVZ.h"

CCertPairVZ::~CCertPairVZ() = default;

bool CCertPairVZ::setID(const std::string& id) {
  if (id.empty()) return false;
  m_certID = id;
  return true;
}

bool CCertPairVZ::isExistCertID(std::string id) { return !m_certID.empty() && m_certID == id; }

std::shared_ptr<CKeyPairVZ> CCertPairVZ::getKeyPair(std::string certType) {
  if (m_certID.empty()) return nullptr;
  m_certType = morv::security::cert::certTypeOfText(certType);
  auto pair = std::make_shared<CKeyPairVZ>();
  if (!pair->SetInfo(m_certID, m_certType)) return nullptr;
  return pair;
}
