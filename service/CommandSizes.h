// The lengths of what a command builds from its inputs, worked out from
// their lengths before anything is copied, decrypted or hashed: a command
// whose buffers or reply cannot fit refuses at once, instead of building
// gigabytes first and refusing them at the end.  One rule per command; each
// counts what the command itself makes, in the order it makes it.
#ifndef MORV_SERVICE_COMMANDSIZES_H
#define MORV_SERVICE_COMMANDSIZES_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morv::security::crypto {

// What one call builds, in octets or characters; 0 for what it does not
// build.  Every toolkit buffer holds at most 2^31 - 1 octets, and a reply
// has fewer than INT_MAX characters (its NUL makes the buffer's int size).
struct CommandSizes {
  size_t base64 = 0;        // the Base64 of the data
  size_t cipher = 0;        // the cipher text
  size_t cipherBase64 = 0;  // its Base64
  size_t message = 0;       // the DER PKCS #7 message
  size_t armour = 0;        // its PKCS #7 armour, line ends as JSON's "\n"
  size_t reply = 0;         // the reply text, without its NUL
  bool fits() const;
};

// memberReplyLength: the length of the reply {member: value} for a value of
// |valueLength| characters that the writer leaves as they stand.
size_t memberReplyLength(const char* member, size_t valueLength);

// encodeBase64Data over |length| octets: the Base64 and the reply.
CommandSizes encodeBase64DataSizes(size_t length);
// symmetricEncryptData under |algorithm| (cipher/mode/padding) over
// |length| octets: the Base64 handed to the key, the cipher text of the
// octets it stands for, its Base64 and the reply.  Nothing for an
// algorithm the name tables refuse; only the Base64 for a mode the crypto
// module refuses (no cipher text is made).
std::optional<CommandSizes> symmetricEncryptDataSizes(const std::string& algorithm, size_t length);
// generatePKCS7SignedData over |length| octets, signed beside the
// certificate whose DER |certificate| gives in Base64: the message, its
// armour and the reply.  Nothing when the certificate has no RSA key or
// does not read.
std::optional<CommandSizes> generatePKCS7SignedDataSizes(const std::string& certificate, size_t length);
// selectCertificate with the identifier |certId|: the reply that names it
// (or, when even its octets unescaped cannot fit, that shorter length).
CommandSizes selectCertificateSizes(std::string_view certId);

// jsonStringLength: the characters the reply writer (Json::StyledWriter)
// writes for |text| between its quotes: an octet as it is, a quote, a
// backslash or a control octet escaped, and octets past ASCII as the
// writer decodes them (one \uXXXX escape each, two for a code point past
// U+FFFF, U+FFFD for what does not decode).
size_t jsonStringLength(std::string_view text);

// cipherTextLength: the length of the cipher text of |length| octets under
// cipher |algorithm| (301-307, 317-322), a mode the crypto module runs
// (cipherModeRuns: 402-405) and padding 0 or 1; nothing for other numbers.
std::optional<size_t> cipherTextLength(int algorithm, int mode, int padding, size_t length);

}  // namespace morv::security::crypto

#endif
