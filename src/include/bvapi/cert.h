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
  char serial[64];                 /* serial number in decimal (the whole value) */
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
                              int mode);

/* ASN_ExtractExtension renders the extensions of a certificate value into
 * the extension fields of *info (key usage, basic constraints, policies,
 * extended key usage, alternative names, key identifiers, distribution
 * points, access information). 0; -1 for a null argument, a key usage,
 * policies, extended key usage or alternative names that cannot be rendered,
 * or an unrecognised critical extension. */
int ASN_ExtractExtension(const Certificate* cert, CertTextInfo* info, int mode);

/* Renderers of one extension into a caller's area (of the size of the
 * CertTextInfo field it fills, cut to fit). */

/* ASN_CheckKeyUsage: "digitalSignature,nonRepudiation,..." (300 bytes); no
 * bit set gives the Korean "no key-usage information" text in EUC-KR. 0; -1
 * when the value does not decode or an argument is null. */
int ASN_CheckKeyUsage(const Extension* ext, char* text);
/* ASN_CheckExtKeyUsage: the names of the recognised purposes joined by ","
 * (300 bytes). 0; -1. */
int ASN_CheckExtKeyUsage(const Extension* ext, char* text);
/* ASN_CheckPolicy: dotted policy identifiers (300 bytes), CPS pointers (256)
 * and user-notice texts (256), one "," per policy after the first in each.
 * 0 (also when a qualifier does not decode: what was written stays); -1 when
 * the value does not decode or an argument is null. */
int ASN_CheckPolicy(int mode, const Extension* ext, char* policy, char* cps, char* notice);
/* ASN_CheckAltName: alternative names joined by "," (512 bytes): e-mail, DNS
 * and URI texts, directory names as DN texts, IP addresses as dotted (IPv4)
 * or colon (IPv6) text, other names as the hex of their encoding; other
 * forms add only their comma. 0; 18003 when the value does not decode or a
 * directory name cannot be shown; -1 for a null argument. */
int ASN_CheckAltName(const Extension* ext, char* text, int mode);
/* ASN_CheckBC: the basic-constraints text (100 bytes, Korean, EUC-KR). 0;
 * 18003 when the value does not decode; -1 for a null argument. */
int ASN_CheckBC(const Extension* ext, char* text);
/* ASN_CheckAuthorityKeyId: lower-case hex of the key identifier (100 bytes).
 * ASN_CheckAuthorityKeyId2: the same into key_id and the authority
 * certificate serial in decimal into serial (10 bytes; left empty when it
 * does not fit). 0; 18003; -1 for a null argument. */
int ASN_CheckAuthorityKeyId(const Extension* ext, char* text);
int ASN_CheckAuthorityKeyId2(const Extension* ext, char* key_id, char* serial);
/* ASN_CheckSubjectKeyId: lower-case hex of the identifier (100 bytes). 0;
 * 18003; -1 for a null argument. */
int ASN_CheckSubjectKeyId(const Extension* ext, char* text);
/* ASN_CheckDistributionPoints: for each distribution point with a full name,
 * its first URI among its first two names, each cut to 199 characters,
 * joined without separator (512 bytes). 0; 18003; -1. */
int ASN_CheckDistributionPoints(const Extension* ext, char* text);
/* ASN_CheckAIA: "<method OID>|<URI>" of the first access description (300
 * bytes); only the OID when the location is not a URI. 0; -1 when the value
 * does not decode, the list is empty or an argument is null. */
int ASN_CheckAIA(const Extension* ext, char* text);
/* ASN_DispTextToString: out (taken as empty) receives the text of a
 * DisplayText in the mode, NUL-terminated (the length counts the text).
 * 0; -1 for another alternative or a null argument; a code-set error. */
int ASN_DispTextToString(_UString* out, const DisplayText* text, int mode);

#ifdef __cplusplus
}
#endif

#endif
