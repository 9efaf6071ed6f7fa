// DER SET OF ordering through _asn1_beginBlock / _asn1_nextItem /
// _asn1_endBlock, as a generated SET OF encoder uses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ber_harness.h"
#include "process.h"
#include "temp_dir.h"

namespace bertest {
namespace {

// Writes a SET OF the given element encodings the way a generated encoder
// does: elements from the last to the first, a collection from 2 elements.
int64_t write_set_of(Asn1World *w, unsigned char **c, int64_t *l, const std::vector<Bytes> &elements) {
  const bool collect = elements.size() >= 2;
  if (collect) _asn1_beginBlock(w, static_cast<int64_t>(elements.size()), c, l);
  int64_t total = 0;
  for (size_t i = elements.size(); i-- > 0;) {
    if (collect) _asn1_nextItem(w, l);
    total += _asn1_write_bytes_d(w, c, l, elements[i].data(), static_cast<int64_t>(elements[i].size()));
  }
  if (collect) _asn1_endBlock(w, c, l, 0);
  return total + _asn1_encd_tag_length(w, c, l, total, 0x31);
}

Bytes der_set(std::vector<Bytes> elements, bool sorted) {
  if (sorted) std::sort(elements.begin(), elements.end());
  Bytes body;
  for (const Bytes &e : elements) body.insert(body.end(), e.begin(), e.end());
  Bytes out = {0x31};
  size_t n = body.size();
  if (n < 128) {
    out.push_back(static_cast<unsigned char>(n));
  } else {
    Bytes len;
    for (size_t m = n; m; m >>= 8) len.insert(len.begin(), static_cast<unsigned char>(m));
    out.push_back(static_cast<unsigned char>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(SetOf, SortsUnderDer) {
  TestWorld w;
  std::vector<Bytes> elements = {unhex("020105"), unhex("020103"), unhex("02020080")};
  Bytes out;
  ASSERT_EQ(w.encode([&](Asn1World *world, unsigned char **c, int64_t *l) { return write_set_of(world, c, l, elements); }, &out).code, 0);
  EXPECT_EQ(hex(out.data(), static_cast<int64_t>(out.size())), "310a02010302010502020080");
}

TEST(SetOf, PrefixSortsFirstAndEqualsStay) {
  TestWorld w;
  std::vector<Bytes> elements = {unhex("0403616263"), unhex("040161"), unhex("0402616200"), unhex("040161"),
                                 unhex("04026162")};
  Bytes out;
  ASSERT_EQ(w.encode([&](Asn1World *world, unsigned char **c, int64_t *l) { return write_set_of(world, c, l, elements); }, &out).code, 0);
  EXPECT_EQ(out, der_set(elements, true));
  // Octets that are a proper prefix of others (no element of one type can
  // be, but the collection orders whatever octets it is given): the shorter
  // first, on both sides of each comparison.
  std::vector<Bytes> prefixes = {unhex("04"), unhex("040161"), unhex("0401"), unhex("04016162"), unhex("04"),
                                 unhex("0401"), unhex("040161")};
  ASSERT_EQ(w.encode([&](Asn1World *world, unsigned char **c, int64_t *l) { return write_set_of(world, c, l, prefixes); }, &out).code, 0);
  EXPECT_EQ(hex(out.data(), static_cast<int64_t>(out.size())), "311004040401040104016104016104016162");
}

TEST(SetOf, ListOrderUnderBerAndOneElement) {
  TestWorld ber(ASN1_RULES_BER);
  std::vector<Bytes> elements = {unhex("040102"), unhex("040101")};
  Bytes out;
  ASSERT_EQ(ber.encode([&](Asn1World *world, unsigned char **c, int64_t *l) { return write_set_of(world, c, l, elements); }, &out).code, 0);
  EXPECT_EQ(hex(out.data(), static_cast<int64_t>(out.size())), "3106040102040101");
  TestWorld der;
  std::vector<Bytes> one = {unhex("040102")};
  ASSERT_EQ(der.encode([&](Asn1World *world, unsigned char **c, int64_t *l) { return write_set_of(world, c, l, one); }, &out).code, 0);
  EXPECT_EQ(hex(out.data(), static_cast<int64_t>(out.size())), "3103040102");
}

// Elements larger than a chunk, many elements (odd run counts), nested
// collections, into chunks and into the caller's buffer.
TEST(SetOf, LargeManyAndNested) {
  std::vector<Bytes> elements;
  uint32_t seed = 12345;
  auto rnd = [&] { seed = seed * 1103515245u + 12345u; return seed >> 16; };
  for (int i = 0; i < 150; ++i) {
    size_t n = i % 37 == 0 ? 1500 + rnd() % 900 : rnd() % 12;
    Bytes body(n);
    for (auto &b : body) b = static_cast<unsigned char>(rnd() % 3);  // many shared prefixes
    Bytes e = {0x04};
    if (n < 128) {
      e.push_back(static_cast<unsigned char>(n));
    } else {
      e.push_back(0x82);
      e.push_back(static_cast<unsigned char>(n >> 8));
      e.push_back(static_cast<unsigned char>(n));
    }
    e.insert(e.end(), body.begin(), body.end());
    elements.push_back(e);
  }
  Bytes inner = der_set(elements, true);
  std::vector<Bytes> outer_elements = {inner, unhex("0500"), inner};
  Bytes expect = der_set(outer_elements, true);
  auto writer = [&](Asn1World *world, unsigned char **c, int64_t *l) {
    // An outer SET OF whose elements are SET OFs written with collections.
    _asn1_beginBlock(world, 3, c, l);
    int64_t total = 0;
    _asn1_nextItem(world, l);
    total += write_set_of(world, c, l, elements);
    _asn1_nextItem(world, l);
    total += _asn1_write_bytes_d(world, c, l, "\x05\x00", 2);
    _asn1_nextItem(world, l);
    total += write_set_of(world, c, l, elements);
    _asn1_endBlock(world, c, l, 0);
    return total + _asn1_encd_tag_length(world, c, l, total, 0x31);
  };
  TestWorld w;
  Bytes out;
  Outcome o = w.encode(writer, &out);
  ASSERT_EQ(o.code, 0) << o.message;
  EXPECT_EQ(out, expect);
  Bytes area(expect.size() + 10, 0);
  o = w.encode(writer, &out, &area);
  ASSERT_EQ(o.code, 0) << o.message;
  EXPECT_EQ(Bytes(area.begin() + 10, area.end()), expect);
  // A caller's buffer one octet short fails after the collections were
  // written into chunks; everything they took is released (ASan checks).
  Bytes short_area(expect.size() - 1, 0);
  o = w.encode(writer, &out, &short_area);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.message, encode_message("0001S: Output buffer too small; total buffer size: " +
                                      std::to_string(short_area.size())));
}

// OpenSSL's DER SET OF writer is the reference: 2,000 elements of three
// types in random order, with duplicates, contents sharing long prefixes and
// lengths on both sides of the short and long forms (127/128, 255/256).
TEST(SetOf, OrderAgreesWithOpenssl) {
  uint32_t seed = 777;
  auto rnd = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const size_t lengths[] = {0, 1, 2, 3, 5, 127, 128, 255, 256, 300};
  std::vector<Bytes> elements;
  std::vector<std::string> items;  // the same elements as openssl -genconf reads them
  for (int i = 0; i < 2000; ++i) {
    Bytes e;
    std::string item;
    uint32_t kind = rnd(100);
    if (kind < 10 && !elements.empty()) {  // a duplicate of an earlier element
      size_t of = rnd(static_cast<uint32_t>(elements.size()));
      e = elements[of];
      item = items[of];
    } else if (kind < 20) {
      int v = static_cast<int>(rnd(70000)) - 35000;
      item = "INTEGER:" + std::to_string(v);
      Bytes content;
      for (int64_t x = v;; x >>= 8) {
        content.insert(content.begin(), static_cast<unsigned char>(x & 0xff));
        if (x >= -128 && x <= 127) break;
      }
      e = {0x02, static_cast<unsigned char>(content.size())};
      e.insert(e.end(), content.begin(), content.end());
    } else if (kind == 20) {  // rare: NULLs sort last
      item = "NULL";
      e = {0x05, 0x00};
    } else {
      size_t n = lengths[rnd(sizeof lengths / sizeof lengths[0])];
      Bytes body(n);
      for (auto &b : body) b = static_cast<unsigned char>(rnd(2) ? 0x61 : rnd(3));  // long shared prefixes
      item = n == 0 ? "OCTETSTRING:" : "FORMAT:HEX,OCTETSTRING:" + hex(body.data(), static_cast<int64_t>(n));
      e = {0x04};
      if (n >= 256) e.push_back(0x82);
      if (n >= 128) e.push_back(n >= 256 ? static_cast<unsigned char>(n >> 8) : 0x81);
      e.push_back(static_cast<unsigned char>(n));
      e.insert(e.end(), body.begin(), body.end());
    }
    elements.push_back(e);
    items.push_back(item);
  }
  std::string conf = "asn1=SET:set\n[set]\n";
  for (size_t i = 0; i < items.size(); ++i) conf += "e" + std::to_string(i) + "=" + items[i] + "\n";
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("set.cnf"), conf);
  morv_test::openssl({"asn1parse", "-genconf", dir.file("set.cnf"), "-noout", "-out", dir.file("set.der")});
  Bytes reference = morv_test::read_file(dir.file("set.der"));
  ASSERT_EQ(reference, der_set(elements, true));  // the elements were built as OpenSSL builds them
  TestWorld w;
  Bytes out;
  Outcome o = w.encode([&](Asn1World *world, unsigned char **c, int64_t *l) { return write_set_of(world, c, l, elements); }, &out);
  ASSERT_EQ(o.code, 0) << o.message;
  EXPECT_EQ(out, reference);
}

// A failure inside an open collection discards it and its elements.
TEST(SetOf, FailureInsideCollection) {
  TestWorld w;
  Bytes out;
  Outcome o = w.encode([&](Asn1World *world, unsigned char **c, int64_t *l) {
    _asn1_beginBlock(world, 3, c, l);
    _asn1_nextItem(world, l);
    Bytes big(3000, 7);
    _asn1_write_bytes_d(world, c, l, big.data(), 3000);
    _asn1_nextItem(world, l);
    _asn1_beginBlock(world, 2, c, l);  // nested, left open
    _asn1_nextItem(world, l);
    _asn1_write_bytes_d(world, c, l, big.data(), 1500);
    return _asn1_encd_uany(world, c, l, nullptr, 0);
  }, &out);
  EXPECT_EQ(o.code, 5);
  EXPECT_EQ(o.message, encode_message("0089E: Length of encoded data of ANY is 0"));
  // The world is usable afterwards.
  std::vector<Bytes> elements = {unhex("020105"), unhex("020103")};
  o = w.encode([&](Asn1World *world, unsigned char **c, int64_t *l) { return write_set_of(world, c, l, elements); }, &out);
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(hex(out.data(), static_cast<int64_t>(out.size())), "3106020103020105");
}

TEST(SetOf, CountOnlyDoesNotCollect) {
  TestWorld w;
  asn1SetEncodingFlags(w.get(), 0xA40);
  std::vector<Bytes> elements = {unhex("020105"), unhex("020103"), unhex("02020080")};
  Bytes out;
  ASSERT_EQ(w.encode([&](Asn1World *world, unsigned char **c, int64_t *l) { return write_set_of(world, c, l, elements); }, &out).code, 0);
  EXPECT_EQ(out.size(), 12u);
}

}  // namespace
}  // namespace bertest
