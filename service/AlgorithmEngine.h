// AlgorithmEngine: the names commands give for algorithms, turned into the
// system's algorithm numbers, the key length of each symmetric cipher, and
// the cipher, mode and padding of the last cipher text ("SEED/CBC/PADDING") parsed.
#ifndef MORV_SERVICE_ALGORITHMENGINE_H
#define MORV_SERVICE_ALGORITHMENGINE_H

#include <cstdint>
#include <string>

namespace morv::security::crypto {

// Names match only as whole texts, byte for byte and case-sensitively; every
// look-up answers -1 for the empty text or an unknown name.
class AlgorithmEngine {
 public:
  AlgorithmEngine() = default;

  // getSymmAlg: "DES" 301, "3DES" 302, "AES" 303, "SEED" 304, "ARIA" 305,
  // "RC2" 306, "RC4" 307, "ARIA128" 317, "ARIA192" 318, "ARIA256" 319,
  // "AES128" 320, "AES192" 321, "AES256" 322.
  int32_t getSymmAlg(const std::string& name);
  // getSymmMode: "NON" 400, "CTR" 401, "CBC" 402, "CFB" 403, "ECB" 404,
  // "OFB" 405.
  int32_t getSymmMode(const std::string& name);
  // getPaddingOption: "NOPADDING" 0, "PADDING" 1.
  int32_t getPaddingOption(const std::string& name);
  // getSignAlg: RSA PKCS #1 v1.5 with "SHA1" 201, "SHA224" 202, "SHA256"
  // 203, "SHA384" 204, "SHA512" 205.
  int32_t getSignAlg(const std::string& name);
  // getHashAlg: "MD5" 100, "HAS160" 101, "SHA1" 102, "SHA224" 103, "SHA256"
  // 104, "SHA384" 105, "SHA512" 106.
  int32_t getHashAlg(const std::string& name);
  // getHMACAlg: the hash names, 600 to 606.
  int32_t getHMACAlg(const std::string& name);
  // getRSAVersion: "V15" 500 (PKCS #1 v1.5), "V21" 501 (OAEP).
  int32_t getRSAVersion(const std::string& name);

  // setSymmAlgorithm parses "cipher/mode/padding" (split at the first two
  // "/"; a missing part is the empty text) and stores the cipher, then the
  // mode, then the padding; the first name that is unknown ends it with
  // false, what was stored before it staying stored.
  bool setSymmAlgorithm(const std::string& algorithm);
  // Store the number unchecked; true.
  bool setAlgorithm(int algorithm);
  bool setMode(int mode);
  bool setPadding(int padding);
  int32_t getAlgorithm() const { return m_algorithm; }
  int32_t getMode() const { return m_mode; }
  int32_t getPadding() const { return m_padding; }

  // getKeyLength answers the key length in bytes of a cipher number (301 to
  // 307, 317 to 322) and stores it; -1 for any other number, the stored
  // length unchanged.
  int32_t getKeyLength(int algorithm);
  int32_t keyLength() const { return m_keyLength; }

 private:
  int32_t m_keyLength = 0;
  int32_t m_algorithm = 0;
  int32_t m_mode = 0;
  int32_t m_padding = 0;
};

// cipherModeRuns: the crypto module runs |mode| (CBC, CFB, ECB or OFB,
// 402-405).  It refuses no mode and CTR (400, 401) under every cipher, RC4
// included, whatever the key and the data.
bool cipherModeRuns(int32_t mode);

}  // namespace morv::security::crypto

#endif
