// common/guard.h: the one guard of the toolkit's exported functions.
//
// Every extern "C" function of the toolkit either runs its body through
// run_guarded or is plain C that cannot throw: no container, no operator
// new, no call of anything that may throw (the byte buffers and code sets
// over malloc, the table lookups, the DER element helpers, the releases).
// Through the guard an exception (std::bad_alloc from a container, or any
// other) never crosses the C boundary; the function answers its own failure
// code instead, after an optional recovery step has released what the body
// took. This is the shape of the ASN.1 runtime's asn1::run_entry. A function
// that starts to use C++ that may throw moves its body into the guard.
//
//   extern "C" MORV_EXPORT uint32_t BVAPI_X(...) noexcept {
//     return pki::common::run_guarded(kErrMemory, [&] { ... return 0u; });
//   }
#ifndef MORV_SRC_COMMON_GUARD_H
#define MORV_SRC_COMMON_GUARD_H

#include <type_traits>

namespace pki::common {

// run_guarded runs body() and answers its result. When body() throws, the
// answer is `failure`. Never throws.
template <class R, class Body>
R run_guarded(R failure, Body&& body) noexcept {
  try {
    return static_cast<R>(body());
  } catch (...) {
    return failure;
  }
}

// run_guarded with a recovery step: when body() throws, recover() runs (to
// reset outputs and release what the body took) and the answer is `failure`;
// an exception of recover() itself is swallowed. Never throws.
template <class R, class Body, class Recover>
R run_guarded(R failure, Body&& body, Recover&& recover) noexcept {
  try {
    return static_cast<R>(body());
  } catch (...) {
  }
  try {
    recover();
  } catch (...) {
  }
  return failure;
}

// run_guarded_void: the guard of an exported function without a result; an
// exception of body() is swallowed (after recover(), when given).
template <class Body>
void run_guarded_void(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace pki::common

#endif
