// The hex listing, the hex dump, the character column and the text print.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bvapi/bin.h"
#include "hex.h"

namespace {

using morv_test::Bytes;

// Runs a print function on a memory stream and returns what it wrote.
template <typename F>
std::string printed(F f) {
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&data, &size);
  EXPECT_NE(stream, nullptr);
  f(stream);
  std::fclose(stream);
  std::string s(data, size);
  std::free(data);
  return s;
}

std::string address(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

std::string row(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

TEST(BinPrint, HexListingOf24ByteRows) {
  Bytes b(26);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(0xA0 + i);
  _UString u{26, b.data()};
  std::string want = "======= Print [ key ] Hex Start(26) =======\n" + row(0) + ":" + address(b.data()) + " : ";
  for (size_t i = 0; i < 24; ++i) {
    char hx[4];
    std::snprintf(hx, sizeof hx, "%02X", b[i]);
    want += hx;
    if (i % 2 == 1) want += " ";
  }
  want += "\n" + row(1) + ":" + address(b.data() + 24) + " : B8B9 \n======= Print [ key ] Hex End =======\n";
  EXPECT_EQ(printed([&](FILE* s) { BVAPI_BIN_PrintHex(s, &u, "key"); }), want);

  _UString one{1, b.data()};
  EXPECT_EQ(printed([&](FILE* s) { BVAPI_BIN_PrintHex(s, &one, nullptr); }),
            "======= Print Hex Start(1) =======\n" + row(0) + ":" + address(b.data()) +
                " : A0\n======= Print Hex End =======\n");
  EXPECT_EQ(printed([&](FILE* s) { BVAPI_BIN_PrintHex(s, nullptr, "x"); }), "");

  // PrintHex3 writes the same listing to standard error, whatever stream it
  // is given.
  std::string to_stream;
  testing::internal::CaptureStderr();
  to_stream = printed([&](FILE* s) { BVAPI_BIN_PrintHex3(s, &u, "key"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
  EXPECT_EQ(to_stream, "");
}

TEST(BinPrint, HexDumpWithCharacterColumn) {
  Bytes b = morv_test::bytes_of("ABCDEFGHIJKLMNOP\x01qrs");
  _UString u{static_cast<int32_t>(b.size()), b.data()};
  std::string want = "======= Print [ t ] Hex Start(20) =======\n";
  want += row(0) + ":" + address(b.data()) + ": 4142 4344 4546 4748 494a 4b4c 4d4e 4f50 ; ABCDEFGHIJKLMNOP\n";
  want += row(1) + ":" + address(b.data() + 16) + ": 0171 7273                               ; .qrs            \n";
  want += "======= Print [ t ] Hex End(20) =======\n";
  EXPECT_EQ(printed([&](FILE* s) { BVAPI_BIN_PrintHex2(s, &u, "t"); }), want);

  // An odd byte at the end has its own cell.
  _UString three{3, b.data()};
  EXPECT_EQ(printed([&](FILE* s) { BVAPI_BIN_PrintHex2(s, &three, nullptr); }),
            "======= Print Hex Start(3) =======\n" + row(0) + ":" + address(b.data()) +
                ": 4142 43   " + std::string(30, ' ') + "; ABC" + std::string(13, ' ') +
                "\n======= Print Hex End =======\n");
  _UString empty{};
  EXPECT_EQ(printed([&](FILE* s) { BVAPI_BIN_PrintHex2(s, &empty, "e"); }),
            "======= Print [ e ] Hex Start(0) =======\n======= Print [ e ] Hex End(0) =======\n");
}

TEST(BinPrint, CharacterColumnAndString) {
  const unsigned char src[] = {'a', 0x00, 0x7f, '~', ' '};
  char dest[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  _BIN2ASCII(dest, src, 5, 7);
  EXPECT_EQ(std::string(dest, 8), "a..~   x");

  // The text stops at the first zero byte, or at the length when there is
  // none (the block here has no terminator of its own).
  _UString u{};
  ASSERT_EQ(BVAPI_BIN_Set(&u, reinterpret_cast<const unsigned char*>("abc"), 3), 0u);
  EXPECT_EQ(printed([&](FILE* s) { BVAPI_BIN_PrintString(s, &u); }), "abc");
  u.value[1] = 0;
  EXPECT_EQ(printed([&](FILE* s) { BVAPI_BIN_PrintString(s, &u); }), "a");
  BVAPI_BIN_Reset(&u);
}

}  // namespace
