// The fuzz target's input handling run under the normal test build: the
// seed inputs, then deterministic mutations of them (no libFuzzer needed).
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "../fuzz/ber_fuzz_entry.h"
#include "temp_dir.h"

namespace {

std::vector<std::vector<uint8_t>> seeds() {
  std::vector<std::vector<uint8_t>> out;
  std::string dir = std::string(MORV_TEST_DATA_DIR) + "/asn1/ber/fuzz_seeds";
  DIR *d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    out.push_back(morv_test::read_file(dir + "/" + e->d_name));
  }
  closedir(d);
  return out;
}

TEST(FuzzReplay, SeedsAndMutations) {
  auto corpus = seeds();
  ASSERT_GE(corpus.size(), 10u);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  auto rnd = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  int runs = 0;
  for (const auto &s : corpus) {
    berfuzz::fuzz_one(s.data(), s.size());
    ++runs;
    for (int i = 0; i < 1500; ++i) {
      std::vector<uint8_t> m = s;
      int edits = 1 + static_cast<int>(rnd() % 4);
      for (int e = 0; e < edits; ++e) {
        switch (rnd() % 4) {
          case 0: if (!m.empty()) m[rnd() % m.size()] = static_cast<uint8_t>(rnd()); break;
          case 1: if (!m.empty()) m[rnd() % m.size()] ^= static_cast<uint8_t>(1u << (rnd() % 8)); break;
          case 2: if (m.size() > 3) m.erase(m.begin() + static_cast<long>(2 + rnd() % (m.size() - 2))); break;
          case 3: m.insert(m.begin() + static_cast<long>(rnd() % (m.size() + 1)), static_cast<uint8_t>(rnd())); break;
        }
      }
      berfuzz::fuzz_one(m.data(), m.size());
      ++runs;
    }
  }
  EXPECT_GT(runs, 15000);
}

}  // namespace
