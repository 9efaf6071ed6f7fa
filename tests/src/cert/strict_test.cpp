// Fields that must not be carried into others: validity times with a field
// out of range fail every time check (and are shown as no date), and a
// certificate or list that gives one extension twice is not read. The
// fixtures (make_strict_certs.py) are signed again by the fixture root after
// the change, so only the changed field can be at fault; `openssl verify`
// judges the same files.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asn/context.h"
#include "bvapi/asn.h"
#include "bvapi/cert.h"
#include "bvapi/crl.h"
#include "bvapi/csp.h"
#include "bvapi/csp_cert.h"
#include "bvapi/csp_crl.h"
#include "bvapi/envelope.h"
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

// Certificate values that did not come from ASN_Cert_GetAsnCert: from the
// generic decoder (PDU 75), and from the certificate-path PDU, both the copy
// of the certificate handed in and the certificate of the path. Each is
// released with the record it came in.
class OtherDecodings {
 public:
  explicit OtherDecodings(const Bytes& der) {
    int pdu = 75;
    EncodedBuffer in{static_cast<int64_t>(der.size()), const_cast<unsigned char*>(der.data())};
    void* value = nullptr;
    EXPECT_EQ(FormatFreeDecode(&pdu, &in, &value), 0u);
    m_generic = static_cast<Certificate*>(value);
    if (m_generic == nullptr) return;
    // A PCaPubs list of the one certificate: its DER under a SEQUENCE header.
    Bytes list{0x30, 0x82, static_cast<unsigned char>(der.size() >> 8), static_cast<unsigned char>(der.size())};
    list.insert(list.end(), der.begin(), der.end());
    _UString path{static_cast<int32_t>(list.size()), list.data()};
    EXPECT_EQ(ASN_CMS_Asn1DecodeCertPath(&path, m_generic, &m_pair), 0u);
  }
  ~OtherDecodings() {
    if (m_generic != nullptr) ASN_freePDU(75, m_generic);
    if (m_pair != nullptr) ASN_freePDU(PDU_Certificates, m_pair);
  }
  OtherDecodings(const OtherDecodings&) = delete;
  OtherDecodings& operator=(const OtherDecodings&) = delete;

  // The values with what they came from; null where a decoding failed.
  std::vector<std::pair<const char*, const Certificate*>> values() const {
    const Certificate* in_path = nullptr;
    if (m_pair != nullptr && m_pair->certificationPath != nullptr) in_path = &m_pair->certificationPath->value;
    return {{"FormatFreeDecode", m_generic},
            {"certificate path, copy", m_pair != nullptr ? m_pair->userCertificate : nullptr},
            {"certificate path, list", in_path}};
  }

 private:
  Certificate* m_generic = nullptr;
  Certificates* m_pair = nullptr;
};

// However a certificate was decoded, an extension it gives twice is read by
// no look-up: each verdict fails closed (not a CA, not issued, the name
// constraint not met, no value from a getter, neither copy handed out, no
// details), where first-wins would have read the first copy. OpenSSL refuses
// these certificates (RepeatedCertificateExtensionsAreNotRead). The control
// with one subjectAltName reads alike on every road.
TEST_F(StrictTest, RepeatedExtensionsAreNotReadWhateverDecodedTheCertificate) {
  Bytes root_der = root();
  Certificate* issuer = nullptr;
  ASSERT_EQ(ASN_Cert_GetAsnCert(m_context.get(), root_der.data(), static_cast<int32_t>(root_der.size()), &issuer), 0u);
  auto oid_of = [](const unsigned char (&octets)[3]) {
    return EncodedOid{3, const_cast<unsigned char*>(octets)};
  };
  static const unsigned char kSan[] = {0x55, 0x1d, 0x11}, kAki[] = {0x55, 0x1d, 0x23}, kBc[] = {0x55, 0x1d, 0x13},
                             kPc[] = {0x55, 0x1d, 0x24}, kKu[] = {0x55, 0x1d, 0x0f}, kEku[] = {0x55, 0x1d, 0x25},
                             kSki[] = {0x55, 0x1d, 0x0e};
  uint32_t path = 7, explicit_policy = 9, mapping = 9;
  struct Row {
    const char* name;
    const unsigned char (&id)[3];
    // The verdict read from the repeated extension; -1 when it fails closed.
    std::function<int(const Certificate*)> verdict;
  } rows[] = {
      {"dup-bc-ca-first", kBc, [&](const Certificate* c) { return ASN_Cert_CheckBasicConstraints(&path, c); }},
      {"dup-bc-ca-last", kBc, [&](const Certificate* c) { return ASN_Cert_CheckBasicConstraints(&path, c); }},
      {"dup-aki", kAki, [&](const Certificate* c) { return ASN_Cert_IsIssued(c, issuer) == 1 ? 0 : -1; }},
      {"dup-san", kSan,
       [](const Certificate* c) { return ASN_Cert_CheckNameConstraints(1, "good.example evil.example", c); }},
      {"dup-pc", kPc,
       [&](const Certificate* c) { return ASN_Cert_CheckPolicyConstraints(&explicit_policy, &mapping, c); }},
      {"dup-ku", kKu,
       [](const Certificate* c) {
         int critical = -5;
         KeyUsage* v = ASN_Cert_GetKeyUsage(c, &critical);
         ASN_freePDU(4, v);
         return v != nullptr || critical != -5 ? 0 : -1;
       }},
      {"dup-eku", kEku,
       [](const Certificate* c) {
         ExtKeyUsageSyntax* v = ASN_Cert_GetExtKeyUsageSyntax(c, nullptr);
         ASN_freePDU(17, v);
         return v != nullptr ? 0 : -1;
       }},
      {"dup-ski", kSki,
       [](const Certificate* c) {
         _UString id{};
         int rc = ASN_Cert_GetSKID(c, &id);
         BVAPI_BIN_Reset(&id);
         SubjectKeyIdentifier* v = ASN_Cert_GetSubjectKeyID(c);
         ASN_freePDU(3, v);
         return rc == 0 || v != nullptr ? 0 : -1;
       }},
  };
  for (const auto& row : rows) {
    OtherDecodings decoded(file(row.name));
    for (const auto& [road, cert] : decoded.values()) {
      SCOPED_TRACE(std::string(row.name) + " from " + road);
      ASSERT_NE(cert, nullptr);
      EXPECT_EQ(row.verdict(cert), -1);
      EncodedOid id = oid_of(row.id);
      EXPECT_EQ(ASN_Cert_GetExtensions(cert, &id), nullptr);
      auto info = std::make_unique<CertTextInfo>();
      EXPECT_EQ(ASN_ExtractExtension(cert, info.get(), 0), -1);
    }
  }
  EXPECT_EQ(path, 7u);
  EXPECT_EQ(explicit_policy, 9u);
  EXPECT_EQ(mapping, 9u);

  OtherDecodings single(file("dup-single"));
  for (const auto& [road, cert] : single.values()) {
    SCOPED_TRACE(std::string("dup-single from ") + road);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(ASN_Cert_CheckNameConstraints(1, "good.example", cert), 0);
    EXPECT_EQ(ASN_Cert_CheckNameConstraints(1, "evil.example", cert), -1);
    EncodedOid id = oid_of(kSan);
    EXPECT_NE(ASN_Cert_GetExtensions(cert, &id), nullptr);
    auto info = std::make_unique<CertTextInfo>();
    EXPECT_EQ(ASN_ExtractExtension(cert, info.get(), 0), 0);
    EXPECT_STREQ(info->subjectAltName, "good.example");
    EXPECT_EQ(ASN_Cert_IsIssued(cert, issuer), 1);
  }
  ASN_Cert_FreeCertCache(&issuer, 1);
}

// An extension value is read whole or not at all: a value that does not
// decode (an authority key identifier whose [0] runs past its SEQUENCE, `04
// 00` where the type is a SEQUENCE or a key identifier is expected to
// identify) or that has octets after its first element (basicConstraints
// {cA TRUE} then DE AD) is unreadable. The issuer test answers 0 rather than
// judging by the names alone, the basic constraints name no CA, and a
// critical one fails the details with 18002 (RFC 5280 4.2: an extension that
// cannot be processed). The same extensions read whole are taken. OpenSSL
// refuses what it reads of these: "invalid certificate", "unhandled critical
// extension", the policy constraints under a policy check; it reads a basic
// constraints value only to the end of its first element, and so takes the
// CA with DE AD after it (refusing is stricter).
TEST_F(StrictTest, ExtensionValuesAreReadWhole) {
  Bytes root_der = root();
  Certificate* issuer = nullptr;
  ASSERT_EQ(ASN_Cert_GetAsnCert(m_context.get(), root_der.data(), static_cast<int32_t>(root_der.size()), &issuer), 0u);
  struct Row {
    const char* name;
    uint32_t details;    // ASN_Cert_GetCertInfo and BVAPI_CSP_GetCertInfo
    int ca;              // ASN_Cert_CheckBasicConstraints
    int issued;          // ASN_Cert_IsIssued by the root
    const char* openssl; // what openssl verify says, or null when it takes the certificate
    bool policy_check;   // openssl verify with -policy_check
  } rows[] = {
      {"whole-aki-overrun", 0, -1, 0, "invalid certificate", false},
      {"whole-aki-right", 0, -1, 1, nullptr, false},
      {"whole-bc-ca-junk", 0, -1, 1, nullptr, false},
      {"whole-bc-ca-junk-critical", CERT_ERR_DECODE, -1, 1, nullptr, false},
      {"whole-bc-ca", 0, 0, 1, nullptr, false},
      {"whole-bc-ca-critical", 0, 0, 1, nullptr, false},
      {"whole-bc-empty-critical", CERT_ERR_DECODE, -1, 1, "invalid certificate", false},
      {"whole-ski-empty-critical", CERT_ERR_DECODE, -1, 1, "unhandled critical extension", false},
      {"whole-aia-empty-critical", CERT_ERR_DECODE, -1, 1, "unhandled critical extension", false},
      {"whole-cdp-empty-critical", CERT_ERR_DECODE, -1, 1, "invalid certificate", false},
      {"whole-pc-empty-critical", CERT_ERR_DECODE, -1, 1, "invalid or inconsistent certificate policy extension",
       true},
      {"whole-pc-critical", 0, -1, 1, "no explicit policy", true},
  };
  const time_t at = gm(2025, 6, 15, 0, 0, 0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes der = file(row.name);
    auto info = std::make_unique<CertTextInfo>();
    EXPECT_EQ(ASN_Cert_GetCertInfo(m_context.get(), der.data(), static_cast<int32_t>(der.size()), info.get(), 0),
              row.details);
    if (row.details != 0) {
      EXPECT_NE(error_text().find("::Extract Extension::"), std::string::npos) << error_text();
    }
    _UString u = view(der);
    EXPECT_EQ(BVAPI_CSP_GetCertInfo(info.get(), &u), row.details);

    Certificate* cert = nullptr;
    ASSERT_EQ(ASN_Cert_GetAsnCert(m_context.get(), der.data(), static_cast<int32_t>(der.size()), &cert), 0u);
    OtherDecodings other(der);
    auto roads = other.values();
    roads.emplace_back("ASN_Cert_GetAsnCert", cert);
    for (const auto& [road, value] : roads) {
      SCOPED_TRACE(road);
      ASSERT_NE(value, nullptr);
      uint32_t path = 7;
      EXPECT_EQ(ASN_Cert_CheckBasicConstraints(&path, value), row.ca);
      EXPECT_EQ(ASN_Cert_IsIssued(value, issuer), row.issued);
    }
    ASN_Cert_FreeCertCache(&cert, 1);

    std::string pem = made().file(std::string(row.name) + ".pem");
    auto x = morv_test::run_process({"openssl", "x509", "-inform", "der", "-in", made().file(std::string(row.name) + ".der"),
                                     "-out", pem});
    ASSERT_EQ(x.status, 0) << x.err;
    std::vector<std::string> args{"openssl", "verify", "-attime", std::to_string(at), "-CAfile", fx::path("ca/root.pem")};
    if (row.policy_check) args.push_back("-policy_check");
    args.push_back(pem);
    auto r = morv_test::run_process(args);
    if (row.openssl == nullptr) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    } else {
      EXPECT_NE((r.out + r.err).find(row.openssl), std::string::npos) << r.out << r.err;
    }
  }
  // Where the value is not read whole, the details show no basic constraints
  // rather than a CA.
  Bytes junk = file("whole-bc-ca-junk");
  auto info = std::make_unique<CertTextInfo>();
  ASSERT_EQ(ASN_Cert_GetCertInfo(m_context.get(), junk.data(), static_cast<int32_t>(junk.size()), info.get(), 0), 0u);
  EXPECT_STREQ(info->basicConstraint, "");
  Bytes ca = file("whole-bc-ca");
  ASSERT_EQ(ASN_Cert_GetCertInfo(m_context.get(), ca.data(), static_cast<int32_t>(ca.size()), info.get(), 0), 0u);
  EXPECT_STRNE(info->basicConstraint, "");
  ASN_Cert_FreeCertCache(&issuer, 1);
}

// A list whose critical CRL number, or an entry's critical reason code, does
// not read whole (`04 00`) cannot be processed (RFC 5280 5.2, 5.3): the check
// gives no verdict (12001), as for an unknown critical extension, where it
// said "not revoked". The same extensions read whole are processed. OpenSSL
// refuses the list of the CRL number `04 00` ("unhandled critical CRL
// extension": it handles no critical CRL number at all).
TEST_F(StrictTest, CrlCriticalExtensionsMustReadWhole) {
  struct Row {
    const char* crl;
    uint32_t code;
  } rows[] = {
      {"wholecrl-number-empty-critical", BVAPI_CSP_ERR_ARGUMENT},
      {"wholecrl-reason-empty-critical", BVAPI_CSP_ERR_ARGUMENT},
      {"wholecrl-number-critical", 0u},
      {"wholecrl-reason-critical", 0u},
  };
  const time_t at = gm(2025, 6, 15, 0, 0, 0);
  Bytes cert = file("whole-aki-right");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.crl);
    EXPECT_EQ(check(cert, file(row.crl), at, 115), row.code);
    // Every other check passes: only the verdict on revocation is withheld.
    EXPECT_EQ(check(cert, file(row.crl), at, 115 & ~BVAPI_CHECK_NOT_REVOKED), 0u);
  }
  EXPECT_NE(openssl_refusal("whole-aki-right", at, "wholecrl-number-empty-critical")
                .find("unhandled critical CRL extension"),
            std::string::npos);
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
