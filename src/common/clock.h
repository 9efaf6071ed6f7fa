// common/clock.h: the toolkit's one source of the current time.
//
// Every check of the toolkit that compares a validity period, a signing time
// or a CRL's update times with "now" asks now(). Tests fix the answer with
// FixedNow so that a check against a stored certificate does not depend on
// the day the test runs.
#ifndef MORV_SRC_COMMON_CLOCK_H
#define MORV_SRC_COMMON_CLOCK_H

#include <ctime>

namespace pki::common {

// now answers the fixed time while one is set (fix_now), else time(nullptr).
std::time_t now() noexcept;

// fix_now makes now() answer `when` until unfix_now(); for tests only.
void fix_now(std::time_t when) noexcept;
// unfix_now returns now() to the system clock.
void unfix_now() noexcept;

// FixedNow fixes now() for the life of the object and restores the system
// clock when it goes (tests: one at a time).
class FixedNow {
 public:
  explicit FixedNow(std::time_t when) noexcept { fix_now(when); }
  ~FixedNow() { unfix_now(); }
  FixedNow(const FixedNow&) = delete;
  FixedNow& operator=(const FixedNow&) = delete;
};

}  // namespace pki::common

#endif
