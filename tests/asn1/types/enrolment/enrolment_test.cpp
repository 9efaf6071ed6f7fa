// Enrolment types: PKCS #10 requests made by `openssl req -new` and CRMF
// messages by hand, decoded, re-encoded and copied byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/types/enrolment.h"
#include "asn1/values.h"
#include "hex.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string hexs(const Bytes &b) { return morv_test::to_hex(b); }
Bytes hex(const std::string &h) { return morv_test::from_hex(h); }

class Enrolment : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(asn1init(&m_world, pkix1), 0);
    ASSERT_EQ(asn1SetEncodingRules(&m_world, ASN1_RULES_DER), 0);
    ASSERT_EQ(asn1SetFlags(&m_world, 0xA00), 0);
  }
  void TearDown() override { asn1term(&m_world); }

  int decode(int pdu, const Bytes &in, void **value) {
    EncodedBuffer b{static_cast<int64_t>(in.size()), const_cast<unsigned char *>(in.data())};
    *value = nullptr;
    return asn1Decode(&m_world, &pdu, &b, value);
  }
  int encode(int pdu, void *value, Bytes *out) {
    EncodedBuffer b{0, nullptr};
    const int rc = asn1Encode(&m_world, pdu, value, &b);
    out->clear();
    if (rc == 0) {
      out->assign(b.value, b.value + b.length);
      asn1FreeBuf(&m_world, b.value);
    }
    return rc;
  }
  std::string message() { return asn1GetErrMsg(&m_world); }

  void round_trip(int pdu, const Bytes &der) {
    void *v = nullptr;
    ASSERT_EQ(decode(pdu, der, &v), 0) << message();
    Bytes out;
    ASSERT_EQ(encode(pdu, v, &out), 0) << message();
    EXPECT_EQ(hexs(out), hexs(der));
    void *copy = nullptr;
    ASSERT_EQ(asn1CpyValue(&m_world, pdu, v, &copy), 0);
    EXPECT_EQ(asn1FreePDU(&m_world, pdu, v), 0);
    ASSERT_EQ(encode(pdu, copy, &out), 0) << message();
    EXPECT_EQ(hexs(out), hexs(der));
    EXPECT_EQ(asn1FreePDU(&m_world, pdu, copy), 0);
  }

  Asn1World m_world{};
};

TEST_F(Enrolment, OpensslCertificationRequests) {
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("req.cnf"),
                        "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=x\n");
  for (bool with_attributes : {false, true}) {
    std::vector<std::string> args = {"req", "-new", "-config", dir.file("req.cnf"), "-nodes",
                                     "-keyout", dir.file("k.pem"), "-newkey", "ec", "-pkeyopt",
                                     "ec_paramgen_curve:P-256", "-subj", "/C=KR/CN=Request",
                                     "-outform", "DER", "-out", dir.file("r.der")};
    if (with_attributes) {
      args.insert(args.end(), {"-addext", "subjectAltName=DNS:example.kr", "-addext",
                               "keyUsage=digitalSignature"});
    }
    morv_test::openssl(args);
    const Bytes req = morv_test::read_file(dir.file("r.der"));
    round_trip(PDU_CertificationRequest, req);
    void *v = nullptr;
    ASSERT_EQ(decode(PDU_CertificationRequest, req, &v), 0) << message();
    const CertificationRequest *r = static_cast<const CertificationRequest *>(v);
    EXPECT_EQ(r->certificationRequestInfo.version, 0);
    EXPECT_EQ(r->certificationRequestInfo.attributes == nullptr, !with_attributes);
    CertificationRequestInfo info = r->certificationRequestInfo;
    Bytes out;
    ASSERT_EQ(encode(PDU_CertificationRequestInfo, &info, &out), 0);
    round_trip(PDU_CertificationRequestInfo, out);
    asn1FreePDU(&m_world, PDU_CertificationRequest, v);
  }
}

TEST_F(Enrolment, CertificateRequestMessages) {
  round_trip(PDU_CertReqMessages, hex("3000"));
  const char *const messages[] = {
      // raVerified; regInfo without pop; a signature POP; keyEncipherment.
      "3023301f020101301a810105a411a00f170d3235303130323033303430355aa50230008000",
      "302d301f020101301a810105a411a00f170d3235303130323033303430355aa5023000300a300806032a0304"
      "0c0178",
      "3030301f020101301a810105a411a00f170d3235303130323033303430355aa5023000a10d300706052b0e03"
      "021a03020780",
      "3026301f020101301a810105a411a00f170d3235303130323033303430355aa5023000a203800100",
  };
  for (const char *m : messages) {
    SCOPED_TRACE(m);
    round_trip(PDU_CertReqMsg, hex(m));
  }
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_CertReqMsg, hex(messages[1]), &v), 0);
  EXPECT_EQ(static_cast<CertReqMsg *>(v)->bit_mask, CertReqMsg_regInfo_present);
  EXPECT_EQ(static_cast<CertReqMsg *>(v)->certReq.certTemplate.bit_mask,
            CertTemplate_serialNumber_present | CertTemplate_validity_present |
                CertTemplate_subject_present);
  asn1FreePDU(&m_world, PDU_CertReqMsg, v);
  // raVerified with contents is refused.
  EXPECT_EQ(decode(PDU_CertReqMsg,
                   hex("3024301f020101301a810105a411a00f170d3235303130323033303430355aa5023000"
                       "800100"),
                   &v),
            5);
  round_trip(PDU_PKIArchiveOptions, hex("a00a30088202078003020780"));
  round_trip(PDU_PKIArchiveOptions, hex("81020102"));
  round_trip(PDU_PKIArchiveOptions, hex("8201ff"));
  EXPECT_EQ(decode(PDU_PKIArchiveOptions, hex("a003020105"), &v), 5);
  round_trip(PDU_OldCertId, hex("30098204612e6b72020105"));
  round_trip(PDU_PBMParameter, hex("3018040173300706052b0e03021a020164300706052b0e03021a"));
  round_trip(PDU_POPOSigningKeyInput,
             hex("3019a0068204612e6b72300f300906072a8648ce3d020103020780"));
  round_trip(PDU_RegToken, hex("0c0174"));
  RegToken token = nullptr;
  Bytes out;
  EXPECT_EQ(encode(PDU_RegToken, &token, &out), 11);
}

// Time-stamp types: an openssl query and hand-made token contents.
TEST_F(Enrolment, TimeStamps) {
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("data.txt"), "to be stamped\n");
  morv_test::openssl({"ts", "-query", "-data", dir.file("data.txt"), "-sha256", "-cert",
                      "-no_nonce", "-out", dir.file("q.tsq")});
  const Bytes query = morv_test::read_file(dir.file("q.tsq"));
  round_trip(PDU_TimeStampReq3161, query);
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_TimeStampReq3161, query, &v), 0);
  const TimeStampReq3161 *q = static_cast<const TimeStampReq3161 *>(v);
  EXPECT_EQ(q->bit_mask, TimeStampReq3161_certReq_present);
  EXPECT_EQ(q->certReq, 1);
  EXPECT_EQ(q->messageImprint.hashedMessage.length, 32u);
  asn1FreePDU(&m_world, PDU_TimeStampReq3161, v);
  round_trip(PDU_TSTInfo3161,
             hex("306202010106032a0304302f300b06096086480165030402010420000000000000000000000000"
                 "0000000000000000000000000000000000000000020105180f32303235303130323033303430355a"
                 "300602010180010a0101ffa00882067473612e6b72"));
  round_trip(PDU_TSTInfo,
             hex("3055020101300506032a03043015180f32303235303130323033303430355a8202010081010"
                 "7a22f300b060960864801650304020104200000000000000000000000000000000000000000000"
                 "000000000000000000000"));
  round_trip(PDU_TimeStampResp, hex("300b300902010030040c026f6b"));
  round_trip(PDU_TimeStampResp3161, hex("300b300902010030040c026f6b"));
  round_trip(PDU_TimeStampReq, hex("300d020101a00506032a0304810105"));
}

}  // namespace
