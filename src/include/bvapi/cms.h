/* bvapi/cms.h: the toolkit's CMS unit: signed-data messages in their CMS and
 * PKCS #7 forms, and data messages.
 *
 * A CmsContext is the working context of one CMS operation. Signing builds a
 * ContentInfo { id-signedData, SignedData } with one signer (signed
 * attributes content type, signing time and message digest, or none), or
 * adds a signer to an existing message. Reading recognises a message,
 * decodes a signed-data message, matches each signer to a certificate of the
 * message, verifies every signer and keeps what it found in a CmsResult that
 * hangs from the context.
 *
 * Conventions:
 * - Result codes are unsigned 32-bit: 0 success, the 200xx codes below.
 * - Every failure appends one error line to the context's errorText (format
 *   of ASN_SetErrorMsg, module "BV2Asn_CMS"); read it with ASN_CMS_GetErrMsg.
 * - Buffers are _UString; outputs are taken as empty on entry and belong to
 *   the caller (BVAPI_BIN_Reset). A failure leaves an output unchanged.
 * - The ASN.1 world, e_errno and the crypto module's last message are
 *   process-wide: one caller at a time. */
#ifndef BVAPI_CMS_H
#define BVAPI_CMS_H

#include <stdint.h>

#include "asn1/types/messages.h"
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

/* Result codes of the CMS unit. */
#define CMS_ERR_ARGUMENT 20001u      /* empty input, null output, bad length, text too long */
#define CMS_ERR_ENCODE 20002u        /* DER encoding of a value failed */
#define CMS_ERR_DECODE 20003u        /* a message or certificate does not decode */
#define CMS_ERR_LINE 20004u          /* an error line too long; a random count below 1 */
#define CMS_ERR_CONTEXT 20005u       /* null context, context already open, no result */
#define CMS_ERR_ALLOC 20007u         /* the context cannot be allocated */
#define CMS_ERR_CONTENT_TYPE 20008u  /* not the expected content type; a certificate set of another kind */
#define CMS_ERR_ALGORITHM 20009u     /* signature id or algorithm without a table entry */
#define CMS_ERR_NAME 20010u          /* two names differ; no recipient names the certificate */
#define CMS_ERR_OPEN_SIGNATURE 20011u /* a signature, or a recipient's content key, cannot be opened */
#define CMS_ERR_NO_CERTIFICATES 20013u /* a signed message without certificates */
#define CMS_ERR_SIGN 20015u          /* the RSA signing (or a signed message's key-transport) operation failed */
#define CMS_ERR_HASH 20016u          /* hashing failed */
#define CMS_ERR_MISMATCH 20017u      /* a message digest or signature does not match */
#define CMS_ERR_SYMMETRIC 20021u     /* a symmetric crypto call failed */
#define CMS_ERR_RSA 20024u           /* an RSA crypto call failed */
#define CMS_ERR_HASH_CALL 20027u     /* the hash crypto call failed */

/* Sizes. */
#define CMS_ERROR_TEXT_SIZE 1024
#define CMS_MAX_SIGNERS 5

/* Content kinds (contentKind, ASN_CMS_GetContentType). */
#define CMS_KIND_SIGNED_DATA 1
#define CMS_KIND_ENVELOPED_DATA 2
#define CMS_KIND_SIGNED_AND_ENVELOPED_DATA 3
#define CMS_KIND_DATA 4

/* option value: generated messages carry the signer's certificate. */
#define CMS_OPTION_WITH_CERTIFICATE 33

/* CmsResult: what processing one signed message found. Slot i belongs to
 * the i-th SignerInfo and holds the certificate its identifier names (never
 * one of a certification path); once verification ran, only the slots of
 * signers that verified hold anything. Owned by the context; released with
 * ASN_CMS_SignedData_Process_Release. */
typedef struct CmsResult {
  _UString content;                         /* the content octets */
  uint32_t signerCount;                     /* number of SignerInfos (at most 5) */
  uint32_t signerKeyForm;                   /* 1 DER certificates, 2 subjectPublicKey octets, 0 none */
  _UString signerTime[CMS_MAX_SIGNERS];     /* "YYYYMMDDHHMMSS" */
  _UString signerCert[CMS_MAX_SIGNERS];     /* certificate DER (or key octets) */
  _UString signerIssuer[CMS_MAX_SIGNERS];   /* issuer DN text (EUC-KR) */
  int32_t signerSerial[CMS_MAX_SIGNERS];    /* serial of at most 4 octets, big-endian */
} CmsResult;

/* CmsContext: one CMS operation's context, owned by the caller through one
 * pointer. */
typedef struct CmsContext {
  int32_t signId;      /* 201-205; 203 after ASN_CMS_Init */
  int32_t option;      /* 33: generated messages carry the signer's certificate */
  int32_t symmAlg;     /* cipher of enveloping; 304 (SEED) at creation */
  int32_t contentKind; /* kind of the last message recognised or read; 0 at creation */
  CmsResult* result;   /* result of the last processed message, or null */
  char errorText[CMS_ERROR_TEXT_SIZE];
} CmsContext;

/* ---- Context --------------------------------------------------------------- */

/* ASN_CMS_Init / ASN_CMS_InitBySignId create a context (signId 203 or the
 * given one, option 33, symmAlg 304) holding one use of the ASN.1 world.
 * 0; 20005 for a null pointer or one that already holds a context; the
 * world's code (28003); 20007 when the context cannot be allocated. */
uint32_t ASN_CMS_Init(CmsContext** context) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_InitBySignId(CmsContext** context, int signId) BVAPI_NOEXCEPT;
/* ASN_CMS_Release gives the world use back, frees the context (not its
 * result) and clears the pointer. Always 0. */
uint32_t ASN_CMS_Release(CmsContext** context) BVAPI_NOEXCEPT;
/* ASN_CMS_GetErrMsg copies min(length - 1, 1024) bytes of errorText into
 * buffer and terminates it. 0; 20001 for a null context or buffer or a
 * length below 1. */
uint32_t ASN_CMS_GetErrMsg(CmsContext* context, char* buffer, int length) BVAPI_NOEXCEPT;
/* ASN_CMS_SetErrorMsg appends one error line to errorText. 0; 20004 when the
 * line does not fit (nothing appended); 20001 for a null context. */
uint32_t ASN_CMS_SetErrorMsg(CmsContext* context, const char* module, const char* file, uint32_t line,
                             const char* function, const char* value, uint32_t code, const char* message) BVAPI_NOEXCEPT;
/* ASN_CMS_GetZrCryptErrMsg appends the crypto module's message of the last
 * failed crypto call to the NUL-terminated text of size bytes. 0; 20001 when
 * it does not fit (text unchanged). */
uint32_t ASN_CMS_GetZrCryptErrMsg(char* text, int size) BVAPI_NOEXCEPT;

/* ---- Signing ---------------------------------------------------------------- */

/* ASN_CMS_SignedData_Generate signs content with the RSA private key (DER)
 * of the signer certificate (DER) and sets out to the DER ContentInfo
 * { id-signedData, SignedData }. mode 1 signs the content itself, any other
 * mode the DER of the signed attributes (content type id-data, signing time
 * now, message digest). The message carries the certificate when option is
 * 33. 0; 20001, 20002, 20003, 20005, 20008, 20009, 20015, 20016. */
uint32_t ASN_CMS_SignedData_Generate(CmsContext* context, const _UString* content, const _UString* key,
                                     const _UString* certificate, _UString* out, int mode) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_SignedData_Generate_AA(CmsContext* context, const _UString* content, const _UString* key,
                                        const _UString* certificate, _UString* out) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_SignedData_Generate_NA(CmsContext* context, const _UString* content, const _UString* key,
                                        const _UString* certificate, _UString* out) BVAPI_NOEXCEPT;
/* ASN_CMS_SignedData_Generate_AA_Add adds one signer (with signed
 * attributes) to the signed-data ContentInfo in message: out receives a new
 * message with the old signers in order, then the new one; the digest
 * algorithms are the union of the old and the new, the CRLs and the content
 * type are kept; with option 33 the certificates are the old ones and the new
 * signer's. 0 or a code as ASN_CMS_SignedData_Generate. */
uint32_t ASN_CMS_SignedData_Generate_AA_Add(CmsContext* context, const _UString* message, const _UString* key,
                                            const _UString* certificate, _UString* out) BVAPI_NOEXCEPT;
/* ASN_CMS_GenSignedAttributes: out_der receives the DER SET of the three
 * signed attributes over content (first octet 0x31); *out_list, when
 * out_list is not null, a decoded copy of them (PDU 118, released with
 * ASN_freePDU(118, ...)). 0; 20009, 20016, 20002. */
uint32_t ASN_CMS_GenSignedAttributes(CmsContext* context, const _UString* content, SignedAttributes** out_list,
                                     _UString* out_der) BVAPI_NOEXCEPT;
/* ASN_CMS_GenSignature: out receives the RSASSA-PKCS1-v1_5 signature of
 * data under the context's signId. 0; 20009, 20016, 20003, 20015. */
uint32_t ASN_CMS_GenSignature(CmsContext* context, const _UString* key, const _UString* data, _UString* out) BVAPI_NOEXCEPT;
/* ASN_CMS_GetSignatureAlg: the hash id (102-106) and 700 of signId 201-205.
 * 0; 20009 (also in e_errno) for another id. */
uint32_t ASN_CMS_GetSignatureAlg(int signId, int* hash, int* public_key) BVAPI_NOEXCEPT;
/* ASN_CMS_SetSignatureAlg puts the digest and signature algorithm
 * identifiers of signId (copies made with ASN_oidcpy, released with BV_free;
 * no parameters) into the SignerInfo. 0; 20009. */
uint32_t ASN_CMS_SetSignatureAlg(int signId, SignerInfo* signer) BVAPI_NOEXCEPT;
/* ASN_CMS_FindSignerCounts: the number of SignerInfos, or the number of
 * entries when the certificate set begins with a `certificates` entry.
 * 0; 20008 for a set that begins with another entry; 20001 for null
 * arguments. */
uint32_t ASN_CMS_FindSignerCounts(const SignedData* signed_data, int* count) BVAPI_NOEXCEPT;
/* BV_dncmp: 0 when the Names are equal (RFC 5280 comparison), else 20010
 * (also in e_errno). */
uint32_t BV_dncmp(const Name* a, const Name* b) BVAPI_NOEXCEPT;

/* ASN_CMS_Asn1Encode: out receives a new copy of the DER of value as PDU pdu.
 * 0; 20002 (also in e_errno). */
uint32_t ASN_CMS_Asn1Encode(int pdu, void* value, _UString* out) BVAPI_NOEXCEPT;
/* ASN_CMS_Asn1Decode / ASN_CMS_Asn1DecodeCert (PDU 75): *value receives the
 * decoded value (null first), released with ASN_freePDU. 0; 20003. */
uint32_t ASN_CMS_Asn1Decode(int pdu, const _UString* in, void** value) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_Asn1DecodeCert(const _UString* in, void** value) BVAPI_NOEXCEPT;

/* Crypto calls (each leaves the crypto module's message for
 * ASN_CMS_GetZrCryptErrMsg). key_source 1 uses the certificate, any other
 * the private key. */
uint32_t ASN_CMS_Hash(int hash, const _UString* in, _UString* out) BVAPI_NOEXCEPT;                     /* 20027 */
uint32_t ASN_CMS_SymmEncrypt(int cipher, int mode, const _UString* key, const _UString* iv, const _UString* in,
                             _UString* out, int padding) BVAPI_NOEXCEPT;                               /* 20021 */
uint32_t ASN_CMS_SymmDecrypt(int cipher, int mode, const _UString* key, const _UString* iv, const _UString* in,
                             _UString* out, int padding) BVAPI_NOEXCEPT;                               /* 20021 */
uint32_t ASN_CMS_ASymmEncrypt(int algorithm, const _UString* private_key, const _UString* certificate,
                              const _UString* in, int padding, int key_source, _UString* out) BVAPI_NOEXCEPT; /* 20024 */
uint32_t ASN_CMS_ASymmDecrypt(int algorithm, const _UString* private_key, const _UString* certificate,
                              const _UString* in, int padding, int key_source, _UString* out) BVAPI_NOEXCEPT; /* 20024 */
/* 0; 20004 for a count below 1; -1 when generation fails. */
uint32_t ASN_CMS_GenRandom(_UString* out, int count) BVAPI_NOEXCEPT;

/* ---- Reading -------------------------------------------------------------- */

/* ASN_CMS_GetContentType: *kind (and contentKind) receives 1 signed data, 2
 * enveloped data, 3 signed-and-enveloped data or 4 data. 0; -1 for a
 * ContentInfo of another type; 20003 for none of the five types; 20001;
 * 20005. *kind is 0 unless the call succeeds. */
uint32_t ASN_CMS_GetContentType(CmsContext* context, const _UString* message, int* kind) BVAPI_NOEXCEPT;

/* Signed-data processing: decodes the message (a ContentInfo or a bare
 * SignedData), creates the context's result, matches signers to
 * certificates, keeps the content and verifies every signer. *verified is 1
 * only when the message has at least one signer and every signer verified.
 * 0; 20001, 20003, 20005, 20008, 20013 (no certificates), or the failing
 * signer's code (20009, 20011, 20016, 20017). The result stays in the
 * context after a failure. _InitPKCS7 reads the PKCS #7 form. _Init2 with a
 * caller's certificate requires every SignerInfo to name that certificate
 * and verify under it (20011 for one that names another), whatever
 * certificates the message carries; with none it is _Init. */
uint32_t ASN_CMS_SignedData_Process_Init(CmsContext* context, const _UString* message, int* verified) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_SignedData_Process_InitPKCS7(CmsContext* context, const _UString* message, int* verified) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_SignedData_Process_Init2(CmsContext* context, const _UString* message,
                                         const _UString* certificate, int* verified) BVAPI_NOEXCEPT;

/* Getters: 0; 20005 for a null context or no result (e_errno 20005). The
 * slots handed out stay owned by the result. */
uint32_t ASN_CMS_SignedData_GetSignCert(CmsContext* context, _UString certificates[CMS_MAX_SIGNERS], int* count) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_SignedData_GetSigningTime(CmsContext* context, _UString times[CMS_MAX_SIGNERS]) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_SignedData_GetSignerCount(CmsContext* context, int* count) BVAPI_NOEXCEPT;
/* out receives a new copy of the content. */
uint32_t ASN_CMS_SignedData_GetOriginalMsg(CmsContext* context, _UString* out) BVAPI_NOEXCEPT;
/* ASN_CMS_GetPlianText sets out to the content; ASN_CMS_GetFirstSignerCert
 * to the first signer's certificate when that slot holds one (else out is
 * left as it was). Nothing without a result. */
void ASN_CMS_GetPlianText(CmsContext* context, _UString* out) BVAPI_NOEXCEPT;
void ASN_CMS_GetFirstSignerCert(CmsContext* context, _UString* out) BVAPI_NOEXCEPT;
/* Release the result and zero the whole context; a context without result is
 * left alone. Always 0. */
uint32_t ASN_CMS_SignedData_Process_Release(CmsContext* context) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_SignedAndEnvData_Process_Release(CmsContext* context) BVAPI_NOEXCEPT;
/* Does nothing: e_errno 0, 0. */
uint32_t ASN_CMS_BuildCertificatePath(void) BVAPI_NOEXCEPT;

/* ASN_CMS_FindSignerCertificate fills the result's signer slots from the
 * certificate set: for each SignerInfo (at most 5) the certificate whose
 * issuer and serial number (or subject key identifier) its sid names, a
 * certificate entry or the user certificate of a `certificates` entry; the
 * count is the number of SignerInfos. 0;
 * 20001 for more than 5 signers; 20003; 20008 for a set that does not begin
 * with a certificate or `certificates` entry. */
uint32_t ASN_CMS_FindSignerCertificate(CertificateSet certificates, SignerInfos signers, CmsResult* result) BVAPI_NOEXCEPT;
/* ASN_CMS_SetSignerCertificate puts the caller's certificate DER into slot
 * 0. 0; 20002 when it does not decode; the DN renderer's code. */
uint32_t ASN_CMS_SetSignerCertificate(CmsResult* result, SignerInfos signers, const _UString* certificate) BVAPI_NOEXCEPT;
/* Verify every signer (at least one) / one signer against result->content
 * with the certificate of its slot. Signed attributes must hold one content
 * type and one message digest, and at most one signing time, each with one
 * value; the signing time must be a UTCTime or GeneralizedTime whose fields
 * are in range, to the second and without a fraction (else 20017). The signer's signing-time slot is set once it
 * verified. 0 or the signer's code; error_text (1024 bytes) receives the
 * crypto module's messages. */
uint32_t ASN_CMS_Verify_SingerInfos(SignerInfos signers, CmsResult* result, char* error_text) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_Verify_SingerInfo(const SignerInfo* signer, const Asn1Octets32* signature, CmsResult* result,
                                   int index, char* error_text) BVAPI_NOEXCEPT;
/* ASN_CMS_GetSigAlg: hash id of a digest algorithm (102-106), 700 for
 * sha1WithRSAEncryption, rsaEncryption and id-RSAES-OAEP, else -1.
 * ASN_CMS_GetASymmAlg: 700 and the padding (500, 501 for OAEP) of an RSA
 * algorithm, 0; both outputs 0 and -1 otherwise. */
int ASN_CMS_GetSigAlg(const EncodedOid* algorithm) BVAPI_NOEXCEPT;
int ASN_CMS_GetASymmAlg(const EncodedOid* algorithm, int* public_key, int* padding) BVAPI_NOEXCEPT;

/* ---- Data messages ------------------------------------------------------------ */

/* ASN_CMS_Data_Generate: out receives ContentInfo { id-data, Data }. 0 or the
 * runtime's code. ASN_CMS_Data_Process: out receives the Data octets. 0;
 * 20003. Both: 20005 for a null context, 20001 for null arguments. */
uint32_t ASN_CMS_Data_Generate(CmsContext* context, const _UString* data, _UString* out) BVAPI_NOEXCEPT;
uint32_t ASN_CMS_Data_Process(CmsContext* context, const _UString* message, _UString* out) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
