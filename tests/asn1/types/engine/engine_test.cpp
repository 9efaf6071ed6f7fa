// The table-driven codec engine through the runtime's public entries, on the
// test-only schema tests/data/asn1/types/mini.schema (one type of every shape
// and representation).  Every expected encoding below is written out by hand
// from X.690.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "asn1/engine.h"
#include "asn1/errors.h"
#include "asn1/oid.h"
#include "asn1/runtime.h"
#include "asn1/types/asn1_tables.h"
#include "asn1/types/mini.h"
#include "asn1/values.h"
#include "hex.h"
#include "process.h"
#include "../route_check.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Counting allocator: live blocks, and an optional failure at the n-th call.
struct Counter {
  std::map<void *, size_t> live;
  long calls = 0;
  long fail_at = -1;
  const unsigned char *watch = nullptr;  // block whose contents must be wiped on release
  size_t watch_size = 0;
  bool watch_wiped = false;
  bool watch_seen = false;
};
Counter g_counter;

void *counting_malloc(size_t n) {
  if (++g_counter.calls == g_counter.fail_at) return nullptr;
  void *p = std::malloc(n);
  if (p) g_counter.live[p] = n;
  return p;
}

void counting_free(void *p) {
  if (p == nullptr) return;
  if (p == g_counter.watch) {
    g_counter.watch_seen = true;
    g_counter.watch_wiped = true;
    for (size_t i = 0; i < g_counter.watch_size; i++) {
      if (g_counter.watch[i] != 0) g_counter.watch_wiped = false;
    }
  }
  g_counter.live.erase(p);
  std::free(p);
}

Bytes hex(const std::string &h) { return morv_test::from_hex(h); }


class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    g_counter = Counter{};
    mallocp = counting_malloc;
    freep = counting_free;
    ASSERT_EQ(asn1init(&m_world, pkix1), 0);
    ASSERT_EQ(asn1SetEncodingRules(&m_world, ASN1_RULES_DER), 0);
    ASSERT_EQ(asn1SetFlags(&m_world, 0xA00), 0);
    m_baseline = g_counter.live.size();
  }
  void TearDown() override {
    // asn1term releases the extension and a message text kept on the heap;
    // anything else still live was leaked.
    asn1term(&m_world);
    EXPECT_TRUE(g_counter.live.empty()) << g_counter.live.size() << " blocks leaked";
    mallocp = nullptr;
    freep = nullptr;
  }

  int decode(int pdu, const Bytes &in, void **value) {
    EncodedBuffer b{static_cast<int64_t>(in.size()), const_cast<unsigned char *>(in.data())};
    *value = nullptr;
    return asn1Decode(&m_world, &pdu, &b, value);
  }
  int encode(int pdu, void *value, Bytes *out) {
    EncodedBuffer b{0, nullptr};
    const int rc = asn1Encode(&m_world, pdu, value, &b);
    out->clear();
    if (rc == 0) {
      out->assign(b.value, b.value + b.length);
      asn1FreeBuf(&m_world, b.value);
    }
    return rc;
  }
  std::string message() { return asn1GetErrMsg(&m_world); }

  // Decodes, re-encodes (expecting the same octets), copies, re-encodes the
  // copy, frees both.
  void round_trip(int pdu, const Bytes &der) {
    void *v = nullptr;
    ASSERT_EQ(decode(pdu, der, &v), 0) << message();
    Bytes out;
    ASSERT_EQ(encode(pdu, v, &out), 0) << message();
    EXPECT_EQ(morv_test::to_hex(out), morv_test::to_hex(der));
    void *copy = nullptr;
    ASSERT_EQ(asn1CpyValue(&m_world, pdu, v, &copy), 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(encode(pdu, copy, &out), 0) << message();
    EXPECT_EQ(morv_test::to_hex(out), morv_test::to_hex(der));
    EXPECT_EQ(asn1FreePDU(&m_world, pdu, v), 0);
    EXPECT_EQ(asn1FreePDU(&m_world, pdu, copy), 0);
  }

  Asn1World m_world{};
  size_t m_baseline = 0;
};

// Every component of Rec present (version 2, flag TRUE, 1.2.840, count 5,
// serial 255, data 01 02 03, bits 101, "hi", 250102030405Z, code "ab", NULL).
const char kFullRec[] =
    "3036"
    "a003020102"
    "0101ff"
    "06032a8648"
    "820105"
    "020200ff"
    "8103010203"
    "030205a0"
    "0c026869"
    "170d3235303130323033303430355a"
    "16026162"
    "0500";

TEST_F(Engine, FullRecordDecodesIntoItsFields) {
  void *v = nullptr;
  ASSERT_EQ(decode(1, hex(kFullRec), &v), 0) << message();
  const Rec *r = static_cast<const Rec *>(v);
  EXPECT_EQ(r->bit_mask, Rec_version_present | Rec_flag_present | Rec_count_present |
                             Rec_data_present | Rec_bits_present | Rec_name_present |
                             Rec_when_present | Rec_tail_present);
  EXPECT_EQ(r->version, 2);
  EXPECT_EQ(r->flag, 1);
  EXPECT_EQ(morv_test::to_hex(Bytes(r->id.value, r->id.value + r->id.length)), "2a8648");
  EXPECT_EQ(r->count, 5);
  EXPECT_EQ(morv_test::to_hex(Bytes(r->serial.value, r->serial.value + r->serial.length)),
            "00ff");
  EXPECT_EQ(r->data.length, 3u);
  EXPECT_EQ(r->bits.length, 3u);
  EXPECT_EQ(r->bits.value[0], 0xA0);
  // Named bits a and c set, b clear.
  EXPECT_EQ((r->bits.value[0] >> (7 - Rec_bits_a)) & 1, 1);
  EXPECT_EQ((r->bits.value[0] >> (7 - Rec_bits_b)) & 1, 0);
  EXPECT_EQ((r->bits.value[0] >> (7 - Rec_bits_c)) & 1, 1);
  EXPECT_STREQ(r->name, "hi");
  EXPECT_EQ(r->when.year, 25);
  EXPECT_EQ(r->when.second, 5);
  EXPECT_EQ(r->alt.choice, Alt_code_chosen);
  EXPECT_STREQ(r->alt.u.code, "ab");
  EXPECT_EQ(morv_test::to_hex(Bytes(r->tail.value, r->tail.value + r->tail.length)), "0500");
  EXPECT_EQ(asn1FreePDU(&m_world, 1, v), 0);
}

TEST_F(Engine, RoundTripsOfEveryShape) {
  const char *const cases[][2] = {
      {"1", kFullRec},
      // Mandatory components only.
      {"1", "300906012a020101020105"},
      // CHOICE alternatives: BMPString, a tagged list, NULL.
      {"1", "300c06012a0201011e0400410042"},
      {"1", "300e06012a020101a506020101020102"},
      {"1", "300806012a0201018600"},
      // Recursion through a pointer.
      {"2", "3004300230 00"},
      // SET, components in DER order.
      {"3", "310c8001058101ff820441424344"},
      // Lists: an empty one; SET OF already in DER order.
      {"4", "3000"},
      {"5", "3106040101040102"},
      // Open type behind [0], a pointer-held record.
      {"6", "301506012aa00502030100013009 06012a020101020105"},
      // Fixed array of octets, 64-bit integer, UniversalString, GeneralizedTime.
      {"7", "302a040301020302087fffffffffffffff1c08000000410000004218"
            "0f32303235303130323033303430355a"},
      {"15", "30040402 0102"},
      {"16", "3003020101"},
      // A PDU that is an alias of a CHOICE.
      {"8", "020107"},
      // A list of CHOICE elements; a pointer-held alternative.
      {"11", "3006020101 16015a"},
      {"12", "a00906012a020101020105"},
      {"12", "020105"},
      // ENUMERATED, u32, huge32, RELATIVE-OID, counted octets and text, an
      // absent and a present pointer without bit, an EXPLICIT CHOICE.
      {"13", "3027 0a0102 020500ffffffff 020180 0d020102 0401aa 0400 16024142 a303020107 "
             "3006020101 16015a"},
      {"13", "3032 0a0102 020500ffffffff 020180 0d020102 0401aa 0400 16024142 "
             "a10906012a020101020105 a303020107 3006020101 16015a"},
  };
  for (const auto &c : cases) {
    std::string h = c[1];
    h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
    SCOPED_TRACE(h);
    round_trip(std::atoi(c[0]), hex(h));
  }
}

TEST_F(Engine, DefaultsAreLeftOutUnderDerAndFilledInWhenAbsent) {
  // version [0] 0 and flag FALSE present in the input: decoded with their
  // bits set, left out when written.
  void *v = nullptr;
  ASSERT_EQ(decode(1, hex("3011a0030201000101000601 2a020101020105"), &v), 0) << message();
  Rec *r = static_cast<Rec *>(v);
  EXPECT_EQ(r->bit_mask & (Rec_version_present | Rec_flag_present),
            Rec_version_present | Rec_flag_present);
  Bytes out;
  ASSERT_EQ(encode(1, v, &out), 0);
  EXPECT_EQ(morv_test::to_hex(out), "300906012a020101020105");
  // Absent: default values with the bits clear.
  void *w = nullptr;
  ASSERT_EQ(decode(1, hex("300906012a020101020105"), &w), 0);
  const Rec *a = static_cast<const Rec *>(w);
  EXPECT_EQ(a->bit_mask, 0);
  EXPECT_EQ(a->version, 0);
  EXPECT_EQ(a->flag, 0);
  // A TRUE flag (any non-zero octet stored) is never dropped as the default.
  r->flag = 2;
  ASSERT_EQ(encode(1, v, &out), 0);
  EXPECT_EQ(morv_test::to_hex(out), "300c0101ff06012a020101020105");
  // Under BER a present DEFAULT value is written.
  r->flag = 0;
  ASSERT_EQ(asn1SetEncodingRules(&m_world, ASN1_RULES_BER), 0);
  ASSERT_EQ(encode(1, v, &out), 0);
  EXPECT_EQ(morv_test::to_hex(out), "3011a00302010001010006012a020101020105");
  asn1FreePDU(&m_world, 1, v);
  asn1FreePDU(&m_world, 1, w);
}

TEST_F(Engine, SixteenBitPresenceMask) {
  static_assert(sizeof(((Wide *)nullptr)->bit_mask) == 2);
  EXPECT_EQ(Wide_f0_present, 0x8000);
  EXPECT_EQ(Wide_f8_present, 0x0080);
  void *v = nullptr;
  ASSERT_EQ(decode(14, hex("30068001ff8801ff"), &v), 0) << message();
  const Wide *w = static_cast<const Wide *>(v);
  EXPECT_EQ(w->bit_mask, 0x8080);
  EXPECT_EQ(w->f0, 1);
  EXPECT_EQ(w->f8, 1);
  asn1FreePDU(&m_world, 14, v);
  round_trip(14, hex("30068001ff8801ff"));
  round_trip(14, hex("3000"));
}

TEST_F(Engine, StructuredDefaultsAndExportedValues) {
  void *v = nullptr;
  ASSERT_EQ(decode(10, hex("3000"), &v), 0) << message();
  Params *p = static_cast<Params *>(v);
  EXPECT_EQ(p->bit_mask, 0);
  EXPECT_EQ(p->salt, 20);
  EXPECT_EQ(morv_test::to_hex(Bytes(p->hash.algorithm.value,
                                    p->hash.algorithm.value + p->hash.algorithm.length)),
            "2b0e03021a");
  EXPECT_EQ(p->hash.parameters.length, 2u);
  // Present with the default values: left out under DER.
  p->bit_mask = Params_hash_present | Params_salt_present;
  Bytes out;
  ASSERT_EQ(encode(10, v, &out), 0) << message();
  EXPECT_EQ(morv_test::to_hex(out), "3000");
  p->salt = 16;
  ASSERT_EQ(encode(10, v, &out), 0);
  EXPECT_EQ(morv_test::to_hex(out), "3005a103020110");
  p->salt = 20;
  p->hash.bit_mask = 0;  // no parameters: differs from the default
  ASSERT_EQ(encode(10, v, &out), 0);
  EXPECT_EQ(morv_test::to_hex(out), "300ba009300706052b0e03021a");
  // Never freed as parts of the value: the default's bit was clear.
  p->bit_mask = 0;
  EXPECT_EQ(asn1FreePDU(&m_world, 10, v), 0);
  EXPECT_EQ(miniBound, 64);
  EXPECT_EQ(miniArc.length, 2);
  EXPECT_EQ(miniArc.value[0], 0x55);
}

// Named values hold the contents octets of their dotted text: an OBJECT
// IDENTIFIER joins its first two arcs, a RELATIVE-OID writes every arc alone.
TEST_F(Engine, NamedIdentifiersHoldTheOctetsOfTheirDottedText) {
  const struct {
    const char *name;
    const EncodedOid *oid;
    const char *dotted;
    bool relative;
    const char *octets;  // X.690 8.19 and 8.20
  } cases[] = {
      {"miniArc", &miniArc, "2.5.4", false, "5504"},
      {"miniRelArc", &miniRelArc, "8571.3.2", true, "c27b0302"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes held(c.oid->value, c.oid->value + c.oid->length);
    EXPECT_EQ(morv_test::to_hex(held), c.octets);
    EncodedBuffer enc{0, nullptr};
    ASSERT_EQ(c.relative ? asn1DotValToEncodedRelOid(&m_world, c.dotted, &enc)
                         : asn1DotValToEncodedOid(&m_world, c.dotted, &enc),
              0);
    EXPECT_EQ(morv_test::to_hex(Bytes(enc.value, enc.value + enc.length)), morv_test::to_hex(held));
    asn1FreeBuf(&m_world, enc.value);
  }
}

TEST_F(Engine, BerInputsDecodeToTheDerValue) {
  const char *const cases[][2] = {
      // Indefinite SEQUENCE and EXPLICIT [0].
      {"3080a080020102000006012a0201010201050000", "300e a003020102 06012a020101020105"},
      // Segmented OCTET STRING under [1] IMPLICIT, indefinite.
      {"3080 06012a 820101 020101 a18004010104020203 0000 020105 0000",
       "3011 06012a 820101 020101 8103010203 020105"},
      // Segmented IA5String in a CHOICE, definite.
      {"300e06012a0201013606040161040162", "300a06012a02010116026162"},
      // A time type under its constructed identifier.
      {"301806012a020101 370d3235303130323033303430355a 020105",
       "301806012a020101 170d3235303130323033303430355a 020105"},
      // Long-form lengths.
      {"30810906012a020101020105", "300906012a020101020105"},
      // Indefinite SET OF, elements out of order.
      {"3180040102040101 0000", "3106040101040102"},
  };
  for (const auto &c : cases) {
    std::string in = c[0], want = c[1];
    in.erase(std::remove(in.begin(), in.end(), ' '), in.end());
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    SCOPED_TRACE(in);
    const int pdu = in.rfind("31", 0) == 0 ? 5 : 1;
    void *v = nullptr;
    ASSERT_EQ(decode(pdu, hex(in), &v), 0) << message();
    Bytes out;
    ASSERT_EQ(encode(pdu, v, &out), 0) << message();
    EXPECT_EQ(morv_test::to_hex(out), want);
    asn1FreePDU(&m_world, pdu, v);
  }
}

TEST_F(Engine, DecodingErrorsCarryTheirMessages) {
  struct Case {
    int pdu;
    const char *input;
    int code;
    const char *message;
  };
  const Case cases[] = {
      {7, "300a04030102030201010500", 5,
       "D0031S: Inconsistent lengths; check PDU #7 'Fixed'.\n"},
      {1, "30090401 2a020101020105", 5,
       "D0033E: Tag mismatch or tag not expected: [UNIVERSAL 4] (expected tag [UNIVERSAL 6]); "
       "check field 'id' (type: OBJECT IDENTIFIER) of PDU #1 'Rec'.\n"},
      {1, "308006012a0201010201050001", 5,
       "D0028E: Non-standard EOC octets; check PDU #1 'Rec'.\n"},
      {7, "3080040301020302010105000000", 5,
       "D0050S: Expected EOC octets; check PDU #7 'Fixed'.\n"},
      {1, "3080a0800201020001 06012a0201010201050000", 5,
       "D0028E: Non-standard EOC octets; check field 'version' (type: INTEGER) of PDU #1 'Rec'.\n"},
      // An EXPLICIT wrapper's length must be its inner value's: the item
      // after it is where a reader stepping over the wrapper finds it.
      {1, "300e a001020102 06012a020101020105", 4,
       "D0081S: End of input reached before message was fully decoded; check field 'version' "
       "(type: INTEGER) of PDU #1 'Rec'.\n"},
      {1, "300e a006020102 06012a 020101020105", 5,
       "D0031S: Inconsistent lengths; check field 'version' (type: INTEGER) of PDU #1 'Rec'.\n"},
      // A wrapper claiming more than the input holds (the inner value would
      // fit only by reading past the end).
      {1, "300e a004020102", 4,
       "D0081S: End of input reached before message was fully decoded; check field 'version' "
       "(type: INTEGER) of PDU #1 'Rec'.\n"},
      // An element running past the SEQUENCE, SET or list around it ('|'
      // marks that value's end) is refused where it starts, as inconsistent
      // lengths, before anything behind the end is read: read on, each of
      // these would fail otherwise (an INTEGER too long, constructed strings
      // nested too deep, the end of input). An element running past the
      // input as well is refused as the end of input, as it always was.
      {7, "3002 0408 | 0102030405060708 0209010203040506070809", 5,
       "D0031S: Inconsistent lengths; check field 'salt' (type: OCTET STRING) of PDU #7 'Fixed'.\n"},
      {3, "3103 8005 | 0102030405", 5,
       "D0031S: Inconsistent lengths; check field 'a' (type: INTEGER) of PDU #3 'Bag'.\n"},
      {4, "3005 020101 0205 | 0102030405", 5,
       "D0031S: Inconsistent lengths; check element #2 (type: INTEGER) of PDU #4 'Ints'.\n"},
      {5, "3105 040101 2480 | 2480248024802480248024802480248024802480 0401aa", 5,
       "D0031S: Inconsistent lengths; check element #2 (type: OCTET STRING) of PDU #5 'Octs'.\n"},
      {11, "3005 a580 020101 | 0205 0102030405 0000", 5,
       "D0031S: Inconsistent lengths; check element #1 (type: INTEGER) of field 'list' (type: Ints) of "
       "element #1 (type: Alt) of PDU #11 'Choices'.\n"},
      {4, "3005 020101 0209 | 01", 4,
       "D0081S: End of input reached before message was fully decoded; check element #2 (type: "
       "INTEGER) of PDU #4 'Ints'.\n"},
      {8, "130141", 5, "D0047E: Tag not recognized: [UNIVERSAL 19]; check PDU #8 'Word'.\n"},
      {8, "860101", 5,
       "D0037E: Value misencoded or length wrong for value; check field 'none' (type: NULL) of "
       "PDU #8 'Word'.\n"},
      {3, "3106800101800102", 5, "D0048E: Field repeated; check field 'a' (type: INTEGER) of "
                                 "PDU #3 'Bag'.\n"},
      {3, "31038101ff", 5, "D0049E: Field omitted; check field 'a' (type: INTEGER) of PDU #3 "
                           "'Bag'.\n"},
      {3, "3103830101", 5, "D0047E: Tag not recognized: [3]; check PDU #3 'Bag'.\n"},
      {4, "3006020101040101", 5,
       "D0033E: Tag mismatch or tag not expected: [UNIVERSAL 4] (expected tag [UNIVERSAL 2]); "
       "check element #2 (type: INTEGER) of PDU #4 'Ints'.\n"},
      {7, "300e04090102030405060708090201 01", 17, nullptr},
      {9, "3000", 25, nullptr},
      // Bounds checked whatever the flags (0xA00 here).
      {15, "3005040301020 3", 17,
       "D0063S: Size constraint violated, length of value = 3; check field 'o' (type: OCTET "
       "STRING) of PDU #15 'Bounded'.\n"},
      {16, "3006020101020102", 17,
       "D0077S: Size constraint violated, number of SET OF/SEQUENCE OF components = 2; check "
       "element #2 (type: INTEGER) of PDU #16 'Few'.\n"},
  };
  for (const Case &c : cases) {
    std::string in = c.input;
    in.erase(std::remove_if(in.begin(), in.end(), [](char ch) { return ch == ' ' || ch == '|'; }), in.end());
    SCOPED_TRACE(in);
    void *v = nullptr;
    const int rc = decode(c.pdu, hex(in), &v);
    EXPECT_EQ(rc, c.code) << message();
    EXPECT_EQ(v, nullptr);
    if (c.message != nullptr) {
      EXPECT_EQ(message(), c.message);
    }
  }
}

// OBJECT IDENTIFIER and RELATIVE-OID contents under DER, BER and relaxed
// BER, on the fast path (well-formed contents) and the reader (the rest):
// a sub-identifier beginning with 0x80 or a last one left unfinished is
// refused (X.690 8.19.2 and 8.20.2 hold for BER, CER and DER alike), every
// well-formed one round-trips unchanged.  openssl asn1parse judges each
// contents as an OBJECT IDENTIFIER; a RELATIVE-OID follows the same
// sub-identifier rules.
TEST_F(Engine, IdentifierContentsFollowTheSubIdentifierRules) {
  const char *const kNeedless = "D0042E: Sub-identifier of an object identifier needlessly long";
  const char *const kMisencoded = "D0037E: Value misencoded or length wrong for value";
  const struct {
    const char *contents;
    const char *fault;  // nullptr: well formed
  } cases[] = {
      {"00", nullptr},                          // 0.0
      {"8837", nullptr},                        // 2.999
      {"2a864886f70d", nullptr},                // 1.2.840.113549
      {"2a81ffffffffffffffff7f", nullptr},      // 1.2.(2^64 - 1)
      {"2a82808080808080808000", nullptr},      // 1.2.2^64: held as octets
      {"8280808080808080804f", nullptr},        // 2.(2^64 - 1): 65-bit first
      {"2a7f8100", nullptr},                    // 1.2.127.128
      {"2a8003", kNeedless},                    // not 1.2.3
      {"80802a", kNeedless},                    // first sub-identifier padded
      {"2a0380808001", kNeedless},
      {"2a03808001", kNeedless},
      {"2a83", kMisencoded},                    // last one unfinished
      {"2a80", kNeedless},                      // padded and unfinished
      {"2a8648ff", kMisencoded},
      {"", kMisencoded},                        // empty
  };
  // Each holder around the identifier's TLV.
  const struct {
    int pdu;
    const char *prefix, *suffix;
    unsigned char tag;
    const char *field;
  } holders[] = {
      {1, "", "020101020105", 0x06, "'id' (type: OBJECT IDENTIFIER) of PDU #1 'Rec'"},
      {13, "0a0102020500ffffffff020180", "0401aa 0400 16024142 a303020107 3006020101 16015a", 0x0d,
       "'rel' (type: RELATIVE-OID) of PDU #13 'More'"},
  };
  const struct {
    int rules;
    uint32_t flags;
  } settings[] = {{ASN1_RULES_DER, 0xA00},
                  {ASN1_RULES_BER, 0xA00},
                  {ASN1_RULES_BER, 0xA00 | ASN1_FLAG_RELAXED_BER}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("contents ") + c.contents);
    const std::string contents = c.contents;
    const Bytes octets = hex(contents);
    char header[40];
    std::snprintf(header, sizeof header, "06%02zx", octets.size());
    const std::string judged =
        morv_test::openssl({"asn1parse", "-inform", "DER"},
                           std::string(reinterpret_cast<const char *>(hex(header + contents).data()),
                                       octets.size() + 2));
    EXPECT_EQ(judged.find("BAD OBJECT") == std::string::npos, c.fault == nullptr) << judged;
    for (const auto &h : holders) {
      std::snprintf(header, sizeof header, "%02x%02zx", h.tag, octets.size());
      std::string body = std::string(h.prefix) + header + contents + h.suffix;
      body.erase(std::remove(body.begin(), body.end(), ' '), body.end());
      std::snprintf(header, sizeof header, "30%02zx", body.size() / 2);
      const Bytes der = hex(header + body);
      for (const auto &s : settings) {
        // Relaxed BER takes an empty identifier by design.
        if (contents.empty() && (s.flags & ASN1_FLAG_RELAXED_BER)) continue;
        SCOPED_TRACE(h.pdu * 100 + s.rules * 10 + ((s.flags & ASN1_FLAG_RELAXED_BER) ? 1 : 0));
        ASSERT_EQ(asn1SetEncodingRules(&m_world, s.rules), 0);
        ASSERT_EQ(asn1SetDecodingFlags(&m_world, s.flags), 0);
        void *v = nullptr;
        const int rc = decode(h.pdu, der, &v);
        if (c.fault != nullptr) {
          EXPECT_EQ(rc, 5);
          EXPECT_EQ(v, nullptr);
          EXPECT_EQ(message(), std::string(c.fault) + "; check field " + h.field + ".\n");
          continue;
        }
        ASSERT_EQ(rc, 0) << message();
        const EncodedOid *held = h.pdu == 1 ? &static_cast<Rec *>(v)->id
                                            : &static_cast<More *>(v)->rel;
        EXPECT_EQ(morv_test::to_hex(Bytes(held->value, held->value + held->length)), contents);
        asn1FreePDU(&m_world, h.pdu, v);
        if (s.rules == ASN1_RULES_DER) round_trip(h.pdu, der);
      }
    }
  }
}

TEST_F(Engine, ListBoundsFollowTheSizeFlag) {
  const Bytes three = hex("3009020101020102020103");
  void *v = nullptr;
  // Toolkit flags (0xA00): no count check on decoding.
  ASSERT_EQ(decode(4, three, &v), 0) << message();
  // Encoding checks the bound whatever the flags.
  Bytes out;
  EXPECT_EQ(encode(4, v, &out), 16);
  EXPECT_EQ(message(),
            "E0016S: Size constraint exceeded, length of value = 3; check element #3 (type: "
            "INTEGER) of PDU #4 'Ints'.\n");
  asn1FreePDU(&m_world, 4, v);
  ASSERT_EQ(asn1SetDecodingFlags(&m_world, 0x200), 0);
  EXPECT_EQ(decode(4, three, &v), 17);
  EXPECT_EQ(message(),
            "D0077S: Size constraint violated, number of SET OF/SEQUENCE OF components = 3; "
            "check element #3 (type: INTEGER) of PDU #4 'Ints'.\n");
}

TEST_F(Engine, NestingLimitIsSixtyFour) {
  auto nested = [](int levels) {
    Bytes inner = hex("3000");
    for (int i = 1; i < levels; i++) {
      Bytes outer = {0x30};
      if (inner.size() < 128) {
        outer.push_back(static_cast<unsigned char>(inner.size()));
      } else {
        outer.push_back(0x81);
        outer.push_back(static_cast<unsigned char>(inner.size()));
      }
      outer.insert(outer.end(), inner.begin(), inner.end());
      inner = outer;
    }
    return inner;
  };
  void *v = nullptr;
  const Bytes ok = nested(64);
  ASSERT_EQ(decode(2, ok, &v), 0) << message();
  Bytes out;
  ASSERT_EQ(encode(2, v, &out), 0);
  EXPECT_EQ(out, ok);
  asn1FreePDU(&m_world, 2, v);
  EXPECT_EQ(decode(2, nested(65), &v), 109);
  EXPECT_EQ(message().substr(0, 12), "D0185E: The ");
}

TEST_F(Engine, EncodingErrors) {
  Word word{};
  Bytes out;
  EXPECT_EQ(encode(8, &word, &out), 9);
  EXPECT_EQ(message(), "E0009S: Out-of-range CHOICE selector: 0; check PDU #8 'Word'.\n");
  word.choice = 6;
  EXPECT_EQ(encode(8, &word, &out), 9);
  // A pointer-held record that must be there.
  Holder h{};
  unsigned char oid = 0x2A;
  unsigned char any[] = {0x05, 0x00};
  h.kind = EncodedOid{1, &oid};
  h.value.length = 2;
  h.value.encoding = any;
  h.bit_mask = Holder_ref_present;
  EXPECT_EQ(encode(6, &h, &out), 11);
  EXPECT_EQ(message(),
            "E0011S: Unexpected NULL pointer in input; check field 'ref' (type: Rec) of PDU #6 "
            "'Holder'.\n");
  h.bit_mask = 0;
  ASSERT_EQ(encode(6, &h, &out), 0);
  EXPECT_EQ(morv_test::to_hex(out), "300706012aa0020500");
  h.value.length = 0;
  EXPECT_EQ(encode(6, &h, &out), 5);
  // SET OF in DER order whatever the list order; one element as it is.
  Octs_node second{nullptr, {1, nullptr}};
  Octs_node first{&second, {1, nullptr}};
  unsigned char two = 2, one = 1;
  first.value.value = &two;
  second.value.value = &one;
  Octs list = &first;
  ASSERT_EQ(encode(5, &list, &out), 0);
  EXPECT_EQ(morv_test::to_hex(out), "3106040101040102");
  first.next = nullptr;
  ASSERT_EQ(encode(5, &list, &out), 0);
  EXPECT_EQ(morv_test::to_hex(out), "3103040102");
  // A number the schema leaves out answers through the message path.
  EXPECT_EQ(encode(9, &list, &out), 25);
  EXPECT_EQ(asn1FreePDU(&m_world, 9, &list), 25);
  void *copy = nullptr;
  EXPECT_EQ(asn1CpyValue(&m_world, 9, &list, &copy), 25);
  EXPECT_EQ(copy, nullptr);
}

// Every member of the test schema (one of each shape: by pointer, key
// material, EXPLICIT, untagged CHOICE and ANY, placeholders) carries the
// decoder's route its descriptor calls for.
TEST_F(Engine, GeneratedRoutesAgreeWithTheDescriptors) {
  const auto seen = route_check::check(asn1::types::kPduTypes, asn1::types::kPduCount);
  EXPECT_TRUE(seen.count(asn1::engine::Route::kGeneral));
  EXPECT_TRUE(seen.count(asn1::engine::Route::kLeaf));
}

// The test schema's tables hold the PDUs it declares up to its highest
// number and the empty last slot, nothing more; the dispatchers find them
// through the world, in which the schema's initialiser installed them (and a
// copy of the world keeps them).
TEST_F(Engine, TablesHoldOnlyTheDeclaredPdusAndComeThroughTheWorld) {
  std::ifstream schema(std::string(MORV_TEST_DATA_DIR) + "/asn1/types/mini.schema");
  ASSERT_TRUE(schema.good());
  const std::regex pdu_attribute(R"(^type\s+\S+\s.*\bpdu=(\d+))");
  std::set<int> declared;
  for (std::string line; std::getline(schema, line);) {
    std::smatch m;
    if (std::regex_search(line, m, pdu_attribute)) declared.insert(std::stoi(m[1]));
  }
  ASSERT_FALSE(declared.empty());
  EXPECT_EQ(asn1::types::kPduCount, *declared.rbegin());
  for (int n = 1; n <= asn1::types::kPduCount; n++) {
    SCOPED_TRACE(n);
    if (declared.count(n)) {
      ASSERT_NE(asn1::types::kPduTypes[n - 1], nullptr);
      EXPECT_EQ(asn1::types::kPduTypes[n - 1]->pdu, n);
    } else {
      EXPECT_EQ(asn1::types::kPduTypes[n - 1], nullptr);
      EXPECT_EQ(_Decoders[n - 1], nullptr);
    }
  }
  EXPECT_EQ(_Decoders[asn1::types::kPduCount], nullptr);
  EXPECT_EQ(_Encoders[asn1::types::kPduCount], nullptr);
  EXPECT_EQ(_FreePDU[asn1::types::kPduCount], nullptr);
  const Asn1PduTables *tables = m_world.extension->pduTables;
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ(tables->count, asn1::types::kPduCount);
  EXPECT_EQ(tables->decoders, _Decoders);
  EXPECT_EQ(tables->encoders, _Encoders);
  EXPECT_EQ(tables->frees, _FreePDU);

  // One past this schema's last PDU is out of range for every entry.
  const int past = asn1::types::kPduCount + 1;
  Ints_node n{nullptr, 5};
  Ints list = &n;
  Bytes out;
  EXPECT_EQ(encode(past, &list, &out), 3);
  EXPECT_EQ(message(), "E0003S: PDU number not in range: " + std::to_string(past) + ".\n");
  void *value = nullptr;
  EXPECT_EQ(decode(past, hex("3003020105"), &value), 3);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(asn1FreePDU(&m_world, past, &list), 3);
  void *copy = nullptr;
  EXPECT_EQ(asn1CpyValue(&m_world, past, &list, &copy), 3);
  EXPECT_EQ(copy, nullptr);

  Asn1World dup{};
  ASSERT_EQ(asn1DupWorld(&m_world, &dup), 0);
  EXPECT_EQ(dup.extension->pduTables, tables);
  ASSERT_EQ(asn1SetEncodingRules(&dup, ASN1_RULES_DER), 0);
  EncodedBuffer b{0, nullptr};
  ASSERT_EQ(asn1Encode(&dup, 4, &list, &b), 0) << asn1GetErrMsg(&dup);
  EXPECT_EQ(morv_test::to_hex(Bytes(b.value, b.value + b.length)), "3003020105");
  asn1FreeBuf(&dup, b.value);
  asn1term(&dup);
}

// A control table whose initialiser installs no PDU tables: every number is
// out of range (no table of another schema is reached).
int init_without_tables(Asn1World *world) {
  asn1LinkBer(world);
  world->worldFlags |= ASN1_WORLD_DER_SUPPORT;
  return asn1SetEncodingRules(world, ASN1_RULES_DER);
}

TEST_F(Engine, WorldWithoutTablesHasNoPduInRange) {
  ControlTable table = *pkix1;
  table.init = &init_without_tables;
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, &table), 0);
  EXPECT_EQ(w.extension->pduTables, nullptr);
  Ints_node n{nullptr, 5};
  Ints list = &n;
  EncodedBuffer b{0, nullptr};
  EXPECT_EQ(asn1Encode(&w, 4, &list, &b), 3);
  EXPECT_EQ(std::string(asn1GetErrMsg(&w)), "E0003S: PDU number not in range: 4.\n");
  const unsigned char in[] = {0x30, 0x03, 0x02, 0x01, 0x05};
  EncodedBuffer e{sizeof in, const_cast<unsigned char *>(in)};
  void *value = nullptr;
  int pdu = 4;
  EXPECT_EQ(asn1Decode(&w, &pdu, &e, &value), 3);
  EXPECT_EQ(_fmInformationFramework(&w, 4, &list), 3);
  asn1term(&w);
}

TEST_F(Engine, CallerAreaWithAndWithoutFrontFlag) {
  Ints_node n{nullptr, 5};
  Ints list = &n;
  unsigned char area[16];
  EncodedBuffer b{sizeof area, area};
  ASSERT_EQ(asn1Encode(&m_world, 4, &list, &b), 0) << message();
  EXPECT_EQ(b.length, 5);
  EXPECT_EQ(b.value, area + sizeof area - 5);
  EXPECT_EQ(morv_test::to_hex(Bytes(b.value, b.value + 5)), "3003020105");
  ASSERT_EQ(asn1SetEncodingFlags(&m_world, 0xA80), 0);
  b = EncodedBuffer{sizeof area, area};
  ASSERT_EQ(asn1Encode(&m_world, 4, &list, &b), 0) << message();
  EXPECT_EQ(b.value, area);
  EXPECT_EQ(morv_test::to_hex(Bytes(area, area + 5)), "3003020105");
}

TEST_F(Engine, FreeWipesKeyMaterial) {
  void *v = nullptr;
  ASSERT_EQ(decode(1, hex(kFullRec), &v), 0) << message();
  const Rec *r = static_cast<const Rec *>(v);
  g_counter.watch = r->data.value;
  g_counter.watch_size = r->data.length;
  ASSERT_EQ(asn1FreePDU(&m_world, 1, v), 0);
  EXPECT_TRUE(g_counter.watch_seen);
  EXPECT_TRUE(g_counter.watch_wiped);
  g_counter.watch = nullptr;
}

TEST_F(Engine, EveryFailingAllocationLeavesNothingBehind) {
  const Bytes der = hex(kFullRec);
  for (long n = 1;; n++) {
    g_counter.calls = 0;
    g_counter.fail_at = n;
    void *v = nullptr;
    const int rc = decode(1, der, &v);
    g_counter.fail_at = -1;
    if (rc == 0) {
      void *copy = nullptr;
      g_counter.calls = 0;
      g_counter.fail_at = n;
      const int crc = asn1CpyValue(&m_world, 1, v, &copy);
      g_counter.fail_at = -1;
      if (crc == 0) asn1FreePDU(&m_world, 1, copy);
      asn1FreePDU(&m_world, 1, v);
      EXPECT_EQ(g_counter.live.size(), m_baseline) << "copy failing at allocation " << n;
      if (crc == 0) break;
      EXPECT_EQ(crc, 8);
    } else {
      EXPECT_EQ(rc, 8) << message();
      EXPECT_EQ(v, nullptr);
      EXPECT_EQ(g_counter.live.size(), m_baseline) << "decode failing at allocation " << n;
    }
    ASSERT_LT(n, 200);
  }
}

}  // namespace
