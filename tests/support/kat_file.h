// Reader for known-answer files.
//
// Format: '#' starts a comment line; "[Name]" starts a section (kept in every
// following record as its section); "Key = value" lines form a record;
// records are separated by blank lines.  A driver states which keys it needs
// and which it may use; a record with an unknown key, or lacking a required
// one, fails the test at file:line, so a misspelt key cannot skip a check.
#ifndef MORV_TESTS_SUPPORT_KAT_FILE_H
#define MORV_TESTS_SUPPORT_KAT_FILE_H

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hex.h"

namespace morv_test {

struct KatRecord {
  std::string file;
  int line = 0;                 // line of the record's first key
  std::string section;          // text between [ ] of the last section header
  std::map<std::string, std::string> values;

  bool has(const std::string& key) const { return values.count(key) != 0; }
  const std::string& text(const std::string& key) const;
  Bytes hex(const std::string& key) const;
  // "file:line" for failure messages.
  std::string where() const { return file + ":" + std::to_string(line); }
};

// Reads `path` (relative paths are taken below the test data folder) and
// calls `each` once per record.  `required` keys must be present in every
// record; `optional` keys may be.  Fails the test when the file is missing
// or holds no record.
void for_each_kat(const std::string& path, const std::set<std::string>& required,
                  const std::set<std::string>& optional,
                  const std::function<void(const KatRecord&)>& each);

// Full path of a file below tests/data.
std::string test_data(const std::string& relative);

}  // namespace morv_test

#endif
