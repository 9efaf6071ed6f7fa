// CKeyDataVZ: the private key of one side of the selected certificate, named
// by (certificate identifier, key kind); the key itself stays in the key
// storage.
#ifndef MORV_SERVICE_KEYDATAVZ_H
#define MORV_SERVICE_KEYDATAVZ_H

#include <string>

#include "TypeCert.h"

class CCertDataVZ;

class CKeyDataVZ {
 public:
  CKeyDataVZ() = default;
  virtual ~CKeyDataVZ();

  // setKeyInfo: false for an empty identifier or the kind 0.
  bool setKeyInfo(std::string& id, morv::security::cert::TypeCert kind);
  std::string getKeyID() const { return m_keyID; }
  // getKeyType: the key kind when it lies in 1 to 41, else 0.
  morv::security::cert::TypeCert getKeyType() const;
  // getVIDRandomValue: the Base64 identity-verification random of the
  // signing key (for the key kinds 2 and 5), given a certificate handle that
  // yields a certificate; the empty text otherwise.
  std::string getVIDRandomValue(CCertDataVZ* certData);

 private:
  std::string m_keyID;
  morv::security::cert::TypeCert m_keyType = morv::security::cert::TYPE_NONE;
};

#endif
