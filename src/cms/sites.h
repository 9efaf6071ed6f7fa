// cms/sites.h: the CMS unit's error lines, one row a site (the enveloping
// messages, part of the same unit, keep theirs in envelope/sites.h).
//
// A row whose message is null writes "(errmsg)" unless the call supplies
// the runtime's text (marked "runtime's text"); a row whose code is 0 takes
// the code the call names (marked "callee's code" or "e_errno").
#ifndef MORV_SRC_CMS_SITES_H
#define MORV_SRC_CMS_SITES_H

#include "asn/site.h"
#include "bvapi/cms.h"

namespace pki::cms::site {

using asn::Site;

inline constexpr asn::Unit kUnit{"BV2Asn_CMS", "src/BV2Asn_CMS"};

// Function texts.
inline constexpr char kGetErrMsg[] = "ASN_CMS_GetErrMsg()";
inline constexpr char kGenSignedAttributes[] = "ASN_CMS_GenSignedAttributes()";
inline constexpr char kGenSignature[] = "ASN_CMS_GenSignature()";
inline constexpr char kGenerateAA[] = "ASN_CMS_SignedData_Generate_AA()";
inline constexpr char kGenerate[] = "ASN_CMS_SignedData_Generate()";
inline constexpr char kAddSigner[] = "ASN_CMS_SignedData_Generate_AA_Add()";
inline constexpr char kProcessInit[] = "ASN_CMS_SignedData_Process_Init()";
inline constexpr char kProcessInit2[] = "ASN_CMS_SignedData_Process_Init2()";
inline constexpr char kGetContentType[] = "ASN_CMS_GetContentType()";
inline constexpr char kDataGenerate[] = "ASN_CMS_Data_Generate()";
inline constexpr char kDataProcess[] = "ASN_CMS_Data_Process()";

// Messages that several rows share.
inline constexpr char kInvalidData[] = "Invalid input data.";
inline constexpr char kInvalidKey[] = "Invalid input key.";
inline constexpr char kInvalidCert[] = "Invalid input cert.";
inline constexpr char kNoAlgorithm[] = "no match Algorithm";
inline constexpr char kNoHash[] = "failed to generate hash";
inline constexpr char kEncodeFailed[] = "Failed asn1Encode";
inline constexpr char kDecodeFailed[] = "Failed asn1Decode";
inline constexpr char kNotPkcs7[] = "not PKCS#7 format.";
inline constexpr char kBadSignCert[] = "Failed to decode signcert.";
inline constexpr char kPubkeyEncrypt[] = "failed to pubkey encrypt";
inline constexpr char kNoCertificates[] = "certificates not present";

// Reading the error text.
inline constexpr Site kErrMsgBuffer{kUnit, 157, kGetErrMsg, "msg", "invalid input msg.", CMS_ERR_ARGUMENT};
inline constexpr Site kErrMsgLength{kUnit, 158, kGetErrMsg, "buflen", "invalid input buffer length.",
                                    CMS_ERR_ARGUMENT};

// Signed attributes and the signature.
inline constexpr Site kAttrAlgorithm{kUnit, 3213, kGenSignedAttributes, "SignatureAlg", kNoAlgorithm,
                                     CMS_ERR_ALGORITHM};
inline constexpr Site kAttrHash{kUnit, 3220, kGenSignedAttributes, "ASN_CMS_Hash", kNoHash, CMS_ERR_HASH};
inline constexpr Site kAttrEncode{kUnit, 3266, kGenSignedAttributes, "SignedAttributes_PDU", kEncodeFailed,
                                  CMS_ERR_ENCODE};
inline constexpr Site kSigAlgorithm{kUnit, 3107, kGenSignature, "SignatureAlg", kNoAlgorithm, CMS_ERR_ALGORITHM};
inline constexpr Site kSigHash{kUnit, 3117, kGenSignature, "ASN_CMS_Hash", kNoHash, CMS_ERR_HASH};
inline constexpr Site kSigEncode{kUnit, 3154, kGenSignature, "DigestInfo_PDU", kEncodeFailed, CMS_ERR_DECODE};
inline constexpr Site kSigRsa{kUnit, 3164, kGenSignature, "ASN_CMS_ASymmEncrypt", kPubkeyEncrypt, CMS_ERR_SIGN};

// What making one signer writes, and the two encodings of a message; the
// generation and the addition of a signer each have their own lines.
struct SignerSites {
  Site certificate;  // code: e_errno
  Site algorithm;
};
struct EncodingSites {
  Site signed_data;   // runtime's text
  Site content_info;  // runtime's text
};
constexpr SignerSites signer_sites(const char* function, uint32_t certificate, uint32_t algorithm) {
  return {{kUnit, certificate, function, "pSignCert", kBadSignCert, 0},
          {kUnit, algorithm, function, "SignatureAlg", kNoAlgorithm, CMS_ERR_ALGORITHM}};
}
constexpr EncodingSites encoding_sites(const char* function, uint32_t signed_data, uint32_t content_info) {
  return {{kUnit, signed_data, function, "signedData", nullptr, CMS_ERR_ENCODE},
          {kUnit, content_info, function, "signedData", nullptr, CMS_ERR_ENCODE}};
}

// Generation of a signed message (the argument lines name the _AA entry in
// every mode).
inline constexpr Site kGenContent{kUnit, 1975, kGenerateAA, "pTextIn->length", kInvalidData, CMS_ERR_ARGUMENT};
inline constexpr Site kGenKey{kUnit, 1976, kGenerateAA, "pSignKey->length", kInvalidKey, CMS_ERR_ARGUMENT};
inline constexpr Site kGenCert{kUnit, 1977, kGenerateAA, "pSignCert->length", kInvalidCert, CMS_ERR_ARGUMENT};
inline constexpr SignerSites kGenSigner = signer_sites(kGenerate, 2012, 2054);
inline constexpr EncodingSites kGenEncoding = encoding_sites(kGenerate, 2154, 2168);

// Adding a signer to a signed message.
inline constexpr Site kAddMessage{kUnit, 1589, kAddSigner, "pEncodedMsg->length", kInvalidData, CMS_ERR_ARGUMENT};
inline constexpr Site kAddKey{kUnit, 1590, kAddSigner, "pSignKey->length", kInvalidKey, CMS_ERR_ARGUMENT};
inline constexpr Site kAddCert{kUnit, 1591, kAddSigner, "pSignCert->length", kInvalidCert, CMS_ERR_ARGUMENT};
inline constexpr Site kAddDecode{kUnit, 1603, kAddSigner, "pEncodedMsg", kDecodeFailed, CMS_ERR_DECODE};
inline constexpr Site kAddType{kUnit, 1622, kAddSigner, "pContentInfoPKCS7->contentType", kNotPkcs7,
                               CMS_ERR_CONTENT_TYPE};
inline constexpr Site kAddSignedData{kUnit, 1615, kAddSigner, "SignedData_PDU", kDecodeFailed, CMS_ERR_DECODE};
inline constexpr Site kAddCount{kUnit, 1629, kAddSigner, "ASN_CMS_FindSignerCounts", "failed to find Signer Counts",
                                0};  // callee's code
inline constexpr Site kAddChoices{kUnit, 1780, kAddSigner, "SignatureAlg", "no match CertificateChoices",
                                  CMS_ERR_DECODE};
inline constexpr SignerSites kAddSignerParts = signer_sites(kAddSigner, 1637, 1707);
inline constexpr EncodingSites kAddEncoding = encoding_sites(kAddSigner, 1801, 1813);

// Processing of signed data: the three entries write the same lines at
// their own numbers, all naming the first entry.
struct ProcessSites {
  Site empty;
  Site bare;     // the message decoded without a ContentInfo
  Site content;  // the content of a ContentInfo
  Site type;
  Site signers;  // callee's code
  Site no_certificates;
};
constexpr ProcessSites process_sites(uint32_t empty, uint32_t bare, uint32_t content, uint32_t type,
                                     uint32_t signers, uint32_t no_certificates) {
  return {{kUnit, empty, kProcessInit, "pEncodedMsg->length", kInvalidData, CMS_ERR_ARGUMENT},
          {kUnit, bare, kProcessInit, "SignedData_PDU", kDecodeFailed, CMS_ERR_DECODE},
          {kUnit, content, kProcessInit, "SignedData_PDU", kDecodeFailed, CMS_ERR_DECODE},
          {kUnit, type, kProcessInit, "pContentInfoPKCS7->contentType", kNotPkcs7, CMS_ERR_CONTENT_TYPE},
          {kUnit, signers, kProcessInit, "ASN_CMS_FindSignerCertificate", nullptr, 0},
          {kUnit, no_certificates, kProcessInit, "pSignedMsg->bit_mask", kNoCertificates, CMS_ERR_NO_CERTIFICATES}};
}
inline constexpr ProcessSites kProcessInitSites = process_sites(2387, 2407, 2430, 2440, 2485, 2476);
inline constexpr ProcessSites kProcessInit2Sites = process_sites(2613, 2632, 2655, 2664, 2724, 2715);
inline constexpr ProcessSites kProcessPkcs7Sites = process_sites(2804, 2824, 2850, 2858, 2901, 2893);
inline constexpr Site kProcessCallerCert{kUnit, 2707, kProcessInit2, "ASN_CMS_SetSignerInfos()", nullptr,
                                         0};  // callee's code

// Content type and data messages.
inline constexpr Site kTypeMessage{kUnit, 2288, kGetContentType, "pEncodedMsg->length", kInvalidData,
                                   CMS_ERR_ARGUMENT};
inline constexpr Site kTypeDecode{kUnit, 2320, kGetContentType, "pEncodedMsg", kDecodeFailed, CMS_ERR_DECODE};
inline constexpr Site kDataEncode{kUnit, 4126, kDataGenerate, "AsnContentInfo", "Failed to asn1Encode",
                                  CMS_ERR_ENCODE};
inline constexpr Site kDataDecode{kUnit, 4159, kDataProcess, "pCMSData", "Failed to asn1Decode", CMS_ERR_DECODE};
inline constexpr Site kDataContent{kUnit, 4171, kDataProcess, "pAsnContentInfo->content", "Failed to asn1Decode",
                                   CMS_ERR_DECODE};

}  // namespace pki::cms::site

#endif
