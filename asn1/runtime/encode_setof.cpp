// DER ordering of SET OF elements: each element is encoded into chunks of
// its own, joined into one block, and the blocks are written sorted.
#include <algorithm>
#include <cstring>

#include "asn1/ber.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"
#include "decode_support.h"

namespace asn1::ber {
namespace {

struct Slot {
  int64_t length;
  unsigned char *encoding;
};

// One SET OF being sorted; collections nest as SET OFs nest.
struct Collection {
  Collection *previous;
  int64_t closed;   // element encodings closed so far
  int64_t count;    // slots
  bool item_open;
  Slot *slots;
  // Output state of the enclosing encoding.
  MemoryTrackBlock saved_first;
  MemoryTrackBlock *saved_current;
  unsigned char *saved_cursor;
  int64_t saved_free;
  uint8_t saved_caller_output;
  int64_t saved_count;
};

bool active(const Asn1World *world) {
  int r = rules(world);
  return (r == kRulesDer || r == 6 /* CXER */) && !(encoding_flags(world) & kFlagCountOnly);
}

void *take(Asn1World *world, size_t size) {
  void *block = asn1Malloc(world, size);
  if (!block) fail(world, kMsgOutOfMemory, static_cast<int64_t>(size));
  return block;
}

// Puts the chunk tracking saved in c back into the world.
void restore_tracking(Asn1World *world, Collection *c) {
  world->trackFirst = c->saved_first;
  world->trackCurrent =
      c->saved_current == &c->saved_first ? &world->trackFirst : c->saved_current;
}

// Joins the open element's chunks into the next slot.
void close_item(Asn1World *world, Collection *c, int64_t free_octets) {
  if (c->closed >= c->count) fail(world, kMsgMisencoded);
  Slot &slot = c->slots[c->closed];
  slot.length = 0;
  slot.encoding = nullptr;
  _asn1_set_outmem_d(world, free_octets, &slot.length, &slot.encoding);
  ++c->closed;
}

void release_collection(Asn1World *world, Collection *c) {
  for (int64_t i = c->closed; i-- > 0;) asn1Free(world, c->slots[i].encoding);
  asn1Free(world, c->slots);
  asn1Free(world, c);
}

// Recovery of a failed encode: every open collection is discarded and the
// output state of the outermost encoding put back.
void discard_all(Asn1World *world) {
  while (auto *c = static_cast<Collection *>(world->derBlocks)) {
    _asn1_freeMem(world, world->userFree);  // the chunks of the open element
    restore_tracking(world, c);
    world->callerBuffer = c->saved_caller_output;
    world->outputCount = c->saved_count;
    world->derBlocks = c->previous;
    release_collection(world, c);
  }
}

int compare(const Slot &a, const Slot &b) {
  int64_t n = std::min(a.length, b.length);
  int d = n > 0 ? std::memcmp(a.encoding, b.encoding, static_cast<size_t>(n)) : 0;
  if (d != 0) return d;
  return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

bool precedes(const Slot &a, const Slot &b) { return compare(a, b) < 0; }

// Bottom-up merge sort. Each comparison reads at most the shorter of its two
// encodings, which is no longer than the one the merge writes out, so a
// pass costs at most the total of the encodings and the sort that total
// times log n, whatever the sizes of the elements. Slots that compare equal
// hold the same octets, so their order among themselves cannot show.
void sort_slots(Asn1World *world, Slot *slots, int64_t n) {
  if (n < 2) return;
  auto *spare = static_cast<Slot *>(take(world, sizeof(Slot) * static_cast<size_t>(n)));
  Slot *from = slots, *to = spare;
  for (int64_t width = 1; width < n; width *= 2) {
    for (int64_t low = 0; low < n; low += 2 * width) {
      int64_t middle = std::min(low + width, n), high = std::min(low + 2 * width, n);
      std::merge(from + low, from + middle, from + middle, from + high, to + low, precedes);
    }
    std::swap(from, to);
  }
  if (from != slots) std::copy(from, from + n, slots);
  asn1Free(world, spare);
}

}  // namespace
}  // namespace asn1::ber

using namespace asn1::ber;

extern "C" {

void _asn1_beginBlock(Asn1World *world, int64_t count, unsigned char **cursor,
                      int64_t *free_octets) {
  if (!active(world)) return;
  if (count < 1) fail(world, kMsgMisencoded);
  auto *c = static_cast<Collection *>(take(world, sizeof(Collection)));
  c->slots = nullptr;
  c->previous = static_cast<Collection *>(world->derBlocks);
  c->closed = 0;
  c->count = count;
  c->item_open = false;
  c->saved_first = world->trackFirst;
  c->saved_current =
      world->trackCurrent == &world->trackFirst ? &c->saved_first : world->trackCurrent;
  c->saved_cursor = *cursor;
  c->saved_free = *free_octets;
  c->saved_caller_output = world->callerBuffer;
  c->saved_count = world->outputCount;
  world->derBlocks = c;
  world->derBlocksRelease = discard_all;
  // From here on the element chunks have a tracking of their own.
  world->trackFirst.count = 0;
  world->trackFirst.next = nullptr;
  world->trackCurrent = &world->trackFirst;
  world->callerBuffer = 0;
  *free_octets = 0;
  size_t bytes = sizeof(Slot) * static_cast<size_t>(count);
  c->slots = static_cast<Slot *>(take(world, bytes));
}

void _asn1_nextItem(Asn1World *world, int64_t *free_octets) {
  if (!active(world) || !world->derBlocks) return;
  auto *c = static_cast<Collection *>(world->derBlocks);
  if (c->item_open) close_item(world, c, *free_octets);
  c->item_open = true;
  *free_octets = 0;
}

void _asn1_endBlock(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                    unsigned mask) {
  (void)mask;  // always 0 in this system
  if (!active(world) || !world->derBlocks) return;
  auto *c = static_cast<Collection *>(world->derBlocks);
  if (c->item_open) close_item(world, c, *free_octets);
  c->item_open = false;
  sort_slots(world, c->slots, c->closed);
  restore_tracking(world, c);
  world->callerBuffer = c->saved_caller_output;
  world->outputCount = c->saved_count;
  *cursor = c->saved_cursor;
  *free_octets = c->saved_free;
  // The collection leaves the stack before writing: a failure below is then
  // the enclosing encoding's, and the slots are released here.
  world->derBlocks = c->previous;
  struct Release {
    Asn1World *world;
    Collection *c;
    ~Release() { release_collection(world, c); }
  } release{world, c};
  for (int64_t i = c->closed; i-- > 0;)
    _asn1_write_bytes_d(world, cursor, free_octets, c->slots[i].encoding, c->slots[i].length);
}

}  // extern "C"
