/* Counting wrappers around glibc's allocator (see alloc_count.h).  The
 * benchmark programs are single-threaded; the counters are plain. */
#include "alloc_count.h"

#include <stddef.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *block, size_t size);
extern void __libc_free(void *block);

/* The program is built with hidden visibility; the wrappers must be seen by
 * the shared libraries too. */
#define COUNTED __attribute__((visibility("default")))

static int counting;
static AllocCounts counts;

void alloc_count_start(void) {
  AllocCounts zero = {0, 0, 0, 0};
  counts = zero;
  counting = 1;
}

AllocCounts alloc_count_stop(void) {
  counting = 0;
  return counts;
}

COUNTED void *malloc(size_t size) {
  if (counting) {
    counts.allocations++;
    counts.bytes += size;
  }
  return __libc_malloc(size);
}

COUNTED void *calloc(size_t count, size_t size) {
  if (counting) {
    counts.allocations++;
    counts.bytes += count * size;
  }
  return __libc_calloc(count, size);
}

COUNTED void *realloc(void *block, size_t size) {
  if (counting) {
    if (block == NULL) {
      counts.allocations++;
    } else {
      counts.reallocations++;
    }
    counts.bytes += size;
  }
  return __libc_realloc(block, size);
}

COUNTED void free(void *block) {
  if (counting && block != NULL) counts.frees++;
  __libc_free(block);
}
