// The exported entries of enveloped and signed-and-enveloped messages.
#include "asn1/values.h"
#include "bvapi/envelope.h"
#include "common/guard.h"
#include "internal.h"

namespace ev = pki::envelope;
using pki::common::run_guarded;

extern "C" MORV_EXPORT uint32_t ASN_CMS_EnvelopedData_Generate(CmsContext* context, const _UString* content,
                                                               const _UString* certificates, int count,
                                                               _UString* out) noexcept {
  return run_guarded(CMS_ERR_ENCODE, [&] {
    if (context == nullptr) return CMS_ERR_CONTEXT;
    return ev::make_enveloped(context->errorText, content, certificates, count, out);
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_EnvelopedData_Process(CmsContext* context, const _UString* message,
                                                              const _UString* private_key,
                                                              const _UString* certificate, _UString* out) noexcept {
  return run_guarded(CMS_ERR_DECODE, [&] {
    if (context == nullptr) return CMS_ERR_CONTEXT;
    return ev::open_enveloped(context->errorText, message, private_key, certificate, out, &context->contentKind);
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedAndEnvData_Generate(CmsContext* context, const _UString* content,
                                                                  const _UString* key,
                                                                  const _UString* signer_certificate,
                                                                  const _UString* certificates, int count,
                                                                  _UString* out, int variant) noexcept {
  return run_guarded(CMS_ERR_ENCODE, [&] {
    return ev::make_signed_enveloped(context, content, key, signer_certificate, certificates, count, out, variant);
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedAndEnvData_Generate_new(CmsContext* context, const _UString* content,
                                                                      const _UString* key,
                                                                      const _UString* signer_certificate,
                                                                      const _UString* certificates, int count,
                                                                      _UString* out) noexcept {
  return ASN_CMS_SignedAndEnvData_Generate(context, content, key, signer_certificate, certificates, count, out, 0);
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedAndEnvData_Generate_ax(CmsContext* context, const _UString* content,
                                                                     const _UString* key,
                                                                     const _UString* signer_certificate,
                                                                     const _UString* certificates, int count,
                                                                     _UString* out) noexcept {
  return ASN_CMS_SignedAndEnvData_Generate(context, content, key, signer_certificate, certificates, count, out, 1);
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedAndEnvData_Generate_bvcore(CmsContext* context,
                                                                         const _UString* content,
                                                                         const _UString* key,
                                                                         const _UString* signer_certificate,
                                                                         const _UString* certificates, int count,
                                                                         _UString* out) noexcept {
  return ASN_CMS_SignedAndEnvData_Generate(context, content, key, signer_certificate, certificates, count, out, 2);
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedAndEnvData_Process_Init(CmsContext* context, const _UString* message,
                                                                      const _UString* private_key,
                                                                      const _UString* certificate, _UString* out,
                                                                      int* verified) noexcept {
  return run_guarded(
      CMS_ERR_DECODE,
      [&] { return ev::open_signed_enveloped(context, message, private_key, certificate, out, verified); },
      [&] {
        if (verified != nullptr) *verified = 0;
      });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_Asn1DecodeCertPath(const _UString* pcapubs, const Certificate* certificate,
                                                           Certificates** pair) noexcept {
  return run_guarded(CMS_ERR_CERT_PATH, [&]() -> uint32_t {
    if (pair == nullptr || certificate == nullptr || !ev::has_bytes(pcapubs)) {
      e_errno = static_cast<int32_t>(CMS_ERR_CERT_PATH);
      return CMS_ERR_CERT_PATH;
    }
    *pair = nullptr;
    pki::asn::DecodedValue path(PDU_PCaPubs);
    if (path.decode(pcapubs->value, pcapubs->length) != 0) {
      e_errno = static_cast<int32_t>(CMS_ERR_CERT_PATH);
      return CMS_ERR_CERT_PATH;
    }
    // One deep copy of {certificate, path} made by the runtime, so that the
    // whole record is released by one ASN_freePDU.
    Certificates borrowed{const_cast<Certificate*>(certificate), *path.as<PCaPubs>()};
    void* copy = nullptr;
    if (asn1CpyValue(_world, PDU_Certificates, &borrowed, &copy) != 0 || copy == nullptr) {
      e_errno = static_cast<int32_t>(CMS_ERR_CERT_PATH);
      return CMS_ERR_CERT_PATH;
    }
    *pair = static_cast<Certificates*>(copy);
    e_errno = 0;
    return 0u;
  });
}
