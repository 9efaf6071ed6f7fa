// Trees of folders for the discovery tests: folder chains deeper than
// PATH_MAX made and removed from descriptor to descriptor, a platform over
// given folders, and a child process to measure a listing in.
#ifndef MORV_TESTS_SERVICE_WALK_TREES_H
#define MORV_TESTS_SERVICE_WALK_TREES_H

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CertPairInfo.h"
#include "Platform.h"
#include "temp_dir.h"

namespace walk_trees {

// A platform whose home and volumes folders are given.
class TreePlatform : public morv::util::Platform {
 public:
  TreePlatform(std::string home, std::string volumes) : m_home(std::move(home)), m_volumes(std::move(volumes)) {}
  std::string homeDirectory() const override { return m_home; }
  std::string volumesDirectory() const override { return m_volumes; }

 private:
  std::string m_home, m_volumes;
};

// The path as the system resolves it.
std::string real(const std::string& path);
// The folder paths of a listing, in its order (none for a null list).
std::vector<std::string> paths(const std::shared_ptr<std::vector<morv::security::cert::CertPairInfo>>& list);

// Makes |levels| nested folders below |top|, the folder at level i (1 just
// below |top|) named name(i), and calls at(i, fd) with each new folder open.
// It goes from descriptor to descriptor: the chain's path may pass PATH_MAX.
bool makeChain(const std::string& top, int levels, const std::function<std::string(int)>& name,
               const std::function<void(int, int)>& at = nullptr);
// An empty regular file in the folder |fd|.
void touchAt(int fd, const char* name);
// Removes |path| and everything below it, one open folder at a time
// (std::filesystem::remove_all goes by whole paths, which in a deep tree
// pass PATH_MAX).  Stops at the first entry it cannot remove.
void removeDeep(const std::string& path);

// A temporary folder that may hold a tree deeper than PATH_MAX.
struct DeepDir {
  morv_test::TempDir dir;
  ~DeepDir() { removeDeep(dir.path()); }
};

// Runs |body| in a child process and answers what it wrote, or a text naming
// how the child ended when it did not return normally.
std::string inChild(const std::function<std::string()>& body);
// The lines, each followed by a line end.
std::string joined(const std::vector<std::string>& lines);

}  // namespace walk_trees

#endif
