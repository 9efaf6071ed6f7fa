// The self-testing creation of a context runs every known-answer test and
// reaches state 1008; a test whose expected value no longer matches (as a
// broken primitive would produce) stops the run with its own code.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/cpu.h"
#include "zrcrypt/drbg.h"
#include "zrcrypt/module.h"
#include "zrcrypt/selftest.h"

namespace {

struct Seam {
  explicit Seam(int32_t code) { zr_selftest_set_fault(code); }
  ~Seam() { zr_selftest_set_fault(0); }
};

TEST(SelfTest, PassesAndTheContextIsReady) {
  ASSERT_EQ(ZRCrypt_SelfTest(), 0);
  EXPECT_EQ(ZRDrbg_hash_IsNotFirst(), 0) << "a passing DRBG test leaves the state wiped";
  for (int via_init = 0; via_init < 2; via_init++) {
    CryptoCTX* ctx = nullptr;
    testing::internal::CaptureStderr();
    int32_t rc = via_init ? ZRCrypt_Init(&ctx) : ZRCrypt_InitWithFilePath(&ctx, "/no/such/folder");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(rc, 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->state, 1008);
    EXPECT_EQ(ctx->modeFlag, 1);
    EXPECT_EQ(ctx->lastError, 0);
    EXPECT_EQ(ZRCrypt_Hash_Init(ctx, 104), 0);
    EXPECT_EQ(ZRCrypt_Final(&ctx), 0);
  }
}

struct FaultCase {
  int32_t code;
  const char* line;  // the failing test's line
};

// Every test code, in the order the tests run.
std::vector<FaultCase> fault_cases() {
  std::vector<FaultCase> v;
  for (int32_t c : {2001, 2002, 2003, 2004, 2005, 2006}) v.push_back({c, "Hash SelfTest fail(%d)\n"});
  for (int32_t c : {2012, 2014, 2015, 2016}) v.push_back({c, "HMAC_SelfTest fail(%d)\n"});
  for (int32_t c = 2021; c <= 2032; c++) v.push_back({c, "Cipher_SelfTest fail(%d)\n"});
  v.push_back({2041, "Sign SelfTest fail(%d)\n"});
  v.push_back({2042, "DH SelfTest fail(%d)\n"});
  for (int32_t c = 1; c <= 16; c++) v.push_back({c, "GenRandom SelfTest fail(%d)\n"});
  return v;
}

std::string format(const char* fmt, int32_t code) {
  char buf[128];
  snprintf(buf, sizeof buf, fmt, code);
  return buf;
}

TEST(SelfTest, EachTestFailsWithItsCode) {
  for (const auto& f : fault_cases()) {
    SCOPED_TRACE("code " + std::to_string(f.code));
    Seam seam(f.code);
    CryptoCTX* ctx = nullptr;
    testing::internal::CaptureStderr();
    int32_t rc = ZRCrypt_InitWithFilePath(&ctx, ".");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, f.code);
    ASSERT_NE(ctx, nullptr) << "the record is stored on failure too";
    EXPECT_EQ(ctx->state, 1005);
    EXPECT_EQ(ctx->lastError, 2044);
    // Exactly the failing test's line, then the creation's own line: the
    // tests before it passed and none after it ran.
    EXPECT_EQ(err, format(f.line, f.code) + format("ZRCrypt_SelfTest fail(%d)\n", f.code));
    if (f.code <= 16) {
      EXPECT_EQ(ZRDrbg_hash_IsNotFirst(), 1) << "the failing DRBG case keeps its state";
    }
    // The module then shuts down at its next gated operation.
    EXPECT_EQ(ZRCrypt_Hash_Init(ctx, 102), 1006);
    EXPECT_EQ(ctx->state, 1017);
    EXPECT_EQ(ZRCrypt_Hash_Init(ctx, 102), 1006);
    EXPECT_EQ(ZRDrbg_hash_IsNotFirst(), 0) << "the shutdown wipes the DRBG state";
    EXPECT_EQ(ZRCrypt_Final(&ctx), 0);
  }
}

// The hash and HMAC tests check whichever compression serves: they pass, and
// each fails with its code, with the portable path forced and with the
// processor's hash instructions (where present).
class HashSelfTestOnPath : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) {
      crypto::detail::cpu::PortableScope probe(false);
      if (!crypto::detail::cpu::use_sha_ext()) GTEST_SKIP() << "this processor has no SHA instructions";
    }
    scope_.emplace(GetParam());
  }
  void TearDown() override { scope_.reset(); }

 private:
  std::optional<crypto::detail::cpu::PortableScope> scope_;
};

INSTANTIATE_TEST_SUITE_P(Paths, HashSelfTestOnPath, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Portable" : "Hardware"; });

TEST_P(HashSelfTestOnPath, PassesAndEachCaseFailsWithItsCode) {
  EXPECT_EQ(Hash_SelfTest(), 0);
  EXPECT_EQ(HMAC_SelfTest(), 0);
  for (int32_t code : {2001, 2002, 2003, 2004, 2005, 2006}) {
    Seam seam(code);
    EXPECT_EQ(Hash_SelfTest(), code);
  }
  for (int32_t code : {2012, 2014, 2015, 2016}) {
    Seam seam(code);
    EXPECT_EQ(HMAC_SelfTest(), code);
  }
}

// The seam reaches each test function on its own too.
TEST(SelfTest, SingleTestsAnswerTheirCodes) {
  {
    Seam s(2005);
    EXPECT_EQ(Hash_SelfTest(), 2005);
    EXPECT_EQ(HMAC_SelfTest(), 0);
  }
  {
    Seam s(2016);
    EXPECT_EQ(HMAC_SelfTest(), 2016);
  }
  {
    Seam s(2027);
    EXPECT_EQ(Cipher_SelfTest(), 2027);
  }
  {
    Seam s(2042);
    EXPECT_EQ(DH_SelfTest(), 2042);
    EXPECT_EQ(Sign_SelfTest(), 0);
  }
  {
    Seam s(9);
    EXPECT_EQ(ZRDrbg_hash_SelfTest(), 9);
  }
  EXPECT_EQ(Hash_SelfTest(), 0);
  EXPECT_EQ(Cipher_SelfTest(), 0);
  EXPECT_EQ(DH_SelfTest(), 0);
  EXPECT_EQ(ZRDrbg_hash_SelfTest(), 0);
}

}  // namespace
