// CCryptoUtilVZ: the crypto facade of the crypto-service commands, made once
// with the core's state object and kept for the life of the process; its
// PKIUtil holds the process's named symmetric keys.
#ifndef MORV_SERVICE_CRYPTOUTILVZ_H
#define MORV_SERVICE_CRYPTOUTILVZ_H

#include <string>
#include <string_view>

#include "AlgorithmEngine.h"
#include "MORVCommonVZ.h"
#include "PKIUtil.h"

class CKeyPairVZ;

// Every operation answers the empty text on any failure.
class CCryptoUtilVZ {
 public:
  CCryptoUtilVZ() = default;
  CCryptoUtilVZ(const CCryptoUtilVZ&) = delete;
  CCryptoUtilVZ& operator=(const CCryptoUtilVZ&) = delete;
  virtual ~CCryptoUtilVZ();

  // generateHashValue: Base64 of the digest of |data| under a hash name of
  // the engine ("MD5" ... "SHA512").
  std::string generateHashValue(std::string hashName, std::string data);
  // encodeBase64Data: Base64 of the text's bytes.
  std::string encodeBase64Data(std::string text);
  // symmetricEncryptData: Base64 of |data| encrypted under the named key.
  // The data is read where it lies, without a copy.
  std::string symmetricEncryptData(std::string algorithm, std::string keyName, std::string_view data);
  // getSymmetricKeyIV: the named key's blob RSA-encrypted to the Base64
  // server certificate under "V15" or "V21", in Base64.
  std::string getSymmetricKeyIV(std::string serverCertificate, std::string schemeName, std::string keyName);
  // generateSignatureData: Base64 of the RSA signature over |data| with the
  // private key of |pair|'s side, the hash named by |hashName| ("SHA1",
  // "SHA224", "SHA256", "SHA384", "SHA512").  The data is signed where it
  // lies, without a copy.
  std::string generateSignatureData(CKeyPairVZ* pair, std::string_view data, const std::string& hashName);

 private:
  CMORVCommonVZ m_common;
  morv::security::crypto::PKIUtil m_pkiUtil;
  morv::security::crypto::AlgorithmEngine m_engine;
};

#endif
