// envelope/internal.h: the enveloping engine shared by the enveloped-data
// and signed-and-enveloped-data messages.
//
// Content is encrypted with SEED-CBC and PKCS padding under a fresh 16-byte
// content key and a random 16-byte IV; the key goes to each recipient
// RSA-encrypted (PKCS #1 v1.5) under the public key of the recipient's
// certificate. Failures append one error line to the caller's 1024-byte
// error text (null: none) and set e_errno.
#ifndef MORV_SRC_ENVELOPE_INTERNAL_H
#define MORV_SRC_ENVELOPE_INTERNAL_H

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "asn1/types/certificates.h"
#include "asn1/types/messages.h"
#include "asn/context.h"
#include "bin/owned.h"
#include "bvapi/asn.h"
#include "bvapi/bin.h"
#include "envelope/sites.h"
#include "zrcrypt/module.h"

struct CmsContext;

namespace pki::envelope {

constexpr int kMaxRecipients = 5;
constexpr int kContentKeySize = 16;
constexpr int kIvSize = 16;

// The IV of messages whose parameters carry none (older messages, and the
// variant of the signed-and-enveloped message whose parameters are NULL).
extern const unsigned char kFixedIv[kIvSize];

bool has_bytes(const _UString* b);

// Error text of one operation.
struct Report {
  char* text;  // the context's 1024-byte error text, or null
  // Appends the line of a site (envelope/sites.h) and sets e_errno to its
  // code; answers the code.
  uint32_t fail(const asn::Site& site) const;
  // The same for a failed crypto call (made through the CMS unit's crypto
  // calls), followed by the crypto module's message when it fits.
  uint32_t crypto_fail(const asn::Site& site) const;
};

// Encodes value as PDU pdu into out (BVAPI_BIN_Set). 0 or the runtime's
// code; *message (when not null) receives the runtime's text on failure.
int encode(int pdu, void* value, _UString* out, const char** message = nullptr);

// The content encrypted once: key, IV and ciphertext.
struct Sealed {
  bin::OwnedBuffer key;
  bin::OwnedBuffer iv;
  bin::OwnedBuffer ciphertext;
};
// Draws a content key and an IV (fixed_iv: the fixed one) and encrypts the
// content. 0; 20014.
uint32_t seal(const Report& r, const _UString* content, bool fixed_iv, const site::SealSites& sites, Sealed& out);
// Encrypts bytes under an existing key and IV (SEED-CBC, PKCS padding).
uint32_t encrypt_with(const _UString* key, const _UString* iv, const _UString* in, _UString* out);

// The recipients of one message: decoded certificates and the nodes that
// point into them, alive until the message is encoded.
class Recipients {
 public:
  Recipients() = default;
  Recipients(const Recipients&) = delete;
  Recipients& operator=(const Recipients&) = delete;
  // Builds one ktri recipient per certificate (by_subject: the rid names the
  // certificate's subject instead of its issuer). The sites (and so the
  // code of a key-encryption failure) are the caller's.
  uint32_t build(const Report& r, const _UString* key, const _UString* certificates, int count, bool by_subject,
                 const site::RecipientSites& sites);
  RecipientInfos head() { return m_nodes.empty() ? nullptr : &m_nodes[0]; }

 private:
  std::vector<std::unique_ptr<asn::DecodedValue>> m_certs;
  std::array<bin::OwnedBuffer, kMaxRecipients> m_keys;
  std::vector<RecipientInfos_node> m_nodes;
};

// The content-encryption algorithm written: seedCBC with the IV as an OCTET
// STRING, or NULL parameters. The holder keeps the parameter octets.
class SeedCbcAlgorithm {
 public:
  explicit SeedCbcAlgorithm(const _UString* iv);  // null: NULL parameters
  AlgorithmIdentifier value;

 private:
  unsigned char m_params[2 + kIvSize];
};

// Checks that 1 <= count <= 5 and every certificate holds bytes.
bool valid_recipients(const _UString* certificates, int count);

// What the opening learnt besides the content.
struct Unsealed {
  bin::OwnedBuffer key;
  bin::OwnedBuffer iv;
};
// Finds this recipient (issuer and serial, else serial alone), decrypts the
// content key with the private key and the content with it. The sites are
// those of the message kind.
uint32_t unseal(const Report& r, const site::OpenSites& sites, RecipientInfos recipients,
                const EncryptedContentInfo& eci, const _UString* private_key, const _UString* certificate,
                _UString* content, Unsealed& keys);

// The messages of this unit, on a caller's error text.
// make_enveloped: out = DER ContentInfo {id-envelopedData, EnvelopedData}.
uint32_t make_enveloped(char* error_text, const _UString* content, const _UString* certificates, int count,
                        _UString* out);
// open_enveloped: out = the content of a ContentInfo holding an
// EnvelopedData, or of a bare EnvelopedData.
// *content_kind (when not null) becomes 2 once the message decodes.
uint32_t open_enveloped(char* error_text, const _UString* message, const _UString* private_key,
                        const _UString* certificate, _UString* out, int32_t* content_kind = nullptr);
// The signed-and-enveloped message (variants 0-2) and its opening, on a
// CMS context (signId, option, errorText, contentKind, result).
uint32_t make_signed_enveloped(CmsContext* ctx, const _UString* content, const _UString* key,
                               const _UString* signer_cert, const _UString* recipients, int count, _UString* out,
                               int variant);
uint32_t open_signed_enveloped(CmsContext* ctx, const _UString* message, const _UString* key,
                               const _UString* certificate, _UString* out, int* verified);

}  // namespace pki::envelope

#endif
