// A fixture that runs each test once with the hash families on their
// portable code and once on the processor's faster paths (the SHA
// instructions for SHA-1 and SHA-224/256; rorx rounds and AVX-512 message
// schedules for SHA-384/512); the second run is skipped on a processor with
// none of them.
#ifndef TESTS_CRYPTO_HASH_BOTH_PATHS_H
#define TESTS_CRYPTO_HASH_BOTH_PATHS_H

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "common/cpu.h"

namespace hash_test {

enum class Path { kPortable, kHardware };

class BothPaths : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (GetParam() == Path::kHardware) {
      crypto::detail::cpu::PortableScope probe(false);
      if (!crypto::detail::cpu::use_sha_ext() && !crypto::detail::cpu::use_bmi2()) {
        GTEST_SKIP() << "this processor has neither the SHA instructions nor BMI2";
      }
    }
    scope_.emplace(GetParam() == Path::kPortable);
  }
  void TearDown() override { scope_.reset(); }

 private:
  std::optional<crypto::detail::cpu::PortableScope> scope_;
};

inline void PrintTo(Path p, std::ostream* os) { *os << (p == Path::kPortable ? "portable" : "hardware"); }

inline std::string path_name(const ::testing::TestParamInfo<Path>& info) {
  return info.param == Path::kPortable ? "Portable" : "Hardware";
}

}  // namespace hash_test

#define INSTANTIATE_ON_BOTH_PATHS(fixture)                                                            \
  INSTANTIATE_TEST_SUITE_P(Paths, fixture,                                                            \
                           ::testing::Values(hash_test::Path::kPortable, hash_test::Path::kHardware), \
                           hash_test::path_name)

#endif
