// PKCS #12 containers from `openssl pkcs12 -export` (PDUs 157 to 164) and the
// certificate trust list (PDU 181) by hand: decoded, re-encoded and copied
// byte for byte; open types keep their complete encodings.
#include <gtest/gtest.h>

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


class Containers : public morv_test::CodecFixture {
 protected:
  // The octets of a Data (OCTET STRING) item.
  Bytes data_octets(const Bytes &item) {
    void *v = nullptr;
    EXPECT_EQ(decode(PDU_Data, item, &v), 0) << message();
    if (v == nullptr) return {};
    const Data *d = static_cast<const Data *>(v);
    Bytes out(d->value, d->value + d->length);
    asn1FreePDU(&m_world, PDU_Data, v);
    return out;
  }
};

TEST_F(Containers, OpensslPkcs12) {
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("req.cnf"),
                        "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=x\n");
  morv_test::openssl({"req", "-x509", "-config", dir.file("req.cnf"), "-nodes", "-keyout",
                      dir.file("k.pem"), "-subj", "/CN=P12", "-days", "1", "-newkey", "ec",
                      "-pkeyopt", "ec_paramgen_curve:P-256", "-out", dir.file("c.pem")});
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain);
    std::vector<std::string> args = {"pkcs12", "-export", "-in", dir.file("c.pem"), "-inkey",
                                     dir.file("k.pem"), "-passout", "pass:secret", "-name",
                                     "friendly", "-out", dir.file("p.p12")};
    if (plain) args.insert(args.end(), {"-keypbe", "NONE", "-certpbe", "NONE"});
    morv_test::openssl(args);
    const Bytes pfx = morv_test::read_file(dir.file("p.p12"));
    round_trip(PDU_PFX, pfx);
    void *v = nullptr;
    ASSERT_EQ(decode(PDU_PFX, pfx, &v), 0) << message();
    const PFX *p = static_cast<const PFX *>(v);
    EXPECT_EQ(p->version, 3);
    EXPECT_EQ(p->bit_mask, PFX_macData_present);
    const Bytes safe = data_octets(
        Bytes(p->authSafe.content.value, p->authSafe.content.value + p->authSafe.content.length));
    asn1FreePDU(&m_world, PDU_PFX, v);
    round_trip(PDU_AuthenticatedSafe, safe);
    if (!plain) continue;
    // In the clear: every ContentInfo1 holds a SafeContents as Data.
    ASSERT_EQ(decode(PDU_AuthenticatedSafe, safe, &v), 0);
    int bags = 0;
    for (const AuthenticatedSafe_node *n = *static_cast<AuthenticatedSafe *>(v); n; n = n->next) {
      const Bytes contents = data_octets(
          Bytes(n->value.content.value, n->value.content.value + n->value.content.length));
      round_trip(PDU_SafeContents, contents);
      void *sc = nullptr;
      ASSERT_EQ(decode(PDU_SafeContents, contents, &sc), 0);
      for (const SafeContents_node *b = *static_cast<SafeContents *>(sc); b; b = b->next) {
        bags++;
        EXPECT_EQ(b->value.bagValue.pdu, 0);
        EXPECT_EQ(b->value.bagValue.decoded, nullptr);
        EXPECT_TRUE(b->value.bit_mask & SafeBag_bagAttributes_present);
        const Bytes value(b->value.bagValue.encoding,
                          b->value.bagValue.encoding + b->value.bagValue.length);
        const std::string id = hexs(Bytes(b->value.bagId.value,
                                          b->value.bagId.value + b->value.bagId.length));
        if (id == hexs(Bytes(certBag.value, certBag.value + certBag.length))) {
          round_trip(PDU_CertBag, value);
        } else if (id == hexs(Bytes(keyBag.value, keyBag.value + keyBag.length))) {
          round_trip(PDU_KeyBag, value);
        } else {
          ADD_FAILURE() << "unexpected bag " << id;
        }
      }
      asn1FreePDU(&m_world, PDU_SafeContents, sc);
    }
    EXPECT_EQ(bags, 2);
    asn1FreePDU(&m_world, PDU_AuthenticatedSafe, v);
  }
}

TEST_F(Containers, OpenTypesAndDefaults) {
  // A CertBag holding an OCTET STRING: kept whole as the open type.
  round_trip(PDU_CertBag, hex("3012060a2a864886f70d01091601a004040201ff"));
  // An open type without encoding cannot be written.
  SecretBag sb{};
  unsigned char oid[] = {0x2A, 0x03};
  sb.secretTypeId = EncodedOid{2, oid};
  Bytes out;
  EXPECT_EQ(encode(PDU_SecretBag, &sb, &out), 5);
  EXPECT_EQ(message().rfind("E0090E: Length of encoded data of OpenType is 0", 0), 0u);
  // Two attribute values in non-DER order are written sorted.
  void *v = nullptr;
  const Bytes unsorted = hex("301c301a06022a03a003040100310f300d06022a04310704020102040101");
  ASSERT_EQ(decode(PDU_SafeContents, unsorted, &v), 0) << message();
  ASSERT_EQ(encode(PDU_SafeContents, v, &out), 0);
  EXPECT_EQ(hexs(out), "301c301a06022a03a003040100310f300d06022a04310704010104020102");
  asn1FreePDU(&m_world, PDU_SafeContents, v);
  // MacData iterations 1 is the DEFAULT.
  PFX pfx{};
  pfx.version = 3;
  unsigned char data_oid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
  unsigned char content[] = {0x04, 0x00};
  pfx.authSafe.contentType = EncodedOid{9, data_oid};
  pfx.authSafe.content = Asn1Any{2, content};
  pfx.bit_mask = PFX_macData_present;
  pfx.macData.bit_mask = MacData_iterations_present;
  pfx.macData.iterations = 1;
  unsigned char sha1[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
  pfx.macData.mac.digestAlgorithm.algorithm = EncodedOid{5, sha1};
  ASSERT_EQ(encode(PDU_PFX, &pfx, &out), 0) << message();
  // No INTEGER inside the MacData: it ends with the salt.
  EXPECT_EQ(hexs(out).substr(hexs(out).size() - 4), "0400");
  round_trip(PDU_PFX, out);
  ASSERT_EQ(decode(PDU_PFX, out, &v), 0);
  EXPECT_EQ(static_cast<PFX *>(v)->macData.bit_mask, 0);
  EXPECT_EQ(static_cast<PFX *>(v)->macData.iterations, 1);
  asn1FreePDU(&m_world, PDU_PFX, v);
}

TEST_F(Containers, CertificateTrustList) {
  const Bytes minimal = hex(
      "3078300a06082b0601050507030a020107170d3235303130323033303430355a180f32303330303130323033"
      "303430355a300906052b0e03021a0500303c301604140000000000000000000000000000000000000000302204"
      "140101010101010101010101010101010101010101300a30080603550403130178");
  round_trip(PDU_CertificateTrustList, minimal);
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_CertificateTrustList, minimal, &v), 0);
  const CertificateTrustList *c = static_cast<const CertificateTrustList *>(v);
  EXPECT_EQ(c->bit_mask, 0);
  EXPECT_EQ(c->version, 0);
  EXPECT_EQ(c->sequenceNumber, 7);
  ASSERT_NE(c->trustedSubjects, nullptr);
  EXPECT_EQ(c->trustedSubjects->value.bit_mask, 0);
  EXPECT_EQ(c->trustedSubjects->next->value.bit_mask,
            TrustedCertificate_trustedCertificateAttributes_present);
  asn1FreePDU(&m_world, PDU_CertificateTrustList, v);
  round_trip(PDU_CertificateTrustList,
             hex("30818c020101300a06082b0601050507030a04026964020107170d3235303130323033303430355a"
                 "180f32303330303130323033303430355a300906052b0e03021a0500303c3016041400000000000000"
                 "00000000000000000000000000302204140101010101010101010101010101010101010101300a3008"
                 "0603550403130178300b30090603551d1304023000"));
}

// Credential-roaming and personal-identification types (PDUs 188 to 199).
TEST_F(Containers, CredentialsAndPersonalIdentification) {
  // A response message two context headers deep; its notice is a text that
  // is absent when its pointer is null.
  const Bytes krs1 = hex(
      "3021300f020101060a2a831a8c9a4405040101a00ea20c300a02010004016e0c026f6b");
  round_trip(PDU_KRSBody, krs1);
  round_trip(PDU_KRSBody,
             hex("3038300f020101060a2a831a8c9a4405040101a010a20e300c02010104016ea00404027363a2"
                 "133011a00304016b300706052b0e03021a040173"));
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_KRSBody, krs1, &v), 0) << message();
  const KRSBody *b = static_cast<const KRSBody *>(v);
  EXPECT_EQ(b->bit_mask, KRSBody_krsMessage_present);
  EXPECT_EQ(b->krsMessage.choice, KRSMessage_krsResponse_chosen);
  EXPECT_STREQ(b->krsMessage.u.krsResponse.serverNotice, "ok");
  asn1FreePDU(&m_world, PDU_KRSBody, v);
  // Credential: version absent (DEFAULT 0), time to live, client information.
  const Bytes cred = hex(
      "3049300f0201050c046e616d65a00403020780300f060a2a831a8c9a4405040201040176180f3230323530"
      "3130323033303430355aa103020164a20f300d30068204612e6b72a003130166");
  round_trip(PDU_Credential, cred);
  ASSERT_EQ(decode(PDU_Credential, cred, &v), 0);
  const Credential *c = static_cast<const Credential *>(v);
  EXPECT_EQ(c->bit_mask, Credential_timeToLive_present | Credential_clientInfo_present);
  EXPECT_EQ(c->version, 0);
  EXPECT_EQ(c->timeToLive, 100);
  EXPECT_STREQ(c->clientInfo.filename, "f");
  asn1FreePDU(&m_world, PDU_Credential, v);
  round_trip(PDU_CredentialMORV, hex("300b040161040162a203040163"));
  round_trip(PDU_CredentialFile, hex("040100"));
  // PersonInfo: realName absent (null), gender present, birthDate present.
  const Bytes pi = hex(
      "302902010104016e130272313000130263701302636913026469a1030a0101a30a12083139383030313031");
  round_trip(PDU_PersonInfo, pi);
  ASSERT_EQ(decode(PDU_PersonInfo, pi, &v), 0);
  const PersonInfo *p = static_cast<const PersonInfo *>(v);
  EXPECT_EQ(p->bit_mask, PersonInfo_gender_present);
  EXPECT_EQ(p->realName, nullptr);
  EXPECT_STREQ(p->birthDate, "19800101");
  asn1FreePDU(&m_world, PDU_PersonInfo, v);
  round_trip(PDU_UCPIDResponse,
             hex("3023040168300c0302078030060c0466696e65301006092a864886f70d010701a003040178"));
  round_trip(PDU_PersonInfoReq, hex("300b0c05616772656503020780"));
  // A mandatory text held by a null pointer cannot be written.
  PersonInfoReq req{};
  Bytes out;
  EXPECT_EQ(encode(PDU_PersonInfoReq, &req, &out), 11);
}

}  // namespace
