// The code-set unit: the conversion loop through UCS-4, its buffers,
// terminators and result codes, and the shortcuts to and from UTF-8,
// UTF-16LE and 16-bit units.
#include <cstdlib>
#include <cstring>

#include "bvapi/cset.h"
#include "converter.h"
#include "zrcrypt/secure.h"

using pki::cset::Converter;

namespace {

constexpr uint32_t kOk = BVAPI_CSET_OK;
constexpr uint32_t kNoInput = BVAPI_CSET_NO_INPUT;
constexpr uint32_t kNoMemory = BVAPI_CSET_NO_MEMORY;
constexpr uint32_t kIllegal = BVAPI_CSET_ILLEGAL;
constexpr size_t kMaxLength = INT32_MAX;
// Every character takes at least one input byte and gives at most three
// output bytes (UTF-8 output stops at U+FFFF; a JIS X 0212 character in
// EUC-JP is three bytes).
constexpr size_t kMaxGrowth = 3;

uint32_t code_of(int converter_result) { return static_cast<uint32_t>(converter_result); }

// Gives back a block that held converted text: it may be a name or a
// password on its way somewhere.
void wipe_free(void* p, size_t n) {
  if (p == nullptr) return;
  zr_secure_wipe(p, n);
  std::free(p);
}

// The conversion itself (see BVAPI_CSET_ChangeCodeSet); out is written only
// on success.
uint32_t convert(_UString* out, const unsigned char* in, size_t len, int from, int to) {
  Converter source;
  Converter target;
  if (!source.open(from) || !target.open(to)) return kIllegal;
  size_t terminator = to == BVAPI_CSET_UTF16LE ? 2 : 1;
  if (len > (SIZE_MAX - terminator) / kMaxGrowth) return kNoMemory;
  size_t capacity = len * kMaxGrowth + terminator;
  auto* block = static_cast<unsigned char*>(std::calloc(capacity, 1));
  if (block == nullptr) return kNoMemory;
  size_t i = 0;
  size_t pos = 0;
  while (i < len) {
    uint32_t wc = 0;
    int used = source.decode(in + i, len - i, &wc);
    if (used < 0) {
      wipe_free(block, capacity);
      return code_of(used);
    }
    unsigned char bytes[pki::cset::kMaxCharBytes];
    int put = target.encode(wc, bytes);
    if (put < 0) {
      wipe_free(block, capacity);
      return code_of(put);
    }
    if (pos + static_cast<size_t>(put) + terminator > capacity) {  // cannot happen: see kMaxGrowth
      wipe_free(block, capacity);
      return kNoMemory;
    }
    std::memcpy(block + pos, bytes, static_cast<size_t>(put));
    pos += static_cast<size_t>(put);
    i += static_cast<size_t>(used);
  }
  // The block is zeroed: the terminator bytes are in place.
  size_t length = to == BVAPI_CSET_UTF16LE ? pos + 2 : pos;
  if (length > kMaxLength) {
    wipe_free(block, capacity);
    return kNoMemory;
  }
  out->value = block;
  out->length = static_cast<int32_t>(length);
  return kOk;
}

uint32_t convert_ustring(_UString* out, const _UString* in, int from, int to) {
  if (out == nullptr || in == nullptr || in->value == nullptr || in->length < 0) return kNoInput;
  return convert(out, in->value, static_cast<size_t>(in->length), from, to);
}

// Copies a conversion result into area by the rule of GetCodeString: a
// C-string copy for targets other than 107 (zero-filled after an inner zero
// byte), every byte for 107; then a zero byte at the length.
void copy_result(char* area, const _UString* result, int to) {
  auto n = static_cast<size_t>(result->length);
  if (to == BVAPI_CSET_UTF16LE) {
    if (n > 0) std::memcpy(area, result->value, n);
  } else {
    std::strncpy(area, reinterpret_cast<const char*>(result->value), n);
  }
  area[n] = 0;
}

// Converts and hands out the result as a new text (GetCodeString's copy in
// an area of the result's size).
uint32_t convert_to_text(char** out, const unsigned char* in, size_t len, int from, int to, size_t* text_len) {
  _UString result{};
  uint32_t rc = convert(&result, in, len, from, to);
  if (rc != kOk) return rc;
  auto n = static_cast<size_t>(result.length);
  auto* area = static_cast<char*>(std::calloc(n + 1, 1));
  if (area == nullptr) {
    BVAPI_BIN_Reset(&result);
    return kNoMemory;
  }
  copy_result(area, &result, to);
  BVAPI_BIN_Reset(&result);
  *out = area;
  if (text_len != nullptr) *text_len = to == BVAPI_CSET_UTF16LE ? n : std::strlen(area);
  return kOk;
}

}  // namespace

extern "C" MORV_EXPORT uint32_t BVAPI_CSET_ChangeCodeSet(_UString* out, const _UString* in, int from, int to) {
  return convert_ustring(out, in, from, to);
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSET_GetCodeString(char* out, const _UString* in, int from, int to) {
  if (out == nullptr) return kNoInput;
  _UString result{};
  uint32_t rc = convert_ustring(&result, in, from, to);
  if (rc != kOk) return rc;
  copy_result(out, &result, to);
  BVAPI_BIN_Reset(&result);
  return kOk;
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSET_GetCodeBIN(_UString* out, const _UString* in, int from, int to) {
  if (out == nullptr) return kNoInput;
  _UString result{};
  uint32_t rc = convert_ustring(&result, in, from, to);
  if (rc != kOk) return rc;
  rc = BVAPI_BIN_Copy(out, &result);
  BVAPI_BIN_Reset(&result);
  return rc == 0 ? kOk : kNoMemory;
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSET_EncodeUTF8(_UString* out, const char* text, int from) {
  if (out == nullptr || text == nullptr) return kNoInput;
  char* area = nullptr;
  size_t n = 0;
  uint32_t rc = convert_to_text(&area, reinterpret_cast<const unsigned char*>(text), std::strlen(text), from,
                                BVAPI_CSET_UTF8, &n);
  if (rc != kOk) {
    out->value = nullptr;
    out->length = 0;
    return rc;
  }
  out->value = reinterpret_cast<unsigned char*>(area);
  out->length = static_cast<int32_t>(n);
  return kOk;
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSET_DecodeUTF8(char** out, const _UString* in, int to) {
  if (out == nullptr || in == nullptr || in->value == nullptr || in->length < 0) return kNoInput;
  char* area = nullptr;
  uint32_t rc = convert_to_text(&area, in->value, static_cast<size_t>(in->length), BVAPI_CSET_UTF8, to, nullptr);
  if (rc == kOk) *out = area;
  return rc;
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSET_EncodeUTF16LE(_UString* out, const char* text, int from) {
  if (out == nullptr || text == nullptr) return kNoInput;
  _UString result{};
  uint32_t rc = convert(&result, reinterpret_cast<const unsigned char*>(text), std::strlen(text), from,
                        BVAPI_CSET_UTF16LE);
  if (rc == kOk) {
    rc = BVAPI_BIN_Copy(out, &result) == 0 ? kOk : kNoMemory;
    BVAPI_BIN_Reset(&result);
  }
  if (rc != kOk) {
    out->value = nullptr;
    out->length = 0;
  }
  return rc;
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSET_DecodeUTF16LE(char** out, const _UString* in, int to) {
  if (out == nullptr || in == nullptr || in->value == nullptr || in->length < 0) return kNoInput;
  char* area = nullptr;
  uint32_t rc = convert_to_text(&area, in->value, static_cast<size_t>(in->length), BVAPI_CSET_UTF16LE, to, nullptr);
  if (rc == kOk) *out = area;
  return rc;
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSET_Asc2Uni(const char* text, _UString* out) {
  if (text == nullptr || out == nullptr) return kNoInput;
  size_t n = std::strlen(text) + 1;
  if (n > kMaxLength / 2) return kNoMemory;
  auto* block = static_cast<unsigned char*>(std::calloc(2 * n, 1));
  if (block == nullptr) return kNoMemory;
  for (size_t i = 0; i < n; ++i) block[2 * i + 1] = static_cast<unsigned char>(text[i]);
  out->value = block;
  out->length = static_cast<int32_t>(2 * n);
  return kOk;
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSET_Uni2Asc(const _UString* in, char** out) {
  if (in == nullptr || out == nullptr || in->length < 0 || (in->length > 0 && in->value == nullptr)) return kNoInput;
  size_t units = static_cast<size_t>(in->length) / 2;
  // calloc: the byte after the last unit's low byte is the terminator.
  auto* text = static_cast<char*>(std::calloc(units + 1, 1));
  if (text == nullptr) return kNoMemory;
  for (size_t i = 0; i < units; ++i) text[i] = static_cast<char>(in->value[2 * i + 1]);
  *out = text;
  return kOk;
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSET_EncodeBMP(_UString* out, const char* text, int from) {
  if (out == nullptr || text == nullptr) return kNoInput;
  // UTF-16LE text cannot be handed over NUL-terminated.
  if (!pki::cset::known_code_set(from) || from == BVAPI_CSET_UTF16LE) return kIllegal;
  size_t n = std::strlen(text);
  if (n > (kMaxLength - 1) / 2) return kNoMemory;
  Converter source;
  if (!source.open(from)) return kIllegal;
  size_t capacity = 2 * n + 1;
  auto* block = static_cast<unsigned char*>(std::calloc(capacity, 1));
  if (block == nullptr) return kNoMemory;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  size_t pos = 0;
  while (i < n) {
    uint32_t wc = s[i];
    int used = 1;
    if (s[i] >= 0x80) {
      used = source.decode(s + i, n - i, &wc);
      if (used < 0) {
        wipe_free(block, capacity);
        out->value = nullptr;
        out->length = 0;
        return code_of(used);
      }
    }
    // Each unit takes at least one input byte: 2 * n bytes suffice.
    block[pos++] = static_cast<unsigned char>(wc >> 8);
    block[pos++] = static_cast<unsigned char>(wc);
    i += static_cast<size_t>(used);
  }
  out->value = block;
  out->length = static_cast<int32_t>(pos + 1);
  return kOk;
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSET_DecodeBMP(char** out, const uint16_t* units, int count, int) {
  if (out == nullptr) return kNoInput;
  size_t n = static_cast<uint32_t>(count) & 0xFFFFu;
  if (units == nullptr && n > 0) return kNoInput;
  Converter euc_kr;
  if (!euc_kr.open(BVAPI_CSET_EUCKR)) return kIllegal;
  auto* text = static_cast<char*>(std::calloc(2 * n + 1, 1));
  if (text == nullptr) return kNoMemory;
  size_t pos = 0;
  for (size_t k = 0; k < n; ++k) {
    uint16_t u = units[k];
    if (u <= 0xFF) {
      text[pos++] = static_cast<char>(u);
    } else if (u >= 0xAC00 && u <= 0xD7A3) {
      unsigned char bytes[pki::cset::kMaxCharBytes];
      int put = euc_kr.encode(u, bytes);
      if (put != 2) {  // a syllable outside KS X 1001
        wipe_free(text, 2 * n + 1);
        return kIllegal;
      }
      text[pos++] = static_cast<char>(bytes[0]);
      text[pos++] = static_cast<char>(bytes[1]);
    } else {
      text[pos++] = '?';
    }
  }
  text[pos] = 0;
  *out = text;
  return kOk;
}
