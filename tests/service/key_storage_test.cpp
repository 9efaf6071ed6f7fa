// The key storage against copies of the fixture store: the password check,
// what each kind yields, the protection of the stored password, and folders
// that change after the selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BinData.h"
#include "CertInfo.h"
#include "KeyStorage.h"
#include "PKIUtil.h"
#include "bvapi/csp.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
namespace fx = morv_test::fixtures;
using morv::security::cert::CertInfo;
using morv::security::cert::KeyStorage;
using morv::security::cert::TypeCert;

std::string base64(const std::string& bytes) {
  morv::security::crypto::PKIUtil util;
  return util.encodeBase64(bytes);
}

std::string base64(const std::vector<unsigned char>& bytes) { return base64(std::string(bytes.begin(), bytes.end())); }

std::string fileBase64(const std::string& path) {
  auto bytes = morv_test::read_file(path);
  return base64(bytes);
}

class KeyStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u); }

  // The folder of a user's certificate in the copied home store.
  std::string folderOf(const std::string& user) {
    for (const fx::Listed& l : fx::home_listing())
      if (l.certificate == user) return m_tree.home() + "/" + l.folder;
    ADD_FAILURE() << "no folder for " << user;
    return {};
  }

  CertInfo infoOf(const std::string& user) {
    CertInfo info;
    info.setPath(folderOf(user));
    info.setStorageType(morv::security::cert::STORAGE_HDD);
    return info;
  }

  // A fresh identifier per test: the storage lives as long as the process.
  std::string id(const char* suffix) {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + suffix;
  }

  fx::StoreTree m_tree;
  KeyStorage* m_storage = KeyStorage::getInstance();
};

TEST_F(KeyStorageTest, EachKindOfASelectedCertificate) {
  const fx::Certificate& u01 = fx::certificate("u01");
  CertInfo info = infoOf("u01");
  std::string ident = id("a");
  ASSERT_EQ(m_storage->setPropertyStorageMap(ident, u01.password, info), 0);
  EXPECT_EQ(info.getRandom().size(), 16u);
  EXPECT_EQ(m_storage->getPropertyStorageMap(ident, morv::security::cert::TYPE_SIGN_CERT, true),
            fileBase64(u01.der));
  EXPECT_EQ(m_storage->getPropertyStorageMap(ident, morv::security::cert::TYPE_SIGN_KEY, true),
            fileBase64(u01.rsa_private_key));
  EXPECT_EQ(m_storage->getPropertyStorageMap(ident, morv::security::cert::TYPE_SIGN_KEY_RANDOM, true),
            base64(u01.random));
  EXPECT_EQ(m_storage->getPropertyStorageMap(ident, morv::security::cert::TYPE_KM_CERT, true),
            fileBase64(fx::certificate("u01/km").der));
  for (int kind : {0, 3, 5, 6, 8, 41, 42}) {
    EXPECT_EQ(m_storage->getPropertyStorageMap(ident, static_cast<TypeCert>(kind), true), "") << kind;
  }
  EXPECT_EQ(morv::security::crypto::decryptedPriKey(ident, morv::security::cert::TYPE_NONE), "");
  EXPECT_EQ(morv::security::crypto::decryptedPriKey("", morv::security::cert::TYPE_SIGN_KEY), "");
  EXPECT_EQ(m_storage->getPropertyStorageMap("never-stored", morv::security::cert::TYPE_SIGN_KEY, true), "");
}

TEST_F(KeyStorageTest, EveryStoredKeyFormOpens) {
  for (const char* user : {"u01", "u02", "u03", "u05", "u06"}) {
    SCOPED_TRACE(user);
    const fx::Certificate& u = fx::certificate(user);
    CertInfo info = infoOf(user);
    std::string ident = id(user);
    ASSERT_EQ(m_storage->setPropertyStorageMap(ident, u.password, info), 0);
    std::string key, random;
    ASSERT_EQ(m_storage->findSignKey(ident, key, random), 0);
    EXPECT_EQ(key, fileBase64(u.rsa_private_key));
    EXPECT_EQ(random, base64(u.random));
  }
}

TEST_F(KeyStorageTest, AWrongOrEmptyPasswordStoresNothing) {
  CertInfo info = infoOf("u01");
  std::string ident = id("wrong");
  int rc = m_storage->setPropertyStorageMap(ident, "not the password", info);
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, -1);  // the private-key unit's code
  std::string text;
  EXPECT_EQ(m_storage->findStorageMap(ident, text), -1);
  EXPECT_EQ(m_storage->setPropertyStorageMap(ident, "", info), -1);
  EXPECT_EQ(m_storage->setPropertyStorageMap("", "npki-u01-Pw!", info), -1);
  // A folder without a signing key cannot be opened with any password.
  CertInfo noKey = infoOf("u04");
  EXPECT_EQ(m_storage->setPropertyStorageMap(ident, fx::certificate("u04").password, noKey), -1);
}

TEST_F(KeyStorageTest, ThePasswordIsKeptEncryptedUnderAPerSelectionIv) {
  const fx::Certificate& u01 = fx::certificate("u01");
  std::string ident = id("enc");
  CertInfo first = infoOf("u01");
  ASSERT_EQ(m_storage->setPropertyStorageMap(ident, u01.password, first), 0);
  std::string stored1;
  ASSERT_EQ(m_storage->findStorageMap(ident, stored1), 0);
  EXPECT_EQ(stored1.find(u01.password), std::string::npos);
  EXPECT_EQ(stored1.size() % 16, 0u);

  // Selecting again under the same identifier replaces the entry: new random,
  // new IV, another encryption of the same password.
  CertInfo second = infoOf("u01");
  ASSERT_EQ(m_storage->setPropertyStorageMap(ident, u01.password, second), 0);
  std::string stored2;
  ASSERT_EQ(m_storage->findStorageMap(ident, stored2), 0);
  EXPECT_NE(first.getRandom(), second.getRandom());
  EXPECT_NE(stored1, stored2);

  std::string key, iv, plain;
  ASSERT_EQ(m_storage->getSystemKey(ident, second.getRandom(), key, iv), 0);
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(iv.size(), 16u);
  ASSERT_EQ(m_storage->decryptSystemKey(key, iv, stored2, plain), 0);
  EXPECT_EQ(plain, u01.password);
  EXPECT_EQ(m_storage->getSystemKey(ident, "", key, iv), -1);
}

TEST_F(KeyStorageTest, FolderChangesAreSeenAtTheNextUse) {
  const fx::Certificate& u01 = fx::certificate("u01");
  CertInfo info = infoOf("u01");
  std::string ident = id("gone");
  ASSERT_EQ(m_storage->setPropertyStorageMap(ident, u01.password, info), 0);
  fs::remove(folderOf("u01") + "signPri.key");
  EXPECT_EQ(m_storage->getPropertyStorageMap(ident, morv::security::cert::TYPE_SIGN_KEY, true), "");
  EXPECT_EQ(m_storage->getPropertyStorageMap(ident, morv::security::cert::TYPE_SIGN_KEY_RANDOM, true), "");
  EXPECT_FALSE(m_storage->getPropertyStorageMap(ident, morv::security::cert::TYPE_SIGN_CERT, true).empty());
  fs::remove(folderOf("u01") + "signCert.der");
  EXPECT_EQ(m_storage->getPropertyStorageMap(ident, morv::security::cert::TYPE_SIGN_CERT, true), "");
}

TEST_F(KeyStorageTest, AKeyWithoutRandomHasNoRandomKind) {
  const fx::Certificate& u07 = fx::certificate("u07");
  CertInfo info = infoOf("u07");
  std::string ident = id("u07");
  ASSERT_EQ(m_storage->setPropertyStorageMap(ident, u07.password, info), 0);
  std::string random;
  EXPECT_EQ(m_storage->findSignKeyRandom(ident, random), -1);
  EXPECT_EQ(m_storage->getPropertyStorageMap(ident, morv::security::cert::TYPE_SIGN_KEY_RANDOM, true), "");
  EXPECT_EQ(m_storage->getPropertyStorageMap(ident, morv::security::cert::TYPE_SIGN_KEY, true),
            fileBase64(u07.rsa_private_key));
}

}  // namespace
