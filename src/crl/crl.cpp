// Revocation lists: texts of a list, and the checks a revocation check makes
// of a decoded list (current, signed by its issuer, naming a certificate).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "asn/context.h"
#include "asn1/errors.h"
#include "asn1/types/messages.h"
#include "bvapi/csp.h"
#include "bvapi/dn.h"
#include "cert/internal.h"
#include "common/der.h"
#include "common/guard.h"
#include "crl/sites.h"
#include "dn/internal.h"
#include "dn/oids.h"
#include "internal.h"
#include "zrcrypt/text.h"

namespace pki::crl {

namespace {

constexpr int kPduAki = 2;
constexpr int kPduSki = 3;
constexpr int kPduIdp = 19;
constexpr int kPduCrlNumber = 20;
constexpr int kPduReason = 21;
constexpr int kPduCrl = 79;
constexpr int kPduTbs = 80;

// Identifiers the unit compares against (the schema's named values).
struct Oid {
  const EncodedOid& value;
  bool is(const EncodedOid& o) const {
    return o.length == value.length && (o.length == 0 || std::memcmp(o.value, value.value, o.length) == 0);
  }
};
const Oid kAki{id_ce_authorityKeyIdentifier};
const Oid kSki{id_ce_subjectKeyIdentifier};
const Oid kCrlNumber{id_ce_cRLNumber};
const Oid kIdp{id_ce_issuingDistributionPoint};
const Oid kDelta{id_ce_deltaCRLIndicator};
const Oid kReason{id_ce_cRLReasons};
const Oid kMd2Rsa{md2WithRSAEncryption};
const Oid kMd5Rsa{md5WithRSAEncryption};
const Oid kSha1Rsa{sha1WithRSAEncryption};
const Oid kKcdsaHas160{kcdsaWithHAS160};
const Oid kSha256Rsa{PKIX1_PSS_OAEP_Algorithms_sha256WithRSAEncryption};

const char* signature_name(const EncodedOid& o) {
  if (kMd2Rsa.is(o)) return "md2WithRSAEncryption";
  if (kMd5Rsa.is(o)) return "md5WithRSAEncryption";
  if (kSha1Rsa.is(o)) return "sha1WithRSAEncryption";
  if (kKcdsaHas160.is(o)) return "kcdsaWithHAS160";
  if (kSha256Rsa.is(o)) return "sha256WithRSAEncryption";
  return "Unknown Sign Algorithm";
}

const char* reason_name(uint32_t code) {
  switch (code) {
    case 1: return "keyCompromise";
    case 2: return "cACompromise";
    case 3: return "affiliationChanged";
    case 4: return "superseded";
    case 5: return "cessationOfOperation";
    case 8: return "removeFromCRL";
    default: return "unspecified";
  }
}

bool oid_equal(const EncodedOid& a, const EncodedOid& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.value, b.value, a.length) == 0);
}

std::string hex(const unsigned char* p, size_t n) {
  std::string s(n * 2, '\0');
  crypto::text::hex_write(p, n, s.data(), crypto::text::kHexLower);
  return s;
}

const TimeValue& value_of(const Time& t) { return t.choice == Time_utcTime_chosen ? t.u.utcTime : t.u.generalTime; }

// Decodes an extension's value as `pdu`, whole (cert::decode_extension);
// null when it does not.
void* decode_value(const Extension& ext, int pdu) {
  asn::DecodedValue value(pdu);
  return cert::decode_extension(ext, value) ? value.release() : nullptr;
}

Extensions list_extensions(const CertificateList& crl) {
  return (crl.tbsCertList.bit_mask & TBSCertList_crlExtensions_present) != 0 ? crl.tbsCertList.crlExtensions : nullptr;
}

Extensions entry_extensions(const RevokedCertificate& entry) {
  return (entry.bit_mask & RevokedCertificate_crlEntryExtensions_present) != 0 ? entry.crlEntryExtensions : nullptr;
}

// The list's extension `id` decoded as `pdu` when it carries it once and it
// reads whole; null otherwise (never one of two copies).
void* read_decoded(const CertificateList* crl, const Oid& id, int pdu) {
  if (crl == nullptr) return nullptr;
  asn::DecodedValue value(pdu);
  return cert::read_extension(list_extensions(*crl), id.value, value) == cert::ExtensionRead::kDecoded
             ? value.release()
             : nullptr;
}

// The to-be-signed element inside a list's encoding.
std::optional<std::span<const unsigned char>> tbs_octets(std::span<const unsigned char> der) {
  auto outer = common::read_der(der);
  if (!outer || outer->tag != 0x30) return std::nullopt;
  auto inner = common::read_der(outer->content);
  if (!inner || inner->tag != 0x30) return std::nullopt;
  return outer->content.first(inner->size);
}

bool encode_tbs(const CertificateList& crl, std::vector<unsigned char>& out) {
  pki::asn::Encoding enc;
  if (ASN_Encode(kPduTbs, const_cast<TBSCertList*>(&crl.tbsCertList), enc.get()) != 0 || enc.size() <= 0)
    return false;
  out.assign(enc.data(), enc.data() + enc.size());
  return true;
}

// Lists decoded by ASN_Crl_GetAsnCrl with their to-be-signed octets as
// received and the DER they encoded to then: a value that still encodes so
// is the one received. A few are kept, newest last.
struct Received {
  const CertificateList* value;
  std::vector<unsigned char> original;
  std::vector<unsigned char> encoded;
};
constexpr size_t kKept = 32;
std::vector<Received>& received() {
  static std::vector<Received> list;
  return list;
}

void remember(const CertificateList* value, std::span<const unsigned char> der) {
  auto tbs = tbs_octets(der);
  std::vector<unsigned char> encoded;
  if (!tbs || !encode_tbs(*value, encoded)) return;
  auto& r = received();
  std::erase_if(r, [&](const Received& e) { return e.value == value; });
  if (r.size() >= kKept) r.erase(r.begin());
  r.push_back(Received{value, std::vector<unsigned char>(tbs->begin(), tbs->end()), std::move(encoded)});
}

bool same_serial(const Asn1HugeInt16& a, const Asn1HugeInt16& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.value, b.value, a.length) == 0);
}

const RevokedCertificate* find_entry(const CertificateList* crl, const Certificate* cert) {
  if (crl == nullptr || cert == nullptr) return nullptr;
  if ((crl->tbsCertList.bit_mask & TBSCertList_revokedCertificates_present) == 0) return nullptr;
  for (auto* n = crl->tbsCertList.revokedCertificates; n != nullptr; n = n->next)
    if (same_serial(n->value.userCertificate, cert->tbsCertificate.serialNumber)) return &n->value;
  return nullptr;
}

// Whether the list, or one of its entries, repeats an extension (RFC 5280
// 5.2 and 5.3 allow one instance of each): such a list is never read.
bool repeats_extension(const CertificateList& crl) {
  const TBSCertList& tbs = crl.tbsCertList;
  if ((tbs.bit_mask & TBSCertList_crlExtensions_present) != 0 && pki::cert::repeats_extension(tbs.crlExtensions))
    return true;
  if ((tbs.bit_mask & TBSCertList_revokedCertificates_present) == 0) return false;
  for (auto* n = tbs.revokedCertificates; n != nullptr; n = n->next)
    if ((n->value.bit_mask & RevokedCertificate_crlEntryExtensions_present) != 0 &&
        pki::cert::repeats_extension(n->value.crlEntryExtensions))
      return true;
  return false;
}

// Decodes a list (PDU 79); 0 or 21003 (also for a list that repeats an
// extension), with the text of the failure in *message.
uint32_t decode_list(const unsigned char* der, int32_t length, CertificateList** out, const char** message) {
  EncodedBuffer in{length, const_cast<unsigned char*>(der)};
  int pdu = kPduCrl;
  void* value = nullptr;
  if (asn1Decode(_world, &pdu, &in, &value) != 0 || value == nullptr) {
    *message = pki::asn::runtime_message();
    return CRL_ERR_DECODE;
  }
  if (repeats_extension(*static_cast<CertificateList*>(value))) {
    ASN_freePDU(kPduCrl, value);
    *message = "extension repeated";
    return CRL_ERR_DECODE;
  }
  *out = static_cast<CertificateList*>(value);
  return 0;
}

// ---- The scope of a list ---------------------------------------------------

// The key of a general name: two names match (RFC 5280 6.3.3 (b)(2)(i))
// exactly when their keys are equal. Directory names compare as ASN_dnCMP
// compares them; texts, addresses, identifiers and other names octet for
// octet. X.400 addresses and EDI party names have no key and match no name.
bool general_name_key(const GeneralName& g, std::string& out) {
  out.assign(1, static_cast<char>(g.choice));
  auto octets = [&](const void* p, size_t n) {
    if (n > 0) out.append(static_cast<const char*>(p), n);
    return true;
  };
  auto text = [&](const char* t) { return t != nullptr && octets(t, std::strlen(t)); };
  switch (g.choice) {
    case GeneralName_rfc822Name_chosen: return text(g.u.rfc822Name);
    case GeneralName_dNSName_chosen: return text(g.u.dNSName);
    case GeneralName_uniformResourceIdentifier_chosen: return text(g.u.uniformResourceIdentifier);
    case GeneralName_iPAddress_chosen: return octets(g.u.iPAddress.value, g.u.iPAddress.length);
    case GeneralName_registeredID_chosen: return octets(g.u.registeredID.value, g.u.registeredID.length);
    case GeneralName_otherName_chosen: {
      const AnotherName& o = g.u.otherName;
      octets(&o.type_id.length, sizeof o.type_id.length);
      octets(o.type_id.value, o.type_id.length);
      return octets(o.value.value, static_cast<size_t>(o.value.length));
    }
    case GeneralName_directoryName_chosen: return dn::append_name_key(&g.u.directoryName, out);
    default: return false;
  }
}

// The reasons of ReasonFlags a distribution point may be limited to:
// keyCompromise (bit 1) through aACompromise (bit 8). Bit 0 is unused.
constexpr uint32_t kFirstReason = 1;
constexpr uint32_t kLastReason = 8;

// Whether the lists found at the point speak for every reason (RFC 5280
// 6.3.3 (d)): it has no reasons field, or one naming all eight. The field is
// read bit by bit, so bit 0 set or not, and trailing zero bits left out (DER)
// or written, all read alike.
bool speaks_for_all_reasons(const DistributionPoint& dp) {
  if ((dp.bit_mask & DistributionPoint_reasons_present) == 0) return true;
  const Asn1Bits& r = dp.reasons;
  if (r.value == nullptr || r.length <= kLastReason) return false;
  for (uint32_t bit = kFirstReason; bit <= kLastReason; ++bit)
    if ((r.value[bit / 8] & (0x80u >> (bit % 8))) == 0) return false;
  return true;
}

// Which of the certificate's distribution points a list speaks for, by the
// name of its issuing distribution point (null when it names none) and its
// issuer (RFC 5280 6.3.3 (b)(2)(i)). A point that names a CRL issuer applies
// only when that issuer is the list's; without a name of its own it matches a
// named list by those issuer names. A list that names no point matches every
// point that applies. A name relative to the list's issuer stands for that
// issuer with the RDN appended, on either side (the issuer is the
// certificate's). The list's names are sorted keys, with the RDN records of
// those that are the issuer and one RDN more beside them, so each of the
// certificate's names costs one look-up.
class PointMatcher {
 public:
  PointMatcher(const DistributionPointName* point, const Name& issuer) : m_named(point != nullptr) {
    m_issuer_key.assign(1, static_cast<char>(GeneralName_directoryName_chosen));
    m_issuer_keyed = dn::append_name_key(&issuer, m_issuer_key);
    if (point == nullptr) return;
    if (point->choice == DistributionPointName_fullName_chosen) {
      for (auto* g = point->u.fullName; g != nullptr; g = g->next) {
        std::string key;
        if (general_name_key(g->value, key)) m_names.push_back(std::move(key));
      }
    } else if (point->choice == DistributionPointName_nameRelativeToCRLIssuer_chosen && m_issuer_keyed) {
      std::string key = m_issuer_key;
      if (dn::append_rdn_key(point->u.nameRelativeToCRLIssuer, key)) m_names.push_back(std::move(key));
    }
    if (m_issuer_keyed)
      for (const auto& k : m_names)
        if (k.size() > m_issuer_key.size() && k.starts_with(m_issuer_key))
          m_below.push_back(k.substr(m_issuer_key.size()));
    std::sort(m_names.begin(), m_names.end());
    std::sort(m_below.begin(), m_below.end());
  }

  bool matches(const DistributionPoint& dp) const {
    bool names_crl_issuer = (dp.bit_mask & DistributionPoint_cRLIssuer_present) != 0;
    if (names_crl_issuer && !names_issuer(dp.cRLIssuer)) return false;
    if (!m_named) return true;
    if ((dp.bit_mask & DistributionPoint_distributionPoint_present) == 0)
      return names_crl_issuer && any_listed(dp.cRLIssuer);
    if (dp.distributionPoint.choice == DistributionPointName_fullName_chosen)
      return any_listed(dp.distributionPoint.u.fullName);
    if (dp.distributionPoint.choice == DistributionPointName_nameRelativeToCRLIssuer_chosen) {
      std::string key;
      return dn::append_rdn_key(dp.distributionPoint.u.nameRelativeToCRLIssuer, key) && listed(m_below, key);
    }
    return false;
  }

 private:
  static bool listed(const std::vector<std::string>& keys, const std::string& key) {
    return std::binary_search(keys.begin(), keys.end(), key);
  }
  bool any_listed(const GeneralNames_node* names) const {
    std::string key;
    for (auto* g = names; g != nullptr; g = g->next)
      if (general_name_key(g->value, key) && listed(m_names, key)) return true;
    return false;
  }
  // By keys, so a long issuer is read once, not once for each point.
  bool names_issuer(const GeneralNames_node* names) const {
    if (!m_issuer_keyed) return false;
    std::string key;
    for (auto* g = names; g != nullptr; g = g->next)
      if (g->value.choice == GeneralName_directoryName_chosen && general_name_key(g->value, key) &&
          key == m_issuer_key)
        return true;
    return false;
  }

  bool m_named;
  bool m_issuer_keyed = false;
  std::string m_issuer_key;
  std::vector<std::string> m_names;
  std::vector<std::string> m_below;
};

// Whether a reasons field is a primitive DER BIT STRING ([1] IMPLICIT):
// an unused-bit count of 0 to 7, 0 when no octet follows, the unused bits
// clear (X.690 8.6.2, 11.2.1). Trailing zero bits may be written out; they
// read as absent reasons.
bool der_reasons(const common::DerElement& e) {
  if (e.tag != 0x81 || e.content.empty()) return false;
  unsigned unused = e.content[0];
  if (unused > 7 || (e.content.size() == 1 && unused != 0)) return false;
  return (e.content.back() & ((1u << unused) - 1)) == 0;
}

// Whether the contents of GeneralNames hold names in the forms RFC 5280
// writes: the text, address and identifier alternatives primitive (a
// constructed string would be read here as its joined segments).
bool names_in_form(std::span<const unsigned char> names) {
  while (!names.empty()) {
    auto g = common::read_der(names);
    if (!g) return false;
    switch (g->tag) {
      case 0xA0: case 0xA3: case 0xA4: case 0xA5:  // otherName, x400Address, directoryName, ediPartyName
      case 0x81: case 0x82: case 0x86: case 0x87: case 0x88:  // texts, iPAddress, registeredID
        break;
      default:
        return false;
    }
    names = names.subspan(g->size);
  }
  return true;
}

// Whether the extension's octets are the points as RFC 5280 writes them,
// read in one pass: a SEQUENCE of DistributionPoints in definite lengths,
// each field once and in order, reasons a primitive DER BIT STRING, names in
// form. The runtime also takes BER forms that would be read here other than
// as written (a constructed BIT STRING, constructed strings).
bool points_in_form(const Extension& ext) {
  std::span<const unsigned char> octets(ext.extnValue.value, ext.extnValue.length);
  auto all = common::read_der(octets);
  if (!all || all->tag != 0x30 || all->size != octets.size()) return false;
  for (auto points = all->content; !points.empty();) {
    auto dp = common::read_der(points);
    if (!dp || dp->tag != 0x30) return false;
    points = points.subspan(dp->size);
    unsigned last = 0;  // the context number of the field before, plus one
    for (auto fields = dp->content; !fields.empty();) {
      auto f = common::read_der(fields);
      if (!f) return false;
      fields = fields.subspan(f->size);
      unsigned number = f->tag & 0x1Fu;
      if ((f->tag & 0xC0) != 0x80 || number > 2 || number + 1 <= last) return false;
      last = number + 1;
      if (number == 0) {  // DistributionPointName: fullName [0] or nameRelativeToCRLIssuer [1]
        auto name = common::read_der(f->content);
        if (f->tag != 0xA0 || !name || name->size != f->content.size()) return false;
        if (name->tag == 0xA0) {
          if (!names_in_form(name->content)) return false;
        } else if (name->tag != 0xA1) {
          return false;
        }
      } else if (number == 1) {
        if (!der_reasons(*f)) return false;
      } else if (f->tag != 0xA2 || !names_in_form(f->content)) {
        return false;
      }
    }
  }
  return true;
}

// The certificate's distribution points, when it carries them: the decoded
// extension, when it appears once, decodes, is written in form and each of
// its points has a name or a CRL issuer (RFC 5280 4.2.1.13); otherwise
// unreadable.
cert::ExtensionRead read_points(const Certificate& cert, asn::DecodedValue& points) {
  const Extension* ext = nullptr;
  auto read = cert::read_extension(cert, oid::ce_cRLDistributionPoints(), points, &ext);
  if (read != cert::ExtensionRead::kDecoded) return read;
  if (!points_in_form(*ext)) return cert::ExtensionRead::kUnreadable;
  for (auto* n = *points.as<CRLDistPointsSyntax>(); n != nullptr; n = n->next)
    if ((n->value.bit_mask & (DistributionPoint_distributionPoint_present | DistributionPoint_cRLIssuer_present)) == 0)
      return cert::ExtensionRead::kUnreadable;
  return read;
}

// What a list says of the certificate by the points it matches: for all
// reasons when one of them speaks for all; for some when all of them are
// limited; nothing when a named list matches none, or when the points do not
// read whole. A list that names no point and finds none that applies says
// what it says of any certificate, unless one of the points is limited: the
// list of a limited point may be this issuer's under a name written another
// way, and this list would then speak only for that point's reasons.
Scope points_scope(const DistributionPointName* point, const Name& issuer, const Certificate& cert) {
  asn::DecodedValue points(cert::kPduCRLDistPoints);
  auto read = read_points(cert, points);
  if (read == cert::ExtensionRead::kUnreadable) return Scope::kOutside;
  PointMatcher matcher(point, issuer);
  bool matched = false;
  bool limited = false;
  if (read == cert::ExtensionRead::kDecoded)
    for (auto* n = *points.as<CRLDistPointsSyntax>(); n != nullptr; n = n->next) {
      bool all = speaks_for_all_reasons(n->value);
      limited = limited || !all;
      if (!matcher.matches(n->value)) continue;
      if (all) return Scope::kAllReasons;
      matched = true;
    }
  if (matched) return Scope::kSomeReasons;
  return point == nullptr && !limited ? Scope::kAllReasons : Scope::kOutside;
}

}  // namespace

void put_field(char* field, size_t size, const std::string& text, int mode) {
  if (field == nullptr || size == 0) return;
  size_t take = 0;
  if (mode == 1) {
    // EUC-KR: a byte from 0x80 up starts a two-byte character.
    while (take < text.size()) {
      size_t step = static_cast<unsigned char>(text[take]) >= 0x80 ? 2 : 1;
      if (take + step > size - 1 || take + step > text.size()) break;
      take += step;
    }
  } else {
    take = std::min(text.size(), size - 1);
    // Back off over UTF-8 continuation bytes so no character is split.
    if (take < text.size())
      while (take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
  }
  std::memcpy(field, text.data(), take);
  field[take] = '\0';
}

bool signed_octets(const CertificateList& crl, std::vector<unsigned char>& out) {
  std::vector<unsigned char> now;
  if (!encode_tbs(crl, now)) return false;
  for (const auto& e : received()) {
    if (e.value == &crl && e.encoded == now) {
      out = e.original;
      return true;
    }
  }
  out = std::move(now);
  return true;
}

bool has_unprocessed_critical(const CertificateList& crl) {
  const TBSCertList& tbs = crl.tbsCertList;
  // The extensions the toolkit processes, with their types. A critical one
  // whose value does not read whole as its type cannot be processed either
  // (RFC 5280 5.2): the list then gives no verdict, as for an unknown one.
  struct Known {
    const Oid& id;
    int pdu;
  };
  static const Known kListKnown[] = {{kAki, kPduAki}, {kCrlNumber, kPduCrlNumber}, {kIdp, kPduIdp}};
  static const Known kEntryKnown[] = {{kReason, kPduReason}};
  asn::ScopedWorld world;
  if (world.code() != 0) return true;
  auto unprocessed = [](const Extension& e, std::span<const Known> known) {
    if ((e.bit_mask & Extension_critical_present) == 0 || !e.critical) return false;
    for (const Known& k : known) {
      if (!k.id.is(e.extnID)) continue;
      asn::DecodedValue value(k.pdu);
      return !cert::decode_extension(e, value);
    }
    return true;
  };
  for (auto* n = list_extensions(crl); n != nullptr; n = n->next)
    if (unprocessed(n->value, kListKnown)) return true;
  if (tbs.bit_mask & TBSCertList_revokedCertificates_present)
    for (auto* r = tbs.revokedCertificates; r != nullptr; r = r->next)
      for (auto* n = entry_extensions(r->value); n != nullptr; n = n->next)
        if (unprocessed(n->value, kEntryKnown)) return true;
  return false;
}

Scope in_scope(const CertificateList& crl, const Certificate& cert) {
  const TBSCertList& tbs = crl.tbsCertList;
  for (auto* n = list_extensions(crl); n != nullptr; n = n->next)
    if (kDelta.is(n->value.extnID)) return Scope::kOutside;  // a delta list is no complete list (RFC 5280 5.2.4)
  asn::ScopedWorld world;
  if (world.code() != 0) return Scope::kOutside;
  // Two points state no one scope, and one that does not read whole states
  // none. The schema's point ends at indirectCRL: one that carries
  // onlyContainsAttributeCerts does not decode, and so covers nothing.
  asn::DecodedValue value(kPduIdp);
  switch (cert::read_extension(list_extensions(crl), kIdp.value, value)) {
    case cert::ExtensionRead::kAbsent:
      return points_scope(nullptr, tbs.issuer, cert);
    case cert::ExtensionRead::kUnreadable:
      return Scope::kOutside;
    case cert::ExtensionRead::kDecoded:
      break;
  }
  const auto* idp = value.as<IssuingDistributionPoint>();
  if (idp->bit_mask & IssuingDistributionPoint_onlySomeReasons_present) return Scope::kOutside;
  if ((idp->bit_mask & IssuingDistributionPoint_indirectCRL_present) && idp->indirectCRL) return Scope::kOutside;
  // A CA is known by its basicConstraints; one that does not read whole
  // tells neither kind.
  asn::DecodedValue constraints(cert::kPduBasicConstraints);
  auto read = cert::read_extension(cert, oid::ce_basicConstraints(), constraints);
  if (read == cert::ExtensionRead::kUnreadable) return Scope::kOutside;
  const auto* bc = constraints.as<BasicConstraints>();
  bool ca = bc != nullptr && (bc->bit_mask & BasicConstraints_cA_present) != 0 && bc->cA != 0;
  if ((idp->bit_mask & IssuingDistributionPoint_onlyContainsUserCerts_present) && idp->onlyContainsUserCerts && ca)
    return Scope::kOutside;
  if ((idp->bit_mask & IssuingDistributionPoint_onlyContainsCACerts_present) && idp->onlyContainsCACerts && !ca)
    return Scope::kOutside;
  bool named = (idp->bit_mask & IssuingDistributionPoint_distributionPoint_present) != 0;
  return points_scope(named ? &idp->distributionPoint : nullptr, tbs.issuer, cert);
}

}  // namespace pki::crl

using namespace pki::crl;
using pki::common::run_guarded;

extern "C" {

MORV_EXPORT uint32_t ASN_CheckCrlNumber(const Extension* ext, char* text) noexcept {
  return run_guarded(CRL_ERR_DECODE, [&]() -> uint32_t {
    if (ext == nullptr || text == nullptr) return CRL_ERR_DECODE;
    pki::asn::ScopedWorld world;
    auto* number = static_cast<BaseCRLNumber*>(decode_value(*ext, kPduCrlNumber));
    if (number == nullptr) return CRL_ERR_DECODE;
    std::string s = std::to_string(*number);
    ASN_freePDU(kPduCrlNumber, number);
    put_field(text, sizeof(CrlTextInfo::crlNumber), s, 0);
    return 0;
  });
}

MORV_EXPORT uint32_t ASN_CheckIssuingDistributionPoint(const Extension* ext, char* text) noexcept {
  return run_guarded(CRL_ERR_DECODE, [&]() -> uint32_t {
    if (ext == nullptr || text == nullptr) return CRL_ERR_DECODE;
    pki::asn::ScopedWorld world;
    auto* idp = static_cast<IssuingDistributionPoint*>(decode_value(*ext, kPduIdp));
    if (idp == nullptr) return CRL_ERR_DECODE;
    if ((idp->bit_mask & IssuingDistributionPoint_distributionPoint_present) &&
        idp->distributionPoint.choice == DistributionPointName_fullName_chosen) {
      auto* first = idp->distributionPoint.u.fullName;
      if (first != nullptr && first->value.choice == GeneralName_uniformResourceIdentifier_chosen &&
          first->value.u.uniformResourceIdentifier != nullptr)
        put_field(text, sizeof(CrlTextInfo::issuingDistributionPoint), first->value.u.uniformResourceIdentifier, 0);
    }
    ASN_freePDU(kPduIdp, idp);
    return 0;
  });
}

MORV_EXPORT uint32_t ASN_CrlExtractExtension(const CertificateList* crl, CrlTextInfo* info, int /*mode*/) noexcept {
  return run_guarded(0u, [&]() -> uint32_t {
    if (crl == nullptr || info == nullptr) return 0;
    if ((crl->tbsCertList.bit_mask & TBSCertList_crlExtensions_present) == 0) return 0;
    for (auto* n = crl->tbsCertList.crlExtensions; n != nullptr; n = n->next) {
      const Extension& e = n->value;
      if (kAki.is(e.extnID)) {
        char area[100] = {0};
        if (ASN_CheckAuthorityKeyId(&e, area) == 0) put_field(info->authorityKeyId, sizeof info->authorityKeyId, area, 0);
      } else if (kCrlNumber.is(e.extnID)) {
        ASN_CheckCrlNumber(&e, info->crlNumber);
      } else if (kIdp.is(e.extnID)) {
        ASN_CheckIssuingDistributionPoint(&e, info->issuingDistributionPoint);
      }
    }
    return 0;
  });
}

MORV_EXPORT uint32_t ASN_Crl_GetCrlInfo(AsnContext* context, const unsigned char* der, int32_t length,
                                        CrlTextInfo* info, int mode) noexcept {
  return run_guarded(CRL_ERR_DECODE, [&]() -> uint32_t {
    if (der == nullptr || der[0] != 0x30) {
      pki::asn::write_error(context, site::kInfoBytes);
      return CRL_ERR_ARGUMENT;
    }
    if (length < 1) {
      pki::asn::write_error(context, site::kInfoLength);
      return CRL_ERR_ARGUMENT;
    }
    if (info == nullptr) {
      pki::asn::write_error(context, site::kInfoOut);
      return CRL_ERR_ARGUMENT;
    }
    pki::asn::ScopedWorld world;
    pki::asn::DecodedValue value(kPduCrl);
    CertificateList* crl = nullptr;
    const char* message = "";
    if (world.code() != 0 || decode_list(der, length, &crl, &message) != 0) {
      return pki::asn::fail(context, site::kInfoDecode.with_message(message));
    }
    *value.out() = crl;
    const TBSCertList& tbs = crl->tbsCertList;
    CrlTextInfo work{};
    int32_t version = (tbs.bit_mask & TBSCertList_version_present) ? tbs.version : 0;
    put_field(work.version, sizeof work.version, "Version " + std::to_string(static_cast<int64_t>(version) + 1), 0);
    put_field(work.signatureAlgorithm, sizeof work.signatureAlgorithm, signature_name(tbs.signature.algorithm), 0);
    char* issuer = nullptr;
    if (ASN_ExtractRdn(&tbs.issuer, &issuer, mode) != 0 || issuer == nullptr) {
      return pki::asn::fail(context, site::kInfoIssuer);
    }
    std::string issuer_text(issuer);
    BV_free(issuer);
    put_field(work.issuer, sizeof work.issuer, issuer_text, mode);
    char* from = nullptr;
    char* to = nullptr;
    bool has_next = (tbs.bit_mask & TBSCertList_nextUpdate_present) != 0;
    const TimeValue& this_update = value_of(tbs.thisUpdate);
    const TimeValue& next_update = has_next ? value_of(tbs.nextUpdate) : this_update;
    if (ASN_utc2str(&this_update, &next_update, &from, &to) == 0) {
      if (from != nullptr) put_field(work.thisUpdate, sizeof work.thisUpdate, from, 0);
      if (has_next && to != nullptr) put_field(work.nextUpdate, sizeof work.nextUpdate, to, 0);
    }
    put_field(work.signature, sizeof work.signature, hex(crl->signature.value, crl->signature.length / 8), 0);
    ASN_CrlExtractExtension(crl, &work, mode);
    *info = work;
    return 0;
  });
}

MORV_EXPORT uint32_t ASN_Crl_GetAsnCrl(AsnContext* context, const unsigned char* der, int32_t length,
                                       CertificateList** out) noexcept {
  return run_guarded(CRL_ERR_DECODE, [&]() -> uint32_t {
    if (der == nullptr || der[0] != 0x30) {
      pki::asn::write_error(context, site::kAsnBytes);
      return CRL_ERR_ARGUMENT;
    }
    if (length < 1) {
      pki::asn::write_error(context, site::kAsnLength);
      return CRL_ERR_ARGUMENT;
    }
    if (out == nullptr) {
      pki::asn::write_error(context, site::kAsnOut);
      return CRL_ERR_ARGUMENT;
    }
    pki::asn::ScopedWorld world;
    CertificateList* crl = nullptr;
    const char* message = "";
    if (world.code() != 0 || decode_list(der, length, &crl, &message) != 0) {
      return pki::asn::fail(context, site::kAsnDecode.with_message(message));
    }
    remember(crl, std::span<const unsigned char>(der, static_cast<size_t>(length)));
    *out = crl;
    return 0;
  });
}

MORV_EXPORT uint32_t ASN_Crl_VerifyTime(AsnContext* /*context*/, const CertificateList* crl, int64_t time) noexcept {
  return run_guarded(CRL_ERR_ARGUMENT, [&]() -> uint32_t {
    if (crl == nullptr || (crl->tbsCertList.bit_mask & TBSCertList_nextUpdate_present) == 0) return CRL_ERR_ARGUMENT;
    // A nextUpdate with a field out of range names no date: the list is not current.
    auto next = pki::dn::checked_seconds(crl->tbsCertList.nextUpdate);
    return !next || *next < time ? CRL_ERR_EXPIRED : 0u;
  });
}

MORV_EXPORT uint32_t ASN_Crl_VerifySignature(AsnContext* /*context*/, const CertificateList* crl,
                                             const _UString* issuer_der) noexcept {
  return run_guarded(CRL_ERR_SIGNATURE, [&]() -> uint32_t {
    if (crl == nullptr || issuer_der == nullptr) return CRL_ERR_ARGUMENT;
    int sign = ASN_ObjID2SignID(&crl->signatureAlgorithm.algorithm);
    if (sign == -1) return CRL_ERR_ALGORITHM;
    // The algorithm signed over must be the one the list names outside.
    if (!oid_equal(crl->tbsCertList.signature.algorithm, crl->signatureAlgorithm.algorithm)) return CRL_ERR_ALGORITHM;
    pki::asn::ScopedWorld world;
    std::vector<unsigned char> tbs;
    if (world.code() != 0 || !signed_octets(*crl, tbs)) return CRL_ERR_TBS;
    _UString data{static_cast<int32_t>(tbs.size()), tbs.data()};
    _UString signature{static_cast<int32_t>(crl->signature.length / 8), crl->signature.value};
    uint32_t rc = BVAPI_CSP_VerifySign(&signature, &data, issuer_der, sign);
    if (rc != 0) {
      std::fprintf(stderr, "ASN_Crl_VerifySignature=>BVAPI_CSP_VerifySign fail(%d)\n", static_cast<int>(rc));
      return CRL_ERR_SIGNATURE;
    }
    return 0u;
  });
}

MORV_EXPORT int ASN_Crl_IsCertRevoked(AsnContext* /*context*/, const CertificateList* crl,
                                      const Certificate* cert) noexcept {
  return run_guarded(0, [&] { return find_entry(crl, cert) != nullptr ? 1 : 0; });
}

MORV_EXPORT int ASN_Crl_IsCertRevokedAndInfo(AsnContext* /*context*/, const CertificateList* crl,
                                             const Certificate* cert, int64_t* time, char* reason) noexcept {
  return run_guarded(0, [&] {
    const RevokedCertificate* entry = find_entry(crl, cert);
    if (entry == nullptr) return 0;
    // A date with a field out of range is not reported (the entry still counts).
    auto revoked = pki::dn::checked_seconds(entry->revocationDate);
    if (time != nullptr && revoked) *time = *revoked;
    if (reason != nullptr) {
      // The reason of an entry that carries one reason code, read whole.
      pki::asn::ScopedWorld world;
      pki::asn::DecodedValue code(kPduReason);
      if (pki::cert::read_extension(entry_extensions(*entry), kReason.value, code) ==
          pki::cert::ExtensionRead::kDecoded)
        std::strcpy(reason, reason_name(*code.as<CRLReason>()));
    }
    return 1;
  });
}

MORV_EXPORT AuthorityKeyIdentifier* ASN_Crl_GetAuthorityKeyID(const CertificateList* crl) noexcept {
  return run_guarded<AuthorityKeyIdentifier*>(nullptr, [&]() -> AuthorityKeyIdentifier* {
    return static_cast<AuthorityKeyIdentifier*>(read_decoded(crl, kAki, kPduAki));
  });
}

MORV_EXPORT SubjectKeyIdentifier* ASN_Crl_GetSubjectKeyID(const CertificateList* crl) noexcept {
  return run_guarded<SubjectKeyIdentifier*>(nullptr, [&]() -> SubjectKeyIdentifier* {
    return static_cast<SubjectKeyIdentifier*>(read_decoded(crl, kSki, kPduSki));
  });
}

MORV_EXPORT IssuingDistributionPoint* ASN_Crl_GetIssuingDistributionPoint(const CertificateList* crl) noexcept {
  return run_guarded<IssuingDistributionPoint*>(nullptr, [&]() -> IssuingDistributionPoint* {
    return static_cast<IssuingDistributionPoint*>(read_decoded(crl, kIdp, kPduIdp));
  });
}

MORV_EXPORT const Extension* ASN_Crl_GetExtensions(const CertificateList* crl, const EncodedOid* oid) noexcept {
  return run_guarded<const Extension*>(nullptr, [&]() -> const Extension* {
    if (crl == nullptr || oid == nullptr) return nullptr;
    // Of an extension given twice neither copy is handed out.
    bool repeated = false;
    return pki::cert::find_once(list_extensions(*crl), *oid, repeated);
  });
}

MORV_EXPORT uint32_t ASN_Crl_IssuedByCert(AsnContext* /*context*/, const CertificateList* crl,
                                          const Certificate* cert) noexcept {
  return run_guarded(CRL_FAIL, [&]() -> uint32_t {
    if (crl == nullptr || cert == nullptr) return CRL_FAIL;
    if (ASN_dnCMP(&crl->tbsCertList.issuer, &cert->tbsCertificate.subject) != 0) return CRL_FAIL;
    pki::asn::ScopedWorld world;
    pki::asn::DecodedValue aki_value(kPduAki);
    pki::asn::DecodedValue ski_value(kPduSki);
    auto* aki = ASN_Crl_GetAuthorityKeyID(crl);
    *aki_value.out() = aki;
    if (aki == nullptr || (aki->bit_mask & AuthorityKeyIdentifier_keyIdentifier_present) == 0) return CRL_FAIL;
    auto* ski = ASN_Cert_GetSubjectKeyID(cert);
    *ski_value.out() = ski;
    if (ski == nullptr || ski->length != aki->keyIdentifier.length ||
        (ski->length > 0 && std::memcmp(ski->value, aki->keyIdentifier.value, ski->length) != 0))
      return CRL_FAIL;
    if (aki->bit_mask & AuthorityKeyIdentifier_authorityCertSerialNumber_present) {
      if (!same_serial(aki->authorityCertSerialNumber, cert->tbsCertificate.serialNumber)) return CRL_FAIL;
      const GeneralNames names = aki->authorityCertIssuer;
      if ((aki->bit_mask & AuthorityKeyIdentifier_authorityCertIssuer_present) == 0 || names == nullptr ||
          names->value.choice != GeneralName_directoryName_chosen ||
          ASN_dnCMP(&names->value.u.directoryName, &cert->tbsCertificate.issuer) != 0)
        return CRL_FAIL;
    }
    return 0u;
  });
}

MORV_EXPORT int ASN_Crl_IsIndirect(const CertificateList* crl) noexcept {
  return run_guarded(0, [&] {
    pki::asn::ScopedWorld world;
    auto* idp = ASN_Crl_GetIssuingDistributionPoint(crl);
    if (idp == nullptr) return 0;
    int indirect = (idp->bit_mask & IssuingDistributionPoint_indirectCRL_present) && idp->indirectCRL ? 1 : 0;
    ASN_freePDU(kPduIdp, idp);
    return indirect;
  });
}

MORV_EXPORT uint32_t ASN_Crl_GetIDP(char* text, size_t size, const CertificateList* crl) noexcept {
  return run_guarded(CRL_FAIL, [&]() -> uint32_t {
    if (text == nullptr || size == 0) return CRL_FAIL;
    pki::asn::ScopedWorld world;
    auto* idp = ASN_Crl_GetIssuingDistributionPoint(crl);
    if (idp == nullptr) return CRL_FAIL;
    pki::asn::DecodedValue owner(kPduIdp);
    *owner.out() = idp;
    if ((idp->bit_mask & IssuingDistributionPoint_distributionPoint_present) == 0 ||
        idp->distributionPoint.choice != DistributionPointName_fullName_chosen ||
        idp->distributionPoint.u.fullName == nullptr)
      return CRL_FAIL;
    const GeneralName& g = idp->distributionPoint.u.fullName->value;
    const char* name = nullptr;
    if (g.choice == GeneralName_rfc822Name_chosen) name = g.u.rfc822Name;
    else if (g.choice == GeneralName_dNSName_chosen) name = g.u.dNSName;
    else if (g.choice == GeneralName_uniformResourceIdentifier_chosen) name = g.u.uniformResourceIdentifier;
    if (name == nullptr || std::strlen(name) + 1 > size) return CRL_FAIL;
    std::memcpy(text, name, std::strlen(name) + 1);
    return 0u;
  });
}

}  // extern "C"
