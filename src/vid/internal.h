// vid/internal.h: what the identity-verification unit uses of the rest of
// the toolkit and of the schema.
#ifndef MORV_SRC_VID_INTERNAL_H
#define MORV_SRC_VID_INTERNAL_H

#include <cstdint>

#include "asn1/types/certificates.h"
#include "asn1/types/messages.h"
#include "asn1/values.h"
#include "bvapi/asn.h"
#include "bvapi/bin.h"
#include "bvapi/csp.h"
#include "common/guard.h"
#include "zrcrypt/module.h"
#include "zrcrypt/secure.h"

namespace pki::vid {

inline Asn1World* asn_world() { return _world; }

}  // namespace pki::vid

#endif
