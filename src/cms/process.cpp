// Reading CMS messages: recognition, signed-data processing with signer
// matching and verification, the result getters, and data messages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "asn1/errors.h"
#include "asn/context.h"
#include "asn/oids.h"
#include "bvapi/cert.h"
#include "bvapi/dn.h"
#include "cert/internal.h"
#include "cms/build.h"
#include "cms/internal.h"
#include "cms/sites.h"
#include "common/der.h"
#include "common/guard.h"
#include "dn/internal.h"
#include "zrcrypt/module.h"

using pki::common::run_guarded;

namespace pki::cms {

void free_result(CmsResult* result) {
  if (result == nullptr) return;
  BVAPI_BIN_Reset(&result->content);
  for (int i = 0; i < CMS_MAX_SIGNERS; ++i) {
    BVAPI_BIN_Reset(&result->signerTime[i]);
    BVAPI_BIN_Reset(&result->signerCert[i]);
    BVAPI_BIN_Reset(&result->signerIssuer[i]);
  }
  std::free(result);
}

namespace {

void set_errno(uint32_t code) { e_errno = static_cast<int32_t>(code); }

bool empty(const _UString* buffer) { return buffer == nullptr || buffer->value == nullptr || buffer->length < 1; }

bool same_oid(const EncodedOid& a, const EncodedOid& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.value, b.value, a.length) == 0);
}

bool same_bytes(const unsigned char* a, size_t a_length, const unsigned char* b, size_t b_length) {
  return a_length == b_length && (a_length == 0 || std::memcmp(a, b, a_length) == 0);
}

uint32_t set_bytes(_UString* out, const unsigned char* bytes, size_t length) {
  if (length > 0x7FFFFFFFu) return CMS_ERR_ARGUMENT;
  return BVAPI_BIN_Set(out, bytes, static_cast<int32_t>(length)) == 0 ? 0u : CMS_ERR_ARGUMENT;
}

// The serial number as a big-endian value when it has at most 4 octets.
int32_t serial_value(const Asn1HugeInt16& serial) {
  if (serial.length > 4 || serial.value == nullptr) return 0;
  uint32_t v = 0;
  for (uint16_t i = 0; i < serial.length; ++i) v = (v << 8) | serial.value[i];
  return static_cast<int32_t>(v);
}

// Fills signer slot i from a certificate value; `der` (when not null) is the
// certificate's encoding as the caller gave it, kept instead of a new one.
uint32_t fill_slot(CmsResult* result, int i, const Certificate* cert, const _UString* der = nullptr) {
  result->signerSerial[i] = serial_value(cert->tbsCertificate.serialNumber);
  char* issuer = nullptr;
  if (ASN_ExtractRdn(&cert->tbsCertificate.issuer, &issuer, 1) != 0 || issuer == nullptr) {
    set_errno(CMS_ERR_DECODE);
    return CMS_ERR_DECODE;
  }
  uint32_t rc = set_bytes(&result->signerIssuer[i], reinterpret_cast<unsigned char*>(issuer), std::strlen(issuer));
  BV_free(issuer);
  if (rc != 0) return rc;
  if (der != nullptr) {
    result->signerKeyForm = 1;
    return BVAPI_BIN_Copy(&result->signerCert[i], der) == 0 ? 0u : CMS_ERR_ARGUMENT;
  }
  std::vector<unsigned char> encoding;
  if (encode(PDU_Certificate, const_cast<Certificate*>(cert), encoding) == 0 && !encoding.empty()) {
    result->signerKeyForm = 1;
    return set_bytes(&result->signerCert[i], encoding.data(), encoding.size());
  }
  const Asn1Bits& key = cert->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
  result->signerKeyForm = 2;
  return set_bytes(&result->signerCert[i], key.value, key.length / 8);
}

// The DigestInfo a PKCS #1 v1.5 signature block holds for hash under the
// digest algorithm, with NULL parameters or without parameters.
bool digest_info_matches(const std::vector<unsigned char>& opened, const EncodedOid& digest_algorithm,
                         const _UString& hash) {
  for (int with_null = 1; with_null >= 0; --with_null) {
    DigestInfo info{};
    info.digestAlgorithm = algorithm_with_null(digest_algorithm);
    if (with_null == 0) info.digestAlgorithm.bit_mask = 0;
    info.digest.length = static_cast<uint32_t>(hash.length);
    info.digest.value = hash.value;
    std::vector<unsigned char> expected;
    if (encode(PDU_DigestInfo, &info, expected) != 0) return false;
    if (expected == opened) return true;
  }
  return false;
}

// "YYYYMMDDHHMMSS" of a signingTime value (UTCTime or GeneralizedTime in
// their DER forms); empty when the value is neither.
std::string signing_time_text(const Asn1Any& value) {
  const unsigned char* v = value.value;
  auto digits = [](const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (p[i] < '0' || p[i] > '9') return false;
    }
    return true;
  };
  if (v == nullptr) return {};
  if (value.length == 15 && v[0] == 0x17 && v[1] == 13 && digits(v + 2, 12) && v[14] == 'Z') {
    std::string text = (v[2] < '5') ? "20" : "19";
    text.append(reinterpret_cast<const char*>(v + 2), 12);
    return text;
  }
  if (value.length == 17 && v[0] == 0x18 && v[1] == 15 && digits(v + 2, 14) && v[16] == 'Z') {
    return std::string(reinterpret_cast<const char*>(v + 2), 14);
  }
  return {};
}

// The text of a signingTime value (signing_time_text) when it names a time
// that exists: a UTCTime or a GeneralizedTime, read whole, each field in the
// range the time checks take (the decoder leaves them unchecked, and a month
// 13 would be shown as it is or carried into another date), in a form the
// signer's slot shows (a fraction of a second decodes, but would verify with
// no time handed out). Empty otherwise.
std::string readable_signing_time(const Asn1Any& value) {
  if (value.value == nullptr || value.length < 1 || value.length > INT32_MAX) return {};
  std::string text = signing_time_text(value);
  if (text.empty()) return {};
  asn::DecodedValue time(PDU_SigningTime);
  if (time.decode(value.value, static_cast<int64_t>(value.length)) != 0) return {};
  if (!dn::checked_seconds(*time.as<Time>())) return {};
  return text;
}

bool repeats_extensions(const Certificate& cert) {
  const TBSCertificate& tbs = cert.tbsCertificate;
  return (tbs.bit_mask & TBSCertificate_extensions_present) != 0 && cert::repeats_extension(tbs.extensions);
}

void append_crypto(char* error_text) {
  if (error_text != nullptr) ASN_CMS_GetZrCryptErrMsg(error_text, CMS_ERROR_TEXT_SIZE);
}

}  // namespace

bool names_certificate(const SignerIdentifier& sid, const Certificate& cert) {
  bool named = false;
  if (sid.choice == SignerIdentifier_issuerAndSerialNumber_chosen) {
    const IssuerAndSerialNumber& is = sid.u.issuerAndSerialNumber;
    const Asn1HugeInt16& serial = cert.tbsCertificate.serialNumber;
    named = same_bytes(is.serialNumber.value, is.serialNumber.length, serial.value, serial.length) &&
            ASN_dnCMP(&is.issuer, &cert.tbsCertificate.issuer) == 0;
  } else if (sid.choice == SignerIdentifier_subjectKeyIdentifier_chosen) {
    bin::OwnedBuffer id;
    named = ASN_Cert_GetSKID(&cert, id.get()) == 0 &&
            same_bytes(id.data(), static_cast<size_t>(id.size()), sid.u.subjectKeyIdentifier.value,
                       sid.u.subjectKeyIdentifier.length);
  }
  // A certificate that repeats an extension is never read for a signer;
  // only a certificate the identifier names is looked at for that.
  return named && !repeats_extensions(cert);
}

const Certificate* named_certificate(CertificateSet certificates, const SignerIdentifier& sid) {
  for (auto* c = certificates; c != nullptr; c = c->next) {
    const Certificate* candidate = nullptr;
    if (c->value.choice == CertificateChoices_certificate_chosen) {
      candidate = &c->value.u.certificate;
    } else if (c->value.choice == CertificateChoices_certificates_chosen && c->value.u.certificates != nullptr) {
      candidate = c->value.u.certificates->userCertificate;
    }
    if (candidate != nullptr && names_certificate(sid, *candidate)) return candidate;
  }
  return nullptr;
}

namespace {

// The size of a DER element with `content` octets of contents and a
// one-octet identifier.
size_t der_size(size_t content) { return common::der_header_size(content) + content; }

}  // namespace

size_t signed_attributes_size(SignedAttributes attributes) {
  size_t set = 0;
  for (auto* n = attributes; n != nullptr; n = n->next) {
    size_t values = 0;
    for (auto* v = n->value.values; v != nullptr; v = v->next) values += static_cast<size_t>(v->value.length);
    set += der_size(der_size(n->value.type.length) + der_size(values));
  }
  return der_size(set);
}

void forget_signers(CmsResult* result, int from) {
  if (result == nullptr) return;
  for (int i = from < 0 ? 0 : from; i < CMS_MAX_SIGNERS; ++i) {
    BVAPI_BIN_Reset(&result->signerCert[i]);
    BVAPI_BIN_Reset(&result->signerIssuer[i]);
    BVAPI_BIN_Reset(&result->signerTime[i]);
    result->signerSerial[i] = 0;
  }
}

uint32_t verify_signer(const SignerInfo* signer, const Asn1Octets32* signature, CmsResult* result, int index,
                       char* error_text, const EncodedOid& content_type) {
  if (signer == nullptr || result == nullptr || index < 0 || index >= CMS_MAX_SIGNERS) return CMS_ERR_ARGUMENT;
  int hash_id = ASN_CMS_GetSigAlg(&signer->digestAlgorithm.algorithm);
  if (hash_id == -1) {
    std::fprintf(stderr, "ASN_CMS_GetSigAlg fail\n");
    set_errno(CMS_ERR_ALGORITHM);
  }
  int public_key = 0;
  int padding = 0;
  if (ASN_CMS_GetASymmAlg(&signer->signatureAlgorithm.algorithm, &public_key, &padding) != 0) {
    std::fprintf(stderr, "ASN_CMS_GetASymmAlg fail\n");
    set_errno(CMS_ERR_ALGORITHM);
  }
  bin::OwnedBuffer content_hash;
  static unsigned char nothing = 0;
  _UString none{0, &nothing};
  const _UString* content = result->content.value != nullptr ? &result->content : &none;
  uint32_t rc = ASN_CMS_Hash(hash_id, content, content_hash.get());
  if (rc != 0) {
    std::fprintf(stderr, "ASN_CMS_Hash fail(%d)\n", static_cast<int>(rc));
    set_errno(CMS_ERR_HASH);
    append_crypto(error_text);
    return CMS_ERR_HASH;
  }
  if (signature == nullptr || signature->length > 0x7FFFFFFFu) return CMS_ERR_ARGUMENT;
  _UString signature_bytes{static_cast<int32_t>(signature->length), signature->value};
  bin::OwnedBuffer opened;
  rc = ASN_CMS_ASymmDecrypt(public_key, nullptr, &result->signerCert[index], &signature_bytes, padding, 1,
                            opened.get());
  if (rc != 0) {
    std::fprintf(stderr, "ASN_CMS_ASymmDecrypt fail(%d)\n", static_cast<int>(rc));
    set_errno(CMS_ERR_OPEN_SIGNATURE);
    append_crypto(error_text);
    return CMS_ERR_OPEN_SIGNATURE;
  }
  std::vector<unsigned char> block(opened.data(), opened.data() + opened.size());
  const EncodedOid& digest_algorithm = signer->digestAlgorithm.algorithm;

  if ((signer->bit_mask & SignerInfo_signedAttrs_present) == 0) {
    if (!digest_info_matches(block, digest_algorithm, *content_hash.get())) {
      set_errno(CMS_ERR_MISMATCH);
      return CMS_ERR_MISMATCH;
    }
    e_errno = 0;
    return 0;
  }

  // RFC 5652 section 5.3: the signed attributes carry exactly one content
  // type, equal to the encapsulated one, and exactly one message digest,
  // equal to the content's digest; each with exactly one value.
  std::vector<unsigned char> digest_value;
  element(digest_value, 0x04, content_hash.data(), static_cast<size_t>(content_hash.size()));
  std::vector<unsigned char> type_value;
  element(type_value, 0x06, content_type.value, content_type.length);
  int digests = 0;
  int types = 0;
  int times = 0;
  std::string signing_time;  // the one signing time's text, handed out once the signer verifies
  for (auto* n = signer->signedAttrs; n != nullptr; n = n->next) {
    const PKIX1Explicit88_Attribute& a = n->value;
    const AttributeValues_node* first = a.values;
    bool single = first != nullptr && first->next == nullptr;
    if (same_oid(a.type, id_messageDigest)) {
      ++digests;
      if (!single || !same_bytes(first->value.value, first->value.length, digest_value.data(), digest_value.size())) {
        set_errno(CMS_ERR_MISMATCH);
        return CMS_ERR_MISMATCH;
      }
    } else if (same_oid(a.type, id_contentType)) {
      ++types;
      if (!single || !same_bytes(first->value.value, first->value.length, type_value.data(), type_value.size())) {
        set_errno(CMS_ERR_MISMATCH);
        return CMS_ERR_MISMATCH;
      }
    } else if (same_oid(a.type, id_signingTime)) {
      // Likewise one signing time with one value, a time that exists: of
      // two, neither is the time the signer signed at.
      if (++times == 1 && single) signing_time = readable_signing_time(first->value);
      if (times > 1 || signing_time.empty()) {
        set_errno(CMS_ERR_MISMATCH);
        return CMS_ERR_MISMATCH;
      }
    }
  }
  if (digests != 1 || types != 1) {
    set_errno(CMS_ERR_MISMATCH);
    return CMS_ERR_MISMATCH;
  }
  std::vector<unsigned char> der;
  SignedAttributes head = signer->signedAttrs;
  if (signed_attributes_size(head) > kMaxSignedAttributes || encode(PDU_SignedAttributes, &head, der) != 0 ||
      der.empty()) {
    set_errno(CMS_ERR_ENCODE);
    return CMS_ERR_ENCODE;
  }
  der[0] = 0x31;
  _UString der_bytes{static_cast<int32_t>(der.size()), der.data()};
  bin::OwnedBuffer attributes_hash;
  rc = ASN_CMS_Hash(hash_id, &der_bytes, attributes_hash.get());
  if (rc != 0) {
    set_errno(CMS_ERR_HASH);
    append_crypto(error_text);
    return CMS_ERR_HASH;
  }
  if (!digest_info_matches(block, digest_algorithm, *attributes_hash.get())) {
    set_errno(CMS_ERR_MISMATCH);
    return CMS_ERR_MISMATCH;
  }
  if (!signing_time.empty()) {
    BVAPI_BIN_Set(&result->signerTime[index], reinterpret_cast<const unsigned char*>(signing_time.data()),
                  static_cast<int32_t>(signing_time.size()));
  }
  e_errno = 0;
  return 0;
}

uint32_t verify_signers(SignerInfos signers, CmsResult* result, char* error_text, const EncodedOid& content_type) {
  if (result == nullptr) return CMS_ERR_ARGUMENT;
  if (signers == nullptr) {
    // A message without a signer proves nothing.
    std::fprintf(stderr, "ASN_CMS_Verify_SingerInfo fail(%d)\n", static_cast<int>(CMS_ERR_MISMATCH));
    set_errno(CMS_ERR_MISMATCH);
    return CMS_ERR_MISMATCH;
  }
  int i = 0;
  for (auto* n = signers; n != nullptr; n = n->next, ++i) {
    if (i >= CMS_MAX_SIGNERS) return CMS_ERR_ARGUMENT;
    uint32_t rc = verify_signer(&n->value, &n->value.signature, result, i, error_text, content_type);
    if (rc != 0) {
      std::fprintf(stderr, "ASN_CMS_Verify_SingerInfo fail(%d)\n", static_cast<int>(rc));
      // A slot names a signer only once its signature verified under it.
      forget_signers(result, i);
      return rc;
    }
  }
  return 0;
}

namespace {

// Fills slot i from the certificate that find(sid of SignerInfo i) answers
// (null: the slot stays empty); the count is the number of SignerInfos.
// `der`: the encoding kept for every slot, else each certificate's own.
template <typename Find>
uint32_t fill_slots(SignerInfos signers, CmsResult* result, Find find, const _UString* der = nullptr) {
  int count = 0;
  for (auto* n = signers; n != nullptr; n = n->next) ++count;
  if (count > CMS_MAX_SIGNERS) {
    set_errno(CMS_ERR_ARGUMENT);
    return CMS_ERR_ARGUMENT;
  }
  int i = 0;
  for (auto* s = signers; s != nullptr; s = s->next, ++i) {
    const Certificate* cert = find(s->value.sid);
    if (cert == nullptr) continue;
    uint32_t rc = fill_slot(result, i, cert, der);
    if (rc != 0) return rc;
  }
  result->signerCount = static_cast<uint32_t>(count);
  return 0;
}

}  // namespace

uint32_t find_signer_certificates(CertificateSet certificates, SignerInfos signers, CmsResult* result) {
  if (result == nullptr) return CMS_ERR_ARGUMENT;
  if (certificates == nullptr) {
    set_errno(CMS_ERR_NO_CERTIFICATES);
    return CMS_ERR_NO_CERTIFICATES;
  }
  const int form = certificates->value.choice;
  if (form != CertificateChoices_certificate_chosen && form != CertificateChoices_certificates_chosen) {
    set_errno(CMS_ERR_CONTENT_TYPE);
    return CMS_ERR_CONTENT_TYPE;
  }
  // Slot i is the certificate that SignerInfo i names, whatever the order
  // of the set.
  return fill_slots(signers, result,
                    [&](const SignerIdentifier& sid) { return named_certificate(certificates, sid); });
}

namespace {

// Decodes the caller's certificate for a result, with the line a refused one
// has always written.
bool decode_caller_certificate(const CmsResult* result, const _UString* certificate, asn::DecodedValue& cert) {
  if (result != nullptr && ASN_CMS_Asn1DecodeCert(certificate, cert.out()) == 0 &&
      !repeats_extensions(*cert.as<Certificate>()))
    return true;
  std::fprintf(stderr, "Certificate_PDU asn1Decode fail(%d)\n", static_cast<int>(CMS_ERR_DECODE));
  return false;
}

}  // namespace

uint32_t match_caller_certificate(CmsResult* result, SignerInfos signers, const _UString* certificate) {
  asn::DecodedValue cert(PDU_Certificate);
  if (!decode_caller_certificate(result, certificate, cert)) return CMS_ERR_ENCODE;
  const Certificate* mine = cert.as<Certificate>();
  return fill_slots(
      signers, result,
      [&](const SignerIdentifier& sid) { return names_certificate(sid, *mine) ? mine : nullptr; }, certificate);
}

uint32_t set_signer_certificate(CmsResult* result, const _UString* certificate) {
  asn::DecodedValue cert(PDU_Certificate);
  if (!decode_caller_certificate(result, certificate, cert)) return CMS_ERR_ENCODE;
  Certificate* value = cert.as<Certificate>();
  result->signerSerial[0] = serial_value(value->tbsCertificate.serialNumber);
  char* issuer = nullptr;
  int rc = ASN_ExtractRdn(&value->tbsCertificate.issuer, &issuer, 1);
  if (rc != 0 || issuer == nullptr) {
    std::fprintf(stderr, "ASN_ExtractRdn fail(%d)\n", rc);
    return static_cast<uint32_t>(rc != 0 ? rc : -1);
  }
  uint32_t set = set_bytes(&result->signerIssuer[0], reinterpret_cast<unsigned char*>(issuer), std::strlen(issuer));
  BV_free(issuer);
  if (set != 0) return set;
  result->signerKeyForm = 1;
  if (BVAPI_BIN_Copy(&result->signerCert[0], certificate) != 0) return CMS_ERR_ARGUMENT;
  result->signerCount = 1;
  return 0;
}

namespace {

// Error lines and standard-error texts of the three processing entries.
struct Variant {
  const site::ProcessSites& sites;
  bool not_signed_data_line;   // "not signedData\n" on standard error
  bool runtime_text_in_line;   // "SignedData_PDU asn1Decode fail(%s:%d)\n"
  bool signers_stderr;         // "ASN_CMS_FindSignerCertificate fail(%d)\n"
  bool no_certificates_stderr; // "SignedData certificates is not present\n"
};

constexpr Variant kInit{site::kProcessInitSites, true, false, true, true};
constexpr Variant kInit2{site::kProcessInit2Sites, false, true, false, true};
constexpr Variant kPkcs7{site::kProcessPkcs7Sites, false, false, false, false};

// The fields of either signed-data form that processing reads.
struct SignedView {
  bool has_certificates = false;
  CertificateSet certificates = nullptr;
  SignerInfos signers = nullptr;
  EncodedOid content_type{0, nullptr};
  const unsigned char* content = nullptr;
  size_t content_length = 0;
};

// What a decoding refused without being run reports in place of the
// runtime's text.
constexpr char kNotFollowed[] = "not decoded: the signers cannot be followed";

void decode_failed(CmsContext* context, const Variant& v, const asn::Site& line, bool decoded = true) {
  if (v.runtime_text_in_line) {
    std::fprintf(stderr, "SignedData_PDU asn1Decode fail(%s:%d)\n", decoded ? asn::runtime_message() : kNotFollowed,
                 static_cast<int>(CMS_ERR_DECODE));
  } else {
    std::fprintf(stderr, "SignedData_PDU asn1Decode fail(%d)\n", static_cast<int>(CMS_ERR_DECODE));
  }
  set_errno(CMS_ERR_DECODE);
  report(context, line);
}

}  // namespace

uint32_t process_signed(CmsContext* context, const _UString* message, Form form, const _UString* certificate,
                        bool with_caller_certificate, ProcessOutcome& outcome) {
  outcome = ProcessOutcome{};
  if (context == nullptr) return CMS_ERR_CONTEXT;
  const Variant& v = form == Form::kPkcs7 ? kPkcs7 : (with_caller_certificate ? kInit2 : kInit);
  if (empty(message)) {
    report(context, v.sites.empty);
    return CMS_ERR_ARGUMENT;
  }
  // A value alone is decoded as signed data below: what the bounds cannot
  // follow in it would not decode.
  const SignedBound bound = check_signed_bounds(message, nullptr, Signers::kCounted, Alone::kSigned);
  switch (bound) {
    case SignedBound::kAttributesOversized:
      std::fprintf(stderr, "ASN_CMS_Verify_SignerInfos fail(%d)\n", static_cast<int>(CMS_ERR_ENCODE));
      set_errno(CMS_ERR_ENCODE);
      return CMS_ERR_ENCODE;
    case SignedBound::kTooManySigners: {
      // As the signers' certificates are matched: the slots hold five.
      const bool caller = with_caller_certificate && !empty(certificate);
      if (v.signers_stderr && !caller)
        std::fprintf(stderr, "ASN_CMS_FindSignerCertificate fail(%d)\n", static_cast<int>(CMS_ERR_ARGUMENT));
      set_errno(CMS_ERR_ARGUMENT);
      report(context, (caller ? site::kProcessCallerCert : v.sites.signers).with_code(CMS_ERR_ARGUMENT));
      return CMS_ERR_ARGUMENT;
    }
    case SignedBound::kWithin:
    case SignedBound::kUnreadable:
      break;
  }
  // Signed data that the bounds could not follow is refused where its
  // decoding would fail, without running it. The ContentInfo around it is
  // read as always: it holds the SignedData as one item, not decoded.
  const bool unreadable = bound == SignedBound::kUnreadable;
  const int pdu = form == Form::kPkcs7 ? PDU_SignedDataPKCS7 : PDU_SignedData;
  asn::DecodedValue wrapper(PDU_ContentInfo);
  asn::DecodedValue value(pdu);
  const asn::Site* content_line = &v.sites.content;
  if (ASN_CMS_Asn1Decode(PDU_ContentInfo, message, wrapper.out()) == 0) {
    const ContentInfo* info = wrapper.as<ContentInfo>();
    if (!same_oid(info->contentType, id_signedData)) {
      if (v.not_signed_data_line) std::fprintf(stderr, "not signedData\n");
      set_errno(CMS_ERR_CONTENT_TYPE);
      report(context, v.sites.type);
      return CMS_ERR_CONTENT_TYPE;
    }
    _UString inner{static_cast<int32_t>(info->content.length), info->content.value};
    if (unreadable || info->content.length > 0x7FFFFFFFu || ASN_CMS_Asn1Decode(pdu, &inner, value.out()) != 0) {
      decode_failed(context, v, v.sites.content, !unreadable);
      return CMS_ERR_DECODE;
    }
  } else if (const _UString alone = first_element(message);
             unreadable || ASN_CMS_Asn1Decode(pdu, &alone, value.out()) != 0) {
    decode_failed(context, v, v.sites.bare, !unreadable);
    return CMS_ERR_DECODE;
  } else {
    content_line = &v.sites.bare;
  }

  SignedView view;
  if (form == Form::kPkcs7) {
    const auto* s = value.as<SignedDataPKCS7>();
    view.has_certificates = (s->bit_mask & SignedDataPKCS7_certificates_present) != 0;
    view.certificates = s->certificates;
    view.signers = s->signerInfos;
    view.content_type = s->encapContentInfo.contentType;
    const unsigned char* content = nullptr;
    int32_t length = 0;
    const Asn1Any& any = s->encapContentInfo.content;
    // The content is the contents octets of the one element it holds, as
    // the element reader takes it (DER-like headers of the tags it knows).
    // One that it cannot read is refused as content that does not decode:
    // read as absent, it would be verified as the empty content.
    if (ASN_get(any.value, any.length, &content, &length) == 0 || content == nullptr) {
      decode_failed(context, v, *content_line);
      return CMS_ERR_DECODE;
    }
    view.content = content;
    view.content_length = static_cast<size_t>(length);
  } else {
    const auto* s = value.as<SignedData>();
    view.has_certificates = (s->bit_mask & SignedData_certificates_present) != 0;
    view.certificates = s->certificates;
    view.signers = s->signerInfos;
    view.content_type = s->encapContentInfo.eContentType;
    if ((s->encapContentInfo.bit_mask & EncapsulatedContentInfo_eContent_present) != 0) {
      view.content = s->encapContentInfo.eContent.value;
      view.content_length = s->encapContentInfo.eContent.length;
    }
  }

  context->contentKind = CMS_KIND_SIGNED_DATA;
  if (context->result != nullptr) {
    free_result(context->result);
    context->result = nullptr;
  }
  context->result = static_cast<CmsResult*>(std::calloc(1, sizeof(CmsResult)));
  if (context->result == nullptr) return CMS_ERR_ALLOC;
  CmsResult* result = context->result;

  const bool caller_certificate = with_caller_certificate && !empty(certificate);
  const bool carried = view.has_certificates && view.certificates != nullptr;
  if (!carried) {
    if (v.no_certificates_stderr) std::fprintf(stderr, "SignedData certificates is not present\n");
    if (with_caller_certificate) std::fprintf(stderr, "certificates not exist\n");
    if (!caller_certificate) {
      set_errno(CMS_ERR_NO_CERTIFICATES);
      report(context, v.sites.no_certificates);
      return CMS_ERR_NO_CERTIFICATES;
    }
    BVAPI_BIN_PrintHex2(stderr, certificate, "SIGNER CERT");
  }
  if (caller_certificate) {
    // The caller names the signer: every SignerInfo must name that
    // certificate and verify under it, whatever the message carries. A
    // SignerInfo that names another keeps its slot empty and fails below.
    uint32_t rc = match_caller_certificate(result, view.signers, certificate);
    if (rc != 0) {
      set_errno(rc);
      report(context, site::kProcessCallerCert.with_code(rc));
      return rc;
    }
  } else {
    uint32_t rc = find_signer_certificates(view.certificates, view.signers, result);
    if (rc != 0) {
      if (v.signers_stderr) std::fprintf(stderr, "ASN_CMS_FindSignerCertificate fail(%d)\n", static_cast<int>(rc));
      set_errno(rc);
      report(context, v.sites.signers.with_code(rc));
      return rc;
    }
  }
  if (view.content_length > 0) {
    uint32_t rc = set_bytes(&result->content, view.content, view.content_length);
    if (rc != 0) return rc;
  }
  uint32_t rc = verify_signers(view.signers, result, context->errorText, view.content_type);
  if (rc != 0) {
    std::fprintf(stderr, "ASN_CMS_Verify_SignerInfos fail(%d)\n", static_cast<int>(rc));
    outcome.signer_failed = true;
    return rc;
  }
  outcome.verified = 1;
  e_errno = 0;
  return 0;
}

namespace {

// How read_content_type found the start of a message.
enum class ContentTypeRead {
  kNotContentInfo,  // no SEQUENCE beginning with an OBJECT IDENTIFIER
  kMalformed,       // such a start that the decoder would refuse
  kRead,            // the content type, in the value given
};

// The content type of a ContentInfo, read from its first two headers and its
// OBJECT IDENTIFIER alone: the content is not read, so that a large message
// costs no more than a small one.
ContentTypeRead read_content_type(const _UString* message, asn::DecodedValue& type) {
  std::span<const unsigned char> in{message->value, static_cast<size_t>(message->length)};
  auto top = common::read_ber_header(in);
  if (!top || top->tag_class != 0 || top->number != 16) return ContentTypeRead::kNotContentInfo;
  auto contents = in.subspan(top->header_size, top->indefinite ? in.size() - top->header_size : top->length);
  auto oid = common::read_ber_header(contents);
  if (!oid || oid->tag_class != 0 || oid->number != 6) return ContentTypeRead::kNotContentInfo;
  if (oid->indefinite) return ContentTypeRead::kMalformed;
  const size_t oid_size = oid->header_size + oid->length;
  // The content that the type requires: its [0] header at least.
  auto content = common::read_ber_header(contents.subspan(oid_size));
  if (!content || content->tag_class != 2 || content->number != 0) return ContentTypeRead::kMalformed;
  if (type.decode(contents.data(), static_cast<int64_t>(oid_size)) != 0) return ContentTypeRead::kMalformed;
  return ContentTypeRead::kRead;
}

}  // namespace

}  // namespace pki::cms

using namespace pki::cms;

extern "C" MORV_EXPORT uint32_t ASN_CMS_GetContentType(CmsContext* context, const _UString* message,
                                                       int* kind) noexcept {
  return run_guarded(CMS_ERR_DECODE, [&]() -> uint32_t {
    if (kind != nullptr) *kind = 0;
    if (context == nullptr) return CMS_ERR_CONTEXT;
    if (empty(message)) {
      report(context, site::kTypeMessage);
      return CMS_ERR_ARGUMENT;
    }
    int found = 0;
    pki::asn::DecodedValue type_value(PDU_ObjectID);
    const ContentTypeRead read = read_content_type(message, type_value);
    if (read == ContentTypeRead::kMalformed) {
      set_errno(CMS_ERR_DECODE);
      report(context, site::kTypeDecode);
      return CMS_ERR_DECODE;
    }
    if (read == ContentTypeRead::kRead) {
      const EncodedOid& type = *type_value.as<EncodedOid>();
      if (same_oid(type, id_signedData)) found = CMS_KIND_SIGNED_DATA;
      else if (same_oid(type, id_envelopedData)) found = CMS_KIND_ENVELOPED_DATA;
      else if (same_oid(type, id_signedAndEnvelopedData)) found = CMS_KIND_SIGNED_AND_ENVELOPED_DATA;
      else if (same_oid(type, id_data)) found = CMS_KIND_DATA;
      else {
        e_errno = -1;
        return 0xFFFFFFFFu;
      }
    }
    if (found == 0) {
      static const int kPdus[][2] = {{PDU_SignedData, CMS_KIND_SIGNED_DATA},
                                     {PDU_EnvelopedData, CMS_KIND_ENVELOPED_DATA},
                                     {PDU_SignedAndEnvelopedData, CMS_KIND_SIGNED_AND_ENVELOPED_DATA},
                                     {PDU_Data, CMS_KIND_DATA}};
      // A signed value beyond the bounds is known by its shape, not decoded;
      // one that cannot be followed to its signers would decode as none.
      const SignedBound bound = check_signed_bounds(message, &found);
      if (bound == SignedBound::kUnreadable) {
        set_errno(CMS_ERR_DECODE);
        report(context, site::kTypeDecode);
        return CMS_ERR_DECODE;
      }
      if (bound == SignedBound::kWithin) found = 0;
      // A value alone that the bounds cannot follow as signed data decodes
      // as neither signed type: it is not decoded as them, at any length.
      const bool not_signed =
          found == 0 && check_signed_bounds(message, nullptr, Signers::kCounted, Alone::kSigned) ==
                            SignedBound::kUnreadable;
      for (const auto& p : kPdus) {
        if (found != 0) break;
        if (not_signed && (p[1] == CMS_KIND_SIGNED_DATA || p[1] == CMS_KIND_SIGNED_AND_ENVELOPED_DATA)) continue;
        pki::asn::DecodedValue value(p[0]);
        if (ASN_CMS_Asn1Decode(p[0], message, value.out()) == 0) {
          found = p[1];
          break;
        }
      }
    }
    if (found == 0) {
      set_errno(CMS_ERR_DECODE);
      report(context, site::kTypeDecode);
      return CMS_ERR_DECODE;
    }
    context->contentKind = found;
    if (kind != nullptr) *kind = found;
    e_errno = 0;
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_Process_Init(CmsContext* context, const _UString* message,
                                                                int* verified) noexcept {
  if (verified != nullptr) *verified = 0;
  return run_guarded(CMS_ERR_DECODE, [&]() -> uint32_t {
    ProcessOutcome outcome;
    uint32_t rc = process_signed(context, message, Form::kCms, nullptr, false, outcome);
    if (verified != nullptr) *verified = outcome.verified;
    return rc;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_Process_InitPKCS7(CmsContext* context,
                                                                     const _UString* message,
                                                                     int* verified) noexcept {
  if (verified != nullptr) *verified = 0;
  return run_guarded(CMS_ERR_DECODE, [&]() -> uint32_t {
    ProcessOutcome outcome;
    uint32_t rc = process_signed(context, message, Form::kPkcs7, nullptr, false, outcome);
    if (verified != nullptr) *verified = outcome.verified;
    return rc;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_Process_Init2(CmsContext* context, const _UString* message,
                                                                 const _UString* certificate,
                                                                 int* verified) noexcept {
  if (verified != nullptr) *verified = 0;
  return run_guarded(CMS_ERR_DECODE, [&]() -> uint32_t {
    ProcessOutcome outcome;
    uint32_t rc = process_signed(context, message, Form::kCms, certificate, true, outcome);
    if (verified != nullptr) *verified = outcome.verified;
    return rc;
  });
}

namespace {

CmsResult* result_of(CmsContext* context, uint32_t& rc) {
  if (context == nullptr) {
    rc = CMS_ERR_CONTEXT;
    return nullptr;
  }
  if (context->result == nullptr) {
    e_errno = static_cast<int32_t>(CMS_ERR_CONTEXT);
    rc = CMS_ERR_CONTEXT;
    return nullptr;
  }
  e_errno = 0;
  rc = 0;
  return context->result;
}

}  // namespace

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_GetSignCert(CmsContext* context,
                                                               _UString certificates[CMS_MAX_SIGNERS],
                                                               int* count) noexcept {
  if (count != nullptr) *count = 0;
  uint32_t rc;
  CmsResult* result = result_of(context, rc);
  if (result == nullptr) return rc;
  if (result->signerKeyForm != 1) return 0;
  if (certificates != nullptr) {
    for (int i = 0; i < CMS_MAX_SIGNERS; ++i) certificates[i] = result->signerCert[i];
  }
  if (count != nullptr) *count = static_cast<int>(result->signerCount);
  return 0;
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_GetSigningTime(CmsContext* context,
                                                                  _UString times[CMS_MAX_SIGNERS]) noexcept {
  uint32_t rc;
  CmsResult* result = result_of(context, rc);
  if (result == nullptr) return rc;
  if (times != nullptr) {
    for (int i = 0; i < CMS_MAX_SIGNERS; ++i) times[i] = result->signerTime[i];
  }
  return 0;
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_GetSignerCount(CmsContext* context, int* count) noexcept {
  if (count != nullptr) *count = 0;
  uint32_t rc;
  CmsResult* result = result_of(context, rc);
  if (result == nullptr) return rc;
  if (count != nullptr) *count = static_cast<int>(result->signerCount);
  return 0;
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_GetOriginalMsg(CmsContext* context, _UString* out) noexcept {
  uint32_t rc;
  CmsResult* result = result_of(context, rc);
  if (result == nullptr) return rc;
  if (out == nullptr || BVAPI_BIN_Copy(out, &result->content) != 0) return CMS_ERR_ARGUMENT;
  return 0;
}

extern "C" MORV_EXPORT void ASN_CMS_GetPlianText(CmsContext* context, _UString* out) noexcept {
  if (context == nullptr || out == nullptr || context->result == nullptr) return;
  const _UString& content = context->result->content;
  BVAPI_BIN_Set(out, content.value, content.value != nullptr ? content.length : 0);
}

// An empty first slot (no certificate verified the first signer) leaves out
// as it was.
extern "C" MORV_EXPORT void ASN_CMS_GetFirstSignerCert(CmsContext* context, _UString* out) noexcept {
  if (context == nullptr || out == nullptr || context->result == nullptr) return;
  const _UString& first = context->result->signerCert[0];
  if (first.value != nullptr) BVAPI_BIN_Set(out, first.value, first.length);
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_Process_Release(CmsContext* context) noexcept {
  if (context == nullptr || context->result == nullptr) return 0;
  free_result(context->result);
  std::memset(context, 0, sizeof(CmsContext));
  return 0;
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedAndEnvData_Process_Release(CmsContext* context) noexcept {
  return ASN_CMS_SignedData_Process_Release(context);
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_BuildCertificatePath(void) noexcept {
  e_errno = 0;
  return 0;
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_FindSignerCertificate(CertificateSet certificates, SignerInfos signers,
                                                              CmsResult* result) noexcept {
  return run_guarded(CMS_ERR_DECODE, [&] { return find_signer_certificates(certificates, signers, result); });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SetSignerCertificate(CmsResult* result, SignerInfos,
                                                             const _UString* certificate) noexcept {
  return run_guarded(CMS_ERR_ENCODE, [&] { return set_signer_certificate(result, certificate); });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_Verify_SingerInfos(SignerInfos signers, CmsResult* result,
                                                           char* error_text) noexcept {
  return run_guarded(CMS_ERR_MISMATCH, [&] { return verify_signers(signers, result, error_text, id_data); });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_Verify_SingerInfo(const SignerInfo* signer, const Asn1Octets32* signature,
                                                          CmsResult* result, int index, char* error_text) noexcept {
  return run_guarded(CMS_ERR_MISMATCH,
                     [&] { return verify_signer(signer, signature, result, index, error_text, id_data); });
}

extern "C" MORV_EXPORT int ASN_CMS_GetSigAlg(const EncodedOid* algorithm) noexcept {
  if (algorithm == nullptr) return -1;
  namespace oid = pki::asn::oid;
  if (same_oid(*algorithm, oid::sha1_with_rsa()) || same_oid(*algorithm, oid::rsa_encryption()) ||
      same_oid(*algorithm, CryptographicMessageSyntax_id_RSAES_OAEP))
    return ZR_ALG_RSA;
  const struct {
    const EncodedOid& oid;
    int number;
  } hashes[] = {{oid::sha1(), ZR_ALG_SHA1},
                {oid::sha224(), ZR_ALG_SHA224},
                {oid::sha256(), ZR_ALG_SHA256},
                {oid::sha384(), ZR_ALG_SHA384},
                {oid::sha512(), ZR_ALG_SHA512}};
  for (const auto& h : hashes) {
    if (same_oid(*algorithm, h.oid)) return h.number;
  }
  return -1;
}

extern "C" MORV_EXPORT int ASN_CMS_GetASymmAlg(const EncodedOid* algorithm, int* public_key, int* padding) noexcept {
  namespace oid = pki::asn::oid;
  int pk = 0;
  int pad = 0;
  if (algorithm != nullptr) {
    const EncodedOid* v15[] = {&oid::sha1_with_rsa(),   &oid::rsa_encryption(),  &oid::sha224_with_rsa(),
                               &oid::sha256_with_rsa(), &oid::sha384_with_rsa(), &oid::sha512_with_rsa()};
    for (const auto* o : v15) {
      if (same_oid(*algorithm, *o)) pk = ZR_ALG_RSA, pad = ZR_ALG_RSA_PKCS1_ENC;
    }
    if (same_oid(*algorithm, CryptographicMessageSyntax_id_RSAES_OAEP)) pk = ZR_ALG_RSA, pad = ZR_ALG_RSA_OAEP;
  }
  if (public_key != nullptr) *public_key = pk;
  if (padding != nullptr) *padding = pad;
  return pk == ZR_ALG_RSA ? 0 : -1;
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_Data_Generate(CmsContext* context, const _UString* data,
                                                      _UString* out) noexcept {
  return run_guarded(CMS_ERR_ENCODE, [&]() -> uint32_t {
    if (context == nullptr) return CMS_ERR_CONTEXT;
    if (data == nullptr || out == nullptr || data->length < 0 || (data->length > 0 && data->value == nullptr))
      return CMS_ERR_ARGUMENT;
    Data octets{static_cast<uint32_t>(data->length), data->value};
    std::vector<unsigned char> inner;
    int rc = encode(PDU_Data, &octets, inner);
    if (rc != 0) {
      std::fprintf(stderr, "AsnData asn1Encode fail(%d)\n", rc);
      return static_cast<uint32_t>(rc);
    }
    ContentInfo info{};
    info.contentType = EncodedOid{id_data.length, id_data.value};
    info.content = Asn1Any{inner.size(), inner.data()};
    std::vector<unsigned char> outer;
    rc = encode(PDU_ContentInfo, &info, outer);
    if (rc != 0) {
      set_errno(CMS_ERR_ENCODE);
      report(context, site::kDataEncode);
      return static_cast<uint32_t>(rc);
    }
    return set_bytes(out, outer.data(), outer.size());
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_Data_Process(CmsContext* context, const _UString* message,
                                                     _UString* out) noexcept {
  return run_guarded(CMS_ERR_DECODE, [&]() -> uint32_t {
    if (context == nullptr) return CMS_ERR_CONTEXT;
    if (out == nullptr) return CMS_ERR_ARGUMENT;
    pki::asn::DecodedValue wrapper(PDU_ContentInfo);
    if (ASN_CMS_Asn1Decode(PDU_ContentInfo, message, wrapper.out()) != 0) {
      set_errno(CMS_ERR_DECODE);
      report(context, site::kDataDecode);
      return CMS_ERR_DECODE;
    }
    const ContentInfo* info = wrapper.as<ContentInfo>();
    pki::asn::DecodedValue data(PDU_Data);
    _UString inner{static_cast<int32_t>(info->content.length), info->content.value};
    if (info->content.length > 0x7FFFFFFFu || ASN_CMS_Asn1Decode(PDU_Data, &inner, data.out()) != 0) {
      set_errno(CMS_ERR_DECODE);
      report(context, site::kDataContent);
      return CMS_ERR_DECODE;
    }
    const Data* octets = data.as<Data>();
    return set_bytes(out, octets->value, octets->length);
  });
}
