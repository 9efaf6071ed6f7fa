// SecureCertPair: the two key pairs of one certificate folder (signing and
// key-management) and a password text.  Made for one use and dropped.
#ifndef MORV_SERVICE_SECURECERTPAIR_H
#define MORV_SERVICE_SECURECERTPAIR_H

#include <memory>
#include <string>

#include "BinData.h"

namespace morv::security::cert {

class SecureKeyPair;

class SecureCertPair {
 public:
  SecureCertPair() = default;
  SecureCertPair(const SecureCertPair&) = default;
  SecureCertPair& operator=(const SecureCertPair&) = default;
  // The password is wiped.
  ~SecureCertPair();

  // loadDirectory loads both pairs from |folder| (a path ending with "/";
  // missing files leave empty parts): 1; 0 for an empty path.
  int loadDirectory(std::string folder);
  // loadKeyPairBinData makes the signing pair from |signCert| and |signKey|
  // when both hold bytes, and the key-management pair from |kmCert| and
  // |kmKey| when both hold bytes; no certificate record is filled.  True
  // unless a pair cannot be made.
  bool loadKeyPairBinData(morv::util::BinData signCert, morv::util::BinData signKey, morv::util::BinData kmCert,
                          morv::util::BinData kmKey);

  std::shared_ptr<SecureKeyPair> getSignCertPair() { return m_signPair; }
  std::shared_ptr<SecureKeyPair> getKmCertPair() { return m_kmPair; }
  // empty: there is no signing pair.
  bool empty() const { return !m_signPair; }
  // setPassword stores a copy of the text (the old one wiped); getPassword
  // answers a copy.
  void setPassword(std::string& password);
  std::string getPassword() const { return m_password; }

 private:
  std::shared_ptr<SecureKeyPair> m_signPair;
  std::shared_ptr<SecureKeyPair> m_kmPair;
  std::string m_password;
};

}  // namespace morv::security::cert

#endif
