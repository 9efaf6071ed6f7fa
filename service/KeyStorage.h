// KeyStorage: every certificate the user opened with a password during this
// process, under its certificate identifier.  It keeps the password only
// encrypted (SEED-CBC under a key that exists in this process's memory
// alone), with a copy of the certificate's CertInfo; every look-up reloads
// the certificate folder from disk and decrypts the key file again.  No
// decrypted key, plain password or key file is held between operations.
#ifndef MORV_SERVICE_KEYSTORAGE_H
#define MORV_SERVICE_KEYSTORAGE_H

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "CertInfo.h"
#include "SecureCertData.h"
#include "SecureCertPair.h"
#include "SecureKeyData.h"
#include "TypeCert.h"

namespace morv::security::crypto {

// GenerateHardwareKey derives the key and the per-entry IV that protect
// stored passwords.  The key is 16 random bytes drawn from the generator at
// its first use and kept for the life of the process; it never leaves the
// process and is wiped at exit.
class GenerateHardwareKey {
 public:
  // generateKey: |key| the process key, |iv| the first 16 bytes of
  // SHA-256(key || random).  0; -1 for an empty random; the toolkit's code
  // when the generator or a digest fails.
  int generateKey(const std::string& random, std::string& key, std::string& iv);
};

// decryptedPriKey: the key storage's text for the kind (Base64 of the
// signing certificate, of the decrypted signing key, or of the key's
// identity-verification random); empty when |certId| is empty, |type| is 0
// or the storage cannot serve it.
std::string decryptedPriKey(const std::string& certId, morv::security::cert::TypeCert type);

}  // namespace morv::security::crypto

namespace morv::security::cert {

// Codes: 0 success, -1 for a refused argument, an unknown identifier or an
// inactive storage, otherwise the toolkit's code.  Every output text that
// holds key material is the caller's to wipe.
class KeyStorage {
 public:
  // The code of a key file that opens but belongs to another certificate.
  static constexpr int kKeyNotOfCertificate = -1;

  // getInstance: the one storage of the process (a function-local static).
  static KeyStorage* getInstance();

  KeyStorage(const KeyStorage&) = delete;
  KeyStorage& operator=(const KeyStorage&) = delete;

  // setPropertyStorageMap gives |info| a fresh random, checks that
  // |password| opens the signing key of its folder and stores the encrypted
  // password and a copy of |info| under |id| (replacing an entry of that id).
  int setPropertyStorageMap(const std::string& id, const std::string& password, CertInfo& info);
  // checkPassword: 0 when the folder's signing key decrypts with |password|
  // and is the key of the folder's signing certificate (same modulus and
  // public exponent); kKeyNotOfCertificate when it decrypts but is another
  // key, or the folder has no certificate that reads.
  int checkPassword(const std::string& password, const CertInfo& info);
  int getSystemKey(const std::string& id, const std::string& random, std::string& key, std::string& iv);
  // encryptSystemKey / decryptSystemKey: SEED-CBC with PKCS padding; raw
  // bytes in and out.
  int encryptSystemKey(const std::string& key, const std::string& iv, const std::string& plain, std::string& out);
  int decryptSystemKey(const std::string& key, const std::string& iv, const std::string& cipher, std::string& out);

  int findStorageMap(const std::string& id, std::unique_ptr<CertInfo>& info);
  int findStorageMap(const std::string& id, std::string& encryptedPassword) const;
  int findStorageMap(const std::string& id, std::unique_ptr<std::string>& random) const;
  int getPropertyStorageMapMediaType(const std::string& id, StorageType& type);

  // findSecureCertPair reloads the entry's certificate folder.
  int findSecureCertPair(const std::string& id, std::unique_ptr<SecureCertPair>& pair);
  // findSignCert: |out| the Base64 of the folder's signing certificate.
  int findSignCert(const std::string& id, std::string& out);
  // findSignKey: |key| the Base64 of the decrypted signing key (DER RSA
  // private key), |random| the Base64 of its identity-verification random;
  // kKeyNotOfCertificate (outputs unchanged) when the reloaded key is not
  // the key of the reloaded signing certificate.
  int findSignKey(const std::string& id, std::string& key);
  int findSignKey(const std::string& id, std::string& key, std::string& random);
  // findSignKeyRandom: the random alone; -1 when the key has none.
  int findSignKeyRandom(const std::string& id, std::string& random);
  // decryptStorageMapKey decrypts the Base64 |encKey| with the entry's
  // stored password.
  int decryptStorageMapKey(const std::string& id, const std::string& encKey, std::string& key, std::string& random);
  // getPropertyStorageMap: the text of kind 1, 2, 4 or 7 (findSignCert,
  // findSignKey, findKMCert, findSignKeyRandom); the empty text for any
  // other kind (the key-management key 5 included) or any failure.  |flag|
  // changes nothing.
  std::string getPropertyStorageMap(const std::string& id, TypeCert type, bool flag);

  int findKMCert(const std::string& id, std::shared_ptr<SecureCertData>& out);
  int findKMCert(const std::string& id, std::string& out);
  int findSignKey(const std::string& id, std::shared_ptr<SecureKeyData>& out);
  int findKMKey(const std::string& id, std::shared_ptr<SecureKeyData>& out);

  bool empty() const { return m_storage.empty(); }
  bool isActivate() const { return m_activate; }
  // clear removes (and wipes) every entry; true.
  bool clear();

 private:
  KeyStorage() = default;
  ~KeyStorage();

  struct Entry {
    std::string encryptedPassword;
    CertInfo info;
  };

  const Entry* lookUp(const std::string& id) const;
  // decryptKey decrypts the key file's bytes with the entry's stored
  // password into |rsaKey| (DER) and |keyRandom|.
  int decryptKey(const std::string& id, const morv::util::BinData& encrypted, morv::util::BinData& rsaKey,
                 morv::util::BinData& keyRandom);

  bool m_activate = true;
  std::map<std::string, Entry> m_storage;
};

}  // namespace morv::security::cert

#endif
