// Cipher throughput through the numbered interface: CBC encryption and
// decryption updates of 1 KiB and 64 KiB on a running operation (as `openssl
// speed -evp` runs its updates), and one-shot RC4. Names:
// cipher/<cipher>-CBC/<bytes>, cipher/<cipher>-CBC-decrypt/<bytes> and
// cipher/RC4/<bytes>; bench/compare_cipher.py sets them beside OpenSSL.
#include <benchmark/benchmark.h>

#include <vector>

#include "zrcrypt/cipher.h"
#include "zrcrypt/module.h"

namespace {

void cbc(benchmark::State& state, int32_t cipher, int32_t key_length, bool decrypt) {
  CryptoCTX* ctx = nullptr;
  if (zr_crypt_int(&ctx) != 0) {
    state.SkipWithError("no context");
    return;
  }
  const std::vector<unsigned char> key(static_cast<size_t>(key_length), 0x3C), iv(16, 0xA5);
  if (ZRCrypt_Cipher_Init(ctx, cipher, ZR_MODE_CBC, 0, key.data(), key_length, iv.data(), 16) != 0) {
    state.SkipWithError("init failed");
    ZRCrypt_Final(&ctx);
    return;
  }
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<unsigned char> in(static_cast<size_t>(n), 0x5A), out(static_cast<size_t>(n));
  for (auto _ : state) {
    int32_t in_offset = 0, out_length = 0;
    const int32_t rc = decrypt
                           ? ZRCrypt_Cipher_DecryptUpdate(ctx, in.data(), &in_offset, n, out.data(), &out_length)
                           : ZRCrypt_Cipher_EncryptUpdate(ctx, in.data(), &in_offset, n, out.data(), &out_length);
    if (rc != 0) {
      state.SkipWithError("update failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
  ZRCrypt_Cipher_Final(ctx);
  ZRCrypt_Final(&ctx);
}

void rc4_one_shot(benchmark::State& state) {
  CryptoCTX* ctx = nullptr;
  if (zr_crypt_int(&ctx) != 0) {
    state.SkipWithError("no context");
    return;
  }
  const std::vector<unsigned char> key(16, 0x3C);
  ZRCrypt_Cipher_Init(ctx, ZR_ALG_RC4, ZR_MODE_ECB, 0, key.data(), 16, nullptr, 0);
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<unsigned char> in(static_cast<size_t>(n), 0x5A), out(static_cast<size_t>(n) + 8);
  for (auto _ : state) {
    int32_t out_length = 0;
    if (ZRCrypt_Cipher_Encrypt(ctx, in.data(), n, out.data(), &out_length) != 0) {
      state.SkipWithError("encrypt failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
  ZRCrypt_Cipher_Final(ctx);
  ZRCrypt_Final(&ctx);
}

#define CBC_BENCH(name, cipher, key_length)                                                          \
  BENCHMARK_CAPTURE(cbc, name, cipher, key_length, false)->Name("cipher/" name "-CBC")->Arg(1024)->Arg(65536); \
  BENCHMARK_CAPTURE(cbc, name, cipher, key_length, true)                                             \
      ->Name("cipher/" name "-CBC-decrypt")                                                          \
      ->Arg(1024)                                                                                    \
      ->Arg(65536)

CBC_BENCH("AES-128", ZR_ALG_AES, 16);
CBC_BENCH("AES-192", ZR_ALG_AES, 24);
CBC_BENCH("AES-256", ZR_ALG_AES, 32);
CBC_BENCH("ARIA-128", ZR_ALG_ARIA, 16);
CBC_BENCH("ARIA-192", ZR_ALG_ARIA, 24);
CBC_BENCH("ARIA-256", ZR_ALG_ARIA, 32);
CBC_BENCH("SEED", ZR_ALG_SEED, 16);
CBC_BENCH("DES", ZR_ALG_DES, 8);
CBC_BENCH("3DES", ZR_ALG_3DES, 24);
CBC_BENCH("RC2", ZR_ALG_RC2, 16);
BENCHMARK(rc4_one_shot)->Name("cipher/RC4")->Arg(1024)->Arg(65536);

}  // namespace
