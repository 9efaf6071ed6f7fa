// A caller's running hash or HMAC in the one context survives every toolkit
// call made between its updates: the toolkit hashes, derives keys, decrypts
// key files, signs and verifies without starting, ending or renumbering it.
#include <cstdlib>
#include <functional>

#include "bvapi/csp_cert.h"
#include "bvapi/prikey.h"
#include "csp_test_util.h"
#include "fixtures.h"
#include "process.h"

namespace {

using csp_test::Bytes;
using csp_test::Facade;
using csp_test::Owned;
using csp_test::view;
using morv_test::read_file;

using RunningHash = Facade;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Call {
  std::string name;
  std::function<uint32_t()> run;  // the call's own result must be 0
};

// A 16-octet key and IV derived from a password by PBKDF2 or PBKDF1.
uint32_t derive(bool pbkdf2) {
  const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char* key = nullptr;
  unsigned char* iv = nullptr;
  uint32_t rc = pbkdf2 ? PBKDF2_HMAC_SHA1("password", salt, 8, 2048, &key, &iv, 16, 16)
                       : PBKDF1("password", salt, 2048, 1, &key, &iv, 16, 16);
  std::free(key);
  std::free(iv);
  return rc;
}

// Calls of the toolkit that do work of their own with digests, HMAC,
// ciphers or RSA in the context.
std::vector<Call> toolkit_calls() {
  const auto& u = morv_test::fixtures::certificate("u01");
  static const Bytes data = bytes_of("toolkit's own data");
  static const Bytes certificate = read_file(u.der);
  static const Bytes rsa_key = read_file(u.rsa_private_key);
  static const Bytes aes_key(16, 0x42);
  static const Bytes iv(16, 0x24);
  std::vector<Call> calls = {
      {"GenHash", [] {
         _UString in = view(data);
         Owned out;
         return BVAPI_CSP_GenHash(102, &in, &out);
       }},
      {"PBKDF1", [] { return derive(false); }},
      {"PBKDF2_HMAC_SHA1", [] { return derive(true); }},
      {"GenMac", [] {
         _UString in = view(data), key = view(aes_key);
         Owned out;
         return BVAPI_CSP_GenMac(604, &in, &key, &out);
       }},
      {"SymEncrypt", [] {
         _UString in = view(data), key = view(aes_key), v = view(iv);
         Owned out;
         return BVAPI_CSP_SymEncrypt(303, 402, 1, &v, &key, &in, &out);
       }},
      {"ComputeSign and VerifySign", [] {
         _UString in = view(data), key = view(rsa_key), cert = view(certificate);
         Owned signature;
         uint32_t rc = BVAPI_CSP_ComputeSign(&signature, &in, &key, 203);
         return rc != 0 ? rc : BVAPI_CSP_VerifySign(&signature, &in, &cert, 203);
       }},
      {"RSA encryption", [] {
         _UString in = view(data), key = view(rsa_key), cert = view(certificate);
         Owned encrypted, decrypted;
         uint32_t rc = BVAPI_CSP_RSAEncryptWithCert(&in, &cert, 500, &encrypted);
         return rc != 0 ? rc : BVAPI_CSP_RSADecryptWithPri(&encrypted, &key, 500, &decrypted);
       }},
      {"signed message made and verified", [] {
         _UString certs[1] = {view(certificate)};
         _UString keys[1] = {view(rsa_key)};
         _UString in = view(data);
         Owned message, content;
         uint32_t rc = BVAPI_CSP_GenSignedData(&message, 203, 1, certs, keys, &in);
         return rc != 0 ? rc : BVAPI_CSP_VerifySignedData(&content, &message, &certs[0]);
       }},
      {"key encrypted (algorithm 1)", [] {
         _UString key = view(rsa_key), random = view(data);
         Owned out;
         return BVAPI_CSP_EncryptPrivateKey(&out, 1, &key, "password", &random);
       }},
  };
  for (const auto& form : morv_test::fixtures::key_forms()) {
    calls.push_back({"key file " + form, [form, &u] {
                       Bytes file = read_file(u.key_file(form));
                       _UString in = view(file);
                       Owned key, random;
                       return BVAPI_CSP_DecryptPrivateKey(&key, &random, u.password.c_str(), &in);
                     }});
  }
  return calls;
}

const std::string kFirst = "the caller's data, ";
const std::string kSecond = "in two pieces";

// The caller's own running operation in the context.
struct Running {
  std::function<uint32_t()> start;
  std::function<uint32_t(const _UString*)> update;
  std::function<uint32_t(_UString*)> finish;
};

// Starts the caller's operation, feeds the first piece, makes one toolkit
// call, feeds the second piece and compares the result with expected.
void expect_survives(const Running& running, const std::string& expected) {
  const Bytes first = bytes_of(kFirst);
  const Bytes second = bytes_of(kSecond);
  for (const auto& call : toolkit_calls()) {
    _UString a = view(first), b = view(second);
    ASSERT_EQ(running.start(), 0u);
    ASSERT_EQ(running.update(&a), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call.run(), 0u) << call.name;
    std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(running.update(&b), 0u) << call.name;
    Owned result;
    EXPECT_EQ(running.finish(&result), 0u) << call.name;
    EXPECT_EQ(result.hex() + "\n", expected) << call.name << ": " << diagnostics;
  }
}

TEST_F(RunningHash, SurvivesEveryToolkitCallBetweenItsUpdates) {
  expect_survives({[] { return BVAPI_CSP_HashInit(104); }, BVAPI_CSP_HashUpdate, BVAPI_CSP_HashFinal},
                  morv_test::python3("import hashlib, sys\nprint(hashlib.sha256(sys.argv[1].encode()).hexdigest())\n",
                                     {kFirst + kSecond}));
}

TEST_F(RunningHash, RunningHmacSurvivesToo) {
  static const Bytes key = bytes_of("the caller's key");
  Running hmac{[] {
                 _UString k = view(key);
                 return BVAPI_CSP_MacInit(602, &k);
               },
               BVAPI_CSP_MacUpdate, BVAPI_CSP_MacFinal};
  expect_survives(hmac,
                  morv_test::python3(
                      "import hmac, sys\nprint(hmac.new(sys.argv[1].encode(), sys.argv[2].encode(), 'sha1').hexdigest())\n",
                      {"the caller's key", kFirst + kSecond}));
}

// GenHash no longer starts a hash in the context, but the context's rules
// still hold: a module whose self tests failed, or whose mode gate refuses
// the number, answers as a refused start did, with the same line.
TEST_F(RunningHash, OneShotHashKeepsTheContextsGates) {
  Bytes data = {1, 2, 3};
  _UString d = view(data);
  CryptoCTX* ctx = BVAPI_CSP_GetCtx();
  ASSERT_NE(ctx, nullptr);
  struct Case {
    const char* name;
    int32_t mode_flag;
    int32_t state;
    int hash;
    uint32_t code;
    const char* line;
  } cases[] = {
      {"mode gate refuses SHA-256", 0, 1008, 104, BVAPI_CSP_ERR_HASH_INIT, "ZRCrypt_Hash_Init fail(1003)\n"},
      {"mode gate passes SHA-1", 0, 1008, 102, 0, ""},
      {"self tests failed", 1, 1005, 102, BVAPI_CSP_ERR_HASH_INIT, "ZRCrypt_Hash_Init fail(1006)\n"},
      {"an HMAC number", 1, 1008, 602, BVAPI_CSP_ERR_HASH_INIT, "ZRCrypt_Hash_Init fail(1004)\n"},
  };
  const int32_t mode_flag = ctx->modeFlag;
  for (const auto& c : cases) {
    ctx->modeFlag = c.mode_flag;
    ctx->state = c.state;
    Owned out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(BVAPI_CSP_GenHash(c.hash, &d, &out), c.code) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
    EXPECT_EQ(out.u.value == nullptr, c.code != 0) << c.name;
  }
  ctx->modeFlag = mode_flag;
  ctx->state = 1008;
}

}  // namespace
