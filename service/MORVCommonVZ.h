// CMORVCommonVZ: tells which object kinds may be used to sign.
#ifndef MORV_SERVICE_MORVCOMMONVZ_H
#define MORV_SERVICE_MORVCOMMONVZ_H

#include "TypeCert.h"

class CMORVCommonVZ {
 public:
  CMORVCommonVZ() = default;
  virtual ~CMORVCommonVZ();

  // getCertType answers |kind| for 1, 2, 4, 5, 7 to 32, 34, 35 and 37 to 40,
  // and TYPE_NONE for any other value.
  morv::security::cert::TypeCert getCertType(long kind);
};

#endif
