// What a command builds from its inputs is worked out from their lengths
// before it builds anything: the rules give, at small sizes, the very
// lengths the commands build, and at the boundary a command refuses an
// input that cannot fit at once, without taking memory for it.  The inputs
// at the boundary are mapped texts (one small page set mapped again and
// again), so gigabytes cost nothing but the code's own allocations.  The
// commands run in this process against a folder with u01's files; every
// test case runs in a process of its own (a fresh core).
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BinData.h"
#include "CommandSizes.h"
#include "PluginManagerVZ.h"
#include "bvapi/csp.h"
#include "core_commands.h"
#include "fixtures.h"
#include "hex.h"
#include "mapped_text.h"
#include "temp_dir.h"


namespace {

namespace fx = morv_test::fixtures;
using morv::security::crypto::CommandSizes;
using morv::util::BinData;

constexpr const char* kCertId = "command-sizes@example";
constexpr size_t kLongestReply = INT_MAX - 1;        // characters of a reply, besides its NUL
constexpr size_t kLongestBuffer = INT32_MAX;         // octets of a toolkit buffer
// What a refusal may take: 100 MB, besides what a sanitizer takes to read
// the text once (a command measures at most 2^31 octets of it).
constexpr size_t kGrowthLimit = (size_t{100} << 20) + morv_test::read_cost(size_t{1} << 31);

Json::Value parse(const char* reply) {
  Json::Value v;
  Json::Reader reader;
  if (reply == nullptr || !reader.parse(reply, v)) ADD_FAILURE() << (reply ? reply : "(null)");
  return v;
}

std::string member(const char* reply, const char* name) { return parse(reply)[name].asString(); }

// Base64 characters of n octets, padded.
size_t base64Length(size_t n) { return (n + 2) / 3 * 4; }

// The DER octets inside the PKCS #7 armour of a reply's member, whose line
// ends are LFs once the JSON is read.
std::string armouredDer(const std::string& armour) {
  const std::string header = "-----BEGIN PKCS7-----\n", footer = "\n-----END PKCS7-----";
  EXPECT_EQ(armour.rfind(header, 0), 0u);
  EXPECT_GE(armour.size(), header.size() + footer.size());
  EXPECT_EQ(armour.compare(armour.size() - footer.size(), footer.size(), footer), 0);
  std::string body;
  for (char c : armour.substr(header.size(), armour.size() - header.size() - footer.size()))
    if (c != '\n') body += c;
  BinData der;
  EXPECT_EQ(der.fromBase64(body.c_str()), 0);
  return morv::util::textOf(der);
}

// The contents lengths of the six elements around the content of a
// one-signer SignedData message: ContentInfo, its [0], SignedData,
// EncapsulatedContentInfo, its [0], the OCTET STRING.
std::vector<size_t> contentLevels(const std::string& der) {
  auto header = [&](size_t at, size_t& contents) -> size_t {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data()) + at;
    if (p[1] < 0x80) {
      contents = p[1];
      return 2;
    }
    const size_t n = p[1] & 0x7F;
    contents = 0;
    for (size_t i = 0; i < n; ++i) contents = contents << 8 | p[2 + i];
    return 2 + n;
  };
  auto skip = [&](size_t at) {
    size_t contents = 0;
    return at + header(at, contents) + contents;
  };
  std::vector<size_t> levels;
  size_t at = 0, contents = 0;
  const int before[6] = {0, 1, 0, 2, 1, 0};  // elements before the next one inside
  for (int level = 0; level < 6; ++level) {
    for (int i = 0; i < before[level]; ++i) at = skip(at);
    at += header(at, contents);
    levels.push_back(contents);
  }
  return levels;
}

// A mapped text of |length| 'a's.
std::unique_ptr<morv_test::MappedText> mappedAs(size_t length) {
  auto text = std::make_unique<morv_test::MappedText>("", 'a', length, "");
  EXPECT_TRUE(text->ok()) << length;
  return text;
}

class CommandSizesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
    m_folder = core_commands::copyHomeFolder(m_dir, "u01");
    ASSERT_EQ(select(fx::certificate("u01").password, kCertId)["selectCertificate"].asString(), "true");
  }

  // Makes the folder the one entry of the current list (a selection drops
  // the list).
  void list() { core_commands::listOnly(m_folder); }
  // Lists the folder and selects it; the reply (null for a null reply).
  Json::Value select(const std::string& password, const char* certId) {
    list();
    const char* reply = selectCertificate("1", password.c_str(), certId);
    return reply == nullptr ? Json::Value() : parse(reply);
  }

  std::string certificateBase64() {
    const std::vector<unsigned char> der = morv_test::read_file(m_folder + "signCert.der");
    return BinData(der.data(), der.size()).toBase64();
  }

  // The key blob of |name| as getSymmetricKeyIV hands it to the server,
  // opened with the server's private key; empty when the name has no key.
  static std::string keyBlob(const std::string& name) {
    const fx::Certificate& server = fx::certificate("server");
    const std::vector<unsigned char> der = morv_test::read_file(server.der);
    const std::string serverBase64 = BinData(der.data(), der.size()).toBase64();
    const char* reply = getSymmetricKeyIV(serverBase64.c_str(), "V15", name.c_str());
    if (reply == nullptr) return {};
    const std::vector<unsigned char> keyDer = morv_test::read_file(server.rsa_private_key);
    const BinData key(keyDer.data(), keyDer.size());
    BinData sealed, blob;
    if (sealed.fromBase64(member(reply, "getSymmetricKeyIV").c_str()) != 0 ||
        BVAPI_CSP_RSADecryptWithPri(sealed.get(), key.get(), 500, blob.get()) != 0)
      return {};
    return morv::util::textOf(blob);
  }

  // Runs |call| and answers its reply; the growth of anonymous memory while
  // it ran goes to |growth|.
  static const char* measured(const std::function<const char*()>& call, size_t& growth) {
    morv_test::AnonymousMemoryPeak peak;
    const char* reply = call();
    growth = peak.growth();
    return reply;
  }

  morv_test::TempDir m_dir;
  std::string m_folder;
};

TEST_F(CommandSizesTest, Base64RuleGivesTheLengthsBuilt) {
  for (size_t n : {0, 1, 2, 3, 4, 5, 63, 64, 65, 1000, 1000000}) {
    SCOPED_TRACE(n);
    const std::string text(n, 'a');
    const char* reply = encodeBase64Data(text.c_str());
    ASSERT_NE(reply, nullptr);
    const CommandSizes sizes = morv::security::crypto::encodeBase64DataSizes(n);
    EXPECT_EQ(std::strlen(reply), sizes.reply);
    EXPECT_EQ(member(reply, "encodeBase64Data").size(), sizes.base64);
    EXPECT_TRUE(sizes.fits());
  }
}

// Every cipher, mode and padding the name tables take, over lengths on both
// sides of the block sizes: the cipher text, its Base64 and the reply.
TEST_F(CommandSizesTest, SymmetricRuleGivesTheLengthsBuilt) {
  const char* ciphers[] = {"DES",     "3DES",    "AES",     "SEED",   "ARIA",   "RC2",   "RC4",
                           "ARIA128", "ARIA192", "ARIA256", "AES128", "AES192", "AES256"};
  for (const char* cipher : ciphers) {
    for (const char* mode : {"CBC", "CFB", "ECB", "OFB"}) {
      for (const char* padding : {"PADDING", "NOPADDING"}) {
        const std::string algorithm = std::string(cipher) + "/" + mode + "/" + padding;
        SCOPED_TRACE(algorithm);
        for (size_t n : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 1000}) {
          SCOPED_TRACE(n);
          const std::string text(n, 'q');
          const char* reply = symmetricEncryptData(algorithm.c_str(), algorithm.c_str(), text.c_str());
          ASSERT_NE(reply, nullptr);
          const auto sizes = morv::security::crypto::symmetricEncryptDataSizes(algorithm, n);
          ASSERT_TRUE(sizes.has_value());
          EXPECT_EQ(std::strlen(reply), sizes->reply);
          const std::string cipherText = member(reply, "symmetricEncryptData");
          EXPECT_EQ(cipherText.size(), sizes->cipherBase64);
          BinData bytes;
          ASSERT_EQ(bytes.fromBase64(cipherText.c_str()), 0);
          EXPECT_EQ(static_cast<size_t>(bytes.size()), sizes->cipher);
          EXPECT_EQ(sizes->base64, base64Length(n));
        }
      }
    }
  }
  // Modes the crypto module refuses make no cipher text: only the Base64
  // counts, and the command answers null as it always has.
  for (const char* algorithm : {"SEED/CTR/PADDING", "AES/NON/NOPADDING"}) {
    const auto sizes = morv::security::crypto::symmetricEncryptDataSizes(algorithm, 10);
    ASSERT_TRUE(sizes.has_value());
    EXPECT_EQ(sizes->base64, 16u);
    EXPECT_EQ(sizes->cipher, 0u);
    EXPECT_EQ(symmetricEncryptData(algorithm, algorithm, "0123456789"), nullptr);
  }
  EXPECT_FALSE(morv::security::crypto::symmetricEncryptDataSizes("SEED/CBC", 10).has_value());
  EXPECT_FALSE(morv::security::crypto::symmetricEncryptDataSizes("NOPE/CBC/PADDING", 10).has_value());
}

// The message's length is worked out from one over no content: every
// length octet that grows with the content is checked where it grows (to
// two and three octets; the step to four is crossed by the boundary test's
// message), for each of the six elements around the content, by a real
// message on each side of the step.
TEST_F(CommandSizesTest, PKCS7RuleGivesTheLengthsBuilt) {
  const std::string certificate = certificateBase64();
  auto check = [&](size_t n) -> std::string {
    SCOPED_TRACE(n);
    const std::string text(n, 'm');
    const char* reply = generatePKCS7SignedData("SignCert", text.c_str(), kCertId);
    EXPECT_NE(reply, nullptr);
    if (reply == nullptr) return {};
    const auto sizes = morv::security::crypto::generatePKCS7SignedDataSizes(certificate, n);
    EXPECT_TRUE(sizes.has_value());
    if (!sizes) return {};
    const std::string armour = member(reply, "generatePKCS7SignedData");
    const std::string der = armouredDer(armour);
    EXPECT_EQ(std::strlen(reply), sizes->reply);
    EXPECT_EQ(armour.size() + std::count(armour.begin(), armour.end(), '\n'), sizes->armour);
    EXPECT_EQ(der.size(), sizes->message);
    return der;
  };
  const std::vector<size_t> levels = contentLevels(check(1));
  ASSERT_EQ(levels.size(), 6u);
  ASSERT_EQ(levels[5], 1u);
  std::vector<size_t> lengths;
  for (size_t step : {size_t{0x80}, size_t{0x100}, size_t{0x10000}}) {
    for (size_t level : levels) {
      const size_t offset = level - 1;  // the element's contents beyond the content's
      if (offset + 1 >= step) continue;
      lengths.push_back(step - offset - 1);
      lengths.push_back(step - offset);
    }
  }
  for (size_t n : lengths) check(n);
}

// The identifier is written into the reply as the writer escapes it.
TEST_F(CommandSizesTest, SelectionRuleGivesTheLengthBuilt) {
  const std::string password = fx::certificate("u01").password;
  const std::string ids[] = {
      "i", std::string(1000, 'i'), "\"\\/\x01\x1f\x7f\b\f\n\r\t",
      "\xea\xb9\x80\xeb\xaf\xbc",  // Hangul
      "\xf0\x9f\x98\x80",          // past U+FFFF
      "\x80\xc3\xe0\x80\xf8\xff\xed\xa0\x80\xf0\x80\x80\x80\xc3",  // octets that do not decode
  };
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(select(password, id.c_str()).isObject());
    EXPECT_EQ(std::strlen(CPluginManagerVZ::getInstance()->m_pRetValue),
              morv::security::crypto::selectCertificateSizes(id).reply);
  }
}

// The escaped length agrees with the writer itself on texts of octets that
// escape, decode or fail to decode in every way, cut anywhere.
TEST(JsonStringLength, AgreesWithTheWriter) {
  const unsigned char interesting[] = {0x00, 0x01, 0x1f, '"', '\\', '/', 'a', 0x7f, 0x80, 0xbf, 0xc0, 0xc3,
                                       0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf7, 0xf8, 0xff};
  std::mt19937 random(1214);
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    const size_t length = random() % 13;
    for (size_t k = 0; k < length; ++k)
      text += static_cast<char>(random() % 4 == 0 ? random() % 256 : interesting[random() % sizeof interesting]);
    const size_t written = styledText(Json::Value(text)).size() - 3;  // the quotes and the line end
    ASSERT_EQ(morv::security::crypto::jsonStringLength(text), written) << morv_test::to_hex(text.data(), text.size());
  }
}

// encodeBase64Data: the first length whose reply does not fit, from a real
// reply's frame, 1,610,612,733 octets (whose Base64 alone would fit a
// toolkit buffer) and 2^31 - 1: refused at once.
TEST_F(CommandSizesTest, Base64RefusesAtTheBoundaryWithoutMemory) {
  const size_t frame = std::strlen(encodeBase64Data("abc")) - 4;
  const size_t longest = (kLongestReply - frame) / 4 * 3;  // the most octets whose reply fits
  EXPECT_TRUE(morv::security::crypto::encodeBase64DataSizes(longest).fits());
  for (size_t n : {longest + 1, size_t{1610612733}, kLongestBuffer}) {
    SCOPED_TRACE(n);
    auto text = mappedAs(n);
    ASSERT_TRUE(text->ok());
    size_t growth = 0;
    EXPECT_EQ(measured([&] { return encodeBase64Data(text->c_str()); }, growth), nullptr);
    EXPECT_LT(growth, kGrowthLimit);
  }
}

// symmetricEncryptData: the first length whose cipher text's reply does not
// fit, and 2^31 - 1 octets: refused at once, and no key is made for them.
TEST_F(CommandSizesTest, SymmetricRefusesAtTheBoundaryWithoutMemory) {
  const std::string algorithm = "SEED/CBC/PADDING";
  const size_t frame = std::strlen(symmetricEncryptData(algorithm.c_str(), "frame", "abc")) - 24;  // 16 octets
  // The longest cipher text (whole blocks) whose Base64 reply fits; every
  // source shorter than it pads up to it.
  size_t cipher = (kLongestReply - frame) / 4 * 3 / 16 * 16;
  while (frame + base64Length(cipher) > kLongestReply) cipher -= 16;
  const size_t longest = cipher - 1;
  EXPECT_TRUE(morv::security::crypto::symmetricEncryptDataSizes(algorithm, longest)->fits());
  const std::vector<unsigned char> serverDer = morv_test::read_file(fx::certificate("server").der);
  const std::string serverBase64 = BinData(serverDer.data(), serverDer.size()).toBase64();
  for (size_t n : {longest + 1, kLongestBuffer}) {
    SCOPED_TRACE(n);
    auto text = mappedAs(n);
    ASSERT_TRUE(text->ok());
    const std::string name = "refused-" + std::to_string(n);
    size_t growth = 0;
    EXPECT_EQ(measured([&] { return symmetricEncryptData(algorithm.c_str(), name.c_str(), text->c_str()); }, growth),
              nullptr);
    EXPECT_LT(growth, kGrowthLimit);
    EXPECT_EQ(getSymmetricKeyIV(serverBase64.c_str(), "V15", name.c_str()), nullptr) << "a key was made";
  }
  // Below the boundary the command answers as always.
  const std::string million(1000000, 'a');
  EXPECT_NE(symmetricEncryptData(algorithm.c_str(), "million", million.c_str()), nullptr);
  EXPECT_NE(getSymmetricKeyIV(serverBase64.c_str(), "V15", "million"), nullptr);
}

// symmetricEncryptData in a mode the crypto module never runs (no mode,
// CTR; RC4 too) answers null as it always has and makes the name's key as in
// any mode, but its data, short or 256 MiB, is measured, never copied or
// encoded.  A name made under CBC keeps its key, and the key a refused
// request made is found, not made again, by the next request.
TEST_F(CommandSizesTest, ModesTheModuleRefusesAnswerNullWithoutMemory) {
  struct Case {
    const char* algorithm;
    unsigned char header;  // the key blob's first octet
    size_t ivLength;
    size_t keyLength;
  };
  const Case cases[] = {
      {"SEED/CTR/PADDING", 0x10, 16, 16},
      {"AES/NON/NOPADDING", 0x01, 0, 16},
      {"RC4/CTR/PADDING", 0x00, 16, 8},
      {"ARIA256/NON/PADDING", 0x31, 0, 32},
  };
  const size_t longLength = size_t{256} << 20;
  const size_t limit = (size_t{100} << 20) + morv_test::read_cost(longLength);
  auto longText = mappedAs(longLength);
  ASSERT_TRUE(longText->ok());
  struct Data {
    const char* label;
    const char* text;
  };
  for (const Case& c : cases) {
    for (const Data& data : {Data{"short", "0123456789"}, Data{"long", longText->c_str()}}) {
      const std::string fresh = std::string(c.algorithm) + "/" + data.label, kept = "cbc/" + fresh;
      SCOPED_TRACE(fresh);
      ASSERT_NE(symmetricEncryptData("SEED/CBC/PADDING", kept.c_str(), "abc"), nullptr);
      const std::string keptBlob = keyBlob(kept);
      ASSERT_EQ(keptBlob.size(), 33u);
      size_t growth = 0;
      EXPECT_EQ(measured([&] { return symmetricEncryptData(c.algorithm, fresh.c_str(), data.text); }, growth),
                nullptr);
      EXPECT_LT(growth, limit);
      EXPECT_EQ(measured([&] { return symmetricEncryptData(c.algorithm, kept.c_str(), data.text); }, growth),
                nullptr);
      EXPECT_LT(growth, limit);
      EXPECT_EQ(keyBlob(kept), keptBlob);
      const std::string blob = keyBlob(fresh);
      ASSERT_EQ(blob.size(), 1 + c.ivLength + c.keyLength);
      EXPECT_EQ(static_cast<unsigned char>(blob[0]), c.header);
      EXPECT_EQ(symmetricEncryptData(c.algorithm, fresh.c_str(), "x"), nullptr);
      EXPECT_EQ(keyBlob(fresh), blob);
    }
  }
}

// generatePKCS7SignedData: the first length whose armoured reply does not
// fit, from a real message of more than 2^24 octets (past it no length
// octet grows before 2^32), and 2^31 - 1 octets: refused at once.
TEST_F(CommandSizesTest, PKCS7RefusesAtTheBoundaryWithoutMemory) {
  const size_t sample = (size_t{1} << 24) + 1;
  const std::string text(sample, 'p');
  const char* reply = generatePKCS7SignedData("SignCert", text.c_str(), kCertId);
  ASSERT_NE(reply, nullptr);
  const std::string armour = member(reply, "generatePKCS7SignedData");
  const size_t lines = std::count(armour.begin(), armour.end(), '\n');
  const size_t frame = std::strlen(reply) - armour.size() - lines;  // each LF is written as two characters
  const size_t overhead = armouredDer(armour).size() - sample;
  // Past 2^24 every length octet around the content is in its four-octet
  // form: the rule agrees with the message here too.
  const auto sampleSizes = morv::security::crypto::generatePKCS7SignedDataSizes(certificateBase64(), sample);
  ASSERT_TRUE(sampleSizes.has_value());
  EXPECT_EQ(sampleSizes->reply, std::strlen(reply));
  auto replyLength = [&](size_t n) {
    const size_t base64 = base64Length(n + overhead);
    const size_t armourLines = (base64 + 63) / 64 + 1;
    return frame + std::strlen("-----BEGIN PKCS7-----") + base64 + 2 * armourLines + std::strlen("-----END PKCS7-----");
  };
  EXPECT_EQ(replyLength(sample), std::strlen(reply));
  size_t low = sample, high = kLongestBuffer;  // replyLength(low) fits, replyLength(high) does not
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    (replyLength(middle) <= kLongestReply ? low : high) = middle;
  }
  EXPECT_TRUE(morv::security::crypto::generatePKCS7SignedDataSizes(certificateBase64(), low)->fits());
  for (size_t n : {high, kLongestBuffer}) {
    SCOPED_TRACE(n);
    auto mapped = mappedAs(n);
    ASSERT_TRUE(mapped->ok());
    size_t growth = 0;
    EXPECT_EQ(measured([&] { return generatePKCS7SignedData("SignCert", mapped->c_str(), kCertId); }, growth),
              nullptr);
    EXPECT_LT(growth, kGrowthLimit);
  }
  const std::string million(1000000, 'a');
  EXPECT_NE(generatePKCS7SignedData("SignCert", million.c_str(), kCertId), nullptr);
}

// selectCertificate: an identifier whose reply cannot fit is neither copied
// nor kept: the first length that cannot, and an identifier of control
// octets whose escapes (six characters each) cannot.  The password is
// checked all the same: a wrong one answers as always; the right one
// answers null and leaves the selection as it was.
TEST_F(CommandSizesTest, SelectionRefusesAnIdentifierWhoseReplyCannotFit) {
  const std::string password = fx::certificate("u01").password;
  ASSERT_TRUE(select(password, "x").isObject());
  const size_t frame = std::strlen(CPluginManagerVZ::getInstance()->m_pRetValue) - 1;
  ASSERT_EQ(select(password, kCertId)["selectCertificate"].asString(), "true");
  const size_t first = kLongestReply - frame + 1;
  EXPECT_TRUE(morv::security::crypto::selectCertificateSizes(std::string(1, 'x')).fits());
  struct Case {
    char fill;
    size_t length;
  };
  for (const Case& c : {Case{'a', first}, Case{'\x01', 400000000}}) {
    SCOPED_TRACE(c.length);
    auto id = std::make_unique<morv_test::MappedText>("", c.fill, c.length, "");
    ASSERT_TRUE(id->ok());
    size_t growth = 0;
    list();
    const char* wrong = measured([&] { return selectCertificate("1", "not the password", id->c_str()); }, growth);
    EXPECT_EQ(wrong == nullptr ? "" : parse(wrong)["ERROR_CODE"].asString(), CPluginManagerVZ::kWrongPasswordCode);
    EXPECT_LT(growth, kGrowthLimit);
    list();
    EXPECT_EQ(measured([&] { return selectCertificate("1", password.c_str(), id->c_str()); }, growth), nullptr);
    EXPECT_LT(growth, kGrowthLimit);
    // The selection made before still signs.
    EXPECT_NE(generateSignatureData("SignCert", "abc", "SHA256", kCertId), nullptr);
  }
}

}  // namespace
