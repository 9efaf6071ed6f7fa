// Certificate and key objects over the fixture certificates and keys: the
// record's texts, the derived names, encryption, signatures and the folder
// loaders.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "BinData.h"
#include "SecureCertData.h"
#include "SecureCertPair.h"
#include "SecureKeyData.h"
#include "SecureKeyPair.h"
#include "bvapi/csp.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace {

namespace fx = morv_test::fixtures;
namespace fs = std::filesystem;
using morv::security::cert::SecureCertData;
using morv::security::cert::SecureCertPair;
using morv::security::cert::SecureKeyData;
using morv::security::cert::SecureKeyPair;
using morv::util::BinData;

class CertObjects : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u); }
};

BinData fileBytes(const std::string& path) {
  std::vector<unsigned char> bytes = morv_test::read_file(path);
  return BinData(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

BinData bytesOf(const std::string& text) {
  return BinData(reinterpret_cast<const unsigned char*>(text.data()), static_cast<uint32_t>(text.size()));
}

// "YYYY-MM-DDThh:mm:ssZ" as the record shows it: local time, seconds
// replaced by |seconds|.
std::string localText(const std::string& utc, const char* seconds) {
  std::tm tm{};
  strptime(utc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::time_t t = timegm(&tm);
  std::tm local{};
  localtime_r(&t, &local);
  char out[64];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:", &local);
  return std::string(out) + seconds;
}

TEST_F(CertObjects, RecordTextsOfEveryPersonalCertificate) {
  for (const std::string& id : fx::user_ids()) {
    const fx::Certificate& c = fx::certificate(id);
    const Json::Value& r = *c.record;
    BinData der = fileBytes(c.der);
    SecureCertData cert(der);
    SCOPED_TRACE(id);
    EXPECT_FALSE(cert.empty());
    EXPECT_EQ(cert.getCertString(), der.toBase64());
    EXPECT_EQ(cert.getUserDN(), c.subject);
    EXPECT_EQ(cert.getIssueDN(), c.issuer);
    EXPECT_EQ(cert.getUserName(), r["user_name"].asString());
    EXPECT_EQ(cert.getIssuer(), r["issuer_short"].asString());
    EXPECT_EQ(cert.getIssuerMappingToString(), r["issuer_short"].asString());
    EXPECT_EQ(cert.getUsage(), c.key_usage);
    EXPECT_EQ(cert.getPolicy(), r["policy"].asString());
    EXPECT_EQ(cert.getPolicyMappingToString(), "Certificate");
    EXPECT_EQ(cert.getUserKeyID(), r["subject_key_id"].asString());
    EXPECT_EQ(cert.getAuthorityKeyID(), r["authority_key_id"].asString());
    EXPECT_EQ(cert.getDistributionPoints(), r["distribution_points"].asString());
    EXPECT_EQ(cert.getValidateFrom(), localText(r["not_before"].asString(), "00"));
    EXPECT_EQ(cert.getValidateTo(), localText(r["not_after"].asString(), "59"));
    EXPECT_EQ(cert.getDetailValidateTo(), cert.getValidateTo());
    EXPECT_EQ(cert.getPublicKeySize(), 2048 + 8 * 14);  // the RSAPublicKey's BIT STRING of a 2048-bit key
    EXPECT_FALSE(cert.getSignature().empty());
    EXPECT_FALSE(cert.getPublicKey().empty());
    // The same from the Base64 text.
    SecureCertData fromText(der.toBase64());
    EXPECT_EQ(fromText.getUserDN(), c.subject);
    EXPECT_EQ(fromText.getCertString(), der.toBase64());
  }
}

TEST_F(CertObjects, EmptyAndBrokenCertificates) {
  SecureCertData none;
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.parse());
  EXPECT_EQ(none.getCertString(), "");
  EXPECT_EQ(none.getUserDN(), "");
  EXPECT_EQ(none.getPublicKeySize(), 0);
  EXPECT_EQ(none.getPolicyMappingToString(), "Certificate");
  EXPECT_EQ(none.getPolicyToName(""), "Certificate");

  std::vector<unsigned char> der = morv_test::read_file(fx::certificate("u01").der);
  BinData truncated(der.data(), 100);
  SecureCertData broken(truncated);
  EXPECT_FALSE(broken.empty());
  EXPECT_FALSE(broken.parse());
  EXPECT_EQ(broken.getUserDN(), "");
  EXPECT_EQ(broken.getSerial(), "");

  SecureCertData fromBadText(std::string("not base64 at all!"));
  EXPECT_EQ(fromBadText.getUserDN(), "");
}

TEST_F(CertObjects, LoadFillsTheRecordOnlyAndLoadFileTheBytesOnly) {
  const fx::Certificate& u01 = fx::certificate("u01");
  SecureCertData cert;
  EXPECT_TRUE(cert.load(u01.der));
  EXPECT_EQ(cert.getUserDN(), u01.subject);
  EXPECT_TRUE(cert.empty());
  EXPECT_EQ(cert.getCertString(), "");
  EXPECT_FALSE(cert.load("/nonexistent/signCert.der"));
  EXPECT_EQ(cert.getUserDN(), "");

  SecureCertData bytes;
  EXPECT_TRUE(bytes.loadFile(u01.der));
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.getUserDN(), "");
  EXPECT_TRUE(bytes.parse());
  EXPECT_EQ(bytes.getUserDN(), u01.subject);
  EXPECT_TRUE(bytes.loadFile("/nonexistent/signCert.der"));
  EXPECT_TRUE(bytes.empty());
}

TEST(DistinguishedNames, UserNames) {
  struct Case {
    const char* dn;
    const char* want;
  } cases[] = {
      {"cn=user01(),ou=personal,o=bank,c=KR", "user01()"},
      {"cn=user01(),o=bank,c=KR", ""},        // no ",ou"
      {"ou=x,o=bank,c=KR", ""},               // no "cn="
      {"", ""},
      {"ou=a,ou=b,cn=late", "late"},          // ",ou" before "cn=": to the end
      {"cn=a+cn=b,ou=x", "a+cn=b"},
      {"cn=,ou=x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(morv::security::cert::userNameOfDN(c.dn), c.want) << c.dn;
}

TEST(DistinguishedNames, Issuers) {
  struct Case {
    const char* dn;
    const char* want;
  } cases[] = {
      {"cn=CA1,ou=AccreditedCA,o=Dalvena,c=KR", "Dalvena"},
      {"cn=CA1,o=Other,c=KR", "Other"},
      {"cn=CA1,c=KR", ""},
      {"", ""},
      {"cn=Quenbar MORV,o=x,c=KR", "MORV"},    // table order, not text order
      {"cn=ULMIRA,o=Up,c=KR", "Up"},           // case-sensitive search
      {"cn=x,o=ulmiraX,c=KR", "ulmira"},       // anywhere
      {"cn=x,o=Pirolex", "Pirolex"},
      {"cn=x,o=NoCountry", ""},                // no ",c"
      {"c=KR,cn=x,o=Last", "Last"},            // ",c" (of ",cn") before "o="
  };
  for (const Case& c : cases) EXPECT_EQ(morv::security::cert::issuerOfDN(c.dn), c.want) << c.dn;
}

TEST_F(CertObjects, EncryptToTheCertificateAndDecryptWithTheKey) {
  const fx::Certificate& u01 = fx::certificate("u01");
  SecureCertData cert(fileBytes(u01.der));
  SecureKeyData key(fileBytes(u01.key_file(u01.store_form)));
  std::string plain = bytesOf("a session key, 32 bytes long....").toBase64();
  for (int scheme : {500, 501}) {
    std::string cipher;
    ASSERT_EQ(cert.encrypt(plain, scheme, cipher), 0) << scheme;
    std::string back;
    ASSERT_EQ(key.decrypt(cipher, u01.password, scheme, back), 0) << scheme;
    EXPECT_EQ(back, plain);
    std::string untouched = "old";
    EXPECT_NE(key.decrypt(cipher, "wrong password", scheme, untouched), 0);
    EXPECT_EQ(untouched, "old");
  }
  std::string out = "kept";
  EXPECT_EQ(cert.encrypt(plain, 502, out), -1);
  EXPECT_EQ(cert.encrypt("", 500, out), -1);
  EXPECT_EQ(SecureCertData().encrypt(plain, 500, out), -1);
  EXPECT_EQ(key.decrypt("", u01.password, 500, out), -1);
  EXPECT_EQ(key.decrypt(plain, "", 500, out), -1);
  EXPECT_EQ(key.decrypt(plain, u01.password, 499, out), -1);
  EXPECT_EQ(out, "kept");
}

TEST_F(CertObjects, SignWithTheKeyAndVerifyWithTheCertificate) {
  for (const char* id : {"u01", "u03", "u05"}) {
    const fx::Certificate& u = fx::certificate(id);
    SecureCertData cert(fileBytes(u.der));
    SecureKeyData key(fileBytes(u.key_file(u.store_form)));
    BinData data = bytesOf("this is Origin Message");
    BinData signature;
    ASSERT_EQ(key.generateSignature(203, u.password, data, signature), 0) << id;
    EXPECT_EQ(signature.size(), 256) << id;
    EXPECT_EQ(cert.verifySignature(signature.toBase64(), data.toBase64(), 203), 0) << id;
    EXPECT_EQ(cert.verifySignature(signature.toBase64(), bytesOf("other").toBase64(), 203), 12005) << id;
    BinData other;
    EXPECT_NE(key.generateSignature(203, "npki-wrong-Pw!", data, other), 0) << id;
  }
  const fx::Certificate& u01 = fx::certificate("u01");
  SecureKeyData key(fileBytes(u01.key_file(u01.store_form)));
  BinData data = bytesOf("x"), signature;
  // Refused before any work: numbers outside 200 to 211, empty data or password, empty key.
  EXPECT_EQ(key.generateSignature(199, u01.password, data, signature), -1);
  EXPECT_EQ(key.generateSignature(212, u01.password, data, signature), -1);
  EXPECT_EQ(key.generateSignature(203, "", data, signature), -1);
  EXPECT_EQ(key.generateSignature(203, u01.password, BinData(), signature), -1);
  EXPECT_EQ(SecureKeyData().generateSignature(203, u01.password, data, signature), -1);
  SecureCertData cert(fileBytes(u01.der));
  EXPECT_EQ(cert.verifySignature("AAAA", "AAAA", 212), -1);
  EXPECT_EQ(cert.verifySignature("", "AAAA", 203), -1);
}

TEST_F(CertObjects, KeyDataFiles) {
  const fx::Certificate& u01 = fx::certificate("u01");
  SecureKeyData key;
  EXPECT_TRUE(key.empty());
  EXPECT_EQ(key.getKeyString(), "");
  EXPECT_TRUE(key.loadFile(u01.key_file("pbes2-seed")));
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(key.getKeyString(), fileBytes(u01.key_file("pbes2-seed")).toBase64());
  EXPECT_TRUE(key.loadFile("/nonexistent/signPri.key"));
  EXPECT_TRUE(key.empty());
}

TEST_F(CertObjects, FolderLoaders) {
  morv_test::TempDir dir;
  const fx::Certificate& u01 = fx::certificate("u01");
  const fx::Certificate& km = fx::certificate("u01/km");
  std::string full = dir.file("full") + "/", signOnly = dir.file("sign") + "/", none = dir.file("none") + "/";
  for (const std::string& d : {full, signOnly, none}) fs::create_directories(d);
  fs::copy_file(u01.der, full + "signCert.der");
  fs::copy_file(u01.key_file(u01.store_form), full + "signPri.key");
  fs::copy_file(km.der, full + "kmCert.der");
  fs::copy_file(km.key_file(km.store_form), full + "kmPri.key");
  fs::copy_file(u01.der, signOnly + "signCert.der");
  fs::copy_file(u01.key_file(u01.store_form), signOnly + "signPri.key");

  SecureCertPair pair;
  EXPECT_TRUE(pair.empty());
  ASSERT_EQ(pair.loadDirectory(full), 1);
  ASSERT_NE(pair.getSignCertPair(), nullptr);
  ASSERT_NE(pair.getKmCertPair(), nullptr);
  EXPECT_EQ(pair.getSignCertPair()->getCertData()->getCertString(), fileBytes(u01.der).toBase64());
  EXPECT_EQ(pair.getKmCertPair()->getCertData()->getCertString(), fileBytes(km.der).toBase64());
  EXPECT_EQ(pair.getKmCertPair()->getKeyData()->getKeyString(), fileBytes(km.key_file(km.store_form)).toBase64());
  // The pair loaders fill the bytes alone.
  EXPECT_EQ(pair.getSignCertPair()->getCertData()->getUserDN(), "");

  SecureCertPair sign;
  ASSERT_EQ(sign.loadDirectory(signOnly), 1);
  EXPECT_FALSE(sign.getSignCertPair()->empty());
  ASSERT_NE(sign.getKmCertPair(), nullptr);
  EXPECT_TRUE(sign.getKmCertPair()->empty());
  EXPECT_TRUE(sign.getKmCertPair()->getCertData()->empty());

  SecureCertPair nothing;
  ASSERT_EQ(nothing.loadDirectory(none), 1);
  EXPECT_FALSE(nothing.empty());
  EXPECT_TRUE(nothing.getSignCertPair()->empty());
  EXPECT_TRUE(nothing.getSignCertPair()->getCertData()->empty());
  EXPECT_TRUE(nothing.getKmCertPair()->empty());

  SecureCertPair unset;
  EXPECT_EQ(unset.loadDirectory(""), 0);
  EXPECT_TRUE(unset.empty());

  SecureKeyPair odd(3);
  EXPECT_FALSE(odd.loadDirectory(full));
  EXPECT_EQ(odd.getCertData(), nullptr);
}

TEST_F(CertObjects, PairsFromBuffers) {
  const fx::Certificate& u01 = fx::certificate("u01");
  BinData cert = fileBytes(u01.der), key = fileBytes(u01.key_file(u01.store_form));
  SecureCertPair both;
  ASSERT_TRUE(both.loadKeyPairBinData(cert, key, cert, key));
  ASSERT_NE(both.getKmCertPair(), nullptr);
  EXPECT_EQ(both.getSignCertPair()->getCertData()->getCertString(), cert.toBase64());
  EXPECT_EQ(both.getSignCertPair()->getCertData()->getUserDN(), "");
  EXPECT_EQ(both.getSignCertPair()->getKeyData()->getKeyString(), key.toBase64());
  SecureCertPair signOnly;
  ASSERT_TRUE(signOnly.loadKeyPairBinData(cert, key, BinData(), key));
  EXPECT_NE(signOnly.getSignCertPair(), nullptr);
  EXPECT_EQ(signOnly.getKmCertPair(), nullptr);
  SecureCertPair none;
  ASSERT_TRUE(none.loadKeyPairBinData(BinData(), key, BinData(), BinData()));
  EXPECT_TRUE(none.empty());
}

TEST(SecureCertPairPassword, StoresACopy) {
  SecureCertPair pair;
  std::string password = "npki-u01-Pw!";
  pair.setPassword(password);
  password[0] = 'X';
  EXPECT_EQ(pair.getPassword(), "npki-u01-Pw!");
  std::string other = "second";
  pair.setPassword(other);
  EXPECT_EQ(pair.getPassword(), "second");
}

}  // namespace
