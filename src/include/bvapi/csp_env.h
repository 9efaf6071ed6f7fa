/* bvapi/csp_env.h: one-call crypto services for identity verification.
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

#ifdef __cplusplus
}
#endif

#endif
