// Temporary folders for tests.
#ifndef MORV_TESTS_SUPPORT_TEMP_DIR_H
#define MORV_TESTS_SUPPORT_TEMP_DIR_H

#include <string>
#include <string_view>
#include <vector>

namespace morv_test {

// TempDir creates a fresh folder under the system's temporary folder and
// removes it with everything below it when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // Returns path() + "/" + name.
  std::string file(std::string_view name) const;

 private:
  std::string m_path;
};

// Reads a whole file; fails the current test (and returns empty) if it cannot.
std::vector<unsigned char> read_file(const std::string& path);
// Writes a whole file, creating or truncating it; fails the test on error.
void write_file(const std::string& path, const void* data, size_t len);
void write_file(const std::string& path, std::string_view text);

}  // namespace morv_test

#endif
