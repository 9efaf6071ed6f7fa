#include "CryptoUtilVZ.h"

#include "KeyDataVZ.h"
#include "KeyPairVZ.h"

CCryptoUtilVZ::~CCryptoUtilVZ() = default;

std::string CCryptoUtilVZ::generateHashValue(std::string hashName, std::string data) {
  if (data.empty() || hashName.empty()) return {};
  int hash = m_engine.getHashAlg(hashName);
  if (hash < 100 || hash > 106) return {};
  return m_pkiUtil.genHashValue(hash, data);
}

std::string CCryptoUtilVZ::encodeBase64Data(std::string text) {
  if (text.empty()) return {};
  return m_pkiUtil.encodeBase64(text);
}

std::string CCryptoUtilVZ::symmetricEncryptData(std::string algorithm, std::string keyName, std::string_view data) {
  if (algorithm.empty() || keyName.empty() || data.empty()) return {};
  return m_pkiUtil.symmEncryptData(algorithm, keyName, data);
}

std::string CCryptoUtilVZ::getSymmetricKeyIV(std::string serverCertificate, std::string schemeName,
                                             std::string keyName) {
  if (serverCertificate.empty() || schemeName.empty() || keyName.empty()) return {};
  int scheme = m_engine.getRSAVersion(schemeName);
  if (scheme != 500 && scheme != 501) return {};
  return m_pkiUtil.getSymmKeyIVs(serverCertificate, scheme, keyName);
}

std::string CCryptoUtilVZ::generateSignatureData(CKeyPairVZ* pair, std::string_view data,
                                                 const std::string& hashName) {
  if (data.empty() || hashName.empty() || pair == nullptr) return {};
  int sign = m_engine.getSignAlg(hashName);
  if (sign < 201 || sign > 205) return {};
  std::shared_ptr<CKeyDataVZ> key = pair->getKeyData();
  if (!key) return {};
  std::string id = key->getKeyID();
  if (id.empty()) return {};
  morv::security::cert::TypeCert keyType = key->getKeyType();
  if (keyType == morv::security::cert::TYPE_NONE) return {};
  morv::security::cert::TypeCert kind = m_common.getCertType(keyType);
  return m_pkiUtil.genSign(kind, id, sign, data);
}
