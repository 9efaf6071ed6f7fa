// Helpers of the certificate unit shared by its source files and the other
// toolkit units (CRLs, CMS): extension decoding and the text renderers.
#ifndef MORV_SRC_CERT_INTERNAL_H
#define MORV_SRC_CERT_INTERNAL_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asn/context.h"
#include "bvapi/cert.h"

namespace pki::cert {

// PDU numbers of the types this unit decodes.
inline constexpr int kPduAuthorityKeyIdentifier = 2;
inline constexpr int kPduSubjectKeyIdentifier = 3;
inline constexpr int kPduKeyUsage = 4;
inline constexpr int kPduCertificatePolicies = 6;
inline constexpr int kPduCPSuri = 7;
inline constexpr int kPduUserNotice = 8;
inline constexpr int kPduPolicyMappings = 9;
inline constexpr int kPduSubjectAltName = 10;
inline constexpr int kPduBasicConstraints = 13;
inline constexpr int kPduNameConstraints = 14;
inline constexpr int kPduPolicyConstraints = 15;
inline constexpr int kPduCRLDistPoints = 16;
inline constexpr int kPduExtKeyUsage = 17;
inline constexpr int kPduAuthorityInfoAccess = 18;
inline constexpr int kPduCertificate = 75;
inline constexpr int kPduTBSCertificate = 76;
inline constexpr int kPduPCaPubs = 78;

// decode_value decodes `bytes` as the PDU of `value` into it; false on
// failure (nothing is held then).
bool decode_value(std::span<const unsigned char> bytes, asn::DecodedValue& value);

// repeats_extension: whether a list holds two extensions of the same extnID
// (the same encoded OID). RFC 5280 (4.2, 5.2) allows one instance of each;
// a list with two is never read, as either copy would give a verdict the
// other may deny. The identifiers are sorted, so the work grows as n log n
// in the number of extensions.
bool repeats_extension(Extensions list);

// decode_certificate decodes a DER certificate into `value` (PDU 75) for
// judging: false when it does not decode or repeats an extension (nothing
// is held then).
bool decode_certificate(std::span<const unsigned char> der, asn::DecodedValue& value);

// decode_extension decodes an extension's extnValue as the PDU of `value`,
// whole: false (nothing held) when it does not decode, when octets follow
// its first element (which the decoder would leave unread), or when it is a
// subject key identifier of no octets (which identifies nothing).
bool decode_extension(const Extension& ext, asn::DecodedValue& value);

// What a certificate (or a list) says of one extension, read whole.
enum class ExtensionRead {
  kAbsent,      // it carries no such extension
  kDecoded,     // it carries it once, and its value decodes whole
  kUnreadable,  // it carries it more than once (RFC 5280 4.2), or its value
                // does not decode, or octets follow the value
};

// read_extension looks up the extension `id` in one pass over the list and,
// when it appears once, decodes its value whole (decode_extension) as the
// PDU of `value` and points `ext` (when not null) at it. However the list
// was decoded, this is the one look-up every verdict on an extension takes:
// a verdict treats kUnreadable as failure, never as kAbsent or as one of the
// copies. Work grows linearly with the list and the value.
ExtensionRead read_extension(Extensions list, const EncodedOid& id, asn::DecodedValue& value,
                             const Extension** ext = nullptr);
// The same over the certificate's extensions.
ExtensionRead read_extension(const Certificate& cert, const EncodedOid& id, asn::DecodedValue& value,
                             const Extension** ext = nullptr);

// find_once: the extension `id` of the list when the list carries it
// exactly once; null when it carries none or more (`repeated` tells which).
const Extension* find_once(Extensions list, const EncodedOid& id, bool& repeated);

// has_unrecognised_critical: the certificate carries a critical extension
// that the certificate details do not recognise, or a recognised one whose
// value does not read whole as its type (it cannot be processed either);
// ASN_Cert_GetCertInfo then fails with 18002 (RFC 5280 4.2: such a
// certificate is rejected).
bool has_unrecognised_critical(const Certificate& cert);

// Lower-case hex of bytes.
std::string hex(std::span<const unsigned char> bytes);

// Decimal text of a two's-complement big-endian INTEGER of any length; its
// time grows with the square of the length, so callers bound the length.
std::string decimal(std::span<const unsigned char> integer);

// A fixed text of this unit (Korean texts are kept in UTF-8) in the mode.
std::string fixed_text(std::string_view utf8, int mode);

// Renderers: each answers its result code (0, -1, 18003) and leaves its
// texts whole (the caller cuts them to their fields).
int render_key_usage(const Extension& ext, int mode, std::string& out);
int render_ext_key_usage(const Extension& ext, std::string& out);
// render_policies stops once each of its texts is longer than `shown`
// octets (their fields show less).
int render_policies(const Extension& ext, int mode, std::string& policy, std::string& cps, std::string& notice,
                    std::size_t shown);
// render_alt_names writes names until its text is longer than `shown`
// octets (a field shows less), then only checks the rest.
int render_alt_names(const Extension& ext, int mode, std::string& out, std::size_t shown);
int render_basic_constraints(const Extension& ext, int mode, std::string& out);
int render_authority_key_id(const Extension& ext, std::string& key_id, std::string& serial);
int render_subject_key_id(const Extension& ext, std::string& out);
int render_distribution_points(const Extension& ext, std::string& out);
int render_access_info(const Extension& ext, std::string& out);
int display_text(const DisplayText& text, int mode, std::string& out);

// received_tbs: the octets a certificate's signature covers: its
// to-be-signed part as received when the value came from ASN_Cert_GetAsnCert
// and still encodes the same way, else the DER of that part. False when the
// part does not encode.
bool received_tbs(const Certificate& cert, std::vector<unsigned char>& out);

// Copies a text into a field of `size` bytes, cut at a character boundary
// of the mode, terminated.
void put_field(char* field, std::size_t size, std::string_view text, int mode);

}  // namespace pki::cert

#endif
