// envelope/sites.h: the error lines of the enveloped and signed-and-
// enveloped messages, one row a site. They belong to the CMS unit (its
// module, file and shared messages, cms/sites.h). A row whose message is
// null writes "(errmsg)" unless the call gives the runtime's text; one whose
// code is 0 takes the callee's code.
#ifndef MORV_SRC_ENVELOPE_SITES_H
#define MORV_SRC_ENVELOPE_SITES_H

#include "bvapi/envelope.h"
#include "cms/sites.h"

namespace pki::envelope::site {

using asn::Site;
using cms::site::kDecodeFailed;
using cms::site::kInvalidCert;
using cms::site::kInvalidData;
using cms::site::kInvalidKey;
using cms::site::kNoAlgorithm;
using cms::site::kNoCertificates;
using cms::site::kNotPkcs7;
using cms::site::kPubkeyEncrypt;
using cms::site::kUnit;

inline constexpr char kMakeEnveloped[] = "ASN_CMS_EnvelopedData_Generate()";
inline constexpr char kOpenEnveloped[] = "ASN_CMS_EnvelopedData_Process()";
inline constexpr char kMakeSignedEnveloped[] = "ASN_CMS_SignedAndEnvData_Generate()";
inline constexpr char kOpenSignedEnveloped[] = "ASN_CMS_SignedAndEnvData_Process()";

inline constexpr char kInvalidCount[] = "Invalid input certCount.";
inline constexpr char kNoMemory[] = "out of memory";
inline constexpr char kNoSymmKey[] = "failed to generate SymmKey";
inline constexpr char kNoSymmEncrypt[] = "failed to generate SymmEncrypt";
inline constexpr char kNoSymmDecrypt[] = "failed to SymmDecrypt";
inline constexpr char kNoEncryptionAlgorithm[] = "no match EncryptionAlgorithm";
inline constexpr char kBadKmCert[] = "Failed to decode kmcert.";

// The engine's steps, written by either message at its own lines.
struct SealSites {
  Site random;   // content key or IV
  Site encrypt;  // the content
};
struct RecipientSites {
  Site key;  // the content key under a recipient's public key
  Site certificate;
};
struct OpenSites {
  Site certificate;
  Site algorithm;  // the recipient's key-transport algorithm
  Site recipient;
  Site key;
  Site content_algorithm;
  Site content;
};
constexpr SealSites seal_sites(const char* function, uint32_t random, uint32_t encrypt) {
  return {{kUnit, random, function, "ASN_CMS_GenRandom", kNoSymmKey, CMS_ERR_CONTENT_ENCRYPT},
          {kUnit, encrypt, function, "ASN_CMS_SymmEncrypt", kNoSymmEncrypt, CMS_ERR_CONTENT_ENCRYPT}};
}
constexpr RecipientSites recipient_sites(const char* function, uint32_t key_code, uint32_t key,
                                         uint32_t certificate) {
  return {{kUnit, key, function, "ASN_CMS_ASymmEncrypt", kPubkeyEncrypt, key_code},
          {kUnit, certificate, function, "pKMCert", kBadKmCert, CMS_ERR_DECODE}};
}
constexpr OpenSites open_sites(const char* function, uint32_t certificate, uint32_t algorithm, uint32_t recipient,
                               uint32_t key, uint32_t content_algorithm, uint32_t content) {
  return {{kUnit, certificate, function, "pKMCert", kBadKmCert, CMS_ERR_DECODE},
          {kUnit, algorithm, function, "ASN_CMS_GetASymmAlg", kNoEncryptionAlgorithm, CMS_ERR_ALGORITHM},
          {kUnit, recipient, function, "recipientInfos", "no match issuerAndSerialNumber", CMS_ERR_NAME},
          {kUnit, key, function, "ASN_CMS_ASymmDecrypt", "failed to prikey decrypt", CMS_ERR_OPEN_SIGNATURE},
          {kUnit, content_algorithm, function, "contentEncryptionAlgorithm", kNoEncryptionAlgorithm,
           CMS_ERR_ALGORITHM},
          {kUnit, content, function, "ASN_CMS_SymmDecrypt", kNoSymmDecrypt, CMS_ERR_CONTENT_DECRYPT}};
}

// Enveloped data, made.
inline constexpr Site kMakeContent{kUnit, 1317, kMakeEnveloped, "pTextIn->length", kInvalidData, CMS_ERR_ARGUMENT};
inline constexpr Site kMakeCount{kUnit, 1319, kMakeEnveloped, "certCount", kInvalidCount, CMS_ERR_ARGUMENT};
inline constexpr Site kMakeRecipients{kUnit, 1318, kMakeEnveloped, "pKMCert->length", kInvalidCert,
                                      CMS_ERR_ARGUMENT};
inline constexpr SealSites kMakeSeal = seal_sites(kMakeEnveloped, 1326, 1339);
inline constexpr RecipientSites kMakeRecipientKeys = recipient_sites(kMakeEnveloped, CMS_ERR_RSA, 1383, 1396);
inline constexpr Site kMakeEncode{kUnit, 1449, kMakeEnveloped, "EnvelopedData", nullptr, CMS_ERR_ENCODE};
inline constexpr Site kMakeWrap{kUnit, 1460, kMakeEnveloped, "EnvelopedData", nullptr, CMS_ERR_ENCODE};
inline constexpr Site kMakeOut{kUnit, 1460, kMakeEnveloped, "EnvelopedData", kNoMemory, CMS_ERR_ENCODE};

// Enveloped data, opened.
inline constexpr Site kOpenMessage{kUnit, 1103, kOpenEnveloped, "pEncodedMsg->length", kInvalidData,
                                   CMS_ERR_ARGUMENT};
inline constexpr Site kOpenCert{kUnit, 1104, kOpenEnveloped, "pKMCert->length", kInvalidCert, CMS_ERR_ARGUMENT};
inline constexpr Site kOpenKey{kUnit, 1105, kOpenEnveloped, "pKMKey->length", kInvalidKey, CMS_ERR_ARGUMENT};
inline constexpr Site kOpenType{kUnit, 1143, kOpenEnveloped, "pContentInfoPKCS7->contentType", kNotPkcs7,
                                CMS_ERR_CONTENT_TYPE};
inline constexpr Site kOpenContent{kUnit, 1136, kOpenEnveloped, "EnvelopedData_PDU", kDecodeFailed,
                                   CMS_ERR_DECODE};
inline constexpr Site kOpenBare{kUnit, 1121, kOpenEnveloped, "EnvelopedData_PDU", kDecodeFailed, CMS_ERR_DECODE};
inline constexpr OpenSites kOpenSteps = open_sites(kOpenEnveloped, 1152, 1182, 1190, 1198, 1225, 1232);

// Signed-and-enveloped data, made.
inline constexpr Site kSignContent{kUnit, 614, kMakeSignedEnveloped, "pTextIn->length", kInvalidData,
                                   CMS_ERR_ARGUMENT};
inline constexpr Site kSignKey{kUnit, 615, kMakeSignedEnveloped, "pSignKey->length", kInvalidKey, CMS_ERR_ARGUMENT};
inline constexpr Site kSignCert{kUnit, 616, kMakeSignedEnveloped, "pSignCert->length", kInvalidCert,
                                CMS_ERR_ARGUMENT};
inline constexpr Site kSignCount{kUnit, 617, kMakeSignedEnveloped, "certCount", kInvalidCount, CMS_ERR_ARGUMENT};
inline constexpr Site kSignRecipients{kUnit, 617, kMakeSignedEnveloped, "pKMCert->length", kInvalidCert,
                                      CMS_ERR_ARGUMENT};
inline constexpr SealSites kSignSeal = seal_sites(kMakeSignedEnveloped, 623, 635);
inline constexpr RecipientSites kSignRecipientKeys = recipient_sites(kMakeSignedEnveloped, CMS_ERR_SIGN, 686, 701);
inline constexpr Site kSignSealSignature{kUnit, 795, kMakeSignedEnveloped, "ASN_CMS_SymmEncrypt", kNoSymmEncrypt,
                                         CMS_ERR_CONTENT_ENCRYPT};
inline constexpr Site kSignSignerCert{kUnit, 805, kMakeSignedEnveloped, "pSignCert", cms::site::kBadSignCert,
                                      CMS_ERR_DECODE};
inline constexpr Site kSignAlgorithm{kUnit, 836, kMakeSignedEnveloped, "SignatureAlg", kNoAlgorithm,
                                     CMS_ERR_ALGORITHM};
inline constexpr Site kSignEncode{kUnit, 915, kMakeSignedEnveloped, "SignedAndEnvelopedData_PDU", nullptr,
                                  CMS_ERR_ENCODE};
inline constexpr Site kSignEncodeOut{kUnit, 915, kMakeSignedEnveloped, "SignedAndEnvelopedData_PDU", kNoMemory,
                                     CMS_ERR_ENCODE};
inline constexpr Site kSignWrap{kUnit, 952, kMakeSignedEnveloped, "ContentInfo_PDU", nullptr, CMS_ERR_ENCODE};
inline constexpr Site kSignWrapOut{kUnit, 952, kMakeSignedEnveloped, "ContentInfo_PDU", kNoMemory, CMS_ERR_ENCODE};

// Signed-and-enveloped data, opened.
inline constexpr Site kVerifyMessage{kUnit, 301, kOpenSignedEnveloped, "pEncodedMsg->length", kInvalidData,
                                     CMS_ERR_ARGUMENT};
inline constexpr Site kVerifyCert{kUnit, 302, kOpenSignedEnveloped, "pKMCert->length", kInvalidCert,
                                  CMS_ERR_ARGUMENT};
inline constexpr Site kVerifyKey{kUnit, 303, kOpenSignedEnveloped, "pKMKey->length", kInvalidKey, CMS_ERR_ARGUMENT};
inline constexpr Site kVerifyType{kUnit, 354, kOpenSignedEnveloped, "ContentInfo_PDU", kNotPkcs7,
                                  CMS_ERR_CONTENT_TYPE};
inline constexpr Site kVerifyContent{kUnit, 347, kOpenSignedEnveloped, "SignedAndEnvelopedData_PDU", kDecodeFailed,
                                     CMS_ERR_DECODE};
inline constexpr Site kVerifyBare{kUnit, 319, kOpenSignedEnveloped, "SignedAndEnvelopedData_PDU", kDecodeFailed,
                                  CMS_ERR_DECODE};
inline constexpr OpenSites kVerifySteps = open_sites(kOpenSignedEnveloped, 364, 394, 402, 410, 437, 444);
inline constexpr Site kVerifyResult{kUnit, 444, kOpenSignedEnveloped, "ASN_CMS_SymmDecrypt", kNoMemory,
                                    CMS_ERR_CONTENT_DECRYPT};
inline constexpr Site kVerifyNoCertificates{kUnit, 468, kOpenSignedEnveloped, "pSignedEnvelopedData->bit_mask",
                                            kNoCertificates, CMS_ERR_NO_CERTIFICATES};
inline constexpr Site kVerifyNoSigner{kUnit, 476, kOpenSignedEnveloped, "ASN_CMS_FindSignerCertificate", "no signer",
                                      CMS_ERR_CONTENT_TYPE};
inline constexpr Site kVerifySignerCert{kUnit, 476, kOpenSignedEnveloped, "ASN_CMS_FindSignerCertificate", nullptr,
                                        0};
inline constexpr Site kVerifySigner{kUnit, 476, kOpenSignedEnveloped, "ASN_CMS_Verify_SingerInfo",
                                    "signer not verified", 0};

}  // namespace pki::envelope::site

#endif
