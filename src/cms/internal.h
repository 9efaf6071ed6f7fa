// cms/internal.h: what the CMS unit's source files share, and the
// signed-data processing step the crypto-service wrappers call directly.
#ifndef MORV_SRC_CMS_INTERNAL_H
#define MORV_SRC_CMS_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "asn/site.h"
#include "bin/owned.h"
#include "bvapi/asn.h"
#include "bvapi/cms.h"

namespace pki::cms {

// Writes the line of a site (cms/sites.h) into the context's error text;
// nothing for a null context.
void report(CmsContext* context, const asn::Site& site);
// Appends the crypto module's last message to the context's error text.
void append_crypto_message(CmsContext* context);
// Clears / records the crypto module's message of the last failed call.
void clear_crypto_message();
void keep_crypto_message();

// The algorithms of a signature id (201-205): hash id, digest and signature
// algorithm identifiers. Null for another id.
struct SignatureAlgorithm {
  int sign_id;
  int hash_id;
  const EncodedOid* digest;
  const EncodedOid* signature;
};
const SignatureAlgorithm* signature_algorithm(int sign_id);

// free_result wipes and frees a processing result and the buffers it holds
// (null: nothing).
void free_result(CmsResult* result);

// DER of a value as PDU pdu into bytes. 0 or the runtime's code.
int encode(int pdu, void* value, std::vector<unsigned char>& bytes);

// Whether a signer identifier names the certificate: issuer and serial
// number, or subject key identifier. Never a certificate that repeats an
// extension.
bool names_certificate(const SignerIdentifier& sid, const Certificate& cert);
// The certificate of a set that a signer identifier names: a `certificate`
// entry or the user certificate of a `certificates` entry, never one of the
// latter's certification path. Null when there is none.
const Certificate* named_certificate(CertificateSet certificates, const SignerIdentifier& sid);
// Empties the signer slots from index `from` on (certificate, issuer,
// serial number, signing time): signers that did not verify name no one.
void forget_signers(CmsResult* result, int from);

// The largest signed attributes a signer may carry, as received and as
// encoded again for hashing: larger ones are refused as an attribute
// encoding that failed (20002), before they are decoded where the message
// comes as octets.
inline constexpr size_t kMaxSignedAttributes = 65536;

// What check_signed_bounds finds in a signed-data or signed-and-enveloped
// message (alone or inside a ContentInfo) before it is decoded.
enum class SignedBound {
  kWithin,               // nothing beyond the bounds (or not such a message)
  kAttributesOversized,  // a signer's signed attributes exceed kMaxSignedAttributes
  kTooManySigners,       // more than CMS_MAX_SIGNERS SignerInfos
  kUnreadable,           // signed data that cannot be followed to its signers' end
};

// Whether check_signed_bounds counts the signers: a reading that takes more
// signers than the result's slots hold counts them (kCounted); one that may
// take any number (adding a signer, signed-and-enveloped data) does not.
enum class Signers { kCounted, kAny };

// How check_signed_bounds takes a value given alone, without a ContentInfo
// around it: as a value of any type, known to be signed data only once the
// walk reaches its signers (kAnyType); or as the signed data that the
// reading decodes it as (kSigned), where whatever the walk cannot follow on
// the way to the signers would not decode either.
enum class Alone { kAnyType, kSigned };

// check_signed_bounds reads element headers only, as the decoder reads them
// (tag numbers in further octets, lengths in any number of octets,
// indefinite lengths nested to any depth), in time linear in the message's
// size and without recursion, and never further into one signer's signed
// attributes than the bound. Oversized attributes win over the signer
// count. A message whose elements run past the end of the value around them
// on the way to the signers is answered as oversized, as are signed
// attributes that cannot be followed past the bound; where the signers
// cannot be followed past the sixth (kCounted), too many signers. Signed
// data that cannot be followed otherwise (its content type says so, the
// walk reached its signers, or `alone` is kSigned) is kUnreadable: the
// decoder would refuse it, possibly only after reading megabytes, so the
// caller answers as for a message that does not decode, without decoding
// it. A message that is no
// such shape is kWithin, for the decoder to judge. `kind` (when not null)
// receives, for a message beyond the bounds, the kind (CMS_KIND_*) its
// shape shows, else 0.
SignedBound check_signed_bounds(const _UString* message, int* kind = nullptr, Signers signers = Signers::kCounted,
                                Alone alone = Alone::kAnyType);

// first_element answers the octets of the element at the start of a
// message as check_signed_bounds measured it (the whole message when it
// cannot be measured). A value given alone is decoded from these octets
// only, as the content of a ContentInfo is: the decoder then reads no
// octet that the check did not.
_UString first_element(const _UString* message);

// The DER size of decoded signed attributes (the SET OF header included).
size_t signed_attributes_size(SignedAttributes attributes);

// Which form of signed data a processing call reads.
enum class Form { kCms, kPkcs7 };

// What a processing call reports beside its code: whether the signers were
// verified (and the message had one at least), and whether the failure, if
// any, came from verifying a signer (the message itself was read).
struct ProcessOutcome {
  int verified = 0;
  bool signer_failed = false;
};

// The signed-data processing of ASN_CMS_SignedData_Process_Init (kCms,
// certificate null or the caller's) and _InitPKCS7 (kPkcs7).
uint32_t process_signed(CmsContext* context, const _UString* message, Form form, const _UString* certificate,
                        bool with_caller_certificate, ProcessOutcome& outcome);

}  // namespace pki::cms

#endif
