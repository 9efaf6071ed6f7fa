// Password-based key derivation of the private-key unit: PBKDF2-HMAC-SHA1
// and PBKDF1-SHA-1 as key files ask for them (16-octet key, 16-octet IV).
// Names: kdf/<function>/<iterations>; bench/compare_kdf.py sets them beside
// OpenSSL's derivations.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bvapi/csp.h"
#include "bvapi/prikey.h"

namespace {

const unsigned char kSalt[8] = {0x73, 0x61, 0x6c, 0x74, 0x73, 0x61, 0x6c, 0x74};  // "saltsalt"

using Derive = uint32_t (*)(int iterations, unsigned char** key, unsigned char** iv);

uint32_t pbkdf2(int iterations, unsigned char** key, unsigned char** iv) {
  return PBKDF2_HMAC_SHA1("password", kSalt, sizeof kSalt, iterations, key, iv, 16, 16);
}

uint32_t pbkdf1(int iterations, unsigned char** key, unsigned char** iv) {
  return PBKDF1("password", kSalt, iterations, 1, key, iv, 16, 16);
}

void run(benchmark::State& state, Derive derive) {
  if (BVAPI_CSP_InitNoCfgPath() != 0) {
    state.SkipWithError("no crypto context");
    return;
  }
  const int iterations = static_cast<int>(state.range(0));
  for (auto _ : state) {
    unsigned char* key = nullptr;
    unsigned char* iv = nullptr;
    if (derive(iterations, &key, &iv) != 0) {
      state.SkipWithError("derivation failed");
      break;
    }
    benchmark::DoNotOptimize(key[0]);
    std::free(key);
    std::free(iv);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK_CAPTURE(run, pbkdf2, pbkdf2)->Name("kdf/PBKDF2-HMAC-SHA1")->Arg(2048)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(run, pbkdf1, pbkdf1)->Name("kdf/PBKDF1-SHA1")->Arg(2048)->Arg(100000)->Arg(1000000);

}  // namespace
