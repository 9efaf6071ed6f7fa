// Named symmetric keys: key and IV sizes, the key blob handed to a server,
// one cipher and mode per name, and ciphertexts that OpenSSL decrypts with
// the exported key and IV.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PKIUtil.h"
#include "Symmetrickey.h"
#include "bvapi/csp.h"
#include "fixtures.h"
#include "hex.h"
#include "mapped_text.h"
#include "process.h"
#include "reserved_bytes.h"
#include "temp_dir.h"

using morv::security::cert::Symmetrickey;
using morv::security::crypto::PKIUtil;

namespace {

std::string decode64(const std::string& text) {
  PKIUtil util;
  return util.decodeBase64(text);
}

class SymmetricKeys : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u); }
};

struct BlobCase {
  const char* algorithm;
  size_t keyLength;
  size_t ivLength;
  unsigned char header;
};

TEST_F(SymmetricKeys, BlobCarriesHeaderIvAndKeyOfTheName) {
  const BlobCase cases[] = {
      {"SEED/ECB/PADDING", 16, 0, 0x12},      {"SEED/CBC/PADDING", 16, 16, 0x11},
      {"ARIA256/CBC/PADDING", 32, 16, 0x31},  {"ARIA192/OFB/NOPADDING", 24, 16, 0x33},
      {"ARIA/CFB/NOPADDING", 16, 16, 0x34},   {"3DES/CBC/PADDING", 24, 16, 0x21},
      {"DES/OFB/NOPADDING", 8, 16, 0x23},     {"AES/CFB/NOPADDING", 16, 16, 0x04},
      {"AES256/ECB/PADDING", 32, 0, 0x02},    {"AES128/CBC/PADDING", 16, 16, 0x01},
      {"RC2/CBC/PADDING", 8, 16, 0x01},       {"SEED/CTR/PADDING", 16, 16, 0x10},
      {"SEED/NON/PADDING", 16, 0, 0x11},
  };
  for (const BlobCase& c : cases) {
    SCOPED_TRACE(c.algorithm);
    PKIUtil util;
    // CTR and no-mode keys are made although the cipher refuses to run them.
    util.symmEncryptData(c.algorithm, "k", "0123456789abcdef");
    std::string blob = decode64(util.symmetricKeys().getSymmetricKeyIV("k"));
    ASSERT_EQ(blob.size(), 1 + c.ivLength + c.keyLength);
    EXPECT_EQ(static_cast<unsigned char>(blob[0]), c.header);
    EXPECT_EQ(blob.substr(1 + c.ivLength), decode64(util.symmetricKeys().getSymmetricKey("k")));
    EXPECT_EQ(blob.substr(1, c.ivLength), decode64(util.symmetricKeys().getSymmetricIV("k")));
  }
}

struct OpensslCase {
  const char* algorithm;
  const char* openssl;  // cipher name of openssl enc
  bool padding;
};

TEST_F(SymmetricKeys, OpensslDecryptsWithTheExportedKeyAndIv) {
  const OpensslCase cases[] = {
      {"SEED/CBC/PADDING", "seed-cbc", true},         {"SEED/ECB/PADDING", "seed-ecb", true},
      {"SEED/CFB/NOPADDING", "seed-cfb", false},      {"SEED/OFB/NOPADDING", "seed-ofb", false},
      {"ARIA/CBC/PADDING", "aria-128-cbc", true},     {"ARIA192/ECB/PADDING", "aria-192-ecb", true},
      {"ARIA256/CFB/NOPADDING", "aria-256-cfb", false}, {"ARIA128/OFB/NOPADDING", "aria-128-ofb", false},
      {"AES/CBC/PADDING", "aes-128-cbc", true},       {"AES192/CBC/NOPADDING", "aes-192-cbc", false},
      {"AES256/ECB/PADDING", "aes-256-ecb", true},    {"AES128/CFB/NOPADDING", "aes-128-cfb", false},
      {"3DES/CBC/PADDING", "des-ede3-cbc", true},     {"DES/CBC/PADDING", "des-cbc", true},
  };
  const std::string plain = "thirty-two bytes of plain text!!";  // whole blocks for NOPADDING
  for (const OpensslCase& c : cases) {
    SCOPED_TRACE(c.algorithm);
    PKIUtil util;
    std::string cipher = decode64(util.symmEncryptData(c.algorithm, "name", plain));
    ASSERT_FALSE(cipher.empty());
    if (c.padding) {
      EXPECT_EQ(cipher.size() % 8, 0u);
    }
    std::string key = decode64(util.symmetricKeys().getSymmetricKey("name"));
    std::string iv = decode64(util.symmetricKeys().getSymmetricIV("name"));
    std::vector<std::string> args = {"enc", "-d", std::string("-") + c.openssl, "-K", morv_test::to_hex(key.data(), key.size())};
    if (!iv.empty()) {
      // DES takes an 8-byte IV: the first half of the name's 16 bytes.
      size_t ivLength = std::string(c.openssl).rfind("des", 0) == 0 ? 8 : 16;
      args.insert(args.end(), {"-iv", morv_test::to_hex(iv.data(), ivLength)});
    }
    if (!c.padding) args.push_back("-nopad");
    args.insert(args.end(), {"-provider", "legacy", "-provider", "default"});
    EXPECT_EQ(morv_test::openssl(args, cipher), plain);
  }
}

TEST_F(SymmetricKeys, ANameKeepsItsKeyIvCipherAndMode) {
  PKIUtil util;
  std::string first = util.symmEncryptData("SEED/CBC/PADDING", "session", "sixteen byte msg");
  std::string again = util.symmEncryptData("SEED/CBC/PADDING", "session", "sixteen byte msg");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, again);
  // A whole padding block follows sixteen bytes.
  EXPECT_EQ(decode64(first).size(), 32u);
  // Another cipher or mode for the same name is refused; the key is unchanged.
  std::string blob = util.symmetricKeys().getSymmetricKeyIV("session");
  EXPECT_EQ(util.symmEncryptData("AES256/CBC/PADDING", "session", "data"), "");
  EXPECT_EQ(util.symmEncryptData("SEED/ECB/PADDING", "session", "data"), "");
  EXPECT_EQ(util.symmetricKeys().getSymmetricKeyIV("session"), blob);
  // Another name under another cipher leaves the first name's blob alone.
  EXPECT_FALSE(util.symmEncryptData("AES256/CBC/PADDING", "other", "data").empty());
  EXPECT_EQ(util.symmetricKeys().getSymmetricKeyIV("session"), blob);
  EXPECT_EQ(static_cast<unsigned char>(decode64(blob)[0]), 0x11);
  // Names made under ECB stay without IV: a later CBC use fails.
  EXPECT_FALSE(util.symmEncryptData("SEED/ECB/PADDING", "ecb", "data").empty());
  EXPECT_EQ(util.symmEncryptData("SEED/CBC/PADDING", "ecb", "data"), "");
  EXPECT_EQ(util.symmetricKeys().getSymmetricIV("ecb"), "");
}

TEST_F(SymmetricKeys, RefusedRequestsAnswerEmpty) {
  PKIUtil util;
  EXPECT_EQ(util.symmEncryptData("SEED/CBC/PADDING", "", "data"), "");
  EXPECT_EQ(util.symmEncryptData("SEED/CBC/PADDING", "n", ""), "");
  EXPECT_EQ(util.symmEncryptData("SEED/CBC", "n", "data"), "");
  EXPECT_EQ(util.symmEncryptData("seed/CBC/PADDING", "n", "data"), "");
  EXPECT_EQ(util.symmEncryptData("SEED/CBC/pad", "n", "data"), "");
  // CTR is accepted by the names and refused by the cipher; the key stays.
  EXPECT_EQ(util.symmEncryptData("SEED/CTR/PADDING", "ctr", "data"), "");
  EXPECT_TRUE(util.symmetricKeys().findSymmetricKey("ctr"));
  EXPECT_EQ(util.symmetricKeys().getSymmetricKeyIV("unknown"), "");
  ASSERT_FALSE(util.symmEncryptData("SEED/CBC/PADDING", "np", "data").empty());
  EXPECT_EQ(util.getSymmKeyIVs("AAAA", 502, "np"), "");
  EXPECT_EQ(util.getSymmKeyIVs("", 500, "np"), "");
  EXPECT_EQ(util.getSymmKeyIVs("AAAA", 500, "unknown"), "");
}

// Data longer than a toolkit buffer holds is refused by its length (the
// region is reserved, never read): no digest or Base64 of a part of it, and
// no key made for it.  (Data whose Base64 alone is too long takes gigabytes
// to refuse if the check is lost: the slow tests of the commands hold it.)
TEST_F(SymmetricKeys, DataTooLongForAToolkitBufferIsRefused) {
  constexpr size_t kOver = size_t{INT32_MAX} + 1;
  constexpr size_t kWrapsToThree = (size_t{1} << 32) + 3;  // 3 when cut to 32 bits
  ReservedBytes region(kWrapsToThree);
  ASSERT_TRUE(region.ok());
  PKIUtil util;
  // Sizes are compared, so that a long answer is not printed.
  for (size_t length : {kOver, kWrapsToThree}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(util.encodeBase64(region.view(length)).size(), 0u);
    EXPECT_EQ(util.symmEncryptData("SEED/CBC/PADDING", "long", region.view(length)).size(), 0u);
  }
  EXPECT_FALSE(util.symmetricKeys().findSymmetricKey("long"));
  for (size_t length : {kOver, kWrapsToThree}) EXPECT_EQ(util.genHashValue(104, region.view(length)), "") << length;
  // Three of the same octets are read.
  const std::string threeZeros(3, '\0');
  EXPECT_EQ(decode64(util.genHashValue(104, region.view(3))),
            morv_test::openssl({"dgst", "-sha256", "-binary"}, threeZeros));
  EXPECT_EQ(util.encodeBase64(region.view(3)), "AAAA");
  EXPECT_FALSE(util.symmEncryptData("SEED/CBC/PADDING", "long", region.view(3)).empty());
}

// In a mode the crypto module refuses (no mode, CTR; RC4 too) the key of a
// name is made as in any mode and the answer is empty, the data measured but
// never read: the longest data whose Base64 fits, a view of reserved memory,
// is not encoded (which takes gigabytes), and one octet more, or no data or
// no name, is refused before a key is made.  A name made under CBC keeps
// its key.
TEST_F(SymmetricKeys, RefusedModesMakeTheKeyWithoutReadingTheData) {
  struct Case {
    const char* algorithm;
    size_t keyLength;
    size_t ivLength;
    unsigned char header;
  };
  const Case cases[] = {
      {"SEED/CTR/PADDING", 16, 16, 0x10},
      {"AES/NON/NOPADDING", 16, 0, 0x01},
      {"RC4/CTR/PADDING", 8, 16, 0x00},
      {"ARIA256/NON/PADDING", 32, 0, 0x31},
  };
  constexpr size_t kLongestEncoded = size_t{INT32_MAX} / 4 * 3;  // its Base64: 2^31 - 4 characters
  ReservedBytes region(kLongestEncoded + 1);
  ASSERT_TRUE(region.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algorithm);
    PKIUtil util;
    EXPECT_EQ(util.symmEncryptData(c.algorithm, "over", region.view(kLongestEncoded + 1)).size(), 0u);
    EXPECT_EQ(util.symmEncryptData(c.algorithm, "empty", ""), "");
    EXPECT_EQ(util.symmEncryptData(c.algorithm, "", "data"), "");
    EXPECT_TRUE(util.symmetricKeys().isEmptyKeyMap());

    ASSERT_FALSE(util.symmEncryptData("SEED/CBC/PADDING", "cbc", "data").empty());
    const std::string cbcBlob = util.symmetricKeys().getSymmetricKeyIV("cbc");
    morv_test::AnonymousMemoryPeak peak;
    EXPECT_EQ(util.symmEncryptData(c.algorithm, "longest", region.view(kLongestEncoded)).size(), 0u);
    EXPECT_EQ(util.symmEncryptData(c.algorithm, "cbc", region.view(kLongestEncoded)).size(), 0u);
    EXPECT_LT(peak.growth(), size_t{100} << 20);
    EXPECT_EQ(util.symmetricKeys().getSymmetricKeyIV("cbc"), cbcBlob);
    const std::string blob = decode64(util.symmetricKeys().getSymmetricKeyIV("longest"));
    ASSERT_EQ(blob.size(), 1 + c.ivLength + c.keyLength);
    EXPECT_EQ(static_cast<unsigned char>(blob[0]), c.header);
  }
}

// The blob goes to the server certificate's own key, the one in its
// subjectPublicKeyInfo, even where its subject carries another key's
// SubjectPublicKeyInfo (leaf-trap of make_key_field_certs.py): the holder's
// private key opens it, the other key's does not.
TEST_F(SymmetricKeys, BlobIsEncryptedToTheServerCertificatesOwnKey) {
  namespace fx = morv_test::fixtures;
  static const fx::MadeFiles made("tests/src/csp/make_key_field_certs.py");
  ASSERT_TRUE(made.made()) << made.error();
  auto read = [](const std::string& path) {
    std::vector<unsigned char> b = morv_test::read_file(path);
    return std::string(b.begin(), b.end());
  };
  PKIUtil util;
  std::string certificate = util.encodeBase64(read(made.file("leaf-trap.der")));
  std::string holder = read(fx::certificate("u01").rsa_private_key);
  std::string other = read(fx::certificate("u02").rsa_private_key);
  ASSERT_FALSE(certificate.empty() || holder.empty() || other.empty());
  ASSERT_FALSE(util.symmEncryptData("SEED/CBC/PADDING", "server", "data").empty());
  std::string blob = decode64(util.symmetricKeys().getSymmetricKeyIV("server"));
  ASSERT_EQ(blob.size(), 33u);
  auto opened_by = [](const std::string& sealed, const std::string& key, int scheme) {
    _UString in{static_cast<int32_t>(sealed.size()),
                reinterpret_cast<unsigned char*>(const_cast<char*>(sealed.data()))};
    _UString k{static_cast<int32_t>(key.size()), reinterpret_cast<unsigned char*>(const_cast<char*>(key.data()))};
    _UString out{};
    std::string plain;
    testing::internal::CaptureStderr();  // the refusal of the other key is logged
    uint32_t rc = BVAPI_CSP_RSADecryptWithPri(&in, &k, scheme, &out);
    testing::internal::GetCapturedStderr();
    if (rc == 0 && out.value != nullptr)
      plain.assign(reinterpret_cast<char*>(out.value), static_cast<size_t>(out.length));
    BVAPI_BIN_Reset(&out);
    return plain;
  };
  for (int scheme : {500, 501}) {
    SCOPED_TRACE(scheme);
    std::string sealed = decode64(util.getSymmKeyIVs(certificate, scheme, "server"));
    ASSERT_FALSE(sealed.empty());
    EXPECT_EQ(opened_by(sealed, holder, scheme), blob);
    EXPECT_NE(opened_by(sealed, other, scheme), blob);
  }
}

TEST_F(SymmetricKeys, DecryptionUndoesEncryption) {
  Symmetrickey keys;
  keys.setProperties(Symmetrickey::SYMM_ALGORITHM, 319);
  keys.setProperties(Symmetrickey::SYMM_MODE, 402);
  keys.setProperties(Symmetrickey::SYMM_PADDING, 1);
  ASSERT_TRUE(keys.createSymmetricKey("n"));
  std::string cipher, plain;
  ASSERT_EQ(keys.symmetricEncrypt("n", "aGVsbG8gd29ybGQ=", cipher), 0);
  ASSERT_EQ(keys.symmetricDecrypt("n", cipher, plain), 0);
  EXPECT_EQ(plain, "aGVsbG8gd29ybGQ=");
  EXPECT_EQ(keys.symmetricEncrypt("", "aGVsbG8=", cipher), -1);
  EXPECT_EQ(keys.symmetricEncrypt("missing", "aGVsbG8=", cipher), -1);
  // The caller's IV is the stored one.
  std::string iv = "0123456789abcdef";
  ASSERT_TRUE(keys.createSymmetricKey(iv, "given"));
  EXPECT_EQ(decode64(keys.getSymmetricIV("given")), "0123456789abcdef");
  std::string empty;
  ASSERT_TRUE(keys.createSymmetricKey(empty, "fresh"));
  EXPECT_EQ(empty.size(), 16u);
  EXPECT_EQ(decode64(keys.getSymmetricIV("fresh")), empty);
  EXPECT_TRUE(keys.clearSymmetricKey("fresh"));
  EXPECT_FALSE(keys.clearSymmetricKey("fresh"));
}

}  // namespace
