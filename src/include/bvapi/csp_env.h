/* bvapi/csp_env.h: one-call crypto services for identity verification and
 * for enveloped and signed-and-enveloped messages.
 *
 * Each function opens the context its unit needs, calls the unit, writes one
 * diagnostic line to standard error on failure and releases everything
 * before it returns. Result codes are those of bvapi/csp.h (12001 bad
 * argument, 12023 identity-verification value) or of the unit, passed on.
 * Output buffers are released by the caller with BVAPI_BIN_Reset and are
 * empty after a failure. The crypto service must be started
 * (BVAPI_CSP_InitNoCfgPath); callers enter one at a time. */
#ifndef BVAPI_CSP_ENV_H
#define BVAPI_CSP_ENV_H

#include <stdint.h>

#include "bvapi/bin.h"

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

/* BVAPI_CSP_GenVID: out = the virtual identifier of idn and random under the
 * hash number hash_alg. 0; 12001 for a null out, idn or random or an empty
 * random; the ASN context's code when it cannot be opened; 12023 when the
 * computation fails. */
uint32_t BVAPI_CSP_GenVID(int hash_alg, const char* idn, const _UString* random, _UString* out) BVAPI_NOEXCEPT;

/* BVAPI_CSP_VerifyVID: 0 when the virtual identifier carried in the
 * certificate (DER) equals the one computed from idn and random with the
 * certificate's hash; -1 (all bits set) for any failure or difference;
 * 12001 for a null or empty certificate or random, or a null idn. */
uint32_t BVAPI_CSP_VerifyVID(const _UString* certificate, const _UString* random, const char* idn) BVAPI_NOEXCEPT;

/* BVAPI_CSP_ExtractVIDwithCert: out = the virtual identifier carried in the
 * certificate (DER). 0; -1 for any failure (no identity data included);
 * 12001 for a null out or a null or empty certificate. */
uint32_t BVAPI_CSP_ExtractVIDwithCert(_UString* out, const _UString* certificate) BVAPI_NOEXCEPT;

/* BVAPI_CSP_EnvelopedData: out = an enveloped message (DER ContentInfo) of
 * content for the count (1 to 5) recipient certificates of the array. 0;
 * 12001 for a null out, content or array or an empty content; the CMS
 * context's code; the codes of ASN_CMS_EnvelopedData_Generate (20001 for a
 * count outside 1-5 or an empty certificate). */
uint32_t BVAPI_CSP_EnvelopedData(_UString* out, const _UString* content, int count, const _UString* certificates) BVAPI_NOEXCEPT;

/* BVAPI_CSP_OpenEnvelopedData: out = the content of an enveloped message
 * opened with the recipient's certificate and RSA private key (DER). 0;
 * 12001 for a null out or a null or empty message, certificate or key; the
 * codes of ASN_CMS_EnvelopedData_Process. */
uint32_t BVAPI_CSP_OpenEnvelopedData(_UString* out, const _UString* message, const _UString* certificate,
                                     const _UString* key) BVAPI_NOEXCEPT;

/* BVAPI_CSP_SignedAndEnvelopedData: out = a signed-and-enveloped message
 * (variant 0: ContentInfo, signed attributes, encrypted signature) of
 * content, signed under the signature number sign_id (201-205) with the
 * signer's key and certificate, for count (1 to 5) recipients. 0; 12001 for
 * a null out, array, key or certificate or an empty content; the codes of
 * ASN_CMS_SignedAndEnvData_Generate ("ASN_CMS_SignedAndEnvData_Generate_new
 * fail(%s:%d)\n" on standard error). */
uint32_t BVAPI_CSP_SignedAndEnvelopedData(_UString* out, const _UString* content, int count, int sign_id,
                                          const _UString* key, const _UString* certificate,
                                          const _UString* certificates) BVAPI_NOEXCEPT;

/* BVAPI_CSP_VerifySignedAndEnvelopedData: opens a signed-and-enveloped
 * message with the recipient's key and certificate (the third argument is
 * not read). 0 with out = the content when every signer verified; 1 with
 * out = the content when it decrypted but a signer did not verify (or the
 * message carries no certificates); else the opening's code with out reset;
 * 12001 for a null out, key or certificate or an empty message. */
uint32_t BVAPI_CSP_VerifySignedAndEnvelopedData(_UString* out, const _UString* message, const _UString* ignored,
                                                const _UString* key, const _UString* certificate) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
