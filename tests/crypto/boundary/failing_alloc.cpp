// The wrapped C allocator (linked with --wrap) and the replaced operator new.
#include "failing_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(size_t n);
void* __real_calloc(size_t count, size_t n);
void* __real_realloc(void* p, size_t n);
void __real_free(void* p);
}

namespace {

bool g_armed = false;
long g_calls = 0;
long g_fail_at = 0;
bool g_failed = false;

// Open-addressing set of the blocks taken while armed (no allocation of its own).
constexpr size_t kSlots = size_t{1} << 16;
void* g_slots[kSlots];
void* const kTomb = reinterpret_cast<void*>(uintptr_t{1});
size_t g_live = 0;

size_t slot_of(void* p) { return (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 48; }

void track(void* p) {
  if (p == nullptr) return;
  size_t i = slot_of(p);
  while (g_slots[i] != nullptr && g_slots[i] != kTomb) i = (i + 1) & (kSlots - 1);
  g_slots[i] = p;
  ++g_live;
}

void untrack(void* p) {
  if (p == nullptr || g_live == 0) return;
  size_t i = slot_of(p);
  while (g_slots[i] != nullptr) {
    if (g_slots[i] == p) {
      g_slots[i] = kTomb;
      --g_live;
      return;
    }
    i = (i + 1) & (kSlots - 1);
  }
}

// Counts one allocation while armed; true when it is the one to fail.
bool fails_now() {
  if (!g_armed) return false;
  ++g_calls;
  if (g_calls == g_fail_at) {
    g_failed = true;
    return true;
  }
  return false;
}

void* take(size_t n) {
  if (fails_now()) return nullptr;
  void* p = __real_malloc(n == 0 ? 1 : n);
  if (g_armed) track(p);
  return p;
}

void give_back(void* p) {
  untrack(p);
  __real_free(p);
}

}  // namespace

namespace failing_alloc {

void arm(long fail_at) {
  g_calls = 0;
  g_fail_at = fail_at;
  g_failed = false;
  g_armed = true;
}

bool disarm() {
  g_armed = false;
  return g_failed;
}

long calls() { return g_calls; }
size_t live() { return g_live; }

}  // namespace failing_alloc

extern "C" {

void* __wrap_malloc(size_t n) { return take(n); }

void* __wrap_calloc(size_t count, size_t n) {
  if (fails_now()) return nullptr;
  void* p = __real_calloc(count, n);
  if (g_armed) track(p);
  return p;
}

void* __wrap_realloc(void* p, size_t n) {
  if (fails_now()) return nullptr;
  untrack(p);
  void* q = __real_realloc(p, n);
  if (g_armed) track(q);
  return q;
}

void __wrap_free(void* p) { give_back(p); }

}  // extern "C"

void* operator new(size_t n) {
  void* p = take(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return take(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return take(n); }
void operator delete(void* p) noexcept { give_back(p); }
void operator delete[](void* p) noexcept { give_back(p); }
void operator delete(void* p, size_t) noexcept { give_back(p); }
void operator delete[](void* p, size_t) noexcept { give_back(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give_back(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give_back(p); }
