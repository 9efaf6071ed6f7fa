// Certificate trust lists: taking a list out of its signed envelope (only
// when its signers may sign and chain to a configured anchor), listing its
// hashes, and deciding whether a certificate is listed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "asn/context.h"
#include "asn1/errors.h"
#include "bin/list.h"
#include "bvapi/cert.h"
#include "bvapi/cms.h"
#include "bvapi/csp.h"
#include "bvapi/ctl.h"
#include "cert/internal.h"
#include "cms/internal.h"
#include "common/clock.h"
#include "common/der.h"
#include "common/guard.h"
#include "ctl/sites.h"
#include "dn/oids.h"
#include "dn/internal.h"
#include "internal.h"
#include "morv_config.h"
#include "zrcrypt/module.h"

namespace pki::ctl {

namespace {

constexpr int kPduCertificate = 75;
constexpr int kPduList = 181;
constexpr int kMaxSigners = 10;

bool same(const EncodedOid& a, const EncodedOid& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.value, b.value, a.length) == 0);
}

bool usable(const _UString* b) { return b != nullptr && b->value != nullptr && b->length >= 1; }

// The DER certificates of the anchor file, in file order.
std::vector<std::vector<unsigned char>> anchors() {
  std::vector<std::vector<unsigned char>> out;
  _UString file{};
  if (BVAPI_BIN_FileRead(&file, anchor_file().c_str()) != 0 || file.value == nullptr) return out;
  std::string text(reinterpret_cast<const char*>(file.value), static_cast<size_t>(file.length));
  BVAPI_BIN_Reset(&file);
  static const std::string kBegin = "-----BEGIN CERTIFICATE-----";
  static const std::string kEnd = "-----END CERTIFICATE-----";
  size_t at = 0;
  while ((at = text.find(kBegin, at)) != std::string::npos) {
    size_t end = text.find(kEnd, at);
    if (end == std::string::npos) break;
    std::string block = text.substr(at, end + kEnd.size() - at) + "\n";
    _UString der{};
    if (BVAPI_BIN_DecodePEM(&der, block.c_str()) == 0 && der.value != nullptr && der.length > 0)
      out.emplace_back(der.value, der.value + der.length);
    BVAPI_BIN_Reset(&der);
    at = end + kEnd.size();
  }
  return out;
}

// Whether a key usage names a bit.
bool names_bit(const KeyUsage& usage, uint32_t bit) {
  return bit < usage.length && usage.value != nullptr && (usage.value[bit / 8] & (0x80u >> (bit % 8))) != 0;
}

// Whether the signer's certificate lets its key sign a list: it carries no
// critical extension that the certificate details do not recognise or that
// does not read whole (RFC 5280 4.2), and a key usage, when it carries one,
// that appears once, reads whole and names one of the signing uses
// (digitalSignature, nonRepudiation, keyCertSign, cRLSign).
bool may_sign(const Certificate& cert) {
  if (pki::cert::has_unrecognised_critical(cert)) return false;
  pki::asn::DecodedValue value(pki::cert::kPduKeyUsage);
  switch (pki::cert::read_extension(cert, pki::oid::ce_keyUsage(), value)) {
    case pki::cert::ExtensionRead::kAbsent: return true;
    case pki::cert::ExtensionRead::kUnreadable: return false;
    case pki::cert::ExtensionRead::kDecoded: break;
  }
  const KeyUsage& usage = *value.as<KeyUsage>();
  for (uint32_t bit : {KeyUsage_digitalSignature, KeyUsage_nonRepudiation, KeyUsage_keyCertSign, KeyUsage_cRLSign})
    if (names_bit(usage, bit)) return true;
  return false;
}

// A signer is trusted when its certificate is valid now, lets its key sign
// (may_sign), and is an anchor or was issued by one (names and key
// identifiers, and its signature under the anchor's key over the
// to-be-signed octets as received).
bool trusted(AsnContext* context, const _UString& signer, const std::vector<std::vector<unsigned char>>& list) {
  if (!usable(&signer)) return false;
  pki::asn::DecodedValue value(kPduCertificate);
  Certificate* cert = nullptr;
  if (ASN_Cert_GetAsnCert(context, signer.value, signer.length, &cert) != 0) return false;
  *value.out() = cert;
  if (ASN_Cert_VerifyTime(context, cert, static_cast<int64_t>(pki::common::now())) != 0) return false;
  if (!may_sign(*cert)) return false;
  for (const auto& anchor : list) {
    if (anchor.size() == static_cast<size_t>(signer.length) &&
        std::memcmp(anchor.data(), signer.value, anchor.size()) == 0)
      return true;
    pki::asn::DecodedValue anchor_value(kPduCertificate);
    Certificate* a = nullptr;
    if (ASN_Cert_GetAsnCert(context, anchor.data(), static_cast<int32_t>(anchor.size()), &a) != 0) continue;
    *anchor_value.out() = a;
    _UString anchor_der{static_cast<int32_t>(anchor.size()), const_cast<unsigned char*>(anchor.data())};
    if (ASN_Cert_IsIssued(cert, a) == 1 && ASN_Cert_VerifySignature(context, cert, &anchor_der) == 0) return true;
  }
  return false;
}

// Encodes a certificate into out (replacing what it held); false on failure.
bool encode_into(_UString* out, const Certificate& cert) {
  pki::asn::Encoding enc;
  if (ASN_Encode(kPduCertificate, const_cast<Certificate*>(&cert), enc.get()) != 0 || enc.size() < 1) return false;
  return BVAPI_BIN_Set(out, enc.data(), static_cast<int32_t>(enc.size())) == 0;
}

}  // namespace

std::string& anchor_file() {
  static std::string path = MORV_TRUST_ANCHORS;
  return path;
}

}  // namespace pki::ctl

using namespace pki::ctl;
using pki::common::run_guarded;

extern "C" {

MORV_EXPORT uint32_t ASN_CTL_SignedDecode(AsnContext* /*context*/, _UString* ctl, int* verified,
                                          const _UString* message) noexcept {
  if (verified != nullptr) *verified = 0;
  return run_guarded(CTL_ERR_UNTRUSTED, [&]() -> uint32_t {
    if (ctl == nullptr || verified == nullptr) return CTL_ERR_ARGUMENT;
    CmsContext* cms = nullptr;
    uint32_t rc = ASN_CMS_Init(&cms);
    if (rc != 0) return rc;
    struct Release {
      CmsContext** cms;
      ~Release() {
        ASN_CMS_SignedData_Process_Release(*cms);
        ASN_CMS_Release(cms);
      }
    } release{&cms};
    int signature_ok = 0;
    rc = ASN_CMS_SignedData_Process_InitPKCS7(cms, message, &signature_ok);
    if (rc != 0) {
      std::fprintf(stderr, "ASN_CMS_SignedData_Process_Init fail(%d)\n", static_cast<int>(rc));
      return rc;
    }
    _UString signers[CMS_MAX_SIGNERS] = {};
    int count = 0;
    if (signature_ok != 1 || ASN_CMS_SignedData_GetSignCert(cms, signers, &count) != 0 || count < 1) {
      std::fprintf(stderr, "ASN_CTL_SignedDecode=>the trust list's signature is not verified\n");
      return CTL_ERR_UNTRUSTED;
    }
    pki::asn::ScopedContext context;
    if (context.code() != 0) return context.code();
    auto list = anchors();
    if (list.empty()) {
      std::fprintf(stderr, "ASN_CTL_SignedDecode=>no trust anchors in %s\n", anchor_file().c_str());
      return CTL_ERR_UNTRUSTED;
    }
    for (int i = 0; i < count && i < CMS_MAX_SIGNERS; ++i) {
      if (!trusted(context.get(), signers[i], list)) {
        std::fprintf(stderr, "ASN_CTL_SignedDecode=>signer %d does not chain to a trust anchor\n", i + 1);
        return CTL_ERR_UNTRUSTED;
      }
    }
    _UString content{};
    ASN_CMS_GetPlianText(cms, &content);
    if (content.value == nullptr) return CTL_ERR_UNTRUSTED;
    // The trust list: the content under a SEQUENCE header of its length.
    std::vector<unsigned char> der;
    pki::common::append_der_header(der, 0x30, static_cast<size_t>(content.length));
    der.insert(der.end(), content.value, content.value + content.length);
    BVAPI_BIN_Reset(&content);
    if (der.size() > INT32_MAX || BVAPI_BIN_Set(ctl, der.data(), static_cast<int32_t>(der.size())) != 0)
      return CTL_ERR_ENCODE;
    *verified = 1;
    return 0u;
  });
}

MORV_EXPORT uint32_t ASN_CTL_GetHashList(AsnContext* context, const _UString* ctl, UStringListNode** head) noexcept {
  return run_guarded(CTL_ERR_ARGUMENT, [&]() -> uint32_t {
    if (ctl == nullptr || ctl->value == nullptr || ctl->length < 1 || ctl->value[0] != 0x30) {
      bool no_length = ctl != nullptr && ctl->value != nullptr && ctl->length < 1;
      pki::asn::write_error(context, no_length ? site::kHashListLength : site::kHashListValue);
      return CTL_ERR_ARGUMENT;
    }
    if (head == nullptr) return CTL_ERR_ARGUMENT;
    pki::asn::ScopedWorld world;
    if (world.code() != 0) return world.code();
    EncodedBuffer in{ctl->length, ctl->value};
    int pdu = kPduList;
    void* value = nullptr;
    int rc = asn1Decode(_world, &pdu, &in, &value);
    if (rc != 0) return static_cast<uint32_t>(rc);
    pki::asn::DecodedValue owner(kPduList);
    *owner.out() = value;
    pki::bin::ListAppender list(head);  // after the caller's items
    for (auto* n = static_cast<CertificateTrustList*>(value)->trustedSubjects; n != nullptr; n = n->next) {
      const Asn1Octets32& h = n->value.trustedCertificateHash;
      _UString item{static_cast<int32_t>(h.length), h.value};
      list.add(&item);
    }
    return 0u;
  });
}

MORV_EXPORT uint32_t ASN_CTL_VerifyTime(AsnContext* /*context*/, const CertificateTrustList* list,
                                        int64_t time) noexcept {
  return run_guarded(CTL_ERR_TIME, [&]() -> uint32_t {
    if (list == nullptr) return CTL_ERR_TIME;
    if ((list->bit_mask & CertificateTrustList_version_present) && list->version != 0) return CTL_FAIL;
    auto from = pki::dn::checked_seconds(list->thisUpdate);
    auto to = pki::dn::checked_seconds(list->nextUpdate);
    if (!from || !to || *from > time || *to < time) return CTL_ERR_TIME;
    return 0u;
  });
}

MORV_EXPORT uint32_t ASN_CTL_IsCertTrusted(AsnContext* /*context*/, const CertificateTrustList* list,
                                           const _UString* cert) noexcept {
  return run_guarded(0u, [&]() -> uint32_t {
    if (list == nullptr) return 0u;
    _UString digest{};
    uint32_t rc = BVAPI_CSP_GenHash(ASN_ObjID2HashID(&list->subjectAlgorithm.algorithm), cert, &digest);
    if (rc != 0) return rc;
    uint32_t found = 0;
    for (auto* n = list->trustedSubjects; n != nullptr && found == 0; n = n->next) {
      const Asn1Octets32& h = n->value.trustedCertificateHash;
      if (h.length == static_cast<uint32_t>(digest.length) && h.value != nullptr &&
          std::memcmp(h.value, digest.value, h.length) == 0)
        found = 1;
    }
    BVAPI_BIN_Reset(&digest);
    return found;
  });
}

MORV_EXPORT uint32_t ASN_CTL_CheckCTL(AsnContext* context, const _UString* ctl, const _UString* cert,
                                      int64_t time) noexcept {
  return run_guarded(CTL_ERR_ARGUMENT, [&]() -> uint32_t {
    if (ctl == nullptr || ctl->value == nullptr || ctl->length < 1 || ctl->value[0] != 0x30) {
      bool no_length = ctl != nullptr && ctl->value != nullptr && ctl->length < 1;
      pki::asn::write_error(context, no_length ? site::kCheckLength : site::kCheckValue);
      return CTL_ERR_ARGUMENT;
    }
    if (!usable(cert)) return CTL_ERR_ARGUMENT;
    pki::asn::ScopedWorld world;
    EncodedBuffer in{ctl->length, ctl->value};
    int pdu = kPduList;
    void* value = nullptr;
    if (world.code() != 0 || FormatFreeDecode(&pdu, &in, &value) != 0) {
      e_errno = static_cast<int32_t>(CTL_ERR_DECODE);
      pki::asn::write_error(context,
                            site::kCheckDecode.with_message(world.code() == 0 ? pki::asn::runtime_message() : nullptr));
      return CTL_ERR_DECODE;
    }
    pki::asn::DecodedValue owner(kPduList);
    *owner.out() = value;
    auto* list = static_cast<CertificateTrustList*>(value);
    if (time > 0) {
      uint32_t rc = ASN_CTL_VerifyTime(context, list, time);
      if (rc != 0) {
        std::fprintf(stderr, "ASN_CTL_VerifyTime fail(%d)\n", static_cast<int>(rc));
        return CTL_ERR_TIME;
      }
    }
    uint32_t listed = ASN_CTL_IsCertTrusted(context, list, cert);
    if (listed == 1) return 0u;
    if (listed == 0) {
      std::fprintf(stderr, "ASN_CTL_IsCertTrusted, res[%d]\n", 0);
      return CTL_ERR_NOT_LISTED;
    }
    return listed;
  });
}

MORV_EXPORT uint32_t ASN_CTL_GetSignerCert(_UString* out, CertificateSet certificates, SignerInfos signers) noexcept {
  return run_guarded(CTL_ERR_ENCODE, [&]() -> uint32_t {
    if (out == nullptr) return CTL_ERR_ENCODE;
    if (certificates == nullptr) {
      BVAPI_BIN_Reset(out);
      return CTL_ERR_FORM;
    }
    const CertificateChoices& first = certificates->value;
    if (first.choice == CertificateChoices_certificate_chosen) {
      int seen = 0;
      for (auto* s = signers; s != nullptr && seen < kMaxSigners; s = s->next, ++seen) {
        for (auto* c = certificates; c != nullptr; c = c->next) {
          if (c->value.choice != CertificateChoices_certificate_chosen) continue;
          if (!pki::cms::names_certificate(s->value.sid, c->value.u.certificate)) continue;
          if (!encode_into(out, c->value.u.certificate)) {
            BVAPI_BIN_Reset(out);
            return CTL_ERR_ENCODE;
          }
        }
      }
      return 0u;
    }
    if (first.choice == CertificateChoices_certificates_chosen) {
      const Certificates* path = first.u.certificates;
      if (path == nullptr || path->userCertificate == nullptr) return 0u;
      int seen = 0;
      for (auto* s = signers; s != nullptr && seen < kMaxSigners; s = s->next, ++seen) {
        if (!pki::cms::names_certificate(s->value.sid, *path->userCertificate)) continue;
        if (!encode_into(out, *path->userCertificate)) {
          BVAPI_BIN_Reset(out);
          return CTL_ERR_ENCODE;
        }
        break;
      }
      return 0u;
    }
    BVAPI_BIN_Reset(out);
    return CTL_ERR_FORM;
  });
}

MORV_EXPORT uint32_t ASN_CTL_GetASymAlg(const EncodedOid* oid, int* key, int* scheme) noexcept {
  return run_guarded(CTL_FAIL, [&]() -> uint32_t {
    int k = -1, s = -1;
    if (oid != nullptr) {
      if (same(*oid, sha_1WithRSAEncryption) || same(*oid, PKIX1_PSS_OAEP_Algorithms_rsaEncryption)) {
        k = ZR_ALG_RSA;
        s = ZR_ALG_RSA_PKCS1_ENC;
      } else if (same(*oid, PKIX1_PSS_OAEP_Algorithms_id_RSAES_OAEP)) {
        k = ZR_ALG_RSA;
        s = ZR_ALG_RSA_OAEP;
      }
    }
    if (key != nullptr) *key = k;
    if (scheme != nullptr) *scheme = s;
    return k == -1 ? CTL_FAIL : 0u;
  });
}

MORV_EXPORT uint32_t ASN_CTL_SignedEncode(void) noexcept { return 0u; }

}  // extern "C"
