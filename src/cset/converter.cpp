// Per-character converters: UTF-8 (RFC 3629), ISO 8859-1 and UTF-16LE
// (RFC 2781) by hand, the table code sets over glibc's iconv.
#include "converter.h"

#include <cerrno>
#include <cstring>

#include "bvapi/cset.h"
#include "zrcrypt/text.h"

namespace pki::cset {
namespace {

const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);

// glibc's name of a table code set, null for the sets done by hand.
const char* glibc_name(int id) {
  switch (id) {
    case BVAPI_CSET_EUCKR:
    case BVAPI_CSET_KSC5601: return "EUC-KR";
    case BVAPI_CSET_EUCJP: return "EUC-JP";
    case BVAPI_CSET_SJIS: return "SJIS";
    case BVAPI_CSET_CP949: return "CP949";
    case BVAPI_CSET_CP1252: return "CP1252";
    default: return nullptr;
  }
}

// The longest character of a table code set, in bytes.
size_t max_char(int id) {
  switch (id) {
    case BVAPI_CSET_EUCJP: return 3;
    case BVAPI_CSET_CP1252: return 1;
    default: return 2;
  }
}

bool in_range(unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

int utf8_decode(const unsigned char* s, size_t n, uint32_t* wc) {
  unsigned char c = s[0];
  if (c < 0x80) {
    *wc = c;
    return 1;
  }
  size_t len;
  uint32_t v;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    v = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;          // no overlong forms
    if (c == 0xED) hi = 0x9F;          // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    v = c & 0x07;
    if (c == 0xF0) lo = 0x90;          // no overlong forms
    if (c == 0xF4) hi = 0x8F;          // nothing beyond U+10FFFF
  } else {
    return kIllegal;                   // a continuation byte, C0, C1, F5-FF
  }
  for (size_t i = 1; i < len; ++i) {
    if (i >= n) return kTooFew;        // cut off with every byte so far valid
    unsigned char b = s[i];
    if (i == 1 ? !in_range(b, lo, hi) : !continuation(b)) return kIllegal;
    v = (v << 6) | (b & 0x3F);
  }
  *wc = v;
  return static_cast<int>(len);
}

int utf8_encode(uint32_t wc, unsigned char* out) {
  // The output holds three bytes a character: supplementary code points do
  // not fit, values from 2^31 on are no characters at all.
  if (wc >= 0x10000) return wc < 0x80000000u ? kTooFew : kIllegal;
  const size_t n = crypto::text::utf8_encode(wc, out);
  return n == 0 ? kIllegal : static_cast<int>(n);  // 0: a surrogate
}

int utf16le_decode(const unsigned char* s, size_t n, uint32_t* wc) {
  if (n < 2) return kTooFew;
  uint32_t u = s[0] | (uint32_t{s[1]} << 8);
  if (u >= 0xDC00 && u <= 0xDFFF) return kIllegal;  // a lone low surrogate
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (n < 4) return kTooFew;
    uint32_t low = s[2] | (uint32_t{s[3]} << 8);
    if (low < 0xDC00 || low > 0xDFFF) return kIllegal;
    *wc = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    return 4;
  }
  *wc = u;
  return 2;
}

int utf16le_encode(uint32_t wc, unsigned char* out) {
  if (wc >= 0x110000) return kIllegal;
  if (wc >= 0xD800 && wc <= 0xDFFF) return kIllegal;
  if (wc >= 0x10000) return kTooFew;  // a pair does not fit the two-byte room
  out[0] = static_cast<unsigned char>(wc);
  out[1] = static_cast<unsigned char>(wc >> 8);
  return 2;
}

}  // namespace

bool known_code_set(int id) { return id >= BVAPI_CSET_UTF8 && id <= BVAPI_CSET_CP1252; }

Converter::~Converter() {
  if (m_to_ucs4 != kClosed) iconv_close(m_to_ucs4);
  if (m_from_ucs4 != kClosed) iconv_close(m_from_ucs4);
}

bool Converter::open(int id) {
  if (!known_code_set(id)) return false;
  m_id = id;
  const char* name = glibc_name(id);
  if (name == nullptr) return true;
  m_to_ucs4 = iconv_open("UCS-4LE", name);
  m_from_ucs4 = iconv_open(name, "UCS-4LE");
  return m_to_ucs4 != kClosed && m_from_ucs4 != kClosed;
}

// Decodes one character of a table code set by offering glibc one byte
// more at a time until a whole character is read: the count consumed is then
// exact, and "incomplete" at the end of the input means a cut-off character.
int Converter::table_decode(const unsigned char* s, size_t n, size_t max_len, uint32_t* wc) {
  for (size_t k = 1; k <= max_len; ++k) {
    if (k > n) return kTooFew;
    iconv(m_to_ucs4, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(s));
    size_t in_left = k;
    unsigned char ucs4[4];
    char* out = reinterpret_cast<char*>(ucs4);
    size_t out_left = sizeof ucs4;
    size_t r = iconv(m_to_ucs4, &in, &in_left, &out, &out_left);
    if (r == static_cast<size_t>(-1)) {
      if (errno == EINVAL) continue;
      return kIllegal;
    }
    if (in_left != 0 || out_left != 0) return kIllegal;
    *wc = ucs4[0] | (uint32_t{ucs4[1]} << 8) | (uint32_t{ucs4[2]} << 16) | (uint32_t{ucs4[3]} << 24);
    return static_cast<int>(k);
  }
  return kIllegal;
}

// The byte rules of the table code sets that glibc is more lenient about,
// then glibc's tables.
int Converter::table_decode_checked(const unsigned char* s, size_t n, uint32_t* wc) {
  unsigned char c = s[0];
  switch (m_id) {
    case BVAPI_CSET_EUCKR:
      if (c < 0x80) break;
      if (!in_range(c, 0xA1, 0xFE)) return kIllegal;
      if (n < 2) return kTooFew;
      if (!in_range(s[1], 0xA1, 0xFE)) return kIllegal;
      break;
    case BVAPI_CSET_EUCJP:
      if (c < 0x80) break;
      if (c != 0x8E && c != 0x8F && !in_range(c, 0xA1, 0xFE)) return kIllegal;
      break;
    case BVAPI_CSET_KSC5601: {
      if (!in_range(c, 0x21, 0x7E)) return kIllegal;
      if (n < 2) return kTooFew;
      if (!in_range(s[1], 0x21, 0x7E)) return kIllegal;
      const unsigned char gr[2] = {static_cast<unsigned char>(c | 0x80), static_cast<unsigned char>(s[1] | 0x80)};
      return table_decode(gr, 2, 2, wc);
    }
    default:
      break;
  }
  if (c < 0x80 && m_id != BVAPI_CSET_SJIS) {  // ASCII in every other table set
    *wc = c;
    return 1;
  }
  return table_decode(s, n, max_char(m_id), wc);
}

int Converter::table_encode(uint32_t wc, unsigned char* out) {
  if (wc < 0x80 && m_id != BVAPI_CSET_SJIS && m_id != BVAPI_CSET_KSC5601) {
    out[0] = static_cast<unsigned char>(wc);
    return 1;
  }
  iconv(m_from_ucs4, nullptr, nullptr, nullptr, nullptr);
  unsigned char ucs4[4] = {static_cast<unsigned char>(wc), static_cast<unsigned char>(wc >> 8),
                           static_cast<unsigned char>(wc >> 16), static_cast<unsigned char>(wc >> 24)};
  char* in = reinterpret_cast<char*>(ucs4);
  size_t in_left = sizeof ucs4;
  unsigned char bytes[8];
  char* o = reinterpret_cast<char*>(bytes);
  size_t o_left = sizeof bytes;
  size_t r = iconv(m_from_ucs4, &in, &in_left, &o, &o_left);
  if (r == static_cast<size_t>(-1) || in_left != 0) return kIllegal;
  size_t len = sizeof bytes - o_left;
  if (len == 0 || len > max_char(m_id)) return kIllegal;
  if (m_id == BVAPI_CSET_KSC5601) {
    // Only EUC-KR's two-byte set, moved to GL.
    if (len != 2 || bytes[0] < 0xA1 || bytes[1] < 0xA1) return kIllegal;
    bytes[0] &= 0x7F;
    bytes[1] &= 0x7F;
  }
  // A one-way mapping of glibc's is no mapping here.
  uint32_t back = 0;
  if (table_decode_checked(bytes, len, &back) != static_cast<int>(len) || back != wc) return kIllegal;
  std::memcpy(out, bytes, len);
  return static_cast<int>(len);
}

int Converter::decode(const unsigned char* s, size_t n, uint32_t* wc) {
  if (n == 0) return kTooFew;
  switch (m_id) {
    case BVAPI_CSET_UTF8: return utf8_decode(s, n, wc);
    case BVAPI_CSET_LATIN1:
      *wc = s[0];
      return 1;
    case BVAPI_CSET_UTF16LE: return utf16le_decode(s, n, wc);
    default: return table_decode_checked(s, n, wc);
  }
}

int Converter::encode(uint32_t wc, unsigned char* out) {
  switch (m_id) {
    case BVAPI_CSET_UTF8: return utf8_encode(wc, out);
    case BVAPI_CSET_LATIN1:
      if (wc > 0xFF) return kIllegal;
      out[0] = static_cast<unsigned char>(wc);
      return 1;
    case BVAPI_CSET_UTF16LE: return utf16le_encode(wc, out);
    default: return table_encode(wc, out);
  }
}

}  // namespace pki::cset
