// Certificate discovery: the folder walk and the volume listing over the
// fixture stores and over trees made for one case, and the default platform.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "NPKIStorage.h"
#include "Platform.h"
#include "fixtures.h"
#include "morv_config.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace fx = morv_test::fixtures;
using morv::security::cert::NPKIStorage;
using morv::security::cert::STORAGE_HDD;
using morv::security::cert::STORAGE_USB;
using morv::security::cert::StorageType;

// A platform whose home and volumes folders are given.
class TreePlatform : public morv::util::Platform {
 public:
  TreePlatform(std::string home, std::string volumes) : m_home(std::move(home)), m_volumes(std::move(volumes)) {}
  std::string homeDirectory() const override { return m_home; }
  std::string volumesDirectory() const override { return m_volumes; }

 private:
  std::string m_home, m_volumes;
};

std::string real(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  EXPECT_NE(r, nullptr) << path;
  std::string out = r != nullptr ? r : path;
  std::free(r);
  return out;
}

std::vector<std::string> paths(const std::shared_ptr<std::vector<morv::security::cert::CertPairInfo>>& list) {
  std::vector<std::string> out;
  if (list)
    for (const auto& entry : *list) out.push_back(entry.getPath());
  return out;
}

// The manifest's record of a store lists a folder once per file whose name
// begins with "signCert.der"; this walk records a folder once, for the file
// named exactly so, so repeated neighbours collapse.
std::vector<std::string> recordedOnce(const Json::Value& recorded, const std::string& root) {
  std::vector<std::string> out;
  for (const auto& folder : recorded) {
    std::string p = root + "/" + folder.asString();
    if (out.empty() || out.back() != p) out.push_back(p);
  }
  return out;
}

void makeFile(const std::string& path, const std::string& text = "x") {
  fs::create_directories(fs::path(path).parent_path());
  morv_test::write_file(path, text);
}

std::string cwd() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

TEST(NPKIStorage, HomeStoreRecordsItsCertificateFolders) {
  const Json::Value& store = fx::manifest()["stores"]["home"];
  std::string home = real(fx::path(store["root"].asString()));
  TreePlatform platform(home, "/nonexistent");
  std::string before = cwd();
  NPKIStorage storage(platform);
  auto list = storage.findCertList(STORAGE_HDD, "ignored");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> want = recordedOnce(store["recorded"], home);
  EXPECT_EQ(paths(list), want);
  EXPECT_EQ(storage.table(), want);
  // The decoys of the store (the stray file directly under USER, the ".bak"
  // copy, the link to a folder outside the root) are absent from `want`.
  for (const std::string& got : paths(list)) {
    EXPECT_EQ(got.back(), '/');
    EXPECT_EQ(got.find("0019000111"), std::string::npos) << "followed the link: " << got;
  }
  EXPECT_EQ(cwd(), before);
}

TEST(NPKIStorage, VolumesAndNamedVolumes) {
  const Json::Value& store = fx::manifest()["stores"]["volumes"];
  std::string volumes = real(fx::path(store["root"].asString()));
  TreePlatform platform("/nonexistent", volumes);
  NPKIStorage storage(platform);
  std::vector<std::string> names{"kept"};
  EXPECT_EQ(storage.findNonSystemDiskList(names), 1);
  std::vector<std::string> want{"kept"};
  for (const auto& n : store["volumes"]) want.push_back(n.asString());
  EXPECT_EQ(names, want);

  for (const std::string& volume : store["listings"].getMemberNames()) {
    testing::internal::CaptureStdout();
    auto list = storage.findCertList(STORAGE_USB, volume);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(list, nullptr) << volume;
    EXPECT_EQ(paths(list), recordedOnce(store["listings"][volume]["recorded"], volumes + "/" + volume)) << volume;
    if (volume == "NONPKI") {
      EXPECT_EQ(out.rfind("DIR:" + volumes + "/NONPKI/NPKI, [2][", 0), 0u) << out;
    }
  }
  // The volume listing of a missing folder names nothing and answers 1.
  TreePlatform none("/nonexistent", "/nonexistent/Volumes");
  NPKIStorage empty(none);
  std::vector<std::string> nothing;
  testing::internal::CaptureStdout();
  EXPECT_EQ(empty.findNonSystemDiskList(nothing), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(nothing.empty());
}

TEST(NPKIStorage, OtherStorageTypesFindNothing) {
  TreePlatform platform("/nonexistent", "/nonexistent");
  NPKIStorage storage(platform);
  for (int type : {2, -1, 100}) EXPECT_EQ(storage.findCertList(static_cast<StorageType>(type), ""), nullptr);
  // No home folder: nothing to walk.
  TreePlatform homeless("", "/nonexistent");
  NPKIStorage storage2(homeless);
  auto list = storage2.findCertList(STORAGE_HDD, "");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->empty());
}

// A volume name from the host names one folder inside the volumes folder:
// names with "/", "." and ".." find nothing, even where a store lies there.
TEST(NPKIStorage, VolumeNamesCannotLeaveTheVolumesFolder) {
  morv_test::TempDir dir;
  std::string top = real(dir.path());
  std::string cert = "NPKI/MORV/USER/cn=x/signCert.der";
  makeFile(top + "/" + cert);                         // above the volumes folder
  makeFile(top + "/Volumes/" + cert);                 // the volumes folder itself
  makeFile(top + "/Volumes/V/" + cert);               // a real volume
  makeFile(top + "/Volumes/V/inner/" + cert);         // below a volume
  TreePlatform platform("/nonexistent", top + "/Volumes");
  NPKIStorage storage(platform);
  auto good = storage.findCertList(STORAGE_USB, "V");
  EXPECT_EQ(paths(good), std::vector<std::string>{top + "/Volumes/V/NPKI/MORV/USER/cn=x/"});
  const std::string bads[] = {"..", ".", "V/inner", "../Volumes/V", "V/..", std::string("V\0/inner", 8)};
  for (const std::string& bad : bads) {
    auto list = storage.findCertList(STORAGE_USB, bad);
    ASSERT_NE(list, nullptr) << bad;
    EXPECT_TRUE(list->empty()) << bad;
  }
}

TEST(NPKIStorage, WalkOrderPatternsAndDecoys) {
  morv_test::TempDir dir;
  std::string home = real(dir.path());
  std::string npki = home + "/Library/Preferences/NPKI";
  // Authority folders in byte order: upper case before lower case.
  for (const char* folder : {"ulmira/USER/cn=b", "ulmira/USER/cn=a", "ZORTEK/USER/cn=z", "Quenbar/USER/cn=q",
                             "Pirolex/USER/cn=p", "MORV/USER/cn=m", "Dalvena/USER/cn=d", "morv/user/cn=lower",
                             "MoRv/UsEr/cn=mixed", "Other/USER/cn=o", "MORV/USER/cn=m/deeper/cn=n"})
    makeFile(npki + "/" + folder + "/signCert.der");
  makeFile(npki + "/MORV/USER/signCert.der");                       // not in a cn= folder
  makeFile(npki + "/Dalvena/USER/cn=bak/signCert.der.bak");         // a copy, not a certificate
  fs::create_directories(npki + "/Dalvena/USER/cn=dir/signCert.der");  // a folder of that name
  makeFile(npki + "/Dalvena/USER/cn=upper/SIGNCERT.DER");           // the file name is exact
  makeFile(home + "/outside/MORV/USER/cn=out/signCert.der");
  fs::create_directory_symlink(home + "/outside/MORV/USER/cn=out", npki + "/MORV/USER/cn=link");
  makeFile(home + "/outside/file.der");
  fs::create_directories(npki + "/Pirolex/USER/cn=filelink");
  fs::create_symlink(home + "/outside/file.der", npki + "/Pirolex/USER/cn=filelink/signCert.der");

  TreePlatform platform(home, "/nonexistent");
  NPKIStorage storage(platform);
  auto list = storage.findCertList(STORAGE_HDD, "");
  std::vector<std::string> want;
  // Within cn=m, the folder "deeper" sorts before "signCert.der", and the
  // walk goes down into it before it looks at the next entry.
  for (const char* folder : {"Dalvena/USER/cn=d", "MORV/USER/cn=m/deeper/cn=n", "MORV/USER/cn=m", "MoRv/UsEr/cn=mixed",
                             "Pirolex/USER/cn=p", "Quenbar/USER/cn=q", "ZORTEK/USER/cn=z", "morv/user/cn=lower",
                             "ulmira/USER/cn=a", "ulmira/USER/cn=b"})
    want.push_back(npki + "/" + folder + "/");
  EXPECT_EQ(paths(list), want);
}

// No table limit and no path limit: 60 folders, and paths far beyond 256
// bytes.
TEST(NPKIStorage, ManyFoldersAndLongPaths) {
  morv_test::TempDir dir;
  std::string home = real(dir.path());
  std::string npki = home + "/Library/Preferences/NPKI";
  std::vector<std::string> want;
  for (int i = 0; i < 60; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "cn=user%03d", i);
    makeFile(npki + "/Quenbar/USER/" + name + "/signCert.der");
    want.push_back(npki + "/Quenbar/USER/" + name + "/");
  }
  std::string longName = "cn=" + std::string(200, 'L');
  std::string deep = npki + "/ulmira/USER/" + longName + "/" + std::string(200, 'M') + "/" + std::string(200, 'N');
  makeFile(deep + "/signCert.der");
  want.push_back(deep + "/");
  ASSERT_GT(deep.size(), 600u);
  TreePlatform platform(home, "/nonexistent");
  NPKIStorage storage(platform);
  EXPECT_EQ(paths(storage.findCertList(STORAGE_HDD, "")), want);
}

TEST(NPKIStorage, MissingRootWritesTheDirLine) {
  morv_test::TempDir dir;
  std::string home = real(dir.path());
  TreePlatform platform(home, "/nonexistent");
  NPKIStorage storage(platform);
  testing::internal::CaptureStdout();
  auto list = storage.findCertList(STORAGE_HDD, "");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(out, "DIR:" + home + "/Library/Preferences/NPKI, [2][No such file or directory]\n");
  // A root that exists but holds nothing writes nothing.
  fs::create_directories(home + "/Library/Preferences/NPKI");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(storage.findCertList(STORAGE_HDD, "")->empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The entry check passed to the walk sees every entry in walk order.
class CountingStorage : public NPKIStorage {
 public:
  using NPKIStorage::NPKIStorage;
  std::vector<std::string> seen;
  void note(char* name) { seen.emplace_back(name); }
};

TEST(NPKIStorage, ScanDirectoryAppliesTheCheckPreOrder) {
  morv_test::TempDir dir;
  std::string root = real(dir.path());
  makeFile(root + "/b/z");
  makeFile(root + "/b/a");
  makeFile(root + "/a");
  makeFile(root + "/B");
  fs::create_directories(root + "/c");
  CountingStorage storage;
  storage.scan_directory(root.data(), static_cast<NPKIStorage::EntryCheck>(&CountingStorage::note));
  EXPECT_EQ(storage.seen, (std::vector<std::string>{"B", "a", "b", "a", "z", "c"}));
}

TEST(Platform, HomeComesFromTheBuildSettingOrTheUserDatabase) {
  const morv::util::Platform& platform = morv::util::Platform::system();
  std::string configured = MORV_HOME_DIR;
  std::string expected = configured;
  if (expected.empty()) {
    struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    expected = entry->pw_dir;
  }
  // $HOME plays no part.
  const char* saved = getenv("HOME");
  std::string keep = saved != nullptr ? saved : "";
  setenv("HOME", "/somewhere/else", 1);
  EXPECT_EQ(platform.homeDirectory(), expected);
  if (saved != nullptr) setenv("HOME", keep.c_str(), 1); else unsetenv("HOME");
  std::string volumes = MORV_VOLUMES_DIR;
  EXPECT_EQ(platform.volumesDirectory(), volumes.empty() ? "/Volumes" : volumes);
  std::time_t now = std::time(nullptr);
  EXPECT_LE(std::abs(platform.now() - now), 2);
}

TEST(Platform, InterfaceAddressesIncludeTheLoopback) {
  std::vector<morv::util::InterfaceAddress> list;
  ASSERT_TRUE(morv::util::Platform::system().interfaceAddresses(list));
  bool loopback = false;
  for (const auto& entry : list)
    if (entry.family == morv::util::InterfaceAddress::Family::kIPv4 && entry.ipv4[0] == 127) loopback = true;
  EXPECT_TRUE(loopback);
}

}  // namespace
