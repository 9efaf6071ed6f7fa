// The certificates a list gives a verdict on: lists of the fixtures' Dalvena
// authority whose issuing distribution point or delta indicator narrows what
// they cover, with certificates of that authority naming their points in
// each form (made by make_scope_crls.py). Each list comes with the
// certificate on it and off it; the check runs with every bit, and openssl
// verify -crl_check, given that one list, says the same wherever it reads the
// list as RFC 5280 does (the rows say where it does not).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bvapi/csp.h"
#include "bvapi/csp_crl.h"
#include "crl_common.h"
#include "process.h"

namespace {

using namespace crl_test;

// 2026-03-01: inside the lists' windows and every certificate's.
constexpr int64_t kNow = 1772323200;
constexpr uint32_t kAllChecks = BVAPI_CHECK_CERT_TIME | BVAPI_CHECK_CERT_SIGNATURE | BVAPI_CHECK_CRL_TIME |
                                BVAPI_CHECK_CRL_SIGNATURE | BVAPI_CHECK_NOT_REVOKED;

enum class Verdict { kGood, kRevoked, kNotCovered };

const char* name_of(Verdict v) {
  switch (v) {
    case Verdict::kGood: return "good";
    case Verdict::kRevoked: return "revoked";
    default: return "not covered";
  }
}

// The lists and certificates of make_scope_crls.py, made once for the
// program.
const morv_test::fixtures::MadeFiles& made() {
  static const morv_test::fixtures::MadeFiles files("tests/src/crl/make_scope_crls.py");
  return files;
}

class ScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(made().made()) << made().error();
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
  }
  static std::string file(const std::string& name) { return made().file(name); }

  // The check with every bit, and the one line it writes to standard error.
  static uint32_t check(const std::string& cert, const std::string& crl, std::string* said) {
    auto cert_bytes = morv_test::read_file(file(cert + ".der"));
    auto ca_bytes = morv_test::read_file(morv_test::fixtures::path("ca/Dalvena.der"));
    auto crl_bytes = morv_test::read_file(file(crl + ".der"));
    _UString c = view(cert_bytes), a = view(ca_bytes), l = view(crl_bytes);
    testing::internal::CaptureStderr();
    uint32_t rc = BVAPI_CSP_CheckValidCert(&c, &a, &l, kNow, kAllChecks);
    *said = testing::internal::GetCapturedStderr();
    return rc;
  }

  // openssl's verdict on the certificate, as leaf under the authority and
  // the root, with that one list. It names a list of another scope
  // "different CRL scope" once the issuer matched, and "unable to get
  // certificate CRL" when it does not take the list up at all.
  static std::optional<Verdict> openssl_verdict(const std::string& cert, const std::string& crl) {
    auto r = morv_test::run_process({"openssl", "verify", "-attime", std::to_string(kNow), "-crl_check", "-CAfile",
                                     morv_test::fixtures::path("ca/Dalvena-chain.pem"), "-CRLfile",
                                     file(crl + ".pem"), file(cert + ".pem")});
    std::string said = r.out + r.err;
    if (r.status == 0 && said.find(": OK") != std::string::npos) return Verdict::kGood;
    if (said.find("certificate revoked") != std::string::npos) return Verdict::kRevoked;
    if (said.find("different CRL scope") != std::string::npos ||
        said.find("unable to get certificate CRL") != std::string::npos)
      return Verdict::kNotCovered;
    ADD_FAILURE() << "openssl said: " << said;
    return std::nullopt;
  }
};

// OpenSSL 3.0, given a delta list alone, takes it as complete; RFC 5280
// 5.2.4 makes a delta list a verdict only beside its complete list.
constexpr const char* kDeltaAlone = "openssl takes a delta list as complete";

// A list covers the certificate or not: covered, it answers 12011 with the
// certificate on it and 0 without; not covered, 12001 and the one line,
// whether the certificate is on it or not.
TEST_F(ScopeTest, ListsGiveVerdictsOnlyWithinTheirScope) {
  struct Row {
    const char* crl;
    const char* cert;
    bool covered;
    const char* openssl_differs;  // why openssl is no oracle for the row, or null
  } rows[] = {
      {"no-idp", "u01", true, nullptr},
      // A full name: u01's URI alone, or beside another directory's.
      {"uri", "u01", true, nullptr},
      {"uri-second", "u01", true, nullptr},
      {"uri-other", "u01", false, nullptr},
      // The kind of certificate: u01 is an end entity, "ca" a CA.
      {"user-only", "u01", true, nullptr},
      {"ca-only", "u01", false, nullptr},
      {"user-only-ca", "ca", false, nullptr},
      {"ca-only-ca", "ca", true, nullptr},
      {"attributes-only", "u01", false, nullptr},
      // Only some reasons: u01's own point, but not every reason.
      {"some-reasons", "u01", false, nullptr},
      {"delta", "u01", false, kDeltaAlone},
      {"delta-critical", "u01", false, kDeltaAlone},
      {"idp-undecodable", "u01", false, "openssl answers as if the list had no point"},
      // A named point needs the certificate's points; no point, no names.
      {"uri-no-points", "no-points", false, nullptr},
      {"no-idp-no-points", "no-points", true, nullptr},
      // Names relative to the issuer, against relative and full directory
      // names of the certificate, and a full name against a relative one
      // (also in other letter case and string type).
      {"relative-relative", "relative", true, nullptr},
      {"relative-directory", "directory", true, nullptr},
      {"directory-relative", "relative", true, nullptr},
      {"folded-relative", "relative", true, nullptr},
      {"relative-other", "relative", false, nullptr},
      {"uri-relative", "relative", false, nullptr},
      // A point without a name that names the authority as its CRL issuer
      // matches by that issuer name (RFC 5280 6.3.3 (b)(2)(i)); openssl lets
      // such a point match any name.
      {"issuer-issuer", "issuer-only", true, nullptr},
      {"uri-issuer", "issuer-only", false, "openssl lets a point without a name match any name"},
      // A CRL issuer other than the list's own: the point is not this list's.
      {"foreign-foreign", "foreign-issuer", false, nullptr},
  };
  const std::string refused = "BVAPI_CSP_CheckValidCert=>the CRL does not cover the certificate\n";
  for (const auto& row : rows) {
    for (bool listed : {true, false}) {
      std::string crl = std::string(row.crl) + (listed ? "-listed" : "-clear");
      SCOPED_TRACE(crl + " with " + row.cert);
      Verdict expected = !row.covered ? Verdict::kNotCovered : listed ? Verdict::kRevoked : Verdict::kGood;
      std::string said;
      uint32_t rc = check(row.cert, crl, &said);
      switch (expected) {
        case Verdict::kGood:
          EXPECT_EQ(rc, 0u);
          EXPECT_EQ(said, "");
          break;
        case Verdict::kRevoked:
          EXPECT_EQ(rc, BVAPI_CSP_ERR_REVOKED);
          EXPECT_EQ(said, "ASN_Crl_IsCertRevoked fail(1)\n");
          break;
        case Verdict::kNotCovered:
          EXPECT_EQ(rc, BVAPI_CSP_ERR_ARGUMENT);
          EXPECT_EQ(said, refused);
          break;
      }
      if (row.openssl_differs != nullptr) continue;
      auto oracle = openssl_verdict(row.cert, crl);
      if (oracle) {
        EXPECT_STREQ(name_of(*oracle), name_of(expected));
      }
    }
  }
}

}  // namespace
