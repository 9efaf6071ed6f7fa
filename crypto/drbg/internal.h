// Internal seams of the random bit generator (tests use them).
#ifndef MORV_CRYPTO_DRBG_INTERNAL_H
#define MORV_CRYPTO_DRBG_INTERNAL_H

#include <cstddef>

#include "zrcrypt/drbg.h"

namespace crypto::drbg {

// Source of the random-device bytes: fills n bytes, 0 on success. The
// default reads getrandom() and falls back to /dev/urandom.
using RandomSource = int (*)(unsigned char* buf, size_t n);

// Replaces the source (null restores the default). For tests that make the
// device fail; nothing in the library calls it.
void set_random_source(RandomSource source);

// The process-wide state.
InternalState& state();

// What is derived from the generator's output goes with its state: every
// release of the state (ZRDrbg_hash_release, the module's shutdown, a failed
// instantiation or generation) runs each hook added here, after the state is
// wiped. The owner of such values keeps one static ReleaseHook and adds it
// when it makes them; adding a hook again does nothing.
struct ReleaseHook {
  void (*run)();
  ReleaseHook* next = nullptr;
  bool added = false;
};
void add_release_hook(ReleaseHook& hook);

}  // namespace crypto::drbg

#endif
