#include "MORVCommonVZ.h"

CMORVCommonVZ::~CMORVCommonVZ() = default;

morv::security::cert::TypeCert CMORVCommonVZ::getCertType(long kind) {
  using morv::security::cert::TypeCert;
  bool signing = kind == 1 || kind == 2 || kind == 4 || kind == 5 || (kind >= 7 && kind <= 32) || kind == 34 ||
                 kind == 35 || (kind >= 37 && kind <= 40);
  return signing ? static_cast<TypeCert>(kind) : morv::security::cert::TYPE_NONE;
}
