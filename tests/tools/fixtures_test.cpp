// The fixture helper of tests/support against the generated tree: what the
// helper hands out must be the files the manifest describes, and a copied
// store must keep the cases that discovery has to meet (links stay links).
#include "fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "process.h"
#include "temp_dir.h"

namespace fx = morv_test::fixtures;
namespace fs = std::filesystem;
using morv_test::read_file;

namespace {

bool is_link(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

TEST(Fixtures, CertificatesMatchTheirFiles) {
  auto ids = fx::user_ids();
  ASSERT_GE(ids.size(), 10u);
  EXPECT_EQ(ids.front(), "u01");
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    const auto& c = fx::certificate(id);
    EXPECT_EQ(c.kind, "sign");
    auto der = read_file(c.der);
    ASSERT_GT(der.size(), 500u);
    EXPECT_EQ(der[0], 0x30);
    // The PEM file is the same certificate: openssl converts one into the other.
    auto pem_der = morv_test::openssl({"x509", "-in", c.pem, "-outform", "DER"});
    EXPECT_EQ(std::string(der.begin(), der.end()), pem_der);
    EXPECT_FALSE(c.password.empty());
    EXPECT_TRUE(c.random.empty() || c.random.size() == 20u);
    EXPECT_EQ(c.random.empty(), (*c.record)["identity"].isNull());
    for (const auto& form : fx::key_forms()) {
      auto key = read_file(c.key_file(form));
      ASSERT_FALSE(key.empty()) << form;
      EXPECT_EQ(key[0], 0x30) << form;
    }
    EXPECT_NE(c.subject.find("cn="), std::string::npos);
    EXPECT_NE(c.issuer.find("o=" + c.authority + ",c=KR"), std::string::npos);
  }
  EXPECT_EQ(fx::certificate("u01/km").kind, "km");
  EXPECT_TRUE(fx::certificate("u01/km").random.empty());
  EXPECT_EQ(fx::certificate("server").kind, "server");
  EXPECT_EQ(fx::certificate("MORV").kind, "ca");
  EXPECT_EQ(fx::certificate("root").subject, fx::certificate("root").issuer);
}

TEST(Fixtures, KeyDecryptsWithItsPasswordOnly) {
  // A PBES2 form goes through openssl with the manifest's password; the
  // result is the RSA key file the helper names.
  const auto& c = fx::certificate("u03");
  auto out = morv_test::run_process({"openssl", "pkcs8", "-provider", "legacy", "-provider", "default",
                                     "-inform", "DER", "-in", c.key_file("pbes2-seed"), "-passin",
                                     "pass:" + c.password, "-outform", "DER"});
  ASSERT_EQ(out.status, 0) << out.err;
  auto rsa = read_file(c.rsa_private_key);
  EXPECT_EQ(out.out, std::string(rsa.begin(), rsa.end()));
  auto wrong = morv_test::run_process({"openssl", "pkcs8", "-provider", "legacy", "-provider", "default",
                                       "-inform", "DER", "-in", c.key_file("pbes2-3des"), "-passin",
                                       "pass:" + c.password + "x", "-outform", "DER"});
  EXPECT_NE(wrong.status, 0);
}

TEST(Fixtures, OtherAndBadKeysAreWhereTheHelperSays) {
  const auto& u = fx::certificate("u01");
  auto rsa = read_file(u.rsa_private_key);
  for (const char* form : {"pbes2-seed", "pbes2-3des"}) {
    auto out = morv_test::run_process({"openssl", "pkcs8", "-provider", "legacy", "-provider", "default",
                                       "-inform", "DER", "-in", fx::openssl_key_file(form), "-passin",
                                       "pass:" + u.password, "-outform", "DER"});
    ASSERT_EQ(out.status, 0) << form << ": " << out.err;
    EXPECT_EQ(out.out, std::string(rsa.begin(), rsa.end())) << form;
  }
  EXPECT_EQ(read_file(fx::bad_key_file("truncated")).size(), 100u);
  auto other = read_file(fx::bad_key_file("other-password"));
  EXPECT_EQ(other.size(), read_file(u.key_file("seed-pbkdf1")).size());
  EXPECT_NE(other, read_file(u.key_file("seed-pbkdf1")));
  auto unsupported = morv_test::openssl({"asn1parse", "-inform", "DER", "-in",
                                         fx::bad_key_file("unsupported-algorithm")});
  EXPECT_NE(unsupported.find("pbeWithSHA1AndDES-CBC"), std::string::npos);
}

TEST(Fixtures, StoreTreeHoldsTheListedFolders) {
  fx::StoreTree tree;
  auto listing = fx::home_listing();
  ASSERT_GE(listing.size(), 5u);
  std::set<std::string> authorities;
  for (const auto& e : listing) {
    SCOPED_TRACE(e.folder);
    EXPECT_EQ(e.folder.back(), '/');
    auto der = read_file(tree.home() + "/" + e.folder + "signCert.der");
    EXPECT_EQ(der, read_file(fx::certificate(e.certificate).der));
    EXPECT_EQ(fs::exists(tree.home() + "/" + e.folder + "signPri.key"), e.has_key);
    EXPECT_EQ(fs::exists(tree.home() + "/" + e.folder + "kmCert.der"), e.has_km);
    authorities.insert(e.folder.substr(0, e.folder.find("/USER/") == std::string::npos
                                              ? e.folder.find("/user/")
                                              : e.folder.find("/USER/")));
  }
  EXPECT_GE(authorities.size(), 4u);
  EXPECT_EQ(listing[0].index, 1);
  EXPECT_TRUE(listing[0].has_key);

  // The link case survives the copy as a link, and the link's target is there.
  bool saw_link = false;
  for (const auto& c : fx::manifest()["stores"]["home"]["cases"]) {
    std::string p = tree.home() + "/" + c["path"].asString();
    if (c["case"].asString().rfind("symbolic link", 0) == 0) {
      EXPECT_TRUE(is_link(p)) << p;
      EXPECT_TRUE(fs::exists(p + "/signCert.der")) << p;
      saw_link = true;
    } else {
      EXPECT_TRUE(fs::exists(p)) << p;
    }
  }
  EXPECT_TRUE(saw_link);

  // The volumes: the listed names are the real folders; the link is kept.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tree.volumes())) {
    if (entry.is_directory() && !entry.is_symlink()) names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, fx::volume_names());
  EXPECT_TRUE(is_link(tree.volumes() + "/Macintosh HD"));
  auto usb = fx::volume_listing("USBKEY");
  ASSERT_EQ(usb.size(), 1u);
  EXPECT_EQ(read_file(tree.volumes() + "/USBKEY/" + usb[0].folder + "kmCert.der"),
            read_file(fx::certificate(usb[0].certificate + "/km").der));
}

TEST(Fixtures, InstallReplacesAnEarlierCopy) {
  morv_test::TempDir dir;
  std::string home = dir.file("home");
  fx::install_home(home);
  const auto first = fx::home_listing().front();
  std::string cert = home + "/" + first.folder + "signCert.der";
  morv_test::write_file(cert, "stale");
  fx::install_home(home);
  EXPECT_EQ(read_file(cert), read_file(fx::certificate(first.certificate).der));
}
