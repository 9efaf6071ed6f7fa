// CCertDataVZ: the certificate of one side of the selected certificate.  It
// fetches the certificate's Base64 text from the key storage once, keeps it
// for its own life, and answers its details by name.
#ifndef MORV_SERVICE_CERTDATAVZ_H
#define MORV_SERVICE_CERTDATAVZ_H

#include <memory>
#include <string>

#include "PEM.h"
#include "SecureCertData.h"
#include "TypeCert.h"

class CCertDataVZ {
 public:
  CCertDataVZ() = default;
  virtual ~CCertDataVZ();

  // setCertInfo: false for an empty identifier or the kind 0.
  bool setCertInfo(std::string id, morv::security::cert::TypeCert kind);
  std::string getCertID() const { return m_certID; }
  // getCertString keeps a certificate text unless it has one: the caller's
  // |text| (PEM armour removed; a malformed text keeps nothing) or, for the
  // empty text, what the key storage gives for the identifier and kind.
  // True when the kept text is non-empty.
  bool getCertString(std::string text);
  // getCertInfo answers one detail by name ("CertString", "CertStringPEM",
  // "UserDN", "Version", "Serial", "SignatureAlgorithmID", "IssueDN",
  // "Issuer", "UserPublicKeyAlgorithmID", "ValidateFrom", "ValidateTo",
  // "UserName", "Usage", "Policy", "AuthorityKeyID", "UserKeyID",
  // "PublicKey"); the empty text for "NULL", the empty name, any other name,
  // or when there is no certificate.
  std::string getCertInfo(std::string key);

 private:
  std::shared_ptr<morv::security::cert::SecureCertData> m_cert;
  std::string m_certID;
  std::string m_certString;
  morv::security::cert::TypeCert m_certType = morv::security::cert::TYPE_NONE;
  morv::security::cert::PEM m_pem;
};

#endif
