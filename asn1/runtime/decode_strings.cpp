// BER/DER reading primitives for strings: primitive and constructed
// (segmented) character, octet, BMP, Universal, UTF-8 and bit strings.
#include <cstring>
#include <vector>

#include "asn1/ber.h"
#include "decode_support.h"

namespace asn1::ber {
namespace {

struct Fragment {
  const unsigned char *data;
  int64_t length;
};

// The segments of one string value, in order.  Eight fit without an
// allocation; more move to the heap.
class FragmentList {
 public:
  void add(const unsigned char *data, int64_t length) {
    if (m_count < kInline) {
      m_inline[m_count] = {data, length};
    } else {
      if (m_count == kInline) m_more.assign(m_inline, m_inline + kInline);
      m_more.push_back({data, length});
    }
    ++m_count;
    m_total += length;
  }
  int64_t total() const { return m_total; }
  const Fragment &operator[](int64_t i) const {
    return m_count <= kInline ? m_inline[i] : m_more[static_cast<size_t>(i)];
  }
  int64_t count() const { return m_count; }
  // Copies all fragments to `out` (total() octets).
  void join(unsigned char *out) const {
    for (int64_t i = 0; i < m_count; ++i) {
      const Fragment &f = (*this)[i];
      std::memcpy(out, f.data, static_cast<size_t>(f.length));
      out += f.length;
    }
  }
  int last_unused = 0;      // BIT STRING: unused bits of the last segment
  bool seen_bit_segment = false;

 private:
  static constexpr int kInline = 8;
  Fragment m_inline[kInline];
  std::vector<Fragment> m_more;
  int64_t m_count = 0;
  int64_t m_total = 0;
};

// Walks the segments of a constructed string.  Positions are offsets into
// `base`, of which `avail` octets are input; `end` < 0 means "until the
// end-of-contents octets".  seg_tag is 4 (strings) or 3 (BIT STRING).
void walk_segments(Asn1World *world, const unsigned char *base, int64_t avail, int64_t *pos,
                   int64_t end, uint32_t seg_tag, FragmentList &list, int depth) {
  if (depth > string_nesting_limit(world)) fail(world, kMsgStringNesting);
  auto next = [&]() -> int {
    if (*pos >= avail) fail(world, kMsgEndOfInput);
    return base[(*pos)++];
  };
  while (end < 0 || *pos < end) {
    if (*pos >= avail) fail(world, kMsgEndOfInput);
    int id = next();
    uint32_t number = id & 0x1F;
    if (number == 0x1F) {
      number = 0;
      int octet;
      do {
        if (number > 127) fail(world, kMsgTagTooLong, number);
        octet = next();
        number = (number << 7) | static_cast<uint32_t>(octet & 0x7F);
      } while (octet & 0x80);
    }
    int first = next();
    if (end < 0 && id == 0x00 && first == 0x00) return;  // end of this segment list
    uint32_t tag = (static_cast<uint32_t>(id & 0xC0) << 8) | number;
    if (tag != seg_tag) fail(world, kMsgTagMismatch, tag);
    bool constructed = (id & 0x20) != 0;
    if (first == 0x80) {
      if (!constructed) fail(world, kMsgPrimitiveIndefinite);
      walk_segments(world, base, avail, pos, -1, seg_tag, list, depth + 1);
      continue;
    }
    int64_t length = first;
    if (first > 0x80) {
      int n = first & 0x7F;
      uint64_t value = 0;
      for (int i = 0; i < n; ++i) {
        int octet = next();
        if (value > (static_cast<uint64_t>(INT64_MAX) >> 8)) fail(world, kMsgLengthTooLong, n);
        value = (value << 8) | static_cast<uint64_t>(octet);
      }
      length = static_cast<int64_t>(value);
    }
    if (constructed) {
      // An end beyond the input behaves as "no end": the walk meets the
      // end of input first.
      int64_t inner_end = length > avail - *pos ? avail + 1 : *pos + length;
      walk_segments(world, base, avail, pos, inner_end, seg_tag, list, depth + 1);
      continue;
    }
    if (length == 0) continue;
    if (length > avail - *pos) fail(world, kMsgEndOfInput);
    const unsigned char *data = base + *pos;
    *pos += length;
    if (seg_tag == 3) {
      // Only the last segment may leave bits unused.
      if (list.seen_bit_segment && list.last_unused != 0) fail(world, kMsgFirstOctetNotZero);
      list.seen_bit_segment = true;
      list.last_unused = data[0];
      if (length > 1) list.add(data + 1, length - 1);
    } else {
      list.add(data, length);
    }
  }
  if (end >= 0 && *pos > end) fail(world, kMsgInconsistentLengths);
}

// Collects the contents of a string value: the primitive contents (after
// check_primitive has seen the length), or the joined segments.
void collect(Asn1World *world, const unsigned char **cursor, int64_t *left, int64_t length,
             uint32_t seg_tag, FragmentList &list) {
  int64_t pos = 0;
  int64_t avail = *left;
  int64_t end = length < 0 ? -1 : (length > avail ? avail + 1 : length);
  walk_segments(world, *cursor, avail, &pos, end, seg_tag, list, 1);
  *cursor += pos;
  *left -= pos;
}

const unsigned char *take_primitive(Asn1World *world, const unsigned char **cursor,
                                    int64_t *left, int64_t length) {
  if (length > *left) fail(world, kMsgEndOfInput);
  const unsigned char *p = *cursor;
  *cursor += length;
  *left -= length;
  return p;
}

// Gathers a character or octet string of either form into `list`.  For the
// primitive form `bound_check` runs on the length before the contents are
// consumed; for the constructed form after the walk.
template <typename Check>
void gather(Asn1World *world, const unsigned char **cursor, int64_t *left, int64_t length,
            FragmentList &list, Check bound_check) {
  if (last_constructed(world)) {
    collect(world, cursor, left, length, 4, list);
    bound_check(list.total());
    return;
  }
  if (length < 0) fail(world, kMsgPrimitiveIndefinite);
  bound_check(length);
  const unsigned char *p = take_primitive(world, cursor, left, length);
  if (length > 0) list.add(p, length);
}

unsigned char *joined_copy(Asn1World *world, const FragmentList &list, int64_t extra) {
  int64_t size = list.total() + extra;
  if (size == 0) return nullptr;
  unsigned char *out = output_memory(world, size);
  list.join(out);
  return out;
}

// A text held NUL-terminated cannot carry a 0x00 octet: every C string
// reader would see a shorter, different text (a name "evil\0good" would read
// as "evil").  Such contents are refused, naming the field through the
// context frames; the counted representations keep any octet.
void refuse_inner_nul(Asn1World *world, const unsigned char *text, int64_t length) {
  if (length > 0 && std::memchr(text, 0, static_cast<size_t>(length)) != nullptr)
    fail(world, kMsgAlphabetViolated, 0);
}

bool size_checks_on(const Asn1World *world) {
  return (decoding_flags(world) & kFlagNoSizeChecks) == 0;
}

// Bound rule of the {length, pointer} readers: positive = SIZE (79, switched
// off by 0x800), negative = the field's own limit (98, always).
void check_unbounded(Asn1World *world, int64_t length, int64_t bound) {
  if (bound > 0 && length > bound && size_checks_on(world)) fail(world, kMsgSizeExceeded, length);
  if (bound < 0 && length > -bound) fail(world, kMsgLengthTooLong, length);
}

int64_t read_octets(Asn1World *world, const unsigned char **cursor, int64_t *left,
                    int64_t length, unsigned char **octets, int64_t bound) {
  FragmentList list;
  gather(world, cursor, left, length, list,
         [&](int64_t n) { check_unbounded(world, n, bound); });
  *octets = joined_copy(world, list, 0);
  return list.total();
}

template <typename Unit>
int64_t read_wide(Asn1World *world, const unsigned char **cursor, int64_t *left,
                  int64_t length, Unit **units, int64_t bound) {
  constexpr int64_t w = sizeof(Unit);
  FragmentList list;
  gather(world, cursor, left, length, list, [&](int64_t n) {
    if (bound > 0 && n > w * bound && size_checks_on(world))
      fail(world, kMsgSizeViolated, n / w);
    if (bound < 0 && n > w * -bound) fail(world, kMsgLengthTooLong, n);
    if (n % w != 0) fail(world, kMsgCharacterWidth, n);
  });
  int64_t count = list.total() / w;
  if (count == 0) {
    *units = nullptr;
    return 0;
  }
  unsigned char *raw = output_memory(world, list.total());
  list.join(raw);
  // In the caller's area the block need not be aligned for Unit (records
  // there are not rounded): each unit is stored as octets.
  for (int64_t i = 0; i < count; ++i) {
    unsigned char *b = raw + i * w;
    Unit v = 0;
    for (int k = 0; k < w; ++k) v = static_cast<Unit>((v << 8) | b[k]);
    std::memcpy(b, &v, sizeof v);
  }
  *units = reinterpret_cast<Unit *>(raw);
  return count;
}

}  // namespace
}  // namespace asn1::ber

using namespace asn1::ber;

extern "C" {

void _asn1_dec_nstr(Asn1World *world, const unsigned char **cursor, int64_t *left,
                    int64_t length, char *array, int64_t bound) {
  FragmentList list;
  int64_t limit = bound < 0 ? -bound : bound;
  gather(world, cursor, left, length, list, [&](int64_t n) {
    if (n > limit) fail(world, kMsgSizeViolated, n);
  });
  list.join(reinterpret_cast<unsigned char *>(array));
  refuse_inner_nul(world, reinterpret_cast<const unsigned char *>(array), list.total());
  array[list.total()] = '\0';
}

void _asn1_dec_nstr_ptr(Asn1World *world, const unsigned char **cursor, int64_t *left,
                        int64_t length, char **text, int64_t bound) {
  FragmentList list;
  gather(world, cursor, left, length, list, [&](int64_t n) {
    if (bound > 0 && n > bound) fail(world, kMsgSizeViolated, n);
    if (bound < 0 && n > -bound) fail(world, kMsgLengthTooLong, n);
  });
  unsigned char *out = joined_copy(world, list, 1);
  refuse_inner_nul(world, out, list.total());
  out[list.total()] = '\0';
  *text = reinterpret_cast<char *>(out);
}

int64_t _asn1_dec_ustr_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length, unsigned char **octets, int64_t bound) {
  return read_octets(world, cursor, left, length, octets, bound);
}

int64_t _asn1_dec_uoct_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length, unsigned char **octets, int64_t bound) {
  return read_octets(world, cursor, left, length, octets, bound);
}

int64_t _asn1_dec_utf8unbound_ia(Asn1World *world, const unsigned char **cursor,
                                 int64_t *left, int64_t length, unsigned char **octets,
                                 int64_t bound) {
  FragmentList list;
  gather(world, cursor, left, length, list, [](int64_t) {});
  int64_t characters = 0;
  for (int64_t i = 0; i < list.count(); ++i) {
    const Fragment &f = list[i];
    for (int64_t k = 0; k < f.length; ++k)
      if ((f.data[k] & 0xC0) != 0x80) ++characters;
  }
  if (bound > 0 && characters > bound && size_checks_on(world))
    fail(world, kMsgSizeExceeded, characters);
  if (bound < 0 && list.total() > -bound) fail(world, kMsgLengthTooLong, list.total());
  *octets = joined_copy(world, list, 0);
  return list.total();
}

int64_t _asn1_dec_bmpstr_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                            int64_t length, uint16_t **units, int64_t bound) {
  return read_wide<uint16_t>(world, cursor, left, length, units, bound);
}

int64_t _asn1_dec_unistr_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                            int64_t length, uint32_t **units, int64_t bound) {
  return read_wide<uint32_t>(world, cursor, left, length, units, bound);
}

int64_t _asn1_dec_voct_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length, unsigned char *array, int64_t bound) {
  FragmentList list;
  int64_t limit = bound < 0 ? -bound : bound;
  gather(world, cursor, left, length, list, [&](int64_t n) {
    if (n > limit) fail(world, kMsgSizeViolated, n);
  });
  list.join(array);
  return list.total();
}

int64_t _asn1_dec_ubit_ia(Asn1World *world, const unsigned char **cursor, int64_t *left,
                          int64_t length, unsigned char **bits, int64_t bound, int flags) {
  FragmentList list;
  int unused;
  if (last_constructed(world)) {
    collect(world, cursor, left, length, 3, list);
    unused = list.last_unused;
    if (list.total() > 0 && unused > 7) fail(world, kMsgFirstOctetRange);
    if (list.total() == 0 && unused != 0) fail(world, kMsgFirstOctetNotZero);
  } else {
    if (length < 0) fail(world, kMsgPrimitiveIndefinite);
    if (length == 0) fail(world, kMsgMisencoded);
    const unsigned char *p = take_primitive(world, cursor, left, length);
    unused = p[0];
    if (length > 1 && unused > 7) fail(world, kMsgFirstOctetRange);
    if (length == 1 && unused != 0) fail(world, kMsgFirstOctetNotZero);
    if (length > 1) list.add(p + 1, length - 1);
  }
  int64_t octet_count = list.total();
  int64_t bit_count = 8 * octet_count - unused;
  if (bound < 0 && bit_count > -bound) fail(world, kMsgLengthTooLong, bit_count);
  if (bound > 0 && bit_count > bound && size_checks_on(world)) {
    if (!(flags & ASN1_NAMED_BITS)) fail(world, kMsgSizeViolated, bit_count);
    // Named bits beyond the bound must all be zero; the value is cut there.
    unsigned char *all = joined_copy(world, list, 0);
    for (int64_t b = bound; b < bit_count; ++b)
      if (all[b / 8] & (0x80 >> (b % 8))) fail(world, kMsgSizeViolated, bit_count);
    bit_count = bound;
    *bits = all;
    return bit_count;
  }
  *bits = joined_copy(world, list, 0);
  return bit_count;
}

}  // extern "C"
