// DER writing primitives: octets written backwards into the caller's buffer
// or 1024-octet chunks, headers, INTEGER, BOOLEAN, strings, BIT STRING,
// OBJECT IDENTIFIER, times, ANY and open types.
#include <cstring>

#include "asn1/ber.h"
#include "decode_support.h"

namespace asn1::ber {
namespace {

bool count_only(const Asn1World *world) { return encoding_flags(world) & kFlagCountOnly; }
bool size_checks_on(const Asn1World *world) {
  return (encoding_flags(world) & kFlagNoSizeChecks) == 0;
}

// Writes n octets (n >= 0) in front of the cursor, taking chunks as needed.
void put(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
         const unsigned char *source, int64_t n) {
  if (n <= *free_octets) {
    *cursor -= n;
    *free_octets -= n;
    if (n > 0) std::memcpy(*cursor, source, static_cast<size_t>(n));
    return;
  }
  if (caller_output(world)) fail(world, kMsgBufferTooSmall, caller_buffer_size(world));
  // The last part of the source goes to the front of the current area.
  int64_t rest = n - *free_octets;
  if (*free_octets > 0) {
    *cursor -= *free_octets;
    std::memcpy(*cursor, source + rest, static_cast<size_t>(*free_octets));
    *free_octets = 0;
  }
  while (rest > kChunkSize) {
    unsigned char *chunk = new_chunk(world);
    rest -= kChunkSize;
    std::memcpy(chunk, source + rest, kChunkSize);
  }
  unsigned char *chunk = new_chunk(world);
  *cursor = chunk + kChunkSize - rest;
  *free_octets = kChunkSize - rest;
  std::memcpy(*cursor, source, static_cast<size_t>(rest));
}

int64_t write(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
              const unsigned char *source, int64_t n) {
  if (count_only(world)) {
    add_output_count(world, n);
    return n;
  }
  put(world, cursor, free_octets, source, n);
  return n;
}

// Length octets into the end of out[]; returns their count.
int length_octets(uint64_t length, unsigned char *end) {
  if (length < 0x80) {
    end[-1] = static_cast<unsigned char>(length);
    return 1;
  }
  int n = 0;
  while (length) {
    end[-1 - n] = static_cast<unsigned char>(length & 0xFF);
    length >>= 8;
    ++n;
  }
  end[-1 - n] = static_cast<unsigned char>(0x80 | n);
  return n + 1;
}

// Identifier octets of a packed identifier (last octet lowest) into end[].
int identifier_octets(uint32_t identifier, unsigned char *end) {
  int n = 0;
  do {
    end[-1 - n] = static_cast<unsigned char>(identifier & 0xFF);
    identifier >>= 8;
    ++n;
  } while (identifier != 0);
  return n;
}

// Contents octets of the minimal two's-complement form: one octet plus one
// per non-zero octet of m >> 7.
int minimal_octets(uint64_t m) {
  int n = 1;
  for (uint64_t t = m >> 7; t != 0; t >>= 8) ++n;
  return n;
}

void check_time(Asn1World *world, const TimeValue *v, bool millis_allowed) {
  if (!size_checks_on(world)) return;
  if (v->month < 1 || v->month > 12) fail(world, kMsgMonth, v->month);
  if (v->day < 1 || v->day > 31) fail(world, kMsgDay, v->day);
  if (v->hour < 0 || v->hour > 23) fail(world, kMsgHour, v->hour);
  if (v->minute < 0 || v->minute > 59) fail(world, kMsgMinute, v->minute);
  if (v->second < 0 || v->second > 59) fail(world, kMsgSecond, v->second);
  if (millis_allowed ? (v->millisec < 0 || v->millisec > 999) : v->millisec != 0)
    fail(world, kMsgMillisecond, v->millisec);
}

bool der_like(const Asn1World *world) {
  return rules(world) == kRulesDer || rules(world) == kRulesCer;
}

// '+hhmm' / '-hhmm' of an offset in minutes; returns the octets (5).
int zone_text(Asn1World *world, char *out, int mindiff) {
  int magnitude = mindiff < 0 ? -mindiff : mindiff;
  out[0] = mindiff < 0 ? '-' : '+';
  _asn1_shtos(world, out + 1, magnitude / 60, 2);
  _asn1_shtos(world, out + 3, magnitude % 60, 2);
  return 5;
}

}  // namespace
}  // namespace asn1::ber

using namespace asn1::ber;

extern "C" {

int64_t _asn1_write_byte_d(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           unsigned octet) {
  if (count_only(world)) {
    add_output_count(world, 1);
    return 1;
  }
  if (*free_octets <= 0) {
    if (caller_output(world)) fail(world, kMsgBufferTooSmall, caller_buffer_size(world));
    unsigned char *chunk = new_chunk(world);
    *cursor = chunk + kChunkSize;
    *free_octets = kChunkSize;
  }
  *--*cursor = static_cast<unsigned char>(octet);
  --*free_octets;
  return 1;
}

int64_t _asn1_write_bytes_d(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                            const void *source, int64_t count) {
  if (count < 0) fail(world, kMsgMisencoded);
  return write(world, cursor, free_octets, static_cast<const unsigned char *>(source), count);
}

int64_t _asn1_write_int_d(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                          int n, uint64_t value) {
  unsigned char octets[16] = {};
  if (n < 0 || n > 16) fail(world, kMsgMisencoded);
  for (int i = 0; i < n && i < 8; ++i) octets[15 - i] = static_cast<unsigned char>(value >> (8 * i));
  return write(world, cursor, free_octets, octets + 16 - n, n);
}

int _asn1_numbytes(int64_t value) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int n = 1;
  while (magnitude >>= 8) ++n;
  return n;
}

int64_t _asn1_encd_length(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                          int64_t length) {
  unsigned char header[10];
  int n = length_octets(static_cast<uint64_t>(length), header + sizeof header);
  for (int i = 0; i < n; ++i)
    _asn1_write_byte_d(world, cursor, free_octets, header[sizeof header - 1 - i]);
  return n;
}

int64_t _asn1_encd_tag(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                       uint32_t tag, int constructed) {
  unsigned first = ((tag >> 8) & 0xC0) | (constructed ? 0x20 : 0);
  uint32_t number = tag & 0x3FFF;
  if (number < 31) return _asn1_write_byte_d(world, cursor, free_octets, first | number);
  int n = 1;
  if (number < 128) {
    _asn1_write_byte_d(world, cursor, free_octets, number);
    ++n;
  } else {
    _asn1_write_byte_d(world, cursor, free_octets, number & 0x7F);
    _asn1_write_byte_d(world, cursor, free_octets, 0x80 | (number >> 7));
    n += 2;
  }
  _asn1_write_byte_d(world, cursor, free_octets, first | 0x1F);
  return n;
}

int64_t _asn1_encd_tag_length(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                              int64_t contents_length, uint32_t identifier) {
  unsigned char header[16];
  unsigned char *end = header + sizeof header;
  int n = length_octets(static_cast<uint64_t>(contents_length), end);
  n += identifier_octets(identifier, end - n);
  return write(world, cursor, free_octets, end - n, n);
}

int64_t _asn1_encd_tag_length2(Asn1World *world, unsigned char **cursor,
                               int64_t *free_octets, int64_t contents_length,
                               uint32_t inner, uint32_t outer) {
  int64_t inner_size = _asn1_encd_tag_length(world, cursor, free_octets, contents_length, inner);
  int64_t outer_size =
      _asn1_encd_tag_length(world, cursor, free_octets, contents_length + inner_size, outer);
  return inner_size + outer_size;
}

int64_t _asn1_encd_int_tl(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                          int64_t value, uint32_t identifier) {
  uint64_t m = static_cast<uint64_t>(value < 0 ? ~value : value);
  int n = minimal_octets(m);
  _asn1_write_int_d(world, cursor, free_octets, n, static_cast<uint64_t>(value));
  return n + _asn1_encd_tag_length(world, cursor, free_octets, n, identifier);
}

int64_t _asn1_encd_uint_tl(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           uint64_t value, uint32_t identifier) {
  int n = minimal_octets(value);  // a ninth octet 0x00 when the top bit is set
  _asn1_write_int_d(world, cursor, free_octets, n, value);
  return n + _asn1_encd_tag_length(world, cursor, free_octets, n, identifier);
}

int64_t _asn1_encd_bool_tl(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           uint32_t identifier, int value) {
  _asn1_write_byte_d(world, cursor, free_octets, value ? 0xFF : 0x00);
  return 1 + _asn1_encd_tag_length(world, cursor, free_octets, 1, identifier);
}

int64_t _asn1_encd_huge_int_ia(Asn1World *world, unsigned char **cursor,
                               int64_t *free_octets, const unsigned char *octets,
                               int64_t count) {
  if (count <= 0) fail(world, kMsgMisencoded);
  if (!octets) fail(world, kMsgNullInput);
  while (count > 1 && ((octets[0] == 0x00 && octets[1] < 0x80) ||
                       (octets[0] == 0xFF && octets[1] >= 0x80))) {
    ++octets;
    --count;
  }
  return write(world, cursor, free_octets, octets, count);
}

int64_t _asn1_encd_nstr(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                        const char *text, int64_t bound) {
  if (!text) fail(world, kMsgNullInput);
  int64_t length = static_cast<int64_t>(std::strlen(text));
  if (bound > 0 && length > bound) fail(world, kMsgSizeExceeded, length);
  return write(world, cursor, free_octets, reinterpret_cast<const unsigned char *>(text), length);
}

int64_t _asn1_encd_uoct_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           const unsigned char *octets, int64_t length, int64_t bound) {
  if (length < 0) fail(world, kMsgMisencoded);
  if (length > 0 && !octets) fail(world, kMsgNullInput);
  if (bound > 0 && length > bound && size_checks_on(world)) fail(world, kMsgSizeExceeded, length);
  return write(world, cursor, free_octets, octets, length);
}

int64_t _asn1_encd_ustr_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           const unsigned char *octets, int64_t length, int64_t bound) {
  return _asn1_encd_uoct_ia(world, cursor, free_octets, octets, length, bound);
}

int64_t _asn1_encd_voct_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                           const unsigned char *octets, int64_t length, int64_t bound) {
  if (length < 0) fail(world, kMsgMisencoded);
  if (length > 0 && !octets) fail(world, kMsgNullInput);
  if (bound > 0 && length > bound) fail(world, kMsgSizeExceeded, length);
  return write(world, cursor, free_octets, octets, length);
}

int64_t _asn1_encd_utf8unbound_ia(Asn1World *world, unsigned char **cursor,
                                  int64_t *free_octets, const unsigned char *octets,
                                  int64_t length, int64_t bound) {
  if (length < 0) fail(world, kMsgMisencoded);
  if (length > 0 && !octets) fail(world, kMsgNullInput);
  if (bound > 0 && size_checks_on(world)) {
    int64_t characters = 0;
    for (int64_t i = 0; i < length; ++i)
      if ((octets[i] & 0xC0) != 0x80) ++characters;
    if (characters > bound) fail(world, kMsgSizeExceeded, characters);
  }
  return write(world, cursor, free_octets, octets, length);
}

int64_t _asn1_encd_bmpstr_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                             const uint16_t *units, int64_t count, int64_t bound) {
  if (count < 0) fail(world, kMsgMisencoded);
  if (count > 0 && !units) fail(world, kMsgNullInput);
  if (bound > 0 && count > bound && size_checks_on(world)) fail(world, kMsgSizeExceeded, count);
  for (int64_t i = count; i-- > 0;) {
    unsigned char be[2] = {static_cast<unsigned char>(units[i] >> 8),
                           static_cast<unsigned char>(units[i])};
    write(world, cursor, free_octets, be, 2);
  }
  return 2 * count;
}

int64_t _asn1_encd_unistr_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                             const uint32_t *units, int64_t count, int64_t bound) {
  if (count < 0) fail(world, kMsgMisencoded);
  if (count > 0 && !units) fail(world, kMsgNullInput);
  if (bound > 0 && count > bound && size_checks_on(world)) fail(world, kMsgSizeExceeded, count);
  for (int64_t i = count; i-- > 0;) {
    unsigned char be[4] = {static_cast<unsigned char>(units[i] >> 24),
                           static_cast<unsigned char>(units[i] >> 16),
                           static_cast<unsigned char>(units[i] >> 8),
                           static_cast<unsigned char>(units[i])};
    write(world, cursor, free_octets, be, 4);
  }
  return 4 * count;
}

int64_t _asn1_write_bit_d(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                          const unsigned char *bits, int64_t bit_count) {
  if (bit_count < 0) fail(world, kMsgMisencoded);
  int64_t octets = (bit_count + 7) / 8;
  if (octets > 0 && !bits) fail(world, kMsgNullInput);
  int unused = static_cast<int>(8 * octets - bit_count);
  // The unused bits of the last octet are written as 0.
  auto write_segment = [&](const unsigned char *p, int64_t n, int seg_unused) {
    if (n > 0) {
      unsigned char last = static_cast<unsigned char>(p[n - 1] & (0xFF << seg_unused));
      write(world, cursor, free_octets, &last, 1);
      write(world, cursor, free_octets, p, n - 1);
    }
    unsigned char u = static_cast<unsigned char>(seg_unused);
    write(world, cursor, free_octets, &u, 1);
    return n + 1;
  };
  constexpr int64_t kSegment = 999;
  if (rules(world) == kRulesDer || octets <= kSegment)
    return write_segment(bits, octets, unused);
  // Other rules: primitive segments of 999 octets, the remainder last.
  int64_t segments = (octets + kSegment - 1) / kSegment;
  int64_t total = 0;
  for (int64_t s = segments; s-- > 0;) {
    int64_t start = s * kSegment;
    int64_t n = s == segments - 1 ? octets - start : kSegment;
    int64_t written = write_segment(bits + start, n, s == segments - 1 ? unused : 0);
    total += written + _asn1_encd_tag_length(world, cursor, free_octets, written, 0x03);
  }
  return -total;
}

int64_t _asn1_encd_dubit_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                            const unsigned char *bits, int64_t bit_count, int64_t bound,
                            int flags) {
  if (bit_count < 0) fail(world, kMsgMisencoded);
  if (bit_count > 0 && !bits) fail(world, kMsgNullInput);
  if (rules(world) == kRulesDer && (flags & ASN1_NAMED_BITS)) {
    while (bit_count > 0 && !(bits[(bit_count - 1) / 8] & (0x80 >> ((bit_count - 1) % 8))))
      --bit_count;
  }
  if (bound > 0 && bit_count > bound && size_checks_on(world))
    fail(world, kMsgSizeExceeded, bit_count);
  return _asn1_write_bit_d(world, cursor, free_octets, bits, bit_count);
}

int64_t _asn1_encd_eobjid_ia(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                             const unsigned char *octets, int64_t length, int64_t bound) {
  if (length < 0) fail(world, kMsgMisencoded);
  if (length > 0 && !octets) fail(world, kMsgNullInput);
  if (bound >= 0 && length > bound) fail(world, kMsgSizeExceeded, length);
  return write(world, cursor, free_octets, octets, length);
}

int64_t _asn1_encd_ereloid_ia(Asn1World *world, unsigned char **cursor,
                              int64_t *free_octets, const unsigned char *octets,
                              int64_t length, int64_t bound) {
  return _asn1_encd_eobjid_ia(world, cursor, free_octets, octets, length, bound);
}

void _asn1_shtos(Asn1World *world, char *destination, int value, int digits) {
  int64_t limit = 1;
  for (int i = 0; i < digits; ++i) limit *= 10;
  if (value < 0 || value >= limit) fail(world, kMsgTimeRange);
  for (int i = digits; i-- > 0;) {
    destination[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

int64_t _asn1_encd_utime(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                         const TimeValue *value) {
  if (!value) fail(world, kMsgNullInput);
  check_time(world, value, false);
  bool offset = !value->utc && value->mindiff != 0;
  if (der_like(world) && offset) fail(world, kMsgNotUtc);
  char text[20];
  int n = 0;
  _asn1_shtos(world, text, value->year % 100, 2);
  _asn1_shtos(world, text + 2, value->month, 2);
  _asn1_shtos(world, text + 4, value->day, 2);
  _asn1_shtos(world, text + 6, value->hour, 2);
  _asn1_shtos(world, text + 8, value->minute, 2);
  n = 10;
  if (rules(world) != kRulesBer || value->second != 0) {
    _asn1_shtos(world, text + n, value->second, 2);
    n += 2;
  }
  if (offset)
    n += zone_text(world, text + n, value->mindiff);
  else
    text[n++] = 'Z';
  return write(world, cursor, free_octets, reinterpret_cast<unsigned char *>(text), n);
}

int64_t _asn1_encd_gtime(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                         const TimeValue *value) {
  if (!value) fail(world, kMsgNullInput);
  check_time(world, value, true);
  char text[32];
  _asn1_shtos(world, text, value->year, 4);
  _asn1_shtos(world, text + 4, value->month, 2);
  _asn1_shtos(world, text + 6, value->day, 2);
  _asn1_shtos(world, text + 8, value->hour, 2);
  _asn1_shtos(world, text + 10, value->minute, 2);
  _asn1_shtos(world, text + 12, value->second, 2);
  int n = 14;
  if (value->millisec != 0) {
    text[n] = '.';
    _asn1_shtos(world, text + n + 1, value->millisec, 3);
    n += 4;
    while (text[n - 1] == '0') --n;
  } else if (rules(world) == kRulesBer && value->second == 0) {
    n = 12;  // BER leaves out seconds of 00
  }
  if (value->utc) {
    text[n++] = 'Z';
  } else {
    if (der_like(world)) fail(world, kMsgNotUtc);
    if (value->mindiff != 0) n += zone_text(world, text + n, value->mindiff);
  }
  return write(world, cursor, free_octets, reinterpret_cast<unsigned char *>(text), n);
}

int64_t _asn1_encd_uany(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                        const unsigned char *encoding, uint64_t length) {
  if (length == 0) fail(world, kMsgEmptyAny);
  if (!encoding) fail(world, kMsgNullInput);
  return write(world, cursor, free_octets, encoding, static_cast<int64_t>(length));
}

int64_t _asn1_encd_opentype(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                            const OpenType *record) {
  if (!record) fail(world, kMsgNullInput);
  if (record->length == 0) fail(world, kMsgEmptyOpenType);
  if (!record->encoding) fail(world, kMsgNullInput);
  return write(world, cursor, free_octets, record->encoding,
               static_cast<int64_t>(record->length));
}

}  // extern "C"
