// The object identifiers that the name and certificate units recognise, in
// one place. Each is an EncodedOid (contents octets only).
#ifndef MORV_SRC_DN_OIDS_H
#define MORV_SRC_DN_OIDS_H

#include <cstring>

#include "asn1/types/certificates.h"
#include "asn1/types/directory.h"

namespace pki::oid {

// equal: same length and same octets.
inline bool equal(const EncodedOid& a, const EncodedOid& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.value, b.value, a.length) == 0);
}

#define MORV_OID(name, ...)                                                        \
  inline const EncodedOid& name() {                                                \
    static const unsigned char octets[] = {__VA_ARGS__};                           \
    static const EncodedOid o{static_cast<uint16_t>(sizeof octets),                \
                              const_cast<unsigned char*>(octets)};                 \
    return o;                                                                      \
  }

// Attribute types of names (X.520 under 2.5.4, from the directory schema;
// RFC 4519 domainComponent, which no schema module names, by its octets).
inline const EncodedOid& at_commonName() { return ::id_at_commonName; }
inline const EncodedOid& at_serialNumber() { return ::id_at_serialNumber; }
inline const EncodedOid& at_countryName() { return ::id_at_countryName; }
inline const EncodedOid& at_localityName() { return ::id_at_localityName; }
inline const EncodedOid& at_stateOrProvinceName() { return ::id_at_stateOrProvinceName; }
inline const EncodedOid& at_streetAddress() { return ::id_at_streetAddress; }
inline const EncodedOid& at_organizationName() { return ::id_at_organizationName; }
inline const EncodedOid& at_organizationalUnitName() { return ::id_at_organizationalUnitName; }
inline const EncodedOid& at_dnQualifier() { return ::id_at_dnQualifier; }
MORV_OID(domainComponent, 0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x19)
inline const EncodedOid& pkcs9_emailAddress() { return ::emailAddress; }

// Signature and key algorithms.
inline const EncodedOid& md2WithRSAEncryption() { return ::md2WithRSAEncryption; }
inline const EncodedOid& md5WithRSAEncryption() { return ::md5WithRSAEncryption; }
inline const EncodedOid& sha1WithRSAEncryption() { return ::sha1WithRSAEncryption; }
inline const EncodedOid& sha256WithRSAEncryption() { return ::PKIX1_PSS_OAEP_Algorithms_sha256WithRSAEncryption; }
inline const EncodedOid& rsaEncryption() { return ::PKIX1_PSS_OAEP_Algorithms_rsaEncryption; }
inline const EncodedOid& kcdsa() { return ::kcdsa; }
inline const EncodedOid& kcdsaWithHAS160() { return ::kcdsaWithHAS160; }

// Certificate extensions (2.5.29 and the PKIX private extensions).
inline const EncodedOid& ce_subjectKeyIdentifier() { return ::id_ce_subjectKeyIdentifier; }
inline const EncodedOid& ce_keyUsage() { return ::id_ce_keyUsage; }
inline const EncodedOid& ce_subjectAltName() { return ::id_ce_subjectAltName; }
inline const EncodedOid& ce_basicConstraints() { return ::id_ce_basicConstraints; }
inline const EncodedOid& ce_nameConstraints() { return ::id_ce_nameConstraints; }
inline const EncodedOid& ce_cRLDistributionPoints() { return ::id_ce_cRLDistributionPoints; }
inline const EncodedOid& ce_certificatePolicies() { return ::id_ce_certificatePolicies; }
inline const EncodedOid& ce_policyMappings() { return ::id_ce_policyMappings; }
inline const EncodedOid& ce_authorityKeyIdentifier() { return ::id_ce_authorityKeyIdentifier; }
inline const EncodedOid& ce_policyConstraints() { return ::id_ce_policyConstraints; }
inline const EncodedOid& ce_extKeyUsage() { return ::id_ce_extKeyUsage; }
inline const EncodedOid& pe_authorityInfoAccess() { return ::id_pe_authorityInfoAccess; }

// Policy qualifiers, key purposes, access methods.
inline const EncodedOid& qt_cps() { return ::id_qt_cps; }
inline const EncodedOid& qt_unotice() { return ::id_qt_unotice; }
inline const EncodedOid& kp_serverAuth() { return ::id_kp_serverAuth; }
inline const EncodedOid& kp_clientAuth() { return ::id_kp_clientAuth; }
inline const EncodedOid& kp_codeSigning() { return ::id_kp_codeSigning; }
inline const EncodedOid& kp_emailProtection() { return ::id_kp_emailProtection; }
inline const EncodedOid& kp_ipsecEndSystem() { return ::id_kp_ipsecEndSystem; }
inline const EncodedOid& kp_ipsecTunnel() { return ::id_kp_ipsecTunnel; }
inline const EncodedOid& kp_ipsecUser() { return ::id_kp_ipsecUser; }
inline const EncodedOid& kp_timeStamping() { return ::id_kp_timeStamping; }
inline const EncodedOid& ad_ocsp() { return ::id_ad_ocsp; }
inline const EncodedOid& ad_caIssuers() { return ::id_ad_caIssuers; }

#undef MORV_OID

}  // namespace pki::oid

#endif
