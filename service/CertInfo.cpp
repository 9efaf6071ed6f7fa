#include "CertInfo.h"

#include <cstdio>

#include "BinData.h"
#include "SecureCertData.h"
#include "Wipe.h"
#include "bvapi/csp.h"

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

bool CertInfo::propertySetting(SecureCertData& cert) {
  struct Read {
    CertificateInfoType type;
    std::string text;
  } texts[] = {
      {INFO_USER_DN, cert.getUserDN()},
      {INFO_USER_NAME, cert.getUserName()},
      {INFO_VALIDATE_TO, cert.getValidateTo()},
      {INFO_VALIDATE_FROM, cert.getValidateFrom()},
      {INFO_USAGE, cert.getUsage()},
      {INFO_ISSUER, cert.getIssuer()},
      {INFO_SERIAL, cert.getSerial()},
      {INFO_USAGE_TO_NAME, cert.getPolicyMappingToString()},
      {INFO_ISSUER_TO_NAME, cert.getIssuerMappingToString()},
      {INFO_POLICY, cert.getPolicy()},
  };
  for (const Read& r : texts)
    if (r.text.empty()) return false;
  for (const Read& r : texts) setProperty(r.type, r.text);
  return true;
}

int CertInfo::generateRandom() {
  morv::util::BinData random;
  int rc = static_cast<int>(BVAPI_CSP_GenRandom(16, random.get()));
  if (rc != 0 || random.size() != 16) {
    if (rc == 0) rc = -1;
    std::printf("error CertInfo::generateRandom(), retCode : %d \n ", rc);
    return rc;
  }
  morv::util::wipeString(m_random);
  m_random.assign(reinterpret_cast<const char*>(random.data()), 16);
  return 0;
}

}  // namespace morv::security::cert
