#include "PKCS7UtilVZ.h"

#include "CertDataVZ.h"
#include "KeyDataVZ.h"
#include "KeyPairVZ.h"

CPKCS7UtilVZ::~CPKCS7UtilVZ() = default;

std::string CPKCS7UtilVZ::generatePKCS7SignedData(CKeyPairVZ* pair, std::string hashName, std::string data) {
  if (pair == nullptr) return {};
  int sign = m_engine.getSignAlg(hashName);
  if (sign < 201 || sign > 205) return {};
  std::shared_ptr<CKeyDataVZ> key = pair->getKeyData();
  if (!key) return {};
  std::string id = key->getKeyID();
  if (id.empty()) return {};
  morv::security::cert::TypeCert keyType = key->getKeyType();
  if (keyType == morv::security::cert::TYPE_NONE) return {};
  morv::security::cert::TypeCert kind = m_common.getCertType(keyType);
  if (kind < 1 || kind > morv::security::cert::TYPE_MAX) return {};
  std::shared_ptr<CCertDataVZ> cert = pair->getCertData();
  if (!cert) return {};
  std::string certificate = cert->getCertInfo("CertString");
  if (certificate.empty()) return {};
  return m_pkiUtil.genPKCS7SignedData(sign, data, id, kind, certificate);
}
