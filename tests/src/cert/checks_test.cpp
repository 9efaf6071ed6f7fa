// Certificate checks: validity bounds, signatures against `openssl verify`
// (valid, tampered, wrong issuer, BER-encoded), issuer tests on certificate
// pairs whose names differ only in case, spaces or string type, extension
// getters, constraints and the CA chain.
#include <gtest/gtest.h>
#include <iconv.h>
#include <json/json.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "asn/context.h"
#include "asn1/values.h"
#include "bvapi/cert.h"
#include "bvapi/csp.h"
#include "bvapi/dn.h"
#include "fixtures.h"
#include "hex.h"
#include "names.h"
#include "process.h"
#include "temp_dir.h"
#include "utc.h"

namespace {

namespace fx = morv_test::fixtures;
using morv_test::Bytes;
using morv_test::from_hex;

using morv_test::gm;

_UString view(const Bytes& b) { return _UString{static_cast<int32_t>(b.size()), const_cast<unsigned char*>(b.data())}; }
Bytes bytes(const _UString& u) { return Bytes(u.value, u.value + (u.length > 0 ? u.length : 0)); }

// `openssl verify` of a DER certificate against one DER issuer (as the only
// trust anchor, at a time inside both validity periods).
std::string pem(const Bytes& der) {
  _UString u = view(der);
  char* text = nullptr;
  EXPECT_EQ(BVAPI_BIN_EncodePEMEx(&text, BVAPI_PEM_CERTIFICATE, &u, "\n"), 0u);
  std::string out = text != nullptr ? text : "";
  BV_free(text);
  return out;
}

bool openssl_verifies(const morv_test::TempDir& dir, const Bytes& cert, const Bytes& issuer,
                      time_t at = 1900000000) {
  std::string c = dir.path() + "/c.pem", i = dir.path() + "/i.pem";
  morv_test::write_file(c, pem(cert));
  morv_test::write_file(i, pem(issuer));
  auto r = morv_test::run_process(
      {"openssl", "verify", "-partial_chain", "-attime", std::to_string(at), "-CAfile", i, c});
  return r.status == 0;
}

// glibc's converter as the judge of well-formed UTF-8 (it refuses overlong
// forms, surrogates and stray bytes).
bool is_utf8(const char* text) {
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  std::string in(text);
  std::vector<char> out(in.size() * 4 + 4);
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
  iconv_close(cd);
  return ok;
}

class CertCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_context.code(), 0u);
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
  }
  void TearDown() override { ASN_Cert_FreeCertCache(m_certs.data(), static_cast<int>(m_certs.size())); }

  Certificate* load(const Bytes& der) {
    Certificate* c = nullptr;
    EXPECT_EQ(ASN_Cert_GetAsnCert(m_context.get(), der.data(), static_cast<int32_t>(der.size()), &c), 0u);
    if (c != nullptr) m_certs.insert(m_certs.begin(), c);
    return c;
  }
  Certificate* load(const char* id) { return load(morv_test::read_file(fx::certificate(id).der)); }
  static Bytes der(const char* id) { return morv_test::read_file(fx::certificate(id).der); }

  uint32_t verify(Certificate* c, const Bytes& issuer) {
    _UString i = view(issuer);
    testing::internal::CaptureStderr();
    uint32_t rc = ASN_Cert_VerifySignature(m_context.get(), c, &i);
    m_stderr = testing::internal::GetCapturedStderr();
    return rc;
  }

  pki::asn::ScopedContext m_context;
  std::vector<Certificate*> m_certs;
  std::string m_stderr;
};

TEST_F(CertCheckTest, DecodingRefusesWhatIsNotACertificate) {
  Bytes d = der("u01");
  Certificate* c = nullptr;
  Bytes bad = d;
  bad[0] = 0x04;
  EXPECT_EQ(ASN_Cert_GetAsnCert(m_context.get(), bad.data(), static_cast<int32_t>(bad.size()), &c), CERT_FAIL);
  EXPECT_EQ(ASN_Cert_GetAsnCert(m_context.get(), d.data(), 0, &c), CERT_FAIL);
  EXPECT_EQ(ASN_Cert_GetAsnCert(m_context.get(), d.data(), static_cast<int32_t>(d.size()), nullptr), CERT_FAIL);
  EXPECT_EQ(ASN_Cert_GetAsnCert(m_context.get(), d.data(), 300, &c), CERT_ERR_DECODE);
  EXPECT_EQ(e_errno, 18002);
  EXPECT_EQ(c, nullptr);
}

TEST_F(CertCheckTest, ValidityBoundsAreInclusive) {
  Certificate* u01 = load("u01");  // 2025-03-02T00:00:00Z .. 2045-03-01T14:59:59Z (UTCTime)
  Certificate* u03 = load("u03");  // .. 2050-06-30T14:59:59Z (GeneralizedTime)
  time_t from = gm(2025, 3, 2, 0, 0, 0), to = gm(2045, 3, 1, 14, 59, 59);
  EXPECT_EQ(ASN_Cert_VerifyTime(nullptr, u01, from), 0u);
  EXPECT_EQ(ASN_Cert_VerifyTime(nullptr, u01, to), 0u);
  EXPECT_EQ(ASN_Cert_VerifyTime(nullptr, u01, from - 1), CERT_ERR_VALIDITY);
  EXPECT_EQ(ASN_Cert_VerifyTime(nullptr, u01, to + 1), CERT_ERR_VALIDITY);
  time_t end2050 = gm(2050, 6, 30, 14, 59, 59);
  EXPECT_EQ(ASN_Cert_VerifyTime(nullptr, u03, end2050), 0u);
  EXPECT_EQ(ASN_Cert_VerifyTime(nullptr, u03, end2050 + 1), CERT_ERR_VALIDITY);
  EXPECT_EQ(ASN_Cert_VerifyTime(nullptr, nullptr, from), CERT_ERR_ARGUMENT);
}

TEST_F(CertCheckTest, ValidityAgreesWithOpensslAtEachTime) {
  morv_test::TempDir dir;
  // u01 under Dalvena: not yet valid, valid at both ends, expired (openssl
  // checks the authority's period as well, which holds the user's). At the
  // very second of notAfter openssl already answers "expired", where RFC 5280
  // (and ValidityBoundsAreInclusive) keeps it valid: the oracle is asked one
  // second earlier.
  Bytes d = der("u01"), issuer = der("Dalvena");
  Certificate* c = load(d);
  for (time_t t : {gm(2025, 3, 1, 23, 59, 59), gm(2025, 3, 2, 0, 0, 0), gm(2030, 1, 1, 0, 0, 0),
                   gm(2045, 3, 1, 14, 59, 58), gm(2045, 3, 1, 15, 0, 0)}) {
    bool oracle = openssl_verifies(dir, d, issuer, t);
    EXPECT_EQ(ASN_Cert_VerifyTime(nullptr, c, t), oracle ? 0u : CERT_ERR_VALIDITY) << t;
  }
}

TEST_F(CertCheckTest, DamagedCertificatesFailCleanly) {
  // Every single-octet change and every cut of a certificate either decodes
  // into a value the checks and the details handle, or is refused.
  Bytes d = der("u06"), issuer = der("ulmira");
  _UString i = view(issuer);
  auto rec = std::make_unique<CertTextInfo>();
  uint32_t state = 12345;
  for (int round = 0; round < 3000; ++round) {
    Bytes m = d;
    state = state * 1103515245u + 12345u;
    std::size_t at = (state >> 8) % m.size();
    if (round % 3 == 0) {
      m.resize(at + 1);
    } else {
      m[at] = static_cast<unsigned char>(state >> 24);
    }
    Certificate* c = nullptr;
    if (ASN_Cert_GetAsnCert(m_context.get(), m.data(), static_cast<int32_t>(m.size()), &c) == 0) {
      testing::internal::CaptureStderr();
      ASN_Cert_VerifySignature(m_context.get(), c, &i);
      testing::internal::GetCapturedStderr();
      ASN_Cert_IsSelfSigned(c);
      if (ASN_Cert_GetCertInfo(nullptr, m.data(), static_cast<int32_t>(m.size()), rec.get(), BVAPI_TEXT_UTF8) == 0) {
        // Every text of UTF-8 mode is UTF-8, whatever the damage.
        for (const char* f : {rec->serial, rec->issuer, rec->subject, rec->subjectAltName, rec->policy, rec->cpsUri,
                              rec->userNotice, rec->distributionPoints, rec->authorityInfoAccess, rec->keyUsage,
                              rec->basicConstraint, rec->subjectPublicKeyAlgId, rec->signatureAlgId})
          EXPECT_TRUE(is_utf8(f)) << round;
      }
      ASN_Cert_GetCertInfo(nullptr, m.data(), static_cast<int32_t>(m.size()), rec.get(), BVAPI_TEXT_EUCKR);
      ASN_freePDU(75, c);
    }
  }
}

TEST_F(CertCheckTest, SignaturesAgreeWithOpenssl) {
  morv_test::TempDir dir;
  for (const auto& id : fx::user_ids()) {
    SCOPED_TRACE(id);
    const fx::Certificate& user = fx::certificate(id);
    Bytes issuer = morv_test::read_file(fx::certificate(user.authority).der);
    Bytes other = morv_test::read_file(fx::certificate(user.authority == "MORV" ? "ulmira" : "MORV").der);
    Bytes d = morv_test::read_file(user.der);
    Certificate* c = load(d);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(openssl_verifies(dir, d, issuer));
    EXPECT_EQ(verify(c, issuer), 0u) << m_stderr;
    EXPECT_FALSE(openssl_verifies(dir, d, other));
    EXPECT_EQ(verify(c, other), CERT_ERR_SIGNATURE);
    EXPECT_TRUE(m_stderr.ends_with("ASN_Cert_VerifySignature=>BVAPI_CSP_VerifySign fail(SignID:203, Ret:12005)\n"))
        << m_stderr;
  }
  // The authorities under the root.
  Bytes root = der("root");
  Certificate* ca = load("Dalvena");
  EXPECT_EQ(verify(ca, root), 0u);
  Certificate* self = load("root");
  EXPECT_EQ(verify(self, root), 0u);
}

TEST_F(CertCheckTest, TamperedCertificatesDoNotVerify) {
  morv_test::TempDir dir;
  Bytes issuer = der("Dalvena");
  Bytes d = der("u01");
  // A changed octet inside the subject's common name.
  std::string s(d.begin(), d.end());
  auto at = s.find("AlphaBank");
  ASSERT_NE(at, std::string::npos);
  Bytes tampered = d;
  tampered[at] = 'B';
  EXPECT_FALSE(openssl_verifies(dir, tampered, issuer));
  EXPECT_EQ(verify(load(tampered), issuer), CERT_ERR_SIGNATURE);
  // A changed octet of the signature.
  Bytes sig = d;
  sig[sig.size() - 5] ^= 0x01;
  EXPECT_FALSE(openssl_verifies(dir, sig, issuer));
  EXPECT_EQ(verify(load(sig), issuer), CERT_ERR_SIGNATURE);
  // A value changed after decoding is checked over its new encoding.
  Certificate* c = load(d);
  c->tbsCertificate.serialNumber.value[0] ^= 0x01;
  EXPECT_EQ(verify(c, issuer), CERT_ERR_SIGNATURE);
  c->tbsCertificate.serialNumber.value[0] ^= 0x01;
  EXPECT_EQ(verify(c, issuer), 0u);
}

TEST_F(CertCheckTest, SignatureAlgorithmsMustBeKnownAndAgree) {
  Bytes issuer = der("Dalvena");
  Bytes d = der("u01");
  // sha256WithRSAEncryption (…01 0b) in both places; the outer one renamed
  // to sha224WithRSAEncryption (…01 0e), which has no signature number, and
  // to sha1WithRSAEncryption (…01 05), which has one but is not the inner one.
  Bytes oid = from_hex("2a864886f70d01010b");
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i + oid.size() <= d.size(); ++i)
    if (std::equal(oid.begin(), oid.end(), d.begin() + static_cast<std::ptrdiff_t>(i))) places.push_back(i);
  ASSERT_EQ(places.size(), 2u);
  Bytes sha224 = d;
  sha224[places[1] + 8] = 0x0e;
  EXPECT_EQ(verify(load(sha224), issuer), CERT_ERR_ALGORITHM);
  EXPECT_EQ(m_stderr, "ASN_Cert_VerifySignature=>ASN_ObjID2SignID fail(SignID:-1)\n");
  Bytes sha1 = d;
  sha1[places[1] + 8] = 0x05;
  EXPECT_EQ(verify(load(sha1), issuer), CERT_ERR_SIGNATURE);
}

TEST_F(CertCheckTest, BerEncodedCertificatesVerifyOverTheirOwnOctets) {
  morv_test::TempDir dir;
  // u01 re-signed by its authority over a to-be-signed part whose lengths are
  // written in long form (valid BER, not DER).
  std::string hex = morv_test::python3(R"PY(
import sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
d = open(sys.argv[1], "rb").read()
key = serialization.load_pem_private_key(open(sys.argv[2], "rb").read(), None)
def header(tag, n):  # a long-form length of four octets
    return bytes([tag, 0x84]) + n.to_bytes(4, "big")
def parse(b, at):
    tag, l = b[at], b[at + 1]
    at += 2
    if l & 0x80:
        k = l & 0x7f
        l = int.from_bytes(b[at:at + k], "big")
        at += k
    return tag, at, l
_, at, _ = parse(d, 0)
tag, tbs_at, tbs_len = parse(d, at)
body = d[tbs_at:tbs_at + tbs_len]
# Rewrite the first inner element (the explicit version) with a long length.
t, v_at, v_len = parse(body, 0)
body = header(t, v_len) + body[v_at:v_at + v_len] + body[v_at + v_len:]
tbs = header(0x30, len(body)) + body
rest = d[tbs_at + tbs_len:]
_, alg_at, alg_len = parse(rest, 0)
alg = rest[:alg_at + alg_len]
sig = key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
bits = b"\x03" + bytes([0x82]) + (len(sig) + 1).to_bytes(2, "big") + b"\x00" + sig
content = tbs + alg + bits
print((b"\x30\x82" + len(content).to_bytes(2, "big") + content).hex())
)PY",
                                       {fx::certificate("u01").der, fx::path("keys/ca-Dalvena.pem")});
  Bytes ber = from_hex(hex.substr(0, hex.size() - 1));
  Bytes issuer = der("Dalvena");
  ASSERT_TRUE(openssl_verifies(dir, ber, issuer));
  Certificate* c = load(ber);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(verify(c, issuer), 0u) << m_stderr;
  // Its DER re-encoding differs from what was signed.
  EncodedBuffer enc{0, nullptr};
  ASSERT_EQ(asn1Encode(_world, 75, c, &enc), 0);
  Bytes der_form(enc.value, enc.value + enc.length);
  asn1FreeBuf(_world, enc.value);
  EXPECT_NE(der_form, ber);
  EXPECT_FALSE(openssl_verifies(dir, der_form, issuer));
  // Changed after decoding, the value is checked over its own DER; changed
  // back, over the received octets again.
  c->tbsCertificate.serialNumber.value[0] ^= 0x01;
  EXPECT_EQ(verify(c, issuer), CERT_ERR_SIGNATURE);
  c->tbsCertificate.serialNumber.value[0] ^= 0x01;
  EXPECT_EQ(verify(c, issuer), 0u) << m_stderr;
  // The same octets decoded by the runtime directly: only the DER is known.
  EncodedBuffer in{static_cast<int64_t>(ber.size()), ber.data()};
  int pdu = 75;
  void* value = nullptr;
  ASSERT_EQ(asn1Decode(_world, &pdu, &in, &value), 0);
  m_certs.insert(m_certs.begin(), static_cast<Certificate*>(value));
  EXPECT_EQ(verify(static_cast<Certificate*>(value), issuer), CERT_ERR_SIGNATURE);
}

TEST_F(CertCheckTest, IssuerTestsOnTheFixtureChain) {
  Certificate* root = load("root");
  Certificate* dalvena = load("Dalvena");
  Certificate* morv = load("MORV");
  Certificate* u01 = load("u01");
  EXPECT_EQ(ASN_Cert_IsIssued(u01, dalvena), 1);
  EXPECT_EQ(ASN_Cert_IsIssued(u01, morv), 0);
  EXPECT_EQ(ASN_Cert_IsIssued(dalvena, root), 1);
  EXPECT_EQ(ASN_Cert_IsIssued(u01, root), 0);
  EXPECT_EQ(ASN_Cert_IsSelfSigned(root), 1);
  EXPECT_EQ(ASN_Cert_IsSelfSigned(dalvena), 0);
  EXPECT_EQ(ASN_Cert_IsSelfSigned(u01), 0);
  EXPECT_EQ(ASN_Cert_IsIssued(nullptr, root), 0);
}

// A root whose subject and issuer hold one RDN of 6,000 attributes (about
// 180 KB): the names are compared as sets in one pass of sorting, and the
// details refuse the DN text, which no field could hold.
TEST_F(CertCheckTest, NamesOfManyAttributesInOneRdn) {
  using morv_test::Attribute;
  const std::size_t n = 6000;
  std::vector<Attribute> subject, other_value, other_type;
  for (std::size_t i = 0; i < n; ++i) {
    std::string v = "attribute value number " + std::to_string(i);
    subject.push_back(morv_test::utf8_attribute(morv_test::oid_cn(), v));
  }
  other_value = subject;
  other_value[n - 1] = morv_test::utf8_attribute(morv_test::oid_cn(), "attribute value number 0");
  other_type = subject;
  other_type[n / 2] = morv_test::utf8_attribute(morv_test::oid_ou(), "attribute value number 3000");
  Bytes root = der("root");
  EncodedBuffer in{static_cast<int64_t>(root.size()), root.data()};
  int pdu = 75;
  void* value = nullptr;
  ASSERT_EQ(asn1Decode(_world, &pdu, &in, &value), 0);
  m_certs.insert(m_certs.begin(), static_cast<Certificate*>(value));
  TBSCertificate& tbs = static_cast<Certificate*>(value)->tbsCertificate;
  const Name old_subject = tbs.subject, old_issuer = tbs.issuer;
  struct Case {
    const char* what;
    const std::vector<Attribute>& issuer;
    int self_signed;
  } cases[] = {{"the same name", subject, 1},
               {"one value repeated in place of another", other_value, 0},
               {"one attribute of another type", other_type, 0}};
  for (const auto& c : cases) {
    morv_test::BuiltName s({{morv_test::printable_attribute({0x55, 0x04, 0x06}, "KR")}, subject});
    morv_test::BuiltName i({{morv_test::printable_attribute({0x55, 0x04, 0x06}, "KR")}, c.issuer});
    tbs.subject = *s.get();
    tbs.issuer = *i.get();
    EncodedBuffer out{0, nullptr};
    int rc = asn1Encode(_world, 75, value, &out);
    tbs.subject = old_subject;
    tbs.issuer = old_issuer;
    ASSERT_EQ(rc, 0) << c.what;
    Bytes changed(out.value, out.value + out.length);
    asn1FreeBuf(_world, out.value);
    ASSERT_GT(changed.size(), 150000u);
    Certificate* cert = load(changed);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(ASN_Cert_IsSelfSigned(cert), c.self_signed) << c.what;
    EXPECT_EQ(ASN_dnCMP(&cert->tbsCertificate.subject, &cert->tbsCertificate.issuer), c.self_signed == 1 ? 0 : -1)
        << c.what;
    auto rec = std::make_unique<CertTextInfo>();
    EXPECT_EQ(ASN_Cert_GetCertInfo(m_context.get(), changed.data(), static_cast<int32_t>(changed.size()), rec.get(), 0),
              18002u);
  }
  char text[ASN_CONTEXT_SIZE] = {};
  ASSERT_EQ(ASN_GetErrMsg(m_context.get(), text), 0u);
  EXPECT_NE(std::string(text).find("::Issuer DN::fail to cert decode::"), std::string::npos) << text;
}

TEST_F(CertCheckTest, IssuerNamesMatchAsOpensslMatchesThem) {
  morv_test::TempDir dir;
  // A CA and leaves whose issuer name is the CA's subject written otherwise:
  // in other letter case, with other spaces, as PrintableString instead of
  // UTF8String; and one whose name really differs. No key identifiers.
  std::string out = morv_test::python3(R"PY(
import datetime
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.x509.name import _ASN1Type as T
from cryptography.hazmat.primitives import hashes, serialization
def name(cn, t=T.UTF8String):
    return x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "KR", T.PrintableString),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Test Org", t),
                      x509.NameAttribute(NameOID.COMMON_NAME, cn, t)])
import sys
key = serialization.load_pem_private_key(open(sys.argv[1], "rb").read(), None)
t0, t1 = datetime.datetime(2020, 1, 1), datetime.datetime(2040, 1, 1)
def cert(subject, issuer, ca):
    b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(key.public_key())
         .serial_number(7).not_valid_before(t0).not_valid_after(t1))
    b = b.add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
    return b.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER).hex()
print(cert(name("Test CA"), name("Test CA"), True))
for issuer in [name("TEST ca"), name("  Test   CA "), name("Test CA", T.PrintableString), name("Test CB")]:
    print(cert(name("Leaf"), issuer, False))
)PY",
                                       {fx::path("keys/root.pem")});
  std::vector<Bytes> certs;
  for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    certs.push_back(from_hex(out.substr(at, nl - at)));
  ASSERT_EQ(certs.size(), 5u);
  Certificate* ca = load(certs[0]);
  EXPECT_EQ(ASN_Cert_IsSelfSigned(ca), 1);
  for (std::size_t i = 1; i < certs.size(); ++i) {
    SCOPED_TRACE(i);
    bool oracle = openssl_verifies(dir, certs[i], certs[0]);
    Certificate* leaf = load(certs[i]);
    EXPECT_EQ(ASN_Cert_IsIssued(leaf, ca), oracle ? 1 : 0);
    EXPECT_EQ(oracle, i != 4);
    EXPECT_EQ(verify(leaf, certs[0]), 0u);  // the same key signed all of them
  }
}

TEST_F(CertCheckTest, ExtensionGetters) {
  Certificate* u01 = load("u01");
  Certificate* root = load("root");
  int critical = -1;
  KeyUsage* ku = ASN_Cert_GetKeyUsage(u01, &critical);
  ASSERT_NE(ku, nullptr);
  EXPECT_EQ(critical, 1);
  EXPECT_EQ(ku->value[0] & 0xC0, 0xC0);
  ASN_freePDU(4, ku);
  AuthorityKeyIdentifier* aki = ASN_Cert_GetAuthorityKeyID(u01);
  ASSERT_NE(aki, nullptr);
  EXPECT_EQ(morv_test::to_hex(aki->keyIdentifier.value, aki->keyIdentifier.length),
            fx::certificate("u01").record->get("authority_key_id", "").asString());
  ASN_freePDU(2, aki);
  CertificatePolicies* cp = ASN_Cert_GetCertificatePolicies(u01, &critical);
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(critical, 0);
  ASN_freePDU(6, cp);
  EXPECT_EQ(ASN_Cert_GetExtKeyUsageSyntax(u01, &critical), nullptr);
  EXPECT_EQ(ASN_Cert_GetPolicyConstraints(u01, &critical), nullptr);
  BasicConstraints* bc = ASN_Cert_GetBasicConstraints(root, &critical);
  ASSERT_NE(bc, nullptr);
  EXPECT_NE(bc->cA, 0);
  ASN_freePDU(13, bc);
  const Extension* e = ASN_Cert_GetExtensions(u01, &u01->tbsCertificate.extensions->value.extnID);
  EXPECT_EQ(e, &u01->tbsCertificate.extensions->value);
  EXPECT_EQ(ASN_Cert_GetExtensions(nullptr, &e->extnID), nullptr);
  EXPECT_EQ(ASN_Cert_GetCountCritical(u01), 1);
  EXPECT_EQ(ASN_Cert_GetCountCritical(nullptr), 0);

  _UString skid{};
  ASSERT_EQ(ASN_Cert_GetSKID(u01, &skid), 0);
  EXPECT_EQ(morv_test::to_hex(bytes(skid)), fx::certificate("u01").record->get("subject_key_id", "").asString());
  BVAPI_BIN_Reset(&skid);
  // Without extensions there is no key identifier.
  Extensions saved = u01->tbsCertificate.extensions;
  u01->tbsCertificate.extensions = nullptr;
  EXPECT_EQ(ASN_Cert_GetSKID(u01, &skid), -1);
  EXPECT_EQ(ASN_Cert_GetAuthorityKeyID(u01), nullptr);
  u01->tbsCertificate.extensions = saved;

  char ocsp[BVAPI_CERT_URI_AREA] = "", issuers[BVAPI_CERT_URI_AREA] = "";
  ASSERT_EQ(ASN_Cert_GetAIAInfo(ocsp, issuers, u01), 0);
  EXPECT_EQ("1.3.6.1.5.5.7.48.1|" + std::string(ocsp),
            fx::certificate("u01").record->get("authority_info_access", "").asString());
  EXPECT_STREQ(issuers, "");
  EXPECT_EQ(ASN_Cert_GetAIAInfo(ocsp, issuers, root), -1);

  int alg = 0;
  _UString key{};
  ASSERT_EQ(ASN_Cert_GetPubKey(nullptr, u01, &alg, &key), 0u);
  EXPECT_EQ(alg, 700);
  EXPECT_EQ(key.length, 270);
  EXPECT_EQ(key.value[0], 0x30);
  BVAPI_BIN_Reset(&key);
}

TEST_F(CertCheckTest, Constraints) {
  Certificate* root = load("root");
  Certificate* u01 = load("u01");
  uint32_t path = 100;
  EXPECT_EQ(ASN_Cert_CheckBasicConstraints(&path, root), 0);
  EXPECT_EQ(ASN_Cert_CheckBasicConstraints(&path, u01), -1);
  uint32_t a = 5, b = 5;
  EXPECT_EQ(ASN_Cert_CheckPolicyConstraints(&a, &b, u01), -1);
  EXPECT_EQ(ASN_Cert_CheckNameConstraints(9, nullptr, nullptr), 0);
  EXPECT_EQ(ASN_Cert_CheckNameConstraints(-1, "x", u01), -1);
  const std::string subject = fx::certificate("u01").subject;
  std::string text = "permitted: " + subject + ";";
  EXPECT_EQ(ASN_Cert_CheckNameConstraints(4, text.c_str(), u01), 0);
  EXPECT_EQ(ASN_Cert_CheckNameConstraints(4, "cn=someone else", u01), -1);
  // Other kinds look at the alternative names only (u01 has an other-name).
  EXPECT_EQ(ASN_Cert_CheckNameConstraints(1, "anything", u01), 0);
}

// Subject alternative names for the name constraint check, as DER.
Bytes general_name(unsigned char tag, std::string_view text) { return morv_test::tlv(tag, morv_test::bytes_of(text)); }
Bytes dns(std::string_view name) { return general_name(0x82, name); }
Bytes email(std::string_view name) { return general_name(0x81, name); }
Bytes uri(std::string_view name) { return general_name(0x86, name); }
// A directoryName of RDNs of one UTF8String attribute each, in encoding
// order (the DN text names them last first).
Bytes directory(const std::vector<std::pair<Bytes, std::string>>& rdns) {
  Bytes name;
  for (const auto& [type, value] : rdns) {
    Bytes attribute = morv_test::tlv(0x06, type);
    Bytes v = morv_test::tlv(0x0C, morv_test::bytes_of(value));
    attribute.insert(attribute.end(), v.begin(), v.end());
    Bytes rdn = morv_test::tlv(0x31, morv_test::tlv(0x30, attribute));
    name.insert(name.end(), rdn.begin(), rdn.end());
  }
  return morv_test::tlv(0xA4, morv_test::tlv(0x30, name));
}
Bytes alt_names(const std::vector<Bytes>& names) {
  Bytes all;
  for (const auto& n : names) all.insert(all.end(), n.begin(), n.end());
  return morv_test::tlv(0x30, all);
}

// ASN_Cert_CheckNameConstraints (kind 1) of u01 carrying `san` as its only
// extension.
int check_alt_names(Certificate* cert, const Bytes& san, const std::string& text) {
  static const Bytes id = from_hex("551d11");
  std::remove_pointer_t<Extensions> node{};
  node.value.extnID = EncodedOid{static_cast<uint16_t>(id.size()), const_cast<unsigned char*>(id.data())};
  node.value.extnValue = Asn1Octets32{static_cast<uint32_t>(san.size()), const_cast<unsigned char*>(san.data())};
  Extensions saved = cert->tbsCertificate.extensions;
  cert->tbsCertificate.extensions = &node;
  int rc = ASN_Cert_CheckNameConstraints(1, text.c_str(), cert);
  cert->tbsCertificate.extensions = saved;
  return rc;
}

// Every e-mail and DNS name is looked for whole, however long it is (a name
// whose first 255 characters are in the text but not the rest is missing),
// octet for octet; names that are prefixes or suffixes of one another or
// overlap in the text are each found where they are; empty names and other
// name forms are skipped; a directory name is looked for as its DN text, and
// one that cannot be rendered fails the check.
TEST_F(CertCheckTest, NameConstraintsLookForEachNameWhole) {
  Certificate* u01 = load("u01");
  ASSERT_NE(u01, nullptr);
  const Bytes cn = from_hex("550403"), o = from_hex("55040a");
  const std::string a255(255, 'a'), a300(300, 'a');
  const std::string mail = std::string(990, 'u') + "@x.example";
  std::vector<Bytes> many;
  for (int i = 0; i < 50; ++i) many.push_back(dns("n" + std::to_string(i) + ".example"));
  std::string many_text;
  for (int i = 0; i < 50; ++i) many_text += " n" + std::to_string(i) + ".example";
  std::vector<Bytes> many_and_one = many;
  many_and_one.push_back(dns("n50.example"));
  struct Case {
    const char* name;
    std::vector<Bytes> names;
    std::string text;
    int result;
  } cases[] = {
      {"255 + .evil.example against 255", {dns(a255 + ".evil.example")}, a255, -1},
      {"300-character DNS name present", {dns(a300)}, "x" + a300 + "y", 0},
      {"300-character DNS name, text one short", {dns(a300)}, std::string(299, 'a'), -1},
      {"1,000-character e-mail present", {email(mail)}, "to: " + mail, 0},
      {"1,000-character e-mail, first 255 in the text", {email(mail)}, mail.substr(0, 255), -1},
      {"prefix names, the longer missing", {dns("good.example"), dns("good.example.evil")}, "good.example", -1},
      {"prefix names, both present", {dns("good.example"), dns("good.example.evil")}, "good.example.evil", 0},
      {"suffix names", {dns("example"), dns("good.example")}, "good.example", 0},
      {"suffix names, the longer missing", {dns("good.example"), dns("a.good.example")}, "good.example", -1},
      {"overlapping names", {dns("abc.de"), dns("de.fgh")}, "abc.de.fgh", 0},
      {"case differs", {dns("Good.Example")}, "good.example", -1},
      {"case differs in an e-mail", {email("Hong@Example.kr")}, "hong@example.kr", -1},
      {"same case", {dns("Good.Example"), email("Hong@Example.kr")}, "Good.Example Hong@Example.kr", 0},
      {"empty names and other forms skipped", {dns(""), email(""), uri("http://not.in.text")}, "", 0},
      {"fifty names present", many, many_text, 0},
      {"one missing after fifty", many_and_one, many_text, -1},
      {"directory name", {directory({{o, "Example"}, {cn, "Hong Gildong"}})}, "dn: cn=Hong Gildong,o=Example.", 0},
      {"directory name in another order", {directory({{o, "Example"}, {cn, "Hong Gildong"}})},
       "o=Example,cn=Hong Gildong", -1},
      {"300-character directory name", {directory({{cn, std::string(300, 'b')}})}, "cn=" + std::string(300, 'b'), 0},
      {"300-character directory name, text one short", {directory({{cn, std::string(300, 'b')}})},
       "cn=" + std::string(299, 'b'), -1},
      {"directory name beyond the DN text limit", {directory({{cn, std::string(9000, 'b')}}), dns("x")},
       "cn=" + std::string(9000, 'b') + " x", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_alt_names(u01, alt_names(c.names), c.text), c.result);
  }
  // The subject's DN text (kind 4) is looked for whole too.
  const std::string subject = fx::certificate("u01").subject;
  EXPECT_EQ(ASN_Cert_CheckNameConstraints(4, subject.c_str(), u01), 0);
  EXPECT_EQ(ASN_Cert_CheckNameConstraints(4, subject.substr(0, subject.size() - 1).c_str(), u01), -1);
  EXPECT_EQ(ASN_Cert_CheckNameConstraints(4, subject.substr(1).c_str(), u01), -1);
}

// The check answers as a search of the text per name did, without cutting
// names, on random names and texts over a small alphabet (names that
// overlap, nest and miss by one character), some over 255 characters.
TEST_F(CertCheckTest, NameConstraintsAgreeWithASearchPerName) {
  Certificate* u01 = load("u01");
  ASSERT_NE(u01, nullptr);
  std::mt19937 random(5280);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string letters = "ab.";
  int passed = 0, failed = 0;
  for (int round = 0; round < 400; ++round) {
    const bool long_names = round % 4 == 0;
    std::string text(below(long_names ? 1500 : 40), ' ');
    for (auto& ch : text) ch = letters[below(letters.size())];
    std::vector<std::string> names(1 + below(6));
    std::vector<Bytes> encoded;
    for (auto& n : names) {
      const std::size_t length = below(long_names ? 400 : 6);
      if (below(2) == 0 && !text.empty()) {
        n = text.substr(below(text.size()), length);
        if (below(3) == 0) n += letters[below(letters.size())];
      } else {
        n.assign(length, ' ');
        for (auto& ch : n) ch = letters[below(letters.size())];
      }
      encoded.push_back(below(2) == 0 ? dns(n) : email(n));
    }
    bool all = true;
    for (const auto& n : names)
      if (!n.empty() && text.find(n) == std::string::npos) all = false;
    const int expected = all ? 0 : -1;
    ASSERT_EQ(check_alt_names(u01, alt_names(encoded), text), expected) << "round " << round << ", text " << text;
    (all ? passed : failed)++;
  }
  EXPECT_GT(passed, 50);
  EXPECT_GT(failed, 50);
}

// Only a basicConstraints whose cA is present and TRUE makes a CA: an absent
// cA (with or without a path length) or one written out as FALSE does not.
TEST_F(CertCheckTest, BasicConstraintsMakeACaOnlyWithCaTrue) {
  Certificate* u01 = load("u01");
  ASSERT_NE(u01, nullptr);
  struct Case {
    const char* der;
    int result;
    uint32_t path;
  } cases[] = {
      {"3000", -1, 100},           {"3003020102", -1, 100}, {"3006010100020102", -1, 100},
      {"30030101ff", 0, 100},      {"30060101ff020102", 0, 2},
  };
  Extensions saved = u01->tbsCertificate.extensions;
  Bytes id = from_hex("551d13");
  for (const auto& c : cases) {
    Bytes value = from_hex(c.der);
    std::remove_pointer_t<Extensions> node{};
    node.value.extnID = EncodedOid{static_cast<uint16_t>(id.size()), id.data()};
    node.value.extnValue = Asn1Octets32{static_cast<uint32_t>(value.size()), value.data()};
    u01->tbsCertificate.extensions = &node;
    uint32_t path = 100;
    EXPECT_EQ(ASN_Cert_CheckBasicConstraints(&path, u01), c.result) << c.der;
    EXPECT_EQ(path, c.path) << c.der;
  }
  u01->tbsCertificate.extensions = saved;
}

TEST_F(CertCheckTest, CaChainRoundTrip) {
  Bytes a = der("Dalvena"), b = der("root");
  _UString ua = view(a), ub = view(b), out{}, a2{}, b2{};
  ASSERT_EQ(ASN_Cert_EncodeCaPubs(&out, &ua, &ub), 0);
  // openssl reads the list as a SEQUENCE of the two certificates, b first.
  std::string parsed = morv_test::openssl({"asn1parse", "-inform", "DER"}, std::string(out.value, out.value + out.length));
  EXPECT_NE(parsed.find("0:d=0"), std::string::npos);
  ASSERT_EQ(ASN_Cert_DecodeCaPubs(&a2, &b2, &out), 0);
  EXPECT_EQ(bytes(a2), a);
  EXPECT_EQ(bytes(b2), b);
  BVAPI_BIN_Reset(&out);
  BVAPI_BIN_Reset(&a2);
  BVAPI_BIN_Reset(&b2);
  _UString empty{};
  ASSERT_EQ(ASN_Cert_EncodeCaPubs(&out, &empty, &ub), 0);
  ASSERT_EQ(ASN_Cert_DecodeCaPubs(&a2, &b2, &out), 0);
  EXPECT_EQ(a2.length, 0);
  EXPECT_EQ(bytes(b2), b);
  BVAPI_BIN_Reset(&out);
  BVAPI_BIN_Reset(&b2);
  EXPECT_EQ(ASN_Cert_EncodeCaPubs(&out, &ua, &empty), -1);
  Bytes list = from_hex("3000");
  _UString ul = view(list);
  EXPECT_EQ(ASN_Cert_DecodeCaPubs(&a2, &b2, &ul), -1);
  Bytes junk = from_hex("300304010a");
  _UString uj = view(junk);
  EXPECT_NE(ASN_Cert_DecodeCaPubs(&a2, &b2, &uj), 0);
}

}  // namespace
