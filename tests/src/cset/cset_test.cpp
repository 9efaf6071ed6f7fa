// The code-set functions: conversion loop, terminators, result codes and the
// shortcuts, with the Hangul syllables against Python's codecs.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bvapi/cset.h"
#include "hex.h"
#include "process.h"

namespace {

using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::to_hex;

constexpr uint32_t kIllegal = BVAPI_CSET_ILLEGAL;
constexpr uint32_t kTooFew = BVAPI_CSET_TOO_FEW;

_UString view(const Bytes& b) {
  return _UString{static_cast<int32_t>(b.size()), const_cast<unsigned char*>(b.data())};
}

// ChangeCodeSet of hex bytes; returns the code and the output as hex (with
// the terminator checked).
uint32_t change(const std::string& in_hex, int from, int to, std::string* out_hex) {
  Bytes in = from_hex(in_hex);
  static unsigned char nothing = 0;
  _UString u = in.empty() ? _UString{0, &nothing} : view(in);
  _UString out{};
  uint32_t rc = BVAPI_CSET_ChangeCodeSet(&out, &u, from, to);
  *out_hex = out.value == nullptr ? "" : to_hex(out.value, static_cast<size_t>(out.length));
  if (rc == 0) {
    EXPECT_NE(out.value, nullptr);
    if (out.value != nullptr && to != BVAPI_CSET_UTF16LE) {
      EXPECT_EQ(out.value[out.length], 0) << "zero byte after the output";
    }
    if (out.value != nullptr && to == BVAPI_CSET_UTF16LE) {
      EXPECT_GE(out.length, 2);
      EXPECT_EQ(out.value[out.length - 1] | out.value[out.length - 2], 0) << "two counted zero bytes";
    }
  } else {
    EXPECT_EQ(out.value, nullptr);
    EXPECT_EQ(out.length, 0);
  }
  BVAPI_BIN_Reset(&out);
  return rc;
}

// Python's EUC-KR and CP949 bytes of the Hangul syllables: the 2,350 of
// KS X 1001 (those Python writes in two EUC-KR bytes) and all 11,172 in
// CP949, each as one concatenated hex line, with their UTF-8.
struct Hangul {
  std::string ksx_utf8, ksx_euckr, ksx_cp949, all_utf8, all_cp949;
  size_t ksx_count = 0;
};

const Hangul& hangul() {
  static const Hangul h = [] {
    std::string out = morv_test::python3(R"(
ksx = [chr(w) for w in range(0xAC00, 0xD7A4) if len(chr(w).encode('euc_kr')) == 2]
every = ''.join(chr(w) for w in range(0xAC00, 0xD7A4))
k = ''.join(ksx)
print(len(ksx))
for line in (k.encode('utf-8'), k.encode('euc_kr'), k.encode('cp949'), every.encode('utf-8'), every.encode('cp949')):
    print(line.hex())
)");
    std::istringstream in(out);
    Hangul r;
    in >> r.ksx_count >> r.ksx_utf8 >> r.ksx_euckr >> r.ksx_cp949 >> r.all_utf8 >> r.all_cp949;
    return r;
  }();
  return h;
}

TEST(CsetHangul, KsX1001SyllablesRoundTripThroughEucKrAndCp949) {
  const Hangul& h = hangul();
  ASSERT_EQ(h.ksx_count, 2350u);
  ASSERT_EQ(h.ksx_euckr.size(), 2350u * 4);
  std::string out;
  EXPECT_EQ(change(h.ksx_utf8, BVAPI_CSET_UTF8, BVAPI_CSET_EUCKR, &out), 0u);
  EXPECT_EQ(out, h.ksx_euckr);
  EXPECT_EQ(change(h.ksx_euckr, BVAPI_CSET_EUCKR, BVAPI_CSET_UTF8, &out), 0u);
  EXPECT_EQ(out, h.ksx_utf8);
  EXPECT_EQ(change(h.ksx_utf8, BVAPI_CSET_UTF8, BVAPI_CSET_CP949, &out), 0u);
  EXPECT_EQ(out, h.ksx_cp949);
  EXPECT_EQ(change(h.ksx_euckr, BVAPI_CSET_EUCKR, BVAPI_CSET_CP949, &out), 0u);
  EXPECT_EQ(out, h.ksx_cp949);
  // KS C 5601 is the same two-byte set in GL.
  Bytes gl = from_hex(h.ksx_euckr);
  for (auto& b : gl) b &= 0x7F;
  EXPECT_EQ(change(h.ksx_utf8, BVAPI_CSET_UTF8, BVAPI_CSET_KSC5601, &out), 0u);
  EXPECT_EQ(out, to_hex(gl));
  EXPECT_EQ(change(to_hex(gl), BVAPI_CSET_KSC5601, BVAPI_CSET_UTF8, &out), 0u);
  EXPECT_EQ(out, h.ksx_utf8);
}

TEST(CsetHangul, EverySyllableThroughCp949) {
  const Hangul& h = hangul();
  ASSERT_EQ(h.all_utf8.size(), 11172u * 6);
  std::string out;
  EXPECT_EQ(change(h.all_utf8, BVAPI_CSET_UTF8, BVAPI_CSET_CP949, &out), 0u);
  EXPECT_EQ(out, h.all_cp949);
  EXPECT_EQ(change(h.all_cp949, BVAPI_CSET_CP949, BVAPI_CSET_UTF8, &out), 0u);
  EXPECT_EQ(out, h.all_utf8);
  // The same text to EUC-KR stops at U+AC02, the first syllable outside
  // KS X 1001.
  EXPECT_EQ(change(h.all_utf8, BVAPI_CSET_UTF8, BVAPI_CSET_EUCKR, &out), kIllegal);
}

TEST(CsetChange, ResultsTable) {
  struct Case {
    const char* in;
    int from, to;
    uint32_t rc;
    const char* out;
  } cases[] = {
      {"eab080", 100, 101, 0, "b0a1"},           // 가
      {"eab082", 100, 101, kIllegal, ""},        // U+AC02: not in KS X 1001
      {"41eab0", 100, 101, kTooFew, ""},         // cut off inside a character
      {"f09f9880", 100, 100, kTooFew, ""},       // beyond U+FFFF for UTF-8 output
      {"f09f9880", 100, 107, kTooFew, ""},       // ... and for UTF-16LE output
      {"3dd800de", 107, 100, kTooFew, ""},
      {"80", 108, 100, 0, "e282ac"},             // Windows-1252 euro sign
      {"81", 108, 100, kIllegal, ""},            // undefined in Windows-1252
      {"5c7e", 105, 100, 0, "c2a5e280be"},       // Shift_JIS: yen sign, overline
      {"5c", 100, 105, kIllegal, ""},            // backslash has no Shift_JIS byte
      {"c2a5e280be", 100, 105, 0, "5c7e"},
      {"e9", 103, 100, 0, "c3a9"},
      {"c480", 100, 103, kIllegal, ""},          // U+0100 is not Latin-1
      {"80", 101, 100, kIllegal, ""},            // glibc would read a C1 control
      {"ff", 101, 100, kIllegal, ""},
      {"b0a1", 101, 107, 0, "00ac0000"},
      {"", 100, 101, 0, ""},                     // empty in, empty out
      {"", 100, 107, 0, "0000"},                 // ... with the two terminators of 107
      {"41", 100, 99, kIllegal, ""},             // unknown code set
      {"41", 109, 100, kIllegal, ""},
      {"a6c2", 103, 102, 0, "8fa2c38faaa4"},     // two Latin-1 bytes, six EUC-JP bytes
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(change(c.in, c.from, c.to, &out), c.rc) << c.in << " " << c.from << "->" << c.to;
    EXPECT_EQ(out, c.out) << c.in << " " << c.from << "->" << c.to;
  }
  // "A" from the one-byte-capable code sets to UTF-16LE: 41 00 and the two
  // terminator bytes, length 4. KS C 5601 has only two-byte codes: a lone
  // byte is a cut-off character.
  for (int from : {100, 101, 102, 103, 105, 106, 108}) {
    std::string out;
    EXPECT_EQ(change("41", from, 107, &out), 0u) << from;
    EXPECT_EQ(out, "41000000") << from;
  }
  std::string out;
  EXPECT_EQ(change("41", 104, 107, &out), kTooFew);

  _UString o{};
  EXPECT_EQ(BVAPI_CSET_ChangeCodeSet(&o, nullptr, 100, 101), BVAPI_CSET_NO_INPUT);
  _UString no_value{3, nullptr};
  EXPECT_EQ(BVAPI_CSET_ChangeCodeSet(&o, &no_value, 100, 101), BVAPI_CSET_NO_INPUT);
  Bytes a = from_hex("41");
  _UString in = view(a);
  EXPECT_EQ(BVAPI_CSET_ChangeCodeSet(nullptr, &in, 100, 101), BVAPI_CSET_NO_INPUT);
}

TEST(CsetGetCode, StringCopyStopsAtZeroByteExceptForUtf16) {
  Bytes in = from_hex("610062");
  _UString u = view(in);
  char area[16];
  std::memset(area, 'x', sizeof area);
  ASSERT_EQ(BVAPI_CSET_GetCodeString(area, &u, 100, 101), 0u);
  EXPECT_EQ(to_hex(area, 5), "6100000078");  // "a", zero filled, zero at the length
  std::memset(area, 'x', sizeof area);
  ASSERT_EQ(BVAPI_CSET_GetCodeString(area, &u, 100, 107), 0u);
  EXPECT_EQ(to_hex(area, 10), "61000000620000000078");  // every byte, then a zero at 8
  EXPECT_EQ(BVAPI_CSET_GetCodeString(nullptr, &u, 100, 101), BVAPI_CSET_NO_INPUT);
  EXPECT_EQ(BVAPI_CSET_GetCodeString(area, nullptr, 100, 101), BVAPI_CSET_NO_INPUT);

  _UString out{};
  ASSERT_EQ(BVAPI_CSET_GetCodeBIN(&out, &u, 100, 107), 0u);
  EXPECT_EQ(to_hex(out.value, static_cast<size_t>(out.length)), "6100000062000000");
  BVAPI_BIN_Reset(&out);
  EXPECT_EQ(BVAPI_CSET_GetCodeBIN(&out, nullptr, 100, 107), BVAPI_CSET_NO_INPUT);
  Bytes bad = from_hex("eab082");
  _UString b = view(bad);
  EXPECT_EQ(BVAPI_CSET_GetCodeBIN(&out, &b, 100, 101), kIllegal);
  EXPECT_EQ(out.value, nullptr);
}

TEST(CsetShortcuts, Utf8AndUtf16) {
  // EUC-KR "한글" to UTF-8 and back.
  _UString utf8{};
  ASSERT_EQ(BVAPI_CSET_EncodeUTF8(&utf8, "\xc7\xd1\xb1\xdb", 101), 0u);
  EXPECT_EQ(to_hex(utf8.value, static_cast<size_t>(utf8.length)), "ed959ceab880");
  EXPECT_EQ(utf8.value[utf8.length], 0);
  char* text = nullptr;
  ASSERT_EQ(BVAPI_CSET_DecodeUTF8(&text, &utf8, 101), 0u);
  EXPECT_EQ(std::string(text), "\xc7\xd1\xb1\xdb");
  BV_free(text);
  // To UTF-16LE the text ends in two zero bytes.
  text = nullptr;
  ASSERT_EQ(BVAPI_CSET_DecodeUTF8(&text, &utf8, 107), 0u);
  EXPECT_EQ(to_hex(text, 6), "5cd500ae0000");
  BV_free(text);
  BVAPI_BIN_Reset(&utf8);

  // Two-byte UTF-8 characters that EUC-JP writes in three bytes: the text
  // outgrows the input and still fits its area.
  Bytes broken_bars = from_hex("c2a6c2a6c2a6");
  _UString bars = view(broken_bars);
  text = nullptr;
  ASSERT_EQ(BVAPI_CSET_DecodeUTF8(&text, &bars, 102), 0u);
  EXPECT_EQ(to_hex(text, 10), "8fa2c38fa2c38fa2c300");
  BV_free(text);

  // A failure leaves the out pointer alone and the out buffer empty.
  Bytes bad = from_hex("eab082");
  _UString b = view(bad);
  text = reinterpret_cast<char*>(&bad);
  EXPECT_EQ(BVAPI_CSET_DecodeUTF8(&text, &b, 101), kIllegal);
  EXPECT_EQ(text, reinterpret_cast<char*>(&bad));
  _UString out{};
  EXPECT_EQ(BVAPI_CSET_EncodeUTF8(&out, "\xff", 101), kIllegal);
  EXPECT_EQ(out.value, nullptr);
  EXPECT_EQ(out.length, 0);
  EXPECT_EQ(BVAPI_CSET_EncodeUTF8(&out, nullptr, 101), BVAPI_CSET_NO_INPUT);

  _UString utf16{};
  ASSERT_EQ(BVAPI_CSET_EncodeUTF16LE(&utf16, "A\xb0\xa1", 101), 0u);
  EXPECT_EQ(to_hex(utf16.value, static_cast<size_t>(utf16.length)), "410000ac0000");
  text = nullptr;
  ASSERT_EQ(BVAPI_CSET_DecodeUTF16LE(&text, &utf16, 100), 0u);
  // The two terminator bytes decode as a NUL character ahead of the text's own.
  EXPECT_EQ(std::string(text), "A\xea\xb0\x80");
  BV_free(text);
  BVAPI_BIN_Reset(&utf16);
  EXPECT_EQ(BVAPI_CSET_EncodeUTF16LE(&utf16, "\xb0", 101), kTooFew);
  EXPECT_EQ(utf16.value, nullptr);
}

TEST(CsetShortcuts, AsciiUnitsAndBmp) {
  _UString units{};
  ASSERT_EQ(BVAPI_CSET_Asc2Uni("ab", &units), 0u);
  EXPECT_EQ(units.length, 6);
  EXPECT_EQ(to_hex(units.value, 6), "006100620000");
  char* text = nullptr;
  ASSERT_EQ(BVAPI_CSET_Uni2Asc(&units, &text), 0u);
  EXPECT_EQ(to_hex(text, 3), "616200");
  BV_free(text);
  BVAPI_BIN_Reset(&units);
  // Without a zero unit at the end, and with an odd byte left over.
  Bytes odd = from_hex("0041004200");
  _UString o = view(odd);
  ASSERT_EQ(BVAPI_CSET_Uni2Asc(&o, &text), 0u);
  EXPECT_EQ(to_hex(text, 3), "414200");
  BV_free(text);
  EXPECT_EQ(BVAPI_CSET_Asc2Uni(nullptr, &units), BVAPI_CSET_NO_INPUT);
  EXPECT_EQ(BVAPI_CSET_Uni2Asc(nullptr, &text), BVAPI_CSET_NO_INPUT);

  struct Case {
    const char* text;
    int from;
    uint32_t rc;
    const char* units;  // the counted bytes, the trailing zero included
  } cases[] = {
      {"", 100, 0, "00"},
      {"A\xea\xb0\x80", 100, 0, "0041ac0000"},
      {"A\xb0\xa1", 101, 0, "0041ac0000"},
      {"\xe9", 103, 0, "00e900"},
      {"\x5c", 105, 0, "005c00"},            // below 0x80: the byte itself
      {"\xf0\x9f\x98\x80", 100, 0, "f60000"},  // the low 16 bits of U+1F600
      {"\xea\xb0", 100, kTooFew, ""},
      {"\xb0\x41", 101, kIllegal, ""},
      {"A", 107, kIllegal, ""},
  };
  for (const auto& c : cases) {
    _UString out{};
    EXPECT_EQ(BVAPI_CSET_EncodeBMP(&out, c.text, c.from), c.rc) << c.text;
    EXPECT_EQ(out.value == nullptr ? "" : to_hex(out.value, static_cast<size_t>(out.length)), c.units) << c.text;
    BVAPI_BIN_Reset(&out);
  }

  const uint16_t bmp[] = {0x0041, 0xAC00, 0x4E00};
  ASSERT_EQ(BVAPI_CSET_DecodeBMP(&text, bmp, 3, 0), 0u);
  EXPECT_EQ(to_hex(text, 5), "41b0a13f00");
  BV_free(text);
  // Only the low 16 bits of the count are used.
  ASSERT_EQ(BVAPI_CSET_DecodeBMP(&text, bmp, 0x10001, 0), 0u);
  EXPECT_EQ(std::string(text), "A");
  BV_free(text);
  ASSERT_EQ(BVAPI_CSET_DecodeBMP(&text, bmp, 0, 0), 0u);
  EXPECT_EQ(std::string(text), "");
  BV_free(text);
  const uint16_t outside[] = {0x0041, 0xAC02};
  text = nullptr;
  EXPECT_EQ(BVAPI_CSET_DecodeBMP(&text, outside, 2, 0), kIllegal);
  EXPECT_EQ(text, nullptr);
}

}  // namespace
