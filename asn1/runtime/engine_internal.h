// Private helpers shared by the engine's units (decoding, encoding, value
// operations).
#ifndef MORV_ASN1_RUNTIME_ENGINE_INTERNAL_H
#define MORV_ASN1_RUNTIME_ENGINE_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "asn1/engine.h"
#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"

namespace asn1::engine::detail {

[[noreturn]] inline void raise(Asn1World *world, int index, long argument = 0) {
  _asn1_enc_error(world, index, argument);
}

inline bool is_optional(const Member &m) { return (m.flags & (kOptional | kDefault)) != 0; }

// Value of a presence bit in a mask of mask_bytes octets.
inline unsigned bit_value(const TypeDesc &t, int bit) {
  return 1u << (8 * t.mask_bytes - 1 - bit);
}

inline unsigned read_mask(const TypeDesc &t, const void *record) {
  if (t.mask_bytes == 1) return *static_cast<const uint8_t *>(record);
  if (t.mask_bytes == 2) {
    uint16_t v;
    std::memcpy(&v, record, 2);
    return v;
  }
  return 0;
}

inline void write_mask(const TypeDesc &t, void *record, unsigned mask) {
  if (t.mask_bytes == 1) {
    *static_cast<uint8_t *>(record) = static_cast<uint8_t>(mask);
  } else if (t.mask_bytes == 2) {
    uint16_t v = static_cast<uint16_t>(mask);
    std::memcpy(record, &v, 2);
  }
}

// Is component m present in the record of its SEQUENCE or SET?
inline bool member_present(const TypeDesc &owner, const Member &m, const void *record) {
  if (!is_optional(m)) return true;
  if (m.bit >= 0) return (read_mask(owner, record) & bit_value(owner, m.bit)) != 0;
  if (m.flags & kNoBit) {
    void *p;
    std::memcpy(&p, static_cast<const unsigned char *>(record) + m.offset, sizeof p);
    return p != nullptr;
  }
  return true;
}

inline unsigned char *field_at(void *record, uint32_t offset) {
  return static_cast<unsigned char *>(record) + offset;
}
inline const unsigned char *field_at(const void *record, uint32_t offset) {
  return static_cast<const unsigned char *>(record) + offset;
}

// {length, pointer} pairs: the pointer is 8 octets in.
inline void *pair_pointer(const void *field) {
  void *p;
  std::memcpy(&p, static_cast<const unsigned char *>(field) + 8, sizeof p);
  return p;
}
inline void set_pair_pointer(void *field, const void *p) {
  std::memcpy(static_cast<unsigned char *>(field) + 8, &p, sizeof p);
}

// Width in octets of the length field of a pair representation (0: not a pair).
inline int pair_width(Rep rep) {
  switch (rep) {
    case Rep::kHuge16:
    case Rep::kLen16:
    case Rep::kOid:
      return 2;
    case Rep::kHuge32:
    case Rep::kLen32:
    case Rep::kBits:
      return 4;
    case Rep::kLen64:
    case Rep::kAny:
      return 8;
    default:
      return 0;
  }
}

inline uint64_t pair_length(const void *field, int width) {
  const auto *p = static_cast<const unsigned char *>(field);
  switch (width) {
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    default: { uint64_t v; std::memcpy(&v, p, 8); return v; }
  }
}

inline void set_pair_length(void *field, int width, uint64_t length) {
  auto *p = static_cast<unsigned char *>(field);
  switch (width) {
    case 2: { uint16_t v = static_cast<uint16_t>(length); std::memcpy(p, &v, 2); break; }
    case 4: { uint32_t v = static_cast<uint32_t>(length); std::memcpy(p, &v, 4); break; }
    default: { std::memcpy(p, &length, 8); break; }
  }
}

// Octets owned by a pair value of type t.
inline uint64_t pair_octets(const TypeDesc &t, const void *field) {
  int width = pair_width(t.rep);
  uint64_t n = pair_length(field, width);
  if (t.rep == Rep::kBits) return (n + 7) / 8;
  if (t.kind == Kind::kString && t.string_kind == StringKind::kBmp) return n * 2;
  if (t.kind == Kind::kString && t.string_kind == StringKind::kUniversal) return n * 4;
  return n;
}

// Size of a field holding a value of member m (the record, or a pointer).
inline uint32_t member_field_size(const Member &m) {
  return (m.flags & kPointer) ? sizeof(void *) : m.type->size;
}

// Wipes what a value of type t holds (by pointer as well) after a decoding
// error, before the error path releases the blocks: every pointer met is
// either null or a block of this decoding (records are cleared when they are
// taken), and a DEFAULT component still holding its default value is skipped.
void wipe_partial(const TypeDesc &t, void *field);

// Can a value of type t hold key material (a component marked sensitive or
// of a sensitive type, at any depth)?  Such values keep separate blocks, each
// wiped and released on its own, rather than an arena.  Known per type after
// the first question.
bool holds_secrets(const TypeDesc &t);

struct DepthGuard {
  explicit DepthGuard(Asn1World *world);
  ~DepthGuard();
  DepthGuard(const DepthGuard &) = delete;
  DepthGuard &operator=(const DepthGuard &) = delete;
  Asn1World *m_world;
  bool m_counted;
};

}  // namespace asn1::engine::detail

#endif
