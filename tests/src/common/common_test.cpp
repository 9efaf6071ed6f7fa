// The guard of exported functions, the fixable clock and the constant-time
// comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "common/clock.h"
#include "common/ct.h"
#include "common/guard.h"

namespace {

using pki::common::run_guarded;

TEST(Guard, PassesTheResultAndMapsEveryExceptionToTheFailureCode) {
  EXPECT_EQ(run_guarded(7u, [] { return 3u; }), 3u);
  EXPECT_EQ(run_guarded(7u, []() -> unsigned { throw std::bad_alloc(); }), 7u);
  EXPECT_EQ(run_guarded(-1, []() -> int { throw std::runtime_error("x"); }), -1);
  EXPECT_EQ(run_guarded(9, []() -> int { throw 42; }), 9);
}

TEST(Guard, RecoveryRunsOnlyAfterAnExceptionAndMayItselfThrow) {
  int recovered = 0;
  EXPECT_EQ(run_guarded(5, [] { return 1; }, [&] { ++recovered; }), 1);
  EXPECT_EQ(recovered, 0);
  EXPECT_EQ(run_guarded(5, []() -> int { throw 1; }, [&] { ++recovered; }), 5);
  EXPECT_EQ(recovered, 1);
  EXPECT_EQ(run_guarded(5, []() -> int { throw 1; }, [&]() { throw std::bad_alloc(); }), 5);
  bool ran = false;
  pki::common::run_guarded_void([&] {
    ran = true;
    throw std::logic_error("y");
  });
  EXPECT_TRUE(ran);
}

TEST(Clock, FixedTimeHoldsUntilReleased) {
  std::time_t before = std::time(nullptr);
  {
    pki::common::FixedNow fixed(1234567890);
    EXPECT_EQ(pki::common::now(), 1234567890);
  }
  std::time_t after = pki::common::now();
  EXPECT_GE(after, before);
  EXPECT_LE(after, std::time(nullptr));
}

TEST(ConstantTime, EqualOnlyWhenEveryByteMatches) {
  unsigned char a[64], b[64];
  for (int i = 0; i < 64; ++i) a[i] = b[i] = static_cast<unsigned char>(i * 7);
  EXPECT_TRUE(pki::common::ct_equal(a, b, sizeof a));
  for (size_t i = 0; i < sizeof a; ++i) {
    for (unsigned bit = 1; bit < 256; bit <<= 1) {
      b[i] ^= static_cast<unsigned char>(bit);
      EXPECT_FALSE(pki::common::ct_equal(a, b, sizeof a)) << i << " " << bit;
      b[i] ^= static_cast<unsigned char>(bit);
    }
  }
  EXPECT_TRUE(pki::common::ct_equal(nullptr, nullptr, 0));
  EXPECT_FALSE(pki::common::ct_equal(a, nullptr, 1));
}

}  // namespace
