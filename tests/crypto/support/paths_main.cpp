// Entry of the test programs of families with a hardware path. Started with
// --portable-path, the program runs every test with the portable code
// forced; registered once with it and once without, one program covers both
// paths.
#include <gtest/gtest.h>

#include <cstring>

#include "common/cpu.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool portable = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--portable-path") == 0) portable = true;
  }
  crypto::detail::cpu::force_portable(portable);
  return RUN_ALL_TESTS();
}
