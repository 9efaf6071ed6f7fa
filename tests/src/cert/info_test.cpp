// Certificate details: every fixture certificate against the manifest and
// python-cryptography (tests/src/cert/oracle.py), in both text modes and two
// time zones; the renderers on DER extension values; certificates changed
// field by field through the codec for the edge cases.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "asn/context.h"
#include "asn1/errors.h"
#include "asn1/values.h"
#include "bvapi/cert.h"
#include "fixtures.h"
#include "hex.h"
#include "names.h"
#include "process.h"
#include "temp_dir.h"

namespace {

namespace fx = morv_test::fixtures;
using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::tlv;

constexpr const char* kUnknownAlgorithm = "알수 없는 서명알고리즘";
constexpr const char* kNoKeyUsage = "키 사용의 정보가 없습니다.";

std::string hex_of(const std::string& s) { return morv_test::to_hex(s.data(), s.size()); }

// The oracle's expectations, computed once.
const Json::Value& oracle() {
  static Json::Value value = [] {
    auto r = morv_test::run_process(
        {"/usr/bin/python3", std::string(MORV_SOURCE_DIR) + "/tests/src/cert/oracle.py", fx::dir()});
    EXPECT_EQ(r.status, 0) << r.err;
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(r.out, v));
    return v;
  }();
  return value;
}

// Sets the time zone for one test and restores it.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    const char* old = std::getenv("TZ");
    m_had = old != nullptr;
    if (m_had) m_old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (m_had) setenv("TZ", m_old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool m_had;
  std::string m_old;
};

class CertInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(m_context.code(), 0u); }

  static Bytes der_of(const std::string& relative) { return morv_test::read_file(fx::path(relative)); }

  uint32_t info(const Bytes& der, CertTextInfo& out, int mode) {
    return ASN_Cert_GetCertInfo(m_context.get(), der.data(), static_cast<int32_t>(der.size()), &out, mode);
  }

  // A fixture certificate decoded (released with the fixture).
  Certificate* decode(const Bytes& der) {
    EncodedBuffer in{static_cast<int64_t>(der.size()), const_cast<unsigned char*>(der.data())};
    int pdu = 75;
    void* value = nullptr;
    EXPECT_EQ(asn1Decode(_world, &pdu, &in, &value), 0);
    m_values.emplace_back(value);
    return static_cast<Certificate*>(value);
  }

  static Bytes encode(Certificate* c) {
    EncodedBuffer out{0, nullptr};
    EXPECT_EQ(asn1Encode(_world, 75, c, &out), 0) << asn1GetErrMsg(_world);
    Bytes b(out.value, out.value + out.length);
    asn1FreeBuf(_world, out.value);
    return b;
  }

  void TearDown() override {
    for (void* v : m_values)
      if (v != nullptr) asn1FreePDU(_world, 75, v);
  }

  pki::asn::ScopedContext m_context;
  std::vector<void*> m_values;
};

TEST_F(CertInfoTest, EveryFixtureCertificateAgreesWithTheOracle) {
  ZoneGuard seoul("Asia/Seoul");
  const Json::Value& all = oracle();
  ASSERT_GE(all.size(), 20u);
  for (const auto& id : all.getMemberNames()) {
    SCOPED_TRACE(id);
    const Json::Value& o = all[id];
    const fx::Certificate& c = fx::certificate(id);
    Bytes der = morv_test::read_file(c.der);
    auto rec = std::make_unique<CertTextInfo>();
    std::memset(rec.get(), 0, sizeof(CertTextInfo));
    ASSERT_EQ(info(der, *rec, BVAPI_TEXT_UTF8), 0u);
    EXPECT_STREQ(rec->version, o["version"].asCString());
    EXPECT_STREQ(rec->serial, o["serial"].asCString());
    if (!c.serial_text.empty()) {
      EXPECT_EQ(c.serial_text, rec->serial);
    }
    EXPECT_STREQ(rec->signatureAlgId, "sha256WithRSAEncryption");
    EXPECT_EQ(c.subject, rec->subject);
    EXPECT_EQ(c.issuer, rec->issuer);
    EXPECT_STREQ(rec->subjectPublicKeyAlgId, "rsaEncryption");
    EXPECT_STREQ(rec->validFrom, o["not_before_seoul"].asCString());
    EXPECT_STREQ(rec->validTo, o["not_after_seoul"].asCString());
    EXPECT_STREQ(rec->signature, o["signature"].asCString());
    EXPECT_STREQ(rec->publicKey, o["public_key"].asCString());
    EXPECT_EQ(rec->publicKeySize, o["public_key_bits"].asInt());
    EXPECT_EQ(c.key_usage, rec->keyUsage);
    EXPECT_STREQ(rec->basicConstraint, o["basic_constraint"].asCString());
    EXPECT_STREQ(rec->extKeyUsage, o["ext_key_usage"].asCString());
    EXPECT_STREQ(rec->subjectAltName, o["alt_name"].asCString());
    EXPECT_STREQ(rec->subjectKeyId, c.record->get("subject_key_id", "").asCString());
    const Json::Value& r = *c.record;
    EXPECT_STREQ(rec->policy, r.get("policy", "").asCString());
    EXPECT_STREQ(rec->cpsUri, r.get("cps_uri", "").asCString());
    EXPECT_STREQ(rec->userNotice, r.get("user_notice", "").asCString());
    if (r.isMember("authority_key_id")) {  // personal certificates
      EXPECT_STREQ(rec->authorityKeyId, r["authority_key_id"].asCString());
      EXPECT_STREQ(rec->issuerSerial, r["issuer_serial"].asCString());
    }
    EXPECT_STREQ(rec->distributionPoints, r.get("distribution_points", "").asCString());
    EXPECT_STREQ(rec->authorityInfoAccess, r.get("authority_info_access", "").asCString());
    EXPECT_STREQ(rec->policyMapping, "");
    EXPECT_STREQ(rec->policyConstraint, "");
    EXPECT_STREQ(rec->publicKeyAlgo, "");
  }
}

TEST_F(CertInfoTest, EucKrModeGivesTheKoreanTextsInEucKr) {
  const Json::Value& all = oracle();
  for (const auto& id : all.getMemberNames()) {
    SCOPED_TRACE(id);
    const Json::Value& o = all[id];
    Bytes der = morv_test::read_file(fx::certificate(id).der);
    auto rec = std::make_unique<CertTextInfo>();
    ASSERT_EQ(info(der, *rec, BVAPI_TEXT_EUCKR), 0u);
    EXPECT_EQ(hex_of(rec->subject), o["subject_euckr"].asString());
    EXPECT_EQ(hex_of(rec->issuer), o["issuer_euckr"].asString());
    EXPECT_EQ(hex_of(rec->basicConstraint), o["basic_constraint_euckr"].asString());
    if (o.isMember("user_notice_euckr")) {
      EXPECT_EQ(hex_of(rec->userNotice), o["user_notice_euckr"].asString());
    }
  }
}

TEST_F(CertInfoTest, ValidityTextsInUtc) {
  ZoneGuard utc("UTC");
  const Json::Value& all = oracle();
  for (const char* id : {"u01", "u03", "root"}) {
    SCOPED_TRACE(id);
    auto rec = std::make_unique<CertTextInfo>();
    ASSERT_EQ(info(morv_test::read_file(fx::certificate(id).der), *rec, 0), 0u);
    EXPECT_STREQ(rec->validFrom, all[id]["not_before_utc"].asCString());
    EXPECT_STREQ(rec->validTo, all[id]["not_after_utc"].asCString());
  }
  // u03 ends in 2050 (a GeneralizedTime): 2050 stays 2050.
  auto rec = std::make_unique<CertTextInfo>();
  ASSERT_EQ(info(morv_test::read_file(fx::certificate("u03").der), *rec, 0), 0u);
  EXPECT_STREQ(rec->validTo, "2050-06-30 14:59:59");
}

TEST_F(CertInfoTest, ArgumentsAreCheckedBeforeDecoding) {
  Bytes der = morv_test::read_file(fx::certificate("u01").der);
  auto rec = std::make_unique<CertTextInfo>();
  std::memset(rec.get(), 0x5A, sizeof(CertTextInfo));
  Bytes bad = der;
  bad[0] = 0x31;
  EXPECT_EQ(info(bad, *rec, 0), 18001u);
  EXPECT_EQ(ASN_Cert_GetCertInfo(m_context.get(), nullptr, 10, rec.get(), 0), 18001u);
  EXPECT_EQ(ASN_Cert_GetCertInfo(m_context.get(), der.data(), 0, rec.get(), 0), 18001u);
  EXPECT_EQ(ASN_Cert_GetCertInfo(m_context.get(), der.data(), static_cast<int32_t>(der.size()), nullptr, 0), 18001u);
  // A failure leaves the caller's record as it was.
  Bytes truncated(der.begin(), der.begin() + 200);
  EXPECT_EQ(info(truncated, *rec, 0), 18002u);
  EXPECT_EQ(e_errno, 18002);
  EXPECT_EQ(rec->version[0], 0x5A);
  char text[ASN_CONTEXT_SIZE] = {};
  ASSERT_EQ(ASN_GetErrMsg(m_context.get(), text), 0u);
  EXPECT_EQ(std::string(text).rfind("[ERROR]::BV2Asn_Cert(src/BV2Asn_Cert:90)::ASN_Cert_GetCertInfo()::Certificate_PDU::", 0),
            0u)
      << text;
  EXPECT_NE(std::string(text).find("::0x00004652"), std::string::npos) << text;
}

TEST_F(CertInfoTest, FieldsChangedThroughTheCodec) {
  Bytes der = morv_test::read_file(fx::certificate("u01").der);
  auto rec = std::make_unique<CertTextInfo>();

  // Version 1: no version component, no extensions.
  Certificate* c = decode(der);
  uint8_t mask = c->tbsCertificate.bit_mask;
  c->tbsCertificate.bit_mask &= static_cast<uint8_t>(~(TBSCertificate_version_present | TBSCertificate_extensions_present));
  c->tbsCertificate.version = 0;
  Bytes v1 = encode(c);
  c->tbsCertificate.bit_mask = mask;  // the value's own extensions are released with it
  ASSERT_EQ(info(v1, *rec, 0), 0u);
  EXPECT_STREQ(rec->version, "Version 1");
  EXPECT_STREQ(rec->keyUsage, "");
  EXPECT_STREQ(rec->policy, "");

  // A key usage without a bit: the Korean text, UTF-8 or EUC-KR by the mode.
  c = decode(der);
  Bytes no_bits = from_hex("030100");
  Extensions_node* ku = c->tbsCertificate.extensions;
  while (ku != nullptr && !(ku->value.extnID.length == 3 && ku->value.extnID.value[2] == 0x0f)) ku = ku->next;
  ASSERT_NE(ku, nullptr);
  Asn1Octets32 old_value = ku->value.extnValue;
  ku->value.extnValue = Asn1Octets32{static_cast<uint32_t>(no_bits.size()), no_bits.data()};
  Bytes no_usage = encode(c);
  ku->value.extnValue = old_value;
  ASSERT_EQ(info(no_usage, *rec, BVAPI_TEXT_UTF8), 0u);
  EXPECT_STREQ(rec->keyUsage, kNoKeyUsage);
  ASSERT_EQ(info(no_usage, *rec, BVAPI_TEXT_EUCKR), 0u);
  EXPECT_EQ(hex_of(rec->keyUsage), "c5b020bbe7bfebc0c720c1a4bab8b0a120bef8bdc0b4cfb4d92e");

  // Serials: a negative four-octet one prints negative; up to 20 content
  // octets (RFC 5280) in full; longer ones, up to the 65,025 octets a 65 KB
  // certificate can hold, leave the field empty rather than show a cut number.
  auto octets = [](std::size_t n, unsigned char first, unsigned char rest) {
    Bytes b(n, rest);
    b[0] = first;
    return b;
  };
  struct SerialCase {
    Bytes serial;
    const char* text;
  } serials[] = {{from_hex("80000001"), "-2147483647"},
                 {from_hex("0107"), "263"},
                 {from_hex("1f2e3d4c5b6a798801"), "575180969539832219649"},
                 {from_hex("00ffffffffffffffffffffffffffffffffffffff"), "5708990770823839524233143877797980545530986495"},
                 {octets(20, 0x80, 0x00), "-730750818665451459101842416358141509827966271488"},
                 {octets(20, 0x7f, 0xff), "730750818665451459101842416358141509827966271487"},
                 {octets(21, 0x00, 0xff), ""},
                 {octets(21, 0x01, 0x00), ""},
                 {octets(65025, 0x7f, 0xa5), ""}};
  for (const auto& s : serials) {
    c = decode(der);
    unsigned char* old = c->tbsCertificate.serialNumber.value;
    c->tbsCertificate.serialNumber =
        Asn1HugeInt16{static_cast<uint16_t>(s.serial.size()), const_cast<unsigned char*>(s.serial.data())};
    Bytes changed = encode(c);
    c->tbsCertificate.serialNumber.value = old;
    std::memset(rec.get(), 0x5A, sizeof(CertTextInfo));
    ASSERT_EQ(info(changed, *rec, 0), 0u) << s.serial.size();
    EXPECT_STREQ(rec->serial, s.text) << s.serial.size();
    EXPECT_STREQ(rec->version, "Version 3") << s.serial.size();
  }

  // A public key and a signature of 1 MB each: the fields show the start of
  // their hex, cut to the field; the key's bit count is the whole one.
  Bytes huge(1u << 20);
  for (std::size_t i = 0; i < huge.size(); ++i) huge[i] = static_cast<unsigned char>(i * 7 + (i >> 8));
  c = decode(der);
  Asn1Bits old_key = c->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
  Asn1Bits old_signature = c->signature;
  c->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey = Asn1Bits{static_cast<uint32_t>(huge.size() * 8), huge.data()};
  c->signature = Asn1Bits{static_cast<uint32_t>(huge.size() * 8), huge.data()};
  Bytes big = encode(c);
  c->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey = old_key;
  c->signature = old_signature;
  ASSERT_EQ(info(big, *rec, 0), 0u);
  std::string huge_hex = morv_test::to_hex(huge);
  EXPECT_EQ(rec->publicKey, huge_hex.substr(0, sizeof rec->publicKey - 1));
  EXPECT_EQ(rec->signature, huge_hex.substr(0, sizeof rec->signature - 1));
  EXPECT_EQ(rec->publicKeySize, static_cast<int32_t>(huge.size() * 8));

  // Key algorithms: kcdsa by name, anything else the Korean text in the mode.
  struct AlgCase {
    const char* oid_hex;
    const char* utf8;
  } algs[] = {{"2a831a8c9a440101", "kcdsa"}, {"2a8648ce3d0201", kUnknownAlgorithm}};
  for (const auto& a : algs) {
    c = decode(der);
    Bytes oid = from_hex(a.oid_hex);
    EncodedOid& field = c->tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm;
    unsigned char* old = field.value;
    uint16_t old_len = field.length;
    field = EncodedOid{static_cast<uint16_t>(oid.size()), oid.data()};
    // The same for the to-be-signed signature algorithm.
    EncodedOid& sig = c->tbsCertificate.signature.algorithm;
    unsigned char* old_sig = sig.value;
    uint16_t old_sig_len = sig.length;
    sig = EncodedOid{static_cast<uint16_t>(oid.size()), oid.data()};
    Bytes changed = encode(c);
    field = EncodedOid{old_len, old};
    sig = EncodedOid{old_sig_len, old_sig};
    ASSERT_EQ(info(changed, *rec, BVAPI_TEXT_UTF8), 0u);
    EXPECT_STREQ(rec->subjectPublicKeyAlgId, a.utf8);
    if (std::strcmp(a.utf8, "kcdsa") != 0) {
      EXPECT_STREQ(rec->signatureAlgId, kUnknownAlgorithm);
      ASSERT_EQ(info(changed, *rec, BVAPI_TEXT_EUCKR), 0u);
      EXPECT_EQ(hex_of(rec->subjectPublicKeyAlgId), "becbbcf620bef8b4c220bcadb8edbecbb0edb8aec1f2");
      EXPECT_EQ(hex_of(rec->signatureAlgId), "becbbcf620bef8b4c220bcadb8edbecbb0edb8aec1f2");
    }
  }
}

TEST_F(CertInfoTest, UnrecognisedExtensionsStopOnlyWhenCritical) {
  Bytes der = morv_test::read_file(fx::certificate("u02").der);
  auto rec = std::make_unique<CertTextInfo>();
  Bytes oid = from_hex("2a030405");  // 1.2.3.4.5
  Bytes value = from_hex("0500");
  for (bool critical : {false, true}) {
    Certificate* c = decode(der);
    Extensions_node node{};
    node.value.extnID = EncodedOid{static_cast<uint16_t>(oid.size()), oid.data()};
    node.value.bit_mask = critical ? Extension_critical_present : 0;
    node.value.critical = critical ? 1 : 0;
    node.value.extnValue = Asn1Octets32{static_cast<uint32_t>(value.size()), value.data()};
    node.next = c->tbsCertificate.extensions;
    c->tbsCertificate.extensions = &node;
    Bytes changed = encode(c);
    c->tbsCertificate.extensions = node.next;
    EXPECT_EQ(info(changed, *rec, 0), critical ? 18002u : 0u);
  }
  char text[ASN_CONTEXT_SIZE] = {};
  ASSERT_EQ(ASN_GetErrMsg(m_context.get(), text), 0u);
  EXPECT_STREQ(text,
               "[ERROR]::BV2Asn_Cert(src/BV2Asn_Cert:203)::ASN_Cert_GetCertInfo()::Extract Extension::"
               "fail to cert decode::0x00004652");
}

// ---- Renderers on DER extension values ----------------------------------------

struct Ext {
  Bytes oid, value;
  Extension ext{};
  Ext(const char* oid_hex, const char* value_hex) : oid(from_hex(oid_hex)), value(from_hex(value_hex)) {
    ext.extnID = EncodedOid{static_cast<uint16_t>(oid.size()), oid.data()};
    ext.extnValue = Asn1Octets32{static_cast<uint32_t>(value.size()), value.data()};
  }
};


class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(m_world.code(), 0u); }
  pki::asn::ScopedWorld m_world;
};

TEST_F(RendererTest, KeyUsage) {
  struct Case {
    const char* der;
    const char* text;
  } cases[] = {
      {"030206c0", "digitalSignature,nonRepudiation"},
      {"03020780", "digitalSignature"},
      {"03020106", "keyCertSign,cRLSign"},
      {"03020080", "digitalSignature"},  // eight bits: no decipherOnly
      {"0303070080", "decipherOnly"},
      {"030300ff80", "digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment,keyAgreement,keyCertSign,"
                     "cRLSign,encipherOnly,decipherOnly"},
  };
  char text[300];
  for (const auto& c : cases) {
    Ext e("551d0f", c.der);
    std::memset(text, 0x5A, sizeof text);
    EXPECT_EQ(ASN_CheckKeyUsage(&e.ext, text), 0) << c.der;
    EXPECT_STREQ(text, c.text) << c.der;
  }
  // No bit set: the Korean text (EUC-KR from this entry; UTF-8 in the record
  // of UTF-8 mode, which the fixture test covers through real certificates).
  Ext none("551d0f", "030100");
  EXPECT_EQ(ASN_CheckKeyUsage(&none.ext, text), 0);
  EXPECT_EQ(hex_of(text), "c5b020bbe7bfebc0c720c1a4bab8b0a120bef8bdc0b4cfb4d92e");
  Ext broken("551d0f", "0402c000");
  EXPECT_EQ(ASN_CheckKeyUsage(&broken.ext, text), -1);
  EXPECT_EQ(ASN_CheckKeyUsage(nullptr, text), -1);
}

TEST_F(RendererTest, BasicConstraints) {
  struct Case {
    const char* der;
    const char* utf8;
  } cases[] = {
      {"3000", "주체종류=가입자 인증서"},
      {"30030101ff", "주체종류=CA, 경로길이 제한=없음"},
      {"30060101ff020100", "주체종류=CA, 경로길이 제한=0"},
      {"3003020102", "주체종류=가입자 인증서, 경로길이 제한=2"},
      {"3003010100", "주체종류=가입자 인증서"},  // cA FALSE written out (BER): not a CA
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) texts.push_back(c.utf8);
  // EUC-KR forms from Python's codec, one line each.
  std::string euckr = morv_test::python3(
      "import sys\nfor a in sys.argv[1:]: print(a.encode('euc-kr').hex())", texts);
  char text[100];
  std::size_t at = 0;
  for (const auto& c : cases) {
    Ext e("551d13", c.der);
    ASSERT_EQ(ASN_CheckBC(&e.ext, text), 0) << c.der;
    std::size_t nl = euckr.find('\n', at);
    ASSERT_NE(nl, std::string::npos);
    EXPECT_EQ(hex_of(text), euckr.substr(at, nl - at)) << c.der;
    at = nl + 1;
  }
  Ext broken("551d13", "0500");
  EXPECT_EQ(ASN_CheckBC(&broken.ext, text), 18003);
  EXPECT_EQ(ASN_CheckBC(nullptr, text), -1);
}

TEST_F(RendererTest, ExtendedKeyUsage) {
  char text[300];
  Ext both("551d25", "301406082b0601050507030206082b06010505070304");
  ASSERT_EQ(ASN_CheckExtKeyUsage(&both.ext, text), 0);
  EXPECT_STREQ(text, "id-kp-clientAuth,id-kp-emailProtection");
  Ext unknown("551d25", "300506032a0304");
  ASSERT_EQ(ASN_CheckExtKeyUsage(&unknown.ext, text), 0);
  EXPECT_STREQ(text, "");
}

// A long policy list shows what fits in each field, as the whole texts cut
// there would.
TEST_F(RendererTest, LongPolicyListsShowTheirStart) {
  Bytes list;
  std::string joined, commas;
  for (int i = 0; i < 3000; ++i) {
    Bytes arc{0x2A, 0x03};  // 1.2.3, then i in base 128
    Bytes tail;
    for (int v = i; ; v >>= 7) {
      tail.insert(tail.begin(), static_cast<unsigned char>((v & 0x7F) | (tail.empty() ? 0 : 0x80)));
      if (v < 0x80) break;
    }
    arc.insert(arc.end(), tail.begin(), tail.end());
    Bytes info = tlv(0x30, tlv(0x06, arc));
    list.insert(list.end(), info.begin(), info.end());
    joined += (i == 0 ? "1.2.3." : ",1.2.3.") + std::to_string(i);
    if (i > 0) commas += ',';
  }
  Bytes oid = from_hex("551d20");
  Bytes value = tlv(0x30, list);
  Extension ext{};
  ext.extnID = EncodedOid{static_cast<uint16_t>(oid.size()), oid.data()};
  ext.extnValue = Asn1Octets32{static_cast<uint32_t>(value.size()), value.data()};
  char policy[300], cps[256], notice[256];
  ASSERT_EQ(ASN_CheckPolicy(0, &ext, policy, cps, notice), 0);
  EXPECT_EQ(std::string(policy), joined.substr(0, 299));
  EXPECT_EQ(std::string(cps), commas.substr(0, 255));
  EXPECT_EQ(std::string(notice), commas.substr(0, 255));
}

TEST_F(RendererTest, PoliciesQualifiersAndNotices) {
  char policy[300], cps[256], notice[256];
  // Two policies without qualifiers: the OIDs joined, a lone comma elsewhere.
  Ext two("551d20", "300e300506032a0304300506032a0305");
  ASSERT_EQ(ASN_CheckPolicy(0, &two.ext, policy, cps, notice), 0);
  EXPECT_STREQ(policy, "1.2.3.4,1.2.3.5");
  EXPECT_STREQ(cps, ",");
  EXPECT_STREQ(notice, ",");
  // Policy 1 with two CPS pointers (the second replaces the first), policy 2
  // with two (appended), then a user notice with a VisibleString text.
  auto python = morv_test::python3(R"PY(
from cryptography import x509
from cryptography.x509.oid import ObjectIdentifier as O
from cryptography.hazmat.primitives import serialization
p = x509.CertificatePolicies([
  x509.PolicyInformation(O("1.2.3.4"), ["http://a/1", "http://a/2"]),
  x509.PolicyInformation(O("1.2.3.5"), ["http://b/1", "http://b/2",
      x509.UserNotice(x509.NoticeReference("Org", [1]), "Explicit text")]),
  x509.PolicyInformation(O("1.2.3.6"), [x509.UserNotice(x509.NoticeReference("Only org", [2]), None)]),
])
print(p.public_bytes().hex())
)PY");
  Ext three("551d20", python.substr(0, python.size() - 1).c_str());
  ASSERT_EQ(ASN_CheckPolicy(0, &three.ext, policy, cps, notice), 0);
  EXPECT_STREQ(policy, "1.2.3.4,1.2.3.5,1.2.3.6");
  EXPECT_STREQ(cps, "http://a/2,http://b/1http://b/2,");
  EXPECT_STREQ(notice, ",Explicit text,Only org");
  Ext broken("551d20", "0500");
  EXPECT_EQ(ASN_CheckPolicy(0, &broken.ext, policy, cps, notice), -1);
}

TEST_F(RendererTest, DisplayTexts) {
  _UString out{};
  DisplayText t{};
  t.choice = DisplayText_utf8String_chosen;
  std::strcpy(t.u.utf8String, "\xed\x99\x8d");  // 홍
  ASSERT_EQ(ASN_DispTextToString(&out, &t, 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.value), out.length), "\xed\x99\x8d");
  ASSERT_EQ(ASN_DispTextToString(&out, &t, 1), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.value), out.length), "\xc8\xab");
  uint16_t units[] = {0xD64D, 0x0041, 0x00E9};  // 홍 A é
  t.choice = DisplayText_bmpString_chosen;
  t.u.bmpString = Asn1Bmp16{3, units};
  ASSERT_EQ(ASN_DispTextToString(&out, &t, 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.value), out.length), "\xed\x99\x8d" "A\xc3\xa9");
  t.choice = DisplayText_visibleString_chosen;
  std::strcpy(t.u.visibleString, "plain");
  ASSERT_EQ(ASN_DispTextToString(&out, &t, 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.value), out.length), "plain");
  t.choice = 4;
  EXPECT_EQ(ASN_DispTextToString(&out, &t, 0), -1);
  BVAPI_BIN_Reset(&out);
}

TEST_F(RendererTest, AlternativeNames) {
  char text[512];
  // rfc822Name, x400Address (an empty address), dNSName: two commas in a row.
  Ext e("551d11", "3018810961406578616d706c65a302300082076578616d706c65");
  ASSERT_EQ(ASN_CheckAltName(&e.ext, text, 0), 0);
  EXPECT_STREQ(text, "a@example,,example");
  // A directory name and IP addresses.
  Ext d("551d11", "3029a40f300d310b3009060355040613024b52870401020304871000000000000000000000000000000001");
  ASSERT_EQ(ASN_CheckAltName(&d.ext, text, 0), 0);
  EXPECT_STREQ(text, "c=KR,1.2.3.4,0:0:0:0:0:0:0:1");
  Ext broken("551d11", "0500");
  EXPECT_EQ(ASN_CheckAltName(&broken.ext, text, 0), 18003);
}

// A long list shows what fits in the field, as the whole list cut there
// would; a directory name past that point still refuses the list when its
// text cannot be made.
TEST_F(RendererTest, LongAlternativeNameListsAreCutButStillChecked) {
  Bytes names;
  std::string joined;
  for (int i = 0; i < 2000; ++i) {
    std::string name = "host" + std::to_string(i) + ".example";
    Bytes g = tlv(0x82, Bytes(name.begin(), name.end()));
    names.insert(names.end(), g.begin(), g.end());
    joined += (i == 0 ? "" : ",") + name;
  }
  Bytes oid = from_hex("551d11");
  auto check = [&](const Bytes& list, uint32_t code, const std::string& shown) {
    Bytes value = tlv(0x30, list);
    Extension ext{};
    ext.extnID = EncodedOid{static_cast<uint16_t>(oid.size()), oid.data()};
    ext.extnValue = Asn1Octets32{static_cast<uint32_t>(value.size()), value.data()};
    char text[512] = {};
    EXPECT_EQ(static_cast<uint32_t>(ASN_CheckAltName(&ext, text, 0)), code);
    if (code == 0) EXPECT_EQ(std::string(text), shown);
  };
  check(names, 0, joined.substr(0, 511));
  // A common name too long to show makes the directory name's text fail.
  Bytes cn = tlv(0x0C, Bytes(9000, 'a'));
  Bytes rdn = tlv(0x31, tlv(0x30, [&] {
                   Bytes at = from_hex("0603550403");
                   at.insert(at.end(), cn.begin(), cn.end());
                   return at;
                 }()));
  Bytes directory = tlv(0xA4, tlv(0x30, rdn));
  Bytes with_bad_name = names;
  with_bad_name.insert(with_bad_name.end(), directory.begin(), directory.end());
  check(with_bad_name, 18003, "");
  check(directory, 18003, "");
}

TEST_F(RendererTest, DistributionPointsAndAccess) {
  char text[512];
  // Three points: a URI first, a URI second after an e-mail name, and one
  // named relative to the CRL issuer (no URI).
  auto python = morv_test::python3(R"PY(
from cryptography import x509
from cryptography.x509.oid import NameOID
dp = x509.CRLDistributionPoints([
  x509.DistributionPoint([x509.UniformResourceIdentifier("ldap://one")], None, None, None),
  x509.DistributionPoint([x509.RFC822Name("a@b"), x509.UniformResourceIdentifier("http://two")], None, None, None),
  x509.DistributionPoint(None, x509.RelativeDistinguishedName([x509.NameAttribute(NameOID.COMMON_NAME, "x")]), None, None),
])
aia = x509.AuthorityInformationAccess([
  x509.AccessDescription(x509.oid.AuthorityInformationAccessOID.CA_ISSUERS, x509.UniformResourceIdentifier("http://ca")),
  x509.AccessDescription(x509.oid.AuthorityInformationAccessOID.OCSP, x509.UniformResourceIdentifier("http://ocsp")),
])
print(dp.public_bytes().hex(), aia.public_bytes().hex())
)PY");
  auto space = python.find(' ');
  std::string dp_hex = python.substr(0, space);
  std::string aia_hex = python.substr(space + 1, python.size() - space - 2);
  Ext dp("551d1f", dp_hex.c_str());
  ASSERT_EQ(ASN_CheckDistributionPoints(&dp.ext, text), 0);
  EXPECT_STREQ(text, "ldap://onehttp://two");
  Ext aia("2b06010505070101", aia_hex.c_str());
  ASSERT_EQ(ASN_CheckAIA(&aia.ext, text), 0);
  EXPECT_STREQ(text, "1.3.6.1.5.5.7.48.2|http://ca");
  Ext empty("2b06010505070101", "3000");
  EXPECT_EQ(ASN_CheckAIA(&empty.ext, text), -1);
}

TEST_F(RendererTest, KeyIdentifiers) {
  char id[100], serial[10];
  std::memset(serial, 0, sizeof serial);
  Ext aki("551d23", "300b8004deadbeef82030186a0");
  ASSERT_EQ(ASN_CheckAuthorityKeyId2(&aki.ext, id, serial), 0);
  EXPECT_STREQ(id, "deadbeef");
  EXPECT_STREQ(serial, "100000");
  // A serial whose text does not fit the 10-byte field is left out, as is one
  // beyond 20 octets (31 KB here) whose text is not made at all; the key
  // identifier is shown beside either, and alone by the CRL unit's renderer.
  Ext big("551d23", "300e8004deadbeef82060102030405ff");
  Bytes long_serial(31 * 1024, 0x5A);
  Bytes aki_content = from_hex("8004deadbeef");
  Bytes serial_element = morv_test::tlv(0x82, long_serial);
  aki_content.insert(aki_content.end(), serial_element.begin(), serial_element.end());
  Ext huge("551d23", morv_test::to_hex(morv_test::tlv(0x30, aki_content)).c_str());
  for (Ext* e : {&big, &huge}) {
    std::memset(serial, 0, sizeof serial);
    std::memset(id, 0, sizeof id);
    ASSERT_EQ(ASN_CheckAuthorityKeyId2(&e->ext, id, serial), 0);
    EXPECT_STREQ(serial, "");
    EXPECT_STREQ(id, "deadbeef");
    std::memset(id, 0, sizeof id);
    ASSERT_EQ(ASN_CheckAuthorityKeyId(&e->ext, id), 0);
    EXPECT_STREQ(id, "deadbeef");
  }
  ASSERT_EQ(ASN_CheckAuthorityKeyId(&aki.ext, id), 0);
  EXPECT_STREQ(id, "deadbeef");
  Ext ski("551d0e", "0403abcdef");
  ASSERT_EQ(ASN_CheckSubjectKeyId(&ski.ext, id), 0);
  EXPECT_STREQ(id, "abcdef");
  EXPECT_EQ(ASN_CheckSubjectKeyId(nullptr, id), -1);
  Ext broken("551d0e", "0500");
  EXPECT_EQ(ASN_CheckSubjectKeyId(&broken.ext, id), 18003);
}

}  // namespace
