// RSA: signing and verification of a SHA-256 digest with a loaded key (as
// `openssl speed rsa2048` does), the one-call operations on DER keys, and key
// generation.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "zrcrypt/hash.h"
#include "zrcrypt/rsa.h"

namespace {

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct LoadedKey {
  zr_rsa_context ctx;
  std::vector<unsigned char> priv_der, pub_der;
  LoadedKey() { zr_rsa_init(&ctx, ZR_RSA_PKCS_V15, ZR_ALG_SHA256); }
  ~LoadedKey() { zr_rsa_free(&ctx); }
};

// One key per size for the whole run (generated once).
LoadedKey& key(int bits) {
  static std::map<int, std::unique_ptr<LoadedKey>> keys;
  auto& slot = keys[bits];
  if (!slot) {
    slot = std::make_unique<LoadedKey>();
    if (zr_rsa_gen_key(&slot->ctx, bits, 65537) != 0) std::abort();
    slot->priv_der.resize(4096);
    slot->pub_der.resize(4096);
    int32_t n = 0;
    zr_rsa_set_prikey(&slot->ctx, slot->priv_der.data(), &n);
    slot->priv_der.resize(static_cast<size_t>(n));
    zr_rsa_set_pubkey(&slot->ctx, slot->pub_der.data(), &n);
    slot->pub_der.resize(static_cast<size_t>(n));
  }
  return *slot;
}

void Sign(benchmark::State& state) {
  LoadedKey& k = key(static_cast<int>(state.range(0)));
  unsigned char digest[32], sig[512];
  sha256(digest, reinterpret_cast<const unsigned char*>("abc"), 3);
  for (auto _ : state) {
    if (zr_rsa_pkcs1_sign(&k.ctx, ZR_RSA_PRIVATE, ZR_RSA_SHA256, 32, digest, sig) != 0) {
      state.SkipWithError("sign failed");
      break;
    }
    benchmark::DoNotOptimize(sig);
  }
  state.SetItemsProcessed(state.iterations());
}

void Verify(benchmark::State& state) {
  LoadedKey& k = key(static_cast<int>(state.range(0)));
  unsigned char digest[32], sig[512];
  sha256(digest, reinterpret_cast<const unsigned char*>("abc"), 3);
  zr_rsa_pkcs1_sign(&k.ctx, ZR_RSA_PRIVATE, ZR_RSA_SHA256, 32, digest, sig);
  for (auto _ : state) {
    if (zr_rsa_pkcs1_verify(&k.ctx, ZR_RSA_PUBLIC, ZR_RSA_SHA256, 32, digest, sig) != 0) {
      state.SkipWithError("verify failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The one-call operations read the DER key on every call.
void SignDer(benchmark::State& state) {
  LoadedKey& k = key(static_cast<int>(state.range(0)));
  unsigned char digest[32], sig[512];
  int32_t siglen = 0;
  sha256(digest, reinterpret_cast<const unsigned char*>("abc"), 3);
  for (auto _ : state) {
    if (zr_rsa_sign_hash(203, k.priv_der.data(), static_cast<int32_t>(k.priv_der.size()), digest, 32,
                         sig, &siglen) != 0) {
      state.SkipWithError("sign failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void VerifyDer(benchmark::State& state) {
  LoadedKey& k = key(static_cast<int>(state.range(0)));
  unsigned char sig[512];
  int32_t siglen = 0;
  const unsigned char data[3] = {'a', 'b', 'c'};
  zr_rsa_sign(203, k.priv_der.data(), static_cast<int32_t>(k.priv_der.size()), data, 3, sig, &siglen);
  for (auto _ : state) {
    if (zr_rsa_verify(203, k.pub_der.data(), static_cast<int32_t>(k.pub_der.size()), data, 3, sig,
                      siglen) != 0) {
      state.SkipWithError("verify failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Key generation: each iteration makes one key; the counter median_s is the
// median CPU time of one key over the iterations (CPU time, as the other
// figures and OpenSSL's count it).
void KeyGen(benchmark::State& state) {
  std::vector<double> seconds;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    zr_rsa_context ctx;
    zr_rsa_init(&ctx, 0, 0);
    if (zr_rsa_gen_key(&ctx, static_cast<int32_t>(state.range(0)), 65537) != 0) {
      state.SkipWithError("key generation failed");
      break;
    }
    zr_rsa_free(&ctx);
    seconds.push_back(cpu_seconds() - t0);
  }
  std::sort(seconds.begin(), seconds.end());
  if (!seconds.empty()) state.counters["median_s"] = seconds[seconds.size() / 2];
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Sign)->Name("rsa/sign")->Arg(2048);
BENCHMARK(Sign)->Name("rsa/sign")->Arg(4096);
BENCHMARK(Verify)->Name("rsa/verify")->Arg(2048);
BENCHMARK(Verify)->Name("rsa/verify")->Arg(4096);
BENCHMARK(SignDer)->Name("rsa/sign_der")->Arg(2048);
BENCHMARK(VerifyDer)->Name("rsa/verify_der")->Arg(2048);
BENCHMARK(KeyGen)->Name("rsa/keygen")->Arg(2048)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyGen)->Name("rsa/keygen")->Arg(4096)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

