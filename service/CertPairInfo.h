// CertPairInfo: one certificate folder found by discovery.  Discovery fills
// the folder path only; the pair part stays empty.
#ifndef MORV_SERVICE_CERTPAIRINFO_H
#define MORV_SERVICE_CERTPAIRINFO_H

#include <string>

#include "SecureCertPair.h"

namespace morv::security::cert {

class CertPairInfo {
 public:
  CertPairInfo() = default;
  explicit CertPairInfo(std::string path) : m_path(std::move(path)) {}
  virtual ~CertPairInfo();

  // The folder path, ending with "/".
  const std::string& getPath() const { return m_path; }
  void setPath(const std::string& path) { m_path = path; }
  SecureCertPair& getCertPair() { return m_certPair; }

 private:
  SecureCertPair m_certPair;
  std::string m_path;
};

}  // namespace morv::security::cert

#endif
