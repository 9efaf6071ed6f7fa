/* bvapi/crl.h: revocation lists: their texts, and the questions a
 * revocation check asks of a decoded list.
 *
 * "CRL" below is a decoded CertificateList (PDU 79), "certificate" a decoded
 * Certificate (PDU 75). Decoded values handed out are released with
 * ASN_freePDU on their PDU number. Result codes are unsigned 32-bit:
 *   21001  invalid input (null or non-DER input, length below 1, null output,
 *          null CRL or certificate, a CRL without nextUpdate for the time check)
 *   21002  the to-be-signed part cannot be had
 *   21003  the CRL, its issuer name text or an extension value does not decode
 *   21004  the signature does not verify
 *   21005  the CRL's nextUpdate lies before the given time
 *   21006  the signature algorithm is not one of the four RSA signatures, or
 *          the to-be-signed part names another algorithm than the list
 * Only ASN_Crl_GetCrlInfo and ASN_Crl_GetAsnCrl write error lines into the
 * context (module "BV2Asn_Crl"). */
#ifndef BVAPI_CRL_H
#define BVAPI_CRL_H

#include <stddef.h>
#include <stdint.h>

#include "bvapi/asn.h"
#include "bvapi/bin.h"
#include "bvapi/cert.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CRL_ERR_ARGUMENT 21001u
#define CRL_ERR_TBS 21002u
#define CRL_ERR_DECODE 21003u
#define CRL_ERR_SIGNATURE 21004u
#define CRL_ERR_EXPIRED 21005u
#define CRL_ERR_ALGORITHM 21006u
#define CRL_FAIL 0xFFFFFFFFu

/* CrlTextInfo: NUL-terminated texts of one list, each within its field (a
 * longer text is cut at a character boundary). */
typedef struct CrlTextInfo {
  char version[15];                   /* "Version %d": version number + 1 */
  char issuer[512];                   /* the issuer's DN text */
  char thisUpdate[64];                /* local time "%Y-%m-%d %H:%M:%S" */
  char nextUpdate[64];                /* the same; empty without nextUpdate */
  char signatureAlgorithm[30];        /* the to-be-signed part's algorithm name */
  char crlNumber[32];                 /* unsigned decimal; empty without it */
  char issuingDistributionPoint[512]; /* the URI of a full-name point; else empty */
  char authorityKeyId[41];            /* lower-case hex of the key identifier */
  char signature[1025];               /* lower-case hex of the signature (up to 4096 bits) */
} CrlTextInfo;

/* ASN_Crl_GetCrlInfo decodes a DER (or BER) list and fills info with its
 * texts (mode 1: names in EUC-KR, 0: UTF-8). 0; 21001; 21003 (e_errno
 * 21003). On failure info is left as it was. */
uint32_t ASN_Crl_GetCrlInfo(AsnContext* context, const unsigned char* der, int32_t length, CrlTextInfo* info,
                            int mode) BVAPI_NOEXCEPT;
/* ASN_Crl_GetAsnCrl decodes a DER (or BER) list into *out. The to-be-signed
 * octets as received are remembered with the value for
 * ASN_Crl_VerifySignature. 0; 21001; 21003 (e_errno 21003). */
uint32_t ASN_Crl_GetAsnCrl(AsnContext* context, const unsigned char* der, int32_t length,
                           CertificateList** out) BVAPI_NOEXCEPT;
/* ASN_Crl_VerifyTime: 0 when nextUpdate is not before time (seconds since
 * 1970); 21005 when it is, and when a field of nextUpdate is out of range;
 * 21001 for a null CRL or one without nextUpdate. */
uint32_t ASN_Crl_VerifyTime(AsnContext* context, const CertificateList* crl, int64_t time) BVAPI_NOEXCEPT;
/* ASN_Crl_VerifySignature checks the list's signature with the key of the
 * issuer's DER certificate, over the to-be-signed octets as received (when
 * the value came from ASN_Crl_GetAsnCrl and is unchanged; otherwise their
 * DER encoding). 0; 21001; 21002; 21004 (a line on standard error); 21006. */
uint32_t ASN_Crl_VerifySignature(AsnContext* context, const CertificateList* crl,
                                 const _UString* issuer_der) BVAPI_NOEXCEPT;
/* ASN_Crl_IsCertRevoked: 1 when an entry holds the certificate's serial
 * number (same octets), else 0 (also for a null argument). */
int ASN_Crl_IsCertRevoked(AsnContext* context, const CertificateList* crl, const Certificate* cert) BVAPI_NOEXCEPT;
/* ASN_Crl_IsCertRevokedAndInfo: as ASN_Crl_IsCertRevoked; for the entry
 * found, *time (when given) receives the revocation date in seconds since
 * 1970 (left as it was when a field of the date is out of range) and reason
 * (when given, at least 21 bytes) the reason's name ("keyCompromise", ...;
 * codes without a name "unspecified"); without a reason extension reason is
 * left as it was. */
int ASN_Crl_IsCertRevokedAndInfo(AsnContext* context, const CertificateList* crl, const Certificate* cert,
                                 int64_t* time, char* reason) BVAPI_NOEXCEPT;
/* ASN_Crl_IssuedByCert: 0 when the list's issuer is the certificate's
 * subject, its authority key identifier carries the certificate's subject
 * key identifier and, when it names one, the certificate's serial and
 * issuer; all bits set otherwise. */
uint32_t ASN_Crl_IssuedByCert(AsnContext* context, const CertificateList* crl, const Certificate* cert) BVAPI_NOEXCEPT;
/* ASN_Crl_IsIndirect: 1 when the issuing distribution point says
 * indirectCRL, else 0. */
int ASN_Crl_IsIndirect(const CertificateList* crl) BVAPI_NOEXCEPT;
/* ASN_Crl_GetIDP copies the first name of a full-name issuing distribution
 * point, when it is an rfc822Name, dNSName or URI, into text (an area of
 * size bytes). 0; all bits set when there is no such name, it does not fit
 * (text untouched) or an argument is null. */
uint32_t ASN_Crl_GetIDP(char* text, size_t size, const CertificateList* crl) BVAPI_NOEXCEPT;
/* ASN_Crl_GetExtensions: the list's first extension with that identifier
 * (part of the CRL value), or null. */
const Extension* ASN_Crl_GetExtensions(const CertificateList* crl, const EncodedOid* oid) BVAPI_NOEXCEPT;
/* Newly decoded extension values (release with ASN_freePDU on the PDU
 * number given), or null when absent or not decodable. */
AuthorityKeyIdentifier* ASN_Crl_GetAuthorityKeyID(const CertificateList* crl) BVAPI_NOEXCEPT;          /* PDU 2 */
SubjectKeyIdentifier* ASN_Crl_GetSubjectKeyID(const CertificateList* crl) BVAPI_NOEXCEPT;              /* PDU 3 */
IssuingDistributionPoint* ASN_Crl_GetIssuingDistributionPoint(const CertificateList* crl) BVAPI_NOEXCEPT; /* PDU 19 */
/* ASN_CrlExtractExtension fills crlNumber, issuingDistributionPoint and
 * authorityKeyId of info from the list's extensions (later ones of a type
 * overwrite earlier ones). mode is not used. Always 0. */
uint32_t ASN_CrlExtractExtension(const CertificateList* crl, CrlTextInfo* info, int mode) BVAPI_NOEXCEPT;
/* ASN_CheckCrlNumber: the CRL number (up to 2^32 - 1) in decimal into text
 * (32 bytes). 0; 21003 when it does not decode (text untouched). */
uint32_t ASN_CheckCrlNumber(const Extension* ext, char* text) BVAPI_NOEXCEPT;
/* ASN_CheckIssuingDistributionPoint: the first name of a full-name point,
 * when it is a URI, into text (512 bytes, cut to fit). 0; 21003 when the
 * value does not decode. */
uint32_t ASN_CheckIssuingDistributionPoint(const Extension* ext, char* text) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
