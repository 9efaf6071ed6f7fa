// The crypto-service entries: certificate details, DN text to Name, PKCS #7
// signing with one or several signers (verified by openssl), verification
// of this toolkit's and openssl's messages, content types, data messages
// and the details printout.
#include <cstdio>
#include <cstring>

#include "bvapi/csp_cert.h"
#include "cms/internal.h"
#include "cms_test_util.h"

namespace cms_test {
namespace {

using morv_test::from_hex;
using morv_test::to_hex;

const std::string kContent = "PKCS #7 content \xEB\x8B\xA4 with bytes \x00\x7F\xFF";

class CspCertTest : public CmsTest {};

TEST_F(CspCertTest, GenSignedDataWithOneAndTwoSignersVerifiesWithOpenssl) {
  const Signer a = signer("u01"), b = signer("u02");
  _UString certs[2] = {view(a.cert), view(b.cert)};
  _UString keys[2] = {view(a.key), view(b.key)};
  const auto content_bytes = std::string(kContent.data(), kContent.size());
  _UString content = view(content_bytes);
  for (int count : {1, 2}) {
    SCOPED_TRACE(count);
    Owned out;
    ASSERT_EQ(BVAPI_CSP_GenSignedData(out.get(), 203, count, certs, keys, &content), 0u);
    std::string got;
    ASSERT_EQ(openssl_verify("cms", out.bytes(), &got), 0);
    EXPECT_EQ(got, kContent);
    ASSERT_EQ(openssl_verify("smime", out.bytes(), &got), 0);
    // And here, through the PKCS #7 road, with each signer expected.
    for (int i = 0; i < count; ++i) {
      Owned back;
      _UString expected = certs[i];
      EXPECT_EQ(BVAPI_CSP_VerifySignedData(back.get(), out.get(), &expected), 0u);
      EXPECT_EQ(back.text(), kContent);
    }
    Owned back;
    _UString times[5] = {}, signer_certs[5] = {};
    int n = 0;
    ASSERT_EQ(BVAPI_CSP_VerifySignedData2(back.get(), signer_certs, times, &n, out.get()), 0u);
    EXPECT_EQ(n, count);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(times[i].length, 14);
      EXPECT_TRUE(BVAPI_BIN_Cmp(&signer_certs[i], &certs[0]) == 0 || BVAPI_BIN_Cmp(&signer_certs[i], &certs[1]) == 0);
      BVAPI_BIN_Reset(&times[i]);
      BVAPI_BIN_Reset(&signer_certs[i]);
    }
  }
}

TEST_F(CspCertTest, SigningArgumentsAreChecked) {
  const Signer a = signer("u01");
  _UString certs[1] = {view(a.cert)};
  _UString keys[1] = {view(a.key)};
  _UString content = view(kContent);
  _UString null_content{0, nullptr};
  static unsigned char one = 0;
  _UString zero_length{0, &one};
  Owned out;
  EXPECT_EQ(BVAPI_CSP_GenSignedData(out.get(), 206, 1, certs, keys, &content), 12001u);
  EXPECT_EQ(BVAPI_CSP_GenSignedData(out.get(), 200, 1, certs, keys, &content), 12001u);
  EXPECT_EQ(BVAPI_CSP_GenSignedData(out.get(), 203, 0, certs, keys, &content), 12001u);
  EXPECT_EQ(BVAPI_CSP_GenSignedData(nullptr, 203, 1, certs, keys, &content), 12001u);
  EXPECT_EQ(BVAPI_CSP_GenSignedData(out.get(), 203, 1, certs, keys, nullptr), 12001u);
  EXPECT_EQ(BVAPI_CSP_GenSignedData(out.get(), 203, 1, certs, keys, &null_content), 12001u);
  // An empty content passes the argument check and is refused by the CMS unit.
  EXPECT_EQ(BVAPI_CSP_GenSignedData(out.get(), 203, 1, certs, keys, &zero_length), 20001u);
  EXPECT_EQ(out.u.value, nullptr);
}

// The length of a message, worked out without its content or key, is the
// length of the message made: for keys of other sizes (the signature is as
// long as the modulus), for every hash (the digest in the signed
// attributes), and on both sides of the lengths where a length octet grows.
TEST_F(CspCertTest, SignedDataLengthIsTheLengthOfTheMessageMade) {
  struct KeyCase {
    std::string label;
    Bytes cert, key;
  };
  std::vector<KeyCase> keys;
  const Signer u01 = signer("u01");
  keys.push_back({"u01, 2048 bits", u01.cert, u01.key});
  morv_test::TempDir dir;
  for (const char* bits : {"1024", "3072"}) {
    const std::string key = dir.file(std::string("key") + bits), cert = dir.file(std::string("cert") + bits);
    morv_test::openssl({"req", "-x509", "-newkey", std::string("rsa:") + bits, "-nodes", "-keyout", key, "-subj",
                        "/CN=length test/O=MORV/C=KR", "-days", "30", "-outform", "DER", "-out", cert});
    const std::string der = morv_test::openssl({"rsa", "-in", key, "-outform", "DER", "-traditional"});
    keys.push_back({std::string(bits) + " bits", morv_test::read_file(cert), bytes(der)});
  }
  for (const KeyCase& k : keys) {
    _UString cert = view(k.cert), key = view(k.key);
    for (int sign : {201, 203, 204, 205}) {
      for (size_t n : {size_t{1}, size_t{90}, size_t{127}, size_t{128}, size_t{255}, size_t{256}, size_t{70000}}) {
        SCOPED_TRACE(k.label + ", " + std::to_string(sign) + ", " + std::to_string(n));
        const std::string text(n, 'c');
        _UString content = view(text);
        Owned out;
        ASSERT_EQ(BVAPI_CSP_GenSignedData(out.get(), sign, 1, &cert, &key, &content), 0u);
        uint64_t length = 0;
        ASSERT_EQ(BVAPI_CSP_SignedDataLength(sign, &cert, n, &length), 0u);
        EXPECT_EQ(length, static_cast<uint64_t>(out.u.length));
      }
    }
  }
  // Lengths past what any buffer holds are worked out all the same: every
  // length octet is in its longest form there, so they grow one for one.
  _UString cert = view(u01.cert);
  uint64_t at_2_24 = 0, at_2_31 = 0;
  ASSERT_EQ(BVAPI_CSP_SignedDataLength(203, &cert, uint64_t{1} << 24, &at_2_24), 0u);
  ASSERT_EQ(BVAPI_CSP_SignedDataLength(203, &cert, uint64_t{1} << 31, &at_2_31), 0u);
  EXPECT_EQ(at_2_31 - at_2_24, (uint64_t{1} << 31) - (uint64_t{1} << 24));
}

TEST_F(CspCertTest, SignedDataLengthRefusesWhatCannotSign) {
  const Signer u01 = signer("u01");
  _UString cert = view(u01.cert);
  uint64_t length = 7;
  EXPECT_EQ(BVAPI_CSP_SignedDataLength(206, &cert, 10, &length), 12001u);
  EXPECT_EQ(BVAPI_CSP_SignedDataLength(203, &cert, 10, nullptr), 12001u);
  EXPECT_EQ(BVAPI_CSP_SignedDataLength(203, nullptr, 10, &length), 12001u);
  // A text that is no certificate has no modulus to size the signature.
  const std::string text = "no certificate here";
  _UString garbage = view(text);
  EXPECT_EQ(BVAPI_CSP_SignedDataLength(203, &garbage, 10, &length), 12001u);
  EXPECT_EQ(length, 0u);
}

TEST_F(CspCertTest, AddSignedDataAddsASha1Signer) {
  const Signer a = signer("u01"), b = signer("u03");
  _UString certs[1] = {view(a.cert)};
  _UString keys[1] = {view(a.key)};
  _UString content = view(kContent);
  Owned first;
  ASSERT_EQ(BVAPI_CSP_GenSignedData(first.get(), 203, 1, certs, keys, &content), 0u);
  _UString cert = view(b.cert), key = view(b.key);
  Owned second;
  EXPECT_EQ(BVAPI_CSP_AddSignedData(second.get(), 210, &cert, &key, first.get()), 12001u);
  ASSERT_EQ(BVAPI_CSP_AddSignedData(second.get(), 201, &cert, &key, first.get()), 0u);
  auto printed = morv_test::openssl({"cms", "-cmsout", "-print", "-inform", "DER"}, second.text());
  EXPECT_NE(printed.find("sha1"), std::string::npos);
  EXPECT_NE(printed.find("sha256"), std::string::npos);
  std::string got;
  ASSERT_EQ(openssl_verify("cms", second.bytes(), &got), 0);
  EXPECT_EQ(got, kContent);
}

TEST_F(CspCertTest, VerifySignedDataAnswersForSignerAndSignature) {
  const Signer a = signer("u01"), other = signer("u02");
  _UString certs[1] = {view(a.cert)};
  _UString keys[1] = {view(a.key)};
  _UString content = view(kContent);
  Owned message;
  ASSERT_EQ(BVAPI_CSP_GenSignedData(message.get(), 203, 1, certs, keys, &content), 0u);
  _UString not_signer = view(other.cert);
  {
    Owned out;
    EXPECT_EQ(BVAPI_CSP_VerifySignedData(out.get(), message.get(), &not_signer), 12034u);
  }
  {
    Owned out;
    EXPECT_EQ(BVAPI_CSP_VerifySignedData(out.get(), message.get(), nullptr), 0u);
    EXPECT_EQ(out.text(), kContent);
  }
  // A broken signature: 12035, with the content handed out.
  Bytes broken = message.bytes();
  broken[broken.size() - 3] ^= 0x40;
  _UString b = view(broken);
  {
    Owned out;
    EXPECT_EQ(BVAPI_CSP_VerifySignedData(out.get(), &b, nullptr), 12035u);
    EXPECT_EQ(out.text(), kContent);
    // Naming its signer as the expected one does not make it verify.
    Owned out1;
    _UString signer_cert = view(a.cert);
    EXPECT_EQ(BVAPI_CSP_VerifySignedData(out1.get(), &b, &signer_cert), 12035u);
    EXPECT_EQ(out1.text(), kContent);
    Owned out2;
    _UString certs2[5] = {}, times[5] = {};
    int n = 0;
    EXPECT_EQ(BVAPI_CSP_VerifySignedData2(out2.get(), certs2, times, &n, &b), 12035u);
    EXPECT_EQ(certs2[0].value, nullptr);
  }
  // A message without signers: no expected signer can be among them. It is
  // this toolkit's message with its SignerInfos taken out.
  Bytes no_signer;
  {
    pki::asn::DecodedValue wrapper(PDU_ContentInfo), value(PDU_SignedData);
    ASSERT_EQ(ASN_CMS_Asn1Decode(PDU_ContentInfo, message.get(), wrapper.out()), 0u);
    const ContentInfo* info = wrapper.as<ContentInfo>();
    _UString inner{static_cast<int32_t>(info->content.length), info->content.value};
    ASSERT_EQ(ASN_CMS_Asn1Decode(PDU_SignedData, &inner, value.out()), 0u);
    SignedData copy = *value.as<SignedData>();
    copy.signerInfos = nullptr;
    Bytes encoded;
    ASSERT_EQ(pki::cms::encode(PDU_SignedData, &copy, encoded), 0);
    ContentInfo wrap{};
    wrap.contentType = id_signedData;
    wrap.content = Asn1Any{encoded.size(), encoded.data()};
    ASSERT_EQ(pki::cms::encode(PDU_ContentInfo, &wrap, no_signer), 0);
  }
  _UString ns = view(no_signer);
  _UString expected = view(a.cert);
  {
    Owned out;
    EXPECT_EQ(BVAPI_CSP_VerifySignedData(out.get(), &ns, &expected), 12034u);
    Owned out2;
    EXPECT_EQ(BVAPI_CSP_VerifySignedData(out2.get(), &ns, nullptr), 12035u);
  }
  // openssl's PKCS #7 message verifies here.
  Bytes theirs = openssl_sign("smime", kContent, {a}, {"-nodetach"});
  _UString t = view(theirs);
  Owned out;
  EXPECT_EQ(BVAPI_CSP_VerifySignedData(out.get(), &t, &expected), 0u);
  EXPECT_EQ(out.text(), kContent);
  Owned junk_out;
  const auto junk_bytes = from_hex("0403010203");
  _UString junk = view(junk_bytes);
  EXPECT_EQ(BVAPI_CSP_VerifySignedData(junk_out.get(), &junk, nullptr), 20003u);
  EXPECT_EQ(BVAPI_CSP_VerifySignedData(junk_out.get(), nullptr, nullptr), 12001u);
}

// A stranger signs; u01's certificate rides along in the [1] form of the
// certificate set. u01 is no signer of it.
TEST_F(CspCertTest, CarriedCertificateIsNoSigner) {
  auto m = path_messages(kContent);
  _UString forged = view(m["forged"]);
  const Signer a = signer("u01");
  _UString expected = view(a.cert);
  Owned out;
  EXPECT_EQ(BVAPI_CSP_VerifySignedData(out.get(), &forged, &expected), 12034u);
  _UString stranger = view(m["stranger"]);
  Owned out1;
  EXPECT_EQ(BVAPI_CSP_VerifySignedData(out1.get(), &forged, &stranger), 0u);
  EXPECT_EQ(out1.text(), kContent);

  Owned out2;
  _UString certs[5] = {}, times[5] = {};
  int n = -1;
  ASSERT_EQ(BVAPI_CSP_VerifySignedData2(out2.get(), certs, times, &n, &forged), 0u);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(BVAPI_BIN_Cmp(&certs[0], &stranger), 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NE(BVAPI_BIN_Cmp(&certs[i], &expected), 0) << i;
    BVAPI_BIN_Reset(&certs[i]);
    BVAPI_BIN_Reset(&times[i]);
  }
}

TEST_F(CspCertTest, ContentTypeAndDataMessages) {
  const auto abc_bytes = std::string("abc");
  _UString abc = view(abc_bytes);
  Owned data;
  ASSERT_EQ(BVAPI_CSP_GenData(data.get(), &abc), 0u);
  EXPECT_EQ(to_hex(data.bytes()), "301206092a864886f70d010701a0050403616263");
  int kind = 0;
  EXPECT_EQ(BVAPI_CSP_GetContentType(data.get(), &kind), 0u);
  EXPECT_EQ(kind, 4);
  Owned back;
  ASSERT_EQ(BVAPI_CSP_ExtractData(back.get(), data.get()), 0u);
  EXPECT_EQ(back.text(), "abc");
  const auto junk_bytes = from_hex("0201ff");
  _UString junk = view(junk_bytes);
  EXPECT_EQ(BVAPI_CSP_GetContentType(&junk, &kind), 20003u);
  Owned none;
  EXPECT_EQ(BVAPI_CSP_ExtractData(none.get(), &junk), 20003u);
  EXPECT_EQ(BVAPI_CSP_ExtractData(none.get(), nullptr), 12001u);
  EXPECT_EQ(BVAPI_CSP_GenData(nullptr, &abc), 12001u);
}

TEST_F(CspCertTest, CertificateDetailsOfAFixture) {
  const auto& c = morv_test::fixtures::certificate("u01");
  Bytes der = morv_test::read_file(c.der);
  _UString cert = view(der);
  CertTextInfo info;
  std::memset(&info, 0, sizeof info);
  ASSERT_EQ(BVAPI_CSP_GetCertInfoUtf8(&info, &cert), 0u);
  EXPECT_EQ(std::string(info.subject), c.subject);
  EXPECT_EQ(std::string(info.issuer), c.issuer);
  EXPECT_EQ(std::string(info.version), "Version 3");
  CertTextInfo euc;
  std::memset(&euc, 0, sizeof euc);
  ASSERT_EQ(BVAPI_CSP_GetCertInfo(&euc, &cert), 0u);
  EXPECT_EQ(std::string(euc.issuer), c.issuer);
  _UString empty{0, nullptr};
  EXPECT_EQ(BVAPI_CSP_GetCertInfoUtf8(&info, &empty), 12001u);
  EXPECT_EQ(BVAPI_CSP_GetCertInfoUtf8(nullptr, &cert), 12001u);
  const auto junk_bytes = from_hex("300302010a");
  _UString junk = view(junk_bytes);
  EXPECT_EQ(BVAPI_CSP_GetCertInfoUtf8(&info, &junk), 18002u);
}

TEST_F(CspCertTest, PublicKeyKeyIdentifierAndCaChain) {
  const auto& c = morv_test::fixtures::certificate("u03");
  const Bytes der = morv_test::read_file(c.der);
  _UString cert = view(der);
  Owned key;
  ASSERT_EQ(BVAPI_CSP_GetPubKey(key.get(), &cert), 0u);
  std::string pem = morv_test::openssl({"x509", "-inform", "DER", "-noout", "-pubkey"}, std::string(der.begin(), der.end()));
  std::string rsa = morv_test::openssl({"rsa", "-pubin", "-RSAPublicKey_out", "-outform", "DER"}, pem);
  EXPECT_EQ(key.bytes(), bytes(rsa));
  Owned skid;
  ASSERT_EQ(BVAPI_CSP_GetSKID(&cert, skid.get()), 0u);
  EXPECT_EQ(to_hex(skid.bytes()), (*c.record)["subject_key_id"].asString());
  _UString none{0, nullptr};
  EXPECT_EQ(BVAPI_CSP_GetPubKey(key.get(), &none), 12001u);

  const Bytes ca = morv_test::read_file(morv_test::fixtures::certificate("MORV").der);
  const Bytes root = morv_test::read_file(morv_test::fixtures::certificate("root").der);
  _UString a = view(ca), b = view(root);
  Owned chain, a2, b2;
  ASSERT_EQ(BVAPI_CSP_EncodeCaPubs(chain.get(), &a, &b), 0u);
  ASSERT_EQ(BVAPI_CSP_DecodeCaPubs(chain.get(), a2.get(), b2.get()), 0u);
  EXPECT_EQ(a2.bytes(), ca);
  EXPECT_EQ(b2.bytes(), root);
  EXPECT_EQ(BVAPI_CSP_EncodeCaPubs(nullptr, &a, &b), 12001u);
  EXPECT_EQ(BVAPI_CSP_DecodeCaPubs(chain.get(), nullptr, b2.get()), 12001u);
}

TEST_F(CspCertTest, Dn2AsnMatchesPythonsEncoding) {
  Owned out;
  ASSERT_EQ(BVAPI_CSP_Dn2Asn(out.get(), "cn=Hong,ou=People,o=Example,c=KR"), 0u);
  std::string want = morv_test::python3(
      "from cryptography import x509\n"
      "from cryptography.x509.oid import NameOID as N\n"
      "from cryptography.x509.name import _ASN1Type as T\n"
      "n = x509.Name([x509.NameAttribute(N.COUNTRY_NAME, 'KR', T.PrintableString),\n"
      "  x509.NameAttribute(N.ORGANIZATION_NAME, 'Example', T.UTF8String),\n"
      "  x509.NameAttribute(N.ORGANIZATIONAL_UNIT_NAME, 'People', T.UTF8String),\n"
      "  x509.NameAttribute(N.COMMON_NAME, 'Hong', T.UTF8String)])\n"
      "print(n.public_bytes().hex())\n");
  while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.pop_back();
  EXPECT_EQ(to_hex(out.bytes()), want);
  Owned none;
  EXPECT_EQ(BVAPI_CSP_Dn2Asn(none.get(), ""), 12001u);
  EXPECT_EQ(BVAPI_CSP_Dn2Asn(none.get(), nullptr), 12001u);
  EXPECT_EQ(BVAPI_CSP_Dn2Asn(none.get(), "CN=Hong"), 0xFFFFFFFFu);
  EXPECT_EQ(none.u.value, nullptr);
}

TEST_F(CspCertTest, PrintCertInfoPrintsTheNonEmptyFieldsAndTheKeySize) {
  CertTextInfo info;
  std::memset(&info, 0, sizeof info);
  std::strcpy(info.version, "Version 3");
  std::strcpy(info.subject, "cn=a,c=KR");
  std::strcpy(info.subjectAltName, "not printed");
  info.publicKeySize = 2160;
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  ASSERT_NE(stream, nullptr);
  BVAPI_CSP_PrintCertInfo(stream, &info);
  BVAPI_CSP_PrintCertInfo(stream, nullptr);
  std::fclose(stream);
  EXPECT_EQ(std::string(text, size), "Version : Version 3\nSubject : cn=a,c=KR\npublicKeySize : 2160\n");
  std::free(text);
}

}  // namespace
}  // namespace cms_test
