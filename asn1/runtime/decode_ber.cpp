// BER/DER reading primitives: octets, identifiers, lengths, skipping, BOOLEAN,
// INTEGERs, OBJECT IDENTIFIERs, ANY and open types.
#include <cstring>

#include "asn1/ber.h"
#include "decode_support.h"
#include "zrcrypt/oid.h"

namespace asn1::ber {
namespace {

// Consumes n octets (n >= 0) and returns where they start; 45 when short.
const unsigned char *take(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t n) {
  if (n < 0 || n > *left) fail(world, kMsgEndOfInput);
  const unsigned char *start = *cursor;
  *cursor += n;
  *left -= n;
  return start;
}

bool redundant_pair(unsigned char first, unsigned char second, bool with_ff) {
  return (first == 0x00 && second < 0x80) || (with_ff && first == 0xFF && second >= 0x80);
}

// Copy of the complete next item, or nothing for end-of-contents inside an
// indefinite-length parent.  Shared by ANY and both open-type readers.
uint64_t copy_item(Asn1World *world, const unsigned char **cursor, int64_t *left,
                   int64_t expectation, unsigned char **encoding) {
  *encoding = nullptr;
  if (expectation == 0) return 0;
  const unsigned char *c = *cursor;
  int64_t l = *left;
  uint32_t tag = _asn1_dec_tag(world, &c, &l);
  const unsigned char *length_octet = c;
  int64_t length = _asn1_dec_length(world, &c, &l);
  if (tag == 0 && expectation < 0) {
    // End-of-contents of the parent: absent, the octets stay for the parent.
    // Both octets must be 0 (a constructed identifier or a long form of 0
    // is no EOC).
    if (**cursor != 0 || *length_octet != 0) fail(world, kMsgBadEoc);
    return 0;
  }
  _asn1_skip_past_item(world, &c, &l, length);
  int64_t span = *left - l;
  unsigned char *copy = output_memory(world, span);
  if (span > 0) std::memcpy(copy, *cursor, static_cast<size_t>(span));
  *cursor += span;
  *left -= span;
  *encoding = copy;
  return static_cast<uint64_t>(span);
}

}  // namespace
}  // namespace asn1::ber

using namespace asn1::ber;

extern "C" {

int _asn1_get_byte(Asn1World *world, const unsigned char **cursor, int64_t *left) {
  if (*left < 1) fail(world, kMsgEndOfInput);
  --*left;
  return *(*cursor)++;
}

void _asn1_get_bytes(Asn1World *world, const unsigned char **cursor, int64_t *left,
                     void *destination, int64_t count) {
  const unsigned char *from = take(world, cursor, left, count);
  if (count > 0) std::memcpy(destination, from, static_cast<size_t>(count));
}

int _asn1_strtos(Asn1World *world, const unsigned char **cursor, int64_t *left, int n) {
  int value = 0;
  for (int i = 0; i < n; ++i) {
    int c = _asn1_get_byte(world, cursor, left);
    if (c < '0' || c > '9') fail(world, kMsgMisencoded);
    value = value * 10 + (c - '0');
  }
  return value;
}

uint32_t _asn1_dec_tag(Asn1World *world, const unsigned char **cursor, int64_t *left) {
  note_identifier_start(world, *cursor, *left);
  int first = _asn1_get_byte(world, cursor, left);
  set_last_constructed(world, first & 0x20);
  uint32_t number = first & 0x1F;
  if (number == 0x1F) {
    number = 0;
    int octet;
    bool leading = true;
    do {
      if (number > 127) fail(world, kMsgTagTooLong, number);
      octet = _asn1_get_byte(world, cursor, left);
      // A first further octet 0x80 only adds leading zero bits.
      if (leading && octet == 0x80 && !relaxed(world)) fail(world, kMsgTagNeedlesslyLong);
      leading = false;
      number = (number << 7) | static_cast<uint32_t>(octet & 0x7F);
    } while (octet & 0x80);
    if (number < 31 && !relaxed(world)) fail(world, kMsgTagNeedlesslyLong);
  }
  return (static_cast<uint32_t>(first & 0xC0) << 8) | number;
}

int64_t _asn1_dec_length(Asn1World *world, const unsigned char **cursor, int64_t *left) {
  int first = _asn1_get_byte(world, cursor, left);
  if (first < 0x80) return first;
  if (first == 0x80) return -1;
  int n = first & 0x7F;
  uint64_t value = 0;
  for (int i = 0; i < n; ++i) {
    int octet = _asn1_get_byte(world, cursor, left);
    // A length must stay below 2^63: it is never negative (indefinite).
    if (value > (static_cast<uint64_t>(INT64_MAX) >> 8)) fail(world, kMsgLengthTooLong, n);
    value = (value << 8) | static_cast<uint64_t>(octet);
  }
  if (decoding(world) && static_cast<int64_t>(value) > *left) fail(world, kMsgEndOfInput);
  return static_cast<int64_t>(value);
}

}  // extern "C"

namespace {

// The tag value of a packed expected identifier (first octet lowest).
uint32_t expected_tag_value(uint32_t expected) {
  uint32_t first = expected & 0xFF;
  uint32_t number = first & 0x1F;
  if (number == 0x1F) {
    number = 0;
    for (int shift = 8; shift < 32; shift += 8) {
      uint32_t octet = (expected >> shift) & 0xFF;
      number = (number << 7) | (octet & 0x7F);
      if (!(octet & 0x80)) break;
    }
  }
  return ((first & 0xC0) << 8) | (number & 0x3FFF);
}

[[noreturn]] void decode_err_tag(Asn1World *world, const unsigned char **cursor,
                                 int64_t *left, uint32_t expected) {
  uint32_t want = expected_tag_value(expected);
  restore_identifier_start(world, cursor, left);
  uint32_t found = _asn1_dec_tag(world, cursor, left);
  // Only a needlessly long form of the right tag under relaxed BER would be
  // accepted, and _asn1_dec_tag has already refused those otherwise.
  fail(world, kMsgTagMismatch, (static_cast<int64_t>(want) << 16) | found);
}

bool tag_matches(Asn1World *world, const unsigned char **cursor, int64_t *left,
                 uint32_t expected) {
  note_identifier_start(world, *cursor, *left);
  if (*left < 1) fail(world, kMsgEndOfInput);
  int first = _asn1_get_byte(world, cursor, left);
  set_last_constructed(world, first & 0x20);
  if (static_cast<uint32_t>(first & ~0x20) != (expected & 0xFF)) return false;
  if ((expected & 0x1F) != 0x1F) return true;
  for (int shift = 8; shift < 32; shift += 8) {
    uint32_t want = (expected >> shift) & 0xFF;
    if (static_cast<uint32_t>(_asn1_get_byte(world, cursor, left)) != want) return false;
    if (!(want & 0x80)) break;
  }
  return true;
}

}  // namespace

extern "C" {

int64_t _asn1_dec_tag_length(Asn1World *world, const unsigned char **cursor, int64_t *left,
                             uint32_t expected) {
  if (expected != 0) {
    const unsigned char *save_cursor = *cursor;
    int64_t save_left = *left;
    if (!tag_matches(world, cursor, left, expected)) {
      if (!relaxed(world)) decode_err_tag(world, cursor, left, expected);
      // Relaxed BER: a needlessly long identifier of the expected tag passes.
      *cursor = save_cursor;
      *left = save_left;
      uint32_t want = expected_tag_value(expected);
      uint32_t found = _asn1_dec_tag(world, cursor, left);
      if (found != want) fail(world, kMsgTagMismatch, (static_cast<int64_t>(want) << 16) | found);
    }
  }
  if (*left < 1) fail(world, kMsgEndOfInput);
  int first = _asn1_get_byte(world, cursor, left);
  if (first < 0x80) return first;
  if (first == 0x80) return -128;
  int n = first & 0x7F;
  const unsigned char *octets = take(world, cursor, left, n);
  if (n > 4) {
    while (n > 0 && *octets == 0) {
      ++octets;
      --n;
    }
  }
  if (n > 8) fail(world, kMsgLengthTooLong, n);
  if ((n == 4 || n == 8) && (octets[0] & 0x80)) fail(world, kMsgLengthTooLong, n);
  uint64_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 8) | octets[i];
  // n <= 7 stays below 2^56 and n == 8 has its top bit clear: below 2^63.
  if (static_cast<int64_t>(value) > *left) fail(world, kMsgEndOfInput);
  return static_cast<int64_t>(value);
}

void _asn1_skip_past_item(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length) {
  if (length >= 0) {
    take(world, cursor, left, length);
    return;
  }
  int64_t level = 1;
  while (level > 0) {
    const unsigned char *identifier = *cursor;
    uint32_t tag = _asn1_dec_tag(world, cursor, left);
    const unsigned char *length_octet = *cursor;
    int64_t inner = _asn1_dec_length(world, cursor, left);
    if (tag == 0) {
      // End-of-contents: exactly the two octets 00 00.
      if (inner != 0 || *identifier != 0 || *length_octet != 0) fail(world, kMsgBadEoc);
      --level;
    } else if (inner < 0) {
      ++level;
    } else {
      take(world, cursor, left, inner);
    }
  }
}

unsigned char _asn1_dec_bool(Asn1World *world, const unsigned char **cursor, int64_t *left,
                             int64_t length) {
  if (length != 1) fail(world, kMsgMisencoded);
  return _asn1_get_byte(world, cursor, left) != 0 ? 1 : 0;
}

}  // extern "C"

namespace {

int64_t read_signed(Asn1World *world, const unsigned char **cursor, int64_t *left,
                    int64_t length, int max_octets) {
  if (length < 1) fail(world, kMsgMisencoded);
  const unsigned char *p = take(world, cursor, left, length);
  int64_t n = length;
  if (n >= 2 && redundant_pair(p[0], p[1], true)) {
    if (!relaxed(world)) fail(world, kMsgIntegerNeedlesslyLong);
    while (n >= 3 && redundant_pair(p[0], p[1], true)) {
      ++p;
      --n;
    }
  }
  if (n > max_octets) fail(world, kMsgIntegerTooLong, n);
  uint64_t value = (p[0] & 0x80) ? ~UINT64_C(0) : 0;
  for (int64_t i = 0; i < n; ++i) value = (value << 8) | p[i];
  return static_cast<int64_t>(value);
}

uint64_t read_unsigned(Asn1World *world, const unsigned char **cursor, int64_t *left,
                       int64_t length, int max_octets) {
  if (length < 1) fail(world, kMsgMisencoded);
  const unsigned char *p = take(world, cursor, left, length);
  int64_t zeros = 0;
  while (zeros < length && p[zeros] == 0) ++zeros;
  if (zeros == length) {
    if (length > 1 && !relaxed(world)) fail(world, kMsgIntegerNeedlesslyLong);
    return 0;
  }
  int64_t significant = length - zeros;
  if (significant > max_octets) fail(world, kMsgIntegerTooLong, significant);
  unsigned char first = p[zeros];
  if (!relaxed(world)) {
    if (first < 0x80) {
      if (zeros > 0) fail(world, kMsgIntegerNeedlesslyLong);
    } else {
      if (zeros == 0) fail(world, kMsgNegativeUnsigned);
      if (zeros > 1) fail(world, kMsgIntegerNeedlesslyLong);
    }
  }
  uint64_t value = 0;
  for (int64_t i = zeros; i < length; ++i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

extern "C" {

uint16_t _asn1_dec_usint(Asn1World *world, const unsigned char **cursor, int64_t *left,
                         int64_t length) {
  return static_cast<uint16_t>(read_unsigned(world, cursor, left, length, 2));
}

int32_t _asn1_dec_iint(Asn1World *world, const unsigned char **cursor, int64_t *left,
                       int64_t length) {
  return static_cast<int32_t>(read_signed(world, cursor, left, length, 4));
}

uint32_t _asn1_dec_uiint(Asn1World *world, const unsigned char **cursor, int64_t *left,
                         int64_t length) {
  return static_cast<uint32_t>(read_unsigned(world, cursor, left, length, 4));
}

int64_t _asn1_dec_lint(Asn1World *world, const unsigned char **cursor, int64_t *left,
                       int64_t length) {
  return read_signed(world, cursor, left, length, 8);
}

int64_t _asn1_dec_hint_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length, unsigned char **octets) {
  if (length < 1) fail(world, kMsgMisencoded);
  const unsigned char *p = take(world, cursor, left, length);
  if (length >= 2 && redundant_pair(p[0], p[1], true) && !relaxed(world))
    fail(world, kMsgIntegerNeedlesslyLong);
  // The record keeps the count in 16 bits.
  if (length > 0xFFFF) fail(world, kMsgLengthTooLong, length);
  unsigned char *copy = output_memory(world, length);
  std::memcpy(copy, p, static_cast<size_t>(length));
  *octets = copy;
  return length;
}

int64_t _asn1_dec_eobjid_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                            int64_t length, void *destination, int64_t bound) {
  if (length < 0) fail(world, kMsgPrimitiveIndefinite);
  if (length == 0 && !relaxed(world)) fail(world, kMsgMisencoded);
  if (length > 225) fail(world, kMsgOidTooLong, length);
  if (bound >= 0 && length > bound) fail(world, kMsgSizeExceeded, length);
  const unsigned char *p = take(world, cursor, left, length);
  // Every sub-identifier is written in as few octets as it needs (none
  // begins with 0x80) and the last one ends with the contents.
  switch (crypto::oid::contents_fault(p, static_cast<size_t>(length))) {
    case crypto::oid::Fault::kPadded: fail(world, kMsgSubIdNeedlesslyLong); break;
    case crypto::oid::Fault::kUnfinished: fail(world, kMsgMisencoded); break;
    default: break;
  }
  if (bound >= 0) {
    if (length > 0) std::memcpy(destination, p, static_cast<size_t>(length));
  } else {
    unsigned char *copy = output_memory(world, length);
    if (length > 0) std::memcpy(copy, p, static_cast<size_t>(length));
    *static_cast<unsigned char **>(destination) = copy;
  }
  return length;
}

int64_t _asn1_dec_ereloid_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                             int64_t length, void *destination, int64_t bound) {
  return _asn1_dec_eobjid_ia(world, cursor, left, length, destination, bound);
}

uint64_t _asn1_dec_uany(Asn1World *world, const unsigned char **cursor, int64_t *left,
                        int64_t expectation, unsigned char **encoding) {
  uint64_t length = copy_item(world, cursor, left, expectation, encoding);
  if (length == 0 && (decoding_flags(world) & kFlagRefuseEmptyAny)) fail(world, kMsgEmptyAny);
  return length;
}

void _asn1_dec_opentype(Asn1World *world, const unsigned char **cursor, int64_t *left,
                        int64_t expectation, OpenType *record) {
  record->pdu = 0;
  record->decoded = nullptr;
  record->length = copy_item(world, cursor, left, expectation, &record->encoding);
  if (record->length == 0 &&
      (decoding_flags(world) & (kFlagRefuseEmptyOpenType | kFlagRefuseEmptyAny)))
    fail(world, kMsgEmptyOpenType);
}

void _asn1_dec_new_opentype(Asn1World *world, const unsigned char **cursor, int64_t *left,
                            int64_t expectation, uint64_t *length_field) {
  // The encoding pointer follows the 64-bit length.
  unsigned char **encoding = reinterpret_cast<unsigned char **>(length_field + 1);
  *length_field = copy_item(world, cursor, left, expectation, encoding);
  if (*length_field == 0 &&
      (decoding_flags(world) & (kFlagRefuseEmptyOpenType | kFlagRefuseEmptyAny)))
    fail(world, kMsgEmptyOpenType);
}

int64_t _asn1_dec_fit_width(Asn1World *world, int64_t value, int width) {
  if (width < 64 && (value < 0 || (static_cast<uint64_t>(value) >> width) != 0))
    fail(world, kMsgLengthTooLong, value);
  return value;
}

}  // extern "C"
