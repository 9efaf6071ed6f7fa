#include "SecureCertPair.h"

#include "Wipe.h"

namespace morv::security::cert {

SecureCertPair::~SecureCertPair() { morv::util::wipeString(m_password); }

void SecureCertPair::setPassword(std::string& password) {
  morv::util::wipeString(m_password);
  m_password = password;
}

}  // namespace morv::security::cert
