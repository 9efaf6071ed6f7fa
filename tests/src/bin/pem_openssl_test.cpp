// PEM text against openssl: with LF line ends the toolkit's PEM of a DER value
// is openssl's PEM of it byte for byte, for every label openssl writes, and
// the toolkit decodes openssl's PEM to the DER openssl reads from it.
#include <gtest/gtest.h>

#include <string>

#include "bvapi/bin.h"
#include "fixtures.h"
#include "hex.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using morv_test::Bytes;

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string pem_of(int type, const Bytes& der, const char* eol) {
  _UString u{static_cast<int32_t>(der.size()), const_cast<unsigned char*>(der.data())};
  char* text = nullptr;
  EXPECT_EQ(BVAPI_BIN_EncodePEMEx(&text, type, &u, eol), 0u);
  std::string s = text == nullptr ? "" : text;
  BV_free(text);
  return s;
}

Bytes der_of(const std::string& pem, const char* eol) {
  _UString u{};
  EXPECT_EQ(BVAPI_BIN_DecodePEMEx(&u, pem.c_str(), eol), 0u);
  Bytes b(u.value, u.value + (u.value == nullptr ? 0 : u.length));
  BVAPI_BIN_Reset(&u);
  return b;
}

TEST(BinPemOpenssl, CertificateMatchesOpensslX509) {
  for (const char* id : {"u01", "u02", "server", "root"}) {
    const auto& cert = morv_test::fixtures::certificate(id);
    Bytes der = morv_test::read_file(cert.der);
    ASSERT_FALSE(der.empty()) << id;
    std::string want = morv_test::openssl({"x509", "-inform", "DER", "-in", cert.der, "-outform", "PEM"});
    EXPECT_EQ(pem_of(10, der, "\n"), want) << id;
    EXPECT_EQ(der_of(want, "\n"), der) << id;
    // The same text with CR LF decodes alike.
    std::string crlf = pem_of(10, der, nullptr);
    EXPECT_EQ(der_of(crlf, nullptr), der) << id;
  }
}

TEST(BinPemOpenssl, EveryLabelMatchesOpenssl) {
  const auto& u01 = morv_test::fixtures::certificate("u01");
  morv_test::TempDir dir;
  ASSERT_FALSE(u01.rsa_private_key.empty());
  // One shell run makes one object of each kind with openssl, and the DER
  // openssl itself reads from each PEM file.
  const std::string script = R"(set -e
cd "$1"
cp "$2" cert.der
cp "$3" key.der
openssl x509 -inform DER -in cert.der -outform PEM -out CERTIFICATE.pem
openssl rsa -inform DER -in key.der -traditional -out RSA_PRIVATE_KEY.pem 2>/dev/null
openssl pkcs8 -topk8 -nocrypt -inform DER -in key.der -out PRIVATE_KEY.pem
openssl pkcs8 -topk8 -v2 aes-128-cbc -passout pass:toolkit -inform DER -in key.der -out ENCRYPTED_PRIVATE_KEY.pem
openssl req -new -key RSA_PRIVATE_KEY.pem -subj /CN=toolkit -out CERTIFICATE_REQUEST.pem
openssl crl2pkcs7 -nocrl -certfile CERTIFICATE.pem -out PKCS7.pem
openssl req -new -x509 -key RSA_PRIVATE_KEY.pem -subj /CN=ca -days 3 -out ca.pem
: > index.txt
printf '[ca]\ndefault_ca=d\n[d]\ndatabase=index.txt\ndefault_md=sha256\ndefault_crl_days=30\n' > ca.cnf
openssl ca -gencrl -keyfile RSA_PRIVATE_KEY.pem -cert ca.pem -config ca.cnf -out X509_CRL.pem 2>/dev/null
for f in CERTIFICATE X509_CRL RSA_PRIVATE_KEY PKCS7 CERTIFICATE_REQUEST ENCRYPTED_PRIVATE_KEY PRIVATE_KEY; do
  openssl asn1parse -in $f.pem -out $f.der -noout
done
)";
  auto r = morv_test::run_process({"sh", "-c", script, "sh", dir.path(), u01.der, u01.rsa_private_key});
  ASSERT_EQ(r.status, 0) << r.err;

  struct Kind {
    int type;
    const char* file;
    const char* label;
  } kinds[] = {{10, "CERTIFICATE", "CERTIFICATE"},
               {11, "X509_CRL", "X509 CRL"},
               {12, "RSA_PRIVATE_KEY", "RSA PRIVATE KEY"},
               {13, "PKCS7", "PKCS7"},
               {14, "CERTIFICATE_REQUEST", "CERTIFICATE REQUEST"},
               {15, "ENCRYPTED_PRIVATE_KEY", "ENCRYPTED PRIVATE KEY"},
               {16, "PRIVATE_KEY", "PRIVATE KEY"}};
  for (const auto& k : kinds) {
    std::string pem = text_of(morv_test::read_file(dir.file(std::string(k.file) + ".pem")));
    Bytes der = morv_test::read_file(dir.file(std::string(k.file) + ".der"));
    ASSERT_GT(der.size(), 48u) << k.file;  // more than one body line
    ASSERT_EQ(pem.rfind(std::string("-----BEGIN ") + k.label + "-----\n", 0), 0u) << k.file;
    EXPECT_EQ(pem_of(k.type, der, "\n"), pem) << k.file;
    EXPECT_EQ(der_of(pem, "\n"), der) << k.file;
  }
}

}  // namespace
