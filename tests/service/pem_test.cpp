// The certificate layer's PEM armour: classification, stripping, line
// cutting and conversion, with LF lines and no line end after the footer.
#include <gtest/gtest.h>

#include <string>

#include "BinData.h"
#include "PEM.h"
#include "bvapi/bin.h"

namespace {

using morv::security::cert::PEM;
using morv::security::cert::PEM_CERTIFICATE;
using morv::security::cert::PEM_PKCS7;
using morv::security::cert::PEMType;

const std::string kHead = "-----BEGIN CERTIFICATE-----";
const std::string kFoot = "-----END CERTIFICATE-----";

std::string base64Of(size_t n) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(kAlphabet[(i * 11) % 64]);
  return s;
}

TEST(PEM, CheckPEMClasses) {
  std::string b = base64Of(64);
  struct Case {
    std::string text;
    int want;
  } cases[] = {
      {"", 0},
      {b, 0},                                                   // one line, no LF
      {b + "\n" + b, 0},                                        // bare, several lines
      {kHead + "\n" + b + "\n" + kFoot, 20},                    // LF armour, no final line end
      {kHead + "\r\n" + b + "\r\n" + kFoot, 20},                // CR LF armour
      {kHead + "\n" + b + "\n" + kFoot + "\n", 10},             // final LF: the last line is empty
      {kHead + "\n" + b + "\n" + kFoot + "\r", 20},             // "-----" and one more character
      {kHead + "\n" + b + "\n" + kFoot + "xy", -1},             // two characters after the dashes
      {"-----FOO CERTIFICATE-----\n" + b + "\n" + kFoot, -1},   // no "-----BEGIN"
      {"-----\n-----", 10},
      {"----------\n----------", -1},                            // 20 dashes, no BEGIN
      {"-----BEGIN\n---------------", 20},
      {"-----\n", 5},
  };
  PEM pem;
  for (const Case& c : cases) EXPECT_EQ(pem.checkPEM(c.text), c.want) << c.text;
}

TEST(PEM, MakePemTable) {
  PEM pem;
  struct Case {
    int width;
    std::string text;
    std::string want;
  } cases[] = {
      {4, "", "\n"},
      {4, "abcd", "\nabcd\n"},
      {4, "abcdefghij", "\nabcd\nefgh\nij\n"},
      {3, "abcdef", "\nabc\ndef\n"},
      {0, "abc", ""},
      {-1, "abc", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pem.makePem(c.width, "\n", c.text), c.want) << c.width << " " << c.text;
  EXPECT_EQ(pem.makePem(2, "|", "abc"), "|ab|c|");
}

TEST(PEM, ConvertBareTextWrapsWithLF) {
  PEM pem;
  std::string b64 = base64Of(64), b100 = base64Of(100);
  EXPECT_EQ(pem.convertPem(64, PEM_CERTIFICATE, b64), kHead + "\n" + b64 + "\n" + kFoot);
  EXPECT_EQ(pem.convertPem(64, PEM_CERTIFICATE, b100),
            kHead + "\n" + b100.substr(0, 64) + "\n" + b100.substr(64) + "\n" + kFoot);
  EXPECT_EQ(pem.convertPem(64, PEM_CERTIFICATE, ""), kHead + "\n" + kFoot);
  EXPECT_EQ(pem.convertPem(64, PEM_PKCS7, b64), "-----BEGIN PKCS7-----\n" + b64 + "\n-----END PKCS7-----");
  EXPECT_EQ(pem.convertPem(64, static_cast<PEMType>(2), b64), "");
  // A bare text of several lines keeps its LFs inside the body lines.
  std::string lines = "AAAA\nBBBB";
  EXPECT_EQ(pem.convertPem(64, PEM_CERTIFICATE, lines), kHead + "\n" + lines + "\n" + kFoot);
  EXPECT_EQ(pem.saveCertString(lines), lines);
}

TEST(PEM, ConvertArmouredTextStrips) {
  PEM pem;
  std::string b = base64Of(100);
  std::string armoured = kHead + "\n" + b.substr(0, 64) + "\n" + b.substr(64) + "\n" + kFoot;
  for (PEMType type : {PEM_CERTIFICATE, PEM_PKCS7, static_cast<PEMType>(7)})
    EXPECT_EQ(pem.convertPem(64, type, armoured), b);
  // Round trip of the layer's own armour.
  EXPECT_EQ(pem.convertPem(64, PEM_CERTIFICATE, pem.convertPem(64, PEM_CERTIFICATE, b)), b);
  // Other armour kinds are stripped alike.
  std::string pkcs7 = "-----BEGIN PKCS7-----\n" + b + "\n-----END PKCS7-----";
  EXPECT_EQ(pem.convertPem(64, PEM_CERTIFICATE, pkcs7), b);
  // A final LF makes it malformed.
  EXPECT_EQ(pem.convertPem(64, PEM_CERTIFICATE, armoured + "\n"), "");
  EXPECT_EQ(pem.saveCertString(armoured + "\n"), "");
  EXPECT_EQ(pem.saveCertString(armoured), b);
}

TEST(PEM, CRLFArmourKeepsCarriageReturns) {
  PEM pem;
  std::string text = kHead + "\r\nAAAA\r\nBBBB\r\n" + kFoot;
  EXPECT_EQ(pem.checkPEM(text), 20);
  EXPECT_EQ(pem.saveCertString(text), "AAAA\rBBBB\r");
}

TEST(PEM, StrippingTable) {
  PEM pem;
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"AB\nCD\n", "ABCD"},                                      // no dashes: LFs removed
      {"A B\r\nC", "A B\rC"},                                    // only LF goes
      {kHead + "\nAAAA\nBB\n" + kFoot, "AAAABB"},
      {kHead + "AAAA" + kFoot, ""},                              // body without LF
      {kHead + "\nAAAA\nBB", "AAAABB"},                          // no footer: to the end
      {"-----BEGIN X\nAAAA", ""},                                // header never closed
  };
  for (const Case& c : cases) EXPECT_EQ(pem.saveCertToRemoveCRLP(c.text), c.want) << c.text;
}

// The toolkit's armour reader (BVAPI_BIN_DecodePEM, lines split at CR and
// LF, blanks before a line dropped, every block read) and this layer's
// (one block, LF lines, CR kept, malformed armour refused) agree on plain
// armour and part on everything else. Each input goes through both, so a
// change to either reader's rules shows here.
TEST(PEM, ArmourReadersSideBySide) {
  PEM pem;
  struct Case {
    std::string text;
    std::string toolkit;  // hex of the bytes decoded; "!" for a refusal
    std::string service;  // saveCertString
  } cases[] = {
      {kHead + "\nQUJD\nREVG\n" + kFoot, "414243444546", "QUJDREVG"},
      {kHead + "\r\nQUJD\r\nREVG\r\n" + kFoot, "414243444546", "QUJD\rREVG\r"},
      {kHead + "\n  QUJD\n" + kFoot, "414243", "  QUJD"},
      {"-----BEGIN CERTIFICATE-----QUJD\nREVG\n" + kFoot, "414243444546", "REVG"},
      {kHead + "\nQUJD\n" + kFoot + "\n" + kHead + "\nREVG\n" + kFoot, "414243444546", "QUJD"},
      {"QUJE\n" + kHead + "\nREVG\n" + kFoot, "414244444546", ""},
      {kHead + "|QUJD|" + kFoot, "414243", kHead + "|QUJD|" + kFoot},
      {"QUJD\nREVG", "414243444546", "QUJD\nREVG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    _UString out{};
    const uint32_t rc = BVAPI_BIN_DecodePEM(&out, c.text.c_str());
    std::string hex = "!";
    if (rc == 0) {
      static const char kDigits[] = "0123456789abcdef";
      hex.clear();
      for (int32_t i = 0; i < out.length; ++i) {
        hex += kDigits[out.value[i] >> 4];
        hex += kDigits[out.value[i] & 15];
      }
    }
    BVAPI_BIN_Reset(&out);
    EXPECT_EQ(hex, c.toolkit);
    EXPECT_EQ(pem.saveCertString(c.text), c.service);
  }
}

// The armour written in place is convertPem's text of the Base64, line end
// for line end: every length from none to past four lines (each remainder
// of a Base64 group, lines that end exactly at the last character), narrow
// and wide lines, and the JSON escape as the line end.
TEST(PEM, WriteArmourIsConvertPemOfTheBase64) {
  std::string bytes;
  for (size_t n = 0; n <= 3 * 76 + 5; ++n) {
    for (int width : {64, 1, 5, 76}) {
      for (PEMType type : {PEM_CERTIFICATE, PEM_PKCS7}) {
        for (std::string lineEnd : {"\n", "\\n"}) {
          SCOPED_TRACE("n=" + std::to_string(n) + " width=" + std::to_string(width) + " end=" + lineEnd);
          const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
          std::string want =
              PEM().convertPem(width, type, morv::util::BinData(data, static_cast<uint32_t>(n)).toBase64());
          for (size_t at = want.find('\n'); at != std::string::npos; at = want.find('\n', at + lineEnd.size()))
            want.replace(at, 1, lineEnd);
          ASSERT_EQ(PEM::armourLength(width, type, n, lineEnd.size()), want.size());
          std::string got(want.size() + 8, '#');
          char* end = PEM::writeArmour(got.data(), width, type, {data, n}, lineEnd);
          ASSERT_EQ(static_cast<size_t>(end - got.data()), want.size());
          EXPECT_EQ(got.substr(0, want.size()), want);
          EXPECT_EQ(got.substr(want.size()), std::string(8, '#'));
        }
      }
    }
    bytes.push_back(static_cast<char>(n * 37 + 11));
  }
  // No armour for a width of 0 or less, or another type: nothing written.
  const unsigned char some[3] = {1, 2, 3};
  char out[4] = {'#', '#', '#', '#'};
  for (int width : {0, -64}) {
    EXPECT_EQ(PEM::armourLength(width, PEM_PKCS7, 3, 1), 0u);
    EXPECT_EQ(PEM::writeArmour(out, width, PEM_PKCS7, some, "\n"), out);
  }
  EXPECT_EQ(PEM::armourLength(64, static_cast<PEMType>(2), 3, 1), 0u);
  EXPECT_EQ(PEM::writeArmour(out, 64, static_cast<PEMType>(2), some, "\n"), out);
  EXPECT_EQ(std::string(out, 4), "####");
}

}  // namespace
