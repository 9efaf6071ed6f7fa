// The certificates a list gives a verdict on: lists of the fixtures' Dalvena
// authority whose issuing distribution point or delta indicator narrows what
// they cover, with certificates of that authority naming their points in
// each form, some limited to some reasons (made by make_scope_crls.py). Each list comes with the
// certificate on it and off it; the check runs with every bit, and openssl
// verify -crl_check, given that one list, says the same wherever it reads the
// list as RFC 5280 does (the rows say where it does not, and what it says
// where it is less strict).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "asn/context.h"
#include "bvapi/csp.h"
#include "bvapi/csp_crl.h"
#include "crl/internal.h"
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

// openssl reads some extensions that do not read whole here (and then by
// the first point a list matches); compares CRL issuer names by its own
// folding of string types and spaces, and lets a list without a name cover
// every reason past a limited point of another issuer; and takes no
// certificate with an empty point or an extension twice as issued at all.
constexpr const char* kReadsMore = "openssl reads what does not read whole here";
constexpr const char* kLimitedElsewhere = "openssl lets a list without a name pass over foreign limited points";
constexpr const char* kNotIssued = "openssl finds no issuer for the certificate";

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
    // Where openssl reads the row less strictly: what it covers then (the
    // list's scope must be narrower here).
    std::optional<Covers> openssl_covers = std::nullopt;
    // The certificate carries an extension twice: a toolkit that refuses such
    // certificates when it decodes them gives that refusal instead.
    bool doubled = false;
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
      // A limited point of another issuer's lists is not this list's; but a
      // list without a name that matches no point covers the certificate
      // only when none of its points is limited (the other issuer may be
      // this one under another spelling).
      {"foreign-key-only-no-idp", "foreign-key-only", kNone, kLimitedElsewhere, kAll},
      // The authority's own name written another way in a limited point's
      // CRL issuer (the common name as BMPString, T61String or
      // UniversalString, a tab for a space, an empty RDN more): no point
      // applies, and a limited one stands. Written as issued, the point
      // applies ("issuer-key-only-no-idp" above).
      {"issuer-bmp-no-idp", "issuer-bmp", kNone, kLimitedElsewhere, kSome},
      {"issuer-t61-no-idp", "issuer-t61", kNone, kLimitedElsewhere, kSome},
      {"issuer-universal-no-idp", "issuer-universal", kNone, kLimitedElsewhere, kSome},
      {"issuer-tab-no-idp", "issuer-tab", kNone, kLimitedElsewhere, kSome},
      {"issuer-empty-rdn-no-idp", "issuer-empty-rdn", kNone, kLimitedElsewhere, kSome},
      // A point limited to keyCompromise beside one that does not read whole
      // here: the extension is unreadable, never absent. openssl reads each
      // of them, and then as limited to some reasons.
      {"key-reasons-no-octet-no-idp", "key-reasons-no-octet", kNone, kReadsMore, kSome},
      {"key-reasons-unused-no-idp", "key-reasons-unused", kNone, kReadsMore, kSome},
      {"key-reasons-constructed-no-idp", "key-reasons-constructed", kNone, kReadsMore, kSome},
      {"key-uri-nul-no-idp", "key-uri-nul", kNone, kReadsMore, kSome},
      {"key-uri-constructed-no-idp", "key-uri-constructed", kNone, kReadsMore, kSome},
      {"key-dns-constructed-no-idp", "key-dns-constructed", kNone, kReadsMore, kSome},
      {"key-x400-not-tlv-no-idp", "key-x400-not-tlv", kNone, kReadsMore, kSome},
      {"key-issuer-nul-no-idp", "key-issuer-nul", kNone, kReadsMore, kSome},
      {"key-issuer-nul-user-only", "key-issuer-nul", kNone, kReadsMore, kSome},
      // A point of neither name nor CRL issuer beside a limited one, and two
      // distribution-point extensions (RFC 5280 allows neither).
      {"empty-point-no-idp", "empty-point", kNone, kNotIssued},
      {"two-extensions-no-idp", "two-extensions", kNone, kNotIssued, std::nullopt, true},
      // A CA whose basicConstraints does not read here (pathLenConstraint
      // 2^32) is neither a user certificate nor known for a CA; with
      // pathLenConstraint 5 it is a CA. basicConstraints twice is no answer.
      {"user-only-ca-path-2e32", "ca-path-2e32", kNone, nullptr},
      {"user-only-ca-path-5", "ca-path-5", kNone, nullptr},
      {"ca-only-ca-path-2e32", "ca-path-2e32", kNone, kReadsMore, kAll},
      {"ca-only-ca-path-5", "ca-path-5", kAll, nullptr},
      {"user-only-bc-twice", "bc-twice", kNone, kNotIssued, std::nullopt, true},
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
      if (row.doubled && said.starts_with("Cert ASN_Cert_GetAsnCert fail(")) {
        EXPECT_NE(rc, 0u);
        continue;
      }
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
      if (row.openssl_differs != nullptr && !row.openssl_covers) continue;
      Verdict openssl_expected = expected;
      if (row.openssl_covers) {
        // Narrower here than there (the enumeration runs from all to none).
        EXPECT_LT(static_cast<int>(*row.openssl_covers), static_cast<int>(row.covers));
        openssl_expected = Verdict::kNotCovered;
        if (listed && *row.openssl_covers != kNone) openssl_expected = Verdict::kRevoked;
        if (!listed && *row.openssl_covers == kAll) openssl_expected = Verdict::kGood;
      }
      auto oracle = openssl_verdict(row.cert, crl);
      if (oracle) {
        EXPECT_STREQ(name_of(*oracle), name_of(openssl_expected));
      }
    }
  }
}

// A certificate that carries an extension the scope reads twice gives no
// scope, whichever copy would have answered: judged here on values the
// runtime decodes, whether or not the toolkit's decoding takes such
// certificates.
TEST_F(ScopeTest, ExtensionTwiceGivesNoScope) {
  AsnContext* context = nullptr;
  ASSERT_EQ(ASN_Init(&context), 0u);
  struct Row {
    const char* cert;
    const char* crl;
  } rows[] = {
      {"two-extensions", "two-extensions-no-idp-clear"},
      {"bc-twice", "user-only-bc-twice-clear"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cert);
    auto cert_bytes = morv_test::read_file(file(std::string(row.cert) + ".der"));
    auto crl_bytes = morv_test::read_file(file(std::string(row.crl) + ".der"));
    pki::asn::DecodedValue cert(75);
    ASSERT_EQ(cert.decode(cert_bytes.data(), static_cast<int64_t>(cert_bytes.size())), 0);
    CertificateList* crl = nullptr;
    ASSERT_EQ(ASN_Crl_GetAsnCrl(context, crl_bytes.data(), static_cast<int32_t>(crl_bytes.size()), &crl), 0u);
    EXPECT_EQ(pki::crl::in_scope(*crl, *cert.as<Certificate>()), pki::crl::Scope::kOutside);
    ASN_freePDU(79, crl);
  }
  ASN_Release(&context);
}

}  // namespace
