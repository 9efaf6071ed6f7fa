// CertInfo: one certificate found by discovery: its folder, its storage, ten
// property texts and, once selected, a 16-byte random.
#ifndef MORV_SERVICE_CERTINFO_H
#define MORV_SERVICE_CERTINFO_H

#include <array>
#include <string>

namespace morv::security::cert {

class SecureCertData;

enum StorageType : int {
  STORAGE_HDD = 0,  // the user's disk: <home>/Library/Preferences/NPKI
  STORAGE_USB = 1,  // a mounted volume: <volumes>/<name>/NPKI
};

// Indexes of the ten property texts, with the certificate text each holds.
enum CertificateInfoType : int {
  INFO_USER_DN = 0,         // subject DN
  INFO_USER_NAME = 1,       // the cn part of the subject
  INFO_VALIDATE_TO = 2,     // end of validity
  INFO_VALIDATE_FROM = 3,   // start of validity
  INFO_ISSUER = 4,          // issuer short name
  INFO_ISSUER_TO_NAME = 5,  // issuer display name
  INFO_USAGE = 6,           // key usage
  INFO_USAGE_TO_NAME = 7,   // policy display name ("Certificate")
  INFO_SERIAL = 8,          // serial number
  INFO_POLICY = 9,          // policy object identifiers
};

// Value semantics: copies are deep.  The random is wiped when the record is
// released or its random replaced.
class CertInfo {
 public:
  static constexpr int kPropertyCount = 10;

  CertInfo() = default;
  CertInfo(const CertInfo&) = default;
  CertInfo& operator=(const CertInfo&) = default;
  virtual ~CertInfo();

  // getProperty: a copy of one property text; empty for a value outside 0
  // to 9.
  std::string getProperty(CertificateInfoType type) const;
  // setProperty replaces one property text; a value outside 0 to 9 changes
  // nothing.
  void setProperty(CertificateInfoType type, const std::string& text);

  // propertySetting reads the ten texts of |cert| (subject DN, user name,
  // validity end and start, key usage, issuer, serial, policy display name,
  // issuer display name, policy); when any is empty it answers false and
  // changes nothing, else it stores them and answers true.
  bool propertySetting(SecureCertData& cert);
  // generateRandom replaces the random with 16 fresh random bytes: 0; the
  // toolkit's code (the random unchanged, a line on standard output) when
  // the generator refuses.
  int generateRandom();

  const std::string& getPath() const { return m_path; }
  void setPath(const std::string& path) { m_path = path; }
  StorageType getStorageType() const { return m_storageType; }
  void setStorageType(StorageType type) { m_storageType = type; }
  // getRandom: the 16 raw bytes of the selection random; empty until the
  // certificate is selected.
  const std::string& getRandom() const { return m_random; }

 private:
  std::string m_path;
  StorageType m_storageType = STORAGE_HDD;
  std::array<std::string, kPropertyCount> m_properties;
  std::string m_random;
};

}  // namespace morv::security::cert

#endif
