// CMS message processing: recognition, messages of this toolkit and of
// openssl (several signers, subject key identifiers, no attributes, PKCS #7
// form) verified here, tampered messages refused with their codes, the
// acceptance holes (no signer, no certificate, too many signers), the
// result getters and data messages.
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "asn/context.h"
#include "asn/site.h"
#include "cms_test_util.h"
#include "bvapi/csp_cert.h"
#include "bvapi/ctl.h"
#include "bvapi/envelope.h"
#include "cms/internal.h"
#include "common/clock.h"
#include "common/der.h"
#include "names.h"

namespace cms_test {
namespace {

using morv_test::from_hex;
using morv_test::tlv;
using morv_test::to_hex;

constexpr std::time_t k20240102030405 = 1704164645;
const std::string kContent = "the message content \xEA\xB0\x80\xEB\x82\x98 0123456789";

class ProcessTest : public CmsTest {};

Bytes own_message(const Signer& s, int sign_id = 203, int mode = 0) {
  Context context(sign_id);
  _UString content = view(kContent), key = view(s.key), cert = view(s.cert);
  Owned out;
  EXPECT_EQ(ASN_CMS_SignedData_Generate(context.get(), &content, &key, &cert, out.get(), mode), 0u);
  return out.bytes();
}

// Processes a message in one of the three ways and answers code and flag.
struct Processed {
  uint32_t code = 0;
  int verified = -1;
};

Processed process(Context& context, const Bytes& message, int how = 0, const Bytes* certificate = nullptr) {
  _UString m = view(message);
  Processed p;
  if (how == 0) p.code = ASN_CMS_SignedData_Process_Init(context.get(), &m, &p.verified);
  if (how == 1) p.code = ASN_CMS_SignedData_Process_InitPKCS7(context.get(), &m, &p.verified);
  if (how == 2) {
    _UString c = certificate != nullptr ? view(*certificate) : _UString{0, nullptr};
    p.code = ASN_CMS_SignedData_Process_Init2(context.get(), &m, &c, &p.verified);
  }
  return p;
}

std::string slot(const _UString& u) { return u.value ? std::string(reinterpret_cast<char*>(u.value), u.length) : ""; }
Bytes slot_bytes(const _UString& u) { return u.value ? Bytes(u.value, u.value + u.length) : Bytes(); }

TEST_F(ProcessTest, OwnMessageGivesContentSignerAndSigningTimeInBothForms) {
  const Signer s = signer("u01");
  const auto& fixture = morv_test::fixtures::certificate("u01");
  Bytes message;
  {
    pki::common::FixedNow clock(k20240102030405);
    message = own_message(s);
  }
  for (int how : {0, 1}) {
    SCOPED_TRACE(how);
    Context context;
    Processed p = process(context, message, how);
    ASSERT_EQ(p.code, 0u) << context.errors();
    EXPECT_EQ(p.verified, 1);
    EXPECT_EQ(context->contentKind, 1);
    const CmsResult* r = context->result;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(slot(r->content), kContent);
    EXPECT_EQ(r->signerCount, 1u);
    EXPECT_EQ(r->signerKeyForm, 1u);
    EXPECT_EQ(slot_bytes(r->signerCert[0]), s.cert);
    EXPECT_EQ(slot(r->signerTime[0]), "20240102030405");
    // The issuer text of the signer's certificate (its names are ASCII, the
    // same in both code pages).
    EXPECT_EQ(slot(r->signerIssuer[0]), fixture.issuer);
    if (!fixture.serial_text.empty()) {
      EXPECT_EQ(std::to_string(r->signerSerial[0]), fixture.serial_text);
    }

    _UString certs[5] = {};
    int n = -1;
    ASSERT_EQ(ASN_CMS_SignedData_GetSignCert(context.get(), certs, &n), 0u);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(slot_bytes(certs[0]), s.cert);
    _UString times[5] = {};
    ASSERT_EQ(ASN_CMS_SignedData_GetSigningTime(context.get(), times), 0u);
    EXPECT_EQ(slot(times[0]), "20240102030405");
    ASSERT_EQ(ASN_CMS_SignedData_GetSignerCount(context.get(), &n), 0u);
    EXPECT_EQ(n, 1);
    Owned content, first;
    ASSERT_EQ(ASN_CMS_SignedData_GetOriginalMsg(context.get(), content.get()), 0u);
    EXPECT_EQ(content.text(), kContent);
    ASN_CMS_GetFirstSignerCert(context.get(), first.get());
    EXPECT_EQ(first.bytes(), s.cert);
    Owned plain;
    ASN_CMS_GetPlianText(context.get(), plain.get());
    EXPECT_EQ(plain.text(), kContent);
  }
}

TEST_F(ProcessTest, SigningTimesAroundTheCenturyWindow) {
  const Signer s = signer("u02");
  struct Case {
    std::time_t when;
    const char* text;
  } cases[] = {{2524607999, "20491231235959"}, {-631152000, "19500101000000"}, {2524608000, "20500101000000"}};
  for (const auto& c : cases) {
    Bytes message;
    {
      pki::common::FixedNow clock(c.when);
      message = own_message(s);
    }
    Context context;
    ASSERT_EQ(process(context, message).code, 0u);
    EXPECT_EQ(slot(context->result->signerTime[0]), c.text);
  }
}

struct OpensslCase {
  const char* name;
  const char* tool;  // cms or smime
  std::vector<const char*> signers;
  std::vector<std::string> options;
  int how;  // 0 CMS form, 1 PKCS #7 form
};

class OpensslMessages : public CmsTest, public ::testing::WithParamInterface<OpensslCase> {};

TEST_P(OpensslMessages, VerifyHereWithEverySigner) {
  const auto& c = GetParam();
  std::vector<Signer> signers;
  for (const char* id : c.signers) signers.push_back(signer(id));
  std::vector<std::string> options = c.options;
  options.push_back("-nodetach");
  Bytes message = openssl_sign(c.tool, kContent, signers, options);
  ASSERT_FALSE(message.empty());
  Context context;
  Processed p = process(context, message, c.how);
  ASSERT_EQ(p.code, 0u) << context.errors();
  EXPECT_EQ(p.verified, 1);
  const CmsResult* r = context->result;
  EXPECT_EQ(slot(r->content), kContent);
  ASSERT_EQ(r->signerCount, signers.size());
  // Slot i holds the certificate of the i-th SignerInfo: each signer's
  // certificate is in exactly one slot.
  for (const auto& s : signers) {
    int found = 0;
    for (uint32_t i = 0; i < r->signerCount; ++i) found += slot_bytes(r->signerCert[i]) == s.cert;
    EXPECT_EQ(found, 1) << s.id;
  }
  bool attributes = std::find(c.options.begin(), c.options.end(), "-noattr") == c.options.end();
  for (uint32_t i = 0; i < r->signerCount; ++i) EXPECT_EQ(slot(r->signerTime[i]).size(), attributes ? 14u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, OpensslMessages,
    ::testing::Values(OpensslCase{"sha256", "cms", {"u01"}, {"-md", "sha256"}, 0},
                      OpensslCase{"sha1", "cms", {"u02"}, {"-md", "sha1"}, 0},
                      OpensslCase{"sha384", "cms", {"u03"}, {"-md", "sha384"}, 0},
                      OpensslCase{"sha512", "cms", {"u04"}, {"-md", "sha512"}, 0},
                      OpensslCase{"keyid", "cms", {"u01"}, {"-keyid"}, 0},
                      OpensslCase{"noattr", "cms", {"u05"}, {"-noattr"}, 0},
                      OpensslCase{"three_signers", "cms", {"u01", "u02", "u03"}, {}, 0},
                      OpensslCase{"signers_keyid_noattr", "cms", {"u04", "u05"}, {"-keyid", "-noattr"}, 0},
                      OpensslCase{"pkcs7", "smime", {"u01"}, {}, 1},
                      OpensslCase{"pkcs7_two_signers", "smime", {"u02", "u06"}, {"-md", "sha512"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessTest, TamperedMessagesFailWithTheirCodes) {
  pki::common::FixedNow clock(k20240102030405);
  const Signer s = signer("u01");
  const Bytes message = own_message(s);
  const Bytes plain = own_message(s, 203, 1);
  const Bytes sha256 = from_hex("0609608648016503040201");
  struct Case {
    const char* name;
    Bytes message;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"content octet", tampered(message, bytes(kContent), 5), {20017}},
      {"content octet, no attributes", tampered(plain, bytes(kContent), 5), {20017}},
      {"signing time digit", tampered(message, bytes("240102030405Z"), 3), {20017}},
      {"signature octet", tampered_last(message, Bytes{message.end() - 4, message.end()}, 0), {20011, 20017}},
      {"signature octet, no attributes", tampered_last(plain, Bytes{plain.end() - 4, plain.end()}, 0),
       {20011, 20017}},
      // The SignerInfo's digest algorithm (the last SHA-256 identifier) made
      // SHA-384: the digests no longer match.
      {"digest algorithm", tampered_last(message, sha256, 10, 0x03), {20017}},
      {"digest algorithm, no attributes", tampered_last(plain, sha256, 10, 0x03), {20017}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int how : {0, 1}) {
      Context context;
      Processed p = process(context, c.message, how);
      EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), p.code), c.codes.end()) << p.code;
      EXPECT_EQ(p.verified, 0);
      ASSERT_NE(context->result, nullptr);
      // The signer did not verify: its slot names no one.
      EXPECT_EQ(context->result->signerCert[0].value, nullptr);
      EXPECT_EQ(context->result->signerCount, 1u);
    }
  }
  // openssl agrees that each is broken.
  for (const auto& c : cases) {
    morv_test::TempDir dir;
    morv_test::write_file(dir.file("m"), c.message.data(), c.message.size());
    auto r = morv_test::run_process(
        {"openssl", "cms", "-verify", "-noverify", "-inform", "DER", "-in", dir.file("m"), "-out", dir.file("o")});
    EXPECT_NE(r.status, 0) << c.name;
  }
}

// Builds a SignedData by openssl (crl2pkcs7: certificates, no signer) or by
// signing, and answers it as a ContentInfo and as the bare SignedData.
Bytes bare_of(const Bytes& content_info) {
  pki::asn::DecodedValue wrapper(PDU_ContentInfo);
  _UString m = view(content_info);
  EXPECT_EQ(ASN_CMS_Asn1Decode(PDU_ContentInfo, &m, wrapper.out()), 0u);
  const ContentInfo* info = wrapper.as<ContentInfo>();
  return Bytes(info->content.value, info->content.value + info->content.length);
}

TEST_F(ProcessTest, DamagedMessagesFailCleanly) {
  // Every truncation and a flipped bit every few octets: the message is
  // refused or, where the octet does not matter (inside the certificate's
  // own signature, say), still verifies; nothing else happens.
  const Signer s = signer("u03");
  const Bytes message = own_message(s);
  int refused = 0;
  for (size_t n = 0; n < message.size(); n += 5) {
    Bytes cut(message.begin(), message.begin() + static_cast<long>(n));
    Context context;
    Processed p = process(context, cut, static_cast<int>(n % 2));
    EXPECT_NE(p.code, 0u) << n;
    EXPECT_EQ(p.verified, 0);
  }
  for (size_t i = 0; i < message.size(); i += 3) {
    Bytes damaged = message;
    damaged[i] ^= static_cast<unsigned char>(1u << (i % 8));
    Context context;
    Processed p = process(context, damaged, static_cast<int>(i % 2));
    EXPECT_EQ(p.verified, p.code == 0 ? 1 : 0) << i;
    refused += p.code != 0;
  }
  EXPECT_GT(refused, static_cast<int>(message.size() / 3 / 2));
}

TEST_F(ProcessTest, MessageWithoutCertificatesNeedsTheCallersCertificate) {
  const Signer s = signer("u02");
  Bytes message;
  {
    Context context;
    context->option = 0;
    _UString content = view(kContent), key = view(s.key), cert = view(s.cert);
    Owned out;
    ASSERT_EQ(ASN_CMS_SignedData_Generate_AA(context.get(), &content, &key, &cert, out.get()), 0u);
    message = out.bytes();
  }
  for (const Bytes& m : {message, bare_of(message)}) {
    Context context;
    Processed p = process(context, m);
    EXPECT_EQ(p.code, 20013u);
    EXPECT_EQ(p.verified, 0);
    EXPECT_EQ(e_errno, 20013);
    EXPECT_NE(context.errors().find("::pSignedMsg->bit_mask::certificates not present::0x00004E2D"),
              std::string::npos);
    Context second;
    EXPECT_EQ(process(second, m, 2).code, 20013u);
    Context third;
    p = process(third, m, 2, &s.cert);
    EXPECT_EQ(p.code, 0u) << third.errors();
    EXPECT_EQ(p.verified, 1);
    EXPECT_EQ(slot_bytes(third->result->signerCert[0]), s.cert);
    EXPECT_EQ(slot(third->result->content), kContent);
    // Another signer's certificate does not verify it.
    const Signer other = signer("u03");
    Context fourth;
    p = process(fourth, m, 2, &other.cert);
    EXPECT_NE(p.code, 0u);
    EXPECT_EQ(p.verified, 0);
  }
}

TEST_F(ProcessTest, MessageWithoutSignersDoesNotVerify) {
  const Signer s = signer("u01");
  morv_test::TempDir dir;
  auto r = morv_test::run_process({"openssl", "crl2pkcs7", "-nocrl", "-certfile", s.cert_pem, "-outform", "DER",
                                   "-out", dir.file("p7.der")});
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes message = morv_test::read_file(dir.file("p7.der"));
  Context context;
  Processed p = process(context, message);
  EXPECT_NE(p.code, 0u);
  EXPECT_EQ(p.verified, 0);
  ASSERT_NE(context->result, nullptr);
  EXPECT_EQ(context->result->signerCount, 0u);
}

TEST_F(ProcessTest, SignerWhoseCertificateIsMissingFailsInTheRsaStep) {
  const Signer a = signer("u01"), b = signer("u02");
  Bytes message = openssl_sign("cms", kContent, {a}, {"-nodetach", "-nocerts", "-certfile", b.cert_pem});
  Context context;
  Processed p = process(context, message);
  EXPECT_EQ(p.code, 20011u);
  EXPECT_EQ(p.verified, 0);
  EXPECT_EQ(context->result->signerCount, 1u);
  EXPECT_EQ(context->result->signerCert[0].value, nullptr);
}

// Certificate sets of the [1] form (a user certificate with its path),
// alone or after a certificate entry: slot i is the certificate that
// SignerInfo i names and verified under, the count is the number of
// SignerInfos, and a certificate of a path is never a signer. In the forged
// message a stranger signs and u01's certificate rides along: u01 must not
// appear as a signer.
TEST_F(ProcessTest, SignersAreMatchedByTheirIdentifiersInEitherSetForm) {
  auto m = path_messages(kContent);
  const Bytes& stranger = m["stranger"];
  const Bytes u01 = signer("u01").cert, u02 = signer("u02").cert;
  const Bytes root = morv_test::read_file(morv_test::fixtures::certificate("root").der);
  struct Case {
    const char* name;
    uint32_t code;
    std::vector<Bytes> slots;  // per SignerInfo; empty: no signer certificate
  } cases[] = {
      {"forged", 0, {stranger}},
      {"two-by-path", 0, {u01, u02}},
      {"path-signer", 20011, {Bytes()}},
      {"mixed", 0, {u01}},
  };
  for (const auto& c : cases) {
    for (int how : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (how == 0 ? " CMS" : " PKCS #7"));
      Context context;
      Processed p = process(context, m[c.name], how);
      EXPECT_EQ(p.code, c.code) << context.errors();
      EXPECT_EQ(p.verified, c.code == 0 ? 1 : 0);
      const CmsResult* r = context->result;
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(slot(r->content), kContent);
      EXPECT_EQ(r->signerCount, c.slots.size());
      for (size_t i = 0; i < CMS_MAX_SIGNERS; ++i) {
        EXPECT_EQ(slot_bytes(r->signerCert[i]), i < c.slots.size() ? c.slots[i] : Bytes()) << i;
      }
      _UString certs[5] = {};
      int n = -1;
      ASSERT_EQ(ASN_CMS_SignedData_GetSignCert(context.get(), certs, &n), 0u);
      for (int i = 0; i < n; ++i) {
        EXPECT_NE(slot_bytes(certs[i]), root) << i;
        if (c.name == std::string("forged")) {
          EXPECT_NE(slot_bytes(certs[i]), u01) << i;
        }
      }
      Owned first;
      ASN_CMS_GetFirstSignerCert(context.get(), first.get());
      EXPECT_EQ(first.bytes(), c.slots[0]);
    }
  }
}

// With a caller's certificate, every SignerInfo must name it and verify
// under its key, whatever certificates the message carries; without one,
// the message's own certificates serve.
TEST_F(ProcessTest, CallersCertificateMustBeThatOfEverySigner) {
  const Signer u01 = signer("u01"), u02 = signer("u02");
  const Bytes by_u01 = own_message(u01), by_u02 = own_message(u02);
  const Bytes keyid = openssl_sign("cms", kContent, {u01}, {"-nodetach", "-keyid"});
  const Bytes both = openssl_sign("cms", kContent, {u01, u02}, {"-nodetach"});
  auto m = path_messages(kContent);
  struct Case {
    const char* name;
    const Bytes& message;
    const Bytes* certificate;
    uint32_t code;
  } cases[] = {
      {"carried by another signer", by_u02, &u01.cert, 20011},
      {"forged, u01 carried", m["forged"], &u01.cert, 20011},
      {"one of two signers", both, &u01.cert, 20011},
      {"the signer, by issuer and serial", by_u01, &u01.cert, 0},
      {"the signer, by key identifier", keyid, &u01.cert, 0},
      {"no caller's certificate", by_u02, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context context;
    Processed p = process(context, c.message, 2, c.certificate);
    EXPECT_EQ(p.code, c.code) << context.errors();
    EXPECT_EQ(p.verified, c.code == 0 ? 1 : 0);
    if (c.code == 0) {
      EXPECT_EQ(slot_bytes(context->result->signerCert[0]), c.certificate != nullptr ? *c.certificate : u02.cert);
    } else {
      EXPECT_EQ(e_errno, static_cast<int32_t>(c.code));
      for (const auto& cert : context->result->signerCert) EXPECT_EQ(cert.value, nullptr);
    }
  }
}

TEST_F(ProcessTest, MoreSignersThanSlotsAreRefused) {
  std::vector<Signer> six;
  for (const char* id : {"u01", "u02", "u03", "u04", "u05", "u06"}) six.push_back(signer(id));
  Bytes message = openssl_sign("cms", kContent, six, {"-nodetach"});
  Context context;
  Processed p = process(context, message);
  EXPECT_EQ(p.code, 20001u);
  EXPECT_EQ(p.verified, 0);
  // Five still fit.
  six.pop_back();
  Context five;
  p = process(five, openssl_sign("cms", kContent, six, {"-nodetach"}));
  EXPECT_EQ(p.code, 0u) << five.errors();
  EXPECT_EQ(five->result->signerCount, 5u);
}

TEST_F(ProcessTest, SignedAttributesMustCarryOneDigestAndTheContentType) {
  // openssl signs attributes as given: a message whose signed attributes
  // lack the content type (-receipt_request is unrelated); we make one by
  // signing an eContentType other than id-data: the content type attribute
  // then names that type, which must equal the encapsulated one.
  const Signer s = signer("u01");
  Bytes message = openssl_sign("cms", kContent, {s}, {"-nodetach", "-econtent_type", "1.2.3.4"});
  Context context;
  Processed p = process(context, message);
  EXPECT_EQ(p.code, 0u) << context.errors();
  // The same message with the eContentType changed (the attribute not).
  Bytes changed = tampered(message, from_hex("06032a0304"), 4);
  Context second;
  p = process(second, changed);
  EXPECT_EQ(p.code, 20017u);
  EXPECT_EQ(p.verified, 0);
}

// A signer's signing time is one attribute holding one value that names a
// time that exists (the ranges of the certificate time checks): a second
// copy, a second value, a field out of range or a value that is no time is
// refused as a repeated message digest is, by every entry that verifies
// signers, and no time is handed out. The messages are signed by u01 for
// real (make_attribute_messages.py), so that only the attribute decides.
TEST_F(ProcessTest, SigningTimeIsOneValueNamingATimeThatExists) {
  const auto m = attribute_messages(
      kContent, {"once=none,time=240102030405Z", "generalized=none,time=20500101000000Z",
                 "leap-day=none,time=240229120000Z", "absent=none", "twice=none,time=240102000000Z/991231000000Z",
                 "two-values=none,time=240102000000Z+991231000000Z", "month-13=none,time=241399996099Z",
                 "february-29=none,time=230229120000Z", "hour-24=none,time=240102240000Z",
                 "not-a-time=none,time=01", "fraction=none,time=20500101000000.5Z",
                 "offset=none,time=20500101000000+0900"});
  ASSERT_EQ(m.size(), 12u);
  struct Row {
    const char* name;
    uint32_t code;
    const char* time;  // handed out when the signer verified
  } rows[] = {
      {"once", 0, "20240102030405"},        {"generalized", 0, "20500101000000"},
      {"leap-day", 0, "20240229120000"},    {"absent", 0, ""},
      {"twice", 20017, ""},                 {"two-values", 20017, ""},
      {"month-13", 20017, ""},              {"february-29", 20017, ""},
      {"hour-24", 20017, ""},               {"not-a-time", 20017, ""},
      // Decodes, but in no form the slot shows: never verified without it.
      {"fraction", 20017, ""},              {"offset", 20017, ""},
  };
  const Bytes u01 = signer("u01").cert;
  for (const auto& row : rows) {
    const Bytes& message = m.at(row.name);
    for (int how : {0, 1, 2}) {
      SCOPED_TRACE(std::string(row.name) + ", entry " + std::to_string(how));
      Context context;
      Processed p = process(context, message, how, &u01);
      EXPECT_EQ(p.code, row.code) << context.errors();
      EXPECT_EQ(p.verified, row.code == 0 ? 1 : 0);
      ASSERT_NE(context->result, nullptr);
      _UString times[5] = {};
      ASSERT_EQ(ASN_CMS_SignedData_GetSigningTime(context.get(), times), 0u);
      EXPECT_EQ(slot(times[0]), row.time);
      EXPECT_EQ(slot_bytes(context->result->signerCert[0]), row.code == 0 ? u01 : Bytes());
    }
    SCOPED_TRACE(row.name);
    _UString in = view(message);
    const uint32_t service_code = row.code == 0 ? 0u : 12035u;  // a signer that does not verify
    Owned out;
    EXPECT_EQ(BVAPI_CSP_VerifySignedData(out.get(), &in, nullptr), service_code);
    Owned content;
    _UString certs[5] = {}, times[5] = {};
    int count = -1;
    EXPECT_EQ(BVAPI_CSP_VerifySignedData2(content.get(), certs, times, &count, &in), service_code);
    EXPECT_EQ(slot(times[0]), row.time);
    EXPECT_EQ(slot_bytes(certs[0]), row.code == 0 ? u01 : Bytes());
    for (int i = 0; i < 5; ++i) {
      BVAPI_BIN_Reset(&certs[i]);
      BVAPI_BIN_Reset(&times[i]);
    }
    Owned ctl;
    int verified = -1;
    const uint32_t ctl_code = ASN_CTL_SignedDecode(nullptr, ctl.get(), &verified, &in);
    EXPECT_EQ(verified, 0);
    if (row.code != 0) {
      EXPECT_EQ(ctl_code, row.code);
    }
  }
  // openssl cms takes the well-formed ones and refuses both doubled forms
  // ("attribute error"); it does not judge the time's fields.
  for (const char* name : {"once", "generalized", "leap-day", "absent"}) {
    EXPECT_EQ(openssl_verify("cms", m.at(name), nullptr), 0) << name;
  }
  for (const char* name : {"twice", "two-values"}) {
    morv_test::TempDir dir;
    morv_test::write_file(dir.file("m"), m.at(name).data(), m.at(name).size());
    auto r = morv_test::run_process(
        {"openssl", "cms", "-verify", "-noverify", "-inform", "DER", "-in", dir.file("m"), "-out", dir.file("o")});
    EXPECT_NE(r.status, 0) << name;
    EXPECT_NE(r.err.find("attribute error"), std::string::npos) << name << ": " << r.err;
  }
}

// The parts of a DER element as the toolkit's reader splits it.
pki::common::BerElement element_of(std::span<const unsigned char> in) {
  auto e = pki::common::read_ber(in);
  EXPECT_TRUE(e.has_value());
  return e.value_or(pki::common::BerElement{});
}

// The SignedData of a ContentInfo, and its last element (the SignerInfos).
Bytes bare_signed_data(const Bytes& message) {
  auto top = element_of(message);
  auto type = element_of(top.content);
  auto content = element_of(top.content.subspan(type.size));
  auto signed_data = content.content.first(element_of(content.content).size);
  return Bytes(signed_data.begin(), signed_data.end());
}
Bytes signer_infos(const Bytes& message) {
  Bytes bare = bare_signed_data(message);
  std::span<const unsigned char> rest = element_of(bare).content, last;
  while (!rest.empty()) {
    last = rest.first(element_of(rest).size);
    rest = rest.subspan(last.size());
  }
  return Bytes(last.begin(), last.end());
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A message and the answer expected for it.
struct MessageRow {
  const char* what;
  Bytes message;
  uint32_t code;
};

// The messages of make_attribute_messages.py that the tests below read, made
// once: signed by u01 over attributes that verify; only the size of the [0]
// signed-attributes element differs.
const std::map<std::string, Bytes>& large_attribute_messages() {
  static const auto made = attribute_messages(kContent, {"at=65536", "over=65537", "at-ber=65536,indefinite",
                                                         "over-ber=65537,indefinite", "nulls=nulls:480000"});
  return made;
}

// Messages of the same maker in the header forms the decoder reads besides
// DER's: lengths in five and nine octets, indefinite lengths nested past 64
// levels, millions of NULL values, several signers.
const std::map<std::string, Bytes>& hostile_attribute_messages() {
  static const auto made = attribute_messages(
      kContent, {"long5=300,long=5", "long5-over=65537,long=5", "long9=300,long=9", "long9-over=65537,long=9",
                 "deep=300,deep=100,indefinite", "deep-over=65537,deep=100,indefinite",
                 "nulls5m=nulls:5000000,long=5", "five=300,signers=5", "six=300,signers=6",
                 "six-ber=300,signers=6,indefinite,deep=100", "six-over=65537,signers=6"});
  return made;
}

// The SignerInfo's digest algorithm of the last signer as a SET: the decoder
// refuses the message, so a refusal for the bounds shows they were read
// before anything was decoded.
Bytes undecodable(const Bytes& message) {
  return tampered_last(message, from_hex("300d06096086480165030402010500"), 0, 0x01);
}

TEST_F(ProcessTest, SignedAttributesAreBoundTo64KiB) {
  const auto& m = large_attribute_messages();
  ASSERT_EQ(m.size(), 5u);
  const auto& h = hostile_attribute_messages();
  ASSERT_EQ(h.size(), 11u);
  const MessageRow rows[] = {
      {"65,536 octets", m.at("at"), 0},
      {"65,536 octets, indefinite lengths", m.at("at-ber"), 0},
      {"65,537 octets", m.at("over"), 20002},
      {"65,537 octets, indefinite lengths", m.at("over-ber"), 20002},
      {"480,000 NULL values (961 KB)", m.at("nulls"), 20002},
      {"65,537 octets, bare SignedData", bare_signed_data(m.at("over")), 20002},
      {"65,536 octets, unreadable signer", undecodable(m.at("at")), 20003},
      {"65,537 octets, unreadable signer", undecodable(m.at("over")), 20002},
      // Every header form the decoder reads, and the signer count.
      {"5-octet lengths", h.at("long5"), 0},
      {"9-octet lengths", h.at("long9"), 0},
      {"indefinite lengths 100 deep", h.at("deep"), 0},
      {"five signers", h.at("five"), 0},
      {"5-octet lengths, unreadable signer", undecodable(h.at("long5")), 20003},
      {"5-octet lengths, 65,537 octets, unreadable signer", undecodable(h.at("long5-over")), 20002},
      {"9-octet lengths, 65,537 octets, unreadable signer", undecodable(h.at("long9-over")), 20002},
      {"indefinite lengths 100 deep, 65,537 octets, unreadable signer", undecodable(h.at("deep-over")), 20002},
      {"5,000,000 NULL values, 5-octet lengths, unreadable signer", undecodable(h.at("nulls5m")), 20002},
      {"six signers, unreadable signer", undecodable(h.at("six")), 20001},
      {"six signers, indefinite lengths 100 deep, unreadable signer", undecodable(h.at("six-ber")), 20001},
      {"six signers, 65,537 octets, unreadable signer", undecodable(h.at("six-over")), 20002},
  };
  const Bytes u01 = signer("u01").cert;
  for (const auto& row : rows) {
    for (int how : {0, 1, 2}) {
      SCOPED_TRACE(std::string(row.what) + ", entry " + std::to_string(how));
      Context context;
      e_errno = 0;
      Processed p = process(context, row.message, how, &u01);
      EXPECT_EQ(p.code, row.code) << context.errors();
      EXPECT_EQ(p.verified, row.code == 0 ? 1 : 0);
      if (row.code == 20001 || row.code == 20002) {
        EXPECT_EQ(e_errno, static_cast<int32_t>(row.code));
        EXPECT_EQ(context->result, nullptr);  // nothing was read
      }
      if (row.code == 20001) {
        // The line of the signers' certificates, the caller's in entry 2.
        const char* line = how == 2 ? ":2707)::" : how == 1 ? ":2901)::" : ":2485)::";
        EXPECT_NE(context.errors().find(line), std::string::npos) << context.errors();
      }
    }
  }
  // The crypto-service and trust-list entries answer the same.
  for (const auto& row : rows) {
    if (row.code == 20003 || (row.code == 0 && std::string(row.what) != "65,536 octets")) continue;
    SCOPED_TRACE(row.what);
    const uint32_t code = row.code;
    _UString message = view(row.message);
    Owned out, ctl;
    EXPECT_EQ(BVAPI_CSP_VerifySignedData(out.get(), &message, nullptr), code);
    EXPECT_EQ(out.text(), code == 0 ? kContent : "");
    Owned content;
    _UString certs[5] = {}, times[5] = {};
    int count = -1;
    EXPECT_EQ(BVAPI_CSP_VerifySignedData2(content.get(), certs, times, &count, &message), code);
    for (int i = 0; i < 5; ++i) {
      BVAPI_BIN_Reset(&certs[i]);
      BVAPI_BIN_Reset(&times[i]);
    }
    int verified = -1;
    uint32_t ctl_code = ASN_CTL_SignedDecode(nullptr, ctl.get(), &verified, &message);
    EXPECT_EQ(verified, 0);
    if (code != 0) EXPECT_EQ(ctl_code, code);
    else EXPECT_NE(ctl_code, 20002u);  // read, then refused for what it holds
  }
}

TEST_F(ProcessTest, ValuesRunningPastTheirSignerAreRefused) {
  // A SignerInfo whose length ends inside its [0]: the decoder would read
  // the whole [0] before it noticed, so the message is refused as the bound
  // refuses it, whatever the size.
  const auto& m = large_attribute_messages();
  Bytes bare = bare_signed_data(m.at("at"));
  Bytes signers = signer_infos(m.at("at"));
  auto info = element_of(element_of(signers).content);
  // The signer's length ends 100 octets into its [0], the fourth element.
  size_t before = 0;
  for (int i = 0; i < 3; ++i) before += element_of(info.content.subspan(before)).size;
  const auto cut = info.content.begin() + static_cast<std::ptrdiff_t>(before + 100);
  Bytes cut_signer = cat({tlv(0x30, Bytes(info.content.begin(), cut)), Bytes(cut, info.content.end())});
  auto body = element_of(bare).content;
  Bytes head(body.begin(), body.end() - static_cast<std::ptrdiff_t>(signers.size()));
  Bytes message = tlv(0x30, cat({head, tlv(0x31, cut_signer)}));
  Context context;
  Processed p = process(context, message);
  EXPECT_EQ(p.code, 20002u) << context.errors();
  // Unchanged, the same bare message verifies.
  Context whole;
  EXPECT_EQ(process(whole, bare).code, 0u) << whole.errors();
}

TEST_F(ProcessTest, AValueAloneIsReadAsFarAsTheBoundsWereChecked) {
  // The decoder takes an EXPLICIT tag's length as written and reads the
  // value inside it whatever its size: an encapsulated content whose [0]
  // claims 3 octets around a 7-octet OCTET STRING reads, skipped by its
  // lengths, as a SignedData that ends inside that string. A value given
  // alone is decoded only as far as that, as the content of a ContentInfo
  // is, so the 65,537-octet attributes behind it are never read.
  const auto& m = large_attribute_messages();
  const Bytes& ber = m.at("over-ber");
  Bytes eci = tlv(0x30, cat({from_hex("06092a864886f70d010701"), tlv(0xA0, tlv(0x04, bytes(kContent)))}));
  auto at = std::search(ber.begin(), ber.end(), eci.begin(), eci.end());
  ASSERT_NE(at, ber.end());
  for (const char* tag : {"a0", "80"}) {
    SCOPED_TRACE(tag);
    Bytes lying = from_hex("3080 06092a864886f70d010701" + std::string(tag) + "03 0405 aa00003100 0000");
    Bytes message = cat({Bytes(ber.begin(), at), lying, Bytes(at + static_cast<std::ptrdiff_t>(eci.size()), ber.end())});
    // Without the ContentInfo's 30 80 06 09 <OID> a0 80 and its two
    // end-of-contents.
    Bytes alone(message.begin() + 15, message.end() - 4);
    for (const Bytes* b : {&message, &alone}) {
      Context context;
      EXPECT_EQ(process(context, *b).code, 20003u) << context.errors();
    }
  }
}

TEST_F(ProcessTest, AddingASignerKeepsTheAttributeBound) {
  const auto& m = large_attribute_messages();
  const auto& h = hostile_attribute_messages();
  const Signer s = signer("u02");
  const MessageRow rows[] = {
      {"65,536 octets", m.at("at"), 0},
      {"65,537 octets", m.at("over"), 20002},
      {"65,537 octets, indefinite lengths", m.at("over-ber"), 20002},
      {"65,537 octets, 5-octet lengths", h.at("long5-over"), 20002},
      {"5,000,000 NULL values", h.at("nulls5m"), 20002},
      {"six signers", h.at("six"), 0},  // adding beyond five stays allowed
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Context context;
    _UString message = view(row.message), key = view(s.key), cert = view(s.cert);
    Owned out;
    e_errno = 0;
    EXPECT_EQ(ASN_CMS_SignedData_Generate_AA_Add(context.get(), &message, &key, &cert, out.get()), row.code)
        << context.errors();
    Owned csp_out;
    EXPECT_EQ(BVAPI_CSP_AddSignedData(csp_out.get(), 203, &cert, &key, &message), row.code);
    if (row.code == 0) continue;
    EXPECT_EQ(e_errno, 20002);
    EXPECT_EQ(out.u.value, nullptr);
    EXPECT_EQ(csp_out.u.value, nullptr);
    EXPECT_NE(context.errors().find(":1801)::ASN_CMS_SignedData_Generate_AA_Add()::signedData::Failed asn1Encode"),
              std::string::npos)
        << context.errors();
  }
}

TEST_F(ProcessTest, SignedAttributesOfADecodedSignerAreBound) {
  // The bound holds where a caller hands in the decoded SignerInfo: the
  // attributes are measured before they are encoded again.
  const auto& m = large_attribute_messages();
  const Bytes u01 = signer("u01").cert;
  for (const auto& [name, code] : {std::pair<std::string, uint32_t>{"at", 0u}, {"over", 20002u}}) {
    SCOPED_TRACE(name);
    Bytes bare = bare_signed_data(m.at(name));
    _UString in = view(bare);
    pki::asn::DecodedValue value(PDU_SignedData);
    ASSERT_EQ(ASN_CMS_Asn1Decode(PDU_SignedData, &in, value.out()), 0u);
    const SignedData* sd = value.as<SignedData>();
    ASSERT_NE(sd->signerInfos, nullptr);
    EXPECT_EQ(pki::cms::signed_attributes_size(sd->signerInfos->value.signedAttrs), name == "at" ? 65536u : 65537u);
    auto* result = static_cast<CmsResult*>(std::calloc(1, sizeof(CmsResult)));
    ASSERT_NE(result, nullptr);
    _UString content = view(kContent), cert = view(u01);
    ASSERT_EQ(BVAPI_BIN_Copy(&result->content, &content), 0u);
    ASSERT_EQ(BVAPI_BIN_Copy(&result->signerCert[0], &cert), 0u);
    char errors[CMS_ERROR_TEXT_SIZE] = {};
    EXPECT_EQ(ASN_CMS_Verify_SingerInfo(&sd->signerInfos->value, &sd->signerInfos->value.signature, result, 0, errors),
              code);
    pki::cms::free_result(result);
  }
}

TEST_F(ProcessTest, SignedAndEnvelopedSignersAreBoundBeforeDecoding) {
  // A signed-and-enveloped shape around the signers of the messages above:
  // with the large attributes the message fails as a signer's attribute
  // encoding would, before its recipients are looked at.
  const auto& m = large_attribute_messages();
  const Signer s = signer("u01");
  for (const auto& [name, refused] : {std::pair<std::string, bool>{"at", false}, {"over", true}}) {
    SCOPED_TRACE(name);
    Bytes body = tlv(0x30, cat({from_hex("020101"), from_hex("3100"), from_hex("3100"),
                                from_hex("300b06092a864886f70d010701"), signer_infos(m.at(name))}));
    Bytes message = tlv(0x30, cat({from_hex("06092a864886f70d010704"), tlv(0xA0, body)}));
    Context context;
    _UString in = view(message), key = view(s.key), cert = view(s.cert);
    Owned out;
    int verified = -1;
    e_errno = 0;
    uint32_t rc = ASN_CMS_SignedAndEnvData_Process_Init(context.get(), &in, &key, &cert, out.get(), &verified);
    EXPECT_EQ(verified, 0);
    if (refused) {
      EXPECT_EQ(rc, 20002u);
      EXPECT_EQ(e_errno, 20002);
      EXPECT_NE(context.errors().find("ASN_CMS_Verify_SingerInfo"), std::string::npos) << context.errors();
    } else {
      EXPECT_NE(rc, 0u);
      EXPECT_NE(rc, 20002u);
      EXPECT_EQ(context.errors().find("ASN_CMS_Verify_SingerInfo"), std::string::npos) << context.errors();
    }
  }
}

// Signed messages whose signers the bounds cannot follow to their end, 10 MB
// of them past the point where they stop being readable, made once: a [0]
// of 15 octets whose attribute runs on over 5,000,000 NULL values; an
// indefinite [0] of those values cut short, or closed by a malformed
// end-of-contents (00 01) inside definite lengths; 100,000 SignerInfos in an
// indefinite set, cut short inside the last one or closed by 00 01; and the
// same forms too small for either bound.
const std::map<std::string, Bytes>& unfollowable_messages() {
  static const auto made = attribute_messages(
      kContent, {"overrun=nulls:5000000,overrun", "attributes-cut=nulls:5000000,indefinite,attributes-ber,cut=1000",
                 "attributes-eoc=nulls:5000000,attributes-ber,eoc=0001",
                 "signers-cut=300,indefinite,extra=100000,cut=40", "signers-eoc=300,set-ber,extra=100000,eoc=0001",
                 "small-overrun=nulls:1000,overrun", "small-cut=nulls:1000,indefinite,attributes-ber,cut=1000",
                 "small-eoc=nulls:1000,attributes-ber,eoc=0001", "five-eoc=300,set-ber,extra=4,eoc=0001",
                 "whole-ber=nulls:1000,indefinite,attributes-ber", "whole-set=300,set-ber"});
  return made;
}

// The runtime's message is left as a decoding of no signed value writes it;
// a decoding of signed data that fails names its PDU ('SignedData',
// 'SignedDataPKCS7', 'SignedAndEnvelopedData') there.
void mark_runtime_message() {
  const Bytes null = from_hex("0500");
  _UString in = view(null);
  pki::asn::DecodedValue value(PDU_Data);
  EXPECT_NE(ASN_CMS_Asn1Decode(PDU_Data, &in, value.out()), 0u);
  EXPECT_NE(std::string(pki::asn::runtime_message()).find("'Data'"), std::string::npos);
}
bool signed_data_decoded() { return std::string(pki::asn::runtime_message()).find("'Signed") != std::string::npos; }

// An answer and whether it came without decoding the signed data.
struct Answer {
  uint32_t code;
  bool decoded;
};
template <typename Call>
Answer answer(Call call) {
  mark_runtime_message();
  const uint32_t code = call();
  return {code, signed_data_decoded()};
}

TEST_F(ProcessTest, SignersThatCannotBeFollowedAreRefusedWithoutDecoding) {
  const auto& m = unfollowable_messages();
  ASSERT_EQ(m.size(), 11u);
  const Signer u01 = signer("u01");
  const Signer u02 = signer("u02");
  // The same forms, whole and closed as they should be, verify.
  for (const char* name : {"whole-ber", "whole-set"}) {
    for (int how : {0, 1, 2}) {
      SCOPED_TRACE(std::string(name) + ", entry " + std::to_string(how));
      Context context;
      Processed p = process(context, m.at(name), how, &u01.cert);
      EXPECT_EQ(p.code, 0u) << context.errors();
      EXPECT_EQ(p.verified, 1);
    }
  }
  // What the bounds walked decides: past 65,536 octets of one signer's
  // attributes 20002, past five signers 20001 (where more are refused);
  // else the answer to a message that does not decode. `add`: the answer of
  // the entries adding a signer, which take any number of signers.
  struct Row {
    const char* name;
    uint32_t code;
    uint32_t add;
  };
  const Row rows[] = {
      {"overrun", 20003, 20003},        {"attributes-cut", 20002, 20002}, {"attributes-eoc", 20002, 20002},
      {"signers-cut", 20001, 20003},    {"signers-eoc", 20001, 20003},    {"small-overrun", 20003, 20003},
      {"small-cut", 20003, 20003},      {"small-eoc", 20003, 20003},      {"five-eoc", 20003, 20003},
  };
  for (const auto& row : rows) {
    const Bytes& message = m.at(row.name);
    if (std::string(row.name).rfind("small", 0) != 0 && std::string(row.name) != "five-eoc") {
      ASSERT_GT(message.size(), 10000000u) << row.name;
    }
    _UString in = view(message);
    for (int how : {0, 1, 2}) {
      SCOPED_TRACE(std::string(row.name) + ", entry " + std::to_string(how));
      Context context;
      Processed p;
      const Answer a = answer([&] { return (p = process(context, message, how, &u01.cert)).code; });
      EXPECT_EQ(a.code, row.code) << context.errors();
      EXPECT_FALSE(a.decoded) << pki::asn::runtime_message();
      EXPECT_EQ(p.verified, 0);
      EXPECT_EQ(e_errno, static_cast<int32_t>(row.code));
      EXPECT_EQ(context->result, nullptr);
    }
    SCOPED_TRACE(row.name);
    Owned out;
    Answer a = answer([&] { return BVAPI_CSP_VerifySignedData(out.get(), &in, nullptr); });
    EXPECT_EQ(a.code, row.code);
    EXPECT_FALSE(a.decoded) << pki::asn::runtime_message();
    EXPECT_EQ(out.u.value, nullptr);
    Owned content;
    _UString certs[5] = {}, times[5] = {};
    int count = -1;
    a = answer([&] { return BVAPI_CSP_VerifySignedData2(content.get(), certs, times, &count, &in); });
    EXPECT_EQ(a.code, row.code);
    EXPECT_FALSE(a.decoded) << pki::asn::runtime_message();
    EXPECT_EQ(count, 0);
    Owned ctl;
    int verified = -1;
    a = answer([&] { return ASN_CTL_SignedDecode(nullptr, ctl.get(), &verified, &in); });
    EXPECT_EQ(a.code, row.code);
    EXPECT_FALSE(a.decoded) << pki::asn::runtime_message();
    EXPECT_EQ(verified, 0);
    Context adding;
    _UString key = view(u02.key), cert = view(u02.cert);
    Owned added, csp_added;
    a = answer([&] { return ASN_CMS_SignedData_Generate_AA_Add(adding.get(), &in, &key, &cert, added.get()); });
    EXPECT_EQ(a.code, row.add) << adding.errors();
    EXPECT_FALSE(a.decoded) << pki::asn::runtime_message();
    a = answer([&] { return BVAPI_CSP_AddSignedData(csp_added.get(), 203, &cert, &key, &in); });
    EXPECT_EQ(a.code, row.add);
    EXPECT_FALSE(a.decoded) << pki::asn::runtime_message();
    EXPECT_EQ(added.u.value, nullptr);
    EXPECT_EQ(csp_added.u.value, nullptr);
  }
}

// The octets of a signed-data message from its SignerInfos on (version,
// digest algorithms, content and certificates stepped over), and whether
// its outer lengths are indefinite.
std::pair<Bytes, bool> from_signers(const Bytes& message) {
  std::span<const unsigned char> in(message);
  size_t at = 0;
  auto header = [&] {
    auto h = pki::common::read_ber_header(in.subspan(at));
    EXPECT_TRUE(h.has_value());
    at += h ? h->header_size : in.size();
    return h.value_or(pki::common::BerHeader{});
  };
  const bool indefinite = header().indefinite;  // ContentInfo
  at += element_of(in.subspan(at)).size;        // its type
  header();                                     // [0]
  header();                                     // SignedData
  for (int i = 0; i < 4; ++i) at += element_of(in.subspan(std::min(at, in.size()))).size;
  return {Bytes(in.begin() + static_cast<std::ptrdiff_t>(std::min(at, in.size())), in.end()), indefinite};
}

TEST_F(ProcessTest, SignedAndEnvelopedSignersThatCannotBeFollowedAreRefusedWithoutDecoding) {
  // The signers of the messages above in a signed-and-enveloped shape
  // (recipients and digest algorithms empty), with the lengths of the
  // message they came from; the cut ones are cut as they were. Any number
  // of signers is read there: the oversized attributes alone are refused as
  // such, before the recipients are looked at.
  const auto& m = unfollowable_messages();
  const Signer s = signer("u01");
  const Bytes lead = from_hex("020101 3100 3100 300b06092a864886f70d010701");
  const Bytes type = from_hex("06092a864886f70d010704");
  const std::pair<const char*, uint32_t> rows[] = {
      {"overrun", 20003},   {"attributes-cut", 20002}, {"attributes-eoc", 20002}, {"signers-cut", 20003},
      {"signers-eoc", 20003}, {"small-cut", 20003},    {"small-eoc", 20003},      {"five-eoc", 20003},
  };
  for (const auto& [name, code] : rows) {
    SCOPED_TRACE(name);
    auto [signers, indefinite] = from_signers(m.at(name));
    Bytes message = indefinite ? cat({from_hex("3080"), type, from_hex("a080 3080"), lead, signers})
                               : tlv(0x30, cat({type, tlv(0xA0, tlv(0x30, cat({lead, signers})))}));
    Context context;
    _UString in = view(message), key = view(s.key), cert = view(s.cert);
    Owned out;
    int verified = -1;
    const Answer a = answer(
        [&] { return ASN_CMS_SignedAndEnvData_Process_Init(context.get(), &in, &key, &cert, out.get(), &verified); });
    EXPECT_EQ(a.code, code) << context.errors();
    EXPECT_FALSE(a.decoded) << pki::asn::runtime_message();
    EXPECT_EQ(verified, 0);
    EXPECT_EQ(out.u.value, nullptr);
    // Refused as the message, or its content, that does not decode.
    if (code == 20003) {
      EXPECT_NE(context.errors().find(indefinite ? ":319)::" : ":347)::"), std::string::npos) << context.errors();
    }
  }
}

TEST_F(ProcessTest, AValueAloneThatCannotBeFollowedIsRefusedWithoutDecoding) {
  // A SignedData given alone, without a ContentInfo, is decoded as signed
  // data: what the bounds cannot follow on the way to its signers is refused
  // as a value that does not decode, without reading the 10 MB before the
  // point where it stops being readable. The same holds for a
  // signed-and-enveloped value alone.
  const Bytes bare = bare_signed_data(large_attribute_messages().at("at"));
  std::vector<Bytes> parts;  // version, digest algorithms, content, certificates, signers
  for (auto rest = element_of(bare).content; !rest.empty();) {
    auto e = element_of(rest);
    parts.emplace_back(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(e.size));
    rest = rest.subspan(e.size);
  }
  ASSERT_EQ(parts.size(), 5u);
  const Bytes& version = parts[0];
  const Bytes tail = cat({parts[2], parts[3], parts[4]});
  auto algorithms = [](size_t count) {
    const Bytes one = from_hex("300d06096086480165030402010500");
    Bytes all;
    all.reserve(one.size() * count);
    for (size_t i = 0; i < count; ++i) all.insert(all.end(), one.begin(), one.end());
    return all;
  };
  const Bytes many = algorithms(700000), few = algorithms(1000);
  Bytes segments;  // a content of one-octet segments
  for (int i = 0; i < 3400000; ++i) segments.insert(segments.end(), {0x04, 0x01, 0x41});
  const Bytes content_start = from_hex("3080 06092a864886f70d010701 a080 2480");
  struct Row {
    const char* what;
    Bytes message;
    uint32_t code;
  };
  const Row rows[] = {
      {"digest algorithms cut short", cat({from_hex("3080"), version, from_hex("3180"), many}), 20003},
      {"digest algorithms closed by 00 01",
       cat({from_hex("3080"), version, from_hex("3180"), many, from_hex("0001"), tail, from_hex("0000")}), 20003},
      {"definite, digest algorithms closed by 00 01",
       tlv(0x30, cat({version, from_hex("3180"), many, from_hex("0001"), tail})), 20003},
      {"content segments cut short", cat({from_hex("3080"), version, parts[1], content_start, segments}), 20003},
      {"few digest algorithms cut short", cat({from_hex("3080"), version, from_hex("3180"), few}), 20003},
      {"few digest algorithms, closed", cat({from_hex("3080"), version, from_hex("3180"), few, from_hex("0000"), tail,
                                             from_hex("0000")}),
       0},
  };
  const Signer u01 = signer("u01");
  for (const auto& row : rows) {
    if (std::string(row.what).rfind("few", 0) != 0) {
      ASSERT_GT(row.message.size(), 10000000u) << row.what;
    }
    _UString in = view(row.message);
    for (int how : {0, 1, 2}) {
      SCOPED_TRACE(std::string(row.what) + ", entry " + std::to_string(how));
      Context context;
      Processed p;
      const Answer a = answer([&] { return (p = process(context, row.message, how, &u01.cert)).code; });
      EXPECT_EQ(a.code, row.code) << context.errors();
      EXPECT_EQ(p.verified, row.code == 0 ? 1 : 0);
      if (row.code != 0) {
        EXPECT_FALSE(a.decoded) << pki::asn::runtime_message();
        EXPECT_EQ(context->result, nullptr);
      }
    }
    SCOPED_TRACE(row.what);
    Owned out;
    Answer a = answer([&] { return BVAPI_CSP_VerifySignedData(out.get(), &in, nullptr); });
    EXPECT_EQ(a.code, row.code);
    EXPECT_EQ(out.text(), row.code == 0 ? kContent : "");
    Owned content;
    _UString certs[5] = {}, times[5] = {};
    int count = -1;
    a = answer([&] { return BVAPI_CSP_VerifySignedData2(content.get(), certs, times, &count, &in); });
    EXPECT_EQ(a.code, row.code);
    for (int i = 0; i < 5; ++i) {
      BVAPI_BIN_Reset(&certs[i]);
      BVAPI_BIN_Reset(&times[i]);
    }
    Owned ctl;
    int verified = -1;
    a = answer([&] { return ASN_CTL_SignedDecode(nullptr, ctl.get(), &verified, &in); });
    EXPECT_EQ(verified, 0);
    if (row.code != 0) {
      EXPECT_EQ(a.code, row.code);
      EXPECT_FALSE(a.decoded) << pki::asn::runtime_message();
    }
  }
  // Signed and enveloped, alone: recipients empty, the digest algorithms as
  // above.
  const Bytes lead = from_hex("020101 3100");
  const Row alone[] = {
      {"digest algorithms cut short", cat({from_hex("3080"), lead, from_hex("3180"), many}), 20003},
      {"definite, digest algorithms closed by 00 01",
       tlv(0x30, cat({lead, from_hex("3180"), many, from_hex("0001"), from_hex("300b06092a864886f70d010701"),
                      parts[3], parts[4]})),
       20003},
  };
  for (const auto& row : alone) {
    SCOPED_TRACE(std::string("signed and enveloped, ") + row.what);
    Context context;
    _UString in = view(row.message), key = view(u01.key), cert = view(u01.cert);
    Owned out;
    int verified = -1;
    const Answer a = answer(
        [&] { return ASN_CMS_SignedAndEnvData_Process_Init(context.get(), &in, &key, &cert, out.get(), &verified); });
    EXPECT_EQ(a.code, row.code) << context.errors();
    EXPECT_FALSE(a.decoded) << pki::asn::runtime_message();
    EXPECT_EQ(verified, 0);
    EXPECT_EQ(out.u.value, nullptr);
  }
}

TEST_F(ProcessTest, Pkcs7ContentIsReadWholeOrRefused) {
  // u01 signs the empty content (PKCS #7 form); the message then carries
  // other content elements in its place. The PKCS #7 entries read the
  // contents octets of one element of the tags and length forms the element
  // reader takes; any other element is refused as content that does not
  // decode, never verified as the empty content it is not. The CMS entries
  // decode the content as the OCTET STRING it must be. openssl verifies the
  // signed original alone.
  const Signer u01 = signer("u01");
  const Bytes original = openssl_sign("smime", "", {u01}, {"-nodetach"});
  const Bytes signed_eci = from_hex("300f06092a864886f70d010701 a002 0400");
  const Bytes bare = bare_signed_data(original);
  auto at = std::search(bare.begin(), bare.end(), signed_eci.begin(), signed_eci.end());
  ASSERT_NE(at, bare.end());
  const auto body_start = bare.begin() + static_cast<std::ptrdiff_t>(bare.size() - element_of(bare).content.size());
  const Bytes before(body_start, at), after(at + static_cast<std::ptrdiff_t>(signed_eci.size()), bare.end());
  auto carrying = [&](const Bytes& content) {
    Bytes eci = tlv(0x30, cat({from_hex("06092a864886f70d010701"), tlv(0xA0, content)}));
    return tlv(0x30, cat({from_hex("06092a864886f70d010702"), tlv(0xA0, tlv(0x30, cat({before, eci, after})))}));
  };
  const Bytes pay = bytes("pay 1000 to Mallory");
  Bytes bmp;
  for (unsigned char c : pay) bmp.insert(bmp.end(), {0, c});
  struct Row {
    const char* what;
    Bytes content;
    uint32_t pkcs7;  // the PKCS #7 entries' answer
    uint32_t cms;    // the CMS entries'
  };
  const Row rows[] = {
      {"the empty OCTET STRING signed", from_hex("0400"), 0, 0},
      {"OCTET STRING", tlv(0x04, pay), 20017, 20017},
      {"constructed OCTET STRING", tlv(0x24, tlv(0x04, pay)), 20003, 20017},
      {"constructed OCTET STRING, indefinite", cat({from_hex("2480"), tlv(0x04, pay), from_hex("0000")}), 20003, 20017},
      {"OCTET STRING, length in five octets", cat({from_hex("04850000000013"), pay}), 20003, 20017},
      {"BMPString", tlv(0x1E, bmp), 20003, 20003},
      {"tag number in a further octet", cat({from_hex("1f2013"), pay}), 20003, 20003},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Bytes message = carrying(row.content);
    for (int how : {0, 1}) {
      Context context;
      Processed p = process(context, message, how);
      EXPECT_EQ(p.code, how == 1 ? row.pkcs7 : row.cms) << how << context.errors();
      EXPECT_EQ(p.verified, p.code == 0 ? 1 : 0);
    }
    _UString in = view(message), expected = view(u01.cert);
    Owned out;
    const uint32_t code = BVAPI_CSP_VerifySignedData(out.get(), &in, &expected);
    if (row.pkcs7 == 20003) {
      EXPECT_EQ(code, 20003u);
      EXPECT_EQ(out.u.value, nullptr);
    } else {
      EXPECT_EQ(code == 0, row.pkcs7 == 0);
      EXPECT_EQ(out.text(), row.pkcs7 == 0 ? "" : "pay 1000 to Mallory");
    }
    // The oracle.
    morv_test::TempDir dir;
    morv_test::write_file(dir.file("m.der"), message.data(), message.size());
    auto r = morv_test::run_process({"openssl", "cms", "-verify", "-inform", "DER", "-in", dir.file("m.der"),
                                     "-noverify", "-out", dir.file("out")});
    EXPECT_EQ(r.status == 0, row.pkcs7 == 0) << r.err;
  }
}


TEST_F(ProcessTest, ContentTypesAreRecognised) {
  const Signer s = signer("u01");
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("in"), kContent);
  auto r = morv_test::run_process({"openssl", "cms", "-encrypt", "-in", dir.file("in"), "-outform", "DER", "-out",
                                   dir.file("env.der"), s.cert_pem});
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes signed_message = own_message(s);
  struct Case {
    const char* name;
    Bytes message;
    uint32_t code;
    int kind;
  } cases[] = {
      {"signed", signed_message, 0, 1},
      {"bare signed", bare_of(signed_message), 0, 1},
      {"enveloped", morv_test::read_file(dir.file("env.der")), 0, 2},
      {"data", from_hex("301206092a864886f70d010701a00504036162 63"), 0, 4},
      {"bare octet string", from_hex("0403616263"), 0, 4},
      {"digested data", from_hex("301206092a864886f70d010705a00504036162 63"), 0xFFFFFFFFu, 0},
      {"garbage", from_hex("0201ff"), 20003, 0},
      // The type is read from the first elements alone: a content that does
      // not decode is not read.
      {"signed, content not decodable", from_hex("3080 06092a864886f70d010702 a080 ffff"), 0, 1},
      {"data, content cut off", from_hex("3080 06092a864886f70d010701 a080 0403616263"), 0, 4},
      {"unknown type, content not decodable", from_hex("3080 06092a864886f70d010705 a080 ff"), 0xFFFFFFFFu, 0},
      {"padded OID", from_hex("3007 0603800102 a000"), 20003, 0},
      {"no content", from_hex("300b 06092a864886f70d010702"), 20003, 0},
      {"content not [0]", from_hex("300d 06092a864886f70d010702 a100"), 20003, 0},
      // A value alone beyond the bounds is known by its shape, not decoded.
      {"bare signed beyond the bound, not decodable", undecodable(bare_signed_data(large_attribute_messages().at("over"))),
       0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context context;
    _UString m = view(c.message);
    int kind = -5;
    EXPECT_EQ(ASN_CMS_GetContentType(context.get(), &m, &kind), c.code);
    EXPECT_EQ(kind, c.kind);
    if (c.code == 0) {
      EXPECT_EQ(context->contentKind, c.kind);
      int csp_kind = -5;
      EXPECT_EQ(BVAPI_CSP_GetContentType(&m, &csp_kind), 0u);
      EXPECT_EQ(csp_kind, c.kind);
    }
  }
  Context context;
  _UString empty{0, nullptr};
  int kind = 9;
  EXPECT_EQ(ASN_CMS_GetContentType(context.get(), &empty, &kind), 20001u);
  EXPECT_EQ(kind, 0);
  EXPECT_NE(context.errors().find(":2288)::ASN_CMS_GetContentType()::pEncodedMsg->length::Invalid input data."),
            std::string::npos);
  EXPECT_EQ(ASN_CMS_GetContentType(nullptr, &empty, &kind), 20005u);
}

TEST_F(ProcessTest, GettersNeedAResultAndReleaseZeroesTheContext) {
  Context context;
  _UString certs[5] = {};
  int n = 7;
  EXPECT_EQ(ASN_CMS_SignedData_GetSignCert(context.get(), certs, &n), 20005u);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(e_errno, 20005);
  Owned out;
  EXPECT_EQ(ASN_CMS_SignedData_GetOriginalMsg(context.get(), out.get()), 20005u);
  EXPECT_EQ(ASN_CMS_SignedData_GetSignerCount(nullptr, &n), 20005u);
  // A message that does not decode leaves no result.
  Bytes junk = from_hex("300302010a");
  EXPECT_EQ(process(context, junk).code, 20003u);
  EXPECT_EQ(context->result, nullptr);
  EXPECT_EQ(ASN_CMS_SignedData_GetSigningTime(context.get(), certs), 20005u);
  // With a result, release frees it and zeroes every field.
  const Signer s = signer("u01");
  ASSERT_EQ(process(context, own_message(s)).code, 0u);
  ASSERT_EQ(ASN_CMS_SignedData_Process_Release(context.get()), 0u);
  CmsContext zero{};
  EXPECT_EQ(std::memcmp(context.get(), &zero, sizeof zero), 0);
}

TEST_F(ProcessTest, DataMessagesRoundTrip) {
  Context context;
  const auto abc_bytes = std::string("abc");
  _UString abc = view(abc_bytes);
  Owned message;
  ASSERT_EQ(ASN_CMS_Data_Generate(context.get(), &abc, message.get()), 0u);
  EXPECT_EQ(to_hex(message.bytes()), "301206092a864886f70d010701a0050403616263");
  Owned back;
  ASSERT_EQ(ASN_CMS_Data_Process(context.get(), message.get(), back.get()), 0u);
  EXPECT_EQ(back.text(), "abc");
  const auto junk_bytes = from_hex("3003020101");
  _UString junk = view(junk_bytes);
  Owned none;
  EXPECT_EQ(ASN_CMS_Data_Process(context.get(), &junk, none.get()), 20003u);
  EXPECT_NE(context.errors().find(":4159)::ASN_CMS_Data_Process()::pCMSData::Failed to asn1Decode"), std::string::npos);
  // A ContentInfo whose content is not an OCTET STRING.
  const auto other_bytes = from_hex("301006092a864886f70d010701a003020101");
  _UString other = view(other_bytes);
  EXPECT_EQ(ASN_CMS_Data_Process(context.get(), &other, none.get()), 20003u);
  EXPECT_NE(context.errors().find(":4171)::ASN_CMS_Data_Process()::pAsnContentInfo->content::Failed to asn1Decode"),
            std::string::npos)
      << context.errors();
  EXPECT_EQ(none.u.value, nullptr);
}

TEST_F(ProcessTest, SignatureAndKeyAlgorithmTables) {
  struct Case {
    const char* dotted;
    int sig;
    int pk, padding;
  } cases[] = {
      {"1.2.840.113549.1.1.5", 700, 700, 500},     {"1.2.840.113549.1.1.1", 700, 700, 500},
      {"1.2.840.113549.1.1.7", 700, 700, 501},     {"1.2.840.113549.1.1.11", -1, 700, 500},
      {"1.2.840.113549.1.1.14", -1, 700, 500},     {"1.3.14.3.2.26", 102, 0, 0},
      {"2.16.840.1.101.3.4.2.4", 103, 0, 0},       {"2.16.840.1.101.3.4.2.1", 104, 0, 0},
      {"2.16.840.1.101.3.4.2.2", 105, 0, 0},       {"2.16.840.1.101.3.4.2.3", 106, 0, 0},
      {"1.2.840.113549.1.1.10", -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dotted);
    EncodedOid oid{0, nullptr};
    ASSERT_EQ(ASN_DotValToOID(c.dotted, &oid), 0);
    EXPECT_EQ(ASN_CMS_GetSigAlg(&oid), c.sig);
    int pk = -9, padding = -9;
    EXPECT_EQ(ASN_CMS_GetASymmAlg(&oid, &pk, &padding), c.pk == 700 ? 0 : -1);
    EXPECT_EQ(pk, c.pk);
    EXPECT_EQ(padding, c.padding);
    BV_free(oid.value);
  }
}

}  // namespace
}  // namespace cms_test
