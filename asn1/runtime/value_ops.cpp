// Public value operations: release, deep copy and compare by PDU number,
// and release of an encoding.
#include <cstdlib>

#include "arena.h"
#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"
#include "asn1/values.h"

extern "C" {

MORV_EXPORT int asn1FreePDU(Asn1World *world, int pdu, void *value) {
  if (!world) return 6;
  const ControlTable *table = world->controlTable;
  if (!table) return 20;
  if (!table->free_entry) return 21;
  if (!value) return 0;  // nothing to release
  _asn1_resetMem(world);
  if (world->extension) _asn1_reset_enc_stack(world, 1);
  // Blocks of the value's own arena are counted off without a look-up.
  asn1::arena::ReleaseScope scope(world, value);
  return asn1::run_entry(
      world, [&]() -> int { return table->free_entry(world, pdu, value); }, [](int) {});
}

MORV_EXPORT int asn1CpyValue(Asn1World *world, int pdu, void *source, void **destination) {
  if (!world || !source || !destination) return 6;
  const XApiEntries *xapi = world->extension ? world->extension->xapi : nullptr;
  if (!xapi || !xapi->copy) return 25;
  const bool into_area = *destination != nullptr;
  if (into_area) {
    if (world->decodingOutputLength == 0) return 6;
    world->outputAddress = static_cast<unsigned char *>(*destination);
    world->outputLength = world->decodingOutputLength;
    world->areaSize = world->decodingOutputLength;
    world->bytesTaken = world->decodingOutputLength;
    world->callerBuffer = 1;
    *destination = nullptr;
  } else {
    world->callerBuffer = 0;
    world->outputLength = 0;
    world->areaSize = 0;
    world->bytesTaken = 0;
  }
  _asn1_resetMem(world);
  world->parent = nullptr;
  // Errors raised while copying set the code but compose no text.
  world->messageBuffer = nullptr;
  return asn1::run_entry(
      world,
      [&]() -> int {
        int result = xapi->copy(world, pdu, source, destination);
        if (!into_area) _asn1_releaseMem(world);
        world->callerBuffer = 0;
        return result;
      },
      [&](int) {
        _asn1_freetempMem(world);
        if (!into_area)
          _asn1_freeMem(world, world->userFree);
        else
          _asn1_releaseMem(world);
        world->callerBuffer = 0;
        *destination = nullptr;
      });
}

MORV_EXPORT int asn1CmpValue(Asn1World *world, int pdu, void *first, void *second) {
  if (!world || !first || !second) return 6;
  const XApiEntries *xapi = world->extension ? world->extension->xapi : nullptr;
  if (!xapi || !xapi->compare) return 25;
  _asn1_resetMem(world);
  world->parent = nullptr;
  world->messageBuffer = nullptr;
  return asn1::run_entry(
      world, [&]() -> int { return xapi->compare(world, pdu, first, second); },
      [&](int) {
        _asn1_freetempMem(world);
        _asn1_freeMem(world, world->userFree);
      });
}

MORV_EXPORT void asn1FreeBuf(Asn1World *world, void *block) {
  if (asn1::arena::release_block(world, block)) return;
  if (world && world->userFree)
    world->userFree(world, block);
  else
    std::free(block);
}

}  // extern "C"
