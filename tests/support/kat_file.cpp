#include "kat_file.h"

#include <gtest/gtest.h>

#include <fstream>

namespace morv_test {

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

const std::string& KatRecord::text(const std::string& key) const {
  static const std::string empty;
  auto it = values.find(key);
  if (it == values.end()) {
    ADD_FAILURE() << where() << ": no key " << key;
    return empty;
  }
  return it->second;
}

Bytes KatRecord::hex(const std::string& key) const { return from_hex(text(key)); }

std::string test_data(const std::string& relative) {
  return std::string(MORV_TEST_DATA_DIR) + "/" + relative;
}

void for_each_kat(const std::string& path, const std::set<std::string>& required,
                  const std::set<std::string>& optional,
                  const std::function<void(const KatRecord&)>& each) {
  std::string full = (!path.empty() && path[0] == '/') ? path : test_data(path);
  std::ifstream in(full);
  if (!in) {
    ADD_FAILURE() << "cannot read known-answer file " << full;
    return;
  }
  int count = 0;
  std::string section;
  KatRecord rec;
  auto flush = [&]() {
    if (rec.values.empty()) return;
    bool ok = true;
    for (const auto& k : required) {
      if (!rec.has(k)) {
        ADD_FAILURE() << rec.where() << ": record lacks key " << k;
        ok = false;
      }
    }
    for (const auto& [k, v] : rec.values) {
      if (!required.count(k) && !optional.count(k)) {
        ADD_FAILURE() << rec.where() << ": unknown key " << k;
        ok = false;
      }
    }
    if (ok) {
      SCOPED_TRACE(rec.where());
      each(rec);
    }
    ++count;
    rec = KatRecord{};
  };
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    std::string t = trim(line);
    if (!t.empty() && t[0] == '#') continue;
    if (t.empty()) {
      flush();
      continue;
    }
    if (t.front() == '[' && t.back() == ']') {
      flush();
      section = t.substr(1, t.size() - 2);
      continue;
    }
    auto eq = t.find('=');
    if (eq == std::string::npos) {
      ADD_FAILURE() << full << ":" << lineno << ": line is not 'Key = value'";
      continue;
    }
    if (rec.values.empty()) {
      rec.file = full;
      rec.line = lineno;
      rec.section = section;
    }
    std::string key = trim(t.substr(0, eq));
    if (rec.values.count(key)) {
      ADD_FAILURE() << full << ":" << lineno << ": key " << key << " repeated in one record";
    }
    rec.values[key] = trim(t.substr(eq + 1));
  }
  flush();
  if (count == 0) ADD_FAILURE() << full << " holds no record";
}

}  // namespace morv_test
