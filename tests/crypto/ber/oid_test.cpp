// The OBJECT IDENTIFIER sub-identifier reader (zrcrypt/oid.h), through its
// own entry and every caller's: the module's dotted text (asnget_oid), the
// ASN.1 runtime's text conversion and its decoder. The callers share the
// verdict on malformed contents and differ in how large an arc they take.
#include <gtest/gtest.h>

#include <string>

#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/values.h"
#include "asn1/oid.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "hex.h"
#include "zrcrypt/ber.h"
#include "zrcrypt/oid.h"

namespace {

using crypto::oid::Fault;
using morv_test::Bytes;
using morv_test::from_hex;

class OidReader : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(asn1init(&m_world, pkix1), 0); }
  void TearDown() override { asn1term(&m_world); }

  // asn1EncodedOidToDotVal: {code, text}.
  std::pair<int, std::string> runtime_text(const Bytes& octets) {
    EncodedOid oid{static_cast<uint16_t>(octets.size()), const_cast<unsigned char*>(octets.data())};
    EncodedBuffer text{0, nullptr};
    const int rc = asn1EncodedOidToDotVal(&m_world, &oid, &text);
    std::string s = text.value != nullptr ? reinterpret_cast<const char*>(text.value) : "";
    if (text.value != nullptr) asn1Free(&m_world, text.value);
    return {rc, s};
  }

  // The runtime's decoder on the identifier's TLV (PDU AlgorithmID, a bare
  // OBJECT IDENTIFIER); on success the contents come back unchanged.
  int runtime_decode(const Bytes& octets) {
    Bytes der = {0x06, static_cast<unsigned char>(octets.size())};
    der.insert(der.end(), octets.begin(), octets.end());
    EncodedBuffer in{static_cast<int64_t>(der.size()), der.data()};
    int pdu = PDU_AlgorithmID;
    void* value = nullptr;
    const int rc = asn1Decode(&m_world, &pdu, &in, &value);
    if (rc == 0) {
      const auto* held = static_cast<const EncodedOid*>(value);
      EXPECT_EQ(Bytes(held->value, held->value + held->length), octets);
      asn1FreePDU(&m_world, pdu, value);
    }
    return rc;
  }

  Asn1World m_world{};
};

// The module's dotted text: null for -1.
const char* module_text(const Bytes& octets, std::string& area) {
  area.assign(4 * octets.size() + 8, '\0');
  const int32_t n = asnget_oid(area.data(), octets.data(), static_cast<int32_t>(octets.size()));
  if (n < 0) return nullptr;
  area.resize(static_cast<size_t>(n));
  return area.c_str();
}

TEST_F(OidReader, EveryCallerOnWellFormedAndMalformedContents) {
  const struct {
    const char* contents;
    Fault fault;          // contents_fault
    const char* module;   // asnget_oid; null: -1
    int runtime_rc;       // asn1EncodedOidToDotVal
    const char* runtime;  // its text
    int decode_rc;        // asn1Decode of the TLV
  } cases[] = {
      {"00", Fault::kNone, "0.0", 0, "0.0", 0},
      {"8837", Fault::kNone, "2.999", 0, "2.999", 0},
      {"2a864886f70d", Fault::kNone, "1.2.840.113549", 0, "1.2.840.113549", 0},
      {"2a7f8100", Fault::kNone, "1.2.127.128", 0, "1.2.127.128", 0},
      {"2a81ffffffffffffffff7f", Fault::kNone, "1.2.18446744073709551615", 0, "1.2.18446744073709551615", 0},
      // Arcs past 64 bits: the decoder holds the octets as they are, the
      // module's text refuses them, the runtime's text answers 33 (but for a
      // first sub-identifier of 65 bits whose second arc fits 64).
      {"2a82808080808080808000", Fault::kNone, nullptr, 33, "", 0},                       // 1.2.2^64
      {"8280808080808080804f", Fault::kNone, nullptr, 0, "2.18446744073709551615", 0},    // 2.(2^64 - 1)
      {"82808080808080808050", Fault::kNone, nullptr, 33, "", 0},                         // 2.2^64
      {"83ffffffffffffffffff7f", Fault::kNone, nullptr, 33, "", 0},                       // first 2^72 - 1
      // Malformed: a padded sub-identifier (2A 80 03 is not 1.2.3), a last
      // one unfinished, both.
      {"2a8003", Fault::kPadded, nullptr, 5, "", 5},
      {"2a808003", Fault::kPadded, nullptr, 5, "", 5},
      {"80802a", Fault::kPadded, nullptr, 5, "", 5},
      {"2a0380808001", Fault::kPadded, nullptr, 5, "", 5},
      {"2a83", Fault::kUnfinished, nullptr, 5, "", 5},
      {"2a8648ff", Fault::kUnfinished, nullptr, 5, "", 5},
      {"2a80", Fault::kPadded, nullptr, 5, "", 5},
      {"", Fault::kNone, nullptr, 5, "", 5},  // empty: each caller refuses it by its own rule
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("contents ") + c.contents);
    const Bytes octets = from_hex(c.contents);
    EXPECT_EQ(crypto::oid::contents_fault(octets.data(), octets.size()), c.fault);
    std::string area;
    const char* text = module_text(octets, area);
    EXPECT_EQ(text == nullptr, c.module == nullptr) << (text ? text : "");
    if (text != nullptr && c.module != nullptr) EXPECT_EQ(std::string(text), c.module);
    EXPECT_EQ(runtime_text(octets), std::make_pair(c.runtime_rc, std::string(c.runtime)));
    EXPECT_EQ(runtime_decode(octets), c.decode_rc) << asn1GetErrMsg(&m_world);
  }
}

// One sub-identifier at the edge of the bits allowed: the value, the octets
// taken, or the fault with the cursor left where it was.
TEST(OidSubId, ReadsWithinTheBitsAllowed) {
  const struct {
    const char* octets;
    int bits;
    Fault fault;
    unsigned long long high, low;  // the value's top and bottom 64 bits
    size_t used;
  } cases[] = {
      {"00", 64, Fault::kNone, 0, 0, 1},
      {"7f", 8, Fault::kNone, 0, 0x7f, 1},
      {"8100", 8, Fault::kNone, 0, 0x80, 2},
      {"817f", 8, Fault::kNone, 0, 0xff, 2},
      {"828000", 8, Fault::kTooLarge, 0, 0, 0},
      {"81ffffffffffffffff7f", 64, Fault::kNone, 0, ~0ull, 10},
      {"82808080808080808000", 64, Fault::kTooLarge, 0, 0, 0},
      {"82808080808080808000", 72, Fault::kNone, 1, 0, 10},
      {"83ffffffffffffffffff7f", 72, Fault::kNone, 0xff, ~0ull, 11},
      {"8480808080808080808000", 72, Fault::kTooLarge, 0, 0, 0},
      {"8480808080808080808000", 128, Fault::kNone, 0x100, 0, 11},
      {"8003", 64, Fault::kPadded, 0, 0, 0},
      {"80", 64, Fault::kPadded, 0, 0, 0},
      {"8386", 64, Fault::kUnfinished, 0, 0, 0},
      {"", 64, Fault::kUnfinished, 0, 0, 0},
      {"2a03", 64, Fault::kNone, 0, 0x2a, 1},  // one sub-identifier, not two
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.octets) + " in " + std::to_string(c.bits) + " bits");
    const Bytes in = from_hex(c.octets);
    size_t at = 0;
    crypto::oid::SubId value = 12345;
    EXPECT_EQ(crypto::oid::read_subid(in.data(), in.size(), &at, c.bits, &value), c.fault);
    EXPECT_EQ(at, c.used);
    if (c.fault == Fault::kNone) {
      EXPECT_EQ(static_cast<unsigned long long>(value >> 64), c.high);
      EXPECT_EQ(static_cast<unsigned long long>(value), c.low);
    } else {
      EXPECT_EQ(static_cast<unsigned long long>(value), 12345u) << "the value is left as it was";
    }
  }
  // Reading goes on from the cursor: 2A 86 48 is 42 and then 840.
  const Bytes two = from_hex("2a8648");
  size_t at = 0;
  crypto::oid::SubId v = 0;
  ASSERT_EQ(crypto::oid::read_subid(two.data(), two.size(), &at, 64, &v), Fault::kNone);
  ASSERT_EQ(crypto::oid::read_subid(two.data(), two.size(), &at, 64, &v), Fault::kNone);
  EXPECT_EQ(static_cast<unsigned>(v), 840u);
  EXPECT_EQ(at, 3u);
  EXPECT_EQ(crypto::oid::first_arc(39), 0u);
  EXPECT_EQ(crypto::oid::first_arc(40), 1u);
  EXPECT_EQ(crypto::oid::first_arc(79), 1u);
  EXPECT_EQ(crypto::oid::first_arc(80), 2u);
}

}  // namespace
