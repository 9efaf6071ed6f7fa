// crl/sites.h: the revocation-list unit's error lines, one row a site.
#ifndef MORV_SRC_CRL_SITES_H
#define MORV_SRC_CRL_SITES_H

#include "asn/site.h"
#include "bvapi/crl.h"

namespace pki::crl::site {

using asn::Site;

inline constexpr asn::Unit kUnit{"BV2Asn_Crl", "src/BV2Asn_Crl"};
inline constexpr char kGetCrlInfo[] = "ASN_Crl_GetCrlInfo()";
inline constexpr char kGetAsnCrl[] = "ASN_Crl_GetAsnCrl()";
inline constexpr char kInvalid[] = "Invalid input data.";

// Decode rows: the runtime's message is the call's ("" when the world did
// not open).
inline constexpr Site kInfoBytes{kUnit, 123, kGetCrlInfo, "pszCrl", kInvalid, CRL_ERR_ARGUMENT};
inline constexpr Site kInfoLength{kUnit, 125, kGetCrlInfo, "nCrllen", kInvalid, CRL_ERR_ARGUMENT};
inline constexpr Site kInfoOut{kUnit, 127, kGetCrlInfo, "stCrlInfo", kInvalid, CRL_ERR_ARGUMENT};
inline constexpr Site kInfoDecode{kUnit, 136, kGetCrlInfo, "CertificateList_PDU", nullptr, CRL_ERR_DECODE};
inline constexpr Site kInfoIssuer{kUnit, 159, kGetCrlInfo, "Issuer DN", "fail to crl decode", CRL_ERR_DECODE};
inline constexpr Site kAsnBytes{kUnit, 210, kGetAsnCrl, "pszCrl", kInvalid, CRL_ERR_ARGUMENT};
inline constexpr Site kAsnLength{kUnit, 212, kGetAsnCrl, "nCrlLen", kInvalid, CRL_ERR_ARGUMENT};
inline constexpr Site kAsnOut{kUnit, 214, kGetAsnCrl, "ppAsnCrl", kInvalid, CRL_ERR_ARGUMENT};
inline constexpr Site kAsnDecode{kUnit, 226, kGetAsnCrl, "CertificateList_PDU", nullptr, CRL_ERR_DECODE};

}  // namespace pki::crl::site

#endif
