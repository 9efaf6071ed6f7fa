// Signed-data generation: the context, the signed attributes against a fixed
// clock, messages of one signer in every supported digest (verified by
// openssl cms and openssl smime, attached and detached), the addition of
// signers, and the failures with their codes and error lines.
#include <cstring>

#include "asn/context.h"
#include "asn/oids.h"
#include "asn1/errors.h"
#include "bvapi/dn.h"
#include "cms/build.h"
#include "cms_test_util.h"
#include "common/clock.h"

namespace cms_test {
namespace {

using morv_test::from_hex;
using morv_test::to_hex;
namespace oid = pki::asn::oid;

constexpr std::time_t k20240102030405 = 1704164645;
const std::string kContent = "content to sign: \xED\x95\x9C\xEA\xB8\x80 and some bytes \x01\x02";

Bytes der_of(const EncodedOid& oid, unsigned char tag = 0x06) {
  Bytes b = {tag, static_cast<unsigned char>(oid.length)};
  b.insert(b.end(), oid.value, oid.value + oid.length);
  return b;
}

Bytes any_bytes(const Asn1Any& a) { return Bytes(a.value, a.value + a.length); }
Bytes oid_bytes(const EncodedOid& o) { return Bytes(o.value, o.value + o.length); }

// The SignedData of a ContentInfo message, decoded by the toolkit's codec.
struct Decoded {
  pki::asn::DecodedValue wrapper{PDU_ContentInfo};
  pki::asn::DecodedValue value{PDU_SignedData};
  const SignedData* get() const { return value.as<SignedData>(); }
};

void decode(const Bytes& message, Decoded& d) {
  _UString m = view(message);
  ASSERT_EQ(ASN_CMS_Asn1Decode(PDU_ContentInfo, &m, d.wrapper.out()), 0u) << asn1GetErrMsg(_world);
  const ContentInfo* info = d.wrapper.as<ContentInfo>();
  ASSERT_EQ(oid_bytes(info->contentType), oid_bytes(id_signedData));
  _UString inner{static_cast<int32_t>(info->content.length), info->content.value};
  ASSERT_EQ(ASN_CMS_Asn1Decode(PDU_SignedData, &inner, d.value.out()), 0u);
}

int count(const void* head) {
  int n = 0;
  for (auto* p = static_cast<const SignerInfos_node*>(head); p != nullptr; p = p->next) ++n;
  return n;
}

class SignTest : public CmsTest {};

TEST_F(SignTest, ContextStartsWithItsDefaultsAndRefusesAnOpenPointer) {
  CmsContext* context = nullptr;
  ASSERT_EQ(ASN_CMS_Init(&context), 0u);
  EXPECT_EQ(context->signId, 203);
  EXPECT_EQ(context->option, 33);
  EXPECT_EQ(context->symmAlg, 304);
  EXPECT_EQ(context->contentKind, 0);
  EXPECT_EQ(context->result, nullptr);
  EXPECT_EQ(context->errorText[0], '\0');
  CmsContext* kept = context;
  EXPECT_EQ(ASN_CMS_Init(&context), 20005u);
  EXPECT_EQ(ASN_CMS_InitBySignId(&context, 201), 20005u);
  EXPECT_EQ(context, kept);

  ASSERT_EQ(ASN_CMS_SetErrorMsg(context, "M", "a\\b\\c.cpp", 7, "f()", nullptr, 20001, nullptr), 0u);
  const std::string line = "[ERROR]::M(c.cpp:7)::f()::(value)::(errmsg)::0x00004E21\n";
  EXPECT_EQ(std::string(context->errorText), line);
  char small[10];
  ASSERT_EQ(ASN_CMS_GetErrMsg(context, small, sizeof small), 0u);
  EXPECT_EQ(std::string(small), line.substr(0, 9));
  std::vector<char> large(5000, 'x');
  ASSERT_EQ(ASN_CMS_GetErrMsg(context, large.data(), 5000), 0u);
  EXPECT_EQ(std::string(large.data()), line);
  EXPECT_EQ(large[1024], '\0');
  EXPECT_EQ(large[1025], 'x');
  EXPECT_EQ(ASN_CMS_GetErrMsg(context, small, 0), 20001u);
  EXPECT_EQ(ASN_CMS_GetErrMsg(context, nullptr, 10), 20001u);
  EXPECT_NE(std::string(context->errorText).find("::buflen::invalid input buffer length.::0x00004E21"),
            std::string::npos);

  EXPECT_EQ(ASN_CMS_Release(&context), 0u);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(ASN_CMS_Release(&context), 0u);
}

TEST_F(SignTest, CryptoMessageIsAppendedOnlyWhenItFits) {
  // A failed hash call leaves the module's message behind.
  Owned out;
  const auto in_bytes = std::string("x");
  _UString in = view(in_bytes);
  EXPECT_EQ(ASN_CMS_Hash(999, &in, out.get()), 20027u);
  char text[8] = "abcdef";
  EXPECT_EQ(ASN_CMS_GetZrCryptErrMsg(text, sizeof text), 20001u);
  EXPECT_STREQ(text, "abcdef");
  char room[1024] = "start:";
  EXPECT_EQ(ASN_CMS_GetZrCryptErrMsg(room, sizeof room), 0u);
  EXPECT_EQ(std::string(room).rfind("start:", 0), 0u);
  EXPECT_GT(std::strlen(room), 6u);
}

TEST_F(SignTest, SignedAttributesAreContentTypeSigningTimeFromTheClockAndDigest) {
  pki::common::FixedNow clock(k20240102030405);
  Context context;
  Owned der;
  SignedAttributes* list = nullptr;
  const auto content_bytes = std::string("abc");
  _UString content = view(content_bytes);
  ASSERT_EQ(ASN_CMS_GenSignedAttributes(context.get(), &content, &list, der.get()), 0u);
  ASSERT_NE(list, nullptr);
  Bytes d = der.bytes();
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0], 0x31);
  const Bytes type_value = der_of(id_data);
  const Bytes time_value = from_hex("170d" + to_hex(bytes("240102030405Z")));
  const Bytes digest_value =
      from_hex("0420ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  int seen = 0;
  for (auto* n = *list; n != nullptr; n = n->next) {
    ASSERT_NE(n->value.values, nullptr);
    EXPECT_EQ(n->value.values->next, nullptr) << "one value per attribute";
    Bytes type = oid_bytes(n->value.type);
    Bytes value = any_bytes(n->value.values->value);
    if (type == oid_bytes(id_contentType)) {
      EXPECT_EQ(value, type_value);
      seen |= 1;
    } else if (type == oid_bytes(id_signingTime)) {
      EXPECT_EQ(value, time_value);
      seen |= 2;
    } else if (type == oid_bytes(id_messageDigest)) {
      EXPECT_EQ(value, digest_value);
      seen |= 4;
    } else {
      ADD_FAILURE() << "unexpected attribute " << to_hex(type);
    }
  }
  EXPECT_EQ(seen, 7);
  ASN_freePDU(PDU_SignedAttributes, list);
  // The DER is exactly the SET of the three, as openssl reads it.
  auto parsed = morv_test::openssl({"asn1parse", "-inform", "DER"}, std::string(d.begin(), d.end()));
  EXPECT_NE(parsed.find("contentType"), std::string::npos);
  EXPECT_NE(parsed.find("UTCTIME           :240102030405Z"), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("messageDigest"), std::string::npos);
}

TEST_F(SignTest, SigningTimeIsUtcTimeUntil2049AndGeneralizedTimeFrom2050) {
  struct Case {
    std::time_t when;
    const char* der_hex;
  } cases[] = {
      {k20240102030405, "170d" "3234303130323033303430355a"},
      {2524607999, "170d" "3439313233313233353935395a"},
      {-631152000, "170d" "3530303130313030303030305a"},
      {2524608000, "180f" "32303530303130313030303030305a"},
  };
  for (const auto& c : cases) {
    Bytes value;
    pki::cms::signing_time_value(c.when, value);
    EXPECT_EQ(to_hex(value), c.der_hex) << c.when;
  }
}

struct DigestCase {
  int sign_id;
  const char* openssl_name;  // what openssl cms -cmsout -print names the digest
};

class SignEveryDigest : public CmsTest, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(SignEveryDigest, MessageVerifiesWithOpensslAttachedAndDetached) {
  const Signer s = signer("u01");
  Context context(GetParam().sign_id);
  _UString content = view(kContent), key = view(s.key), cert = view(s.cert);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Owned out;
    ASSERT_EQ(ASN_CMS_SignedData_Generate(context.get(), &content, &key, &cert, out.get(), mode), 0u)
        << context.errors();
    Bytes message = out.bytes();
    std::string got;
    ASSERT_EQ(openssl_verify("cms", message, &got), 0);
    EXPECT_EQ(got, kContent);
    got.clear();
    ASSERT_EQ(openssl_verify("smime", message, &got), 0);
    EXPECT_EQ(got, kContent);
    auto printed = morv_test::openssl({"cms", "-cmsout", "-print", "-inform", "DER"},
                                      std::string(message.begin(), message.end()));
    EXPECT_NE(printed.find(GetParam().openssl_name), std::string::npos) << printed;

    // Detached: the same SignedData without its content, the content given
    // to openssl beside it.
    Decoded d;
    decode(message, d);
    SignedData copy = *d.get();
    copy.encapContentInfo.bit_mask = 0;
    Bytes inner;
    ASSERT_EQ(pki::cms::encode(PDU_SignedData, &copy, inner), 0);
    ContentInfo wrap{};
    wrap.contentType = id_signedData;
    wrap.content = Asn1Any{inner.size(), inner.data()};
    Bytes detached;
    ASSERT_EQ(pki::cms::encode(PDU_ContentInfo, &wrap, detached), 0);
    morv_test::TempDir dir;
    morv_test::write_file(dir.file("content"), kContent);
    got.clear();
    ASSERT_EQ(openssl_verify("cms", detached, &got, {"-binary", "-content", dir.file("content")}), 0);
    EXPECT_EQ(got, kContent);
  }
}

INSTANTIATE_TEST_SUITE_P(Digests, SignEveryDigest,
                         ::testing::Values(DigestCase{201, "sha1"}, DigestCase{202, "sha224"},
                                           DigestCase{203, "sha256"}, DigestCase{204, "sha384"},
                                           DigestCase{205, "sha512"}));

TEST_F(SignTest, MessageStructureIsTheSpecifiedOne) {
  pki::common::FixedNow clock(k20240102030405);
  const Signer s = signer("u02");
  Context context;
  _UString content = view(kContent), key = view(s.key), cert = view(s.cert);
  Owned out;
  ASSERT_EQ(ASN_CMS_SignedData_Generate_AA(context.get(), &content, &key, &cert, out.get()), 0u);
  Decoded d;
  decode(out.bytes(), d);
  const SignedData* sd = d.get();
  EXPECT_EQ(sd->version, 1);
  ASSERT_NE(sd->digestAlgorithms, nullptr);
  EXPECT_EQ(sd->digestAlgorithms->next, nullptr);
  EXPECT_EQ(oid_bytes(sd->digestAlgorithms->value.algorithm), oid_bytes(oid::sha256()));
  EXPECT_EQ(to_hex(any_bytes(sd->digestAlgorithms->value.parameters)), "0500");
  EXPECT_EQ(oid_bytes(sd->encapContentInfo.eContentType), oid_bytes(id_data));
  ASSERT_TRUE(sd->encapContentInfo.bit_mask & EncapsulatedContentInfo_eContent_present);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sd->encapContentInfo.eContent.value),
                        sd->encapContentInfo.eContent.length),
            kContent);
  ASSERT_TRUE(sd->bit_mask & SignedData_certificates_present);
  EXPECT_FALSE(sd->bit_mask & SignedData_crls_present);
  ASSERT_NE(sd->certificates, nullptr);
  EXPECT_EQ(sd->certificates->next, nullptr);
  ASSERT_EQ(sd->certificates->value.choice, CertificateChoices_certificate_chosen);
  Bytes cert_der;
  Certificate c = sd->certificates->value.u.certificate;
  ASSERT_EQ(pki::cms::encode(PDU_Certificate, &c, cert_der), 0);
  EXPECT_EQ(cert_der, s.cert);
  ASSERT_EQ(count(sd->signerInfos), 1);
  const SignerInfo& si = sd->signerInfos->value;
  EXPECT_EQ(si.version, 1);
  ASSERT_EQ(si.sid.choice, SignerIdentifier_issuerAndSerialNumber_chosen);
  const Bytes serial(si.sid.u.issuerAndSerialNumber.serialNumber.value,
                     si.sid.u.issuerAndSerialNumber.serialNumber.value +
                         si.sid.u.issuerAndSerialNumber.serialNumber.length);
  EXPECT_EQ(serial, Bytes(c.tbsCertificate.serialNumber.value,
                          c.tbsCertificate.serialNumber.value + c.tbsCertificate.serialNumber.length));
  EXPECT_EQ(ASN_dnCMP(&si.sid.u.issuerAndSerialNumber.issuer, &c.tbsCertificate.issuer), 0);
  EXPECT_EQ(oid_bytes(si.digestAlgorithm.algorithm), oid_bytes(oid::sha256()));
  EXPECT_EQ(to_hex(any_bytes(si.digestAlgorithm.parameters)), "0500");
  EXPECT_EQ(oid_bytes(si.signatureAlgorithm.algorithm),
            oid_bytes(oid::sha256_with_rsa()));
  EXPECT_EQ(to_hex(any_bytes(si.signatureAlgorithm.parameters)), "0500");
  ASSERT_TRUE(si.bit_mask & SignerInfo_signedAttrs_present);
  EXPECT_FALSE(si.bit_mask & SignerInfo_unsignedAttrs_present);
  EXPECT_EQ(si.signature.length, 256u);
  int attributes = 0;
  for (auto* n = si.signedAttrs; n != nullptr; n = n->next) ++attributes;
  EXPECT_EQ(attributes, 3);
  // The signature is RSASSA-PKCS1-v1_5 over the DER of the attributes.
  SignedAttributes head = si.signedAttrs;
  Bytes attrs;
  ASSERT_EQ(pki::cms::encode(PDU_SignedAttributes, &head, attrs), 0);
  EXPECT_NE(to_hex(attrs).find(to_hex(bytes("240102030405Z"))), std::string::npos);
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("attrs"), attrs.data(), attrs.size());
  morv_test::write_file(dir.file("sig"), si.signature.value, si.signature.length);
  auto pub = morv_test::openssl({"x509", "-inform", "DER", "-noout", "-pubkey"},
                                std::string(s.cert.begin(), s.cert.end()));
  morv_test::write_file(dir.file("pub.pem"), pub);
  morv_test::openssl({"dgst", "-sha256", "-verify", dir.file("pub.pem"), "-signature", dir.file("sig"),
                      dir.file("attrs")});
}

TEST_F(SignTest, WithoutTheCertificateOptionTheMessageCarriesNoCertificates) {
  const Signer s = signer("u03");
  Context context;
  context->option = 0;
  _UString content = view(kContent), key = view(s.key), cert = view(s.cert);
  Owned out;
  ASSERT_EQ(ASN_CMS_SignedData_Generate_AA(context.get(), &content, &key, &cert, out.get()), 0u);
  Decoded d;
  decode(out.bytes(), d);
  EXPECT_FALSE(d.get()->bit_mask & SignedData_certificates_present);
  std::string got;
  ASSERT_EQ(openssl_verify("cms", out.bytes(), &got, {"-certfile", s.cert_pem}), 0);
  EXPECT_EQ(got, kContent);
}

TEST_F(SignTest, BadInputsFailWithTheirCodesAndLines) {
  const Signer s = signer("u01");
  const Bytes none;
  struct Case {
    const char* name;
    std::string content;
    Bytes key, cert;
    int sign_id;
    int mode;
    uint32_t code;
    const char* line;
  } cases[] = {
      {"empty content", "", s.key, s.cert, 203, 0, 20001,
       "(src/BV2Asn_CMS:1975)::ASN_CMS_SignedData_Generate_AA()::pTextIn->length::Invalid input data.::0x00004E21"},
      {"empty key", kContent, none, s.cert, 203, 0, 20001,
       "(src/BV2Asn_CMS:1976)::ASN_CMS_SignedData_Generate_AA()::pSignKey->length::Invalid input key."},
      {"empty certificate", kContent, s.key, none, 203, 1, 20001,
       "(src/BV2Asn_CMS:1977)::ASN_CMS_SignedData_Generate_AA()::pSignCert->length::Invalid input cert."},
      {"unknown id, attributes", kContent, s.key, s.cert, 206, 0, 20009,
       "(src/BV2Asn_CMS:3213)::ASN_CMS_GenSignedAttributes()::SignatureAlg::no match Algorithm::0x00004E29"},
      {"unknown id, no attributes", kContent, s.key, s.cert, 206, 1, 20009,
       "(src/BV2Asn_CMS:3107)::ASN_CMS_GenSignature()::SignatureAlg::no match Algorithm"},
      {"not a key", kContent, s.cert, s.cert, 203, 0, 20015,
       "(src/BV2Asn_CMS:3164)::ASN_CMS_GenSignature()::ASN_CMS_ASymmEncrypt::failed to pubkey encrypt"},
      {"not a certificate", kContent, s.key, s.key, 203, 0, 20003,
       "(src/BV2Asn_CMS:2012)::ASN_CMS_SignedData_Generate()::pSignCert::"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context context(c.sign_id);
    _UString content = view(c.content), key = view(c.key), cert = view(c.cert);
    Owned out;
    EXPECT_EQ(ASN_CMS_SignedData_Generate(context.get(), &content, &key, &cert, out.get(), c.mode), c.code);
    EXPECT_EQ(out.u.value, nullptr);
    EXPECT_NE(context.errors().find(std::string("[ERROR]::BV2Asn_CMS") + c.line), std::string::npos)
        << context.errors();
  }
  Owned out;
  _UString content = view(kContent), key = view(s.key), cert = view(s.cert);
  EXPECT_EQ(ASN_CMS_SignedData_Generate_AA(nullptr, &content, &key, &cert, out.get()), 20005u);
}

TEST_F(SignTest, AddedSignersKeepEverySignerAndDigestAlgorithmAndVerifyWithOpenssl) {
  const Signer a = signer("u01"), b = signer("u02"), c = signer("u04");
  _UString content = view(kContent);
  Owned first;
  {
    Context context(203);
    _UString key = view(a.key), cert = view(a.cert);
    ASSERT_EQ(ASN_CMS_SignedData_Generate_AA(context.get(), &content, &key, &cert, first.get()), 0u);
  }
  Owned second, third;
  {
    Context context(201);
    _UString key = view(b.key), cert = view(b.cert);
    ASSERT_EQ(ASN_CMS_SignedData_Generate_AA_Add(context.get(), first.get(), &key, &cert, second.get()), 0u)
        << context.errors();
    EXPECT_EQ(context->contentKind, 1);
  }
  {
    Context context(205);
    _UString key = view(c.key), cert = view(c.cert);
    ASSERT_EQ(ASN_CMS_SignedData_Generate_AA_Add(context.get(), second.get(), &key, &cert, third.get()), 0u);
  }
  Decoded d;
  decode(third.bytes(), d);
  EXPECT_EQ(count(d.get()->signerInfos), 3);
  int certificates = 0;
  for (auto* n = d.get()->certificates; n != nullptr; n = n->next) ++certificates;
  EXPECT_EQ(certificates, 3);
  std::vector<Bytes> digests;
  for (auto* n = d.get()->digestAlgorithms; n != nullptr; n = n->next) digests.push_back(oid_bytes(n->value.algorithm));
  std::sort(digests.begin(), digests.end());
  std::vector<Bytes> want = {oid_bytes(oid::sha1()), oid_bytes(oid::sha256()),
                             oid_bytes(oid::sha512())};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(digests, want);
  // Every signer of the message is listed by openssl and verifies.
  std::string got;
  ASSERT_EQ(openssl_verify("cms", third.bytes(), &got), 0);
  EXPECT_EQ(got, kContent);
  ASSERT_EQ(openssl_verify("smime", third.bytes(), &got), 0);
  auto printed = morv_test::openssl({"cms", "-cmsout", "-print", "-inform", "DER"},
                                    std::string(third.u.value, third.u.value + third.u.length));
  size_t signer_infos = 0;
  for (size_t at = printed.find("signatureAlgorithm:"); at != std::string::npos;
       at = printed.find("signatureAlgorithm:", at + 1))
    ++signer_infos;
  EXPECT_EQ(signer_infos, 3u);
}

TEST_F(SignTest, AddingASignerKeepsTheCrlsAndTheContentType) {
  // openssl crl2pkcs7 makes a SignedData with certificates and CRLs and no
  // signer; with a signer added the CRL is still there.
  const Signer a = signer("u01");
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("crl.cnf"),
                        "[ca]\ndefault_ca=c\n[c]\ndatabase=" + dir.file("index") +
                            "\ndefault_md=sha256\ndefault_crl_days=30\n");
  morv_test::write_file(dir.file("index"), "");
  auto crl = morv_test::run_process({"openssl", "ca", "-gencrl", "-config", dir.file("crl.cnf"), "-keyfile",
                                     a.key_pem, "-cert", a.cert_pem, "-out", dir.file("crl.pem")});
  ASSERT_EQ(crl.status, 0) << crl.err;
  auto p7 = morv_test::run_process({"openssl", "crl2pkcs7", "-in", dir.file("crl.pem"), "-certfile", a.cert_pem,
                                    "-outform", "DER", "-out", dir.file("p7.der")});
  ASSERT_EQ(p7.status, 0) << p7.err;
  Bytes bare = morv_test::read_file(dir.file("p7.der"));
  Context context;
  _UString message = view(bare), key = view(a.key), cert = view(a.cert);
  Owned out;
  ASSERT_EQ(ASN_CMS_SignedData_Generate_AA_Add(context.get(), &message, &key, &cert, out.get()), 0u)
      << context.errors();
  Decoded d;
  decode(out.bytes(), d);
  EXPECT_TRUE(d.get()->bit_mask & SignedData_crls_present);
  EXPECT_NE(d.get()->crls, nullptr);
  EXPECT_EQ(count(d.get()->signerInfos), 1);
  EXPECT_FALSE(d.get()->encapContentInfo.bit_mask & EncapsulatedContentInfo_eContent_present);
  // The content is empty and detached: openssl verifies it over nothing.
  morv_test::write_file(dir.file("empty"), "");
  ASSERT_EQ(openssl_verify("cms", out.bytes(), nullptr, {"-binary", "-content", dir.file("empty")}), 0);
  // Read here, the CRLs do not change how the certificates are used.
  Context reader;
  int verified = 0;
  EXPECT_EQ(ASN_CMS_SignedData_Process_Init(reader.get(), out.get(), &verified), 0u) << reader.errors();
  EXPECT_EQ(verified, 1);
  EXPECT_EQ(reader->result->signerCount, 1u);
}

TEST_F(SignTest, AddingASignerToAnotherContentTypeFails) {
  const Signer a = signer("u01");
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("in"), kContent);
  auto r = morv_test::run_process({"openssl", "cms", "-encrypt", "-in", dir.file("in"), "-outform", "DER", "-out",
                                   dir.file("env.der"), a.cert_pem});
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes enveloped = morv_test::read_file(dir.file("env.der"));
  Context context;
  _UString message = view(enveloped), key = view(a.key), cert = view(a.cert);
  Owned out;
  EXPECT_EQ(ASN_CMS_SignedData_Generate_AA_Add(context.get(), &message, &key, &cert, out.get()), 20008u);
  EXPECT_NE(context.errors().find(":1622)::ASN_CMS_SignedData_Generate_AA_Add()::pContentInfoPKCS7->contentType::"
                                  "not PKCS#7 format."),
            std::string::npos);
  const auto junk_bytes = std::string("\x30\x03\x02\x01\x01", 5);
  _UString junk = view(junk_bytes);
  EXPECT_EQ(ASN_CMS_SignedData_Generate_AA_Add(context.get(), &junk, &key, &cert, out.get()), 20003u);
  _UString nothing{0, nullptr};
  EXPECT_EQ(ASN_CMS_SignedData_Generate_AA_Add(context.get(), &nothing, &key, &cert, out.get()), 20001u);
  EXPECT_EQ(out.u.value, nullptr);
}

TEST_F(SignTest, AlgorithmTablesAndSignerCounts) {
  int hash = 0, pk = 0;
  for (int id : {201, 202, 203, 204, 205}) {
    EXPECT_EQ(ASN_CMS_GetSignatureAlg(id, &hash, &pk), 0u);
    EXPECT_EQ(hash, id - 99);
    EXPECT_EQ(pk, 700);
  }
  EXPECT_EQ(ASN_CMS_GetSignatureAlg(206, &hash, &pk), 20009u);
  EXPECT_EQ(e_errno, 20009);
  SignerInfo info{};
  ASSERT_EQ(ASN_CMS_SetSignatureAlg(204, &info), 0u);
  EXPECT_EQ(oid_bytes(info.digestAlgorithm.algorithm), oid_bytes(oid::sha384()));
  EXPECT_EQ(oid_bytes(info.signatureAlgorithm.algorithm),
            oid_bytes(oid::sha384_with_rsa()));
  BV_free(info.digestAlgorithm.algorithm.value);
  BV_free(info.signatureAlgorithm.algorithm.value);
  EXPECT_EQ(ASN_CMS_SetSignatureAlg(200, &info), 20009u);

  // Without certificates the count is the number of signers, nothing read.
  SignedData sd{};
  SignerInfos_node two[2] = {};
  two[0].next = &two[1];
  sd.signerInfos = two;
  int n = -1;
  EXPECT_EQ(ASN_CMS_FindSignerCounts(&sd, &n), 0u);
  EXPECT_EQ(n, 2);
  CertificateSet_node entry{};
  entry.value.choice = CertificateChoices_extendedCertificate_chosen;
  sd.bit_mask = SignedData_certificates_present;
  sd.certificates = &entry;
  EXPECT_EQ(ASN_CMS_FindSignerCounts(&sd, &n), 20008u);
}

}  // namespace
}  // namespace cms_test
