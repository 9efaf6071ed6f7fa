// Keys made by openssl for the RSA tests, and file helpers.
#ifndef MORV_TESTS_CRYPTO_RSA_TEST_UTIL_H
#define MORV_TESTS_CRYPTO_RSA_TEST_UTIL_H

#include <map>
#include <memory>
#include <string>

#include "hex.h"
#include "process.h"
#include "temp_dir.h"

namespace rsa_test {

using morv_test::Bytes;

// One openssl-generated key in the forms the tests need.
struct OpensslKey {
  int bits = 0;
  std::string pem;        // private key file (PEM)
  std::string pub_pem;    // public key file (SubjectPublicKeyInfo PEM)
  Bytes priv_der;         // RSAPrivateKey
  Bytes pub_der;          // RSAPublicKey
  Bytes spki_der;         // SubjectPublicKeyInfo
  Bytes cert_der;         // self-signed certificate of the key
};

inline morv_test::TempDir& shared_dir() {
  static morv_test::TempDir dir;
  return dir;
}

inline std::string write_temp(const std::string& name, const Bytes& data) {
  std::string path = shared_dir().file(name);
  morv_test::write_file(path, data.data(), data.size());
  return path;
}

// The key of the given size, made once per test program by openssl, or,
// for sizes openssl does not make (a modulus of 8m + 1 bits), given as an
// RSAPrivateKey DER file made elsewhere.
inline const OpensslKey& openssl_key(int bits, const Bytes& given_der = {}) {
  static std::map<int, std::unique_ptr<OpensslKey>> keys;
  auto& slot = keys[bits];
  if (slot) return *slot;
  slot = std::make_unique<OpensslKey>();
  OpensslKey& k = *slot;
  k.bits = bits;
  std::string base = shared_dir().file("key" + std::to_string(bits));
  k.pem = base + ".pem";
  k.pub_pem = base + ".pub.pem";
  if (given_der.empty()) {
    morv_test::openssl({"genrsa", "-out", k.pem, std::to_string(bits)});
  } else {
    std::string der_path = base + ".given.der";
    morv_test::write_file(der_path, given_der.data(), given_der.size());
    morv_test::openssl({"rsa", "-inform", "DER", "-in", der_path, "-out", k.pem});
  }
  morv_test::openssl({"rsa", "-in", k.pem, "-pubout", "-out", k.pub_pem});
  morv_test::openssl({"rsa", "-in", k.pem, "-outform", "DER", "-traditional", "-out", base + ".der"});
  morv_test::openssl({"rsa", "-in", k.pem, "-RSAPublicKey_out", "-outform", "DER", "-out", base + ".rpub.der"});
  morv_test::openssl({"rsa", "-in", k.pem, "-pubout", "-outform", "DER", "-out", base + ".spki.der"});
  morv_test::openssl({"req", "-new", "-x509", "-key", k.pem, "-subj", "/CN=rsa test/O=MORV/C=KR",
                      "-days", "30", "-sha256", "-outform", "DER", "-out", base + ".crt"});
  k.priv_der = morv_test::read_file(base + ".der");
  k.pub_der = morv_test::read_file(base + ".rpub.der");
  k.spki_der = morv_test::read_file(base + ".spki.der");
  k.cert_der = morv_test::read_file(base + ".crt");
  return k;
}

inline int32_t len32(const Bytes& b) { return static_cast<int32_t>(b.size()); }

}  // namespace rsa_test

#endif
