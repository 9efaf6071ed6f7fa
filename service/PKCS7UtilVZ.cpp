#include "PKCS7UtilVZ.h"

#include "CertDataVZ.h"
#include "KeyDataVZ.h"
#include "KeyPairVZ.h"

CPKCS7UtilVZ::~CPKCS7UtilVZ() = default;

std::string CPKCS7UtilVZ::generatePKCS7SignedData(CKeyPairVZ* pair, const std::string& hashName,
                                                  std::string_view data) {
  morv::util::BinData message;
  if (!generatePKCS7SignedMessage(pair, hashName, data, message)) return {};
  return message.toBase64();
}

bool CPKCS7UtilVZ::generatePKCS7SignedMessage(CKeyPairVZ* pair, const std::string& hashName, std::string_view data,
                                              morv::util::BinData& message) {
  message.reset();
  if (pair == nullptr) return false;
  int sign = m_engine.getSignAlg(hashName);
  if (sign < 201 || sign > 205) return false;
  std::shared_ptr<CKeyDataVZ> key = pair->getKeyData();
  if (!key) return false;
  std::string id = key->getKeyID();
  if (id.empty()) return false;
  morv::security::cert::TypeCert keyType = key->getKeyType();
  if (keyType == morv::security::cert::TYPE_NONE) return false;
  morv::security::cert::TypeCert kind = m_common.getCertType(keyType);
  if (kind < 1 || kind > morv::security::cert::TYPE_MAX) return false;
  std::shared_ptr<CCertDataVZ> cert = pair->getCertData();
  if (!cert) return false;
  std::string certificate = cert->getCertInfo("CertString");
  if (certificate.empty()) return false;
  return m_pkiUtil.genPKCS7SignedMessage(sign, data, id, kind, certificate, message);
}
