// Round trips of real DER through the runtime's public entries on the
// schema's control table, as the toolkit uses them: decode, encode, copy
// (new blocks and the caller's area), encode the copy, free.  The values are
// the fixture certificates, their names and their signature algorithms.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/values.h"
#include "fixtures.h"
#include "hex.h"
#include "process.h"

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

// Names whose RDNs hold many values, their elements shuffled, re-encode to
// the DER python-cryptography writes for the same Names: 3,000 values of
// four types and several string kinds in one RDN (values sharing long
// prefixes, lengths across the short and long length forms), a single
// value, and 40 values.
TEST_F(Entries, ManyValuedRdnsReencodeAsPythonCryptographyDoes) {
  std::string hex_text = morv_test::python3(R"PY(
import random
from cryptography import x509
from cryptography.x509.name import _ASN1Type
from cryptography.x509.oid import NameOID
rnd = random.Random(36)
def values(count):
    seen, out = set(), []
    kinds = [(NameOID.COMMON_NAME, _ASN1Type.UTF8String, 64),
             (NameOID.ORGANIZATIONAL_UNIT_NAME, _ASN1Type.PrintableString, 64),
             (x509.ObjectIdentifier("1.2.3.4"), _ASN1Type.UTF8String, 300),
             (x509.ObjectIdentifier("1.2.3.4.5"), _ASN1Type.PrintableString, 300)]
    while len(out) < count:
        oid, kind, most = rnd.choice(kinds)
        n = rnd.choice([1, 2, 3, 40, most - 1, most])
        text = "".join(rnd.choice("aab") for _ in range(n))
        if (oid, kind, text) in seen:
            continue
        seen.add((oid, kind, text))
        out.append(x509.NameAttribute(oid, text, kind))
    return x509.RelativeDistinguishedName(out)
print(x509.Name([values(3000), values(1), values(40)]).public_bytes().hex())
)PY");
  Bytes sorted = morv_test::from_hex(hex_text.substr(0, hex_text.find('\n')));
  std::vector<Bytes> rdns = children(sorted);
  ASSERT_EQ(rdns.size(), 3u);
  ASSERT_EQ(children(rdns[0]).size(), 3000u);
  // The same Name with the elements of each RDN in another order.
  std::mt19937 order(36);
  Bytes shuffled(sorted.begin(), sorted.end() - static_cast<long>(rdns[0].size() + rdns[1].size() + rdns[2].size()));
  for (const Bytes &rdn : rdns) {
    std::vector<Bytes> values = children(rdn);
    std::shuffle(values.begin(), values.end(), order);
    Bytes body;
    for (const Bytes &v : values) body.insert(body.end(), v.begin(), v.end());
    shuffled.insert(shuffled.end(), rdn.begin(), rdn.end() - static_cast<long>(body.size()));
    shuffled.insert(shuffled.end(), body.begin(), body.end());
  }
  ASSERT_EQ(shuffled.size(), sorted.size());
  ASSERT_NE(shuffled, sorted);
  int pdu = kPduName;
  EncodedBuffer in{static_cast<int64_t>(shuffled.size()), shuffled.data()};
  void *value = nullptr;
  ASSERT_EQ(asn1Decode(&w, &pdu, &in, &value), 0) << asn1GetErrMsg(&w);
  EXPECT_EQ(encode(kPduName, value), sorted);
  EXPECT_EQ(asn1FreePDU(&w, kPduName, value), 0);
}

}  // namespace
