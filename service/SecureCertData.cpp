#include "SecureCertData.h"

#include <cstring>

#include "IssuerName.h"
#include "StoreFile.h"
#include "bvapi/asn.h"
#include "bvapi/cert.h"
#include "bvapi/csp.h"
#include "bvapi/csp_cert.h"

namespace morv::security::cert {

using morv::util::BinData;

namespace {

// A NUL-terminated text of a fixed array (cut at the array's end).
template <size_t N>
std::string text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

constexpr int kPduCertificate = 75;
constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kInteger = 0x02;

// wholeElement: the bytes are exactly one DER element, nothing after it.
bool wholeElement(const unsigned char* bytes, size_t count) {
  const unsigned char* content = nullptr;
  int32_t length = 0;
  return bytes != nullptr && count > 0 && ASN_get(bytes, count, &content, &length) == count;
}

// A cursor over the elements of a SEQUENCE's contents.
class Elements {
 public:
  Elements(const unsigned char* bytes, size_t count) : m_at(bytes), m_left(count) {}
  // next: the contents of the next element, which must carry |tag|; an
  // INTEGER's magnitude without its leading zero octets.
  bool next(unsigned char tag, const unsigned char*& content, size_t& length) {
    if (m_left == 0 || m_at[0] != tag) return false;
    int32_t n = 0;
    uint32_t size = ASN_get(m_at, m_left, &content, &n);
    if (size == 0 || size > m_left || n < 0) return false;
    length = static_cast<size_t>(n);
    if (tag == kInteger)
      while (length > 0 && content[0] == 0) ++content, --length;
    m_at += size;
    m_left -= size;
    return true;
  }
  bool done() const { return m_left == 0; }

 private:
  const unsigned char* m_at;
  size_t m_left;
};

// The contents of |bytes| when they are exactly one SEQUENCE.
bool sequenceOf(const morv::util::BinData& bytes, const unsigned char*& content, size_t& length) {
  if (bytes.isEmpty() || bytes.data() == nullptr) return false;
  Elements outer(bytes.data(), static_cast<size_t>(bytes.size()));
  return outer.next(kSequence, content, length) && outer.done();
}

bool sameInteger(const unsigned char* a, size_t an, const unsigned char* b, size_t bn) {
  return an == bn && an > 0 && std::memcmp(a, b, an) == 0;
}

}  // namespace

bool isOneCertificate(const BinData& der) {
  if (der.isEmpty() || der.data() == nullptr || der.data()[0] != kSequence) return false;
  if (!wholeElement(der.data(), static_cast<size_t>(der.size()))) return false;
  AsnContext* context = nullptr;
  if (ASN_Init(&context) != 0) return false;
  Certificate* cert = nullptr;
  uint32_t rc = ASN_Cert_GetAsnCert(context, der.data(), der.size(), &cert);
  if (cert != nullptr) ASN_freePDU(kPduCertificate, cert);
  ASN_Release(&context);
  return rc == 0;
}

bool isKeyOfCertificate(const BinData& rsaPrivateKey, const BinData& certificate) {
  if (rsaPrivateKey.isEmpty() || certificate.isEmpty()) return false;
  BinData publicKey;
  if (BVAPI_CSP_GetPubKey(publicKey.get(), certificate.get()) != 0) return false;

  // RSAPublicKey ::= SEQUENCE { modulus, publicExponent }
  const unsigned char* body = nullptr;
  size_t bodyLength = 0;
  if (!sequenceOf(publicKey, body, bodyLength)) return false;
  Elements pub(body, bodyLength);
  const unsigned char *n = nullptr, *e = nullptr;
  size_t nLength = 0, eLength = 0;
  if (!pub.next(kInteger, n, nLength) || !pub.next(kInteger, e, eLength) || !pub.done()) return false;

  // RSAPrivateKey ::= SEQUENCE { version, modulus, publicExponent, ... }
  if (!sequenceOf(rsaPrivateKey, body, bodyLength)) return false;
  Elements pri(body, bodyLength);
  const unsigned char *version = nullptr, *keyN = nullptr, *keyE = nullptr;
  size_t versionLength = 0, keyNLength = 0, keyELength = 0;
  if (!pri.next(kInteger, version, versionLength) || !pri.next(kInteger, keyN, keyNLength) ||
      !pri.next(kInteger, keyE, keyELength))
    return false;
  return sameInteger(n, nLength, keyN, keyNLength) && sameInteger(e, eLength, keyE, keyELength);
}

SecureCertData::SecureCertData() { std::memset(&m_info, 0, sizeof m_info); }

SecureCertData::SecureCertData(const BinData& der) : SecureCertData() {
  m_cert.copy(der);
  fill(m_cert);
}

SecureCertData::SecureCertData(const std::string& base64) : SecureCertData() {
  if (!base64.empty()) m_cert.fromBase64(base64.c_str());
  fill(m_cert);
}

SecureCertData SecureCertData::fromBytes(const BinData& der) {
  SecureCertData out;
  out.m_cert.copy(der);
  return out;
}

SecureCertData::SecureCertData(const SecureCertData& other) : m_cert(other.m_cert) {
  std::memcpy(&m_info, &other.m_info, sizeof m_info);
}

SecureCertData& SecureCertData::operator=(const SecureCertData& other) {
  if (this != &other) {
    m_cert = other.m_cert;
    std::memcpy(&m_info, &other.m_info, sizeof m_info);
  }
  return *this;
}

SecureCertData::~SecureCertData() = default;

void SecureCertData::fill(const BinData& der) {
  std::memset(&m_info, 0, sizeof m_info);
  if (der.isEmpty()) return;
  if (BVAPI_CSP_GetCertInfoUtf8(&m_info, der.get()) != 0) std::memset(&m_info, 0, sizeof m_info);
}

bool SecureCertData::empty() const { return m_cert.get()->value == nullptr || m_cert.size() < 1; }

bool SecureCertData::parse() {
  if (empty()) return false;
  std::memset(&m_info, 0, sizeof m_info);
  if (BVAPI_CSP_GetCertInfoUtf8(&m_info, m_cert.get()) != 0) {
    std::memset(&m_info, 0, sizeof m_info);
    return false;
  }
  return true;
}

bool SecureCertData::loadFile(std::string path) {
  BinData bytes;
  if (!readStoreFile(path, bytes) || !isOneCertificate(bytes)) bytes.reset();
  m_cert.copy(bytes);
  return true;
}

bool SecureCertData::load(std::string path) {
  std::memset(&m_info, 0, sizeof m_info);
  BinData bytes;
  // The toolkit decodes the certificate as it fills the record: only the
  // octets after it are left to refuse here.
  if (!readStoreFile(path, bytes) || !wholeElement(bytes.data(), static_cast<size_t>(bytes.size()))) return false;
  if (BVAPI_CSP_GetCertInfoUtf8(&m_info, bytes.get()) != 0) {
    std::memset(&m_info, 0, sizeof m_info);
    return false;
  }
  return true;
}

bool SecureCertData::isKeyOf(const BinData& rsaPrivateKey) const { return isKeyOfCertificate(rsaPrivateKey, m_cert); }

std::string SecureCertData::getCertString() const { return m_cert.toBase64(); }

int SecureCertData::getPublicKeySize() const { return m_info.publicKeySize; }

std::string SecureCertData::getVersion() const { return text(m_info.version); }
std::string SecureCertData::getSerial() const { return text(m_info.serial); }
std::string SecureCertData::getSignatureAlgorithmID() const { return text(m_info.signatureAlgId); }
std::string SecureCertData::getIssueDN() const { return text(m_info.issuer); }
std::string SecureCertData::getUserDN() const { return text(m_info.subject); }
std::string SecureCertData::getUserPublicKeyAlgorithmID() const { return text(m_info.subjectPublicKeyAlgId); }
std::string SecureCertData::getValidateFrom() const { return text(m_info.validFrom); }
std::string SecureCertData::getValidateTo() const { return text(m_info.validTo); }
std::string SecureCertData::getDetailValidateTo() const { return text(m_info.validTo); }
std::string SecureCertData::getSignature() const { return text(m_info.signature); }
std::string SecureCertData::getUsage() const { return text(m_info.keyUsage); }
std::string SecureCertData::getPolicy() const { return text(m_info.policy); }
std::string SecureCertData::getDistributionPoints() const { return text(m_info.distributionPoints); }
std::string SecureCertData::getAuthorityKeyID() const { return text(m_info.authorityKeyId); }
std::string SecureCertData::getUserKeyID() const { return text(m_info.subjectKeyId); }
std::string SecureCertData::getPublicKey() const { return text(m_info.publicKey); }

std::string userNameOfDN(const std::string& dn) {
  size_t cn = dn.find("cn=");
  size_t ou = dn.find(",ou");
  if (cn == std::string::npos || ou == std::string::npos) return {};
  size_t from = cn + 3;
  if (ou < from) return dn.substr(from);
  return dn.substr(from, ou - from);
}

std::string issuerOfDN(const std::string& dn) {
  if (dn.empty()) return {};
  for (const char* name : {ISSUER_MORV, ISSUER_QUENBAR, ISSUER_DALVENA, ISSUER_PIROLEX, ISSUER_ULMIRA})
    if (dn.find(name) != std::string::npos) return name;
  size_t o = dn.find("o=");
  if (o == std::string::npos) return {};
  size_t c = dn.find(",c");
  if (c == std::string::npos) return {};
  size_t from = o + 2;
  if (c < from) return dn.substr(from);
  return dn.substr(from, c - from);
}

std::string SecureCertData::getUserName() const { return userNameOfDN(getUserDN()); }

std::string SecureCertData::getIssuer() const { return issuerOfDN(getIssueDN()); }

std::string SecureCertData::getIssuerMappingToString() const {
  // Each accredited authority's display name is its table name; any other
  // issuer text stands for itself.
  return getIssuer();
}

std::string SecureCertData::getPolicyToName(const std::string&) const { return "Certificate"; }

std::string SecureCertData::getPolicyMappingToString() const { return getPolicyToName(getPolicy()); }

int SecureCertData::encrypt(const std::string& data, int rsaVersion, std::string& out) {
  if (empty() || (rsaVersion != 500 && rsaVersion != 501) || data.empty()) return -1;
  BinData plain;
  int rc = plain.fromBase64(data.c_str());
  if (rc != 0) return rc;
  BinData cipher;
  rc = static_cast<int>(BVAPI_CSP_RSAEncryptWithCert(plain.get(), m_cert.get(), rsaVersion, cipher.get()));
  if (rc != 0) return rc;
  out = cipher.toBase64();
  return 0;
}

int SecureCertData::verifySignature(const std::string& signature, const std::string& data, int signId) {
  if (empty() || signId < 200 || signId > 211 || signature.empty() || data.empty()) return -1;
  BinData sig, bytes;
  int rc = sig.fromBase64(signature.c_str());
  if (rc != 0) return rc;
  rc = bytes.fromBase64(data.c_str());
  if (rc != 0) return rc;
  return static_cast<int>(BVAPI_CSP_VerifySign(sig.get(), bytes.get(), m_cert.get(), signId));
}

}  // namespace morv::security::cert
