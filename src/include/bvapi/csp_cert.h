/* bvapi/csp_cert.h: one-call crypto-service entries for certificates, names
 * and signed messages.
 *
 * Each opens the context its unit needs (an AsnContext or a CmsContext),
 * calls the unit, writes one diagnostic line to standard error when the unit
 * fails, and releases everything before it returns. Result codes: 0, 12001
 * for bad arguments, 12007 when the ASN context cannot be opened, 12034 and
 * 12035 for signed messages, and the codes of the units called, unchanged.
 * Outputs are taken as empty on entry and released by the caller with
 * BVAPI_BIN_Reset. */
#ifndef BVAPI_CSP_CERT_H
#define BVAPI_CSP_CERT_H

#include <stdint.h>
#include <stdio.h>

#include "bvapi/bin.h"
#include "bvapi/cert.h"

#ifndef BVAPI_NOEXCEPT
#ifdef __cplusplus
#define BVAPI_NOEXCEPT noexcept
#else
#define BVAPI_NOEXCEPT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Certificates ------------------------------------------------------------ */

/* BVAPI_CSP_GetCertInfo / BVAPI_CSP_GetCertInfoUtf8 fill *info with the
 * details of a DER certificate, texts in EUC-KR / UTF-8. 0; 12001 for a null
 * record or an empty certificate; 12007; the certificate unit's code. */
uint32_t BVAPI_CSP_GetCertInfo(CertTextInfo* info, const _UString* certificate) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_GetCertInfoUtf8(CertTextInfo* info, const _UString* certificate) BVAPI_NOEXCEPT;

/* BVAPI_CSP_GetPubKey: out receives the certificate's subjectPublicKey bytes
 * (the DER RSAPublicKey). 0; 12001; 12007; the certificate unit's code (out
 * empty). */
uint32_t BVAPI_CSP_GetPubKey(_UString* out, const _UString* certificate) BVAPI_NOEXCEPT;
/* BVAPI_CSP_GetSKID: out receives the subject key identifier's bytes. 0;
 * 12001; 12007; -1 when the certificate has none; the certificate unit's
 * code. */
uint32_t BVAPI_CSP_GetSKID(const _UString* certificate, _UString* out) BVAPI_NOEXCEPT;
/* BVAPI_CSP_EncodeCaPubs: out receives the DER PCaPubs list of `second` and,
 * when it holds bytes, `first`. BVAPI_CSP_DecodeCaPubs undoes it argument
 * for argument. 0; 12001 for null outputs; 12007; the certificate unit's
 * code. */
uint32_t BVAPI_CSP_EncodeCaPubs(_UString* out, const _UString* first, const _UString* second) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_DecodeCaPubs(const _UString* in, _UString* first, _UString* second) BVAPI_NOEXCEPT;

/* BVAPI_CSP_PrintCertInfo writes one "Label : text" line per non-empty field
 * of the fixed label list, then "publicKeySize : %d". A null stream or
 * record prints nothing. */
void BVAPI_CSP_PrintCertInfo(FILE* stream, const CertTextInfo* info) BVAPI_NOEXCEPT;

/* ---- Names ------------------------------------------------------------------- */

/* BVAPI_CSP_Dn2Asn: out receives the DER Name of a DN text
 * ("cn=...,ou=...,o=...,c=KR"). 0; 12001 for a null out or a null or empty
 * text; 12007; the name unit's code (out empty). */
uint32_t BVAPI_CSP_Dn2Asn(_UString* out, const char* dn) BVAPI_NOEXCEPT;

/* ---- Signed messages --------------------------------------------------------- */

/* BVAPI_CSP_GenSignedData: out receives the DER PKCS #7 ContentInfo of
 * signed data over content, signed under signature number sign (201-205) by
 * count signers, certificates[i] with keys[i] (RSA private key DER), each
 * with signed attributes; the message carries the signers' certificates.
 * 0; 12001 (null out, count below 1, an empty first certificate or key, a
 * null content, a number outside 201-205); the CMS unit's code. */
uint32_t BVAPI_CSP_GenSignedData(_UString* out, int sign, int count, const _UString* certificates,
                                 const _UString* keys, const _UString* content) BVAPI_NOEXCEPT;
/* BVAPI_CSP_SignedDataLength: *length receives the length of the message
 * that BVAPI_CSP_GenSignedData makes with one signer, `certificate`, of
 * content_length octets under signature number sign, without the content
 * or the key: the signature has the size of the certificate's modulus.
 * 0; 12001 (a null length or certificate, a number outside 201-205, a
 * certificate without an RSA key); the CMS unit's code.  For the core's
 * own commands: the library does not export it. */
uint32_t BVAPI_CSP_SignedDataLength(int sign, const _UString* certificate, uint64_t content_length,
                                    uint64_t* length) BVAPI_NOEXCEPT;
/* BVAPI_CSP_AddSignedData: out receives message with one more signer. 0;
 * 12001 (a number outside 201-205, empty inputs); the CMS unit's code. */
uint32_t BVAPI_CSP_AddSignedData(_UString* out, int sign, const _UString* certificate, const _UString* key,
                                 const _UString* message) BVAPI_NOEXCEPT;
/* BVAPI_CSP_VerifySignedData verifies a PKCS #7 signed message and copies
 * its content into out. 0 when every signer verified; 12034 when an expected
 * certificate is given and is not the certificate of a signer that verified
 * (a message without signers included); 12035 when a signer does not verify
 * (out holds the content); 12001; the CMS unit's code when the message
 * cannot be read. */
uint32_t BVAPI_CSP_VerifySignedData(_UString* out, const _UString* message, const _UString* expected) BVAPI_NOEXCEPT;
/* BVAPI_CSP_VerifySignedData2 verifies a CMS signed message: out receives
 * the content, certificates[i] and times[i] ("YYYYMMDDHHMMSS") copies of
 * signer i's certificate and signing time, *count the number of signers.
 * 0; 12035 when a signer does not verify (certificates and times not set);
 * 12001; the CMS unit's code. */
uint32_t BVAPI_CSP_VerifySignedData2(_UString* out, _UString certificates[5], _UString times[5], int* count,
                                     const _UString* message) BVAPI_NOEXCEPT;
/* BVAPI_CSP_GetContentType: *kind receives 1 signed, 2 enveloped, 3 signed
 * and enveloped, 4 data. 0; 12001; the CMS unit's code. */
uint32_t BVAPI_CSP_GetContentType(const _UString* message, int* kind) BVAPI_NOEXCEPT;
/* BVAPI_CSP_GenData / BVAPI_CSP_ExtractData: the data message of content,
 * and the content of a data message. 0; 12001; the CMS unit's code. */
uint32_t BVAPI_CSP_GenData(_UString* out, const _UString* content) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_ExtractData(_UString* out, const _UString* message) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
