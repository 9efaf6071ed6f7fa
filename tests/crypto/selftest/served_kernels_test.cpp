// The power-up self tests reach every kernel that serves callers on this
// processor, not only the ones that short inputs take. SHA-384/512 computes
// the schedules of whole groups of eight blocks in AVX-512 registers, and
// AES-NI runs eight blocks side by side in ECB and in CBC and CFB
// decryption: code that a one-block known answer never enters.
//
// This program is linked with --wrap for each of those kernels. A wrapper
// runs the real kernel and, while that kernel is marked broken, changes one
// output bit of every run of eight blocks or more, as a faulty kernel would.
// The self test that covers the kernel must then fail with its code.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>

#include <optional>

#include "common/cpu.h"
#include "zrcrypt/block.h"
#include "zrcrypt/selftest.h"

namespace {

enum class Kernel { kNone, kSha512Groups, kAesEcbEncrypt, kAesEcbDecrypt, kAesCbcDecrypt, kAesCfbDecrypt };

Kernel g_broken = Kernel::kNone;

void spoil(Kernel k, unsigned char* out, size_t blocks) {
  if (g_broken == k && blocks >= 8) out[0] ^= 0x01;
}

}  // namespace

// The real kernels (crypto::detail::sha512_compress_avx512 and the AES-NI
// runs of crypto::detail::aes) and their wrappers, by their linker names.
extern "C" {
void __real__ZN6crypto6detail22sha512_compress_avx512EPmPKhm(uint64_t*, const unsigned char*, size_t);
void __real__ZN6crypto6detail3aes14ni_ecb_encryptEPK14zr_aes_contextPKhPhm(const zr_aes_context*,
                                                                          const unsigned char*, unsigned char*,
                                                                          size_t);
void __real__ZN6crypto6detail3aes14ni_ecb_decryptEPK14zr_aes_contextPKhPhm(const zr_aes_context*,
                                                                          const unsigned char*, unsigned char*,
                                                                          size_t);
void __real__ZN6crypto6detail3aes14ni_cbc_decryptEPK14zr_aes_contextPKhPhmS7_(const zr_aes_context*,
                                                                             const unsigned char*, unsigned char*,
                                                                             size_t, unsigned char*);
void __real__ZN6crypto6detail3aes14ni_cfb_decryptEPK14zr_aes_contextPKhPhmS7_(const zr_aes_context*,
                                                                             const unsigned char*, unsigned char*,
                                                                             size_t, unsigned char*);

void __wrap__ZN6crypto6detail22sha512_compress_avx512EPmPKhm(uint64_t* hash, const unsigned char* p, size_t n) {
  __real__ZN6crypto6detail22sha512_compress_avx512EPmPKhm(hash, p, n);
  spoil(Kernel::kSha512Groups, reinterpret_cast<unsigned char*>(hash), n);
}

void __wrap__ZN6crypto6detail3aes14ni_ecb_encryptEPK14zr_aes_contextPKhPhm(const zr_aes_context* k,
                                                                          const unsigned char* in,
                                                                          unsigned char* out, size_t blocks) {
  __real__ZN6crypto6detail3aes14ni_ecb_encryptEPK14zr_aes_contextPKhPhm(k, in, out, blocks);
  spoil(Kernel::kAesEcbEncrypt, out, blocks);
}

void __wrap__ZN6crypto6detail3aes14ni_ecb_decryptEPK14zr_aes_contextPKhPhm(const zr_aes_context* k,
                                                                          const unsigned char* in,
                                                                          unsigned char* out, size_t blocks) {
  __real__ZN6crypto6detail3aes14ni_ecb_decryptEPK14zr_aes_contextPKhPhm(k, in, out, blocks);
  spoil(Kernel::kAesEcbDecrypt, out, blocks);
}

void __wrap__ZN6crypto6detail3aes14ni_cbc_decryptEPK14zr_aes_contextPKhPhmS7_(const zr_aes_context* k,
                                                                             const unsigned char* in,
                                                                             unsigned char* out, size_t blocks,
                                                                             unsigned char* chain) {
  __real__ZN6crypto6detail3aes14ni_cbc_decryptEPK14zr_aes_contextPKhPhmS7_(k, in, out, blocks, chain);
  spoil(Kernel::kAesCbcDecrypt, out, blocks);
}

void __wrap__ZN6crypto6detail3aes14ni_cfb_decryptEPK14zr_aes_contextPKhPhmS7_(const zr_aes_context* k,
                                                                             const unsigned char* in,
                                                                             unsigned char* out, size_t blocks,
                                                                             unsigned char* chain) {
  __real__ZN6crypto6detail3aes14ni_cfb_decryptEPK14zr_aes_contextPKhPhmS7_(k, in, out, blocks, chain);
  spoil(Kernel::kAesCfbDecrypt, out, blocks);
}
}

namespace {

namespace cpu = crypto::detail::cpu;

class BrokenKernel {
 public:
  explicit BrokenKernel(Kernel k) { g_broken = k; }
  ~BrokenKernel() { g_broken = Kernel::kNone; }
  BrokenKernel(const BrokenKernel&) = delete;
  BrokenKernel& operator=(const BrokenKernel&) = delete;
};

bool has_avx512() {
  cpu::PortableScope probe(false);
  return cpu::use_avx512();
}

bool has_aes_ni() {
  cpu::PortableScope probe(false);
  return cpu::use_aes_ni();
}

struct Case {
  const char* name;
  Kernel kernel;
  bool (*present)();
  int32_t (*self_test)();
  int32_t code;  // the first test that runs the kernel on eight blocks or more
};

const Case kCases[] = {
    {"SHA-384/512 AVX-512 schedules", Kernel::kSha512Groups, has_avx512, Hash_SelfTest, 2005},
    {"AES-NI ECB encryption, eight blocks", Kernel::kAesEcbEncrypt, has_aes_ni, Cipher_SelfTest, 2029},
    {"AES-NI ECB decryption, eight blocks", Kernel::kAesEcbDecrypt, has_aes_ni, Cipher_SelfTest, 2029},
    {"AES-NI CBC decryption, eight blocks", Kernel::kAesCbcDecrypt, has_aes_ni, Cipher_SelfTest, 2030},
    {"AES-NI CFB decryption, eight blocks", Kernel::kAesCfbDecrypt, has_aes_ni, Cipher_SelfTest, 2031},
};

TEST(ServedKernels, PowerUpTestsCatchAFaultInEachMultiBlockKernel) {
  int checked = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (!c.present()) continue;
    checked++;
    EXPECT_EQ(c.self_test(), 0) << "passes while the kernel is sound";
    {
      BrokenKernel broken(c.kernel);
      EXPECT_EQ(c.self_test(), c.code);
      testing::internal::CaptureStderr();
      CryptoCTX* ctx = nullptr;
      EXPECT_EQ(ZRCrypt_Init(&ctx), c.code) << "the context made with the self tests";
      testing::internal::GetCapturedStderr();
      ASSERT_NE(ctx, nullptr);
      EXPECT_EQ(ZRCrypt_Final(&ctx), 0);
    }
    EXPECT_EQ(c.self_test(), 0);
  }
  if (checked == 0) GTEST_SKIP() << "this processor has neither AVX-512 nor AES-NI";
}

}  // namespace
