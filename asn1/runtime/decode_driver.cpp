// The BER/DER decode driver: sets up the world and the recovery for one
// decode and calls the control table's decode entry.
#include "arena.h"
#include "asn1/ber.h"
#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"

namespace {

uint32_t normalise_flags(uint32_t flags) {
  return (flags & ASN1_FLAG_TRAPPING) ? (flags & ~ASN1_FLAG_NO_TRAPPING)
                                      : (flags | ASN1_FLAG_NO_TRAPPING);
}

}  // namespace

extern "C" int asn1BerDecode(Asn1World *world, int *pdu, EncodedBuffer *input, void **value,
                             uint32_t flags) {
  if (!world || !pdu || !input || !value || (!input->value && input->length > 0)) return 6;
  flags = normalise_flags(flags);
  world->operation = ASN1_OPERATION_DECODE;
  const ControlTable *table = world->controlTable;
  if (!table || !table->decode) return _asn1_rt_api_error(world, ASN1_MSG_NULL_FUNCTION, 0);
  if (table->version != ASN1_RUNTIME_VERSION)
    return _asn1_rt_api_error(world, ASN1_MSG_VERSION, ASN1_RUNTIME_VERSION);

  world->decodingFlags = flags;
  world->frameList = nullptr;
  world->pduNumber = 0;
  world->tagPending = 0;
  world->lastConstructed = 0;
  _asn1_resetMem(world);
  world->worldFlags = static_cast<uint8_t>((world->worldFlags & ~ASN1_WORLD_RELAXED) |
                                           ((flags & ASN1_FLAG_RELAXED_BER) ? ASN1_WORLD_RELAXED : 0));
  Asn1WorldExtension *ext = world->extension;
  if (ext) {
    ext->inputTaken = 0;
    ext->stringNestingDepth = 0;
    ext->nestingDepth = 0;
  }
  const int32_t rules = world->encodingRules;
  const bool into_area = *value != nullptr;

  return asn1::run_entry(
      world,
      [&]() -> int {
        if (into_area) {
          world->callerBuffer = 1;
          world->outputLength = world->decodingOutputLength;
          world->areaSize = world->decodingOutputLength;
          world->bytesTaken = world->decodingOutputLength;
        } else {
          world->callerBuffer = 0;
          world->outputLength = 0;
          world->areaSize = 0;
          world->bytesTaken = 0;
        }
        world->outputAddress = static_cast<unsigned char *>(*value);
        world->inputCursor = input->value;
        world->inputLeft = input->length < 0 ? 0 : input->length;
        // A value in runtime memory takes its blocks from one arena.
        if (!into_area) asn1::arena::begin(world, world->inputLeft);
        table->decode(world, pdu, value);
        if (into_area) {
          world->decodingOutputLength = world->areaSize - world->outputLength;
        } else {
          world->decodingOutputLength = world->bytesTaken;
          asn1::arena::finish(world);
          _asn1_releaseMem(world);
        }
        if (ext) ext->inputTaken = input->length - world->inputLeft;
        world->callerBuffer = 0;
        return 0;
      },
      [&](int) {
        asn1::arena::abandon(world);
        _asn1_freetempMem(world);
        if (!into_area) {
          _asn1_freeMem(world, world->userFree);
          *value = nullptr;
        } else {
          _asn1_releaseMem(world);
        }
        world->callerBuffer = 0;
        world->messageBuffer = nullptr;
        world->decodingOutputLength = 0;
        world->encodingRules = rules;
        if (ext) ext->inputTaken = input->length - world->inputLeft;
      });
}
