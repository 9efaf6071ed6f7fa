#include "CertInfo.h"

#include "Wipe.h"

namespace morv::security::cert {

CertInfo::~CertInfo() { morv::util::wipeString(m_random); }

std::string CertInfo::getProperty(CertificateInfoType type) const {
  int i = static_cast<int>(type);
  if (i < 0 || i >= kPropertyCount) return {};
  return m_properties[static_cast<size_t>(i)];
}

void CertInfo::setProperty(CertificateInfoType type, const std::string& text) {
  int i = static_cast<int>(type);
  if (i < 0 || i >= kPropertyCount) return;
  m_properties[static_cast<size_t>(i)] = text;
}

}  // namespace morv::security::cert
