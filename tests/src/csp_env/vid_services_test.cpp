// One-call identity verification against the certificate fixtures.
#include <gtest/gtest.h>

#include <string>

#include "bvapi/csp.h"
#include "bvapi/csp_env.h"
#include "bvapi/prikey.h"
#include "fixtures.h"
#include "hex.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using morv_test::Bytes;
namespace fx = morv_test::fixtures;

struct Buf {
  _UString b{};
  Buf() = default;
  explicit Buf(const Bytes& bytes) { BVAPI_BIN_Set(&b, bytes.data(), static_cast<int32_t>(bytes.size())); }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  ~Buf() { BVAPI_BIN_Reset(&b); }
  _UString* operator&() { return &b; }
  std::string hex() const { return b.length > 0 ? morv_test::to_hex(b.value, static_cast<size_t>(b.length)) : ""; }
};

constexpr uint32_t kFailed = 0xFFFFFFFFu;

class VidServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u); }
};

TEST_F(VidServicesTest, EveryUserWithIdentityDataVerifies) {
  int checked = 0;
  for (const auto& id : fx::user_ids()) {
    SCOPED_TRACE(id);
    const auto& c = fx::certificate(id);
    Buf cert(morv_test::read_file(c.der));
    const Json::Value& idv = (*c.record)["identity"];
    Buf extracted;
    if (!idv.isObject()) {
      // No identity data (u07): nothing to extract, nothing verifies.
      EXPECT_EQ(BVAPI_CSP_ExtractVIDwithCert(&extracted, &cert), kFailed);
      Buf random(Bytes(20, 1));
      EXPECT_EQ(BVAPI_CSP_VerifyVID(&cert, &random, "9001011000101"), kFailed);
      continue;
    }
    ++checked;
    std::string idn = idv["idn"].asString();
    // The random as the holder has it: out of the decrypted private key.
    Buf encrypted(morv_test::read_file(c.key_file(c.store_form)));
    Buf rsa_key;
    Buf random;
    ASSERT_EQ(BVAPI_CSP_DecryptPrivateKey(&rsa_key, &random, c.password.c_str(), &encrypted), 0u);
    ASSERT_EQ(random.hex(), morv_test::to_hex(c.random));
    EXPECT_EQ(BVAPI_CSP_VerifyVID(&cert, &random, idn.c_str()), 0u);
    std::string changed = idn;
    changed.back() = changed.back() == '9' ? '8' : static_cast<char>(changed.back() + 1);
    EXPECT_EQ(BVAPI_CSP_VerifyVID(&cert, &random, changed.c_str()), kFailed);

    ASSERT_EQ(BVAPI_CSP_ExtractVIDwithCert(&extracted, &cert), 0u);
    EXPECT_EQ(extracted.hex(), idv["vid"].asString());

    int alg = idv["hash"].asString() == "SHA1" ? 102 : 104;
    Buf made;
    ASSERT_EQ(BVAPI_CSP_GenVID(alg, idn.c_str(), &random, &made), 0u);
    EXPECT_EQ(made.hex(), idv["vid"].asString());
  }
  EXPECT_GE(checked, 5);
}

// u01's certificate with u02's subjectAltName given as well, after or before
// its own (make_vid_certs.py; OpenSSL refuses both): the identity data is
// read from neither copy. Read first-wins, "vid-twice" would verify u01 and
// "vid-twice-reversed" would give u02's VID.
TEST_F(VidServicesTest, IdentityDataGivenTwiceIsNotRead) {
  static const fx::MadeFiles made("tests/src/csp_env/make_vid_certs.py");
  ASSERT_TRUE(made.made()) << made.error();
  const auto& c = fx::certificate("u01");
  Buf random(c.random);
  const std::string idn = (*c.record)["identity"]["idn"].asString();
  for (const char* name : {"vid-twice", "vid-twice-reversed"}) {
    SCOPED_TRACE(name);
    Buf cert(morv_test::read_file(made.file(std::string(name) + ".der")));
    EXPECT_EQ(BVAPI_CSP_VerifyVID(&cert, &random, idn.c_str()), kFailed);
    Buf out;
    EXPECT_EQ(BVAPI_CSP_ExtractVIDwithCert(&out, &cert), kFailed);
    EXPECT_EQ(out.b.length, 0);
  }
}

// One identity per certificate: u01's certificate, signed again by its
// authority (openssl verifies the chain), whose one subjectAltName holds
// u01's identity other-name and then u02's, or whose one IdentifyData holds
// u01's VID and then u02's (make_vid_certs.py). Neither person verifies and
// nothing is handed out; read last-wins, u02 would verify as the holder and
// u02's VID would come out. "vid-one", rebuilt the same way from u01's
// identity alone, is u01's certificate octet for octet and verifies u01.
TEST_F(VidServicesTest, TwoIdentitiesInOneCertificateAreNotRead) {
  static const fx::MadeFiles made("tests/src/csp_env/make_vid_certs.py");
  ASSERT_TRUE(made.made()) << made.error();
  const auto& holder = fx::certificate("u01");
  const auto& other = fx::certificate("u02");
  ASSERT_EQ(morv_test::read_file(made.file("vid-one.der")), morv_test::read_file(holder.der));
  struct Person {
    Bytes random;
    std::string idn;
  };
  const Person people[] = {{holder.random, (*holder.record)["identity"]["idn"].asString()},
                           {other.random, (*other.record)["identity"]["idn"].asString()}};
  for (const char* name : {"vid-one", "vid-two-names", "vid-two-vids"}) {
    SCOPED_TRACE(name);
    const bool one = std::string(name) == "vid-one";
    if (!one) {
      auto r = morv_test::run_process({"openssl", "verify", "-CAfile", fx::path("ca/root.pem"), "-untrusted",
                                       fx::path("ca/" + holder.authority + ".pem"), made.file(std::string(name) + ".der")});
      EXPECT_NE(r.out.find(": OK"), std::string::npos) << r.out << r.err;
    }
    Buf cert(morv_test::read_file(made.file(std::string(name) + ".der")));
    for (const auto& person : people) {
      SCOPED_TRACE(person.idn);
      Buf random(person.random);
      const bool holder_of_one = one && &person == &people[0];
      EXPECT_EQ(BVAPI_CSP_VerifyVID(&cert, &random, person.idn.c_str()), holder_of_one ? 0u : kFailed);
    }
    Buf out;
    EXPECT_EQ(BVAPI_CSP_ExtractVIDwithCert(&out, &cert), one ? 0u : kFailed);
    EXPECT_EQ(out.hex(), one ? (*holder.record)["identity"]["vid"].asString() : "");
  }
}

TEST_F(VidServicesTest, Refusals) {
  const auto& c = fx::certificate("u01");
  Buf cert(morv_test::read_file(c.der));
  Buf random(c.random);
  Buf empty;
  Buf out;
  EXPECT_EQ(BVAPI_CSP_GenVID(104, nullptr, &random, &out), 12001u);
  EXPECT_EQ(BVAPI_CSP_GenVID(104, "1", nullptr, &out), 12001u);
  EXPECT_EQ(BVAPI_CSP_GenVID(104, "1", &empty, &out), 12001u);
  EXPECT_EQ(BVAPI_CSP_GenVID(104, "1", &random, nullptr), 12001u);
  EXPECT_EQ(BVAPI_CSP_GenVID(999, "1", &random, &out), 12023u);
  EXPECT_EQ(out.b.length, 0);

  EXPECT_EQ(BVAPI_CSP_VerifyVID(nullptr, &random, "1"), 12001u);
  EXPECT_EQ(BVAPI_CSP_VerifyVID(&empty, &random, "1"), 12001u);
  EXPECT_EQ(BVAPI_CSP_VerifyVID(&cert, &empty, "1"), 12001u);
  EXPECT_EQ(BVAPI_CSP_VerifyVID(&cert, &random, nullptr), 12001u);
  EXPECT_EQ(BVAPI_CSP_ExtractVIDwithCert(nullptr, &cert), 12001u);
  EXPECT_EQ(BVAPI_CSP_ExtractVIDwithCert(&out, &empty), 12001u);

  // Not a certificate.
  Buf junk(Bytes{0x30, 0x03, 0x02, 0x01, 0x01});
  EXPECT_EQ(BVAPI_CSP_VerifyVID(&junk, &random, "1"), kFailed);
  EXPECT_EQ(BVAPI_CSP_ExtractVIDwithCert(&out, &junk), kFailed);
  EXPECT_EQ(out.b.length, 0);
}

}  // namespace
