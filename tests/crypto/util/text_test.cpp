// Hex, Base64 and the hex views.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "hex.h"
#include "process.h"
#include "zrcrypt/util.h"

using morv_test::Bytes;

namespace {

std::string b64(const Bytes& in) {
  int32_t need = 0;
  EXPECT_EQ(encodeBASE64(in.data(), static_cast<int32_t>(in.size()), nullptr, &need), 0);
  // Guard bytes after the size reported: a write past it shows.
  std::vector<char> out(static_cast<size_t>(need) + 8, '#');
  int32_t len = 0;
  EXPECT_EQ(encodeBASE64(in.data(), static_cast<int32_t>(in.size()), out.data(), &len), 0);
  EXPECT_LT(len, need) << "no room for the terminator";
  EXPECT_EQ(out[static_cast<size_t>(len)], '\0');
  EXPECT_EQ(std::string(out.begin() + need, out.end()), "########");
  return std::string(out.data(), static_cast<size_t>(len));
}

Bytes unb64(const std::string& text) {
  int32_t need = 0;
  EXPECT_EQ(decodeBASE64(text.data(), static_cast<int32_t>(text.size()), nullptr, &need), 0);
  Bytes out(static_cast<size_t>(need) + 8, 0xEE);
  int32_t len = 0;
  EXPECT_EQ(decodeBASE64(text.data(), static_cast<int32_t>(text.size()), out.data(), &len), 0);
  EXPECT_LT(len, need) << text << ": the first call's size has no room for the terminator";
  EXPECT_EQ(out[static_cast<size_t>(len)], 0) << text;
  EXPECT_EQ(Bytes(out.begin() + need, out.end()), Bytes(8, 0xEE)) << text << ": wrote past the size reported";
  return Bytes(out.begin(), out.begin() + len);
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> v[] = {{"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                                                   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (auto [plain, text] : v) {
    EXPECT_EQ(b64(morv_test::bytes_of(plain)), text);
    EXPECT_EQ(unb64(text), morv_test::bytes_of(plain)) << text;
  }
  int32_t len = 0;
  const unsigned char one[3] = {1, 2, 3};
  char out[8];
  for (int32_t n = 1; n <= 3; n++) {
    ASSERT_EQ(encodeBASE64(one, n, out, &len), 0);
    EXPECT_EQ(len, 4);
  }
  EXPECT_EQ(encodeBASE64(one, 0, out, &len), -1);
  EXPECT_EQ(decodeBASE64("Zg==", 0, nullptr, &len), -1);
}

TEST(Base64, UnpaddedAndIrregularText) {
  EXPECT_EQ(unb64("Zm9vYg"), morv_test::bytes_of("foob"));
  EXPECT_EQ(unb64("Zm9vYmE"), morv_test::bytes_of("fooba"));
  EXPECT_EQ(unb64("Zg"), morv_test::bytes_of("f"));
  EXPECT_EQ(unb64("Z"), Bytes{}) << "a lone last character gives nothing";
  EXPECT_EQ(unb64("Zg==Zm9v"), morv_test::bytes_of("f")) << "'=' ends the input";
  // A character outside the alphabet takes its position and keeps the slot's
  // value from the group before ('m' of "Zm9v").
  EXPECT_EQ(unb64("Zm9vY!Fy"), morv_test::bytes_of("foobar"));
}

TEST(Base64, AgreesWithPythonOnRandomBytes) {
  std::mt19937 rng(5);
  std::vector<Bytes> inputs;
  std::string hexes;
  for (int i = 0; i < 150; i++) {
    Bytes b(1 + rng() % 200);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    hexes += morv_test::to_hex(b) + "\n";
    inputs.push_back(b);
  }
  std::string out = morv_test::python3(
      "import sys, base64\n"
      "for l in sys.stdin.read().split():\n"
      "    print(base64.b64encode(bytes.fromhex(l)).decode())\n",
      {}, hexes);
  std::istringstream lines(out);
  for (const auto& in : inputs) {
    std::string want;
    ASSERT_TRUE(std::getline(lines, want));
    EXPECT_EQ(b64(in), want);
    EXPECT_EQ(unb64(want), in);
  }
}

TEST(Hex, EncodeAndDecode) {
  const unsigned char b[2] = {0x01, 0xAB};
  int32_t need = 0;
  ASSERT_EQ(encodeHEX(b, 2, nullptr, &need), 0);
  EXPECT_EQ(need, 5);
  char out[5 + 4];
  memset(out, '#', sizeof out);
  int32_t len = 0;
  ASSERT_EQ(encodeHEX(b, 2, out, &len), 0);
  EXPECT_STREQ(out, "01AB");
  EXPECT_EQ(len, 4);
  EXPECT_EQ(out[5], '#');

  unsigned char bytes[4] = {0};
  ASSERT_EQ(decodeHEX("01ab", 4, bytes, &len), 0);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0xAB);
  ASSERT_EQ(decodeHEX("01aBf", 5, bytes, &len), 0) << "an odd last digit is ignored";
  EXPECT_EQ(len, 2);
  EXPECT_EQ(decodeHEX("0g", 2, bytes, &len), -1);
  EXPECT_EQ(decodeHEX("00", 0, bytes, &len), -1);
  EXPECT_EQ(encodeHEX(b, 0, out, &len), -1);
}

TEST(HexView, SeventeenBytes) {
  unsigned char b[17];
  for (int i = 0; i < 17; i++) b[i] = static_cast<unsigned char>(i == 16 ? 'A' : 0x30 + i);
  int32_t need = 0;
  ASSERT_EQ(encodeHEXVIEW(b, 17, nullptr, &need), 0);
  EXPECT_EQ(need, 141);
  std::vector<char> out(141 + 4, '#');
  int32_t len = 0;
  ASSERT_EQ(encodeHEXVIEW(b, 17, out.data(), &len), 0);
  EXPECT_EQ(len, 140);
  EXPECT_EQ(out[140], '\0');
  std::string view(out.data(), 140);
  char addr[32];
  snprintf(addr, sizeof addr, "%8p: ", static_cast<const void*>(b));
  EXPECT_EQ(view.substr(0, 10), std::string(addr).substr(0, 10));
  EXPECT_EQ(view.substr(10, 60),
            "3031 3233 3435 3637 3839 3A3B 3C3D 3E3F ; 0123456789:;<=>?\r\n");
  snprintf(addr, sizeof addr, "%8p: ", static_cast<const void*>(b + 16));
  EXPECT_EQ(view.substr(70, 10), std::string(addr).substr(0, 10));
  EXPECT_EQ(view.substr(80, 60), "41   " + std::string(35, ' ') + "; A               \r\n");
  EXPECT_EQ(encodeHEXVIEW(b, 0, out.data(), &len), -1);
  EXPECT_EQ(encodeHEXVIEW(b, 1025, out.data(), &len), -1);
  EXPECT_EQ(encodeHEXVIEW(nullptr, 5, out.data(), &len), -1);
}

TEST(HexView, Bin2AscAndPrintHex) {
  const unsigned char b[4] = {'a', 0x01, 0x7E, 0x7F};
  char out[17] = {0};
  bin2asc(out, b, 4);
  EXPECT_EQ(std::string(out, 16), "a.~.            ");

  unsigned char data[30];
  for (int i = 0; i < 30; i++) data[i] = static_cast<unsigned char>(i);
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  printHex(f, data, 30, "T");
  printHex(f, data, 0, nullptr);
  printHex(f, nullptr, 3, "none");
  rewind(f);
  std::string text;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  char row0[64], row1[64];
  snprintf(row0, sizeof row0, "[ 00:%p ] ", static_cast<const void*>(data));
  snprintf(row1, sizeof row1, "[ 01:%p ] ", static_cast<const void*>(data + 24));
  std::string want = "======= Print [ T ] Hex Start(30) =======\n" + std::string(row0);
  for (int i = 0; i < 24; i++) {
    snprintf(buf, sizeof buf, "%02x ", i);
    want += buf;
  }
  want += "\n" + std::string(row1) + "18 19 1a 1b 1c 1d \n======= Print [ T ] Hex End =======\n";
  want += "======= Print Hex Start(0) =======\n\n======= Print Hex End =======\n";
  EXPECT_EQ(text, want);
}

}  // namespace
