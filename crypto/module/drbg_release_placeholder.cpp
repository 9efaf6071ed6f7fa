// PLACEHOLDER until the Hash_DRBG family lands: a weak ZRDrbg_hash_release
// that says loudly that there is no DRBG state to wipe. The DRBG family's own
// (strong) definition replaces it at link time; this file goes away then.
#include <stdio.h>

#include "zrcrypt/module.h"

extern "C" __attribute__((weak)) void ZRDrbg_hash_release(void) {
  fprintf(stderr, "ZRDrbg_hash_release: PLACEHOLDER, no DRBG built yet\n");
}
