// BER/DER reading of UTCTime and GeneralizedTime into a TimeValue.
#include "asn1/ber.h"
#include "decode_support.h"

namespace asn1::ber {
namespace {

// The contents of one time value, read only within its length.
struct Text {
  const unsigned char *p;
  int64_t left;
  bool more() const { return left > 0; }
  int peek() const { return *p; }
  bool digit_next() const { return left > 0 && *p >= '0' && *p <= '9'; }
};

bool strict(const Asn1World *world) {
  return rules(world) == kRulesDer && !(compatibility_flags(world) & kCompatLenientTime);
}

const unsigned char *take_contents(Asn1World *world, const unsigned char **cursor,
                                   int64_t *left, int64_t length) {
  if (length < 0) fail(world, kMsgPrimitiveIndefinite);
  if (length > *left) fail(world, kMsgEndOfInput);
  const unsigned char *p = *cursor;
  *cursor += length;
  *left -= length;
  return p;
}

// 'Z', '+hhmm' or '-hhmm'; nothing at all: local time when allowed.
void read_zone(Asn1World *world, Text &t, TimeValue *value, bool zone_required) {
  value->utc = 0;
  value->mindiff = 0;
  if (!t.more()) {
    if (zone_required) fail(world, kMsgMisencoded);
    return;
  }
  int c = _asn1_get_byte(world, &t.p, &t.left);
  if (c == 'Z') {
    value->utc = 1;
  } else if (c == '+' || c == '-') {
    int hh = _asn1_strtos(world, &t.p, &t.left, 2);
    int mm = _asn1_strtos(world, &t.p, &t.left, 2);
    int diff = hh * 60 + mm;
    value->mindiff = static_cast<int16_t>(c == '-' ? -diff : diff);
  } else {
    fail(world, kMsgMisencoded);
  }
  if (t.more()) fail(world, kMsgMisencoded);
}

void check_ranges(Asn1World *world, const TimeValue *v, bool with_millis) {
  if (decoding_flags(world) & kFlagNoSizeChecks) return;
  if (v->month < 1 || v->month > 12) fail(world, kMsgMonth, v->month);
  if (v->day < 1 || v->day > 31) fail(world, kMsgDay, v->day);
  if (v->hour < 0 || v->hour > 23) fail(world, kMsgHour, v->hour);
  if (v->minute < 0 || v->minute > 59) fail(world, kMsgMinute, v->minute);
  if (v->second < 0 || v->second > 59) fail(world, kMsgSecond, v->second);
  if (with_millis && (v->millisec < 0 || v->millisec > 999))
    fail(world, kMsgMillisecond, v->millisec);
}

}  // namespace
}  // namespace asn1::ber

using namespace asn1::ber;

extern "C" {

void _asn1_dec_utime(Asn1World *world, const unsigned char **cursor, int64_t *left,
                     int64_t length, TimeValue *value) {
  Text t{take_contents(world, cursor, left, length), length};
  int16_t *fields[5] = {&value->month, &value->day, &value->hour, &value->minute,
                        &value->second};
  value->year = static_cast<int16_t>(_asn1_strtos(world, &t.p, &t.left, 2));
  int given = 0;
  for (auto *f : fields) *f = 0;
  value->millisec = 0;
  while (given < 5 && t.digit_next())
    *fields[given++] = static_cast<int16_t>(_asn1_strtos(world, &t.p, &t.left, 2));
  bool is_strict = strict(world);
  if (is_strict && (given < 5 || !t.more() || t.peek() != 'Z')) fail(world, kMsgNotUtc);
  read_zone(world, t, value, true);
  if (rules(world) == kRulesDer && !value->utc) fail(world, kMsgNotUtc);
  check_ranges(world, value, false);
}

void _asn1_dec_gtime(Asn1World *world, const unsigned char **cursor, int64_t *left,
                     int64_t length, TimeValue *value) {
  Text t{take_contents(world, cursor, left, length), length};
  int16_t *fields[5] = {&value->month, &value->day, &value->hour, &value->minute,
                        &value->second};
  value->year = static_cast<int16_t>(_asn1_strtos(world, &t.p, &t.left, 4));
  for (auto *f : fields) *f = 0;
  value->millisec = 0;
  int given = 0;
  while (given < 5 && t.digit_next())
    *fields[given++] = static_cast<int16_t>(_asn1_strtos(world, &t.p, &t.left, 2));
  bool is_strict = strict(world);
  if (is_strict && given < 5) fail(world, kMsgNotUtc);
  if (given < 2) fail(world, kMsgMisencoded);

  if (t.more() && (t.peek() == '.' || t.peek() == ',')) {
    if (is_strict && t.peek() == ',') fail(world, kMsgNotUtc);
    _asn1_get_byte(world, &t.p, &t.left);
    // Precision by the last field given: day 7 digits, hour 6, minute 4,
    // second 3; one more digit is used for rounding, further ones skipped.
    static const int kPrecision[6] = {0, 0, 7, 6, 4, 3};
    const int P = kPrecision[given];
    int64_t F = 0;
    int used = 0;
    int last_digit = -1;
    while (t.digit_next()) {
      int d = _asn1_get_byte(world, &t.p, &t.left) - '0';
      last_digit = d;
      if (used < P + 1) {
        F = F * 10 + d;
        ++used;
      }
    }
    if (is_strict && (last_digit <= 0)) fail(world, kMsgNotUtc);
    int64_t ms;
    if (used <= P) {
      for (int i = used; i < P; ++i) F *= 10;
      switch (given) {
        case 5: ms = F; break;
        case 4: ms = F * 6; break;
        case 3: ms = (F * 18 + 2) / 5; break;
        default: ms = (((F * 12 + 2) / 5) * 18 + 2) / 5; break;
      }
    } else {
      switch (given) {
        case 5: ms = (F + 5) / 10; if (ms > 999) ms = 999; break;
        case 4: ms = (F * 3 + 2) / 5; break;
        case 3: ms = (F * 9 + 12) / 25; if (ms > 3599999) ms = 3599999; break;
        default: {
          int64_t G = F * 6;
          int64_t h = (G / 5 * 6 + G % 5 + 2) / 5;
          ms = (h * 3 + 2) / 5;
          break;
        }
      }
    }
    value->millisec = static_cast<int16_t>(ms % 1000);
    int64_t s = ms / 1000;
    if (given <= 4) value->second = static_cast<int16_t>(s % 60);
    if (given <= 3) value->minute = static_cast<int16_t>((s / 60) % 60);
    if (given <= 2) value->hour = static_cast<int16_t>(s / 3600);
  }
  if (is_strict && (!t.more() || t.peek() != 'Z')) fail(world, kMsgNotUtc);
  read_zone(world, t, value, false);
  if (rules(world) == kRulesDer && !value->utc) fail(world, kMsgNotUtc);
  check_ranges(world, value, true);
}

}  // extern "C"
