// ctl/sites.h: the trust-list unit's error lines, one row a site.
#ifndef MORV_SRC_CTL_SITES_H
#define MORV_SRC_CTL_SITES_H

#include "asn/site.h"
#include "bvapi/ctl.h"

namespace pki::ctl::site {

using asn::Site;

inline constexpr asn::Unit kUnit{"BV2Asn_CTL", "src/BV2Asn_CTL"};
inline constexpr char kGetHashList[] = "ASN_CTL_GetHashList()";
inline constexpr char kCheckCtl[] = "ASN_CTL_CheckCTL()";
inline constexpr char kInvalid[] = "Invalid input data.";

inline constexpr Site kHashListValue{kUnit, 248, kGetHashList, "value", kInvalid, CTL_ERR_ARGUMENT};
inline constexpr Site kHashListLength{kUnit, 250, kGetHashList, "length", kInvalid, CTL_ERR_ARGUMENT};
inline constexpr Site kCheckValue{kUnit, 290, kCheckCtl, "value", kInvalid, CTL_ERR_ARGUMENT};
inline constexpr Site kCheckLength{kUnit, 292, kCheckCtl, "length", kInvalid, CTL_ERR_ARGUMENT};
// The runtime's text at the call ("(errmsg)" when the world did not open).
inline constexpr Site kCheckDecode{kUnit, 308, kCheckCtl, "CertificateTrustList_PDU", nullptr, CTL_ERR_DECODE};

}  // namespace pki::ctl::site

#endif
