// The folder walk over a tree tens of thousands of folders deep, from a
// small thread stack: seconds of making and removing folders.
#include <gtest/gtest.h>
#include <pthread.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NPKIStorage.h"
#include "walk_trees.h"

namespace {

namespace fs = std::filesystem;
using morv::security::cert::NPKIStorage;
using morv::security::cert::STORAGE_USB;
using walk_trees::DeepDir;
using walk_trees::inChild;
using walk_trees::joined;
using walk_trees::makeChain;
using walk_trees::paths;
using walk_trees::real;
using walk_trees::touchAt;
using walk_trees::TreePlatform;

// 20,000 nested folders on a volume, listed from a thread with a 256 KiB
// stack: the walk's stack does not grow with the depth of the tree.
TEST(NPKIStorageSlow, DeepTreeOnASmallStack) {
  DeepDir dir;
  std::string volumes = real(dir.dir.path());
  std::string npki = volumes + "/V/NPKI";
  fs::create_directories(npki);
  auto name = [](int level) {
    return std::string(level == 1 ? "MORV" : level == 2 ? "USER" : level == 3 ? "cn=deep" : "d");
  };
  const int levels = 20000;
  ASSERT_TRUE(makeChain(npki, levels, name, [&](int level, int fd) {
    if (level == 3 || level == NPKIStorage::kMaxDepth || level == levels) touchAt(fd, "signCert.der");
  }));
  std::string deepest = npki + "/MORV/USER/cn=deep/";
  for (int level = 4; level <= NPKIStorage::kMaxDepth; ++level) deepest += "d/";
  std::vector<std::string> want{deepest, npki + "/MORV/USER/cn=deep/"};

  std::string got = inChild([&]() -> std::string {
    struct Job {
      NPKIStorage* storage;
      std::vector<std::string> listed;
    };
    TreePlatform platform("/nonexistent", volumes);
    NPKIStorage storage(platform);
    Job job{&storage, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (pthread_attr_setstacksize(&attr, 256 * 1024) != 0) return "no stack size";
    pthread_t thread;
    if (pthread_create(&thread, &attr, [](void* arg) -> void* {
          auto* j = static_cast<Job*>(arg);
          j->listed = paths(j->storage->findCertList(STORAGE_USB, "V"));
          return nullptr;
        }, &job) != 0)
      return "no thread";
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return joined(job.listed);
  });
  EXPECT_EQ(got, joined(want));
}

}  // namespace
