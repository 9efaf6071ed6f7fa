// zrcrypt/secure.h: wiping secrets by type.
//
// One wipe primitive (zr_secure_wipe, explicit_bzero underneath, which the
// compiler may not drop), an allocator that wipes what it frees, the
// SecureVector built on it, and a scope guard that wipes a stack array when
// its scope ends however it ends. Key schedules, DRBG state, big-integer
// limbs, passwords and decrypted key bytes use these.
#ifndef ZRCRYPT_SECURE_H
#define ZRCRYPT_SECURE_H

#include <stddef.h>

#include "zrcrypt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

// zr_secure_wipe sets len bytes at p to zero in a way the optimiser keeps.
// A null p or a zero len does nothing.
void zr_secure_wipe(void* p, size_t len);

// zr_secure_free wipes len bytes at p and releases p with free(). Null is
// accepted.
void zr_secure_free(void* p, size_t len);

#ifdef __cplusplus
}

#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace crypto {

inline void secure_wipe(void* p, size_t len) { zr_secure_wipe(p, len); }

// SecureAllocator wipes every block before it returns it to the heap.
template <typename T>
struct SecureAllocator {
  using value_type = T;
  SecureAllocator() noexcept = default;
  template <typename U>
  SecureAllocator(const SecureAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    void* p = std::malloc(n * sizeof(T) == 0 ? 1 : n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept { zr_secure_free(p, n * sizeof(T)); }

  template <typename U>
  bool operator==(const SecureAllocator<U>&) const noexcept { return true; }
  template <typename U>
  bool operator!=(const SecureAllocator<U>&) const noexcept { return false; }
};

// SecureVector: a std::vector whose storage is wiped when released or grown.
template <typename T>
using SecureVector = std::vector<T, SecureAllocator<T>>;

// WipeOnExit wipes a caller's bytes (typically a stack array holding a key,
// pad or intermediate value) when the guard leaves its scope.
//   unsigned char pad[64];
//   crypto::WipeOnExit wipe_pad(pad, sizeof pad);
class WipeOnExit {
 public:
  WipeOnExit(void* p, size_t len) noexcept : m_p(p), m_len(len) {}
  template <typename T, size_t N>
  explicit WipeOnExit(T (&array)[N]) noexcept : m_p(array), m_len(sizeof(T) * N) {}
  ~WipeOnExit() { zr_secure_wipe(m_p, m_len); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  void* m_p;
  size_t m_len;
};

// Wipes a record of trivial type in place.
template <typename T>
inline void wipe_object(T& object) noexcept {
  zr_secure_wipe(&object, sizeof(T));
}

}  // namespace crypto

#endif  // __cplusplus

#endif
