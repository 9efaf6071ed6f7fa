// Round trips of real DER through the runtime's public entries on the
// schema's control table, as the toolkit uses them: decode, encode, copy
// (new blocks and the caller's area), encode the copy, free.  The values are
// the fixture certificates, their names and their signature algorithms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/values.h"
#include "fixtures.h"
#include "hex.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kPduName = 72;
constexpr int kPduAlgorithmIdentifier = 128;
constexpr int kPduCertificate = 75;

// The items of a definite-length constructed value's contents.
std::vector<Bytes> children(const Bytes &item) {
  std::vector<Bytes> out;
  auto header = [&](size_t at, size_t *len) {
    size_t i = at + 1;
    size_t n = item[i++];
    if (n & 0x80) {
      size_t k = n & 0x7f;
      n = 0;
      while (k--) n = (n << 8) | item[i++];
    }
    *len = n;
    return i;
  };
  size_t len;
  size_t i = header(0, &len);
  size_t end = i + len;
  while (i < end) {
    size_t start = i;
    i = header(start, &len) + len;
    out.emplace_back(item.begin() + static_cast<long>(start), item.begin() + static_cast<long>(i));
  }
  return out;
}

class Entries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(asn1init(&w, pkix1), 0);
    ASSERT_EQ(asn1SetEncodingRules(&w, ASN1_RULES_DER), 0);
    ASSERT_EQ(asn1SetFlags(&w, 0xA00), 0);
  }
  void TearDown() override { asn1term(&w); }

  Bytes encode(int pdu, void *value) {
    EncodedBuffer out{0, nullptr};
    int rc = asn1Encode(&w, pdu, value, &out);
    EXPECT_EQ(rc, 0) << asn1GetErrMsg(&w);
    if (rc != 0) return {};
    Bytes b(out.value, out.value + out.length);
    asn1FreeBuf(&w, out.value);
    return b;
  }

  void round_trip(int pdu, const Bytes &der) {
    SCOPED_TRACE("PDU " + std::to_string(pdu) + " " + morv_test::to_hex(der));
    int number = pdu;
    EncodedBuffer in{static_cast<int64_t>(der.size()), const_cast<unsigned char *>(der.data())};
    void *value = nullptr;
    ASSERT_EQ(asn1Decode(&w, &number, &in, &value), 0) << asn1GetErrMsg(&w);
    EXPECT_EQ(w.extension->inputTaken, static_cast<int64_t>(der.size()));
    EXPECT_EQ(encode(pdu, value), der);

    void *copy = nullptr;
    ASSERT_EQ(asn1CpyValue(&w, pdu, value, &copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, value);
    EXPECT_EQ(asn1FreePDU(&w, pdu, value), 0);  // the copy owns nothing of the original
    EXPECT_EQ(encode(pdu, copy), der);

    // A copy into the caller's area lands there and encodes the same.
    alignas(8) static unsigned char area[16384];
    void *in_area = area;
    w.decodingOutputLength = sizeof area;
    ASSERT_EQ(asn1CpyValue(&w, pdu, copy, &in_area), 0);
    EXPECT_EQ(in_area, static_cast<void *>(area));
    EXPECT_EQ(encode(pdu, in_area), der);
    // ... and one too small for it answers 1.
    void *small = area;
    w.decodingOutputLength = 8;
    EXPECT_EQ(asn1CpyValue(&w, pdu, copy, &small), 1);

    EXPECT_EQ(asn1CmpValue(&w, pdu, copy, copy), 25);
    EXPECT_EQ(asn1FreePDU(&w, pdu, copy), 0);
  }

  Asn1World w{};
};

TEST_F(Entries, NamesAndAlgorithmsOfTheFixtureCertificates) {
  std::vector<std::string> ids = morv_test::fixtures::user_ids();
  ids.push_back("server");
  ids.push_back("root");
  int done = 0;
  for (const std::string &id : ids) {
    const auto &cert = morv_test::fixtures::certificate(id);
    Bytes der = morv_test::read_file(cert.der);
    ASSERT_FALSE(der.empty()) << id;
    std::vector<Bytes> top = children(der);            // tbs, algorithm, signature
    ASSERT_EQ(top.size(), 3u);
    std::vector<Bytes> tbs = children(top[0]);
    size_t at = (tbs[0][0] == 0xA0) ? 1 : 0;           // [0] version
    round_trip(kPduAlgorithmIdentifier, tbs[at + 1]);  // signature
    round_trip(kPduName, tbs[at + 2]);                 // issuer
    round_trip(kPduName, tbs[at + 4]);                 // subject
    round_trip(kPduAlgorithmIdentifier, top[1]);
    round_trip(kPduCertificate, der);  // the toolkit copies certificates
    ++done;
  }
  EXPECT_GE(done, 3);
}

}  // namespace
