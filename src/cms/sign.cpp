// Signed-data generation: signed attributes, the signature, one signer and
// the addition of a signer to an existing message.
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "asn1/errors.h"
#include "asn/context.h"
#include "bvapi/dn.h"
#include "cms/internal.h"
#include "cms/build.h"
#include "cms/sites.h"
#include "common/clock.h"
#include "common/der.h"
#include "common/guard.h"
#include "zrcrypt/module.h"

using pki::common::run_guarded;

namespace pki::cms {

namespace {

unsigned char kNullParameters[] = {0x05, 0x00};

void set_errno(uint32_t code) { e_errno = static_cast<int32_t>(code); }

EncodedOid oid_of(const EncodedOid& named) { return EncodedOid{named.length, named.value}; }

}  // namespace

AlgorithmIdentifier algorithm_with_null(const EncodedOid& oid) {
  AlgorithmIdentifier a{};
  a.bit_mask = AlgorithmIdentifier_parameters_present;
  a.algorithm = oid_of(oid);
  a.parameters.length = sizeof kNullParameters;
  a.parameters.value = kNullParameters;
  return a;
}

void element(std::vector<unsigned char>& out, unsigned char tag, const unsigned char* content, size_t length) {
  common::append_der_header(out, tag, length);
  if (length > 0) out.insert(out.end(), content, content + length);
}

void signing_time_value(std::time_t when, std::vector<unsigned char>& out) {
  std::tm t{};
  gmtime_r(&when, &t);
  int year = t.tm_year + 1900;
  char text[32];
  // RFC 5652: UTCTime for 1950 to 2049, GeneralizedTime outside.
  if (year >= 1950 && year < 2050) {
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    element(out, 0x17, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
  } else {
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", year, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    element(out, 0x18, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
  }
}

uint32_t SignedAttributeSet::build(const EncodedOid& content_type, const _UString& digest) {
  m_values[0].clear();
  element(m_values[0], 0x06, content_type.value, content_type.length);
  m_values[1].clear();
  signing_time_value(pki::common::now(), m_values[1]);
  m_values[2].clear();
  element(m_values[2], 0x04, digest.value, static_cast<size_t>(digest.length));
  const EncodedOid* types[3] = {&id_contentType, &id_signingTime, &id_messageDigest};
  for (int i = 0; i < 3; ++i) {
    m_value_nodes[i] = AttributeValues_node{nullptr, Asn1Any{m_values[i].size(), m_values[i].data()}};
    m_nodes[i].next = i < 2 ? &m_nodes[i + 1] : nullptr;
    m_nodes[i].value.type = oid_of(*types[i]);
    m_nodes[i].value.values = &m_value_nodes[i];
  }
  SignedAttributes head = &m_nodes[0];
  if (encode(PDU_SignedAttributes, &head, m_der) != 0 || m_der.empty()) return CMS_ERR_ENCODE;
  m_der[0] = 0x31;
  return 0;
}

// Signed attributes of the context's signature id over content, whose
// content type is content_type.
uint32_t gen_signed_attributes(CmsContext* context, const _UString* content, const EncodedOid& content_type,
                               SignedAttributeSet& set) {
  const SignatureAlgorithm* algorithm = signature_algorithm(context->signId);
  if (algorithm == nullptr) {
    set_errno(CMS_ERR_ALGORITHM);
    report(context, site::kAttrAlgorithm);
    return CMS_ERR_ALGORITHM;
  }
  bin::OwnedBuffer digest;
  // An absent (detached) content is hashed as zero octets.
  static unsigned char nothing = 0;
  _UString none{0, &nothing};
  const _UString* in = content != nullptr && content->value != nullptr ? content : &none;
  if (ASN_CMS_Hash(algorithm->hash_id, in, digest.get()) != 0) {
    set_errno(CMS_ERR_HASH);
    report(context, site::kAttrHash);
    append_crypto_message(context);
    return CMS_ERR_HASH;
  }
  if (set.build(content_type, *digest.get()) != 0) {
    set_errno(CMS_ERR_ENCODE);
    report(context, site::kAttrEncode);
    return CMS_ERR_ENCODE;
  }
  e_errno = 0;
  return 0;
}

// The RSASSA-PKCS1-v1_5 signature of data under the context's signature id.
uint32_t gen_signature(CmsContext* context, const _UString* key, const _UString* data, _UString* out) {
  const SignatureAlgorithm* algorithm = signature_algorithm(context->signId);
  if (algorithm == nullptr) {
    std::fprintf(stderr, "ASN_CMS_GetSignatureAlg fail(%d)\n", static_cast<int>(CMS_ERR_ALGORITHM));
    set_errno(CMS_ERR_ALGORITHM);
    report(context, site::kSigAlgorithm);
    return CMS_ERR_ALGORITHM;
  }
  bin::OwnedBuffer digest;
  uint32_t rc = ASN_CMS_Hash(algorithm->hash_id, data, digest.get());
  if (rc != 0) {
    std::fprintf(stderr, "ASN_CMS_Hash fail(%d)\n", static_cast<int>(rc));
    set_errno(CMS_ERR_HASH);
    report(context, site::kSigHash);
    append_crypto_message(context);
    return CMS_ERR_HASH;
  }
  DigestInfo info{};
  info.digestAlgorithm = algorithm_with_null(*algorithm->digest);
  info.digest.length = static_cast<uint32_t>(digest.size());
  info.digest.value = digest.get()->value;
  bin::OwnedBuffer encoded;
  rc = ASN_CMS_Asn1Encode(PDU_DigestInfo, &info, encoded.get());
  if (rc != 0) {
    std::fprintf(stderr, "ASN_CMS_Asn1Encode fail(%d)\n", static_cast<int>(rc));
    set_errno(CMS_ERR_DECODE);
    report(context, site::kSigEncode);
    return CMS_ERR_DECODE;
  }
  bin::OwnedBuffer signature;
  rc = ASN_CMS_ASymmEncrypt(ZR_ALG_RSA, key, nullptr, encoded.get(), ZR_ALG_RSA_PKCS1_ENC, 2, signature.get());
  if (rc != 0) {
    std::fprintf(stderr, "ASN_CMS_ASymmEncrypt fail(%d)\n", static_cast<int>(rc));
    set_errno(CMS_ERR_SIGN);
    report(context, site::kSigRsa);
    append_crypto_message(context);
    return CMS_ERR_SIGN;
  }
  if (BVAPI_BIN_Copy(out, signature.get()) != 0) return CMS_ERR_SIGN;
  e_errno = 0;
  return 0;
}

namespace {

// The parts of one signer that generation builds: signed attributes (or
// none), the signature, the decoded certificate and the SignerInfo over them.
struct SignerParts {
  SignedAttributeSet attributes;
  bin::OwnedBuffer signature;
  asn::DecodedValue certificate{PDU_Certificate};
  SignerInfo info{};
};

// Decodes the signer's certificate and builds the SignerInfo over the parts'
// signed attributes (unless mode is 1) and signature.
uint32_t describe_signer(CmsContext* context, const _UString* certificate, int mode,
                         const site::SignerSites& sites, SignerParts& parts) {
  if (ASN_CMS_Asn1DecodeCert(certificate, parts.certificate.out()) != 0) {
    report(context, sites.certificate.with_code(static_cast<uint32_t>(e_errno)));
    set_errno(CMS_ERR_DECODE);
    return CMS_ERR_DECODE;
  }
  const SignatureAlgorithm* algorithm = signature_algorithm(context->signId);
  if (algorithm == nullptr) {
    set_errno(CMS_ERR_ALGORITHM);
    report(context, sites.algorithm);
    return CMS_ERR_ALGORITHM;
  }
  const Certificate* cert = parts.certificate.as<Certificate>();
  SignerInfo& info = parts.info;
  info.version = 1;
  info.sid.choice = SignerIdentifier_issuerAndSerialNumber_chosen;
  info.sid.u.issuerAndSerialNumber.issuer = cert->tbsCertificate.issuer;
  info.sid.u.issuerAndSerialNumber.serialNumber = cert->tbsCertificate.serialNumber;
  info.digestAlgorithm = algorithm_with_null(*algorithm->digest);
  info.signatureAlgorithm = algorithm_with_null(*algorithm->signature);
  if (mode != 1) {
    info.bit_mask |= SignerInfo_signedAttrs_present;
    info.signedAttrs = parts.attributes.head();
  }
  info.signature.length = static_cast<uint32_t>(parts.signature.size());
  info.signature.value = parts.signature.get()->value;
  return 0;
}

// Signs content (mode 1 directly, else through signed attributes of type
// content_type) and builds the SignerInfo.
uint32_t make_signer(CmsContext* context, const _UString* content, const EncodedOid& content_type,
                     const _UString* key, const _UString* certificate, int mode, const site::SignerSites& sites,
                     SignerParts& parts) {
  uint32_t rc;
  if (mode == 1) {
    rc = gen_signature(context, key, content, parts.signature.get());
    if (rc != 0) {
      std::fprintf(stderr, "ASN_CMS_GenSignature fail(%d)\n", static_cast<int>(rc));
      return rc;
    }
  } else {
    rc = gen_signed_attributes(context, content, content_type, parts.attributes);
    if (rc != 0) return static_cast<uint32_t>(e_errno);
    _UString der{static_cast<int32_t>(parts.attributes.der().size()),
                 const_cast<unsigned char*>(parts.attributes.der().data())};
    rc = gen_signature(context, key, &der, parts.signature.get());
    if (rc != 0) return rc;
  }
  return describe_signer(context, certificate, mode, sites, parts);
}

// The SignedData of one signer over content, as generation encodes it, and
// the nodes of its lists.
struct OneSignerData {
  DigestAlgorithmIdentifiers_node digest{};
  CertificateSet_node certificate{};
  SignerInfos_node signer{};
  SignedData signed_data{};

  OneSignerData(const CmsContext* context, const SignerParts& parts, const unsigned char* content,
                uint32_t content_length) {
    const SignatureAlgorithm* algorithm = signature_algorithm(context->signId);
    digest = DigestAlgorithmIdentifiers_node{nullptr, algorithm_with_null(*algorithm->digest)};
    certificate.value.choice = CertificateChoices_certificate_chosen;
    certificate.value.u.certificate = *parts.certificate.as<Certificate>();
    signer = SignerInfos_node{nullptr, parts.info};
    signed_data.version = 1;
    signed_data.digestAlgorithms = &digest;
    signed_data.encapContentInfo.bit_mask = EncapsulatedContentInfo_eContent_present;
    signed_data.encapContentInfo.eContentType = oid_of(id_data);
    signed_data.encapContentInfo.eContent.length = content_length;
    signed_data.encapContentInfo.eContent.value = const_cast<unsigned char*>(content);
    if (context->option == CMS_OPTION_WITH_CERTIFICATE) {
      signed_data.bit_mask |= SignedData_certificates_present;
      signed_data.certificates = &certificate;
    }
    signed_data.signerInfos = &signer;
  }
  OneSignerData(const OneSignerData&) = delete;
  OneSignerData& operator=(const OneSignerData&) = delete;
};

// Encodes signed_data and wraps it in a ContentInfo into out. Both
// encodings stay in the runtime's own buffers, and the inner one goes as
// soon as the outer one holds it: a large content is not copied again into
// vectors on the way, nor held three times at once.
uint32_t wrap_signed_data(CmsContext* context, SignedData& signed_data, const site::EncodingSites& sites,
                          _UString* out) {
  asn::Encoding outer;
  {
    asn::Encoding inner;
    int rc = ASN_Encode(PDU_SignedData, &signed_data, inner.get());
    if (rc != 0) {
      set_errno(CMS_ERR_ENCODE);
      report(context, sites.signed_data.with_message(asn::runtime_message()));
      return CMS_ERR_ENCODE;
    }
    ContentInfo info{};
    info.contentType = oid_of(id_signedData);
    info.content.length = static_cast<size_t>(inner.size());
    info.content.value = inner.get()->value;
    rc = ASN_Encode(PDU_ContentInfo, &info, outer.get());
    if (rc != 0) {
      set_errno(CMS_ERR_ENCODE);
      report(context, sites.content_info.with_message(asn::runtime_message()));
      return CMS_ERR_ENCODE;
    }
  }
  if (outer.size() > INT32_MAX || BVAPI_BIN_Set(out, outer.data(), static_cast<int32_t>(outer.size())) != 0)
    return CMS_ERR_ARGUMENT;
  e_errno = 0;
  return 0;
}

bool empty(const _UString* buffer) { return buffer == nullptr || buffer->value == nullptr || buffer->length < 1; }

uint32_t generate(CmsContext* context, const _UString* content, const _UString* key, const _UString* certificate,
                  _UString* out, int mode) {
  if (context == nullptr) return CMS_ERR_CONTEXT;
  if (empty(content)) {
    report(context, site::kGenContent);
    return CMS_ERR_ARGUMENT;
  }
  if (empty(key)) {
    report(context, site::kGenKey);
    return CMS_ERR_ARGUMENT;
  }
  if (empty(certificate)) {
    report(context, site::kGenCert);
    return CMS_ERR_ARGUMENT;
  }
  if (out == nullptr) return CMS_ERR_ARGUMENT;
  auto parts = std::make_unique<SignerParts>();
  uint32_t rc = make_signer(context, content, id_data, key, certificate, mode, site::kGenSigner, *parts);
  if (rc != 0) return rc;
  auto data = std::make_unique<OneSignerData>(context, *parts, content->value, static_cast<uint32_t>(content->length));
  return wrap_signed_data(context, data->signed_data, site::kGenEncoding, out);
}

// The size of a DER element of content_length contents octets.
uint64_t element_size(uint64_t content_length) { return common::der_header_size(content_length) + content_length; }

// The contents octets of the element at the start of in (nothing when in
// does not start with one).
std::optional<std::span<const unsigned char>> contents_of(std::span<const unsigned char> in) {
  auto element = common::read_der(in);
  if (!element) return std::nullopt;
  return element->content;
}

// The element at the start of in, after the first `skip` elements.
std::optional<std::span<const unsigned char>> element_after(std::span<const unsigned char> in, int skip) {
  for (int i = 0; i < skip; ++i) {
    auto element = common::read_der(in);
    if (!element) return std::nullopt;
    in = in.subspan(element->size);
  }
  return in;
}

uint32_t length_of_signed_data(CmsContext* context, const _UString* certificate, size_t signature_length,
                               uint64_t content_length, uint64_t* length) {
  if (context == nullptr) return CMS_ERR_CONTEXT;
  // Far past any buffer, and short of where the sums below would wrap.
  if (empty(certificate) || length == nullptr || signature_length == 0 || content_length > (uint64_t{1} << 62))
    return CMS_ERR_ARGUMENT;
  const SignatureAlgorithm* algorithm = signature_algorithm(context->signId);
  if (algorithm == nullptr) return CMS_ERR_ALGORITHM;
  // The parts of the signer as generation makes them, with the values that
  // need the content or the key (the digest, the signature) left as zeros
  // of their sizes: the digest of no octets has the size of any digest.
  auto parts = std::make_unique<SignerParts>();
  static unsigned char nothing = 0;
  _UString none{0, &nothing};
  bin::OwnedBuffer digest;
  if (ASN_CMS_Hash(algorithm->hash_id, &none, digest.get()) != 0) return CMS_ERR_HASH;
  std::fill_n(digest.get()->value, digest.size(), 0);
  if (parts->attributes.build(id_data, *digest.get()) != 0) return CMS_ERR_ENCODE;
  if (signature_length > INT32_MAX || BVAPI_BIN_Resize(parts->signature.get(), static_cast<int>(signature_length)) != 0)
    return CMS_ERR_ARGUMENT;
  parts->signature.get()->length = static_cast<int32_t>(signature_length);
  uint32_t rc = describe_signer(context, certificate, 0, site::kGenSigner, *parts);
  if (rc != 0) return rc;
  // The message over no content, and the contents lengths of the six
  // elements around the content: ContentInfo, its [0], SignedData,
  // EncapsulatedContentInfo, its [0] and the OCTET STRING.
  auto data = std::make_unique<OneSignerData>(context, *parts, &nothing, 0);
  bin::OwnedBuffer empty_message;
  rc = wrap_signed_data(context, data->signed_data, site::kGenEncoding, empty_message.get());
  if (rc != 0) return rc;
  std::span<const unsigned char> at(empty_message.get()->value, static_cast<size_t>(empty_message.size()));
  uint64_t levels[6];
  const int skips[6] = {0, 1, 0, 2, 1, 0};  // elements before the next one inside
  for (int i = 0; i < 6; ++i) {
    auto inner = element_after(at, skips[i]);
    auto contents = inner ? contents_of(*inner) : std::nullopt;
    if (!contents) return CMS_ERR_ENCODE;
    levels[i] = contents->size();
    at = *contents;
  }
  if (levels[5] != 0) return CMS_ERR_ENCODE;
  // Inside out: each element grows by the growth of the one it holds.
  uint64_t grown = content_length;
  for (int i = 5; i > 0; --i) {
    const uint64_t growth = element_size(grown) - element_size(levels[i]);
    grown = levels[i - 1] + growth;
  }
  *length = element_size(grown);
  return 0;
}

bool same_oid(const EncodedOid& a, const EncodedOid& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.value, b.value, a.length) == 0);
}

uint32_t add_signer(CmsContext* context, const _UString* message, const _UString* key,
                    const _UString* certificate, _UString* out) {
  if (context == nullptr) return CMS_ERR_CONTEXT;
  if (empty(message)) {
    report(context, site::kAddMessage);
    return CMS_ERR_ARGUMENT;
  }
  if (empty(key)) {
    report(context, site::kAddKey);
    return CMS_ERR_ARGUMENT;
  }
  if (empty(certificate)) {
    report(context, site::kAddCert);
    return CMS_ERR_ARGUMENT;
  }
  if (out == nullptr) return CMS_ERR_ARGUMENT;
  // The old signers' attributes are copied into the new message: beyond the
  // bound they fail as the new message's encoding would, before the old one
  // is decoded. Adding to more than five signers stays allowed. Signed data
  // that the bounds cannot follow is refused where it would fail to decode,
  // without decoding it.
  const SignedBound bound = check_signed_bounds(message, nullptr, Signers::kAny);
  if (bound == SignedBound::kAttributesOversized) {
    set_errno(CMS_ERR_ENCODE);
    report(context, site::kAddEncoding.signed_data.with_message(site::kEncodeFailed));
    return CMS_ERR_ENCODE;
  }
  asn::DecodedValue wrapper(PDU_ContentInfo);
  if (ASN_CMS_Asn1Decode(PDU_ContentInfo, message, wrapper.out()) != 0) {
    set_errno(CMS_ERR_DECODE);
    report(context, site::kAddDecode);
    return CMS_ERR_DECODE;
  }
  const ContentInfo* info = wrapper.as<ContentInfo>();
  if (!same_oid(info->contentType, id_signedData)) {
    set_errno(CMS_ERR_CONTENT_TYPE);
    report(context, site::kAddType);
    return CMS_ERR_CONTENT_TYPE;
  }
  asn::DecodedValue old_value(PDU_SignedData);
  _UString inner{static_cast<int32_t>(info->content.length), info->content.value};
  if (bound == SignedBound::kUnreadable || info->content.length > 0x7FFFFFFFu ||
      ASN_CMS_Asn1Decode(PDU_SignedData, &inner, old_value.out()) != 0) {
    set_errno(CMS_ERR_DECODE);
    report(context, site::kAddSignedData);
    return CMS_ERR_DECODE;
  }
  context->contentKind = CMS_KIND_SIGNED_DATA;
  const SignedData* old = old_value.as<SignedData>();
  int count = 0;
  uint32_t rc = ASN_CMS_FindSignerCounts(old, &count);
  if (rc != 0) {
    report(context, site::kAddCount.with_code(rc));
    return rc;
  }
  const EncapsulatedContentInfo& encap = old->encapContentInfo;
  _UString content{0, nullptr};
  if ((encap.bit_mask & EncapsulatedContentInfo_eContent_present) != 0) {
    if (encap.eContent.length > 0x7FFFFFFFu) return CMS_ERR_ARGUMENT;
    content = _UString{static_cast<int32_t>(encap.eContent.length), encap.eContent.value};
  }
  auto parts = std::make_unique<SignerParts>();
  rc = make_signer(context, &content, encap.eContentType, key, certificate, 0, site::kAddSignerParts, *parts);
  if (rc != 0) return rc;
  const SignatureAlgorithm* algorithm = signature_algorithm(context->signId);

  // Digest algorithms: the old ones, and the new signer's when it is not
  // among them, so that every signer's algorithm stays listed.
  std::vector<DigestAlgorithmIdentifiers_node> digests;
  bool have = false;
  for (auto* n = old->digestAlgorithms; n != nullptr; n = n->next) {
    digests.push_back(DigestAlgorithmIdentifiers_node{nullptr, n->value});
    if (same_oid(n->value.algorithm, *algorithm->digest)) have = true;
  }
  if (!have) digests.push_back(DigestAlgorithmIdentifiers_node{nullptr, algorithm_with_null(*algorithm->digest)});

  std::vector<CertificateSet_node> certificates;
  if (context->option == CMS_OPTION_WITH_CERTIFICATE) {
    const CertificateSet first = (old->bit_mask & SignedData_certificates_present) != 0 ? old->certificates : nullptr;
    if (first != nullptr && first->value.choice != CertificateChoices_certificate_chosen) {
      set_errno(CMS_ERR_DECODE);
      report(context, site::kAddChoices);
      return CMS_ERR_DECODE;
    }
    for (auto* n = first; n != nullptr; n = n->next) certificates.push_back(CertificateSet_node{nullptr, n->value});
    CertificateSet_node added{};
    added.value.choice = CertificateChoices_certificate_chosen;
    added.value.u.certificate = *parts->certificate.as<Certificate>();
    certificates.push_back(added);
  }
  std::vector<SignerInfos_node> signers;
  for (auto* n = old->signerInfos; n != nullptr; n = n->next) signers.push_back(SignerInfos_node{nullptr, n->value});
  signers.push_back(SignerInfos_node{nullptr, parts->info});
  for (size_t i = 0; i + 1 < digests.size(); ++i) digests[i].next = &digests[i + 1];
  for (size_t i = 0; i + 1 < certificates.size(); ++i) certificates[i].next = &certificates[i + 1];
  for (size_t i = 0; i + 1 < signers.size(); ++i) signers[i].next = &signers[i + 1];

  SignedData signed_data{};
  signed_data.version = old->version > 1 ? old->version : 1;
  signed_data.digestAlgorithms = digests.data();
  signed_data.encapContentInfo = encap;
  if (!certificates.empty()) {
    signed_data.bit_mask |= SignedData_certificates_present;
    signed_data.certificates = certificates.data();
  }
  if ((old->bit_mask & SignedData_crls_present) != 0) {
    signed_data.bit_mask |= SignedData_crls_present;
    signed_data.crls = old->crls;
  }
  signed_data.signerInfos = signers.data();
  return wrap_signed_data(context, signed_data, site::kAddEncoding, out);
}

}  // namespace

uint32_t signed_data_length(CmsContext* context, const _UString* certificate, size_t signature_length,
                            uint64_t content_length, uint64_t* length) {
  return length_of_signed_data(context, certificate, signature_length, content_length, length);
}

}  // namespace pki::cms

using namespace pki::cms;

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_Generate(CmsContext* context, const _UString* content,
                                                            const _UString* key, const _UString* certificate,
                                                            _UString* out, int mode) noexcept {
  return run_guarded(CMS_ERR_ENCODE, [&] { return generate(context, content, key, certificate, out, mode); });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_Generate_AA(CmsContext* context, const _UString* content,
                                                               const _UString* key, const _UString* certificate,
                                                               _UString* out) noexcept {
  return ASN_CMS_SignedData_Generate(context, content, key, certificate, out, 0);
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_Generate_NA(CmsContext* context, const _UString* content,
                                                               const _UString* key, const _UString* certificate,
                                                               _UString* out) noexcept {
  return ASN_CMS_SignedData_Generate(context, content, key, certificate, out, 1);
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SignedData_Generate_AA_Add(CmsContext* context, const _UString* message,
                                                                   const _UString* key,
                                                                   const _UString* certificate,
                                                                   _UString* out) noexcept {
  return run_guarded(CMS_ERR_ENCODE, [&] { return add_signer(context, message, key, certificate, out); });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_GenSignedAttributes(CmsContext* context, const _UString* content,
                                                            SignedAttributes** out_list,
                                                            _UString* out_der) noexcept {
  return run_guarded(CMS_ERR_ENCODE, [&]() -> uint32_t {
    if (context == nullptr) return CMS_ERR_CONTEXT;
    if (out_der == nullptr) return CMS_ERR_ARGUMENT;
    SignedAttributeSet set;
    uint32_t rc = gen_signed_attributes(context, content, id_data, set);
    if (rc != 0) return rc;
    _UString der{static_cast<int32_t>(set.der().size()), const_cast<unsigned char*>(set.der().data())};
    if (out_list != nullptr) {
      *out_list = nullptr;
      void* list = nullptr;
      if (ASN_CMS_Asn1Decode(PDU_SignedAttributes, &der, &list) != 0) return CMS_ERR_ENCODE;
      *out_list = static_cast<SignedAttributes*>(list);
    }
    if (BVAPI_BIN_Set(out_der, der.value, der.length) != 0) {
      if (out_list != nullptr) {
        ASN_freePDU(PDU_SignedAttributes, *out_list);
        *out_list = nullptr;
      }
      return CMS_ERR_ARGUMENT;
    }
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_GenSignature(CmsContext* context, const _UString* key,
                                                     const _UString* data, _UString* out) noexcept {
  return run_guarded(CMS_ERR_SIGN, [&]() -> uint32_t {
    if (context == nullptr) return CMS_ERR_CONTEXT;
    if (out == nullptr) return CMS_ERR_ARGUMENT;
    return gen_signature(context, key, data, out);
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_GetSignatureAlg(int signId, int* hash, int* public_key) noexcept {
  const SignatureAlgorithm* algorithm = signature_algorithm(signId);
  if (algorithm == nullptr) {
    e_errno = static_cast<int32_t>(CMS_ERR_ALGORITHM);
    return CMS_ERR_ALGORITHM;
  }
  if (hash != nullptr) *hash = algorithm->hash_id;
  if (public_key != nullptr) *public_key = ZR_ALG_RSA;
  return 0;
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SetSignatureAlg(int signId, SignerInfo* signer) noexcept {
  return run_guarded(CMS_ERR_ALGORITHM, [&]() -> uint32_t {
    const SignatureAlgorithm* algorithm = signature_algorithm(signId);
    if (algorithm == nullptr) {
      e_errno = static_cast<int32_t>(CMS_ERR_ALGORITHM);
      return CMS_ERR_ALGORITHM;
    }
    if (signer == nullptr) return CMS_ERR_ARGUMENT;
    ASN_oidcpy(&signer->digestAlgorithm.algorithm, algorithm->digest);
    ASN_oidcpy(&signer->signatureAlgorithm.algorithm, algorithm->signature);
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_FindSignerCounts(const SignedData* signed_data, int* count) noexcept {
  if (signed_data == nullptr || count == nullptr) return CMS_ERR_ARGUMENT;
  int signers = 0;
  for (auto* n = signed_data->signerInfos; n != nullptr; n = n->next) ++signers;
  const CertificateSet first =
      (signed_data->bit_mask & SignedData_certificates_present) != 0 ? signed_data->certificates : nullptr;
  if (first == nullptr || first->value.choice == CertificateChoices_certificate_chosen) {
    *count = signers;
    return 0;
  }
  if (first->value.choice == CertificateChoices_certificates_chosen) {
    int entries = 0;
    for (auto* n = first; n != nullptr; n = n->next) ++entries;
    *count = entries;
    return 0;
  }
  e_errno = static_cast<int32_t>(CMS_ERR_CONTENT_TYPE);
  return CMS_ERR_CONTENT_TYPE;
}

extern "C" MORV_EXPORT uint32_t BV_dncmp(const Name* a, const Name* b) noexcept {
  return run_guarded(CMS_ERR_NAME, [&]() -> uint32_t {
    if (ASN_dnCMP(a, b) == 0) return 0;
    e_errno = static_cast<int32_t>(CMS_ERR_NAME);
    return CMS_ERR_NAME;
  });
}
