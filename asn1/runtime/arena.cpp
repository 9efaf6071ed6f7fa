// Arenas of decoded values: chunks carved into a value's blocks, a register
// of the chunks' address ranges, and the counting off of released blocks.
#include "arena.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>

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

// ---- The register of chunks -----------------------------------------------
// Every chunk is entered under each granule (an aligned 4 KiB stretch of the
// address space) that it touches, from the moment it is taken: a block's
// chunk, and so its arena, is found by looking at the few chunks entered
// under the block's own granule, however many chunks and arenas there are.
// Chunks never overlap and hold at least kMinChunk octets, so a granule holds
// parts of at most a handful of chunks; entering a chunk costs one entry per
// granule, in proportion to its size.

constexpr int kGranuleShift = 12;

uintptr_t first_granule(const Chunk *c) { return reinterpret_cast<uintptr_t>(c) >> kGranuleShift; }
uintptr_t last_granule(const Chunk *c) { return (reinterpret_cast<uintptr_t>(c->end) - 1) >> kGranuleShift; }

// Never destroyed: a value may be released when the process ends, by a
// destructor of the caller's that runs after this library's objects of
// static storage duration have gone.
struct Register {
  std::mutex mutex;
  std::unordered_multimap<uintptr_t, Chunk *> granules;
};
Register &the_register() {
  static Register *const r = new Register;
  return *r;
}
std::atomic<size_t> g_entries{0};
size_t g_arena_count = 0;

// The chunk holding block, or null for a block of no arena.
Chunk *chunk_of(const void *block) {
  if (block == nullptr || g_entries.load(std::memory_order_acquire) == 0) return nullptr;
  const auto p = reinterpret_cast<uintptr_t>(block);
  Register &reg = the_register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  auto [it, end] = reg.granules.equal_range(p >> kGranuleShift);
  for (; it != end; ++it) {
    Chunk *c = it->second;
    if (p >= reinterpret_cast<uintptr_t>(c) && p < reinterpret_cast<uintptr_t>(c->end)) return c;
  }
  return nullptr;
}

void count_arena(int delta) {
  Register &reg = the_register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  g_arena_count = static_cast<size_t>(static_cast<long>(g_arena_count) + delta);
}

// Enters chunk c.  May throw std::bad_alloc part way: leave() takes out
// whatever was entered.
void enter(Chunk *c) {
  Register &reg = the_register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  for (uintptr_t g = first_granule(c), last = last_granule(c); g <= last; ++g) {
    reg.granules.emplace(g, c);
    g_entries.store(reg.granules.size(), std::memory_order_release);
  }
}

// Takes every chunk of arena a out of the register.
void leave(Arena *a) {
  Register &reg = the_register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  for (Chunk *c = a->newest; c != nullptr; c = c->older) {
    for (uintptr_t g = first_granule(c), last = last_granule(c); g <= last; ++g) {
      auto [it, end] = reg.granules.equal_range(g);
      while (it != end) it = it->second == c ? reg.granules.erase(it) : std::next(it);
    }
  }
  --g_arena_count;
  g_entries.store(reg.granules.size(), std::memory_order_release);
}

void make_hot(Arena *a, Chunk *c) {
  a->hot_low = reinterpret_cast<unsigned char *>(c);
  a->hot_high = c->end;
}

// Without a world (asn1FreeBuf's own fallback) a chunk goes to free().
void world_release(Asn1World *world, void *block) {
  if (world == nullptr)
    std::free(block);
  else if (world->userFree)
    world->userFree(world, block);
}

// Releases a finished arena whose last block has been counted off.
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
  if (--a->live == 0 && a->finished) release(world, a);
}

// A new chunk of at least `need` data octets, tracked by the world and
// entered in the register; the first one carries the arena record.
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
    *a = Arena{nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, false, false};
    world->extension->arena = a;
    count_arena(1);
  }
  c->arena = a;
  c->older = a->newest;
  a->newest = c;
  // A failure here leaves the chunk linked: abandon() takes it out again.
  enter(c);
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
  ext->arena = nullptr;
  ext->arenaFirstChunk = 0;
  if (a == nullptr) return;
  a->finished = true;
  make_hot(a, a->newest);
  // Every block was released while decoding: nothing holds the arena.
  if (a->live == 0) release(world, a);
}

void abandon(Asn1World *world) {
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr) return;
  // The tracking releases the chunks; they go back to the allocator whole.
  auto *a = static_cast<Arena *>(ext->arena);
  if (a != nullptr) leave(a);
  for (Chunk *c = a ? a->newest : nullptr; c; c = c->older)
    unpoison(c, static_cast<size_t>(c->end - reinterpret_cast<unsigned char *>(c)));
  ext->arena = nullptr;
  ext->arenaFirstChunk = 0;
}

void release_registered(Asn1World *world, Arena *a) { release(world, a); }

bool claim(Arena *a, const void *block) {
  Chunk *c = chunk_of(block);
  if (c == nullptr || c->arena != a) return false;
  make_hot(a, c);
  return true;
}

bool release_block(Asn1World *world, void *block) {
  Chunk *c = chunk_of(block);
  if (c == nullptr) return false;
  Arena *a = c->arena;
  Asn1WorldExtension *ext = world != nullptr ? world->extension : nullptr;
  // A block of the value asn1FreePDU is releasing is part of its walk; any
  // other (a block of the running decoding, or of a value released piece by
  // piece) is released on its own.
  const bool walked = ext != nullptr && ext->arenaReleasing == a;
  if (walked) make_hot(a, c);
  count_off(world, a, block, !walked);
  return true;
}

ReleaseScope::ReleaseScope(Asn1World *world, void *value) : m_world(world), m_saved(nullptr) {
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr) return;
  m_saved = ext->arenaReleasing;
  // The walk starts at the value's record: its chunk is the one looked at
  // first.
  Chunk *c = chunk_of(value);
  if (c != nullptr) make_hot(c->arena, c);
  ext->arenaReleasing = c != nullptr ? c->arena : nullptr;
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
