// The certificate lists of the fixture stores: entries, order, storage type,
// folder and the ten properties, against the manifest; and CertInfo itself.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "CertInfo.h"
#include "CertInfoList.h"
#include "SecureCertData.h"
#include "bvapi/csp.h"
#include "fixtures.h"
#include "walk_trees.h"

namespace {

namespace fx = morv_test::fixtures;
using namespace morv::security::cert;
using walk_trees::real;
using walk_trees::TreePlatform;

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

class CertInfoListTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u); }
};

// Compares a listing with the manifest's expected one.  The manifest lists
// a folder once per file whose name begins with "signCert.der"; the walk
// takes the file named exactly so, so a repeated neighbour collapses.
void expectListing(const std::shared_ptr<std::deque<CertInfo>>& list, const std::vector<fx::Listed>& expected,
                   const std::string& root, StorageType type) {
  std::vector<fx::Listed> want;
  for (const fx::Listed& l : expected)
    if (want.empty() || want.back().folder != l.folder) want.push_back(l);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const CertInfo& info = (*list)[i];
    const fx::Certificate& c = fx::certificate(want[i].certificate);
    const Json::Value& r = *c.record;
    SCOPED_TRACE(want[i].certificate);
    EXPECT_EQ(info.getPath(), root + "/" + want[i].folder);
    EXPECT_EQ(info.getStorageType(), type);
    EXPECT_EQ(info.getProperty(INFO_USER_DN), c.subject);
    EXPECT_EQ(info.getProperty(INFO_USER_NAME), r["user_name"].asString());
    EXPECT_EQ(info.getProperty(INFO_VALIDATE_TO), localText(r["not_after"].asString(), "59"));
    EXPECT_EQ(info.getProperty(INFO_VALIDATE_FROM), localText(r["not_before"].asString(), "00"));
    EXPECT_EQ(info.getProperty(INFO_ISSUER), r["issuer_short"].asString());
    EXPECT_EQ(info.getProperty(INFO_ISSUER_TO_NAME), r["issuer_short"].asString());
    EXPECT_EQ(info.getProperty(INFO_USAGE), c.key_usage);
    EXPECT_EQ(info.getProperty(INFO_USAGE_TO_NAME), "Certificate");
    if (!c.serial_text.empty()) {
      EXPECT_EQ(info.getProperty(INFO_SERIAL), c.serial_text);
    }
    EXPECT_FALSE(info.getProperty(INFO_SERIAL).empty());
    EXPECT_EQ(info.getProperty(INFO_POLICY), r["policy"].asString());
    EXPECT_EQ(info.getRandom(), "");
  }
}

TEST_F(CertInfoListTest, HomeStore) {
  std::string home = real(fx::path(fx::manifest()["stores"]["home"]["root"].asString()));
  TreePlatform platform(home, "/nonexistent");
  CertInfoList lists(platform);
  expectListing(lists.findCertificateInfo(STORAGE_HDD, "ignored"), fx::home_listing(), home, STORAGE_HDD);
}

TEST_F(CertInfoListTest, VolumeStores) {
  std::string volumes = real(fx::path(fx::manifest()["stores"]["volumes"]["root"].asString()));
  TreePlatform platform("/nonexistent", volumes);
  CertInfoList lists(platform);
  // u09 lacks only its serial text in the manifest (a serial of 9 octets);
  // it is listed exactly when the certificate details give one.
  std::vector<fx::Listed> want = fx::volume_listing("USBKEY");
  const fx::Certificate& u09 = fx::certificate("u09");
  SecureCertData longSerial;
  ASSERT_TRUE(longSerial.load(u09.der));
  if (!longSerial.getSerial().empty()) {
    const Json::Value& recorded = fx::manifest()["stores"]["volumes"]["listings"]["USBKEY"]["recorded"];
    fx::Listed extra;
    extra.folder = recorded[0].asString();
    extra.certificate = "u09";
    ASSERT_NE(extra.folder.find("0019000109"), std::string::npos);
    want.insert(want.begin(), extra);
  }
  expectListing(lists.findCertificateInfo(STORAGE_USB, "USBKEY"), want, volumes + "/USBKEY", STORAGE_USB);
  // No NPKI folder on the volume: no folder list, so no certificate list.
  testing::internal::CaptureStdout();
  EXPECT_EQ(lists.findCertificateInfo(STORAGE_USB, "NONPKI"), nullptr);
  EXPECT_EQ(lists.findCertificateInfo(STORAGE_USB, ".."), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(lists.findCertificateInfo(static_cast<StorageType>(2), "USBKEY"), nullptr);
  EXPECT_EQ(lists.findCertPairInfoList(static_cast<StorageType>(2), "USBKEY"), nullptr);
  auto folders = lists.findCertPairInfoList(STORAGE_USB, "USBKEY");
  ASSERT_NE(folders, nullptr);
  EXPECT_EQ(folders->size(), 2u);  // u09's folder is found, but its details are incomplete
}

TEST_F(CertInfoListTest, CertInfoProperties) {
  CertInfo info;
  for (int i = 0; i < 10; ++i) info.setProperty(static_cast<CertificateInfoType>(i), "p" + std::to_string(i));
  info.setProperty(static_cast<CertificateInfoType>(10), "x");
  info.setProperty(static_cast<CertificateInfoType>(-1), "x");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(info.getProperty(static_cast<CertificateInfoType>(i)), "p" + std::to_string(i));
  EXPECT_EQ(info.getProperty(static_cast<CertificateInfoType>(10)), "");
  EXPECT_EQ(info.getProperty(static_cast<CertificateInfoType>(-1)), "");

  // A certificate that lacks one text leaves the record as it was.
  SecureCertData empty;
  EXPECT_FALSE(info.propertySetting(empty));
  EXPECT_EQ(info.getProperty(INFO_USER_DN), "p0");
  const fx::Certificate& u08 = fx::certificate("u08");  // no certificate policies
  SecureCertData noPolicy;
  ASSERT_TRUE(noPolicy.load(u08.der));
  EXPECT_EQ(noPolicy.getPolicy(), "");
  EXPECT_FALSE(info.propertySetting(noPolicy));
  EXPECT_EQ(info.getProperty(INFO_POLICY), "p9");

  const fx::Certificate& u01 = fx::certificate("u01");
  SecureCertData cert;
  ASSERT_TRUE(cert.load(u01.der));
  ASSERT_TRUE(info.propertySetting(cert));
  EXPECT_EQ(info.getProperty(INFO_USER_DN), u01.subject);
  EXPECT_EQ(info.getProperty(INFO_SERIAL), u01.serial_text);

  // Copies are deep.
  CertInfo copy = info;
  copy.setProperty(INFO_USER_DN, "changed");
  EXPECT_EQ(info.getProperty(INFO_USER_DN), u01.subject);
}

TEST_F(CertInfoListTest, SelectionRandom) {
  CertInfo info;
  EXPECT_EQ(info.getRandom(), "");
  ASSERT_EQ(info.generateRandom(), 0);
  std::string first = info.getRandom();
  EXPECT_EQ(first.size(), 16u);
  ASSERT_EQ(info.generateRandom(), 0);
  EXPECT_EQ(info.getRandom().size(), 16u);
  EXPECT_NE(info.getRandom(), first);
}

}  // namespace
