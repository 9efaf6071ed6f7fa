// Crypto services for revocation lists: details, the certificate check
// against a CA certificate and a CRL, and the chain of a certificate's
// authorities fetched from their directories.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asn/context.h"
#include "bvapi/csp.h"
#include "bvapi/csp_crl.h"
#include "bvapi/ldap.h"
#include "common/guard.h"
#include "crl/internal.h"

namespace {

constexpr int kPduCertificate = 75;
constexpr int kPduCrl = 79;

bool usable(const _UString* b) { return b != nullptr && b->value != nullptr && b->length >= 1; }

// What the list may say of the certificate: nothing unless it is issued by
// the certificate's issuer itself (not an indirect list) and carries no
// critical extension the toolkit leaves unprocessed; then what its scope
// states (a complete list, whose issuing distribution point, if any, takes
// the certificate in, for the reasons of the points it matches).
pki::crl::Scope scope_of(const CertificateList* crl, const Certificate* cert) {
  if (ASN_dnCMP(&crl->tbsCertList.issuer, &cert->tbsCertificate.issuer) != 0) return pki::crl::Scope::kOutside;
  if (pki::crl::has_unprocessed_critical(*crl)) return pki::crl::Scope::kOutside;
  return pki::crl::in_scope(*crl, *cert);
}

// The host and port of an "ldap://host[:port]/..." text; -1 when it has the
// prefix but neither ':' nor '/' after the host, or a port outside 1-65535;
// 1 when the text lacks the prefix; 0 when found.
int directory_of(const char* text, std::string* host, int* port) {
  static const char kPrefix[] = "ldap://";
  if (std::strncmp(text, kPrefix, 7) != 0) return 1;
  const char* rest = text + 7;
  const char* colon = std::strchr(rest, ':');
  const char* slash = std::strchr(rest, '/');
  if (colon != nullptr && (slash == nullptr || colon < slash)) {
    host->assign(rest, static_cast<size_t>(colon - rest));
    char* end = nullptr;
    long p = std::strtol(colon + 1, &end, 10);
    if (end == colon + 1 || p < 1 || p > 65535) return -1;
    *port = static_cast<int>(p);
    return 0;
  }
  if (slash != nullptr) {
    host->assign(rest, static_cast<size_t>(slash - rest));
    *port = 389;
    return 0;
  }
  return -1;
}

}  // namespace

using pki::common::run_guarded;

extern "C" {

MORV_EXPORT uint32_t BVAPI_CSP_GetCrlInfo(CrlTextInfo* info, const _UString* crl) noexcept {
  return run_guarded(BVAPI_CSP_ERR_ARGUMENT, [&]() -> uint32_t {
    if (info == nullptr || !usable(crl)) return BVAPI_CSP_ERR_ARGUMENT;
    pki::asn::ScopedContext context;
    if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
    uint32_t rc = ASN_Crl_GetCrlInfo(context.get(), crl->value, crl->length, info, 1);
    if (rc != 0) std::fprintf(stderr, "BVAPI_CSP_GetCrlInfo=>ASN_Crl_GetCrlInfo fail(%d)\n", static_cast<int>(rc));
    return rc;
  });
}

MORV_EXPORT void BVAPI_CSP_PrintCrlInfo(FILE* stream, const CrlTextInfo* info) noexcept {
  run_guarded(0, [&] {
    if (stream == nullptr || info == nullptr) return 0;
    struct Line {
      const char* label;
      const char* text;
      size_t size;
    } lines[] = {{"Version", info->version, sizeof info->version},
                 {"Issuer", info->issuer, sizeof info->issuer},
                 {"ThisUpdate", info->thisUpdate, sizeof info->thisUpdate},
                 {"NextUpdate", info->nextUpdate, sizeof info->nextUpdate},
                 {"SignatureAlgId", info->signatureAlgorithm, sizeof info->signatureAlgorithm},
                 {"CrlNumber", info->crlNumber, sizeof info->crlNumber},
                 {"IssuingDistributionPoint", info->issuingDistributionPoint, sizeof info->issuingDistributionPoint},
                 {"authorityKeyId", info->authorityKeyId, sizeof info->authorityKeyId},
                 {"signature", info->signature, sizeof info->signature}};
    for (const auto& l : lines) {
      // A field is read within its size even when a caller left it unterminated.
      size_t n = strnlen(l.text, l.size);
      if (n != 0) std::fprintf(stream, "%s : %.*s\n", l.label, static_cast<int>(n), l.text);
    }
    return 0;
  });
}

MORV_EXPORT uint32_t BVAPI_CSP_CheckValidCert(const _UString* cert_der, const _UString* ca_der,
                                              const _UString* crl_der, int64_t time, uint32_t flags) noexcept {
  return run_guarded(BVAPI_CSP_ERR_ARGUMENT, [&]() -> uint32_t {
    if (!usable(cert_der) || !usable(ca_der) || !usable(crl_der)) return BVAPI_CSP_ERR_ARGUMENT;
    pki::asn::ScopedContext context;
    if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
    pki::asn::DecodedValue cert_value(kPduCertificate), ca_value(kPduCertificate), crl_value(kPduCrl);
    Certificate* cert = nullptr;
    uint32_t rc = ASN_Cert_GetAsnCert(context.get(), cert_der->value, cert_der->length, &cert);
    if (rc != 0) {
      std::fprintf(stderr, "Cert ASN_Cert_GetAsnCert fail(%d)\n", static_cast<int>(rc));
      return rc;
    }
    *cert_value.out() = cert;
    Certificate* ca = nullptr;
    rc = ASN_Cert_GetAsnCert(context.get(), ca_der->value, ca_der->length, &ca);
    if (rc != 0) {
      std::fprintf(stderr, "CA Cert ASN_Cert_GetAsnCert fail(%d)\n", static_cast<int>(rc));
      return rc;
    }
    *ca_value.out() = ca;
    CertificateList* crl = nullptr;
    rc = ASN_Crl_GetAsnCrl(context.get(), crl_der->value, crl_der->length, &crl);
    if (rc != 0) {
      std::fprintf(stderr, "ASN_Crl_GetAsnCrl fail(%d)\n", static_cast<int>(rc));
      return rc;
    }
    *crl_value.out() = crl;
    if (flags & BVAPI_CHECK_CERT_TIME) {
      rc = ASN_Cert_VerifyTime(context.get(), cert, time);
      if (rc != 0) {
        std::fprintf(stderr, "ASN_Cert_VerifyTime fail(%d)\n", static_cast<int>(rc));
        return BVAPI_CSP_ERR_CERT_TIME;
      }
    }
    if (flags & BVAPI_CHECK_CERT_SIGNATURE) {
      rc = ASN_Cert_VerifySignature(context.get(), cert, ca_der);
      if (rc != 0) {
        std::fprintf(stderr, "BVAPI_CSP_CheckValidCert=>ASN_Cert_VerifySignature fail(%d)\n", static_cast<int>(rc));
        return BVAPI_CSP_ERR_VERIFY;
      }
    }
    if (flags & BVAPI_CHECK_CRL_TIME) {
      rc = ASN_Crl_VerifyTime(context.get(), crl, time);
      if (rc != 0) {
        std::fprintf(stderr, "ASN_Crl_VerifyTime fail(%d)\n", static_cast<int>(rc));
        return BVAPI_CSP_ERR_CRL_TIME;
      }
    }
    if (flags & BVAPI_CHECK_CRL_SIGNATURE) {
      rc = ASN_Crl_VerifySignature(context.get(), crl, ca_der);
      if (rc != 0) {
        std::fprintf(stderr, "ASN_Crl_VerifySignature fail(%d)\n", static_cast<int>(rc));
        return BVAPI_CSP_ERR_CRL_SIGN;
      }
    }
    if (flags & BVAPI_CHECK_NOT_REVOKED) {
      pki::crl::Scope scope = scope_of(crl, cert);
      // A list limited to some reasons revokes what it lists, but its
      // silence says nothing of the other reasons.
      int revoked = scope == pki::crl::Scope::kOutside ? 0 : ASN_Crl_IsCertRevoked(context.get(), crl, cert);
      if (scope == pki::crl::Scope::kOutside || (scope == pki::crl::Scope::kSomeReasons && revoked == 0)) {
        std::fprintf(stderr, "BVAPI_CSP_CheckValidCert=>the CRL does not cover the certificate\n");
        return BVAPI_CSP_ERR_ARGUMENT;
      }
      if (revoked != 0) {
        std::fprintf(stderr, "ASN_Crl_IsCertRevoked fail(%d)\n", revoked);
        return BVAPI_CSP_ERR_REVOKED;
      }
    }
    return 0u;
  });
}

MORV_EXPORT int ASN_Cert_MakeCertPath(const Certificate* cert, _UString* out) noexcept {
  return run_guarded(-1, [&]() -> int {
    if (cert == nullptr || out == nullptr) return -1;
    pki::asn::ScopedContext context;
    if (context.code() != 0) return static_cast<int>(context.code());
    // The working certificate: a copy first, then each fetched authority.
    _UString working{};
    {
      pki::asn::Encoding enc;
      if (ASN_Encode(kPduCertificate, const_cast<Certificate*>(cert), enc.get()) != 0 || enc.size() < 1) return -1;
      if (BVAPI_BIN_Set(&working, enc.data(), static_cast<int32_t>(enc.size())) != 0) return -1;
    }
    _UString fetched[2] = {{}, {}};
    auto release = [&] {
      BVAPI_BIN_Reset(&working);
      BVAPI_BIN_Reset(&fetched[0]);
      BVAPI_BIN_Reset(&fetched[1]);
    };
    std::string host;
    int port = -1;
    for (int pass = 0; pass < 2; ++pass) {
      auto* info = static_cast<CertTextInfo*>(std::calloc(1, sizeof(CertTextInfo)));
      if (info == nullptr) {
        release();
        return -1;
      }
      uint32_t rc = ASN_Cert_GetCertInfo(context.get(), working.value, working.length, info, 1);
      if (rc != 0) {
        std::free(info);
        release();
        return static_cast<int>(rc);
      }
      std::string next_host;
      int next_port = -1;
      int where = directory_of(info->distributionPoints, &next_host, &next_port);
      if (where < 0 || (where > 0 && pass == 0)) {
        std::free(info);
        release();
        return -1;
      }
      if (where == 0) {
        host = next_host;
        port = next_port;
      }
      std::string issuer(info->issuer);
      std::free(info);
      int got = BVAPI_LDAP_GetCACertByHost(&fetched[pass], host.c_str(), port, issuer.c_str(), nullptr);
      if (got != 0) {
        release();
        return got;
      }
      // The fetched certificate must be the working certificate's issuer.
      pki::asn::DecodedValue work_value(kPduCertificate), ca_value(kPduCertificate);
      Certificate* work_cert = nullptr;
      Certificate* ca_cert = nullptr;
      uint32_t path_length = UINT32_MAX;
      bool issued = ASN_Cert_GetAsnCert(context.get(), working.value, working.length, &work_cert) == 0 &&
                    (*work_value.out() = work_cert, true) &&
                    ASN_Cert_GetAsnCert(context.get(), fetched[pass].value, fetched[pass].length, &ca_cert) == 0 &&
                    (*ca_value.out() = ca_cert, true) && ASN_Cert_IsIssued(work_cert, ca_cert) == 1 &&
                    ASN_Cert_VerifySignature(context.get(), work_cert, &fetched[pass]) == 0 &&
                    ASN_Cert_CheckBasicConstraints(&path_length, ca_cert) == 0;
      if (!issued) {
        std::fprintf(stderr, "ASN_Cert_MakeCertPath=>the fetched certificate did not issue the working one\n");
        release();
        return static_cast<int>(CERT_ERR_SIGNATURE);
      }
      BVAPI_BIN_Reset(&working);  // Copy takes its destination as empty
      if (BVAPI_BIN_Copy(&working, &fetched[pass]) != 0) {
        release();
        return -1;
      }
    }
    int rc = ASN_Cert_EncodeCaPubs(out, &fetched[0], &fetched[1]);
    release();
    return rc;
  });
}

MORV_EXPORT uint32_t BVAPI_CSP_GetCaPubs(_UString* out, const _UString* cert_der) noexcept {
  return run_guarded(BVAPI_CSP_ERR_ARGUMENT, [&]() -> uint32_t {
    if (out == nullptr || !usable(cert_der)) return BVAPI_CSP_ERR_ARGUMENT;
    pki::asn::ScopedContext context;
    if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
    pki::asn::DecodedValue value(kPduCertificate);
    Certificate* cert = nullptr;
    uint32_t rc = ASN_Cert_GetAsnCert(context.get(), cert_der->value, cert_der->length, &cert);
    if (rc != 0) {
      std::fprintf(stderr, "BVAPI_CSP_GetCaPubs=>ASN_Cert_GetAsnCert fail(%d)\n", static_cast<int>(rc));
      return rc;
    }
    *value.out() = cert;
    int made = ASN_Cert_MakeCertPath(cert, out);
    if (made != 0) std::fprintf(stderr, "BVAPI_CSP_GetCaPubs=>ASN_Cert_MakeCertPath fail(%d)\n", made);
    return static_cast<uint32_t>(made);
  });
}

MORV_EXPORT uint32_t BVAPI_CSP_GetCTLHashList(const _UString* message, UStringListNode** head) noexcept {
  return run_guarded(BVAPI_CSP_ERR_ARGUMENT, [&]() -> uint32_t {
    if (head == nullptr || !usable(message)) return BVAPI_CSP_ERR_ARGUMENT;
    pki::asn::ScopedContext context;
    if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
    _UString work{};
    int verified = 0;
    uint32_t rc = ASN_CTL_SignedDecode(context.get(), &work, &verified, message);
    if (rc == 0) rc = ASN_CTL_GetHashList(context.get(), &work, head);
    if (rc != 0) std::fprintf(stderr, "BVAPI_CSP_GetCTLHashList fail(%d)\n", static_cast<int>(rc));
    BVAPI_BIN_Reset(&work);
    return rc;
  });
}

}  // extern "C"
