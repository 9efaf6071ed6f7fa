#include "PKIUtil.h"

#include "BinData.h"
#include "KeyStorage.h"
#include "SecureCertData.h"
#include "Wipe.h"
#include "bvapi/csp.h"
#include "bvapi/csp_cert.h"
#include "zrcrypt/text.h"

namespace morv::security::crypto {

using morv::security::cert::KeyStorage;
using morv::security::cert::StorageType;
using morv::security::cert::Symmetrickey;
using morv::security::cert::TypeCert;
using morv::util::BinData;
using morv::util::borrowedBytes;
using morv::util::bytesOf;
using morv::util::fitsUString;
using morv::util::SecretString;

namespace {

// privateKey: the decrypted private key of |certId| (kind |kind|) in |key|;
// false when the storage has no entry or cannot give the key.
bool privateKey(const std::string& certId, TypeCert kind, BinData& key) {
  StorageType media;
  if (KeyStorage::getInstance()->getPropertyStorageMapMediaType(certId, media) != 0) return false;
  SecretString text(decryptedPriKey(certId, kind));
  if (text.str().empty()) return false;
  return key.fromBase64(text.str().c_str()) == 0 && !key.isEmpty();
}

// base64Fits: the Base64 of |length| octets fits a _UString.  The Base64 is
// the longer of the two: when it fits, so do the octets.
bool base64Fits(size_t length) { return fitsUString(::crypto::text::base64_length(length)); }

}  // namespace

std::string PKIUtil::genSign(TypeCert kind, const std::string& certId, int signId, std::string_view data) {
  if (data.empty() || certId.empty() || kind == 0 || signId == 0) return {};
  _UString content;
  if (!borrowedBytes(data, content)) return {};
  BinData key;
  if (!privateKey(certId, kind, key)) return {};
  BinData signature;
  if (BVAPI_CSP_ComputeSign(signature.get(), &content, key.get(), signId) != 0) return {};
  return signature.toBase64();
}

std::string PKIUtil::genPKCS7SignedData(int signId, std::string_view data, const std::string& certId, TypeCert kind,
                                        const std::string& certificate) {
  BinData message;
  if (!genPKCS7SignedMessage(signId, data, certId, kind, certificate, message)) return {};
  return message.toBase64();
}

bool PKIUtil::genPKCS7SignedMessage(int signId, std::string_view data, const std::string& certId, TypeCert kind,
                                    const std::string& certificate, BinData& message) {
  message.reset();
  if (data.empty() || certId.empty() || certificate.empty() || signId == 0 || kind == 0) return false;
  _UString content;
  if (!borrowedBytes(data, content)) return false;
  BinData cert;
  if (cert.fromBase64(certificate.c_str()) != 0) return false;
  BinData key;
  if (!privateKey(certId, kind, key)) return false;
  // The certificate carried in the message was read apart from the key:
  // the folder may have changed in between.
  if (!morv::security::cert::isKeyOfCertificate(key, cert)) return false;
  if (BVAPI_CSP_GenSignedData(message.get(), signId, 1, cert.get(), key.get(), &content) != 0) {
    message.reset();
    return false;
  }
  return true;
}

std::string PKIUtil::getVIDRandom(const std::string& certificate, const std::string& certId, TypeCert kind) {
  BinData cert;
  if (cert.fromBase64(certificate.c_str()) != 0) return {};
  if (kind != morv::security::cert::TYPE_SIGN_KEY_RANDOM) return decryptedPriKey(certId, kind);
  // The random is answered beside |certificate|, which was read apart from
  // the key: the folder may have changed in between.  It goes out only with
  // the key it was read with, when that key is the certificate's.
  SecretString key, random;
  if (certId.empty() || KeyStorage::getInstance()->findSignKey(certId, key.str(), random.str()) != 0) return {};
  BinData rsaKey;
  if (random.str().empty() || rsaKey.fromBase64(key.str().c_str()) != 0 ||
      !morv::security::cert::isKeyOfCertificate(rsaKey, cert))
    return {};
  return random.str();
}

std::string PKIUtil::encodeBase64(std::string_view text) {
  if (text.empty() || !base64Fits(text.size())) return {};
  BinData bytes;
  if (!bytesOf(text, bytes)) return {};
  return bytes.toBase64();
}

std::string PKIUtil::decodeBase64(const std::string& text) {
  if (text.empty()) return {};
  BinData bytes;
  if (bytes.fromBase64(text.c_str()) != 0 || bytes.size() <= 0) return {};
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.size()));
}

std::string PKIUtil::symmEncryptData(const std::string& algorithm, const std::string& name, std::string_view data) {
  if (data.empty() || name.empty()) return {};
  if (!m_engine.setSymmAlgorithm(algorithm)) return {};
  // The Base64 comes first: data it refuses gets no key made for it.  In a
  // mode the crypto module never runs the data is only measured: the key is
  // made as in any other mode, and the request then ends in the refusal it
  // would meet, without its data being encoded, decoded and refused.
  if (!base64Fits(data.size())) return {};
  const bool runs = cipherModeRuns(m_engine.getMode());
  const std::string encoded = runs ? encodeBase64(data) : std::string();
  if (runs && encoded.empty()) return {};
  m_symmetricKey.setProperties(Symmetrickey::SYMM_ALGORITHM, m_engine.getAlgorithm());
  m_symmetricKey.setProperties(Symmetrickey::SYMM_MODE, m_engine.getMode());
  m_symmetricKey.setProperties(Symmetrickey::SYMM_PADDING, m_engine.getPadding());
  if (!m_symmetricKey.findSymmetricKey(name) && !m_symmetricKey.createSymmetricKey(name)) return {};
  if (!runs) return {};
  std::string output;
  if (m_symmetricKey.symmetricEncrypt(name, encoded, output) != 0) return {};
  return output;
}

std::string PKIUtil::getSymmKeyIVs(const std::string& certificate, int scheme, const std::string& name) {
  if (certificate.empty() || name.empty() || (scheme != 500 && scheme != 501)) return {};
  SecretString blobText(m_symmetricKey.getSymmetricKeyIV(name));
  if (blobText.str().empty()) return {};
  BinData cert, blob;
  if (cert.fromBase64(certificate.c_str()) != 0 || blob.fromBase64(blobText.str().c_str()) != 0) return {};
  BinData encrypted;
  if (BVAPI_CSP_RSAEncryptWithCert(blob.get(), cert.get(), scheme, encrypted.get()) != 0) return {};
  return encrypted.toBase64();
}

std::string PKIUtil::genHashValue(int hashId, std::string_view data) {
  if (data.empty() || hashId == 0) return {};
  _UString in;
  if (!borrowedBytes(data, in)) return {};
  BinData digest;
  if (BVAPI_CSP_GenHash(hashId, &in, digest.get()) != 0) return {};
  return digest.toBase64();
}

}  // namespace morv::security::crypto
