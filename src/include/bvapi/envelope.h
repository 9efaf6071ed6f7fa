/* bvapi/envelope.h: enveloped and signed-and-enveloped messages of the CMS
 * unit.
 *
 * Content is encrypted with SEED-CBC (PKCS padding) under a fresh 16-byte
 * content key and a random 16-byte IV carried in the seedCBC parameters;
 * the key goes to each recipient (1 to 5) RSA-encrypted (PKCS #1 v1.5) under
 * the public key of the recipient's certificate, which is named by the
 * issuer and serial number copied from that certificate.
 *
 * Conventions (those of bvapi/cms.h): result codes are unsigned 32-bit, 0 or
 * a 200xx code; a failure appends one error line to the context's errorText
 * and sets e_errno; outputs are _UString released by the caller with
 * BVAPI_BIN_Reset, set once on success and left untouched on failure; keys
 * and decrypted temporaries are wiped. One caller at a time. */
#ifndef BVAPI_ENVELOPE_H
#define BVAPI_ENVELOPE_H

#include <stdint.h>

#include "asn1/types/certificates.h"
#include "bvapi/bin.h"
#include "bvapi/cms.h"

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

#define CMS_ERR_CONTENT_DECRYPT 20012u /* the content (or its key) does not decrypt */
#define CMS_ERR_CONTENT_ENCRYPT 20014u /* random or symmetric encryption failed */
#define CMS_ERR_CERT_PATH 20018u       /* a certificate path does not decode or copy */
#define CMS_MAX_RECIPIENTS 5

/* ASN_CMS_EnvelopedData_Generate: out = DER ContentInfo {id-envelopedData,
 * EnvelopedData} of content for the count recipient certificates (DER).
 * 0; 20005 null context; 20001 (empty content, count outside 1-5, an empty
 * certificate); 20014; 20024 (a certificate without an RSA key); 20003 (a
 * certificate that does not decode); 20002. */
uint32_t ASN_CMS_EnvelopedData_Generate(CmsContext* context, const _UString* content, const _UString* certificates,
                                        int count, _UString* out) BVAPI_NOEXCEPT;

/* ASN_CMS_EnvelopedData_Process: out = the content of an enveloped message
 * (a ContentInfo or a bare EnvelopedData) opened with the recipient's RSA
 * private key (DER) and certificate. The recipient is the ktri naming the
 * certificate's issuer and serial number, else the first naming its serial
 * number; other kinds of recipient are passed over. 0; 20005; 20001; 20003;
 * 20008 (another content type); 20009 (a cipher other than seedCBC, or
 * parameters other than a 16-octet OCTET STRING, NULL or none); 20010 (no
 * recipient for the certificate); 20011 (the key does not decrypt); 20012
 * (a content key not of 16 octets, no or a bad ciphertext). */
uint32_t ASN_CMS_EnvelopedData_Process(CmsContext* context, const _UString* message, const _UString* private_key,
                                       const _UString* certificate, _UString* out) BVAPI_NOEXCEPT;

/* ASN_CMS_SignedAndEnvData_Generate: a signed-and-enveloped message of
 * content, signed with the signer's RSA private key (DER) under the
 * context's signId, for 1 to 5 recipients. variant 0: ContentInfo, signed
 * attributes, signature encrypted under the content key and IV; 1: the bare
 * SignedAndEnvelopedData, content type signedAndEnvelopedData with NULL
 * parameters (the fixed IV), the content signed directly, the signature
 * encrypted, signer and recipients named by their certificates' subjects,
 * always with the signer's certificate; 2: as 0 with the signature not
 * encrypted. The signer's certificate is carried when option is 33. 0;
 * 20005; 20001; 20014; 20015 (key encryption); 20003; 20009; 20002 and the
 * codes of the signing steps. */
uint32_t ASN_CMS_SignedAndEnvData_Generate(CmsContext* context, const _UString* content, const _UString* key,
                                           const _UString* signer_certificate, const _UString* certificates,
                                           int count, _UString* out, int variant) BVAPI_NOEXCEPT;
/* Variants 0, 1 and 2 of ASN_CMS_SignedAndEnvData_Generate. */
uint32_t ASN_CMS_SignedAndEnvData_Generate_new(CmsContext* context, const _UString* content, const _UString* key,
                                               const _UString* signer_certificate, const _UString* certificates,
                                               int count, _UString* out) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_SignedAndEnvData_Generate_ax(CmsContext* context, const _UString* content, const _UString* key,
                                              const _UString* signer_certificate, const _UString* certificates,
                                              int count, _UString* out) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_SignedAndEnvData_Generate_bvcore(CmsContext* context, const _UString* content,
                                                  const _UString* key, const _UString* signer_certificate,
                                                  const _UString* certificates, int count, _UString* out) BVAPI_NOEXCEPT;

/* ASN_CMS_SignedAndEnvData_Process_Init opens a signed-and-enveloped
 * message (any variant) with the recipient's private key and certificate
 * and verifies every signer (1 to 5) against the certificates it carries.
 * Once the content is decrypted the context's result holds it (and out, when
 * not null, a copy), whether or not the signers verify; release the result
 * with ASN_CMS_SignedAndEnvData_Process_Release. *verified = 1 and 0 only
 * when every signer verified; else *verified = 0 and the code: the opening
 * codes of ASN_CMS_EnvelopedData_Process, 20013 (no certificates), or the
 * matching and verification codes of the signed-data reading. */
uint32_t ASN_CMS_SignedAndEnvData_Process_Init(CmsContext* context, const _UString* message,
                                               const _UString* private_key, const _UString* certificate,
                                               _UString* out, int* verified) BVAPI_NOEXCEPT;

/* ASN_CMS_Asn1DecodeCertPath: *pair = a new Certificates record {a deep copy
 * of the certificate value (PDU 75); the certificates of the PCaPubs DER},
 * released with ASN_freePDU(PDU_Certificates, ...). 0 with e_errno 0; 20018
 * (also in e_errno) when the path does not decode or a copy fails. */
uint32_t ASN_CMS_Asn1DecodeCertPath(const _UString* pcapubs, const Certificate* certificate, Certificates** pair) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
