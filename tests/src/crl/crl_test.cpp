// Revocation-list texts, signatures, entries and extensions on the fixtures'
// lists, against the manifest (itself checked against openssl) and openssl.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bvapi/crl.h"
#include "crl/internal.h"
#include "crl_common.h"
#include "process.h"

namespace {

using namespace crl_test;

// Every list's texts: version, issuer, times, algorithm, number, point, key
// identifier and signature, as the manifest states them.
TEST_F(CrlTest, TextsOfEveryList) {
  for (const auto& name : crls().getMemberNames()) {
    SCOPED_TRACE(name);
    const Json::Value& rec = crls()[name];
    auto der = crl_der(name);
    CrlTextInfo info;
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(ASN_Crl_GetCrlInfo(m_context, der.data(), static_cast<int32_t>(der.size()), &info, 0), 0u);
    EXPECT_STREQ(info.version, ("Version " + std::to_string(rec["version"].asInt())).c_str());
    EXPECT_STREQ(info.issuer, rec["issuer"].asCString());
    EXPECT_EQ(std::string(info.thisUpdate), local_text(rec["this_update"].asString(), "00"));
    if (rec["next_update"].isNull())
      EXPECT_STREQ(info.nextUpdate, "");
    else
      EXPECT_EQ(std::string(info.nextUpdate), local_text(rec["next_update"].asString(), "59"));
    EXPECT_STREQ(info.signatureAlgorithm, rec["signature_algorithm"].asCString());
    EXPECT_STREQ(info.crlNumber, rec["crl_number"].asCString());
    EXPECT_STREQ(info.issuingDistributionPoint, rec["issuing_distribution_point"].asCString());
    EXPECT_STREQ(info.authorityKeyId, rec["authority_key_id"].asCString());
    EXPECT_STREQ(info.signature, rec["signature_hex"].asCString());
  }
}

// CRL numbers against openssl's own reading ("crlNumber=0x..."): up to 2^32-1
// in decimal; a wider number leaves the text empty.
TEST_F(CrlTest, CrlNumbersAgreeWithOpenssl) {
  for (const char* name : {"Dalvena", "Pirolex-2p31", "Pirolex-2p40", "root"}) {
    SCOPED_TRACE(name);
    std::string out = morv_test::openssl({"crl", "-inform", "DER", "-noout", "-crlnumber", "-in",
                                          morv_test::fixtures::path(crls()[name]["der"].asString())});
    auto at = out.find("0x");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned long long number = std::stoull(out.substr(at + 2), nullptr, 16);
    auto der = crl_der(name);
    CrlTextInfo info{};
    ASSERT_EQ(ASN_Crl_GetCrlInfo(m_context, der.data(), static_cast<int32_t>(der.size()), &info, 1), 0u);
    EXPECT_EQ(std::string(info.crlNumber), number <= 0xFFFFFFFFull ? std::to_string(number) : "");
  }
}

// Bad input: nothing is decoded and the record stays as it was; the error
// lines name the argument.
TEST_F(CrlTest, InputChecks) {
  auto der = crl_der("Dalvena");
  CrlTextInfo info;
  std::memset(&info, 0x11, sizeof info);
  CrlTextInfo before = info;
  const unsigned char pem[] = "-----BEGIN X509 CRL-----";
  const unsigned char junk[] = {0x30, 0x03, 0x01, 0x02, 0x03};
  EXPECT_EQ(ASN_Crl_GetCrlInfo(m_context, pem, sizeof pem, &info, 0), CRL_ERR_ARGUMENT);
  EXPECT_EQ(ASN_Crl_GetCrlInfo(m_context, nullptr, 10, &info, 0), CRL_ERR_ARGUMENT);
  EXPECT_EQ(ASN_Crl_GetCrlInfo(m_context, der.data(), 0, &info, 0), CRL_ERR_ARGUMENT);
  EXPECT_EQ(ASN_Crl_GetCrlInfo(m_context, der.data(), static_cast<int32_t>(der.size()), nullptr, 0), CRL_ERR_ARGUMENT);
  EXPECT_EQ(ASN_Crl_GetCrlInfo(m_context, junk, sizeof junk, &info, 0), CRL_ERR_DECODE);
  EXPECT_EQ(e_errno, 21003);
  // A list cut short does not decode either.
  EXPECT_EQ(ASN_Crl_GetCrlInfo(m_context, der.data(), static_cast<int32_t>(der.size() - 1), &info, 0), CRL_ERR_DECODE);
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
  char text[ASN_CONTEXT_SIZE] = {0};
  ASSERT_EQ(ASN_GetErrMsg(m_context, text), 0u);
  std::string lines(text);
  EXPECT_NE(lines.find("[ERROR]::BV2Asn_Crl(src/BV2Asn_Crl:123)::ASN_Crl_GetCrlInfo()::pszCrl::Invalid input data.::0x00005209"),
            std::string::npos) << lines;
  EXPECT_NE(lines.find("(src/BV2Asn_Crl:125)::ASN_Crl_GetCrlInfo()::nCrllen::"), std::string::npos) << lines;
  EXPECT_NE(lines.find("(src/BV2Asn_Crl:136)::ASN_Crl_GetCrlInfo()::CertificateList_PDU::"), std::string::npos) << lines;
  CertificateList* out = nullptr;
  EXPECT_EQ(ASN_Crl_GetAsnCrl(m_context, pem, sizeof pem, &out), CRL_ERR_ARGUMENT);
  EXPECT_EQ(ASN_Crl_GetAsnCrl(m_context, der.data(), static_cast<int32_t>(der.size()), nullptr), CRL_ERR_ARGUMENT);
  EXPECT_EQ(ASN_Crl_GetAsnCrl(m_context, junk, sizeof junk, &out), CRL_ERR_DECODE);
  EXPECT_EQ(out, nullptr);
}

// Signatures against the issuing authority, as openssl crl -CAfile decides:
// the BER to-be-signed part verifies over its own octets; mixed algorithms
// give 21006 without verifying; a wrong key or a changed octet 21004.
TEST_F(CrlTest, SignaturesAgreeWithOpenssl) {
  for (const auto& name : crls().getMemberNames()) {
    SCOPED_TRACE(name);
    const Json::Value& rec = crls()[name];
    auto r = morv_test::run_process({"openssl", "crl", "-inform", "DER", "-noout", "-in",
                                     morv_test::fixtures::path(rec["der"].asString()), "-CAfile",
                                     morv_test::fixtures::path(rec["chain"].asString())});
    bool openssl_ok = (r.out + r.err).find("verify OK") != std::string::npos;
    auto issuer = bytes(rec["issuer_cert"].asString());
    _UString issuer_u = view(issuer);
    CertificateList* list = crl(name);
    ASSERT_NE(list, nullptr);
    uint32_t rc = ASN_Crl_VerifySignature(m_context, list, &issuer_u);
    if (rec["signature_algorithm"] != rec["outer_algorithm"]) {
      EXPECT_FALSE(openssl_ok);
      EXPECT_EQ(rc, CRL_ERR_ALGORITHM);
    } else {
      EXPECT_TRUE(openssl_ok);
      EXPECT_EQ(rc, 0u);
    }
  }
  auto other = cert_der("MORV");
  _UString other_u = view(other);
  EXPECT_EQ(ASN_Crl_VerifySignature(m_context, crl("Dalvena"), &other_u), CRL_ERR_SIGNATURE);
  EXPECT_EQ(ASN_Crl_VerifySignature(m_context, nullptr, &other_u), CRL_ERR_ARGUMENT);
  // One octet of the signature changed.
  auto der = crl_der("MORV-ber");
  der[der.size() - 5] ^= 0x01;
  CertificateList* changed = nullptr;
  ASSERT_EQ(ASN_Crl_GetAsnCrl(m_context, der.data(), static_cast<int32_t>(der.size()), &changed), 0u);
  m_crls.push_back(changed);
  auto morv = cert_der("MORV");
  _UString morv_u = view(morv);
  EXPECT_EQ(ASN_Crl_VerifySignature(m_context, changed, &morv_u), CRL_ERR_SIGNATURE);
  // A value changed after decoding is checked over its new encoding.
  CertificateList* ber = crl("MORV-ber");
  ASSERT_EQ(ASN_Crl_VerifySignature(m_context, ber, &morv_u), 0u);
  ber->tbsCertList.thisUpdate.u.utcTime.day += 1;
  EXPECT_EQ(ASN_Crl_VerifySignature(m_context, ber, &morv_u), CRL_ERR_SIGNATURE);
}

// Revocation as openssl verify -crl_check sees it, with the entry's date and
// reason.
TEST_F(CrlTest, RevocationAgreesWithOpenssl) {
  struct Case {
    const char* crl;
    const char* cert;
  } cases[] = {{"Dalvena", "u01/km"}, {"Dalvena", "u01"}, {"MORV-ber", "u02"}, {"MORV-ber", "u03"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.crl) + " " + c.cert);
    const Json::Value& rec = crls()[c.crl];
    const auto& fc = morv_test::fixtures::certificate(c.cert);
    auto r = morv_test::run_process({"openssl", "verify", "-attime", "1772323200", "-crl_check", "-CAfile",
                                     morv_test::fixtures::path(rec["chain"].asString()), "-CRLfile",
                                     morv_test::fixtures::path(rec["pem"].asString()), fc.pem});
    bool openssl_revoked = (r.out + r.err).find("certificate revoked") != std::string::npos;
    ASSERT_TRUE(openssl_revoked || r.status == 0) << r.out << r.err;
    CertificateList* list = crl(c.crl);
    Certificate* cert = this->cert(cert_der(c.cert));
    EXPECT_EQ(ASN_Crl_IsCertRevoked(m_context, list, cert), openssl_revoked ? 1 : 0);
    int64_t when = -7;
    char reason[32] = "untouched";
    EXPECT_EQ(ASN_Crl_IsCertRevokedAndInfo(m_context, list, cert, &when, reason), openssl_revoked ? 1 : 0);
    if (openssl_revoked) {
      std::string serial = fc.record->operator[]("serial_hex").asString();
      for (const auto& e : rec["revoked"]) {
        if (e["serial_hex"].asString() != serial) continue;
        EXPECT_EQ(when, seconds(e["date"].asString()));
        EXPECT_STREQ(reason, e["reason"].asCString());
      }
    } else {
      EXPECT_EQ(when, -7);
      EXPECT_STREQ(reason, "untouched");
    }
  }
  EXPECT_EQ(ASN_Crl_IsCertRevoked(m_context, nullptr, nullptr), 0);
  // A list without entries revokes nothing.
  EXPECT_EQ(ASN_Crl_IsCertRevoked(m_context, crl("MORV-v1"), cert(cert_der("u02"))), 0);
}

// The reason names of every entry of the Dalvena list (certificate hold and
// aACompromise have no name: "unspecified"; no extension: text untouched),
// reached by giving a certificate the entry's serial.
TEST_F(CrlTest, ReasonNames) {
  CertificateList* list = crl("Dalvena");
  Certificate* c = cert(cert_der("u01"));
  Asn1HugeInt16 saved = c->tbsCertificate.serialNumber;
  for (const auto& e : crls()["Dalvena"]["revoked"]) {
    SCOPED_TRACE(e["serial_hex"].asString());
    std::vector<unsigned char> serial;
    std::string h = e["serial_hex"].asString();
    for (size_t i = 0; i < h.size(); i += 2) serial.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    c->tbsCertificate.serialNumber = Asn1HugeInt16{static_cast<uint16_t>(serial.size()), serial.data()};
    char reason[32] = "untouched";
    int64_t when = 0;
    EXPECT_EQ(ASN_Crl_IsCertRevokedAndInfo(m_context, list, c, &when, reason), 1);
    EXPECT_EQ(when, seconds(e["date"].asString()));
    EXPECT_STREQ(reason, e["reason"].isNull() ? "untouched" : e["reason"].asCString());
    EXPECT_EQ(ASN_Crl_IsCertRevokedAndInfo(m_context, list, c, nullptr, nullptr), 1);
  }
  c->tbsCertificate.serialNumber = saved;
}

// nextUpdate equal to the time passes, one second later fails; a list
// without nextUpdate cannot pass; GeneralizedTime after 2049 is read.
TEST_F(CrlTest, Currency) {
  struct Case {
    const char* name;
    int64_t offset;
    uint32_t expected;
  } cases[] = {{"Dalvena", 0, 0},          {"Dalvena", 1, CRL_ERR_EXPIRED}, {"Dalvena", -100000, 0},
               {"Quenbar-2050", 0, 0},     {"Quenbar-2050", 1, CRL_ERR_EXPIRED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.offset));
    int64_t next = seconds(crls()[c.name]["next_update"].asString());
    EXPECT_EQ(ASN_Crl_VerifyTime(m_context, crl(c.name), next + c.offset), c.expected);
  }
  EXPECT_EQ(ASN_Crl_VerifyTime(m_context, crl("MORV-no-next"), 0), CRL_ERR_ARGUMENT);
  EXPECT_EQ(ASN_Crl_VerifyTime(m_context, nullptr, 0), CRL_ERR_ARGUMENT);
}

// Issuer, indirectness and the issuing distribution point's name forms.
TEST_F(CrlTest, IssuerAndDistributionPoint) {
  EXPECT_EQ(ASN_Crl_IssuedByCert(m_context, crl("Dalvena"), cert(cert_der("Dalvena"))), 0u);
  EXPECT_EQ(ASN_Crl_IssuedByCert(m_context, crl("Dalvena"), cert(cert_der("MORV"))), CRL_FAIL);
  EXPECT_EQ(ASN_Crl_IssuedByCert(m_context, crl("root"), cert(cert_der("root"))), 0u);
  // A version 1 list has no authority key identifier.
  EXPECT_EQ(ASN_Crl_IssuedByCert(m_context, crl("MORV-v1"), cert(cert_der("MORV"))), CRL_FAIL);
  EXPECT_EQ(ASN_Crl_IsIndirect(crl("ZORTEK-indirect")), 1);
  EXPECT_EQ(ASN_Crl_IsIndirect(crl("Dalvena")), 0);
  EXPECT_EQ(ASN_Crl_IsIndirect(crl("MORV-v1")), 0);
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"Dalvena", true}, {"ulmira-idp-dns", true}, {"ZORTEK-indirect", true},
               {"ulmira-idp-relative", false}, {"MORV-v1", false}, {"root", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char text[512] = "untouched";
    uint32_t rc = ASN_Crl_GetIDP(text, sizeof text, crl(c.name));
    if (c.found) {
      EXPECT_EQ(rc, 0u);
      EXPECT_STREQ(text, crls()[c.name]["idp_text"].asCString());
      // An area one byte too small is left alone.
      char small[512] = "untouched";
      EXPECT_EQ(ASN_Crl_GetIDP(small, std::strlen(text), crl(c.name)), CRL_FAIL);
      EXPECT_STREQ(small, "untouched");
    } else {
      EXPECT_EQ(rc, CRL_FAIL);
      EXPECT_STREQ(text, "untouched");
    }
  }
  // The decoded extensions behind them.
  auto* aki = ASN_Crl_GetAuthorityKeyID(crl("Dalvena"));
  ASSERT_NE(aki, nullptr);
  EXPECT_EQ(aki->keyIdentifier.length, 20u);
  ASN_freePDU(2, aki);
  EXPECT_EQ(ASN_Crl_GetAuthorityKeyID(crl("MORV-v1")), nullptr);
  EXPECT_EQ(ASN_Crl_GetSubjectKeyID(crl("Dalvena")), nullptr);
  auto* idp = ASN_Crl_GetIssuingDistributionPoint(crl("ZORTEK-indirect"));
  ASSERT_NE(idp, nullptr);
  EXPECT_TRUE(idp->indirectCRL);
  ASN_freePDU(19, idp);
  CertificateList* dalvena = crl("Dalvena");
  const unsigned char number_octets[] = {0x55, 0x1D, 0x14};
  EncodedOid number{3, const_cast<unsigned char*>(number_octets)};
  const Extension* e = ASN_Crl_GetExtensions(dalvena, &number);
  ASSERT_NE(e, nullptr);
  char text[32] = "";
  EXPECT_EQ(ASN_CheckCrlNumber(e, text), 0u);
  EXPECT_STREQ(text, "7");
}

// Texts cut to their fields at a character boundary, the rest of the record
// intact.
TEST(CrlFields, CutAtCharacterBoundary) {
  char field[6];
  std::memset(field, 'x', sizeof field);
  pki::crl::put_field(field, sizeof field, "ab\xea\xb9\x80\xeb", 0);  // UTF-8: "ab" + a 3-byte character
  EXPECT_STREQ(field, "ab\xea\xb9\x80");
  pki::crl::put_field(field, 5, "ab\xea\xb9\x80", 0);
  EXPECT_STREQ(field, "ab");
  pki::crl::put_field(field, 5, "a\xb1\xe8\xb1\xe8", 1);  // EUC-KR: two-byte characters
  EXPECT_STREQ(field, "a\xb1\xe8");
  pki::crl::put_field(field, 5, "abcd", 1);
  EXPECT_STREQ(field, "abcd");
}

}  // namespace
