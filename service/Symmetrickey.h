// Symmetrickey: named symmetric keys kept for the life of the process.  The
// first use of a name makes a random key (and, for the modes that need one, a
// random 16-byte IV) for the cipher, mode and padding set on the object at
// that moment; the name keeps that cipher and mode for ever after.
#ifndef MORV_SERVICE_SYMMETRICKEY_H
#define MORV_SERVICE_SYMMETRICKEY_H

#include <map>
#include <string>

namespace morv::security::cert {

class Symmetrickey {
 public:
  enum TypeSymmetricKey { SYMM_ALGORITHM = 1, SYMM_MODE = 2, SYMM_PADDING = 3 };

  Symmetrickey() = default;
  Symmetrickey(const Symmetrickey&) = delete;
  Symmetrickey& operator=(const Symmetrickey&) = delete;
  // Every key and IV is wiped.
  virtual ~Symmetrickey();

  // setProperties stores |value| unchecked as the current algorithm (1),
  // mode (2) or padding (3); false for any other |which|.
  bool setProperties(TypeSymmetricKey which, int value);
  // isSettingPropertyElement: algorithm in 301-322, mode in 400-405,
  // padding 0 or 1.
  bool isSettingPropertyElement() const;
  bool isEmptyKeyMap() const { return m_keys.empty(); }

  // findSymmetricProperties copies the key and IV of |name| (raw bytes);
  // false for an empty name, an empty map or an unknown name.
  bool findSymmetricProperties(const std::string& name, std::string& key, std::string& iv) const;
  bool findSymmetricKey(const std::string& name) const;
  // clearSymmetricKey removes (and wipes) the entry; false when there is none.
  bool clearSymmetricKey(const std::string& name);

  // generateKey: random bytes of the current algorithm's key length (8, 16,
  // 24 or 32) into |key|, and the base algorithm (the cipher the crypto
  // module runs, 301-307) set from the current algorithm; false for an
  // algorithm without a length or when the generator refuses.
  bool generateKey(std::string& key);
  // generateIV: modes 400 and 404 need none (true, |iv| untouched); 401,
  // 402, 403 and 405 get 16 random bytes; false for another mode or when the
  // generator refuses.
  bool generateIV(std::string& iv);
  // createSymmetricKey makes the entry of |name| under the current
  // properties, or completes an existing one (a key, then an IV when its mode
  // needs one).  False for an empty name, incomplete properties, an existing
  // name whose cipher or mode differs from the current ones, or a refused
  // generation.
  bool createSymmetricKey(const std::string& name);
  // As above, the IV being the caller's |iv|; an empty |iv| is filled with a
  // generated one, which the caller receives.
  bool createSymmetricKey(std::string& iv, const std::string& name);
  // setKeyIV stores the Base64 |key| and |iv| under |name| with the current
  // properties; false unless all three texts are non-empty, the properties
  // complete and both texts decode.
  bool setKeyIV(const std::string& name, const std::string& key, const std::string& iv);

  // getSymmetricKeyIV: the Base64 of the key blob of |name| (header byte of
  // its cipher and mode, its IV, its key); empty for an unknown name.
  std::string getSymmetricKeyIV(const std::string& name) const;
  // getSymmetricKey / getSymmetricIV: the Base64 of the key or of the IV
  // alone; empty for an unknown name (or a name without IV).
  std::string getSymmetricKey(const std::string& name) const;
  std::string getSymmetricIV(const std::string& name) const;

  // symmetricEncrypt / symmetricDecrypt run the cipher, mode and padding of
  // |name| over the Base64 |input|: 0 with |output| the Base64 of the
  // result; -1 for an empty name or input, incomplete properties, an
  // unknown name or a name whose cipher or mode differs from the current
  // ones; else the decoder's or the toolkit's code.
  int symmetricEncrypt(const std::string& name, const std::string& input, std::string& output);
  int symmetricDecrypt(const std::string& name, const std::string& input, std::string& output);

  int getAlgorithm() const { return m_algorithm; }
  int getBaseAlgorithm() const { return m_baseAlgorithm; }
  int getMode() const { return m_mode; }
  int getPadding() const { return m_padding; }

  // keyBlobHeader: the blob's first byte for a base cipher and a mode (high
  // four bits 1 SEED, 2 DES/3DES, 3 ARIA, 0 other; low four bits 1 none or
  // CBC, 2 ECB, 3 OFB, 4 CFB, 0 CTR).
  static unsigned char keyBlobHeader(int baseAlgorithm, int mode);
  // baseAlgorithmOf / keyLengthOf: the cipher run and the key length of a
  // named cipher number; -1 for a number without them.
  static int baseAlgorithmOf(int algorithm);
  static int keyLengthOf(int algorithm);

 private:
  // One named key: its bytes, its IV (empty for modes 400 and 404) and the
  // cipher and mode it was made for.
  struct Entry {
    std::string key;
    std::string iv;
    int algorithm = -1;
    int baseAlgorithm = -1;
    int mode = -1;
    ~Entry();
  };

  // matchesCurrent: the entry was made for the current cipher and mode.
  bool matchesCurrent(const Entry& entry) const;
  bool storeEntry(const std::string& name, std::string& key, std::string& iv);
  int run(bool encrypt, const std::string& name, const std::string& input, std::string& output);

  int m_algorithm = -1;
  int m_baseAlgorithm = -1;
  int m_mode = -1;
  int m_padding = -1;
  std::map<std::string, Entry> m_keys;
};

}  // namespace morv::security::cert

#endif
