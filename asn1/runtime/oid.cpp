// OBJECT IDENTIFIER conversions between contents octets and text.
//
// Sub-identifiers are unsigned 64-bit numbers; the first sub-identifier of an
// absolute OID carries two arcs (first * 40 + second) and may need 65 bits,
// so it is handled as a 128-bit number.
#include "asn1/oid.h"

#include <string.h>

#include <string>

#include "asn1/errors.h"
#include "asn1/memory.h"
#include "zrcrypt/oid.h"

namespace {

constexpr int64_t kWorkArea = 2048;

using u128 = crypto::oid::SubId;

enum Result { kOk = 0, kTooSmall = 1, kMalformed = 5, kNull = 6, kNoMemory = 8, kBadText = 10,
              kNoRoom = 11, kRange = 33 };

bool is_digit(char c) { return _asn1CharFlags[static_cast<unsigned char>(c)] & 0x4; }

// Output cursor: {bytes left, pointer}.
struct Cursor {
  int64_t left;
  char *p;
};

// concatBuf: separator first (none left: 1), then as much of the text as
// fits; 1 when the text was cut.
int concatBuf(Cursor &c, const std::string &text, char separator) {
  if (separator) {
    if (c.left <= 0) return 1;
    *c.p++ = separator;
    --c.left;
  }
  const int64_t n = static_cast<int64_t>(text.size()) <= c.left ? static_cast<int64_t>(text.size()) : c.left;
  memcpy(c.p, text.data(), static_cast<size_t>(n));
  c.p += n;
  c.left -= n;
  return n < static_cast<int64_t>(text.size()) ? 1 : 0;
}

// encode_as_node: base-128 octets, most significant group first.
std::string encode_as_node(u128 number) {
  unsigned char tmp[20];
  int n = 0;
  do {
    tmp[n++] = static_cast<unsigned char>(number & 0x7F);
    number >>= 7;
  } while (number != 0);
  std::string out;
  for (int i = n - 1; i >= 0; --i) out += static_cast<char>(tmp[i] | (i ? 0x80 : 0));
  return out;
}

std::string huge2a(uint64_t v) { return std::to_string(v); }

// a2huge: the decimal number at the start of text (0 when none); 1 when it
// does not fit in 64 bits.  *end gets the first character after the digits.
int a2huge(uint64_t *number, const char *text, const char **end) {
  uint64_t v = 0;
  const char *p = text;
  int rc = 0;
  for (; is_digit(*p); ++p) {
    const uint64_t d = static_cast<uint64_t>(*p - '0');
    if (v > (UINT64_MAX - d) / 10) rc = 1;
    v = v * 10 + d;
  }
  *number = rc ? 0 : v;
  *end = p;
  return rc;
}

bool is_separator(char c) { return c == ' ' || c == '.' || c == '{' || c == '}'; }

bool relative(int mode) { return mode == ASN1_RELOID_DOTTED || mode == ASN1_RELOID_VALUE_NOTATION; }
bool value_notation(int mode) { return mode == ASN1_OID_VALUE_NOTATION || mode == ASN1_RELOID_VALUE_NOTATION; }

int oid_e2c(const EncodedOid *oid, EncodedBuffer *text, int mode) {
  if (oid == nullptr || text == nullptr) return kNull;
  if (text->value == nullptr || text->length <= 0) return kNoRoom;
  if (oid->length == 0) return kMalformed;
  if (oid->value == nullptr) return kNull;
  // Each sub-identifier in the fewest octets and the last one finished.
  if (crypto::oid::contents_fault(oid->value, static_cast<size_t>(oid->length)) != crypto::oid::Fault::kNone)
    return kMalformed;

  memset(text->value, 0, static_cast<size_t>(text->length));
  Cursor c{text->length - 1, reinterpret_cast<char *>(text->value)};
  const char sep = value_notation(mode) ? ' ' : '.';
  int rc = 0;
  if (mode == ASN1_RELOID_VALUE_NOTATION) rc = concatBuf(c, "{ ", 0);

  const size_t length = static_cast<size_t>(oid->length);
  size_t at = 0;
  int arc = relative(mode) ? 2 : 0;
  bool first_token = true;
  u128 first_subid = 0;
  size_t first_at = 0;
  while (rc == 0 && at < length) {
    std::string token;
    if (arc == 0) {
      // The first sub-identifier carries two arcs: up to 72 bits.
      first_at = at;
      if (crypto::oid::read_subid(oid->value, length, &first_at, 72, &first_subid) != crypto::oid::Fault::kNone) {
        rc = kRange;
        break;
      }
      const unsigned first = crypto::oid::first_arc(first_subid);
      const u128 second = first_subid - static_cast<u128>(first) * 40;
      if (second >> 64) {  // the second arc must fit in 8 bytes
        rc = kRange;
        break;
      }
      token = (mode == ASN1_OID_VALUE_NOTATION ? "{ " : "") + std::to_string(first);
    } else if (arc == 1) {
      const unsigned first = crypto::oid::first_arc(first_subid);
      token = huge2a(static_cast<uint64_t>(first_subid - static_cast<u128>(first) * 40));
      at = first_at;
    } else {
      u128 v = 0;
      if (crypto::oid::read_subid(oid->value, length, &at, 64, &v) != crypto::oid::Fault::kNone) {
        rc = kRange;
        break;
      }
      token = huge2a(static_cast<uint64_t>(v));
    }
    rc = concatBuf(c, token, first_token ? 0 : sep);
    first_token = false;
    ++arc;
  }
  if (rc == 0 && arc < 2) return kMalformed;
  if (rc == 0 && value_notation(mode)) rc = concatBuf(c, " }", 0);
  if (rc == 0) text->length = (c.p - reinterpret_cast<char *>(text->value)) + 1;
  return rc;
}

int oid_c2e(const char *text, EncodedBuffer *encoded, int mode) {
  if (encoded == nullptr || text == nullptr) return kNull;
  if (*text == '\0') return kBadText;
  if (encoded->value == nullptr || encoded->length <= 0) return kNoRoom;
  memset(encoded->value, 0, static_cast<size_t>(encoded->length));

  int arc = relative(mode) ? 3 : 0;
  int arcs_read = 0;
  uint64_t first = 0;
  bool itu_third = false;  // 0.0 must be followed by an arc 1..26
  int64_t total = 0;
  const char *p = text;
  for (;;) {
    while (is_separator(*p)) ++p;
    if (*p == '\0') break;
    if (!is_digit(*p)) return kBadText;
    std::string piece;
    if (arc == 0) {
      while (*p == '0') ++p;
      const char *q = p;
      while (is_digit(*q)) ++q;
      if (q - p > 1 || (q - p == 1 && *p > '2')) return kRange;
      first = q - p == 1 ? static_cast<uint64_t>(*p - '0') : 0;
      p = q;
    } else {
      if (itu_third) {
        // Read digit by digit, stopping once the value exceeds 26.
        uint64_t v = 0;
        while (is_digit(*p) && v <= 26) v = v * 10 + static_cast<uint64_t>(*p++ - '0');
        if (v < 1 || v > 26 || is_digit(*p)) return kRange;
        piece = encode_as_node(v);
        itu_third = false;
      } else {
        uint64_t v = 0;
        const char *end = nullptr;
        if (a2huge(&v, p, &end) != 0) return kRange;
        p = end;
        if (arc == 1) {
          if (first > 2 || (first < 2 && v >= 40)) return kRange;
          piece = encode_as_node(static_cast<u128>(first) * 40 + v);
          if (first == 0 && v == 0) itu_third = true;
        } else {
          piece = encode_as_node(v);
        }
      }
      if (static_cast<int64_t>(piece.size()) > encoded->length - total) return kTooSmall;
      memcpy(encoded->value + total, piece.data(), piece.size());
      total += static_cast<int64_t>(piece.size());
    }
    ++arc;
    ++arcs_read;
  }
  if (itu_third) return kRange;
  if (arc < 2 || arcs_read == 0) return kBadText;
  encoded->length = total;
  return kOk;
}

int encoded_to_val(Asn1World *world, const EncodedOid *oid, EncodedBuffer *text, int mode) {
  if (world == nullptr || oid == nullptr || text == nullptr) return kNull;
  if (text->value != nullptr && text->length > 0) return oid_e2c(oid, text, mode);
  unsigned char area[kWorkArea];
  EncodedBuffer work{kWorkArea, area};
  const int rc = oid_e2c(oid, &work, mode);
  if (rc == kOk || rc == kTooSmall) {
    auto *block = static_cast<unsigned char *>(asn1Malloc(world, static_cast<size_t>(work.length)));
    if (block == nullptr) {
      text->length = 0;
      text->value = nullptr;
      return kNoMemory;
    }
    memcpy(block, area, static_cast<size_t>(work.length));
    text->length = work.length;
    text->value = block;
    return rc;
  }
  text->length = 0;
  text->value = nullptr;
  return rc;
}

int val_to_encoded(Asn1World *world, const char *text, EncodedBuffer *encoded, int mode) {
  if (world == nullptr || encoded == nullptr || text == nullptr) return kNull;
  world->operation = ASN1_OPERATION_ENCODE;
  if (encoded->value != nullptr && encoded->length > 0) return oid_c2e(text, encoded, mode);
  unsigned char area[kWorkArea];
  EncodedBuffer work{kWorkArea, area};
  const int rc = oid_c2e(text, &work, mode);
  if (rc == kOk) {
    auto *block = static_cast<unsigned char *>(asn1Malloc(world, static_cast<size_t>(work.length) + 1));
    if (block == nullptr) {
      encoded->length = 0;
      encoded->value = nullptr;
      return kNoMemory;
    }
    memcpy(block, area, static_cast<size_t>(work.length));
    block[work.length] = 0;
    encoded->length = work.length;
    encoded->value = block;
    return kOk;
  }
  encoded->length = 0;
  encoded->value = nullptr;
  return rc;
}

// The working texts use the C++ heap; when it runs out the conversion
// answers 8 like any other shortage of memory, never with an exception.
int out_of_memory(EncodedBuffer *output, bool callers_area) {
  if (output != nullptr && !callers_area) {
    output->length = 0;
    output->value = nullptr;
  }
  return kNoMemory;
}

bool callers_area(const EncodedBuffer *output) {
  return output != nullptr && output->value != nullptr && output->length > 0;
}

}  // namespace

extern "C" {

int EncodedToVal(Asn1World *world, const EncodedOid *oid, EncodedBuffer *text, int mode) {
  const bool area = callers_area(text);
  try {
    return encoded_to_val(world, oid, text, mode);
  } catch (...) {
    return out_of_memory(text, area);
  }
}

int ValToEncoded(Asn1World *world, const char *text, EncodedBuffer *encoded, int mode) {
  const bool area = callers_area(encoded);
  try {
    return val_to_encoded(world, text, encoded, mode);
  } catch (...) {
    return out_of_memory(encoded, area);
  }
}

MORV_EXPORT int asn1EncodedOidToDotVal(Asn1World *world, const EncodedOid *oid, EncodedBuffer *text) {
  return EncodedToVal(world, oid, text, ASN1_OID_DOTTED);
}
MORV_EXPORT int asn1EncodedOidToAsnVal(Asn1World *world, const EncodedOid *oid, EncodedBuffer *text) {
  return EncodedToVal(world, oid, text, ASN1_OID_VALUE_NOTATION);
}
MORV_EXPORT int asn1EncodedRelOidToDotVal(Asn1World *world, const EncodedOid *oid, EncodedBuffer *text) {
  return EncodedToVal(world, oid, text, ASN1_RELOID_DOTTED);
}
MORV_EXPORT int asn1EncodedRelOidToAsnVal(Asn1World *world, const EncodedOid *oid, EncodedBuffer *text) {
  return EncodedToVal(world, oid, text, ASN1_RELOID_VALUE_NOTATION);
}
MORV_EXPORT int asn1DotValToEncodedOid(Asn1World *world, const char *text, EncodedBuffer *encoded) {
  return ValToEncoded(world, text, encoded, ASN1_OID_DOTTED);
}
MORV_EXPORT int asn1AsnValToEncodedOid(Asn1World *world, const char *text, EncodedBuffer *encoded) {
  return ValToEncoded(world, text, encoded, ASN1_OID_VALUE_NOTATION);
}
MORV_EXPORT int asn1DotValToEncodedRelOid(Asn1World *world, const char *text, EncodedBuffer *encoded) {
  return ValToEncoded(world, text, encoded, ASN1_RELOID_DOTTED);
}
MORV_EXPORT int asn1AsnValToEncodedRelOid(Asn1World *world, const char *text, EncodedBuffer *encoded) {
  return ValToEncoded(world, text, encoded, ASN1_RELOID_VALUE_NOTATION);
}

}  // extern "C"
