// One-call identity verification: a VID computed from an identification
// number and a random, checked against a certificate, or read from one.
#include <cstdio>
#include <vector>

#include "asn/context.h"
#include "asn1/types/certificates.h"
#include "bvapi/asn.h"
#include "bvapi/csp.h"
#include "bvapi/csp_env.h"
#include "bvapi/vid.h"
#include "cert/internal.h"
#include "common/guard.h"

namespace pki::csp_env {
namespace {

constexpr uint32_t kFailed = 0xFFFFFFFFu;

bool has_bytes(const _UString* b) { return b != nullptr && b->length > 0 && b->value != nullptr; }

using pki::asn::ScopedContext;

// The identity data of a certificate: its VID and hash number. The name is
// read into an area as large as the certificate, which any name it carries
// fits (an EUC-KR text is never longer than its UTF-8 form).
uint32_t certificate_vid(AsnContext* ctx, const _UString* der, _UString* vid, int32_t* hash_alg) {
  pki::asn::DecodedValue cert(PDU_Certificate);
  // The identity data is never read from one of two name extensions.
  if (!pki::cert::decode_certificate({der->value, static_cast<size_t>(der->length)}, cert)) return kFailed;
  std::vector<char> name(static_cast<size_t>(der->length) + 1);
  return ASN_Cert_GetVIDInfo(ctx, cert.get(), name.data(), name.size(), hash_alg, vid);
}

uint32_t gen_vid(int hash_alg, const char* idn, const _UString* random, _UString* out) {
  if (out == nullptr || idn == nullptr || !has_bytes(random)) return BVAPI_CSP_ERR_ARGUMENT;
  BVAPI_BIN_Reset(out);
  ScopedContext asn;
  if (asn.code() != 0) return asn.code();
  uint32_t rc = ASN_VID_ComputeVID(asn.get(), out, hash_alg, idn, random);
  if (rc != 0) {
    std::fprintf(stderr, "ASN_VID_ComputeVID fail(%d)\n", static_cast<int>(rc));
    BVAPI_BIN_Reset(out);
    return BVAPI_CSP_ERR_VID;
  }
  return 0;
}

uint32_t verify_vid(const _UString* certificate, const _UString* random, const char* idn) {
  if (!has_bytes(certificate) || !has_bytes(random) || idn == nullptr) return BVAPI_CSP_ERR_ARGUMENT;
  ScopedContext asn;
  if (asn.code() != 0) return kFailed;
  _UString carried{};
  int32_t hash_alg = -1;
  uint32_t rc = certificate_vid(asn.get(), certificate, &carried, &hash_alg);
  if (rc == 0) rc = ASN_VID_VerifyVID(asn.get(), &carried, hash_alg, idn, random);
  BVAPI_BIN_Reset(&carried);
  if (rc != 0) {
    std::fprintf(stderr, "BVAPI_CSP_VerifyVID fail(%d)\n", static_cast<int>(rc));
    return kFailed;
  }
  return 0;
}

uint32_t extract_vid(_UString* out, const _UString* certificate) {
  if (out == nullptr || !has_bytes(certificate)) return BVAPI_CSP_ERR_ARGUMENT;
  BVAPI_BIN_Reset(out);
  ScopedContext asn;
  if (asn.code() != 0) return kFailed;
  int32_t hash_alg = -1;
  uint32_t rc = certificate_vid(asn.get(), certificate, out, &hash_alg);
  if (rc != 0) {
    std::fprintf(stderr, "BVAPI_CSP_ExtractVIDwithCert fail(%d)\n", static_cast<int>(rc));
    BVAPI_BIN_Reset(out);
    return kFailed;
  }
  return 0;
}

}  // namespace
}  // namespace pki::csp_env

namespace ce = pki::csp_env;

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GenVID(int hash_alg, const char* idn, const _UString* random,
                                                 _UString* out) noexcept {
  return pki::common::run_guarded(
      BVAPI_CSP_ERR_VID, [&] { return ce::gen_vid(hash_alg, idn, random, out); },
      [&] {
        if (out != nullptr) BVAPI_BIN_Reset(out);
      });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_VerifyVID(const _UString* certificate, const _UString* random,
                                                    const char* idn) noexcept {
  return pki::common::run_guarded(ce::kFailed, [&] { return ce::verify_vid(certificate, random, idn); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_ExtractVIDwithCert(_UString* out, const _UString* certificate) noexcept {
  return pki::common::run_guarded(
      ce::kFailed, [&] { return ce::extract_vid(out, certificate); },
      [&] {
        if (out != nullptr) BVAPI_BIN_Reset(out);
      });
}
