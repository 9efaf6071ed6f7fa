// SecureCertData: one certificate: its DER bytes and the text record the
// toolkit fills from them, with the texts derived from that record.
#ifndef MORV_SERVICE_SECURECERTDATA_H
#define MORV_SERVICE_SECURECERTDATA_H

#include <string>

#include "BinData.h"
#include "bvapi/cert.h"

namespace morv::security::cert {

// userNameOfDN: the text between "cn=" and the first ",ou" of a DN text (to
// the end when that ",ou" lies before the end of "cn="); empty when either
// is missing.
std::string userNameOfDN(const std::string& dn);
// issuerOfDN: the first of ISSUER_MORV, ISSUER_QUENBAR, ISSUER_DALVENA,
// ISSUER_PIROLEX, ISSUER_ULMIRA found in the DN text (case-sensitively,
// anywhere), else the text between the first "o=" and the first ",c" (to the
// end when that ",c" lies before "o="); empty when there is no "o=" or ",c".
std::string issuerOfDN(const std::string& dn);

// isOneCertificate: the bytes are one DER certificate that decodes, with
// nothing after it.
bool isOneCertificate(const morv::util::BinData& der);
// isKeyOfCertificate: |rsaPrivateKey| (DER RSAPrivateKey) has the modulus
// and the public exponent of the RSA key of |certificate| (DER).  False
// when either does not read.
bool isKeyOfCertificate(const morv::util::BinData& rsaPrivateKey, const morv::util::BinData& certificate);

class SecureCertData {
 public:
  // Empty certificate, all-zero record.
  SecureCertData();
  // From DER bytes, or from the Base64 of DER bytes: the bytes are kept and
  // the record is filled (left all zero when the certificate does not
  // decode).
  explicit SecureCertData(const morv::util::BinData& der);
  explicit SecureCertData(const std::string& base64);
  // fromBytes: a certificate holding a copy of |der| with an all-zero record.
  static SecureCertData fromBytes(const morv::util::BinData& der);
  SecureCertData(const SecureCertData& other);
  SecureCertData& operator=(const SecureCertData& other);
  virtual ~SecureCertData();

  // empty: the certificate holds no bytes.
  bool empty() const;
  // parse zeroes the record and fills it from the certificate; false for an
  // empty certificate or when the toolkit refuses it.
  bool parse();
  // loadFile makes the certificate a copy of the file's bytes, read as a
  // file of a certificate folder (readStoreFile); it is left empty when the
  // file does not read so or its bytes are not one certificate
  // (isOneCertificate).  The record is not touched.  Always true.
  bool loadFile(std::string path);
  // load zeroes the record and fills it from the file's bytes, read the
  // same way; the certificate buffer is not touched.  True when the file
  // holds one certificate and the toolkit answered 0.
  bool load(std::string path);
  // isKeyOf: isKeyOfCertificate with this certificate.
  bool isKeyOf(const morv::util::BinData& rsaPrivateKey) const;

  // getCertString: the Base64 of the certificate; empty when it is empty.
  std::string getCertString() const;
  const morv::util::BinData& getCert() const { return m_cert; }
  // getPublicKeySize: the bit length of the subject public key (0 when the
  // record is not filled).
  int getPublicKeySize() const;

  // Texts of the record (empty when it is not filled).
  std::string getVersion() const;
  std::string getSerial() const;
  std::string getSignatureAlgorithmID() const;
  std::string getIssueDN() const;
  std::string getUserDN() const;
  std::string getUserPublicKeyAlgorithmID() const;
  std::string getValidateFrom() const;
  std::string getValidateTo() const;
  std::string getDetailValidateTo() const;
  std::string getSignature() const;
  std::string getUsage() const;
  std::string getPolicy() const;
  std::string getDistributionPoints() const;
  std::string getAuthorityKeyID() const;
  std::string getUserKeyID() const;
  std::string getPublicKey() const;

  // getUserName: userNameOfDN of the subject DN.
  std::string getUserName() const;
  // getIssuer: issuerOfDN of the issuer DN.
  std::string getIssuer() const;
  // getIssuerMappingToString: the display name of getIssuer() (the same
  // text for the table's names; other texts unchanged).
  std::string getIssuerMappingToString() const;
  // getPolicyToName: "Certificate" for every policy text.
  std::string getPolicyToName(const std::string& policy) const;
  std::string getPolicyMappingToString() const;

  // encrypt RSA-encrypts the Base64 |data| to the certificate's key (500
  // PKCS #1 v1.5, 501 OAEP); on 0 |out| is the Base64 of the cipher text.
  // -1 for an empty certificate or data or another scheme; else the
  // toolkit's code (|out| unchanged).
  int encrypt(const std::string& data, int rsaVersion, std::string& out);
  // verifySignature checks the Base64 |signature| over the Base64 |data|
  // with the certificate's key: 0 valid; -1 for an empty certificate or
  // text or a number outside 200 to 211; else the toolkit's code.
  int verifySignature(const std::string& signature, const std::string& data, int signId);

 private:
  void fill(const morv::util::BinData& der);

  morv::util::BinData m_cert;
  CertTextInfo m_info;
};

}  // namespace morv::security::cert

#endif
