// Certificate checks and extension access: decoding with the received
// to-be-signed octets, validity and signature checks, the extension getters,
// issuer and constraint tests, and the two-certificate CA chain.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/values.h"
#include "bvapi/csp.h"
#include "cert/internal.h"
#include "cert/names_in_text.h"
#include "common/der.h"
#include "common/guard.h"
#include "common/occurrence.h"
#include "dn/internal.h"
#include "dn/oids.h"
#include "zrcrypt/module.h"

namespace pki::cert {
namespace {

// ---- The to-be-signed octets as received ----------------------------------------

// The tbsCertificate element inside a certificate's encoding.
std::optional<std::span<const unsigned char>> tbs_octets(std::span<const unsigned char> der) {
  if (der.size() < 2 || der[0] != 0x30) return std::nullopt;
  std::size_t at = 2;
  if (der[1] > 0x80) at += der[1] & 0x7F;
  if (at >= der.size()) return std::nullopt;
  auto size = common::ber_element_size(der.subspan(at));
  if (!size || der[at] != 0x30) return std::nullopt;
  return der.subspan(at, *size);
}

// Values decoded by ASN_Cert_GetAsnCert with the to-be-signed octets they
// came from; the newest entries are kept. The signature covers those octets
// as long as the value still encodes as it did when decoded. That encoding
// is not made at decoding time: most certificates arrive in DER, and for
// those the octets are their own encoding; for the others it is made again
// from the octets when a signature is checked, decoding being deterministic.
struct Received {
  const Certificate* value;
  std::vector<unsigned char> original;
};
constexpr std::size_t kReceivedKept = 32;

std::deque<Received>& received() {
  static std::deque<Received> entries;
  return entries;
}

bool encode_tbs(const TBSCertificate& tbs, std::vector<unsigned char>& out) {
  asn::Encoding enc;
  if (ASN_Encode(kPduTBSCertificate, const_cast<TBSCertificate*>(&tbs), enc.get()) != 0) return false;
  out.assign(enc.data(), enc.data() + enc.size());
  return true;
}

// The DER of the to-be-signed part decoded from `original`.
bool reencode(std::span<const unsigned char> original, std::vector<unsigned char>& out) {
  asn::DecodedValue v(kPduTBSCertificate);
  return decode_value(original, v) && encode_tbs(*v.as<TBSCertificate>(), out);
}

void remember(const Certificate* value, std::span<const unsigned char> der) {
  auto tbs = tbs_octets(der);
  if (!tbs) return;
  auto& r = received();
  std::erase_if(r, [value](const Received& e) { return e.value == value; });
  r.push_back(Received{value, std::vector<unsigned char>(tbs->begin(), tbs->end())});
  while (r.size() > kReceivedKept) r.pop_front();
}

// The octets the signature covers: as received when known, else the DER.
bool signed_octets(const Certificate& cert, std::vector<unsigned char>& out) {
  std::vector<unsigned char> der;
  if (!encode_tbs(cert.tbsCertificate, der)) return false;
  for (const auto& e : received()) {
    if (e.value != &cert) continue;
    std::vector<unsigned char> at_decoding;
    if (e.original == der || (reencode(e.original, at_decoding) && at_decoding == der)) {
      out = e.original;
      return true;
    }
    break;
  }
  out = std::move(der);
  return true;
}

// ---- Extensions -------------------------------------------------------------------

bool is_critical(const Extension& ext) { return (ext.bit_mask & Extension_critical_present) != 0 && ext.critical != 0; }

// Decodes one extension of the certificate, read whole; the value goes to
// the caller. Null when it is absent or unreadable.
void* get_decoded(const Certificate* cert, const EncodedOid& id, int pdu, int* critical) {
  if (cert == nullptr) return nullptr;
  asn::DecodedValue v(pdu);
  const Extension* ext = nullptr;
  if (read_extension(*cert, id, v, &ext) != ExtensionRead::kDecoded) return nullptr;
  if (critical != nullptr) *critical = is_critical(*ext) ? 1 : 0;
  return v.release();
}

bool octets_equal(std::span<const unsigned char> a, std::span<const unsigned char> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

int is_issued(const Certificate* cert, const Certificate* candidate) {
  if (cert == nullptr || candidate == nullptr) return 0;
  if (!dn::names_equal(&cert->tbsCertificate.issuer, &candidate->tbsCertificate.subject)) return 0;
  // An identifier that does not read whole says neither who issued the
  // certificate nor that the names alone may tell.
  asn::DecodedValue aki(kPduAuthorityKeyIdentifier);
  switch (read_extension(*cert, oid::ce_authorityKeyIdentifier(), aki)) {
    case ExtensionRead::kAbsent:
      return dn::names_equal(&candidate->tbsCertificate.subject, &candidate->tbsCertificate.issuer) ? 1 : 0;
    case ExtensionRead::kUnreadable:
      return 0;
    case ExtensionRead::kDecoded:
      break;
  }
  const AuthorityKeyIdentifier& a = *aki.as<AuthorityKeyIdentifier>();
  if ((a.bit_mask & AuthorityKeyIdentifier_keyIdentifier_present) == 0) return 0;
  asn::DecodedValue ski_value(kPduSubjectKeyIdentifier);
  ski_value.reset(get_decoded(candidate, oid::ce_subjectKeyIdentifier(), kPduSubjectKeyIdentifier, nullptr));
  const auto* ski = ski_value.as<SubjectKeyIdentifier>();
  if (ski == nullptr) return 0;
  if (!octets_equal({a.keyIdentifier.value, a.keyIdentifier.length}, {ski->value, ski->length})) return 0;
  if ((a.bit_mask & AuthorityKeyIdentifier_authorityCertSerialNumber_present) != 0) {
    const Asn1HugeInt16& s = candidate->tbsCertificate.serialNumber;
    if (!octets_equal({a.authorityCertSerialNumber.value, a.authorityCertSerialNumber.length}, {s.value, s.length}))
      return 0;
  }
  if ((a.bit_mask & AuthorityKeyIdentifier_authorityCertIssuer_present) != 0) {
    const GeneralNames_node* g = a.authorityCertIssuer;
    return g != nullptr && g->value.choice == GeneralName_directoryName_chosen &&
                   dn::names_equal(&g->value.u.directoryName, &candidate->tbsCertificate.issuer)
               ? 1
               : 0;
  }
  return 1;
}

int check_name_constraints(int kind, const char* text, const Certificate* cert) {
  if (kind == 9) return 0;
  if (kind == -1 || text == nullptr || cert == nullptr) return -1;
  std::string_view haystack(text);
  std::string dn_text;
  if (kind == 4) {
    if (!dn::name_text(&cert->tbsCertificate.subject, BVAPI_TEXT_UTF8, dn_text)) return -1;
    // An empty DN text is never found; another is looked for in one pass
    // over the text (a plain search costs the text times the DN text).
    const std::string_view wanted[] = {dn_text};
    if (dn_text.empty() || !common::occurs_in(wanted, haystack)[0]) return -1;
  }
  asn::DecodedValue v(kPduSubjectAltName);
  auto read = read_extension(*cert, oid::ce_subjectAltName(), v);
  if (read == ExtensionRead::kAbsent) return 0;
  if (read == ExtensionRead::kUnreadable) return -1;
  return alt_names_in_text(*v.as<SubjectAltName>(), haystack) ? 0 : -1;
}

// ---- CA chain ------------------------------------------------------------------------

bool has_bytes(const _UString* b) { return b != nullptr && b->length > 0 && b->value != nullptr; }

int encode_ca_pubs(_UString* out, const _UString* first, const _UString* second) {
  if (out == nullptr || !has_bytes(second)) return -1;
  asn::DecodedValue a(kPduCertificate), b(kPduCertificate);
  int rc = a.decode(second->value, second->length);
  if (rc != 0) return rc;
  PCaPubs_node n1{nullptr, *a.as<Certificate>()};
  PCaPubs_node n2{};
  if (has_bytes(first)) {
    rc = b.decode(first->value, first->length);
    if (rc != 0) return rc;
    n2.value = *b.as<Certificate>();
    n1.next = &n2;
  }
  PCaPubs head = &n1;
  asn::Encoding enc;
  rc = ASN_Encode(kPduPCaPubs, &head, enc.get());
  if (rc != 0) return rc;
  return static_cast<int>(BVAPI_BIN_Set(out, enc.data(), static_cast<int32_t>(enc.size())));
}

int encode_certificate(const Certificate& c, _UString* out) {
  asn::Encoding enc;
  int rc = ASN_Encode(kPduCertificate, const_cast<Certificate*>(&c), enc.get());
  if (rc != 0) return rc;
  return static_cast<int>(BVAPI_BIN_Set(out, enc.data(), static_cast<int32_t>(enc.size())));
}

int decode_ca_pubs(_UString* first_out, _UString* second_out, const _UString* in) {
  if (first_out == nullptr || second_out == nullptr || !has_bytes(in)) return -1;
  asn::DecodedValue list(kPduPCaPubs);
  int rc = list.decode(in->value, in->length);
  if (rc != 0) return rc;
  const PCaPubs_node* head = *list.as<PCaPubs>();
  if (head == nullptr) return -1;
  rc = encode_certificate(head->value, second_out);
  if (rc != 0 || head->next == nullptr) return rc;
  return encode_certificate(head->next->value, first_out);
}

}  // namespace

bool received_tbs(const Certificate& cert, std::vector<unsigned char>& out) { return signed_octets(cert, out); }

const Extension* find_once(Extensions list, const EncodedOid& id, bool& repeated) {
  const Extension* found = nullptr;
  repeated = false;
  for (auto* n = list; n != nullptr; n = n->next) {
    if (!oid::equal(n->value.extnID, id)) continue;
    if (found != nullptr) {
      repeated = true;
      return nullptr;
    }
    found = &n->value;
  }
  return found;
}

ExtensionRead read_extension(Extensions list, const EncodedOid& id, asn::DecodedValue& value, const Extension** ext) {
  value.reset();
  bool repeated = false;
  const Extension* found = find_once(list, id, repeated);
  if (repeated) return ExtensionRead::kUnreadable;
  if (found == nullptr) return ExtensionRead::kAbsent;
  if (!decode_extension(*found, value)) return ExtensionRead::kUnreadable;
  if (ext != nullptr) *ext = found;
  return ExtensionRead::kDecoded;
}

ExtensionRead read_extension(const Certificate& cert, const EncodedOid& id, asn::DecodedValue& value,
                             const Extension** ext) {
  return read_extension(cert.tbsCertificate.extensions, id, value, ext);
}

bool repeats_extension(Extensions list) {
  // Each identifier is keyed by its length and its first 16 octets as two
  // integers, which decide almost every comparison; the rest of a longer
  // one breaks ties. Sorted, equal identifiers stand side by side.
  struct Key {
    uint32_t length;
    uint64_t head[2];
    const unsigned char* octets;
  };
  std::size_t count = 0;
  for (auto* n = list; n != nullptr; n = n->next) ++count;
  if (count < 2) return false;
  std::vector<Key> keys;
  keys.reserve(count);
  for (auto* n = list; n != nullptr; n = n->next) {
    const EncodedOid& id = n->value.extnID;
    Key k{id.length, {0, 0}, id.value};
    for (uint32_t i = 0; i < std::min<uint32_t>(id.length, 16); ++i)
      k.head[i / 8] |= uint64_t{id.value[i]} << (56 - 8 * (i % 8));
    keys.push_back(k);
  }
  auto order = [](const Key& a, const Key& b) {
    if (a.length != b.length) return a.length < b.length;
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    return a.length > 16 && std::memcmp(a.octets + 16, b.octets + 16, a.length - 16) < 0;
  };
  std::sort(keys.begin(), keys.end(), order);
  auto same = [&](const Key& a, const Key& b) { return !order(a, b) && !order(b, a); };
  return std::adjacent_find(keys.begin(), keys.end(), same) != keys.end();
}

bool decode_certificate(std::span<const unsigned char> der, asn::DecodedValue& value) {
  if (!decode_value(der, value)) return false;
  const TBSCertificate& tbs = value.as<Certificate>()->tbsCertificate;
  if ((tbs.bit_mask & TBSCertificate_extensions_present) == 0 || !repeats_extension(tbs.extensions)) return true;
  value.reset();
  return false;
}

}  // namespace pki::cert

using pki::common::run_guarded;
namespace cert = pki::cert;
namespace oid = pki::oid;

extern "C" MORV_EXPORT uint32_t ASN_Cert_GetAsnCert(AsnContext*, const unsigned char* der, int32_t length,
                                                    Certificate** out) noexcept {
  if (der == nullptr || length < 1 || out == nullptr || der[0] != 0x30) return CERT_FAIL;
  return run_guarded(CERT_FAIL, [&] {
    pki::asn::DecodedValue v(cert::kPduCertificate);
    if (!cert::decode_certificate({der, static_cast<std::size_t>(length)}, v)) {
      e_errno = static_cast<int32_t>(CERT_ERR_DECODE);
      return CERT_ERR_DECODE;
    }
    cert::remember(v.as<Certificate>(), {der, static_cast<std::size_t>(length)});
    *out = static_cast<Certificate*>(v.release());
    return 0u;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_Cert_GetPubKey(AsnContext*, const Certificate* c, int* algorithm, _UString* key) noexcept {
  if (c == nullptr || algorithm == nullptr || key == nullptr) return CERT_ERR_ARGUMENT;
  const SubjectPublicKeyInfo& spki = c->tbsCertificate.subjectPublicKeyInfo;
  if (!oid::equal(spki.algorithm.algorithm, oid::rsaEncryption())) return CERT_ERR_ALGORITHM;
  *algorithm = ZR_ALG_RSA;
  _UString bits{static_cast<int32_t>(spki.subjectPublicKey.length / 8), spki.subjectPublicKey.value};
  return BVAPI_BIN_Copy(key, &bits);
}

extern "C" MORV_EXPORT uint32_t ASN_Cert_VerifyTime(AsnContext*, const Certificate* c, int64_t time) noexcept {
  if (c == nullptr) return CERT_ERR_ARGUMENT;
  const Validity& v = c->tbsCertificate.validity;
  // A bound with a field out of range names no date: the period holds no time.
  auto from = pki::dn::checked_seconds(v.notBefore);
  auto to = pki::dn::checked_seconds(v.notAfter);
  if (!from || !to || time < *from || time > *to) return CERT_ERR_VALIDITY;
  return 0;
}

extern "C" MORV_EXPORT uint32_t ASN_Cert_VerifySignature(AsnContext*, const Certificate* c, const _UString* issuer_der) noexcept {
  if (c == nullptr || issuer_der == nullptr) return CERT_ERR_ARGUMENT;
  return run_guarded(CERT_ERR_EXTENSION, [&] {
    int sign = ASN_ObjID2SignID(&c->signatureAlgorithm.algorithm);
    if (sign < 0) {
      std::fprintf(stderr, "ASN_Cert_VerifySignature=>ASN_ObjID2SignID fail(SignID:%d)\n", sign);
      return CERT_ERR_ALGORITHM;
    }
    std::vector<unsigned char> tbs;
    if (!cert::received_tbs(*c, tbs)) return CERT_ERR_EXTENSION;
    // The algorithm inside the signed part must be the one used (RFC 5280
    // section 4.1.1.2), or the signature could be read under another.
    uint32_t rc = oid::equal(c->tbsCertificate.signature.algorithm, c->signatureAlgorithm.algorithm)
                      ? 0u
                      : static_cast<uint32_t>(BVAPI_CSP_ERR_VERIFY);
    if (rc == 0) {
      _UString signature{static_cast<int32_t>(c->signature.length / 8), c->signature.value};
      _UString data{static_cast<int32_t>(tbs.size()), tbs.data()};
      rc = BVAPI_CSP_VerifySign(&signature, &data, issuer_der, sign);
    }
    if (rc != 0) {
      std::fprintf(stderr, "ASN_Cert_VerifySignature=>BVAPI_CSP_VerifySign fail(SignID:%d, Ret:%d)\n", sign,
                   static_cast<int>(rc));
      return CERT_ERR_SIGNATURE;
    }
    return 0u;
  });
}

extern "C" MORV_EXPORT int ASN_Cert_IsIssued(const Certificate* c, const Certificate* candidate) noexcept {
  return run_guarded(0, [&] { return cert::is_issued(c, candidate); });
}

extern "C" MORV_EXPORT int ASN_Cert_IsSelfSigned(const Certificate* c) noexcept {
  return run_guarded(0, [&] {
    if (c == nullptr) return 0;
    if (!pki::dn::names_equal(&c->tbsCertificate.subject, &c->tbsCertificate.issuer)) return 0;
    return cert::is_issued(c, c);
  });
}

extern "C" MORV_EXPORT int ASN_Cert_CheckBasicConstraints(uint32_t* path_length, const Certificate* c) noexcept {
  if (path_length == nullptr) return -1;
  return run_guarded(-1, [&] {
    pki::asn::DecodedValue value(cert::kPduBasicConstraints);
    value.reset(cert::get_decoded(c, oid::ce_basicConstraints(), cert::kPduBasicConstraints, nullptr));
    const auto* bc = value.as<BasicConstraints>();
    if (bc == nullptr || (bc->bit_mask & BasicConstraints_cA_present) == 0 || bc->cA == 0) return -1;
    if ((bc->bit_mask & BasicConstraints_pathLenConstraint_present) != 0 && bc->pathLenConstraint < *path_length)
      *path_length = bc->pathLenConstraint;
    return 0;
  });
}

extern "C" MORV_EXPORT int ASN_Cert_CheckPolicyConstraints(uint32_t* explicit_policy, uint32_t* mapping,
                                                           const Certificate* c) noexcept {
  if (explicit_policy == nullptr || mapping == nullptr) return -1;
  return run_guarded(-1, [&] {
    pki::asn::DecodedValue value(cert::kPduPolicyConstraints);
    value.reset(cert::get_decoded(c, oid::ce_policyConstraints(), cert::kPduPolicyConstraints, nullptr));
    const auto* pc = value.as<PolicyConstraints>();
    if (pc == nullptr) return -1;
    if ((pc->bit_mask & PolicyConstraints_requireExplicitPolicy_present) != 0 &&
        pc->requireExplicitPolicy < *explicit_policy)
      *explicit_policy = pc->requireExplicitPolicy;
    if ((pc->bit_mask & PolicyConstraints_inhibitPolicyMapping_present) != 0 && pc->inhibitPolicyMapping < *mapping)
      *mapping = pc->inhibitPolicyMapping;
    return 0;
  });
}

extern "C" MORV_EXPORT int ASN_Cert_CheckNameConstraints(int kind, const char* text, const Certificate* c) noexcept {
  return run_guarded(-1, [&] { return cert::check_name_constraints(kind, text, c); });
}

extern "C" MORV_EXPORT int ASN_Cert_GetCountCritical(const Certificate* c) noexcept {
  if (c == nullptr) return 0;
  int count = 0;
  for (auto* n = c->tbsCertificate.extensions; n != nullptr; n = n->next) count += cert::is_critical(n->value) ? 1 : 0;
  return count;
}

extern "C" MORV_EXPORT const Extension* ASN_Cert_GetExtensions(const Certificate* c, const EncodedOid* id) noexcept {
  if (c == nullptr || id == nullptr) return nullptr;
  // Of an extension given twice neither copy is handed out.
  bool repeated = false;
  return cert::find_once(c->tbsCertificate.extensions, *id, repeated);
}

#define MORV_CERT_GETTER(name, type, oid_fn, pdu)                                                   \
  extern "C" MORV_EXPORT type* name(const Certificate* c) noexcept {                                       \
    return run_guarded<type*>(nullptr, [&] { return static_cast<type*>(cert::get_decoded(c, oid::oid_fn(), pdu, nullptr)); }); \
  }
#define MORV_CERT_GETTER_CRITICAL(name, type, oid_fn, pdu)                                          \
  extern "C" MORV_EXPORT type* name(const Certificate* c, int* critical) noexcept {                        \
    return run_guarded<type*>(nullptr, [&] { return static_cast<type*>(cert::get_decoded(c, oid::oid_fn(), pdu, critical)); }); \
  }

MORV_CERT_GETTER(ASN_Cert_GetAuthorityKeyID, AuthorityKeyIdentifier, ce_authorityKeyIdentifier, cert::kPduAuthorityKeyIdentifier)
MORV_CERT_GETTER(ASN_Cert_GetSubjectKeyID, SubjectKeyIdentifier, ce_subjectKeyIdentifier, cert::kPduSubjectKeyIdentifier)
MORV_CERT_GETTER(ASN_Cert_GetSubjectAltName, SubjectAltName, ce_subjectAltName, cert::kPduSubjectAltName)
MORV_CERT_GETTER(ASN_Cert_GetCRLDistPoints, CRLDistPointsSyntax, ce_cRLDistributionPoints, cert::kPduCRLDistPoints)
MORV_CERT_GETTER(ASN_Cert_GetPolicyMappings, PolicyMappings, ce_policyMappings, cert::kPduPolicyMappings)
MORV_CERT_GETTER_CRITICAL(ASN_Cert_GetCertificatePolicies, CertificatePolicies, ce_certificatePolicies,
                          cert::kPduCertificatePolicies)
MORV_CERT_GETTER_CRITICAL(ASN_Cert_GetNameConstraints, NameConstraints, ce_nameConstraints, cert::kPduNameConstraints)
MORV_CERT_GETTER_CRITICAL(ASN_Cert_GetPolicyConstraints, PolicyConstraints, ce_policyConstraints,
                          cert::kPduPolicyConstraints)
MORV_CERT_GETTER_CRITICAL(ASN_Cert_GetBasicConstraints, BasicConstraints, ce_basicConstraints, cert::kPduBasicConstraints)
MORV_CERT_GETTER_CRITICAL(ASN_Cert_GetKeyUsage, KeyUsage, ce_keyUsage, cert::kPduKeyUsage)
MORV_CERT_GETTER_CRITICAL(ASN_Cert_GetExtKeyUsageSyntax, ExtKeyUsageSyntax, ce_extKeyUsage, cert::kPduExtKeyUsage)

#undef MORV_CERT_GETTER
#undef MORV_CERT_GETTER_CRITICAL

extern "C" MORV_EXPORT int ASN_Cert_GetAIAInfo(char* ocsp, char* ca_issuers, const Certificate* c) noexcept {
  if (ocsp == nullptr || ca_issuers == nullptr) return -1;
  return run_guarded(-1, [&] {
    pki::asn::DecodedValue value(cert::kPduAuthorityInfoAccess);
    value.reset(cert::get_decoded(c, oid::pe_authorityInfoAccess(), cert::kPduAuthorityInfoAccess, nullptr));
    const auto* aia = value.as<AuthorityInfoAccessSyntax>();
    if (aia == nullptr) return -1;
    for (auto* n = *aia; n != nullptr; n = n->next) {
      const AccessDescription& d = n->value;
      if (d.accessMethod.length == 0 || d.accessLocation.choice != GeneralName_uniformResourceIdentifier_chosen ||
          d.accessLocation.u.uniformResourceIdentifier == nullptr)
        continue;
      const char* uri = d.accessLocation.u.uniformResourceIdentifier;
      std::size_t len = strnlen(uri, BVAPI_CERT_URI_AREA);
      if (len >= BVAPI_CERT_URI_AREA) continue;
      char* target = oid::equal(d.accessMethod, oid::ad_ocsp())       ? ocsp
                     : oid::equal(d.accessMethod, oid::ad_caIssuers()) ? ca_issuers
                                                                       : nullptr;
      if (target != nullptr) std::memcpy(target, uri, len + 1);
    }
    return 0;
  });
}

extern "C" MORV_EXPORT int ASN_Cert_GetSKID(const Certificate* c, _UString* out) noexcept {
  if (c == nullptr || out == nullptr) return -1;
  return run_guarded(-1, [&] {
    pki::asn::DecodedValue value(cert::kPduSubjectKeyIdentifier);
    value.reset(cert::get_decoded(c, oid::ce_subjectKeyIdentifier(), cert::kPduSubjectKeyIdentifier, nullptr));
    const auto* ski = value.as<SubjectKeyIdentifier>();
    if (ski == nullptr) return -1;
    return static_cast<int>(BVAPI_BIN_Set(out, ski->value, static_cast<int32_t>(ski->length)));
  });
}

extern "C" MORV_EXPORT int ASN_Cert_EncodeCaPubs(_UString* out, const _UString* first, const _UString* second) noexcept {
  return run_guarded(-1, [&] { return cert::encode_ca_pubs(out, first, second); });
}

extern "C" MORV_EXPORT int ASN_Cert_DecodeCaPubs(_UString* first_out, _UString* second_out, const _UString* in) noexcept {
  return run_guarded(-1, [&] { return cert::decode_ca_pubs(first_out, second_out, in); });
}

extern "C" MORV_EXPORT int ASN_Cert_FreeCertCache(Certificate** certs, int count) noexcept {
  if (certs == nullptr) return 0;
  for (int i = 0; i < count && certs[i] != nullptr; ++i) {
    ASN_freePDU(cert::kPduCertificate, certs[i]);
    certs[i] = nullptr;
  }
  return 0;
}
