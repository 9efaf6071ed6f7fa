// Composition of the runtime's messages, raising, entry errors and the
// message accessor.
#include "asn1/errors.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "asn1/print.h"

namespace {

constexpr int kMessageSize = 512;

constexpr uint16_t char_class(int c) {
  uint16_t m = 0;
  const bool graphic = c > 32 && c < 127;
  const bool upper = c >= 'A' && c <= 'Z';
  const bool lower = c >= 'a' && c <= 'z';
  const bool digit = c >= '0' && c <= '9';
  if (c < 128) m |= 0x1;
  if (c < 32 || c == 127) m |= 0x2;
  if (digit) m |= 0x4;
  if (lower) m |= 0x8;
  if (graphic) m |= 0x10;
  if (c >= 32 && c < 127) m |= 0x20;
  if (graphic && !upper && !lower && !digit) m |= 0x40;
  if ((c >= 9 && c <= 13) || c == 32) m |= 0x80;
  if (upper) m |= 0x100;
  if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) m |= 0x200;
  if (c == ' ' || c == '\t') m |= 0x400;
  if (graphic && !strchr("\"<>[]{}\\^`|", c)) m |= 0x800;
  return m;
}

// Appends text to a message being composed, keeping `pos` below `limit`.
class Composer {
 public:
  Composer(char *buffer, int size) : m_buf(buffer), m_size(size) { m_buf[0] = '\0'; }
  int pos() const { return m_pos; }
  bool cut() const { return m_cut; }
  void mark_cut() { m_cut = true; }
  void put_raw(const char *s, size_t n) {
    memcpy(m_buf + m_pos, s, n);
    m_pos += static_cast<int>(n);
    m_buf[m_pos] = '\0';
  }
  // Appended only when the result stays below size - 2 (room for ".\n").
  bool append(const std::string &s, size_t reserve = 0) {
    if (static_cast<size_t>(m_pos) + s.size() + reserve < static_cast<size_t>(m_size - 2)) {
      put_raw(s.data(), s.size());
      return true;
    }
    m_cut = true;
    return false;
  }
  bool fits(size_t n) const { return static_cast<size_t>(m_pos) + n < static_cast<size_t>(m_size - 2); }
  int size() const { return m_size; }

 private:
  char *m_buf;
  int m_size;
  int m_pos = 0;
  bool m_cut = false;
};

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  char small[128];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  vsnprintf(out.data(), out.size(), fmt, ap);
  va_end(ap);
  out.resize(n);
  return out;
}

// A tag argument: (class bits << 8) | number, the number in the low 14 bits.
std::string tag_text(unsigned long tag, bool closing) {
  const unsigned long number = tag & 0x3FFF;
  const char *close = closing ? ")" : "";
  if ((tag & 0x8000) && (tag & 0x4000)) return format("[PRIVATE %lu]%s", number, close);
  if (tag & 0x8000) return format("[%lu]%s", number, close);
  if (tag & 0x4000) return format("[APPLICATION %lu]%s", number, close);
  return format("[UNIVERSAL %lu]%s", number, close);
}

long long argument_integer(const Asn1ErrorArgument *a) {
  if (a == nullptr) return 0;
  switch (a->form) {
    case ASN1_FORM_LONG_LONG:
      return a->value.long_long;
    case ASN1_FORM_DOUBLE:
      return static_cast<long long>(a->value.real);
    case ASN1_FORM_TEXT:
      return 0;
    default:
      return a->value.long_value;
  }
}

std::string argument_text(const MessageRecord &rec, const Asn1ErrorArgument *a, bool *is_text,
                          bool *present) {
  const int kind = rec.flags & 0x0F;
  *is_text = false;
  *present = true;
  if (kind == ASN1_ARG_TEXT || kind == ASN1_ARG_TEXT2 || (a && a->form == ASN1_FORM_TEXT)) {
    *is_text = true;
    const char *t = (a && a->form == ASN1_FORM_TEXT) ? a->value.text : nullptr;
    if (t == nullptr) {
      *present = false;
      return std::string();
    }
    return "'" + std::string(t) + "'";
  }
  const long long v = argument_integer(a);
  switch (kind) {
    case ASN1_ARG_TAG: {
      const unsigned long value = static_cast<unsigned long>(v);
      std::string s = tag_text(value & 0xFFFF, false);
      if ((value >> 16) != 0) s += " (expected tag " + tag_text((value >> 16) & 0xFFFF, true);
      return s;
    }
    case ASN1_ARG_SIGNED:
      return a && a->form == ASN1_FORM_LONG_LONG ? format("%lld", v) : format("%ld", static_cast<long>(v));
    case ASN1_ARG_UNSIGNED:
      return a && a->form == ASN1_FORM_LONG_LONG
                 ? format("%llu", static_cast<unsigned long long>(v))
                 : format("%lu", static_cast<unsigned long>(v));
    case ASN1_ARG_REAL:
      return format("%lg", a && a->form == ASN1_FORM_DOUBLE ? a->value.real : static_cast<double>(v));
    case ASN1_ARG_CHARACTER: {
      const uint32_t c = static_cast<uint32_t>(v);
      if (c < 256 && (_asn1CharFlags[c] & 0x20)) return format("'%c'", static_cast<int>(c));
      return format("{%u,%u,%u,%u}", (c >> 24) & 0xFF, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
    default:
      *present = false;
      return std::string();
  }
}

// One composition into buffer of the given size; returns whether it was cut.
bool compose_into(Asn1World *world, const MessageRecord &rec, const Asn1ErrorArgument *arg,
                  char *buffer, int size) {
  Composer c(buffer, size);
  const char letter = world->operation <= 2 ? 'E' : world->operation <= 5 ? 'D' : ' ';
  c.put_raw(&letter, 1);

  const size_t text_len = strlen(rec.text);
  const size_t text_room = static_cast<size_t>(size - 4) - 1;
  if (text_len <= text_room) {
    c.put_raw(rec.text, text_len);
  } else {
    // A text that long ends with "..." six characters before the buffer's end.
    c.put_raw(rec.text, static_cast<size_t>(size - 6 - 1));
    c.put_raw("...", 3);
    c.mark_cut();
  }

  bool is_text = false;
  bool present = false;
  const std::string a = argument_text(rec, arg, &is_text, &present);
  if (present) c.append(a);

  if (!(rec.flags & ASN1_ARG_NO_CONTEXT) && world->pduNumber >= 1) {
    c.append("; check");
    std::string pdu_part;
    if (const ContextRecord *r = world->pduContext) {
      const char *name = r->component;
      if (name == nullptr || (strlen(name) >= 5 && name[4] == '#')) name = r->type;
      std::string n = name ? name : "";
      if (n.size() >= 498) n = n.substr(0, 494) + "...";
      pdu_part = format(" PDU #%d '%s'", world->pduNumber, n.c_str());
    } else {
      pdu_part = format(" PDU #%d", world->pduNumber);
    }
    for (const ContextFrame *f = world->frameList; f != nullptr; f = f->previous) {
      const ContextFrame *outer = f->previous;
      if (outer == nullptr) break;
      const ContextRecord *r = f->record;
      const char *type = r && r->type ? r->type : "";
      std::string part;
      if (outer->record && (outer->record->kind == 8 || outer->record->kind == 10)) {
        // A list element: its position and the element's type.
        part = format(" element #%ld (type: %s) of", static_cast<long>(f->element),
                      r && r->type ? r->type : (outer->record->type ? outer->record->type : ""));
      } else {
        const char *component = r && r->component ? r->component : type;
        const unsigned char first = static_cast<unsigned char>(component[0]);
        if (_asn1CharFlags[first] & 0x100)
          part = format(" PDU '%s' (type: %s) of", component, type);
        else
          part = format(" field '%s' (type: %s) of", component, type);
      }
      if (!c.fits(part.size() + pdu_part.size())) {
        c.mark_cut();
        break;
      }
      c.append(part);
    }
    c.append(pdu_part);
  }
  c.put_raw(".\n", 2);
  return c.cut();
}

void release_heap_message(Asn1World *world) {
  Asn1WorldExtension *ext = world->extension;
  if (ext && ext->heapMessage) {
    if (ext->freeHook) ext->freeHook(ext->heapMessage);
    ext->heapMessage = nullptr;
  }
}

}  // namespace

#define MORV_CC4(n) char_class(n), char_class(n + 1), char_class(n + 2), char_class(n + 3)
#define MORV_CC16(n) MORV_CC4(n), MORV_CC4(n + 4), MORV_CC4(n + 8), MORV_CC4(n + 12)
#define MORV_CC64(n) MORV_CC16(n), MORV_CC16(n + 16), MORV_CC16(n + 32), MORV_CC16(n + 48)
extern "C" MORV_EXPORT const uint16_t _asn1CharFlags[256] = {MORV_CC64(0), MORV_CC64(64),
                                                             MORV_CC64(128), MORV_CC64(192)};
#undef MORV_CC64
#undef MORV_CC16
#undef MORV_CC4

extern "C" {

void _asn1_compose_error(Asn1World *world, int index, const Asn1ErrorArgument *argument) {
  if (index < 0 || index >= ASN1_MESSAGE_COUNT) index = ASN1_MSG_NONE;
  const MessageRecord &rec = asn1ErrMsgs[index];
  world->lastCode = static_cast<int32_t>(rec.code);
  if (world->messageBuffer == nullptr) return;
  release_heap_message(world);

  Asn1WorldExtension *ext = world->extension;
  int size = kMessageSize;
  char *heap = nullptr;
  bool cut = compose_into(world, rec, argument, world->messageText, size);
  while (cut) {
    if (heap && ext && ext->freeHook) ext->freeHook(heap);
    heap = nullptr;
    size += kMessageSize;
    if (ext && ext->allocHook) heap = static_cast<char *>(ext->allocHook(static_cast<size_t>(size)));
    if (heap == nullptr) break;
    cut = compose_into(world, rec, argument, heap, size);
  }
  if (size > kMessageSize && ext) ext->heapMessage = heap;
}

void _asn1_hdl_error(Asn1World *world, int index, const Asn1ErrorArgument *argument, int jump) {
  if (world == nullptr) {
    if (jump) throw asn1::RaisedError(static_cast<int>(asn1ErrMsgs[index].code));
    return;
  }
  while (world->parent) world = world->parent;
  _asn1_compose_error(world, index, argument);
  if (world->extension && (world->extension->debugFlags & 0x40) && world->messageBuffer) {
    if (world->messageText[0] != 'E')
      _asn1_db_d_post(world, world->lastCode, world->pduNumber, nullptr);
    else
      _asn1_db_e_post(world, world->lastCode, nullptr, 0);
  }
  if (jump) throw asn1::RaisedError(world->lastCode);
}

void _asn1_enc_error(Asn1World *world, int index, long value) {
  Asn1ErrorArgument a{};
  a.form = ASN1_FORM_LONG;
  a.value.long_value = value;
  _asn1_hdl_error(world, index, &a, 1);
  throw asn1::RaisedError(world ? world->lastCode : 0);
}

void _asn1_enc_llerror(Asn1World *world, int index, long long value) {
  Asn1ErrorArgument a{};
  a.form = ASN1_FORM_LONG_LONG;
  a.value.long_long = value;
  _asn1_hdl_error(world, index, &a, 1);
  throw asn1::RaisedError(world ? world->lastCode : 0);
}

void _asn1_rt_error(Asn1World *world, int index, long value) {
  Asn1ErrorArgument a{};
  a.form = ASN1_FORM_PLAIN;
  a.value.long_value = value;
  _asn1_hdl_error(world, index, &a, 1);
  throw asn1::RaisedError(world ? world->lastCode : 0);
}

void _asn1_rt_real_error(Asn1World *world, int index, double value) {
  Asn1ErrorArgument a{};
  a.form = ASN1_FORM_DOUBLE;
  a.value.real = value;
  _asn1_hdl_error(world, index, &a, 1);
  throw asn1::RaisedError(world ? world->lastCode : 0);
}

void _asn1_unbnd_error(Asn1World *world, int index, const unsigned char *bytes, long length) {
  std::string text;
  if (index == 22 || index == 23) {
    if (length > 0) {
      static const char kHex[] = "0123456789ABCDEF";
      text = "0x";
      if (index == 23 && bytes[0] >= 0x80) text += '0';
      for (long i = 0; i < length; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0xF];
      }
    }
  } else if (length > 0) {
    text.assign(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
  }
  Asn1ErrorArgument a{};
  a.form = ASN1_FORM_TEXT;
  a.value.text = text.c_str();
  _asn1_hdl_error(world, index, &a, 1);
  throw asn1::RaisedError(world ? world->lastCode : 0);
}

int _asn1_rt_api_error(Asn1World *world, int index, long value) {
  Asn1ErrorArgument a{};
  a.form = ASN1_FORM_LONG;
  a.value.long_value = value;
  _asn1_hdl_error(world, index, &a, 0);
  return world ? world->lastCode : static_cast<int>(asn1ErrMsgs[index].code);
}

int asn1_apiError(Asn1World *world, char *buffer, int index, char letter, const void *argument) {
  // Written with snprintf into the caller's buffer: an entry error is
  // reported outside any recovery, so it must not need the C++ heap.
  const MessageRecord &rec = asn1ErrMsgs[index];
  release_heap_message(world);
  size_t pos = 0;
  auto advance = [&](int n) {
    if (n > 0) pos += static_cast<size_t>(n);
    if (pos > kMessageSize - 1) pos = kMessageSize - 1;
  };
  advance(snprintf(buffer, kMessageSize, "%c%s", letter, rec.text));
  if (argument != nullptr) {
    switch (rec.flags & 0x0F) {
      case ASN1_ARG_TEXT:
        advance(snprintf(buffer + pos, kMessageSize - pos, "'%s'", static_cast<const char *>(argument)));
        break;
      case ASN1_ARG_REAL:
        advance(snprintf(buffer + pos, kMessageSize - pos, "%f", *static_cast<const double *>(argument)));
        break;
      case ASN1_ARG_SIGNED:
        advance(snprintf(buffer + pos, kMessageSize - pos, "%ld",
                         static_cast<long>(*static_cast<const int64_t *>(argument))));
        break;
      default:
        break;
    }
  }
  advance(snprintf(buffer + pos, kMessageSize - pos, ".\n"));
  const bool print = (letter == 'E' && (world->encodingFlags & ASN1_FLAG_PRINT_ERRORS)) ||
                     (letter == 'D' && (world->decodingFlags & ASN1_FLAG_PRINT_ERRORS)) ||
                     (world->extension && (world->extension->debugFlags & 0x40));
  if (print) asn1Print(world, "%s", buffer);
  return static_cast<int>(rec.code);
}

MORV_EXPORT const char *asn1GetErrMsg(Asn1World *world) {
  if (world == nullptr) return nullptr;
  const Asn1WorldExtension *ext = world->extension;
  if (ext && ext->heapMessage && world->messageText[0] != '\0') return ext->heapMessage;
  return world->messageText;
}

void asn1PduNotTranscribed(Asn1World *world, int pdu) {
  // The slot's type is not built yet: the message names the PDU like any
  // other error inside it.
  if (world->pduNumber == 0) world->pduNumber = pdu;
  _asn1_enc_error(world, ASN1_MSG_NOT_IMPLEMENTED, pdu);
}

}  // extern "C"

namespace asn1 {

int out_of_memory_code(Asn1World *world) noexcept {
  if (world == nullptr) return static_cast<int>(asn1ErrMsgs[ASN1_MSG_OUT_OF_MEMORY].code);
  try {
    Asn1ErrorArgument a{};
    a.form = ASN1_FORM_LONG;
    a.value.long_value = 0;
    _asn1_hdl_error(world, ASN1_MSG_OUT_OF_MEMORY, &a, 0);
  } catch (...) {
  }
  return world->lastCode;
}

}  // namespace asn1
