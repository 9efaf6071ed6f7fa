// Entry of the test programs of families with a hardware path. Started with
// --portable-path, the program runs every test with the portable code
// forced; registered once with it and once without, one program covers both
// paths. Started with --no-ifma, it runs them with the AVX-512 IFMA path of
// the big integers turned off, so the mulx path stays tested on a processor
// that has both.
#include <gtest/gtest.h>

#include <cstring>

#include "common/cpu.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool portable = false, no_ifma = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--portable-path") == 0) portable = true;
    if (std::strcmp(argv[i], "--no-ifma") == 0) no_ifma = true;
  }
  crypto::detail::cpu::force_portable(portable);
  crypto::detail::cpu::force_no_ifma(no_ifma);
  return RUN_ALL_TESTS();
}
