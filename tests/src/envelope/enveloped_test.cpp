// Enveloped-data messages against OpenSSL 3 (cms -encrypt/-decrypt with
// SEED) and hand-made messages (make_messages.py, python-cryptography).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bvapi/asn.h"
#include "bvapi/csp.h"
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

const std::vector<std::string> kProviders = {"-provider", "legacy", "-provider", "default"};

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

// A recipient: certificate and RSA key files and bytes.
struct Party {
  std::string cert_der, cert_pem, key_der;
};
Party party(const std::string& id) {
  // "u01/km" -> users/u01/kmCert.der, kmRsaKey.der
  const auto& c = fx::certificate(id);
  Party p{c.der, c.pem, ""};
  std::string base = c.der.substr(0, c.der.rfind('/') + 1);
  p.key_der = base + (c.kind == "km" ? "kmRsaKey.der" : "signRsaKey.der");
  return p;
}

class EnvelopedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
    ASSERT_EQ(ASN_Init(&m_asn), 0u);
    std::memset(m_err, 0, sizeof m_err);
  }
  void TearDown() override { ASN_Release(&m_asn); }

  uint32_t open(const Bytes& message, const Party& p, Buf& out) {
    Buf msg(message);
    Buf key(morv_test::read_file(p.key_der));
    Buf cert(morv_test::read_file(p.cert_der));
    std::memset(m_err, 0, sizeof m_err);
    return ev::open_enveloped(m_err, &msg, &key, &cert, &out);
  }
  Bytes make(const Bytes& content, const std::vector<Party>& to) {
    std::vector<Bytes> certs;
    for (const auto& p : to) certs.push_back(morv_test::read_file(p.cert_der));
    std::vector<_UString> list;
    for (auto& c : certs) list.push_back(_UString{static_cast<int32_t>(c.size()), c.data()});
    Buf in(content);
    Buf out;
    EXPECT_EQ(ev::make_enveloped(m_err, &in, list.data(), static_cast<int>(list.size()), &out), 0u) << m_err;
    return out.bytes();
  }

  AsnContext* m_asn = nullptr;
  char m_err[1024];
  morv_test::TempDir m_dir;
};

// Fields of one of our messages, read with openssl asn1parse.
std::string asn1parse(const std::string& path) {
  std::vector<std::string> args = {"asn1parse", "-inform", "DER", "-in", path};
  return morv_test::openssl(args);
}

void save(const std::string& path, const Bytes& b) { morv_test::write_file(path, b.data(), b.size()); }

Bytes random_bytes(size_t n, unsigned seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 131 + seed * 7) ^ (i >> 3));
  return b;
}

TEST_F(EnvelopedTest, OursOpenWithOpenSsl) {
  Party u01 = party("u01/km");
  for (const Bytes& content : {morv_test::bytes_of("abc"), random_bytes(1000, 3), random_bytes(16, 5)}) {
    Bytes message = make(content, {u01});
    std::string path = m_dir.file("ours.der");
    save(path, message);
    for (bool with_recip : {false, true}) {
      std::vector<std::string> args = {"cms", "-decrypt", "-binary", "-inform", "DER", "-in", path,
                                       "-inkey", u01.key_der, "-keyform", "DER"};
      if (with_recip) args.insert(args.end(), {"-recip", u01.cert_pem});
      args.insert(args.end(), kProviders.begin(), kProviders.end());
      std::string plain = morv_test::openssl(args);
      EXPECT_EQ(Bytes(plain.begin(), plain.end()), content);
    }
    Buf back;
    ASSERT_EQ(open(message, u01, back), 0u) << m_err;
    EXPECT_EQ(back.bytes(), content);
  }
}

TEST_F(EnvelopedTest, LayoutOfOurMessages) {
  Party u01 = party("u01/km");
  Bytes first = make(morv_test::bytes_of("abc"), {u01});
  Bytes second = make(morv_test::bytes_of("abc"), {u01});
  std::string a = m_dir.file("a.der");
  std::string b = m_dir.file("b.der");
  save(a, first);
  save(b, second);
  std::string la = asn1parse(a);
  // ContentInfo {envelopedData, EnvelopedData {0, {ktri}, {data, seedCBC IV, [0] 16 octets}}}
  EXPECT_NE(la.find(":pkcs7-envelopedData"), std::string::npos);
  EXPECT_NE(la.find(":seed-cbc"), std::string::npos) << la;
  EXPECT_NE(la.find("l=  16 prim: cont [ 0 ]"), std::string::npos) << la;  // "abc" is one block

  // The IV is an OCTET STRING of 16 octets right after the seedCBC identifier,
  // and it changes from message to message.
  auto iv_of = [](const std::string& listing) {
    size_t at = listing.find(":seed-cbc");
    size_t line = listing.find('\n', at) + 1;
    std::string next = listing.substr(line, listing.find('\n', line) - line);
    EXPECT_NE(next.find("l=  16 prim: OCTET STRING"), std::string::npos) << next;
    return next.substr(next.find("[HEX DUMP]:") + 11);
  };
  EXPECT_NE(iv_of(la), iv_of(asn1parse(b)));
}

TEST_F(EnvelopedTest, OpenSslMessagesOpenHere) {
  Party u01 = party("u01/km");
  Party u10 = party("u10/km");
  Party u03 = party("u03");
  Bytes content = random_bytes(777, 9);
  std::string in = m_dir.file("content.bin");
  save(in, content);
  struct Case {
    const char* what;
    std::vector<Party> to;
  } cases[] = {{"one recipient", {u01}}, {"three recipients", {u01, u10, u03}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::string out = m_dir.file("openssl.der");
    std::vector<std::string> args = {"cms", "-encrypt", "-binary", "-seed", "-in", in, "-outform", "DER", "-out", out};
    args.insert(args.end(), kProviders.begin(), kProviders.end());
    for (const auto& p : k.to) args.push_back(p.cert_pem);
    morv_test::openssl(args);
    Bytes message = morv_test::read_file(out);
    for (const auto& p : k.to) {
      Buf back;
      ASSERT_EQ(open(message, p, back), 0u) << m_err;
      EXPECT_EQ(back.bytes(), content);
    }
    // Someone else's certificate.
    Buf back;
    EXPECT_EQ(open(message, party("u05"), back), CMS_ERR_NAME);
    EXPECT_NE(std::string(m_err).find("::recipientInfos::no match issuerAndSerialNumber::0x00004E2A"),
              std::string::npos)
        << m_err;
  }
}

TEST_F(EnvelopedTest, OpenSslMessagesWeRefuse) {
  Party u01 = party("u01/km");
  std::string in = m_dir.file("content.bin");
  save(in, morv_test::bytes_of("hello"));
  struct Case {
    std::vector<std::string> options;
    uint32_t rc;
  } cases[] = {
      {{"-des"}, CMS_ERR_ALGORITHM},
      {{"-aes128"}, CMS_ERR_ALGORITHM},
      {{"-seed", "-keyid"}, CMS_ERR_NAME},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.options[0] + (k.options.size() > 1 ? k.options[1] : ""));
    std::string out = m_dir.file("refused.der");
    std::vector<std::string> args = {"cms", "-encrypt", "-binary", "-in", in, "-outform", "DER", "-out", out};
    args.insert(args.end(), k.options.begin(), k.options.end());
    args.insert(args.end(), kProviders.begin(), kProviders.end());
    args.push_back(u01.cert_pem);
    morv_test::openssl(args);
    Buf back;
    EXPECT_EQ(open(morv_test::read_file(out), u01, back), k.rc) << m_err;
    EXPECT_EQ(back.b.length, 0);
  }
}

TEST_F(EnvelopedTest, ThreeRecipientsEachWithItsOwnKey) {
  std::vector<Party> to = {party("u01/km"), party("u10/km"), party("u03")};
  Bytes content = random_bytes(100, 1);
  Bytes message = make(content, to);
  for (const auto& p : to) {
    Buf back;
    ASSERT_EQ(open(message, p, back), 0u) << m_err;
    EXPECT_EQ(back.bytes(), content);
  }
  // Three ktri recipients, each with the serial of one of the certificates
  // (in DER order, so compared as sets).
  pki::asn::DecodedValue info(PDU_ContentInfo);
  ASSERT_EQ(info.decode(message.data(), static_cast<int64_t>(message.size())), 0);
  pki::asn::DecodedValue enveloped(PDU_EnvelopedData);
  const ContentInfo* ci = info.as<ContentInfo>();
  ASSERT_EQ(enveloped.decode(ci->content.value, static_cast<int64_t>(ci->content.length)), 0);
  std::multiset<std::string> serials;
  std::set<std::string> keys;
  for (auto* node = enveloped.as<EnvelopedData>()->recipientInfos; node != nullptr; node = node->next) {
    ASSERT_EQ(node->value.choice, RecipientInfo_ktri_chosen);
    const auto& ias = node->value.u.ktri.rid.u.issuerAndSerialNumber;
    serials.insert(to_hex(ias.serialNumber.value, ias.serialNumber.length));
    keys.insert(to_hex(node->value.u.ktri.encryptedKey.value, node->value.u.ktri.encryptedKey.length));
  }
  std::multiset<std::string> expected;
  for (const char* id : {"u01/km", "u10/km", "u03"}) expected.insert((*fx::certificate(id).record)["serial_hex"].asString());
  EXPECT_EQ(serials, expected);
  EXPECT_EQ(keys.size(), 3u);
}

TEST_F(EnvelopedTest, RecipientListsAreChecked) {
  Bytes cert = morv_test::read_file(party("u01/km").cert_der);
  _UString c{static_cast<int32_t>(cert.size()), cert.data()};
  _UString empty{};
  Buf in(morv_test::bytes_of("abc"));
  Buf out;
  std::vector<_UString> six(6, c);
  EXPECT_EQ(ev::make_enveloped(m_err, &in, six.data(), 6, &out), CMS_ERR_ARGUMENT);
  EXPECT_NE(std::string(m_err).find("::certCount::Invalid input certCount.::0x00004E21"), std::string::npos) << m_err;
  EXPECT_EQ(ev::make_enveloped(m_err, &in, six.data(), 0, &out), CMS_ERR_ARGUMENT);
  std::vector<_UString> holed = {c, empty, c};
  EXPECT_EQ(ev::make_enveloped(m_err, &in, holed.data(), 3, &out), CMS_ERR_ARGUMENT);
  EXPECT_EQ(ev::make_enveloped(m_err, &in, nullptr, 1, &out), CMS_ERR_ARGUMENT);
  Buf nothing;
  EXPECT_EQ(ev::make_enveloped(m_err, &nothing, six.data(), 1, &out), CMS_ERR_ARGUMENT);
  // A certificate that does not decode: the key encryption refuses it first.
  Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x00};
  _UString j{5, junk.data()};
  EXPECT_NE(ev::make_enveloped(m_err, &in, &j, 1, &out), 0u);
  EXPECT_EQ(out.b.length, 0);
}

// Hand-made messages of make_messages.py for u01's key-management
// certificate, one per case, in one run.
std::vector<Bytes> hand_made(const std::vector<std::string>& which, const Bytes& content) {
  std::string script = std::string(MORV_SOURCE_DIR) + "/tests/src/envelope/make_messages.py";
  std::string cases;
  for (const auto& w : which) cases += (cases.empty() ? "" : ",") + w;
  std::string out = morv_test::python3(
      "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')",
      {script, cases, fx::certificate("u01/km").der, to_hex(content)});
  std::vector<Bytes> messages;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) messages.push_back(from_hex(line));
  EXPECT_EQ(messages.size(), which.size());
  messages.resize(which.size());
  return messages;
}

TEST_F(EnvelopedTest, HandMadeMessages) {
  Party u01 = party("u01/km");
  Bytes content = morv_test::bytes_of("the content of a hand-made message");
  struct Case {
    const char* which;
    uint32_t rc;
  } cases[] = {
      {"iv", 0},                               // an IV as OpenSSL writes it
      {"null-params", 0},                      // NULL parameters: the fixed IV
      {"absent-params", 0},                    // no parameters: the fixed IV
      {"bare", 0},                             // an EnvelopedData without ContentInfo
      {"serial-only", 0},                      // issuer rebuilt from text: the serial decides
      {"skid-first", 0},                       // a key-identifier recipient is passed over
      {"kekri-first", 0},                      // so is a KEK recipient
      {"iv-short", CMS_ERR_ALGORITHM},         // 04 01 xx
      {"iv-long", CMS_ERR_ALGORITHM},          // 04 11 ...
      {"iv-integer", CMS_ERR_ALGORITHM},       // an INTEGER
      {"des-cbc", CMS_ERR_ALGORITHM},          // des-cbc is not read
      {"cipher-15", CMS_ERR_CONTENT_DECRYPT},  // 15 octets of ciphertext
      {"no-content", CMS_ERR_CONTENT_DECRYPT}, // no encryptedContent
      {"no-recipients", CMS_ERR_NAME},         // an empty recipientInfos
      {"key-24", CMS_ERR_CONTENT_DECRYPT},     // a content key of 24 octets
  };
  std::vector<std::string> names;
  for (const auto& k : cases) names.push_back(k.which);
  std::vector<Bytes> messages = hand_made(names, content);
  for (size_t i = 0; i < names.size(); ++i) {
    const Case& k = cases[i];
    const Bytes& message = messages[i];
    SCOPED_TRACE(k.which);
    Buf back;
    EXPECT_EQ(open(message, u01, back), k.rc) << m_err;
    if (k.rc == 0) {
      EXPECT_EQ(back.bytes(), content);
    } else {
      EXPECT_EQ(back.b.length, 0);
      EXPECT_EQ(e_errno, static_cast<int32_t>(k.rc));
    }
  }
}

TEST_F(EnvelopedTest, OpeningRefusals) {
  Party u01 = party("u01/km");
  Bytes message = make(morv_test::bytes_of("abc"), {u01});
  Buf back;
  EXPECT_EQ(open(Bytes{}, u01, back), CMS_ERR_ARGUMENT);
  EXPECT_NE(std::string(m_err).find("::pEncodedMsg->length::Invalid input data."), std::string::npos);
  // Not CMS at all, and a ContentInfo of another type.
  EXPECT_EQ(open(Bytes{0x04, 0x01, 0x00}, u01, back), CMS_ERR_DECODE);
  Bytes signed_type = from_hex("300f06092a864886f70d010702a0020500");
  EXPECT_EQ(open(signed_type, u01, back), CMS_ERR_CONTENT_TYPE);
  // The wrong private key for the right certificate.
  Party wrong = u01;
  wrong.key_der = party("u10/km").key_der;
  EXPECT_EQ(open(message, wrong, back), CMS_ERR_OPEN_SIGNATURE);
  // Its line carries the crypto module's message, as the signing lines do.
  const std::string crypto = ZRCrypt_GetLastErrMessage(BVAPI_CSP_GetCtx());
  EXPECT_FALSE(crypto.empty());
  EXPECT_NE(std::string(m_err).find("::ASN_CMS_ASymmDecrypt::failed to prikey decrypt::0x00004E2B\n" + crypto),
            std::string::npos)
      << m_err;
  // Every truncation fails cleanly.
  for (size_t n = 1; n < message.size(); n += 7) {
    Bytes cut(message.begin(), message.begin() + static_cast<long>(n));
    EXPECT_NE(open(cut, u01, back), 0u) << n;
  }
}

}  // namespace
