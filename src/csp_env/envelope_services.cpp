// One-call enveloped and signed-and-enveloped messages: each opens a CMS
// context, calls the CMS unit, prints the context's error text on failure
// and releases everything.
#include <cstdio>

#include "bvapi/cms.h"
#include "bvapi/csp.h"
#include "bvapi/csp_env.h"
#include "bvapi/envelope.h"
#include "common/guard.h"

namespace pki::csp_env {
namespace {

bool has_bytes(const _UString* b) { return b != nullptr && b->length > 0 && b->value != nullptr; }
// Present with a value; an empty length is left to the CMS unit to refuse.
bool present(const _UString* b) { return b != nullptr && b->value != nullptr && b->length >= 0; }

// One CMS context for the life of the object; with sign_id > 0 opened for
// that signature number.
class CmsScope {
 public:
  explicit CmsScope(int sign_id = 0) {
    m_rc = sign_id > 0 ? ASN_CMS_InitBySignId(&m_ctx, sign_id) : ASN_CMS_Init(&m_ctx);
  }
  ~CmsScope() {
    if (m_ctx != nullptr && m_ctx->result != nullptr) ASN_CMS_SignedAndEnvData_Process_Release(m_ctx);
    ASN_CMS_Release(&m_ctx);
  }
  CmsScope(const CmsScope&) = delete;
  CmsScope& operator=(const CmsScope&) = delete;
  uint32_t rc() const { return m_rc; }
  CmsContext* get() const { return m_ctx; }
  // Prints the context's error text in the caller's format ("...(%s:%d)\n").
  void print(const char* format, uint32_t code) const {
    char text[CMS_ERROR_TEXT_SIZE + 1] = {0};
    ASN_CMS_GetErrMsg(m_ctx, text, sizeof text);
    std::fprintf(stderr, format, text, static_cast<int>(code));
  }

 private:
  CmsContext* m_ctx = nullptr;
  uint32_t m_rc = 0;
};

void reset(_UString* out) {
  if (out != nullptr) BVAPI_BIN_Reset(out);
}

uint32_t enveloped_data(_UString* out, const _UString* content, int count, const _UString* certificates) {
  if (out == nullptr || !has_bytes(content) || certificates == nullptr) return BVAPI_CSP_ERR_ARGUMENT;
  CmsScope cms;
  if (cms.rc() != 0) return cms.rc();
  _UString made{};
  uint32_t rc = ASN_CMS_EnvelopedData_Generate(cms.get(), content, certificates, count, &made);
  if (rc != 0) {
    cms.print("ASN_CMS_EnvelopedData_Generate fail(%s:%d)\n", rc);
    return rc;
  }
  BVAPI_BIN_Reset(out);
  *out = made;  // handed over once, never over a block the caller holds
  return 0;
}

uint32_t open_enveloped_data(_UString* out, const _UString* message, const _UString* certificate,
                             const _UString* key) {
  if (out == nullptr || !has_bytes(message) || !has_bytes(certificate) || !has_bytes(key))
    return BVAPI_CSP_ERR_ARGUMENT;
  CmsScope cms;
  if (cms.rc() != 0) return cms.rc();
  _UString content{};
  uint32_t rc = ASN_CMS_EnvelopedData_Process(cms.get(), message, key, certificate, &content);
  if (rc != 0) {
    cms.print("ASN_CMS_EnvelopedData_Process fail(%s:%d)\n", rc);
    BVAPI_BIN_Reset(&content);
    return rc;
  }
  BVAPI_BIN_Reset(out);
  *out = content;
  return 0;
}

uint32_t signed_and_enveloped(_UString* out, const _UString* content, int count, int sign_id, const _UString* key,
                              const _UString* certificate, const _UString* certificates) {
  if (out == nullptr || !has_bytes(content) || !present(key) || !present(certificate) || certificates == nullptr)
    return BVAPI_CSP_ERR_ARGUMENT;
  CmsScope cms(sign_id);
  if (cms.rc() != 0) return cms.rc();
  _UString made{};
  uint32_t rc = ASN_CMS_SignedAndEnvData_Generate_new(cms.get(), content, key, certificate, certificates, count, &made);
  if (rc != 0) {
    cms.print("ASN_CMS_SignedAndEnvData_Generate_new fail(%s:%d)\n", rc);
    return rc;
  }
  BVAPI_BIN_Reset(out);
  *out = made;
  return 0;
}

uint32_t verify_signed_and_enveloped(_UString* out, const _UString* message, const _UString* key,
                                     const _UString* certificate) {
  if (out == nullptr || !has_bytes(message) || !present(key) || !present(certificate)) return BVAPI_CSP_ERR_ARGUMENT;
  CmsScope cms;
  if (cms.rc() != 0) return cms.rc();
  _UString content{};
  int verified = 0;
  uint32_t rc = ASN_CMS_SignedAndEnvData_Process_Init(cms.get(), message, key, certificate, &content, &verified);
  const bool delivered = cms.get()->result != nullptr && content.value != nullptr;
  if (rc != 0) cms.print("ASN_CMS_SignedAndEnvData_Process_Init fail(%s:%d)\n", rc);
  if (rc != 0 && !delivered) {
    BVAPI_BIN_Reset(&content);
    BVAPI_BIN_Reset(out);
    return rc;
  }
  BVAPI_BIN_Reset(out);
  *out = content;
  // 0: every signer verified; 1: the content is there but not verified.
  return rc == 0 && verified == 1 ? 0u : 1u;
}

}  // namespace
}  // namespace pki::csp_env

namespace ce = pki::csp_env;

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_EnvelopedData(_UString* out, const _UString* content, int count,
                                                        const _UString* certificates) noexcept {
  return pki::common::run_guarded(
      CMS_ERR_ENCODE, [&] { return ce::enveloped_data(out, content, count, certificates); },
      [&] { ce::reset(out); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_OpenEnvelopedData(_UString* out, const _UString* message,
                                                            const _UString* certificate, const _UString* key) noexcept {
  return pki::common::run_guarded(
      CMS_ERR_DECODE, [&] { return ce::open_enveloped_data(out, message, certificate, key); },
      [&] { ce::reset(out); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_SignedAndEnvelopedData(_UString* out, const _UString* content, int count,
                                                                 int sign_id, const _UString* key,
                                                                 const _UString* certificate,
                                                                 const _UString* certificates) noexcept {
  return pki::common::run_guarded(
      CMS_ERR_ENCODE,
      [&] { return ce::signed_and_enveloped(out, content, count, sign_id, key, certificate, certificates); },
      [&] { ce::reset(out); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_VerifySignedAndEnvelopedData(_UString* out, const _UString* message,
                                                                       const _UString* /*ignored*/,
                                                                       const _UString* key,
                                                                       const _UString* certificate) noexcept {
  return pki::common::run_guarded(
      CMS_ERR_DECODE, [&] { return ce::verify_signed_and_enveloped(out, message, key, certificate); },
      [&] { ce::reset(out); });
}
