// TEMPORARY PLACEHOLDER control table, removed when the generated schema
// tables land.  Every PDU slot 1..267 answers "0002S: Data type has not been
// implemented yet" (code 25) through the runtime's message path; nothing here
// is a codec.
#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/values.h"

namespace {

template <int N>
void *placeholder_decode(Asn1World *world) {
  asn1PduNotTranscribed(world, N);
}

template <int N>
void placeholder_encode(Asn1World *world, void *, unsigned char **, int64_t *, uint32_t) {
  asn1PduNotTranscribed(world, N);
}

template <int N>
void placeholder_free(Asn1World *world, void *) {
  asn1PduNotTranscribed(world, N);
}

}  // namespace

#define MORV_PH2(f, n) f<n>, f<n + 1>
#define MORV_PH4(f, n) MORV_PH2(f, n), MORV_PH2(f, n + 2)
#define MORV_PH8(f, n) MORV_PH4(f, n), MORV_PH4(f, n + 4)
#define MORV_PH16(f, n) MORV_PH8(f, n), MORV_PH8(f, n + 8)
#define MORV_PH32(f, n) MORV_PH16(f, n), MORV_PH16(f, n + 16)
#define MORV_PH64(f, n) MORV_PH32(f, n), MORV_PH32(f, n + 32)
#define MORV_PH128(f, n) MORV_PH64(f, n), MORV_PH64(f, n + 64)
#define MORV_PH256(f, n) MORV_PH128(f, n), MORV_PH128(f, n + 128)
#define MORV_PH267(f) MORV_PH256(f, 1), MORV_PH8(f, 257), MORV_PH2(f, 265), f<267>

extern "C" {

const Asn1PduDecoder _Decoders[ASN1_PDU_TABLE_SLOTS] = {MORV_PH267(placeholder_decode), nullptr};
const Asn1PduEncoder _Encoders[ASN1_PDU_TABLE_SLOTS] = {MORV_PH267(placeholder_encode), nullptr};
const Asn1PduFree _FreePDU[ASN1_PDU_TABLE_SLOTS] = {MORV_PH267(placeholder_free), nullptr};

int _CPInformationFramework(Asn1World *world, int pdu, void *, void **destination) {
  if (pdu < 1 || pdu > ASN1_PDU_COUNT) {
    if (destination) *destination = nullptr;
    return 3;
  }
  asn1PduNotTranscribed(world, pdu);
}

const uint8_t _privateFlags[2] = {0x09, 0x00};  // BER and DER

const XApiEntries _asn1_xapi_entries = {0x1f, _CPInformationFramework, nullptr, nullptr, nullptr, 2, {0, 0, 0, 0},
                                        0, {0, 0}};

int _asn1init_pkix1(Asn1World *world) {
  _asn1_run_on_X86_64_MACOSX_64_BIT();
  asn1PrivateSetMoreFlags(world, 12, _privateFlags);
  asn1LinkBer(world);
  world->worldFlags |= ASN1_WORLD_DER_SUPPORT;
  const int rc = asn1SetEncodingRules(world, ASN1_RULES_DER);
  asn1InitXAPIentries(world, &_asn1_xapi_entries);
  return rc;
}

const ControlTable _entry_points = {_asn1init_pkix1,         _emInformationFramework,
                                    _dmInformationFramework, _fmInformationFramework,
                                    ASN1_RUNTIME_VERSION,    {0, 0},
                                    0,                       {0, 0, 0, 0}};

}  // extern "C"

extern "C" MORV_EXPORT const ControlTable *const pkix1 = &_entry_points;
