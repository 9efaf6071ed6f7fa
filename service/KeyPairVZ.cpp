#include "KeyPairVZ.h"

#include "CertDataVZ.h"
#include "KeyDataVZ.h"

using morv::security::cert::TypeCert;

CKeyPairVZ::~CKeyPairVZ() = default;

bool CKeyPairVZ::SetInfo(std::string id, TypeCert kind) {
  if (id.empty() || kind == morv::security::cert::TYPE_NONE) return false;
  m_certID = std::move(id);
  m_certType = kind;
  return true;
}

std::shared_ptr<CCertDataVZ> CKeyPairVZ::getCertData() {
  if (m_certType < 1 || m_certType > morv::security::cert::TYPE_MAX) return nullptr;
  auto cert = std::make_shared<CCertDataVZ>();
  if (!cert->setCertInfo(m_certID, m_certType)) return nullptr;
  return cert;
}

std::shared_ptr<CKeyDataVZ> CKeyPairVZ::getKeyData() {
  if (m_certType < 1 || m_certType > morv::security::cert::TYPE_MAX) return nullptr;
  m_keyType = morv::security::cert::keyTypeOfCert(m_certType);
  auto key = std::make_shared<CKeyDataVZ>();
  if (!key->setKeyInfo(m_certID, m_keyType)) return nullptr;
  return key;
}
