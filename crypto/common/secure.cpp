// The one wipe primitive of the module.
#include "zrcrypt/secure.h"

#include <string.h>

#include <cstdlib>

extern "C" void zr_secure_wipe(void* p, size_t len) {
  if (p != nullptr && len != 0) explicit_bzero(p, len);
}

extern "C" void zr_secure_free(void* p, size_t len) {
  if (p == nullptr) return;
  zr_secure_wipe(p, len);
  std::free(p);
}
