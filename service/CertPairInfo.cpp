#include "CertPairInfo.h"

namespace morv::security::cert {

CertPairInfo::~CertPairInfo() = default;

}  // namespace morv::security::cert
