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
#include "../codec_fixture.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;


class Enrolment : public morv_test::CodecFixture {};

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

// OCSP: a request made by openssl, responses made by python-cryptography.
TEST_F(Enrolment, Ocsp) {
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("req.cnf"),
                        "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=x\n");
  morv_test::openssl({"req", "-x509", "-config", dir.file("req.cnf"), "-nodes", "-keyout",
                      dir.file("k.pem"), "-subj", "/CN=OCSP CA", "-days", "1", "-newkey", "ec",
                      "-pkeyopt", "ec_paramgen_curve:P-256", "-out", dir.file("c.pem")});
  morv_test::openssl({"ocsp", "-issuer", dir.file("c.pem"), "-cert", dir.file("c.pem"),
                      "-no_nonce", "-reqout", dir.file("r.der")});
  const Bytes req = morv_test::read_file(dir.file("r.der"));
  round_trip(PDU_OCSPRequest, req);
  const std::string code = R"(
import sys, datetime
from cryptography import x509
from cryptography.x509 import ocsp
from cryptography.hazmat.primitives import hashes, serialization
pem = open(sys.argv[1], 'rb').read()
key = serialization.load_pem_private_key(open(sys.argv[2], 'rb').read(), None)
cert = x509.load_pem_x509_certificate(pem)
now = datetime.datetime(2025, 1, 2, 3, 4, 5)
for status in (ocsp.OCSPCertStatus.GOOD, ocsp.OCSPCertStatus.REVOKED):
    b = ocsp.OCSPResponseBuilder().add_response(
        cert=cert, issuer=cert, algorithm=hashes.SHA1(), cert_status=status, this_update=now,
        next_update=now + datetime.timedelta(days=1),
        revocation_time=now if status == ocsp.OCSPCertStatus.REVOKED else None,
        revocation_reason=x509.ReasonFlags.key_compromise
        if status == ocsp.OCSPCertStatus.REVOKED else None)
    b = b.responder_id(ocsp.OCSPResponderEncoding.NAME, cert).certificates([cert])
    print(b.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER).hex())
)";
  const std::string out = morv_test::python3(code, {dir.file("c.pem"), dir.file("k.pem")});
  size_t at = 0;
  int responses = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    responses++;
    const Bytes resp = hex(line);
    round_trip(PDU_OCSPResponse, resp);
    void *v = nullptr;
    ASSERT_EQ(decode(PDU_OCSPResponse, resp, &v), 0) << message();
    const OCSPResponse *r = static_cast<const OCSPResponse *>(v);
    EXPECT_EQ(r->responseStatus, 0u);
    ASSERT_EQ(r->bit_mask, OCSPResponse_responseBytes_present);
    const Bytes basic(r->responseBytes.response.value,
                      r->responseBytes.response.value + r->responseBytes.response.length);
    asn1FreePDU(&m_world, PDU_OCSPResponse, v);
    round_trip(PDU_BasicOCSPResponse, basic);
    ASSERT_EQ(decode(PDU_BasicOCSPResponse, basic, &v), 0);
    const BasicOCSPResponse *b = static_cast<const BasicOCSPResponse *>(v);
    EXPECT_EQ(b->tbsResponseData.responderID.choice, ResponderID_byName_chosen);
    ASSERT_NE(b->tbsResponseData.responses, nullptr);
    EXPECT_EQ(b->tbsResponseData.responses->value.certStatus.choice,
              responses == 1 ? CertStatus_good_chosen : CertStatus_revoked_chosen);
    asn1FreePDU(&m_world, PDU_BasicOCSPResponse, v);
  }
  EXPECT_EQ(responses, 2);
  round_trip(PDU_ArchiveCutoff, hex("180f32303235303130323033303430355a"));
  round_trip(PDU_AcceptableResponses, hex("300a06082b06010505073001"));
}

}  // namespace
