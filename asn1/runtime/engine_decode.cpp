// Decoding half of the table-driven codec engine: one routine per kind,
// dispatching on the type descriptors that tools/asn1gen generates.
//
// Identifiers are compared in the tag-value form ((class bits << 8) |
// number).  An identifier read ahead (to find out whether an OPTIONAL
// component or a CHOICE alternative is there) is kept in `pending` with the
// world's tagPending flag set, and is consumed by the header reader of the
// component that takes it.
#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "arena.h"
#include "asn1/ber.h"
#include "engine_internal.h"
#include "zrcrypt/oid.h"

namespace asn1::engine {
namespace detail {

DepthGuard::DepthGuard(Asn1World *world) : m_world(world), m_counted(false) {
  Asn1WorldExtension *ext = world->extension;
  if (ext != nullptr && ext->nestingLimit != 0) {
    ext->nestingDepth++;
    m_counted = true;
    if (ext->nestingDepth > ext->nestingLimit) raise(world, ASN1_MSG_NESTING);
  }
}

DepthGuard::~DepthGuard() {
  if (m_counted && m_world->extension != nullptr) m_world->extension->nestingDepth--;
}

}  // namespace detail

namespace {

using detail::raise;

constexpr uint32_t kEocTag = 0;

// Values holding key material that one decoding has read so far.  Should the
// decoding fail, they are wiped before the error path releases their blocks
// (the free routines wipe them on success).
class Secrets {
 public:
  Secrets() : m_exceptions(std::uncaught_exceptions()) {}
  ~Secrets() {
    if (std::uncaught_exceptions() <= m_exceptions) return;
    for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) {
      detail::wipe_partial(*it->first, it->second);
    }
  }
  Secrets(const Secrets &) = delete;
  Secrets &operator=(const Secrets &) = delete;
  void add(const TypeDesc &t, void *field) { m_values.emplace_back(&t, field); }

 private:
  int m_exceptions;
  std::vector<std::pair<const TypeDesc *, void *>> m_values;
};

// `left` counts the octets up to the end of the innermost definite-length
// value being read, which every read stays within; `end` is the end of the
// input around it (the input's own, or an EXPLICIT wrapper's, whose inner
// value is read as if it were the whole input).
struct Cursor {
  const unsigned char *p;
  int64_t left;
  const unsigned char *end;
  uint32_t pending;          // identifier read ahead (valid while world->tagPending)
  const unsigned char *mark; // where that identifier started
  int64_t mark_left;
  Secrets *secrets;
  int32_t depth;             // nesting of SET, SEQUENCE, lists and CHOICE
  int32_t depth_limit;       // 0: no limit
};

Cursor make_cursor(Asn1World *w, const unsigned char *p, int64_t left, uint32_t pending,
                   Secrets *secrets) {
  const Asn1WorldExtension *ext = w->extension;
  Cursor c{p, left, p + left, pending, p, left, secrets, 0, 0};
  if (ext != nullptr) {
    c.depth = ext->nestingDepth;
    c.depth_limit = ext->nestingLimit;
  }
  return c;
}

// One level of structure deeper for the lifetime of the guard (message 188
// past the world's limit).  Counted in the cursor: the world's own count
// stays as the decoding found it.
class Nesting {
 public:
  Nesting(Asn1World *w, Cursor &c) : m_cursor(c) {
    if (++c.depth > c.depth_limit && c.depth_limit != 0) raise(w, ASN1_MSG_NESTING);
  }
  ~Nesting() { m_cursor.depth--; }
  Nesting(const Nesting &) = delete;
  Nesting &operator=(const Nesting &) = delete;

 private:
  Cursor &m_cursor;
};

// Output memory of the running decoding, rounded to 8 (n > 0): the arena's
// own fast path when the value goes into runtime memory.
inline unsigned char *take_block(Asn1World *w, int64_t n) {
  const int64_t rounded = (n + 7) & ~int64_t{7};
  const Asn1WorldExtension *ext = w->extension;
  if (!w->callerBuffer && ext != nullptr && ext->arenaFirstChunk != 0) {
    w->bytesTaken += rounded;
    return static_cast<unsigned char *>(arena::take(w, rounded));
  }
  return static_cast<unsigned char *>(_asn1_dec_getmem_internal(w, n));
}

// A copy of n input octets (n > 0) in output memory.
inline unsigned char *copy_block(Asn1World *w, const unsigned char *from, int64_t n) {
  unsigned char *copy = take_block(w, n);
  std::memcpy(copy, from, static_cast<size_t>(n));
  return copy;
}

// A record or list node, cleared so that a value left half-read by an error
// holds no stray pointers (unless `filled`: the caller writes every octet of
// it, and nothing reads it after an error).
[[gnu::always_inline]] inline void *take_record(Asn1World *w, uint32_t size, bool filled = false) {
  void *record;
  const Asn1WorldExtension *ext = w->extension;
  if (!w->callerBuffer && size != 0 && ext != nullptr && ext->arenaFirstChunk != 0) {
    w->bytesTaken += size;
    record = arena::take(w, size);
  } else {
    record = _asn1_dec_getfixmem(w, size);
  }
  if (record != nullptr && !filled) std::memset(record, 0, size);
  return record;
}

// Does decoding an element of list type t write every octet of its node?
// True for a node that is the link and one field decoding always writes
// whole: a record pointer, or a {length, pointer} pair whose length takes
// all 8 octets before the pointer.  Lists of such elements (attribute
// values, octet strings) are where a value has the most nodes.
bool node_filled(const TypeDesc &t) {
  const Member &el = *t.element;
  if (el.offset != sizeof(void *) || t.node_size != el.offset + detail::member_field_size(el)) return false;
  if (el.tagging.explicit_tag != 0) return false;
  if (el.flags & kPointer) return true;
  const TypeDesc &et = *el.type;
  return et.kind != Kind::kOpenType && detail::pair_width(et.rep) == 8 && et.size == 16;
}

// The input behind the end of the innermost definite-length value.
[[gnu::always_inline]] inline int64_t behind(const Cursor &c) { return c.end - (c.p + c.left); }

// Inside a definite-length value with input behind it, an item that needs
// octets past the value's end runs past the value: inconsistent lengths, at
// once, whatever the item would have been.  Past the input's own end it is
// the end of input, as always.
[[noreturn]] void past_value(Asn1World *w, const Cursor &c, int64_t needed) {
  raise(w, needed <= c.end - c.p ? ASN1_MSG_INCONSISTENT_LENGTHS : ASN1_MSG_END_OF_INPUT);
}

// Runs a reader of the runtime on the cursor.  The reader sees the value's
// end as the end of its input: stopped there with input behind it, it has
// met an item running past the value.
template <typename Read>
auto within_value(Asn1World *w, const Cursor &c, Read &&read) -> decltype(read()) {
  const bool input_behind = behind(c) > 0;
  try {
    return read();
  } catch (const asn1::RaisedError &e) {
    if (input_behind && e.code() == static_cast<int>(asn1ErrMsgs[ASN1_MSG_END_OF_INPUT].code)) {
      raise(w, ASN1_MSG_INCONSISTENT_LENGTHS);
    }
    throw;
  }
}

// The runtime's identifier reader, its input reaching past the value's end
// so that an identifier across that end is told from one past the input.
uint32_t read_tag_slow(Asn1World *w, Cursor &c) {
  const int64_t beyond = behind(c);
  if (beyond == 0) return _asn1_dec_tag(w, &c.p, &c.left);
  if (c.left < 1) raise(w, ASN1_MSG_INCONSISTENT_LENGTHS);
  int64_t whole = c.left + beyond;
  const uint32_t tag = _asn1_dec_tag(w, &c.p, &whole);
  c.left = whole - beyond;
  if (c.left < 0) raise(w, ASN1_MSG_INCONSISTENT_LENGTHS);
  return tag;
}

// The same for a length in more octets than the inline reader takes, or
// one that does not fit: a length running past the value's end but not the
// input's is refused here rather than as the end of input.
int64_t read_length_slow(Asn1World *w, Cursor &c) {
  const int64_t beyond = behind(c);
  if (beyond == 0) return _asn1_dec_length(w, &c.p, &c.left);
  int64_t whole = c.left + beyond;
  const int64_t n = _asn1_dec_length(w, &c.p, &whole);
  c.left = whole - beyond;
  if (c.left < 0 || n > c.left) raise(w, ASN1_MSG_INCONSISTENT_LENGTHS);
  return n;
}

// Reads one identifier: inline for a one-octet identifier, else the runtime.
[[gnu::always_inline]] inline uint32_t read_tag(Asn1World *w, Cursor &c) {
  c.mark = c.p;
  c.mark_left = c.left;
  uint32_t tag;
  if (c.left >= 1 && (c.p[0] & 0x1F) != 0x1F) {
    const unsigned char b = c.p[0];
    tag = (static_cast<uint32_t>(b & 0xC0) << 8) | (b & 0x1F);
    w->lastConstructed = b & 0x20;
    c.p++;
    c.left--;
  } else {
    tag = read_tag_slow(w, c);
  }
  c.pending = tag;
  w->tagPending = 1;
  return tag;
}

// The identifier of the next item, read ahead unless it already was.
[[gnu::always_inline]] inline uint32_t peek_tag(Asn1World *w, Cursor &c) {
  if (w->tagPending) return c.pending;
  return read_tag(w, c);
}

[[gnu::always_inline]] inline int64_t read_length(Asn1World *w, Cursor &c) {
  w->tagPending = 0;
  if (c.left >= 1 && c.p[0] < 0x80) {
    const int64_t n = c.p[0];
    c.p++;
    c.left--;
    // Short-form lengths are not checked against the input when read; one
    // that runs past a definite-length value is refused at once.
    if (n > c.left && behind(c) > 0) past_value(w, c, n);
    return n;
  }
  // One or two length octets, within the input: as the runtime's reader.
  if (c.left >= 3 && (c.p[0] == 0x81 || c.p[0] == 0x82)) {
    const int64_t n = c.p[0] == 0x81 ? c.p[1] : (int64_t{c.p[1]} << 8) | c.p[2];
    const int64_t octets = c.p[0] - 0x7F;
    if (n <= c.left - octets) {
      c.p += octets;
      c.left -= octets;
      return n;
    }
  }
  return read_length_slow(w, c);
}

// Header of an item whose identifier must be `expected`: the length.
[[gnu::always_inline]] inline int64_t take_header(Asn1World *w, Cursor &c, uint32_t expected) {
  const uint32_t found = peek_tag(w, c);
  if (found != expected) {
    raise(w, ASN1_MSG_TAG_MISMATCH, static_cast<long>((expected << 16) | (found & 0xFFFF)));
  }
  return read_length(w, c);
}

// Does the identifier `tag` start a value of component m?
inline bool member_matches(const Member &m, uint32_t tag);

bool type_matches(const TypeDesc &t, uint32_t tag) {
  if (t.kind == Kind::kChoice) {
    for (uint16_t i = 0; i < t.member_count; i++) {
      if (member_matches(t.members[i], tag)) return true;
    }
    return false;
  }
  return t.kind == Kind::kAny || t.kind == Kind::kOpenType;
}

[[gnu::always_inline]] inline bool member_matches(const Member &m, uint32_t tag) {
  if (m.tagging.explicit_tag != 0) return tag == m.tagging.explicit_tag;
  if (m.tagging.tag != 0) return tag == m.tagging.tag;
  return tag != kEocTag && type_matches(*m.type, tag);
}

// End-of-contents octets after an EXPLICIT value whose outer length was
// indefinite.
void explicit_eoc(Asn1World *w, Cursor &c) {
  if (c.left >= 2 && c.p[0] == 0 && c.p[1] == 0) {
    c.p += 2;
    c.left -= 2;
    return;
  }
  if (c.left >= 1 && c.p[0] == 0) raise(w, ASN1_MSG_BAD_EOC);
  raise(w, ASN1_MSG_EXPECTED_EOC);
}

// The rest of an end-of-contents whose identifier (tag value 0) was just read:
// both of its octets must be 00, so a constructed identifier, a long form of 0
// or the indefinite form is no end-of-contents (100).
void eoc_length(Asn1World *w, Cursor &c) {
  const unsigned char *length_octet = c.p;
  if (read_length(w, c) != 0 || c.mark[0] != 0 || *length_octet != 0) {
    raise(w, ASN1_MSG_BAD_EOC);
  }
}

// End of an indefinite-length contents: identifier 0 (118) and length 0 (100).
void contents_eoc(Asn1World *w, Cursor &c) {
  const uint32_t tag = peek_tag(w, c);
  if (tag != kEocTag) raise(w, ASN1_MSG_EXPECTED_EOC);
  eoc_length(w, c);
}

// Size bound handed to a string, octet or bit reader: a SIZE constraint while
// flag 0x800 is clear, else the representation's own limit (negative).
int64_t reader_bound(Asn1World *w, const TypeDesc &t, int64_t representation_limit) {
  if ((t.bound_mode == BoundMode::kConstraint || t.bound_mode == BoundMode::kEncodeAlways) &&
      t.bound > 0 &&
      (w->decodingFlags & ASN1_FLAG_NO_SIZE_CHECKS) == 0) {
    return t.bound;
  }
  if ((t.bound_mode == BoundMode::kAlways || t.bound_mode == BoundMode::kDecodeAlways) &&
      t.bound > 0) {
    return t.bound;
  }
  return -representation_limit;
}

int64_t width_limit(Rep rep) {
  switch (rep) {
    case Rep::kLen16:
    case Rep::kHuge16:
    case Rep::kOid:
      return 0xFFFF;
    case Rep::kLen32:
    case Rep::kHuge32:
    case Rep::kBits:
      return 0xFFFFFFFFll;
    default:
      return 0;
  }
}

// Stores a count into a {length, pointer} pair, refusing one that the field
// cannot hold (message 98) instead of cutting it.
void store_pair(Asn1World *w, void *field, Rep rep, int64_t count, void *pointer) {
  const int width = detail::pair_width(rep);
  detail::set_pair_pointer(field, pointer);  // tracked: released if the checks below fail
  if (width < 8 && (count < 0 || (static_cast<uint64_t>(count) >> (width * 8)) != 0))
    count = _asn1_dec_fit_width(w, count, width * 8);
  detail::set_pair_length(field, width, static_cast<uint64_t>(count));
  detail::set_pair_pointer(field, pointer);
}

// A bound that holds whatever the flags (a SIZE that the record relies on).
void check_always(Asn1World *w, const TypeDesc &t, int64_t count) {
  if ((t.bound_mode == BoundMode::kAlways || t.bound_mode == BoundMode::kDecodeAlways) &&
      t.bound > 0 && count > t.bound &&
      t.rep != Rep::kTextArray && t.rep != Rep::kFixedOctets) {
    raise(w, ASN1_MSG_SIZE_VIOLATED, static_cast<long>(count));
  }
}

// Can the contents of a primitive octet or 8-bit character string of
// `length` octets be taken as they are?  True when the identifier was
// primitive, the octets are there, and no size rule of t or of its field can
// refuse them (character counts of UTF8String are at most the octets); the
// readers take every other case and raise what it calls for.
[[gnu::always_inline]] inline bool primitive_fits(const Asn1World *w, const Cursor &c, const TypeDesc &t, int64_t length) {
  if (w->lastConstructed || length < 0 || length > c.left) return false;
  const int64_t limit = width_limit(t.rep);
  if (limit != 0 && length > limit) return false;
  return t.bound_mode == BoundMode::kNone || t.bound <= 0 || length <= t.bound;
}

// Stores a copy of the next `length` octets into a {length, pointer} pair.
[[gnu::always_inline]] inline void take_primitive(Asn1World *w, Cursor &c, Rep rep, void *field, int64_t length) {
  unsigned char *copy = length > 0 ? copy_block(w, c.p, length) : nullptr;
  c.p += length;
  c.left -= length;
  detail::set_pair_length(field, detail::pair_width(rep), static_cast<uint64_t>(length));
  detail::set_pair_pointer(field, copy);
}

// A time of the one form DER writes: year (2 or 4 digits), month, day,
// hour, minute, second, 'Z'.  False (nothing consumed) for anything else,
// or for a field out of range, which the time readers then refuse.
bool take_plain_time(Asn1World *w, Cursor &c, int year_digits, TimeValue *value) {
  const int64_t n = year_digits + 11;
  if (c.left < n || c.p[n - 1] != 'Z') return false;
  const unsigned char *p = c.p;
  for (int64_t i = 0; i < n - 1; i++) {
    if (p[i] < '0' || p[i] > '9') return false;
  }
  auto two = [](const unsigned char *d) {
    return static_cast<int16_t>((d[0] - '0') * 10 + (d[1] - '0'));
  };
  int16_t year = two(p);
  if (year_digits == 4) year = static_cast<int16_t>(year * 100 + two(p + 2));
  const unsigned char *q = p + year_digits;
  const int16_t month = two(q), day = two(q + 2), hour = two(q + 4), minute = two(q + 6),
                second = two(q + 8);
  if ((w->decodingFlags & ASN1_FLAG_NO_SIZE_CHECKS) == 0 &&
      (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
       second > 59)) {
    return false;
  }
  value->year = year;
  value->month = month;
  value->day = day;
  value->hour = hour;
  value->minute = minute;
  value->second = second;
  value->millisec = 0;
  value->mindiff = 0;
  value->utc = 1;
  c.p += n;
  c.left -= n;
  return true;
}

// The contents of a constructed value of definite length, while they are
// read: every read stays within them, so that an element running past the
// value is refused where it starts, not after it has been read whole.  A
// length past the input (read as it always was: the readers meet the end
// of input) opens no window.
class Window {
 public:
  Window(Cursor &c, int64_t length) : m_cursor(c), m_after(0) {
    if (length < 0 || length > c.left) return;
    m_after = c.left - length;
    c.left = length;
  }
  // Back to the input around the value, once its contents are read.
  void close() { m_cursor.left += m_after; }
  Window(const Window &) = delete;
  Window &operator=(const Window &) = delete;

 private:
  Cursor &m_cursor;
  int64_t m_after;  // input behind the value (0: none, or no window)
};

void decode_value(Asn1World *w, Cursor &c, const TypeDesc &t, const Tagging &tg, void *field,
                  uint8_t member_flags);

void decode_contents(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t,
                     void *field);
void leaf_contents(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t, void *field);
void leaf_within_value(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t, void *field);
void decode_sequence(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t,
                     void *record);
void decode_list(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t, void *record);
void decode_choice(Asn1World *w, Cursor &c, const TypeDesc &t, void *record);
void decode_any(Asn1World *w, Cursor &c, const TypeDesc &t, void *field);

// A definite length was checked against the value around it with the
// header; what the runtime's readers meet past it (the segments of a
// constructed or indefinite-length string) is an item running past that
// value.
[[gnu::always_inline]] inline void decode_leaf(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t,
                                               void *field) {
  if (length >= 0 && !w->lastConstructed) {
    leaf_contents(w, c, length, t, field);
  } else {
    leaf_within_value(w, c, length, t, field);
  }
}

// A component, alternative or element of member m into field, by the route
// the tables give: the common case (held in place, no key material, its own
// identifier and no EXPLICIT wrapper) goes straight to the routine of its
// kind.
[[gnu::always_inline]] inline void decode_member(Asn1World *w, Cursor &c, const Member &m,
                                                 void *field) {
  const TypeDesc &t = *m.type;
  switch (m.route) {
    case Route::kSequence:
      decode_sequence(w, c, take_header(w, c, m.tagging.tag), t, field);
      return;
    case Route::kList:
      decode_list(w, c, take_header(w, c, m.tagging.tag), t, field);
      return;
    case Route::kLeaf:
      decode_leaf(w, c, take_header(w, c, m.tagging.tag), t, field);
      return;
    case Route::kChoice:
      decode_choice(w, c, t, field);
      return;
    case Route::kAny:
      decode_any(w, c, t, field);
      return;
    default:
      decode_value(w, c, t, m.tagging, field, m.flags);
      return;
  }
}

void decode_choice(Asn1World *w, Cursor &c, const TypeDesc &t, void *record) {
  Nesting depth(w, c);
  const uint32_t tag = peek_tag(w, c);
  for (uint16_t i = 0; i < t.member_count; i++) {
    const Member &alt = t.members[i];
    if (!member_matches(alt, tag)) continue;
    const uint16_t selector = static_cast<uint16_t>(i + 1);
    std::memcpy(record, &selector, sizeof selector);
    FrameGuard frame(w, alt.context);
    decode_member(w, c, alt, detail::field_at(record, alt.offset));
    return;
  }
  raise(w, ASN1_MSG_TAG_NOT_RECOGNIZED, static_cast<long>(tag));
}

// An ANY or open type: the complete encoding of the next item.
void decode_any(Asn1World *w, Cursor &c, const TypeDesc &t, void *field) {
  if (t.kind == Kind::kAny) {
    // The common case: an item of definite length whose identifier has been
    // read (here if not yet), copied whole without reading its header again.
    if (!w->tagPending) read_tag(w, c);
    const unsigned char *p = c.p;
    const int64_t left = c.left;
    int64_t length = -1;
    int64_t header = 0;
    if (left >= 1 && p[0] < 0x80) {
      length = p[0];
      header = 1;
    } else if (left >= 2 && p[0] == 0x81) {
      length = p[1];
      header = 2;
    } else if (left >= 3 && p[0] == 0x82) {
      length = (int64_t{p[1]} << 8) | p[2];
      header = 3;
    }
    if (length > left - header && behind(c) > 0) past_value(w, c, header + length);
    if (length >= 0 && length <= left - header) {
      const unsigned char *end = p + header + length;
      const int64_t span = end - c.mark;
      unsigned char *copy = copy_block(w, c.mark, span);
      c.left = left - header - length;
      c.p = end;
      w->tagPending = 0;
      detail::set_pair_length(field, 8, static_cast<uint64_t>(span));
      detail::set_pair_pointer(field, copy);
      return;
    }
  }
  if (w->tagPending) {
    // Its identifier was read ahead: the encoding starts at that identifier.
    c.p = c.mark;
    c.left = c.mark_left;
    w->tagPending = 0;
  }
  if (t.kind == Kind::kOpenType) {
    within_value(w, c, [&] { _asn1_dec_opentype(w, &c.p, &c.left, 1, static_cast<OpenType *>(field)); });
    auto *rec = static_cast<OpenType *>(field);
    rec->pdu = 0;
    rec->decoded = nullptr;
    return;
  }
  unsigned char *octets = nullptr;
  const uint64_t n = within_value(w, c, [&] { return _asn1_dec_uany(w, &c.p, &c.left, 1, &octets); });
  detail::set_pair_length(field, 8, n);
  detail::set_pair_pointer(field, octets);
}

// A value of type t held in field, with the tagging of its place.
void decode_value(Asn1World *w, Cursor &c, const TypeDesc &t, const Tagging &tg, void *field,
                  uint8_t member_flags) {
  if (member_flags & kPointer) {
    void *record = take_record(w, t.size);
    std::memcpy(field, &record, sizeof record);
    field = record;
  }
  if (((member_flags & kSensitive) || (t.flags & kSensitiveType)) && c.secrets != nullptr &&
      field != nullptr) {
    c.secrets->add(t, field);
  }
  if (t.kind == Kind::kPlaceholder) asn1PduNotTranscribed(w, t.pdu);
  int64_t outer = 0;
  int64_t after = 0;  // input left behind a definite EXPLICIT wrapper
  const unsigned char *input_end = c.end;
  if (tg.explicit_tag != 0) {
    outer = take_header(w, c, tg.explicit_tag);
    // The inner value is read within the wrapper's length, so that it can
    // neither reach past it nor leave octets of it unread: a reader that
    // steps over the wrapper by its length must see the same next item.
    // The wrapper's end is the inner value's end of input.
    if (outer >= 0) {
      // Short-form lengths are not checked against the input when read.
      if (outer > c.left) raise(w, ASN1_MSG_END_OF_INPUT);
      after = c.left - outer;
      c.left = outer;
      c.end = c.p + outer;
    }
  }
  if (tg.tag == 0) {
    if (t.kind == Kind::kChoice) {
      decode_choice(w, c, t, field);
    } else {
      decode_any(w, c, t, field);
    }
  } else {
    const int64_t length = take_header(w, c, tg.tag);
    decode_contents(w, c, length, t, field);
  }
  if (tg.explicit_tag == 0) return;
  if (outer < 0) {
    explicit_eoc(w, c);
    return;
  }
  if (c.left != 0 || w->tagPending) raise(w, ASN1_MSG_INCONSISTENT_LENGTHS);
  c.left = after;
  c.end = input_end;
}

// An absent OPTIONAL or DEFAULT component: the default value (a shallow copy,
// never freed: the presence bit stays clear), else a cleared field so that no
// reader meets stale pointers.
void absent_member(const Member &m, unsigned char *field) {
  if ((m.flags & kDefault) && m.default_value != nullptr) {
    std::memcpy(field, m.default_value, detail::member_field_size(m));
  } else {
    std::memset(field, 0, detail::member_field_size(m));
  }
}

void decode_sequence(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t,
                     void *record) {
  Nesting depth(w, c);
  const unsigned char *end = length >= 0 ? c.p + length : nullptr;
  Window window(c, length);
  unsigned mask = 0;
  bool cut_short = false;  // the contents end before a mandatory component
  {
  FrameGuard frame(w, t.context);
  for (uint16_t i = 0; i < t.member_count; i++) {
    const Member &m = t.members[i];
    frame.frame().record = m.context;
    unsigned char *field = detail::field_at(record, m.offset);
    if (!detail::is_optional(m)) {
      if (c.left == 0 && c.p < c.end && !w->tagPending) [[unlikely]] {
        // Its identifier would lie past the contents' end, input behind it.
        cut_short = true;
        break;
      }
    } else {
      bool present = false;
      const bool at_end = end != nullptr && c.p >= end && !w->tagPending;
      if (!at_end) {
        if (m.tagging.tag == 0 && m.tagging.explicit_tag == 0 &&
            (m.type->kind == Kind::kAny || m.type->kind == Kind::kOpenType)) {
          // An untagged ANY is there unless its contents ended.
          present = end != nullptr || peek_tag(w, c) != kEocTag;
        } else {
          present = member_matches(m, peek_tag(w, c));
        }
      }
      if (!present) {
        absent_member(m, field);
        continue;
      }
      if (m.bit >= 0) mask |= detail::bit_value(t, m.bit);
    }
    decode_member(w, c, m, field);
  }
  }  // the frame is unlinked before the end is checked
  if (cut_short) raise(w, ASN1_MSG_INCONSISTENT_LENGTHS);
  detail::write_mask(t, record, mask);
  if (end != nullptr) {
    if (c.p != end || w->tagPending) raise(w, ASN1_MSG_INCONSISTENT_LENGTHS);
  } else {
    contents_eoc(w, c);
  }
  window.close();
  w->tagPending = 0;
}

void decode_set(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t, void *record) {
  Nesting depth(w, c);
  const unsigned char *end = length >= 0 ? c.p + length : nullptr;
  Window window(c, length);
  unsigned mask = 0;
  uint64_t seen = 0;
  for (;;) {
    if (end != nullptr) {
      if (c.p >= end && !w->tagPending) {
        if (c.p > end) raise(w, ASN1_MSG_INCONSISTENT_LENGTHS);
        break;
      }
    }
    const uint32_t tag = peek_tag(w, c);
    if (end == nullptr && tag == kEocTag) {
      eoc_length(w, c);
      break;
    }
    uint16_t i = 0;
    while (i < t.member_count && !member_matches(t.members[i], tag)) i++;
    if (i == t.member_count) raise(w, ASN1_MSG_TAG_NOT_RECOGNIZED, static_cast<long>(tag));
    const Member &m = t.members[i];
    FrameGuard frame(w, m.context);
    if (seen & (1ull << i)) raise(w, ASN1_MSG_FIELD_REPEATED);
    seen |= 1ull << i;
    if (m.bit >= 0) mask |= detail::bit_value(t, m.bit);
    decode_member(w, c, m, detail::field_at(record, m.offset));
  }
  for (uint16_t i = 0; i < t.member_count; i++) {
    if (seen & (1ull << i)) continue;
    const Member &m = t.members[i];
    if (!detail::is_optional(m)) {
      FrameGuard frame(w, m.context);
      raise(w, ASN1_MSG_FIELD_OMITTED);
    }
    absent_member(m, detail::field_at(record, m.offset));
  }
  detail::write_mask(t, record, mask);
  window.close();
  w->tagPending = 0;
}

void decode_list(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t, void *record) {
  Nesting depth(w, c);
  const Member &el = *t.element;
  const unsigned char *end = length >= 0 ? c.p + length : nullptr;
  Window window(c, length);
  void *head = nullptr;
  std::memcpy(record, &head, sizeof head);
  unsigned char *link = static_cast<unsigned char *>(record);  // where the next node goes
  FrameGuard frame(w, el.context, 0);
  const bool fixed_tag = el.tagging.tag != 0 || el.tagging.explicit_tag != 0;
  const uint32_t expected = el.tagging.explicit_tag != 0 ? el.tagging.explicit_tag : el.tagging.tag;
  int64_t count = 0;
  // Nodes left uncleared: only in an arena, whose value holds no key
  // material and is never read after an error (its chunks go whole).
  const bool filled = !w->callerBuffer && w->extension != nullptr && w->extension->arenaFirstChunk != 0 &&
                      node_filled(t);
  w->tagPending = 0;
  for (;;) {
    if (end != nullptr && c.p >= end) {
      if (c.p > end) raise(w, ASN1_MSG_INCONSISTENT_LENGTHS);
      break;
    }
    const uint32_t tag = read_tag(w, c);
    if (end == nullptr && tag == kEocTag) {
      eoc_length(w, c);
      break;
    }
    count++;
    frame.frame().element = count;
    if (t.bound_mode != BoundMode::kNone && t.bound > 0 && count > t.bound &&
        (t.bound_mode == BoundMode::kAlways || t.bound_mode == BoundMode::kDecodeAlways ||
         (w->decodingFlags & ASN1_FLAG_NO_SIZE_CHECKS) == 0)) {
      raise(w, ASN1_MSG_LIST_SIZE_VIOLATED, static_cast<long>(count));
    }
    if (fixed_tag && tag != expected) {
      raise(w, ASN1_MSG_TAG_MISMATCH, static_cast<long>((expected << 16) | (tag & 0xFFFF)));
    }
    if (!fixed_tag && !member_matches(el, tag)) {
      raise(w, ASN1_MSG_TAG_NOT_RECOGNIZED, static_cast<long>(tag));
    }
    auto *node = static_cast<unsigned char *>(take_record(w, t.node_size, filled));
    void *none = nullptr;
    std::memcpy(node, &none, sizeof none);
    std::memcpy(link, &node, sizeof node);
    link = node;
    decode_member(w, c, el, node + el.offset);
  }
  window.close();
  w->tagPending = 0;
}

// The contents of a value of a primitive kind.
void leaf_contents(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t, void *field) {
  switch (t.kind) {
    case Kind::kBoolean:
      *static_cast<unsigned char *>(field) = _asn1_dec_bool(w, &c.p, &c.left, length);
      return;
    case Kind::kNull:
      if (length != 0) raise(w, ASN1_MSG_MISENCODED);
      *static_cast<unsigned char *>(field) = 0;
      return;
    case Kind::kInteger:
      switch (t.rep) {
        case Rep::kInt16U: {
          uint16_t v;
          if (length == 1) {
            v = static_cast<uint16_t>(_asn1_get_byte(w, &c.p, &c.left));
          } else {
            v = _asn1_dec_usint(w, &c.p, &c.left, length);
          }
          std::memcpy(field, &v, sizeof v);
          return;
        }
        case Rep::kInt32: {
          const int32_t v = _asn1_dec_iint(w, &c.p, &c.left, length);
          std::memcpy(field, &v, sizeof v);
          return;
        }
        case Rep::kInt32U: {
          const uint32_t v = _asn1_dec_uiint(w, &c.p, &c.left, length);
          std::memcpy(field, &v, sizeof v);
          return;
        }
        case Rep::kInt64: {
          const int64_t v = _asn1_dec_lint(w, &c.p, &c.left, length);
          std::memcpy(field, &v, sizeof v);
          return;
        }
        default: {
          unsigned char *octets = nullptr;
          const int64_t n = _asn1_dec_hint_ia(w, &c.p, &c.left, length, &octets);
          store_pair(w, field, t.rep, n, octets);
          return;
        }
      }
    case Kind::kBitString: {
      // Primitive, not empty, no size rule that could refuse it: the octets
      // after the unused-bits count are taken as they are.
      if (!w->lastConstructed && length >= 2 && length <= c.left && c.p[0] <= 7) {
        const int64_t count = 8 * (length - 1) - c.p[0];
        if (count <= 0xFFFFFFFFll &&
            (t.bound_mode == BoundMode::kNone || t.bound <= 0 || count <= t.bound)) {
          unsigned char *copy = copy_block(w, c.p + 1, length - 1);
          c.p += length;
          c.left -= length;
          detail::set_pair_length(field, 4, static_cast<uint64_t>(count));
          detail::set_pair_pointer(field, copy);
          return;
        }
      }
      unsigned char *bits = nullptr;
      const int64_t n =
          _asn1_dec_ubit_ia(w, &c.p, &c.left, length, &bits, reader_bound(w, t, 0xFFFFFFFFll),
                            (t.flags & kNamedBits) ? ASN1_NAMED_BITS : 0);
      store_pair(w, field, Rep::kBits, n, bits);
      check_always(w, t, n);
      return;
    }
    case Kind::kOctetString: {
      if (t.rep == Rep::kFixedOctets) {
        const int64_t n = _asn1_dec_voct_ia(w, &c.p, &c.left, length,
                                            static_cast<unsigned char *>(field) + 2, t.bound);
        const uint16_t len16 = static_cast<uint16_t>(n);
        std::memcpy(field, &len16, sizeof len16);
        return;
      }
      if (primitive_fits(w, c, t, length)) {
        take_primitive(w, c, t.rep, field, length);
        return;
      }
      unsigned char *octets = nullptr;
      const int64_t n = _asn1_dec_uoct_ia(w, &c.p, &c.left, length, &octets,
                                          reader_bound(w, t, width_limit(t.rep)));
      store_pair(w, field, t.rep, n, octets);
      check_always(w, t, n);
      return;
    }
    case Kind::kObjectId: {
      if (length > 0 && length <= 225 && length <= c.left &&
          // No sub-identifier begins with 0x80 and the last one is
          // finished; anything else goes through the reader, which names
          // the fault.
          crypto::oid::contents_fault(c.p, static_cast<size_t>(length)) == crypto::oid::Fault::kNone) {
        unsigned char *copy = copy_block(w, c.p, length);
        c.p += length;
        c.left -= length;
        detail::set_pair_length(field, 2, static_cast<uint64_t>(length));
        detail::set_pair_pointer(field, copy);
        return;
      }
      unsigned char *octets = nullptr;
      const int64_t n = (t.flags & kRelativeOid)
                            ? _asn1_dec_ereloid_ia(w, &c.p, &c.left, length, &octets, -1)
                            : _asn1_dec_eobjid_ia(w, &c.p, &c.left, length, &octets, -1);
      store_pair(w, field, Rep::kOid, n, octets);
      return;
    }
    case Kind::kString: {
      if (t.rep == Rep::kTextArray) {
        _asn1_dec_nstr(w, &c.p, &c.left, length, static_cast<char *>(field), t.bound);
        return;
      }
      if (t.rep == Rep::kTextPtr) {
        char *text = nullptr;
        _asn1_dec_nstr_ptr(w, &c.p, &c.left, length, &text, reader_bound(w, t, 0));
        std::memcpy(field, &text, sizeof text);
        return;
      }
      if ((t.string_kind == StringKind::kOctets8 || t.string_kind == StringKind::kUtf8) &&
          primitive_fits(w, c, t, length)) {
        take_primitive(w, c, t.rep, field, length);
        return;
      }
      const int64_t bound = reader_bound(w, t, width_limit(t.rep));
      int64_t n;
      void *pointer = nullptr;
      switch (t.string_kind) {
        case StringKind::kBmp: {
          uint16_t *units = nullptr;
          n = _asn1_dec_bmpstr_ia(w, &c.p, &c.left, length, &units, bound);
          pointer = units;
          break;
        }
        case StringKind::kUniversal: {
          uint32_t *units = nullptr;
          n = _asn1_dec_unistr_ia(w, &c.p, &c.left, length, &units, bound);
          pointer = units;
          break;
        }
        case StringKind::kUtf8: {
          unsigned char *octets = nullptr;
          n = _asn1_dec_utf8unbound_ia(w, &c.p, &c.left, length, &octets, bound);
          pointer = octets;
          break;
        }
        default: {
          unsigned char *octets = nullptr;
          n = _asn1_dec_ustr_ia(w, &c.p, &c.left, length, &octets, bound);
          pointer = octets;
          break;
        }
      }
      store_pair(w, field, t.rep, n, pointer);
      check_always(w, t, n);
      return;
    }
    case Kind::kUtcTime:
      if (length == 13 && take_plain_time(w, c, 2, static_cast<TimeValue *>(field))) return;
      _asn1_dec_utime(w, &c.p, &c.left, length, static_cast<TimeValue *>(field));
      return;
    case Kind::kGeneralizedTime:
      if (length == 15 && take_plain_time(w, c, 4, static_cast<TimeValue *>(field))) return;
      _asn1_dec_gtime(w, &c.p, &c.left, length, static_cast<TimeValue *>(field));
      return;
    default:
      decode_contents(w, c, length, t, field);
      return;
  }
}

[[gnu::noinline]] void leaf_within_value(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t,
                                         void *field) {
  within_value(w, c, [&] { leaf_contents(w, c, length, t, field); });
}

void decode_contents(Asn1World *w, Cursor &c, int64_t length, const TypeDesc &t,
                     void *field) {
  switch (t.kind) {
    case Kind::kSequence:
      decode_sequence(w, c, length, t, field);
      return;
    case Kind::kSet:
      decode_set(w, c, length, t, field);
      return;
    case Kind::kSequenceOf:
    case Kind::kSetOf:
      decode_list(w, c, length, t, field);
      return;
    case Kind::kChoice:
      // A CHOICE under an IMPLICIT tag does not exist; reached only through
      // an EXPLICIT wrapper, which decode_value handles.
      decode_choice(w, c, t, field);
      return;
    case Kind::kAny:
    case Kind::kOpenType:
      decode_any(w, c, t, field);
      return;
    case Kind::kPlaceholder:
      asn1PduNotTranscribed(w, t.pdu);
    default:
      decode_leaf(w, c, length, t, field);
      return;
  }
}

}  // namespace

namespace {

bool scan_secrets(const TypeDesc &t, std::vector<const TypeDesc *> &seen) {
  if (t.flags & kSensitiveType) return true;
  if (std::find(seen.begin(), seen.end(), &t) != seen.end()) return false;
  seen.push_back(&t);
  auto member_holds = [&](const Member &m) {
    return (m.flags & kSensitive) != 0 || (m.type != nullptr && scan_secrets(*m.type, seen));
  };
  for (uint16_t i = 0; i < t.member_count; i++) {
    if (member_holds(t.members[i])) return true;
  }
  return t.element != nullptr && member_holds(*t.element);
}

}  // namespace

bool detail::holds_secrets(const TypeDesc &t) {
  // The type asked last (one type asked over and over is the common case),
  // without the lock; plain values, usable to the end of the thread.
  thread_local const TypeDesc *last = nullptr;
  thread_local bool last_holds = false;
  if (&t == last) return last_holds;
  // The answers so far, one table for every thread, never destroyed: a value
  // may be decoded or released when a thread or the process ends, after this
  // library's objects of thread or static storage duration have gone.
  struct Known {
    std::mutex mutex;
    std::unordered_map<const TypeDesc *, bool> holds;
  };
  static Known *const known = new Known;
  bool holds;
  {
    std::lock_guard<std::mutex> lock(known->mutex);
    auto it = known->holds.find(&t);
    if (it != known->holds.end()) {
      holds = it->second;
    } else {
      std::vector<const TypeDesc *> seen;
      holds = scan_secrets(t, seen);
      known->holds.emplace(&t, holds);
    }
  }
  last = &t;
  last_holds = holds;
  return holds;
}

void *decode_pdu(Asn1World *world, const TypeDesc &type) {
  if (arena::collecting(world) && detail::holds_secrets(type)) arena::decline(world);
  Secrets secrets;
  Cursor c = make_cursor(world, world->inputCursor, world->inputLeft, 0, &secrets);
  FrameGuard frame(world, type.context);
  if (world->pduNumber == 0) {
    world->pduNumber = type.pdu;
    world->pduContext = type.context;
  }
  if (type.kind == Kind::kPlaceholder) asn1PduNotTranscribed(world, type.pdu);
  void *record = take_record(world, type.size);
  world->tagPending = 0;
  decode_value(world, c, type, type.tagging, record, 0);
  world->inputCursor = c.p;
  world->inputLeft = c.left;
  return record;
}

void decode_inner(Asn1World *world, const unsigned char **cursor, int64_t *left,
                  int64_t length, uint32_t tag, void *record, const TypeDesc &type) {
  // The record is filled here: cleared first, so that an error leaves no
  // stray pointers in it for the wipe of key material.
  if (record != nullptr && type.size != 0) std::memset(record, 0, type.size);
  Secrets secrets;
  Cursor c = make_cursor(world, *cursor, *left, tag, &secrets);
  if (type.flags & kSensitiveType) secrets.add(type, record);
  if (type.kind == Kind::kChoice) {
    decode_choice(world, c, type, record);
  } else if (type.kind == Kind::kAny || type.kind == Kind::kOpenType) {
    decode_any(world, c, type, record);
  } else {
    decode_contents(world, c, length, type, record);
  }
  *cursor = c.p;
  *left = c.left;
}

}  // namespace asn1::engine
