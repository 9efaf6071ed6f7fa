// Text forms of a buffer: lower-case hex, Base64 by the toolkit's rules, PEM
// armour, and the variants that hold the text in a _UString.
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "zrcrypt/secure.h"
#include "zrcrypt/text.h"

using pki::bin::kBad;
using pki::bin::kMaxLength;
using pki::bin::kOk;
using crypto::text::base64_length;
using crypto::text::base64_write;

namespace {

constexpr size_t kMaxEol = 9;   // characters of a caller's end-of-line text that count
constexpr size_t kPemLine = 64; // Base64 characters per PEM body line

const char* pem_label(int type) {
  switch (type) {
    case BVAPI_PEM_CERTIFICATE: return "CERTIFICATE";
    case BVAPI_PEM_X509_CRL: return "X509 CRL";
    case BVAPI_PEM_RSA_PRIVATE_KEY: return "RSA PRIVATE KEY";
    case BVAPI_PEM_PKCS7: return "PKCS7";
    case BVAPI_PEM_CERTIFICATE_REQUEST: return "CERTIFICATE REQUEST";
    case BVAPI_PEM_ENCRYPTED_PRIVATE_KEY: return "ENCRYPTED PRIVATE KEY";
    case BVAPI_PEM_PRIVATE_KEY: return "PRIVATE KEY";
    default: return nullptr;
  }
}

// Releases a work copy of a text: it may be the Base64 or hex form of a key.
void wipe_free_text(char* text, size_t length) {
  if (text == nullptr) return;
  zr_secure_wipe(text, length);
  std::free(text);
}

// Decodes len characters of text by the toolkit's Base64 rules into a new
// block of len + 1 bytes that becomes the buffer's value.
uint32_t base64_decode(_UString* buffer, const char* text, size_t len) {
  if (buffer == nullptr || text == nullptr || len == 0) return kBad;
  if (len > kMaxLength) return kBad;
  auto* block = static_cast<unsigned char*>(std::calloc(len + 1, 1));
  if (block == nullptr) return BVAPI_BIN_ERR_MEMORY;
  size_t out = crypto::text::base64_read(text, len, block);
  block[out] = 0;
  buffer->value = block;
  buffer->length = static_cast<int32_t>(out);
  return kOk;
}

// Hex text of a readable, non-empty buffer; length 2n.
char* hex_text(const _UString* buffer, size_t* length) {
  size_t n = static_cast<size_t>(buffer->length);
  auto* text = static_cast<char*>(std::malloc(2 * n + 1));
  if (text == nullptr) return nullptr;
  crypto::text::hex_write(buffer->value, n, text, crypto::text::kHexLower);
  text[2 * n] = 0;
  *length = 2 * n;
  return text;
}

uint32_t hex_decode(_UString* buffer, const char* text, size_t len) {
  size_t count = len / 2;
  if (count > kMaxLength) return kBad;
  if (count == 0) {
    buffer->length = 0;
    buffer->value = nullptr;
    return kOk;
  }
  auto* block = static_cast<unsigned char*>(std::calloc(count + 1, 1));
  if (block == nullptr) return BVAPI_BIN_ERR_MEMORY;
  for (size_t k = 0; k < count; ++k) {
    // One hexadecimal number of at most two digits; it ends at the first
    // character that is not a digit (none at all reads as 0).
    int hi = crypto::text::hex_value(text[2 * k]);
    int lo = crypto::text::hex_value(text[2 * k + 1]);
    int v = hi < 0 ? 0 : (lo < 0 ? hi : hi * 16 + lo);
    block[k] = static_cast<unsigned char>(v);
  }
  buffer->value = block;
  buffer->length = static_cast<int32_t>(count);
  return kOk;
}

// Base64 text of a readable buffer (the empty text for an empty one).
char* base64_text(const _UString* buffer, size_t* length) {
  size_t n = static_cast<size_t>(buffer->length);
  size_t chars = base64_length(n);
  auto* text = static_cast<char*>(std::malloc(chars + 1));
  if (text == nullptr) return nullptr;
  if (n > 0) base64_write(buffer->value, n, text);
  text[chars] = 0;
  *length = chars;
  return text;
}

// The end-of-line text in use: the caller's first 9 characters, CR LF for
// a null or empty text.
void end_of_line(const char* eol, const char** text, size_t* length) {
  if (eol == nullptr || eol[0] == 0) {
    *text = "\r\n";
    *length = 2;
  } else {
    *text = eol;
    *length = strnlen(eol, kMaxEol);
  }
}

char* pem_text(int type, const _UString* buffer, const char* eol_text, size_t* length, uint32_t* rc) {
  const char* eol;
  size_t eol_len;
  end_of_line(eol_text, &eol, &eol_len);
  const char* label = pem_label(type);
  size_t label_len = label != nullptr ? std::strlen(label) : 0;
  size_t n = static_cast<size_t>(buffer->length);
  size_t body = base64_length(n);
  size_t lines = (body + kPemLine - 1) / kPemLine;
  size_t total = body + lines * eol_len;
  if (label != nullptr) total += (11 + label_len + 5 + eol_len) + (9 + label_len + 5 + eol_len);
  auto* text = static_cast<char*>(std::malloc(total + 1));
  if (text == nullptr) {
    *rc = BVAPI_BIN_ERR_MEMORY;
    return nullptr;
  }
  char* p = text;
  auto put = [&p](const char* s, size_t k) {
    std::memcpy(p, s, k);
    p += k;
  };
  if (label != nullptr) {
    put("-----BEGIN ", 11);
    put(label, label_len);
    put("-----", 5);
    put(eol, eol_len);
  }
  // 48 bytes give exactly one 64-character line.
  const size_t per_line = kPemLine / 4 * 3;
  for (size_t off = 0; off < n; off += per_line) {
    size_t k = n - off < per_line ? n - off : per_line;
    base64_write(buffer->value + off, k, p);
    p += base64_length(k);
    put(eol, eol_len);
  }
  if (label != nullptr) {
    put("-----END ", 9);
    put(label, label_len);
    put("-----", 5);
    put(eol, eol_len);
  }
  *p = 0;
  *length = total;
  *rc = kOk;
  return text;
}

bool starts_with(const char* p, const char* end, const char* word) {
  size_t k = std::strlen(word);
  return static_cast<size_t>(end - p) >= k && std::memcmp(p, word, k) == 0;
}

const char* find_word(const char* p, const char* end, const char* word) {
  size_t k = std::strlen(word);
  for (; static_cast<size_t>(end - p) >= k; ++p) {
    if (std::memcmp(p, word, k) == 0) return p;
  }
  return nullptr;
}

uint32_t pem_decode(_UString* buffer, const char* text, const char* eol_text) {
  if (buffer == nullptr || text == nullptr || text[0] == 0) return kBad;
  const char* seps;
  size_t seps_len;
  if (std::strchr(text, '|') != nullptr) {
    seps = "|";
    seps_len = 1;
  } else {
    end_of_line(eol_text, &seps, &seps_len);
  }
  auto is_sep = [&](char c) { return std::memchr(seps, c, seps_len) != nullptr; };
  size_t len = std::strlen(text);
  auto* joined = static_cast<char*>(std::malloc(len + 1));
  if (joined == nullptr) return BVAPI_BIN_ERR_MEMORY;
  size_t used = 0;
  const char* p = text;
  const char* text_end = text + len;
  while (p < text_end) {
    while (p < text_end && is_sep(*p)) ++p;
    const char* end = p;
    while (end < text_end && !is_sep(*end)) ++end;
    const char* line = p;
    p = end;
    while (line < end && (*line == ' ' || *line == '\t')) ++line;
    bool marker = false;
    if (starts_with(line, end, "-----BEGIN")) {
      line += 10;
      if (starts_with(line, end, "-----END")) line += 8;
      marker = true;
    } else if (starts_with(line, end, "-----END")) {
      line += 8;
      marker = true;
    }
    if (marker) {
      // The label up to the closing dashes and the dashes themselves.
      while (line < end && *line != '-') ++line;
      while (line < end && *line == '-') ++line;
    }
    if (const char* cut = find_word(line, end, "-----END")) end = cut;
    if (end > line) {
      std::memcpy(joined + used, line, static_cast<size_t>(end - line));
      used += static_cast<size_t>(end - line);
    }
  }
  joined[used] = 0;
  uint32_t rc = base64_decode(buffer, joined, used);
  wipe_free_text(joined, used);
  return rc;
}

}  // namespace

namespace pki::bin {

uint32_t text_to_ustring(_UString* out, char* text, size_t length) {
  if (length > kMaxLength) {
    wipe_free_text(text, length);
    return kBad;
  }
  out->value = reinterpret_cast<unsigned char*>(text);
  out->length = static_cast<int32_t>(length);
  return kOk;
}

char* ustring_to_text(const _UString* in) {
  size_t n = count_of(in);
  size_t k = n == 0 ? 0 : strnlen(reinterpret_cast<const char*>(in->value), n);
  auto* text = static_cast<char*>(std::malloc(k + 1));
  if (text == nullptr) return nullptr;
  if (k > 0) std::memcpy(text, in->value, k);
  text[k] = 0;
  return text;
}

}  // namespace pki::bin

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_EncodeHex(char** out, const _UString* buffer) {
  if (out == nullptr || buffer == nullptr || buffer->length < 1 || buffer->value == nullptr) return kBad;
  size_t length;
  *out = hex_text(buffer, &length);
  return *out == nullptr ? BVAPI_BIN_ERR_MEMORY : kOk;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_DecodeHex(_UString* buffer, const char* text) {
  if (buffer == nullptr || text == nullptr) return kBad;
  return hex_decode(buffer, text, std::strlen(text));
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_EncodeBase64(char** out, const _UString* buffer) {
  if (out == nullptr || !pki::bin::readable(buffer)) return kBad;
  size_t length;
  *out = base64_text(buffer, &length);
  return *out == nullptr ? BVAPI_BIN_ERR_MEMORY : kOk;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_DecodeBase64(_UString* buffer, const char* text) {
  if (text == nullptr) return kBad;
  return base64_decode(buffer, text, std::strlen(text));
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_EncodePEMEx(char** out, int type, const _UString* buffer,
                                                      const char* eol) {
  if (out == nullptr || !pki::bin::readable(buffer)) return kBad;
  size_t length;
  uint32_t rc;
  *out = pem_text(type, buffer, eol, &length, &rc);
  return rc;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_EncodePEM(char** out, int type, const _UString* buffer) {
  return BVAPI_BIN_EncodePEMEx(out, type, buffer, nullptr);
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_DecodePEMEx(_UString* buffer, const char* text, const char* eol) {
  return pem_decode(buffer, text, eol);
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_DecodePEM(_UString* buffer, const char* text) {
  return pem_decode(buffer, text, nullptr);
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_EncodeHexBin(_UString* out, const _UString* buffer) {
  if (out == nullptr || buffer == nullptr || buffer->length < 1 || buffer->value == nullptr) return kBad;
  if (static_cast<size_t>(buffer->length) > kMaxLength / 2) return kBad;
  size_t length;
  char* text = hex_text(buffer, &length);
  if (text == nullptr) return BVAPI_BIN_ERR_MEMORY;
  return pki::bin::text_to_ustring(out, text, length);
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_DecodeHexBin(_UString* buffer, const _UString* text) {
  if (buffer == nullptr || text == nullptr) return kBad;
  char* t = pki::bin::ustring_to_text(text);
  if (t == nullptr) return BVAPI_BIN_ERR_MEMORY;
  uint32_t rc = hex_decode(buffer, t, std::strlen(t));
  wipe_free_text(t, std::strlen(t));
  return rc;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_EncodeBase64Bin(_UString* out, const _UString* buffer) {
  if (out == nullptr || !pki::bin::readable(buffer)) return kBad;
  size_t length;
  char* text = base64_text(buffer, &length);
  if (text == nullptr) return BVAPI_BIN_ERR_MEMORY;
  return pki::bin::text_to_ustring(out, text, length);
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_DecodeBase64Bin(_UString* buffer, const _UString* text) {
  if (buffer == nullptr || text == nullptr) return kBad;
  char* t = pki::bin::ustring_to_text(text);
  if (t == nullptr) return BVAPI_BIN_ERR_MEMORY;
  uint32_t rc = base64_decode(buffer, t, std::strlen(t));
  wipe_free_text(t, std::strlen(t));
  return rc;
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_EncodePEMBin(_UString* out, int type, const _UString* buffer) {
  if (out == nullptr || !pki::bin::readable(buffer)) return kBad;
  size_t length;
  uint32_t rc;
  char* text = pem_text(type, buffer, nullptr, &length, &rc);
  if (text == nullptr) return rc;
  return pki::bin::text_to_ustring(out, text, length);
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_DecodePEMBin(_UString* buffer, const _UString* text) {
  if (buffer == nullptr || text == nullptr) return kBad;
  char* t = pki::bin::ustring_to_text(text);
  if (t == nullptr) return BVAPI_BIN_ERR_MEMORY;
  uint32_t rc = pem_decode(buffer, t, nullptr);
  wipe_free_text(t, std::strlen(t));
  return rc;
}
