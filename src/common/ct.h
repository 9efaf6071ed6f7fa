// common/ct.h: comparison of secrets in time independent of their contents.
#ifndef MORV_SRC_COMMON_CT_H
#define MORV_SRC_COMMON_CT_H

#include <cstddef>

namespace pki::common {

// ct_equal answers true when the n bytes at a and b are equal. It reads all
// n bytes whatever they hold, so its time depends on n only (MAC and
// verification-value checks). n = 0 answers true; null pointers with n > 0
// answer false.
bool ct_equal(const void* a, const void* b, std::size_t n) noexcept;

}  // namespace pki::common

#endif
