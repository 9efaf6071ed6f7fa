// Hash throughput: the one-shot functions over 64 B, 1 KiB and 64 KiB.
// Names: hash/<algorithm>/<bytes>; bench/compare_hash.py sets them beside
// 'openssl speed'.
#include <benchmark/benchmark.h>

#include <vector>

#include "zrcrypt/hash.h"

namespace {

void run(benchmark::State& state, void (*fn)(unsigned char*, const unsigned char*, uint32_t)) {
  std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 0x5A);
  unsigned char out[64];
  for (auto _ : state) {
    fn(out, data.data(), static_cast<uint32_t>(data.size()));
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void md5(unsigned char* o, const unsigned char* d, uint32_t n) { md5_Digest(o, d, n); }
void has160(unsigned char* o, const unsigned char* d, uint32_t n) { has160_Digest(o, d, n); }
void sha1_fn(unsigned char* o, const unsigned char* d, uint32_t n) { sha1(o, d, n); }
void sha224_fn(unsigned char* o, const unsigned char* d, uint32_t n) { sha224(o, d, n); }
void sha256_fn(unsigned char* o, const unsigned char* d, uint32_t n) { sha256(o, d, n); }
void sha384_fn(unsigned char* o, const unsigned char* d, uint32_t n) { sha384(o, d, n); }
void sha512_fn(unsigned char* o, const unsigned char* d, uint32_t n) { sha512(o, d, n); }

// Streaming SHA-1 through sha1_Update, which copies its input: the cost of
// that copy shows against the one-shot form.
void sha1_streaming(unsigned char* o, const unsigned char* d, uint32_t n) {
  zr_sha1_context c;
  sha1_Init(&c);
  sha1_Update(&c, d, n);
  sha1_Final(&c, o);
}

#define HASH_BENCH(name, fn) \
  BENCHMARK_CAPTURE(run, name, fn)->Name("hash/" name)->Arg(64)->Arg(1024)->Arg(65536)

HASH_BENCH("MD5", md5);
HASH_BENCH("HAS-160", has160);
HASH_BENCH("SHA-1", sha1_fn);
HASH_BENCH("SHA-1-streaming", sha1_streaming);
HASH_BENCH("SHA-224", sha224_fn);
HASH_BENCH("SHA-256", sha256_fn);
HASH_BENCH("SHA-384", sha384_fn);
HASH_BENCH("SHA-512", sha512_fn);

}  // namespace
