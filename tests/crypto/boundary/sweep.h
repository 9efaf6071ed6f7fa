// The sweep of the failing-allocation tests: a scenario runs with the n-th
// allocation failing, for n = 1, 2, ... until a run never reaches it.
#ifndef MORV_TESTS_CRYPTO_BOUNDARY_SWEEP_H
#define MORV_TESTS_CRYPTO_BOUNDARY_SWEEP_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "failing_alloc.h"

namespace boundary_test {

// A scenario runs a sequence of calls, releases what it took whatever
// happened, and answers 0 when every call succeeded and every output was
// right, else the first failure code. `expected` tells whether a code is one
// the failing call may answer.
struct Scenario {
  const char* name;
  std::function<int32_t()> run;
  std::function<bool(int32_t)> expected;
};

// Runs the scenario with allocation n failing, for n = 1, 2, ... until a run
// never reaches its n-th allocation.
inline void sweep(const Scenario& s) {
  // Once without failures: the module's process-wide state (DRBG, tables)
  // is set up before counting, and the scenario is shown to pass.
  failing_alloc::arm(0);
  const int32_t clean = s.run();
  failing_alloc::disarm();
  ASSERT_EQ(clean, 0) << s.name << ": fails without failing allocations";
  // What the module keeps between calls (the RSA blinding values, tables
  // made on first use) stays counted: no run may leave more than that.
  const size_t kept = failing_alloc::live();
  long failures = 0;
  for (long n = 1;; ++n) {
    failing_alloc::arm(n);
    const int32_t rc = s.run();
    const bool reached = failing_alloc::disarm();
    EXPECT_LE(failing_alloc::live(), kept) << s.name << ": blocks left after allocation " << n << " failed";
    if (!reached) {
      EXPECT_EQ(rc, 0) << s.name << ": the complete run after " << n - 1 << " failures";
      break;
    }
    if (rc != 0) {
      ++failures;
      EXPECT_TRUE(s.expected(rc)) << s.name << ": allocation " << n << " failed, answered " << rc;
    }
    if (::testing::Test::HasFailure()) break;
  }
  // Every scenario allocates: some failure must have been answered.
  EXPECT_GT(failures, 0) << s.name << ": no failing allocation was ever reported";
}

}  // namespace boundary_test

#endif
