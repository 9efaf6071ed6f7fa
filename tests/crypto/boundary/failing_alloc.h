// A counting allocator that can make the n-th allocation fail: malloc,
// calloc and realloc answer null, operator new throws std::bad_alloc.
// Only blocks taken while a count runs are tracked, so what the test
// framework holds does not show as a leak.
#ifndef MORV_TESTS_CRYPTO_BOUNDARY_FAILING_ALLOC_H
#define MORV_TESTS_CRYPTO_BOUNDARY_FAILING_ALLOC_H

#include <cstddef>

namespace failing_alloc {

// Starts counting; the fail_at-th allocation from now fails (0: none does).
void arm(long fail_at);
// Stops counting; answers whether the armed allocation was reached.
bool disarm();
// Allocations counted since the last arm().
long calls();
// Blocks taken while armed and not yet released.
size_t live();

}  // namespace failing_alloc

#endif
