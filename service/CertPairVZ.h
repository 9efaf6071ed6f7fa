// CCertPairVZ: the handle of the selected certificate pair; it remembers the
// certificate identifier that the latest successful selection handed out.
#ifndef MORV_SERVICE_CERTPAIRVZ_H
#define MORV_SERVICE_CERTPAIRVZ_H

#include <string>

#include "TypeCert.h"

class CCertPairVZ {
 public:
  CCertPairVZ() = default;
  virtual ~CCertPairVZ();

  // setID stores the identifier; false (nothing stored) for the empty text.
  bool setID(const std::string& id);
  // isExistCertID: the stored identifier is non-empty and equals |id| byte
  // for byte.
  bool isExistCertID(std::string id);

 private:
  std::string m_certID;
  morv::security::cert::TypeCert m_certType = morv::security::cert::TYPE_NONE;
};

#endif
