// Value operations of the table-driven codec engine: release, deep copy and
// the DEFAULT test of structured types.
#include <cstring>
#include <memory>
#include <mutex>
#include <string.h>  // explicit_bzero
#include <unordered_map>
#include <vector>

#include "arena.h"
#include "asn1/values.h"
#include "engine_internal.h"

namespace asn1::engine {
namespace {

using detail::raise;

void wipe(void *p, size_t n) {
  if (p != nullptr && n != 0) explicit_bzero(p, n);
}

void free_parts(Asn1World *w, const TypeDesc &t, void *field, bool sensitive);

// Does a value of type t, held in place, own blocks of its own?
bool owns_blocks(const TypeDesc &t) {
  switch (t.kind) {
    case Kind::kSequence:
    case Kind::kSet:
    case Kind::kChoice:
    case Kind::kSequenceOf:
    case Kind::kSetOf:
    case Kind::kOpenType:
      return true;
    default:
      return t.rep == Rep::kTextPtr || detail::pair_width(t.rep) != 0;
  }
}

// Releases a value of member m held in field (the record, or a pointer to it).
void free_member(Asn1World *w, const Member &m, void *field, bool sensitive) {
  sensitive = sensitive || (m.flags & kSensitive) != 0;
  // Numbers, flags, times and texts in place: nothing to release or wipe.
  if (!sensitive && !(m.flags & kPointer) && !(m.type->flags & kSensitiveType) &&
      !owns_blocks(*m.type))
    return;
  if (m.flags & kPointer) {
    void *record;
    std::memcpy(&record, field, sizeof record);
    if (record == nullptr) return;
    free_parts(w, *m.type, record, sensitive);
    if (sensitive) wipe(record, m.type->size);
    _asn1_dec_free(w, record);
    return;
  }
  free_parts(w, *m.type, field, sensitive);
  if (sensitive) wipe(field, m.type->size);
}

// Releases one block of a value (counted off when it is one of the arena's
// that the release walk is working on).
inline void release_block(Asn1World *w, void *block) {
  if (!arena::release_hinted(w, block)) _asn1_dec_free(w, block);
}

// The walk's common case: a component held in place that holds no key
// material; false when free_member has to decide.
inline bool release_plain(Asn1World *w, const Member &m, void *field) {
  const TypeDesc &t = *m.type;
  if ((m.flags & (kSensitive | kPointer)) || (t.flags & kSensitiveType)) return false;
  switch (t.rep) {
    case Rep::kHuge16:
    case Rep::kHuge32:
    case Rep::kLen16:
    case Rep::kLen32:
    case Rep::kLen64:
    case Rep::kBits:
    case Rep::kOid:
    case Rep::kAny:
      if (t.kind == Kind::kOpenType) return false;
      if (void *p = detail::pair_pointer(field)) release_block(w, p);
      return true;
    case Rep::kByte:
    case Rep::kInt16U:
    case Rep::kInt32:
    case Rep::kInt32U:
    case Rep::kInt64:
    case Rep::kFixedOctets:
    case Rep::kTextArray:
    case Rep::kTime:
      return !owns_blocks(t);
    default:
      return false;
  }
}

void free_parts(Asn1World *w, const TypeDesc &t, void *field, bool sensitive) {
  sensitive = sensitive || (t.flags & kSensitiveType) != 0;
  switch (t.kind) {
    case Kind::kSequence:
    case Kind::kSet: {
      const unsigned mask = detail::read_mask(t, field);
      for (uint16_t i = 0; i < t.member_count; i++) {
        const Member &m = t.members[i];
        void *member_field = detail::field_at(field, m.offset);
        if (detail::is_optional(m)) {
          if (m.bit >= 0) {
            if ((mask & detail::bit_value(t, m.bit)) == 0) continue;
          } else if (!detail::member_present(t, m, field)) {
            continue;
          }
        }
        if (!sensitive && release_plain(w, m, member_field)) continue;
        free_member(w, m, member_field, sensitive);
      }
      return;
    }
    case Kind::kChoice: {
      uint16_t selector;
      std::memcpy(&selector, field, sizeof selector);
      if (selector == 0 || selector > t.member_count) return;
      const Member &alt = t.members[selector - 1];
      void *alt_field = detail::field_at(field, alt.offset);
      if (sensitive || !release_plain(w, alt, alt_field)) free_member(w, alt, alt_field, sensitive);
      return;
    }
    case Kind::kSequenceOf:
    case Kind::kSetOf: {
      const Member &el = *t.element;
      unsigned char *node;
      std::memcpy(&node, field, sizeof node);
      while (node != nullptr) {
        unsigned char *next;
        std::memcpy(&next, node, sizeof next);
        if (sensitive || !release_plain(w, el, node + el.offset))
          free_member(w, el, node + el.offset, sensitive);
        if (sensitive) wipe(node, t.node_size);
        release_block(w, node);
        node = next;
      }
      return;
    }
    case Kind::kOpenType: {
      auto *rec = static_cast<OpenType *>(field);
      if (rec->encoding != nullptr) {
        if (sensitive) wipe(rec->encoding, rec->length);
        _asn1_dec_free(w, rec->encoding);
      }
      // The decoded value goes with the open type (by its PDU's free routine).
      if (rec->pdu != 0 && rec->decoded != nullptr && w->controlTable != nullptr &&
          w->controlTable->free_entry != nullptr) {
        w->controlTable->free_entry(w, rec->pdu, rec->decoded);
      }
      return;
    }
    case Kind::kString:
      if (t.rep == Rep::kTextPtr) {
        char *text;
        std::memcpy(&text, field, sizeof text);
        if (text != nullptr) {
          if (sensitive) wipe(text, std::strlen(text));
          _asn1_dec_free(w, text);
        }
        return;
      }
      break;
    default:
      break;
  }
  if (detail::pair_width(t.rep) != 0) {
    void *p = detail::pair_pointer(field);
    if (p != nullptr) {
      if (sensitive) wipe(p, detail::pair_octets(t, field));
      _asn1_dec_free(w, p);
    }
  }
}

// ---- The release walk of a value that holds no key material ----------------
// Nothing is wiped, so one routine per structured level does the whole walk;
// blocks of the newest chunk of the value's arena are tallied on the way.

struct Walk {
  Asn1World *w;
  arena::Tally tally;
  explicit Walk(Asn1World *world) : w(world), tally(world) {}
  void release(void *block) {
    if (!tally.count(block)) release_block(w, block);
  }
};

// Does a value of this representation hold a {length, pointer} pair?
constexpr bool kPairRep[] = {
    false, false, false, false, false,  // byte, the machine integers
    true, true, true, true, true,       // huge 16/32, len 16/32/64
    false, false, false,                // fixed octets, text pointer, text array
    true, true,                         // bits, oid
    false, true,                        // time, any
    false, false, false, false};        // open type, record, list, none
static_assert(sizeof kPairRep == static_cast<size_t>(Rep::kNone) + 1, "one entry per Rep");

// The walk of one type, worked out once per type: the pointers a
// value of it holds, in walk order, with the records it holds in place
// (components of a SEQUENCE or SET within it) laid flat, so that a value is
// released by one pass over a few operations per level of lists, choices
// and separate records.
struct Program;

struct Op {
  enum Code : uint8_t {
    kPair,     // {length, pointer} at offset
    kText,     // text pointer at offset
    kBit,      // presence bit clear: skip the next `skip` operations
    kNull,     // pointer at offset null (a component without presence bit): skip
    kRecord,   // separate record at offset, released after its own walk
    kList,     // list at offset: each node's element by `sub`, then the node
    kChoice,   // CHOICE at offset: the chosen alternative by its program
    kOpen,     // open type at offset: the general walk
  };
  Code code;
  uint8_t mask_bytes;  // kBit
  uint16_t skip;       // kBit, kNull
  uint32_t offset;
  uint32_t bit;        // kBit: the bit's value in the mask
  const TypeDesc *type;
  const Member *member;  // kList: the element
  const Program *sub;    // kRecord, kList: the walk of the record or element
};

struct Program {
  bool secrets = false;  // the type can hold key material: the general walk
  bool pairs_only = false;  // every operation releases a pair's pointer
  std::vector<Op> ops;
  // A CHOICE type: the walk of each alternative, from the alternative's field.
  std::vector<std::unique_ptr<Program>> alternatives;
};

const Program &program_of(const TypeDesc &t);
const Program &program_locked(const TypeDesc &t);

void compile_in_place(Program &p, const TypeDesc &t, uint32_t base);

// The operations for a value of member m held at `offset`.
void compile_member(Program &p, const Member &m, uint32_t offset) {
  const TypeDesc &t = *m.type;
  if (m.flags & kPointer) {
    p.ops.push_back(Op{Op::kRecord, 0, 0, offset, 0, &t, &m, &program_locked(t)});
    return;
  }
  compile_in_place(p, t, offset);
}

// The operations for a value of type t held in place at `base`.
void compile_in_place(Program &p, const TypeDesc &t, uint32_t base) {
  if (kPairRep[static_cast<int>(t.rep)] && t.kind != Kind::kOpenType) {
    p.ops.push_back(Op{Op::kPair, 0, 0, base, 0, &t, nullptr, nullptr});
    return;
  }
  switch (t.kind) {
    case Kind::kSequence:
    case Kind::kSet:
      for (uint16_t i = 0; i < t.member_count; i++) {
        const Member &m = t.members[i];
        size_t guard = p.ops.size();
        bool guarded = false;
        if (detail::is_optional(m)) {
          if (m.bit >= 0) {
            p.ops.push_back(Op{Op::kBit, t.mask_bytes, 0, base, detail::bit_value(t, m.bit), &t,
                               &m, nullptr});
            guarded = true;
          } else if (m.flags & kNoBit) {
            p.ops.push_back(Op{Op::kNull, 0, 0, base + m.offset, 0, &t, &m, nullptr});
            guarded = true;
          }
        }
        compile_member(p, m, base + m.offset);
        if (guarded) {
          if (p.ops.size() == guard + 1) {
            p.ops.pop_back();  // nothing to release either way
          } else {
            p.ops[guard].skip = static_cast<uint16_t>(p.ops.size() - guard - 1);
          }
        }
      }
      return;
    case Kind::kChoice:
      p.ops.push_back(Op{Op::kChoice, 0, 0, base, 0, &t, nullptr, &program_locked(t)});
      return;
    case Kind::kSequenceOf:
    case Kind::kSetOf: {
      const Member &el = *t.element;
      const Program *sub = (el.flags & kPointer) ? nullptr : &program_locked(*el.type);
      p.ops.push_back(Op{Op::kList, 0, 0, base, 0, &t, &el, sub});
      return;
    }
    case Kind::kOpenType:
      p.ops.push_back(Op{Op::kOpen, 0, 0, base, 0, &t, nullptr, nullptr});
      return;
    case Kind::kString:
      if (t.rep == Rep::kTextPtr) p.ops.push_back(Op{Op::kText, 0, 0, base, 0, &t, nullptr, nullptr});
      return;
    default:
      return;
  }
}

// The walks worked out so far, one table for every thread.  It is never
// destroyed: a value may be released when a thread or the process ends, by a
// destructor of the caller's that runs after this library's objects of
// thread or static storage duration have gone.
using ProgramTable = std::unordered_map<const TypeDesc *, std::unique_ptr<Program>>;

struct Programs {
  std::mutex mutex;
  ProgramTable known;
  // The walks of the types worked out for the type asked now, entered in
  // `known` only once all of them are whole (the C++ heap may fail on the
  // way: no walk is kept half made).
  ProgramTable *staged = nullptr;
};

Programs &programs() {
  static Programs *const all = new Programs;
  return *all;
}

// Works out the walk of type t into the staged table (the mutex held).
const Program &compile(ProgramTable &known, const TypeDesc &t) {
  // Entered before it is filled: a type that holds itself refers to it.
  Program &p = *known.emplace(&t, std::make_unique<Program>()).first->second;
  p.secrets = detail::holds_secrets(t);
  if (p.secrets) return p;
  if (t.kind == Kind::kChoice) {
    for (uint16_t i = 0; i < t.member_count; i++) {
      p.alternatives.push_back(std::make_unique<Program>());
      compile_member(*p.alternatives.back(), t.members[i], 0);
    }
  }
  compile_in_place(p, t, 0);
  p.pairs_only = true;
  for (const Op &op : p.ops) p.pairs_only = p.pairs_only && op.code == Op::kPair;
  return p;
}

// The walk of type t while the walk of another is worked out (the mutex
// held).
const Program &program_locked(const TypeDesc &t) {
  Programs &all = programs();
  auto it = all.known.find(&t);
  if (it != all.known.end()) return *it->second;
  auto staged = all.staged->find(&t);
  return staged != all.staged->end() ? *staged->second : compile(*all.staged, t);
}

const Program &program_of(const TypeDesc &t) {
  // The type asked last (one type released over and over is the common
  // case), without the lock.  Plain pointers: they stay usable to the end of
  // the thread, and what they point to is never released.
  thread_local const TypeDesc *last = nullptr;
  thread_local const Program *last_program = nullptr;
  if (&t == last) return *last_program;
  const Program *p;
  {
    Programs &all = programs();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto it = all.known.find(&t);
    if (it != all.known.end()) {
      p = it->second.get();
    } else {
      ProgramTable staged;
      all.staged = &staged;
      try {
        p = &compile(staged, t);
        all.known.reserve(all.known.size() + staged.size());
      } catch (...) {
        all.staged = nullptr;
        throw;
      }
      all.staged = nullptr;
      // Moves the nodes as they are (no allocation once room is reserved):
      // the walks keep their addresses.
      all.known.merge(staged);
    }
  }
  last = &t;
  last_program = p;
  return *p;
}

void run(Walk &k, const Program &p, unsigned char *base);

void run_choice(Walk &k, const Op &op, unsigned char *field) {
  const TypeDesc &t = *op.type;
  uint16_t selector;
  std::memcpy(&selector, field, sizeof selector);
  if (selector == 0 || selector > t.member_count) return;
  run(k, *op.sub->alternatives[selector - 1u], field + t.members[selector - 1].offset);
}

void run(Walk &k, const Program &p, unsigned char *base) {
  const Op *op = p.ops.data();
  const Op *const end = op + p.ops.size();
  for (; op < end; ++op) {
    unsigned char *field = base + op->offset;
    switch (op->code) {
      case Op::kPair:
        if (void *q = detail::pair_pointer(field)) k.release(q);
        break;
      case Op::kText: {
        void *q;
        std::memcpy(&q, field, sizeof q);
        if (q != nullptr) k.release(q);
        break;
      }
      case Op::kBit: {
        const unsigned mask = op->mask_bytes == 1 ? *field : detail::read_mask(*op->type, field);
        if ((mask & op->bit) == 0) op += op->skip;
        break;
      }
      case Op::kNull: {
        void *q;
        std::memcpy(&q, field, sizeof q);
        if (q == nullptr) op += op->skip;
        break;
      }
      case Op::kRecord: {
        unsigned char *record;
        std::memcpy(&record, field, sizeof record);
        if (record == nullptr) break;
        run(k, *op->sub, record);
        k.release(record);
        break;
      }
      case Op::kList: {
        const Member &el = *op->member;
        unsigned char *node;
        std::memcpy(&node, field, sizeof node);
        if (op->sub != nullptr && op->sub->pairs_only) {
          // Elements that only hold pairs (attributes, extensions, OIDs):
          // their pointers straight from each node.
          const Op *first = op->sub->ops.data();
          const size_t count = op->sub->ops.size();
          while (node != nullptr) {
            unsigned char *next;
            std::memcpy(&next, node, sizeof next);
            unsigned char *element = node + el.offset;
            for (size_t i = 0; i < count; i++) {
              if (void *q = detail::pair_pointer(element + first[i].offset)) k.release(q);
            }
            k.release(node);
            node = next;
          }
          break;
        }
        while (node != nullptr) {
          unsigned char *next;
          std::memcpy(&next, node, sizeof next);
          if (op->sub != nullptr) {
            run(k, *op->sub, node + el.offset);
          } else {
            unsigned char *record;
            std::memcpy(&record, node + el.offset, sizeof record);
            if (record != nullptr) {
              run(k, program_of(*el.type), record);
              k.release(record);
            }
          }
          k.release(node);
          node = next;
        }
        break;
      }
      case Op::kChoice:
        run_choice(k, *op, field);
        break;
      case Op::kOpen:
        k.tally.settle();
        free_parts(k.w, *op->type, field, false);
        break;
    }
  }
}

void copy_parts(Asn1World *w, const TypeDesc &t, const void *source, void *destination);

void copy_member(Asn1World *w, const Member &m, const void *source, void *destination) {
  if (m.flags & kPointer) {
    const void *record;
    std::memcpy(&record, source, sizeof record);
    void *copy = record != nullptr ? copy_value(w, *m.type, record, nullptr) : nullptr;
    std::memcpy(destination, &copy, sizeof copy);
    return;
  }
  copy_parts(w, *m.type, source, destination);
}

void *copy_octets(Asn1World *w, const void *data, uint64_t n) {
  if (n == 0 || data == nullptr) return nullptr;
  void *p = _asn1_dec_getmem_internal(w, static_cast<int64_t>(n));
  std::memcpy(p, data, n);
  return p;
}

// The record was copied whole; replaces what it holds by pointer by copies.
void copy_parts(Asn1World *w, const TypeDesc &t, const void *source, void *destination) {
  switch (t.kind) {
    case Kind::kSequence:
    case Kind::kSet:
      for (uint16_t i = 0; i < t.member_count; i++) {
        const Member &m = t.members[i];
        if (!detail::member_present(t, m, source)) continue;
        copy_member(w, m, detail::field_at(source, m.offset),
                    detail::field_at(destination, m.offset));
      }
      return;
    case Kind::kChoice: {
      uint16_t selector;
      std::memcpy(&selector, source, sizeof selector);
      if (selector == 0 || selector > t.member_count) return;
      const Member &alt = t.members[selector - 1];
      copy_member(w, alt, detail::field_at(source, alt.offset),
                  detail::field_at(destination, alt.offset));
      return;
    }
    case Kind::kSequenceOf:
    case Kind::kSetOf: {
      const Member &el = *t.element;
      const unsigned char *node;
      std::memcpy(&node, source, sizeof node);
      unsigned char *link = static_cast<unsigned char *>(destination);
      void *none = nullptr;
      std::memcpy(link, &none, sizeof none);
      while (node != nullptr) {
        auto *copy = static_cast<unsigned char *>(
            _asn1_dec_getmem_internal(w, static_cast<int64_t>(t.node_size)));
        std::memcpy(copy, node, t.node_size);
        std::memcpy(copy, &none, sizeof none);
        std::memcpy(link, &copy, sizeof copy);
        link = copy;
        copy_member(w, el, node + el.offset, copy + el.offset);
        std::memcpy(&node, node, sizeof node);
      }
      return;
    }
    case Kind::kOpenType: {
      const auto *src = static_cast<const OpenType *>(source);
      auto *dst = static_cast<OpenType *>(destination);
      const uint64_t flags = w->encodingFlags | w->decodingFlags;
      if (flags & ASN1_FLAG_OPEN_NO_ENCODING) {
        dst->length = 0;
        dst->encoding = nullptr;
      } else {
        dst->encoding = static_cast<unsigned char *>(copy_octets(w, src->encoding, src->length));
        if (dst->encoding == nullptr) dst->length = 0;
      }
      dst->decoded = nullptr;
      if (src->pdu != 0 && src->decoded != nullptr && !(flags & ASN1_FLAG_OPEN_NO_DECODED) &&
          w->extension != nullptr && w->extension->xapi != nullptr &&
          w->extension->xapi->copy != nullptr) {
        void *copy = nullptr;
        const int rc = w->extension->xapi->copy(w, src->pdu, src->decoded, &copy);
        if (rc != 0) raise(w, ASN1_MSG_PDU_RANGE, src->pdu);
        dst->decoded = copy;
      } else {
        dst->pdu = 0;
      }
      return;
    }
    case Kind::kString:
      if (t.rep == Rep::kTextPtr) {
        const char *text;
        std::memcpy(&text, source, sizeof text);
        char *copy = nullptr;
        if (text != nullptr) {
          copy = static_cast<char *>(copy_octets(w, text, std::strlen(text) + 1));
        }
        std::memcpy(destination, &copy, sizeof copy);
        return;
      }
      break;
    default:
      break;
  }
  if (detail::pair_width(t.rep) != 0) {
    detail::set_pair_pointer(destination, copy_octets(w, detail::pair_pointer(source),
                                                      detail::pair_octets(t, source)));
  }
}

bool equal_values(const TypeDesc &t, const void *a, const void *b);

bool equal_member(const Member &m, const void *a, const void *b) {
  if (m.flags & kPointer) {
    const void *pa;
    const void *pb;
    std::memcpy(&pa, a, sizeof pa);
    std::memcpy(&pb, b, sizeof pb);
    if (pa == nullptr || pb == nullptr) return pa == pb;
    return equal_values(*m.type, pa, pb);
  }
  return equal_values(*m.type, a, b);
}

// Structural equality of two values of type t.
bool equal_values(const TypeDesc &t, const void *a, const void *b) {
  switch (t.kind) {
    case Kind::kSequence:
    case Kind::kSet:
      for (uint16_t i = 0; i < t.member_count; i++) {
        const Member &m = t.members[i];
        const bool pa = detail::member_present(t, m, a);
        if (pa != detail::member_present(t, m, b)) return false;
        if (!pa) continue;
        if (!equal_member(m, detail::field_at(a, m.offset), detail::field_at(b, m.offset))) {
          return false;
        }
      }
      return true;
    case Kind::kChoice: {
      uint16_t sa;
      uint16_t sb;
      std::memcpy(&sa, a, sizeof sa);
      std::memcpy(&sb, b, sizeof sb);
      if (sa != sb) return false;
      if (sa == 0 || sa > t.member_count) return true;
      const Member &alt = t.members[sa - 1];
      return equal_member(alt, detail::field_at(a, alt.offset), detail::field_at(b, alt.offset));
    }
    case Kind::kSequenceOf:
    case Kind::kSetOf: {
      const unsigned char *na;
      const unsigned char *nb;
      std::memcpy(&na, a, sizeof na);
      std::memcpy(&nb, b, sizeof nb);
      while (na != nullptr && nb != nullptr) {
        if (!equal_member(*t.element, na + t.element->offset, nb + t.element->offset)) {
          return false;
        }
        std::memcpy(&na, na, sizeof na);
        std::memcpy(&nb, nb, sizeof nb);
      }
      return na == nb;
    }
    case Kind::kBoolean:
      return (*static_cast<const unsigned char *>(a) != 0) ==
             (*static_cast<const unsigned char *>(b) != 0);
    case Kind::kOpenType: {
      const auto *oa = static_cast<const OpenType *>(a);
      const auto *ob = static_cast<const OpenType *>(b);
      return oa->length == ob->length &&
             (oa->length == 0 || std::memcmp(oa->encoding, ob->encoding, oa->length) == 0);
    }
    case Kind::kString:
      if (t.rep == Rep::kTextPtr) {
        const char *ta;
        const char *tb;
        std::memcpy(&ta, a, sizeof ta);
        std::memcpy(&tb, b, sizeof tb);
        if (ta == nullptr || tb == nullptr) return ta == tb;
        return std::strcmp(ta, tb) == 0;
      }
      if (t.rep == Rep::kTextArray) {
        return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
      }
      break;
    default:
      break;
  }
  const int width = detail::pair_width(t.rep);
  if (width != 0) {
    if (detail::pair_length(a, width) != detail::pair_length(b, width)) return false;
    const uint64_t n = detail::pair_octets(t, a);
    if (n == 0) return true;
    const void *da = detail::pair_pointer(a);
    const void *db = detail::pair_pointer(b);
    if (da == nullptr || db == nullptr) return da == db;
    if (t.rep == Rep::kBits) {
      return _asn1_cmp_membits(da, db, static_cast<int64_t>(detail::pair_length(a, width))) == 0;
    }
    return std::memcmp(da, db, n) == 0;
  }
  if (t.rep == Rep::kFixedOctets) {
    uint16_t la;
    uint16_t lb;
    std::memcpy(&la, a, 2);
    std::memcpy(&lb, b, 2);
    return la == lb && std::memcmp(static_cast<const unsigned char *>(a) + 2,
                                   static_cast<const unsigned char *>(b) + 2, la) == 0;
  }
  return std::memcmp(a, b, t.size) == 0;
}

// A default OBJECT IDENTIFIER that is empty is never equal (the value is
// then written): the first OID component of a structured default decides.
bool default_usable(const TypeDesc &t, const void *default_value) {
  if ((t.kind == Kind::kSequence || t.kind == Kind::kSet) && t.member_count > 0) {
    const Member &first = t.members[0];
    if (first.type->kind == Kind::kObjectId && !(first.flags & kPointer)) {
      return detail::pair_length(detail::field_at(default_value, first.offset), 2) != 0;
    }
  }
  return true;
}

void wipe_member(const Member &m, unsigned char *field) {
  if ((m.flags & kDefault) && m.default_value != nullptr &&
      std::memcmp(field, m.default_value, detail::member_field_size(m)) == 0) {
    return;  // the default value, shared with the constant
  }
  if (m.flags & kPointer) {
    void *record;
    std::memcpy(&record, field, sizeof record);
    if (record != nullptr) detail::wipe_partial(*m.type, record);
  } else {
    detail::wipe_partial(*m.type, field);
  }
}

}  // namespace

void detail::wipe_partial(const TypeDesc &t, void *field) {
  switch (t.kind) {
    case Kind::kSequence:
    case Kind::kSet:
      for (uint16_t i = 0; i < t.member_count; i++) {
        const Member &m = t.members[i];
        wipe_member(m, detail::field_at(field, m.offset));
      }
      break;
    case Kind::kChoice: {
      uint16_t selector;
      std::memcpy(&selector, field, sizeof selector);
      if (selector != 0 && selector <= t.member_count) {
        const Member &alt = t.members[selector - 1];
        wipe_member(alt, detail::field_at(field, alt.offset));
      }
      break;
    }
    case Kind::kSequenceOf:
    case Kind::kSetOf: {
      unsigned char *node;
      std::memcpy(&node, field, sizeof node);
      while (node != nullptr) {
        unsigned char *next;
        std::memcpy(&next, node, sizeof next);
        wipe_member(*t.element, node + t.element->offset);
        wipe(node, t.node_size);
        node = next;
      }
      break;
    }
    case Kind::kOpenType: {
      auto *rec = static_cast<OpenType *>(field);
      if (rec->encoding != nullptr) wipe(rec->encoding, rec->length);
      break;
    }
    case Kind::kString:
      if (t.rep == Rep::kTextPtr) {
        char *text;
        std::memcpy(&text, field, sizeof text);
        if (text != nullptr) wipe(text, std::strlen(text));
        break;
      }
      [[fallthrough]];
    default:
      if (detail::pair_width(t.rep) != 0) {
        void *p = detail::pair_pointer(field);
        if (p != nullptr) wipe(p, detail::pair_octets(t, field));
      }
      break;
  }
  wipe(field, t.size);
}

void free_pdu(Asn1World *world, const TypeDesc &type, void *value) {
  if (value == nullptr) return;  // nothing to release
  if (type.kind == Kind::kPlaceholder) asn1PduNotTranscribed(world, type.pdu);
  const bool sensitive = (type.flags & kSensitiveType) != 0;
  const Program &program = program_of(type);
  if (program.secrets) {
    free_parts(world, type, value, false);
    if (sensitive) wipe(value, type.size);
    release_block(world, value);
    return;
  }
  Walk walk(world);
  run(walk, program, static_cast<unsigned char *>(value));
  walk.release(value);
}

void free_inner(Asn1World *world, const TypeDesc &type, void *value) {
  if (value == nullptr) return;
  if (type.kind == Kind::kPlaceholder) asn1PduNotTranscribed(world, type.pdu);
  const Program &program = program_of(type);
  if (program.secrets) {
    free_parts(world, type, value, false);
  } else {
    Walk walk(world);
    run(walk, program, static_cast<unsigned char *>(value));
  }
}

void *copy_value(Asn1World *world, const TypeDesc &type, const void *source,
                 void *destination) {
  if (type.kind == Kind::kPlaceholder) asn1PduNotTranscribed(world, type.pdu);
  if (destination == nullptr) destination = _asn1_dec_getfixmem(world, type.size);
  std::memcpy(destination, source, type.size);
  copy_parts(world, type, source, destination);
  return destination;
}

int not_default(Asn1World *world, const TypeDesc &type, const void *value,
                const void *default_value) {
  (void)world;
  if (!default_usable(type, default_value)) return 1;
  return equal_values(type, value, default_value) ? 0 : 1;
}

int copy_pdu(Asn1World *world, const TypeDesc &type, const void *source, void **destination) {
  if (destination == nullptr) return 3;
  *destination = nullptr;
  *destination = copy_value(world, type, source, nullptr);
  return 0;
}

}  // namespace asn1::engine
