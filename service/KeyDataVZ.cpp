#include "KeyDataVZ.h"

#include "CertDataVZ.h"
#include "PKIUtil.h"

using morv::security::cert::TypeCert;

CKeyDataVZ::~CKeyDataVZ() = default;

bool CKeyDataVZ::setKeyInfo(std::string& id, TypeCert kind) {
  if (id.empty() || kind == morv::security::cert::TYPE_NONE) return false;
  m_keyID = id;
  m_keyType = kind;
  return true;
}

TypeCert CKeyDataVZ::getKeyType() const {
  return (m_keyType >= 1 && m_keyType <= morv::security::cert::TYPE_MAX) ? m_keyType
                                                                         : morv::security::cert::TYPE_NONE;
}

std::string CKeyDataVZ::getVIDRandomValue(CCertDataVZ* certData) {
  if (m_keyID.empty() || getKeyType() == morv::security::cert::TYPE_NONE || certData == nullptr) return {};
  std::string certificate = certData->getCertInfo("CertString");
  if (certificate.empty()) return {};
  TypeCert randomType = morv::security::cert::randomTypeOfKey(getKeyType());
  if (randomType == morv::security::cert::TYPE_NONE) return {};
  morv::security::crypto::PKIUtil util;
  return util.getVIDRandom(certificate, m_keyID, randomType);
}
