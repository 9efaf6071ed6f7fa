#include "CertPairVZ.h"

CCertPairVZ::~CCertPairVZ() = default;

bool CCertPairVZ::setID(const std::string& id) {
  if (id.empty()) return false;
  m_certID = id;
  return true;
}

bool CCertPairVZ::isExistCertID(std::string id) { return !m_certID.empty() && m_certID == id; }
