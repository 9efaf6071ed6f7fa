// A world on the generated control table with DER rules and the system's
// flags, and the decode/encode/round-trip helpers the type tests share.
#ifndef MORV_TESTS_ASN1_TYPES_CODEC_FIXTURE_H
#define MORV_TESTS_ASN1_TYPES_CODEC_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/values.h"
#include "hex.h"

namespace morv_test {

class CodecFixture : public ::testing::Test {
 protected:
  using Bytes = std::vector<unsigned char>;

  void SetUp() override {
    ASSERT_EQ(asn1init(&m_world, pkix1), 0);
    ASSERT_EQ(asn1SetEncodingRules(&m_world, ASN1_RULES_DER), 0);
    ASSERT_EQ(asn1SetFlags(&m_world, 0xA00), 0);
  }
  void TearDown() override { asn1term(&m_world); }

  static std::string hexs(const Bytes &b) { return to_hex(b); }
  static Bytes hex(const std::string &h) { return from_hex(h); }

  // Decodes `in` as PDU `pdu` into a new value (null on failure).
  int decode(int pdu, const Bytes &in, void **value) {
    EncodedBuffer b{static_cast<int64_t>(in.size()), const_cast<unsigned char *>(in.data())};
    *value = nullptr;
    return asn1Decode(&m_world, &pdu, &b, value);
  }
  // Encodes `value` into `out` (emptied on failure).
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

  // Decode, re-encode, copy, free the original, re-encode the copy: the same
  // octets each time (the copy owns nothing of the original).
  void round_trip(int pdu, const Bytes &der) {
    void *v = nullptr;
    ASSERT_EQ(decode(pdu, der, &v), 0) << message() << " " << hexs(der);
    Bytes out;
    ASSERT_EQ(encode(pdu, v, &out), 0) << message();
    EXPECT_EQ(hexs(out), hexs(der));
    void *copy = nullptr;
    ASSERT_EQ(asn1CpyValue(&m_world, pdu, v, &copy), 0);
    EXPECT_EQ(asn1FreePDU(&m_world, pdu, v), 0);
    ASSERT_EQ(encode(pdu, copy, &out), 0) << message();
    EXPECT_EQ(hexs(out), hexs(der));
    EXPECT_EQ(asn1FreePDU(&m_world, pdu, copy), 0);
  }

  Asn1World m_world{};
};

}  // namespace morv_test

#endif
