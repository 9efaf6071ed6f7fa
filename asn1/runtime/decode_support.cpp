// Binding of the BER/DER primitives to the runtime's world.
#include "decode_support.h"

#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"

namespace asn1::ber {

void fail(Asn1World *world, int index, int64_t argument) {
  _asn1_enc_error(world, index, static_cast<long>(argument));
}

int rules(const Asn1World *world) { return world->encodingRules; }

uint32_t decoding_flags(const Asn1World *world) {
  return static_cast<uint32_t>(world->decodingFlags);
}

uint32_t encoding_flags(const Asn1World *world) {
  return static_cast<uint32_t>(world->encodingFlags);
}

uint64_t compatibility_flags(const Asn1World *world) {
  return world->extension ? world->extension->compatibilityFlags : 0;
}

bool relaxed(const Asn1World *world) {
  return (world->worldFlags & ASN1_WORLD_RELAXED) && world->encodingRules != kRulesDer;
}

bool decoding(const Asn1World *world) { return world->operation == ASN1_OPERATION_DECODE; }

// The decoder work state of the extension keeps where the last identifier
// began: [0] the cursor, [1] the octets left.
void note_identifier_start(Asn1World *world, const unsigned char *cursor, int64_t left) {
  if (!world->extension) return;
  world->extension->decoderState[0] = reinterpret_cast<int64_t>(cursor);
  world->extension->decoderState[1] = left;
}

void restore_identifier_start(Asn1World *world, const unsigned char **cursor, int64_t *left) {
  if (!world->extension) return;
  *cursor = reinterpret_cast<const unsigned char *>(world->extension->decoderState[0]);
  *left = world->extension->decoderState[1];
}

void set_last_constructed(Asn1World *world, unsigned constructed) {
  world->lastConstructed = static_cast<uint8_t>(constructed);
}

unsigned last_constructed(const Asn1World *world) { return world->lastConstructed; }

int string_nesting_limit(const Asn1World *world) {
  int limit = world->extension ? world->extension->stringNestingLimit : 0;
  return limit > 0 ? limit : 10;
}

unsigned char *output_memory(Asn1World *world, int64_t size) {
  return static_cast<unsigned char *>(_asn1_dec_getmem_internal(world, size));
}

bool caller_output(const Asn1World *world) { return world->callerBuffer != 0; }

int64_t caller_buffer_size(const Asn1World *world) { return world->areaSize; }

void add_output_count(Asn1World *world, int64_t count) { world->outputCount += count; }

unsigned char *new_chunk(Asn1World *world) { return _asn1_enc_getmem(world); }

}  // namespace asn1::ber

