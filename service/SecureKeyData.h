// SecureKeyData: the bytes of an encrypted private-key file (a DER PKCS #8
// EncryptedPrivateKeyInfo) and what can be done with them and a password.
#ifndef MORV_SERVICE_SECUREKEYDATA_H
#define MORV_SERVICE_SECUREKEYDATA_H

#include <string>

#include "BinData.h"

namespace morv::security::cert {

// Decrypted keys live only inside one operation, in buffers that are wiped
// when released.
class SecureKeyData {
 public:
  SecureKeyData() = default;
  explicit SecureKeyData(const morv::util::BinData& key);
  virtual ~SecureKeyData();

  // loadFile makes the key a copy of the file's bytes, read as a file of a
  // certificate folder (readStoreFile: empty when it does not read so).
  // Always true.
  bool loadFile(std::string path);
  // getKeyString: the Base64 of the key file's bytes; empty for an empty key.
  std::string getKeyString() const;
  // empty: the key holds no bytes.
  bool empty() const;
  const morv::util::BinData& getKey() const { return m_key; }

  // generateSignature decrypts the key with |password| and signs |data|
  // under the signature number (200 to 211): 0 with |signature| set; -1
  // for an empty key, data or password or another number; else the
  // toolkit's code (a wrong password gives the private-key unit's code).
  int generateSignature(int signId, const std::string& password, const morv::util::BinData& data,
                        morv::util::BinData& signature);
  // decrypt decrypts the key with |password|, then the Base64 |cipherText|
  // with it (500 PKCS #1 v1.5, 501 OAEP): 0 with |out| the Base64 of the
  // plain bytes; -1 for refused arguments; else the toolkit's code.
  int decrypt(const std::string& cipherText, const std::string& password, int rsaVersion, std::string& out);

 private:
  morv::util::BinData m_key;
};

}  // namespace morv::security::cert

#endif
