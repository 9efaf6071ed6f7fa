// A certificate's public key is the one in its subjectPublicKeyInfo, whatever
// else the certificate or the bytes around it carry. The certificates come
// from make_key_field_certs.py: a holder's certificate and a CA whose
// subjects carry another key's SubjectPublicKeyInfo, and a CA whose key names
// rsaEncryption without parameters, given with another key after its DER.
// openssl, which reads each key from its field, says which key each holds
// and which children and lists each CA signed.
#include <string>
#include <vector>

#include "bvapi/csp_cert.h"
#include "bvapi/csp_crl.h"
#include "bvapi/csp_env.h"
#include "csp_test_util.h"
#include "fixtures.h"
#include "process.h"
#include "temp_dir.h"
#include "utc.h"

namespace {

using csp_test::Bytes;
using csp_test::Owned;
using csp_test::view;
using morv_test::read_file;

namespace fx = morv_test::fixtures;

const fx::MadeFiles& made() {
  static const fx::MadeFiles files("tests/src/csp/make_key_field_certs.py");
  return files;
}

// Inside every certificate's and list's validity.
const int64_t kNow = morv_test::gm(2026, 3, 1, 0, 0, 0);

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class KeyField : public csp_test::Facade {
 protected:
  void SetUp() override {
    Facade::SetUp();
    ASSERT_TRUE(made().made()) << made().error();
    m_holder = read_file(fx::certificate("u01").rsa_private_key);
    m_other = read_file(fx::certificate("u02").rsa_private_key);
    m_trap = file("leaf-trap.der");
    ASSERT_FALSE(m_holder.empty() || m_other.empty() || m_trap.empty());
  }
  static Bytes file(const std::string& name) { return read_file(made().file(name)); }
  static std::string path(const std::string& name) { return made().file(name); }

  // data signed under scheme 203 with a private key.
  static Bytes signed_by(const Bytes& key, const Bytes& data) {
    _UString d = view(data), k = view(key);
    Owned sig;
    EXPECT_EQ(BVAPI_CSP_ComputeSign(&sig, &d, &k, 203), 0u);
    return sig.bytes();
  }

  morv_test::TempDir m_dir;
  Bytes m_holder, m_other, m_trap;
};

TEST_F(KeyField, SignaturesAndRecoveryUseOnlyTheHoldersKey) {
  // openssl reads the holder's key from the certificate and takes it as
  // issued by its authority.
  std::string key_path = m_dir.file("holder.der");
  morv_test::write_file(key_path, m_holder.data(), m_holder.size());
  EXPECT_EQ(morv_test::openssl({"x509", "-in", path("leaf-trap.pem"), "-noout", "-pubkey"}),
            morv_test::openssl({"rsa", "-inform", "DER", "-in", key_path, "-pubout"}));
  auto verified = morv_test::run_process({"openssl", "verify", "-attime", std::to_string(kNow), "-CAfile",
                                          fx::path("ca/Dalvena-chain.pem"), path("leaf-trap.pem")});
  EXPECT_EQ(verified.status, 0) << verified.out << verified.err;

  Bytes data = csp_test::pseudo_random(100, 42);
  _UString d = view(data), c = view(m_trap);
  Bytes mine = signed_by(m_holder, data), theirs = signed_by(m_other, data);
  _UString s = view(mine), t = view(theirs);
  EXPECT_EQ(BVAPI_CSP_VerifySign(&s, &d, &c, 203), 0u);
  EXPECT_EQ(BVAPI_CSP_VerifySign(&t, &d, &c, 203), BVAPI_CSP_ERR_VERIFY);

  // Signature padding under a private key, removed with the certificate.
  Bytes plain = csp_test::pseudo_random(40, 7);
  _UString p = view(plain);
  for (const Bytes* key : {&m_holder, &m_other}) {
    _UString k = view(*key);
    Owned raw, back;
    ASSERT_EQ(BVAPI_CSP_RSAEncryptWithPri(&p, &k, 500, &raw), 0u);
    uint32_t rc = BVAPI_CSP_RSADecryptWithCert(&raw.u, &c, 500, &back);
    if (key == &m_holder) {
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(back.hex(), morv_test::to_hex(plain));
    } else {
      EXPECT_EQ(rc, BVAPI_CSP_ERR_RSA);
      EXPECT_EQ(back.u.value, nullptr);
    }
  }
}

TEST_F(KeyField, EncryptionToTheCertificateIsForTheHolder) {
  Bytes plain = csp_test::pseudo_random(32, 11);
  _UString p = view(plain), c = view(m_trap), mine = view(m_holder), theirs = view(m_other);
  for (int scheme : {500, 501}) {
    Owned sealed, opened, not_opened;
    ASSERT_EQ(BVAPI_CSP_RSAEncryptWithCert(&p, &c, scheme, &sealed), 0u) << scheme;
    ASSERT_EQ(BVAPI_CSP_RSADecryptWithPri(&sealed.u, &mine, scheme, &opened), 0u) << scheme;
    EXPECT_EQ(opened.hex(), morv_test::to_hex(plain)) << scheme;
    uint32_t rc = BVAPI_CSP_RSADecryptWithPri(&sealed.u, &theirs, scheme, &not_opened);
    EXPECT_FALSE(rc == 0 && not_opened.hex() == morv_test::to_hex(plain)) << scheme;
  }
  // An enveloped message for the certificate opens with the holder's key
  // (openssl), and not with the other.
  Bytes content = morv_test::bytes_of("for the holder only");
  _UString t = view(content);
  Owned message;
  ASSERT_EQ(BVAPI_CSP_EnvelopedData(&message, &t, 1, &c), 0u);
  std::string message_path = m_dir.file("enveloped.der"), key_path = m_dir.file("holder.der");
  morv_test::write_file(message_path, message.u.value, static_cast<size_t>(message.u.length));
  morv_test::write_file(key_path, m_holder.data(), m_holder.size());
  // SEED is in openssl's legacy provider.
  auto decrypted = morv_test::run_process({"openssl", "cms", "-decrypt", "-provider", "legacy", "-provider",
                                           "default", "-inform", "DER", "-in", message_path, "-inkey", key_path,
                                           "-keyform", "DER", "-recip", path("leaf-trap.pem")});
  EXPECT_EQ(decrypted.status, 0) << decrypted.err;
  EXPECT_EQ(decrypted.out, "for the holder only");
  Owned not_opened;
  uint32_t rc = BVAPI_CSP_OpenEnvelopedData(&not_opened, &message.u, &c, &theirs);
  EXPECT_FALSE(rc == 0 && not_opened.hex() == morv_test::to_hex(content));
}

TEST_F(KeyField, SignedMessagesVerifyUnderTheSignersOwnKey) {
  Bytes content = morv_test::bytes_of("signed under the certificate");
  _UString t = view(content), c = view(m_trap);
  for (const Bytes* key : {&m_holder, &m_other}) {
    const bool holder = key == &m_holder;
    _UString k = view(*key);
    Owned message, out;
    ASSERT_EQ(BVAPI_CSP_GenSignedData(&message, 203, 1, &c, &k, &t), 0u);
    EXPECT_EQ(BVAPI_CSP_VerifySignedData(&out, &message.u, nullptr), holder ? 0u : BVAPI_CSP_ERR_SIGNED_DATA);
    std::string message_path = m_dir.file("signed.der");
    morv_test::write_file(message_path, message.u.value, static_cast<size_t>(message.u.length));
    auto verified = morv_test::run_process(
        {"openssl", "cms", "-verify", "-noverify", "-inform", "DER", "-in", message_path, "-out", "/dev/null"});
    EXPECT_EQ(verified.status == 0, holder) << verified.err;
  }
}

// The CA's key, for its children and its lists: the one in its
// subjectPublicKeyInfo, even when its subject carries another key, and even
// when another key follows its DER (which the certificate reader passes
// over).
TEST_F(KeyField, CertificateChecksUseTheCasOwnKey) {
  struct Row {
    const char* what;
    const char* ca;
    bool other_key_after;
    const char* cert;
    const char* crl;
    uint32_t flags;
    uint32_t want;
  };
  constexpr uint32_t kCert = BVAPI_CHECK_CERT_TIME | BVAPI_CHECK_CERT_SIGNATURE;
  constexpr uint32_t kCrl = BVAPI_CHECK_CRL_TIME | BVAPI_CHECK_CRL_SIGNATURE;
  const Row rows[] = {
      {"child of the CA's key", "ca-trap", false, "ca-trap-real", "crl-trap-real", kCert, 0},
      {"child of the key in the CA's subject", "ca-trap", false, "ca-trap-other", "crl-trap-real", kCert,
       BVAPI_CSP_ERR_VERIFY},
      {"list of the CA's key", "ca-trap", false, "ca-trap-real", "crl-trap-real", kCrl, 0},
      {"list of the key in the CA's subject", "ca-trap", false, "ca-trap-real", "crl-trap-other", kCrl,
       BVAPI_CSP_ERR_CRL_SIGN},
      {"child of a key without parameters", "ca-bare", false, "ca-bare-real", "crl-trap-real", kCert, 0},
      {"child of another key", "ca-bare", false, "ca-bare-other", "crl-trap-real", kCert, BVAPI_CSP_ERR_VERIFY},
      {"child of a key without parameters, another key after the CA", "ca-bare", true, "ca-bare-real",
       "crl-trap-real", kCert, 0},
      {"child of the key after the CA", "ca-bare", true, "ca-bare-other", "crl-trap-real", kCert,
       BVAPI_CSP_ERR_VERIFY},
  };
  const Bytes other_spki = file("other-spki.der");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Bytes ca = file(std::string(r.ca) + ".der");
    if (r.other_key_after) ca = joined({ca, other_spki});
    Bytes cert = file(std::string(r.cert) + ".der"), crl = file(std::string(r.crl) + ".der");
    _UString a = view(ca), c = view(cert), l = view(crl);
    testing::internal::CaptureStderr();
    EXPECT_EQ(BVAPI_CSP_CheckValidCert(&c, &a, &l, kNow, r.flags), r.want);
    testing::internal::GetCapturedStderr();
    // openssl's verdict on the CA as written.
    std::string ca_pem = path(std::string(r.ca) + ".pem");
    if (r.flags == kCert) {
      auto v = morv_test::run_process({"openssl", "verify", "-attime", std::to_string(kNow), "-CAfile", ca_pem,
                                       path(std::string(r.cert) + ".pem")});
      EXPECT_EQ(v.status == 0, r.want == 0) << v.out << v.err;
    } else {
      auto v = morv_test::run_process({"openssl", "crl", "-inform", "DER", "-in", path(std::string(r.crl) + ".der"),
                                       "-noout", "-verify", "-CAfile", ca_pem});
      EXPECT_EQ((v.out + v.err).find("verify OK") != std::string::npos, r.want == 0) << v.out << v.err;
    }
  }
}

// The key argument is read from its first element: octets before a key or a
// certificate make it no key at all, and octets after one are not read.
TEST_F(KeyField, KeyArgumentIsItsFirstElementOnly) {
  Bytes data = csp_test::pseudo_random(64, 5);
  _UString d = view(data);
  Bytes mine = signed_by(m_holder, data), theirs = signed_by(m_other, data);
  _UString s = view(mine), t = view(theirs);
  const Bytes cert = read_file(fx::certificate("u01").der);
  const Bytes other_spki = file("other-spki.der");
  struct Row {
    const char* what;
    Bytes key;
    uint32_t holder, other;
  };
  const Row rows[] = {
      {"junk, a foreign key, the certificate", joined({{0xDE, 0xAD, 0xBE, 0xEF, 0x00}, other_spki, cert}),
       BVAPI_CSP_ERR_VERIFY, BVAPI_CSP_ERR_VERIFY},
      {"a short SEQUENCE, a foreign key, the certificate", joined({{0x30, 0x03, 0x02, 0x01, 0x05}, other_spki, cert}),
       BVAPI_CSP_ERR_VERIFY, BVAPI_CSP_ERR_VERIFY},
      {"the certificate, a foreign key", joined({cert, other_spki}), 0, BVAPI_CSP_ERR_VERIFY},
      {"the certificate", cert, 0, BVAPI_CSP_ERR_VERIFY},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    _UString k = view(r.key);
    testing::internal::CaptureStderr();
    EXPECT_EQ(BVAPI_CSP_VerifySign(&s, &d, &k, 203), r.holder);
    EXPECT_EQ(BVAPI_CSP_VerifySign(&t, &d, &k, 203), r.other);
    testing::internal::GetCapturedStderr();
  }
}

}  // namespace
