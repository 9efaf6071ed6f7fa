// The certificates a list gives a verdict on: lists of the fixtures' Dalvena
// authority whose issuing distribution point or delta indicator narrows what
// they cover, with certificates of that authority naming their points in
// each form, some limited to some reasons (made by make_scope_crls.py). Each list comes with the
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

// What a list speaks for: every reason, some (it revokes what it lists, and
// clears nothing), or none.
enum class Covers { kAll, kSome, kNone };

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

// A list covers the certificate for all reasons, some or none: for all, it
// answers 12011 with the certificate on it and 0 without; for some, 12011
// with it and 12001 and the one line without; for none, 12001 and the one
// line, whether the certificate is on it or not.
TEST_F(ScopeTest, ListsGiveVerdictsOnlyWithinTheirScope) {
  constexpr Covers kAll = Covers::kAll, kSome = Covers::kSome, kNone = Covers::kNone;
  struct Row {
    const char* crl;
    const char* cert;
    Covers covers;
    const char* openssl_differs;  // why openssl is no oracle for the row, or null
  } rows[] = {
      {"no-idp", "u01", kAll, nullptr},
      // A full name: u01's URI alone, or beside another directory's.
      {"uri", "u01", kAll, nullptr},
      {"uri-second", "u01", kAll, nullptr},
      {"uri-other", "u01", kNone, nullptr},
      // The kind of certificate: u01 is an end entity, "ca" a CA.
      {"user-only", "u01", kAll, nullptr},
      {"ca-only", "u01", kNone, nullptr},
      {"user-only-ca", "ca", kNone, nullptr},
      {"ca-only-ca", "ca", kAll, nullptr},
      {"attributes-only", "u01", kNone, nullptr},
      // Only some reasons: u01's own point, but not every reason.
      {"some-reasons", "u01", kNone, nullptr},
      {"delta", "u01", kNone, kDeltaAlone},
      {"delta-critical", "u01", kNone, kDeltaAlone},
      {"idp-undecodable", "u01", kNone, "openssl answers as if the list had no point"},
      // A named point needs the certificate's points; no point, no names.
      {"uri-no-points", "no-points", kNone, nullptr},
      {"no-idp-no-points", "no-points", kAll, nullptr},
      // Names relative to the issuer, against relative and full directory
      // names of the certificate, and a full name against a relative one
      // (also in other letter case and string type).
      {"relative-relative", "relative", kAll, nullptr},
      {"relative-directory", "directory", kAll, nullptr},
      {"directory-relative", "relative", kAll, nullptr},
      {"folded-relative", "relative", kAll, nullptr},
      {"relative-other", "relative", kNone, nullptr},
      {"uri-relative", "relative", kNone, nullptr},
      // A point without a name that names the authority as its CRL issuer
      // matches by that issuer name (RFC 5280 6.3.3 (b)(2)(i)); openssl lets
      // such a point match any name.
      {"issuer-issuer", "issuer-only", kAll, nullptr},
      {"uri-issuer", "issuer-only", kNone, "openssl lets a point without a name match any name"},
      // A CRL issuer other than the list's own: the point is not this list's.
      {"foreign-foreign", "foreign-issuer", kNone, nullptr},
      // Points limited to some reasons (RFC 5280 6.3.3 (d)): a list speaks
      // for the reasons of the points it matches. Two points splitting the
      // eight, by a list of either point and by one without a point.
      {"split-uri", "split", kSome, nullptr},
      {"split-other", "split", kSome, nullptr},
      {"split-no-idp", "split", kSome, nullptr},
      // One point for keyCompromise alone, by a list naming it, one without
      // a point, and one without a name.
      {"key-only-uri", "key-only", kSome, nullptr},
      {"key-only-no-idp", "key-only", kSome, nullptr},
      {"key-only-user-only", "key-only", kSome, nullptr},
      // A limited point and one for all: what the list matches decides.
      {"key-then-all-uri", "key-then-all", kSome, nullptr},
      {"key-then-all-other", "key-then-all", kAll, nullptr},
      {"key-then-all-no-idp", "key-then-all", kAll, "openssl reads only the first point a list matches"},
      // A limited point without a name, matched by its CRL issuer.
      {"issuer-key-only-issuer", "issuer-key-only", kSome, nullptr},
      {"issuer-key-only-no-idp", "issuer-key-only", kSome, nullptr},
      // A limited point of another issuer's lists is not this list's.
      {"foreign-key-only-no-idp", "foreign-key-only", kAll, nullptr},
      // All eight reasons, in each form, are as good as none named; seven are
      // not.
      {"all-eight-uri", "all-eight", kAll, nullptr},
      {"all-eight-no-idp", "all-eight", kAll, nullptr},
      {"all-eight-bit0-uri", "all-eight-bit0", kAll, nullptr},
      {"all-eight-ber-uri", "all-eight-ber", kAll, nullptr},
      {"seven-uri", "seven", kSome, nullptr},
  };
  const std::string refused = "BVAPI_CSP_CheckValidCert=>the CRL does not cover the certificate\n";
  for (const auto& row : rows) {
    for (bool listed : {true, false}) {
      std::string crl = std::string(row.crl) + (listed ? "-listed" : "-clear");
      SCOPED_TRACE(crl + " with " + row.cert);
      Verdict expected = Verdict::kNotCovered;
      if (listed && row.covers != kNone) expected = Verdict::kRevoked;
      if (!listed && row.covers == kAll) expected = Verdict::kGood;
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
