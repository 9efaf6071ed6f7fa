// The one-call services: CRL details, printing, and the certificate check
// against a CA certificate and a CRL.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bvapi/csp_crl.h"
#include "crl_common.h"

namespace {

using namespace crl_test;

// 2026-03-01: inside every list's and certificate's window.
constexpr int64_t kNow = 1772323200;

struct Inputs {
  std::vector<unsigned char> cert, ca, crl;
  _UString cert_u, ca_u, crl_u;
  Inputs(const std::string& cert_id, const std::string& ca_id, const std::string& crl_name)
      : cert(cert_der(cert_id)), ca(cert_der(ca_id)), crl(crl_der(crl_name)) {
    cert_u = view(cert);
    ca_u = view(ca);
    crl_u = view(crl);
  }
  uint32_t check(int64_t time, uint32_t flags) { return BVAPI_CSP_CheckValidCert(&cert_u, &ca_u, &crl_u, time, flags); }
};

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u); }
};

TEST_F(CheckTest, ChecksInTheirOrder) {
  const uint32_t all = 1 | 2 | 16 | 32 | 64;
  int64_t expired = seconds(morv_test::fixtures::certificate("u01/km").record->operator[]("not_after").asString()) + 1;
  int64_t crl_next = seconds(crls()["Dalvena"]["next_update"].asString());
  struct Case {
    const char* what;
    const char* cert;
    const char* ca;
    const char* crl;
    int64_t time;
    uint32_t flags;
    uint32_t expected;
  } cases[] = {
      {"every check passes", "u01", "Dalvena", "Dalvena", kNow, all, 0},
      {"no check asked", "u01/km", "MORV", "MORV-v1", 0, 0, 0},
      {"revoked", "u01/km", "Dalvena", "Dalvena", kNow, all, 12011},
      {"expired and revoked: time first", "u01/km", "Dalvena", "Dalvena", expired, 1 | 64, 12008},
      {"not yet valid", "u01", "Dalvena", "Dalvena", 0, 1, 12008},
      {"signed by another CA", "u01", "MORV", "Dalvena", kNow, 2, 12005},
      {"CRL out of date", "u01", "Dalvena", "Dalvena", crl_next + 1, 16, 12009},
      {"CRL without nextUpdate", "u02", "MORV", "MORV-no-next", kNow, 16, 12009},
      {"CRL signed by another CA", "u01", "MORV", "Dalvena", kNow, 32, 12010},
      {"CRL with mixed algorithms", "u02", "MORV", "MORV-mismatch", kNow, 32, 12010},
      {"revoked on a BER list", "u02", "MORV", "MORV-ber", kNow, all, 12011},
      {"not on a BER list", "u03", "MORV", "MORV-ber", kNow, all, 0},
      {"revocation without the CRL signature", "u01/km", "MORV", "Dalvena", kNow, 64, 12011},
      {"a list of another issuer covers nothing", "u01", "Dalvena", "MORV-v1", kNow, 64, 12001},
      {"an indirect list covers nothing", "u08", "ZORTEK", "ZORTEK-indirect", kNow, 64, 12001},
      {"an unknown critical extension", "u08", "ZORTEK", "ZORTEK-critical", kNow, 64, 12001},
      {"the same lists without bit 64", "u08", "ZORTEK", "ZORTEK-critical", kNow, 1 | 2 | 16 | 32, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Inputs in(c.cert, c.ca, c.crl);
    EXPECT_EQ(in.check(c.time, c.flags), c.expected);
  }
}

// The three inputs are decoded whatever the flags.
TEST_F(CheckTest, InputsAreDecodedFirst) {
  Inputs in("u01", "Dalvena", "Dalvena");
  std::vector<unsigned char> junk = {0x30, 0x03, 0x02, 0x01};
  _UString junk_u = view(junk);
  EXPECT_EQ(BVAPI_CSP_CheckValidCert(&in.cert_u, &in.ca_u, &junk_u, kNow, 0), CRL_ERR_DECODE);
  EXPECT_EQ(BVAPI_CSP_CheckValidCert(&junk_u, &in.ca_u, &in.crl_u, kNow, 0), CERT_ERR_DECODE);
  EXPECT_EQ(BVAPI_CSP_CheckValidCert(&in.cert_u, &in.ca_u, nullptr, kNow, 0), BVAPI_CSP_ERR_ARGUMENT);
  _UString empty{0, in.crl.data()};
  EXPECT_EQ(BVAPI_CSP_CheckValidCert(&in.cert_u, &in.ca_u, &empty, kNow, 0), BVAPI_CSP_ERR_ARGUMENT);
}

TEST_F(CheckTest, DetailsAndPrinting) {
  auto der = crl_der("Wide4096");
  _UString u = view(der);
  CrlTextInfo info{};
  ASSERT_EQ(BVAPI_CSP_GetCrlInfo(&info, &u), 0u);
  EXPECT_EQ(std::strlen(info.signature), 1024u);
  EXPECT_STREQ(info.authorityKeyId, crls()["Wide4096"]["authority_key_id"].asCString());
  EXPECT_EQ(BVAPI_CSP_GetCrlInfo(&info, nullptr), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_GetCrlInfo(nullptr, &u), BVAPI_CSP_ERR_ARGUMENT);
  morv_test::TempDir dir;
  std::string path = dir.file("printed.txt");
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  auto v1 = crl_der("MORV-v1");
  _UString v1u = view(v1);
  CrlTextInfo plain{};
  ASSERT_EQ(BVAPI_CSP_GetCrlInfo(&plain, &v1u), 0u);
  BVAPI_CSP_PrintCrlInfo(f, &plain);
  BVAPI_CSP_PrintCrlInfo(f, nullptr);
  // A field filled to its end without a terminator prints within its size.
  CrlTextInfo unterminated{};
  std::memset(unterminated.crlNumber, '7', sizeof unterminated.crlNumber);
  std::memset(unterminated.issuingDistributionPoint, 'u', sizeof unterminated.issuingDistributionPoint);
  unterminated.issuingDistributionPoint[3] = '\0';
  BVAPI_CSP_PrintCrlInfo(f, &unterminated);
  std::fclose(f);
  auto printed = morv_test::read_file(path);
  std::string text(printed.begin(), printed.end());
  std::string expected = std::string("Version : Version 1\n") + "Issuer : " + plain.issuer + "\n" +
                         "ThisUpdate : " + plain.thisUpdate + "\n" + "NextUpdate : " + plain.nextUpdate + "\n" +
                         "SignatureAlgId : sha256WithRSAEncryption\n" + "signature : " + plain.signature + "\n" +
                         "CrlNumber : " + std::string(32, '7') + "\n" + "IssuingDistributionPoint : uuu\n";
  EXPECT_EQ(text, expected);
}

}  // namespace
