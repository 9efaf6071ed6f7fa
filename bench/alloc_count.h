/* Counting of heap allocations for the benchmark programs.
 *
 * alloc_count.c replaces malloc, calloc, realloc and free of the program
 * (and of every shared library it loads, libcrypto included) by thin
 * wrappers around glibc's own allocator that count the calls while counting
 * is switched on.  Both sides of a comparison link the same file, so their
 * figures are counted the same way. */
#ifndef MORV_BENCH_ALLOC_COUNT_H
#define MORV_BENCH_ALLOC_COUNT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AllocCounts {
  uint64_t allocations; /* malloc, calloc, and realloc of a null block */
  uint64_t reallocations; /* realloc of an existing block */
  uint64_t frees;       /* free of a non-null block */
  uint64_t bytes;       /* octets asked for by the counted allocations */
} AllocCounts;

/* alloc_count_start clears the counts and switches counting on. */
void alloc_count_start(void);
/* alloc_count_stop switches counting off and answers the counts. */
AllocCounts alloc_count_stop(void);

#ifdef __cplusplus
}
#endif

#endif
