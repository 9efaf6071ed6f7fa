/* bvapi/cert.h: X.509 certificates: their details as text, single
 * extensions as text, decoding, validity and signature checks, extension
 * access, issuer and constraint tests, and the two-certificate CA chain.
 *
 * Conventions of this header:
 * - Result codes are unsigned 32-bit unless a line says otherwise: 0
 *   success, the certificate codes 18001-18007 below, all bits set (-1) for a
 *   low-level failure (bad argument, missing extension, failed check); codes
 *   of the ASN.1 runtime and of the crypto-service facade pass through.
 *   Tests answer 1 or 0.
 * - Certificates are DER bytes or decoded values of PDU 75 (Certificate);
 *   decoded values handed out are released with ASN_freePDU / asn1FreePDU on
 *   the PDU number each function names.
 * - Every function runs on the toolkit's one ASN.1 world; the caller holds
 *   it open (ASN_Init / ASN_Asn1Init) around the calls.
 * - Text modes: 1 (BVAPI_TEXT_EUCKR) asks for EUC-KR texts, any other value
 *   for UTF-8; in UTF-8 mode every text written is UTF-8.
 * - The toolkit is entered by one thread at a time. No exception leaves any
 *   of these functions. */
#ifndef BVAPI_CERT_H
#define BVAPI_CERT_H

#include <stdint.h>
#include <time.h>

#include "bvapi/asn.h"
#include "bvapi/bin.h"
#include "bvapi/dn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the certificate unit. */
#define CERT_ERR_ARGUMENT 18001u  /* missing or malformed argument */
#define CERT_ERR_DECODE 18002u    /* the certificate, its names or extensions cannot be read */
#define CERT_ERR_EXTENSION 18003u /* an extension value does not decode, a name cannot be shown,
                                     the to-be-signed part cannot be had */
#define CERT_ERR_ALGORITHM 18004u /* a key other than RSA, a signature algorithm without a number */
#define CERT_ERR_VALIDITY 18005u  /* the time lies outside the validity period */
#define CERT_ERR_SIGNATURE 18006u /* the signature does not verify */
#define CERT_ERR_NO_ALTNAME 18007u /* no subject alternative name */
#define CERT_FAIL 0xFFFFFFFFu     /* -1 */

/* CertTextInfo: one certificate described in text by ASN_Cert_GetCertInfo.
 * Each array holds a NUL-terminated text (empty when the certificate gives
 * nothing for it) that never runs past the array: a longer text is cut at a
 * character boundary. The fields follow one another without gaps. */
typedef struct __attribute__((packed)) CertTextInfo {
  char version[15];                /* "Version 3" */
  char serial[64];                 /* serial number in decimal (at most 20 octets, RFC 5280; longer: empty) */
  char signatureAlgId[64];         /* signature algorithm of the to-be-signed part */
  char issuer[512];                /* issuer DN text */
  char subject[512];               /* subject DN text */
  char subjectPublicKeyAlgId[64];  /* "rsaEncryption", "kcdsa", or the unknown-algorithm text */
  char validFrom[64];              /* local time "%Y-%m-%d %H:%M:00" */
  char validTo[64];                /* local time "%Y-%m-%d %H:%M:59" */
  char signature[513];             /* lower-case hex of the signature */
  char subjectAltName[512];        /* alternative names joined by "," */
  char keyUsage[300];              /* "digitalSignature,nonRepudiation" */
  char extKeyUsage[300];           /* "id-kp-clientAuth,..." */
  char policy[300];                /* dotted policy identifiers joined by "," */
  char cpsUri[256];                /* CPS pointers */
  char userNotice[256];            /* user-notice texts */
  char authorityInfoAccess[300];   /* "<method OID>|<URI>" of the first access description */
  char policyMapping[64];          /* never filled */
  char basicConstraint[100];       /* basic-constraints text */
  char policyConstraint[100];      /* never filled */
  char distributionPoints[512];    /* CRL distribution-point URIs, one after the other */
  char authorityKeyId[100];        /* lower-case hex of the authority key identifier */
  char issuerSerial[10];           /* authority certificate serial in decimal (empty when it does not fit) */
  char subjectKeyId[100];          /* lower-case hex of the subject key identifier */
  char publicKey[4096];            /* lower-case hex of the subjectPublicKey bits */
  char publicKeyAlgo[10];          /* never filled */
  int32_t publicKeySize;           /* bit count of the subjectPublicKey BIT STRING */
} CertTextInfo;

/* ---- Details ------------------------------------------------------------- */

/* ASN_Cert_GetCertInfo fills *out with the details of a DER certificate in
 * the text mode. The record is written only on success. Returns 0; 18001 for
 * a null DER or out, a length below 1 or a DER not starting with 0x30; 18002
 * when the certificate does not decode, a DN cannot be shown or an extension
 * stops the rendering (e_errno = 18002 and one error line appended to the
 * context when it is not null). */
uint32_t ASN_Cert_GetCertInfo(AsnContext* context, const unsigned char* der, int32_t length, CertTextInfo* out,
                              int mode) BVAPI_NOEXCEPT;

/* ASN_ExtractExtension renders the extensions of a certificate value into
 * the extension fields of *info (key usage, basic constraints, policies,
 * extended key usage, alternative names, key identifiers, distribution
 * points, access information). 0; -1 for a null argument, a key usage,
 * policies, extended key usage or alternative names that cannot be rendered,
 * or an unrecognised critical extension. */
int ASN_ExtractExtension(const Certificate* cert, CertTextInfo* info, int mode) BVAPI_NOEXCEPT;

/* Renderers of one extension into a caller's area (of the size of the
 * CertTextInfo field it fills, cut to fit). */

/* ASN_CheckKeyUsage: "digitalSignature,nonRepudiation,..." (300 bytes); no
 * bit set gives the Korean "no key-usage information" text in EUC-KR. 0; -1
 * when the value does not decode or an argument is null. */
int ASN_CheckKeyUsage(const Extension* ext, char* text) BVAPI_NOEXCEPT;
/* ASN_CheckExtKeyUsage: the names of the recognised purposes joined by ","
 * (300 bytes). 0; -1. */
int ASN_CheckExtKeyUsage(const Extension* ext, char* text) BVAPI_NOEXCEPT;
/* ASN_CheckPolicy: dotted policy identifiers (300 bytes), CPS pointers (256)
 * and user-notice texts (256), one "," per policy after the first in each.
 * 0 (also when a qualifier does not decode: what was written stays); -1 when
 * the value does not decode or an argument is null. */
int ASN_CheckPolicy(int mode, const Extension* ext, char* policy, char* cps, char* notice) BVAPI_NOEXCEPT;
/* ASN_CheckAltName: alternative names joined by "," (512 bytes): e-mail, DNS
 * and URI texts, directory names as DN texts, IP addresses as dotted (IPv4)
 * or colon (IPv6) text, other names as the hex of their encoding; other
 * forms add only their comma. 0; 18003 when the value does not decode or a
 * directory name cannot be shown; -1 for a null argument. */
int ASN_CheckAltName(const Extension* ext, char* text, int mode) BVAPI_NOEXCEPT;
/* ASN_CheckBC: the basic-constraints text (100 bytes, Korean, EUC-KR). 0;
 * 18003 when the value does not decode; -1 for a null argument. */
int ASN_CheckBC(const Extension* ext, char* text) BVAPI_NOEXCEPT;
/* ASN_CheckAuthorityKeyId: lower-case hex of the key identifier (100 bytes).
 * ASN_CheckAuthorityKeyId2: the same into key_id and the authority
 * certificate serial in decimal into serial (10 bytes; left empty when it
 * does not fit). 0; 18003; -1 for a null argument. */
int ASN_CheckAuthorityKeyId(const Extension* ext, char* text) BVAPI_NOEXCEPT;
int ASN_CheckAuthorityKeyId2(const Extension* ext, char* key_id, char* serial) BVAPI_NOEXCEPT;
/* ASN_CheckSubjectKeyId: lower-case hex of the identifier (100 bytes). 0;
 * 18003; -1 for a null argument. */
int ASN_CheckSubjectKeyId(const Extension* ext, char* text) BVAPI_NOEXCEPT;
/* ASN_CheckDistributionPoints: for each distribution point with a full name,
 * its first URI among its first two names, each cut to 199 characters,
 * joined without separator (512 bytes). 0; 18003; -1. */
int ASN_CheckDistributionPoints(const Extension* ext, char* text) BVAPI_NOEXCEPT;
/* ASN_CheckAIA: "<method OID>|<URI>" of the first access description (300
 * bytes); only the OID when the location is not a URI. 0; -1 when the value
 * does not decode, the list is empty or an argument is null. */
int ASN_CheckAIA(const Extension* ext, char* text) BVAPI_NOEXCEPT;
/* ASN_DispTextToString: out (taken as empty) receives the text of a
 * DisplayText in the mode, NUL-terminated (the length counts the text).
 * 0; -1 for another alternative or a null argument; a code-set error. */
int ASN_DispTextToString(_UString* out, const DisplayText* text, int mode) BVAPI_NOEXCEPT;

/* ---- Decoding and checks --------------------------------------------------- */

/* ASN_Cert_GetAsnCert decodes a DER (or BER) certificate into *out (released
 * with ASN_freePDU on PDU 75). The to-be-signed octets as the input holds
 * them are remembered with the value for ASN_Cert_VerifySignature. 0; -1 for
 * a null DER or out, a length below 1 or a first byte other than 0x30; 18002
 * when it does not decode (also in e_errno). The context is not used. */
uint32_t ASN_Cert_GetAsnCert(AsnContext* context, const unsigned char* der, int32_t length, Certificate** out) BVAPI_NOEXCEPT;

/* ASN_Cert_GetPubKey: an RSA key's algorithm number (700) and a copy of its
 * subjectPublicKey bytes (the DER RSAPublicKey) in key (taken as empty).
 * 0 or BVAPI_BIN_Copy's -1; 18001 for a null certificate or output; 18004 for
 * a key other than rsaEncryption. */
uint32_t ASN_Cert_GetPubKey(AsnContext* context, const Certificate* cert, int* algorithm, _UString* key) BVAPI_NOEXCEPT;

/* ASN_Cert_VerifyTime: 0 when notBefore <= time <= notAfter (seconds since
 * 1970, UTC); 18005 outside, and for a bound whose month, day (within its
 * month), hour, minute or second is out of range; 18001 for a null
 * certificate. */
uint32_t ASN_Cert_VerifyTime(AsnContext* context, const Certificate* cert, int64_t time) BVAPI_NOEXCEPT;

/* ASN_Cert_VerifySignature checks the certificate's signature with the key
 * of the issuer's DER certificate, over the to-be-signed octets as they were
 * received (when the value came from ASN_Cert_GetAsnCert and is unchanged;
 * otherwise over their DER encoding). 0 valid; 18004 for a signature
 * algorithm without a number (sha1/256/384/512WithRSAEncryption have one);
 * 18003 when the to-be-signed part cannot be had; 18006 when the signature
 * does not verify or the to-be-signed part names another signature
 * algorithm than the certificate; 18001 for a null argument. Failures write
 * one line to standard error. */
uint32_t ASN_Cert_VerifySignature(AsnContext* context, const Certificate* cert, const _UString* issuer_der) BVAPI_NOEXCEPT;

/* ASN_Cert_IsIssued answers 1 when `candidate` may have issued `cert`: its
 * subject is cert's issuer (ASN_dnCMP) and, when cert carries an authority
 * key identifier, that identifier's key id equals candidate's subject key id,
 * its serial (when present) candidate's serial and its issuer name (when
 * present) candidate's issuer; without an authority key identifier,
 * candidate must name itself as issuer. 0 otherwise. The signature is not
 * checked here (ASN_Cert_VerifySignature). */
int ASN_Cert_IsIssued(const Certificate* cert, const Certificate* candidate) BVAPI_NOEXCEPT;
/* ASN_Cert_IsSelfSigned: 1 when subject equals issuer and the certificate
 * is issued by itself (ASN_Cert_IsIssued), else 0. */
int ASN_Cert_IsSelfSigned(const Certificate* cert) BVAPI_NOEXCEPT;

/* ASN_Cert_CheckBasicConstraints: 0 when the certificate is a CA (basic
 * constraints present with cA TRUE); a smaller pathLenConstraint replaces
 * *path_length. -1 otherwise. */
int ASN_Cert_CheckBasicConstraints(uint32_t* path_length, const Certificate* cert) BVAPI_NOEXCEPT;
/* ASN_Cert_CheckPolicyConstraints: 0 when policy constraints are present; a
 * smaller requireExplicitPolicy replaces *explicit_policy, a smaller
 * inhibitPolicyMapping *mapping. -1 when absent or not decodable. */
int ASN_Cert_CheckPolicyConstraints(uint32_t* explicit_policy, uint32_t* mapping, const Certificate* cert) BVAPI_NOEXCEPT;
/* ASN_Cert_CheckNameConstraints: kind 9 answers 0, kind -1 answers -1 at
 * once. Kind 4: the subject DN text must occur in `text`. Then every
 * non-empty e-mail and DNS name (whole, whatever its length) and
 * directory-name text of the subject alternative names must occur in `text`.
 * Time linear in the certificate plus the text. 0 or -1. */
int ASN_Cert_CheckNameConstraints(int kind, const char* text, const Certificate* cert) BVAPI_NOEXCEPT;
/* ASN_Cert_GetCountCritical: the number of critical extensions. */
int ASN_Cert_GetCountCritical(const Certificate* cert) BVAPI_NOEXCEPT;

/* ---- Extension access -------------------------------------------------------- */

/* ASN_Cert_GetExtensions: the first extension record of the certificate
 * whose extnID is oid (it belongs to the certificate value); null when none
 * or an argument is null. */
const Extension* ASN_Cert_GetExtensions(const Certificate* cert, const EncodedOid* oid) BVAPI_NOEXCEPT;

/* Decoding getters: the decoded value of one extension (released with
 * ASN_freePDU on the PDU number in the comment), null when the extension is
 * absent or does not decode. *critical (when the getter has it and it is not
 * null) is set to 1 for a critical extension, 0 otherwise, after a
 * successful decoding. */
AuthorityKeyIdentifier* ASN_Cert_GetAuthorityKeyID(const Certificate* cert) BVAPI_NOEXCEPT;       /* PDU 2 */
SubjectKeyIdentifier* ASN_Cert_GetSubjectKeyID(const Certificate* cert) BVAPI_NOEXCEPT;           /* PDU 3 */
SubjectAltName* ASN_Cert_GetSubjectAltName(const Certificate* cert) BVAPI_NOEXCEPT;               /* PDU 10 */
CRLDistPointsSyntax* ASN_Cert_GetCRLDistPoints(const Certificate* cert) BVAPI_NOEXCEPT;           /* PDU 16 */
PolicyMappings* ASN_Cert_GetPolicyMappings(const Certificate* cert) BVAPI_NOEXCEPT;               /* PDU 9 */
CertificatePolicies* ASN_Cert_GetCertificatePolicies(const Certificate* cert, int* critical) BVAPI_NOEXCEPT; /* PDU 6 */
NameConstraints* ASN_Cert_GetNameConstraints(const Certificate* cert, int* critical) BVAPI_NOEXCEPT;         /* PDU 14 */
PolicyConstraints* ASN_Cert_GetPolicyConstraints(const Certificate* cert, int* critical) BVAPI_NOEXCEPT;     /* PDU 15 */
BasicConstraints* ASN_Cert_GetBasicConstraints(const Certificate* cert, int* critical) BVAPI_NOEXCEPT;       /* PDU 13 */
KeyUsage* ASN_Cert_GetKeyUsage(const Certificate* cert, int* critical) BVAPI_NOEXCEPT;                       /* PDU 4 */
ExtKeyUsageSyntax* ASN_Cert_GetExtKeyUsageSyntax(const Certificate* cert, int* critical) BVAPI_NOEXCEPT;     /* PDU 17 */

/* Size of each output area of ASN_Cert_GetAIAInfo. */
#define BVAPI_CERT_URI_AREA 512
/* ASN_Cert_GetAIAInfo copies the URI of the last OCSP access description
 * into ocsp and of the last CA-issuers one into ca_issuers (areas of
 * BVAPI_CERT_URI_AREA bytes; an area is left alone when its method is absent,
 * its location is not a URI or the URI does not fit). 0; -1 when the
 * certificate has no decodable authority information access or an argument
 * is null. */
int ASN_Cert_GetAIAInfo(char* ocsp, char* ca_issuers, const Certificate* cert) BVAPI_NOEXCEPT;
/* ASN_Cert_GetSKID: out (taken as empty) receives the subject key
 * identifier's bytes. 0 (BVAPI_BIN_Set's result); -1 for a null argument or
 * no decodable identifier. */
int ASN_Cert_GetSKID(const Certificate* cert, _UString* out) BVAPI_NOEXCEPT;

/* ---- CA chain -------------------------------------------------------------------- */

/* ASN_Cert_EncodeCaPubs: out (taken as empty) receives the DER of a PCaPubs
 * list holding `second` first and, when it holds bytes, `first` after it.
 * 0; -1 when second is empty or an argument null; a runtime code when a
 * certificate does not decode or the list does not encode (out unchanged). */
int ASN_Cert_EncodeCaPubs(_UString* out, const _UString* first, const _UString* second) BVAPI_NOEXCEPT;
/* ASN_Cert_DecodeCaPubs undoes ASN_Cert_EncodeCaPubs: the list's first
 * certificate goes to second_out, its second (when present) to first_out
 * (both taken as empty); further elements are ignored. 0; a runtime code; -1
 * for a null argument or an empty list. */
int ASN_Cert_DecodeCaPubs(_UString* first_out, _UString* second_out, const _UString* in) BVAPI_NOEXCEPT;
/* ASN_Cert_FreeCertCache releases (PDU 75) the values of the array from the
 * first on, stopping at the first null slot or after count values, and
 * clears the slots. Always 0. */
int ASN_Cert_FreeCertCache(Certificate** certs, int count) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
