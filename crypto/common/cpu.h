// What the processor offers, asked once per process with cpuid, and the one
// switch that sends every primitive with a hardware path down its portable
// path instead.
//
// A primitive with a hardware path asks `use_sha_ext()`, `use_aes_ni()` or
// `use_mulx_adx()` where it dispatches (once per call on a run of blocks or
// one big-integer product, never per byte). The portable code stays and is
// what serves a processor without the extension.
//
// `force_portable` is a test seam: it is internal to the module (not exported
// by the shared library, so no caller of the shipped library and no
// environment variable can reach it); tests linked to the module's static
// library use it to run every known answer on both paths.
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
};

// The features of this processor, detected on first use.
const Features& detected() noexcept;

// Test seam: true sends every primitive down its portable path.
void force_portable(bool on) noexcept;
bool portable_forced() noexcept;

namespace internal {
extern std::atomic<bool> g_portable;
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

}  // namespace crypto::detail::cpu

#endif  // CRYPTO_COMMON_CPU_H
