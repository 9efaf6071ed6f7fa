// Certificate discovery: the folder walk and the volume listing over the
// fixture stores and over trees made for one case, and the default platform.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "NPKIStorage.h"
#include "Platform.h"
#include "fixtures.h"
#include "morv_config.h"
#include "temp_dir.h"
#include "walk_trees.h"

namespace {

namespace fs = std::filesystem;
namespace fx = morv_test::fixtures;
using morv::security::cert::NPKIStorage;
using morv::security::cert::STORAGE_HDD;
using morv::security::cert::STORAGE_USB;
using morv::security::cert::StorageType;
using walk_trees::DeepDir;
using walk_trees::inChild;
using walk_trees::joined;
using walk_trees::makeChain;
using walk_trees::paths;
using walk_trees::real;
using walk_trees::touchAt;
using walk_trees::TreePlatform;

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

// Deeper than the bound, the walk neither enters nor records a folder; the
// entries of a folder at the bound are still checked.
TEST(NPKIStorage, WalkStopsAtTheDepthBound) {
  static_assert(NPKIStorage::kMaxDepth == 32);
  morv_test::TempDir dir;
  std::string home = real(dir.path());
  std::string npki = home + "/Library/Preferences/NPKI";
  fs::create_directories(npki);
  // NPKI/MORV/USER/cn=x/d/d/...: 40 levels, a signCert.der from level 3 on.
  auto name = [](int level) {
    return std::string(level == 1 ? "MORV" : level == 2 ? "USER" : level == 3 ? "cn=x" : "d");
  };
  ASSERT_TRUE(makeChain(npki, 40, name, [](int level, int fd) {
    if (level >= 3) touchAt(fd, "signCert.der");
  }));
  TreePlatform platform(home, "/nonexistent");
  NPKIStorage storage(platform);
  // "d" sorts before "signCert.der": the deepest folder comes first.
  std::vector<std::string> want;
  for (int level = NPKIStorage::kMaxDepth; level >= 3; --level) {
    std::string folder = npki;
    for (int i = 1; i <= level; ++i) folder += "/" + name(i);
    want.push_back(folder + "/");
  }
  EXPECT_EQ(paths(storage.findCertList(STORAGE_HDD, "")), want);

  // The entry check sees the entries of the folders at levels 0 to 32.
  CountingStorage counting;
  counting.scan_directory(npki.data(), static_cast<NPKIStorage::EntryCheck>(&CountingStorage::note));
  std::vector<std::string> seen{"MORV", "USER", "cn=x"};
  seen.insert(seen.end(), NPKIStorage::kMaxDepth - 2, "d");
  seen.insert(seen.end(), NPKIStorage::kMaxDepth - 2, "signCert.der");
  EXPECT_EQ(counting.seen, seen);
}

// 4,000 levels of 255-octet names (1 MB of path): the listing's peak memory
// stays within 200 MB, whatever the depth.
TEST(NPKIStorage, DeepLongNamesStayWithinMemory) {
  DeepDir dir;
  std::string home = real(dir.dir.path());
  std::string npki = home + "/Library/Preferences/NPKI";
  fs::create_directories(npki);
  auto name = [](int level) {
    if (level == 1) return std::string("MORV");
    if (level == 2) return std::string("USER");
    std::string n = level == 3 ? "cn=" : "";
    n += std::to_string(level);
    n.resize(255, 'n');
    return n;
  };
  const int levels = 2 + 4000;
  ASSERT_TRUE(makeChain(npki, levels, name, [&](int level, int fd) {
    if (level == NPKIStorage::kMaxDepth || level == levels) touchAt(fd, "signCert.der");
  }));
  std::string want = npki;
  for (int level = 1; level <= NPKIStorage::kMaxDepth; ++level) want += "/" + name(level);
  want += "/\n";

  std::string got = inChild([&]() -> std::string {
    TreePlatform platform(home, "/nonexistent");
    NPKIStorage storage(platform);
    struct rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    std::string listed = joined(paths(storage.findCertList(STORAGE_HDD, "")));
    getrusage(RUSAGE_SELF, &after);
    return std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + listed;
  });
  std::istringstream in(got);
  long growthKiB = -1;
  in >> growthKiB;
  ASSERT_TRUE(in) << got.substr(0, 200);
  EXPECT_LT(growthKiB, 200 * 1024) << "peak memory grew by " << growthKiB << " KiB";
  EXPECT_EQ(got.substr(got.find('\n') + 1), want);
}

// On a volume, an "NPKI" that is a symbolic link is not walked, wherever it
// leads; the user's own root may be a link.  Recorded paths are resolved.
TEST(NPKIStorage, VolumeNpkiLinksAreNotFollowed) {
  const Json::Value& store = fx::manifest()["stores"]["home"];
  std::string fixtureHome = real(fx::path(store["root"].asString()));
  std::string fixtureNpki = fixtureHome + "/Library/Preferences/NPKI";
  std::vector<std::string> fixtureFolders = recordedOnce(store["recorded"], fixtureHome);
  ASSERT_FALSE(fixtureFolders.empty());

  morv_test::TempDir dir;
  std::string top = real(dir.path());
  std::string volumes = top + "/Volumes";
  std::string cert = "/MORV/USER/cn=v/signCert.der";
  makeFile(volumes + "/REAL/NPKI" + cert);
  fs::create_directories(volumes + "/HOME");
  fs::create_directory_symlink(fixtureNpki, volumes + "/HOME/NPKI");   // the user's own store
  fs::create_directories(volumes + "/ROOT");
  fs::create_directory_symlink("/", volumes + "/ROOT/NPKI");           // the host
  makeFile(volumes + "/INNER/real" + cert);
  fs::create_directory_symlink("real", volumes + "/INNER/NPKI");       // a folder of the volume itself
  makeFile(top + "/elsewhere/vol/NPKI" + cert);
  fs::create_directory_symlink(top + "/elsewhere/vol", volumes + "/VIA");  // the volume's folder is a link
  fs::create_directories(top + "/home/Library/Preferences");
  fs::create_directory_symlink(fixtureNpki, top + "/home/Library/Preferences/NPKI");

  TreePlatform platform(top + "/home", volumes);
  NPKIStorage storage(platform);
  struct Case {
    const char* volume;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"REAL", {volumes + "/REAL/NPKI/MORV/USER/cn=v/"}},
      {"HOME", {}},
      {"ROOT", {}},
      {"INNER", {}},
      {"VIA", {top + "/elsewhere/vol/NPKI/MORV/USER/cn=v/"}},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    auto list = storage.findCertList(STORAGE_USB, c.volume);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(list, nullptr) << c.volume;
    EXPECT_EQ(paths(list), c.want) << c.volume;
    if (c.want.empty()) {
      // Refused as a root that cannot be entered.
      std::string line = "DIR:" + volumes + "/" + c.volume + "/NPKI, [";
      EXPECT_TRUE(out.find(line + std::to_string(ELOOP) + "]") == 0 ||
                  out.find(line + std::to_string(ENOTDIR) + "]") == 0) << out;
      EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    } else {
      EXPECT_EQ(out, "") << c.volume;
    }
  }
  // The user's own root as a link is followed, its folders recorded as the
  // system resolves them.
  EXPECT_EQ(paths(storage.findCertList(STORAGE_HDD, "")), fixtureFolders);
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
