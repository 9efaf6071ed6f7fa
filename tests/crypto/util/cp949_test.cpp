// CP949 <-> UTF-8, checked against the cp949 codec of /usr/bin/python3.
#include <gtest/gtest.h>

#include <sstream>

#include "hex.h"
#include "process.h"
#include "zrcrypt/util.h"

using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::to_hex;

namespace {

// Runs a converter the way a caller does: size first, then into a heap buffer
// of exactly that size (the sanitizer build catches any write past it).
bool convert(int32_t (*fn)(const unsigned char*, int32_t, unsigned char*, int32_t*), const Bytes& in, Bytes& out) {
  // The input in its own exact-size allocation: reading past it shows.
  std::unique_ptr<unsigned char[]> copy(new unsigned char[in.size()]);
  std::copy(in.begin(), in.end(), copy.get());
  int32_t need = 0;
  if (fn(copy.get(), static_cast<int32_t>(in.size()), nullptr, &need) != 0) return false;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[static_cast<size_t>(need)]);
  int32_t len = 0;
  EXPECT_EQ(fn(copy.get(), static_cast<int32_t>(in.size()), buf.get(), &len), 0);
  EXPECT_EQ(len + 1, need);
  EXPECT_EQ(buf[static_cast<size_t>(len)], 0);
  out.assign(buf.get(), buf.get() + len);
  return true;
}

TEST(Cp949, EdgeCases) {
  Bytes out;
  ASSERT_TRUE(convert(encodeUTF8, {0xB0, 0xA1}, out));
  EXPECT_EQ(to_hex(out), "eab080");
  ASSERT_TRUE(convert(decodeUTF8, {0xEA, 0xB0, 0x80}, out));
  EXPECT_EQ(to_hex(out), "b0a1");
  ASSERT_TRUE(convert(decodeUTF8, {0xE2, 0x82, 0xAC}, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "???");
  // A lead byte with no trail byte after it: "?" and nothing read past the input.
  ASSERT_TRUE(convert(encodeUTF8, {'a', 0xB0}, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "a?");
  // A code without a character (0xA2E6 is kept empty) gives "?", not C0 A0.
  ASSERT_TRUE(convert(encodeUTF8, {0xA2, 0xE6, 'x'}, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "?x");
  // A truncated UTF-8 sequence at the end: one "?" per byte.
  ASSERT_TRUE(convert(decodeUTF8, {'k', 0xEA, 0xB0}, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "k??");
  // Outside the table (a Hanja code): the lead byte gives "?" and the next is
  // read on its own.
  ASSERT_TRUE(convert(encodeUTF8, {0xCA, 0x41}, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "?A");

  int32_t len = 0;
  unsigned char b[2] = {0x41, 0x42};
  EXPECT_EQ(encodeUTF8(b, 0, nullptr, &len), -1);
  EXPECT_EQ(decodeUTF8(b, 1025, nullptr, &len), -1);
  EXPECT_EQ(encodeUTF8(nullptr, 2, nullptr, &len), -1);
  // 1024 bytes of Hangul grow to 1536 bytes of UTF-8: more than the converter's area.
  Bytes hangul;
  for (int i = 0; i < 512; i++) hangul.insert(hangul.end(), {0xB0, 0xA1});
  EXPECT_FALSE(convert(encodeUTF8, hangul, out));
  hangul.resize(682);  // 341 syllables: 1023 bytes of UTF-8
  ASSERT_TRUE(convert(encodeUTF8, hangul, out));
  EXPECT_EQ(out.size(), 1023u);
}

// Every two-byte code of the table, one by one, against Python's codec.
TEST(Cp949, EveryCodeOfTheTable) {
  std::string lines = morv_test::python3(
      "for c in range(0x8141, 0xC8FF):\n"
      "    b = bytes([c >> 8, c & 255])\n"
      "    u = None\n"
      "    if (c & 255) >= 0x41 and c not in (0xA2E6, 0xA2E7):\n"
      "        try:\n"
      "            s = b.decode('cp949')\n"
      "            u = s.encode('utf-8') if len(s) == 1 else None\n"
      "        except UnicodeDecodeError:\n"
      "            pass\n"
      "    print('%04x %s' % (c, u.hex() if u else '-'))\n");
  std::istringstream in(lines);
  int checked = 0, mapped = 0;
  for (std::string line; std::getline(in, line);) {
    unsigned code = std::stoul(line.substr(0, 4), nullptr, 16);
    std::string want = line.substr(5);
    Bytes out;
    ASSERT_TRUE(convert(encodeUTF8, {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)}, out));
    if (want == "-") {
      // No character: "?" (the trail byte is consumed with it when the code
      // lies in the table).
      EXPECT_EQ(out[0], '?') << line;
    } else {
      EXPECT_EQ(to_hex(out), want) << line;
      mapped++;
    }
    checked++;
  }
  EXPECT_EQ(checked, 18366);
  EXPECT_GT(mapped, 10000);
}

// Korean text (Hangul syllables, jamo, symbols, ASCII) both ways, and all
// 11172 syllables back from UTF-8.
TEST(Cp949, KoreanTextBothWays) {
  std::string out = morv_test::python3(
      "import random\n"
      "random.seed(3)\n"
      "texts = ['가나다라마바사 아자차카타파하', '대한민국 서울특별시 종로구 세종대로 209',\n"
      "         '홍길동(HONG Gil-dong) 인증서 ㄱㄴㄷ ㅏㅑ ※☆★ 0123']\n"
      "for i in range(40):\n"
      "    texts.append(''.join(random.choice([chr(random.randint(0xAC00, 0xD7A3)), ' ', 'x', '1'])\n"
      "                         for _ in range(random.randint(1, 300))))\n"
      "for t in texts:\n"
      "    print(t.encode('cp949').hex(), t.encode('utf-8').hex())\n"
      "syl = ''.join(chr(c) for c in range(0xAC00, 0xD7A4))\n"
      "for i in range(0, len(syl), 341):\n"
      "    s = syl[i:i+341]\n"
      "    print(s.encode('cp949').hex(), s.encode('utf-8').hex())\n");
  std::istringstream in(out);
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    auto sp = line.find(' ');
    Bytes cp = from_hex(line.substr(0, sp)), utf = from_hex(line.substr(sp + 1));
    Bytes got;
    if (cp.size() <= 1024 && utf.size() <= 1024) {
      ASSERT_TRUE(convert(encodeUTF8, cp, got)) << rows;
      EXPECT_EQ(to_hex(got), to_hex(utf)) << rows;
    }
    if (utf.size() <= 1024) {
      ASSERT_TRUE(convert(decodeUTF8, utf, got)) << rows;
      if (rows != 2) {
        EXPECT_EQ(to_hex(got), to_hex(cp)) << rows;  // syllables and ASCII only (row 2 has jamo and symbols)
      }
    }
    rows++;
  }
  EXPECT_EQ(rows, 43 + 33);
}

}  // namespace
