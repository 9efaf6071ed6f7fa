// Private to the BER/DER primitives and the value operations: the few facts
// of the world they read and write, and the error raise.  Bound to the
// runtime's world in decode_support.cpp.
#ifndef MORV_ASN1_DECODE_SUPPORT_H
#define MORV_ASN1_DECODE_SUPPORT_H

#include <cstdint>

#include "asn1/ber.h"

namespace asn1::ber {

// Message indexes raised by these primitives.
enum Msg : int {
  kMsgBufferTooSmall = 1,
  kMsgOutOfMemory = 6,
  kMsgNotUtc = 8,
  kMsgFirstOctetNotZero = 12,
  kMsgSizeViolated = 27,
  kMsgAlphabetViolated = 29,
  kMsgNegativeUnsigned = 40,
  kMsgEndOfInput = 45,
  kMsgNullInput = 71,
  kMsgTimeRange = 72,
  kMsgMonth = 73,
  kMsgDay = 74,
  kMsgHour = 75,
  kMsgMinute = 76,
  kMsgSecond = 77,
  kMsgMillisecond = 78,
  kMsgSizeExceeded = 79,
  kMsgEmptyAny = 81,
  kMsgEmptyOpenType = 82,
  kMsgTagNeedlesslyLong = 91,
  kMsgTagTooLong = 92,
  kMsgIntegerNeedlesslyLong = 95,
  kMsgLengthTooLong = 98,
  kMsgBadEoc = 100,
  kMsgInconsistentLengths = 102,
  kMsgTagMismatch = 103,
  kMsgFirstOctetRange = 105,
  kMsgMisencoded = 106,
  kMsgSubIdNeedlesslyLong = 111,
  kMsgPrimitiveIndefinite = 119,
  kMsgOidTooLong = 129,
  kMsgCharacterWidth = 140,
  kMsgIntegerTooLong = 147,
  kMsgStringNesting = 180,
  kMsgDerUnsupportedType = 64,
};

constexpr int kRulesBer = 0;
constexpr int kRulesDer = 3;
constexpr int kRulesCer = 7;

constexpr uint32_t kFlagCountOnly = 0x40;
constexpr uint32_t kFlagNoSizeChecks = 0x800;
constexpr uint32_t kFlagRefuseEmptyOpenType = 0x2000;
constexpr uint32_t kFlagOpenTypeNoBytes = 0x80000;
constexpr uint32_t kFlagOpenTypeNoValue = 0x100000;
constexpr uint32_t kFlagRefuseEmptyAny = 0x20000000;
constexpr uint64_t kCompatLenientTime = 0x8000;

// Raises message `index` with `argument`; ends the operation.
[[noreturn]] void fail(Asn1World *world, int index, int64_t argument = 0);

int rules(const Asn1World *world);
uint32_t decoding_flags(const Asn1World *world);
uint32_t encoding_flags(const Asn1World *world);
uint64_t compatibility_flags(const Asn1World *world);
// Relaxed BER: the relaxed bit of the running decode and rules other than DER.
bool relaxed(const Asn1World *world);
// The running operation is a decode.
bool decoding(const Asn1World *world);

// Identifier bookkeeping: where the last identifier began (for a re-read)
// and its constructed bit.
void note_identifier_start(Asn1World *world, const unsigned char *cursor, int64_t left);
void restore_identifier_start(Asn1World *world, const unsigned char **cursor, int64_t *left);
void set_last_constructed(Asn1World *world, unsigned constructed);
unsigned last_constructed(const Asn1World *world);
int string_nesting_limit(const Asn1World *world);

// Output memory of the running decode or copy (rounded to 8; null for 0).
unsigned char *output_memory(Asn1World *world, int64_t size);

// Encoder output state.
bool caller_output(const Asn1World *world);
int64_t caller_buffer_size(const Asn1World *world);
void add_output_count(Asn1World *world, int64_t count);
unsigned char *new_chunk(Asn1World *world);  // 1024 octets, recorded
constexpr int64_t kChunkSize = 1024;

}  // namespace asn1::ber

#endif
