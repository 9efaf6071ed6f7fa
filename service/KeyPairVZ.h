// CKeyPairVZ: one side (signing or key-management) of the selected
// certificate, named by (certificate identifier, certificate kind).  It holds
// no key material; it makes the certificate and key handles of its side.
#ifndef MORV_SERVICE_KEYPAIRVZ_H
#define MORV_SERVICE_KEYPAIRVZ_H

#include <memory>
#include <string>

#include "TypeCert.h"

class CCertDataVZ;
class CKeyDataVZ;

class CKeyPairVZ {
 public:
  CKeyPairVZ() = default;
  virtual ~CKeyPairVZ();

  // SetInfo: false for an empty identifier or the kind 0.
  bool SetInfo(std::string id, morv::security::cert::TypeCert kind);
  // getCertData: a certificate handle of the identifier and kind; null for a
  // kind outside 1 to 41 or an empty identifier.
  std::shared_ptr<CCertDataVZ> getCertData();
  // getKeyData: a key handle of the key kind that belongs to the
  // certificate kind (1 -> 2, 4 -> 5, ...); null for a kind outside 1 to 41
  // or one without a key kind.
  std::shared_ptr<CKeyDataVZ> getKeyData();

  const std::string& getID() const { return m_certID; }
  morv::security::cert::TypeCert getCertType() const { return m_certType; }
  morv::security::cert::TypeCert getKeyType() const { return m_keyType; }

 private:
  std::string m_certID;
  morv::security::cert::TypeCert m_certType = morv::security::cert::TYPE_NONE;
  morv::security::cert::TypeCert m_keyType = morv::security::cert::TYPE_NONE;
};

#endif
