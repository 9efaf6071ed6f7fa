// Arenas of decoded values: chunks carved into a value's blocks, a register
// of the chunks' address ranges, and the counting off of released blocks.
#include "arena.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "asn1/errors.h"
#include "asn1/memory.h"

#if MORV_ARENA_FENCES
#include <sanitizer/asan_interface.h>
#endif

namespace asn1::arena {
namespace {

constexpr int64_t round8(int64_t n) { return (n + 7) & ~int64_t{7}; }

// Decoded records and contents take about two and a half times the octets of
// their encoding (certificates: 2.2 to 2.8); the first chunk is sized so that
// most values fit in it, later chunks double.
constexpr int64_t kMinChunk = 512;
constexpr int64_t kMaxFirstChunk = int64_t{1} << 20;
// Chunks grow by doubling up to this size: the newest chunk's unused end,
// cleared when the arena goes, then stays small against what was used.
constexpr int64_t kMaxGrownChunk = int64_t{1} << 20;

#if MORV_ARENA_FENCES
// Each block: a size word, the block, a gap; the word and the gap stay
// poisoned, and so does a block once it is counted off.
constexpr int64_t kSizeWord = 8;
constexpr int64_t kGap = 16;
void poison(const void *p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoison(const void *p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
constexpr int64_t kSizeWord = 0;
constexpr int64_t kGap = 0;
void poison(const void *, size_t) {}
void unpoison(const void *, size_t) {}
#endif

constexpr int64_t kChunkHeader = round8(sizeof(Chunk));
constexpr int64_t kArenaHeader = round8(sizeof(Arena));

size_t g_test_chunk_size = 0;

// ---- The register of chunk ranges -------------------------------------------

struct Range {
  uintptr_t begin;
  uintptr_t end;
  Arena *arena;
};

// Never destroyed: a value may be released when the process ends, by a
// destructor of the caller's that runs after this library's objects of
// static storage duration have gone.
struct Register {
  std::mutex mutex;
  std::vector<Range> ranges;  // sorted by begin, ranges do not overlap
};
Register &the_register() {
  static Register *const r = new Register;
  return *r;
}
std::atomic<size_t> g_range_count{0};
size_t g_arena_count = 0;

Arena *lookup_locked(const std::vector<Range> &ranges, uintptr_t p) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), p,
                             [](uintptr_t v, const Range &r) { return v < r.begin; });
  if (it == ranges.begin()) return nullptr;
  --it;
  return p < it->end ? it->arena : nullptr;
}

Arena *lookup(const void *block) {
  if (block == nullptr || g_range_count.load(std::memory_order_acquire) == 0) return nullptr;
  Register &reg = the_register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  return lookup_locked(reg.ranges, reinterpret_cast<uintptr_t>(block));
}

void enter(Arena *a) {
  Register &reg = the_register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  size_t chunks = 0;
  for (Chunk *c = a->newest; c != nullptr; c = c->older) ++chunks;
  reg.ranges.reserve(reg.ranges.size() + chunks);  // may throw: nothing entered yet
  for (Chunk *c = a->newest; c != nullptr; c = c->older) {
    const Range r{reinterpret_cast<uintptr_t>(c), reinterpret_cast<uintptr_t>(c->end), a};
    auto it = std::upper_bound(reg.ranges.begin(), reg.ranges.end(), r.begin,
                               [](uintptr_t v, const Range &x) { return v < x.begin; });
    reg.ranges.insert(it, r);
  }
  ++g_arena_count;
  a->registered = true;
  g_range_count.store(reg.ranges.size(), std::memory_order_release);
}

void leave(Arena *a) {
  Register &reg = the_register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  for (Chunk *c = a->newest; c != nullptr; c = c->older) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(c);
    auto it = std::lower_bound(reg.ranges.begin(), reg.ranges.end(), begin,
                               [](const Range &x, uintptr_t v) { return x.begin < v; });
    if (it != reg.ranges.end() && it->begin == begin) reg.ranges.erase(it);
  }
  --g_arena_count;
  g_range_count.store(reg.ranges.size(), std::memory_order_release);
}

bool owns(const Arena *a, const void *block) {
  const auto *p = static_cast<const unsigned char *>(block);
  for (const Chunk *c = a->newest; c != nullptr; c = c->older) {
    if (p >= reinterpret_cast<const unsigned char *>(c) && p < c->end) return true;
  }
  return false;
}

// Without a world (asn1FreeBuf's own fallback) a chunk goes to free().
void world_release(Asn1World *world, void *block) {
  if (world == nullptr)
    std::free(block);
  else if (world->userFree)
    world->userFree(world, block);
}

// Releases a registered arena whose last block has been counted off.
void release(Asn1World *world, Arena *a) {
  leave(a);
  if (world != nullptr && world->extension != nullptr && world->extension->arenaReleasing == a)
    world->extension->arenaReleasing = nullptr;
  Chunk *c = a->newest;
  const bool wipe_all = a->wipe_all || MORV_ARENA_FENCES;
  // The part of the newest chunk never handed out still holds what the heap
  // had there before (maybe another's key material): it goes back cleared,
  // as the older chunks' unused ends did when they were left.
  if (!wipe_all) explicit_bzero(a->cursor, static_cast<size_t>(a->limit - a->cursor));
  while (c != nullptr) {
    Chunk *older = c->older;
    const size_t n = static_cast<size_t>(c->end - reinterpret_cast<unsigned char *>(c));
    unpoison(c, n);
    if (wipe_all) explicit_bzero(c, n);
    world_release(world, c);
    c = older;
  }
}

// Counts a block of arena a off.
void count_off(Asn1World *world, Arena *a, void *block, bool alone) {
#if MORV_ARENA_FENCES
  auto *p = static_cast<unsigned char *>(block);
  int64_t size;
  unpoison(p - kSizeWord, kSizeWord);
  std::memcpy(&size, p - kSizeWord, sizeof size);
  poison(p - kSizeWord, static_cast<size_t>(kSizeWord + size));
#else
  (void)block;
#endif
  if (alone) a->wipe_all = true;
  if (--a->live == 0 && a->registered) release(world, a);
}

// A new chunk of at least `need` data octets, tracked by the world; the
// first one carries the arena record.
void add_chunk(Asn1World *world, Arena *&a, int64_t need, int64_t requested) {
  const bool first = a == nullptr;
  int64_t data = first ? world->extension->arenaFirstChunk : a->next_chunk;
  if (g_test_chunk_size != 0) data = static_cast<int64_t>(g_test_chunk_size);
  if (data < need) data = need;
  const int64_t header = kChunkHeader + (first ? kArenaHeader : 0);
  const int64_t total = header + data;
  auto *raw = static_cast<unsigned char *>(
      getMem(world, world->userMalloc, static_cast<size_t>(total)));
  if (raw == nullptr) _asn1_enc_error(world, ASN1_MSG_OUT_OF_MEMORY, static_cast<long>(requested));
  auto *c = reinterpret_cast<Chunk *>(raw);
  c->end = raw + total;
  // The unused end of the chunk left behind is cleared (see release).
  if (!first && !MORV_ARENA_FENCES) std::memset(a->cursor, 0, static_cast<size_t>(a->limit - a->cursor));
  if (first) {
    a = reinterpret_cast<Arena *>(raw + kChunkHeader);
    *a = Arena{nullptr, nullptr, nullptr, 0, 0, false, false};
    world->extension->arena = a;
  }
  c->older = a->newest;
  a->newest = c;
  a->cursor = raw + header;
  a->limit = c->end;
  a->next_chunk = std::min(data * 2, std::max(data, kMaxGrownChunk));
  poison(a->cursor, static_cast<size_t>(data));
}

}  // namespace

void begin(Asn1World *world, int64_t input_length) {
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr) return;
  int64_t first = round8(input_length) * 5 / 2 + 256;
  if (first < kMinChunk) first = kMinChunk;
  if (MORV_ARENA_FENCES) first *= 3;  // room for the fences around each block
  if (first > kMaxFirstChunk) first = kMaxFirstChunk;
  ext->arena = nullptr;
  ext->arenaFirstChunk = first;
}

bool collecting(const Asn1World *world) {
  return world->extension != nullptr && world->extension->arenaFirstChunk != 0;
}

void decline(Asn1World *world) {
  Asn1WorldExtension *ext = world->extension;
  if (ext != nullptr && ext->arena == nullptr) ext->arenaFirstChunk = 0;
}

void *take_slow(Asn1World *world, int64_t size) {
  Arena *a = static_cast<Arena *>(world->extension->arena);
  const int64_t need = kSizeWord + round8(size) + kGap;
  if (a == nullptr || a->limit - a->cursor < need) add_chunk(world, a, need, size);
  unsigned char *block = a->cursor + kSizeWord;
  a->cursor += need;
  a->live++;
#if MORV_ARENA_FENCES
  unpoison(block - kSizeWord, kSizeWord);
  std::memcpy(block - kSizeWord, &size, sizeof size);
  poison(block - kSizeWord, kSizeWord);
  unpoison(block, static_cast<size_t>(size));
#endif
  return block;
}

void finish(Asn1World *world) {
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr) return;
  auto *a = static_cast<Arena *>(ext->arena);
  if (a != nullptr) enter(a);
  ext->arena = nullptr;
  ext->arenaFirstChunk = 0;
  // Every block was released while decoding: nothing holds the arena.
  if (a != nullptr && a->live == 0) release(world, a);
}

void abandon(Asn1World *world) {
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr) return;
  // The tracking releases the chunks; they go back to the allocator whole.
  for (Chunk *c = ext->arena ? static_cast<Arena *>(ext->arena)->newest : nullptr; c; c = c->older)
    unpoison(c, static_cast<size_t>(c->end - reinterpret_cast<unsigned char *>(c)));
  ext->arena = nullptr;
  ext->arenaFirstChunk = 0;
}

void release_registered(Asn1World *world, Arena *a) { release(world, a); }

bool release_block(Asn1World *world, void *block) {
  if (block == nullptr) return false;
  Asn1WorldExtension *ext = world != nullptr ? world->extension : nullptr;
  if (ext != nullptr) {
    // Inside a decoding: a block of its own arena (not registered yet).
    auto *collecting_arena = static_cast<Arena *>(ext->arena);
    if (collecting_arena != nullptr && owns(collecting_arena, block)) {
      count_off(world, collecting_arena, block, true);
      return true;
    }
    auto *hint = static_cast<Arena *>(ext->arenaReleasing);
    if (hint != nullptr && owns(hint, block)) {
      count_off(world, hint, block, false);
      return true;
    }
  }
  Arena *a = lookup(block);
  if (a == nullptr) return false;
  count_off(world, a, block, true);
  return true;
}

ReleaseScope::ReleaseScope(Asn1World *world, void *value) : m_world(world), m_saved(nullptr) {
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr) return;
  m_saved = ext->arenaReleasing;
  ext->arenaReleasing = lookup(value);
}

ReleaseScope::~ReleaseScope() {
  if (m_world->extension != nullptr) m_world->extension->arenaReleasing = m_saved;
}

void set_chunk_size_for_tests(size_t size) { g_test_chunk_size = size; }

size_t registered_arenas() {
  std::lock_guard<std::mutex> lock(the_register().mutex);
  return g_arena_count;
}

}  // namespace asn1::arena
