// Hex, Base64 and PEM text forms and their ...Bin variants.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bvapi/bin.h"
#include "hex.h"
#include "process.h"

namespace {

using morv_test::Bytes;
using morv_test::bytes_of;
using morv_test::from_hex;
using morv_test::to_hex;

constexpr uint32_t kBad = BVAPI_BIN_BAD_ARGUMENT;

_UString view(const Bytes& b) {
  return _UString{static_cast<int32_t>(b.size()), const_cast<unsigned char*>(b.data())};
}

std::string hex_of(const _UString& u) { return u.value == nullptr ? "" : to_hex(u.value, static_cast<size_t>(u.length)); }

// Takes a text handed out by the toolkit and releases it.
std::string take(char* text) {
  std::string s = text == nullptr ? "" : text;
  BV_free(text);
  return s;
}

std::string encode_base64(const Bytes& b) {
  _UString u = view(b);
  char* text = nullptr;
  EXPECT_EQ(BVAPI_BIN_EncodeBase64(&text, &u), 0u);
  return take(text);
}

std::string encode_pem(int type, const Bytes& b, const char* eol) {
  _UString u = view(b);
  char* text = nullptr;
  EXPECT_EQ(BVAPI_BIN_EncodePEMEx(&text, type, &u, eol), 0u);
  return take(text);
}

// Decodes with one of the text decoders; returns the code and sets `hex`.
template <typename F>
uint32_t decode_with(F f, std::string* hex) {
  _UString out{};
  uint32_t rc = f(&out);
  *hex = hex_of(out);
  if (rc == 0 && out.value != nullptr) {
    EXPECT_EQ(out.value[out.length], 0) << "zero byte after the decoded bytes";
  }
  BVAPI_BIN_Reset(&out);
  return rc;
}

TEST(BinHex, EncodesLowerCaseAndDecodesEitherCase) {
  Bytes b = from_hex("0aff");
  _UString u = view(b);
  char* text = nullptr;
  ASSERT_EQ(BVAPI_BIN_EncodeHex(&text, &u), 0u);
  EXPECT_EQ(take(text), "0aff");

  struct Case {
    const char* text;
    const char* hex;
  } cases[] = {
      {"0AFF", "0aff"}, {"0aff", "0aff"}, {"0af", "0a"}, {"0", ""}, {"", ""},
      // A pair that is not hexadecimal reads as far as its digits go.
      {"0g", "00"}, {"g0", "00"}, {"f", ""}, {"1 2", "01"},
  };
  for (const auto& c : cases) {
    std::string hex;
    EXPECT_EQ(decode_with([&](_UString* o) { return BVAPI_BIN_DecodeHex(o, c.text); }, &hex), 0u) << c.text;
    EXPECT_EQ(hex, c.hex) << c.text;
  }
  _UString out{};
  EXPECT_EQ(BVAPI_BIN_DecodeHex(&out, nullptr), kBad);
  EXPECT_EQ(BVAPI_BIN_DecodeHex(nullptr, "00"), kBad);
  _UString empty{};
  EXPECT_EQ(BVAPI_BIN_EncodeHex(&text, &empty), kBad);
  EXPECT_EQ(BVAPI_BIN_EncodeHex(&text, nullptr), kBad);
}

TEST(BinHex, RandomRoundTrips) {
  std::mt19937 rng(4648);
  for (size_t n = 1; n < 300; n += 7) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    _UString u = view(b);
    _UString text{};
    ASSERT_EQ(BVAPI_BIN_EncodeHexBin(&text, &u), 0u);
    ASSERT_EQ(text.length, static_cast<int32_t>(2 * n));
    EXPECT_EQ(text.value[text.length], 0);  // the terminator stays after the count
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.value)), to_hex(b));
    std::string hex;
    EXPECT_EQ(decode_with([&](_UString* o) { return BVAPI_BIN_DecodeHexBin(o, &text); }, &hex), 0u);
    EXPECT_EQ(hex, to_hex(b));
    BVAPI_BIN_Reset(&text);
  }
  // A text that would not fit the 32-bit length is refused before any byte
  // is read (the one byte here stands for a claimed gigabyte).
  unsigned char one = 1;
  _UString huge{INT32_MAX / 2 + 1, &one};
  _UString text{};
  EXPECT_EQ(BVAPI_BIN_EncodeHexBin(&text, &huge), kBad);
  EXPECT_EQ(text.value, nullptr);
}

// RFC 4648 section 10.
TEST(BinBase64, Rfc4648Vectors) {
  struct Case {
    const char* plain;
    const char* b64;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(encode_base64(bytes_of(c.plain)), c.b64) << c.plain;
    if (c.b64[0] == 0) continue;  // the decoder refuses an empty text
    std::string hex;
    EXPECT_EQ(decode_with([&](_UString* o) { return BVAPI_BIN_DecodeBase64(o, c.b64); }, &hex), 0u);
    EXPECT_EQ(hex, to_hex(bytes_of(c.plain))) << c.b64;
  }
}

// The decoder's own rules: '=' ends the input, characters outside the
// alphabet take a position and leave their slot as the last group had it.
TEST(BinBase64, DecoderRules) {
  struct Case {
    const char* text;
    uint32_t rc;
    const char* hex;
  } cases[] = {
      {"Zm9v", 0, "666f6f"},            // a group of four: 3 bytes
      {"QUI=", 0, "4142"},              // three characters and '=': 2 bytes
      {"QQ==", 0, "41"},                // two characters and "==": 1 byte
      {"QQ", 0, "41"},                  // two characters without '=': 1 byte
      {"QUI", 0, "4142"},
      {"Q", 0, ""},                     // a single character: nothing
      {"Zm9v=Zm9v", 0, "666f6f"},       // everything after '=' is ignored
      {"Zm9v=", 0, "666f6f"},           // a full group is given once
      {"Zg=x", 0, "66"},
      {"Zm9 v", 0, "666f40"},           // a blank shifts what follows
      {"Zm9v Zm9v", 0, "666f6f6599bd"}, // ... and keeps the last group's slot
      {"Zm9v\nYmFy", 0, "666f6f658985"},// line ends are not skipped either
      {"Zm\r\n9v", 0, "666000f6"},
      {"-Zg", 0, "0198"},               // the first group's slots start at 0
      {"", kBad, ""},
  };
  for (const auto& c : cases) {
    std::string hex;
    EXPECT_EQ(decode_with([&](_UString* o) { return BVAPI_BIN_DecodeBase64(o, c.text); }, &hex), c.rc) << c.text;
    EXPECT_EQ(hex, c.hex) << c.text;
  }
  _UString out{};
  EXPECT_EQ(BVAPI_BIN_DecodeBase64(&out, nullptr), kBad);
  EXPECT_EQ(BVAPI_BIN_DecodeBase64(nullptr, "QQ"), kBad);
}

// Random buffers against Python's base64 module (one process), and back.
TEST(BinBase64, AgreesWithPythonOnRandomBuffers) {
  std::mt19937 rng(1421);
  std::vector<Bytes> inputs;
  std::string lines;
  for (size_t n = 0; n < 200; ++n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    lines += to_hex(b) + "\n";
    inputs.push_back(b);
  }
  std::string out = morv_test::python3(
      "import sys,base64\n"
      "for l in sys.stdin.read().split('\\n')[:-1]: print(base64.b64encode(bytes.fromhex(l)).decode())\n",
      {}, lines);
  size_t pos = 0;
  for (const auto& b : inputs) {
    size_t end = out.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::string want = out.substr(pos, end - pos);
    pos = end + 1;
    _UString u = view(b);
    _UString text{};
    ASSERT_EQ(BVAPI_BIN_EncodeBase64Bin(&text, &u), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.value), static_cast<size_t>(text.length)), want);
    EXPECT_EQ(text.value[text.length], 0);
    if (!b.empty()) {
      std::string hex;
      EXPECT_EQ(decode_with([&](_UString* o) { return BVAPI_BIN_DecodeBase64Bin(o, &text); }, &hex), 0u);
      EXPECT_EQ(hex, to_hex(b));
    }
    BVAPI_BIN_Reset(&text);
  }
}

TEST(BinPem, LayoutLineEndsAndLabels) {
  Bytes b48(48, 0xA5), b49(49, 0xA5);
  std::string line64 = encode_base64(b48);
  ASSERT_EQ(line64.size(), 64u);
  EXPECT_EQ(encode_pem(10, b48, nullptr),
            "-----BEGIN CERTIFICATE-----\r\n" + line64 + "\r\n-----END CERTIFICATE-----\r\n");
  EXPECT_EQ(encode_pem(10, b48, ""), encode_pem(10, b48, nullptr));
  EXPECT_EQ(encode_pem(10, b48, "\n"), "-----BEGIN CERTIFICATE-----\n" + line64 + "\n-----END CERTIFICATE-----\n");
  // 49 bytes: a full line and a short one, both ended.
  std::string tail = encode_base64(b49).substr(64);
  EXPECT_EQ(tail, "pQ==");
  EXPECT_EQ(encode_pem(9, b49, "\n"), line64 + "\n" + tail + "\n");
  // Only the first nine characters of the end-of-line text count.
  EXPECT_EQ(encode_pem(17, b48, "<123456789abc>"), line64 + "<12345678");
  // An empty buffer: the marker lines alone.
  EXPECT_EQ(encode_pem(16, {}, "\n"), "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n");

  const char* labels[] = {"CERTIFICATE", "X509 CRL", "RSA PRIVATE KEY", "PKCS7", "CERTIFICATE REQUEST",
                          "ENCRYPTED PRIVATE KEY", "PRIVATE KEY"};
  Bytes b3 = from_hex("010203");
  for (int type = 10; type <= 16; ++type) {
    std::string label = labels[type - 10];
    EXPECT_EQ(encode_pem(type, b3, "\n"), "-----BEGIN " + label + "-----\nAQID\n-----END " + label + "-----\n");
  }

  // EncodePEM and EncodePEMBin use CR LF.
  _UString u = view(b49);
  char* text = nullptr;
  ASSERT_EQ(BVAPI_BIN_EncodePEM(&text, 14, &u), 0u);
  std::string crlf = take(text);
  EXPECT_EQ(crlf, encode_pem(14, b49, "\r\n"));
  _UString bin{};
  ASSERT_EQ(BVAPI_BIN_EncodePEMBin(&bin, 14, &u), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bin.value), static_cast<size_t>(bin.length)), crlf);
  EXPECT_EQ(bin.value[bin.length], 0);
  BVAPI_BIN_Reset(&bin);
  EXPECT_EQ(BVAPI_BIN_EncodePEMEx(nullptr, 10, &u, nullptr), kBad);
  EXPECT_EQ(BVAPI_BIN_EncodePEMEx(&text, 10, nullptr, nullptr), kBad);
  EXPECT_EQ(BVAPI_BIN_EncodePEMBin(nullptr, 10, &u), kBad);
}

TEST(BinPem, DecoderAcceptsEveryLayout) {
  std::mt19937 rng(7468);
  Bytes b(100);
  for (auto& x : b) x = static_cast<unsigned char>(rng());
  std::string crlf = encode_pem(10, b, nullptr);
  std::string lf = encode_pem(10, b, "\n");
  std::string bare = encode_base64(b);
  std::string piped = encode_pem(10, b, "|");
  std::string one_line = "-----BEGIN CERTIFICATE-----" + bare + "-----END CERTIFICATE-----";
  std::string blanks = "  -----BEGIN CERTIFICATE-----\n\t" + bare.substr(0, 64) + "\n \t" + bare.substr(64) +
                       "\n\n\n-----END CERTIFICATE-----\n";
  struct Case {
    std::string name, text;
    const char* eol;
  } cases[] = {
      {"crlf", crlf, nullptr}, {"crlf/explicit", crlf, "\r\n"}, {"lf", lf, nullptr},  {"lf/eol", lf, "\n"},
      {"piped", piped, nullptr}, {"piped/eol ignored", piped, "\n"}, {"bare", bare, nullptr},
      {"one line", one_line, nullptr}, {"blanks and empty lines", blanks, "\n"},
  };
  for (const auto& c : cases) {
    std::string hex;
    EXPECT_EQ(decode_with([&](_UString* o) { return BVAPI_BIN_DecodePEMEx(o, c.text.c_str(), c.eol); }, &hex), 0u)
        << c.name;
    EXPECT_EQ(hex, to_hex(b)) << c.name;
  }
  // With '|' in the text, line ends are not separators: they stay in the
  // Base64 text and shift it.
  std::string mixed = "-----BEGIN PKCS7-----|" + bare.substr(0, 64) + "\n" + bare.substr(64) + "|-----END PKCS7-----";
  std::string hex;
  EXPECT_EQ(decode_with([&](_UString* o) { return BVAPI_BIN_DecodePEM(o, mixed.c_str()); }, &hex), 0u);
  EXPECT_NE(hex, to_hex(b));
  // Text after the closing dashes of a marker stays; from "-----END" on is cut.
  EXPECT_EQ(decode_with([&](_UString* o) { return BVAPI_BIN_DecodePEM(o, "-----BEGIN X-----QUJD\r\nREVG-----END X-----"); },
                        &hex),
            0u);
  EXPECT_EQ(hex, to_hex(bytes_of("ABCDEF")));
  // Nothing but separators, markers or nothing at all.
  for (const char* t : {"\r\n\r\n", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n", "", "|||"}) {
    EXPECT_EQ(decode_with([&](_UString* o) { return BVAPI_BIN_DecodePEM(o, t); }, &hex), kBad) << t;
  }
  _UString out{};
  EXPECT_EQ(BVAPI_BIN_DecodePEM(&out, nullptr), kBad);
  // The Bin form reads up to the length, without a terminator of its own.
  Bytes lf_bytes = bytes_of(lf);
  _UString text = view(lf_bytes);
  EXPECT_EQ(decode_with([&](_UString* o) { return BVAPI_BIN_DecodePEMBin(o, &text); }, &hex), 0u);
  EXPECT_EQ(hex, to_hex(b));
}

TEST(BinPrintText, ReplacesUnprintableBytes) {
  Bytes b = from_hex("41 20 7e 7f 00 1f 80 ff 7a");
  _UString u = view(b);
  char* text = nullptr;
  ASSERT_EQ(BVAPI_BIN_EncodePrint(&text, &u), 0u);
  EXPECT_EQ(take(text), "A ~.....z");
  EXPECT_EQ(BVAPI_BIN_EncodePrint(&text, nullptr), kBad);
}

}  // namespace
