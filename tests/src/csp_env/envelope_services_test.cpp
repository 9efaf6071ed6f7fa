// One-call enveloped and signed-and-enveloped messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bvapi/csp.h"
#include "bvapi/csp_env.h"
#include "fixtures.h"
#include "hex.h"
#include "temp_dir.h"

namespace {

using morv_test::Bytes;
namespace fx = morv_test::fixtures;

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

Bytes file(const std::string& id, bool key) {
  const auto& c = fx::certificate(id);
  if (!key) return morv_test::read_file(c.der);
  return morv_test::read_file(c.der.substr(0, c.der.rfind('/') + 1) +
                              (c.kind == "km" ? "kmRsaKey.der" : "signRsaKey.der"));
}

class EnvelopeServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
    m_certs = {file("u01/km", false), file("u10/km", false)};
    for (auto& c : m_certs) m_list.push_back(_UString{static_cast<int32_t>(c.size()), c.data()});
  }
  std::vector<Bytes> m_certs;
  std::vector<_UString> m_list;
};

TEST_F(EnvelopeServicesTest, EnvelopedRoundTrip) {
  Buf content(morv_test::bytes_of("one call each way"));
  Buf message(Bytes{1, 2, 3});  // a block the caller held is released, not leaked
  ASSERT_EQ(BVAPI_CSP_EnvelopedData(&message, &content, 2, m_list.data()), 0u);
  for (const char* who : {"u01/km", "u10/km"}) {
    Buf cert(file(who, false));
    Buf key(file(who, true));
    Buf out(Bytes{9});
    ASSERT_EQ(BVAPI_CSP_OpenEnvelopedData(&out, &message, &cert, &key), 0u);
    EXPECT_EQ(out.bytes(), content.bytes());
  }
  Buf out;
  EXPECT_EQ(BVAPI_CSP_EnvelopedData(&out, &content, 0, m_list.data()), 20001u);
  std::vector<_UString> six(6, m_list[0]);
  EXPECT_EQ(BVAPI_CSP_EnvelopedData(&out, &content, 6, six.data()), 20001u);
  EXPECT_EQ(BVAPI_CSP_EnvelopedData(&out, &content, 1, nullptr), 12001u);
  EXPECT_EQ(BVAPI_CSP_EnvelopedData(nullptr, &content, 1, m_list.data()), 12001u);
  Buf empty;
  EXPECT_EQ(BVAPI_CSP_EnvelopedData(&out, &empty, 1, m_list.data()), 12001u);
  EXPECT_EQ(out.b.length, 0);
  Buf cert(file("u03", false));
  Buf key(file("u03", true));
  EXPECT_EQ(BVAPI_CSP_OpenEnvelopedData(&out, &message, &cert, &key), 20010u);
  EXPECT_EQ(BVAPI_CSP_OpenEnvelopedData(&out, &empty, &cert, &key), 12001u);
  EXPECT_EQ(out.b.length, 0);
}

TEST_F(EnvelopeServicesTest, SignedAndEnvelopedRoundTripAndVerdicts) {
  Bytes text(500, 0x5A);
  Buf content(text);
  Buf signer_key(file("u01", true));
  Buf signer_cert(file("u01", false));
  for (int sign_id : {201, 202, 203, 204, 205}) {
    SCOPED_TRACE(sign_id);
    Buf message;
    ASSERT_EQ(BVAPI_CSP_SignedAndEnvelopedData(&message, &content, 2, sign_id, &signer_key, &signer_cert,
                                               m_list.data()),
              0u);
    Buf key(file("u10/km", true));
    Buf cert(file("u10/km", false));
    Buf out;
    EXPECT_EQ(BVAPI_CSP_VerifySignedAndEnvelopedData(&out, &message, nullptr, &key, &cert), 0u);
    EXPECT_EQ(out.bytes(), text);
  }
  Buf message;
  ASSERT_EQ(BVAPI_CSP_SignedAndEnvelopedData(&message, &content, 2, 203, &signer_key, &signer_cert, m_list.data()),
            0u);

  // Damage the ciphertext's last block: the content either no longer
  // decrypts (20012) or comes out different and unverified (1).
  Buf key(file("u01/km", true));
  Buf cert(file("u01/km", false));
  int ones = 0;
  int refusals = 0;
  Bytes m = message.bytes();
  for (int i = 0; i < 64; ++i) {
    Bytes bad = m;
    bad[bad.size() - 1 - static_cast<size_t>(i)] ^= 0x01;  // inside the SignerInfos or the content
    Buf damaged(bad);
    Buf out;
    uint32_t rc = BVAPI_CSP_VerifySignedAndEnvelopedData(&out, &damaged, nullptr, &key, &cert);
    EXPECT_NE(rc, 0u);
    if (rc == 1) {
      ++ones;
      EXPECT_FALSE(out.bytes().empty());
    } else {
      ++refusals;
      EXPECT_EQ(out.b.length, 0);
    }
  }
  EXPECT_GT(ones, 0);  // a damaged signature still delivers the content
  Buf out;
  EXPECT_EQ(BVAPI_CSP_VerifySignedAndEnvelopedData(&out, &content, nullptr, &key, &cert), 20003u);
  EXPECT_EQ(BVAPI_CSP_VerifySignedAndEnvelopedData(nullptr, &message, nullptr, &key, &cert), 12001u);
  EXPECT_EQ(BVAPI_CSP_SignedAndEnvelopedData(&message, &content, 0, 203, &signer_key, &signer_cert, m_list.data()),
            20001u);
}

}  // namespace
