// Power-up self tests.
#include <stdio.h>

#include "zrcrypt/module.h"

// PLACEHOLDER: the known-answer tests are not built yet. Until they are, the
// self-testing creation fails loudly instead of reporting a pass.
extern "C" MORV_EXPORT int32_t ZRCrypt_SelfTest(void) {
  fprintf(stderr, "ZRCrypt_SelfTest: PLACEHOLDER, the power-up self tests are not built yet\n");
  return ZR_ERR_SELFTEST;
}
