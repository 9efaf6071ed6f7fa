// The toolkit's clock: the system time unless a test has fixed it.
#include "common/clock.h"

#include <atomic>

namespace pki::common {
namespace {

std::atomic<bool> g_fixed{false};
std::atomic<std::time_t> g_fixed_time{0};

}  // namespace

std::time_t now() noexcept {
  if (g_fixed.load(std::memory_order_acquire)) return g_fixed_time.load(std::memory_order_relaxed);
  return std::time(nullptr);
}

void fix_now(std::time_t when) noexcept {
  g_fixed_time.store(when, std::memory_order_relaxed);
  g_fixed.store(true, std::memory_order_release);
}

void unfix_now() noexcept { g_fixed.store(false, std::memory_order_release); }

}  // namespace pki::common
