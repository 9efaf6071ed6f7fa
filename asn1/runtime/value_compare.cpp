// Compare routines and the DEFAULT-value tests of the generated encoders.
#include <cstring>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/values.h"
#include "decode_support.h"

namespace asn1::ber {
namespace {

uint64_t read_length(const void *field, int width) {
  switch (width) {
    case 2: { uint16_t v; std::memcpy(&v, field, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, field, 4); return v; }
    default: { uint64_t v; std::memcpy(&v, field, 8); return v; }
  }
}

const unsigned char *pointer_at(const void *base, int position) {
  const unsigned char *p;
  std::memcpy(&p, static_cast<const unsigned char *>(base) + position, sizeof p);
  return p;
}

const unsigned char *bytes_of(const void *base, int offset) {
  return static_cast<const unsigned char *>(base) + offset;
}

// 0 when the first `bits` bits agree.
int bits_differ(const unsigned char *a, const unsigned char *b, uint64_t bits) {
  uint64_t whole = bits / 8;
  if (whole && std::memcmp(a, b, static_cast<size_t>(whole)) != 0) return 1;
  unsigned rest = static_cast<unsigned>(bits % 8);
  if (rest) {
    unsigned mask = (0xFFu << (8 - rest)) & 0xFF;
    if ((a[whole] & mask) != (b[whole] & mask)) return 1;
  }
  return 0;
}

// Two's-complement octets without their redundant leading octets.
void strip(const unsigned char *&p, uint64_t &n, bool with_ff) {
  while (n > 1 && ((p[0] == 0x00 && p[1] < 0x80) || (with_ff && p[0] == 0xFF && p[1] >= 0x80))) {
    ++p;
    --n;
  }
}

int compare_huge(const unsigned char *a, uint64_t an, const unsigned char *b, uint64_t bn,
                 bool is_signed) {
  if (an) strip(a, an, is_signed);
  if (bn) strip(b, bn, is_signed);
  if (an == 0 || bn == 0) return an == bn ? 0 : (an == 0 ? -1 : 1);
  if (is_signed) {
    bool a_neg = a[0] >= 0x80, b_neg = b[0] >= 0x80;
    if (a_neg != b_neg) return a_neg ? -1 : 1;
    if (an != bn) return (an < bn) == a_neg ? 1 : -1;
  } else if (an != bn) {
    return an < bn ? -1 : 1;
  }
  int d = std::memcmp(a, b, static_cast<size_t>(an));
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int width_of(int size) { return size == 4 ? 4 : (size == 2 ? 2 : 8); }

// The DEFAULT comparison by kind, under rules that compare.  0 equal,
// 1 different, 255 unknown kind (64 raised under DER).
int compare_by_kind(Asn1World *world, const void *value, const void *dflt, int size,
                    int data_position, int extra, int kind) {
  auto unknown = [&]() -> int {
    if (rules(world) == kRulesDer) fail(world, kMsgDerUnsupportedType);
    return 255;
  };
  if (kind > 74) return unknown();
  switch (kind) {
    case 0: case 5: case 6: case 7: case 29: case 30: case 55: case 58:
      return std::memcmp(bytes_of(value, data_position), bytes_of(dflt, data_position),
                         static_cast<size_t>(size)) != 0;
    case 1: {
      // Signed integers of size octets as big-endian images of size octets.
      unsigned char ia[8], ib[8];
      int64_t va = get_int(bytes_of(value, data_position), size);
      int64_t vb = get_int(bytes_of(dflt, data_position), size);
      int n = size > 8 ? 8 : (size < 1 ? 1 : size);
      for (int i = 0; i < n; ++i) {
        ia[n - 1 - i] = static_cast<unsigned char>(static_cast<uint64_t>(va) >> (8 * i));
        ib[n - 1 - i] = static_cast<unsigned char>(static_cast<uint64_t>(vb) >> (8 * i));
      }
      uint64_t bits = extra > 0 && extra <= 8 * n ? static_cast<uint64_t>(extra) : 8u * n;
      return bits_differ(ia, ib, bits);
    }
    case 2:
      return bits_differ(bytes_of(value, data_position), bytes_of(dflt, data_position),
                         extra > 0 ? static_cast<uint64_t>(extra) : 0);
    case 8: {
      // BOOLEAN: the truth values, any non-zero octet being TRUE.
      bool a = *bytes_of(value, data_position) != 0;
      bool b = *bytes_of(dflt, data_position) != 0;
      return a != b;
    }
    case 24: case 59:
      return std::strcmp(reinterpret_cast<const char *>(bytes_of(value, data_position)),
                         reinterpret_cast<const char *>(bytes_of(dflt, data_position))) != 0;
    case 26: case 28: {
      uint16_t ca, cb;
      std::memcpy(&ca, value, 2);
      std::memcpy(&cb, dflt, 2);
      if (ca != cb || ca == 0) return 1;
      size_t n = static_cast<size_t>(ca) * static_cast<size_t>(size);
      if (kind == 26) {
        int at = data_position > 0 ? data_position : 2;
        return std::memcmp(bytes_of(value, at), bytes_of(dflt, at), n) != 0;
      }
      int at = data_position > 0 ? data_position : 8;
      return std::memcmp(pointer_at(value, at), pointer_at(dflt, at), n) != 0;
    }
    case 27: {
      const void *a = pointer_at(value, data_position);
      const void *b = pointer_at(dflt, data_position);
      while (a && b) {
        if (std::memcmp(bytes_of(a, 8), bytes_of(b, 8), static_cast<size_t>(size)) != 0) return 1;
        a = pointer_at(a, 0);
        b = pointer_at(b, 0);
      }
      return (a || b) ? 1 : 0;
    }
    case 63: case 74: {
      int w = size < 4 ? 2 : 4;
      uint64_t la = read_length(value, w), lb = read_length(dflt, w);
      if (la != lb || la == 0) return 1;
      if (extra == -1)
        return std::memcmp(pointer_at(value, 8), pointer_at(dflt, 8), static_cast<size_t>(la)) != 0;
      int at = data_position > 0 ? data_position : w;
      return std::memcmp(bytes_of(value, at), bytes_of(dflt, at), static_cast<size_t>(la)) != 0;
    }
    case 4: case 9: case 21: case 23: {
      int w = width_of(size);
      uint64_t la = read_length(value, w), lb = read_length(dflt, w);
      if (la != lb) return 1;
      if (la == 0) return 0;
      int at = data_position > 0 ? data_position : w;
      if (kind == 4) return bits_differ(bytes_of(value, at), bytes_of(dflt, at), la);
      return std::memcmp(bytes_of(value, at), bytes_of(dflt, at), static_cast<size_t>(la)) != 0;
    }
    case 3: case 10: case 20: case 25: case 53: case 54: case 62: {
      int w = width_of(size);
      int at = data_position > 0 ? data_position : 8;
      uint64_t la = read_length(value, w), lb = read_length(dflt, w);
      const unsigned char *pa = pointer_at(value, at), *pb = pointer_at(dflt, at);
      if (kind == 62) return compare_huge(pa, la, pb, lb, extra != 0) != 0;
      if (la != lb) return 1;
      if (la == 0) return 0;
      if (kind == 3) return bits_differ(pa, pb, la);
      uint64_t unit = kind == 53 ? 2 : (kind == 54 ? 4 : 1);
      return std::memcmp(pa, pb, static_cast<size_t>(la * unit)) != 0;
    }
    default:
      return unknown();
  }
}

}  // namespace
}  // namespace asn1::ber

using namespace asn1::ber;

extern "C" {

int64_t get_int(const void *pointer, int size) {
  if (size < 2) { int8_t v; std::memcpy(&v, pointer, 1); return v; }
  if (size < 4) { int16_t v; std::memcpy(&v, pointer, 2); return v; }
  if (size < 8) { int32_t v; std::memcpy(&v, pointer, 4); return v; }
  int64_t v;
  std::memcpy(&v, pointer, 8);
  return v;
}

int _asn1_cmp_membits(const void *first, const void *second, int64_t bits) {
  if (bits <= 0) return 0;
  return bits_differ(static_cast<const unsigned char *>(first),
                     static_cast<const unsigned char *>(second), static_cast<uint64_t>(bits));
}

int _asn1_cmp_arrbits(const void *first, const void *second, int64_t first_bits,
                      int64_t second_bits) {
  int64_t common = first_bits < second_bits ? first_bits : second_bits;
  if (_asn1_cmp_membits(first, second, common)) return 1;
  const auto *longer = static_cast<const unsigned char *>(first_bits > second_bits ? first : second);
  int64_t longer_bits = first_bits > second_bits ? first_bits : second_bits;
  for (int64_t b = common; b < longer_bits; ++b)
    if (longer[b / 8] & (0x80 >> (b % 8))) return 1;
  return 0;
}

int _asn1_cmp_unbnd_octet_ia(const void *first, const void *second, int width, int unit,
                             int position) {
  uint64_t la = read_length(first, width), lb = read_length(second, width);
  if (la != lb) return 1;
  if (la == 0) return 0;
  const unsigned char *pa = pointer_at(first, position), *pb = pointer_at(second, position);
  if (unit < 0) return bits_differ(pa, pb, la);
  return std::memcmp(pa, pb, static_cast<size_t>(la * static_cast<uint64_t>(unit))) != 0;
}

int _asn1_cmp_link_obj(void *const *first_head, void *const *second_head, size_t size) {
  return _asn1_cmp_link_objid(first_head ? *first_head : nullptr,
                              second_head ? *second_head : nullptr, size);
}

int _asn1_cmp_link_objid(const void *first_head, const void *second_head, size_t size) {
  const void *a = first_head, *b = second_head;
  while (a && b) {
    if (std::memcmp(bytes_of(a, 8), bytes_of(b, 8), size) != 0) return 1;
    a = pointer_at(a, 0);
    b = pointer_at(b, 0);
  }
  return (a || b) ? 1 : 0;
}

int _asn1_cmp_huge_int_ia(const void *first, const void *second, int width, int is_signed,
                          int position) {
  return compare_huge(pointer_at(first, position), read_length(first, width),
                      pointer_at(second, position), read_length(second, width), is_signed != 0);
}

int _asn1_cmp_open_type(Asn1World *world, const OpenType *first, const OpenType *second) {
  uint64_t flags = world->encodingFlags | world->decodingFlags;
  bool compared_values = false;
  if (!(flags & kFlagOpenTypeNoValue) && (first->decoded || second->decoded)) {
    if (!first->decoded || !second->decoded) return 1;
    if (first->pdu == 0 || first->pdu != second->pdu) return 1;
    const XApiEntries *xapi = world->extension ? world->extension->xapi : nullptr;
    if (!xapi || !xapi->compare) return 1;
    if (xapi->compare(world, first->pdu, first->decoded, second->decoded) != 0) return 1;
    compared_values = true;
  }
  if (!compared_values && !(flags & kFlagOpenTypeNoBytes)) {
    if (first->length != second->length) return 1;
    if (first->length &&
        (!first->encoding || !second->encoding ||
         std::memcmp(first->encoding, second->encoding, static_cast<size_t>(first->length)) != 0))
      return 1;
  }
  Asn1WorldExtension *ext = world->extension;
  if (ext && ext->openTypeCompareHook &&
      ext->openTypeCompareHook(world, const_cast<OpenType *>(first),
                               const_cast<OpenType *>(second)) != 0)
    fail(world, ASN1_MSG_OPEN_TYPE_HOOK);
  return 0;
}

int _asn1_not_dflt_ia(Asn1World *world, const void *value, const void *default_value, int size,
                      int data_position, int extra, int kind) {
  int r = rules(world);
  if (r != kRulesDer && r != 1 && r != 2 && r != 9) return 1;
  return compare_by_kind(world, value, default_value, size, data_position, extra, kind);
}

int _asn1_not_dflt(Asn1World *world, const void *value, const void *default_value, int size,
                   int extra, int kind) {
  int r = rules(world);
  if (r != kRulesDer && r != 1 && r != 2) return 1;
  return compare_by_kind(world, value, default_value, size, 0, extra, kind);
}

int _asn1CmpPrimitiveValue(Asn1World *world, const void *first, const void *second, int size,
                           int extra, int kind) {
  if (first == second) return 1;
  if (!first || !second) return 0;
  if (kind == 50 || kind == 22)
    return std::memcmp(first, second, static_cast<size_t>(size)) == 0;
  int32_t saved = world->encodingRules;
  world->encodingRules = 1;  // a rule that compares
  int answer;
  try {
    answer = _asn1_not_dflt(world, first, second, size, extra, kind);
  } catch (...) {
    world->encodingRules = saved;
    throw;
  }
  world->encodingRules = saved;
  return answer == 0;
}

}  // extern "C"
