// The codec engine on real PDUs: count-only encoding into a caller's area
// (with and without the move to the front of the area) and the octets of an
// end-of-contents, which must both be 00 in every indefinite-length form the
// engine reads (SEQUENCE, SET, SEQUENCE OF / SET OF).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/types/messages.h"
#include "asn1/values.h"
#include "hex.h"

namespace {

using Bytes = std::vector<unsigned char>;

// AlgorithmIdentifier { 1.2.3.4, NULL } in DER.
const char kAlgorithmDer[] = "300706032a03040500";

class EngineFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(asn1init(&m_world, pkix1), 0);
    ASSERT_EQ(asn1SetEncodingRules(&m_world, ASN1_RULES_DER), 0);
    ASSERT_EQ(asn1SetFlags(&m_world, 0xA00), 0);
  }
  void TearDown() override { asn1term(&m_world); }

  int decode(int pdu, const Bytes &in, void **value) {
    EncodedBuffer b{static_cast<int64_t>(in.size()), const_cast<unsigned char *>(in.data())};
    *value = nullptr;
    return asn1Decode(&m_world, &pdu, &b, value);
  }
  std::string message() { return asn1GetErrMsg(&m_world); }

  Asn1World m_world{};
};

// Count-only mode answers the encoding's length and leaves the caller's area
// and everything around it alone: no octet is moved (flag 0x80) and no
// address inside or past the area is handed back.  The area sits inside a
// larger block whose guard octets would show any copy from past its end; the
// area's own heap block is exact so that ASan sees a read past it too.
TEST_F(EngineFaults, CountOnlyIntoACallersAreaMovesNothing) {
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_KeyWrapAlgorithm, morv_test::from_hex(kAlgorithmDer), &v), 0) << message();
  const int64_t der_length = static_cast<int64_t>(std::strlen(kAlgorithmDer) / 2);

  struct Case {
    uint32_t flags;
    int64_t area;  // size of the caller's area
  };
  const Case cases[] = {
      {0xA00 | ASN1_FLAG_COUNT_ONLY, 16},
      {0xA00 | ASN1_FLAG_COUNT_ONLY, 4},
      {0xA00 | ASN1_FLAG_COUNT_ONLY | ASN1_FLAG_FRONT_OF_AREA, 16},
      {0xA00 | ASN1_FLAG_COUNT_ONLY | ASN1_FLAG_FRONT_OF_AREA, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << ", area "
                                    << c.area);
    ASSERT_EQ(asn1SetEncodingFlags(&m_world, c.flags), 0);
    // Guard octets, then the area, then guard octets.
    Bytes block(static_cast<size_t>(c.area) + 32);
    for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<unsigned char>(0xA0 + i);
    const Bytes before = block;
    EncodedBuffer out{c.area, block.data() + 16};
    ASSERT_EQ(asn1Encode(&m_world, PDU_KeyWrapAlgorithm, v, &out), 0) << message();
    EXPECT_EQ(out.length, der_length);
    EXPECT_EQ(out.value, nullptr);
    EXPECT_EQ(morv_test::to_hex(block), morv_test::to_hex(before));

    // The same with an area that is its own heap block.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[static_cast<size_t>(c.area)]);
    std::memset(exact.get(), 0x5A, static_cast<size_t>(c.area));
    EncodedBuffer out2{c.area, exact.get()};
    ASSERT_EQ(asn1Encode(&m_world, PDU_KeyWrapAlgorithm, v, &out2), 0) << message();
    EXPECT_EQ(out2.length, der_length);
    EXPECT_EQ(out2.value, nullptr);
    for (int64_t i = 0; i < c.area; i++) EXPECT_EQ(exact[static_cast<size_t>(i)], 0x5A) << i;
  }

  // The counted length is the one a real encoding into the area gives, moved
  // to the front with 0x80 or ending at the area's end without it.
  for (uint32_t front : {0u, ASN1_FLAG_FRONT_OF_AREA}) {
    ASSERT_EQ(asn1SetEncodingFlags(&m_world, 0xA00 | front), 0);
    Bytes area(16, 0);
    EncodedBuffer out{static_cast<int64_t>(area.size()), area.data()};
    ASSERT_EQ(asn1Encode(&m_world, PDU_KeyWrapAlgorithm, v, &out), 0) << message();
    ASSERT_EQ(out.length, der_length);
    EXPECT_EQ(out.value, front ? area.data() : area.data() + area.size() - der_length);
    EXPECT_EQ(morv_test::to_hex(Bytes(out.value, out.value + out.length)), kAlgorithmDer);
  }
  EXPECT_EQ(asn1FreePDU(&m_world, PDU_KeyWrapAlgorithm, v), 0);
}

// An end-of-contents is the two octets 00 00: a long form of 0, the
// indefinite form or a constructed identifier is refused with 0028E in each
// place the engine meets one, and a proper one still ends the contents.
TEST_F(EngineFaults, EndOfContentsNeedsBothOctetsZero) {
  struct Case {
    const char *what;
    int pdu;
    const char *input;
    const char *reencoded;  // DER after a successful decode, else nullptr
  };
  const Case cases[] = {
      {"sequence after an ANY", PDU_KeyWrapAlgorithm, "308006032a03040500008100", nullptr},
      {"sequence, ANY absent", PDU_KeyWrapAlgorithm, "308006032a0304008100", nullptr},
      {"sequence, indefinite length octet", PDU_KeyWrapAlgorithm, "308006032a030405000080",
       nullptr},
      {"sequence, constructed identifier", PDU_KeyWrapAlgorithm, "308006032a030405002000",
       nullptr},
      {"sequence, proper", PDU_KeyWrapAlgorithm, "308006032a030405000000", kAlgorithmDer},
      {"set", PDU_PhysicalDeliveryOfficeName, "3180130141008100", nullptr},
      {"set, constructed identifier", PDU_PhysicalDeliveryOfficeName, "31801301412000", nullptr},
      {"set, proper", PDU_PhysicalDeliveryOfficeName, "31801301410000", "3103130141"},
      {"sequence of", PDU_DistinguishedName, "30803100008100", nullptr},
      {"set of inside", PDU_DistinguishedName, "30803180008100 0000", nullptr},
      {"sequence of, constructed identifier", PDU_DistinguishedName, "308031002000", nullptr},
      {"sequence of, proper", PDU_DistinguishedName, "3080318000000000", "30023100"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string in = c.input;
    in.erase(std::remove(in.begin(), in.end(), ' '), in.end());
    void *v = nullptr;
    const int rc = decode(c.pdu, morv_test::from_hex(in), &v);
    if (c.reencoded == nullptr) {
      EXPECT_EQ(rc, 5);
      EXPECT_EQ(message().rfind("D0028E: Non-standard EOC octets", 0), 0u) << message();
      continue;
    }
    ASSERT_EQ(rc, 0) << message();
    EncodedBuffer out{0, nullptr};
    ASSERT_EQ(asn1Encode(&m_world, c.pdu, v, &out), 0) << message();
    EXPECT_EQ(morv_test::to_hex(Bytes(out.value, out.value + out.length)), c.reencoded);
    asn1FreeBuf(&m_world, out.value);
    EXPECT_EQ(asn1FreePDU(&m_world, c.pdu, v), 0);
  }
}

}  // namespace
