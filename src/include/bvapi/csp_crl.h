/* bvapi/csp_crl.h: one-call crypto services for revocation lists, the
 * certificate check against a CA certificate and a CRL, and the chain of a
 * certificate's authorities fetched from their directories.
 *
 * Each function opens the ASN context it needs, decodes its inputs, calls the
 * unit, writes a diagnostic line to standard error on failure and releases
 * everything before it returns. DER inputs must be present with a value and
 * a length of at least 1, else 12001. Codes of the units called pass through
 * unchanged; 12007 is a failed ASN context. */
#ifndef BVAPI_CSP_CRL_H
#define BVAPI_CSP_CRL_H

#include <stdint.h>
#include <stdio.h>

#include "bvapi/bin.h"
#include "bvapi/cert.h"
#include "bvapi/crl.h"
#include "bvapi/ctl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Checks of BVAPI_CSP_CheckValidCert (bits of flags) and their codes. */
#define BVAPI_CHECK_CERT_TIME 1u       /* 12008: certificate valid at the time */
#define BVAPI_CHECK_CERT_SIGNATURE 2u  /* 12005: certificate signed by the CA */
#define BVAPI_CHECK_CRL_TIME 16u       /* 12009: CRL current at the time */
#define BVAPI_CHECK_CRL_SIGNATURE 32u  /* 12010: CRL signed by the CA */
#define BVAPI_CHECK_NOT_REVOKED 64u    /* 12011: certificate not on the CRL */

/* BVAPI_CSP_GetCrlInfo fills info with the texts of a DER CRL, names in
 * EUC-KR. ASN_Crl_GetCrlInfo's result; 12001; 12007. */
uint32_t BVAPI_CSP_GetCrlInfo(CrlTextInfo* info, const _UString* crl) BVAPI_NOEXCEPT;

/* BVAPI_CSP_PrintCrlInfo writes "Label : text" lines of the non-empty fields
 * ("Version", "Issuer", "ThisUpdate", "NextUpdate", "SignatureAlgId",
 * "CrlNumber", "IssuingDistributionPoint", "authorityKeyId", "signature").
 * A null record or stream prints nothing. */
void BVAPI_CSP_PrintCrlInfo(FILE* stream, const CrlTextInfo* info) BVAPI_NOEXCEPT;

/* BVAPI_CSP_CheckValidCert decodes the certificate, the CA certificate and
 * the CRL (always, whatever the flags; a failure answers the unit's code),
 * then runs the checks whose bits are set in the order 1, 2, 16, 32, 64; the
 * first failure answers its code. Bit 64 first requires the CRL to cover the
 * certificate (same issuer, not indirect, no critical extension that is not
 * processed, not a delta CRL, and an issuing distribution point, when
 * present, that decodes, states no onlySomeReasons, does not leave out the
 * certificate's kind (end entity or CA, by basic constraints) and whose
 * name, when given, matches one of the certificate's CRL distribution
 * points: RFC 5280 6.3.3 (b)), else 12001: a list that does not cover it
 * never says "not revoked". time is seconds since 1970. 0 when every
 * requested check passed (also for flags 0). */
uint32_t BVAPI_CSP_CheckValidCert(const _UString* cert, const _UString* ca_cert, const _UString* crl, int64_t time,
                                  uint32_t flags) BVAPI_NOEXCEPT;

/* BVAPI_CSP_GetCaPubs: out (taken as empty) receives the DER of a PCaPubs
 * listing the issuing CA's issuer, then the issuing CA of the certificate,
 * both fetched from the directories its distribution points name
 * (ASN_Cert_MakeCertPath). Its result; 12001; 12007; the decoding code. */
uint32_t BVAPI_CSP_GetCaPubs(_UString* out, const _UString* cert) BVAPI_NOEXCEPT;

/* ASN_Cert_MakeCertPath fetches the certificate of cert's issuer from the
 * directory of cert's first "ldap://host[:port]/..." distribution point
 * (port 389 without one), then that CA's issuer (from the CA's own point, or
 * the same directory), and encodes both (ASN_Cert_EncodeCaPubs). Each fetched
 * certificate must have issued the working one (names and key identifiers,
 * its signature, cA TRUE), else 18006. -1 without an "ldap://" point on the
 * first pass, for a point with neither ':' nor '/' after its host, or a port
 * outside 1-65535; the directory's codes; 0. */
int ASN_Cert_MakeCertPath(const Certificate* cert, _UString* out) BVAPI_NOEXCEPT;

/* BVAPI_CSP_GetCTLHashList takes the trust list out of a signed message
 * (ASN_CTL_SignedDecode: only a list whose signers chain to a trust anchor)
 * and appends its hashes to *head (ASN_CTL_GetHashList). 0; 12001; the
 * first failing code (nothing appended). */
uint32_t BVAPI_CSP_GetCTLHashList(const _UString* message, UStringListNode** head) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
