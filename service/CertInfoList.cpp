#include "CertInfoList.h"

#include "NPKIStorage.h"
#include "SecureCertData.h"

namespace morv::security::cert {

CertInfoList::CertInfoList(const morv::util::Platform& platform) : m_platform(&platform) {}

CertInfoList::~CertInfoList() = default;

std::shared_ptr<std::vector<CertPairInfo>> CertInfoList::findCertPairInfoList(StorageType type, std::string volume) {
  NPKIStorage storage(*m_platform);
  if (type == STORAGE_HDD) return storage.findCertList(STORAGE_HDD, "");
  if (type == STORAGE_USB) return storage.findCertList(STORAGE_USB, volume);
  return nullptr;
}

std::shared_ptr<std::deque<CertInfo>> CertInfoList::findCertificateInfo(StorageType type, std::string volume) {
  auto folders = findCertPairInfoList(type, volume);
  if (!folders || folders->empty()) return nullptr;
  auto list = std::make_shared<std::deque<CertInfo>>();
  for (const CertPairInfo& folder : *folders) {
    SecureCertData cert;
    if (!cert.load(folder.getPath() + NPKIStorage::kSignCertFile)) continue;
    CertInfo info;
    if (!info.propertySetting(cert)) continue;
    info.setStorageType(type);
    info.setPath(folder.getPath());
    list->push_back(info);
  }
  return list;
}

}  // namespace morv::security::cert
