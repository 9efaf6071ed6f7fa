#include "SecureKeyData.h"

#include "StoreFile.h"
#include "bvapi/csp.h"
#include "bvapi/prikey.h"

namespace morv::security::cert {

using morv::util::BinData;

SecureKeyData::SecureKeyData(const BinData& key) : m_key(key) {}

SecureKeyData::~SecureKeyData() { m_key.reset(); }

bool SecureKeyData::loadFile(std::string path) {
  BinData bytes;
  readStoreFile(path, bytes);  // empty when the file does not read as a store file
  m_key.copy(bytes);
  return true;
}

std::string SecureKeyData::getKeyString() const {
  if (m_key.size() == 0) return {};
  return m_key.toBase64();
}

bool SecureKeyData::empty() const { return m_key.size() <= 0; }

int SecureKeyData::generateSignature(int signId, const std::string& password, const BinData& data,
                                     BinData& signature) {
  if (empty() || signId < 200 || signId > 211) return -1;
  if (data.isEmpty() || password.empty()) return -1;
  BinData encrypted(m_key);
  if (encrypted.isEmpty()) return -1;
  BinData privateKey, random;
  int rc = static_cast<int>(
      BVAPI_CSP_DecryptPrivateKey(privateKey.get(), random.get(), password.c_str(), encrypted.get()));
  if (rc != 0) return rc;
  signature.reset();
  return static_cast<int>(BVAPI_CSP_ComputeSign(signature.get(), data.get(), privateKey.get(), signId));
}

int SecureKeyData::decrypt(const std::string& cipherText, const std::string& password, int rsaVersion,
                           std::string& out) {
  if (empty() || (rsaVersion != 500 && rsaVersion != 501) || cipherText.empty() || password.empty()) return -1;
  BinData encrypted(m_key), cipher;
  int rc = cipher.fromBase64(cipherText.c_str());
  if (rc != 0) return rc;
  BinData privateKey, plain;
  rc = static_cast<int>(BVAPI_CSP_DecryptPrivateKey(privateKey.get(), nullptr, password.c_str(), encrypted.get()));
  if (rc != 0) return rc;
  rc = static_cast<int>(BVAPI_CSP_RSADecryptWithPri(cipher.get(), privateKey.get(), rsaVersion, plain.get()));
  if (rc != 0) return rc;
  out = plain.toBase64();
  return 0;
}

}  // namespace morv::security::cert
