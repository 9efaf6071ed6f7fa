// One-call entries over the certificate checks: the public key, the subject
// key identifier and the two-certificate CA chain.
#include "asn/context.h"
#include "bvapi/cert.h"
#include "bvapi/csp.h"
#include "bvapi/csp_cert.h"
#include "common/guard.h"

using pki::common::run_guarded;

namespace {

constexpr uint32_t kArgument = BVAPI_CSP_ERR_ARGUMENT;

bool empty(const _UString* buffer) { return buffer == nullptr || buffer->value == nullptr || buffer->length < 1; }

// A certificate decoded for one call, released with its world use.
class DecodedCertificate {
 public:
  explicit DecodedCertificate(const _UString* der) noexcept {
    if (m_context.code() != 0) {
      m_code = BVAPI_CSP_ERR_ASN_CONTEXT;
      return;
    }
    m_code = ASN_Cert_GetAsnCert(m_context.get(), der->value, der->length, &m_cert);
  }
  ~DecodedCertificate() {
    if (m_cert != nullptr) ASN_freePDU(PDU_Certificate, m_cert);
  }
  DecodedCertificate(const DecodedCertificate&) = delete;
  DecodedCertificate& operator=(const DecodedCertificate&) = delete;
  uint32_t code() const noexcept { return m_code; }
  Certificate* get() const noexcept { return m_cert; }
  AsnContext* context() const noexcept { return m_context.get(); }

 private:
  pki::asn::ScopedContext m_context;
  Certificate* m_cert = nullptr;
  uint32_t m_code = 0;
};

}  // namespace

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GetPubKey(_UString* out, const _UString* certificate) noexcept {
  if (out == nullptr || empty(certificate)) return kArgument;
  return run_guarded(
      BVAPI_CSP_ERR_ASN_CONTEXT,
      [&]() -> uint32_t {
        DecodedCertificate cert(certificate);
        if (cert.code() != 0) return cert.code();
        int algorithm = 0;
        uint32_t rc = ASN_Cert_GetPubKey(cert.context(), cert.get(), &algorithm, out);
        if (rc != 0) BVAPI_BIN_Reset(out);
        return rc;
      },
      [&] { BVAPI_BIN_Reset(out); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GetSKID(const _UString* certificate, _UString* out) noexcept {
  if (out == nullptr || empty(certificate)) return kArgument;
  return run_guarded(BVAPI_CSP_ERR_ASN_CONTEXT, [&]() -> uint32_t {
    DecodedCertificate cert(certificate);
    if (cert.code() != 0) return cert.code();
    return static_cast<uint32_t>(ASN_Cert_GetSKID(cert.get(), out));
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_EncodeCaPubs(_UString* out, const _UString* first,
                                                       const _UString* second) noexcept {
  if (out == nullptr) return kArgument;
  return run_guarded(BVAPI_CSP_ERR_ASN_CONTEXT, [&]() -> uint32_t {
    pki::asn::ScopedContext context;
    if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
    return static_cast<uint32_t>(ASN_Cert_EncodeCaPubs(out, first, second));
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_DecodeCaPubs(const _UString* in, _UString* first,
                                                       _UString* second) noexcept {
  if (first == nullptr || second == nullptr || empty(in)) return kArgument;
  return run_guarded(BVAPI_CSP_ERR_ASN_CONTEXT, [&]() -> uint32_t {
    pki::asn::ScopedContext context;
    if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
    return static_cast<uint32_t>(ASN_Cert_DecodeCaPubs(first, second, in));
  });
}
