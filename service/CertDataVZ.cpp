#include "CertDataVZ.h"

#include "KeyStorage.h"

using morv::security::cert::KeyStorage;
using morv::security::cert::SecureCertData;
using morv::security::cert::TypeCert;

CCertDataVZ::~CCertDataVZ() = default;

bool CCertDataVZ::setCertInfo(std::string id, TypeCert kind) {
  if (id.empty() || kind == morv::security::cert::TYPE_NONE) return false;
  m_certID = std::move(id);
  m_certType = kind;
  return true;
}

bool CCertDataVZ::getCertString(std::string text) {
  if (!m_certString.empty()) return true;
  if (!text.empty())
    m_certString = m_pem.saveCertString(text);
  else
    m_certString = KeyStorage::getInstance()->getPropertyStorageMap(m_certID, m_certType, true);
  return !m_certString.empty();
}

std::string CCertDataVZ::getCertInfo(std::string key) {
  if (!getCertString(std::string())) return {};
  m_cert = std::make_shared<SecureCertData>(m_certString);
  if (key.empty() || key == "NULL") return {};
  const SecureCertData& c = *m_cert;
  if (key == "CertString") return c.getCertString();
  if (key == "CertStringPEM") return m_pem.convertPem(64, morv::security::cert::PEM_CERTIFICATE, c.getCertString());
  if (key == "UserDN") return c.getUserDN();
  if (key == "Version") return c.getVersion();
  if (key == "Serial") return c.getSerial();
  if (key == "SignatureAlgorithmID") return c.getSignatureAlgorithmID();
  if (key == "IssueDN") return c.getIssueDN();
  if (key == "Issuer") return c.getIssuer();
  if (key == "UserPublicKeyAlgorithmID") return c.getUserPublicKeyAlgorithmID();
  if (key == "ValidateFrom") return c.getValidateFrom();
  if (key == "ValidateTo") return c.getValidateTo();
  if (key == "UserName") return c.getUserName();
  if (key == "Usage") return c.getUsage();
  if (key == "Policy") return c.getPolicy();
  if (key == "AuthorityKeyID") return c.getAuthorityKeyID();
  if (key == "UserKeyID") return c.getUserKeyID();
  if (key == "PublicKey") return c.getPublicKey();
  return {};
}
