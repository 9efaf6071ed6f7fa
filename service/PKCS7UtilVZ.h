// CPKCS7UtilVZ: the PKCS #7 service of the PKCS #7 command, made for one call.
#ifndef MORV_SERVICE_PKCS7UTILVZ_H
#define MORV_SERVICE_PKCS7UTILVZ_H

#include <string>
#include <string_view>

#include "AlgorithmEngine.h"
#include "MORVCommonVZ.h"
#include "PKIUtil.h"

class CKeyPairVZ;

class CPKCS7UtilVZ {
 public:
  CPKCS7UtilVZ() = default;
  CPKCS7UtilVZ(const CPKCS7UtilVZ&) = delete;
  CPKCS7UtilVZ& operator=(const CPKCS7UtilVZ&) = delete;
  virtual ~CPKCS7UtilVZ();

  // generatePKCS7SignedData: Base64 of the DER ContentInfo of signed data
  // carrying |data| and the certificate of |pair|'s side, signed with its
  // private key under the hash named |hashName|; empty on any failure.
  std::string generatePKCS7SignedData(CKeyPairVZ* pair, const std::string& hashName, std::string_view data);
  // generatePKCS7SignedMessage: the same message as DER in |message|
  // (replaced), for a caller that writes its own text of it; false, with
  // |message| empty, where generatePKCS7SignedData answers the empty text.
  bool generatePKCS7SignedMessage(CKeyPairVZ* pair, const std::string& hashName, std::string_view data,
                                  morv::util::BinData& message);

 private:
  morv::security::crypto::PKIUtil m_pkiUtil;
  morv::security::crypto::AlgorithmEngine m_engine;
  CMORVCommonVZ m_common;
};

#endif
