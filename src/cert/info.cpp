// Certificate details: the CertTextInfo record and the renderers of single
// extensions.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/values.h"
#include "bvapi/cset.h"
#include "cert/internal.h"
#include "cert/sites.h"
#include "common/der.h"
#include "common/guard.h"
#include "dn/internal.h"
#include "dn/oids.h"
#include "zrcrypt/text.h"

// The record is an interface of the certificate service: no gaps.
static_assert(offsetof(CertTextInfo, serial) == 15);
static_assert(offsetof(CertTextInfo, publicKeySize) == 9188);
static_assert(sizeof(CertTextInfo) == 9192);

namespace pki::cert {
namespace {


// Fixed Korean texts (UTF-8 here; EUC-KR in mode 1).
constexpr std::string_view kUnknownAlgorithm = "알수 없는 서명알고리즘";
constexpr std::string_view kNoKeyUsage = "키 사용의 정보가 없습니다.";
constexpr std::string_view kSubjectCa = "주체종류=CA";
constexpr std::string_view kSubjectEndEntity = "주체종류=가입자 인증서";
constexpr std::string_view kPathLength = ", 경로길이 제한=";
constexpr std::string_view kNoLimit = "없음";

// Longest distribution-point URI taken.
constexpr std::size_t kMaxUri = 199;

std::string oid_text(const EncodedOid& oid) {
  char area[256] = {};
  if (ASN_OIDToDotVal(&oid, area, sizeof area) != 0) return {};
  return area;
}

// Removes a final comma.
void drop_final_comma(std::string& s) {
  if (!s.empty() && s.back() == ',') s.pop_back();
}

// Text of an IP address (4 octets dotted, 16 octets as eight hex groups);
// other lengths as hex.
std::string ip_text(const Asn1Octets32& ip) {
  std::span<const unsigned char> b(ip.value, ip.length);
  char part[8];
  std::string out;
  if (b.size() == 4) {
    for (std::size_t i = 0; i < 4; ++i) {
      std::snprintf(part, sizeof part, i == 0 ? "%u" : ".%u", b[i]);
      out += part;
    }
  } else if (b.size() == 16) {
    for (std::size_t i = 0; i < 16; i += 2) {
      std::snprintf(part, sizeof part, i == 0 ? "%x" : ":%x", (b[i] << 8) | b[i + 1]);
      out += part;
    }
  } else {
    out = hex(b);
  }
  return out;
}

// UTF-8 of host-order 16-bit units (surrogate pairs joined; a lone surrogate
// becomes U+FFFD).
std::string bmp_to_utf8(const uint16_t* units, std::size_t count) {
  std::string out;
  // Every value put is a scalar value (no lone surrogate, nothing beyond
  // U+10FFFF): each has its UTF-8 form.
  auto put = [&out](uint32_t cp) { crypto::text::utf8_append(out, cp); };
  for (std::size_t i = 0; i < count; ++i) {
    uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  return out;
}

// The text of a signature algorithm of the to-be-signed part.
std::string signature_name(const EncodedOid& alg, int mode) {
  struct Known {
    const EncodedOid& (*oid)();
    const char* name;
  };
  static const Known known[] = {
      {oid::md2WithRSAEncryption, "md2WithRSAEncryption"},
      {oid::md5WithRSAEncryption, "md5WithRSAEncryption"},
      {oid::sha1WithRSAEncryption, "sha1WithRSAEncryption"},
      {oid::kcdsaWithHAS160, "kcdsaWithHAS160"},
      {oid::sha256WithRSAEncryption, "sha256WithRSAEncryption"},
  };
  for (const auto& k : known)
    if (oid::equal(alg, k.oid())) return k.name;
  return fixed_text(kUnknownAlgorithm, mode);
}

std::string key_algorithm_name(const EncodedOid& alg, int mode) {
  if (oid::equal(alg, oid::rsaEncryption())) return "rsaEncryption";
  if (oid::equal(alg, oid::kcdsa())) return "kcdsa";
  return fixed_text(kUnknownAlgorithm, mode);
}

// RFC 5280 (4.1.2.2) allows a serial number of at most 20 content octets.
// The decimal text of a longer one is not made: it would cost time growing
// with the square of its length and fit no field.
constexpr std::size_t kMaxSerialOctets = 20;

// The serial text: "%d" of at most four octets placed right-aligned in a
// 32-bit value; serials of 5 to 20 octets in full; longer ones empty.
std::string serial_text(const Asn1HugeInt16& serial) {
  if (serial.length == 0 || serial.value == nullptr || serial.length > kMaxSerialOctets) return {};
  if (serial.length > 4) return decimal({serial.value, serial.length});
  uint32_t v = 0;
  for (uint16_t i = 0; i < serial.length; ++i) v = (v << 8) | serial.value[i];
  return std::to_string(static_cast<int32_t>(v));
}

// The hex of the leading bytes that a field of `size` bytes shows (its
// size - 1 characters): a huge key or signature is not turned into text only
// to be cut.
std::string shown_hex(std::span<const unsigned char> bytes, std::size_t size) {
  return hex(bytes.first(std::min(bytes.size(), size / 2)));
}

// The extensions the details recognise (and render, but for
// policyConstraints), with the type each value is read as: a critical
// extension of any other kind, or a critical one whose value does not read
// whole as its type, fails them.
int recognised_pdu(const EncodedOid& id) {
  struct Known {
    const EncodedOid& (*oid)();
    int pdu;
  };
  static const Known kRecognised[] = {
      {oid::ce_keyUsage, kPduKeyUsage},
      {oid::ce_basicConstraints, kPduBasicConstraints},
      {oid::ce_certificatePolicies, kPduCertificatePolicies},
      {oid::ce_extKeyUsage, kPduExtKeyUsage},
      {oid::ce_subjectAltName, kPduSubjectAltName},
      {oid::ce_authorityKeyIdentifier, kPduAuthorityKeyIdentifier},
      {oid::ce_subjectKeyIdentifier, kPduSubjectKeyIdentifier},
      {oid::ce_cRLDistributionPoints, kPduCRLDistPoints},
      {oid::ce_policyConstraints, kPduPolicyConstraints},
      {oid::pe_authorityInfoAccess, kPduAuthorityInfoAccess},
  };
  for (const Known& known : kRecognised)
    if (oid::equal(id, known.oid())) return known.pdu;
  return 0;
}

// RFC 5280 4.2: a critical extension that cannot be processed rejects the
// certificate; one whose value does not read whole cannot be, whatever its
// identifier.
bool unrecognised_critical(const Extension& ext) {
  if ((ext.bit_mask & Extension_critical_present) == 0 || ext.critical == 0) return false;
  int pdu = recognised_pdu(ext.extnID);
  if (pdu == 0) return true;
  asn::DecodedValue value(pdu);
  return !decode_extension(ext, value);
}

int extract_extensions(const Certificate& cert, CertTextInfo& info, int mode) {
  for (auto* n = cert.tbsCertificate.extensions; n != nullptr; n = n->next) {
    const Extension& ext = n->value;
    const EncodedOid& id = ext.extnID;
    if (unrecognised_critical(ext)) return -1;
    std::string a, b, c;
    if (oid::equal(id, oid::ce_keyUsage())) {
      if (render_key_usage(ext, mode, a) != 0) return -1;
      put_field(info.keyUsage, sizeof info.keyUsage, a, mode);
    } else if (oid::equal(id, oid::ce_basicConstraints())) {
      if (render_basic_constraints(ext, mode, a) == 0) put_field(info.basicConstraint, sizeof info.basicConstraint, a, mode);
    } else if (oid::equal(id, oid::ce_certificatePolicies())) {
      if (render_policies(ext, mode, a, b, c, 2 * sizeof info.policy) != 0) return -1;
      put_field(info.policy, sizeof info.policy, a, mode);
      put_field(info.cpsUri, sizeof info.cpsUri, b, mode);
      put_field(info.userNotice, sizeof info.userNotice, c, mode);
    } else if (oid::equal(id, oid::ce_extKeyUsage())) {
      if (render_ext_key_usage(ext, a) != 0) return -1;
      put_field(info.extKeyUsage, sizeof info.extKeyUsage, a, mode);
    } else if (oid::equal(id, oid::ce_subjectAltName())) {
      if (render_alt_names(ext, mode, a, 2 * sizeof info.subjectAltName) != 0) return -1;
      put_field(info.subjectAltName, sizeof info.subjectAltName, a, mode);
    } else if (oid::equal(id, oid::ce_authorityKeyIdentifier())) {
      if (render_authority_key_id(ext, a, b) == 0) {
        put_field(info.authorityKeyId, sizeof info.authorityKeyId, a, mode);
        if (b.size() < sizeof info.issuerSerial) put_field(info.issuerSerial, sizeof info.issuerSerial, b, mode);
      }
    } else if (oid::equal(id, oid::ce_subjectKeyIdentifier())) {
      if (render_subject_key_id(ext, a) == 0) put_field(info.subjectKeyId, sizeof info.subjectKeyId, a, mode);
    } else if (oid::equal(id, oid::ce_cRLDistributionPoints())) {
      if (render_distribution_points(ext, a) == 0)
        put_field(info.distributionPoints, sizeof info.distributionPoints, a, mode);
    } else if (oid::equal(id, oid::ce_policyConstraints())) {
      // Recognised; not shown.
    } else if (oid::equal(id, oid::pe_authorityInfoAccess())) {
      if (render_access_info(ext, a) == 0)
        put_field(info.authorityInfoAccess, sizeof info.authorityInfoAccess, a, mode);
    }
  }
  return 0;
}

uint32_t get_cert_info(AsnContext* context, const unsigned char* der, int32_t length, CertTextInfo* out, int mode) {
  if (der == nullptr || length < 1 || out == nullptr || der[0] != 0x30) return CERT_ERR_ARGUMENT;
  auto info = std::make_unique<CertTextInfo>();
  std::memset(info.get(), 0, sizeof(CertTextInfo));

  asn::DecodedValue value(kPduCertificate);
  if (!decode_value({der, static_cast<std::size_t>(length)}, value)) {
    return asn::fail(context, site::kInfoDecode.with_message(asn::runtime_message()));
  }
  const Certificate& cert = *value.as<Certificate>();
  const TBSCertificate& tbs = cert.tbsCertificate;
  // Details are never shown from one copy of an extension given twice.
  if ((tbs.bit_mask & TBSCertificate_extensions_present) != 0 && repeats_extension(tbs.extensions))
    return asn::fail(context, site::kInfoDecode.with_message(site::kRepeatedExtension));

  put_field(info->version, sizeof info->version, "Version " + std::to_string(static_cast<int64_t>(tbs.version) + 1), mode);
  put_field(info->signatureAlgId, sizeof info->signatureAlgId, signature_name(tbs.signature.algorithm, mode), mode);
  std::string text = serial_text(tbs.serialNumber);
  put_field(info->serial, sizeof info->serial, text, mode);

  if (!dn::name_text(&tbs.issuer, mode, text)) return asn::fail(context, site::kInfoIssuer);
  put_field(info->issuer, sizeof info->issuer, text, mode);
  if (!dn::name_text(&tbs.subject, mode, text)) return asn::fail(context, site::kInfoSubject);
  put_field(info->subject, sizeof info->subject, text, mode);

  const Time& nb = tbs.validity.notBefore;
  const Time& na = tbs.validity.notAfter;
  char* from = nullptr;
  char* to = nullptr;
  ASN_utc2str(nb.choice == Time_utcTime_chosen ? &nb.u.utcTime : &nb.u.generalTime,
              na.choice == Time_utcTime_chosen ? &na.u.utcTime : &na.u.generalTime, &from, &to);
  put_field(info->validFrom, sizeof info->validFrom, from != nullptr ? from : "", mode);
  put_field(info->validTo, sizeof info->validTo, to != nullptr ? to : "", mode);

  const Asn1Bits& key = tbs.subjectPublicKeyInfo.subjectPublicKey;
  put_field(info->publicKey, sizeof info->publicKey, shown_hex({key.value, key.length / 8}, sizeof info->publicKey),
            mode);
  info->publicKeySize = static_cast<int32_t>(key.length);
  put_field(info->subjectPublicKeyAlgId, sizeof info->subjectPublicKeyAlgId,
            key_algorithm_name(tbs.subjectPublicKeyInfo.algorithm.algorithm, mode), mode);
  put_field(info->signature, sizeof info->signature,
            shown_hex({cert.signature.value, cert.signature.length / 8}, sizeof info->signature), mode);

  if (extract_extensions(cert, *info, mode) != 0)
    return asn::fail(context, site::kInfoExtensions);
  std::memcpy(out, info.get(), sizeof(CertTextInfo));
  return 0;
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------

bool has_unrecognised_critical(const Certificate& cert) {
  for (auto* n = cert.tbsCertificate.extensions; n != nullptr; n = n->next)
    if (unrecognised_critical(n->value)) return true;
  return false;
}

bool decode_value(std::span<const unsigned char> bytes, asn::DecodedValue& value) {
  return value.decode(bytes.data(), static_cast<int64_t>(bytes.size())) == 0 && value.get() != nullptr;
}

bool decode_extension(const Extension& ext, asn::DecodedValue& value) {
  value.reset();
  std::span<const unsigned char> octets(ext.extnValue.value, ext.extnValue.value != nullptr ? ext.extnValue.length : 0);
  // The decoder stops at the end of the first element; the value is that
  // element alone, or it is not read.
  if (!common::is_one_ber_element(octets) || !decode_value(octets, value)) return false;
  // A subject key identifier of no octets identifies no key (RFC 5280
  // 4.2.1.2): matched against an authority key identifier it would tie
  // certificates to no key in particular.
  if (value.pdu() == kPduSubjectKeyIdentifier && value.as<SubjectKeyIdentifier>()->length == 0) {
    value.reset();
    return false;
  }
  return true;
}

std::string hex(std::span<const unsigned char> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string decimal(std::span<const unsigned char> integer) {
  if (integer.empty()) return {};
  std::vector<unsigned char> mag(integer.begin(), integer.end());
  bool negative = (mag[0] & 0x80) != 0;
  if (negative) {  // two's complement: invert and add one
    for (auto& b : mag) b = static_cast<unsigned char>(~b);
    for (std::size_t i = mag.size(); i-- > 0;)
      if (++mag[i] != 0) break;
  }
  std::string digits;
  std::size_t start = 0;
  while (start < mag.size()) {
    unsigned rem = 0;
    for (std::size_t i = start; i < mag.size(); ++i) {
      unsigned cur = (rem << 8) | mag[i];
      mag[i] = static_cast<unsigned char>(cur / 10);
      rem = cur % 10;
    }
    digits += static_cast<char>('0' + rem);
    while (start < mag.size() && mag[start] == 0) ++start;
  }
  if (negative) digits += '-';
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string fixed_text(std::string_view utf8, int mode) {
  if (mode != BVAPI_TEXT_EUCKR) return std::string(utf8);
  _UString in{static_cast<int32_t>(utf8.size()), reinterpret_cast<unsigned char*>(const_cast<char*>(utf8.data()))};
  _UString out{};
  std::string result;
  if (BVAPI_CSET_ChangeCodeSet(&out, &in, BVAPI_CSET_UTF8, BVAPI_CSET_EUCKR) == 0 && out.value != nullptr)
    result.assign(reinterpret_cast<char*>(out.value), static_cast<std::size_t>(out.length));
  BVAPI_BIN_Reset(&out);
  return result;
}

void put_field(char* field, std::size_t size, std::string_view text, int mode) {
  std::string cut;
  if (mode == BVAPI_TEXT_EUCKR) {
    dn::append_cut(cut, text, size - 1, BVAPI_TEXT_EUCKR);
  } else {
    dn::append_cut(cut, dn::to_valid_utf8(text), size - 1, BVAPI_TEXT_UTF8);
  }
  std::memcpy(field, cut.data(), cut.size());
  field[cut.size()] = '\0';
}

// ---- Renderers ---------------------------------------------------------------

int render_key_usage(const Extension& ext, int mode, std::string& out) {
  out.clear();
  asn::DecodedValue v(kPduKeyUsage);
  if (!decode_extension(ext, v)) return -1;
  const auto& bits = *v.as<KeyUsage>();
  static const char* const names[] = {"digitalSignature", "nonRepudiation", "keyEncipherment",
                                      "dataEncipherment", "keyAgreement",   "keyCertSign",
                                      "cRLSign",          "encipherOnly",   "decipherOnly"};
  for (uint32_t i = 0; i < 9 && i < bits.length; ++i) {
    if ((bits.value[i / 8] & (0x80 >> (i % 8))) == 0) continue;
    out += names[i];
    out += ',';
  }
  drop_final_comma(out);
  if (out.empty()) out = fixed_text(kNoKeyUsage, mode);
  return 0;
}

int render_ext_key_usage(const Extension& ext, std::string& out) {
  out.clear();
  asn::DecodedValue v(kPduExtKeyUsage);
  if (!decode_extension(ext, v)) return -1;
  struct Purpose {
    const EncodedOid& (*oid)();
    const char* name;
  };
  static const Purpose purposes[] = {
      {oid::kp_serverAuth, "id-kp-serverAuth"},       {oid::kp_clientAuth, "id-kp-clientAuth"},
      {oid::kp_codeSigning, "id-kp-codeSigning"},     {oid::kp_emailProtection, "id-kp-emailProtection"},
      {oid::kp_ipsecEndSystem, "id-kp-ipsecEndSystem"}, {oid::kp_ipsecTunnel, "id-kp-ipsecTunnel"},
      {oid::kp_ipsecUser, "id-kp-ipsecUser"},         {oid::kp_timeStamping, "id-kp-timeStamping"},
  };
  for (auto* n = *v.as<ExtKeyUsageSyntax>(); n != nullptr; n = n->next) {
    for (const auto& p : purposes) {
      if (oid::equal(n->value, p.oid())) {
        out += p.name;
        out += ',';
        break;
      }
    }
  }
  drop_final_comma(out);
  return 0;
}

int display_text(const DisplayText& text, int mode, std::string& out) {
  out.clear();
  switch (text.choice) {
    case DisplayText_visibleString_chosen: {
      std::string bytes(text.u.visibleString, strnlen(text.u.visibleString, sizeof text.u.visibleString));
      if (mode == BVAPI_TEXT_EUCKR || bytes.empty()) {
        out = std::move(bytes);
        return 0;
      }
      _UString utf8{};
      uint32_t rc = BVAPI_CSET_EncodeUTF8(&utf8, bytes.c_str(), BVAPI_CSET_CP949);
      if (rc == 0 && utf8.value != nullptr)
        out.assign(reinterpret_cast<char*>(utf8.value), static_cast<std::size_t>(utf8.length));
      BVAPI_BIN_Reset(&utf8);
      return static_cast<int>(rc);
    }
    case DisplayText_bmpString_chosen: {
      if (mode != BVAPI_TEXT_EUCKR) {
        out = bmp_to_utf8(text.u.bmpString.value, text.u.bmpString.length);
        return 0;
      }
      char* euc = nullptr;
      uint32_t rc = BVAPI_CSET_DecodeBMP(&euc, text.u.bmpString.value, text.u.bmpString.length, 0);
      if (rc == 0 && euc != nullptr) out.assign(euc);
      BV_free(euc);
      return static_cast<int>(rc);
    }
    case DisplayText_utf8String_chosen: {
      std::string utf8(text.u.utf8String, strnlen(text.u.utf8String, sizeof text.u.utf8String));
      if (mode != BVAPI_TEXT_EUCKR || utf8.empty()) {
        out = std::move(utf8);
        return 0;
      }
      _UString in{static_cast<int32_t>(utf8.size()), reinterpret_cast<unsigned char*>(utf8.data())};
      char* euc = nullptr;
      uint32_t rc = BVAPI_CSET_DecodeUTF8(&euc, &in, BVAPI_CSET_EUCKR);
      if (rc == 0 && euc != nullptr) out.assign(euc);
      BV_free(euc);
      return static_cast<int>(rc);
    }
    default:
      return -1;
  }
}

int render_policies(const Extension& ext, int mode, std::string& policy, std::string& cps, std::string& notice,
                    std::size_t shown) {
  policy.clear();
  cps.clear();
  notice.clear();
  asn::DecodedValue v(kPduCertificatePolicies);
  if (!decode_extension(ext, v)) return -1;
  int i = 0;
  for (auto* n = *v.as<CertificatePolicies>(); n != nullptr; n = n->next, ++i) {
    // Every policy lengthens all three texts; once each is longer than its
    // field can show, the rest cannot change what is shown.
    if (policy.size() > shown && cps.size() > shown && notice.size() > shown) break;
    if (i > 0) {
      policy += ',';
      cps += ',';
      notice += ',';
    }
    const PolicyInformation& info = n->value;
    policy += oid_text(info.policyIdentifier);
    if ((info.bit_mask & PolicyInformation_policyQualifiers_present) == 0) continue;
    for (auto* q = info.policyQualifiers; q != nullptr; q = q->next) {
      const PolicyQualifierInfo& pq = q->value;
      std::span<const unsigned char> qualifier(pq.qualifier.value, static_cast<std::size_t>(pq.qualifier.length));
      if (oid::equal(pq.policyQualifierId, oid::qt_cps())) {
        asn::DecodedValue uri(kPduCPSuri);
        if (!decode_value(qualifier, uri)) return 0;
        const char* s = *uri.as<CPSuri>();
        if (i == 0) cps.clear();
        cps += s != nullptr ? s : "";
      } else if (oid::equal(pq.policyQualifierId, oid::qt_unotice())) {
        asn::DecodedValue un(kPduUserNotice);
        if (!decode_value(qualifier, un)) return 0;
        const UserNotice& u = *un.as<UserNotice>();
        std::string scratch;
        if ((u.bit_mask & UserNotice_noticeRef_present) != 0) display_text(u.noticeRef.organization, mode, scratch);
        if ((u.bit_mask & UserNotice_explicitText_present) != 0) display_text(u.explicitText, mode, scratch);
        if (!scratch.empty()) {
          if (i == 0) notice.clear();
          notice += scratch;
        }
      }
    }
  }
  return 0;
}

int render_alt_names(const Extension& ext, int mode, std::string& out, std::size_t shown) {
  out.clear();
  asn::DecodedValue v(kPduSubjectAltName);
  if (!decode_extension(ext, v)) return static_cast<int>(CERT_ERR_EXTENSION);
  for (auto* n = *v.as<SubjectAltName>(); n != nullptr; n = n->next) {
    const GeneralName& g = n->value;
    if (out.size() > shown) {
      // Past what the field can show only the names that can refuse the
      // whole list are still read; nothing more is written.
      std::string dn_text;
      if (g.choice == GeneralName_directoryName_chosen && !dn::name_text(&g.u.directoryName, mode, dn_text))
        return static_cast<int>(CERT_ERR_EXTENSION);
      continue;
    }
    switch (g.choice) {
      case GeneralName_rfc822Name_chosen:
        out += g.u.rfc822Name != nullptr ? g.u.rfc822Name : "";
        break;
      case GeneralName_dNSName_chosen:
        out += g.u.dNSName != nullptr ? g.u.dNSName : "";
        break;
      case GeneralName_uniformResourceIdentifier_chosen:
        out += g.u.uniformResourceIdentifier != nullptr ? g.u.uniformResourceIdentifier : "";
        break;
      case GeneralName_directoryName_chosen: {
        std::string dn_text;
        if (!dn::name_text(&g.u.directoryName, mode, dn_text)) return static_cast<int>(CERT_ERR_EXTENSION);
        out += dn_text;
        break;
      }
      case GeneralName_iPAddress_chosen:
        out += ip_text(g.u.iPAddress);
        break;
      case GeneralName_otherName_chosen:
        out += hex({g.u.otherName.value.value, static_cast<std::size_t>(g.u.otherName.value.length)});
        break;
      default:
        break;
    }
    out += ',';
  }
  drop_final_comma(out);
  return 0;
}

int render_basic_constraints(const Extension& ext, int mode, std::string& out) {
  out.clear();
  asn::DecodedValue v(kPduBasicConstraints);
  if (!decode_extension(ext, v)) return static_cast<int>(CERT_ERR_EXTENSION);
  const auto& bc = *v.as<BasicConstraints>();
  bool ca = (bc.bit_mask & BasicConstraints_cA_present) != 0 && bc.cA != 0;
  std::string text(ca ? kSubjectCa : kSubjectEndEntity);
  if ((bc.bit_mask & BasicConstraints_pathLenConstraint_present) != 0) {
    text += kPathLength;
    text += std::to_string(bc.pathLenConstraint);
  } else if (ca) {
    text += kPathLength;
    text += kNoLimit;
  }
  out = fixed_text(text, mode);
  return 0;
}

int render_authority_key_id(const Extension& ext, std::string& key_id, std::string& serial) {
  key_id.clear();
  serial.clear();
  asn::DecodedValue v(kPduAuthorityKeyIdentifier);
  if (!decode_extension(ext, v)) return static_cast<int>(CERT_ERR_EXTENSION);
  const auto& aki = *v.as<AuthorityKeyIdentifier>();
  if ((aki.bit_mask & AuthorityKeyIdentifier_keyIdentifier_present) != 0)
    key_id = hex({aki.keyIdentifier.value, aki.keyIdentifier.length});
  if ((aki.bit_mask & AuthorityKeyIdentifier_authorityCertSerialNumber_present) != 0)
    serial = serial_text(aki.authorityCertSerialNumber);
  return 0;
}

int render_subject_key_id(const Extension& ext, std::string& out) {
  out.clear();
  asn::DecodedValue v(kPduSubjectKeyIdentifier);
  if (!decode_extension(ext, v)) return static_cast<int>(CERT_ERR_EXTENSION);
  const auto& ski = *v.as<SubjectKeyIdentifier>();
  out = hex({ski.value, ski.length});
  return 0;
}

int render_distribution_points(const Extension& ext, std::string& out) {
  out.clear();
  asn::DecodedValue v(kPduCRLDistPoints);
  if (!decode_extension(ext, v)) return static_cast<int>(CERT_ERR_EXTENSION);
  for (auto* n = *v.as<CRLDistPointsSyntax>(); n != nullptr; n = n->next) {
    const DistributionPoint& dp = n->value;
    // A point named relative to the CRL issuer, or without a name, has no URI.
    if ((dp.bit_mask & DistributionPoint_distributionPoint_present) == 0 ||
        dp.distributionPoint.choice != DistributionPointName_fullName_chosen)
      continue;
    const GeneralNames_node* g = dp.distributionPoint.u.fullName;
    for (int k = 0; k < 2 && g != nullptr; ++k, g = g->next) {
      if (g->value.choice != GeneralName_uniformResourceIdentifier_chosen) continue;
      const char* uri = g->value.u.uniformResourceIdentifier;
      if (uri != nullptr) out.append(uri, strnlen(uri, kMaxUri));
      break;
    }
  }
  return 0;
}

int render_access_info(const Extension& ext, std::string& out) {
  out.clear();
  asn::DecodedValue v(kPduAuthorityInfoAccess);
  if (!decode_extension(ext, v)) return -1;
  auto* first = *v.as<AuthorityInfoAccessSyntax>();
  if (first == nullptr) return -1;
  std::string method = first->value.accessMethod.length > 0 ? oid_text(first->value.accessMethod) : std::string();
  std::string uri;
  if (first->value.accessLocation.choice == GeneralName_uniformResourceIdentifier_chosen &&
      first->value.accessLocation.u.uniformResourceIdentifier != nullptr)
    uri = first->value.accessLocation.u.uniformResourceIdentifier;
  out = !method.empty() && !uri.empty() ? method + "|" + uri : !method.empty() ? method : uri;
  return 0;
}

}  // namespace pki::cert

// ---- Exported functions --------------------------------------------------------

using pki::common::run_guarded;
namespace cert = pki::cert;

namespace {

// Runs a renderer of one text and copies it into a field of `size` bytes.
template <class Render>
int render_into(char* text, std::size_t size, int mode, Render&& render) {
  return run_guarded(-1, [&] {
    std::string out;
    int rc = render(out);
    if (rc == 0) cert::put_field(text, size, out, mode);
    return rc;
  });
}

}  // namespace

extern "C" MORV_EXPORT uint32_t ASN_Cert_GetCertInfo(AsnContext* context, const unsigned char* der, int32_t length,
                                                     CertTextInfo* out, int mode) noexcept {
  return run_guarded(CERT_ERR_DECODE, [&] { return cert::get_cert_info(context, der, length, out, mode); });
}

extern "C" MORV_EXPORT int ASN_ExtractExtension(const Certificate* c, CertTextInfo* info, int mode) noexcept {
  return run_guarded(-1, [&] {
    if (c == nullptr || info == nullptr) return -1;
    // A value decoded elsewhere may give an extension twice: neither copy is
    // shown.
    const TBSCertificate& tbs = c->tbsCertificate;
    if ((tbs.bit_mask & TBSCertificate_extensions_present) != 0 && cert::repeats_extension(tbs.extensions)) return -1;
    return cert::extract_extensions(*c, *info, mode);
  });
}

extern "C" MORV_EXPORT int ASN_CheckKeyUsage(const Extension* ext, char* text) noexcept {
  if (ext == nullptr || text == nullptr) return -1;
  return render_into(text, sizeof(CertTextInfo{}.keyUsage), BVAPI_TEXT_EUCKR,
                     [&](std::string& s) { return cert::render_key_usage(*ext, BVAPI_TEXT_EUCKR, s); });
}

extern "C" MORV_EXPORT int ASN_CheckExtKeyUsage(const Extension* ext, char* text) noexcept {
  if (ext == nullptr || text == nullptr) return -1;
  return render_into(text, sizeof(CertTextInfo{}.extKeyUsage), BVAPI_TEXT_UTF8,
                     [&](std::string& s) { return cert::render_ext_key_usage(*ext, s); });
}

extern "C" MORV_EXPORT int ASN_CheckPolicy(int mode, const Extension* ext, char* policy, char* cps,
                                           char* notice) noexcept {
  if (ext == nullptr || policy == nullptr || cps == nullptr || notice == nullptr) return -1;
  return run_guarded(-1, [&] {
    std::string p, c, n;
    int rc = cert::render_policies(*ext, mode, p, c, n, 2 * sizeof(CertTextInfo{}.policy));
    if (rc != 0) return rc;
    cert::put_field(policy, sizeof(CertTextInfo{}.policy), p, mode);
    cert::put_field(cps, sizeof(CertTextInfo{}.cpsUri), c, mode);
    cert::put_field(notice, sizeof(CertTextInfo{}.userNotice), n, mode);
    return 0;
  });
}

extern "C" MORV_EXPORT int ASN_CheckAltName(const Extension* ext, char* text, int mode) noexcept {
  if (ext == nullptr || text == nullptr) return -1;
  return render_into(text, sizeof(CertTextInfo{}.subjectAltName), mode,
                     [&](std::string& s) {
                       return cert::render_alt_names(*ext, mode, s, 2 * sizeof(CertTextInfo{}.subjectAltName));
                     });
}

extern "C" MORV_EXPORT int ASN_CheckBC(const Extension* ext, char* text) noexcept {
  if (ext == nullptr || text == nullptr) return -1;
  return render_into(text, sizeof(CertTextInfo{}.basicConstraint), BVAPI_TEXT_EUCKR,
                     [&](std::string& s) { return cert::render_basic_constraints(*ext, BVAPI_TEXT_EUCKR, s); });
}

extern "C" MORV_EXPORT int ASN_CheckAuthorityKeyId(const Extension* ext, char* text) noexcept {
  if (ext == nullptr || text == nullptr) return -1;
  return render_into(text, sizeof(CertTextInfo{}.authorityKeyId), BVAPI_TEXT_UTF8, [&](std::string& s) {
    std::string serial;
    return cert::render_authority_key_id(*ext, s, serial);
  });
}

extern "C" MORV_EXPORT int ASN_CheckAuthorityKeyId2(const Extension* ext, char* key_id, char* serial) noexcept {
  if (ext == nullptr || key_id == nullptr || serial == nullptr) return -1;
  return run_guarded(-1, [&] {
    std::string k, s;
    int rc = cert::render_authority_key_id(*ext, k, s);
    if (rc != 0) return rc;
    cert::put_field(key_id, sizeof(CertTextInfo{}.authorityKeyId), k, BVAPI_TEXT_UTF8);
    if (s.size() < sizeof(CertTextInfo{}.issuerSerial))
      cert::put_field(serial, sizeof(CertTextInfo{}.issuerSerial), s, BVAPI_TEXT_UTF8);
    return 0;
  });
}

extern "C" MORV_EXPORT int ASN_CheckSubjectKeyId(const Extension* ext, char* text) noexcept {
  if (ext == nullptr || text == nullptr) return -1;
  return render_into(text, sizeof(CertTextInfo{}.subjectKeyId), BVAPI_TEXT_UTF8,
                     [&](std::string& s) { return cert::render_subject_key_id(*ext, s); });
}

extern "C" MORV_EXPORT int ASN_CheckDistributionPoints(const Extension* ext, char* text) noexcept {
  if (ext == nullptr || text == nullptr) return -1;
  return render_into(text, sizeof(CertTextInfo{}.distributionPoints), BVAPI_TEXT_UTF8,
                     [&](std::string& s) { return cert::render_distribution_points(*ext, s); });
}

extern "C" MORV_EXPORT int ASN_CheckAIA(const Extension* ext, char* text) noexcept {
  if (ext == nullptr || text == nullptr) return -1;
  return render_into(text, sizeof(CertTextInfo{}.authorityInfoAccess), BVAPI_TEXT_UTF8,
                     [&](std::string& s) { return cert::render_access_info(*ext, s); });
}

extern "C" MORV_EXPORT int ASN_DispTextToString(_UString* out, const DisplayText* text, int mode) noexcept {
  if (out == nullptr || text == nullptr) return -1;
  return run_guarded(-1, [&] {
    std::string s;
    int rc = cert::display_text(*text, mode, s);
    if (rc != 0) return rc;
    // A text block with its terminator; the length counts the text.
    auto* block = static_cast<unsigned char*>(BV_malloc(s.size() + 1));
    if (block == nullptr) return -1;
    std::memcpy(block, s.c_str(), s.size() + 1);
    BVAPI_BIN_Reset(out);
    out->value = block;
    out->length = static_cast<int32_t>(s.size());
    return 0;
  });
}
