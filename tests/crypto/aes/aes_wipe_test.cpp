// AES schedules leave no round key in the blocks the module releases, on
// either path. This program is linked with --wrap=free, so every release
// made by the module's code passes the watcher below.
#include <gtest/gtest.h>
#include <malloc.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "common/cpu.h"
#include "hex.h"
#include "zrcrypt/block.h"
#include "zrcrypt/cipher.h"
#include "zrcrypt/module.h"

extern "C" void __real_free(void* p);

namespace {

bool g_watch = false;
std::vector<std::string> g_needles;
std::vector<std::string> g_found;

}  // namespace

extern "C" void __wrap_free(void* p) {
  if (g_watch && p != nullptr) {
    const size_t n = malloc_usable_size(p);
    for (const auto& needle : g_needles) {
      if (memmem(p, n, needle.data(), needle.size()) != nullptr) g_found.push_back(needle);
    }
  }
  __real_free(p);
}

namespace {

namespace cpu = crypto::detail::cpu;
using morv_test::Bytes;

// Two round keys of a schedule as they lie in its record.
std::string round_keys(const zr_aes_context& ctx, int first) {
  return std::string(reinterpret_cast<const char*>(ctx.buf + 4 * first), 8 * sizeof(uint64_t));
}

TEST(AesWipe, ScheduleWipedWhenTheOperationEnds) {
  const bool hardware = cpu::detected().aes_ni && cpu::detected().sse41 && cpu::detected().ssse3;
  std::mt19937 rng(0x3A9Eu);
  for (int hw = 0; hw < (hardware ? 2 : 1); hw++) {
    cpu::PortableScope scope(hw == 0);
    for (int32_t mode : {ZR_MODE_ECB, ZR_MODE_CBC, ZR_MODE_CFB, ZR_MODE_OFB}) {
      for (size_t key_len : {16, 24, 32}) {
        Bytes key(key_len), iv(16), data(16 * 20), out(16 * 22);
        for (auto* b : {&key, &iv, &data}) {
          for (auto& x : *b) x = static_cast<unsigned char>(rng());
        }
        zr_aes_context enc, dec;
        ASSERT_EQ(zr_aes_setkey_enc(&enc, key.data(), static_cast<int32_t>(key_len * 8)), 0);
        ASSERT_EQ(zr_aes_setkey_dec(&dec, key.data(), static_cast<int32_t>(key_len * 8)), 0);
        g_needles = {round_keys(enc, 2), round_keys(enc, enc.nr - 2), round_keys(dec, 2)};
        g_found.clear();
        CryptoCTX* ctx = nullptr;
        ASSERT_EQ(zr_crypt_int(&ctx), 0);
        g_watch = true;
        ASSERT_EQ(ZRCrypt_Cipher_Init(ctx, ZR_ALG_AES, mode, 1, key.data(), static_cast<int32_t>(key_len),
                                      mode == ZR_MODE_ECB ? nullptr : iv.data(), mode == ZR_MODE_ECB ? 0 : 16),
                  0);
        int32_t in_off = 0, out_len = 0;
        ASSERT_EQ(ZRCrypt_Cipher_EncryptUpdate(ctx, data.data(), &in_off, 16 * 12, out.data(), &out_len), 0);
        ASSERT_EQ(ZRCrypt_Cipher_EncryptFinalUpdate(ctx, data.data(), &in_off, 16 * 8 - 3, out.data(), &out_len),
                  0);
        ZRCrypt_Final(&ctx);
        g_watch = false;
        EXPECT_TRUE(g_found.empty()) << (hw ? "AES-NI" : "portable") << " mode " << mode << " key " << key_len
                                     << ": " << g_found.size() << " round keys in released blocks";
      }
    }
  }
}

// free() called straight from here: the compiler takes free() as reading no
// global, so it could drop the watcher's switch around a direct call.
__attribute__((noipa)) void release_unwiped(void* p) { free(p); }

// The watcher itself finds a schedule released without a wipe.
TEST(AesWipe, WatcherSeesAnUnwipedSchedule) {
  const Bytes key(16, 0x42);
  auto* ctx = static_cast<zr_aes_context*>(malloc(sizeof(zr_aes_context)));
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(zr_aes_setkey_enc(ctx, key.data(), 128), 0);
  g_needles = {round_keys(*ctx, 2)};
  g_found.clear();
  g_watch = true;
  release_unwiped(ctx);
  g_watch = false;
  EXPECT_EQ(g_found.size(), 1u);
}

}  // namespace
