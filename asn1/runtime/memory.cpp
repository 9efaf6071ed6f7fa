// World-level allocation, tracked output memory, encoder chunks, temporary
// memory and the encoder's element-pointer stack.
#include "asn1/memory.h"

#include <stdlib.h>
#include <string.h>

#include "arena.h"
#include "asn1/errors.h"

static_assert(sizeof(MemoryTrackBlock) == ASN1_TRACK_BLOCK_SIZE, "tracking block is 496 octets");
static_assert(sizeof(Asn1TempBlock) == 24, "temporary block header is 24 octets");

namespace {

constexpr int64_t round8(int64_t n) { return (n + 7) & ~int64_t{7}; }

void raise_out_of_memory(Asn1World *world, int64_t size) {
  _asn1_enc_error(world, ASN1_MSG_OUT_OF_MEMORY, static_cast<long>(size));
}

void *world_alloc(Asn1World *world, size_t size) {
  return world->userMalloc ? world->userMalloc(world, size) : nullptr;
}

void world_free(Asn1World *world, void *block) {
  if (world->userFree) world->userFree(world, block);
}

bool has_temp_buffer(const Asn1World *world) {
  return world->extension && world->extension->tempBuffer && world->extension->tempBufferSize > 0;
}

// Takes output memory: from the caller's area or a recorded heap block.
void *take_output(Asn1World *world, int64_t size) {
  if (world->callerBuffer) {
    if (world->outputLength < size) _asn1_enc_error(world, ASN1_MSG_BUFFER_TOO_SMALL, static_cast<long>(world->areaSize));
    void *block = world->outputAddress;
    world->outputAddress += size;
    world->outputLength -= size;
    return size == 0 ? nullptr : block;
  }
  if (size <= 0) return nullptr;
  world->bytesTaken += size;
  if (world->extension != nullptr && world->extension->arenaFirstChunk != 0)
    return asn1::arena::take(world, size);
  void *block = getMem(world, world->userMalloc, static_cast<size_t>(size));
  if (block == nullptr) raise_out_of_memory(world, size);
  return block;
}

// Releases the tracking blocks behind the first one (not what they record).
void drop_track_blocks(Asn1World *world, Asn1WorldFree releaser) {
  MemoryTrackBlock *b = world->trackFirst.next;
  while (b) {
    MemoryTrackBlock *next = b->next;
    if (releaser) releaser(world, b);
    b = next;
  }
  world->trackFirst.next = nullptr;
  world->trackFirst.count = 0;
  world->trackCurrent = &world->trackFirst;
}

// Turns the chain of tracking blocks from first around; returns the new head
// (the block that was last).
MemoryTrackBlock *reverse_chain(MemoryTrackBlock *first) {
  MemoryTrackBlock *reversed = nullptr;
  while (first != nullptr) {
    MemoryTrackBlock *next = first->next;
    first->next = reversed;
    reversed = first;
    first = next;
  }
  return reversed;
}

void chunk_release(Asn1World *world, void *block) {
  if (has_temp_buffer(world))
    tmp_buf_free(world, block);
  else
    world_free(world, block);
}

}  // namespace

extern "C" {

// ---- World-level functions ------------------------------------------------------

MORV_EXPORT void *asn1UserMalloc(Asn1World *world, size_t size) {
  return world && world->allocHook ? world->allocHook(size) : nullptr;
}

MORV_EXPORT void *asn1UserRealloc(Asn1World *world, void *block, size_t size) {
  return world && world->reallocHook ? world->reallocHook(block, size) : nullptr;
}

MORV_EXPORT void asn1UserFree(Asn1World *world, void *block) {
  if (world && world->freeHook) world->freeHook(block);
}

void _asn1SetUserMallocFreeRealloc(Asn1World *world, Asn1WorldAlloc allocate, Asn1WorldFree release,
                                   Asn1WorldRealloc reallocate) {
  if (world == nullptr) return;
  world->userMalloc = allocate;
  world->userFree = release;
  world->userRealloc = reallocate;
}

void _asn1GetUserMallocFreeRealloc(Asn1World *world, Asn1WorldAlloc *allocate, Asn1WorldFree *release,
                                   Asn1WorldRealloc *reallocate) {
  if (world == nullptr) return;
  if (allocate) *allocate = world->userMalloc;
  if (release) *release = world->userFree;
  if (reallocate) *reallocate = world->userRealloc;
}

MORV_EXPORT void *asn1Malloc(Asn1World *world, size_t size) {
  return world && world->userMalloc ? world->userMalloc(world, size) : nullptr;
}

MORV_EXPORT void *asn1Realloc(Asn1World *world, void *block, size_t size) {
  return world && world->userRealloc ? world->userRealloc(world, block, size) : nullptr;
}

MORV_EXPORT void asn1Free(Asn1World *world, void *block) {
  if (asn1::arena::release_block(world, block)) return;
  if (world && world->userFree) world->userFree(world, block);
}

MORV_EXPORT void *asn1GetMemory(Asn1World *world, size_t size) { return asn1Malloc(world, size); }

MORV_EXPORT void *asn1GetInitializedMemory(Asn1World *world, size_t size) {
  void *block = asn1Malloc(world, size);
  if (block) memset(block, 0, size);
  return block;
}

MORV_EXPORT void asn1FreeMemory(Asn1World *world, void *block) { asn1Free(world, block); }

// ---- Tracked output memory ------------------------------------------------------

void *getMem(Asn1World *world, Asn1WorldAlloc allocator, size_t size) {
  if (world->trackCurrent == nullptr) world->trackCurrent = &world->trackFirst;
  MemoryTrackBlock *cur = world->trackCurrent;
  if (cur->count >= ASN1_TRACK_SLOTS) {
    auto *b = static_cast<MemoryTrackBlock *>(allocator ? allocator(world, sizeof(MemoryTrackBlock)) : nullptr);
    if (b == nullptr) raise_out_of_memory(world, ASN1_TRACK_BLOCK_SIZE);
    b->count = 0;
    b->next = nullptr;
    cur->next = b;
    world->trackCurrent = cur = b;
  }
  void *block = allocator ? allocator(world, size) : nullptr;
  cur->blocks[cur->count++] = block;
  return block;
}

void *_asn1_dec_getfixmem(Asn1World *world, int64_t size) { return take_output(world, size); }

void *_asn1_dec_getmem_internal(Asn1World *world, int64_t size) { return take_output(world, round8(size)); }

void *_asn1_dec_getmem(Asn1World *world, int64_t size) {
  const int64_t rounded = round8(size);
  void *block = take_output(world, rounded);
  if (block) memset(block, 0, static_cast<size_t>(rounded));
  return block;
}

void _asn1_dec_free(Asn1World *world, void *block) {
  if (world != nullptr && asn1::arena::release_hinted(world, block)) return;
  asn1Free(world, block);
}

// ---- Encoder chunks ---------------------------------------------------------------

unsigned char *_asn1_enc_getmem(Asn1World *world) {
  if (world->callerBuffer) _asn1_enc_error(world, ASN1_MSG_BUFFER_TOO_SMALL, static_cast<long>(world->areaSize));
  world->bytesTaken += ASN1_CHUNK_SIZE;
  void *chunk;
  if (has_temp_buffer(world)) {
    chunk = getMem(world, [](Asn1World *w, size_t n) { return tmp_buf_malloc(w, static_cast<int64_t>(n)); },
                   ASN1_CHUNK_SIZE);
  } else {
    chunk = getMem(world, world->userMalloc, ASN1_CHUNK_SIZE);
  }
  if (chunk == nullptr) raise_out_of_memory(world, ASN1_CHUNK_SIZE);
  return static_cast<unsigned char *>(chunk);
}

void _asn1_set_outmem_d(Asn1World *world, int64_t unused, int64_t *length, unsigned char **pointer) {
  int64_t chunks = 0;
  for (MemoryTrackBlock *b = &world->trackFirst; b; b = b->next) chunks += static_cast<int64_t>(b->count);
  const int64_t total = chunks * ASN1_CHUNK_SIZE - unused;
  *length = total;
  if (total > 0) {
    auto *out = static_cast<unsigned char *>(world_alloc(world, static_cast<size_t>(total)));
    if (out == nullptr) raise_out_of_memory(world, total);
    // The first chunk taken ends the encoding; the most recent begins it,
    // from its first reached octet.
    unsigned char *end = out + total;
    int64_t index = 0;
    for (MemoryTrackBlock *b = &world->trackFirst; b; b = b->next) {
      for (uint64_t i = 0; i < b->count; ++i, ++index) {
        const auto *chunk = static_cast<const unsigned char *>(b->blocks[i]);
        const bool newest = index == chunks - 1;
        const int64_t skip = newest ? unused : 0;
        const int64_t n = ASN1_CHUNK_SIZE - skip;
        end -= n;
        memcpy(end, chunk + skip, static_cast<size_t>(n));
      }
    }
    *pointer = out;
  }
  // Release every chunk and tracking block, the chunks wiped first: they may
  // hold key material that was encoded.
  for (MemoryTrackBlock *b = &world->trackFirst; b; b = b->next)
    for (uint64_t i = 0; i < b->count; ++i)
      if (b->blocks[i]) {
        explicit_bzero(b->blocks[i], ASN1_CHUNK_SIZE);
        chunk_release(world, b->blocks[i]);
      }
  drop_track_blocks(world, has_temp_buffer(world) ? nullptr : world->userFree);
  world->bytesTaken = 0;
}

void _asn1_set_outmem_p(Asn1World *world, int64_t *length, unsigned char **pointer) {
  const bool allow_empty = world->allowEmptyOutput != 0;
  world->allowEmptyOutput = 0;
  if (world->encodingFlags & ASN1_FLAG_COUNT_ONLY) {
    int64_t n = world->outputCount;
    if (n == 0 && !allow_empty) n = 1;
    *length = n;
    return;
  }
  int64_t chunks = 0;
  for (MemoryTrackBlock *b = &world->trackFirst; b; b = b->next) chunks += static_cast<int64_t>(b->count);
  const int64_t total = chunks * ASN1_CHUNK_SIZE - world->outputLength;
  if (total < 0) raise_out_of_memory(world, total);
  if (total > 0) {
    auto *out = static_cast<unsigned char *>(world_alloc(world, static_cast<size_t>(total)));
    if (out == nullptr) raise_out_of_memory(world, total);
    int64_t done = 0;
    for (MemoryTrackBlock *b = &world->trackFirst; b; b = b->next)
      for (uint64_t i = 0; i < b->count && done < total; ++i) {
        const int64_t n = total - done < ASN1_CHUNK_SIZE ? total - done : ASN1_CHUNK_SIZE;
        memcpy(out + done, b->blocks[i], static_cast<size_t>(n));
        done += n;
      }
    *pointer = out;
    *length = total;
  } else if (!allow_empty) {
    auto *out = static_cast<unsigned char *>(world_alloc(world, 1));
    if (out == nullptr) raise_out_of_memory(world, 1);
    out[0] = 0;
    *pointer = out;
    *length = 1;
  } else {
    *pointer = nullptr;
    *length = 0;
  }
  for (MemoryTrackBlock *b = &world->trackFirst; b; b = b->next)
    for (uint64_t i = 0; i < b->count; ++i)
      if (b->blocks[i]) chunk_release(world, b->blocks[i]);
  drop_track_blocks(world, has_temp_buffer(world) ? nullptr : world->userFree);
}

void _asn1_set_outmem_pb(Asn1World *world, int64_t *length, unsigned char **pointer, uint32_t flags) {
  int64_t used = world->areaSize - world->outputLength;
  unsigned char *start = world->outputAddress - used;
  if (used == 0) {
    if (world->outputLength <= 0) _asn1_enc_error(world, ASN1_MSG_BUFFER_TOO_SMALL, static_cast<long>(world->areaSize));
    start = world->outputAddress;
    start[0] = 0;
    used = 1;
  }
  if ((flags & 0x100) && used < world->areaSize) {
    unsigned char *dest = start + (world->areaSize - used);
    memmove(dest, start, static_cast<size_t>(used));
    start = dest;
  }
  *pointer = start;
  *length = used;
}

void _asn1SetOutMemQueue(Asn1World *world, int64_t *length, unsigned char **pointer, uint32_t flags) {
  if (world->callerBuffer)
    _asn1_set_outmem_pb(world, length, pointer, flags);
  else
    _asn1_set_outmem_p(world, length, pointer);
}

// ---- Releasing the tracking ---------------------------------------------------

void _asn1_freeMem(Asn1World *world, Asn1WorldFree releaser) {
  // The recorded blocks from the most recent to the first (tracking blocks
  // visited from the last), then the tracking blocks behind the first one.
  // The chain is turned around for the visit and back after it, so that a
  // failed operation that took many blocks is cleaned up in one pass.
  MemoryTrackBlock *last = reverse_chain(&world->trackFirst);
  for (MemoryTrackBlock *b = last; b; b = b->next) {
    for (uint64_t i = b->count; i > 0; --i)
      if (b->blocks[i - 1] && releaser) releaser(world, b->blocks[i - 1]);
    b->count = 0;
  }
  reverse_chain(last);
  drop_track_blocks(world, releaser);
  world->bytesTaken = 0;
}

void _asn1_releaseMem(Asn1World *world) {
  world->bytesTaken = 0;
  drop_track_blocks(world, world->userFree);
}

void _asn1_resetMem(Asn1World *world) {
  world->trackFirst.count = 0;
  world->trackFirst.next = nullptr;
  world->trackCurrent = &world->trackFirst;
}

// ---- Temporary memory -------------------------------------------------------------

void *_asn1_dec_gettempmem(Asn1World *world, int64_t size) {
  size = round8(size);
  if (has_temp_buffer(world)) {
    if (world->tempLow == nullptr || world->tempLow + size > world->tempTop)
      _asn1_enc_error(world, ASN1_MSG_TEMP_BUFFER_TOO_SMALL, static_cast<long>(size));
    void *block = world->tempLow;
    world->tempLow += size;
    return block;
  }
  const int64_t total = size + static_cast<int64_t>(sizeof(Asn1TempBlock));
  auto *b = static_cast<Asn1TempBlock *>(world_alloc(world, static_cast<size_t>(total)));
  if (b == nullptr) raise_out_of_memory(world, total);
  b->older = world->tempList;
  b->saved_top = world->tempTop;
  b->saved_low = world->tempLow;
  world->tempList = b;
  world->tempLow = world->tempTop = reinterpret_cast<unsigned char *>(b) + total;
  return b + 1;
}

void *_asn1_dec_realloctempmem(Asn1World *world, void *block, int64_t used, int64_t new_size) {
  new_size = round8(new_size);
  auto *p = static_cast<unsigned char *>(block);
  if (p + new_size <= world->tempTop) {
    world->tempLow = p + new_size;
    return block;
  }
  if (has_temp_buffer(world)) _asn1_enc_error(world, ASN1_MSG_TEMP_BUFFER_TOO_SMALL, static_cast<long>(new_size));
  const int64_t total = new_size + static_cast<int64_t>(sizeof(Asn1TempBlock));
  auto *b = static_cast<Asn1TempBlock *>(world_alloc(world, static_cast<size_t>(total)));
  if (b == nullptr) raise_out_of_memory(world, total);
  if (used > 0) memcpy(b + 1, block, static_cast<size_t>(used));
  Asn1TempBlock *head = world->tempList;
  *b = *head;
  world_free(world, head);
  world->tempList = b;
  world->tempLow = world->tempTop = reinterpret_cast<unsigned char *>(b) + total;
  return b + 1;
}

void _asn1_dec_freetempmem(Asn1World *world, void *mark) {
  auto *m = static_cast<unsigned char *>(mark);
  if (has_temp_buffer(world)) {
    world->tempLow = m;
    return;
  }
  auto within = [&](Asn1TempBlock *b, unsigned char *low) {
    auto *data = reinterpret_cast<unsigned char *>(b + 1);
    return m >= data && m <= low;
  };
  Asn1TempBlock *head = world->tempList;
  if (head && within(head, world->tempLow)) {
    if (m == reinterpret_cast<unsigned char *>(head + 1)) {
      world->tempList = head->older;
      world->tempTop = head->saved_top;
      world->tempLow = head->saved_low;
      world_free(world, head);
    } else {
      world->tempLow = m;
    }
    return;
  }
  // Release newer blocks until mark lies within the head's used part.
  while (head && !within(head, world->tempLow)) {
    Asn1TempBlock *released = head;
    world->tempList = head->older;
    world->tempTop = head->saved_top;
    world->tempLow = head->saved_low;  // the older block's low mark
    head = head->older;
    world_free(world, released);
  }
  if (head == nullptr) return;
  if (m == reinterpret_cast<unsigned char *>(head + 1)) {
    world->tempList = head->older;
    world->tempTop = head->saved_top;
    world->tempLow = head->saved_low;
    world_free(world, head);
  } else {
    world->tempLow = m;
  }
}

void _asn1_freetempMem(Asn1World *world) {
  if (!has_temp_buffer(world)) {
    Asn1TempBlock *b = world->tempList;
    while (b) {
      Asn1TempBlock *older = b->older;
      world_free(world, b);
      b = older;
    }
  }
  world->tempList = nullptr;
  world->tempLow = world->tempTop = nullptr;
}

// ---- Caller's temporary buffer ------------------------------------------------------

void *tmp_buf_malloc(Asn1World *world, int64_t size) {
  Asn1WorldExtension *ext = world->extension;
  size = round8(size);
  unsigned char *base = ext->tempBuffer;
  unsigned char *top = world->tempTop ? world->tempTop : base + ext->tempBufferSize;
  if (top - size - 8 < base) _asn1_enc_error(world, ASN1_MSG_TEMP_BUFFER_TOO_SMALL, static_cast<long>(size + 8));
  unsigned char *block = top - size;
  memcpy(block - 8, &size, sizeof size);
  world->tempTop = block - 8;
  return block;
}

void tmp_buf_free(Asn1World *world, void *) {
  // Gives back the most recent block, whatever block it is given.
  int64_t size;
  memcpy(&size, world->tempTop, sizeof size);
  world->tempTop += 8 + size;
}

void *_asn1_getdispmem(Asn1World *world, int64_t size) {
  if (has_temp_buffer(world)) return tmp_buf_malloc(world, size);
  void *block = world_alloc(world, static_cast<size_t>(size));
  if (block == nullptr) raise_out_of_memory(world, size);
  return block;
}

void _asn1_freedispmem(Asn1World *world, void *block) {
  if (has_temp_buffer(world))
    tmp_buf_free(world, block);
  else
    world_free(world, block);
}

// ---- Encoder element-pointer stack ---------------------------------------------------

void **_asn1_increment_enc_stack(Asn1World *world) {
  Asn1WorldExtension *ext = world->extension;
  auto *b = static_cast<MemoryTrackBlock *>(world_alloc(world, sizeof(MemoryTrackBlock)));
  if (b == nullptr) raise_out_of_memory(world, ASN1_TRACK_BLOCK_SIZE);
  b->count = 0;
  b->next = ext->encStackTop ? ext->encStackTop : &ext->encStackFirst;
  ext->encStackTop = b;
  return b->blocks;
}

void **_asn1_decrement_enc_stack(Asn1World *world) {
  Asn1WorldExtension *ext = world->extension;
  MemoryTrackBlock *top = ext->encStackTop ? ext->encStackTop : &ext->encStackFirst;
  if (top != &ext->encStackFirst) {
    ext->encStackTop = top->next;
    world_free(world, top);
  }
  return ext->encStackTop->blocks;
}

void **_asn1_load_enc_stack(Asn1World *world, int32_t *count) {
  Asn1WorldExtension *ext = world->extension;
  if (ext->encStackTop == nullptr) ext->encStackTop = &ext->encStackFirst;
  if (count) *count = static_cast<int32_t>(ext->encStackTop->count & 0xFFFF);
  return ext->encStackTop->blocks;
}

void _asn1_save_enc_stack(Asn1World *world, int32_t count) {
  Asn1WorldExtension *ext = world->extension;
  if (ext->encStackTop == nullptr) ext->encStackTop = &ext->encStackFirst;
  ext->encStackTop->count = static_cast<uint16_t>(count);
}

void _asn1_reset_enc_stack(Asn1World *world, int32_t count) {
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr) return;
  // Blocks left above the first one by an interrupted encoding are released.
  MemoryTrackBlock *b = ext->encStackTop;
  while (b && b != &ext->encStackFirst) {
    MemoryTrackBlock *below = b->next;
    world_free(world, b);
    b = below;
  }
  ext->encStackFirst.next = nullptr;
  ext->encStackFirst.count = static_cast<uint16_t>(count);
  ext->encStackTop = &ext->encStackFirst;
}

// ---- Clean-up after a failed encoding ---------------------------------------------------

void _asn1_freeGlobals(Asn1World *, int) {
  // No entry of this system creates a nested world: nothing to settle.
}

void _asn1_freeDerBlocks(Asn1World *world) {
  if (world->derBlocks && world->derBlocksRelease) world->derBlocksRelease(world);
  world->derBlocks = nullptr;
}

void _asn1FreeEncMemory(Asn1World *world) {
  _asn1_freeGlobals(world, 0);
  _asn1_freeDerBlocks(world);
  if (!has_temp_buffer(world)) _asn1_freetempMem(world);
  if (world->callerBuffer)
    _asn1_releaseMem(world);
  else if (!has_temp_buffer(world))
    _asn1_freeMem(world, world->userFree);
  _asn1_reset_enc_stack(world, 1);
}

}  // extern "C"
