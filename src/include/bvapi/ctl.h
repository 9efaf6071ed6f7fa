/* bvapi/ctl.h: certificate trust lists: a list of certificate hashes that
 * an authority signs and publishes as PKCS #7 SignedData content.
 *
 * A trust list is a root of trust fetched over cleartext LDAP, so taking one
 * out of its envelope (ASN_CTL_SignedDecode) requires, besides a signature
 * that verifies, every signer certificate to be valid now and to be one of
 * the configured trust anchors or issued by one. The anchors are the
 * certificates of the PEM file named by the build setting MORV_TRUST_ANCHORS
 * (default "trust-anchors.pem" in the bundle folder), read at every call; a
 * missing or empty file refuses every trust list.
 *
 * Result codes are unsigned 32-bit:
 *   23001  invalid input (missing or non-DER list, length below 1, missing
 *          certificate)
 *   23002  the trust list does not decode (ASN_CTL_CheckCTL)
 *   23003  the signers are not trusted (no anchor, expired, not issued by one)
 *   23004  a signer certificate cannot be encoded
 *   23005  a certificate set of a form the signer search does not handle
 *   23006  the trust list is not current (or its version is refused)
 *   23007  the certificate's hash is not in the trust list
 * plus the CMS unit's and the runtime's codes where said. Error lines go to
 * the context (module "BV2Asn_CTL") where said. */
#ifndef BVAPI_CTL_H
#define BVAPI_CTL_H

#include <stdint.h>

#include "asn1/types/messages.h"
#include "bvapi/asn.h"
#include "bvapi/bin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CTL_ERR_ARGUMENT 23001u
#define CTL_ERR_DECODE 23002u
#define CTL_ERR_UNTRUSTED 23003u
#define CTL_ERR_ENCODE 23004u
#define CTL_ERR_FORM 23005u
#define CTL_ERR_TIME 23006u
#define CTL_ERR_NOT_LISTED 23007u
#define CTL_FAIL 0xFFFFFFFFu

/* ASN_CTL_SignedDecode takes the trust list out of a signed PKCS #7 message:
 * on success *verified is 1 and ctl (taken as empty) receives the list's DER
 * (its content re-wrapped in a SEQUENCE header of whatever length it needs).
 * The CMS processing's code when it fails (a line on standard error); 23003
 * when the signers are not trusted (see above). On any failure *verified is
 * 0 and ctl is untouched. The context is not used. */
uint32_t ASN_CTL_SignedDecode(AsnContext* context, _UString* ctl, int* verified,
                              const _UString* message) BVAPI_NOEXCEPT;
/* ASN_CTL_GetHashList appends a copy of each listed hash, in order, to *head
 * (existing items stay). 0; 23001 (error line); the runtime's code when the
 * list does not decode. */
uint32_t ASN_CTL_GetHashList(AsnContext* context, const _UString* ctl, UStringListNode** head) BVAPI_NOEXCEPT;
/* ASN_CTL_CheckCTL: 0 when the certificate's hash (with the list's
 * subjectAlgorithm) is listed and, for a time above 0, the list is current
 * at that time. 23001, 23002 (error lines), 23006, 23007 or the hash
 * service's code. */
uint32_t ASN_CTL_CheckCTL(AsnContext* context, const _UString* ctl, const _UString* cert, int64_t time) BVAPI_NOEXCEPT;
/* ASN_CTL_IsCertTrusted: 1 when the certificate's digest is listed (same
 * length and octets), 0 when not, or the hash service's code. */
uint32_t ASN_CTL_IsCertTrusted(AsnContext* context, const CertificateTrustList* list,
                               const _UString* cert) BVAPI_NOEXCEPT;
/* ASN_CTL_VerifyTime: 0 when thisUpdate <= time <= nextUpdate; 23006
 * otherwise, also when a field of either is out of range; all bits set for
 * a list carrying a version other than 0. */
uint32_t ASN_CTL_VerifyTime(AsnContext* context, const CertificateTrustList* list, int64_t time) BVAPI_NOEXCEPT;
/* ASN_CTL_GetSignerCert: out receives the DER of the certificate of the
 * set matching a signer (issuer and serial, or subject key identifier, as
 * the CMS unit matches; of the first 10 signers the last one found), or in
 * the certificate-with-path form the user certificate when it matches a
 * signer. 0 (out untouched when nothing matches); 23004 (out reset); 23005
 * for another form (out reset). */
uint32_t ASN_CTL_GetSignerCert(_UString* out, CertificateSet certificates, SignerInfos signers) BVAPI_NOEXCEPT;
/* ASN_CTL_GetASymAlg: sha1WithRSAEncryption and rsaEncryption give key 700,
 * scheme 500 (PKCS #1 v1.5); id-RSAES-OAEP 700 and 501; 0. Any other: both
 * -1 and all bits set. */
uint32_t ASN_CTL_GetASymAlg(const EncodedOid* oid, int* key, int* scheme) BVAPI_NOEXCEPT;
/* ASN_CTL_SignedEncode does nothing and answers 0. */
uint32_t ASN_CTL_SignedEncode(void) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
