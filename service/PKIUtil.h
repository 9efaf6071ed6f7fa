// PKIUtil: the certificate layer's toolbox over the toolkit.  Every operation
// takes and answers text (binary values as Base64) and answers the empty
// text on any failure; nothing is logged.  The named symmetric keys live in
// the PKIUtil of the process's CCryptoUtilVZ, so one command's key is found
// by the next.
#ifndef MORV_SERVICE_PKIUTIL_H
#define MORV_SERVICE_PKIUTIL_H

#include <string>
#include <string_view>

#include "AlgorithmEngine.h"
#include "BinData.h"
#include "Symmetrickey.h"
#include "TypeCert.h"

namespace morv::security::crypto {

class PKIUtil {
 public:
  PKIUtil() = default;
  PKIUtil(const PKIUtil&) = delete;
  PKIUtil& operator=(const PKIUtil&) = delete;

  // genSign: Base64 of the RSA PKCS #1 v1.5 signature (number 201-205) over
  // |data| with the stored key of |certId| (kind 2: the signing key).  The
  // data is hashed where it lies.
  std::string genSign(morv::security::cert::TypeCert kind, const std::string& certId, int signId,
                      std::string_view data);
  // genPKCS7SignedData: Base64 of the DER ContentInfo of signed data that
  // carries |data| and the Base64 |certificate|, signed by the stored key.
  std::string genPKCS7SignedData(int signId, std::string_view data, const std::string& certId,
                                 morv::security::cert::TypeCert kind, const std::string& certificate);
  // genPKCS7SignedMessage: the same message as DER in |message| (replaced);
  // false, |message| empty, where genPKCS7SignedData answers the empty text.
  bool genPKCS7SignedMessage(int signId, std::string_view data, const std::string& certId,
                             morv::security::cert::TypeCert kind, const std::string& certificate,
                             morv::util::BinData& message);
  // getVIDRandom: the Base64 identity-verification random of the stored key
  // (kind 7); |certificate| must be a Base64 text, and the key the random
  // is read with must be the key of that certificate (isKeyOfCertificate).
  std::string getVIDRandom(const std::string& certificate, const std::string& certId,
                           morv::security::cert::TypeCert kind);
  // encodeBase64: the Base64 of the text; empty, as for an empty text, when
  // the text or its Base64 is longer than a _UString holds (2^31 - 1
  // octets), for that text is handed on to be decoded again or replied.
  std::string encodeBase64(std::string_view text);
  std::string decodeBase64(const std::string& text);
  // symmEncryptData encrypts |data| under the key |name|, made at its first
  // use for the cipher text |algorithm| ("SEED/CBC/PADDING"); a name keeps its
  // cipher and mode, and a text naming others is refused.  The cipher is
  // handed the Base64 of the data: data whose Base64 encodeBase64 refuses is
  // refused before a key is made for it.  In a mode the crypto module refuses
  // (cipherModeRuns) the key is made all the same and the empty text
  // answered, the data measured but never read.
  std::string symmEncryptData(const std::string& algorithm, const std::string& name, std::string_view data);
  // getSymmKeyIVs: Base64 of the key blob of |name| RSA-encrypted (500
  // PKCS #1 v1.5, 501 OAEP) to the Base64 server certificate.
  std::string getSymmKeyIVs(const std::string& certificate, int scheme, const std::string& name);
  // genHashValue: Base64 of the digest (hash numbers 100-106) of the data,
  // hashed where it lies; empty for data longer than a _UString holds.
  std::string genHashValue(int hashId, std::string_view data);

  morv::security::cert::Symmetrickey& symmetricKeys() { return m_symmetricKey; }

 private:
  morv::security::cert::Symmetrickey m_symmetricKey;
  AlgorithmEngine m_engine;
};

}  // namespace morv::security::crypto

#endif
