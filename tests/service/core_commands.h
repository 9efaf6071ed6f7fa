// The core's exported commands, called in the test's own process, and the
// setting they are called in: a copy of a user's certificate folder made
// the one entry of the core's list.
#ifndef MORV_TESTS_SERVICE_CORE_COMMANDS_H
#define MORV_TESTS_SERVICE_CORE_COMMANDS_H

#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "CertInfo.h"
#include "PluginManagerVZ.h"
#include "fixtures.h"
#include "temp_dir.h"

extern "C" {
char* selectCertificate(const char* id, const char* password, const char* certId) noexcept;
char* viewCertInfomationWithVID(const char* certType, const char* certId, const char* isViewVid) noexcept;
char* encodeBase64Data(const char* sourceString) noexcept;
char* symmetricEncryptData(const char* algorithm, const char* keyName, const char* sourceString) noexcept;
char* getSymmetricKeyIV(const char* serverCert, const char* rsaVersion, const char* keyName) noexcept;
char* generateSignatureData(const char* certType, const char* source, const char* algorithm,
                            const char* certId) noexcept;
char* generatePKCS7SignedData(const char* certType, const char* source, const char* certId) noexcept;
}

namespace core_commands {

// A folder "NPKI/Dalvena/USER/cn=<user>/" in |dir| holding copies of the
// four files of |user|'s folder in the home store; the folder, ending with
// a slash.
inline std::string copyHomeFolder(const morv_test::TempDir& dir, const std::string& user) {
  const std::string folder = dir.file("NPKI/Dalvena/USER/cn=" + user + "/");
  std::filesystem::create_directories(folder);
  for (const char* name : {"signCert.der", "signPri.key", "kmCert.der", "kmPri.key"})
    std::filesystem::copy_file(morv_test::fixtures::home_folder(user) + name, folder + name);
  return folder;
}

// Makes |folder| the one entry of the core's current list (a selection
// drops the list).
inline void listOnly(const std::string& folder) {
  morv::security::cert::CertInfo info;
  info.setPath(folder);
  info.setStorageType(morv::security::cert::STORAGE_USB);
  CPluginManagerVZ::getInstance()->m_pCertInfoList =
      std::make_shared<std::deque<morv::security::cert::CertInfo>>(1, info);
}

}  // namespace core_commands

#endif
