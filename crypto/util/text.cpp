// Hex, Base64, hex dumps and CP949 <-> UTF-8.
//
// Sizes: a call without an output buffer reports the size the buffer needs,
// the terminator included; a call with one writes the text and a terminator
// and reports the characters written.
#include <stdio.h>
#include <string.h>

#include "common/guard.h"
#include "util/internal.h"
#include "zrcrypt/text.h"
#include "zrcrypt/util.h"

using crypto::detail::bvcrypto_utf_ksc2uni;
using crypto::detail::bvcrypto_utf_uni2ksc;

namespace crypto::text {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void hex_write(const unsigned char* in, size_t n, char* out, const char* digits) {
  for (size_t i = 0; i < n; i++) {
    out[2 * i] = digits[in[i] >> 4];
    out[2 * i + 1] = digits[in[i] & 15];
  }
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void base64_write(const unsigned char* in, size_t n, char* out) {
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
    *out++ = kBase64Alphabet[v >> 18];
    *out++ = kBase64Alphabet[(v >> 12) & 63];
    *out++ = kBase64Alphabet[(v >> 6) & 63];
    *out++ = kBase64Alphabet[v & 63];
  }
  if (n - i == 1) {
    uint32_t v = static_cast<uint32_t>(in[i]) << 16;
    *out++ = kBase64Alphabet[v >> 18];
    *out++ = kBase64Alphabet[(v >> 12) & 63];
    *out++ = '=';
    *out++ = '=';
  } else if (n - i == 2) {
    uint32_t v = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8;
    *out++ = kBase64Alphabet[v >> 18];
    *out++ = kBase64Alphabet[(v >> 12) & 63];
    *out++ = kBase64Alphabet[(v >> 6) & 63];
    *out++ = '=';
  }
}

size_t base64_read(const char* text, size_t len, unsigned char* out) {
  // The slots keep their values from group to group: that is what an
  // invalid character leaves in its position.
  int vals[4] = {0, 0, 0, 0};
  int n = 0;
  size_t o = 0;
  for (size_t i = 0; i < len; i++) {
    char c = text[i];
    if (c == '=') break;
    int v = base64_value(c);
    if (v >= 0) vals[n] = v;
    if (++n == 4) {
      out[o++] = static_cast<unsigned char>(vals[0] << 2 | vals[1] >> 4);
      out[o++] = static_cast<unsigned char>((vals[1] & 15) << 4 | vals[2] >> 2);
      out[o++] = static_cast<unsigned char>((vals[2] & 3) << 6 | vals[3]);
      n = 0;
    }
  }
  if (n >= 2) out[o++] = static_cast<unsigned char>(vals[0] << 2 | vals[1] >> 4);
  if (n == 3) out[o++] = static_cast<unsigned char>((vals[1] & 15) << 4 | vals[2] >> 2);
  return o;
}

size_t utf8_encode(uint32_t cp, unsigned char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp > 0x10FFFF) return 0;
  out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace crypto::text

namespace {

using crypto::text::hex_value;

constexpr int32_t kConvertLimit = 1024;

}  // namespace

extern "C" MORV_EXPORT int32_t decodeHEX(const char* hex, int32_t length, unsigned char* out,
                                         int32_t* out_length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (hex == nullptr || length < 1 || out_length == nullptr) return -1;
    int32_t n = length / 2;
    if (out != nullptr) {
      for (int32_t i = 0; i < n; i++) {
        int hi = hex_value(hex[2 * i]);
        int lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return -1;
        out[i] = static_cast<unsigned char>(hi << 4 | lo);
      }
    }
    *out_length = n;
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t encodeHEX(const unsigned char* data, int32_t length, char* out,
                                         int32_t* out_length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (data == nullptr || length < 1 || out_length == nullptr || length > 0x3FFFFFFE) return -1;
    if (out == nullptr) {
      *out_length = 2 * length + 1;
      return 0;
    }
    crypto::text::hex_write(data, static_cast<size_t>(length), out, crypto::text::kHexUpper);
    out[2 * length] = '\0';
    *out_length = 2 * length;
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t encodeBASE64(const unsigned char* data, int32_t length, char* out,
                                            int32_t* out_length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (data == nullptr || length < 1 || out_length == nullptr || length > 0x5FFFFFFD) return -1;
    int32_t chars = 4 * ((length + 2) / 3);
    if (out == nullptr) {
      *out_length = chars + 1;
      return 0;
    }
    crypto::text::base64_write(data, static_cast<size_t>(length), out);
    out[chars] = '\0';
    *out_length = chars;
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t decodeBASE64(const char* text, int32_t length, unsigned char* out,
                                            int32_t* out_length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (text == nullptr || length < 1 || out_length == nullptr) return -1;
    if (out == nullptr) {
      // Enough for every group, a last partial group included, and the terminator.
      static const int32_t kPartial[4] = {0, 0, 1, 2};
      int32_t bytes = length / 4 * 3 + kPartial[length % 4];
      if (length % 4 == 0) {
        if (text[length - 1] == '=') bytes--;
        if (length >= 2 && text[length - 2] == '=') bytes--;
      }
      *out_length = bytes + 1;
      return 0;
    }
    int32_t o = static_cast<int32_t>(crypto::text::base64_read(text, static_cast<size_t>(length), out));
    out[o] = 0;
    *out_length = o;
    return 0;
  });
}

extern "C" MORV_EXPORT void printHex(FILE* stream, const unsigned char* data, int32_t length, const char* title) noexcept {
  crypto::detail::guard_void([&] {
    if (data == nullptr || stream == nullptr) return;
    if (title != nullptr)
      fprintf(stream, "======= Print [ %s ] Hex Start(%d) =======\n", title, length);
    else
      fprintf(stream, "======= Print Hex Start(%d) =======\n", length);
    for (int32_t i = 0; i < length; i++) {
      if (i % 24 == 0) fprintf(stream, "[ %02d:%p ] ", i / 24, static_cast<const void*>(data + i));
      fprintf(stream, "%02x ", data[i]);
      if (i % 24 == 23) fputc('\n', stream);
    }
    if (title != nullptr)
      fprintf(stream, "\n======= Print [ %s ] Hex End =======\n", title);
    else
      fprintf(stream, "\n======= Print Hex End =======\n");
  });
}

extern "C" MORV_EXPORT void bin2asc(char out[16], const unsigned char* data, int32_t n) noexcept {
  crypto::detail::guard_void([&] {
    if (out == nullptr) return;
    for (int32_t i = 0; i < 16; i++) {
      if (i < n && data != nullptr)
        out[i] = (data[i] >= 0x20 && data[i] <= 0x7E) ? static_cast<char>(data[i]) : '.';
      else
        out[i] = ' ';
    }
  });
}

extern "C" MORV_EXPORT int32_t encodeHEXVIEW(const unsigned char* data, int32_t length, char* out,
                                             int32_t* out_length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (data == nullptr || length < 1 || length > 1024 || out_length == nullptr) return -1;
    int32_t rows = (length + 15) / 16;
    if (out == nullptr) {
      *out_length = 70 * rows + 1;
      return 0;
    }
    char* o = out;
    for (int32_t r = 0; r < rows; r++) {
      const unsigned char* row = data + 16 * r;
      int32_t n = length - 16 * r < 16 ? length - 16 * r : 16;
      char address[32];
      snprintf(address, sizeof address, "%8p: ", static_cast<const void*>(row));
      size_t alen = strlen(address);
      for (size_t k = 0; k < 10; k++) *o++ = k < alen ? address[k] : ' ';
      for (int32_t g = 0; g < 8; g++) {
        int32_t b = 2 * g;
        char group[8];
        if (b + 1 < n)
          snprintf(group, sizeof group, "%.2X%.2X ", row[b], row[b + 1]);
        else if (b < n)
          snprintf(group, sizeof group, "%.2X   ", row[b]);
        else
          memcpy(group, "     ", 6);
        memcpy(o, group, 5);
        o += 5;
      }
      *o++ = ';';
      *o++ = ' ';
      bin2asc(o, row, n);
      o += 16;
      *o++ = '\r';
      *o++ = '\n';
    }
    *o = '\0';
    *out_length = static_cast<int32_t>(o - out);
    return 0;
  });
}

namespace {

// Converts into a private area of kConvertLimit bytes; answers the length, or
// -1 when the result would not fit.
int32_t cp949_to_utf8(const unsigned char* in, int32_t length, unsigned char* area) {
  int32_t o = 0;
  auto put = [&](unsigned char b) -> bool {
    if (o >= kConvertLimit) return false;
    area[o++] = b;
    return true;
  };
  for (int32_t i = 0; i < length;) {
    unsigned char c = in[i];
    if (c < 0x80) {
      if (!put(c)) return -1;
      i++;
      continue;
    }
    // A lead byte at the end of the input has no trail byte to read.
    if (i + 1 >= length) {
      if (!put('?')) return -1;
      i++;
      continue;
    }
    int32_t index = c * 256 + in[i + 1] - 0x8141;
    if (index < 0 || index >= 18366) {
      // Outside the table: the lead byte is dropped (shown as "?") and the
      // next byte is read on its own.
      if (!put('?')) return -1;
      i++;
      continue;
    }
    uint32_t u = bvcrypto_utf_ksc2uni[index];
    i += 2;
    // The table holds no surrogates: every entry but 0 (a code without a
    // character) has a UTF-8 form.
    unsigned char bytes[4];
    size_t k = u == 0 ? 0 : crypto::text::utf8_encode(u, bytes);
    if (k == 0 && !put('?')) return -1;
    for (size_t b = 0; b < k; b++) {
      if (!put(bytes[b])) return -1;
    }
  }
  return o;
}

int32_t utf8_to_cp949(const unsigned char* in, int32_t length, unsigned char* area) {
  int32_t o = 0;
  for (int32_t i = 0; i < length;) {
    unsigned char c = in[i];
    if (o >= kConvertLimit) return -1;
    if (c < 0x80) {
      area[o++] = c;
      i++;
      continue;
    }
    if ((c & 0xF0) == 0xE0 && i + 2 < length && (in[i + 1] & 0xC0) == 0x80 && (in[i + 2] & 0xC0) == 0x80) {
      uint32_t u = static_cast<uint32_t>(c & 0x0F) << 12 | static_cast<uint32_t>(in[i + 1] & 0x3F) << 6 |
                   (in[i + 2] & 0x3F);
      if (u >= 0xAC00 && u <= 0xD7A3) {
        if (o + 2 > kConvertLimit) return -1;
        uint16_t k = bvcrypto_utf_uni2ksc[u - 0xAC00];
        area[o++] = static_cast<unsigned char>(k >> 8);
        area[o++] = static_cast<unsigned char>(k & 0xFF);
        i += 3;
        continue;
      }
    }
    area[o++] = '?';
    i++;
  }
  return o;
}

int32_t convert(int32_t (*conv)(const unsigned char*, int32_t, unsigned char*), const unsigned char* in,
                int32_t length, unsigned char* out, int32_t* out_length) {
  if (in == nullptr || length < 1 || length > kConvertLimit || out_length == nullptr) return -1;
  unsigned char area[kConvertLimit];
  int32_t n = conv(in, length, area);
  if (n < 0) return -1;
  if (out == nullptr) {
    *out_length = n + 1;
    return 0;
  }
  memcpy(out, area, static_cast<size_t>(n));
  out[n] = 0;
  *out_length = n;
  return 0;
}

}  // namespace

extern "C" MORV_EXPORT int32_t encodeUTF8(const unsigned char* cp949, int32_t length, unsigned char* out,
                                          int32_t* out_length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    return convert(cp949_to_utf8, cp949, length, out, out_length);
  });
}

extern "C" MORV_EXPORT int32_t decodeUTF8(const unsigned char* utf8, int32_t length, unsigned char* out,
                                          int32_t* out_length) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    return convert(utf8_to_cp949, utf8, length, out, out_length);
  });
}
