// CCertPairVZ: the handle of the selected certificate pair; it remembers the
// certificate identifier that the latest successful selection handed out and
// makes the key pair handles of its signing and key-management sides.
#ifndef MORV_SERVICE_CERTPAIRVZ_H
#define MORV_SERVICE_CERTPAIRVZ_H

#include <memory>
#include <string>

#include "TypeCert.h"

class CKeyPairVZ;

class CCertPairVZ {
 public:
  CCertPairVZ() = default;
  virtual ~CCertPairVZ();

  // setID stores the identifier; false (nothing stored) for the empty text.
  bool setID(const std::string& id);
  // isExistCertID: the stored identifier is non-empty and equals |id| byte
  // for byte.
  bool isExistCertID(std::string id);
  // getKeyPair: a new key pair handle for the identifier and the kind of
  // |certType| ("EncryptCert" 4, any other text 1), which the pair records;
  // null when no identifier is stored.
  std::shared_ptr<CKeyPairVZ> getKeyPair(std::string certType);

 private:
  std::string m_certID;
  morv::security::cert::TypeCert m_certType = morv::security::cert::TYPE_NONE;
};

#endif
