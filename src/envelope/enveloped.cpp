// Enveloped-data messages: made for one to five recipients, opened by one.
#include "internal.h"

namespace pki::envelope {
namespace {

constexpr const char* kMake = "ASN_CMS_EnvelopedData_Generate()";
constexpr const char* kOpen = "ASN_CMS_EnvelopedData_Process()";

}  // namespace

uint32_t make_enveloped(char* error_text, const _UString* content, const _UString* certificates, int count,
                        _UString* out) {
  const Report r{error_text, kMake};
  if (!has_bytes(content) || out == nullptr) return r.fail(1317, "pTextIn->length", kInvalidInput, "Invalid input data.");
  if (count < 1 || count > kMaxRecipients)
    return r.fail(1319, "certCount", kInvalidInput, "Invalid input certCount.");
  if (!valid_recipients(certificates, count))
    return r.fail(1318, "pKMCert->length", kInvalidInput, "Invalid input cert.");

  Sealed sealed;
  uint32_t rc = seal(r, content, false, 1326, 1339, sealed);
  if (rc != 0) return rc;
  Recipients recipients;
  rc = recipients.build(r, sealed.key.get(), certificates, count, false, kKeyEncrypt, 1383, 1396);
  if (rc != 0) return rc;

  SeedCbcAlgorithm algorithm(sealed.iv.get());
  EnvelopedData ed{};
  ed.version = 0;
  ed.recipientInfos = recipients.head();
  ed.encryptedContentInfo.bit_mask = EncryptedContentInfo_encryptedContent_present;
  ed.encryptedContentInfo.contentType = id_data;
  ed.encryptedContentInfo.contentEncryptionAlgorithm = algorithm.value;
  ed.encryptedContentInfo.encryptedContent.length = static_cast<uint32_t>(sealed.ciphertext.get()->length);
  ed.encryptedContentInfo.encryptedContent.value = sealed.ciphertext.get()->value;
  bin::OwnedBuffer inner;
  const char* message = nullptr;
  if (encode(PDU_EnvelopedData, &ed, inner.get(), &message) != 0)
    return r.fail(1449, "EnvelopedData", kEncodeFailed, message);

  ContentInfo ci{};
  ci.contentType = id_envelopedData;
  ci.content.length = static_cast<uint64_t>(inner.get()->length);
  ci.content.value = inner.get()->value;
  bin::OwnedBuffer wrapped;
  if (encode(PDU_ContentInfo, &ci, wrapped.get(), &message) != 0)
    return r.fail(1460, "EnvelopedData", kEncodeFailed, message);
  if (BVAPI_BIN_Set(out, wrapped.get()->value, wrapped.get()->length) != 0)
    return r.fail(1460, "EnvelopedData", kEncodeFailed, "out of memory");
  e_errno = 0;
  return 0;
}

uint32_t open_enveloped(char* error_text, const _UString* message, const _UString* private_key,
                        const _UString* certificate, _UString* out, int32_t* content_kind) {
  const Report r{error_text, kOpen};
  if (!has_bytes(message) || out == nullptr)
    return r.fail(1103, "pEncodedMsg->length", kInvalidInput, "Invalid input data.");
  if (!has_bytes(certificate)) return r.fail(1104, "pKMCert->length", kInvalidInput, "Invalid input cert.");
  if (!has_bytes(private_key)) return r.fail(1105, "pKMKey->length", kInvalidInput, "Invalid input key.");

  // A ContentInfo around the EnvelopedData, or the EnvelopedData alone.
  asn::DecodedValue info(PDU_ContentInfo);
  asn::DecodedValue enveloped(PDU_EnvelopedData);
  if (info.decode(message->value, message->length) == 0) {
    const ContentInfo* ci = info.as<ContentInfo>();
    if (ASN_oidcmp(&ci->contentType, &id_envelopedData) != 0)
      return r.fail(1143, "pContentInfoPKCS7->contentType", kNotPkcs7, "not PKCS#7 format.");
    if (enveloped.decode(ci->content.value, static_cast<int64_t>(ci->content.length)) != 0)
      return r.fail(1136, "EnvelopedData_PDU", kDecodeFailed, "Failed asn1Decode");
  } else if (enveloped.decode(message->value, message->length) != 0) {
    return r.fail(1121, "EnvelopedData_PDU", kDecodeFailed, "Failed asn1Decode");
  }

  if (content_kind != nullptr) *content_kind = 2;
  const EnvelopedData* ed = enveloped.as<EnvelopedData>();
  const OpenLines lines{1152, 1182, 1190, 1198, 1225, 1232};
  bin::OwnedBuffer content;
  Unsealed keys;
  uint32_t rc = unseal(r, lines, ed->recipientInfos, ed->encryptedContentInfo, private_key, certificate,
                       content.get(), keys);
  if (rc != 0) return rc;
  if (BVAPI_BIN_Set(out, content.get()->value, content.get()->length) != 0)
    return r.fail(1232, "ASN_CMS_SymmDecrypt", kContentDecrypt, "failed to SymmDecrypt");
  e_errno = 0;
  return 0;
}

}  // namespace pki::envelope
