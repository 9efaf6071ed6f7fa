// CMS signed-data types (PDUs 113 to 118, 120, 121, 125 to 127): messages
// made by `openssl cms` and `openssl smime` (attached, detached, key
// identifiers, degenerate certificate bags) decoded, re-encoded and copied
// byte for byte; the record fields the toolkit reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/types/messages.h"
#include "asn1/values.h"
#include "hex.h"
#include "../codec_fixture.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;


class Cms : public morv_test::CodecFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(asn1init(&m_world, pkix1), 0);
    ASSERT_EQ(asn1SetEncodingRules(&m_world, ASN1_RULES_DER), 0);
    ASSERT_EQ(asn1SetFlags(&m_world, 0xA00), 0);
    m_dir.reset(new morv_test::TempDir);
    morv_test::write_file(file("req.cnf"),
                          "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=x\n");
    morv_test::openssl({"req", "-x509", "-config", file("req.cnf"), "-nodes", "-keyout",
                        file("k.pem"), "-subj", "/C=KR/O=MORV/CN=Signer", "-days", "1",
                        "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-addext",
                        "subjectKeyIdentifier=hash", "-out", file("c.pem")});
    morv_test::write_file(file("data.txt"), "hello, signed world\n");
  }
  void TearDown() override { asn1term(&m_world); }

  std::string file(const std::string &n) { return m_dir->file(n); }
  Bytes openssl_der(std::vector<std::string> args) {
    // Options before the positional arguments (recipient certificates).
    args.insert(args.begin() + 1, {"-outform", "DER", "-out", file("out.der")});
    morv_test::openssl(args);
    return morv_test::read_file(file("out.der"));
  }

  // The content of a ContentInfo: the complete item inside [0].
  Bytes content_of(const Bytes &content_info) {
    void *v = nullptr;
    EXPECT_EQ(decode(PDU_ContentInfo, content_info, &v), 0) << message();
    if (v == nullptr) return {};
    const ContentInfo *ci = static_cast<const ContentInfo *>(v);
    Bytes out(ci->content.value, ci->content.value + ci->content.length);
    EXPECT_EQ(ci->contentType.length, id_signedData.length);
    asn1FreePDU(&m_world, PDU_ContentInfo, v);
    return out;
  }

  std::unique_ptr<morv_test::TempDir> m_dir;
};

TEST_F(Cms, AttachedAndDetachedSignedData) {
  const Bytes attached = openssl_der({"cms", "-sign", "-in", file("data.txt"), "-signer",
                                      file("c.pem"), "-inkey", file("k.pem"), "-nodetach",
                                      "-binary"});
  round_trip(PDU_ContentInfo, attached);
  const Bytes sd = content_of(attached);
  round_trip(PDU_SignedData, sd);
  round_trip(PDU_SignedDataPKCS7, sd);

  void *v = nullptr;
  ASSERT_EQ(decode(PDU_SignedData, sd, &v), 0) << message();
  const SignedData *s = static_cast<const SignedData *>(v);
  EXPECT_EQ(s->version, 1);
  EXPECT_EQ(s->bit_mask, SignedData_certificates_present);
  EXPECT_EQ(s->encapContentInfo.bit_mask, EncapsulatedContentInfo_eContent_present);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(s->encapContentInfo.eContent.value),
                        s->encapContentInfo.eContent.length),
            "hello, signed world\n");
  ASSERT_NE(s->certificates, nullptr);
  EXPECT_EQ(s->certificates->value.choice, CertificateChoices_certificate_chosen);
  ASSERT_NE(s->signerInfos, nullptr);
  const SignerInfo &si = s->signerInfos->value;
  EXPECT_EQ(si.sid.choice, SignerIdentifier_issuerAndSerialNumber_chosen);
  EXPECT_TRUE(si.bit_mask & SignerInfo_signedAttrs_present);
  // The signed attributes as PDU 118: the same elements under a SET header.
  SignedAttributes attrs = si.signedAttrs;
  Bytes set;
  ASSERT_EQ(encode(PDU_SignedAttributes, &attrs, &set), 0) << message();
  EXPECT_EQ(set[0], 0x31);
  round_trip(PDU_SignedAttributes, set);
  asn1FreePDU(&m_world, PDU_SignedData, v);

  const Bytes detached = openssl_der({"cms", "-sign", "-in", file("data.txt"), "-signer",
                                      file("c.pem"), "-inkey", file("k.pem"), "-binary",
                                      "-keyid"});
  const Bytes dsd = content_of(detached);
  round_trip(PDU_SignedData, dsd);
  ASSERT_EQ(decode(PDU_SignedData, dsd, &v), 0);
  s = static_cast<const SignedData *>(v);
  EXPECT_EQ(s->encapContentInfo.bit_mask, 0);
  EXPECT_EQ(s->signerInfos->value.sid.choice, SignerIdentifier_subjectKeyIdentifier_chosen);
  EXPECT_EQ(s->signerInfos->value.sid.u.subjectKeyIdentifier.length, 20u);
  asn1FreePDU(&m_world, PDU_SignedData, v);
  // Detached content: ContentInfo1 requires its content.
  EXPECT_NE(decode(PDU_SignedDataPKCS7, dsd, &v), 0);
  EXPECT_EQ(v, nullptr);
}

TEST_F(Cms, Pkcs7SignedDataAndCertificateBags) {
  const Bytes p7 = openssl_der({"smime", "-sign", "-in", file("data.txt"), "-signer",
                                file("c.pem"), "-inkey", file("k.pem"), "-nodetach", "-binary"});
  const Bytes sd = content_of(p7);
  round_trip(PDU_SignedDataPKCS7, sd);
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_SignedDataPKCS7, sd, &v), 0) << message();
  const SignedDataPKCS7 *s = static_cast<const SignedDataPKCS7 *>(v);
  // The Data content is kept as its complete 0x04 item.
  ASSERT_GE(s->encapContentInfo.content.length, 2u);
  EXPECT_EQ(s->encapContentInfo.content.value[0], 0x04);
  asn1FreePDU(&m_world, PDU_SignedDataPKCS7, v);
  // A degenerate bag of certificates (no signers, empty digest set).
  const Bytes bag = openssl_der({"crl2pkcs7", "-nocrl", "-certfile", file("c.pem")});
  round_trip(PDU_ContentInfo, bag);
  round_trip(PDU_SignedData, content_of(bag));
  // Without content, the PKCS #7 form is refused: ContentInfo1 requires it.
  EXPECT_EQ(decode(PDU_SignedDataPKCS7, content_of(bag), &v), 5);
  EXPECT_EQ(message(),
            "D0031S: Inconsistent lengths; check field 'encapContentInfo' (type: ContentInfo1) "
            "of PDU #116 'SignedDataPKCS7'.\n");
}

TEST_F(Cms, SmallTypes) {
  // SHA-256 DigestInfo.
  Bytes di = hex("3031300d060960864801650304020105000420");
  di.insert(di.end(), 32, 0xAB);
  round_trip(PDU_DigestInfo, di);
  round_trip(PDU_Data, hex("0403010203"));
  round_trip(PDU_MessageDigest, hex("0400"));
  round_trip(PDU_SigningTime, hex("170d3235303130323033303430355a"));
  round_trip(PDU_SigningTime, hex("180f32303530303130323033303430355a"));
  // Segmented Data is joined.
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_Data, hex("2480040101040202030000"), &v), 0) << message();
  EXPECT_EQ(static_cast<Data *>(v)->length, 3u);
  asn1FreePDU(&m_world, PDU_Data, v);
  // A sid of [1] matches no alternative.
  const Bytes bad_sid = hex("3012020101810102300506032b0e0304020100040100");
  EXPECT_EQ(decode(PDU_Countersignature, bad_sid, &v), 5);
  EXPECT_EQ(message().rfind("D0047E: Tag not recognized: [1]", 0), 0u) << message();
  // A Certificates bag element with a null pointer cannot be written.
  CertificateSet_node node{};
  node.value.choice = CertificateChoices_certificates_chosen;
  SignedData sd{};
  sd.bit_mask = SignedData_certificates_present;
  sd.certificates = &node;
  unsigned char data_oid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
  sd.encapContentInfo.eContentType = EncodedOid{9, data_oid};
  Bytes out;
  EXPECT_EQ(encode(PDU_SignedData, &sd, &out), 11);
  sd.bit_mask = 0;
  ASSERT_EQ(encode(PDU_SignedData, &sd, &out), 0) << message();
  EXPECT_EQ(hexs(out), "3014020100310030" "0b06092a864886f70d010701" "3100");
}

// Enveloped data from openssl: key transport (RSA), key agreement (EC) and
// key-encryption-key recipients.
TEST_F(Cms, EnvelopedData) {
  morv_test::openssl({"req", "-x509", "-config", file("req.cnf"), "-nodes", "-keyout",
                      file("rk.pem"), "-subj", "/CN=Rsa", "-days", "1", "-newkey", "rsa:1024",
                      "-addext", "subjectKeyIdentifier=hash",
                      "-out", file("rc.pem")});
  struct Case {
    std::vector<std::string> args;
    uint16_t selector;
  };
  const Case cases[] = {
      {{file("rc.pem")}, RecipientInfo_ktri_chosen},
      {{"-keyid", file("rc.pem")}, RecipientInfo_ktri_chosen},
      {{file("c.pem")}, RecipientInfo_kari_chosen},
      {{"-secretkey", "000102030405060708090a0b0c0d0e0f", "-secretkeyid", "0a0b"},
       RecipientInfo_kekri_chosen},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"cms", "-encrypt", "-in", file("data.txt"), "-aes128"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Bytes ci = openssl_der(args);
    round_trip(PDU_ContentInfo, ci);
    void *v = nullptr;
    ASSERT_EQ(decode(PDU_ContentInfo, ci, &v), 0) << message();
    const ContentInfo *info = static_cast<const ContentInfo *>(v);
    const Bytes env(info->content.value, info->content.value + info->content.length);
    EXPECT_EQ(info->contentType.length, id_envelopedData.length);
    asn1FreePDU(&m_world, PDU_ContentInfo, v);
    round_trip(PDU_EnvelopedData, env);
    ASSERT_EQ(decode(PDU_EnvelopedData, env, &v), 0) << message();
    const EnvelopedData *e = static_cast<const EnvelopedData *>(v);
    ASSERT_NE(e->recipientInfos, nullptr);
    EXPECT_EQ(e->recipientInfos->value.choice, c.selector);
    EXPECT_TRUE(e->encryptedContentInfo.bit_mask & EncryptedContentInfo_encryptedContent_present);
    asn1FreePDU(&m_world, PDU_EnvelopedData, v);
  }
  // A recipient of another kind ([3]) is not an alternative.
  void *v = nullptr;
  EXPECT_EQ(decode(PDU_EnvelopedData,
                   hex("3018020100" "3104a3020500" "300d06092a864886f70d0107013000"), &v),
            5);
  EXPECT_EQ(message().rfind("D0047E: Tag not recognized: [3]", 0), 0u) << message();
  // An empty recipient set encodes as 0x31 0x00.
  EnvelopedData empty{};
  unsigned char data_oid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
  unsigned char aes_oid[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x02};
  empty.encryptedContentInfo.contentType = EncodedOid{9, data_oid};
  empty.encryptedContentInfo.contentEncryptionAlgorithm.algorithm = EncodedOid{9, aes_oid};
  Bytes out;
  ASSERT_EQ(encode(PDU_EnvelopedData, &empty, &out), 0) << message();
  EXPECT_EQ(hexs(out), "301f020100" "3100" "301806092a864886f70d010701" "300b0609608648016503040102");
}

// Encrypted data from openssl; authenticated data and cipher parameters by hand.
TEST_F(Cms, EncryptedAndAuthenticatedData) {
  const Bytes ci = openssl_der({"cms", "-EncryptedData_encrypt", "-in", file("data.txt"),
                                "-aes128", "-secretkey", "000102030405060708090a0b0c0d0e0f"});
  round_trip(PDU_ContentInfo, ci);
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_ContentInfo, ci, &v), 0) << message();
  const ContentInfo *info = static_cast<const ContentInfo *>(v);
  const Bytes enc(info->content.value, info->content.value + info->content.length);
  asn1FreePDU(&m_world, PDU_ContentInfo, v);
  round_trip(PDU_EncryptedData, enc);
  ASSERT_EQ(decode(PDU_EncryptedData, enc, &v), 0);
  EXPECT_EQ(static_cast<EncryptedData *>(v)->bit_mask, 0);
  asn1FreePDU(&m_world, PDU_EncryptedData, v);
  // version 0, a KEK recipient, HMAC-SHA1, SHA-1 digest, content "hi", one
  // authenticated attribute, a 20-octet MAC.
  const Bytes ad = hex(
      "3081910201003132a230020104300404020a0b300b06096086480165030401050418"
      "000000000000000000000000000000000000000000000000300a06082b06010505080102"
      "a10706052b0e03021a301106092a864886f70d010701a00404026869a21a301806092a"
      "864886f70d010903310b06092a864886f70d0107010414000000000000000000000000"
      "0000000000000000");
  round_trip(PDU_AuthenticatedData, ad);
  ASSERT_EQ(decode(PDU_AuthenticatedData, ad, &v), 0);
  EXPECT_EQ(static_cast<AuthenticatedData *>(v)->bit_mask,
            AuthenticatedData_digestAlgorithm_present |
                AuthenticatedData_authenticatedAttributes_present);
  asn1FreePDU(&m_world, PDU_AuthenticatedData, v);
  round_trip(PDU_RC2wrapParameter, hex("020178"));
  round_trip(PDU_CBCParameter, hex("04080001020304050607"));
  round_trip(PDU_RC2CBCParameter, hex("300d02013a04080000000000000000"));
}

}  // namespace
