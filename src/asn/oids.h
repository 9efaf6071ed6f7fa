// asn/oids.h: the named identifier values the toolkit's algorithm maps use,
// gathered in one place so each unit names them the same way.
#ifndef MORV_SRC_ASN_OIDS_H
#define MORV_SRC_ASN_OIDS_H

#include "asn1/types/certificates.h"
#include "asn1/types/messages.h"

namespace pki::asn::oid {

inline const EncodedOid& rsa_encryption() { return PKIX1_PSS_OAEP_Algorithms_rsaEncryption; }
inline const EncodedOid& sha1_with_rsa() { return sha1WithRSAEncryption; }
inline const EncodedOid& sha224_with_rsa() { return PKIX1_PSS_OAEP_Algorithms_sha224WithRSAEncryption; }
inline const EncodedOid& sha256_with_rsa() { return PKIX1_PSS_OAEP_Algorithms_sha256WithRSAEncryption; }
inline const EncodedOid& sha384_with_rsa() { return PKIX1_PSS_OAEP_Algorithms_sha384WithRSAEncryption; }
inline const EncodedOid& sha512_with_rsa() { return PKIX1_PSS_OAEP_Algorithms_sha512WithRSAEncryption; }
inline const EncodedOid& sha1() { return id_sha1; }
inline const EncodedOid& sha224() { return id_sha224; }
inline const EncodedOid& sha256() { return PKIX1_PSS_OAEP_Algorithms_id_sha256; }
inline const EncodedOid& sha384() { return id_sha384; }
inline const EncodedOid& sha512() { return id_sha512; }

// Private-key encryption.
inline const EncodedOid& random_num() { return id_randomNum; }
inline const EncodedOid& pbes2() { return id_PBES2; }
inline const EncodedOid& pbkdf2() { return id_PBKDF2; }
inline const EncodedOid& hmac_with_sha1() { return id_hmacWithSHA1; }
inline const EncodedOid& des_ede3_cbc() { return des_EDE3_CBC; }
inline const EncodedOid& seed_cbc() { return seedCBC; }
inline const EncodedOid& seed_cbc_with_sha1() { return seedCBCWithSHA1; }

}  // namespace pki::asn::oid

#endif
