// Encoding half of the table-driven codec engine (DER, written backwards:
// components from the last to the first, each header after its contents).
#include <cstring>
#include <vector>

#include "asn1/ber.h"
#include "asn1/values.h"
#include "engine_internal.h"

namespace asn1::engine {
namespace {

using detail::raise;

struct Out {
  unsigned char **cursor;
  int64_t *free_octets;
};

// Identifier octet of a tag value, with or without the constructed bit.
uint32_t identifier(uint32_t tag, bool constructed) {
  return ((tag >> 8) & 0xC0) | (tag & 0x1F) | (constructed ? 0x20 : 0);
}

int64_t header(Asn1World *w, Out &o, int64_t length, uint32_t tag, bool constructed) {
  return _asn1_encd_tag_length(w, o.cursor, o.free_octets, length, identifier(tag, constructed));
}

int64_t encode_value(Asn1World *w, Out &o, const TypeDesc &t, const Tagging &tg,
                     const void *field, bool by_pointer);

int64_t encode_contents(Asn1World *w, Out &o, const TypeDesc &t, const void *field);

int64_t encode_choice(Asn1World *w, Out &o, const TypeDesc &t, const void *record) {
  uint16_t selector;
  std::memcpy(&selector, record, sizeof selector);
  if (selector == 0 || selector > t.member_count) {
    raise(w, ASN1_MSG_CHOICE_SELECTOR, selector);
  }
  const Member &alt = t.members[selector - 1];
  FrameGuard frame(w, alt.context);
  return encode_value(w, o, *alt.type, alt.tagging, detail::field_at(record, alt.offset),
                      (alt.flags & kPointer) != 0);
}

int64_t encode_any(Asn1World *w, Out &o, const TypeDesc &t, const void *field) {
  if (t.kind == Kind::kOpenType) {
    const auto *rec = static_cast<const OpenType *>(field);
    if (rec->length == 0 || rec->encoding == nullptr) raise(w, ASN1_MSG_EMPTY_OPEN_TYPE);
    return _asn1_encd_opentype(w, o.cursor, o.free_octets, rec);
  }
  const uint64_t n = detail::pair_length(field, 8);
  return _asn1_encd_uany(w, o.cursor, o.free_octets,
                         static_cast<const unsigned char *>(detail::pair_pointer(field)), n);
}

// A value with its own identifier (after IMPLICIT tagging) and header.
int64_t encode_tagged(Asn1World *w, Out &o, const TypeDesc &t, const Tagging &tg,
                      const void *field) {
  const uint32_t id = identifier(tg.tag, tg.constructed);
  switch (t.kind) {
    case Kind::kBoolean:
      return _asn1_encd_bool_tl(w, o.cursor, o.free_octets, id,
                                *static_cast<const unsigned char *>(field));
    case Kind::kInteger:
      switch (t.rep) {
        case Rep::kInt16U: {
          uint16_t v;
          std::memcpy(&v, field, sizeof v);
          return _asn1_encd_uint_tl(w, o.cursor, o.free_octets, v, id);
        }
        case Rep::kInt32U: {
          uint32_t v;
          std::memcpy(&v, field, sizeof v);
          return _asn1_encd_uint_tl(w, o.cursor, o.free_octets, v, id);
        }
        case Rep::kInt32: {
          int32_t v;
          std::memcpy(&v, field, sizeof v);
          return _asn1_encd_int_tl(w, o.cursor, o.free_octets, v, id);
        }
        case Rep::kInt64: {
          int64_t v;
          std::memcpy(&v, field, sizeof v);
          return _asn1_encd_int_tl(w, o.cursor, o.free_octets, v, id);
        }
        default:
          break;
      }
      break;
    default:
      break;
  }
  int64_t n = encode_contents(w, o, t, field);
  bool constructed = tg.constructed;
  if (n < 0) {
    // A segmented (constructed) form: only outside DER.
    n = -n;
    constructed = true;
  }
  return n + header(w, o, n, tg.tag, constructed);
}

int64_t encode_value(Asn1World *w, Out &o, const TypeDesc &t, const Tagging &tg,
                     const void *field, bool by_pointer) {
  if (by_pointer) {
    const void *record;
    std::memcpy(&record, field, sizeof record);
    if (record == nullptr) raise(w, ASN1_MSG_NULL_INPUT);
    field = record;
  }
  if (t.kind == Kind::kPlaceholder) asn1PduNotTranscribed(w, t.pdu);
  int64_t n;
  if (tg.tag == 0) {
    n = t.kind == Kind::kChoice ? encode_choice(w, o, t, field) : encode_any(w, o, t, field);
  } else {
    n = encode_tagged(w, o, t, tg, field);
  }
  if (tg.explicit_tag != 0) n += header(w, o, n, tg.explicit_tag, true);
  return n;
}

// Does a present DEFAULT component hold its default value (and may be left
// out)?  Only DER leaves defaults out.
bool equals_default(Asn1World *w, const Member &m, const void *field) {
  if (m.default_value == nullptr) return false;
  const TypeDesc &t = *m.type;
  switch (t.kind) {
    case Kind::kBoolean:
      return _asn1_not_dflt_ia(w, field, m.default_value, 1, 0, -1, 8) == 0;
    case Kind::kInteger:
      if (detail::pair_width(t.rep) == 0) {
        return _asn1_not_dflt_ia(w, field, m.default_value, static_cast<int>(t.size), 0, -1,
                                 0) == 0;
      }
      break;
    default:
      break;
  }
  if (w->encodingRules != ASN1_RULES_DER) return false;
  return not_default(w, t, field, m.default_value) == 0;
}

int64_t encode_sequence(Asn1World *w, Out &o, const TypeDesc &t, const void *record) {
  FrameGuard frame(w, t.context);
  int64_t total = 0;
  for (int i = t.member_count - 1; i >= 0; i--) {
    const Member &m = t.members[i];
    frame.frame().record = m.context;
    const unsigned char *field = detail::field_at(record, m.offset);
    if (!detail::member_present(t, m, record)) continue;
    if ((m.flags & kDefault) && equals_default(w, m, field)) continue;
    total += encode_value(w, o, *m.type, m.tagging, field, (m.flags & kPointer) != 0);
  }
  return total;
}

int64_t encode_list(Asn1World *w, Out &o, const TypeDesc &t, const void *record) {
  const Member &el = *t.element;
  // The element stack: nodes are visited from the head and written last first.
  std::vector<const unsigned char *> nodes;
  const unsigned char *node;
  std::memcpy(&node, record, sizeof node);
  FrameGuard frame(w, el.context, 0);
  while (node != nullptr) {
    nodes.push_back(node);
    frame.frame().element = static_cast<int64_t>(nodes.size());
    if (t.bound_mode != BoundMode::kNone && t.bound > 0 &&
        static_cast<int64_t>(nodes.size()) > t.bound) {
      raise(w, ASN1_MSG_SIZE_EXCEEDED, static_cast<long>(nodes.size()));
    }
    std::memcpy(&node, node, sizeof node);
  }
  const int64_t count = static_cast<int64_t>(nodes.size());
  const bool sorted = t.kind == Kind::kSetOf && count >= 2;
  if (sorted) _asn1_beginBlock(w, count, o.cursor, o.free_octets);
  int64_t total = 0;
  for (int64_t i = count - 1; i >= 0; i--) {
    frame.frame().element = i + 1;
    if (sorted) _asn1_nextItem(w, o.free_octets);
    total += encode_value(w, o, *el.type, el.tagging, nodes[static_cast<size_t>(i)] + el.offset,
                          (el.flags & kPointer) != 0);
  }
  if (sorted) _asn1_endBlock(w, o.cursor, o.free_octets, 0);
  return total;
}

// Size bound handed to a string writer: only arrays carry one (their bound
// protects the array); SIZE constraints are not checked by the encoders.
int64_t writer_bound(const TypeDesc &t) {
  return t.bound_mode == BoundMode::kAlways ? t.bound : 0;
}

const unsigned char *pair_data(Asn1World *w, const void *field, uint64_t count) {
  const void *p = detail::pair_pointer(field);
  if (p == nullptr && count != 0) raise(w, ASN1_MSG_NULL_INPUT);
  return static_cast<const unsigned char *>(p);
}

int64_t encode_contents(Asn1World *w, Out &o, const TypeDesc &t, const void *field) {
  switch (t.kind) {
    case Kind::kNull:
      return 0;
    case Kind::kInteger: {
      const int width = detail::pair_width(t.rep);
      const uint64_t n = detail::pair_length(field, width);
      return _asn1_encd_huge_int_ia(w, o.cursor, o.free_octets, pair_data(w, field, n),
                                    static_cast<int64_t>(n));
    }
    case Kind::kBitString: {
      const uint64_t n = detail::pair_length(field, 4);
      return _asn1_encd_dubit_ia(w, o.cursor, o.free_octets, pair_data(w, field, n),
                                 static_cast<int64_t>(n), writer_bound(t),
                                 (t.flags & kNamedBits) ? ASN1_NAMED_BITS : 0);
    }
    case Kind::kOctetString: {
      if (t.rep == Rep::kFixedOctets) {
        uint16_t n;
        std::memcpy(&n, field, sizeof n);
        return _asn1_encd_voct_ia(w, o.cursor, o.free_octets,
                                  static_cast<const unsigned char *>(field) + 2, n, t.bound);
      }
      const uint64_t n = detail::pair_length(field, detail::pair_width(t.rep));
      return _asn1_encd_uoct_ia(w, o.cursor, o.free_octets, pair_data(w, field, n),
                                static_cast<int64_t>(n), writer_bound(t));
    }
    case Kind::kObjectId: {
      const uint64_t n = detail::pair_length(field, 2);
      if (t.flags & kRelativeOid) {
        return _asn1_encd_ereloid_ia(w, o.cursor, o.free_octets, pair_data(w, field, n),
                                     static_cast<int64_t>(n), -1);
      }
      return _asn1_encd_eobjid_ia(w, o.cursor, o.free_octets, pair_data(w, field, n),
                                  static_cast<int64_t>(n), -1);
    }
    case Kind::kString: {
      if (t.rep == Rep::kTextArray) {
        return _asn1_encd_nstr(w, o.cursor, o.free_octets, static_cast<const char *>(field),
                               t.bound);
      }
      if (t.rep == Rep::kTextPtr) {
        const char *text;
        std::memcpy(&text, field, sizeof text);
        if (text == nullptr) raise(w, ASN1_MSG_NULL_INPUT);
        return _asn1_encd_nstr(w, o.cursor, o.free_octets, text, 0);
      }
      const uint64_t n = detail::pair_length(field, detail::pair_width(t.rep));
      const void *data = pair_data(w, field, n);
      // A bound the encoder holds whatever the flags: the characters are
      // counted in units (octets for the 8-bit kinds).
      if (t.bound_mode == BoundMode::kEncodeAlways && t.bound > 0 &&
          n > static_cast<uint64_t>(t.bound)) {
        raise(w, ASN1_MSG_SIZE_VIOLATED, static_cast<long>(n));
      }
      switch (t.string_kind) {
        case StringKind::kBmp:
          return _asn1_encd_bmpstr_ia(w, o.cursor, o.free_octets,
                                      static_cast<const uint16_t *>(data),
                                      static_cast<int64_t>(n), 0);
        case StringKind::kUniversal:
          return _asn1_encd_unistr_ia(w, o.cursor, o.free_octets,
                                      static_cast<const uint32_t *>(data),
                                      static_cast<int64_t>(n), 0);
        case StringKind::kUtf8:
          return _asn1_encd_utf8unbound_ia(w, o.cursor, o.free_octets,
                                           static_cast<const unsigned char *>(data),
                                           static_cast<int64_t>(n), 0);
        default:
          return _asn1_encd_ustr_ia(w, o.cursor, o.free_octets,
                                    static_cast<const unsigned char *>(data),
                                    static_cast<int64_t>(n), 0);
      }
    }
    case Kind::kUtcTime:
      return _asn1_encd_utime(w, o.cursor, o.free_octets, static_cast<const TimeValue *>(field));
    case Kind::kGeneralizedTime:
      return _asn1_encd_gtime(w, o.cursor, o.free_octets, static_cast<const TimeValue *>(field));
    case Kind::kSequence:
    case Kind::kSet:
      return encode_sequence(w, o, t, field);
    case Kind::kSequenceOf:
    case Kind::kSetOf:
      return encode_list(w, o, t, field);
    case Kind::kChoice:
      return encode_choice(w, o, t, field);
    case Kind::kAny:
    case Kind::kOpenType:
      return encode_any(w, o, t, field);
    case Kind::kBoolean:
      break;
    case Kind::kPlaceholder:
      asn1PduNotTranscribed(w, t.pdu);
  }
  raise(w, ASN1_MSG_DER_UNSUPPORTED_TYPE);
}

}  // namespace

void encode_pdu(Asn1World *world, const TypeDesc &type, const void *value,
                unsigned char **output, int64_t *output_length, uint32_t flags) {
  unsigned char *start = nullptr;
  int64_t size = 0;
  if (world->callerBuffer) {
    start = *output;
    size = *output_length;
  } else {
    *output = nullptr;
    *output_length = 0;
  }
  unsigned char *cursor = start != nullptr ? start + size : nullptr;
  int64_t free_octets = size;
  Out o{&cursor, &free_octets};
  FrameGuard frame(world, type.context);
  if (world->pduNumber == 0) {
    world->pduNumber = type.pdu;
    world->pduContext = type.context;
  }
  if (type.kind == Kind::kPlaceholder) asn1PduNotTranscribed(world, type.pdu);
  if (value == nullptr) raise(world, ASN1_MSG_NULL_INPUT);
  const int64_t n = encode_value(world, o, type, type.tagging, value, false);
  if (world->callerBuffer) {
    if (flags & ASN1_FLAG_COUNT_ONLY) {
      // Only counted: nothing was written into the area, so nothing is moved
      // and no address in or past it is handed out; the count is the length.
      *output = nullptr;
    } else if (flags & ASN1_FLAG_FRONT_OF_AREA) {
      if (n > 0) std::memmove(start, cursor, static_cast<size_t>(n));
    } else {
      *output = cursor;
    }
    *output_length = n;
  } else {
    _asn1_set_outmem_d(world, free_octets, output_length, output);
  }
}

int64_t encode_inner(Asn1World *world, unsigned char **cursor, int64_t *free_octets,
                     const void *value, const TypeDesc &type) {
  Out o{cursor, free_octets};
  if (type.kind == Kind::kPlaceholder) asn1PduNotTranscribed(world, type.pdu);
  return encode_contents(world, o, type, value);
}

}  // namespace asn1::engine
