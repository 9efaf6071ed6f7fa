// The toolkit's one ASN.1 world, its use count, the per-operation error
// context and the error-line format.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asn1/errors.h"
#include "asn/site.h"
#include "asn1/runtime.h"
#include "bvapi/asn.h"
#include "common/guard.h"
#include "zrcrypt/secure.h"

namespace {

Asn1World g_world_storage;

constexpr size_t kMaxFile = 299;      // characters of a file name kept in a line
constexpr size_t kMaxLine = 1024;     // longest line accepted
constexpr size_t kRoom = ASN_CONTEXT_SIZE - 1;  // text characters a context holds

}  // namespace

extern "C" {
MORV_EXPORT Asn1World* _world = &g_world_storage;
MORV_EXPORT int32_t asn1Count = 0;
MORV_EXPORT int32_t e_errno = 0;
}

extern "C" MORV_EXPORT uint32_t ASN_Asn1Init(void) noexcept {
  return pki::common::run_guarded(ASN_ERR_WORLD_INIT, [] {
    if (asn1Count > 0) {
      ++asn1Count;
      return ASN_OK;
    }
    if (asn1init(_world, pkix1) != 0) return ASN_ERR_WORLD_INIT;
    if (asn1SetEncodingRules(_world, ASN1_RULES_DER) != 0) {
      asn1term(_world);
      return ASN_ERR_WORLD_INIT;
    }
    asn1SetFlags(_world, 0xA00);
    asn1Count = 1;
    return ASN_OK;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_Asn1Release(void) noexcept {
  pki::common::run_guarded_void([] {
    --asn1Count;
    if (asn1Count <= 0) {
      asn1term(_world);
      asn1Count = 0;
    }
  });
  return ASN_OK;
}

extern "C" MORV_EXPORT uint32_t ASN_Init(AsnContext** context) noexcept {
  return pki::common::run_guarded(ASN_ERR_CONTEXT, [&] {
    if (context == nullptr || *context != nullptr) return ASN_ERR_CONTEXT;
    if (uint32_t rc = ASN_Asn1Init(); rc != ASN_OK) return rc;
    auto* block = static_cast<AsnContext*>(std::calloc(ASN_CONTEXT_SIZE, 1));
    if (block == nullptr) {
      ASN_Asn1Release();
      return ASN_ERR_CONTEXT;
    }
    *context = block;
    return ASN_OK;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_Release(AsnContext** context) noexcept {
  if (context == nullptr || *context == nullptr) return ASN_OK;
  ASN_Asn1Release();
  zr_secure_free(*context, ASN_CONTEXT_SIZE);
  *context = nullptr;
  return ASN_OK;
}

extern "C" MORV_EXPORT uint32_t ASN_SetErrorMsg(AsnContext* context, const char* module, const char* file,
                                                uint32_t line, const char* function, const char* value,
                                                uint32_t code, const char* message) noexcept {
  return pki::common::run_guarded(ASN_ERR_LINE_TOO_LONG, [&] {
    if (context == nullptr) return ASN_UNKNOWN;
    std::string name;
    if (file != nullptr) {
      name.assign(file, strnlen(file, kMaxFile));
      if (auto cut = name.rfind('\\'); cut != std::string::npos) name.erase(0, cut + 1);
    }
    char tail[32];
    std::snprintf(tail, sizeof tail, "::0x%08X\n", code);
    std::string text = "[ERROR]::";
    text += module != nullptr ? module : "";
    text += "(";
    text += name;
    text += ":" + std::to_string(line);
    text += ")::";
    text += function != nullptr ? function : "";
    text += "::";
    text += value != nullptr ? value : "(value)";
    text += "::";
    text += message != nullptr ? message : "(errmsg)";
    text += tail;
    // The context is a fixed block: a line that is too long, or that does not
    // fit the room left, is refused rather than cut or written past the end.
    size_t used = strnlen(context, ASN_CONTEXT_SIZE);
    if (used > kRoom) used = kRoom;
    if (text.size() > kMaxLine || text.size() > kRoom - used) return ASN_ERR_LINE_TOO_LONG;
    std::memcpy(context + used, text.data(), text.size());
    context[used + text.size()] = '\0';
    return ASN_OK;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_GetErrMsg(const AsnContext* context, char* area) noexcept {
  if (area == nullptr) return ASN_UNKNOWN;
  if (context == nullptr) {
    static const char kNotInit[] = "asn is not init";
    std::memcpy(area, kNotInit, sizeof kNotInit);
    return ASN_OK;
  }
  size_t n = strnlen(context, ASN_CONTEXT_SIZE);
  if (n == ASN_CONTEXT_SIZE) n = ASN_CONTEXT_SIZE - 1;  // never reached: the text stays terminated
  if (n == 0) return ASN_OK;
  // Without the line end that closes the last line.
  std::memcpy(area, context, n - 1);
  area[n - 1] = '\0';
  return ASN_OK;
}

namespace pki::asn {

uint32_t write_error(char* text, const Site& site) noexcept {
  if (text == nullptr) return ASN_OK;
  return ASN_SetErrorMsg(text, site.unit.module, site.unit.file, site.line, site.function, site.value, site.code,
                         site.message);
}

uint32_t fail(char* text, const Site& site) noexcept {
  e_errno = static_cast<int32_t>(site.code);
  write_error(text, site);
  return site.code;
}

const char* runtime_message() noexcept {
  const char* text = asn1GetErrMsg(_world);
  return text != nullptr ? text : "";
}

}  // namespace pki::asn
