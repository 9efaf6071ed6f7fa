// The certificate store read as the outside input it is: a file of a
// certificate folder is read only when it is a regular file reached without
// a link and within the size bound, a certificate is handed out only when it
// is one, and a key signs only beside its own certificate.  The commands run
// in this process against folders made in temporary trees; every test case
// runs in a process of its own (a fresh core).
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BinData.h"
#include "CertInfo.h"
#include "KeyStorage.h"
#include "PKIUtil.h"
#include "PluginManagerVZ.h"
#include "SecureCertData.h"
#include "StoreFile.h"
#include "bvapi/csp.h"
#include "core_commands.h"
#include "bvapi/prikey.h"
#include "fixtures.h"
#include "process.h"
#include "temp_dir.h"


namespace {

namespace fs = std::filesystem;
namespace fx = morv_test::fixtures;
using morv::security::cert::CertInfo;
using morv::security::cert::KeyStorage;
using morv::security::cert::kStoreFileLimit;
using morv::security::cert::readStoreFile;
using morv::util::BinData;

constexpr const char* kCertId = "store-input@example";
constexpr const char* kWrongPassword = "338821120";

std::string bytesText(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string fileText(const std::string& path) { return bytesText(morv_test::read_file(path)); }

std::string base64(const std::string& bytes) {
  morv::security::crypto::PKIUtil util;
  return util.encodeBase64(bytes);
}

// The certificate layer's armour of a DER certificate (lines of 64, LF).
std::string armour(const std::string& der) {
  std::string b64 = base64(der);
  std::string out = "-----BEGIN CERTIFICATE-----\n";
  for (size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out + "-----END CERTIFICATE-----";
}

void copyFile(const std::string& from, const std::string& to) {
  fs::remove(to);
  fs::copy_file(from, to);
}

// A sparse file of |size| octets (no disk blocks behind it).
void sparseFile(const std::string& path, off_t size) {
  fs::remove(path);
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), size), 0);
  std::fclose(f);
}

void fifo(const std::string& path) {
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
}

// A listening socket bound at |path|; the descriptor stays open for the
// test's life.
void socketFile(const std::string& path) {
  fs::remove(path);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  ASSERT_EQ(listen(fd, 1), 0);
}

void symlinkTo(const std::string& target, const std::string& link) {
  fs::remove(link);
  fs::create_symlink(target, link);
}

// Peak resident memory of this process, in KiB.
long peakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// One certificate folder in a temporary tree, with u01's four files as the
// store holds them, and a file of the user's outside any store.
class StoreInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
    m_folder = core_commands::copyHomeFolder(m_dir, "u01");
    m_outside = m_dir.file("diary.txt");
    morv_test::write_file(m_outside, "the user's own notes, never a certificate\n");
  }

  std::string file(const char* name) const { return m_folder + name; }

  // Makes the folder the one entry of the current list and selects it.
  Json::Value select(const std::string& password) {
    core_commands::listOnly(m_folder);
    return parse(selectCertificate("1", password.c_str(), kCertId));
  }
  bool selectU01() {
    Json::Value r = select(fx::certificate("u01").password);
    return r.isObject() && r["selectCertificate"].asString() == "true";
  }

  // Replies as JSON; a null reply (the command's failure) is null.
  static Json::Value parse(const char* reply) {
    if (reply == nullptr) return Json::Value();
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(reply, v)) << reply;
    return v;
  }
  static Json::Value view(const char* certType = "SignCert") {
    return parse(viewCertInfomationWithVID(certType, kCertId, "1"));
  }
  static Json::Value sign(const std::string& data) {
    return parse(generateSignatureData("SignCert", data.c_str(), "SHA256", kCertId));
  }
  static Json::Value pkcs7(const std::string& data) {
    return parse(generatePKCS7SignedData("SignCert", data.c_str(), kCertId));
  }

  // Whether openssl verifies |signatureBase64| over |data| with the key of
  // the DER certificate at |certificate|.
  bool opensslVerifies(const std::string& certificate, const std::string& data, const std::string& signatureBase64) {
    std::string pub = m_dir.file("pub.pem"), sig = m_dir.file("sig"), in = m_dir.file("data");
    morv_test::write_file(pub, morv_test::openssl({"x509", "-inform", "DER", "-in", certificate, "-noout", "-pubkey"}));
    BinData bytes;
    if (bytes.fromBase64(signatureBase64.c_str()) != 0) return false;
    morv_test::write_file(sig, bytes.data(), static_cast<size_t>(bytes.size()));
    morv_test::write_file(in, data);
    auto r = morv_test::run_process({"openssl", "dgst", "-sha256", "-verify", pub, "-signature", sig, in});
    return r.status == 0 && r.out.find("Verified OK") != std::string::npos;
  }

  morv_test::TempDir m_dir;
  std::string m_folder;
  std::string m_outside;
};

TEST_F(StoreInput, StoreFilesAreRegularFilesReachedWithoutALinkWithinTheBound) {
  const std::string content = "0123456789";
  morv_test::write_file(m_dir.file("plain"), content);
  morv_test::write_file(m_dir.file("empty"), "");
  fs::create_directories(m_dir.file("real/inner"));
  morv_test::write_file(m_dir.file("real/inner/f"), content);
  symlinkTo(m_dir.file("real"), m_dir.file("linked"));
  symlinkTo(m_dir.file("plain"), m_dir.file("link-to-plain"));
  fifo(m_dir.file("fifo"));
  socketFile(m_dir.file("sock"));
  sparseFile(m_dir.file("at-bound"), static_cast<off_t>(kStoreFileLimit));
  sparseFile(m_dir.file("over-bound"), static_cast<off_t>(kStoreFileLimit) + 1);
  alarm(60);  // a FIFO that blocked the open would end the test here

  struct Row {
    const char* name;
    std::string path;
    bool reads;
    size_t size;
  } rows[] = {
      {"a regular file", m_dir.file("plain"), true, content.size()},
      {"an empty file", m_dir.file("empty"), true, 0},
      {"through real folders", m_dir.file("real/inner/f"), true, content.size()},
      {"exactly the bound", m_dir.file("at-bound"), true, kStoreFileLimit},
      {"double slashes", m_dir.path() + "//real//inner/f", true, content.size()},
      {"one octet over the bound", m_dir.file("over-bound"), false, 0},
      {"a link to a regular file", m_dir.file("link-to-plain"), false, 0},
      {"a linked folder on the way", m_dir.file("linked/inner/f"), false, 0},
      {"a FIFO without a writer", m_dir.file("fifo"), false, 0},
      {"a socket", m_dir.file("sock"), false, 0},
      {"a folder", m_dir.file("real"), false, 0},
      {"a path ending with a slash", m_dir.file("real/inner/"), false, 0},
      {"a missing file", m_dir.file("missing"), false, 0},
      {"a missing folder", m_dir.file("missing/f"), false, 0},
      {"the empty path", "", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BinData out;
    ASSERT_EQ(out.copy(reinterpret_cast<const unsigned char*>("old"), 3), 0);
    EXPECT_EQ(readStoreFile(row.path, out), row.reads);
    EXPECT_EQ(static_cast<size_t>(out.size()), row.size);
    if (row.reads && row.size == content.size()) {
      EXPECT_EQ(out.compare(reinterpret_cast<const unsigned char*>(content.data()), content.size()), 0);
    }
  }
  alarm(0);
}

// Files swapped for links, or for bytes that are no certificate, before the
// selection or after it: no command hands them out.
TEST_F(StoreInput, OnlyCertificatesOfTheFolderItselfAreHandedOut) {
  const std::string signDer = fileText(file("signCert.der"));
  const std::string kmDer = fileText(file("kmCert.der"));
  const std::string outsideCopy = m_dir.file("copy-of-signCert.der");
  copyFile(file("signCert.der"), outsideCopy);
  const std::string movedFolder = m_dir.file("elsewhere");
  const std::string folderPath = m_folder.substr(0, m_folder.size() - 1);  // without its "/"

  struct Row {
    const char* name;
    std::function<void()> change;
    bool afterSelection;
    bool detailsAnswer;   // the SignCert details are answered
    bool kmHandedOut;     // "encryptCertPEM" holds the key-management certificate
    bool signs;
  } rows[] = {
      {"the folder as stored", [] {}, false, true, true, true},
      {"kmCert.der a link outside the store", [&] { symlinkTo(m_outside, file("kmCert.der")); }, false, true, false,
       true},
      {"kmCert.der a text file of the folder",
       [&] { morv_test::write_file(file("kmCert.der"), "not a certificate at all\n"); }, false, true, false, true},
      {"kmCert.der a certificate with octets after it",
       [&] { morv_test::write_file(file("kmCert.der"), kmDer + std::string("\x00\x00", 2)); }, false, true, false,
       true},
      {"kmCert.der cut in half",
       [&] { morv_test::write_file(file("kmCert.der"), kmDer.substr(0, kmDer.size() / 2)); }, false, true, false,
       true},
      {"signCert.der a link outside after the selection", [&] { symlinkTo(m_outside, file("signCert.der")); }, true,
       false, false, false},
      {"signCert.der a link to a copy of itself after the selection",
       [&] { symlinkTo(outsideCopy, file("signCert.der")); }, true, false, false, false},
      {"signCert.der with octets after it after the selection",
       [&] { morv_test::write_file(file("signCert.der"), signDer + "junk"); }, true, false, false, false},
      {"the folder a link to its own copy after the selection",
       [&] {
         fs::rename(folderPath, movedFolder);
         symlinkTo(movedFolder, folderPath);
       },
       true, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh folder for each row.
    if (fs::is_symlink(folderPath)) fs::remove(folderPath);
    fs::remove_all(movedFolder);
    fs::remove_all(folderPath);
    SetUp();
    if (!row.afterSelection) row.change();
    ASSERT_TRUE(selectU01());
    if (row.afterSelection) row.change();

    Json::Value details = view();
    ASSERT_EQ(details.isObject(), row.detailsAnswer);
    if (row.detailsAnswer) {
      EXPECT_EQ(details["certPEM"].asString(), armour(signDer));
      EXPECT_EQ(details["encryptCertPEM"].asString(), row.kmHandedOut ? armour(kmDer) : "");
    }
    Json::Value km = view("EncryptCert");
    EXPECT_EQ(km.isObject(), row.kmHandedOut);
    if (row.kmHandedOut) {
      EXPECT_EQ(km["encryptCertPEM"].asString(), armour(kmDer));
    }
    // Nothing of the user's own file reaches a reply.
    for (const Json::Value& reply : {details, km}) {
      std::string text = reply.toStyledString();
      EXPECT_EQ(text.find(base64(fileText(m_outside)).substr(0, 40)), std::string::npos);
    }
    EXPECT_EQ(sign("data").isObject(), row.signs);
    EXPECT_EQ(pkcs7("data").isObject(), row.signs);
  }
}

// FIFOs, sockets and oversized files in a folder read as missing files, and
// are never waited on or read.
TEST_F(StoreInput, SpecialAndOversizedFilesReadAsMissing) {
  const std::string kmDer = fileText(file("kmCert.der"));
  const std::string u01Cert = fx::certificate("u01").der;
  alarm(120);  // a command blocked on a FIFO ends the test here

  struct Row {
    const char* name;
    std::function<void()> change;
    bool selects;
    bool kmHandedOut;
  } rows[] = {
      {"a FIFO kmPri.key", [&] { fifo(file("kmPri.key")); }, true, true},
      {"a FIFO kmCert.der", [&] { fifo(file("kmCert.der")); }, true, false},
      {"a FIFO signPri.key", [&] { fifo(file("signPri.key")); }, false, true},
      {"a socket signPri.key", [&] { socketFile(file("signPri.key")); }, false, true},
      {"a sparse 2,047 MiB kmPri.key",
       [&] { sparseFile(file("kmPri.key"), static_cast<off_t>(2047) << 20); }, true, true},
      {"a kmCert.der one octet over the bound",
       [&] { sparseFile(file("kmCert.der"), static_cast<off_t>(kStoreFileLimit) + 1); }, true, false},
      {"a signPri.key one octet over the bound",
       [&] { sparseFile(file("signPri.key"), static_cast<off_t>(kStoreFileLimit) + 1); }, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(m_folder);
    SetUp();
    row.change();
    const long before = peakKiB();
    Json::Value selected = select(fx::certificate("u01").password);
    ASSERT_TRUE(selected.isObject());
    if (!row.selects) {
      EXPECT_EQ(selected["ERROR_CODE"].asString(), kWrongPassword);
      continue;
    }
    EXPECT_EQ(selected["selectCertificate"].asString(), "true");
    Json::Value details = view();
    ASSERT_TRUE(details.isObject());
    EXPECT_EQ(details["encryptCertPEM"].asString(), row.kmHandedOut ? armour(kmDer) : "");
    EXPECT_EQ(details["vidRandom"].asString(), base64(bytesText(fx::certificate("u01").random)));
    Json::Value signature = sign("data to sign");
    ASSERT_TRUE(signature.isObject());
    EXPECT_TRUE(opensslVerifies(u01Cert, "data to sign", signature["generateSignatureData"].asString()));
    EXPECT_TRUE(pkcs7("data to sign").isObject());
    // Nothing of a file over the bound was read.
    EXPECT_LT(peakKiB() - before, 100 * 1024);
  }
  alarm(0);
}

// A key that opens is taken only beside its own certificate: at the
// selection, and again at every command that signs, since the folder may
// change in between.
TEST_F(StoreInput, AKeySignsOnlyBesideItsOwnCertificate) {
  static const fx::MadeFiles keys("tests/service/make_store_keys.py");
  ASSERT_TRUE(keys.made()) << keys.error();
  const fx::Certificate& u01 = fx::certificate("u01");
  const fx::Certificate& u02 = fx::certificate("u02");
  const std::string u02Key = fx::home_folder("u02") + "signPri.key";

  struct Selection {
    const char* name;
    std::string keyFile;  // replaces signPri.key; empty: u01's own
    std::string password;
    bool selects;
  } selections[] = {
      {"u01's own key", "", u01.password, true},
      {"another user's key file with that user's password", u02Key, u02.password, false},
      {"another user's key under u01's password", keys.file("u02-under-u01-password.key"), u01.password, false},
      {"u01's modulus with another public exponent", keys.file("u01-other-exponent.key"), u01.password, false},
  };
  for (const Selection& row : selections) {
    SCOPED_TRACE(row.name);
    fs::remove_all(m_folder);
    SetUp();
    if (!row.keyFile.empty()) copyFile(row.keyFile, file("signPri.key"));
    Json::Value r = select(row.password);
    ASSERT_TRUE(r.isObject());
    EXPECT_EQ(r["selectCertificate"].asString(), row.selects ? "true" : "");
    EXPECT_EQ(r["ERROR_CODE"].asString(), row.selects ? "" : kWrongPassword);
    CertInfo info;
    info.setPath(m_folder);
    int rc = KeyStorage::getInstance()->checkPassword(row.password, info);
    if (row.selects)
      EXPECT_EQ(rc, 0);
    else
      EXPECT_EQ(rc, KeyStorage::kKeyNotOfCertificate);
  }

  // The folder changes after a good selection.
  struct Change {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"signPri.key replaced by another key under the same password",
       [&] { copyFile(keys.file("u02-under-u01-password.key"), file("signPri.key")); }},
      {"signPri.key replaced by u01's modulus with another exponent",
       [&] { copyFile(keys.file("u01-other-exponent.key"), file("signPri.key")); }},
      {"signCert.der replaced by another user's certificate", [&] { copyFile(u02.der, file("signCert.der")); }},
  };
  for (const Change& row : changes) {
    SCOPED_TRACE(row.name);
    fs::remove_all(m_folder);
    SetUp();
    ASSERT_TRUE(selectU01());
    Json::Value before = sign("to be signed");
    ASSERT_TRUE(before.isObject());
    EXPECT_TRUE(opensslVerifies(u01.der, "to be signed", before["generateSignatureData"].asString()));
    row.change();
    EXPECT_FALSE(sign("to be signed").isObject());
    EXPECT_FALSE(pkcs7("to be signed").isObject());
    std::string key;
    EXPECT_EQ(KeyStorage::getInstance()->findSignKey(kCertId, key), KeyStorage::kKeyNotOfCertificate);
    EXPECT_EQ(key, "");
  }
}

// The signed message carries a certificate read apart from the key: a key
// is never put beside a certificate that is not its own.
TEST_F(StoreInput, SignedMessagesCarryOnlyTheKeysOwnCertificate) {
  ASSERT_TRUE(selectU01());
  morv::security::crypto::PKIUtil util;
  BinData message;
  std::string own = base64(fileText(fx::certificate("u01").der));
  std::string other = base64(fileText(fx::certificate("u02").der));
  EXPECT_TRUE(util.genPKCS7SignedMessage(203, "content", kCertId, morv::security::cert::TYPE_SIGN_KEY, own, message));
  EXPECT_GT(message.size(), 0);
  EXPECT_FALSE(
      util.genPKCS7SignedMessage(203, "content", kCertId, morv::security::cert::TYPE_SIGN_KEY, other, message));
  EXPECT_EQ(message.size(), 0);
}

// The identity-verification random is answered beside a certificate read
// apart from the key (the details' "certPEM"): it goes out only when the key
// it came with is that certificate's.
TEST_F(StoreInput, TheVidRandomGoesOutOnlyBesideItsKeysCertificate) {
  ASSERT_TRUE(selectU01());
  morv::security::crypto::PKIUtil util;
  const auto kind = morv::security::cert::TYPE_SIGN_KEY_RANDOM;
  const std::string own = base64(fileText(fx::certificate("u01").der));
  const std::string other = base64(fileText(fx::certificate("u02").der));
  EXPECT_EQ(util.getVIDRandom(own, kCertId, kind), base64(bytesText(fx::certificate("u01").random)));
  EXPECT_EQ(util.getVIDRandom(other, kCertId, kind), "");
}

TEST(KeyOfCertificate, ModulusAndExponentDecide) {
  ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
  static const fx::MadeFiles keys("tests/service/make_store_keys.py");
  ASSERT_TRUE(keys.made()) << keys.error();
  auto bytes = [](const std::string& path) {
    auto v = morv_test::read_file(path);
    return BinData(v.data(), static_cast<uint32_t>(v.size()));
  };
  // u01's modulus with exponent 5 (or the next one that fits), decrypted
  // from the made key file.
  BinData otherExponent;
  {
    BinData encrypted = bytes(keys.file("u01-other-exponent.key"));
    ASSERT_EQ(BVAPI_CSP_DecryptPrivateKey(otherExponent.get(), nullptr, fx::certificate("u01").password.c_str(),
                                          encrypted.get()),
              0u);
  }
  BinData u01Key = bytes(fx::certificate("u01").rsa_private_key);
  BinData u01Cert = bytes(fx::certificate("u01").der);
  BinData u02Key = bytes(fx::certificate("u02").rsa_private_key);
  BinData kmCert = bytes(fx::certificate("u01/km").der);
  BinData kmKey = bytes(fx::certificate("u01/km").rsa_private_key);
  BinData junk(reinterpret_cast<const unsigned char*>("\x30\x03\x02\x01\x00"), 5);
  BinData none;
  struct Row {
    const char* name;
    const BinData& key;
    const BinData& cert;
    bool matches;
  } rows[] = {
      {"u01's key and certificate", u01Key, u01Cert, true},
      {"u01's key-management pair", kmKey, kmCert, true},
      {"u02's key, u01's certificate", u02Key, u01Cert, false},
      {"u01's signing key, its key-management certificate", u01Key, kmCert, false},
      {"the same modulus, another exponent", otherExponent, u01Cert, false},
      {"a key of one INTEGER", junk, u01Cert, false},
      {"a certificate as the key", u01Cert, u01Cert, false},
      {"no key", none, u01Cert, false},
      {"no certificate", u01Key, none, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(morv::security::cert::isKeyOfCertificate(row.key, row.cert), row.matches);
  }
  // openssl reads the made key as the premise of its row says: u01's
  // modulus, another public exponent.
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("other.der"), otherExponent.data(), static_cast<size_t>(otherExponent.size()));
  auto modulus = [](const std::vector<std::string>& args) { return morv_test::openssl(args); };
  EXPECT_EQ(modulus({"rsa", "-inform", "DER", "-in", dir.file("other.der"), "-noout", "-modulus"}),
            modulus({"x509", "-inform", "DER", "-in", fx::certificate("u01").der, "-noout", "-modulus"}));
  std::string text = morv_test::openssl({"rsa", "-inform", "DER", "-in", dir.file("other.der"), "-noout", "-text"});
  EXPECT_EQ(text.find("publicExponent: 65537"), std::string::npos) << text;
  EXPECT_NE(text.find("publicExponent: "), std::string::npos) << text;
}

}  // namespace
