// One-call crypto-service entries over the CMS unit: signed and data messages.
#include <cstdio>
#include <cstring>
#include <string>

#include "asn/context.h"
#include "bvapi/asn.h"
#include "bvapi/cms.h"
#include "bvapi/csp.h"
#include "bvapi/csp_cert.h"
#include "cms/build.h"
#include "cms/internal.h"
#include "csp/internal.h"
#include "common/guard.h"
#include "zrcrypt/module.h"

using pki::common::run_guarded;

namespace {

bool empty(const _UString* buffer) { return buffer == nullptr || buffer->value == nullptr || buffer->length < 1; }

// A CmsContext for one call: its processing result and the context itself
// are released when it goes.
class CallContext {
 public:
  explicit CallContext(int sign_id = 0) noexcept
      : m_code(sign_id == 0 ? ASN_CMS_Init(&m_context) : ASN_CMS_InitBySignId(&m_context, sign_id)) {}
  ~CallContext() {
    if (m_context != nullptr) {
      ASN_CMS_SignedData_Process_Release(m_context);
      ASN_CMS_Release(&m_context);
    }
  }
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;
  uint32_t code() const noexcept { return m_code; }
  CmsContext* get() const noexcept { return m_context; }

  // Writes format (with %s the context's error text and %d the code) to
  // standard error.
  void report(const char* format, uint32_t code) const {
    char text[CMS_ERROR_TEXT_SIZE + 1] = {0};
    if (m_context != nullptr) ASN_CMS_GetErrMsg(m_context, text, static_cast<int>(sizeof text));
    std::fprintf(stderr, format, text, static_cast<int>(code));
  }

 private:
  CmsContext* m_context = nullptr;
  uint32_t m_code;
};

bool valid_sign(int sign) { return sign >= ZR_ALG_RSA_PKCS1_SHA1 && sign <= ZR_ALG_RSA_PKCS1_SHA512; }

}  // namespace

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GenSignedData(_UString* out, int sign, int count,
                                                        const _UString* certificates, const _UString* keys,
                                                        const _UString* content) noexcept {
  if (out == nullptr || count < 1 || certificates == nullptr || keys == nullptr || empty(&certificates[0]) ||
      empty(&keys[0]) || content == nullptr || content->value == nullptr || !valid_sign(sign))
    return BVAPI_CSP_ERR_ARGUMENT;
  return run_guarded(CMS_ERR_ENCODE, [&]() -> uint32_t {
    CallContext context(sign);
    if (context.code() != 0) return context.code();
    pki::bin::OwnedBuffer message;
    uint32_t rc = ASN_CMS_SignedData_Generate_AA(context.get(), content, &keys[0], &certificates[0], message.get());
    if (rc != 0) {
      context.report("ASN_CMS_SignedData_Generate_AA fail(%s:%d)\n", rc);
      return rc;
    }
    for (int i = 1; i < count; ++i) {
      pki::bin::OwnedBuffer next;
      rc = ASN_CMS_SignedData_Generate_AA_Add(context.get(), message.get(), &keys[i], &certificates[i], next.get());
      if (rc != 0) {
        context.report("ASN_CMS_SignedData_Generate_AA_Add fail(%s:%d)\n", rc);
        return rc;
      }
      message.reset();
      *message.get() = *next.get();
      *next.get() = _UString{0, nullptr};
    }
    // The message is handed over, not copied: it carries the whole content.
    *out = *message.get();
    *message.get() = _UString{0, nullptr};
    return 0;
  });
}

extern "C" uint32_t BVAPI_CSP_SignedDataLength(int sign, const _UString* certificate, uint64_t content_length,
                                              uint64_t* length) noexcept {
  if (length == nullptr || empty(certificate) || !valid_sign(sign)) return BVAPI_CSP_ERR_ARGUMENT;
  *length = 0;
  return run_guarded(CMS_ERR_ENCODE, [&]() -> uint32_t {
    const int bits = pki::csp::modulus_bits(certificate->value, static_cast<size_t>(certificate->length), false);
    if (bits < 1) return BVAPI_CSP_ERR_ARGUMENT;
    CallContext context(sign);
    if (context.code() != 0) return context.code();
    return pki::cms::signed_data_length(context.get(), certificate, (static_cast<size_t>(bits) + 7) / 8,
                                        content_length, length);
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_AddSignedData(_UString* out, int sign, const _UString* certificate,
                                                        const _UString* key, const _UString* message) noexcept {
  if (out == nullptr || empty(certificate) || empty(key) || empty(message) || !valid_sign(sign))
    return BVAPI_CSP_ERR_ARGUMENT;
  return run_guarded(CMS_ERR_ENCODE, [&]() -> uint32_t {
    CallContext context(sign);
    if (context.code() != 0) return context.code();
    uint32_t rc = ASN_CMS_SignedData_Generate_AA_Add(context.get(), message, key, certificate, out);
    if (rc != 0) context.report("ASN_CMS_SignedData_Generate_AA_Add fail(%s:%d)\n", rc);
    return rc;
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_VerifySignedData(_UString* out, const _UString* message,
                                                           const _UString* expected) noexcept {
  if (out == nullptr || empty(message)) return BVAPI_CSP_ERR_ARGUMENT;
  return run_guarded(CMS_ERR_DECODE, [&]() -> uint32_t {
    CallContext context;
    if (context.code() != 0) return context.code();
    int kind = 0;
    uint32_t rc = ASN_CMS_GetContentType(context.get(), message, &kind);
    if (rc != 0) {
      context.report("ASN_CMS_GetContentType fail(%s:%d)\n", rc);
      return rc;
    }
    pki::cms::ProcessOutcome outcome;
    rc = pki::cms::process_signed(context.get(), message, pki::cms::Form::kPkcs7, nullptr, false, outcome);
    if (rc != 0) {
      context.report("ASN_CMS_SignedData_Process_InitPKCS7 fail(%s:%d)\n", rc);
      // A signer that does not verify still leaves the message read: the
      // caller learns it from the answer below, with the content.
      if (!outcome.signer_failed) return rc;
    }
    if (!empty(expected)) {
      _UString signers[CMS_MAX_SIGNERS] = {};
      int count = 0;
      rc = ASN_CMS_SignedData_GetSignCert(context.get(), signers, &count);
      if (rc != 0) {
        context.report("ASN_CMS_SignedData_GetSignCert fail(%s:%d)\n", rc);
        return rc;
      }
      // The slots of signers that did not verify are empty: only a signer
      // whose signature verified under the certificate can be the expected
      // one. A message with a signer that did not verify answers as such
      // below, whoever that signer was.
      bool found = false;
      bool unverified = false;
      for (int i = 0; i < count && i < CMS_MAX_SIGNERS; ++i) {
        if (signers[i].length <= 0) unverified = true;
        else if (BVAPI_BIN_Cmp(&signers[i], expected) == 0) found = true;
      }
      if (!found && !unverified) return BVAPI_CSP_ERR_SIGNER;
    }
    rc = ASN_CMS_SignedData_GetOriginalMsg(context.get(), out);
    if (rc != 0) {
      context.report("ASN_CMS_SignedData_GetOriginalMsg fail(%s:%d)\n", rc);
      return rc;
    }
    return outcome.verified == 1 ? 0u : BVAPI_CSP_ERR_SIGNED_DATA;
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_VerifySignedData2(_UString* out, _UString certificates[5],
                                                            _UString times[5], int* count,
                                                            const _UString* message) noexcept {
  if (out == nullptr || certificates == nullptr || times == nullptr || count == nullptr || empty(message))
    return BVAPI_CSP_ERR_ARGUMENT;
  *count = 0;
  return run_guarded(CMS_ERR_DECODE, [&]() -> uint32_t {
    CallContext context;
    if (context.code() != 0) return context.code();
    pki::cms::ProcessOutcome outcome;
    uint32_t rc = pki::cms::process_signed(context.get(), message, pki::cms::Form::kCms, nullptr, false, outcome);
    if (rc != 0) {
      context.report("ASN_CMS_SignedData_Process_Init fail(%s:%d)\n", rc);
      if (!outcome.signer_failed) return rc;
    }
    _UString signers[CMS_MAX_SIGNERS] = {};
    rc = ASN_CMS_SignedData_GetSignCert(context.get(), signers, count);
    if (rc != 0) {
      context.report("ASN_CMS_SignedData_GetSignCert fail(%s:%d)\n", rc);
      return rc;
    }
    _UString signing_times[CMS_MAX_SIGNERS] = {};
    rc = ASN_CMS_SignedData_GetSigningTime(context.get(), signing_times);
    if (rc != 0) {
      context.report("ASN_CMS_SignedData_GetSigningTime fail(%s:%d)\n", rc);
      return rc;
    }
    rc = ASN_CMS_SignedData_GetOriginalMsg(context.get(), out);
    if (rc != 0) {
      context.report("ASN_CMS_SignedData_GetOriginalMsg fail(%s:%d)\n", rc);
      return rc;
    }
    if (outcome.verified != 1) return BVAPI_CSP_ERR_SIGNED_DATA;
    for (int i = 0; i < *count && i < CMS_MAX_SIGNERS; ++i) {
      if (BVAPI_BIN_Copy(&certificates[i], &signers[i]) != 0 || BVAPI_BIN_Copy(&times[i], &signing_times[i]) != 0)
        return BVAPI_CSP_ERR_OUTPUT;
    }
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GetContentType(const _UString* message, int* kind) noexcept {
  if (empty(message) || kind == nullptr) return BVAPI_CSP_ERR_ARGUMENT;
  return run_guarded(CMS_ERR_DECODE, [&]() -> uint32_t {
    CallContext context;
    if (context.code() != 0) return context.code();
    uint32_t rc = ASN_CMS_GetContentType(context.get(), message, kind);
    if (rc != 0) context.report("ASN_CMS_GetContentType fail(%s:%d)\n", rc);
    return rc;
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GenData(_UString* out, const _UString* content) noexcept {
  if (out == nullptr || content == nullptr || content->value == nullptr || content->length < 0)
    return BVAPI_CSP_ERR_ARGUMENT;
  return run_guarded(CMS_ERR_ENCODE, [&]() -> uint32_t {
    CallContext context;
    if (context.code() != 0) return context.code();
    pki::bin::OwnedBuffer work;
    uint32_t rc = ASN_CMS_Data_Generate(context.get(), content, work.get());
    if (rc != 0) {
      context.report("ASN_CMS_Data_Generate fail(%s:%d)\n", rc);
      return rc;
    }
    return BVAPI_BIN_Copy(out, work.get()) == 0 ? 0u : BVAPI_CSP_ERR_OUTPUT;
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_ExtractData(_UString* out, const _UString* message) noexcept {
  if (out == nullptr || empty(message)) return BVAPI_CSP_ERR_ARGUMENT;
  return run_guarded(CMS_ERR_DECODE, [&]() -> uint32_t {
    CallContext context;
    if (context.code() != 0) return context.code();
    pki::bin::OwnedBuffer work;
    uint32_t rc = ASN_CMS_Data_Process(context.get(), message, work.get());
    if (rc != 0) {
      context.report("ASN_CMS_Data_Process fail(%s:%d)\n", rc);
      return rc;
    }
    return BVAPI_BIN_Copy(out, work.get()) == 0 ? 0u : BVAPI_CSP_ERR_OUTPUT;
  });
}
