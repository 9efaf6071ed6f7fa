// asn1Print and the debug trace headings.
#include "asn1/print.h"

#include <stdarg.h>
#include <stdio.h>

#include "asn1/errors.h"

namespace {

bool is_default_print(Asn1PrintFunction f) { return f == nullptr || f == static_cast<Asn1PrintFunction>(fprintf); }

// The line end that precedes a trace heading when one of `bits` is set.
const char *prefix(const Asn1World *world, uint64_t bits) {
  return (world->extension->debugFlags & bits) ? "\n" : "";
}

const char *message_text(Asn1World *world) { return asn1GetErrMsg(world); }

}  // namespace

extern "C" {

int internPrint(Asn1World *world, const char *format, va_list arguments) {
  FILE *stream = world ? world->outStream : stdout;
  if (stream == nullptr) return 0;
  const int n = vfprintf(stream, format, arguments);
  fflush(stream);
  return n;
}

MORV_EXPORT int asn1Print(Asn1World *world, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int result = 0;
  if (world == nullptr) {
    result = internPrint(nullptr, format, ap);
    va_end(ap);
    return result;
  }
  Asn1UserPrint user_print = nullptr;
  Asn1UserVprint user_vprint = nullptr;
  if (world->controlTable != nullptr) {
    user_print = world->userPrint;
    if (world->extension) user_vprint = world->extension->userVprint;
  }
  if (user_vprint) {
    result = user_vprint(world, format, ap);
  } else if (user_print == nullptr && is_default_print(world->printFunction)) {
    result = internPrint(world, format, ap);
  } else {
    // The first eight word-sized arguments, as the hooks take them.
    void *a[8];
    for (void *&w : a) w = va_arg(ap, void *);
    if (user_print)
      result = user_print(world, format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    else if (world->outStream)
      result = world->printFunction(world->outStream, format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  }
  va_end(ap);
  return result;
}

MORV_EXPORT void asn1GetUserPrint(Asn1World *world, FILE **stream, Asn1UserPrint *user_print) {
  if (world == nullptr) return;
  if (stream) *stream = world->outStream;
  if (user_print) *user_print = world->userPrint;
}

MORV_EXPORT void asn1GetUserVprint(Asn1World *world, FILE **stream, Asn1UserVprint *user_vprint) {
  if (world == nullptr) return;
  if (stream) *stream = world->outStream;
  if (user_vprint && world->extension) *user_vprint = world->extension->userVprint;
}

// The trace prints its headings only: this system has no value printer and
// no output-dump hook.
void _asn1_db_e_pre(Asn1World *world, int, void *) {
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr || (world->encodingFlags & ASN1_FLAG_COUNT_ONLY)) return;
  ext->traceOutput = world->outputAddress;
  ext->traceLength = world->outputLength;
}

void _asn1_db_e_post(Asn1World *world, int code, const unsigned char *, int64_t) {
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr || (world->encodingFlags & ASN1_FLAG_COUNT_ONLY)) return;
  if (code != 0) {
    if ((ext->debugFlags & 0x40) && world->messageText[0] != '\0')
      asn1Print(world, "%sThe encoder error message:\n\n%s", prefix(world, 0x2 | 0x20), message_text(world));
  } else if (ext->debugFlags & 0x10) {
    asn1Print(world, "%sThe encoder output:\n\n", prefix(world, 0x2 | 0x20));
  }
}

void _asn1_db_d_pre(Asn1World *world, const unsigned char *, int64_t) {
  Asn1WorldExtension *ext = world->extension;
  if (ext && (ext->debugFlags & 0x8)) asn1Print(world, "The input to the decoder:\n\n");
}

void _asn1_db_d_post(Asn1World *world, int code, int, void **) {
  Asn1WorldExtension *ext = world->extension;
  if (ext == nullptr) return;
  if (code != 0) {
    if (ext->debugFlags & 0x40)
      asn1Print(world, "%sThe decoder error message:\n\n%s", prefix(world, 0x1 | 0x8), message_text(world));
  }
}

}  // extern "C"
