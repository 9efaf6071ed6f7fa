// Arenas of decoded values.
//
// A value that asn1Decode builds in runtime memory is made of many small
// blocks (records, list nodes, contents).  While the BER/DER driver decodes,
// those blocks are carved out of a few larger chunks taken through the
// world's tracked memory (so a failing decoding still releases everything it
// took).  Each chunk is entered in a process-wide register as it is taken,
// which is how every release routine tells a block of an arena from a block
// of its own, and finds the block's arena, in constant time whatever the
// number of chunks and arenas.
//
// The memory interface callers see stays as it was:
//  - asn1FreePDU walks the value as before (wiping fields marked secret and
//    releasing every block it holds); blocks of the value's arena are only
//    counted off, blocks a caller put into the value are released as ever;
//  - a block of an arena handed to asn1Free, asn1FreeBuf, asn1FreeMemory or
//    _asn1_dec_free on its own is counted off as well (never given to the
//    allocator), and the arena is then wiped whole when it goes;
//  - an arena goes (its chunks through the world's release function) when its
//    last block has been counted off, so a block that a caller detached from
//    the value stays valid until the caller releases it.
// Under AddressSanitizer every block is fenced by poisoned gaps and a block
// counted off is poisoned, so overflows and uses after release inside a chunk
// are still reported.
#ifndef MORV_ASN1_RUNTIME_ARENA_H
#define MORV_ASN1_RUNTIME_ARENA_H

#include <cstddef>
#include <cstdint>

#include "asn1/runtime.h"

#if defined(__SANITIZE_ADDRESS__)
#define MORV_ARENA_FENCES 1
#else
#define MORV_ARENA_FENCES 0
#endif

namespace asn1::arena {

struct Arena;

struct Chunk {
  Chunk *older;
  unsigned char *end;
  Arena *arena;
};

struct Arena {
  Chunk *newest;
  unsigned char *cursor;  // next free octet of the newest chunk
  unsigned char *limit;   // end of the newest chunk
  // The chunk a release met last: a value's blocks are released in about
  // the order they were taken, so most of them lie in it.
  unsigned char *hot_low;
  unsigned char *hot_high;
  int64_t live;           // blocks handed out and not yet counted off
  int64_t next_chunk;     // data size of the next chunk
  bool wipe_all;          // a block was released on its own: wipe every chunk
  bool finished;          // the decoding is over: the arena goes with its last block
};

void *take_slow(Asn1World *world, int64_t size);
void release_registered(Asn1World *world, Arena *a);

// Makes the blocks of the value decoded next come from an arena; the first
// chunk is sized after the length of the input.
void begin(Asn1World *world, int64_t input_length);

// Is an arena collecting the running decoding's blocks?
bool collecting(const Asn1World *world);

// The value decoded now keeps separate blocks after all (it may hold key
// material); only before its first block.
void decline(Asn1World *world);

// A block of size octets (size > 0) from the running decoding's arena;
// raises message 6 with size when a chunk cannot be had.
inline void *take(Asn1World *world, int64_t size) {
#if !MORV_ARENA_FENCES
  auto *a = static_cast<Arena *>(world->extension->arena);
  const int64_t need = (size + 7) & ~int64_t{7};
  if (a != nullptr && a->limit - a->cursor >= need) {
    unsigned char *block = a->cursor;
    a->cursor += need;
    a->live++;
    return block;
  }
#endif
  return take_slow(world, size);
}

// The decoding succeeded: its arena goes with its last block from now on.
// The world stops collecting.
void finish(Asn1World *world);

// The decoding failed: the world stops collecting; the chunks leave the
// register and are released by the tracking.
void abandon(Asn1World *world);

// The common case of the release walk of asn1FreePDU: a block of the chunk
// of the value's own arena met last is counted off.  False: not decided here.
inline bool release_hinted(Asn1World *world, void *block) {
#if !MORV_ARENA_FENCES
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr) return false;
  auto *a = static_cast<Arena *>(ext->arenaReleasing);
  if (a == nullptr) return false;
  auto *p = static_cast<unsigned char *>(block);
  if (p < a->hot_low || p >= a->hot_high) return false;
  if (--a->live == 0 && a->finished) release_registered(world, a);
  return true;
#else
  (void)world;
  (void)block;
  return false;
#endif
}

// Is block one of arena a's?  It then becomes the chunk met last.
bool claim(Arena *a, const void *block);

// The release walk's count of the blocks of the arena being released
// (asn1FreePDU's), kept here and handed to the arena when the walk settles
// (at the latest when the tally goes): the arena can only go once every
// block of it has been counted off, so nothing of it is released while the
// walk still counts.
class Tally {
 public:
  explicit Tally(Asn1World *world) : m_world(world) {
#if !MORV_ARENA_FENCES
    Asn1WorldExtension *ext = world->extension;
    m_arena = ext != nullptr ? static_cast<Arena *>(ext->arenaReleasing) : nullptr;
    if (m_arena != nullptr) {
      m_low = m_arena->hot_low;
      m_high = m_arena->hot_high;
    }
#endif
  }
  ~Tally() { settle(); }
  Tally(const Tally &) = delete;
  Tally &operator=(const Tally &) = delete;

  // True when block was counted here; else the caller releases it.
  bool count(const void *block) {
    const auto *p = static_cast<const unsigned char *>(block);
    if (p < m_low || p >= m_high) {
      // Another chunk of the same arena (the walk has moved on), found in
      // the register.
      if (m_arena == nullptr || !claim(m_arena, block)) return false;
      m_low = m_arena->hot_low;
      m_high = m_arena->hot_high;
    }
    m_counted++;
    return true;
  }
  // Hands the count to the arena (which goes if that was its last block).
  void settle() {
    if (m_counted == 0) return;
    Arena *a = m_arena;
    a->live -= m_counted;
    m_counted = 0;
    if (a->live == 0 && a->finished) {
      release_registered(m_world, a);
      m_arena = nullptr;
      m_low = m_high = nullptr;
    }
  }

 private:
  Asn1World *m_world;
  Arena *m_arena = nullptr;
  const unsigned char *m_low = nullptr;
  const unsigned char *m_high = nullptr;
  int64_t m_counted = 0;
};

// Releases one block of a value.  Returns true when the block belongs to an
// arena (it is counted off, and the arena released after its last block);
// false when the caller must release it as a block of its own.
bool release_block(Asn1World *world, void *block);

// Scope of an asn1FreePDU: blocks of the arena holding value are counted off
// as parts of the value's walk (mostly without a look-up in the register).
class ReleaseScope {
 public:
  ReleaseScope(Asn1World *world, void *value);
  ~ReleaseScope();
  ReleaseScope(const ReleaseScope &) = delete;
  ReleaseScope &operator=(const ReleaseScope &) = delete;

 private:
  Asn1World *m_world;
  void *m_saved;
};

// Test seam: the size of every chunk's data area (0: sized after the input,
// the shipped behaviour), and the number of registered arenas.
void set_chunk_size_for_tests(size_t size);
size_t registered_arenas();

}  // namespace asn1::arena

#endif
