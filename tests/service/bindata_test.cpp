// BinData: ownership, comparison, copies, appends and the text forms through
// the toolkit's buffer functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BinData.h"
#include "reserved_bytes.h"

namespace {

using morv::util::BinData;
using morv::util::bytesOf;
using morv::util::fitsUString;

const unsigned char* bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

std::string contents(const BinData& b) {
  if (b.isEmpty()) return {};
  return std::string(reinterpret_cast<const char*>(b.data()), static_cast<size_t>(b.size()));
}

TEST(BinData, EmptyBufferHasEmptyTextForms) {
  BinData empty;
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.get()->length, 0);
  EXPECT_EQ(empty.get()->value, nullptr);
  EXPECT_EQ(empty.toBase64(), "");
  EXPECT_EQ(empty.toHex(), "");
}

TEST(BinData, EmptyWhileBytesAreAllocated) {
  BinData b;
  ASSERT_EQ(b.resize(16), 0);
  EXPECT_NE(b.get()->value, nullptr);
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(b.toBase64(), "");
}

TEST(BinData, CopiesAreDeep) {
  BinData a(bytes("secret"), 6);
  BinData b(a);
  ASSERT_EQ(contents(b), "secret");
  EXPECT_NE(a.data(), b.data());
  b.get()->value[0] = 'S';
  EXPECT_EQ(contents(a), "secret");
  BinData c;
  c = b;
  EXPECT_EQ(contents(c), "Secret");
  BinData d(*a.get());
  EXPECT_EQ(d.compare(a), 0);
  EXPECT_NE(d.data(), a.data());
  BinData moved(std::move(d));
  EXPECT_EQ(contents(moved), "secret");
  EXPECT_TRUE(d.isEmpty());
}

TEST(BinData, CompareTable) {
  BinData abc(bytes("abc"), 3), abd(bytes("abd"), 3), ab(bytes("ab"), 2), empty, empty2;
  struct Case {
    const BinData* a;
    const BinData* b;
    int want;
  } cases[] = {{&abc, &abc, 0}, {&abc, &abd, 1}, {&abc, &ab, 1}, {&ab, &abc, 1},
               {&empty, &empty2, 0}, {&empty, &ab, 1}};
  for (const Case& c : cases) EXPECT_EQ(c.a->compare(*c.b), c.want) << contents(*c.a) << " vs " << contents(*c.b);
  EXPECT_EQ(abc.compare(bytes("abc"), 3), 0);
  EXPECT_EQ(abc.compare(bytes("abc"), 2), 1);
  EXPECT_EQ(abc.compare(*abd.get()), 1);
}

TEST(BinData, CopyReplacesAndZeroLengthEmpties) {
  BinData b(bytes("old contents"), 12);
  ASSERT_EQ(b.copy(bytes("new"), 3), 0);
  EXPECT_EQ(contents(b), "new");
  ASSERT_EQ(b.copy(bytes("x"), 0), 0);
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(b.get()->value, nullptr);
  BinData src(bytes("zz"), 2);
  ASSERT_EQ(b.copy(src), 0);
  EXPECT_EQ(contents(b), "zz");
  // Copying a buffer onto itself keeps its bytes.
  ASSERT_EQ(b.copy(b), 0);
  EXPECT_EQ(contents(b), "zz");
  BinData none;
  ASSERT_EQ(b.copy(none), 0);
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(b.copy(nullptr, 4), -1);
  EXPECT_EQ(b.copy(bytes("a"), 0x80000000u), -1);
}

TEST(BinData, AppendJoinsInOrder) {
  BinData b;
  ASSERT_EQ(b.append(bytes("ab"), 2), 0);
  BinData more(bytes("cd"), 2);
  ASSERT_EQ(b.append(more), 0);
  ASSERT_EQ(b.append(*more.get()), 0);
  EXPECT_EQ(contents(b), "abcdcd");
  ASSERT_EQ(b.append(b), 0);
  EXPECT_EQ(contents(b), "abcdcdabcdcd");
  EXPECT_EQ(b.append(nullptr, 3), -1);
  EXPECT_EQ(contents(b), "abcdcdabcdcd");
}

TEST(BinData, ResizeZeroesAndEmpties) {
  BinData b(bytes("abcdef"), 6);
  ASSERT_EQ(b.resize(4), 0);
  EXPECT_EQ(b.size(), 0);
  ASSERT_NE(b.get()->value, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.get()->value[i], 0);
  ASSERT_EQ(b.resize(0), 0);
  EXPECT_TRUE(b.isEmpty());
}

TEST(BinData, TextFormsTable) {
  // RFC 4648 test vectors, and hex of the same bytes.
  struct Case {
    const char* plain;
    const char* base64;
    const char* hex;
  } cases[] = {{"f", "Zg==", "66"},         {"fo", "Zm8=", "666f"},         {"foo", "Zm9v", "666f6f"},
               {"foob", "Zm9vYg==", "666f6f62"}, {"fooba", "Zm9vYmE=", "666f6f6261"},
               {"foobar", "Zm9vYmFy", "666f6f626172"}};
  for (const Case& c : cases) {
    BinData b(bytes(c.plain), static_cast<uint32_t>(std::string(c.plain).size()));
    EXPECT_EQ(b.toBase64(), c.base64);
    EXPECT_EQ(b.toHex(), c.hex);
    BinData back;
    ASSERT_EQ(back.fromBase64(c.base64), 0);
    EXPECT_EQ(contents(back), c.plain);
    ASSERT_EQ(back.fromHex(c.hex), 0);
    EXPECT_EQ(contents(back), c.plain);
  }
  const unsigned char high[] = {0x00, 0xff, 0x10, 0xab};
  EXPECT_EQ(BinData(high, 4).toHex(), "00ff10ab");
  BinData b(bytes("keep"), 4);
  EXPECT_EQ(b.fromBase64(""), -1);
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(b.fromBase64(nullptr), -1);
}

TEST(BinData, ToolkitPemRoundTrip) {
  std::vector<unsigned char> der(90);
  for (size_t i = 0; i < der.size(); ++i) der[i] = static_cast<unsigned char>(i * 7);
  BinData b(der.data(), static_cast<uint32_t>(der.size()));
  std::string base64 = b.toBase64();
  ASSERT_EQ(base64.size(), 120u);
  std::string crlf = b.toPem(10, nullptr);
  EXPECT_EQ(crlf, "-----BEGIN CERTIFICATE-----\r\n" + base64.substr(0, 64) + "\r\n" + base64.substr(64) +
                      "\r\n-----END CERTIFICATE-----\r\n");
  std::string lf = b.toPem(13, "\n");
  EXPECT_EQ(lf, "-----BEGIN PKCS7-----\n" + base64.substr(0, 64) + "\n" + base64.substr(64) + "\n-----END PKCS7-----\n");
  for (const std::string& text : {crlf, lf}) {
    BinData back;
    ASSERT_EQ(back.fromPem(text.c_str(), nullptr), 0) << text;
    EXPECT_EQ(back.compare(b), 0);
  }
  BinData back;
  EXPECT_NE(back.fromPem("", nullptr), 0);
  EXPECT_TRUE(back.isEmpty());
}

// ---- Lengths past a toolkit buffer's --------------------------------------

constexpr size_t kOver = size_t{INT32_MAX} + 1;          // the first length past the bound
constexpr size_t kWrapsToThree = (size_t{1} << 32) + 3;  // 3 when cut to 32 bits

TEST(BinDataLength, TheBoundIsTheLargestSigned32BitLength) {
  EXPECT_TRUE(fitsUString(0));
  EXPECT_TRUE(fitsUString(size_t{INT32_MAX}));
  EXPECT_FALSE(fitsUString(kOver));
  EXPECT_FALSE(fitsUString(size_t{UINT32_MAX}));
  EXPECT_FALSE(fitsUString(kWrapsToThree));
  EXPECT_FALSE(fitsUString(SIZE_MAX));
}

// A count past the bound is refused whole, never cut to its low 32 bits: the
// region's first three octets (zeros) are not taken for 2^32 + 3 of them.
TEST(BinDataLength, CountsPastTheBoundAreRefusedWhole) {
  ReservedBytes region(kWrapsToThree);
  ASSERT_TRUE(region.ok());
  const BinData three(region.bytes(), 3);
  ASSERT_EQ(three.size(), 3);
  for (size_t count : {kOver, kWrapsToThree}) {
    SCOPED_TRACE(count);
    EXPECT_TRUE(BinData(region.bytes(), count).isEmpty());
    BinData copied(bytes("keep"), 4);
    EXPECT_EQ(copied.copy(region.bytes(), count), -1);
    EXPECT_TRUE(copied.isEmpty());
    BinData appended(bytes("keep"), 4);
    EXPECT_EQ(appended.append(region.bytes(), count), -1);
    EXPECT_EQ(contents(appended), "keep");
    EXPECT_EQ(three.compare(region.bytes(), count), 1);
    BinData resized(bytes("keep"), 4);
    EXPECT_EQ(resized.resize(count), -1);
    EXPECT_EQ(contents(resized), "keep");
    BinData out(bytes("keep"), 4);
    EXPECT_FALSE(bytesOf(region.view(count), out));
    EXPECT_TRUE(out.isEmpty());
  }
  BinData out;
  ASSERT_TRUE(bytesOf(region.view(3), out));
  EXPECT_EQ(out.compare(three), 0);
}

}  // namespace
