// Distinguished names: DN text to Name, Name to DN text, attribute value
// texts and the comparison of two Names.
#include <algorithm>
#include <compare>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "asn1/runtime.h"
#include "asn1/values.h"
#include "bvapi/bin.h"
#include "bvapi/cset.h"
#include "common/der.h"
#include "common/guard.h"
#include "bvapi/asn.h"
#include "dn/internal.h"
#include "dn/oids.h"
#include "zrcrypt/text.h"

namespace pki::dn {
namespace {

// ---- Text helpers ----------------------------------------------------------

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Bytes of the character that starts at `at` in a text of the mode (UTF-8:
// by its lead byte; EUC-KR: pairs of bytes from 0x80 on).
std::size_t char_size(std::string_view text, std::size_t at, int mode) {
  auto c = static_cast<unsigned char>(text[at]);
  std::size_t n = 1;
  if (mode == BVAPI_TEXT_EUCKR) {
    n = c >= 0x80 ? 2 : 1;
  } else if (c >= 0xF0) {
    n = 4;
  } else if (c >= 0xE0) {
    n = 3;
  } else if (c >= 0xC0) {
    n = 2;
  }
  return n;
}

// UTF-8 of a BMPString's (2-octet units, surrogate pairs joined) or a
// UniversalString's (4-octet units) contents, big-endian. False for a
// length that is not a multiple of the unit, a lone surrogate or a code
// point beyond U+10FFFF.
bool wide_to_utf8(std::span<const unsigned char> in, std::size_t unit, std::string& out) {
  if (in.size() % unit != 0) return false;
  for (std::size_t i = 0; i < in.size(); i += unit) {
    uint32_t cp = 0;
    for (std::size_t k = 0; k < unit; ++k) cp = (cp << 8) | in[i + k];
    if (unit == 2 && cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 2 >= in.size()) return false;
      uint32_t low = (static_cast<uint32_t>(in[i + 2]) << 8) | in[i + 3];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    // A lone surrogate or a value beyond U+10FFFF has no UTF-8 form.
    if (!crypto::text::utf8_append(out, cp)) return false;
  }
  return true;
}

// EUC-KR of a UTF-8 text through the code-set unit. False when a character
// has no EUC-KR form.
bool utf8_to_euckr(const std::string& in, std::string& out) {
  if (in.empty()) {
    out.clear();
    return true;
  }
  _UString u{static_cast<int32_t>(in.size()), reinterpret_cast<unsigned char*>(const_cast<char*>(in.data()))};
  char* text = nullptr;
  if (BVAPI_CSET_DecodeUTF8(&text, &u, BVAPI_CSET_EUCKR) != 0 || text == nullptr) {
    BV_free(text);
    return false;
  }
  out.assign(text);
  BV_free(text);
  return true;
}

// Accepted value types of a name's attribute (the string and simple types
// that a DER element reader of the toolkit knows) and the wide strings.
bool accepted_tag(unsigned char tag) {
  switch (tag) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x06:
    case 0x0C: case 0x13: case 0x14: case 0x16: case 0x17: case 0x18:
    case 0x1C: case 0x1E:
      return true;
    default:
      return false;
  }
}

// PrintableString: no blanks at either end, one blank for every run inside.
std::string squeeze_blanks(std::string_view in) {
  std::string out;
  bool pending = false;
  for (char c : in) {
    if (c == ' ') {
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    out += c;
  }
  return out;
}

// ---- Comparison --------------------------------------------------------------

// Values prepared for comparison (RFC 4518 insignificant-space handling and
// case folding, for ASCII letters).
std::string prepared(std::span<const unsigned char> content) {
  std::string s;
  s.reserve(content.size());
  for (unsigned char c : content) s += static_cast<char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
  std::string out = squeeze_blanks(s);
  if (out.empty() && !s.empty()) out = " ";  // a value of blanks only
  return out;
}

// The comparison key of one attribute: two attributes are equal exactly when
// their keys are (same type; values that are both PrintableString or
// UTF8String by their prepared texts, any others by tag and octets).
struct AttributeKey {
  std::span<const unsigned char> type;
  uint16_t kind = 0;  // 0 a text value, else 1 + its tag (0x100 for tag 0xFF)
  std::string value;

  auto operator<=>(const AttributeKey& o) const {
    if (auto c = std::lexicographical_compare_three_way(type.begin(), type.end(), o.type.begin(), o.type.end());
        c != 0)
      return c;
    if (auto c = kind <=> o.kind; c != 0) return c;
    return value <=> o.value;
  }
  bool operator==(const AttributeKey& o) const { return (*this <=> o) == 0; }
};

// The key of an attribute; none when its value is not one DER element (such
// a value equals no other, itself included).
std::optional<AttributeKey> key_of(const AttributeTypeAndValue& a) {
  auto e = common::read_der({a.value.value, static_cast<std::size_t>(a.value.length)});
  if (!e) return std::nullopt;
  AttributeKey key;
  key.type = {a.type.value, a.type.length};
  if (e->tag == 0x13 || e->tag == 0x0C) {
    key.value = prepared(e->content);
  } else {
    key.kind = static_cast<uint16_t>(1 + e->tag);
    key.value.assign(e->content.begin(), e->content.end());
  }
  return key;
}

// Sorted keys of an RDN's attributes; false when one has no key.
bool sorted_keys(RelativeDistinguishedName rdn, std::vector<AttributeKey>& out) {
  for (auto* n = rdn; n != nullptr; n = n->next) {
    auto key = key_of(n->value);
    if (!key) return false;
    out.push_back(std::move(*key));
  }
  std::sort(out.begin(), out.end());
  return true;
}

// Two RDNs are equal when their attributes pair off one to one (a set with
// repeats: every attribute of a matches a different one of b). Comparing the
// sorted keys costs O(n log n) where matching each attribute against every
// other cost O(n^2).
bool rdns_equal(RelativeDistinguishedName a, RelativeDistinguishedName b) {
  std::size_t count = 0;
  for (auto *x = a, *y = b; x != nullptr || y != nullptr; ++count) {
    if (x == nullptr || y == nullptr) return false;
    x = x->next;
    y = y->next;
  }
  if (count == 0) return true;
  std::vector<AttributeKey> left, right;
  left.reserve(count);
  right.reserve(count);
  return sorted_keys(a, left) && sorted_keys(b, right) && left == right;
}

// ---- Registry of ASN_dnSetting ---------------------------------------------

std::vector<void*>& registry() {
  static std::vector<void*> blocks;
  return blocks;
}

// A zeroed block kept in the registry; null when it cannot be had.
void* registered(std::size_t size) {
  auto& r = registry();
  r.reserve(r.size() + 1);  // may throw before the block exists
  void* p = std::calloc(1, size == 0 ? 1 : size);
  if (p != nullptr) r.push_back(p);
  return p;
}

void free_registry() noexcept {
  for (void* p : registry()) std::free(p);
  registry().clear();
}

enum class Kind { kCommonName, kOrgUnit, kOrg, kCountry, kNone };

Kind kind_of(std::string_view type) {
  if (type.starts_with("cn")) return Kind::kCommonName;
  if (type.starts_with("ou")) return Kind::kOrgUnit;
  if (type.starts_with("o")) return Kind::kOrg;
  if (type.starts_with("c")) return Kind::kCountry;
  return Kind::kNone;
}

// Encodes the value of one recognised attribute into `out`; 0 or the code
// ASN_dnSetting answers.
int encode_value(Kind kind, const std::string& value, EncodedBuffer& out) {
  Asn1World* w = _world;
  if (kind == Kind::kCountry) {
    X520countryName c{};
    std::memcpy(c, value.data(), value.size() < 2 ? value.size() : 2);
    int rc = asn1Encode(w, 69, &c, &out);
    if (rc != 0) std::fprintf(stderr, "X520countryName_PDU asn1Encode fail(%d)\n", rc);
    return rc == 0 ? 0 : static_cast<int>(ASN_ERR_ENCODE);
  }
  // cn, ou and o: a UTF8String alternative; a value that is not UTF-8 is
  // EUC-KR (the national code page) and converted.
  std::string utf8 = value;
  if (!IsUTF8(reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()))) {
    _UString u{};
    if (BVAPI_CSET_EncodeUTF8(&u, value.c_str(), BVAPI_CSET_EUCKR) != 0) {
      BVAPI_BIN_Reset(&u);
      utf8.clear();
    } else {
      utf8.assign(reinterpret_cast<char*>(u.value), static_cast<std::size_t>(u.length));
      BVAPI_BIN_Reset(&u);
    }
  }
  // The three records share the layout {choice; 385-octet UTF-8 array}.
  static_assert(sizeof(X520CommonName{}.u.utf8String) == sizeof(X520OrganizationName{}.u.utf8String));
  static_assert(sizeof(X520CommonName{}.u.utf8String) == sizeof(X520OrganizationalUnitName{}.u.utf8String));
  X520CommonName rec{};
  rec.choice = X520CommonName_utf8String_chosen;
  bool fits = !utf8.empty() && utf8.size() < sizeof rec.u.utf8String;
  int rc = 0;
  int pdu = kind == Kind::kCommonName ? 62 : kind == Kind::kOrg ? 65 : 66;
  if (fits) {
    std::memcpy(rec.u.utf8String, utf8.data(), utf8.size());
    rc = asn1Encode(w, pdu, &rec, &out);
  }
  if (fits && rc == 0) return 0;
  const int failed = static_cast<int>(ASN_ERR_ENCODE);
  switch (kind) {
    case Kind::kCommonName: std::fprintf(stderr, "X520CommonName_PDU asn1Encode fail(%d)\n", failed); break;
    case Kind::kOrgUnit: std::fprintf(stderr, "X502OrganizationUnitName_PDU asn1Encode fail\n"); break;
    default: std::fprintf(stderr, "X520OrganizationName_PDU asn1Encode fail(%d)\n", rc); break;
  }
  return failed;
}

int build_name(Name* name, const char* text) {
  std::size_t n = std::strlen(text);
  if (n > kMaxDnText) return -1;
  // The Name's sequence starts with the least specific RDN: reverse the text.
  std::string copy(text, n);
  std::string reversed(n + 1, '\0');
  reversed.resize(std::strlen(ASN_dnReverse(copy.data(), reversed.data(), ",")));

  auto* first = static_cast<RDNSequence_node*>(registered(sizeof(RDNSequence_node)));
  if (first == nullptr) return -1;
  name->choice = Name_rdnSequence_chosen;
  name->u.rdnSequence = first;
  RDNSequence_node* last = nullptr;

  std::size_t at = 0;
  while (at <= reversed.size()) {
    std::size_t comma = reversed.find(',', at);
    if (comma == std::string::npos) comma = reversed.size();
    std::string piece = reversed.substr(at, comma - at);
    at = comma + 1;
    std::size_t p = 0;
    while (p < piece.size() && (is_blank(piece[p]) || piece[p] == '\\')) ++p;
    if (p == piece.size() || piece[p] == '=') continue;
    std::size_t type_end = p;
    while (type_end < piece.size() && !is_blank(piece[type_end]) && piece[type_end] != '=') ++type_end;
    std::size_t v = type_end;
    while (v < piece.size() && (is_blank(piece[v]) || piece[v] == '=')) ++v;
    std::string_view type(piece.data() + p, type_end - p);
    std::string value = piece.substr(v);

    Kind kind = kind_of(type);
    if (kind == Kind::kNone) {
      std::fprintf(stderr, "pLine : %s\n", piece.c_str());
      continue;
    }
    RDNSequence_node* node = first;
    if (last != nullptr) {
      node = static_cast<RDNSequence_node*>(registered(sizeof(RDNSequence_node)));
      if (node == nullptr) return -4;
    }
    auto* attr = static_cast<RelativeDistinguishedName_node*>(registered(sizeof(RelativeDistinguishedName_node)));
    if (attr == nullptr) return -5;
    const EncodedOid& type_oid = kind == Kind::kCommonName ? oid::at_commonName()
                                 : kind == Kind::kOrgUnit  ? oid::at_organizationalUnitName()
                                 : kind == Kind::kOrg      ? oid::at_organizationName()
                                                           : oid::at_countryName();
    auto* oid_copy = static_cast<unsigned char*>(registered(type_oid.length + 1u));
    if (oid_copy == nullptr) return -5;
    std::memcpy(oid_copy, type_oid.value, type_oid.length);
    attr->value.type = EncodedOid{type_oid.length, oid_copy};

    EncodedBuffer enc{0, nullptr};
    int rc = encode_value(kind, value, enc);
    if (rc != 0) {
      if (enc.value != nullptr) asn1FreeBuf(_world, enc.value);
      e_errno = static_cast<int32_t>(ASN_ERR_ENCODE);
      return rc;
    }
    auto* copy_block = static_cast<unsigned char*>(registered(static_cast<std::size_t>(enc.length)));
    if (copy_block != nullptr) std::memcpy(copy_block, enc.value, static_cast<std::size_t>(enc.length));
    asn1FreeBuf(_world, enc.value);
    if (copy_block == nullptr) return -6;
    attr->value.value = Asn1Any{static_cast<uint64_t>(enc.length), copy_block};

    node->value = attr;
    if (last != nullptr) last->next = node;
    last = node;
  }
  if (last == nullptr) return -1;
  e_errno = 0;
  return 0;
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------

std::string_view label_of(const EncodedOid& type) {
  struct Label {
    const EncodedOid& (*oid)();
    std::string_view text;
  };
  static const Label labels[] = {
      {oid::at_commonName, "cn="},      {oid::at_serialNumber, "serial="},
      {oid::at_countryName, "c="},      {oid::at_localityName, "l="},
      {oid::at_stateOrProvinceName, "s="}, {oid::at_streetAddress, "st="},
      {oid::at_organizationName, "o="}, {oid::at_organizationalUnitName, "ou="},
      {oid::at_dnQualifier, "dnQulifier="}, {oid::domainComponent, "dc="},
      {oid::pkcs9_emailAddress, "e="},
  };
  for (const auto& l : labels)
    if (oid::equal(type, l.oid())) return l.text;
  return "?\?=";
}

void append_cut(std::string& out, std::string_view text, std::size_t room, int mode) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t n = char_size(text, at, mode);
    if (at + n > text.size() || at + n > room) break;
    at += n;
  }
  out.append(text.substr(0, at));
}

std::string to_valid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    auto c = static_cast<unsigned char>(in[i]);
    std::size_t n = 0;
    uint32_t cp = 0, min = 0;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07, min = 0x10000;
    }
    bool ok = n > 0 && i + n < in.size();
    for (std::size_t k = 1; ok && k <= n; ++k) {
      auto f = static_cast<unsigned char>(in[i + k]);
      if ((f & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (f & 0x3F);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(in.substr(i, n + 1));
    i += n + 1;
  }
  return out;
}

bool value_text(std::span<const unsigned char> element, int mode, bool cut, std::string& out) {
  out.clear();
  auto e = common::read_der(element);
  if (!e || !accepted_tag(e->tag)) return true;  // shown as an empty text
  std::string raw(reinterpret_cast<const char*>(e->content.data()), e->content.size());
  bool wide = e->tag == 0x1E || e->tag == 0x1C;
  if (wide) {
    std::string utf8;
    if (!wide_to_utf8(e->content, e->tag == 0x1E ? 2 : 4, utf8)) return false;
    raw = std::move(utf8);
  }
  if (mode == BVAPI_TEXT_EUCKR && (e->tag == 0x0C || wide)) {
    std::string euc;
    if (!utf8_to_euckr(raw, euc)) return false;
    raw = std::move(euc);
  }
  if (cut && raw.size() > kMaxValueBytes) {
    std::string part;
    append_cut(part, raw, kMaxValueBytes, mode == BVAPI_TEXT_EUCKR ? BVAPI_TEXT_EUCKR : BVAPI_TEXT_UTF8);
    raw = std::move(part);
  }
  if (e->tag == 0x13) raw = squeeze_blanks(raw);
  if (mode != BVAPI_TEXT_EUCKR) raw = to_valid_utf8(raw);
  // Each character is shown whole or not at all; a cut value's text (escapes
  // and replacement characters included) stays within its output area.
  const std::size_t limit = cut ? BVAPI_DN_VALUE_AREA - 1 : std::string::npos;
  std::string shown;
  for (std::size_t at = 0; at < raw.size();) {
    std::size_t n = std::min(char_size(raw, at, mode), raw.size() - at);
    shown.clear();
    for (std::size_t k = 0; k < n; ++k) {
      char c = raw[at + k];
      if (c == '\0') {
        shown += "\\00";
        continue;
      }
      if (std::strchr(",+\"\\<>;", c) != nullptr) shown += '\\';
      shown += c;
    }
    if (out.size() + shown.size() > limit) break;
    out += shown;
    at += n;
  }
  return true;
}

bool name_text(const Name* name, int mode, std::string& out) {
  out.clear();
  if (name == nullptr || name->choice != Name_rdnSequence_chosen) return false;
  std::string value;
  for (auto* rdn = name->u.rdnSequence; rdn != nullptr; rdn = rdn->next) {
    std::string rdn_text;
    for (auto* a = rdn->value; a != nullptr; a = a->next) {
      if (!value_text({a->value.value.value, static_cast<std::size_t>(a->value.value.length)}, mode, false, value))
        return false;
      std::string one(label_of(a->value.type));
      one += value;
      if (!rdn_text.empty()) one += '+';
      rdn_text.insert(0, one);
      // The RDN's text goes whole into the DN text: once it is too long the
      // answer is known, and each further attribute would move it all again.
      if (rdn_text.size() > kMaxDnText) return false;
    }
    if (!out.empty()) rdn_text += ',';
    out.insert(0, rdn_text);
    if (out.size() > kMaxDnText) return false;
  }
  return true;
}

bool names_equal(const Name* a, const Name* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a->choice != Name_rdnSequence_chosen || b->choice != Name_rdnSequence_chosen) return false;
  auto* x = a->u.rdnSequence;
  auto* y = b->u.rdnSequence;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next)
    if (!rdns_equal(x->value, y->value)) return false;
  return x == nullptr && y == nullptr;
}

bool append_rdn_key(RelativeDistinguishedName rdn, std::string& out) {
  std::vector<AttributeKey> keys;
  if (!sorted_keys(rdn, keys)) return false;
  // Every field after a count of what follows: no record runs into the next.
  auto count = [&](std::size_t n) { out.append(reinterpret_cast<const char*>(&n), sizeof n); };
  count(keys.size());
  for (const auto& k : keys) {
    count(k.type.size());
    out.append(reinterpret_cast<const char*>(k.type.data()), k.type.size());
    count(k.kind);
    count(k.value.size());
    out += k.value;
  }
  return true;
}

bool append_name_key(const Name* name, std::string& out) {
  if (name == nullptr || name->choice != Name_rdnSequence_chosen) return false;
  for (auto* n = name->u.rdnSequence; n != nullptr; n = n->next)
    if (!append_rdn_key(n->value, out)) return false;
  return true;
}

}  // namespace pki::dn

using pki::common::run_guarded;
using pki::common::run_guarded_void;

extern "C" MORV_EXPORT int ASN_dnSetting(Name* name, const char* text) noexcept {
  return run_guarded(
      -1,
      [&] {
        if (name == nullptr || text == nullptr) return -1;
        int rc = pki::dn::build_name(name, text);
        if (rc != 0) pki::dn::free_registry();
        return rc;
      },
      [] { pki::dn::free_registry(); });
}

extern "C" MORV_EXPORT void ASN_dnSettingFree(void) noexcept { pki::dn::free_registry(); }

extern "C" MORV_EXPORT char* ASN_dnReverse(char* text, char* area, const char* separator) noexcept {
  if (text == nullptr || area == nullptr || separator == nullptr) return nullptr;
  // One pass from the end: each piece is appended where the area's text
  // ends, never searched for again, so the time is linear in the text.
  const std::size_t separator_length = std::strlen(separator);
  char* cursor = area + std::strlen(area);
  auto append = [&cursor](const char* from, std::size_t n) {
    std::memcpy(cursor, from, n);
    cursor += n;
  };
  std::size_t end = std::strlen(text);
  for (std::size_t at = end; at-- > 0;) {
    if (text[at] != ',') continue;
    // No comma follows this one inside the piece; only blanks are skipped.
    std::size_t piece = at + 1;
    while (piece < end && text[piece] == ' ') ++piece;
    append(text + piece, end - piece);
    append(separator, separator_length);
    text[at] = '\0';
    end = at;
  }
  append(text, end);
  *cursor = '\0';
  return area;
}

extern "C" MORV_EXPORT int ASN_dnEncode(Name* name, unsigned char* out, int32_t* length) noexcept {
  return run_guarded(-1, [&] {
    if (name == nullptr || out == nullptr || length == nullptr) return -1;
    EncodedBuffer enc{0, nullptr};
    int rc = asn1Encode(_world, 72, name, &enc);
    if (rc != 0) return rc;
    if (*length > 0 && enc.length > *length) {
      asn1FreeBuf(_world, enc.value);
      return -1;
    }
    std::memcpy(out, enc.value, static_cast<std::size_t>(enc.length));
    *length = static_cast<int32_t>(enc.length);
    asn1FreeBuf(_world, enc.value);
    return 0;
  });
}

extern "C" MORV_EXPORT int ASN_ExtractRdn(const Name* name, char** out, int mode) noexcept {
  return run_guarded(-1, [&] {
    if (out == nullptr) return -1;
    std::string text;
    if (!pki::dn::name_text(name, mode, text)) return -1;
    auto* block = static_cast<char*>(BV_malloc(text.size() + 1));
    if (block == nullptr) return -1;
    std::memcpy(block, text.c_str(), text.size() + 1);
    *out = block;
    return 0;
  });
}

extern "C" MORV_EXPORT int ASN_convertDN(const unsigned char* value, int32_t length, char* area, int mode) noexcept {
  if (area == nullptr) return -1;
  area[0] = '\0';
  return run_guarded(0, [&] {
    if (value == nullptr || length < 1) return 0;
    std::string text;
    if (!pki::dn::value_text({value, static_cast<std::size_t>(length)}, mode, true, text)) return 0;
    std::memcpy(area, text.c_str(), text.size() + 1);
    return 0;
  });
}

extern "C" MORV_EXPORT int ASN_dnCMP(const Name* a, const Name* b) noexcept {
  return run_guarded(-1, [&] { return pki::dn::names_equal(a, b) ? 0 : -1; });
}

extern "C" MORV_EXPORT int IsUTF8(const unsigned char* bytes, int count) noexcept {
  if (count < 1) return 1;
  if (bytes == nullptr) return 0;
  for (int i = 0; i < count;) {
    unsigned char c = bytes[i];
    int follow;
    if (c < 0x80) follow = 0;
    else if (c >= 0xC0 && c <= 0xDF) follow = 1;
    else if (c >= 0xE0 && c <= 0xEF) follow = 2;
    else if (c >= 0xF0 && c <= 0xF7) follow = 3;
    else if (c >= 0xF8 && c <= 0xFB) follow = 4;
    else if (c >= 0xFC && c <= 0xFD) follow = 5;
    else return 0;
    if (follow > count - i - 1) return 0;
    for (int k = 1; k <= follow; ++k)
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return 0;
    i += follow + 1;
  }
  return 1;
}

extern "C" MORV_EXPORT int IsPrintable(const char* text) noexcept {
  if (text == nullptr) return 0;
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              std::strchr(" '()+,-./:=?", c) != nullptr;
    if (!ok) return 0;
  }
  return 1;
}
