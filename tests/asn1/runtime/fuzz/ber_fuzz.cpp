// libFuzzer target over the BER/DER reading primitives and the writers.
#include "ber_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return berfuzz::fuzz_one(data, size);
}
