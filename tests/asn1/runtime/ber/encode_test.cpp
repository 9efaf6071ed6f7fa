// Writing primitives: byte-level vectors, errors and the chunked backward
// output, run through asn1Encode.  Every DER encoding of the table is also
// handed to `openssl asn1parse -inform DER` (in one run).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ber_harness.h"
#include "process.h"
#include "temp_dir.h"

namespace bertest {
namespace {

struct Case {
  const char *name;
  Writer writer;
  std::string expect;  // hex, or "!" and the message
  int rules = ASN1_RULES_DER;
  uint32_t flags = 0xA00;
  bool tlv = true;     // the output is complete TLVs (checked by openssl)
};

int64_t with_header(Asn1World *w, unsigned char **c, int64_t *l, int64_t n, uint32_t id) {
  return n + _asn1_encd_tag_length(w, c, l, n, id);
}

Writer integer(int64_t v, uint32_t id = 0x02) {
  return [=](Asn1World *w, unsigned char **c, int64_t *l) { return _asn1_encd_int_tl(w, c, l, v, id); };
}
Writer unsigned_integer(uint64_t v) {
  return [=](Asn1World *w, unsigned char **c, int64_t *l) { return _asn1_encd_uint_tl(w, c, l, v, 0x02); };
}
Writer huge(std::string hex_octets) {
  return [=](Asn1World *w, unsigned char **c, int64_t *l) {
    Bytes b = unhex(hex_octets);
    return with_header(w, c, l, _asn1_encd_huge_int_ia(w, c, l, b.data(), static_cast<int64_t>(b.size())), 0x02);
  };
}
Writer header(int64_t contents, uint32_t id = 0x04) {
  return [=](Asn1World *w, unsigned char **c, int64_t *l) {
    Bytes body(static_cast<size_t>(contents), 0x5a);
    _asn1_write_bytes_d(w, c, l, body.data(), contents);
    return with_header(w, c, l, contents, id);
  };
}
Writer bits(std::string hex_octets, int64_t count, int64_t bound, int flags) {
  return [=](Asn1World *w, unsigned char **c, int64_t *l) {
    Bytes b = unhex(hex_octets);
    int64_t n = _asn1_encd_dubit_ia(w, c, l, b.data(), count, bound, flags);
    return n < 0 ? with_header(w, c, l, -n, 0x23) : with_header(w, c, l, n, 0x03);
  };
}
Writer utc(TimeValue t) {
  return [=](Asn1World *w, unsigned char **c, int64_t *l) { return with_header(w, c, l, _asn1_encd_utime(w, c, l, &t), 0x17); };
}
Writer gen(TimeValue t) {
  return [=](Asn1World *w, unsigned char **c, int64_t *l) { return with_header(w, c, l, _asn1_encd_gtime(w, c, l, &t), 0x18); };
}
TimeValue tv(int y, int mo, int d, int h, int mi, int s, int ms, bool is_utc, int mindiff = 0) {
  TimeValue t{};
  t.year = static_cast<int16_t>(y); t.month = static_cast<int16_t>(mo); t.day = static_cast<int16_t>(d);
  t.hour = static_cast<int16_t>(h); t.minute = static_cast<int16_t>(mi); t.second = static_cast<int16_t>(s);
  t.millisec = static_cast<int16_t>(ms); t.utc = is_utc; t.mindiff = static_cast<int16_t>(mindiff);
  return t;
}

std::string rep(const std::string &unit, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += unit;
  return r;
}

const std::string kNotUtc =
    "!E0013S: Time value must be in universal coordinated time format and must end with 'Z'.\n";

std::vector<Case> cases() {
  static const uint16_t bmp_units[] = {0x41, 0x102};
  static const uint32_t uni_units[] = {0x1F600, 0x41};
  return {
      {"int 0", integer(0), "020100"},
      {"int 127", integer(127), "02017f"},
      {"int 128", integer(128), "02020080"},
      {"int -1", integer(-1), "0201ff"},
      {"int -128", integer(-128), "020180"},
      {"int -129", integer(-129), "0202ff7f"},
      {"int 32767", integer(32767), "02027fff"},
      {"int 32768", integer(32768), "0203008000"},
      {"int -32768", integer(-32768), "02028000"},
      {"int -32769", integer(-32769), "0203ff7fff"},
      {"int max", integer(INT64_MAX), "02087fffffffffffffff"},
      {"int min", integer(INT64_MIN), "02088000000000000000"},
      {"enumerated", integer(3, 0x0a), "0a0103"},
      {"context integer", integer(5, 0x80), "800105"},
      {"uint 0x80000000", unsigned_integer(0x80000000u), "02050080000000"},
      {"uint 0xff", unsigned_integer(0xff), "020200ff"},
      {"uint max", unsigned_integer(UINT64_MAX), "020900ffffffffffffffff"},
      {"bool true", [](Asn1World *w, unsigned char **c, int64_t *l) { return _asn1_encd_bool_tl(w, c, l, 0x01, 1); }, "0101ff"},
      {"bool 2 is true", [](Asn1World *w, unsigned char **c, int64_t *l) { return _asn1_encd_bool_tl(w, c, l, 0x01, 2); }, "0101ff"},
      {"bool false", [](Asn1World *w, unsigned char **c, int64_t *l) { return _asn1_encd_bool_tl(w, c, l, 0x01, 0); }, "010100"},
      {"huge 00007f", huge("00007f"), "02017f"},
      {"huge ffff80", huge("ffff80"), "020180"},
      {"huge 0080", huge("0080"), "02020080"},
      {"huge empty", huge(""), "!E0037E: Value misencoded or length wrong for value.\n"},
      {"length 127", header(127), "047f" + rep("5a", 127)},
      {"length 128", header(128), "048180" + rep("5a", 128)},
      {"length 200", header(200), "0481c8" + rep("5a", 200)},
      {"length 256", header(256), "04820100" + rep("5a", 256)},
      {"length 65536", header(65536), "0483010000" + rep("5a", 65536)},
      {"high tag identifier", header(1, 0x9f8101), "9f8101015a"},
      {"explicit", [](Asn1World *w, unsigned char **c, int64_t *l) {
         unsigned char five = 5;
         _asn1_write_bytes_d(w, c, l, &five, 1);
         return 1 + _asn1_encd_tag_length2(w, c, l, 1, 0x02, 0xa0);
       }, "a003020105"},
      {"tag and length by octets", [](Asn1World *w, unsigned char **c, int64_t *l) {
         Bytes body(200, 1);
         _asn1_write_bytes_d(w, c, l, body.data(), 200);
         int64_t n = _asn1_encd_length(w, c, l, 200);
         return 200 + n + _asn1_encd_tag(w, c, l, 0x8081, 0);
       }, [] { std::string h = "9f810181c8"; for (int i = 0; i < 200; ++i) h += "01"; return h; }()},
      {"identifier from tag value", [](Asn1World *w, unsigned char **c, int64_t *l) {
         _asn1_encd_length(w, c, l, 0);
         return 1 + _asn1_encd_tag(w, c, l, 0x8000, 1);
       }, "a000"},
      {"identifier number 31", [](Asn1World *w, unsigned char **c, int64_t *l) {
         _asn1_encd_length(w, c, l, 0);
         return 1 + _asn1_encd_tag(w, c, l, 0x401f, 0);
       }, "5f1f00"},
      {"nstr", [](Asn1World *w, unsigned char **c, int64_t *l) { return with_header(w, c, l, _asn1_encd_nstr(w, c, l, "ABC", 0), 0x13); }, "1303414243"},
      {"nstr bound whatever the flags", [](Asn1World *w, unsigned char **c, int64_t *l) { return with_header(w, c, l, _asn1_encd_nstr(w, c, l, "ABC", 2), 0x13); },
       "!E0016S: Size constraint exceeded, length of value = 3.\n"},
      {"nstr null", [](Asn1World *w, unsigned char **c, int64_t *l) { return _asn1_encd_nstr(w, c, l, nullptr, 0); },
       "!E0011S: Unexpected NULL pointer in input.\n"},
      {"uoct bound off", [](Asn1World *w, unsigned char **c, int64_t *l) {
         return with_header(w, c, l, _asn1_encd_uoct_ia(w, c, l, reinterpret_cast<const unsigned char *>("abc"), 3, 2), 0x04);
       }, "0403616263"},
      {"uoct bound on", [](Asn1World *w, unsigned char **c, int64_t *l) {
         return _asn1_encd_uoct_ia(w, c, l, reinterpret_cast<const unsigned char *>("abc"), 3, 2);
       }, "!E0016S: Size constraint exceeded, length of value = 3.\n", ASN1_RULES_DER, 0x200},
      {"voct bound always", [](Asn1World *w, unsigned char **c, int64_t *l) {
         return _asn1_encd_voct_ia(w, c, l, reinterpret_cast<const unsigned char *>("abc"), 3, 2);
       }, "!E0016S: Size constraint exceeded, length of value = 3.\n"},
      {"utf8 counts characters", [](Asn1World *w, unsigned char **c, int64_t *l) {
         Bytes b = unhex("c3a96162");
         return with_header(w, c, l, _asn1_encd_utf8unbound_ia(w, c, l, b.data(), 4, 3), 0x0c);
       }, "0c04c3a96162", ASN1_RULES_DER, 0x200},
      {"utf8 bound", [](Asn1World *w, unsigned char **c, int64_t *l) {
         Bytes b = unhex("c3a96162");
         return _asn1_encd_utf8unbound_ia(w, c, l, b.data(), 4, 2);
       }, "!E0016S: Size constraint exceeded, length of value = 3.\n", ASN1_RULES_DER, 0x200},
      {"bmp", [](Asn1World *w, unsigned char **c, int64_t *l) {
         return with_header(w, c, l, _asn1_encd_bmpstr_ia(w, c, l, bmp_units, 2, 0), 0x1e);
       }, "1e0400410102"},
      {"universal", [](Asn1World *w, unsigned char **c, int64_t *l) {
         return with_header(w, c, l, _asn1_encd_unistr_ia(w, c, l, uni_units, 2, 0), 0x1c);
       }, "1c080001f60000000041"},
      {"bits named 1010000000", bits("a000", 10, 0, ASN1_NAMED_BITS), "030205a0"},
      {"bits named all zero", bits("0000", 10, 0, ASN1_NAMED_BITS), "030100"},
      {"bits unnamed keeps zeros", bits("a000", 10, 0, 0), "030306a000"},
      {"bits unused forced to 0", bits("ff", 3, 0, 0), "030205e0"},
      {"bits none", bits("", 0, 0, 0), "030100"},
      {"bits bound", bits("ff", 8, 4, 0), "!E0016S: Size constraint exceeded, length of value = 8.\n", ASN1_RULES_DER, 0x200},
      {"bits named ber keeps zeros", bits("a000", 10, 0, ASN1_NAMED_BITS), "030306a000", ASN1_RULES_BER},
      {"oid", [](Asn1World *w, unsigned char **c, int64_t *l) {
         Bytes b = unhex("2a864886f70d");
         return with_header(w, c, l, _asn1_encd_eobjid_ia(w, c, l, b.data(), 6, -1), 0x06);
       }, "06062a864886f70d"},
      {"oid bound", [](Asn1World *w, unsigned char **c, int64_t *l) {
         Bytes b = unhex("2a03");
         return _asn1_encd_eobjid_ia(w, c, l, b.data(), 2, 1);
       }, "!E0016S: Size constraint exceeded, length of value = 2.\n"},
      {"utc 2049", utc(tv(2049, 12, 31, 23, 59, 59, 0, true)), "170d3439313233313233353935395a"},
      {"utc non-utc mindiff 0 written as Z", utc(tv(1999, 1, 2, 3, 4, 5, 0, false)), "170d3939303130323033303430355a"},
      {"utc offset der", utc(tv(1999, 1, 2, 3, 4, 5, 0, false, 540)), kNotUtc},
      {"utc offset ber", utc(tv(1999, 1, 2, 3, 4, 5, 0, false, -90)), "17113939303130323033303430352d30313330", ASN1_RULES_BER},
      {"utc ber drops zero seconds", utc(tv(1999, 1, 2, 3, 4, 0, 0, true)), "170b393930313032303330345a", ASN1_RULES_BER},
      {"utc month checked", utc(tv(1999, 13, 2, 3, 4, 5, 0, true)), "!E0012S: Out-of-range value in time type. Month = 13.\n",
       ASN1_RULES_DER, 0x200},
      {"utc milliseconds refused", utc(tv(1999, 1, 2, 3, 4, 5, 7, true)), "!E0012S: Out-of-range value in time type. Millisecond = 7.\n",
       ASN1_RULES_DER, 0x200},
      {"gen .5", gen(tv(2020, 1, 1, 12, 0, 0, 500, true)), "181132303230303130313132303030302e355a"},
      {"gen no fraction", gen(tv(2020, 1, 1, 12, 0, 0, 0, true)), "180f32303230303130313132303030305a"},
      {"gen .12", gen(tv(2020, 1, 1, 12, 0, 0, 120, true)), "181232303230303130313132303030302e31325a"},
      {"gen .005", gen(tv(2020, 1, 1, 12, 0, 0, 5, true)), "181332303230303130313132303030302e3030355a"},
      {"gen not utc der", gen(tv(2020, 1, 1, 12, 0, 0, 0, false)), kNotUtc},
      {"gen local ber", gen(tv(2020, 1, 1, 12, 0, 0, 0, false)), "180c323032303031303131323030", ASN1_RULES_BER},
      {"gen offset ber", gen(tv(2020, 1, 1, 12, 0, 30, 0, false, 90)), "181332303230303130313132303033302b30313330", ASN1_RULES_BER},
      {"gen year 10000", gen(tv(10000, 1, 1, 0, 0, 0, 0, true)), "!E0012S: Out-of-range value in time type.\n"},
      {"gen millisecond 1000", gen(tv(2020, 1, 1, 0, 0, 0, 1000, true)),
       "!E0012S: Out-of-range value in time type. Millisecond = 1000.\n", ASN1_RULES_DER, 0x200},
      {"gen hour 24", gen(tv(2020, 1, 1, 24, 0, 0, 0, true)), "!E0012S: Out-of-range value in time type. Hour = 24.\n",
       ASN1_RULES_DER, 0x200},
      {"any", [](Asn1World *w, unsigned char **c, int64_t *l) {
         Bytes b = unhex("0500");
         return _asn1_encd_uany(w, c, l, b.data(), 2);
       }, "0500"},
      {"any empty", [](Asn1World *w, unsigned char **c, int64_t *l) { return _asn1_encd_uany(w, c, l, nullptr, 0); },
       "!E0089E: Length of encoded data of ANY is 0.\n"},
      {"open type", [](Asn1World *w, unsigned char **c, int64_t *l) {
         static unsigned char enc[] = {0x01, 0x01, 0xff};
         OpenType o{0, 3, enc, nullptr};
         return _asn1_encd_opentype(w, c, l, &o);
       }, "0101ff"},
      {"open type empty", [](Asn1World *w, unsigned char **c, int64_t *l) {
         OpenType o{0, 0, nullptr, nullptr};
         return _asn1_encd_opentype(w, c, l, &o);
       }, "!E0090E: Length of encoded data of OpenType is 0.\n"},
      {"write_int_d", [](Asn1World *w, unsigned char **c, int64_t *l) {
         int64_t n = _asn1_write_int_d(w, c, l, 3, 0x0102030405ULL);
         return with_header(w, c, l, n, 0x04);
       }, "0403030405"},
  };
}

TEST(Encode, Vectors) {
  std::vector<Bytes> der;
  for (const Case &c : cases()) {
    TestWorld w(c.rules, c.flags);
    Bytes out;
    Outcome o = w.encode(c.writer, &out);
    std::string got = o.code ? "!" + o.message : hex(out.data(), static_cast<int64_t>(out.size()));
    EXPECT_EQ(got, c.expect) << c.name;
    if (o.code == 0 && c.tlv && c.rules == ASN1_RULES_DER) der.push_back(out);
  }
  // Every DER encoding above parses as DER.
  Bytes all;
  for (const Bytes &b : der) all.insert(all.end(), b.begin(), b.end());
  Bytes seq = {0x30, 0x83, static_cast<unsigned char>(all.size() >> 16),
               static_cast<unsigned char>(all.size() >> 8), static_cast<unsigned char>(all.size())};
  seq.insert(seq.end(), all.begin(), all.end());
  morv_test::TempDir dir;
  std::string path = dir.path() + "/all.der";
  morv_test::write_file(path, std::string(seq.begin(), seq.end()));
  std::string parsed = morv_test::openssl({"asn1parse", "-inform", "DER", "-in", path});
  EXPECT_EQ(parsed.find("error"), std::string::npos) << parsed;
}

TEST(Encode, NumBytes) {
  EXPECT_EQ(_asn1_numbytes(0), 1);
  EXPECT_EQ(_asn1_numbytes(255), 1);
  EXPECT_EQ(_asn1_numbytes(256), 2);
  EXPECT_EQ(_asn1_numbytes(-256), 2);
  EXPECT_EQ(_asn1_numbytes(INT64_MIN), 8);
}

// The same bytes written in different runs across chunk boundaries give
// one encoding.
TEST(Encode, ChunksJoinInOrder) {
  Bytes body(2500);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<unsigned char>(i * 7 + 3);
  Bytes expect = {0x04, 0x82, 0x09, 0xc4};
  expect.insert(expect.end(), body.begin(), body.end());
  const std::vector<std::vector<int64_t>> splits = {
      {2500}, {1, 2499}, {1023, 1477}, {1024, 1024, 452}, {3, 1021, 1, 1475}, {2499, 1}};
  for (const auto &split : splits) {
    for (bool by_byte_tail : {false, true}) {
      TestWorld w;
      Bytes out;
      Outcome o = w.encode([&](Asn1World *world, unsigned char **c, int64_t *l) {
        int64_t end = static_cast<int64_t>(body.size());
        for (auto it = split.rbegin(); it != split.rend(); ++it) {
          if (by_byte_tail && *it < 4) {
            for (int64_t k = 0; k < *it; ++k) _asn1_write_byte_d(world, c, l, body[static_cast<size_t>(end - 1 - k)]);
          } else {
            _asn1_write_bytes_d(world, c, l, body.data() + end - *it, *it);
          }
          end -= *it;
        }
        return 2500 + _asn1_encd_tag_length(world, c, l, 2500, 0x04);
      }, &out);
      ASSERT_EQ(o.code, 0) << o.message;
      EXPECT_EQ(out, expect);
    }
  }
}

TEST(Encode, CallerBuffer) {
  TestWorld w;
  Bytes area(8, 0xee);
  Bytes out;
  Outcome o = w.encode(integer(32768), &out, &area);
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(hex(out.data(), 5), "0203008000");
  EXPECT_EQ(hex(area.data(), 8), "eeeeee0203008000");  // ends at the area's end
  Bytes front(8, 0xee);
  o = w.encode(integer(32768), &out, &front, true);
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(hex(front.data(), 5), "0203008000");
  Bytes small(4, 0);
  o = w.encode(integer(32768), &out, &small);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.message, encode_message("0001S: Output buffer too small; total buffer size: 4"));
  // The same value without a caller's buffer encodes into a runtime block.
  o = w.encode(integer(32768), &out);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(hex(out.data(), static_cast<int64_t>(out.size())), "0203008000");
}

TEST(Encode, CountOnly) {
  TestWorld w;
  asn1SetEncodingFlags(w.get(), 0xA40);
  Bytes out;
  Outcome o = w.encode(header(3000), &out);
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(out.size(), 3004u);
}

TEST(Encode, SegmentedBitStringUnderBer) {
  TestWorld w(ASN1_RULES_BER);
  Bytes body(2000);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<unsigned char>(i);
  Bytes out;
  Outcome o = w.encode(bits(hex(body.data(), 2000), 2000 * 8 - 3, 0, 0), &out);
  ASSERT_EQ(o.code, 0);
  // 23 len { 03 82 03e8 00 <999>, 03 82 03e8 00 <999>, 03 03 03 <2 octets> }
  ASSERT_EQ(hex(out.data(), 2), "2382");
  EXPECT_EQ(hex(out.data() + 4, 5), "038203e800");
  EXPECT_EQ(hex(out.data() + 4 + 1004, 5), "038203e800");
  EXPECT_EQ(hex(out.data() + 4 + 2008, 3), "030303");
  EXPECT_EQ(out.size(), 4u + 2008 + 5);
  // And it reads back as the same bits.
  Outcome d = w.decode(out, [&](Asn1World *world, const unsigned char **c, int64_t *l) {
    _asn1_dec_tag(world, c, l);
    unsigned char *p;
    int64_t n = _asn1_dec_ubit_ia(world, c, l, _asn1_dec_length(world, c, l), &p, 0, 0);
    w.keep(p);
    EXPECT_EQ(n, 2000 * 8 - 3);
    EXPECT_EQ(hex(p, 1999), hex(body.data(), 1999));
    EXPECT_EQ(p[1999], body[1999] & 0xf8);
  });
  EXPECT_EQ(d.code, 0) << d.message;
}

}  // namespace
}  // namespace bertest
