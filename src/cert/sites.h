// cert/sites.h: the certificate unit's error lines, one row a site. Only
// the certificate details write them.
#ifndef MORV_SRC_CERT_SITES_H
#define MORV_SRC_CERT_SITES_H

#include "asn/site.h"
#include "bvapi/cert.h"

namespace pki::cert::site {

using asn::Site;

inline constexpr asn::Unit kUnit{"BV2Asn_Cert", "src/BV2Asn_Cert"};
inline constexpr char kGetCertInfo[] = "ASN_Cert_GetCertInfo()";
inline constexpr char kNotDecoded[] = "fail to cert decode";

// The runtime's text at the call.
inline constexpr Site kInfoDecode{kUnit, 90, kGetCertInfo, "Certificate_PDU", nullptr, CERT_ERR_DECODE};
// The text of a certificate that repeats an extension, on the decoding line.
inline constexpr char kRepeatedExtension[] = "extension repeated";
inline constexpr Site kInfoIssuer{kUnit, 137, kGetCertInfo, "Issuer DN", kNotDecoded, CERT_ERR_DECODE};
inline constexpr Site kInfoSubject{kUnit, 150, kGetCertInfo, "Subject DN", kNotDecoded, CERT_ERR_DECODE};
inline constexpr Site kInfoExtensions{kUnit, 203, kGetCertInfo, "Extract Extension", kNotDecoded, CERT_ERR_DECODE};

}  // namespace pki::cert::site

#endif
