// Deep-copy routines that generated copy code calls: {length, pointer}
// values, lists, texts and open types.
#include <cstring>

#include "asn1/errors.h"
#include "asn1/memory.h"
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

unsigned char *pointer_at(const void *base, int position) {
  unsigned char *p;
  std::memcpy(&p, static_cast<const unsigned char *>(base) + position, sizeof p);
  return p;
}

void set_pointer_at(void *base, int position, const void *p) {
  std::memcpy(static_cast<unsigned char *>(base) + position, &p, sizeof p);
}

unsigned char *copy_bytes(Asn1World *world, const unsigned char *from, uint64_t n) {
  if (n == 0 || !from) return nullptr;
  auto *to = static_cast<unsigned char *>(_asn1_dec_getmem_internal(world, static_cast<int64_t>(n)));
  std::memcpy(to, from, static_cast<size_t>(n));
  return to;
}

uint64_t both_flag_words(const Asn1World *world) {
  return world->encodingFlags | world->decodingFlags;
}

// Copies {uint64 length; pointer} encodings unless flag 0x80000 says not to.
void copy_encoding(Asn1World *world, const uint64_t *source_length,
                   const unsigned char *source_bytes, uint64_t *destination_length,
                   unsigned char **destination_bytes) {
  if (*source_length != 0 && source_bytes && !(both_flag_words(world) & kFlagOpenTypeNoBytes)) {
    *destination_bytes = copy_bytes(world, source_bytes, *source_length);
    *destination_length = *source_length;
  } else {
    *destination_length = 0;
    *destination_bytes = nullptr;
  }
}

void copy_decoded(Asn1World *world, int32_t *pdu_field, const void *source_decoded,
                  void **destination_decoded) {
  *destination_decoded = nullptr;
  const XApiEntries *xapi = world->extension ? world->extension->xapi : nullptr;
  if (source_decoded && *pdu_field != 0 && !(both_flag_words(world) & kFlagOpenTypeNoValue) &&
      xapi && xapi->copy) {
    int result = xapi->copy(world, *pdu_field, const_cast<void *>(source_decoded),
                            destination_decoded);
    if (result != 0) fail(world, ASN1_MSG_PDU_RANGE, *pdu_field);
    return;
  }
  *pdu_field = 0;
}

}  // namespace
}  // namespace asn1::ber

using namespace asn1::ber;

extern "C" {

void *_asn1_cpy_unbnd_octet_ia(Asn1World *world, const void *source, void *destination,
                               int width, int unit, int position) {
  if (!source) fail(world, kMsgNullInput);
  if (!destination) {
    destination = _asn1_dec_getmem_internal(world, position + 8);
    std::memcpy(destination, source, static_cast<size_t>(width));
  }
  uint64_t length = read_length(source, width);
  uint64_t bytes = unit < 0 ? (length + 7) / 8 : length * static_cast<uint64_t>(unit);
  set_pointer_at(destination, position, copy_bytes(world, pointer_at(source, position), bytes));
  return destination;
}

void *_asn1_cpy_link_obj(Asn1World *world, void *const *source_head, void *destination_head,
                         size_t node_size) {
  if (!destination_head) destination_head = _asn1_dec_getfixmem(world, sizeof(void *));
  void **link = static_cast<void **>(destination_head);
  *link = nullptr;
  for (void *node = source_head ? *source_head : nullptr; node;
       node = *static_cast<void **>(node)) {
    void *copy = _asn1_dec_getmem_internal(world, static_cast<int64_t>(node_size));
    std::memcpy(copy, node, node_size);
    *static_cast<void **>(copy) = nullptr;
    *link = copy;
    link = static_cast<void **>(copy);
  }
  return destination_head;
}

void *_asn1_cpy_dlink_obj(Asn1World *world, void *const *source_head, void *destination_head,
                          size_t node_size) {
  if (!destination_head) destination_head = _asn1_dec_getfixmem(world, sizeof(void *));
  void **link = static_cast<void **>(destination_head);
  *link = nullptr;
  void *previous = nullptr;
  for (void *node = source_head ? *source_head : nullptr; node;
       node = *static_cast<void **>(node)) {
    void *copy = _asn1_dec_getmem_internal(world, static_cast<int64_t>(node_size));
    std::memcpy(copy, node, node_size);
    static_cast<void **>(copy)[0] = nullptr;
    static_cast<void **>(copy)[1] = previous;
    *link = copy;
    link = static_cast<void **>(copy);
    previous = copy;
  }
  return destination_head;
}

Asn1DListHead *_asn1_cpy_dlink_plus(Asn1World *world, const Asn1DListHead *source,
                                    Asn1DListHead *destination, size_t node_size) {
  if (!destination)
    destination = static_cast<Asn1DListHead *>(_asn1_dec_getfixmem(world, sizeof(Asn1DListHead)));
  destination->first = nullptr;
  destination->last = nullptr;
  destination->count = 0;
  if (!source) return destination;
  void *const head = source->first;
  _asn1_cpy_dlink_obj(world, &head, &destination->first, node_size);
  for (void *node = destination->first; node; node = *static_cast<void **>(node)) {
    destination->last = node;
    ++destination->count;
  }
  return destination;
}

char *_asn1_cpy_char_real(Asn1World *world, const char *text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  auto *copy = static_cast<char *>(_asn1_dec_getmem_internal(world, static_cast<int64_t>(n)));
  std::memcpy(copy, text, n);
  return copy;
}

OpenType *_asn1_cpy_open_type(Asn1World *world, const OpenType *source, OpenType *destination) {
  if (!source) fail(world, kMsgNullInput);
  if (!destination)
    destination = static_cast<OpenType *>(_asn1_dec_getfixmem(world, sizeof(OpenType)));
  *destination = *source;
  copy_encoding(world, &source->length, source->encoding, &destination->length,
                &destination->encoding);
  copy_decoded(world, &destination->pdu, source->decoded, &destination->decoded);
  Asn1WorldExtension *ext = world->extension;
  if (ext && ext->openTypeCopyHook &&
      ext->openTypeCopyHook(world, const_cast<OpenType *>(source), destination) != 0)
    fail(world, ASN1_MSG_OPEN_TYPE_HOOK);
  return destination;
}

void _asn1_cpy_new_open_type(Asn1World *world, int32_t *pdu_field, const void *source_encoding,
                             void *destination_encoding, const void *source_decoded,
                             void **destination_decoded) {
  const auto *src_length = static_cast<const uint64_t *>(source_encoding);
  auto *dst_length = static_cast<uint64_t *>(destination_encoding);
  copy_encoding(world, src_length, pointer_at(source_encoding, 8), dst_length,
                reinterpret_cast<unsigned char **>(dst_length + 1));
  copy_decoded(world, pdu_field, source_decoded, destination_decoded);
}

}  // extern "C"
