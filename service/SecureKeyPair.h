// SecureKeyPair: a certificate with its encrypted private key, of the
// signing kind (1: "signCert.der", "signPri.key") or the key-management kind
// (2: "kmCert.der", "kmPri.key").
#ifndef MORV_SERVICE_SECUREKEYPAIR_H
#define MORV_SERVICE_SECUREKEYPAIR_H

#include <memory>
#include <string>

#include "SecureCertData.h"
#include "SecureKeyData.h"

namespace morv::security::cert {

class SecureKeyPair {
 public:
  static constexpr int kSignPair = 1;
  static constexpr int kKmPair = 2;

  explicit SecureKeyPair(int kind) : m_kind(kind) {}
  virtual ~SecureKeyPair();

  // loadDirectory reads the pair's two files from |folder| (a path ending
  // with "/"); a missing file leaves its part empty.  False only for a kind
  // other than 1 and 2.
  bool loadDirectory(std::string folder);
  // loadSecureCertPair replaces both parts by copies of the arguments.
  bool loadSecureCertPair(SecureCertData cert, SecureKeyData key);
  std::shared_ptr<SecureCertData> getCertData() const { return m_cert; }
  std::shared_ptr<SecureKeyData> getKeyData() const { return m_key; }
  // empty: no key data, or an empty key.
  bool empty() const;
  int getKind() const { return m_kind; }

 private:
  std::shared_ptr<SecureCertData> m_cert;
  std::shared_ptr<SecureKeyData> m_key;
  int m_kind;
};

}  // namespace morv::security::cert

#endif
