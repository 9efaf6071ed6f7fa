/* bvapi/vid.h: identity verification (virtual identifiers).
 *
 * A personal certificate carries its holder's virtual identifier (VID)
 * instead of the identification number: VID = H(H(DER(HashContent{idn,
 * random}))), where idn is the holder's identification number and random the
 * identity-verification random kept among the attributes of the private key.
 * The VID travels as a VID value {hash algorithm, octets} inside the
 * IdentifyData {realName, userInfo} of an other-name (type
 * 1.2.410.200004.10.1.1) of the certificate's subject alternative name.
 *
 * Conventions of this header:
 * - Every function answers an unsigned 32-bit code: 0 success, else one of
 *   the ASN_VID_ERR_ codes below (or a code-set code where said).
 * - The first argument is the caller's ASN.1 context; it is neither read nor
 *   written, but an ASN.1 context must be open (ASN_Init) so that the
 *   runtime world is ready. Hashing needs the crypto service started.
 * - Output buffers receive a new block (BVAPI_BIN_Set: what they held is
 *   released) and are released by the caller with BVAPI_BIN_Reset; on a
 *   failure they are left empty {0, null}.
 * - Names on the caller's side are EUC-KR texts; inside IdentifyData they are
 *   UTF-8. A decoded name is written into the caller's area of name_size
 *   bytes (terminator included); a name that does not fit gives
 *   ASN_VID_ERR_NAME and an empty text.
 * - Hash numbers: 102 SHA-1, 103 SHA-224, 104 SHA-256, 105 SHA-384,
 *   106 SHA-512 are the ones a VID value records.
 * - The decoders read their input whole: octets behind its one DER element
 *   make it a value that does not decode (29003). A value holds one
 *   identity: two are refused, never read first- or last-wins.
 * - Nothing is kept between calls; callers enter one at a time. */
#ifndef BVAPI_VID_H
#define BVAPI_VID_H

#include <stddef.h>
#include <stdint.h>

#include "bvapi/asn.h"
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

#define ASN_VID_ERR_ENCODE 29002u     /* an encoding failed */
#define ASN_VID_ERR_DECODE 29003u     /* a decoding failed, or the identity data / VID is missing */
#define ASN_VID_ERR_ALGORITHM 29004u  /* the hash number is not one a VID records */
#define ASN_VID_ERR_VID_HASH 29005u   /* the VID's hash identifier is none of the five */
#define ASN_VID_ERR_MISMATCH 29006u   /* the recomputed VID differs */
#define ASN_VID_ERR_NAME 29007u       /* the name is not UTF-8, has no EUC-KR form or does not fit */
#define ASN_VID_ERR_HASH 29008u       /* a hash step failed */

/* ASN_VID_ComputeVID: vid = H(H(DER(HashContent{idn, random}))) with the hash
 * number hash_alg (any number the hash service takes). 29002 for a null idn
 * or random or a failed encoding, 29008 for a hash failure; vid is then
 * empty. The intermediate DER and digest are wiped. */
uint32_t ASN_VID_ComputeVID(AsnContext* context, _UString* vid, int hash_alg, const char* idn,
                            const _UString* random) BVAPI_NOEXCEPT;

/* ASN_VID_VerifyVID: 0 when vid equals the VID computed from idn, random and
 * hash_alg (length and octets), 29006 when it differs, 29008 when the
 * computation fails. */
uint32_t ASN_VID_VerifyVID(AsnContext* context, const _UString* vid, int hash_alg, const char* idn,
                           const _UString* random) BVAPI_NOEXCEPT;

/* ASN_VID_Encode: der = DER of VID {hashAlg {the hash OID, no parameters},
 * virtualID = vid}. 29004 for a hash number other than 102-106 (the line
 * "ASN_GetNum2OID is fail\n" on standard error), 29002 for a failed encoding
 * ("VID_PDU asn1Encode fail(%d)\n"). */
uint32_t ASN_VID_Encode(AsnContext* context, _UString* der, int hash_alg, const _UString* vid) BVAPI_NOEXCEPT;

/* ASN_VID_Decode: decodes a VID value: vid = its virtualID, *hash_alg = its
 * hash number. 29003 when der does not decode ("VID_PDU asn1Decode
 * fail(%d)\n"); 29005 with *hash_alg = -1 when the hash identifier is none of
 * the five. */
uint32_t ASN_VID_Decode(AsnContext* context, _UString* vid, int32_t* hash_alg, const _UString* der) BVAPI_NOEXCEPT;

/* ASN_VID_IdentityData_Encode: der = DER of IdentifyData {realName = the
 * UTF-8 form of the EUC-KR name, userInfo = {id_VID: the VID value}}. Codes of
 * ASN_VID_Encode, of the code-set conversion, or 29002. */
uint32_t ASN_VID_IdentityData_Encode(AsnContext* context, _UString* der, const char* name, int hash_alg,
                                     const _UString* vid) BVAPI_NOEXCEPT;

/* ASN_VID_IdentityData_Decode: decodes an IdentifyData: name (EUC-KR, in the
 * caller's area of name_size bytes), and the VID of its one id_VID
 * attribute. 29003 when der does not decode or holds more than one id_VID
 * attribute (empty name), or holds none (the name is written all the same),
 * 29007 when the name cannot be converted or does not fit (empty name), else
 * the codes of ASN_VID_Decode. */
uint32_t ASN_VID_IdentityData_Decode(AsnContext* context, char* name, size_t name_size, int32_t* hash_alg,
                                     _UString* vid, const _UString* der) BVAPI_NOEXCEPT;

/* ASN_VID_SubAltName_Encode: der = DER of a SubjectAltName (GeneralNames)
 * holding one otherName {1.2.410.200004.10.1.1, the IdentifyData}. Codes of
 * ASN_VID_IdentityData_Encode, or 29002. */
uint32_t ASN_VID_SubAltName_Encode(AsnContext* context, _UString* der, const char* name, int hash_alg,
                                   const _UString* vid) BVAPI_NOEXCEPT;

/* ASN_VID_SubAltName_Decode: decodes a SubjectAltName and reads the identity
 * data of its one otherName of type 1.2.410.200004.10.1.1 as
 * ASN_VID_IdentityData_Decode does; *hash_alg is written only on success.
 * 29003 when der does not decode or holds no such otherName or more than one
 * (empty name). */
uint32_t ASN_VID_SubAltName_Decode(AsnContext* context, char* name, size_t name_size, int32_t* hash_alg,
                                   _UString* vid, const _UString* der) BVAPI_NOEXCEPT;

/* ASN_Cert_GetVIDInfo: the identity data of a decoded certificate (PDU 75
 * value): ASN_VID_SubAltName_Decode of the extnValue of its one
 * subjectAltName extension. 18007 when the certificate has no extensions or
 * no subjectAltName; 29003 for a null certificate or one with two
 * subjectAltName extensions. */
uint32_t ASN_Cert_GetVIDInfo(AsnContext* context, const void* certificate, char* name, size_t name_size,
                             int32_t* hash_alg, _UString* vid) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
