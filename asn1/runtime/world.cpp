// The world: initialisation, termination, copies, encoding rules, flags, the
// public encode and decode entries and the PDU dispatchers.
#include "asn1/runtime.h"

#include <stdlib.h>
#include <string.h>

#include "asn1/engine.h"
#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/print.h"

extern "C" {

MORV_EXPORT Asn1AllocHook mallocp = nullptr;
MORV_EXPORT Asn1FreeHook freep = nullptr;
MORV_EXPORT FILE *asn1out = nullptr;
MORV_EXPORT Asn1PrintFunction asn1prnt = nullptr;
MORV_EXPORT int32_t asn1DefaultEncodingRules = ASN1_RULES_BER;
extern MORV_EXPORT const int _asn1_version_number = ASN1_RUNTIME_VERSION;
extern MORV_EXPORT const char *const _enc_rule_name[10] = {"BER", "PER", "PER", "DER", "ECN",
                                                     "XER", "CXER", "CER", "EXER", "OER"};

}  // extern "C"

namespace {

// Codec families, one encoder and one decoder slot each (process-wide).
enum Family { kBer = 0, kPer, kXer, kExer, kOer, kFamilies };

Asn1EncodeDriver g_encoders[kFamilies];
Asn1DecodeDriver g_decoders[kFamilies];

int family_of(int rules) {
  switch (rules) {
    case ASN1_RULES_BER:
    case ASN1_RULES_DER:
    case ASN1_RULES_CER:
      return kBer;
    case ASN1_RULES_PER_ALIGNED:
    case ASN1_RULES_PER_UNALIGNED:
      return kPer;
    case ASN1_RULES_XER:
    case ASN1_RULES_CXER:
      return kXer;
    case ASN1_RULES_EXER:
      return kExer;
    case ASN1_RULES_OER:
      return kOer;
    default:
      return -1;
  }
}

bool linked(int family) { return g_encoders[family] != nullptr || g_decoders[family] != nullptr; }

// A rule counts as generated when its bit number is not above the bit count
// and its bit is set; without a bitmap every rule counts as generated.
bool generated(const Asn1World *world, int bit) {
  const Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr || ext->ruleBits == nullptr) return true;
  if (bit > ext->ruleBitCount) return false;
  return (ext->ruleBits[bit / 8] >> (bit % 8)) & 1;
}

uint64_t normalise_flags(uint64_t flags) {
  if (flags & 0x40000000u) flags |= 0x400000u;
  if (flags & 0x20000000u) flags &= ~uint64_t{ASN1_FLAG_RELAXED_BER};
  if (flags & ASN1_FLAG_TRAPPING)
    flags &= ~uint64_t{ASN1_FLAG_NO_TRAPPING};
  else
    flags |= ASN1_FLAG_NO_TRAPPING;
  return flags;
}

void release_extension(Asn1World *world) {
  Asn1WorldExtension *ext = world->extension;
  if (ext != nullptr) {
    Asn1FreeHook release = ext->freeHook ? ext->freeHook : world->freeHook;
    if (release) release(ext);
  }
  world->extension = nullptr;
  world->controlTable = nullptr;
}

// Checks shared by asn1init and asn1DupWorld: 0, 21 or 7.
int check_control_table(const ControlTable *table) {
  if (table->init == nullptr) return 21;
  if (table->version != ASN1_RUNTIME_VERSION) return 7;
  if (table->layout != 0 && table->layout != 16) return 7;
  return 0;
}

void release_object_sets(Asn1World *world) {
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr || ext->objectSetTable == nullptr) return;
  Asn1FreeHook release = ext->freeHook;
  for (int32_t i = 0; i < ext->objectSetCount; ++i) {
    Asn1ObjectSetEntry &e = ext->objectSetTable[i];
    if (e.owned) release(e.owned);
    for (Asn1ObjectSetNode *n = e.nodes; n;) {
      Asn1ObjectSetNode *next = n->next;
      release(n);
      n = next;
    }
  }
  release(ext->objectSetTable);
  ext->objectSetTable = nullptr;
  ext->objectSetCount = 0;
}

// Copies count object-set entries into a block from the allocate hook.
Asn1ObjectSetEntry *copy_object_sets(Asn1AllocHook allocate, const Asn1ObjectSetEntry *table,
                                     int32_t count) {
  if (count <= 0 || table == nullptr) return nullptr;
  const size_t bytes = static_cast<size_t>(count) * sizeof(Asn1ObjectSetEntry);
  auto *copy = static_cast<Asn1ObjectSetEntry *>(allocate(bytes));
  if (copy) memcpy(copy, table, bytes);
  return copy;
}

int entry_error(Asn1World *world, int index, char letter, const void *argument) {
  return asn1_apiError(world, world->messageText, index, letter, argument);
}

// The PDU tables the world's schema installed; none (no PDU number in range)
// before its initialiser ran or for a control table that installs none.
const Asn1PduTables *pdu_tables(const Asn1World *world) {
  static constexpr Asn1PduTables kNone = {0, nullptr, nullptr, nullptr};
  if (world == nullptr || world->extension == nullptr || world->extension->pduTables == nullptr) return &kNone;
  return world->extension->pduTables;
}

}  // namespace

extern "C" {

MORV_EXPORT int asn1Minit(Asn1World *world) {
  if (mallocp == nullptr || freep == nullptr) {
    if (mallocp == nullptr) mallocp = malloc;
    if (freep == nullptr) freep = free;
    asn1prnt = fprintf;
  }
  if (world == nullptr) return 0;
  world->allocHook = mallocp;
  world->freeHook = freep;
  world->outStream = asn1out ? asn1out : stdout;
  world->printFunction = asn1prnt;
  world->userMalloc = asn1UserMalloc;
  world->userFree = asn1UserFree;
  world->userRealloc = asn1UserRealloc;
  return 0;
}

MORV_EXPORT int asn1init(Asn1World *world, const ControlTable *control_table) {
  if (world == nullptr) return 6;
  memset(world, 0, sizeof *world);
  asn1Minit(world);
  world->controlTable = control_table;
  world->encodingRules = asn1DefaultEncodingRules;
  world->encodingFlags = ASN1_FLAG_NO_TRAPPING;
  world->decodingFlags = ASN1_FLAG_NO_TRAPPING;
  world->trackCurrent = &world->trackFirst;

  auto *ext = static_cast<Asn1WorldExtension *>(world->allocHook(sizeof(Asn1WorldExtension)));
  if (ext == nullptr) {
    world->controlTable = nullptr;
    return 8;
  }
  memset(ext, 0, sizeof *ext);
  world->extension = ext;
  ext->allocHook = world->allocHook;
  ext->freeHook = world->freeHook;
  ext->defaultRuleBits = 0x0F;
  ext->ruleBits = &ext->defaultRuleBits;
  ext->ruleBitCount = 4;
  ext->encStackTop = &ext->encStackFirst;

  if (control_table == nullptr) {
    release_extension(world);
    return 20;
  }
  if (int rc = check_control_table(control_table)) {
    release_extension(world);
    return rc;
  }
  control_table->init(world);
  if (ext->xapi && ext->xapi->version != 0 && ext->xapi->version != 2) {
    release_extension(world);
    return 7;
  }
  ext->stringNestingLimit = 10;
  ext->nestingLimit = 64;
  return 0;
}

MORV_EXPORT void asn1term(Asn1World *world) {
  if (world == nullptr || world->controlTable == nullptr) return;
  Asn1WorldExtension *ext = world->extension;
  if (ext != nullptr) {
    release_object_sets(world);
    if (ext->heapMessage) {
      ext->freeHook(ext->heapMessage);
      ext->heapMessage = nullptr;
    }
    _asn1_reset_enc_stack(world, 0);
  }
  release_extension(world);
}

MORV_EXPORT int asn1DupWorld(Asn1World *source, Asn1World *destination) {
  if (source == nullptr || destination == nullptr) return 6;
  void *user = source->userField;
  memset(destination, 0, sizeof *destination);
  destination->userField = user;
  asn1Minit(destination);
  destination->trackCurrent = &destination->trackFirst;

  const Asn1WorldExtension *src_ext = source->extension;
  Asn1AllocHook allocate = src_ext && src_ext->allocHook ? src_ext->allocHook : destination->allocHook;
  auto *ext = static_cast<Asn1WorldExtension *>(allocate(sizeof(Asn1WorldExtension)));
  if (ext == nullptr) return 8;
  if (src_ext)
    memcpy(ext, src_ext, sizeof *ext);
  else
    memset(ext, 0, sizeof *ext);
  ext->heapMessage = nullptr;
  if (!src_ext) {
    ext->allocHook = destination->allocHook;
    ext->freeHook = destination->freeHook;
  }
  // The copy has no decoding or release of its own under way (the source may
  // be in one): no arena collecting blocks, none being released.
  ext->arena = nullptr;
  ext->arenaFirstChunk = 0;
  ext->arenaReleasing = nullptr;
  // The copy owns its own element stack, bitmap default and object sets.
  ext->encStackFirst.count = 0;
  ext->encStackFirst.next = nullptr;
  ext->encStackTop = &ext->encStackFirst;
  if (src_ext == nullptr || src_ext->ruleBits == &src_ext->defaultRuleBits) ext->ruleBits = &ext->defaultRuleBits;
  ext->objectSetTable = nullptr;
  ext->objectSetCount = 0;
  destination->extension = ext;
  destination->controlTable = source->controlTable;
  destination->encodingRules = 0;
  if (src_ext && src_ext->objectSetTable) {
    ext->objectSetTable = copy_object_sets(allocate, src_ext->objectSetTable, src_ext->objectSetCount);
    if (ext->objectSetTable == nullptr) {
      release_extension(destination);
      return 8;
    }
    ext->objectSetCount = src_ext->objectSetCount;
  }

  int rc = 0;
  const ControlTable *table = source->controlTable;
  if (table == nullptr)
    rc = 20;
  else
    rc = check_control_table(table);
  if (rc == 0 && ext->xapi) {
    if ((ext->xapi->version != 0 && ext->xapi->version != 2) || ext->xapi->layout != 0) rc = 7;
  }
  if (rc != 0) {
    if (ext->objectSetTable) ext->freeHook(ext->objectSetTable);
    ext->objectSetTable = nullptr;
    release_extension(destination);
    return rc;
  }
  destination->worldFlags = static_cast<uint8_t>((destination->worldFlags & ~ASN1_WORLD_DER_SUPPORT) |
                                                 (source->worldFlags & ASN1_WORLD_DER_SUPPORT));
  destination->encodingRules = source->encodingRules;
  asn1SetEncodingFlags(destination, static_cast<uint32_t>(source->encodingFlags));
  asn1SetDecodingFlags(destination, static_cast<uint32_t>(source->decodingFlags));
  ext->compatibilityFlags = src_ext ? src_ext->compatibilityFlags : 0;
  destination->printFunction = source->printFunction;
  destination->outStream = source->outStream;
  destination->userPrint = source->userPrint;
  destination->userMalloc = source->userMalloc;
  destination->userFree = source->userFree;
  destination->userRealloc = source->userRealloc;
  return 0;
}

MORV_EXPORT int asn1SetEncodingRules(Asn1World *world, int rules) {
  if (world == nullptr) return 6;
  int rc;
  switch (rules) {
    case ASN1_RULES_BER:
      rc = generated(world, 0) || generated(world, 3) || generated(world, 7) ? (linked(kBer) ? 0 : 23) : 23;
      break;
    case ASN1_RULES_PER_ALIGNED:
    case ASN1_RULES_PER_UNALIGNED:
      if (generated(world, 1) || generated(world, 2))
        rc = linked(kPer) ? 0 : 23;
      else
        rc = generated(world, 10) ? 0 : 23;
      break;
    case ASN1_RULES_DER:
      rc = generated(world, 3) ? (linked(kBer) ? 0 : 23) : 23;
      break;
    case ASN1_RULES_CER:
      rc = generated(world, 7) ? (linked(kBer) ? 0 : 23) : 23;
      break;
    case ASN1_RULES_XER:
      rc = generated(world, 4) || generated(world, 5) ? (linked(kXer) ? 0 : 23) : 23;
      break;
    case ASN1_RULES_CXER:
      rc = generated(world, 5) ? (linked(kXer) ? 0 : 23) : 23;
      break;
    case ASN1_RULES_EXER:
      rc = generated(world, 8) && linked(kExer) ? 0 : 23;
      break;
    case ASN1_RULES_OER:
      rc = generated(world, 12) && linked(kOer) ? 0 : 23;
      break;
    default:
      return 22;
  }
  world->encodingRules = rules;
  return rc;
}

int asn1GetEncodingRules(Asn1World *world) { return world ? world->encodingRules : -1; }

MORV_EXPORT int asn1SetEncodingFlags(Asn1World *world, uint32_t flags) {
  if (world == nullptr) return 6;
  int rc = 0;
  uint64_t f = flags;
  if (f & 0x20u) {
    f &= ~uint64_t{0x20u};
    rc = 13;
  }
  world->encodingFlags = normalise_flags(f);
  return rc;
}

MORV_EXPORT int asn1SetDecodingFlags(Asn1World *world, uint32_t flags) {
  if (world == nullptr) return 6;
  world->decodingFlags = normalise_flags(flags);
  return 0;
}

MORV_EXPORT int asn1SetFlags(Asn1World *world, uint32_t flags) {
  const int rc = asn1SetEncodingFlags(world, flags);
  if (rc == 6) return rc;
  asn1SetDecodingFlags(world, flags);
  return rc;
}

MORV_EXPORT uint32_t asn1GetEncodingFlags(Asn1World *world) {
  return world ? static_cast<uint32_t>(world->encodingFlags) : 0xFFFFFFFFu;
}

MORV_EXPORT uint32_t asn1GetDecodingFlags(Asn1World *world) {
  return world ? static_cast<uint32_t>(world->decodingFlags) : 0xFFFFFFFFu;
}

MORV_EXPORT int asn1SetCompatibilityFlags(Asn1World *world, uint64_t flags) {
  if (world == nullptr || world->extension == nullptr) return 6;
  world->extension->compatibilityFlags = flags;
  return 0;
}

MORV_EXPORT uint64_t asn1GetCompatibilityFlags(Asn1World *world) {
  if (world == nullptr || world->extension == nullptr) return ~uint64_t{0};
  return world->extension->compatibilityFlags;
}

MORV_EXPORT uint64_t asn1GetDebugFlags(Asn1World *world) {
  if (world == nullptr || world->extension == nullptr) return ~uint64_t{0};
  return world->extension->debugFlags;
}

MORV_EXPORT void asn1SetUserMallocFreeRealloc(Asn1World *world, Asn1WorldAlloc allocate, Asn1WorldFree release,
                                              Asn1WorldRealloc reallocate) {
  _asn1SetUserMallocFreeRealloc(world, allocate, release, reallocate);
}

MORV_EXPORT void asn1LinkBer(Asn1World *world) {
  if (world == nullptr) return;
  asn1LinkDrivers(ASN1_RULES_BER, asn1BerEncode, asn1BerDecode);
}

void asn1LinkDrivers(int rules, Asn1EncodeDriver encoder, Asn1DecodeDriver decoder) {
  const int f = family_of(rules);
  if (f < 0) return;
  g_encoders[f] = encoder;
  g_decoders[f] = decoder;
}

Asn1EncodeDriver asn1EncoderSlot(int rules) {
  const int f = family_of(rules);
  return f < 0 ? nullptr : g_encoders[f];
}

Asn1DecodeDriver asn1DecoderSlot(int rules) {
  const int f = family_of(rules);
  return f < 0 ? nullptr : g_decoders[f];
}

MORV_EXPORT void asn1InitXAPIentries(Asn1World *world, const XApiEntries *table) {
  if (world && world->extension) world->extension->xapi = table;
}

MORV_EXPORT int asn1InitXObjectSetTable(Asn1World *world, void *pointer, int32_t selector,
                                        const Asn1ObjectSetEntry *table, int32_t count, uint64_t word) {
  if (world == nullptr || world->extension == nullptr) return 6;
  Asn1WorldExtension *ext = world->extension;
  Asn1ObjectSetEntry *copy = nullptr;
  if (count > 0 && table) {
    copy = copy_object_sets(ext->allocHook, table, count);
    if (copy == nullptr) return 8;
  }
  release_object_sets(world);
  ext->objectSetPointer = pointer;
  ext->objectSetSelector = selector;
  ext->objectSetTable = copy;
  ext->objectSetCount = copy ? count : 0;
  ext->objectSetWord = word;
  return 0;
}

MORV_EXPORT void asn1PrivateSetMoreFlags(Asn1World *world, int32_t bit_count, const uint8_t *bitmap) {
  if (world == nullptr || world->extension == nullptr) return;
  Asn1WorldExtension *ext = world->extension;
  if (ext->ruleBits != &ext->defaultRuleBits) return;  // installed before
  ext->ruleBitCount = bit_count;
  ext->ruleBits = bitmap;
}

MORV_EXPORT void asn1PrivateGetMoreFlags(Asn1World *world, int32_t *bit_count, const uint8_t **bitmap) {
  if (world == nullptr || world->extension == nullptr) return;
  if (bit_count) *bit_count = world->extension->ruleBitCount;
  if (bitmap) *bitmap = world->extension->ruleBits;
}

MORV_EXPORT void _asn1_run_on_X86_64_MACOSX_64_BIT(void) {}

MORV_EXPORT int asn1Encode(Asn1World *world, int pdu, void *value, EncodedBuffer *encoded) {
  if (world == nullptr) return 6;
  if (value == nullptr || encoded == nullptr) return entry_error(world, ASN1_MSG_NULL_ARGUMENT, 'E', nullptr);
  const uint32_t flags = static_cast<uint32_t>(world->encodingFlags);
  const int rules = world->encodingRules;
  int family = -1;
  switch (rules) {
    case ASN1_RULES_DER:
      if (!(world->worldFlags & ASN1_WORLD_DER_SUPPORT))
        return entry_error(world, ASN1_MSG_RULES_NOT_GENERATED, 'E', "DER");
      family = kBer;
      break;
    case ASN1_RULES_CXER:
      if (encoded->value && encoded->length > 0) memset(encoded->value, ' ', static_cast<size_t>(encoded->length));
      family = kXer;
      break;
    default:
      family = family_of(rules);
      if (family < 0 || rules == ASN1_RULES_ECN) return entry_error(world, ASN1_MSG_UNKNOWN_RULES, 'E', nullptr);
  }
  Asn1EncodeDriver driver = g_encoders[family];
  if (driver == nullptr) return entry_error(world, ASN1_MSG_RULES_NOT_LINKED, 'E', _enc_rule_name[rules]);
  // A world that was never initialised (or lost its extension) has nothing
  // to encode with.
  if (world->controlTable == nullptr || world->extension == nullptr)
    return entry_error(world, ASN1_MSG_NULL_CONTROL_TABLE, 'E', nullptr);

  world->messageText[0] = '\0';
  world->messageBuffer = world->messageText;
  // The caller's area of this call, and nothing left from an earlier one.
  world->callerBuffer = 0;
  world->areaSize = encoded->value ? encoded->length : 0;
  const int rc = asn1::run_entry(
      world, [&] { return driver(world, pdu, value, encoded, flags); },
      [&](int) { _asn1FreeEncMemory(world); });
  world->encodingFlags = flags;
  return rc;
}

MORV_EXPORT int asn1Decode(Asn1World *world, int *pdu, EncodedBuffer *encoded, void **value) {
  if (world == nullptr) return 6;
  if (pdu == nullptr || encoded == nullptr || encoded->value == nullptr || value == nullptr)
    return entry_error(world, ASN1_MSG_NULL_ARGUMENT, 'D', nullptr);
  if (*value != nullptr) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(*value);
    const int64_t shift = static_cast<int64_t>(((start + 7) & ~uintptr_t{7}) - start);
    if (world->decodingOutputLength <= shift) {
      const int64_t length = world->decodingOutputLength;
      return entry_error(world, ASN1_MSG_BUFFER_TOO_SMALL, 'D', &length);
    }
    *value = static_cast<unsigned char *>(*value) + shift;
    world->decodingOutputLength -= shift;
  }
  const uint32_t flags = static_cast<uint32_t>(world->decodingFlags);
  uint32_t call_flags = flags;
  const int rules = world->encodingRules;
  int family = -1;
  switch (rules) {
    case ASN1_RULES_DER:
      if (!(world->worldFlags & ASN1_WORLD_DER_SUPPORT))
        return entry_error(world, ASN1_MSG_RULES_NOT_GENERATED, 'D', "DER");
      call_flags &= ~ASN1_FLAG_RELAXED_BER;
      family = kBer;
      break;
    default:
      family = family_of(rules);
      if (family < 0 || rules == ASN1_RULES_ECN) return entry_error(world, ASN1_MSG_UNKNOWN_RULES, 'D', nullptr);
  }
  Asn1DecodeDriver driver = g_decoders[family];
  if (driver == nullptr) return entry_error(world, ASN1_MSG_RULES_NOT_LINKED, 'D', _enc_rule_name[rules]);
  if (world->controlTable == nullptr || world->extension == nullptr)
    return entry_error(world, ASN1_MSG_NULL_CONTROL_TABLE, 'D', nullptr);

  world->messageText[0] = '\0';
  world->messageBuffer = world->messageText;
  world->callerBuffer = 0;
  world->areaSize = *value ? world->decodingOutputLength : 0;
  world->decodingFlags = call_flags;
  const int rc = asn1::run_entry(
      world, [&] { return driver(world, pdu, encoded, value, call_flags); },
      [&](int) {
        _asn1_freetempMem(world);
        if (!world->callerBuffer) {
          _asn1_freeMem(world, world->userFree);
          *value = nullptr;
        }
        world->decodingOutputLength = 0;
      });
  world->decodingFlags = flags;
  return rc;
}

// ---- Dispatchers ------------------------------------------------------------------

MORV_EXPORT void _emInformationFramework(Asn1World *world, int pdu, void *value) {
  world->operation = ASN1_OPERATION_ENCODE;
  world->pduNumber = 0;
  const bool trace = world->extension && world->extension->debugFlags;
  if (trace) _asn1_db_e_pre(world, pdu, value);
  const Asn1PduTables *tables = pdu_tables(world);
  if (pdu < 1 || pdu > tables->count) _asn1_enc_error(world, ASN1_MSG_PDU_RANGE, pdu);
  Asn1PduEncoder encoder = tables->encoders[pdu - 1];
  if (encoder == nullptr) asn1PduNotTranscribed(world, pdu);
  encoder(world, value, &world->outputAddress, &world->outputLength, static_cast<uint32_t>(world->encodingFlags));
  world->messageBuffer = nullptr;
  if (trace) _asn1_db_e_post(world, 0, world->outputAddress, world->outputLength);
}

MORV_EXPORT void _dmInformationFramework(Asn1World *world, int *pdu, void **value) {
  world->operation = ASN1_OPERATION_DECODE;
  world->pduNumber = 0;
  const bool trace = world->extension && world->extension->debugFlags;
  if (trace) _asn1_db_d_pre(world, world->inputCursor, world->inputLeft);
  if (pdu == nullptr) _asn1_enc_error(world, ASN1_MSG_NULL_ARGUMENT, 0);
  const int n = *pdu;
  const Asn1PduTables *tables = pdu_tables(world);
  if (n < 1 || n > tables->count) _asn1_enc_error(world, ASN1_MSG_PDU_RANGE, n);
  Asn1PduDecoder decoder = tables->decoders[n - 1];
  if (decoder == nullptr) asn1PduNotTranscribed(world, n);
  *value = decoder(world);
  world->messageBuffer = nullptr;
  if (trace) _asn1_db_d_post(world, 0, n, value);
}

MORV_EXPORT int _fmInformationFramework(Asn1World *world, int pdu, void *value) {
  const Asn1PduTables *tables = pdu_tables(world);
  if (pdu < 1 || pdu > tables->count) return 3;
  if (value == nullptr) return 0;  // nothing to release
  Asn1PduFree release = tables->frees[pdu - 1];
  if (release == nullptr) asn1PduNotTranscribed(world, pdu);
  release(world, value);
  return 0;
}

}  // extern "C"

namespace asn1::engine {

void set_pdu_tables(Asn1World *world, const Asn1PduTables *tables) {
  if (world != nullptr && world->extension != nullptr) world->extension->pduTables = tables;
}

}  // namespace asn1::engine
