#include "CommandSizes.h"

#include <json/json.h>

#include "AlgorithmEngine.h"
#include "BinData.h"
#include "PEM.h"
#include "PluginManagerVZ.h"
#include "bvapi/csp_cert.h"
#include "zrcrypt/text.h"

namespace morv::security::crypto {

using morv::util::fitsUString;

namespace {

constexpr int kSignSha256 = 203;  // the one signature of the PKCS #7 command
constexpr int kArmourWidth = 64;
constexpr size_t kJsonLineEnd = 2;  // an LF inside a JSON string: "\n"

// Block size of a cipher, by the number the name table gives it; 1 for the
// stream cipher RC4; nothing for another number.
std::optional<size_t> blockSize(int algorithm) {
  switch (algorithm) {
    case 301:  // DES
    case 302:  // 3DES
    case 306:  // RC2
      return 8;
    case 303:  // AES, AES-128/192/256
    case 320:
    case 321:
    case 322:
    case 304:  // SEED
    case 305:  // ARIA, ARIA-128/192/256
    case 317:
    case 318:
    case 319:
      return 16;
    case 307:  // RC4
      return 1;
  }
  return std::nullopt;
}

}  // namespace

bool CommandSizes::fits() const {
  return fitsUString(base64) && fitsUString(cipher) && fitsUString(cipherBase64) && fitsUString(message) &&
         CPluginManagerVZ::replyBufferSize(reply) != 0;
}

size_t memberReplyLength(const char* member, size_t valueLength) {
  Json::Value frame(Json::objectValue);
  frame[member] = "";
  return styledText(frame).size() + valueLength;
}

std::optional<size_t> cipherTextLength(int algorithm, int mode, int padding, size_t length) {
  const std::optional<size_t> block = blockSize(algorithm);
  if (!block || !cipherModeRuns(mode) || (padding != 0 && padding != 1)) return std::nullopt;
  // With padding, every cipher adds one to a whole block (RC4 pads to 8
  // octets); without, CBC and ECB fill the last block with zeros, and CFB,
  // OFB and RC4 give an octet for an octet.
  if (*block == 1) return padding == 1 ? (length / 8 + 1) * 8 : length;
  if (padding == 1) return (length / *block + 1) * *block;
  if (mode == 402 || mode == 404) return (length + *block - 1) / *block * *block;
  return length;
}

CommandSizes encodeBase64DataSizes(size_t length) {
  CommandSizes sizes;
  sizes.base64 = ::crypto::text::base64_length(length);
  sizes.reply = memberReplyLength("encodeBase64Data", sizes.base64);
  return sizes;
}

std::optional<CommandSizes> symmetricEncryptDataSizes(const std::string& algorithm, size_t length) {
  AlgorithmEngine engine;
  if (!engine.setSymmAlgorithm(algorithm)) return std::nullopt;
  CommandSizes sizes;
  sizes.base64 = ::crypto::text::base64_length(length);
  const std::optional<size_t> cipher =
      cipherTextLength(engine.getAlgorithm(), engine.getMode(), engine.getPadding(), length);
  if (!cipher) return sizes;
  sizes.cipher = *cipher;
  sizes.cipherBase64 = ::crypto::text::base64_length(sizes.cipher);
  sizes.reply = memberReplyLength("symmetricEncryptData", sizes.cipherBase64);
  return sizes;
}

std::optional<CommandSizes> generatePKCS7SignedDataSizes(const std::string& certificate, size_t length) {
  morv::util::BinData der;
  if (certificate.empty() || der.fromBase64(certificate.c_str()) != 0) return std::nullopt;
  uint64_t message = 0;
  if (BVAPI_CSP_SignedDataLength(kSignSha256, der.get(), length, &message) != 0) return std::nullopt;
  CommandSizes sizes;
  sizes.message = message;
  sizes.armour = morv::security::cert::PEM::armourLength(kArmourWidth, morv::security::cert::PEM_PKCS7,
                                                         sizes.message, kJsonLineEnd);
  sizes.reply = memberReplyLength("generatePKCS7SignedData", sizes.armour);
  return sizes;
}

size_t jsonStringLength(std::string_view text) {
  constexpr size_t kEscape = 6;  // \uXXXX
  size_t length = 0;
  const auto* octets = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t at = 0; at < n;) {
    const unsigned char first = octets[at];
    const size_t left = n - at;
    if (first < 0x80) {
      switch (first) {
        case '"': case '\\': case '\b': case '\f': case '\n': case '\r': case '\t':
          length += 2;
          break;
        default:
          length += first < 0x20 ? kEscape : 1;
      }
      at += 1;
    } else if (first < 0xE0) {
      // A lead of two octets (a stray continuation octet is read as one).
      length += kEscape;
      at += left >= 2 ? 2 : 1;
    } else if (first < 0xF0) {
      length += kEscape;
      at += left >= 3 ? 3 : 1;
    } else if (first < 0xF8 && left >= 4) {
      // Past U+FFFF: a surrogate pair; below it (too long a form): U+FFFD.
      const uint32_t point = (first & 0x07u) << 18 | (octets[at + 1] & 0x3Fu) << 12 |
                             (octets[at + 2] & 0x3Fu) << 6 | (octets[at + 3] & 0x3Fu);
      length += point >= 0x10000 ? 2 * kEscape : kEscape;
      at += 4;
    } else {
      length += kEscape;
      at += 1;
    }
  }
  return length;
}

CommandSizes selectCertificateSizes(std::string_view certId) {
  Json::Value frame(Json::objectValue);
  frame["certID"] = "";
  frame["selectCertificate"] = "true";
  CommandSizes sizes;
  sizes.reply = styledText(frame).size() + certId.size();
  // Escapes only lengthen a text: one whose octets alone cannot fit is not
  // read through.
  if (sizes.fits()) sizes.reply += jsonStringLength(certId) - certId.size();
  return sizes;
}

}  // namespace morv::security::crypto
