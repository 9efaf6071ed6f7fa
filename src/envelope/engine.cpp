// The enveloping engine: content sealing, recipients, and the opening of a
// sealed content by one recipient.
#include <cstring>

#include "asn1/errors.h"
#include "asn1/values.h"
#include "bvapi/cms.h"
#include "bvapi/csp.h"
#include "internal.h"
#include "zrcrypt/secure.h"

namespace pki::envelope {

const unsigned char kFixedIv[kIvSize] = {'5', '0', '9', '3', '7', '1', '8', '2',
                                         '4', '6', '6', '5', '0', '9', '1', '3'};

namespace {

_UString view(const unsigned char* bytes, int64_t length) {
  return _UString{static_cast<int32_t>(length), const_cast<unsigned char*>(bytes)};
}

// The DER of a Name, for comparing two names octet for octet.
bool name_der(const Name& name, bin::OwnedBuffer& out) {
  return encode(PDU_Name, const_cast<Name*>(&name), out.get()) == 0;
}

bool same_serial(const Asn1HugeInt16& a, const Asn1HugeInt16& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.value, b.value, a.length) == 0);
}

// The RSA padding of a key-transport algorithm; -1 for another one.
int key_transport_padding(const EncodedOid& oid) {
  static const EncodedOid* const v15[] = {&CryptographicMessageSyntax_rsaEncryption, &sha_1WithRSAEncryption,
                                          &CryptographicMessageSyntax_sha224WithRSAEncryption,
                                          &CryptographicMessageSyntax_sha256WithRSAEncryption,
                                          &CryptographicMessageSyntax_sha384WithRSAEncryption,
                                          &CryptographicMessageSyntax_sha512WithRSAEncryption};
  for (const EncodedOid* o : v15)
    if (ASN_oidcmp(&oid, o) == 0) return ZR_ALG_RSA_PKCS1_ENC;
  if (ASN_oidcmp(&oid, &CryptographicMessageSyntax_id_RSAES_OAEP) == 0) return ZR_ALG_RSA_OAEP;
  return -1;
}

}  // namespace

bool has_bytes(const _UString* b) { return b != nullptr && b->length > 0 && b->value != nullptr; }

uint32_t Report::fail(const asn::Site& site) const { return asn::fail(text, site); }

uint32_t Report::crypto_fail(const asn::Site& site) const {
  fail(site);
  if (text != nullptr) ASN_CMS_GetZrCryptErrMsg(text, CMS_ERROR_TEXT_SIZE);
  return site.code;
}

int encode(int pdu, void* value, _UString* out, const char** message) {
  EncodedBuffer enc{};
  int rc = asn1Encode(_world, pdu, value, &enc);
  if (rc != 0) {
    if (message != nullptr) *message = asn1GetErrMsg(_world);
    return rc;
  }
  if (enc.length > INT32_MAX) rc = -1;
  if (rc == 0 && BVAPI_BIN_Set(out, enc.value, static_cast<int32_t>(enc.length)) != 0) rc = -1;
  asn1FreeBuf(_world, enc.value);
  return rc;
}

uint32_t encrypt_with(const _UString* key, const _UString* iv, const _UString* in, _UString* out) {
  return ASN_CMS_SymmEncrypt(ZR_ALG_SEED, ZR_MODE_CBC, key, iv, in, out, ZR_PAD_PKCS);
}

uint32_t seal(const Report& r, const _UString* content, bool fixed_iv, const site::SealSites& sites, Sealed& out) {
  if (ASN_CMS_GenRandom(out.key.get(), kContentKeySize) != 0) return r.crypto_fail(sites.random);
  if (fixed_iv) {
    if (BVAPI_BIN_Set(out.iv.get(), kFixedIv, kIvSize) != 0) return r.fail(sites.random);
  } else if (ASN_CMS_GenRandom(out.iv.get(), kIvSize) != 0) {
    return r.crypto_fail(sites.random);
  }
  if (encrypt_with(out.key.get(), out.iv.get(), content, out.ciphertext.get()) != 0)
    return r.crypto_fail(sites.encrypt);
  return 0;
}

bool valid_recipients(const _UString* certificates, int count) {
  if (certificates == nullptr || count < 1 || count > kMaxRecipients) return false;
  for (int i = 0; i < count; ++i)
    if (!has_bytes(&certificates[i])) return false;
  return true;
}

uint32_t Recipients::build(const Report& r, const _UString* key, const _UString* certificates, int count,
                           bool by_subject, const site::RecipientSites& sites) {
  m_nodes.assign(static_cast<size_t>(count), RecipientInfos_node{});
  for (int i = 0; i < count; ++i) {
    if (ASN_CMS_ASymmEncrypt(ZR_ALG_RSA, nullptr, &certificates[i], key, ZR_ALG_RSA_PKCS1_ENC, 1, m_keys[i].get()) != 0)
      return r.crypto_fail(sites.key);
    auto cert = std::make_unique<asn::DecodedValue>(PDU_Certificate);
    if (cert->decode(certificates[i].value, certificates[i].length) != 0)
      return r.fail(sites.certificate);
    const TBSCertificate& tbs = cert->as<Certificate>()->tbsCertificate;

    RecipientInfos_node& node = m_nodes[i];
    node.next = i + 1 < count ? &m_nodes[i + 1] : nullptr;
    node.value.choice = RecipientInfo_ktri_chosen;
    KeyTransRecipientInfo& ktri = node.value.u.ktri;
    ktri.version = 0;
    ktri.rid.choice = RecipientIdentifier_issuerAndSerialNumber_chosen;
    // The name is the certificate's own (every attribute and string type
    // kept), not one rebuilt from its text.
    ktri.rid.u.issuerAndSerialNumber.issuer = by_subject ? tbs.subject : tbs.issuer;
    ktri.rid.u.issuerAndSerialNumber.serialNumber = tbs.serialNumber;
    ktri.keyEncryptionAlgorithm.algorithm = CryptographicMessageSyntax_rsaEncryption;
    ktri.keyEncryptionAlgorithm.bit_mask = AlgorithmIdentifier_parameters_present;
    static unsigned char null_params[2] = {0x05, 0x00};
    ktri.keyEncryptionAlgorithm.parameters = Asn1Any{2, null_params};
    ktri.encryptedKey.length = static_cast<uint32_t>(m_keys[i].get()->length);
    ktri.encryptedKey.value = m_keys[i].get()->value;
    m_certs.push_back(std::move(cert));
  }
  return 0;
}

SeedCbcAlgorithm::SeedCbcAlgorithm(const _UString* iv) : value{} {
  value.algorithm = seedCBC;
  value.bit_mask = AlgorithmIdentifier_parameters_present;
  if (iv == nullptr) {
    m_params[0] = 0x05;
    m_params[1] = 0x00;
    value.parameters = Asn1Any{2, m_params};
  } else {
    m_params[0] = 0x04;
    m_params[1] = kIvSize;
    std::memcpy(m_params + 2, iv->value, kIvSize);
    value.parameters = Asn1Any{sizeof m_params, m_params};
  }
}

uint32_t unseal(const Report& r, const site::OpenSites& sites, RecipientInfos recipients,
                const EncryptedContentInfo& eci, const _UString* private_key, const _UString* certificate,
                _UString* content, Unsealed& keys) {
  asn::DecodedValue cert(PDU_Certificate);
  if (cert.decode(certificate->value, certificate->length) != 0)
    return r.fail(sites.certificate);
  const TBSCertificate& tbs = cert.as<Certificate>()->tbsCertificate;

  // This recipient: a ktri naming the certificate by issuer and serial
  // number; failing that, the first one with the serial number alone (older
  // messages carry an issuer rebuilt from text). Other kinds of recipient
  // are passed over.
  bin::OwnedBuffer issuer;
  bool have_issuer = name_der(tbs.issuer, issuer);
  const KeyTransRecipientInfo* exact = nullptr;
  const KeyTransRecipientInfo* by_serial = nullptr;
  for (const RecipientInfos_node* node = recipients; node != nullptr && exact == nullptr; node = node->next) {
    if (node->value.choice != RecipientInfo_ktri_chosen) continue;
    const KeyTransRecipientInfo& ktri = node->value.u.ktri;
    if (ktri.rid.choice != RecipientIdentifier_issuerAndSerialNumber_chosen) continue;
    const IssuerAndSerialNumber& ias = ktri.rid.u.issuerAndSerialNumber;
    if (!same_serial(ias.serialNumber, tbs.serialNumber)) continue;
    if (by_serial == nullptr) by_serial = &ktri;
    bin::OwnedBuffer named;
    if (have_issuer && name_der(ias.issuer, named) && named.get()->length == issuer.get()->length &&
        std::memcmp(named.get()->value, issuer.get()->value, static_cast<size_t>(issuer.get()->length)) == 0)
      exact = &ktri;
  }
  const KeyTransRecipientInfo* mine = exact != nullptr ? exact : by_serial;
  if (mine == nullptr) return r.fail(sites.recipient);
  int padding = key_transport_padding(mine->keyEncryptionAlgorithm.algorithm);
  if (padding < 0) return r.fail(sites.algorithm);

  _UString wrapped = view(mine->encryptedKey.value, mine->encryptedKey.length);
  if (ASN_CMS_ASymmDecrypt(ZR_ALG_RSA, private_key, nullptr, &wrapped, padding, 2, keys.key.get()) != 0)
    return r.crypto_fail(sites.key);

  // The content-encryption algorithm: seedCBC only; its parameters an
  // OCTET STRING of one block, or NULL or absent for the fixed IV.
  if (ASN_oidcmp(&eci.contentEncryptionAlgorithm.algorithm, &seedCBC) != 0) return r.fail(sites.content_algorithm);
  const AlgorithmIdentifier& alg = eci.contentEncryptionAlgorithm;
  const bool has_params = (alg.bit_mask & AlgorithmIdentifier_parameters_present) != 0;
  const unsigned char* p = alg.parameters.value;
  uint32_t rc = 0;
  if (!has_params || (alg.parameters.length == 2 && p[0] == 0x05 && p[1] == 0x00)) {
    rc = BVAPI_BIN_Set(keys.iv.get(), kFixedIv, kIvSize);
  } else if (alg.parameters.length == 2 + kIvSize && p[0] == 0x04 && p[1] == kIvSize) {
    rc = BVAPI_BIN_Set(keys.iv.get(), p + 2, kIvSize);
  } else {
    return r.fail(sites.content_algorithm);
  }
  if (rc != 0) return r.fail(sites.content);

  // A content key of another size is not ours (a wrong key or a damaged
  // message), and nothing to decrypt is a failure too.
  if (keys.key.get()->length != kContentKeySize ||
      (eci.bit_mask & EncryptedContentInfo_encryptedContent_present) == 0 ||
      eci.encryptedContent.length == 0)
    return r.fail(sites.content);
  _UString ciphertext = view(eci.encryptedContent.value, eci.encryptedContent.length);
  if (ASN_CMS_SymmDecrypt(ZR_ALG_SEED, ZR_MODE_CBC, keys.key.get(), keys.iv.get(), &ciphertext, content,
                          ZR_PAD_PKCS) != 0)
    return r.crypto_fail(sites.content);
  return 0;
}

}  // namespace pki::envelope
