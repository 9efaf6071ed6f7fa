// OBJECT IDENTIFIER conversions: known answers, first-arc rules, every
// error code, and random arcs against openssl and Python.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/memory.h"
#include "asn1/oid.h"
#include "asn1/runtime.h"
#include "hex.h"
#include "process.h"
#include "temp_dir.h"
#include "test_world.h"

namespace {

using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::to_hex;

class Oid : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(asn1init(&w, pkix1), 0); }
  void TearDown() override { asn1term(&w); }

  // Encoded to text in the allocating mode; returns {code, text}.
  std::pair<int, std::string> to_text(const Bytes& octets, int mode, int64_t* length = nullptr) {
    EncodedOid oid{static_cast<uint16_t>(octets.size()), const_cast<unsigned char*>(octets.data())};
    EncodedBuffer text{0, nullptr};
    const int rc = EncodedToVal(&w, &oid, &text, mode);
    std::string s = text.value ? std::string(reinterpret_cast<char*>(text.value)) : std::string();
    if (length) *length = text.length;
    if (text.value) asn1Free(&w, text.value);
    return {rc, s};
  }

  // Text to encoded in the allocating mode; returns {code, hex}.
  std::pair<int, std::string> to_octets(const std::string& s, int mode) {
    EncodedBuffer out{0, nullptr};
    const int rc = ValToEncoded(&w, s.c_str(), &out, mode);
    std::string hex;
    if (out.value) {
      hex = to_hex(out.value, static_cast<size_t>(out.length));
      EXPECT_EQ(out.value[out.length], 0) << "a new block ends with a 0 octet";
      asn1Free(&w, out.value);
    } else {
      EXPECT_EQ(out.length, 0);
    }
    return {rc, hex};
  }

  Asn1World w{};
};

TEST_F(Oid, KnownAnswers) {
  int64_t length = 0;
  EXPECT_EQ(to_text(from_hex("2A864886F70D"), ASN1_OID_DOTTED, &length),
            std::make_pair(0, std::string("1.2.840.113549")));
  EXPECT_EQ(length, 15);
  EXPECT_EQ(to_octets("1.2.840.113549", ASN1_OID_DOTTED), std::make_pair(0, std::string("2a864886f70d")));
  EXPECT_EQ(to_text(from_hex("2A8648"), ASN1_OID_VALUE_NOTATION, &length),
            std::make_pair(0, std::string("{ 1 2 840 }")));
  EXPECT_EQ(length, 12);
  EXPECT_EQ(to_octets("{ 1 2 840 }", ASN1_OID_VALUE_NOTATION), std::make_pair(0, std::string("2a8648")));
  EXPECT_EQ(to_text(from_hex("0506"), ASN1_RELOID_DOTTED), std::make_pair(0, std::string("5.6")));
  EXPECT_EQ(to_text(from_hex("0506"), ASN1_RELOID_VALUE_NOTATION), std::make_pair(0, std::string("{ 5 6 }")));
  EXPECT_EQ(to_octets("5.6", ASN1_RELOID_DOTTED), std::make_pair(0, std::string("0506")));
  EXPECT_EQ(to_octets("{ 5 6 }", ASN1_RELOID_VALUE_NOTATION), std::make_pair(0, std::string("0506")));
  // Sub-identifiers of up to 64 bits.
  EXPECT_EQ(to_text(from_hex("2A81FFFFFFFFFFFFFFFF7F"), ASN1_OID_DOTTED),
            std::make_pair(0, std::string("1.2.18446744073709551615")));
  EXPECT_EQ(to_octets("1.2.18446744073709551615", ASN1_OID_DOTTED),
            std::make_pair(0, std::string("2a81ffffffffffffffff7f")));
  EXPECT_EQ(to_text(from_hex("2A82808080808080808000"), ASN1_OID_DOTTED).first, 33);
  EXPECT_EQ(to_octets("1.2.18446744073709551616", ASN1_OID_DOTTED).first, 33);
  // The public front ends.
  EncodedOid oid{3, const_cast<unsigned char*>(from_hex("2A8648").data())};
  Bytes keep = from_hex("2A8648");
  oid.value = keep.data();
  EncodedBuffer text{0, nullptr};
  EXPECT_EQ(asn1EncodedOidToDotVal(&w, &oid, &text), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(text.value), "1.2.840");
  asn1Free(&w, text.value);
  text = {0, nullptr};
  EXPECT_EQ(asn1EncodedOidToAsnVal(&w, &oid, &text), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(text.value), "{ 1 2 840 }");
  asn1Free(&w, text.value);
  text = {0, nullptr};
  EXPECT_EQ(asn1EncodedRelOidToDotVal(&w, &oid, &text), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(text.value), "42.840");
  asn1Free(&w, text.value);
  text = {0, nullptr};
  EXPECT_EQ(asn1EncodedRelOidToAsnVal(&w, &oid, &text), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(text.value), "{ 42 840 }");
  asn1Free(&w, text.value);
  EncodedBuffer enc{0, nullptr};
  EXPECT_EQ(asn1DotValToEncodedOid(&w, "2.5.4.3", &enc), 0);
  EXPECT_EQ(to_hex(enc.value, 3), "550403");
  asn1Free(&w, enc.value);
  enc = {0, nullptr};
  EXPECT_EQ(asn1AsnValToEncodedOid(&w, "{ 2 5 4 3 }", &enc), 0);
  EXPECT_EQ(enc.length, 3);
  asn1Free(&w, enc.value);
  enc = {0, nullptr};
  EXPECT_EQ(asn1DotValToEncodedRelOid(&w, "840.113549", &enc), 0);
  EXPECT_EQ(to_hex(enc.value, static_cast<size_t>(enc.length)), "864886f70d");
  asn1Free(&w, enc.value);
  enc = {0, nullptr};
  EXPECT_EQ(asn1AsnValToEncodedRelOid(&w, "{ 840 }", &enc), 0);
  EXPECT_EQ(enc.length, 2);
  asn1Free(&w, enc.value);
}

TEST_F(Oid, FirstArcRules) {
  struct Case {
    const char* text;
    int rc;
    const char* hex;
  } cases[] = {
      {"0.39", 0, "27"},        {"0.40", 33, ""},       {"1.39", 0, "4f"},     {"1.40", 33, ""},
      {"2.40", 0, "78"},        {"2.999.3", 0, "883703"}, {"3.1", 33, ""},     {"10.1", 33, ""},
      {"00.5", 0, "05"},        {"0.0.5", 0, "0005"},   {"0.0.26", 0, "001a"}, {"0.0.27", 33, ""},
      {"0.0.0", 33, ""},        {"0.0", 33, ""},        {"0.0.100", 33, ""},   {"1", 10, ""},
      {"1.2.a", 10, ""},        {"", 10, ""},           {"1.2a", 10, ""},      {"x.1", 10, ""},
      {"2.18446744073709551615", 0, "8280808080808080804f"},
      {"2.18446744073709551616", 33, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_octets(c.text, ASN1_OID_DOTTED), std::make_pair(c.rc, std::string(c.hex)));
  }
  // The combined first sub-identifier may need more than 64 bits.
  EXPECT_EQ(to_text(from_hex("8280808080808080804F"), ASN1_OID_DOTTED),
            std::make_pair(0, std::string("2.18446744073709551615")));
  EXPECT_EQ(to_text(from_hex("8380808080808080804F"), ASN1_OID_DOTTED).first, 33);
}

TEST_F(Oid, ErrorCodes) {
  EncodedOid empty{0, nullptr};
  EncodedBuffer text{0, nullptr};
  EXPECT_EQ(EncodedToVal(&w, &empty, &text, 0), 5);
  EXPECT_EQ(text.value, nullptr);
  EXPECT_EQ(to_text(from_hex("2A86"), 0).first, 5);  // last octet continues
  EXPECT_EQ(to_text(from_hex("2A86"), 2).first, 5);
  EXPECT_EQ(to_text(from_hex("05"), ASN1_RELOID_DOTTED), std::make_pair(0, std::string("5")));
  EncodedOid oid{1, const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>("\x2a"))};
  EXPECT_EQ(asn1EncodedOidToDotVal(nullptr, &oid, &text), 6);
  EXPECT_EQ(asn1EncodedOidToDotVal(&w, nullptr, &text), 6);
  EXPECT_EQ(asn1EncodedOidToDotVal(&w, &oid, nullptr), 6);
  EXPECT_EQ(asn1DotValToEncodedOid(nullptr, "1.2", &text), 6);
  EXPECT_EQ(asn1DotValToEncodedOid(&w, nullptr, &text), 6);
  EXPECT_EQ(asn1DotValToEncodedOid(&w, "1.2", nullptr), 6);

  // A caller's area too small: the cut text with its terminator.
  Bytes rsa = from_hex("2A864886F70D");
  EncodedOid rsa_oid{6, rsa.data()};
  char area[8];
  memset(area, 'x', sizeof area);
  EncodedBuffer small{8, reinterpret_cast<unsigned char*>(area)};
  EXPECT_EQ(asn1EncodedOidToDotVal(&w, &rsa_oid, &small), 1);
  EXPECT_STREQ(area, "1.2.840");
  EXPECT_EQ(small.length, 8);
  char room[32];
  EncodedBuffer fits{32, reinterpret_cast<unsigned char*>(room)};
  EXPECT_EQ(asn1EncodedOidToDotVal(&w, &rsa_oid, &fits), 0);
  EXPECT_EQ(fits.length, 15);
  EXPECT_STREQ(room, "1.2.840.113549");
  unsigned char octets[4];
  EncodedBuffer few{4, octets};
  EXPECT_EQ(asn1DotValToEncodedOid(&w, "1.2.840.113549", &few), 1);
  EncodedBuffer enough{6, octets};
  unsigned char six[6];
  enough.value = six;
  EXPECT_EQ(asn1DotValToEncodedOid(&w, "1.2.840.113549", &enough), 0);
  EXPECT_EQ(enough.length, 6);

  // Out of memory in the allocating mode: {0, null} and 8.
  core_test::CountingHooks hooks;
  Asn1World m{};
  ASSERT_EQ(asn1init(&m, pkix1), 0);
  core_test::CountingAllocator::fail_at = core_test::CountingAllocator::allocations + 1;
  EncodedBuffer out{0, nullptr};
  EXPECT_EQ(asn1EncodedOidToDotVal(&m, &rsa_oid, &out), 8);
  EXPECT_EQ(out.value, nullptr);
  EXPECT_EQ(out.length, 0);
  core_test::CountingAllocator::fail_at = core_test::CountingAllocator::allocations + 1;
  EXPECT_EQ(asn1DotValToEncodedOid(&m, "1.2.3", &out), 8);
  EXPECT_EQ(out.value, nullptr);
  asn1term(&m);
  EXPECT_EQ(core_test::CountingAllocator::live, 0);
}

// Contents octets to text: every sub-identifier must be in the fewest octets
// and the last one finished, or no text comes out (a padded 2A 80 03 is not
// 1.2.3).  openssl asn1parse writes the same contents for each text given
// and calls the others a bad object.
TEST_F(Oid, MalformedSubIdentifiersGiveNoText) {
  const struct {
    const char* hex;
    int rc;  // of the absolute form
    const char* dotted;
  } cases[] = {
      {"00", 0, "0.0"},
      {"8837", 0, "2.999"},
      {"2a864886f70d", 0, "1.2.840.113549"},
      {"2a81ffffffffffffffff7f", 0, "1.2.18446744073709551615"},
      {"2a7f8100", 0, "1.2.127.128"},
      {"2a8003", 5, nullptr},
      {"2a808003", 5, nullptr},
      {"80802a", 5, nullptr},
      {"2a0380808001", 5, nullptr},
      {"2a80", 5, nullptr},
      {"2a83", 5, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    const Bytes octets = from_hex(c.hex);
    std::string der = {'\x06', static_cast<char>(octets.size())};
    der.append(reinterpret_cast<const char*>(octets.data()), octets.size());
    if (c.dotted != nullptr) {
      EXPECT_EQ(morv_test::openssl({"asn1parse", "-genstr", std::string("OID:") + c.dotted, "-noout",
                                    "-out", "/dev/stdout"}),
                der);
    } else {
      const std::string judged = morv_test::openssl({"asn1parse", "-inform", "DER"}, der);
      EXPECT_NE(judged.find("BAD OBJECT"), std::string::npos) << judged;
    }
    EXPECT_EQ(to_text(octets, ASN1_OID_DOTTED), std::make_pair(c.rc, std::string(c.dotted ? c.dotted : "")));
    if (c.dotted == nullptr) {
      EXPECT_EQ(to_text(octets, ASN1_OID_VALUE_NOTATION).first, 5);
      EXPECT_EQ(to_text(octets, ASN1_RELOID_DOTTED).first, 5);
      EXPECT_EQ(to_text(octets, ASN1_RELOID_VALUE_NOTATION).first, 5);
      // Into a caller's area as well.
      char area[64];
      EncodedOid oid{static_cast<uint16_t>(octets.size()), const_cast<unsigned char*>(octets.data())};
      EncodedBuffer text{sizeof area, reinterpret_cast<unsigned char*>(area)};
      EXPECT_EQ(asn1EncodedOidToDotVal(&w, &oid, &text), 5);
    }
  }
}

// Random identifiers with arcs of every size up to 2^64 - 1.
std::vector<std::string> random_oids(int count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    const int first = static_cast<int>(rng() % 3);
    uint64_t second = first < 2 ? rng() % 40 : rng() >> (rng() % 64);
    if (first == 0 && second == 0) second = 1;  // 0.0 takes a third arc 1..26 (tested apart)
    std::ostringstream s;
    s << first << '.' << second;
    const int more = static_cast<int>(rng() % 8);
    for (int k = 0; k < more; ++k) {
      const int bits = static_cast<int>(rng() % 65);
      uint64_t v = bits == 0 ? 0 : bits == 64 ? rng() : rng() >> (64 - bits);
      if (k == 0 && i % 7 == 0) v = ~uint64_t{0};
      s << '.' << v;
    }
    out.push_back(s.str());
  }
  return out;
}

void expect_round_trip(Asn1World* w, const std::string& dotted, const std::string& hex) {
  EncodedBuffer enc{0, nullptr};
  ASSERT_EQ(asn1DotValToEncodedOid(w, dotted.c_str(), &enc), 0) << dotted;
  EXPECT_EQ(to_hex(enc.value, static_cast<size_t>(enc.length)), hex) << dotted;
  asn1Free(w, enc.value);
  Bytes octets = from_hex(hex);
  EncodedOid oid{static_cast<uint16_t>(octets.size()), octets.data()};
  EncodedBuffer text{0, nullptr};
  ASSERT_EQ(asn1EncodedOidToDotVal(w, &oid, &text), 0) << hex;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text.value)), dotted);
  EXPECT_EQ(text.length, static_cast<int64_t>(dotted.size() + 1));
  asn1Free(w, text.value);
}

TEST_F(Oid, RandomArcsAgreeWithOpenssl) {
  const auto oids = random_oids(150, 20261212);
  morv_test::TempDir dir;
  std::string conf = "asn1=SEQUENCE:seq\n[seq]\n";
  for (size_t i = 0; i < oids.size(); ++i) conf += "o" + std::to_string(i) + "=OID:" + oids[i] + "\n";
  morv_test::write_file(dir.file("oids.cnf"), conf);
  morv_test::openssl({"asn1parse", "-genconf", dir.file("oids.cnf"), "-out", dir.file("oids.der"), "-noout"});
  const Bytes der = morv_test::read_file(dir.file("oids.der"));
  // SEQUENCE header, then one 06 TLV per identifier.
  size_t pos = 1;
  size_t len = der[pos++];
  if (len & 0x80) {
    const size_t n = len & 0x7F;
    pos += n;
  }
  for (const auto& dotted : oids) {
    ASSERT_LT(pos + 2, der.size());
    ASSERT_EQ(der[pos], 0x06);
    const size_t l = der[pos + 1];
    ASSERT_LT(l, 0x80u);
    expect_round_trip(&w, dotted, to_hex(der.data() + pos + 2, l));
    pos += 2 + l;
  }
  EXPECT_EQ(pos, der.size());
}

TEST_F(Oid, RandomArcsAgreeWithPython) {
  const auto oids = random_oids(300, 77);
  std::string input;
  for (const auto& o : oids) input += o + "\n";
  const std::string out = morv_test::python3(
      "import sys\n"
      "for line in sys.stdin.read().split():\n"
      "    arcs = [int(x) for x in line.split('.')]\n"
      "    enc = b''\n"
      "    for v in [arcs[0] * 40 + arcs[1]] + arcs[2:]:\n"
      "        groups = [v & 0x7f]\n"
      "        v >>= 7\n"
      "        while v:\n"
      "            groups.append(0x80 | (v & 0x7f))\n"
      "            v >>= 7\n"
      "        enc += bytes(reversed(groups))\n"
      "    print(enc.hex())\n",
      {}, input);
  std::istringstream lines(out);
  for (const auto& dotted : oids) {
    std::string hex;
    ASSERT_TRUE(std::getline(lines, hex));
    expect_round_trip(&w, dotted, hex);
  }
}

}  // namespace
