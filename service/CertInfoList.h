// CertInfoList: builds the certificate list of a storage from the folders
// that NPKIStorage finds.
#ifndef MORV_SERVICE_CERTINFOLIST_H
#define MORV_SERVICE_CERTINFOLIST_H

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "CertInfo.h"
#include "CertPairInfo.h"
#include "Platform.h"

namespace morv::security::cert {

class CertInfoList {
 public:
  // |platform| gives the home and volumes folders; it must outlive the list.
  explicit CertInfoList(const morv::util::Platform& platform = morv::util::Platform::system());
  virtual ~CertInfoList();

  // findCertificateInfo: one CertInfo per certificate folder whose
  // "signCert.der" decodes and gives all ten property texts, in folder
  // order, with the storage type and folder path set; null when no folder
  // was found, empty when every folder was skipped.  |volume| is read for
  // STORAGE_USB only.
  std::shared_ptr<std::deque<CertInfo>> findCertificateInfo(StorageType type, std::string volume);
  // findCertPairInfoList: the folder list of the storage (a new NPKIStorage
  // each call); null for a type other than STORAGE_HDD and STORAGE_USB.
  std::shared_ptr<std::vector<CertPairInfo>> findCertPairInfoList(StorageType type, std::string volume);

 private:
  const morv::util::Platform* m_platform;
};

}  // namespace morv::security::cert

#endif
