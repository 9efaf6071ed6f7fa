// Name, DistinguishedName, the X.520 attribute types and AlgorithmIdentifier:
// the issuer, subject and algorithm identifiers of certificates that
// `openssl req -x509 -outform DER` makes are decoded, re-encoded and compared
// byte for byte; the bounds and error cases of the attribute types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "asn1/engine.h"
#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/types/messages.h"
#include "asn1/values.h"
#include "hex.h"
#include "../codec_fixture.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;



// Minimal DER walker for locating the parts of a certificate.
struct Tlv {
  size_t start;   // identifier
  size_t header;  // identifier and length octets
  size_t length;  // contents
  size_t end() const { return start + header + length; }
};

Tlv read_tlv(const Bytes &d, size_t at) {
  Tlv t{at, 2, 0};
  size_t n = d.at(at + 1);
  if (n < 0x80) {
    t.length = n;
  } else {
    const size_t k = n & 0x7F;
    t.header = 2 + k;
    for (size_t i = 0; i < k; i++) t.length = (t.length << 8) | d.at(at + 2 + i);
  }
  return t;
}

std::vector<Tlv> children(const Bytes &d, const Tlv &parent) {
  std::vector<Tlv> out;
  for (size_t at = parent.start + parent.header; at < parent.end();) {
    out.push_back(read_tlv(d, at));
    at = out.back().end();
  }
  return out;
}

Bytes slice(const Bytes &d, const Tlv &t) {
  return Bytes(d.begin() + static_cast<long>(t.start), d.begin() + static_cast<long>(t.end()));
}

class Names : public morv_test::CodecFixture {
 protected:
  // Decode, re-encode, copy, re-encode the copy: all the same octets.
  void round_trip(int pdu, const Bytes &der) {
    void *v = nullptr;
    ASSERT_EQ(decode(pdu, der, &v), 0) << message();
    Bytes out;
    ASSERT_EQ(encode(pdu, v, &out), 0) << message();
    EXPECT_EQ(hexs(out), hexs(der));
    void *copy = nullptr;
    ASSERT_EQ(asn1CpyValue(&m_world, pdu, v, &copy), 0);
    ASSERT_EQ(encode(pdu, copy, &out), 0) << message();
    EXPECT_EQ(hexs(out), hexs(der));
    EXPECT_EQ(asn1FreePDU(&m_world, pdu, copy), 0);
    EXPECT_EQ(asn1FreePDU(&m_world, pdu, v), 0);
  }
};

struct CertCase {
  const char *subject;
  std::vector<std::string> key_args;
  bool multivalue;
};

TEST_F(Names, CertificateNamesAndAlgorithmsRoundTrip) {
  const CertCase cases[] = {
      {"/C=KR/O=MORV Test/OU=Unit/CN=Hong Gildong", {"-newkey", "ec", "-pkeyopt",
       "ec_paramgen_curve:P-256"}, false},
      {"/C=KR/O=\xed\x95\x9c\xea\xb5\xad\xec\xa0\x95\xeb\xb3\xb4/CN=\xed\x99\x8d\xea\xb8\xb8"
       "\xeb\x8f\x99()0001/emailAddress=hong@example.kr",
       {"-newkey", "ed25519"}, false},
      {"/C=KR/O=Quenbar+OU=People/L=Seoul/ST=Seoul/serialNumber=1234/title=Dr/dnQualifier=q1",
       {"-newkey", "rsa:1024"}, true},
  };
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("req.cnf"),
                        "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=x\n");
  for (const CertCase &c : cases) {
    SCOPED_TRACE(c.subject);
    std::vector<std::string> args = {"req", "-x509", "-config", dir.file("req.cnf"), "-nodes",
                                     "-keyout", dir.file("key.pem"), "-subj", c.subject,
                                     "-utf8", "-days", "1", "-outform", "DER", "-out",
                                     dir.file("cert.der")};
    args.insert(args.end(), c.key_args.begin(), c.key_args.end());
    if (c.multivalue) args.push_back("-multivalue-rdn");
    morv_test::openssl(args);
    const Bytes cert = morv_test::read_file(dir.file("cert.der"));
    ASSERT_FALSE(cert.empty());
    const Tlv root = read_tlv(cert, 0);
    const auto top = children(cert, root);
    ASSERT_EQ(top.size(), 3u);
    const auto tbs = children(cert, top[0]);
    ASSERT_GE(tbs.size(), 6u);
    const size_t v = cert[tbs[0].start] == 0xA0 ? 1 : 0;
    const Bytes issuer = slice(cert, tbs[v + 2]);
    const Bytes subject = slice(cert, tbs[v + 4]);
    const auto spki = children(cert, tbs[v + 5]);
    for (const Bytes &name : {issuer, subject}) {
      round_trip(PDU_Name, name);
      round_trip(PDU_DistinguishedName, name);
    }
    round_trip(PDU_KeyWrapAlgorithm, slice(cert, tbs[v + 1]));
    round_trip(PDU_KeyWrapAlgorithm, slice(cert, top[1]));
    round_trip(PDU_KeyWrapAlgorithm, slice(cert, spki[0]));

    // The decoded subject, RDN by RDN, against openssl's own reading.
    void *value = nullptr;
    ASSERT_EQ(decode(PDU_Name, subject, &value), 0) << message();
    const Name *n = static_cast<const Name *>(value);
    EXPECT_EQ(n->choice, Name_rdnSequence_chosen);
    size_t rdns = 0, attributes = 0;
    for (const RDNSequence_node *r = n->u.rdnSequence; r != nullptr; r = r->next) {
      rdns++;
      for (const RelativeDistinguishedName_node *a = r->value; a != nullptr; a = a->next) {
        attributes++;
        ASSERT_GE(a->value.type.length, 3);
        EXPECT_TRUE(a->value.type.value[0] == 0x55 || a->value.type.value[0] == 0x2A);
        // value holds the attribute's complete encoding: identifier, length, text.
        ASSERT_GE(a->value.value.length, 2u);
        EXPECT_EQ(a->value.value.value[1] + 2u, a->value.value.length);
      }
    }
    const auto rdn_tlvs = children(subject, read_tlv(subject, 0));
    EXPECT_EQ(rdns, rdn_tlvs.size());
    EXPECT_EQ(attributes, rdns + (c.multivalue ? 1u : 0u));
    asn1FreePDU(&m_world, PDU_Name, value);
  }
}

TEST_F(Names, SetOfAttributesIsWrittenInDerOrder) {
  // One RDN holding OU=AB, then CN=AB (not in DER order): kept in input
  // order when decoded, written CN first.
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_Name, hex("30183116" "3009060355040b13024142" "3009060355040313024142"), &v),
            0)
      << message();
  const Name *n = static_cast<const Name *>(v);
  EXPECT_EQ(n->u.rdnSequence->value->value.type.value[2], 0x0B);
  Bytes out;
  ASSERT_EQ(encode(PDU_Name, v, &out), 0);
  EXPECT_EQ(hexs(out), "30183116" "3009060355040313024142" "3009060355040b13024142");
  asn1FreePDU(&m_world, PDU_Name, v);
  // The same two attributes as two RDNs keep list order.
  round_trip(PDU_Name, hex("301a310b3009060355040b13024142310b3009060355040313024142"));
}

TEST_F(Names, DecodingRules) {
  struct Case {
    int pdu;
    const char *input;
    int code;
    const char *message;
  };
  const Case cases[] = {
      {PDU_Name, "3100", 5, "D0047E: Tag not recognized: [UNIVERSAL 17]; check PDU #72 'Name'.\n"},
      {PDU_Name, "30023000", 5,
       "D0033E: Tag mismatch or tag not expected: [UNIVERSAL 16] (expected tag [UNIVERSAL 17]); "
       "check element #1 (type: RelativeDistinguishedName) of field 'rdnSequence' (type: "
       "RDNSequence) of PDU #72 'Name'.\n"},
      {PDU_X520countryName, "13034b4f52", 17,
       "D0063S: Size constraint violated, length of value = 3; check PDU #69 "
       "'X520countryName'.\n"},
      {PDU_X520name, "160141", 5,
       "D0047E: Tag not recognized: [UNIVERSAL 22]; check PDU #61 'X520name'.\n"},
      {PDU_AttributeType, "0400", 5, nullptr},
      {PDU_KeyWrapAlgorithm, "3003020100", 5, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    void *v = nullptr;
    EXPECT_EQ(decode(c.pdu, hex(c.input), &v), c.code) << message();
    EXPECT_EQ(v, nullptr);
    if (c.message) {
      EXPECT_EQ(message(), c.message);
    }
  }
  // Accepted: an empty RDN, short country names, segmented strings.
  for (const char *in : {"30023100", "13024b52", "1300", "1301 4b"}) {
    std::string h = in;
    h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
    SCOPED_TRACE(h);
    void *v = nullptr;
    const int pdu = h[0] == '3' ? PDU_Name : PDU_X520countryName;
    ASSERT_EQ(decode(pdu, hex(h), &v), 0) << message();
    asn1FreePDU(&m_world, pdu, v);
  }
  void *v = nullptr;
  EXPECT_EQ(decode(PDU_X520countryName, hex("330613014b130152"), &v), 5);
  ASSERT_EQ(decode(PDU_X520countryName, hex("330604014b040152"), &v), 0) << message();
  EXPECT_STREQ(static_cast<const char *>(v), "KR");
  asn1FreePDU(&m_world, PDU_X520countryName, v);
  // X520name keeps counted octets without a terminator; an empty UTF-8 text
  // has a null pointer.
  ASSERT_EQ(decode(PDU_X520name, hex("13024142"), &v), 0);
  const X520name *x = static_cast<const X520name *>(v);
  EXPECT_EQ(x->choice, X520name_printableString_chosen);
  EXPECT_EQ(x->u.printableString.length, 2);
  EXPECT_EQ(std::memcmp(x->u.printableString.value, "AB", 2), 0);
  asn1FreePDU(&m_world, PDU_X520name, v);
  ASSERT_EQ(decode(PDU_X520name, hex("0c00"), &v), 0);
  x = static_cast<const X520name *>(v);
  EXPECT_EQ(x->choice, X520name_utf8String_chosen);
  EXPECT_EQ(x->u.utf8String.length, 0);
  EXPECT_EQ(x->u.utf8String.value, nullptr);
  asn1FreePDU(&m_world, PDU_X520name, v);
  // The common name's bounds: 64 printable characters, 384 UTF-8 octets,
  // always; BMP text is bounded only by a SIZE constraint (flag 0x800 set).
  auto string_of = [](unsigned char tag, size_t n, unsigned char fill) {
    Bytes b = {tag};
    if (n < 128) {
      b.push_back(static_cast<unsigned char>(n));
    } else {
      b.push_back(0x82);
      b.push_back(static_cast<unsigned char>(n >> 8));
      b.push_back(static_cast<unsigned char>(n));
    }
    b.insert(b.end(), n, fill);
    return b;
  };
  EXPECT_EQ(decode(PDU_X520CommonName, string_of(0x13, 64, 'a'), &v), 0);
  asn1FreePDU(&m_world, PDU_X520CommonName, v);
  EXPECT_EQ(decode(PDU_X520CommonName, string_of(0x13, 65, 'a'), &v), 17);
  EXPECT_EQ(decode(PDU_X520CommonName, string_of(0x0C, 384, 'a'), &v), 0);
  asn1FreePDU(&m_world, PDU_X520CommonName, v);
  EXPECT_EQ(decode(PDU_X520CommonName, string_of(0x0C, 385, 'a'), &v), 17);
  EXPECT_EQ(decode(PDU_X520CommonName, string_of(0x1E, 200, 0), &v), 0);
  EXPECT_EQ(static_cast<const X520CommonName *>(v)->u.bmpString.length, 100);
  asn1FreePDU(&m_world, PDU_X520CommonName, v);
}

TEST_F(Names, EncodingRules) {
  X520countryName country = "KR";
  Bytes out;
  ASSERT_EQ(encode(PDU_X520countryName, country, &out), 0);
  EXPECT_EQ(hexs(out), "13024b52");
  std::memcpy(country, "KO", 3);
  char kor[8] = "KOR";  // a text longer than the array's bound
  EXPECT_EQ(encode(PDU_X520countryName, kor, &out), 16);
  EXPECT_EQ(message(), "E0016S: Size constraint exceeded, length of value = 3; check PDU #69 "
                       "'X520countryName'.\n");
  X520CommonName cn{};
  cn.choice = X520CommonName_printableString_chosen;
  std::memset(cn.u.printableString, 'a', 64);
  ASSERT_EQ(encode(PDU_X520CommonName, &cn, &out), 0);
  EXPECT_EQ(out.size(), 66u);
  cn.choice = X520CommonName_utf8String_chosen;
  std::memset(cn.u.utf8String, 'b', 385);
  cn.u.utf8String[385 - 1] = 0;
  ASSERT_EQ(encode(PDU_X520CommonName, &cn, &out), 0);
  EXPECT_EQ(out.size(), 388u);
  Name name{};
  name.choice = Name_rdnSequence_chosen;
  ASSERT_EQ(encode(PDU_Name, &name, &out), 0);
  EXPECT_EQ(hexs(out), "3000");
  name.choice = 2;
  EXPECT_EQ(encode(PDU_Name, &name, &out), 9);
  EXPECT_EQ(message(), "E0009S: Out-of-range CHOICE selector: 2; check PDU #72 'Name'.\n");
  X520dnQualifier q = nullptr;
  EXPECT_EQ(encode(PDU_X520dnQualifier, &q, &out), 11);
  // An attribute value of length 0.
  RelativeDistinguishedName_node atv{};
  unsigned char cn_oid[] = {0x55, 0x04, 0x03};
  atv.value.type = EncodedOid{3, cn_oid};
  RDNSequence_node rdn{nullptr, &atv};
  name.choice = 1;
  name.u.rdnSequence = &rdn;
  EXPECT_EQ(encode(PDU_Name, &name, &out), 5);
  EXPECT_EQ(message(),
            "E0089E: Length of encoded data of ANY is 0; check field 'value' (type: "
            "AttributeValue) of element #1 (type: AttributeTypeAndValue) of element #1 (type: "
            "RelativeDistinguishedName) of field 'rdnSequence' (type: RDNSequence) of PDU #72 "
            "'Name'.\n");
}

TEST_F(Names, AlgorithmIdentifierDefaultTest) {
  unsigned char sha256[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
  unsigned char null_params[] = {0x05, 0x00};
  AlgorithmIdentifier a{}, b{};
  a.algorithm = EncodedOid{9, sha256};
  b.algorithm = EncodedOid{9, sha256};
  EXPECT_EQ(_nDAlgorithmIdentifier(&m_world, &a, &b), 0);
  b.bit_mask = AlgorithmIdentifier_parameters_present;
  b.parameters = Asn1Any{2, null_params};
  EXPECT_EQ(_nDAlgorithmIdentifier(&m_world, &a, &b), 1);
  a.bit_mask = AlgorithmIdentifier_parameters_present;
  a.parameters = Asn1Any{2, null_params};
  EXPECT_EQ(_nDAlgorithmIdentifier(&m_world, &a, &b), 0);
  a.algorithm.length = 8;
  EXPECT_EQ(_nDAlgorithmIdentifier(&m_world, &a, &b), 1);
  AlgorithmIdentifier empty{};
  EXPECT_EQ(_nDAlgorithmIdentifier(&m_world, &empty, &empty), 1);
}

}  // namespace

namespace {

// A text held NUL-terminated (in an array or by pointer) cannot carry a 0x00
// octet: it would read back as a shorter, different text.  Such contents are
// refused with a message that names where they stood; counted texts and wide
// strings keep every octet.  Whatever decodes re-encodes to the same octets.
struct NulCase {
  const char *what;
  int pdu;
  const char *der;     // hex
  bool refused;
  const char *where;   // a word of the message when refused
};

const NulCase kNulCases[] = {
    // "evil" 00 "good" in each representation.
    {"X520CommonName printable, array", PDU_X520CommonName, "13096576696c00676f6f64", true,
     "printableString"},
    {"X520CommonName UTF-8, array", PDU_X520CommonName, "0c096576696c00676f6f64", true,
     "utf8String"},
    {"X520CommonName teletex, array", PDU_X520CommonName, "14096576696c00676f6f64", true,
     "teletexString"},
    {"X.400 CommonName, array", PDU_CommonName, "13096576696c00676f6f64", true, "CommonName"},
    {"X520dnQualifier, pointer", PDU_X520dnQualifier, "13096576696c00676f6f64", true,
     "X520dnQualifier"},
    {"NetscapeBaseUrl, pointer", PDU_NetscapeBaseUrl, "16096576696c00676f6f64", true,
     "NetscapeBaseUrl"},
    {"NUL as the last octet", PDU_X520CommonName, "13056576696c00", true, "printableString"},
    {"NUL as the only octet", PDU_X520dnQualifier, "130100", true, "X520dnQualifier"},
    {"X520name printable, counted", PDU_X520name, "13096576696c00676f6f64", false, ""},
    {"X520name UTF-8, counted", PDU_X520name, "0c096576696c00676f6f64", false, ""},
    {"X520CommonName BMP, counted", PDU_X520CommonName, "1e0400650000", false, ""},
    // The same texts without the NUL decode in every representation.
    {"clean array", PDU_X520CommonName, "13086576696c676f6f64", false, ""},
    {"clean pointer", PDU_X520dnQualifier, "13086576696c676f6f64", false, ""},
    {"clean X.400 array", PDU_CommonName, "13086576696c676f6f64", false, ""},
};

class NulInText : public morv_test::CodecFixture {};

TEST_F(NulInText, RefusedWhereTheTextIsTerminatedKeptWhereItIsCounted) {
  for (const NulCase &c : kNulCases) {
    SCOPED_TRACE(c.what);
    const Bytes der = hex(c.der);
    void *v = nullptr;
    const int rc = decode(c.pdu, der, &v);
    if (c.refused) {
      EXPECT_NE(rc, 0);
      EXPECT_EQ(v, nullptr);
      const std::string m = message();
      EXPECT_NE(m.find("0064S"), std::string::npos) << m;
      EXPECT_NE(m.find(c.where), std::string::npos) << m;
      continue;
    }
    ASSERT_EQ(rc, 0) << message();
    asn1FreePDU(&m_world, c.pdu, v);
    round_trip(c.pdu, der);
  }
}

}  // namespace
