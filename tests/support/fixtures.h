// Generated certificate fixtures (tools/fixtures/make_fixtures.py, written
// into the build tree by the `fixtures` target): certificates, encrypted
// private keys in every form, a server certificate, two certificate stores and
// manifest.json, which states what each fixture is.  Tests read the facts from
// here instead of recomputing them with the code under test.
//
//   const auto& u = morv_test::fixtures::certificate("u01");
//   auto der = morv_test::read_file(u.der);            // signing certificate
//   auto key = morv_test::read_file(u.key_file("pbes2-seed"));
//   morv_test::fixtures::StoreTree tree;                 // copies of both stores
//   ... tree.home() / tree.volumes() ...
//
// Every function fails the running test (and returns an empty value) when the
// fixtures are missing or the name is unknown.
#ifndef MORV_TESTS_SUPPORT_FIXTURES_H
#define MORV_TESTS_SUPPORT_FIXTURES_H

#include <json/json.h>

#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.h"

namespace morv_test::fixtures {

// The fixture folder (the build tree's "fixtures").
std::string dir();
// Absolute path of a file the manifest names (paths in it are relative).
std::string path(std::string_view relative);
// The whole manifest, parsed once.
const Json::Value& manifest();

// The names of the key forms, as the manifest and the key file names use them:
// "seed-pbkdf1" (1.2.410.200004.1.15), "seed-pbkdf1-fixediv" (1.2.410.200004.1.4),
// "pbes2-seed" and "pbes2-3des".
const std::vector<std::string>& key_forms();

// One certificate with its key.  Paths are absolute; byte values are raw
// (decoded from the manifest's hex).
struct Certificate {
  std::string id;          // "u01", "u01/km", "server", "root", "MORV", ...
  std::string kind;        // "sign", "km", "server" or "ca"
  std::string der, pem;    // the certificate
  std::string password;    // of every encrypted form of the key ("" for CAs and the server)
  std::vector<unsigned char> random;  // the id_randomNum value; empty when the key has none
  std::string store_form;  // the form of the key as the stores hold it
  std::string rsa_private_key;   // DER RSAPrivateKey (PKCS #1)
  std::string private_key_info;  // DER PrivateKeyInfo, with the random attribute if any
  std::string subject, issuer;   // DN texts, most specific first: "cn=...,ou=...,c=KR"
  std::string serial_text;       // "%d" of a serial of at most 4 octets, else ""
  std::string key_usage;         // "digitalSignature,nonRepudiation"
  std::string authority;         // issuing authority: "MORV", "Quenbar", ...; "root" for the CAs
  const Json::Value* record = nullptr;  // the manifest's full record (VID, policy, openssl texts...)

  // Absolute path of the key file in one of key_forms().
  std::string key_file(std::string_view form) const;
};

// The certificate of a manifest name: "u01".."u11" (signing certificates),
// "u01/km" and "u10/km" (key management), "server", "root" and the authority
// names.  The result stays valid for the whole test program.
const Certificate& certificate(std::string_view id);
// Names of the personal signing certificates, in manifest order.
std::vector<std::string> user_ids();

// u01's signing key as openssl itself encrypted it ("pbes2-seed" or
// "pbes2-3des"; PBES2 without a PRF in the parameters, no attributes);
// password and RSA key are u01's.
std::string openssl_key_file(std::string_view form);
// Key files of u01 that a reader must refuse: "unsupported-algorithm"
// (pbeWithSHA1AndDES-CBC), "truncated" (100 octets), "other-password" (the
// seed-pbkdf1 form under the password "another password").
std::string bad_key_file(std::string_view name);

// One entry of an expected certificate list, in discovery order.
struct Listed {
  int index = 0;            // 1-based position
  std::string folder;       // relative to the store root, ending with "/"
  std::string certificate;  // manifest name of its signing certificate
  bool has_key = false;     // signPri.key present
  bool has_km = false;      // kmCert.der present
};
// The expected list of the home store (root: the home folder).
std::vector<Listed> home_listing();
// The folder of |user|'s signing certificate in the home store, ending
// with a slash (fails the test when the listing has none).
std::string home_folder(const std::string& user);
// The expected list of one volume (root: the volume's folder).
std::vector<Listed> volume_listing(std::string_view volume);
// The volume names a volume listing reports, in order.
std::vector<std::string> volume_names();

// Copies the home store below `home` (so that home/Library/Preferences/NPKI
// is the store) and the volumes below `volumes`; symbolic links are copied as
// links.  Existing files of the same names are replaced.
void install_home(const std::string& home);
void install_volumes(const std::string& volumes);

// A temporary tree holding copies of both stores: home() is a home folder,
// volumes() the folder of the mounted volumes.  Removed with the object.
class StoreTree {
 public:
  StoreTree();
  std::string home() const { return m_dir.file("home"); }
  std::string volumes() const { return m_dir.file("Volumes"); }

 private:
  TempDir m_dir;
};

// Files a script of the source tree makes from the fixtures, in a temporary
// folder removed with the object: the script runs as
// /usr/bin/python3 <source tree>/<script> <fixture folder> <folder>.
// made() tells whether it exited with status 0; error() is what it printed
// when it did not.
class MadeFiles {
 public:
  explicit MadeFiles(std::string_view script);
  bool made() const { return m_made; }
  const std::string& error() const { return m_error; }
  const std::string& path() const { return m_dir.path(); }
  std::string file(std::string_view name) const { return m_dir.file(name); }

 private:
  TempDir m_dir;
  bool m_made = false;
  std::string m_error;
};

}  // namespace morv_test::fixtures

#endif
