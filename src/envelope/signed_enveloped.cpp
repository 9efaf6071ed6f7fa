// Signed-and-enveloped messages (PKCS #7): one signer besides the
// recipients, in three variants:
//   0: ContentInfo wrapper, signed attributes, the signature encrypted under
//      the content key and the message's IV;
//   1: the bare SignedAndEnvelopedData, content type signedAndEnvelopedData
//      with NULL parameters (the fixed IV), the content signed directly, the
//      signature encrypted, signer and recipients named by their subjects;
//   2: as 0 with the signature left unencrypted.
#include <cstdlib>
#include <cstring>

#include "bvapi/cms.h"
#include "bvapi/csp.h"
#include "cms/internal.h"
#include "internal.h"

namespace pki::envelope {
namespace {

_UString view(const unsigned char* bytes, int64_t length) {
  return _UString{static_cast<int32_t>(length), const_cast<unsigned char*>(bytes)};
}

// Digest and signature algorithm identifiers of the SignerInfo, with NULL
// parameters, owning their identifier copies.
struct SignerAlgorithms {
  SignerInfo info{};
  ~SignerAlgorithms() {
    BV_free(info.digestAlgorithm.algorithm.value);
    BV_free(info.signatureAlgorithm.algorithm.value);
  }
};

unsigned char kNullParams[2] = {0x05, 0x00};

void with_null(AlgorithmIdentifier& a) {
  a.bit_mask = AlgorithmIdentifier_parameters_present;
  a.parameters = Asn1Any{2, kNullParams};
}

bool same_der(int pdu, const void* a, const void* b) {
  bin::OwnedBuffer x;
  bin::OwnedBuffer y;
  return encode(pdu, const_cast<void*>(a), x.get()) == 0 && encode(pdu, const_cast<void*>(b), y.get()) == 0 &&
         x.get()->length == y.get()->length &&
         std::memcmp(x.get()->value, y.get()->value, static_cast<size_t>(x.get()->length)) == 0;
}

// A signer whose sid names its certificate by subject (variant 1) has no
// certificate after the issuer-based match: find it by subject and serial.
void match_by_subject(CertificateSet certificates, SignerInfos signers, CmsResult* result) {
  int i = 0;
  for (const SignerInfos_node* s = signers; s != nullptr && i < CMS_MAX_SIGNERS; s = s->next, ++i) {
    if (result->signerCert[i].value != nullptr) continue;
    if (s->value.sid.choice != SignerIdentifier_issuerAndSerialNumber_chosen) continue;
    const IssuerAndSerialNumber& ias = s->value.sid.u.issuerAndSerialNumber;
    for (const CertificateSet_node* c = certificates; c != nullptr; c = c->next) {
      if (c->value.choice != CertificateChoices_certificate_chosen) continue;
      const Certificate& cert = c->value.u.certificate;
      const Asn1HugeInt16& serial = cert.tbsCertificate.serialNumber;
      if (serial.length != ias.serialNumber.length ||
          (serial.length > 0 && std::memcmp(serial.value, ias.serialNumber.value, serial.length) != 0))
        continue;
      if (!same_der(PDU_Name, &ias.issuer, &cert.tbsCertificate.subject)) continue;
      if (encode(PDU_Certificate, const_cast<Certificate*>(&cert), &result->signerCert[i]) == 0)
        result->signerKeyForm = 1;
      break;
    }
  }
}

}  // namespace

uint32_t make_signed_enveloped(CmsContext* ctx, const _UString* content, const _UString* key,
                               const _UString* signer_cert, const _UString* recipients, int count, _UString* out,
                               int variant) {
  if (ctx == nullptr) return CMS_ERR_CONTEXT;
  const Report r{ctx->errorText};
  if (!has_bytes(content) || out == nullptr || variant < 0 || variant > 2) return r.fail(site::kSignContent);
  if (!has_bytes(key)) return r.fail(site::kSignKey);
  if (!has_bytes(signer_cert)) return r.fail(site::kSignCert);
  if (count < 1 || count > kMaxRecipients) return r.fail(site::kSignCount);
  if (!valid_recipients(recipients, count)) return r.fail(site::kSignRecipients);

  const bool bare = variant == 1;
  Sealed sealed;
  uint32_t rc = seal(r, content, bare, site::kSignSeal, sealed);
  if (rc != 0) return rc;
  Recipients to;
  rc = to.build(r, sealed.key.get(), recipients, count, bare, site::kSignRecipientKeys);
  if (rc != 0) return rc;

  // The signature: over the signed attributes (0, 2) or the content (1).
  bin::OwnedBuffer signature;
  SignedAttributes* attributes = nullptr;  // a decoded PDU 118 value: the list head
  struct AttributesHolder {
    SignedAttributes** list;
    ~AttributesHolder() {
      if (*list != nullptr) ASN_freePDU(PDU_SignedAttributes, *list);
    }
  } attributes_holder{&attributes};
  if (bare) {
    rc = ASN_CMS_GenSignature(ctx, key, content, signature.get());
  } else {
    bin::OwnedBuffer attributes_der;
    rc = ASN_CMS_GenSignedAttributes(ctx, content, &attributes, attributes_der.get());
    if (rc != 0) return rc;
    rc = ASN_CMS_GenSignature(ctx, key, attributes_der.get(), signature.get());
  }
  if (rc != 0) return rc;
  bin::OwnedBuffer sealed_signature;
  if (variant != 2) {
    if (encrypt_with(sealed.key.get(), sealed.iv.get(), signature.get(), sealed_signature.get()) != 0)
      return r.crypto_fail(site::kSignSealSignature);
  }
  const bin::OwnedBuffer& written_signature = variant != 2 ? sealed_signature : signature;

  asn::DecodedValue cert(PDU_Certificate);
  if (cert.decode(signer_cert->value, signer_cert->length) != 0)
    return r.fail(site::kSignSignerCert);
  const Certificate* signer = cert.as<Certificate>();

  SignerAlgorithms si;
  if (ASN_CMS_SetSignatureAlg(ctx->signId, &si.info) != 0)
    return r.fail(site::kSignAlgorithm);
  with_null(si.info.digestAlgorithm);
  with_null(si.info.signatureAlgorithm);
  si.info.version = 1;
  si.info.sid.choice = SignerIdentifier_issuerAndSerialNumber_chosen;
  si.info.sid.u.issuerAndSerialNumber.issuer = bare ? signer->tbsCertificate.subject : signer->tbsCertificate.issuer;
  si.info.sid.u.issuerAndSerialNumber.serialNumber = signer->tbsCertificate.serialNumber;
  if (!bare) {
    si.info.bit_mask |= SignerInfo_signedAttrs_present;
    si.info.signedAttrs = attributes != nullptr ? *attributes : nullptr;
  }
  si.info.signature.length = static_cast<uint32_t>(written_signature.get()->length);
  si.info.signature.value = written_signature.get()->value;
  SignerInfos_node signer_node{nullptr, si.info};

  DigestAlgorithmIdentifiers_node digest{nullptr, si.info.digestAlgorithm};
  CertificateSet_node cert_node{};
  cert_node.value.choice = CertificateChoices_certificate_chosen;
  cert_node.value.u.certificate = *signer;

  SeedCbcAlgorithm algorithm(bare ? nullptr : sealed.iv.get());
  SignedAndEnvelopedData sed{};
  sed.version = 1;
  sed.recipientInfos = to.head();
  sed.digestAlgorithms = &digest;
  sed.encryptedContentInfo.bit_mask = EncryptedContentInfo_encryptedContent_present;
  sed.encryptedContentInfo.contentType = bare ? id_signedAndEnvelopedData : id_data;
  sed.encryptedContentInfo.contentEncryptionAlgorithm = algorithm.value;
  sed.encryptedContentInfo.encryptedContent.length = static_cast<uint32_t>(sealed.ciphertext.get()->length);
  sed.encryptedContentInfo.encryptedContent.value = sealed.ciphertext.get()->value;
  if (bare || ctx->option == CMS_OPTION_WITH_CERTIFICATE) {
    sed.bit_mask |= SignedAndEnvelopedData_certificates_present;
    sed.certificates = &cert_node;
  }
  sed.signerInfos = &signer_node;

  bin::OwnedBuffer inner;
  const char* message = nullptr;
  if (encode(PDU_SignedAndEnvelopedData, &sed, inner.get(), &message) != 0)
    return r.fail(site::kSignEncode.with_message(message));
  if (bare) {
    if (BVAPI_BIN_Set(out, inner.get()->value, inner.get()->length) != 0) return r.fail(site::kSignEncodeOut);
    e_errno = 0;
    return 0;
  }
  ContentInfo ci{};
  ci.contentType = id_signedAndEnvelopedData;
  ci.content.length = static_cast<uint64_t>(inner.get()->length);
  ci.content.value = inner.get()->value;
  bin::OwnedBuffer wrapped;
  if (encode(PDU_ContentInfo, &ci, wrapped.get(), &message) != 0)
    return r.fail(site::kSignWrap.with_message(message));
  if (BVAPI_BIN_Set(out, wrapped.get()->value, wrapped.get()->length) != 0) return r.fail(site::kSignWrapOut);
  e_errno = 0;
  return 0;
}

uint32_t open_signed_enveloped(CmsContext* ctx, const _UString* message, const _UString* key,
                               const _UString* certificate, _UString* out, int* verified) {
  if (verified != nullptr) *verified = 0;
  if (ctx == nullptr) return CMS_ERR_CONTEXT;
  const Report r{ctx->errorText};
  if (!has_bytes(message)) return r.fail(site::kVerifyMessage);
  if (!has_bytes(certificate)) return r.fail(site::kVerifyCert);
  if (!has_bytes(key)) return r.fail(site::kVerifyKey);
  // Signed attributes beyond the bound fail as their encoding would, before
  // anything is decoded. More signers than the slots hold are refused after
  // the content is opened, which is delivered all the same. A value that the
  // bounds cannot follow to its signers' end is refused where its decoding
  // would fail, without decoding it; a value alone is decoded as signed and
  // enveloped data, so what cannot be followed in it would not decode.
  const cms::SignedBound bound =
      cms::check_signed_bounds(message, nullptr, cms::Signers::kAny, cms::Alone::kSigned);
  if (bound == cms::SignedBound::kAttributesOversized)
    return r.fail(site::kVerifySigner.with_code(CMS_ERR_ENCODE));
  const bool unreadable = bound == cms::SignedBound::kUnreadable;

  // A ContentInfo around the SignedAndEnvelopedData, or the value alone.
  // Older writers changed the first A2 82 of the encoding into A0 82 (or the
  // reverse): a content that does not decode is tried once more with the
  // first A0 82 read as A2 82.
  asn::DecodedValue info(PDU_ContentInfo);
  asn::DecodedValue inner(PDU_SignedAndEnvelopedData);
  auto decode_inner = [&](const unsigned char* bytes, int64_t length) {
    if (unreadable) return false;
    if (inner.decode(bytes, length) == 0) return true;
    std::vector<unsigned char> copy(bytes, bytes + length);
    for (size_t i = 0; i + 1 < copy.size(); ++i) {
      if (copy[i] == 0xA0 && copy[i + 1] == 0x82) {
        copy[i] = 0xA2;
        return inner.decode(copy.data(), static_cast<int64_t>(copy.size())) == 0;
      }
    }
    return false;
  };
  if (info.decode(message->value, message->length) == 0) {
    const ContentInfo* ci = info.as<ContentInfo>();
    if (ASN_oidcmp(&ci->contentType, &id_signedAndEnvelopedData) != 0)
      return r.fail(site::kVerifyType);
    if (!decode_inner(ci->content.value, static_cast<int64_t>(ci->content.length)))
      return r.fail(site::kVerifyContent);
  } else if (const _UString alone = cms::first_element(message); !decode_inner(alone.value, alone.length)) {
    return r.fail(site::kVerifyBare);
  }
  ctx->contentKind = CMS_KIND_SIGNED_AND_ENVELOPED_DATA;
  const SignedAndEnvelopedData* sed = inner.as<SignedAndEnvelopedData>();

  bin::OwnedBuffer content;
  Unsealed keys;
  uint32_t rc = unseal(r, site::kVerifySteps, sed->recipientInfos, sed->encryptedContentInfo, key, certificate,
                       content.get(), keys);
  if (rc != 0) return rc;

  // The content is delivered from here on, verified or not.
  cms::free_result(ctx->result);
  ctx->result = static_cast<CmsResult*>(std::calloc(1, sizeof(CmsResult)));
  if (ctx->result == nullptr) return r.fail(site::kVerifyResult);
  CmsResult* result = ctx->result;
  if (BVAPI_BIN_Set(&result->content, content.get()->value, content.get()->length) != 0 ||
      (out != nullptr && BVAPI_BIN_Set(out, content.get()->value, content.get()->length) != 0))
    return r.fail(site::kVerifyResult);

  if ((sed->bit_mask & SignedAndEnvelopedData_certificates_present) == 0 || sed->certificates == nullptr)
    return r.fail(site::kVerifyNoCertificates);
  if (sed->signerInfos == nullptr) return r.fail(site::kVerifyNoSigner);
  rc = ASN_CMS_FindSignerCertificate(sed->certificates, sed->signerInfos, result);
  if (rc != 0) return r.fail(site::kVerifySignerCert.with_code(rc));
  match_by_subject(sed->certificates, sed->signerInfos, result);

  // Every signer verifies. A signature is opened with the content key only
  // when its length is not that of the signer's modulus: an unencrypted
  // signature (variant 2) is taken as it is, whatever it would decrypt to.
  int i = 0;
  for (const SignerInfos_node* s = sed->signerInfos; s != nullptr; s = s->next, ++i) {
    const Asn1Octets32& sig = s->value.signature;
    int bits = BVAPI_CSP_GetPubKeyModBits(&result->signerCert[i]);
    bin::OwnedBuffer opened;
    Asn1Octets32 checked = sig;
    if (bits <= 0 || sig.length != static_cast<uint32_t>((bits + 7) / 8)) {
      _UString sealed_sig = view(sig.value, sig.length);
      if (BVAPI_CSP_SymDecrypt(ZR_ALG_SEED, ZR_MODE_CBC, ZR_PAD_PKCS, keys.iv.get(), keys.key.get(), &sealed_sig,
                               opened.get()) == 0) {
        checked.length = static_cast<uint32_t>(opened.get()->length);
        checked.value = opened.get()->value;
      }
    }
    rc = ASN_CMS_Verify_SingerInfo(&s->value, &checked, result, i, ctx->errorText);
    if (rc != 0) {
      cms::forget_signers(result, i);
      return r.fail(site::kVerifySigner.with_code(rc));
    }
  }
  if (verified != nullptr) *verified = 1;
  e_errno = 0;
  return 0;
}

}  // namespace pki::envelope
