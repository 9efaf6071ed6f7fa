// Processor feature detection (cpuid) and the portable-path test seam.
#include "common/cpu.h"

#include <cpuid.h>

namespace crypto::detail::cpu {

namespace internal {
std::atomic<bool> g_portable{false};
std::atomic<bool> g_no_ifma{false};
}

namespace {

// xgetbv(0): which register states the operating system saves; the AVX2
// and AVX-512 bits mean nothing unless it saves the YMM (and ZMM) state.
unsigned long long read_xcr0() {
  unsigned int eax = 0;
  unsigned int edx = 0;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<unsigned long long>(edx) << 32) | eax;
}

Features detect() {
  Features f;
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  unsigned int max_leaf = __get_cpuid_max(0, nullptr);
  if (max_leaf < 1) return f;
  __cpuid(1, eax, ebx, ecx, edx);
  f.ssse3 = (ecx & bit_SSSE3) != 0;
  f.sse41 = (ecx & bit_SSE4_1) != 0;
  f.aes_ni = (ecx & bit_AES) != 0;
  f.pclmul = (ecx & bit_PCLMUL) != 0;
  const bool osxsave = (ecx & bit_OSXSAVE) != 0;
  const bool avx = (ecx & bit_AVX) != 0;
  if (max_leaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    f.sha_ext = (ebx & bit_SHA) != 0;
    f.bmi2 = (ebx & bit_BMI2) != 0;
    f.adx = (ebx & bit_ADX) != 0;
    const bool avx2 = (ebx & bit_AVX2) != 0;
    const unsigned long long xcr0 = avx && osxsave ? read_xcr0() : 0;
    f.avx2 = avx2 && (xcr0 & 0x6) == 0x6;
    // The AVX-512 instructions need the SSE, AVX, opmask, upper-zmm and
    // high-zmm states saved by the operating system (XCR0 bits 1, 2, 5-7).
    const bool avx512f = (ebx & (1u << 16)) != 0;
    const bool avx512ifma = (ebx & (1u << 21)) != 0;
    const bool avx512vl = (ebx & (1u << 31)) != 0;
    f.avx512_ifma = avx512f && avx512vl && avx512ifma && (xcr0 & 0xe6) == 0xe6;
    // SHA-384/512's schedules want F, BW and VL with the same states saved.
    const bool avx512bw = (ebx & (1u << 30)) != 0;
    f.avx512 = avx512f && avx512bw && avx512vl && (xcr0 & 0xe6) == 0xe6;
  }
  return f;
}

}  // namespace

const Features& detected() noexcept {
  static const Features features = detect();
  return features;
}

void force_portable(bool on) noexcept { internal::g_portable.store(on, std::memory_order_relaxed); }

bool portable_forced() noexcept { return internal::g_portable.load(std::memory_order_relaxed); }

void force_no_ifma(bool on) noexcept { internal::g_no_ifma.store(on, std::memory_order_relaxed); }

bool no_ifma_forced() noexcept { return internal::g_no_ifma.load(std::memory_order_relaxed); }

}  // namespace crypto::detail::cpu
