// Diagnostic forms of a buffer: the printable-character text, hex listings
// and dumps, and the character column they share.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"

using pki::bin::kBad;
using pki::bin::kOk;

namespace {

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

void print_head(FILE* stream, const _UString* buffer, const char* title) {
  if (title != nullptr) {
    std::fprintf(stream, "======= Print [ %s ] Hex Start(%d) =======\n", title, buffer->length);
  } else {
    std::fprintf(stream, "======= Print Hex Start(%d) =======\n", buffer->length);
  }
}

void hex_listing(FILE* stream, const _UString* buffer, const char* title) {
  if (stream == nullptr || buffer == nullptr) return;
  print_head(stream, buffer, title);
  size_t n = pki::bin::count_of(buffer);
  for (size_t i = 0; i < n; ++i) {
    if (i % 24 == 0) {
      std::fprintf(stream, "%02d:%p : ", static_cast<int>(i / 24), static_cast<void*>(buffer->value + i));
    }
    std::fprintf(stream, "%02X", buffer->value[i]);
    if (i % 2 == 1) std::fputc(' ', stream);
    if (i % 24 == 23) std::fputc('\n', stream);
  }
  if (title != nullptr) {
    std::fprintf(stream, "\n======= Print [ %s ] Hex End =======\n", title);
  } else {
    std::fprintf(stream, "\n======= Print Hex End =======\n");
  }
}

}  // namespace

extern "C" MORV_EXPORT void _BIN2ASCII(char* destination, const unsigned char* source, int available,
                                       int width) {
  if (destination == nullptr) return;
  for (int k = 0; k < width; ++k) {
    if (k < available && source != nullptr) {
      destination[k] = printable(source[k]) ? static_cast<char>(source[k]) : '.';
    } else {
      destination[k] = ' ';
    }
  }
}

extern "C" MORV_EXPORT uint32_t BVAPI_BIN_EncodePrint(char** out, const _UString* buffer) {
  if (out == nullptr || !pki::bin::readable(buffer)) return kBad;
  size_t n = static_cast<size_t>(buffer->length);
  auto* text = static_cast<char*>(std::malloc(n + 1));
  if (text == nullptr) return BVAPI_BIN_ERR_MEMORY;
  for (size_t i = 0; i < n; ++i) text[i] = printable(buffer->value[i]) ? static_cast<char>(buffer->value[i]) : '.';
  text[n] = 0;
  *out = text;
  return kOk;
}

extern "C" MORV_EXPORT void BVAPI_BIN_PrintHex(FILE* stream, const _UString* buffer, const char* title) {
  hex_listing(stream, buffer, title);
}

extern "C" MORV_EXPORT void BVAPI_BIN_PrintHex3(FILE*, const _UString* buffer, const char* title) {
  hex_listing(stderr, buffer, title);
}

extern "C" MORV_EXPORT void BVAPI_BIN_PrintHex2(FILE* stream, const _UString* buffer, const char* title) {
  if (stream == nullptr || buffer == nullptr) return;
  print_head(stream, buffer, title);
  size_t n = pki::bin::count_of(buffer);
  for (size_t row = 0; row * 16 < n; ++row) {
    const unsigned char* base = buffer->value + row * 16;
    size_t avail = n - row * 16 < 16 ? n - row * 16 : 16;
    // "%02d:%p: " (at most 11 + 18 + 3 characters), 8 cells of 5, "; ",
    // 16 characters and the line end.
    char line[128];
    int used = std::snprintf(line, sizeof line, "%02d:%p: ", static_cast<int>(row), static_cast<const void*>(base));
    if (used < 0 || static_cast<size_t>(used) >= sizeof line - 64) continue;
    char* p = line + used;
    for (size_t cell = 0; cell < 8; ++cell) {
      size_t k = cell * 2;
      if (k + 1 < avail) {
        std::snprintf(p, 6, "%.2x%.2x ", base[k], base[k + 1]);
      } else if (k < avail) {
        std::snprintf(p, 6, "%.2x   ", base[k]);
      } else {
        std::memcpy(p, "     ", 5);
      }
      p += 5;
    }
    *p++ = ';';
    *p++ = ' ';
    _BIN2ASCII(p, base, static_cast<int>(avail), 16);
    p += 16;
    *p++ = '\n';
    *p = 0;
    std::fputs(line, stream);
  }
  if (title != nullptr) {
    std::fprintf(stream, "======= Print [ %s ] Hex End(%d) =======\n", title, buffer->length);
  } else {
    std::fprintf(stream, "======= Print Hex End =======\n");
  }
}

extern "C" MORV_EXPORT void BVAPI_BIN_PrintString(FILE* stream, const _UString* buffer) {
  if (stream == nullptr || buffer == nullptr) return;
  size_t n = pki::bin::count_of(buffer);
  // Bounded by the length: the bytes need not end with a zero byte.
  size_t k = n == 0 ? 0 : strnlen(reinterpret_cast<const char*>(buffer->value), n);
  if (k > 0) std::fwrite(buffer->value, 1, k, stream);
}
