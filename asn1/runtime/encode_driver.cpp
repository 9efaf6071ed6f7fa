// The BER/DER encode driver: sets up the world and the recovery for one
// encode and calls the control table's encode entry.
#include "asn1/ber.h"
#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"

extern "C" int asn1BerEncode(Asn1World *world, int pdu, void *value, EncodedBuffer *output,
                             uint32_t flags) {
  if (!world || !output) return 6;
  flags = (flags & ASN1_FLAG_TRAPPING) ? (flags & ~ASN1_FLAG_NO_TRAPPING)
                                       : (flags | ASN1_FLAG_NO_TRAPPING);
  world->operation = ASN1_OPERATION_ENCODE;
  const ControlTable *table = world->controlTable;
  if (!table || !table->encode) return _asn1_rt_api_error(world, ASN1_MSG_NULL_FUNCTION, 0);
  if (table->version != ASN1_RUNTIME_VERSION)
    return _asn1_rt_api_error(world, ASN1_MSG_VERSION, ASN1_RUNTIME_VERSION);

  world->encodingFlags = flags;
  world->frameList = nullptr;
  world->pduNumber = 0;
  world->outputCount = 0;
  world->derBlocks = nullptr;
  _asn1_resetMem(world);
  _asn1_reset_enc_stack(world, 1);
  if (Asn1WorldExtension *ext = world->extension) {
    ext->stringNestingDepth = 0;
    ext->nestingDepth = 0;
  }
  const int32_t rules = world->encodingRules;

  return asn1::run_entry(
      world,
      [&]() -> int {
        if (output->value) {
          world->callerBuffer = 1;
          world->outputLength = output->length;
          world->areaSize = output->length;
        } else {
          world->callerBuffer = 0;
          world->outputLength = 0;
          world->areaSize = 0;
        }
        world->outputAddress = output->value;
        table->encode(world, pdu, value);
        output->value = world->outputAddress;
        output->length = (flags & ASN1_FLAG_COUNT_ONLY) ? world->outputCount : world->outputLength;
        world->callerBuffer = 0;
        return 0;
      },
      [&](int) {
        _asn1FreeEncMemory(world);
        world->callerBuffer = 0;
        world->messageBuffer = nullptr;
        world->encodingRules = rules;
      });
}
