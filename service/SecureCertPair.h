// SecureCertPair: the two key pairs of one certificate folder (signing and
// key-management) and a password text.  Made for one use and dropped.
#ifndef MORV_SERVICE_SECURECERTPAIR_H
#define MORV_SERVICE_SECURECERTPAIR_H

#include <memory>
#include <string>

namespace morv::security::cert {

class SecureKeyPair;

class SecureCertPair {
 public:
  SecureCertPair() = default;
  SecureCertPair(const SecureCertPair&) = default;
  SecureCertPair& operator=(const SecureCertPair&) = default;
  // The password is wiped.
  ~SecureCertPair();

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
