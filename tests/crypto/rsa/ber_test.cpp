// The crypto module's BER element functions and cursors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hex.h"
#include "process.h"
#include "zrcrypt/ber.h"

namespace {

using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::to_hex;

TEST(Ber, ElementsByTheTagRules) {
  struct ReadCase {
    const char* der;
    int32_t size;
    const char* content;  // null: no element
  } reads[] = {
      {"02020080", 4, "80"},
      {"0202007f", 4, "007f"},
      {"030300ff80", 5, "ff80"},
      {"0481c8", 0, nullptr},            // content runs past the limit
      {"048500000001aa", 0, nullptr},    // five length bytes
      {"0480aa0000", 0, nullptr},        // indefinite length
      {"1f0101aa", 0, nullptr},          // high tag number form
      {"048200027a7b", 6, "7a7b"},
  };
  for (const auto& c : reads) {
    Bytes der = from_hex(c.der);
    unsigned char* content = reinterpret_cast<unsigned char*>(1);
    uint32_t clen = 0;
    int32_t size = asnget(der.data(), static_cast<uint32_t>(der.size()), &content, &clen, 0);
    EXPECT_EQ(size, c.size) << c.der;
    if (c.content) {
      ASSERT_NE(content, nullptr) << c.der;
      EXPECT_EQ(to_hex(content, clen), c.content) << c.der;
    } else {
      EXPECT_EQ(content, nullptr) << c.der;
    }
  }
  Bytes i = from_hex("020101");
  unsigned char* content = nullptr;
  EXPECT_EQ(asnget(i.data(), 3, &content, nullptr, 0x04), 0);  // other tag
  EXPECT_EQ(asnget(i.data(), 3, nullptr, nullptr, 0), -1);
  EXPECT_EQ(asnget(nullptr, 3, &content, nullptr, 0), 0);

  struct WriteCase {
    const char* value;
    int tag;
    const char* der;
  } writes[] = {{"000012", 2, "020112"}, {"80", 2, "02020080"}, {"00", 2, "020100"},
                {"0080", 2, "02020080"}, {"ff", 3, "030200ff"}, {"abcd", 4, "0402abcd"}};
  for (const auto& c : writes) {
    Bytes v = from_hex(c.value);
    unsigned char out[16];
    int32_t n = asnset(out, sizeof out, v.data(), static_cast<uint32_t>(v.size()), c.tag);
    EXPECT_EQ(to_hex(out, static_cast<size_t>(n)), c.der) << c.value;
  }
  Bytes b200(200, 7), b300(300, 7);
  unsigned char out[400];
  ASSERT_EQ(asnset(out, 0, b200.data(), 200, 4), 203);
  EXPECT_EQ(to_hex(out, 3), "0481c8");
  ASSERT_EQ(asnset(out, 0, b300.data(), 300, 4), 304);
  EXPECT_EQ(to_hex(out, 4), "0482012c");
  EXPECT_EQ(asnset(out, 303, b300.data(), 300, 4), 0);  // no room: nothing written
  ASSERT_EQ(asnset_int(out, 0), 3);
  EXPECT_EQ(to_hex(out, 3), "020100");
  ASSERT_EQ(asnset_int(out, 128), 4);
  EXPECT_EQ(to_hex(out, 4), "02020080");
  EXPECT_EQ(asnget_int(out), 128);
}

TEST(Ber, ObjectIdentifiersAndNames) {
  Bytes oid = from_hex("2a864886f70d010101");
  char text[64];
  EXPECT_EQ(asnget_oid(text, oid.data(), static_cast<int32_t>(oid.size())), 20);
  EXPECT_STREQ(text, "1.2.840.113549.1.1.1");
  unsigned char back[32];
  ASSERT_EQ(asnset_oid(back, "1.2.840.113549.1.1.1"), 9);
  EXPECT_EQ(to_hex(back, 9), to_hex(oid));
  EXPECT_EQ(asnset_oid(back, "2.5"), 1);
  EXPECT_EQ(asnset_oid(back, "2"), -1);
  EXPECT_EQ(asnset_oid(back, std::string(51, '1').c_str()), -1);

  // A name written here reads back in text order, and openssl reads the DER
  // as the same name.
  unsigned char dn[1024];
  int32_t n = asnset_dn(dn, "cn=Hong Gildong,ou=people,o=MORV,c=KR");
  ASSERT_GT(n, 0);
  std::string parsed = morv_test::openssl({"asn1parse", "-inform", "DER"},
                                          std::string(reinterpret_cast<char*>(dn), static_cast<size_t>(n)));
  EXPECT_NE(parsed.find(":KR"), std::string::npos) << parsed;
  EXPECT_LT(parsed.find(":KR"), parsed.find(":Hong Gildong")) << parsed;  // reverse order in DER
  unsigned char* content = nullptr;
  uint32_t clen = 0;
  ASSERT_GT(asnget(dn, static_cast<uint32_t>(n), &content, &clen, 0x30), 0);
  char name[1100];
  int32_t len = asnget_dn(name, content, static_cast<int32_t>(clen));
  ASSERT_GT(len, 0);
  EXPECT_STREQ(name, "cn=Hong Gildong,ou=people,o=MORV,c=KR");
  EXPECT_EQ(asnset_dn(dn, "email=x"), -1);
}

// Content bytes to dotted text, each sub-identifier read whole (the first
// one too: 88 37 is 2.999); a sub-identifier beginning with 0x80, a last one
// left unfinished or one above 64 bits gives -1 rather than another text.
// openssl asn1parse writes the same content for every text given.
TEST(Ber, ObjectIdentifierTextFollowsTheSubIdentifierRules) {
  const struct {
    const char* content;
    const char* dotted;  // null: refused
  } cases[] = {
      {"00", "0.0"},
      {"2a864886f70d", "1.2.840.113549"},
      {"8837", "2.999"},
      {"883703", "2.999.3"},
      {"2a81ffffffffffffffff7f", "1.2.18446744073709551615"},
      {"2a7f8100", "1.2.127.128"},
      {"2a8003", nullptr},
      {"80802a", nullptr},
      {"2a0380808001", nullptr},
      {"2a83", nullptr},
      {"2a80", nullptr},
      {"2a82808080808080808000", nullptr},  // 2^64
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const Bytes content = from_hex(c.content);
    const int32_t n = static_cast<int32_t>(content.size());
    std::string text(static_cast<size_t>(4 * n + 8), '\0');
    const int32_t len = asnget_oid(text.data(), content.data(), n);
    if (c.dotted == nullptr) {
      EXPECT_EQ(len, -1) << text.c_str();
      continue;
    }
    ASSERT_EQ(len, static_cast<int32_t>(std::strlen(c.dotted)));
    EXPECT_STREQ(text.c_str(), c.dotted);
    std::string der = {'\x06', static_cast<char>(n)};
    der.append(reinterpret_cast<const char*>(content.data()), content.size());
    EXPECT_EQ(morv_test::openssl({"asn1parse", "-genstr", std::string("OID:") + c.dotted, "-noout",
                                  "-out", "/dev/stdout"}),
              der);
  }
}

TEST(Ber, ReadingCursor) {
  // SEQUENCE { INTEGER 5, [optional OCTET STRING absent], SEQUENCE { BOOLEAN } }
  Bytes der = from_hex("3008020105300301 01ff");
  UBuf buf;
  UBuf_make(&buf, der.data(), static_cast<uint32_t>(der.size()));
  asnget_context cur;
  ASSERT_EQ(asnget_Init(&cur, &buf), 0);
  ASSERT_EQ(asnget_Pass(&cur, nullptr, 0x30), 0);
  UBuf v;
  ASSERT_EQ(asnget_Data(&cur, &v, 0x02), 0);
  EXPECT_EQ(v.num, 5u);
  EXPECT_EQ(asnget_Data(&cur, &v, 0x04 | ASN_OPTIONAL), -1);  // absent, cursor usable
  EXPECT_EQ(cur.error, 0u);
  EXPECT_EQ(asnget_Tag(&cur), 0x30);
  ASSERT_EQ(asnget_Pass(&cur, nullptr, 0x30), 0);
  ASSERT_EQ(asnget_Data(&cur, &v, 0x01), 0);
  EXPECT_EQ(to_hex(v.ptr, v.len), "ff");
  EXPECT_EQ(asnget_Data(&cur, &v, 0x01 | ASN_OPTIONAL), -1);  // used up, optional
  EXPECT_EQ(cur.error, 0u);
  ASSERT_EQ(asnget_Back(&cur, nullptr), 0);
  UBuf consumed;
  ASSERT_EQ(asnget_Back(&cur, &consumed), 0);
  EXPECT_EQ(consumed.len, 10u);
  EXPECT_EQ(asnget_Back(&cur, nullptr), -1);  // at level 0
  // A required element that is missing sets the error flag for good.
  EXPECT_EQ(asnget_Data(&cur, &v, 0x02), -1);
  EXPECT_EQ(cur.error, 1u);
  EXPECT_EQ(asnget_Tag(&cur), -1);
  asnget_Free(&cur);
  // Size limits of the cursor's buffer.
  Bytes big(14001, 0);
  for (uint32_t size : {3u, 14001u}) {
    UBuf_make(&buf, big.data(), size);
    EXPECT_EQ(asnget_Init(&cur, &buf), -1) << size;
    EXPECT_EQ(cur.error, 1u);
    asnget_Free(&cur);
  }
  for (uint32_t size : {4u, 14000u}) {
    UBuf_make(&buf, big.data(), size);
    EXPECT_EQ(asnget_Init(&cur, &buf), 0) << size;
    asnget_Free(&cur);
  }
}

TEST(Ber, WritingCursorNestsAndBoundsItsOutput) {
  unsigned char out[64];
  UBuf area;
  UBuf_make(&area, out, sizeof out);
  asnset_context cur;
  ASSERT_EQ(asnset_Init(&cur, &area), 0);
  ASSERT_EQ(asnset_Pass(&cur, nullptr, 0x30), 0);
  UBuf num{};
  num.num = 65537;
  ASSERT_EQ(asnset_Data(&cur, &num, 0x02), 0);
  ASSERT_EQ(asnset_Pass(&cur, nullptr, 0x31), 0);
  unsigned char bits[2] = {0x05, 0xA0};
  UBuf b;
  UBuf_make(&b, bits, 2);
  ASSERT_EQ(asnset_Data(&cur, &b, 0x03 | ASN_UNUSED_BITS), 0);
  ASSERT_EQ(asnset_Back(&cur, nullptr), 0);
  ASSERT_EQ(asnset_Back(&cur, nullptr), 0);
  ASSERT_EQ(asnset_Free(&cur), 0);
  EXPECT_EQ(to_hex(out, area.len), "300c020301000131050303" "0005a0");
  // Content that does not fit the caller's area fails, never overflows.
  unsigned char small[8];
  UBuf_make(&area, small, sizeof small);
  ASSERT_EQ(asnset_Init(&cur, &area), 0);
  Bytes value(20, 1);
  UBuf v;
  UBuf_make(&v, value.data(), 20);
  EXPECT_EQ(asnset_Data(&cur, &v, 0x04), -1);
  EXPECT_EQ(cur.error, 1u);
  asnset_Free(&cur);
}

}  // namespace

namespace {

TEST(Ber, NextElementTokenAndBuffers) {
  // Three elements in a row; asnget_nxt walks them inside the bounds given.
  Bytes der = from_hex("020101" "0403aabbcc" "0500");
  unsigned char* cur = der.data();
  uint32_t len = 0;
  EXPECT_EQ(asnget_nxt(der.data(), static_cast<uint32_t>(der.size()), &cur, &len, 0x02), 7);
  EXPECT_EQ(cur, der.data() + 3);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(asnget_nxt(der.data(), static_cast<uint32_t>(der.size()), &cur, &len, 0), 2);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(asnget_nxt(der.data(), static_cast<uint32_t>(der.size()), &cur, &len, 0), 0);  // past the end
  EXPECT_EQ(cur, nullptr);
  cur = der.data();
  EXPECT_EQ(asnget_nxt(der.data(), static_cast<uint32_t>(der.size()), &cur, &len, 0x04), 0);  // other tag
  EXPECT_EQ(asnget_len(der.data() + 3), 5);

  Bytes seq = from_hex("300906035504030c024b52");
  Bytes token = from_hex("550403");
  unsigned char* behind = asnget_token(seq.data(), token.data(), 3);
  ASSERT_NE(behind, nullptr);
  EXPECT_EQ(behind, seq.data() + 7);
  Bytes missing = from_hex("550406");
  EXPECT_EQ(asnget_token(seq.data(), missing.data(), 3), nullptr);

  unsigned char store[16] = {1, 2};
  unsigned char more[3] = {7, 8, 9};
  UBuf dst, src;
  UBuf_make(&dst, store, 2);
  UBuf_make(&src, more, 3);
  ASSERT_EQ(UBuf_mod(&dst, &src), &src);
  EXPECT_EQ(dst.len, 5u);
  EXPECT_EQ(src.ptr, store + 2);
  EXPECT_EQ(to_hex(store, 5), "0102070809");
  UBuf a, b;
  UBuf_make(&a, store, 5);
  unsigned char copy[16];
  UBuf_make(&b, copy, 0);
  ASSERT_EQ(UBuf_cpy(&b, &a), 0);
  EXPECT_EQ(UBuf_cmp(&a, &b), 0);
  b.len = 4;
  EXPECT_EQ(UBuf_cmp(&a, &b), -1);
  UBuf big;
  UBuf_make(&big, store, 6999);
  EXPECT_EQ(UBuf_mod(&big, &src), nullptr);  // 7000 bytes or more
}

TEST(Ber, NamedBitStrings) {
  unsigned char buf[4];
  int32_t len = 0;
  ASSERT_EQ(asnset_bitString(buf, &len, 0), 0);  // bit 0
  EXPECT_EQ(to_hex(buf, static_cast<size_t>(len)), "80");
  ASSERT_EQ(asnset_bitString(buf, &len, 0x200 | 9), 0);  // OR in bit 9
  EXPECT_EQ(to_hex(buf, static_cast<size_t>(len)), "8040");
  EXPECT_EQ(asnset_bitString(buf, &len, 31), -1);
  int32_t bits = 0;
  ASSERT_EQ(asnget_bitString(buf, 2, &bits), 0);
  EXPECT_EQ(bits, 9);
  unsigned char zero[2] = {0x80, 0x00};
  ASSERT_EQ(asnget_bitString(zero, 2, &bits), 0);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(asnget_bitString(zero, 5, &bits), -1);
}

TEST(Ber, CursorsGrowPastTenLevels) {
  // Twelve nested SEQUENCEs around an INTEGER, written and read back.
  unsigned char out[128];
  UBuf area;
  UBuf_make(&area, out, sizeof out);
  asnset_context w;
  ASSERT_EQ(asnset_Init(&w, &area), 0);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(asnset_Pass(&w, nullptr, 0x30), 0) << i;
  UBuf v{};
  v.num = 7;
  ASSERT_EQ(asnset_Data(&w, &v, 0x02), 0);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(asnset_Back(&w, nullptr), 0) << i;
  ASSERT_EQ(asnset_Free(&w), 0);
  ASSERT_EQ(area.len, 27u);
  UBuf in;
  UBuf_make(&in, out, area.len);
  asnget_context r;
  ASSERT_EQ(asnget_Init(&r, &in), 0);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(asnget_Pass(&r, nullptr, 0x30), 0) << i;
  UBuf got;
  ASSERT_EQ(asnget_Data(&r, &got, 0x02), 0);
  EXPECT_EQ(got.num, 7u);
  asnget_Free(&r);
}

}  // namespace
