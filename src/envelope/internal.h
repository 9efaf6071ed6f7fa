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
#include "bvapi/asn.h"
#include "bvapi/bin.h"

struct CmsContext;

namespace pki::envelope {

// Result codes of the CMS unit used here.
constexpr uint32_t kInvalidInput = 20001;
constexpr uint32_t kEncodeFailed = 20002;
constexpr uint32_t kDecodeFailed = 20003;
constexpr uint32_t kNullContext = 20005;
constexpr uint32_t kNotPkcs7 = 20008;
constexpr uint32_t kNoAlgorithm = 20009;
constexpr uint32_t kNoRecipient = 20010;
constexpr uint32_t kKeyDecrypt = 20011;
constexpr uint32_t kContentDecrypt = 20012;
constexpr uint32_t kNoCertificates = 20013;
constexpr uint32_t kEncryptFailed = 20014;
constexpr uint32_t kSignEncrypt = 20015;
constexpr uint32_t kKeyEncrypt = 20024;

constexpr int kMaxRecipients = 5;
constexpr int kContentKeySize = 16;
constexpr int kIvSize = 16;
constexpr int kSeed = 304;
constexpr int kCbc = 402;
constexpr int kPkcsPadding = 1;
constexpr int kRsaV15 = 500;

// The IV of messages whose parameters carry none (older messages, and the
// variant of the signed-and-enveloped message whose parameters are NULL).
extern const unsigned char kFixedIv[kIvSize];

// An owned _UString, wiped and released with the holder.
struct Bytes {
  _UString b{};
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { BVAPI_BIN_Reset(&b); }
  _UString* get() { return &b; }
  const _UString* get() const { return &b; }
  bool empty() const { return b.length <= 0 || b.value == nullptr; }
};

bool has_bytes(const _UString* b);

// Error text of one operation: the function named in its lines.
struct Report {
  char* text;            // the context's 1024-byte error text, or null
  const char* function;  // "ASN_CMS_EnvelopedData_Generate()", ...
  // Appends "[ERROR]::BV2Asn_CMS(src/BV2Asn_CMS:line)::function::value::
  // message::0x%08X" and sets e_errno to code; answers code.
  uint32_t fail(unsigned line, const char* value, uint32_t code, const char* message) const;
  // The same for a failed crypto call (made through the CMS unit's crypto
  // calls), followed by the crypto module's message when it fits.
  uint32_t crypto_fail(unsigned line, const char* value, uint32_t code, const char* message) const;
};

// A decoded value of one PDU, freed with the holder.
class Decoded {
 public:
  explicit Decoded(int pdu) : m_pdu(pdu) {}
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  ~Decoded();
  // 0 or the runtime's code.
  int decode(const unsigned char* bytes, int64_t length);
  void* get() const { return m_value; }
  template <typename T>
  T* as() const {
    return static_cast<T*>(m_value);
  }

 private:
  int m_pdu;
  void* m_value = nullptr;
};

// Encodes value as PDU pdu into out (BVAPI_BIN_Set). 0 or the runtime's
// code; *message (when not null) receives the runtime's text on failure.
int encode(int pdu, void* value, _UString* out, const char** message = nullptr);

// The content encrypted once: key, IV and ciphertext.
struct Sealed {
  Bytes key;
  Bytes iv;
  Bytes ciphertext;
};
// Draws a content key and an IV (fixed_iv: the fixed one) and encrypts the
// content. 0; 20014 (lines fail_random / fail_encrypt).
uint32_t seal(const Report& r, const _UString* content, bool fixed_iv, unsigned fail_random, unsigned fail_encrypt,
              Sealed& out);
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
  // certificate's subject instead of its issuer). Line numbers and the code
  // of a key-encryption failure are the caller's.
  uint32_t build(const Report& r, const _UString* key, const _UString* certificates, int count, bool by_subject,
                 uint32_t key_encrypt_code, unsigned line_key, unsigned line_decode);
  RecipientInfos head() { return m_nodes.empty() ? nullptr : &m_nodes[0]; }

 private:
  std::vector<std::unique_ptr<Decoded>> m_certs;
  std::array<Bytes, kMaxRecipients> m_keys;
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

// Lines of one opening (they differ between the two message kinds).
struct OpenLines {
  unsigned decode_cert, no_algorithm, no_recipient, key_decrypt, content_algorithm, content_decrypt;
};
// What the opening learnt besides the content.
struct Unsealed {
  Bytes key;
  Bytes iv;
};
// Finds this recipient (issuer and serial, else serial alone), decrypts the
// content key with the private key and the content with it.
uint32_t unseal(const Report& r, const OpenLines& lines, RecipientInfos recipients, const EncryptedContentInfo& eci,
                const _UString* private_key, const _UString* certificate, _UString* content, Unsealed& keys);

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
