// Processor feature detection against the kernel's own reading of cpuid, and
// the portable-path test seam.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/cpu.h"

namespace {

namespace cpu = crypto::detail::cpu;

// The "flags" line of the first processor in /proc/cpuinfo.
std::set<std::string> kernel_flags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::set<std::string> flags;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string w; words >> w;) flags.insert(w);
    return flags;
  }
  return {};
}

TEST(Cpu, DetectionAgreesWithTheKernel) {
  const std::set<std::string> flags = kernel_flags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags here";
  const cpu::Features& f = cpu::detected();
  const struct {
    const char* flag;
    bool ours;
  } cases[] = {
      {"ssse3", f.ssse3}, {"sse4_1", f.sse41}, {"aes", f.aes_ni}, {"pclmulqdq", f.pclmul},
      {"sha_ni", f.sha_ext}, {"bmi2", f.bmi2},  {"adx", f.adx},    {"avx2", f.avx2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ours, flags.count(c.flag) == 1) << c.flag;
  // The kernel lists the AVX-512 flags only when it saves the ZMM state.
  EXPECT_EQ(f.avx512, flags.count("avx512f") == 1 && flags.count("avx512bw") == 1 && flags.count("avx512vl") == 1);
}

TEST(Cpu, PortableScopeTurnsEveryHardwarePathOffAndRestores) {
  const cpu::Features& f = cpu::detected();
  ASSERT_FALSE(cpu::portable_forced());
  EXPECT_EQ(cpu::use_aes_ni(), f.aes_ni && f.sse41 && f.ssse3);
  EXPECT_EQ(cpu::use_sha_ext(), f.sha_ext && f.sse41 && f.ssse3);
  EXPECT_EQ(cpu::use_mulx_adx(), f.bmi2 && f.adx);
  EXPECT_EQ(cpu::use_bmi2(), f.bmi2);
  EXPECT_EQ(cpu::use_avx512(), f.avx512 && f.bmi2);
  {
    cpu::PortableScope portable(true);
    EXPECT_TRUE(cpu::portable_forced());
    EXPECT_FALSE(cpu::use_aes_ni());
    EXPECT_FALSE(cpu::use_sha_ext());
    EXPECT_FALSE(cpu::use_mulx_adx());
    EXPECT_FALSE(cpu::use_bmi2());
    EXPECT_FALSE(cpu::use_avx512());
    {
      cpu::PortableScope hardware(false);
      EXPECT_EQ(cpu::use_mulx_adx(), f.bmi2 && f.adx);
    }
    EXPECT_TRUE(cpu::portable_forced());
  }
  EXPECT_FALSE(cpu::portable_forced());
}

}  // namespace
