// Identity verification: virtual identifiers, VID values, IdentifyData and
// the subject-alternative-name value, checked against the certificate
// fixtures (made by python-cryptography, not by this code), python's hashlib
// and openssl asn1parse.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/types/certificates.h"
#include "asn1/values.h"
#include "bvapi/asn.h"
#include "bvapi/csp.h"
#include "bvapi/vid.h"
#include "fixtures.h"
#include "hex.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::to_hex;
using morv_test::tlv;
namespace fx = morv_test::fixtures;

// One open ASN.1 context and the crypto service for every test.
class VidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
    ASSERT_EQ(ASN_Init(&m_ctx), 0u);
  }
  void TearDown() override { ASN_Release(&m_ctx); }
  AsnContext* m_ctx = nullptr;
};

// An owned _UString.
struct Buf {
  _UString b{};
  Buf() = default;
  explicit Buf(const Bytes& bytes) { BVAPI_BIN_Set(&b, bytes.data(), static_cast<int32_t>(bytes.size())); }
  explicit Buf(const std::string& text) {
    BVAPI_BIN_Set(&b, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int32_t>(text.size()));
  }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  ~Buf() { BVAPI_BIN_Reset(&b); }
  _UString* operator&() { return &b; }
  std::string hex() const { return b.length > 0 ? to_hex(b.value, static_cast<size_t>(b.length)) : ""; }
  Bytes bytes() const { return b.length > 0 ? Bytes(b.value, b.value + b.length) : Bytes{}; }
};

// H(H(x)) with python's hashlib.
std::string python_vid(const std::string& hash, const Bytes& der) {
  std::string out = morv_test::python3(
      "import hashlib,sys; h=sys.argv[1]; d=bytes.fromhex(sys.argv[2]);"
      "print(hashlib.new(h, hashlib.new(h, d).digest()).hexdigest())",
      {hash, to_hex(der)});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int hash_number(const std::string& name) {
  if (name == "SHA1") return 102;
  if (name == "SHA224") return 103;
  if (name == "SHA256") return 104;
  if (name == "SHA384") return 105;
  if (name == "SHA512") return 106;
  return -1;
}

// The subjectAltName extension value (the OCTET STRING's contents) of a
// certificate, found by openssl asn1parse.
Bytes san_of(const std::string& der_path) {
  std::string listing = morv_test::openssl({"asn1parse", "-inform", "DER", "-in", der_path});
  size_t at = listing.find("X509v3 Subject Alternative Name");
  if (at == std::string::npos) return {};
  size_t line = listing.find('\n', at) + 1;
  // "  494:d=5  hl=4 l= 123 prim: OCTET STRING ..."
  int offset = std::stoi(listing.substr(line, listing.find(':', line) - line));
  morv_test::TempDir dir;
  std::string out = dir.file("san.der");
  morv_test::openssl({"asn1parse", "-inform", "DER", "-in", der_path, "-strparse", std::to_string(offset),
                      "-noout", "-out", out});
  return morv_test::read_file(out);
}

std::vector<std::string> users_with_identity() {
  std::vector<std::string> ids;
  for (const auto& id : fx::user_ids()) {
    const auto& c = fx::certificate(id);
    if (c.record != nullptr && (*c.record)["identity"].isObject()) ids.push_back(id);
  }
  return ids;
}

// What python says of every fixture user with identity data, in one run:
// "id euc-kr-name-hex H(H(hash_content))-hex subjectAltName-hex" per line.
struct PythonFacts {
  std::string name, vid, san;
};
std::map<std::string, PythonFacts> python_facts(const std::vector<std::string>& ids) {
  std::vector<std::string> args;
  for (const auto& id : ids) {
    const auto& c = fx::certificate(id);
    const Json::Value& idv = (*c.record)["identity"];
    args.insert(args.end(), {id, c.der, idv["real_name"].asString(), idv["hash"].asString(),
                             idv["hash_content"].asString()});
  }
  std::string out = morv_test::python3(
      "import sys, hashlib\n"
      "from cryptography import x509\n"
      "a = sys.argv[1:]\n"
      "for i in range(0, len(a), 5):\n"
      "    uid, der, name, h, hc = a[i:i+5]\n"
      "    cert = x509.load_der_x509_certificate(open(der, 'rb').read())\n"
      "    san = cert.extensions.get_extension_for_class(x509.SubjectAlternativeName).value.public_bytes()\n"
      "    h = h.lower()\n"
      "    vid = hashlib.new(h, hashlib.new(h, bytes.fromhex(hc)).digest()).hexdigest()\n"
      "    print(uid, name.encode('euc-kr').hex(), vid, san.hex())\n",
      args);
  std::map<std::string, PythonFacts> facts;
  std::istringstream lines(out);
  std::string id, name, vid, san;
  while (lines >> id >> name >> vid >> san) {
    Bytes n = from_hex(name);
    facts[id] = {std::string(n.begin(), n.end()), vid, san};
  }
  return facts;
}

TEST_F(VidTest, FixtureUsersComputeTheirVidIdentityDataAndAltName) {
  auto ids = users_with_identity();
  ASSERT_GE(ids.size(), 5u);
  auto facts = python_facts(ids);
  ASSERT_EQ(facts.size(), ids.size());
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    const auto& c = fx::certificate(id);
    const Json::Value& idv = (*c.record)["identity"];
    const PythonFacts& py = facts[id];
    int alg = hash_number(idv["hash"].asString());
    ASSERT_NE(alg, -1);
    Buf random(c.random);
    ASSERT_FALSE(c.random.empty());

    Buf vid;
    ASSERT_EQ(ASN_VID_ComputeVID(m_ctx, &vid, alg, idv["idn"].asCString(), &random), 0u);
    EXPECT_EQ(vid.hex(), idv["vid"].asString());
    EXPECT_EQ(vid.hex(), py.vid);  // python's hashlib over the manifest's HashContent
    EXPECT_EQ(ASN_VID_VerifyVID(m_ctx, &vid, alg, idv["idn"].asCString(), &random), 0u);

    Buf identity;
    ASSERT_EQ(ASN_VID_IdentityData_Encode(m_ctx, &identity, py.name.c_str(), alg, &vid), 0u);
    EXPECT_EQ(identity.hex(), idv["identify_data"].asString());

    Buf san;
    ASSERT_EQ(ASN_VID_SubAltName_Encode(m_ctx, &san, py.name.c_str(), alg, &vid), 0u);
    EXPECT_EQ(san.hex(), py.san);
    if (id == "u01" || id == "u06") {
      EXPECT_EQ(san.hex(), to_hex(san_of(c.der)));  // openssl's reading too
    }

    // And back.
    char area[64] = "x";
    int32_t back_alg = 0;
    Buf back_vid;
    ASSERT_EQ(ASN_VID_SubAltName_Decode(m_ctx, area, sizeof area, &back_alg, &back_vid, &san), 0u);
    EXPECT_EQ(std::string(area), py.name);
    EXPECT_EQ(back_alg, alg);
    EXPECT_EQ(back_vid.hex(), idv["vid"].asString());
  }
}

TEST_F(VidTest, CertificateVidInfo) {
  auto facts = python_facts({"u01", "u06"});
  for (const std::string id : {"u01", "u06", "u07"}) {
    SCOPED_TRACE(id);
    const auto& c = fx::certificate(id);
    Bytes der = morv_test::read_file(c.der);
    EncodedBuffer in{static_cast<int64_t>(der.size()), der.data()};
    int pdu = PDU_Certificate;
    void* cert = nullptr;
    ASSERT_EQ(asn1Decode(_world, &pdu, &in, &cert), 0);
    char area[64];
    int32_t alg = 0;
    Buf vid;
    uint32_t rc = ASN_Cert_GetVIDInfo(m_ctx, cert, area, sizeof area, &alg, &vid);
    if (id == "u07") {
      EXPECT_EQ(rc, 18007u);  // no identity data: no subject alternative name
      EXPECT_EQ(vid.b.length, 0);
    } else {
      const Json::Value& idv = (*c.record)["identity"];
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(std::string(area), facts[id].name);
      EXPECT_EQ(alg, hash_number(idv["hash"].asString()));
      EXPECT_EQ(vid.hex(), idv["vid"].asString());
    }
    asn1FreePDU(_world, PDU_Certificate, cert);
  }
  EXPECT_EQ(ASN_Cert_GetVIDInfo(m_ctx, nullptr, nullptr, 0, nullptr, nullptr), 29003u);
}

TEST_F(VidTest, VerifyNoticesEveryChange) {
  const auto& c = fx::certificate("u01");
  const Json::Value& idv = (*c.record)["identity"];
  std::string idn = idv["idn"].asString();
  Buf random(c.random);
  Buf vid(from_hex(idv["vid"].asString()));
  ASSERT_EQ(ASN_VID_VerifyVID(m_ctx, &vid, 104, idn.c_str(), &random), 0u);

  std::string other_idn = idn;
  other_idn[5] = other_idn[5] == '0' ? '1' : '0';
  EXPECT_EQ(ASN_VID_VerifyVID(m_ctx, &vid, 104, other_idn.c_str(), &random), 29006u);
  Bytes flipped = c.random;
  flipped.back() ^= 0x01;
  Buf other_random(flipped);
  EXPECT_EQ(ASN_VID_VerifyVID(m_ctx, &vid, 104, idn.c_str(), &other_random), 29006u);
  EXPECT_EQ(ASN_VID_VerifyVID(m_ctx, &vid, 106, idn.c_str(), &random), 29006u);
  Bytes shorter = vid.bytes();
  shorter.pop_back();
  Buf short_vid(shorter);
  EXPECT_EQ(ASN_VID_VerifyVID(m_ctx, &short_vid, 104, idn.c_str(), &random), 29006u);
  // A computation that fails is a hash failure, not a mismatch.
  EXPECT_EQ(ASN_VID_VerifyVID(m_ctx, &vid, 999, idn.c_str(), &random), 29008u);
  EXPECT_EQ(ASN_VID_VerifyVID(m_ctx, &vid, 104, nullptr, &random), 29008u);
}

TEST_F(VidTest, ComputeEdgeCases) {
  // An empty random is a BIT STRING of no bits: 03 01 00.
  Buf empty;
  Buf vid;
  ASSERT_EQ(ASN_VID_ComputeVID(m_ctx, &vid, 104, "123", &empty), 0u);
  EXPECT_EQ(vid.hex(), python_vid("sha256", from_hex("3008 1303 313233 030100")));
  // Trailing zero octets of the random are all encoded (17 content octets).
  Bytes zeros(16, 0);
  zeros[0] = 0x80;
  Buf zero_random(zeros);
  ASSERT_EQ(ASN_VID_ComputeVID(m_ctx, &vid, 102, "1", &zero_random), 0u);
  EXPECT_EQ(vid.hex(), python_vid("sha1", from_hex("3016 130131 031100 80000000000000000000000000000000")));

  // Failures leave the output empty, even when it held something.
  Buf random(Bytes{1, 2, 3});
  Buf held(Bytes{9, 9});
  EXPECT_EQ(ASN_VID_ComputeVID(m_ctx, &held, 104, nullptr, &random), 29002u);
  EXPECT_EQ(held.b.length, 0);
  EXPECT_EQ(held.b.value, nullptr);
  EXPECT_EQ(ASN_VID_ComputeVID(m_ctx, &held, 104, "1", nullptr), 29002u);
  EXPECT_EQ(ASN_VID_ComputeVID(m_ctx, &held, 999, "1", &random), 29008u);
  EXPECT_EQ(held.b.length, 0);
  EXPECT_EQ(ASN_VID_ComputeVID(m_ctx, nullptr, 104, "1", &random), 29002u);
}

// DER helpers for hand-made values.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A SHA-256 VID value of the given octets.
Bytes vid_der_of(const Bytes& octets) {
  return tlv(0x30, cat({tlv(0x30, tlv(0x06, from_hex("608648016503040201"))), tlv(0xA0, tlv(0x04, octets))}));
}

TEST_F(VidTest, VidValueEncodeAndDecode) {
  Buf vid(Bytes(32, 0xAB));
  struct Case {
    int alg;
    uint32_t rc;
    const char* oid_hex;  // contents of the hash identifier
  } cases[] = {
      {102, 0, "2b0e03021a"},          {103, 0, "608648016503040204"}, {104, 0, "608648016503040201"},
      {105, 0, "608648016503040202"},  {106, 0, "608648016503040203"}, {101, 29004, nullptr},
      {100, 29004, nullptr},           {201, 29004, nullptr},          {700, 29004, nullptr},
      {-1, 29004, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.alg);
    Buf der;
    ASSERT_EQ(ASN_VID_Encode(m_ctx, &der, k.alg, &vid), k.rc);
    if (k.rc != 0) {
      EXPECT_EQ(der.b.length, 0);
      continue;
    }
    Bytes expected = tlv(0x30, cat({tlv(0x30, tlv(0x06, from_hex(k.oid_hex))), tlv(0xA0, tlv(0x04, vid.bytes()))}));
    EXPECT_EQ(der.hex(), to_hex(expected));
    int32_t alg = 0;
    Buf back;
    ASSERT_EQ(ASN_VID_Decode(m_ctx, &back, &alg, &der), 0u);
    EXPECT_EQ(alg, k.alg);
    EXPECT_EQ(back.hex(), vid.hex());
  }

  // A VID naming sha256WithRSAEncryption: 29005 with -1.
  Bytes rsa_vid = tlv(0x30, cat({tlv(0x30, cat({tlv(0x06, from_hex("2a864886f70d01010b")), from_hex("0500")})),
                                tlv(0xA0, tlv(0x04, Bytes{1, 2}))}));
  Buf in(rsa_vid);
  Buf out;
  int32_t alg = 0;
  EXPECT_EQ(ASN_VID_Decode(m_ctx, &out, &alg, &in), 29005u);
  EXPECT_EQ(alg, -1);
  EXPECT_EQ(out.b.length, 0);

  // A VID with octets behind it is not read.
  for (const Bytes& tail : {from_hex("00"), from_hex("0500"), vid_der_of(Bytes(32, 0x33))}) {
    Bytes good = vid_der_of(Bytes(32, 0x5A));
    Buf b(cat({good, tail}));
    EXPECT_EQ(ASN_VID_Decode(m_ctx, &out, &alg, &b), 29003u) << to_hex(tail);
    EXPECT_EQ(out.b.length, 0);
  }

  // Not a VID at all.
  for (const Bytes& bad : {Bytes{}, Bytes{0x30}, Bytes{0x04, 0x01, 0x00}, Bytes(rsa_vid.begin(), rsa_vid.end() - 1)}) {
    Buf b(bad);
    EXPECT_EQ(ASN_VID_Decode(m_ctx, &out, &alg, &b), 29003u);
  }
  EXPECT_EQ(ASN_VID_Decode(m_ctx, &out, &alg, nullptr), 29003u);
}

// A VID value for the identity tests: SHA-256, 32 octets of `fill`.
Bytes vid_der(unsigned char fill = 0x5A) { return vid_der_of(Bytes(32, fill)); }
Bytes attribute(const char* oid_hex, const Bytes& value) {
  return tlv(0x30, cat({tlv(0x06, from_hex(oid_hex)), value}));
}
constexpr const char* kIdVid = "2a831a8c9a440a010101";

TEST_F(VidTest, IdentityDataEdgeCasesAndHostileValues) {
  const Bytes name_utf8 = morv_test::bytes_of("\xea\xb9\x80\xeb\xaf\xbc\xec\xa4\x80");  // three Hangul syllables
  const std::string name_euckr = "\xb1\xe8\xb9\xce\xc1\xd8";
  struct Case {
    const char* what;
    Bytes der;
    uint32_t rc;
    const char* name;  // expected name, or null: empty
  } cases[] = {
      {"one VID", tlv(0x30, cat({tlv(0x0C, name_utf8), tlv(0x30, attribute(kIdVid, vid_der()))})), 0,
       name_euckr.c_str()},
      // One VID: of two, neither is read (nor the name), whichever would
      // decode or verify.
      {"two VIDs",
       tlv(0x30, cat({tlv(0x0C, name_utf8),
                      tlv(0x30, cat({attribute(kIdVid, vid_der()), attribute(kIdVid, vid_der(0x33))}))})),
       29003, nullptr},
      {"two VIDs, the first not decodable",
       tlv(0x30, cat({tlv(0x0C, name_utf8),
                      tlv(0x30, cat({attribute(kIdVid, tlv(0x30, Bytes{})), attribute(kIdVid, vid_der())}))})),
       29003, nullptr},
      {"the same VID twice",
       tlv(0x30, cat({tlv(0x0C, name_utf8),
                      tlv(0x30, cat({attribute(kIdVid, vid_der()), attribute(kIdVid, vid_der())}))})),
       29003, nullptr},
      {"one VID after an attribute of another type",
       tlv(0x30, cat({tlv(0x0C, name_utf8), tlv(0x30, cat({attribute("2a831a8c9a440a010102", vid_der(0x33)),
                                                           attribute(kIdVid, vid_der())}))})),
       0, name_euckr.c_str()},
      {"no userInfo", tlv(0x30, tlv(0x0C, name_utf8)), 29003, name_euckr.c_str()},
      {"other attributes only",
       tlv(0x30, cat({tlv(0x0C, name_utf8), tlv(0x30, attribute("2a831a8c9a440a010102", vid_der()))})), 29003,
       name_euckr.c_str()},
      {"truncated", Bytes{0x30, 0x10, 0x0C, 0x03, 'a', 'b'}, 29003, nullptr},
      {"realName not UTF-8",
       tlv(0x30, cat({tlv(0x0C, Bytes{0xC3, 0x28}), tlv(0x30, attribute(kIdVid, vid_der()))})), 29007, nullptr},
      {"realName without EUC-KR form",
       tlv(0x30, cat({tlv(0x0C, morv_test::bytes_of("\xf0\x9f\x98\x80")), tlv(0x30, attribute(kIdVid, vid_der()))})),
       29007, nullptr},
      {"name beyond the area",
       tlv(0x30, cat({tlv(0x0C, Bytes(40, 'n')), tlv(0x30, attribute(kIdVid, vid_der()))})), 29007, nullptr},
      {"name just fits",
       tlv(0x30, cat({tlv(0x0C, Bytes(31, 'n')), tlv(0x30, attribute(kIdVid, vid_der()))})), 0,
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
      {"VID not decodable", tlv(0x30, cat({tlv(0x0C, name_utf8), tlv(0x30, attribute(kIdVid, tlv(0x04, Bytes{1})))})),
       29003, name_euckr.c_str()},
      {"another IdentifyData behind it",
       cat({tlv(0x30, cat({tlv(0x0C, name_utf8), tlv(0x30, attribute(kIdVid, vid_der()))})),
            tlv(0x30, cat({tlv(0x0C, name_utf8), tlv(0x30, attribute(kIdVid, vid_der(0x33)))}))}),
       29003, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Buf in(k.der);
    char area[32];
    std::memset(area, 'x', sizeof area);
    int32_t alg = 0;
    Buf vid;
    EXPECT_EQ(ASN_VID_IdentityData_Decode(m_ctx, area, sizeof area, &alg, &vid, &in), k.rc);
    EXPECT_EQ(std::string(area, strnlen(area, sizeof area)), k.name != nullptr ? k.name : "");
    if (k.rc == 0) {
      EXPECT_EQ(alg, 104);
      EXPECT_EQ(vid.hex(), to_hex(Bytes(32, 0x5A)));
    } else {
      EXPECT_EQ(vid.b.length, 0);
    }

    // The same identity data inside a subject alternative name, after a
    // DNS name and an other-name of another type.
    Bytes other_name = tlv(0xA0, cat({tlv(0x06, from_hex("2a831a8c9a440a0102")), tlv(0xA0, k.der)}));
    Bytes ours = tlv(0xA0, cat({tlv(0x06, from_hex("2a831a8c9a440a0101")), tlv(0xA0, k.der)}));
    Bytes san = tlv(0x30, cat({tlv(0x82, morv_test::bytes_of("example.kr")), other_name, ours}));
    Buf san_in(san);
    std::memset(area, 'x', sizeof area);
    alg = 7;
    uint32_t rc = ASN_VID_SubAltName_Decode(m_ctx, area, sizeof area, &alg, &vid, &san_in);
    if (std::string(k.what) == "truncated") {
      EXPECT_EQ(rc, 29003u);  // the whole name list no longer decodes
    } else {
      EXPECT_EQ(rc, k.rc);
      EXPECT_EQ(std::string(area, strnlen(area, sizeof area)), k.name != nullptr ? k.name : "");
      EXPECT_EQ(alg, k.rc == 0 ? 104 : 7);  // written on success only
    }
  }

  // A name list without our other-name.
  Buf no_identity(tlv(0x30, tlv(0x82, morv_test::bytes_of("example.kr"))));
  char area[16] = "x";
  int32_t alg = 0;
  Buf vid;
  EXPECT_EQ(ASN_VID_SubAltName_Decode(m_ctx, area, sizeof area, &alg, &vid, &no_identity), 29003u);
  EXPECT_EQ(area[0], '\0');
}

// One identity per name list: two identity other-names (the holder's and
// another person's in either order, or the same twice) are no identity data,
// and nothing is written; one among names of other kinds is read.
TEST_F(VidTest, AltNameWithTwoIdentitiesIsNotRead) {
  auto identity = [](unsigned char fill) {
    Bytes data = tlv(0x30, cat({tlv(0x0C, morv_test::bytes_of("Hong")), tlv(0x30, attribute(kIdVid, vid_der(fill)))}));
    return tlv(0xA0, cat({tlv(0x06, from_hex("2a831a8c9a440a0101")), tlv(0xA0, data)}));
  };
  const Bytes holder = identity(0x5A), other = identity(0x33);
  const Bytes dns = tlv(0x82, morv_test::bytes_of("example.kr"));
  struct Case {
    const char* what;
    Bytes san;
    uint32_t rc;
  } cases[] = {
      {"the holder's", tlv(0x30, cat({dns, holder})), 0},
      {"the holder's, then another's", tlv(0x30, cat({holder, other})), 29003},
      {"another's, a DNS name, then the holder's", tlv(0x30, cat({other, dns, holder})), 29003},
      {"the holder's twice", tlv(0x30, cat({holder, holder})), 29003},
      // Read whole: what follows the list would go unread.
      {"the holder's list, another's list behind it", cat({tlv(0x30, holder), tlv(0x30, other)}), 29003},
      {"the holder's list, two octets behind it", cat({tlv(0x30, holder), Bytes{0xDE, 0xAD}}), 29003},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Buf san(k.san);
    char area[16];
    std::memset(area, 'x', sizeof area);
    int32_t alg = 7;
    Buf vid;
    EXPECT_EQ(ASN_VID_SubAltName_Decode(m_ctx, area, sizeof area, &alg, &vid, &san), k.rc);
    EXPECT_EQ(std::string(area, strnlen(area, sizeof area)), k.rc == 0 ? "Hong" : "");
    EXPECT_EQ(alg, k.rc == 0 ? 104 : 7);
    EXPECT_EQ(vid.hex(), k.rc == 0 ? to_hex(Bytes(32, 0x5A)) : "");
  }
}

// The certificates of make_vid_certs.py, decoded by the runtime alone (which
// takes a repeated extension): two subjectAltName extensions, one with two
// identity other-names, or one IdentifyData with two VIDs carry two
// identities, and the certificate's identity data is read from none of them.
TEST_F(VidTest, CertificateWithTwoIdentitiesGivesNoVidInfo) {
  static const fx::MadeFiles made("tests/src/csp_env/make_vid_certs.py");
  ASSERT_TRUE(made.made()) << made.error();
  const Json::Value& idv = (*fx::certificate("u01").record)["identity"];
  for (const char* name : {"vid-one", "vid-twice", "vid-twice-reversed", "vid-two-names", "vid-two-vids"}) {
    SCOPED_TRACE(name);
    Bytes der = morv_test::read_file(made.file(std::string(name) + ".der"));
    EncodedBuffer in{static_cast<int64_t>(der.size()), der.data()};
    int pdu = PDU_Certificate;
    void* cert = nullptr;
    ASSERT_EQ(asn1Decode(_world, &pdu, &in, &cert), 0);
    char area[64];
    int32_t alg = 0;
    Buf vid;
    const bool one = std::string(name) == "vid-one";
    EXPECT_EQ(ASN_Cert_GetVIDInfo(m_ctx, cert, area, sizeof area, &alg, &vid), one ? 0u : 29003u);
    EXPECT_EQ(vid.hex(), one ? idv["vid"].asString() : "");
    asn1FreePDU(_world, PDU_Certificate, cert);
  }
}

TEST_F(VidTest, IdentityDataEncodeRefusals) {
  Buf vid(Bytes(20, 1));
  Buf der;
  EXPECT_EQ(ASN_VID_IdentityData_Encode(m_ctx, &der, "abc", 201, &vid), 29004u);
  EXPECT_EQ(ASN_VID_SubAltName_Encode(m_ctx, &der, "abc", 101, &vid), 29004u);
  EXPECT_EQ(ASN_VID_IdentityData_Encode(m_ctx, &der, nullptr, 102, &vid), 29002u);
  // A byte sequence that is not EUC-KR: the code-set unit's code passes on.
  uint32_t rc = ASN_VID_IdentityData_Encode(m_ctx, &der, "\xb1", 102, &vid);
  EXPECT_NE(rc, 0u);
  EXPECT_EQ(der.b.length, 0);
  // An ASCII name round-trips through the subject alternative name.
  ASSERT_EQ(ASN_VID_SubAltName_Encode(m_ctx, &der, "Hong Gildong", 102, &vid), 0u);
  char area[32];
  int32_t alg = 0;
  Buf back;
  ASSERT_EQ(ASN_VID_SubAltName_Decode(m_ctx, area, sizeof area, &alg, &back, &der), 0u);
  EXPECT_STREQ(area, "Hong Gildong");
  EXPECT_EQ(alg, 102);
  EXPECT_EQ(back.hex(), vid.hex());
}

}  // namespace
