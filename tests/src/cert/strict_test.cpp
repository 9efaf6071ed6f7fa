// Fields that must not be carried into others: validity times with a field
// out of range fail every time check (and are shown as no date), and a
// certificate or list that gives one extension twice is not read. The
// fixtures (make_strict_certs.py) are signed again by the fixture root after
// the change, so only the changed field can be at fault; `openssl verify`
// judges the same files.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "asn/context.h"
#include "bvapi/asn.h"
#include "bvapi/cert.h"
#include "bvapi/crl.h"
#include "bvapi/csp.h"
#include "bvapi/csp_crl.h"
#include "cert/internal.h"
#include "fixtures.h"
#include "hex.h"
#include "process.h"
#include "utc.h"

namespace {

namespace fx = morv_test::fixtures;
using morv_test::Bytes;

using morv_test::gm;

const fx::MadeFiles& made() {
  static const fx::MadeFiles files("tests/src/cert/make_strict_certs.py");
  return files;
}

_UString view(const Bytes& b) { return _UString{static_cast<int32_t>(b.size()), const_cast<unsigned char*>(b.data())}; }

// `openssl verify` of a made certificate under the fixture root at a time,
// optionally against a made CRL; its combined output, empty when it passes.
std::string openssl_refusal(const std::string& cert, time_t at, const std::string& crl = "") {
  std::string pem = made().file(cert + ".pem");
  auto x = morv_test::run_process({"openssl", "x509", "-inform", "der", "-in", made().file(cert + ".der"), "-out", pem});
  if (x.status != 0) return "openssl x509 refuses: " + x.err;
  std::vector<std::string> args{"openssl", "verify", "-attime", std::to_string(at), "-CAfile", fx::path("ca/root.pem")};
  if (!crl.empty()) {
    std::string crl_pem = made().file(crl + ".pem");
    auto c = morv_test::run_process(
        {"openssl", "crl", "-inform", "der", "-in", made().file(crl + ".der"), "-out", crl_pem});
    if (c.status != 0) return "openssl crl refuses: " + c.err;
    args.insert(args.end(), {"-crl_check", "-CRLfile", crl_pem});
  }
  args.push_back(pem);
  auto r = morv_test::run_process(args);
  return r.status == 0 ? std::string() : r.out + r.err;
}

class StrictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(made().made()) << made().error();
    ASSERT_EQ(m_context.code(), 0u);
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
  }
  static Bytes file(const std::string& name) { return morv_test::read_file(made().file(name + ".der")); }
  static Bytes root() { return morv_test::read_file(fx::path("ca/root.der")); }

  uint32_t check(const Bytes& cert, const Bytes& crl, time_t at, uint32_t flags) {
    Bytes ca = root();
    _UString c = view(cert), a = view(ca), l = view(crl);
    testing::internal::CaptureStderr();
    uint32_t rc = BVAPI_CSP_CheckValidCert(&c, &a, &l, static_cast<int64_t>(at), flags);
    testing::internal::GetCapturedStderr();
    return rc;
  }

  std::string error_text() {
    char text[ASN_CONTEXT_SIZE] = {};
    EXPECT_EQ(ASN_GetErrMsg(m_context.get(), text), 0u);
    return text;
  }

  pki::asn::ScopedContext m_context;
};

// A bound with a month, day (within its month), hour, minute or second out
// of range is no date: the certificate still decodes, and every check of its
// period fails, as OpenSSL's "format error" does. Each bad row would pass at
// its time if its fields were carried into the next ones.
TEST_F(StrictTest, ValidityFieldsOutOfRangeFailTheTimeChecks) {
  struct Case {
    const char* cert;
    time_t at;
    bool valid;
  } cases[] = {
      {"time-na-month99", gm(2025, 6, 15, 0, 0, 0), false},    // 2024-05-11 with month 99
      {"time-na-hour99", gm(2025, 6, 15, 0, 0, 0), false},     // three days ago, hour 99
      {"time-na-day99", gm(2025, 6, 15, 0, 0, 0), false},      // day 99 of this month
      {"time-nb-day00", gm(2025, 6, 15, 0, 0, 0), false},      // ten hours ahead, day 00
      {"time-na-feb29", gm(2025, 3, 1, 6, 0, 0), false},       // 29 February 2025
      {"time-na-second60", gm(2025, 6, 15, 0, 0, 30), false},  // second 60
      {"time-na-minute60", gm(2025, 6, 15, 0, 30, 0), false},  // minute 60
      {"time-na-hour24", gm(2025, 6, 15, 12, 0, 0), false},    // hour 24
      {"time-na-gen-month13", gm(2050, 12, 31, 12, 0, 0), false},  // GeneralizedTime, month 13
      {"time-na-leap-feb29", gm(2024, 2, 29, 23, 59, 58), true},   // 29 February 2024 is a date
      {"time-na-second59", gm(2025, 6, 15, 0, 0, 30), true},
  };
  Bytes current = file("crl-next-current");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert);
    Bytes der = file(c.cert);
    Certificate* cert = nullptr;
    ASSERT_EQ(ASN_Cert_GetAsnCert(m_context.get(), der.data(), static_cast<int32_t>(der.size()), &cert), 0u);
    EXPECT_EQ(ASN_Cert_VerifyTime(m_context.get(), cert, c.at), c.valid ? 0u : CERT_ERR_VALIDITY);
    ASN_Cert_FreeCertCache(&cert, 1);

    uint32_t time_code = c.valid ? 0u : static_cast<uint32_t>(BVAPI_CSP_ERR_CERT_TIME);
    EXPECT_EQ(check(der, current, c.at, BVAPI_CHECK_CERT_TIME), time_code);
    EXPECT_EQ(check(der, current, c.at, BVAPI_CHECK_CERT_TIME | BVAPI_CHECK_CERT_SIGNATURE), time_code);
    if (!c.valid) {
      EXPECT_EQ(check(der, current, c.at, 115), time_code);
    }

    std::string refusal = openssl_refusal(c.cert, c.at);
    EXPECT_EQ(refusal.empty(), c.valid) << refusal;
    if (!c.valid) {
      EXPECT_NE(refusal.find("format error in certificate's not"), std::string::npos) << refusal;
    }
  }
}

// The details of such a certificate show no date for the bound out of range,
// rather than the date its fields would be carried into.
TEST_F(StrictTest, DetailsShowNoDateForABoundOutOfRange) {
  Bytes der = file("time-na-month99");
  auto info = std::make_unique<CertTextInfo>();
  ASSERT_EQ(ASN_Cert_GetCertInfo(m_context.get(), der.data(), static_cast<int32_t>(der.size()), info.get(), 0), 0u);
  EXPECT_STREQ(info->validTo, "");
  EXPECT_NE(std::string(info->validFrom).find("2024-01-01"), std::string::npos) << info->validFrom;
}

// A list whose nextUpdate (a year ago) is written with month 99 is not
// current: ASN_Crl_VerifyTime gives 21005 and the certificate check 12009.
TEST_F(StrictTest, CrlNextUpdateOutOfRangeIsNotCurrent) {
  struct Case {
    const char* crl;
    time_t at;
    bool current;
  } cases[] = {
      {"crl-next-month99", gm(2025, 6, 15, 0, 0, 0), false},
      {"crl-next-current", gm(2025, 6, 14, 0, 0, 0), true},
      {"crl-next-current", gm(2025, 6, 15, 0, 0, 1), false},
  };
  Bytes cert = file("time-na-second59");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.crl) + " at " + std::to_string(c.at));
    Bytes der = file(c.crl);
    CertificateList* crl = nullptr;
    ASSERT_EQ(ASN_Crl_GetAsnCrl(m_context.get(), der.data(), static_cast<int32_t>(der.size()), &crl), 0u);
    EXPECT_EQ(ASN_Crl_VerifyTime(m_context.get(), crl, c.at), c.current ? 0u : CRL_ERR_EXPIRED);
    ASN_freePDU(79, crl);
    EXPECT_EQ(check(cert, der, c.at, BVAPI_CHECK_CRL_TIME),
              c.current ? 0u : static_cast<uint32_t>(BVAPI_CSP_ERR_CRL_TIME));
    std::string refusal = openssl_refusal("time-na-second59", c.at, c.crl);
    EXPECT_EQ(refusal.empty(), c.current) << refusal;
  }
  EXPECT_NE(openssl_refusal("time-na-second59", gm(2025, 6, 15, 0, 0, 0), "crl-next-month99")
                .find("format error in CRL's nextUpdate field"),
            std::string::npos);
  // Its details show no date for nextUpdate.
  Bytes der = file("crl-next-month99");
  CrlTextInfo info{};
  ASSERT_EQ(ASN_Crl_GetCrlInfo(m_context.get(), der.data(), static_cast<int32_t>(der.size()), &info, 0), 0u);
  EXPECT_STREQ(info.nextUpdate, "");
  EXPECT_NE(std::string(info.thisUpdate), "");
}

// A revocation date out of range is not reported as a date, while the entry
// still counts: the certificate is revoked.
TEST_F(StrictTest, RevocationDateOutOfRangeIsNotReported) {
  Bytes der = file("crl-revoked-month99");
  CertificateList* crl = nullptr;
  ASSERT_EQ(ASN_Crl_GetAsnCrl(m_context.get(), der.data(), static_cast<int32_t>(der.size()), &crl), 0u);
  struct Case {
    const char* cert;
    int64_t time;  // reported; -7: left as it was
  } cases[] = {{"time-na-month99", -7}, {"time-na-second59", gm(2025, 1, 1, 0, 0, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert);
    Bytes cert_der = file(c.cert);
    Certificate* cert = nullptr;
    ASSERT_EQ(ASN_Cert_GetAsnCert(m_context.get(), cert_der.data(), static_cast<int32_t>(cert_der.size()), &cert), 0u);
    int64_t time = -7;
    EXPECT_EQ(ASN_Crl_IsCertRevokedAndInfo(m_context.get(), crl, cert, &time, nullptr), 1);
    EXPECT_EQ(time, c.time);
    ASN_Cert_FreeCertCache(&cert, 1);
  }
  ASN_freePDU(79, crl);
}

// A certificate that gives one extension twice does not decode where the
// toolkit reads certificates: whichever copy a verdict would read, the other
// may deny it (for "san", good.example then evil.example: the name
// constraint check would have passed on the first copy). OpenSSL refuses
// each, policyConstraints excepted (OpenSSL 3.0 does not look for that one;
// refusing it too is stricter). The control with one subjectAltName beside an
// unknown extension reads as before.
TEST_F(StrictTest, RepeatedCertificateExtensionsAreNotRead) {
  struct Case {
    const char* name;
    bool openssl_refuses;
  } cases[] = {
      {"dup-san", true}, {"dup-aki", true}, {"dup-bc-ca-first", true}, {"dup-bc-ca-last", true},
      {"dup-pc", false}, {"dup-ku", true},  {"dup-eku", true},         {"dup-ski", true},
  };
  const time_t at = gm(2025, 6, 15, 0, 0, 0);
  Bytes crl = file("crl-next-current");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes der = file(c.name);
    Certificate* cert = nullptr;
    e_errno = 0;
    EXPECT_EQ(ASN_Cert_GetAsnCert(m_context.get(), der.data(), static_cast<int32_t>(der.size()), &cert),
              CERT_ERR_DECODE);
    EXPECT_EQ(e_errno, static_cast<int32_t>(CERT_ERR_DECODE));
    EXPECT_EQ(cert, nullptr);
    if (cert != nullptr) ASN_Cert_FreeCertCache(&cert, 1);

    auto info = std::make_unique<CertTextInfo>();
    EXPECT_EQ(ASN_Cert_GetCertInfo(m_context.get(), der.data(), static_cast<int32_t>(der.size()), info.get(), 0),
              CERT_ERR_DECODE);
    EXPECT_NE(error_text().find("::Certificate_PDU::extension repeated::"), std::string::npos) << error_text();
    EXPECT_EQ(check(der, crl, at, 0), CERT_ERR_DECODE);

    if (c.openssl_refuses) {
      EXPECT_FALSE(openssl_refusal(c.name, at).empty());
    }
  }
  Bytes single = file("dup-single");
  Certificate* cert = nullptr;
  ASSERT_EQ(ASN_Cert_GetAsnCert(m_context.get(), single.data(), static_cast<int32_t>(single.size()), &cert), 0u);
  EXPECT_EQ(ASN_Cert_CheckNameConstraints(1, "good.example", cert), 0);
  EXPECT_EQ(ASN_Cert_CheckNameConstraints(1, "evil.example", cert), -1);
  ASN_Cert_FreeCertCache(&cert, 1);
  auto info = std::make_unique<CertTextInfo>();
  EXPECT_EQ(ASN_Cert_GetCertInfo(m_context.get(), single.data(), static_cast<int32_t>(single.size()), info.get(), 0),
            0u);
  EXPECT_STREQ(info->subjectAltName, "good.example");
  EXPECT_EQ(check(single, crl, at, 0), 0u);
  EXPECT_EQ(openssl_refusal("dup-single", at), "");
}

// A list, or one of its entries, that gives an extension twice (RFC 5280
// 5.2, 5.3) does not decode either (21003); OpenSSL 3.0 reads both, so this
// is stricter. The same entry with one reason code reads.
TEST_F(StrictTest, RepeatedCrlExtensionsAreNotRead) {
  struct Case {
    const char* name;
    uint32_t code;
  } cases[] = {{"dupcrl-number", CRL_ERR_DECODE}, {"dupcrl-reason", CRL_ERR_DECODE}, {"dupcrl-single", 0u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes der = file(c.name);
    CertificateList* crl = nullptr;
    EXPECT_EQ(ASN_Crl_GetAsnCrl(m_context.get(), der.data(), static_cast<int32_t>(der.size()), &crl), c.code);
    EXPECT_EQ(crl != nullptr, c.code == 0);
    if (crl != nullptr) ASN_freePDU(79, crl);
    CrlTextInfo info{};
    EXPECT_EQ(ASN_Crl_GetCrlInfo(m_context.get(), der.data(), static_cast<int32_t>(der.size()), &info, 0), c.code);
    if (c.code != 0) {
      EXPECT_NE(error_text().find("extension repeated"), std::string::npos) << error_text();
    }
  }
}

// Repeated identifiers are found whatever their length and wherever they
// differ: identifiers longer than 16 octets are told apart by their tails.
TEST(RepeatedExtensions, EqualIdentifiersAreFoundWhereverTheyDiffer) {
  const std::string long_a = "2a864886f70d01090f0102030405060708091011";  // 20 octets
  const std::string long_b = "2a864886f70d01090f0102030405060708091012";  // the last octet differs
  const std::string sixteen = "2a864886f70d01090f01020304050607";         // 16 octets, a prefix of both
  struct Row {
    std::vector<std::string> ids;
    bool repeats;
  } rows[] = {
      {{"551d11"}, false},
      {{"551d11", "551d0e", "551d13"}, false},
      {{"551d11", "551d0e", "551d11"}, true},
      {{long_a, long_b}, false},
      {{long_a, sixteen, long_b, long_a}, true},
      {{sixteen, long_a, sixteen}, true},
      {{sixteen, long_a, "2a864886f70d01090f0102030405060708"}, false},
  };
  for (const auto& row : rows) {
    std::vector<Bytes> octets;
    for (const auto& id : row.ids) octets.push_back(morv_test::from_hex(id));
    std::vector<Extensions_node> nodes(octets.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].value.extnID.length = static_cast<uint16_t>(octets[i].size());
      nodes[i].value.extnID.value = octets[i].data();
      nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    EXPECT_EQ(pki::cert::repeats_extension(nodes.data()), row.repeats) << ::testing::PrintToString(row.ids);
  }
}

}  // namespace
