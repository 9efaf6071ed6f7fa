// prikey/sites.h: the private-key unit's error lines, one row a site.
#ifndef MORV_SRC_PRIKEY_SITES_H
#define MORV_SRC_PRIKEY_SITES_H

#include "asn/site.h"
#include "bvapi/prikey.h"

namespace pki::prikey::site {

using asn::Site;

inline constexpr asn::Unit kUnit{"BV2Api_PriKey", "src/BV2Asn_PriKey"};
inline constexpr char kSetInfo[] = "ASN_PriKey_SetPriKeyInfoWithRSAKey()";
inline constexpr char kGetKey[] = "ASN_PriKey_GetRSAKeyFromPriKeyInfo()";
inline constexpr char kEncrypt[] = "ASN_PriKey_EncryptPrivateKey()";
inline constexpr char kDecrypt[] = "ASN_PriKey_DecryptPrivateKey()";
inline constexpr char kInvalid[] = "Invalid input data.";
inline constexpr char kNoMatch[] = "no match PBEAlgorithm";
inline constexpr char kNoMemory[] = "out of memory";
inline constexpr char kBadSalt[] = "Invalid salt.";
inline constexpr char kBadCount[] = "Invalid iteration count.";
inline constexpr char kBadKeyLength[] = "Invalid key length.";

// A row without a message takes the runtime's text at the call.

// Key to PrivateKeyInfo.
inline constexpr Site kSetKey{kUnit, 590, kSetInfo, "pDecodedPriKey", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kSetOut{kUnit, 592, kSetInfo, "pEncodedPriKey", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kSetEncode{kUnit, 630, kSetInfo, "PrivateKeyInfo_PDU", nullptr, PRIKEY_ERR_ENCODE};
// PrivateKeyInfo to key.
inline constexpr Site kGetInfo{kUnit, 686, kGetKey, "pEncodedPriKey", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kGetOut{kUnit, 688, kGetKey, "pDecodedPriKey", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kGetDecode{kUnit, 697, kGetKey, "PrivateKeyInfo_PDU", nullptr, PRIKEY_ERR_DECODE};
inline constexpr Site kGetNoKey{kUnit, 697, kGetKey, "PrivateKeyInfo_PDU", kInvalid, PRIKEY_ERR_DECODE};
inline constexpr Site kGetKeyCopy{kUnit, 700, kGetKey, "pDecodedPriKey", kNoMemory, PRIKEY_ERR_DECODE};
inline constexpr Site kGetRandomCopy{kUnit, 710, kGetKey, "id_randomNum", kNoMemory, PRIKEY_ERR_DECODE};
// Encryption.
inline constexpr Site kEncNoPassword{kUnit, 121, kEncrypt, "pPassword", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kEncEmptyPassword{kUnit, 123, kEncrypt, "pPassword", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kEncInfo{kUnit, 125, kEncrypt, "pEncodedPriKey", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kEncOut{kUnit, 127, kEncrypt, "pEncryptPriKey", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kEncKey{kUnit, 167, kEncrypt, "pEncodedPriKey", "Failed to decode prikey", PRIKEY_ERR_DECODE_KEY};
inline constexpr Site kEncAlgorithm{kUnit, 187, kEncrypt, "EncAlgorithm", kNoMatch, PRIKEY_ERR_ALGORITHM};
inline constexpr Site kEncDerive{kUnit, 195, kEncrypt, "pbContext", "failed to generate DerivedKey", PRIKEY_ERR_DERIVE};
inline constexpr Site kEncCipher{kUnit, 209, kEncrypt, "pDecodedPriKey", "failed to encrypt PriKey",
                                 PRIKEY_ERR_ENCRYPT};
inline constexpr Site kEncPbeParameter{kUnit, 312, kEncrypt, "PBEParameter_PDU", nullptr, PRIKEY_ERR_ENCODE};
inline constexpr Site kEncPbeInfo{kUnit, 326, kEncrypt, "EncryptedPrivateKeyInfo_PDU", nullptr, PRIKEY_ERR_ENCODE};
inline constexpr Site kEncKdfParameters{kUnit, 231, kEncrypt, "PBKDF2_params_PDU", nullptr, PRIKEY_ERR_ENCODE};
inline constexpr Site kEncPbes2Parameters{kUnit, 264, kEncrypt, "PBES2_params_PDU", nullptr, PRIKEY_ERR_ENCODE};
inline constexpr Site kEncPbes2Info{kUnit, 282, kEncrypt, "EncryptedPrivateKeyInfo_PDU", nullptr, PRIKEY_ERR_ENCODE};
// Decryption.
inline constexpr Site kDecNoPassword{kUnit, 376, kDecrypt, "pPassword", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kDecEmptyPassword{kUnit, 378, kDecrypt, "pPassword", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kDecInput{kUnit, 380, kDecrypt, "pEncryptPriKey", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kDecOut{kUnit, 382, kDecrypt, "pEncodedPriKey", kInvalid, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kDecDecode{kUnit, 391, kDecrypt, "EncryptedPrivateKeyInfo_PDU", nullptr, PRIKEY_ERR_ARGUMENT};
inline constexpr Site kDecPbes2{kUnit, 409, kDecrypt, "PBES2_params_PDU", nullptr, PRIKEY_ERR_DECODE};
inline constexpr Site kDecPbes2Iv{kUnit, 409, kDecrypt, "PBES2_params_PDU", "Invalid IV.", PRIKEY_ERR_DECODE};
inline constexpr Site kDecKdf{kUnit, 424, kDecrypt, "PBKDF2_params_PDU", nullptr, PRIKEY_ERR_DECODE};
inline constexpr Site kDecKdfSalt{kUnit, 424, kDecrypt, "PBKDF2_params_PDU", kBadSalt, PRIKEY_ERR_DECODE};
// A count above the cap reads but asks for more work than is done; a count
// below 1 or a key length other than the cipher's does not read.
inline constexpr Site kDecKdfCount{kUnit, 424, kDecrypt, "PBKDF2_params_PDU", kBadCount, PRIKEY_ERR_ALGORITHM};
inline constexpr Site kDecKdfNoCount{kUnit, 424, kDecrypt, "PBKDF2_params_PDU", kBadCount, PRIKEY_ERR_DECODE};
inline constexpr Site kDecKdfKeyLength{kUnit, 424, kDecrypt, "PBKDF2_params_PDU", kBadKeyLength, PRIKEY_ERR_DECODE};
inline constexpr Site kDecAlgorithm{kUnit, 479, kDecrypt, "EncAlgorithm", kNoMatch, PRIKEY_ERR_ALGORITHM};
inline constexpr Site kDecPbe{kUnit, 492, kDecrypt, "PBEParameter_PDU", nullptr, PRIKEY_ERR_DECODE};
inline constexpr Site kDecPbeSalt{kUnit, 492, kDecrypt, "PBEParameter_PDU", kBadSalt, PRIKEY_ERR_DECODE};
inline constexpr Site kDecPbeCount{kUnit, 492, kDecrypt, "PBEParameter_PDU", kBadCount, PRIKEY_ERR_ALGORITHM};
inline constexpr Site kDecPbeNoCount{kUnit, 492, kDecrypt, "PBEParameter_PDU", kBadCount, PRIKEY_ERR_DECODE};
inline constexpr Site kDecDerive{kUnit, 504, kDecrypt, "pbContext", "failed to generate DerivedKey", PRIKEY_ERR_DERIVE};
inline constexpr Site kDecCipher{kUnit, 527, kDecrypt, "pEncPriKeyInfo", "failed to decrypt PriKey",
                                 PRIKEY_ERR_DECRYPT};

}  // namespace pki::prikey::site

#endif
