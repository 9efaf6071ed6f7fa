// The signature and Diffie-Hellman self tests check whichever Montgomery
// arithmetic serves: they pass, and fail with their codes, with the portable
// path forced and with the processor's mulx/adx instructions (where present).
#include <gtest/gtest.h>

#include <optional>

#include "common/cpu.h"
#include "zrcrypt/selftest.h"

namespace {

namespace cpu = crypto::detail::cpu;

class SignSelfTestOnPath : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) {
      cpu::PortableScope probe(false);
      if (!cpu::use_mulx_adx()) GTEST_SKIP() << "this processor has no BMI2 + ADX";
    }
    m_scope.emplace(GetParam());
  }
  void TearDown() override { m_scope.reset(); }

 private:
  std::optional<cpu::PortableScope> m_scope;
};

INSTANTIATE_TEST_SUITE_P(Paths, SignSelfTestOnPath, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Portable" : "Hardware"; });

TEST_P(SignSelfTestOnPath, PassesAndEachCaseFailsWithItsCode) {
  EXPECT_EQ(Sign_SelfTest(), 0);
  EXPECT_EQ(DH_SelfTest(), 0);
  for (int32_t code : {2041, 2042}) {
    zr_selftest_set_fault(code);
    EXPECT_EQ(Sign_SelfTest(), code == 2041 ? code : 0);
    EXPECT_EQ(DH_SelfTest(), code == 2042 ? code : 0);
    zr_selftest_set_fault(0);
  }
}

}  // namespace
