#include "KeyStorage.h"

#include <string.h>

#include "BinData.h"
#include "SecureKeyPair.h"
#include "Wipe.h"
#include "bvapi/csp.h"
#include "bvapi/prikey.h"

namespace morv::security::crypto {

using morv::util::BinData;
using morv::util::bytesOf;
using morv::util::wipeString;

namespace {

constexpr int kSha256 = 104;
constexpr int kKeyLength = 16;

// The process key: drawn once from the generator, wiped at process exit.
class ProcessKey {
 public:
  ~ProcessKey() { wipeString(m_key); }
  // get: 0 with |out| the key; the generator's code when it refuses (a
  // later call tries again).
  int get(std::string& out) {
    if (m_key.empty()) {
      BinData random;
      int rc = static_cast<int>(BVAPI_CSP_GenRandom(kKeyLength, random.get()));
      if (rc != 0) return rc;
      if (random.size() != kKeyLength) return -1;
      m_key.assign(reinterpret_cast<const char*>(random.data()), kKeyLength);
    }
    out = m_key;
    return 0;
  }

 private:
  std::string m_key;
};

ProcessKey& processKey() {
  static ProcessKey key;
  return key;
}

}  // namespace

int GenerateHardwareKey::generateKey(const std::string& random, std::string& key, std::string& iv) {
  if (random.empty()) return -1;
  int rc = processKey().get(key);
  if (rc != 0) return rc;
  BinData input = bytesOf(key);
  BinData more = bytesOf(random);
  rc = input.append(more);
  if (rc != 0) return rc;
  BinData digest;
  rc = static_cast<int>(BVAPI_CSP_GenHash(kSha256, input.get(), digest.get()));
  if (rc != 0) return rc;
  if (digest.size() < kKeyLength) return -1;
  wipeString(iv);
  iv.assign(reinterpret_cast<const char*>(digest.data()), kKeyLength);
  return 0;
}

std::string decryptedPriKey(const std::string& certId, morv::security::cert::TypeCert type) {
  if (certId.empty() || type == morv::security::cert::TYPE_NONE) return {};
  return morv::security::cert::KeyStorage::getInstance()->getPropertyStorageMap(certId, type, true);
}

}  // namespace morv::security::crypto

namespace morv::security::cert {

using morv::util::BinData;
using morv::util::bytesOf;
using morv::util::SecretString;
using morv::util::textOf;
using morv::util::wipeString;

namespace {

constexpr int kSeed = 304;
constexpr int kCbc = 402;
constexpr int kPkcsPadding = 1;

}  // namespace

KeyStorage* KeyStorage::getInstance() {
  static KeyStorage storage;
  return &storage;
}

KeyStorage::~KeyStorage() { clear(); }

bool KeyStorage::clear() {
  for (auto& [id, entry] : m_storage) wipeString(entry.encryptedPassword);
  m_storage.clear();
  return true;
}

const KeyStorage::Entry* KeyStorage::lookUp(const std::string& id) const {
  if (!m_activate || id.empty()) return nullptr;
  auto it = m_storage.find(id);
  return it == m_storage.end() ? nullptr : &it->second;
}

int KeyStorage::setPropertyStorageMap(const std::string& id, const std::string& password, CertInfo& info) {
  if (!m_activate) return -1;
  // Refused arguments are answered before any folder is read or random drawn.
  if (id.empty() || password.empty()) return -1;
  if (info.generateRandom() != 0) return -1;
  if (info.getRandom().empty()) return -1;
  int rc = checkPassword(password, info);
  if (rc != 0) return rc;
  SecretString key, iv;
  rc = getSystemKey(id, info.getRandom(), key.str(), iv.str());
  if (rc != 0) return rc;
  std::string encrypted;
  rc = encryptSystemKey(key.str(), iv.str(), password, encrypted);
  if (rc != 0) return rc;
  Entry& entry = m_storage[id];
  wipeString(entry.encryptedPassword);
  entry.encryptedPassword = std::move(encrypted);
  entry.info = info;
  return 0;
}

int KeyStorage::checkPassword(const std::string& password, const CertInfo& info) {
  SecureCertPair pair;
  if (pair.loadDirectory(info.getPath()) == 0) return -1;
  std::shared_ptr<SecureKeyPair> sign = pair.getSignCertPair();
  if (!sign || !sign->getKeyData()) return -1;
  const BinData& encryptedKey = sign->getKeyData()->getKey();
  if (encryptedKey.isEmpty()) return -1;
  BinData key, random;
  int rc = static_cast<int>(BVAPI_CSP_DecryptPrivateKey(key.get(), random.get(), password.c_str(), encryptedKey.get()));
  if (rc != 0) return rc;
  // A key file that opens is the folder's key only when it is the key of
  // the folder's signing certificate.
  if (!sign->getCertData() || !sign->getCertData()->isKeyOf(key)) return kKeyNotOfCertificate;
  return 0;
}

int KeyStorage::getSystemKey(const std::string& id, const std::string& random, std::string& key, std::string& iv) {
  if (id.empty() || random.empty()) return -1;
  return morv::security::crypto::GenerateHardwareKey().generateKey(random, key, iv);
}

int KeyStorage::encryptSystemKey(const std::string& key, const std::string& iv, const std::string& plain,
                                 std::string& out) {
  if (key.empty() || iv.empty() || plain.empty()) return -1;
  BinData k = bytesOf(key), v = bytesOf(iv), in = bytesOf(plain), cipher;
  int rc = static_cast<int>(BVAPI_CSP_SymEncrypt(kSeed, kCbc, kPkcsPadding, v.get(), k.get(), in.get(), cipher.get()));
  if (rc != 0) return rc;
  out = textOf(cipher);
  return 0;
}

int KeyStorage::decryptSystemKey(const std::string& key, const std::string& iv, const std::string& cipher,
                                 std::string& out) {
  if (cipher.empty()) return -1;
  BinData k = bytesOf(key), v = bytesOf(iv), in = bytesOf(cipher), plain;
  int rc = static_cast<int>(BVAPI_CSP_SymDecrypt(kSeed, kCbc, kPkcsPadding, v.get(), k.get(), in.get(), plain.get()));
  if (rc != 0) return rc;
  wipeString(out);
  out = textOf(plain);
  return 0;
}

int KeyStorage::findStorageMap(const std::string& id, std::unique_ptr<CertInfo>& info) {
  const Entry* entry = lookUp(id);
  if (entry == nullptr) return -1;
  info = std::make_unique<CertInfo>(entry->info);
  return 0;
}

int KeyStorage::findStorageMap(const std::string& id, std::string& encryptedPassword) const {
  const Entry* entry = lookUp(id);
  if (entry == nullptr) return -1;
  encryptedPassword = entry->encryptedPassword;
  return 0;
}

int KeyStorage::findStorageMap(const std::string& id, std::unique_ptr<std::string>& random) const {
  const Entry* entry = lookUp(id);
  if (entry == nullptr) return -1;
  random = std::make_unique<std::string>(entry->info.getRandom());
  return 0;
}

int KeyStorage::getPropertyStorageMapMediaType(const std::string& id, StorageType& type) {
  const Entry* entry = lookUp(id);
  if (entry == nullptr) return -1;
  type = entry->info.getStorageType();
  return 0;
}

int KeyStorage::findSecureCertPair(const std::string& id, std::unique_ptr<SecureCertPair>& pair) {
  if (m_storage.empty()) return -1;
  const Entry* entry = lookUp(id);
  if (entry == nullptr) return -1;
  auto loaded = std::make_unique<SecureCertPair>();
  if (loaded->loadDirectory(entry->info.getPath()) == 0) return -1;
  pair = std::move(loaded);
  return 0;
}

int KeyStorage::findSignCert(const std::string& id, std::string& out) {
  std::unique_ptr<SecureCertPair> pair;
  int rc = findSecureCertPair(id, pair);
  if (rc != 0) return rc;
  std::shared_ptr<SecureKeyPair> sign = pair->getSignCertPair();
  if (sign && sign->getCertData()) out = sign->getCertData()->getCertString();
  return 0;
}

int KeyStorage::findSignKey(const std::string& id, std::string& key) {
  SecretString random;
  return findSignKey(id, key, random.str());
}

int KeyStorage::findSignKey(const std::string& id, std::string& key, std::string& random) {
  std::unique_ptr<SecureCertPair> pair;
  int rc = findSecureCertPair(id, pair);
  if (rc != 0) return rc;
  std::shared_ptr<SecureKeyPair> sign = pair->getSignCertPair();
  if (!sign || !sign->getKeyData()) return 0;
  BinData rsaKey, keyRandom;
  rc = decryptKey(id, sign->getKeyData()->getKey(), rsaKey, keyRandom);
  if (rc != 0) return rc;
  // The folder may have changed since the selection: its key serves only
  // beside its own certificate, as read in this same reload.
  if (!sign->getCertData() || !sign->getCertData()->isKeyOf(rsaKey)) return kKeyNotOfCertificate;
  wipeString(key);
  key = rsaKey.toBase64();
  wipeString(random);
  random = keyRandom.toBase64();
  return 0;
}

int KeyStorage::findSignKeyRandom(const std::string& id, std::string& random) {
  SecretString key;
  int rc = findSignKey(id, key.str(), random);
  if (rc != 0) return rc;
  return random.empty() ? -1 : 0;
}

int KeyStorage::decryptStorageMapKey(const std::string& id, const std::string& encKey, std::string& key,
                                     std::string& random) {
  if (id.empty()) return -1;
  if (lookUp(id) == nullptr) return -1;
  BinData encrypted;
  int rc = encrypted.fromBase64(encKey.c_str());
  if (rc != 0) return rc;
  BinData rsaKey, keyRandom;
  rc = decryptKey(id, encrypted, rsaKey, keyRandom);
  if (rc != 0) return rc;
  wipeString(key);
  key = rsaKey.toBase64();
  wipeString(random);
  random = keyRandom.toBase64();
  return 0;
}

int KeyStorage::decryptKey(const std::string& id, const BinData& encrypted, BinData& rsaKey, BinData& keyRandom) {
  if (id.empty() || encrypted.isEmpty()) return -1;
  std::string encryptedPassword;
  std::unique_ptr<std::string> entryRandom;
  if (findStorageMap(id, encryptedPassword) != 0 || findStorageMap(id, entryRandom) != 0) return -1;
  SecretString systemKey, iv, password;
  int rc = getSystemKey(id, *entryRandom, systemKey.str(), iv.str());
  wipeString(*entryRandom);
  if (rc != 0) return rc;
  rc = decryptSystemKey(systemKey.str(), iv.str(), encryptedPassword, password.str());
  if (rc != 0) return rc;
  rsaKey.reset();
  keyRandom.reset();
  return static_cast<int>(
      BVAPI_CSP_DecryptPrivateKey(rsaKey.get(), keyRandom.get(), password.str().c_str(), encrypted.get()));
}

std::string KeyStorage::getPropertyStorageMap(const std::string& id, TypeCert type, bool) {
  std::string text;
  if (!m_activate || type < 1 || type > TYPE_MAX) return text;
  int rc = -1;
  switch (type) {
    case TYPE_SIGN_KEY: rc = findSignKey(id, text); break;
    case TYPE_SIGN_KEY_RANDOM: rc = findSignKeyRandom(id, text); break;
    case TYPE_SIGN_CERT: rc = findSignCert(id, text); break;
    // The key-management certificate is public: its details are served so
    // that "EncryptCert" requests describe it.  Its key (kind 5) is not.
    case TYPE_KM_CERT: rc = findKMCert(id, text); break;
    default: break;
  }
  if (rc != 0) wipeString(text);
  return text;
}

int KeyStorage::findKMCert(const std::string& id, std::shared_ptr<SecureCertData>& out) {
  std::unique_ptr<SecureCertPair> pair;
  int rc = findSecureCertPair(id, pair);
  if (rc != 0) return rc;
  std::shared_ptr<SecureKeyPair> km = pair->getKmCertPair();
  if (!km || !km->getCertData()) return -1;
  out = km->getCertData();
  return 0;
}

int KeyStorage::findKMCert(const std::string& id, std::string& out) {
  std::shared_ptr<SecureCertData> cert;
  int rc = findKMCert(id, cert);
  if (rc != 0) return rc;
  out = cert->getCertString();
  return 0;
}

int KeyStorage::findSignKey(const std::string& id, std::shared_ptr<SecureKeyData>& out) {
  std::unique_ptr<SecureCertPair> pair;
  int rc = findSecureCertPair(id, pair);
  if (rc != 0) return rc;
  std::shared_ptr<SecureKeyPair> sign = pair->getSignCertPair();
  if (!sign || !sign->getKeyData()) return -1;
  out = sign->getKeyData();
  return 0;
}

int KeyStorage::findKMKey(const std::string& id, std::shared_ptr<SecureKeyData>& out) {
  std::unique_ptr<SecureCertPair> pair;
  int rc = findSecureCertPair(id, pair);
  if (rc != 0) return rc;
  std::shared_ptr<SecureKeyPair> km = pair->getKmCertPair();
  if (!km || !km->getKeyData()) return -1;
  out = km->getKeyData();
  return 0;
}

}  // namespace morv::security::cert
