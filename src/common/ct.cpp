// Constant-time comparison of secrets.
#include "common/ct.h"

namespace pki::common {

bool ct_equal(const void* a, const void* b, std::size_t n) noexcept {
  if (n == 0) return true;
  if (a == nullptr || b == nullptr) return false;
  const auto* x = static_cast<const volatile unsigned char*>(a);
  const auto* y = static_cast<const volatile unsigned char*>(b);
  unsigned int diff = 0;
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned int>(x[i] ^ y[i]);
  // Turn "any bit set" into 0/1 without a data-dependent branch.
  unsigned int nonzero = (diff | (0u - diff)) >> (sizeof(unsigned int) * 8 - 1);
  return nonzero == 0;
}

}  // namespace pki::common
