// Value operations: the public entries, the copy routines (through
// asn1CpyValue and a copy entry of the test's own), compare routines and
// DEFAULT tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ber_harness.h"

namespace bertest {
namespace {

struct Octets32 { uint32_t length; unsigned char *value; };
struct Node { Node *next; int32_t v; int32_t pad; };
struct DNode { DNode *next; DNode *previous; int64_t v; };
// A record with an open type of the new style: PDU number, encoding, value.
struct WithOpen { int32_t pdu; int32_t pad; uint64_t length; unsigned char *encoding; void *decoded; };

// Counting allocator: live blocks, and an optional failure at the N-th call.
int g_live = 0, g_calls = 0, g_fail_at = 0;
void *counting_alloc(Asn1World *, size_t n) {
  if (++g_calls == g_fail_at) return nullptr;
  ++g_live;
  return std::malloc(n);
}
void counting_free(Asn1World *, void *p) {
  if (p) --g_live;
  std::free(p);
}

// The copy entry: one shape per PDU number.
int copy_entry(Asn1World *w, int pdu, void *source, void **destination) {
  switch (pdu) {
    case 1: *destination = _asn1_cpy_unbnd_octet_ia(w, source, nullptr, 4, 1, 8); return 0;
    case 2: *destination = _asn1_cpy_unbnd_octet_ia(w, source, nullptr, 4, -1, 8); return 0;
    case 3: *destination = _asn1_cpy_link_obj(w, static_cast<void *const *>(source), nullptr, sizeof(Node)); return 0;
    case 4: {
      auto **holder = static_cast<char **>(_asn1_dec_getfixmem(w, sizeof(char *)));
      *holder = _asn1_cpy_char_real(w, *static_cast<char **>(source));
      *destination = holder;
      return 0;
    }
    case 5: *destination = _asn1_cpy_open_type(w, static_cast<OpenType *>(source), nullptr); return 0;
    case 6: *destination = _asn1_cpy_dlink_plus(w, static_cast<Asn1DListHead *>(source), nullptr, sizeof(DNode)); return 0;
    case 7: {
      // As a generated record copy does: the record whole, then its open type.
      const auto *from = static_cast<const WithOpen *>(source);
      auto *to = static_cast<WithOpen *>(_asn1_dec_getfixmem(w, sizeof(WithOpen)));
      *to = *from;
      _asn1_cpy_new_open_type(w, &to->pdu, &from->length, &to->length, from->decoded, &to->decoded);
      *destination = to;
      return 0;
    }
    default: *destination = nullptr; return 3;
  }
}

const XApiEntries kXapi = {0x1f, copy_entry, nullptr, nullptr, nullptr, 2, {}, 0, {}};

class Values : public ::testing::Test {
 protected:
  void SetUp() override {
    asn1InitXAPIentries(w.get(), &kXapi);
    asn1SetUserMallocFreeRealloc(w.get(), counting_alloc, counting_free, nullptr);
    g_live = g_calls = g_fail_at = 0;
  }
  TestWorld w;
  unsigned char data[5] = {1, 2, 3, 4, 5};
};

TEST_F(Values, CopiesOctetsIntoNewBlocks) {
  Octets32 src{5, data};
  void *dst = nullptr;
  ASSERT_EQ(asn1CpyValue(w.get(), 1, &src, &dst), 0);
  auto *copy = static_cast<Octets32 *>(dst);
  EXPECT_EQ(copy->length, 5u);
  EXPECT_NE(copy->value, data);
  EXPECT_EQ(std::memcmp(copy->value, data, 5), 0);
  EXPECT_EQ(_asn1_cmp_unbnd_octet_ia(&src, copy, 4, 1, 8), 0);
  asn1FreeBuf(w.get(), copy->value);
  asn1FreeBuf(w.get(), copy);
  EXPECT_EQ(g_live, 0);
  // 13 bits take 2 octets; an empty value gets no block.
  Octets32 bits{13, data}, empty{0, nullptr};
  dst = nullptr;
  ASSERT_EQ(asn1CpyValue(w.get(), 2, &bits, &dst), 0);
  EXPECT_EQ(_asn1_cmp_unbnd_octet_ia(&bits, dst, 4, -1, 8), 0);
  asn1FreeBuf(w.get(), static_cast<Octets32 *>(dst)->value);
  asn1FreeBuf(w.get(), dst);
  dst = nullptr;
  ASSERT_EQ(asn1CpyValue(w.get(), 1, &empty, &dst), 0);
  EXPECT_EQ(static_cast<Octets32 *>(dst)->value, nullptr);
  asn1FreeBuf(w.get(), dst);
  EXPECT_EQ(g_live, 0);
}

TEST_F(Values, CopiesListsAndTexts) {
  Node n3{nullptr, 3, 0}, n2{&n3, 2, 0}, n1{&n2, 1, 0};
  Node *head = &n1;
  void *dst = nullptr;
  ASSERT_EQ(asn1CpyValue(w.get(), 3, &head, &dst), 0);
  Node *copy = *static_cast<Node **>(dst);
  EXPECT_EQ(_asn1_cmp_link_obj(reinterpret_cast<void *const *>(&head), static_cast<void *const *>(dst), 4), 0);
  int expect = 1;
  for (Node *n = copy; n; n = n->next, ++expect) {
    EXPECT_EQ(n->v, expect);
    EXPECT_NE(n, &n1);
  }
  EXPECT_EQ(expect, 4);
  for (Node *n = copy; n;) {
    Node *next = n->next;
    asn1FreeBuf(w.get(), n);
    n = next;
  }
  asn1FreeBuf(w.get(), dst);

  const char *text = "hello";
  dst = nullptr;
  ASSERT_EQ(asn1CpyValue(w.get(), 4, &text, &dst), 0);
  char *copied = *static_cast<char **>(dst);
  EXPECT_STREQ(copied, "hello");
  asn1FreeBuf(w.get(), copied);
  asn1FreeBuf(w.get(), dst);

  DNode d2{nullptr, nullptr, 20}, d1{&d2, nullptr, 10};
  d2.previous = &d1;
  Asn1DListHead dh{&d1, &d2, 2};
  dst = nullptr;
  ASSERT_EQ(asn1CpyValue(w.get(), 6, &dh, &dst), 0);
  auto *h = static_cast<Asn1DListHead *>(dst);
  ASSERT_EQ(h->count, 2u);
  auto *c1 = static_cast<DNode *>(h->first);
  auto *c2 = static_cast<DNode *>(h->last);
  EXPECT_EQ(c1->next, c2);
  EXPECT_EQ(c2->previous, c1);
  EXPECT_EQ(c1->previous, nullptr);
  EXPECT_EQ(c2->v, 20);
  asn1FreeBuf(w.get(), c1);
  asn1FreeBuf(w.get(), c2);
  asn1FreeBuf(w.get(), h);
  EXPECT_EQ(g_live, 0);
}

TEST_F(Values, CopiesOpenTypes) {
  Octets32 inner{5, data};
  unsigned char enc[] = {0x04, 0x05, 1, 2, 3, 4, 5};
  OpenType src{1, sizeof enc, enc, &inner};
  void *dst = nullptr;
  ASSERT_EQ(asn1CpyValue(w.get(), 5, &src, &dst), 0);
  auto *o = static_cast<OpenType *>(dst);
  EXPECT_EQ(o->pdu, 1);
  ASSERT_EQ(o->length, sizeof enc);
  EXPECT_NE(o->encoding, enc);
  EXPECT_EQ(std::memcmp(o->encoding, enc, sizeof enc), 0);
  auto *copied = static_cast<Octets32 *>(o->decoded);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(_asn1_cmp_unbnd_octet_ia(&inner, copied, 4, 1, 8), 0);
  EXPECT_EQ(_asn1_cmp_open_type(w.get(), &src, o), 1);  // no compare entry: values differ
  w.get()->decodingFlags |= ASN1_FLAG_OPEN_NO_DECODED;
  EXPECT_EQ(_asn1_cmp_open_type(w.get(), &src, o), 0);  // encodings equal
  asn1FreeBuf(w.get(), copied->value);
  asn1FreeBuf(w.get(), copied);
  asn1FreeBuf(w.get(), o->encoding);
  asn1FreeBuf(w.get(), o);
  // 0x80000: the encoding is not copied; 0x100000: nor the decoded value.
  w.get()->decodingFlags |= ASN1_FLAG_OPEN_NO_ENCODING;
  dst = nullptr;
  ASSERT_EQ(asn1CpyValue(w.get(), 5, &src, &dst), 0);
  o = static_cast<OpenType *>(dst);
  EXPECT_EQ(o->length, 0u);
  EXPECT_EQ(o->encoding, nullptr);
  EXPECT_EQ(o->decoded, nullptr);
  EXPECT_EQ(o->pdu, 0);
  asn1FreeBuf(w.get(), o);
  EXPECT_EQ(g_live, 0);
}

TEST_F(Values, CopiesNewStyleOpenTypes) {
  Octets32 inner{5, data};
  unsigned char enc[] = {0x04, 0x05, 1, 2, 3, 4, 5};
  WithOpen src{1, 0, sizeof enc, enc, &inner};
  auto copy = [&]() {
    void *dst = nullptr;
    EXPECT_EQ(asn1CpyValue(w.get(), 7, &src, &dst), 0);
    return static_cast<WithOpen *>(dst);
  };
  WithOpen *o = copy();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->pdu, 1);
  ASSERT_EQ(o->length, sizeof enc);
  EXPECT_NE(o->encoding, enc);
  EXPECT_EQ(std::memcmp(o->encoding, enc, sizeof enc), 0);
  auto *copied = static_cast<Octets32 *>(o->decoded);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, &inner);
  EXPECT_EQ(_asn1_cmp_unbnd_octet_ia(&inner, copied, 4, 1, 8), 0);
  asn1FreeBuf(w.get(), copied->value);
  asn1FreeBuf(w.get(), copied);
  asn1FreeBuf(w.get(), o->encoding);
  asn1FreeBuf(w.get(), o);
  // 0x100000: the decoded value is dropped with its PDU number.
  w.get()->encodingFlags |= ASN1_FLAG_OPEN_NO_DECODED;
  o = copy();
  EXPECT_EQ(o->pdu, 0);
  EXPECT_EQ(o->decoded, nullptr);
  ASSERT_EQ(o->length, sizeof enc);
  asn1FreeBuf(w.get(), o->encoding);
  asn1FreeBuf(w.get(), o);
  // 0x80000: the encoding is not copied either.
  w.get()->decodingFlags |= ASN1_FLAG_OPEN_NO_ENCODING;
  o = copy();
  EXPECT_EQ(o->length, 0u);
  EXPECT_EQ(o->encoding, nullptr);
  asn1FreeBuf(w.get(), o);
  // A PDU number that the copy entry does not know ends the copy with 3
  // and leaves nothing behind.
  w.get()->encodingFlags &= ~uint64_t{ASN1_FLAG_OPEN_NO_DECODED};
  w.get()->decodingFlags &= ~uint64_t{ASN1_FLAG_OPEN_NO_ENCODING};
  src.pdu = 99;
  void *dst = nullptr;
  EXPECT_EQ(asn1CpyValue(w.get(), 7, &src, &dst), 3);
  EXPECT_EQ(dst, nullptr);
  EXPECT_EQ(g_live, 0);
}

TEST_F(Values, CopyIntoCallerArea) {
  alignas(8) unsigned char area[64];
  Octets32 src{5, data};
  void *dst = area;
  w.get()->decodingOutputLength = sizeof area;
  ASSERT_EQ(asn1CpyValue(w.get(), 1, &src, &dst), 0);
  EXPECT_EQ(dst, area);
  auto *copy = static_cast<Octets32 *>(dst);
  EXPECT_EQ(copy->value, area + 16);  // holder rounded to 16
  EXPECT_EQ(_asn1_cmp_unbnd_octet_ia(&src, copy, 4, 1, 8), 0);
  EXPECT_EQ(g_live, 0);
  // Too small an area: 1, no text composed.
  std::string before = asn1GetErrMsg(w.get());
  dst = area;
  w.get()->decodingOutputLength = 20;
  EXPECT_EQ(asn1CpyValue(w.get(), 1, &src, &dst), 1);
  EXPECT_EQ(before, asn1GetErrMsg(w.get()));
  dst = area;
  w.get()->decodingOutputLength = 0;
  EXPECT_EQ(asn1CpyValue(w.get(), 1, &src, &dst), 6);
}

TEST_F(Values, EntryResults) {
  Octets32 src{5, data};
  void *dst = nullptr;
  EXPECT_EQ(asn1CpyValue(nullptr, 1, &src, &dst), 6);
  EXPECT_EQ(asn1CpyValue(w.get(), 1, nullptr, &dst), 6);
  EXPECT_EQ(asn1CpyValue(w.get(), 1, &src, nullptr), 6);
  EXPECT_EQ(asn1CpyValue(w.get(), 0, &src, &dst), 3);
  EXPECT_EQ(dst, nullptr);
  EXPECT_EQ(asn1CpyValue(w.get(), ASN1_PDU_COUNT + 1, &src, &dst), 3);
  EXPECT_EQ(dst, nullptr);
  EXPECT_EQ(asn1CmpValue(w.get(), 59, &src, &src), 25);
  EXPECT_EQ(asn1CmpValue(w.get(), 59, nullptr, &src), 6);
  EXPECT_EQ(asn1CmpValue(nullptr, 59, &src, &src), 6);
  EXPECT_EQ(asn1FreePDU(nullptr, 1, &src), 6);
  EXPECT_EQ(asn1FreePDU(w.get(), 1, nullptr), 0);
  EXPECT_EQ(asn1FreePDU(w.get(), 1, &src), 0);
  Asn1World blank{};
  EXPECT_EQ(asn1FreePDU(&blank, 1, &src), 20);
  EXPECT_EQ(asn1CpyValue(&blank, 1, &src, &dst), 25);
  // asn1FreeBuf: the world's release function, or free() without a world.
  void *block = counting_alloc(nullptr, 10);
  EXPECT_EQ(g_live, 1);
  asn1FreeBuf(w.get(), block);
  EXPECT_EQ(g_live, 0);
  asn1FreeBuf(nullptr, std::malloc(10));
}

// Every allocation of a copy failing in turn: code 8 and nothing left over.
TEST_F(Values, FailingAllocationsLeaveNothing) {
  Octets32 inner{5, data};
  unsigned char enc[] = {0x04, 0x05, 1, 2, 3, 4, 5};
  OpenType src{1, sizeof enc, enc, &inner};
  int succeeded_at = 0;
  for (int n = 1; n < 20 && !succeeded_at; ++n) {
    g_live = g_calls = 0;
    g_fail_at = n;
    void *dst = nullptr;
    int rc = asn1CpyValue(w.get(), 5, &src, &dst);
    if (rc == 0) {
      succeeded_at = n;
      auto *o = static_cast<OpenType *>(dst);
      asn1FreeBuf(w.get(), static_cast<Octets32 *>(o->decoded)->value);
      asn1FreeBuf(w.get(), o->decoded);
      asn1FreeBuf(w.get(), o->encoding);
      asn1FreeBuf(w.get(), o);
    } else {
      EXPECT_EQ(rc, 8) << n;
      EXPECT_EQ(dst, nullptr);
    }
    EXPECT_EQ(g_live, 0) << n;
  }
  EXPECT_GT(succeeded_at, 4);
}

TEST(Compare, Bits) {
  unsigned char a[] = {0xAB, 0xC0}, b[] = {0xAB, 0xDF};
  EXPECT_EQ(_asn1_cmp_membits(a, b, 11), 0);
  EXPECT_EQ(_asn1_cmp_membits(a, b, 12), 1);
  unsigned char x[] = {0x5A}, y0[] = {0x5A, 0x00}, y1[] = {0x5A, 0x01};
  EXPECT_EQ(_asn1_cmp_arrbits(x, y0, 8, 16), 0);
  EXPECT_EQ(_asn1_cmp_arrbits(x, y1, 8, 16), 1);
  EXPECT_EQ(_asn1_cmp_arrbits(y1, x, 16, 8), 1);
}

TEST(Compare, HugeIntegers) {
  struct H { uint16_t n; const unsigned char *p; };
  auto cmp = [](std::string a, std::string b, int is_signed) {
    Bytes ba = unhex(a), bb = unhex(b);
    H ha{static_cast<uint16_t>(ba.size()), ba.data()}, hb{static_cast<uint16_t>(bb.size()), bb.data()};
    return _asn1_cmp_huge_int_ia(&ha, &hb, 2, is_signed, 8);
  };
  EXPECT_EQ(cmp("00007f", "7f", 1), 0);
  EXPECT_EQ(cmp("ffff80", "80", 1), 0);
  EXPECT_EQ(cmp("80", "7f", 1), -1);
  EXPECT_EQ(cmp("80", "7f", 0), 1);
  EXPECT_EQ(cmp("ff00", "80", 1), -1);  // -256 < -128
  EXPECT_EQ(cmp("0100", "7f", 1), 1);
  EXPECT_EQ(cmp("", "00", 1), -1);
  EXPECT_EQ(cmp("0102", "0103", 0), -1);
}

TEST(DefaultTest, ByKind) {
  TestWorld der;
  Asn1World *w = der.get();
  uint8_t t1 = 1, t2 = 2, tff = 0xFF, f0 = 0;
  // BOOLEAN: the truth values; an explicit TRUE never equals a FALSE default.
  EXPECT_EQ(_asn1_not_dflt_ia(w, &t2, &f0, 1, 0, -1, 8), 1);
  EXPECT_EQ(_asn1_not_dflt_ia(w, &t1, &tff, 1, 0, -1, 8), 0);
  EXPECT_EQ(_asn1_not_dflt_ia(w, &f0, &f0, 1, 0, -1, 8), 0);
  int32_t a = 3, b = 3, c = 4;
  EXPECT_EQ(_asn1_not_dflt_ia(w, &a, &b, 4, 0, -1, 0), 0);
  EXPECT_EQ(_asn1_not_dflt_ia(w, &a, &c, 4, 0, -1, 0), 1);
  EXPECT_EQ(_asn1_not_dflt_ia(w, &a, &c, 4, 0, -1, 55), 1);
  int16_t s1 = -1, s2 = -1;
  EXPECT_EQ(_asn1_not_dflt_ia(w, &s1, &s2, 2, 0, -1, 1), 0);
  struct Counted { uint16_t n; unsigned char d[6]; } e1{0, {}}, e2{0, {}};
  EXPECT_EQ(_asn1_not_dflt_ia(w, &e1, &e2, 1, 0, -1, 26), 1);  // empty counts as different
  Octets32 o1{3, reinterpret_cast<unsigned char *>(const_cast<char *>("abc"))};
  Octets32 o2{3, reinterpret_cast<unsigned char *>(const_cast<char *>("abc"))};
  EXPECT_EQ(_asn1_not_dflt_ia(w, &o1, &o2, 4, 0, -1, 10), 0);
  o2.value = reinterpret_cast<unsigned char *>(const_cast<char *>("abd"));
  EXPECT_EQ(_asn1_not_dflt_ia(w, &o1, &o2, 4, 0, -1, 10), 1);
  // Under BER a present DEFAULT is always written.
  TestWorld ber(ASN1_RULES_BER);
  EXPECT_EQ(_asn1_not_dflt_ia(ber.get(), &f0, &f0, 1, 0, -1, 8), 1);
  EXPECT_EQ(_asn1_not_dflt_ia(ber.get(), &f0, &f0, 1, 0, -1, 99), 1);
  // An unknown kind: 255 outside DER, message 64 under DER.
  Asn1World *pw = ber.get();
  pw->encodingRules = 1;
  EXPECT_EQ(_asn1_not_dflt_ia(pw, &f0, &f0, 1, 0, -1, 75), 255);
  Bytes out;
  Outcome o = der.encode([&](Asn1World *world, unsigned char **, int64_t *) {
    return static_cast<int64_t>(_asn1_not_dflt_ia(world, &f0, &f0, 1, 0, -1, 75));
  }, &out);
  EXPECT_EQ(o.code, 30);
  EXPECT_EQ(o.message, encode_message("0116S: Data type is not supported by DER time-optimized encoder"));
}

TEST(DefaultTest, PrimitiveCompareAndGetInt) {
  TestWorld der;
  int32_t a = 7, b = 7, c = 8;
  EXPECT_EQ(_asn1CmpPrimitiveValue(der.get(), &a, &a, 4, 0, 0), 1);
  EXPECT_EQ(_asn1CmpPrimitiveValue(der.get(), &a, nullptr, 4, 0, 0), 0);
  EXPECT_EQ(_asn1CmpPrimitiveValue(der.get(), &a, &b, 4, 0, 50), 1);
  EXPECT_EQ(_asn1CmpPrimitiveValue(der.get(), &a, &c, 4, 0, 0), 0);
  EXPECT_EQ(_asn1CmpPrimitiveValue(der.get(), &a, &b, 4, 0, 0), 1);
  EXPECT_EQ(der.get()->encodingRules, ASN1_RULES_DER);
  int8_t i8 = -2;
  int16_t i16 = -300;
  int32_t i32 = -70000;
  int64_t i64 = INT64_MIN;
  EXPECT_EQ(get_int(&i8, 1), -2);
  EXPECT_EQ(get_int(&i16, 2), -300);
  EXPECT_EQ(get_int(&i32, 4), -70000);
  EXPECT_EQ(get_int(&i64, 8), INT64_MIN);
}

}  // namespace
}  // namespace bertest
