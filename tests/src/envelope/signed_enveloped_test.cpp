// Signed-and-enveloped messages (no OpenSSL counterpart): the three
// variants round-trip, keep their layouts, re-encode byte for byte, and
// damaged or hostile messages fail with their codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bvapi/asn.h"
#include "bvapi/cms.h"
#include "bvapi/csp.h"
#include "bvapi/csp_env.h"
#include "bvapi/envelope.h"
#include "envelope/internal.h"
#include "fixtures.h"
#include "hex.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::to_hex;
namespace fx = morv_test::fixtures;
namespace ev = pki::envelope;

struct Buf {
  _UString b{};
  Buf() = default;
  explicit Buf(const Bytes& bytes) { BVAPI_BIN_Set(&b, bytes.data(), static_cast<int32_t>(bytes.size())); }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  ~Buf() { BVAPI_BIN_Reset(&b); }
  _UString* operator&() { return &b; }
  Bytes bytes() const { return b.length > 0 ? Bytes(b.value, b.value + b.length) : Bytes{}; }
};

std::string key_file(const std::string& id) {
  const auto& c = fx::certificate(id);
  return c.der.substr(0, c.der.rfind('/') + 1) + (c.kind == "km" ? "kmRsaKey.der" : "signRsaKey.der");
}

class SignedEnvelopedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
    ASSERT_EQ(ASN_CMS_Init(&m_ctx), 0u);
    m_recipients = {morv_test::read_file(fx::certificate("u01/km").der),
                    morv_test::read_file(fx::certificate("u10/km").der)};
    for (auto& r : m_recipients) m_list.push_back(_UString{static_cast<int32_t>(r.size()), r.data()});
  }
  void TearDown() override {
    ASN_CMS_SignedAndEnvData_Process_Release(m_ctx);
    ASN_CMS_Release(&m_ctx);
  }

  Bytes make(const Bytes& content, int variant) {
    Buf in(content);
    Buf key(morv_test::read_file(key_file("u01")));
    Buf cert(morv_test::read_file(fx::certificate("u01").der));
    Buf out;
    EXPECT_EQ(ASN_CMS_SignedAndEnvData_Generate(m_ctx, &in, &key, &cert, m_list.data(),
                                                static_cast<int>(m_list.size()), &out, variant),
              0u)
        << m_ctx->errorText;
    return out.bytes();
  }
  // Opens with a recipient; the content delivered (out) in *content.
  uint32_t open(const Bytes& message, const std::string& recipient, int* verified, Bytes* content) {
    Buf msg(message);
    Buf key(morv_test::read_file(key_file(recipient)));
    Buf cert(morv_test::read_file(fx::certificate(recipient).der));
    Buf out;
    uint32_t rc = ASN_CMS_SignedAndEnvData_Process_Init(m_ctx, &msg, &key, &cert, &out, verified);
    if (content != nullptr) *content = out.bytes();
    return rc;
  }

  CmsContext* m_ctx = nullptr;
  std::vector<Bytes> m_recipients;
  std::vector<_UString> m_list;
};

// The SignedAndEnvelopedData encoding inside a message of any variant.
Bytes inner_of(const Bytes& message) {
  pki::asn::DecodedValue info(PDU_ContentInfo);
  if (info.decode(message.data(), static_cast<int64_t>(message.size())) != 0) return message;
  const ContentInfo* ci = info.as<ContentInfo>();
  return Bytes(ci->content.value, ci->content.value + ci->content.length);
}

TEST_F(SignedEnvelopedTest, EveryVariantRoundTrips) {
  Bytes content = morv_test::bytes_of("signed and enveloped, variant by variant");
  for (int variant : {0, 1, 2}) {
    SCOPED_TRACE(variant);
    Bytes message = make(content, variant);
    ASSERT_FALSE(message.empty());
    for (const char* recipient : {"u01/km", "u10/km"}) {
      int verified = -1;
      Bytes back;
      EXPECT_EQ(open(message, recipient, &verified, &back), 0u) << m_ctx->errorText;
      EXPECT_EQ(verified, 1);
      EXPECT_EQ(back, content);
      ASSERT_NE(m_ctx->result, nullptr);
      EXPECT_EQ(Bytes(m_ctx->result->content.value, m_ctx->result->content.value + m_ctx->result->content.length),
                content);
      EXPECT_EQ(m_ctx->contentKind, CMS_KIND_SIGNED_AND_ENVELOPED_DATA);
    }
    // Someone who is not a recipient.
    int verified = -1;
    EXPECT_EQ(open(message, "u03", &verified, nullptr), CMS_ERR_NAME);
    EXPECT_EQ(verified, 0);

    // What we write re-encodes to the same octets.
    Bytes inner = inner_of(message);
    pki::asn::DecodedValue value(PDU_SignedAndEnvelopedData);
    ASSERT_EQ(value.decode(inner.data(), static_cast<int64_t>(inner.size())), 0);
    Buf again;
    ASSERT_EQ(ev::encode(PDU_SignedAndEnvelopedData, value.get(), &again), 0);
    EXPECT_EQ(again.bytes(), inner);

    const SignedAndEnvelopedData* sed = value.as<SignedAndEnvelopedData>();
    const AlgorithmIdentifier& alg = sed->encryptedContentInfo.contentEncryptionAlgorithm;
    const Asn1Octets32& sig = sed->signerInfos->value.signature;
    if (variant == 1) {
      // A bare SequenceAndEnvelopedData: no ContentInfo, NULL parameters.
      pki::asn::DecodedValue info(PDU_ContentInfo);
      EXPECT_NE(info.decode(message.data(), static_cast<int64_t>(message.size())), 0);
      EXPECT_EQ(message[0], 0x30);
      EXPECT_EQ(to_hex(alg.parameters.value, alg.parameters.length), "0500");
      EXPECT_EQ(ASN_oidcmp(&sed->encryptedContentInfo.contentType, &id_signedAndEnvelopedData), 0);
      EXPECT_EQ(sed->signerInfos->value.bit_mask & SignerInfo_signedAttrs_present, 0);
    } else {
      EXPECT_EQ(alg.parameters.length, 18u);
      EXPECT_EQ(alg.parameters.value[0], 0x04);
      EXPECT_EQ(ASN_oidcmp(&sed->encryptedContentInfo.contentType, &id_data), 0);
      EXPECT_NE(sed->signerInfos->value.bit_mask & SignerInfo_signedAttrs_present, 0);
    }
    // 2048-bit signer: 256 octets in the clear, 272 encrypted.
    EXPECT_EQ(sig.length, variant == 2 ? 256u : 272u);
    EXPECT_NE(sed->bit_mask & SignedAndEnvelopedData_certificates_present, 0);
  }
}

TEST_F(SignedEnvelopedTest, DamagedMessages) {
  Bytes content(300, 0x41);
  Bytes message = make(content, 0);
  Bytes inner = inner_of(message);
  // Flip one octet of the ciphertext (the last octets of the content).
  pki::asn::DecodedValue value(PDU_SignedAndEnvelopedData);
  ASSERT_EQ(value.decode(inner.data(), static_cast<int64_t>(inner.size())), 0);
  const Asn1Octets32& ct = value.as<SignedAndEnvelopedData>()->encryptedContentInfo.encryptedContent;
  size_t at = static_cast<size_t>(std::search(message.begin(), message.end(), ct.value, ct.value + ct.length) -
                                  message.begin());
  ASSERT_LT(at, message.size());
  int opened = 0;
  int refused = 0;
  for (size_t i = 0; i < ct.length; i += 37) {
    Bytes bad = message;
    bad[at + i] ^= 0x20;
    int verified = -1;
    Bytes back;
    uint32_t rc = open(bad, "u01/km", &verified, &back);
    EXPECT_NE(rc, 0u);
    EXPECT_EQ(verified, 0);
    if (rc == CMS_ERR_CONTENT_DECRYPT) {
      ++refused;
      EXPECT_TRUE(back.empty());
    } else {
      ++opened;  // decrypted to other content: delivered, not verified
      EXPECT_FALSE(back.empty());
      EXPECT_NE(back, content);
    }
  }
  EXPECT_GT(opened + refused, 5);

  // Every truncation fails cleanly.
  for (size_t n = 1; n < message.size(); n += 11) {
    int verified = -1;
    EXPECT_NE(open(Bytes(message.begin(), message.begin() + static_cast<long>(n)), "u01/km", &verified, nullptr), 0u);
    EXPECT_EQ(verified, 0);
  }
}

TEST_F(SignedEnvelopedTest, MakingRefusals) {
  Buf in(morv_test::bytes_of("x"));
  Buf key(morv_test::read_file(key_file("u01")));
  Buf cert(morv_test::read_file(fx::certificate("u01").der));
  Buf empty;
  Buf out;
  std::vector<_UString> six(6, m_list[0]);
  std::vector<_UString> holed = {m_list[0], _UString{}};
  struct Case {
    const char* what;
    _UString* content;
    _UString* key;
    _UString* cert;
    const _UString* list;
    int count;
    uint32_t rc;
  } cases[] = {
      {"no content", &empty, &key, &cert, m_list.data(), 1, 20001},
      {"no key", &in, &empty, &cert, m_list.data(), 1, 20001},
      {"no signer", &in, &key, &empty, m_list.data(), 1, 20001},
      {"no recipient", &in, &key, &cert, m_list.data(), 0, 20001},
      {"six recipients", &in, &key, &cert, six.data(), 6, 20001},
      {"an empty recipient", &in, &key, &cert, holed.data(), 2, 20001},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(ASN_CMS_SignedAndEnvData_Generate_new(m_ctx, k.content, k.key, k.cert, k.list, k.count, &out), k.rc);
    EXPECT_EQ(out.b.length, 0);
  }
  EXPECT_EQ(ASN_CMS_SignedAndEnvData_Generate_ax(nullptr, &in, &key, &cert, m_list.data(), 1, &out), 20005u);
  int verified = 7;
  EXPECT_EQ(ASN_CMS_SignedAndEnvData_Process_Init(nullptr, &in, &key, &cert, &out, &verified), 20005u);
  EXPECT_EQ(verified, 0);
}

TEST_F(SignedEnvelopedTest, WithoutCertificatesTheContentComesButNoVerdict) {
  m_ctx->option = 0;  // variants 0 and 2 then carry no certificate
  Bytes content = morv_test::bytes_of("no certificates");
  Bytes message = make(content, 2);
  int verified = -1;
  Bytes back;
  EXPECT_EQ(open(message, "u01/km", &verified, &back), CMS_ERR_NO_CERTIFICATES);
  EXPECT_EQ(verified, 0);
  EXPECT_EQ(back, content);
  EXPECT_NE(std::string(m_ctx->errorText).find("certificates not present"), std::string::npos);
}

TEST_F(SignedEnvelopedTest, EnvelopedEntriesOnTheContext) {
  Bytes content = morv_test::bytes_of("abc");
  Buf in(content);
  Buf out;
  ASSERT_EQ(ASN_CMS_EnvelopedData_Generate(m_ctx, &in, m_list.data(), 2, &out), 0u);
  Buf key(morv_test::read_file(key_file("u10/km")));
  Buf back;
  ASSERT_EQ(ASN_CMS_EnvelopedData_Process(m_ctx, &out, &key, &m_list[1], &back), 0u);
  EXPECT_EQ(back.bytes(), content);
  EXPECT_EQ(m_ctx->contentKind, CMS_KIND_ENVELOPED_DATA);
  EXPECT_EQ(ASN_CMS_EnvelopedData_Generate(nullptr, &in, m_list.data(), 2, &out), 20005u);
  EXPECT_EQ(ASN_CMS_EnvelopedData_Process(nullptr, &out, &key, &m_list[1], &back), 20005u);
}

// Hand-made messages of make_signed_enveloped.py (signer u01, recipient
// u01's key-management certificate), one per case, in one run.
std::vector<Bytes> hand_made(const std::vector<std::string>& which, const Bytes& content) {
  std::string script = std::string(MORV_SOURCE_DIR) + "/tests/src/envelope/make_signed_enveloped.py";
  std::string cases;
  for (const auto& w : which) cases += (cases.empty() ? "" : ",") + w;
  std::string out = morv_test::python3(
      "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')",
      {script, cases, fx::certificate("u01").der, key_file("u01"), fx::certificate("u01/km").der,
       to_hex(content)});
  std::vector<Bytes> messages;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) messages.push_back(from_hex(line));
  EXPECT_EQ(messages.size(), which.size());
  messages.resize(which.size());
  return messages;
}

TEST_F(SignedEnvelopedTest, HandMadeMessages) {
  Bytes content = morv_test::bytes_of("made in python");
  std::vector<Bytes> m = hand_made({"v2-padding", "six-signers", "no-signers"}, content);
  // An unencrypted signature that happens to decrypt to valid padding under
  // the content key is still taken as it is, and verifies.
  int verified = -1;
  Bytes back;
  EXPECT_EQ(open(m[0], "u01/km", &verified, &back), 0u) << m_ctx->errorText;
  EXPECT_EQ(verified, 1);
  EXPECT_EQ(back, content);
  // Six signers are more than a result holds; none proves nothing. The
  // content is delivered all the same.
  EXPECT_EQ(open(m[1], "u01/km", &verified, &back), 20001u);
  EXPECT_EQ(verified, 0);
  EXPECT_EQ(back, content);
  EXPECT_EQ(open(m[2], "u01/km", &verified, &back), CMS_ERR_CONTENT_TYPE);
  EXPECT_EQ(verified, 0);
}

// The one signer of a signed-and-enveloped message is verified as a signed
// message's signers are: a signingTime given twice, or with a month 13, is
// refused (20017) and no time is handed out; one in range verifies and is.
// The content is delivered all the same.
TEST_F(SignedEnvelopedTest, SigningTimeIsOneValueNamingATimeThatExists) {
  Bytes content = morv_test::bytes_of("signed at one time");
  std::vector<Bytes> m = hand_made({"time-once", "time-twice", "time-month-13"}, content);
  const struct {
    uint32_t code;
    const char* time;
  } expected[] = {{0, "20240102030405"}, {20017, ""}, {20017, ""}};
  for (size_t i = 0; i < m.size(); ++i) {
    SCOPED_TRACE(i);
    int verified = -1;
    Bytes back;
    EXPECT_EQ(open(m[i], "u01/km", &verified, &back), expected[i].code) << m_ctx->errorText;
    EXPECT_EQ(verified, expected[i].code == 0 ? 1 : 0);
    EXPECT_EQ(back, content);
    _UString times[5] = {};
    ASSERT_EQ(ASN_CMS_SignedData_GetSigningTime(m_ctx, times), 0u);
    EXPECT_EQ(std::string(times[0].value != nullptr ? reinterpret_cast<const char*>(times[0].value) : "",
                          times[0].value != nullptr ? static_cast<size_t>(times[0].length) : 0),
              expected[i].time);
    // The crypto service's entry: 1 for a signer that does not verify.
    Buf in(m[i]);
    Buf key(morv_test::read_file(key_file("u01/km")));
    Buf cert(morv_test::read_file(fx::certificate("u01/km").der));
    Buf out;
    EXPECT_EQ(BVAPI_CSP_VerifySignedAndEnvelopedData(&out, &in, nullptr, &key, &cert), expected[i].code == 0 ? 0u : 1u);
    EXPECT_EQ(out.bytes(), content);
  }
}

// A stranger signs; u01's certificate rides along in the [1] form of the
// certificate set. The one signer is the stranger, and u01 is reported as
// no signer.
TEST_F(SignedEnvelopedTest, CarriedCertificateIsNoSigner) {
  Bytes content = morv_test::bytes_of("signed by someone else");
  std::vector<Bytes> m = hand_made({"path-forged"}, content);
  int verified = -1;
  Bytes back;
  ASSERT_EQ(open(m[0], "u01/km", &verified, &back), 0u) << m_ctx->errorText;
  EXPECT_EQ(verified, 1);
  EXPECT_EQ(back, content);
  _UString certs[5] = {};
  int n = -1;
  ASSERT_EQ(ASN_CMS_SignedData_GetSignCert(m_ctx, certs, &n), 0u);
  EXPECT_EQ(n, 1);
  const Bytes u01 = morv_test::read_file(fx::certificate("u01").der);
  ASSERT_NE(certs[0].value, nullptr);
  for (const auto& c : certs) {
    EXPECT_NE(Bytes(c.value, c.value + (c.value != nullptr ? c.length : 0)), u01);
  }
}

TEST_F(SignedEnvelopedTest, CertificatePathPair) {
  // The path of u01: its authority and the root, as a PCaPubs.
  Bytes ca = morv_test::read_file(fx::certificate("Dalvena").der);
  Bytes root = morv_test::read_file(fx::certificate("root").der);
  Bytes pcapubs = root;
  pcapubs.insert(pcapubs.end(), ca.begin(), ca.end());
  Bytes header = {0x30, 0x82, static_cast<unsigned char>(pcapubs.size() >> 8),
                  static_cast<unsigned char>(pcapubs.size())};
  pcapubs.insert(pcapubs.begin(), header.begin(), header.end());
  Bytes user = morv_test::read_file(fx::certificate("u01").der);
  pki::asn::DecodedValue cert(PDU_Certificate);
  ASSERT_EQ(cert.decode(user.data(), static_cast<int64_t>(user.size())), 0);
  Buf path(pcapubs);
  Certificates* pair = nullptr;
  ASSERT_EQ(ASN_CMS_Asn1DecodeCertPath(&path, cert.as<Certificate>(), &pair), 0u);
  ASSERT_NE(pair, nullptr);
  ASSERT_NE(pair->userCertificate, nullptr);
  EXPECT_NE(pair->userCertificate, cert.as<Certificate>());  // a copy
  Buf again;
  ASSERT_EQ(ev::encode(PDU_Certificate, pair->userCertificate, &again), 0);
  EXPECT_EQ(again.bytes(), user);
  int n = 0;
  for (auto* node = pair->certificationPath; node != nullptr; node = node->next) ++n;
  EXPECT_EQ(n, 2);
  ASN_freePDU(PDU_Certificates, pair);

  Buf junk(Bytes{0x30, 0x03, 0x02, 0x01, 0x01});
  pair = nullptr;
  EXPECT_EQ(ASN_CMS_Asn1DecodeCertPath(&junk, cert.as<Certificate>(), &pair), 20018u);
  EXPECT_EQ(e_errno, 20018);
  EXPECT_EQ(pair, nullptr);
}

}  // namespace
