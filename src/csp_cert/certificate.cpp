// One-call entries over the certificate and name units: certificate details
// and their printout, DN text to Name, the public key, the subject key
// identifier and the two-certificate CA chain.
#include <cstdio>
#include <cstring>
#include <string>

#include "asn/context.h"
#include "bvapi/cert.h"
#include "bvapi/csp.h"
#include "bvapi/csp_cert.h"
#include "bvapi/dn.h"
#include "common/guard.h"

using pki::common::run_guarded;
using pki::common::run_guarded_void;

namespace {

bool empty(const _UString* buffer) { return buffer == nullptr || buffer->value == nullptr || buffer->length < 1; }

uint32_t cert_info(CertTextInfo* info, const _UString* certificate, int mode) {
  if (info == nullptr || empty(certificate)) return BVAPI_CSP_ERR_ARGUMENT;
  pki::asn::ScopedContext context;
  if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
  return ASN_Cert_GetCertInfo(context.get(), certificate->value, certificate->length, info, mode);
}

// A certificate decoded for one call, released with its world use.
class DecodedCertificate {
 public:
  explicit DecodedCertificate(const _UString* der) noexcept {
    if (m_context.code() != 0) {
      m_code = BVAPI_CSP_ERR_ASN_CONTEXT;
      return;
    }
    Certificate* cert = nullptr;
    m_code = ASN_Cert_GetAsnCert(m_context.get(), der->value, der->length, &cert);
    m_cert.reset(cert);
  }
  DecodedCertificate(const DecodedCertificate&) = delete;
  DecodedCertificate& operator=(const DecodedCertificate&) = delete;
  uint32_t code() const noexcept { return m_code; }
  Certificate* get() const noexcept { return m_cert.as<Certificate>(); }
  AsnContext* context() const noexcept { return m_context.get(); }

 private:
  pki::asn::ScopedContext m_context;
  pki::asn::DecodedValue m_cert{PDU_Certificate};  // released before the context
  uint32_t m_code = 0;
};

}  // namespace

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GetPubKey(_UString* out, const _UString* certificate) noexcept {
  if (out == nullptr || empty(certificate)) return BVAPI_CSP_ERR_ARGUMENT;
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
  if (out == nullptr || empty(certificate)) return BVAPI_CSP_ERR_ARGUMENT;
  return run_guarded(BVAPI_CSP_ERR_ASN_CONTEXT, [&]() -> uint32_t {
    DecodedCertificate cert(certificate);
    if (cert.code() != 0) return cert.code();
    return static_cast<uint32_t>(ASN_Cert_GetSKID(cert.get(), out));
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_EncodeCaPubs(_UString* out, const _UString* first,
                                                       const _UString* second) noexcept {
  if (out == nullptr) return BVAPI_CSP_ERR_ARGUMENT;
  return run_guarded(BVAPI_CSP_ERR_ASN_CONTEXT, [&]() -> uint32_t {
    pki::asn::ScopedContext context;
    if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
    return static_cast<uint32_t>(ASN_Cert_EncodeCaPubs(out, first, second));
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_DecodeCaPubs(const _UString* in, _UString* first,
                                                       _UString* second) noexcept {
  if (first == nullptr || second == nullptr || empty(in)) return BVAPI_CSP_ERR_ARGUMENT;
  return run_guarded(BVAPI_CSP_ERR_ASN_CONTEXT, [&]() -> uint32_t {
    pki::asn::ScopedContext context;
    if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
    return static_cast<uint32_t>(ASN_Cert_DecodeCaPubs(first, second, in));
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GetCertInfo(CertTextInfo* info, const _UString* certificate) noexcept {
  return run_guarded(BVAPI_CSP_ERR_ASN_CONTEXT, [&] { return cert_info(info, certificate, 1); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GetCertInfoUtf8(CertTextInfo* info,
                                                          const _UString* certificate) noexcept {
  return run_guarded(BVAPI_CSP_ERR_ASN_CONTEXT, [&] { return cert_info(info, certificate, 0); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_Dn2Asn(_UString* out, const char* dn) noexcept {
  if (out == nullptr || dn == nullptr || dn[0] == '\0') return BVAPI_CSP_ERR_ARGUMENT;
  return run_guarded(
      BVAPI_CSP_ERR_ASN_CONTEXT,
      [&]() -> uint32_t {
        pki::asn::ScopedContext context;
        if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
        Name name{};
        int rc = ASN_dnSetting(&name, dn);
        if (rc == 0) {
          // The encoding is taken whole, however long the Name is.
          pki::asn::Encoding encoding;
          rc = ASN_Encode(PDU_Name, &name, encoding.get());
          if (rc == 0 && BVAPI_BIN_Set(out, encoding.data(), static_cast<int32_t>(encoding.size())) != 0) rc = -1;
        }
        ASN_dnSettingFree();
        if (rc != 0) BVAPI_BIN_Reset(out);
        return static_cast<uint32_t>(rc);
      },
      [&] {
        ASN_dnSettingFree();
        BVAPI_BIN_Reset(out);
      });
}

extern "C" MORV_EXPORT void BVAPI_CSP_PrintCertInfo(FILE* stream, const CertTextInfo* info) noexcept {
  if (stream == nullptr || info == nullptr) return;
  run_guarded_void([&] {
    struct Line {
      const char* format;
      const char* text;
      size_t size;
    };
    const Line lines[] = {
        {"Version : %s\n", info->version, sizeof info->version},
        {"Serial : %s\n", info->serial, sizeof info->serial},
        {"SignatureAlgId : %s\n", info->signatureAlgId, sizeof info->signatureAlgId},
        {"Issuer : %s\n", info->issuer, sizeof info->issuer},
        {"Subject : %s\n", info->subject, sizeof info->subject},
        {"SubjectPublicKeyAlgId : %s\n", info->subjectPublicKeyAlgId, sizeof info->subjectPublicKeyAlgId},
        {"From : %s\n", info->validFrom, sizeof info->validFrom},
        {"To : %s\n", info->validTo, sizeof info->validTo},
        {"signature : %s\n", info->signature, sizeof info->signature},
        {"policy : %s\n", info->policy, sizeof info->policy},
        {"policyMapping : %s\n", info->policyMapping, sizeof info->policyMapping},
        {"basicConstraint : %s\n", info->basicConstraint, sizeof info->basicConstraint},
        {"policyConstraint : %s\n", info->policyConstraint, sizeof info->policyConstraint},
        {"distributionPoints : %s\n", info->distributionPoints, sizeof info->distributionPoints},
        {"authorityKeyId : %s\n", info->authorityKeyId, sizeof info->authorityKeyId},
        {"issuerSerial : %s\n", info->issuerSerial, sizeof info->issuerSerial},
        {"subjectKeyId : %s\n", info->subjectKeyId, sizeof info->subjectKeyId},
        {"publicKey : %s\n", info->publicKey, sizeof info->publicKey},
        {"publicKeyAlgo : %s\n", info->publicKeyAlgo, sizeof info->publicKeyAlgo},
    };
    for (const auto& l : lines) {
      // A field is printed only up to its size, terminated or not.
      size_t n = strnlen(l.text, l.size);
      if (n == 0) continue;
      std::string text(l.text, n);
      std::fprintf(stream, l.format, text.c_str());
    }
    int32_t size;
    std::memcpy(&size, &info->publicKeySize, sizeof size);
    std::fprintf(stream, "publicKeySize : %d\n", size);
  });
}
