// The per-character converters over the whole Basic Multilingual Plane,
// against Python's codecs (one Python run). Where the converters the toolkit
// follows differ from Python's codecs on purpose, the difference is listed
// here and must stay exactly that.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bvapi/cset.h"
#include "cset/converter.h"
#include "hex.h"
#include "process.h"

namespace {

using pki::cset::Converter;

struct Codec {
  int id;
  const char* python;
};
const Codec kCodecs[] = {{BVAPI_CSET_EUCKR, "euc_kr"},  {BVAPI_CSET_CP949, "cp949"},
                         {BVAPI_CSET_CP1252, "cp1252"}, {BVAPI_CSET_SJIS, "shift_jis"},
                         {BVAPI_CSET_EUCJP, "euc_jp"},  {BVAPI_CSET_LATIN1, "latin-1"},
                         {BVAPI_CSET_UTF8, "utf-8"}};

// Per codec, Python's encoding of every code point below 0x10000 (hex, "-"
// when it has none; surrogates "-") and its decoding of every two-byte
// sequence with a lead byte from 0x80 (the code point in hex when the two
// bytes are exactly one character, else "-").
struct PythonTables {
  std::map<int, std::vector<std::string>> encode;
  std::map<int, std::vector<std::string>> pairs;
};

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

const PythonTables& python_tables() {
  static const PythonTables tables = [] {
    std::vector<std::string> names;
    for (const auto& c : kCodecs) names.push_back(c.python);
    std::string out = morv_test::python3(R"(
import sys
for cs in sys.argv[1:]:
    enc = []
    for w in range(0x10000):
        try:
            enc.append('-' if 0xd800 <= w < 0xe000 else chr(w).encode(cs).hex())
        except UnicodeEncodeError:
            enc.append('-')
    print(' '.join(enc))
    pairs = []
    for a in range(0x80, 0x100):
        for b in range(0x100):
            try:
                s = bytes([a, b]).decode(cs)
                pairs.append('%x' % ord(s) if len(s) == 1 else '-')
            except UnicodeDecodeError:
                pairs.append('-')
    print(' '.join(pairs))
)",
                                         names);
    PythonTables t;
    std::istringstream in(out);
    for (const auto& c : kCodecs) {
      std::string enc, pairs;
      std::getline(in, enc);
      std::getline(in, pairs);
      t.encode[c.id] = words(enc);
      t.pairs[c.id] = words(pairs);
    }
    return t;
  }();
  return tables;
}

std::string hex_word(int x) {
  std::ostringstream s;
  s << std::hex << x;
  return s.str();
}

// Differences from Python's codecs that the toolkit's converters have by
// design, as "code point: ours / Python's".
std::map<std::string, std::string> expected_encode_differences(int id) {
  switch (id) {
    case BVAPI_CSET_EUCKR:
      // KS X 1001:2002 added the postal mark U+327E at A2E8; Python's table
      // stops at the 1998 edition.
      return {{"327e", "a2e8 / -"}};
    case BVAPI_CSET_SJIS:
      // The single bytes 5C and 7E are JIS X 0201 Roman: yen sign and
      // overline; backslash and tilde have no Shift_JIS byte.
      return {{"5c", "- / 5c"}, {"7e", "- / 7e"}};
    case BVAPI_CSET_EUCJP:
      // ASCII bytes stand for ASCII only: no one-way yen sign or overline.
      // U+FF5E goes to JIS X 0212's tilde, which reads back as U+FF5E.
      return {{"a5", "- / 5c"}, {"203e", "- / 7e"}, {"ff5e", "8fa2b7 / -"}};
    default:
      return {};
  }
}

TEST(CsetConverters, EncodeEveryBmpCodePointAsPython) {
  const auto& tables = python_tables();
  for (const auto& c : kCodecs) {
    SCOPED_TRACE(c.python);
    const auto& want = tables.encode.at(c.id);
    ASSERT_EQ(want.size(), 0x10000u);
    Converter conv;
    ASSERT_TRUE(conv.open(c.id));
    std::map<std::string, std::string> differences;
    for (uint32_t w = 0; w < 0x10000; ++w) {
      unsigned char out[pki::cset::kMaxCharBytes];
      int n = conv.encode(w, out);
      std::string ours = n > 0 ? morv_test::to_hex(out, static_cast<size_t>(n)) : "-";
      std::string theirs = want[w];
      // Python's EUC-KR spells syllables outside KS X 1001 as 8-byte jamo
      // sequences (A4D4 ...): the toolkit refuses them.
      if (c.id == BVAPI_CSET_EUCKR && theirs.size() == 16 && theirs.rfind("a4d4", 0) == 0) theirs = "-";
      if (ours == theirs) continue;
      differences[hex_word(static_cast<int>(w))] = ours + " / " + theirs;
    }
    EXPECT_EQ(differences, expected_encode_differences(c.id));
  }
}

std::map<std::string, std::string> expected_pair_differences(int id) {
  if (id == BVAPI_CSET_EUCKR) {
    // A2E8 as above; A4D4, the Hangul filler, begins Python's 8-byte jamo
    // spelling but is a character of its own in KS X 1001.
    return {{"a2e8", "327e / -"}, {"a4d4", "3164 / -"}};
  }
  return {};
}

TEST(CsetConverters, DecodeEveryTwoByteSequenceAsPython) {
  const auto& tables = python_tables();
  for (const auto& c : kCodecs) {
    SCOPED_TRACE(c.python);
    const auto& want = tables.pairs.at(c.id);
    ASSERT_EQ(want.size(), 0x8000u);
    Converter conv;
    ASSERT_TRUE(conv.open(c.id));
    std::map<std::string, std::string> differences;
    for (int a = 0x80; a < 0x100; ++a) {
      for (int b = 0; b < 0x100; ++b) {
        const unsigned char s[2] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b)};
        uint32_t wc = 0;
        int n = conv.decode(s, 2, &wc);
        std::string ours = n == 2 ? hex_word(static_cast<int>(wc)) : "-";
        const std::string& theirs = want[static_cast<size_t>((a - 0x80) * 256 + b)];
        if (ours != theirs) differences[hex_word(a * 256 + b)] = ours + " / " + theirs;
      }
    }
    EXPECT_EQ(differences, expected_pair_differences(c.id));
  }
}

// The rules the converters follow at the edges, beside the tables.
TEST(CsetConverters, DecodeEdgeCases) {
  struct Case {
    int id;
    const char* bytes;
    int result;         // bytes consumed, or -1 / -2
    uint32_t wc;        // when consumed
  } cases[] = {
      {BVAPI_CSET_EUCKR, "41", 1, 0x41},      {BVAPI_CSET_EUCKR, "b0a1", 2, 0xAC00},
      {BVAPI_CSET_EUCKR, "80", -1, 0},        {BVAPI_CSET_EUCKR, "9f", -1, 0},    // glibc reads C1 controls
      {BVAPI_CSET_EUCKR, "a0", -1, 0},        {BVAPI_CSET_EUCKR, "ff41", -1, 0},
      {BVAPI_CSET_EUCKR, "b0", -2, 0},        {BVAPI_CSET_EUCKR, "b041", -1, 0},
      {BVAPI_CSET_EUCKR, "c9a1", -1, 0},      // user-defined row
      {BVAPI_CSET_EUCJP, "80", -1, 0},        {BVAPI_CSET_EUCJP, "a0", -1, 0},
      {BVAPI_CSET_EUCJP, "8e", -2, 0},        {BVAPI_CSET_EUCJP, "8ea1", 2, 0xFF61},
      {BVAPI_CSET_EUCJP, "8fa2", -2, 0},      {BVAPI_CSET_EUCJP, "8fa2b7", 3, 0xFF5E},
      {BVAPI_CSET_EUCJP, "b0a1", 2, 0x4E9C},  {BVAPI_CSET_EUCJP, "5c", 1, 0x5C},
      {BVAPI_CSET_KSC5601, "3021", 2, 0xAC00}, {BVAPI_CSET_KSC5601, "41", -2, 0},
      {BVAPI_CSET_KSC5601, "b0a1", -1, 0},    {BVAPI_CSET_KSC5601, "307f", -1, 0},
      {BVAPI_CSET_KSC5601, "20", -1, 0},
      {BVAPI_CSET_SJIS, "5c", 1, 0xA5},       {BVAPI_CSET_SJIS, "7e", 1, 0x203E},
      {BVAPI_CSET_SJIS, "41", 1, 0x41},       {BVAPI_CSET_SJIS, "a1", 1, 0xFF61},
      {BVAPI_CSET_SJIS, "81", -2, 0},         {BVAPI_CSET_SJIS, "815f", 2, 0xFF3C},
      {BVAPI_CSET_SJIS, "80", -1, 0},         {BVAPI_CSET_SJIS, "a0", -1, 0},
      {BVAPI_CSET_CP949, "8141", 2, 0xAC02},  {BVAPI_CSET_CP949, "80", -1, 0},
      {BVAPI_CSET_CP949, "b0", -2, 0},
      {BVAPI_CSET_CP1252, "80", 1, 0x20AC},   {BVAPI_CSET_CP1252, "81", -1, 0},
      {BVAPI_CSET_CP1252, "8d", -1, 0},       {BVAPI_CSET_CP1252, "9f", 1, 0x178},
      {BVAPI_CSET_LATIN1, "ff", 1, 0xFF},     {BVAPI_CSET_LATIN1, "80", 1, 0x80},
      {BVAPI_CSET_UTF8, "c3", -2, 0},         {BVAPI_CSET_UTF8, "c3a9", 2, 0xE9},
      {BVAPI_CSET_UTF8, "e0808f", -1, 0},     {BVAPI_CSET_UTF8, "eda080", -1, 0},
      {BVAPI_CSET_UTF8, "f4908080", -1, 0},   {BVAPI_CSET_UTF8, "f09f98", -2, 0},
      {BVAPI_CSET_UTF8, "f09f9880", 4, 0x1F600}, {BVAPI_CSET_UTF8, "c0af", -1, 0},
      {BVAPI_CSET_UTF8, "80", -1, 0},         {BVAPI_CSET_UTF8, "e441", -1, 0},
      {BVAPI_CSET_UTF8, "f8888080", -1, 0},
      {BVAPI_CSET_UTF16LE, "41", -2, 0},      {BVAPI_CSET_UTF16LE, "4100", 2, 0x41},
      {BVAPI_CSET_UTF16LE, "00dc", -1, 0},    {BVAPI_CSET_UTF16LE, "3dd8", -2, 0},
      {BVAPI_CSET_UTF16LE, "3dd800", -2, 0},  {BVAPI_CSET_UTF16LE, "3dd800de", 4, 0x1F600},
      {BVAPI_CSET_UTF16LE, "3dd84100", -1, 0},
  };
  for (const auto& c : cases) {
    Converter conv;
    ASSERT_TRUE(conv.open(c.id));
    auto b = morv_test::from_hex(c.bytes);
    uint32_t wc = 0;
    int r = conv.decode(b.data(), b.size(), &wc);
    EXPECT_EQ(r, c.result) << c.id << " " << c.bytes;
    if (r > 0) {
      EXPECT_EQ(wc, c.wc) << c.id << " " << c.bytes;
    }
  }
}

TEST(CsetConverters, EncodeEdgeCases) {
  struct Case {
    int id;
    uint32_t wc;
    int result;
    const char* bytes;
  } cases[] = {
      {BVAPI_CSET_UTF8, 0xFFFF, 3, "efbfbf"},   {BVAPI_CSET_UTF8, 0x10000, -2, ""},
      {BVAPI_CSET_UTF8, 0x7FFFFFFF, -2, ""},    {BVAPI_CSET_UTF8, 0x80000000u, -1, ""},
      {BVAPI_CSET_UTF16LE, 0xFFFF, 2, "ffff"},  {BVAPI_CSET_UTF16LE, 0x10000, -2, ""},
      {BVAPI_CSET_UTF16LE, 0x10FFFF, -2, ""},   {BVAPI_CSET_UTF16LE, 0x110000, -1, ""},
      {BVAPI_CSET_UTF16LE, 0xD800, -1, ""},     {BVAPI_CSET_UTF16LE, 0xDFFF, -1, ""},
      {BVAPI_CSET_LATIN1, 0xFF, 1, "ff"},       {BVAPI_CSET_LATIN1, 0x100, -1, ""},
      {BVAPI_CSET_KSC5601, 0xAC00, 2, "3021"},  {BVAPI_CSET_KSC5601, 0x41, -1, ""},
      {BVAPI_CSET_EUCKR, 0x20A9, -1, ""},       {BVAPI_CSET_EUCKR, 0xAC02, -1, ""},
      {BVAPI_CSET_EUCKR, 0x110000, -1, ""},     {BVAPI_CSET_EUCKR, 0x85, -1, ""},
      {BVAPI_CSET_SJIS, 0xA5, 1, "5c"},         {BVAPI_CSET_SJIS, 0x203E, 1, "7e"},
      {BVAPI_CSET_SJIS, 0x5C, -1, ""},          {BVAPI_CSET_SJIS, 0xFF61, 1, "a1"},
      {BVAPI_CSET_EUCJP, 0xFF61, 2, "8ea1"},    {BVAPI_CSET_EUCJP, 0xA6, 3, "8fa2c3"},
      {BVAPI_CSET_CP949, 0xAC02, 2, "8141"},    {BVAPI_CSET_CP1252, 0x20AC, 1, "80"},
      {BVAPI_CSET_CP1252, 0x81, -1, ""},
  };
  for (const auto& c : cases) {
    Converter conv;
    ASSERT_TRUE(conv.open(c.id));
    unsigned char out[pki::cset::kMaxCharBytes];
    int r = conv.encode(c.wc, out);
    EXPECT_EQ(r, c.result) << c.id << " " << std::hex << c.wc;
    if (r > 0) {
      EXPECT_EQ(morv_test::to_hex(out, static_cast<size_t>(r)), c.bytes) << c.id << " " << std::hex << c.wc;
    }
  }
  Converter unknown;
  EXPECT_FALSE(unknown.open(99));
  EXPECT_FALSE(unknown.open(109));
}

}  // namespace
