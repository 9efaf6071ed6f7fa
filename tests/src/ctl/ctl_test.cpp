// Trust lists: taking them out of their signed envelope only when the
// signers chain to an anchor, their hashes, and the certificate check.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bvapi/cms.h"
#include "bvapi/csp.h"
#include "bvapi/csp_crl.h"
#include "bvapi/ctl.h"
#include "common/clock.h"
#include "ctl/internal.h"
#include "fixtures.h"
#include "process.h"

namespace {

// 2026-03-01: inside the lists' windows and every certificate's.
constexpr std::time_t kNow = 1772323200;

// The lists of make_ctl.py, made once for the program.
const morv_test::fixtures::MadeFiles& made() {
  static const morv_test::fixtures::MadeFiles files("tests/src/ctl/make_ctl.py");
  return files;
}

class CtlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(made().made()) << made().error();
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
    ASSERT_EQ(ASN_Init(&m_context), 0u);
    m_saved_anchors = pki::ctl::anchor_file();
    pki::ctl::anchor_file() = morv_test::fixtures::path("ca/root.pem");
  }
  void TearDown() override {
    pki::ctl::anchor_file() = m_saved_anchors;
    ASN_Release(&m_context);
  }
  static std::vector<unsigned char> file(const std::string& name) { return morv_test::read_file(made().file(name)); }
  static _UString view(std::vector<unsigned char>& v) { return _UString{static_cast<int32_t>(v.size()), v.data()}; }

  // Runs ASN_CTL_SignedDecode on <name>.p7; the list's DER in *ctl.
  uint32_t decode(const std::string& name, _UString* ctl, int* verified) {
    auto message = file(name + ".p7");
    _UString m = view(message);
    return ASN_CTL_SignedDecode(m_context, ctl, verified, &m);
  }

  AsnContext* m_context = nullptr;
  std::string m_saved_anchors;
  pki::common::FixedNow m_now{kNow};
};

std::string bytes_of(const _UString& u) {
  return u.value == nullptr ? std::string() : std::string(reinterpret_cast<char*>(u.value), u.length);
}

// Lists signed by the anchor, or by an authority it issued, come out as the
// DER that was signed (also one over 65,535 octets, and one whose set holds
// the signer with its path after a bystander that signed nothing); anything
// else is refused with the flag 0 and the output untouched.
TEST_F(CtlTest, SignersMustChainToAnAnchor) {
  for (const char* name : {"root", "ca", "big", "path", "signer-timed"}) {
    SCOPED_TRACE(name);
    _UString ctl{};
    int verified = -1;
    ASSERT_EQ(decode(name, &ctl, &verified), 0u);
    EXPECT_EQ(verified, 1);
    auto expected = file(std::string(name) + ".ctl");
    EXPECT_EQ(bytes_of(ctl), std::string(expected.begin(), expected.end()));
    BVAPI_BIN_Reset(&ctl);
  }
  struct Case {
    const char* what;
    const char* message;
    std::string anchors;
    std::time_t now;
    uint32_t expected;
  } cases[] = {
      {"self-signed signer", "self", morv_test::fixtures::path("ca/root.pem"), kNow, CTL_ERR_UNTRUSTED},
      {"self-signed signer, anchor carried", "path-self", morv_test::fixtures::path("ca/root.pem"), kNow,
       CTL_ERR_UNTRUSTED},
      {"no anchor file", "root", made().file("missing.pem"), kNow, CTL_ERR_UNTRUSTED},
      {"empty anchor file", "root", made().file("empty.pem"), kNow, CTL_ERR_UNTRUSTED},
      {"another anchor", "ca", morv_test::fixtures::path("ca/MORV.pem"), kNow, CTL_ERR_UNTRUSTED},
      {"signer expired", "ca", morv_test::fixtures::path("ca/root.pem"), 2900000000, CTL_ERR_UNTRUSTED},
      // Expired three days ago, its notAfter written with hour 99: no date.
      {"signer's notAfter out of range", "signer-hour99", morv_test::fixtures::path("ca/root.pem"), kNow,
       CTL_ERR_UNTRUSTED},
      {"no certificates", "nocerts", morv_test::fixtures::path("ca/root.pem"), kNow, 20013u},
  };
  morv_test::write_file(made().file("empty.pem"), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pki::ctl::anchor_file() = c.anchors;
    pki::common::FixedNow when(c.now);
    unsigned char mark[] = {0xEE};
    _UString ctl{};
    ASSERT_EQ(BVAPI_BIN_Set(&ctl, mark, 1), 0u);
    int verified = -1;
    EXPECT_EQ(decode(c.message, &ctl, &verified), c.expected);
    EXPECT_EQ(verified, 0);
    EXPECT_EQ(bytes_of(ctl), "\xEE");
    BVAPI_BIN_Reset(&ctl);
  }
  // The same anchor among others in one file is found.
  auto morv = morv_test::read_file(morv_test::fixtures::path("ca/MORV.pem"));
  auto root = morv_test::read_file(morv_test::fixtures::path("ca/root.pem"));
  std::string both = std::string(morv.begin(), morv.end()) + std::string(root.begin(), root.end());
  morv_test::write_file(made().file("both.pem"), both);
  pki::ctl::anchor_file() = made().file("both.pem");
  _UString ctl{};
  int verified = 0;
  EXPECT_EQ(decode("ca", &ctl, &verified), 0u);
  BVAPI_BIN_Reset(&ctl);
}

// A list is taken only from a signer whose certificate lets its key sign:
// the anchor itself and the authority it issued (keyCertSign, cRLSign), and
// anchor-issued signers with digitalSignature or without a key usage, are
// taken; a signer with an unknown critical extension, a known critical one
// whose value does not read whole (`04 00` as basicConstraints, subject key
// identifier, access information, distribution points or policy
// constraints), a key usage of keyEncipherment alone, one that does not
// decode or one followed by other octets (critical or not) is refused as an
// untrusted signer. A certificate with a key usage twice is never read as the
// signer's, so the message itself fails to verify. openssl verify judges the
// signer certificates alike where it reads them (it judges no key usage
// without a purpose, reads a key usage only to the end of its first element,
// and policy constraints only under a policy check).
TEST_F(CtlTest, SignersMustBeAllowedToSign) {
  struct Row {
    const char* message;
    uint32_t code;        // 0: taken
    const char* openssl;  // what openssl verify says of the signer, or null
  } rows[] = {
      {"root", 0, nullptr},
      {"ca", 0, nullptr},
      {"signer-digital", 0, ": OK"},
      {"signer-no-usage", 0, ": OK"},
      {"signer-encipherment", CTL_ERR_UNTRUSTED, nullptr},
      {"signer-usage-undecodable", CTL_ERR_UNTRUSTED, "invalid certificate"},
      {"signer-usage-twice", CMS_ERR_OPEN_SIGNATURE, "invalid certificate"},
      {"signer-unknown-critical", CTL_ERR_UNTRUSTED, "unhandled critical extension"},
      {"signer-usage-junk", CTL_ERR_UNTRUSTED, nullptr},
      {"signer-usage-junk-critical", CTL_ERR_UNTRUSTED, nullptr},
      {"signer-bc-empty-critical", CTL_ERR_UNTRUSTED, "invalid certificate"},
      {"signer-ski-empty-critical", CTL_ERR_UNTRUSTED, "unhandled critical extension"},
      {"signer-aia-empty-critical", CTL_ERR_UNTRUSTED, "unhandled critical extension"},
      {"signer-cdp-empty-critical", CTL_ERR_UNTRUSTED, "invalid certificate"},
      {"signer-pc-empty-critical", CTL_ERR_UNTRUSTED, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    unsigned char mark[] = {0xEE};
    _UString ctl{};
    ASSERT_EQ(BVAPI_BIN_Set(&ctl, mark, 1), 0u);
    int verified = -1;
    testing::internal::CaptureStderr();
    uint32_t rc = decode(row.message, &ctl, &verified);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, row.code);
    if (row.code == 0) {
      EXPECT_EQ(verified, 1);
      auto expected = file(std::string(row.message) + ".ctl");
      EXPECT_EQ(bytes_of(ctl), std::string(expected.begin(), expected.end()));
    } else {
      EXPECT_EQ(verified, 0);
      EXPECT_EQ(bytes_of(ctl), "\xEE");
      if (row.code == CTL_ERR_UNTRUSTED)
        EXPECT_EQ(said, "ASN_CTL_SignedDecode=>signer 1 does not chain to a trust anchor\n");
    }
    BVAPI_BIN_Reset(&ctl);
    if (row.openssl == nullptr) continue;
    auto r = morv_test::run_process({"openssl", "verify", "-attime", std::to_string(kNow), "-CAfile",
                                     morv_test::fixtures::path("ca/root.pem"),
                                     made().file(std::string(row.message) + ".pem")});
    EXPECT_NE((r.out + r.err).find(row.openssl), std::string::npos) << r.out << r.err;
  }
}

// A changed octet of the content fails the CMS processing with its code.
TEST_F(CtlTest, TamperedListFailsInTheCmsUnit) {
  _UString ctl{};
  int verified = -1;
  uint32_t rc = decode("tampered", &ctl, &verified);
  EXPECT_GE(rc, 20001u);
  EXPECT_LE(rc, 20027u);
  EXPECT_EQ(verified, 0);
  EXPECT_EQ(ctl.value, nullptr);
}

// Hashes listed in order, appended after the caller's items; the check of a
// certificate against them.
TEST_F(CtlTest, HashesAndCertificateCheck) {
  auto ctl = file("root.ctl");
  _UString ctl_u = view(ctl);
  UStringListNode* head = nullptr;
  unsigned char first[] = {1, 2, 3};
  _UString item{3, first};
  BVAPI_BIN_LIST_Add(&head, &item);
  ASSERT_EQ(ASN_CTL_GetHashList(m_context, &ctl_u, &head), 0u);
  std::vector<std::string> got;
  for (auto* n = head; n != nullptr; n = n->next) got.push_back(bytes_of(n->item));
  BVAPI_BIN_LIST_Reset(head);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "\x01\x02\x03");
  auto u01 = morv_test::read_file(morv_test::fixtures::certificate("u01").der);
  auto u03 = morv_test::read_file(morv_test::fixtures::certificate("u03").der);
  _UString digest{};
  _UString u01_u = view(u01);
  ASSERT_EQ(BVAPI_CSP_GenHash(104, &u01_u, &digest), 0u);
  EXPECT_EQ(got[1], bytes_of(digest));
  BVAPI_BIN_Reset(&digest);

  struct Case {
    const char* list;
    std::vector<unsigned char>* cert;
    int64_t time;
    uint32_t expected;
  } cases[] = {
      {"root.ctl", &u01, kNow, 0},
      {"root.ctl", &u03, kNow, CTL_ERR_NOT_LISTED},
      {"expired.ctl", &u01, kNow, CTL_ERR_TIME},
      {"expired.ctl", &u01, 0, 0},                 // no time: the hashes alone
      {"root.ctl", &u01, 1735689600, CTL_ERR_TIME},  // before thisUpdate
      {"version1.ctl", &u01, kNow, CTL_ERR_TIME},
      {"version1.ctl", &u01, 0, 0},
      {"version0.ctl", &u01, kNow, 0},
      {"prefix.ctl", &u01, kNow, CTL_ERR_NOT_LISTED},
      {"generalized.ctl", &u01, 2500000000, 0},
      {"next-month99.ctl", &u01, kNow, CTL_ERR_TIME},  // nextUpdate out of range
      {"next-month99.ctl", &u01, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.time));
    auto list = file(c.list);
    _UString list_u = view(list);
    _UString cert_u = view(*c.cert);
    EXPECT_EQ(ASN_CTL_CheckCTL(m_context, &list_u, &cert_u, c.time), c.expected);
  }
  // One octet of the certificate changed.
  auto changed = u01;
  changed[changed.size() / 2] ^= 0x40;
  _UString changed_u = view(changed);
  EXPECT_EQ(ASN_CTL_CheckCTL(m_context, &ctl_u, &changed_u, kNow), CTL_ERR_NOT_LISTED);
  // HAS-160 has no hash number: the hash service's refusal, unchanged.
  auto has160 = file("has160.ctl");
  _UString has160_u = view(has160);
  uint32_t refused = ASN_CTL_CheckCTL(m_context, &has160_u, &u01_u, kNow);
  EXPECT_NE(refused, 0u);
  EXPECT_NE(refused, CTL_ERR_NOT_LISTED);
  EXPECT_EQ(refused, BVAPI_CSP_GenHash(-1, &u01_u, &digest));
}

TEST_F(CtlTest, InputChecksAndDecoding) {
  auto ctl = file("root.ctl");
  _UString ctl_u = view(ctl);
  auto u01 = morv_test::read_file(morv_test::fixtures::certificate("u01").der);
  _UString u01_u = view(u01);
  const unsigned char text[] = "not a list";
  _UString text_u{static_cast<int32_t>(sizeof text), const_cast<unsigned char*>(text)};
  _UString short_u{0, ctl.data()};
  const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
  _UString junk_u{5, const_cast<unsigned char*>(junk)};
  UStringListNode* head = nullptr;
  EXPECT_EQ(ASN_CTL_GetHashList(m_context, &text_u, &head), CTL_ERR_ARGUMENT);
  EXPECT_EQ(ASN_CTL_GetHashList(m_context, &short_u, &head), CTL_ERR_ARGUMENT);
  EXPECT_NE(ASN_CTL_GetHashList(m_context, &junk_u, &head), 0u);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(ASN_CTL_CheckCTL(m_context, &text_u, &u01_u, kNow), CTL_ERR_ARGUMENT);
  EXPECT_EQ(ASN_CTL_CheckCTL(m_context, &ctl_u, nullptr, kNow), CTL_ERR_ARGUMENT);
  EXPECT_EQ(ASN_CTL_CheckCTL(m_context, &junk_u, &u01_u, kNow), CTL_ERR_DECODE);
  EXPECT_EQ(e_errno, 23002);
  char lines[ASN_CONTEXT_SIZE] = {0};
  ASSERT_EQ(ASN_GetErrMsg(m_context, lines), 0u);
  std::string all(lines);
  EXPECT_NE(all.find("[ERROR]::BV2Asn_CTL(src/BV2Asn_CTL:248)::ASN_CTL_GetHashList()::value::Invalid input data.::0x000059D9"),
            std::string::npos) << all;
  EXPECT_NE(all.find("(src/BV2Asn_CTL:250)::ASN_CTL_GetHashList()::length::"), std::string::npos) << all;
  EXPECT_NE(all.find("(src/BV2Asn_CTL:290)::ASN_CTL_CheckCTL()::value::"), std::string::npos) << all;
  EXPECT_NE(all.find("(src/BV2Asn_CTL:308)::ASN_CTL_CheckCTL()::CertificateTrustList_PDU::"), std::string::npos) << all;
  int key = 0, scheme = 0;
  const unsigned char oaep[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x07};
  EncodedOid oaep_oid{sizeof oaep, const_cast<unsigned char*>(oaep)};
  EXPECT_EQ(ASN_CTL_GetASymAlg(&oaep_oid, &key, &scheme), 0u);
  EXPECT_EQ(key, 700);
  EXPECT_EQ(scheme, 501);
  const unsigned char sha256rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
  EncodedOid other{sizeof sha256rsa, const_cast<unsigned char*>(sha256rsa)};
  EXPECT_EQ(ASN_CTL_GetASymAlg(&other, &key, &scheme), CTL_FAIL);
  EXPECT_EQ(key, -1);
  EXPECT_EQ(scheme, -1);
  EXPECT_EQ(ASN_CTL_SignedEncode(), 0u);
}

// The one-call service: the hashes of a trusted list appended to the caller's
// list; an untrusted one adds nothing.
TEST_F(CtlTest, HashListService) {
  auto message = file("ca.p7");
  _UString m = view(message);
  UStringListNode* head = nullptr;
  ASSERT_EQ(BVAPI_CSP_GetCTLHashList(&m, &head), 0u);
  int n = 0;
  for (auto* p = head; p != nullptr; p = p->next) ++n;
  EXPECT_EQ(n, 2);
  BVAPI_BIN_LIST_Reset(head);
  head = nullptr;
  auto self = file("self.p7");
  _UString s = view(self);
  EXPECT_EQ(BVAPI_CSP_GetCTLHashList(&s, &head), CTL_ERR_UNTRUSTED);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(BVAPI_CSP_GetCTLHashList(nullptr, &head), 12001u);
}

}  // namespace
