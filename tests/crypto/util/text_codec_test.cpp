// The shared text codecs (zrcrypt/text.h), each run through its own entry
// and through every caller's entry, so that a caller's rule on top of the
// codec shows where it differs from another's.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "bvapi/bin.h"
#include "bvapi/cset.h"
#include "cset/converter.h"
#include "hex.h"
#include "zrcrypt/text.h"
#include "zrcrypt/util.h"

namespace {

using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::to_hex;

// The module's decodeHEX / decodeBASE64: "!" for a refusal, else hex.
std::string module_decode(bool base64, const std::string& text) {
  const auto n = static_cast<int32_t>(text.size());
  int32_t need = 0;
  auto call = base64 ? decodeBASE64 : decodeHEX;
  if (call(text.data(), n, nullptr, &need) != 0) return "!";
  Bytes out(static_cast<size_t>(need) + 2, 0);
  int32_t len = 0;
  if (call(text.data(), n, out.data(), &len) != 0) return "!";
  return to_hex(out.data(), static_cast<size_t>(len));
}

// The toolkit's BVAPI_BIN_DecodeHex / BVAPI_BIN_DecodeBase64.
std::string toolkit_decode(bool base64, const std::string& text) {
  _UString out{};
  const uint32_t rc = base64 ? BVAPI_BIN_DecodeBase64(&out, text.c_str()) : BVAPI_BIN_DecodeHex(&out, text.c_str());
  std::string hex = rc != 0 ? "!" : out.value == nullptr ? "" : to_hex(out.value, static_cast<size_t>(out.length));
  BVAPI_BIN_Reset(&out);
  return hex;
}

// Hex and Base64 text: the shared reader's answer, and each caller's. The
// module refuses a hex pair with a non-digit; the toolkit reads such a pair
// as a number of the digits before it (none: 0). Both Base64 readers share
// one rule set, invalid characters included.
TEST(TextCodec, HexAndBase64ThroughEveryReader) {
  const struct {
    bool base64;
    const char* text;
    const char* module;   // decodeHEX / decodeBASE64
    const char* toolkit;  // BVAPI_BIN_DecodeHex / BVAPI_BIN_DecodeBase64
  } cases[] = {
      {false, "00ff7F80", "00ff7f80", "00ff7f80"},
      {false, "aBcD", "abcd", "abcd"},
      {false, "abc", "ab", "ab"},           // an odd digit is dropped
      {false, "0g", "!", "00"},             // one digit, then a stop
      {false, "g0", "!", "00"},
      {false, "1 2", "!", "01"},
      {false, "ff:ee", "!", "ff00"},        // ":e" has no digit before its stop
      {true, "Zm9vYmFy", "666f6f626172", "666f6f626172"},
      {true, "Zm9vYg==", "666f6f62", "666f6f62"},
      {true, "Zm9vYg", "666f6f62", "666f6f62"},   // no padding
      {true, "Zm9vY", "666f6f", "666f6f"},        // a lone last position gives nothing
      // '\n' takes a position and leaves the slot as "Zm9v" left it.
      {true, "Zm9v\nYmFy", "666f6f658985", "666f6f658985"},
      {true, "Zg==Zm9v", "66", "66"},             // '=' ends the text
      {true, "////", "ffffff", "ffffff"},
      {true, "++++", "fbefbe", "fbefbe"},
      {true, "-_-_", "000000", "000000"},         // URL-safe letters are no letters here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    if (c.base64) {
      Bytes out(text.size() / 4 * 3 + 2, 0xEE);
      const size_t n = crypto::text::base64_read(text.data(), text.size(), out.data());
      EXPECT_EQ(to_hex(out.data(), n), c.module);
    }
    EXPECT_EQ(module_decode(c.base64, text), c.module);
    EXPECT_EQ(toolkit_decode(c.base64, text), c.toolkit);
  }
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const char* hex = std::strchr(crypto::text::kHexLower, ch);
    const char* upper = std::strchr(crypto::text::kHexUpper, ch);
    const char* b64 = std::strchr(crypto::text::kBase64Alphabet, ch);
    const int want_hex = c == 0 ? -1 : hex ? hex - crypto::text::kHexLower : upper ? upper - crypto::text::kHexUpper : -1;
    EXPECT_EQ(crypto::text::hex_value(ch), want_hex) << c;
    EXPECT_EQ(crypto::text::base64_value(ch), c == 0 || b64 == nullptr ? -1 : b64 - crypto::text::kBase64Alphabet) << c;
  }
}

// Random bytes of every length to 50: both writers give the same Base64
// and the same hex but for case, and each text reads back.
TEST(TextCodec, RandomBytesRoundTripThroughBothWriters) {
  std::mt19937 rng(20240611);
  for (size_t n = 1; n <= 50; ++n) {
    SCOPED_TRACE(n);
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    std::string shared(crypto::text::base64_length(n), '?');
    crypto::text::base64_write(b.data(), n, shared.data());

    int32_t need = 0;
    ASSERT_EQ(encodeBASE64(b.data(), static_cast<int32_t>(n), nullptr, &need), 0);
    std::string module(static_cast<size_t>(need), '\0');
    int32_t len = 0;
    ASSERT_EQ(encodeBASE64(b.data(), static_cast<int32_t>(n), module.data(), &len), 0);
    module.resize(static_cast<size_t>(len));
    _UString u{static_cast<int32_t>(n), b.data()};
    char* text = nullptr;
    ASSERT_EQ(BVAPI_BIN_EncodeBase64(&text, &u), 0u);
    const std::string toolkit = text;
    BV_free(text);
    EXPECT_EQ(module, shared);
    EXPECT_EQ(toolkit, shared);
    EXPECT_EQ(module_decode(true, shared), to_hex(b));
    EXPECT_EQ(toolkit_decode(true, shared), to_hex(b));

    ASSERT_EQ(BVAPI_BIN_EncodeHex(&text, &u), 0u);
    const std::string lower = text;
    BV_free(text);
    ASSERT_EQ(encodeHEX(b.data(), static_cast<int32_t>(n), nullptr, &need), 0);
    std::string upper(static_cast<size_t>(need), '\0');
    ASSERT_EQ(encodeHEX(b.data(), static_cast<int32_t>(n), upper.data(), &len), 0);
    upper.resize(static_cast<size_t>(len));
    EXPECT_EQ(lower, to_hex(b));
    std::string folded = upper;
    for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(folded, lower);
    EXPECT_EQ(upper.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(module_decode(false, upper), lower);
    EXPECT_EQ(toolkit_decode(false, upper), lower);
  }
}

// UTF-8 of the boundary code points (RFC 3629 table), through the encoder
// and through the code-set converter, whose output holds three bytes a
// character. The name and certificate texts put only scalar values below
// U+110000 (a lone surrogate is refused or replaced before), so for them the
// encoder's own column is the answer.
TEST(TextCodec, Utf8OfBoundaryCodePoints) {
  const struct {
    uint32_t cp;
    const char* utf8;  // "" : no UTF-8 form
    int converter;     // bytes, or pki::cset::kIllegal / kTooFew
  } cases[] = {
      {0x00, "00", 1},
      {0x7F, "7f", 1},
      {0x80, "c280", 2},
      {0x7FF, "dfbf", 2},
      {0x800, "e0a080", 3},
      {0xD7FF, "ed9fbf", 3},
      {0xD800, "", pki::cset::kIllegal},
      {0xDBFF, "", pki::cset::kIllegal},
      {0xDC00, "", pki::cset::kIllegal},
      {0xDFFF, "", pki::cset::kIllegal},
      {0xE000, "ee8080", 3},
      {0xFFFD, "efbfbd", 3},
      {0xFFFF, "efbfbf", 3},
      {0x10000, "f0908080", pki::cset::kTooFew},
      {0x1F600, "f09f9880", pki::cset::kTooFew},
      {0x10FFFF, "f48fbfbf", pki::cset::kTooFew},
      {0x110000, "", pki::cset::kTooFew},
      {0x7FFFFFFF, "", pki::cset::kTooFew},
      {0x80000000, "", pki::cset::kIllegal},
      {0xFFFFFFFF, "", pki::cset::kIllegal},
  };
  pki::cset::Converter utf8;
  ASSERT_TRUE(utf8.open(BVAPI_CSET_UTF8));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    const size_t n = crypto::text::utf8_encode(c.cp, out);
    EXPECT_EQ(to_hex(out, n), c.utf8);
    for (size_t k = n; k < 4; ++k) EXPECT_EQ(out[k], 0xEE) << "written past the form";
    std::string appended = "x";
    EXPECT_EQ(crypto::text::utf8_append(appended, c.cp), n != 0);
    EXPECT_EQ(to_hex(Bytes(appended.begin() + 1, appended.end())), c.utf8);

    unsigned char conv[pki::cset::kMaxCharBytes] = {};
    const int m = utf8.encode(c.cp, conv);
    EXPECT_EQ(m, c.converter);
    if (m > 0) {
      EXPECT_EQ(to_hex(conv, static_cast<size_t>(m)), c.utf8);
    }
    // What the encoder writes, the converter's UTF-8 reader takes back.
    if (n != 0) {
      uint32_t back = 0;
      EXPECT_EQ(utf8.decode(out, n, &back), static_cast<int>(n));
      EXPECT_EQ(back, c.cp);
    }
  }
}

}  // namespace
