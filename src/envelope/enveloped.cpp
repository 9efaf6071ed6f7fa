// Enveloped-data messages: made for one to five recipients, opened by one.
#include "internal.h"

namespace pki::envelope {

uint32_t make_enveloped(char* error_text, const _UString* content, const _UString* certificates, int count,
                        _UString* out) {
  const Report r{error_text};
  if (!has_bytes(content) || out == nullptr) return r.fail(site::kMakeContent);
  if (count < 1 || count > kMaxRecipients) return r.fail(site::kMakeCount);
  if (!valid_recipients(certificates, count)) return r.fail(site::kMakeRecipients);

  Sealed sealed;
  uint32_t rc = seal(r, content, false, site::kMakeSeal, sealed);
  if (rc != 0) return rc;
  Recipients recipients;
  rc = recipients.build(r, sealed.key.get(), certificates, count, false, site::kMakeRecipientKeys);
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
    return r.fail(site::kMakeEncode.with_message(message));

  ContentInfo ci{};
  ci.contentType = id_envelopedData;
  ci.content.length = static_cast<uint64_t>(inner.get()->length);
  ci.content.value = inner.get()->value;
  bin::OwnedBuffer wrapped;
  if (encode(PDU_ContentInfo, &ci, wrapped.get(), &message) != 0)
    return r.fail(site::kMakeWrap.with_message(message));
  if (BVAPI_BIN_Set(out, wrapped.get()->value, wrapped.get()->length) != 0) return r.fail(site::kMakeOut);
  e_errno = 0;
  return 0;
}

uint32_t open_enveloped(char* error_text, const _UString* message, const _UString* private_key,
                        const _UString* certificate, _UString* out, int32_t* content_kind) {
  const Report r{error_text};
  if (!has_bytes(message) || out == nullptr) return r.fail(site::kOpenMessage);
  if (!has_bytes(certificate)) return r.fail(site::kOpenCert);
  if (!has_bytes(private_key)) return r.fail(site::kOpenKey);

  // A ContentInfo around the EnvelopedData, or the EnvelopedData alone.
  asn::DecodedValue info(PDU_ContentInfo);
  asn::DecodedValue enveloped(PDU_EnvelopedData);
  if (info.decode(message->value, message->length) == 0) {
    const ContentInfo* ci = info.as<ContentInfo>();
    if (ASN_oidcmp(&ci->contentType, &id_envelopedData) != 0)
      return r.fail(site::kOpenType);
    if (enveloped.decode(ci->content.value, static_cast<int64_t>(ci->content.length)) != 0)
      return r.fail(site::kOpenContent);
  } else if (enveloped.decode(message->value, message->length) != 0) {
    return r.fail(site::kOpenBare);
  }

  if (content_kind != nullptr) *content_kind = 2;
  const EnvelopedData* ed = enveloped.as<EnvelopedData>();
  bin::OwnedBuffer content;
  Unsealed keys;
  uint32_t rc = unseal(r, site::kOpenSteps, ed->recipientInfos, ed->encryptedContentInfo, private_key, certificate,
                       content.get(), keys);
  if (rc != 0) return rc;
  if (BVAPI_BIN_Set(out, content.get()->value, content.get()->length) != 0) return r.fail(site::kOpenSteps.content);
  e_errno = 0;
  return 0;
}

}  // namespace pki::envelope
