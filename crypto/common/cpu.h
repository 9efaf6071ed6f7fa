// What the processor offers, asked once per process with cpuid, and the one
// switch that sends every primitive with a hardware path down its portable
// path instead.
//
// A primitive with a hardware path asks `use_sha_ext()`, `use_aes_ni()`,
// `use_mulx_adx()`, `use_avx512_ifma()`, `use_bmi2()` or `use_avx512()` where
// it dispatches (once per call on a run of blocks or one big-integer product,
// never per byte). The portable code stays and is what serves a processor
// without the extension.
//
// `force_portable` is a test seam: it is internal to the module (not exported
// by the shared library, so no caller of the shipped library and no
// environment variable can reach it); tests linked to the module's static
// library use it to run every known answer on both paths. `force_no_ifma`
// is a second seam of the same kind: it turns off only the AVX-512 IFMA
// path, so the mulx path of the big integers stays tested on a processor
// that has both.
#ifndef CRYPTO_COMMON_CPU_H
#define CRYPTO_COMMON_CPU_H

#include <atomic>

namespace crypto::detail::cpu {

struct Features {
  bool ssse3 = false;
  bool sse41 = false;
  bool aes_ni = false;     // AES round instructions
  bool pclmul = false;     // carry-less multiply
  bool sha_ext = false;    // SHA-1 and SHA-256 instructions
  bool bmi2 = false;       // mulx
  bool adx = false;        // adcx / adox
  bool avx2 = false;
  // AVX-512 F, VL and IFMA (52-bit multiply-add), with the operating system
  // saving the opmask and zmm state.
  bool avx512_ifma = false;
  bool avx512 = false;     // AVX-512 F, BW and VL, with the ZMM state saved
};

// The features of this processor, detected on first use.
const Features& detected() noexcept;

// Test seam: true sends every primitive down its portable path.
void force_portable(bool on) noexcept;
bool portable_forced() noexcept;

// Test seam: true turns off the AVX-512 IFMA path alone.
void force_no_ifma(bool on) noexcept;
bool no_ifma_forced() noexcept;

namespace internal {
extern std::atomic<bool> g_portable;
extern std::atomic<bool> g_no_ifma;
}

inline bool use_sha_ext() noexcept {
  const Features& f = detected();
  return f.sha_ext && f.sse41 && f.ssse3 && !internal::g_portable.load(std::memory_order_relaxed);
}
inline bool use_aes_ni() noexcept {
  const Features& f = detected();
  return f.aes_ni && f.sse41 && f.ssse3 && !internal::g_portable.load(std::memory_order_relaxed);
}
inline bool use_mulx_adx() noexcept {
  const Features& f = detected();
  return f.bmi2 && f.adx && !internal::g_portable.load(std::memory_order_relaxed);
}

inline bool use_avx512_ifma() noexcept {
  return detected().avx512_ifma && !internal::g_portable.load(std::memory_order_relaxed) &&
         !internal::g_no_ifma.load(std::memory_order_relaxed);
}

// BMI2 alone (rorx for the rotations of the portable hash rounds).
inline bool use_bmi2() noexcept {
  const Features& f = detected();
  return f.bmi2 && !internal::g_portable.load(std::memory_order_relaxed);
}

// AVX-512 (foundation, byte/word and 128/256-bit forms) together with BMI2,
// for the SHA-384/512 message schedules and the rorx rounds that consume them.
inline bool use_avx512() noexcept {
  const Features& f = detected();
  return f.avx512 && f.bmi2 && !internal::g_portable.load(std::memory_order_relaxed);
}

// Runs the scope with the portable path forced, restoring the previous
// setting on the way out (tests).
class PortableScope {
 public:
  explicit PortableScope(bool on) noexcept : previous_(portable_forced()) { force_portable(on); }
  ~PortableScope() { force_portable(previous_); }
  PortableScope(const PortableScope&) = delete;
  PortableScope& operator=(const PortableScope&) = delete;

 private:
  bool previous_;
};

// Runs the scope with the IFMA path turned off (or on), restoring the
// previous setting on the way out (tests).
class NoIfmaScope {
 public:
  explicit NoIfmaScope(bool on) noexcept : previous_(no_ifma_forced()) { force_no_ifma(on); }
  ~NoIfmaScope() { force_no_ifma(previous_); }
  NoIfmaScope(const NoIfmaScope&) = delete;
  NoIfmaScope& operator=(const NoIfmaScope&) = delete;

 private:
  bool previous_;
};

}  // namespace crypto::detail::cpu

#endif  // CRYPTO_COMMON_CPU_H
