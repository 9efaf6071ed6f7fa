// Opening a key file leaves no key material in released memory: the RSA key,
// the decrypted PrivateKeyInfo and the password are not found in any block
// given back while a key is decrypted or encrypted. This program is linked
// with --wrap=free so that every release passes the watcher below.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "bvapi/csp.h"
#include "bvapi/prikey.h"
#include "fixtures.h"
#include "hex.h"
#include "temp_dir.h"

extern "C" void __real_free(void* p);

namespace {

bool g_watch = false;
std::vector<std::string> g_needles;
std::vector<std::string> g_found;

}  // namespace

extern "C" void __wrap_free(void* p) {
  if (g_watch && p != nullptr) {
    size_t n = malloc_usable_size(p);
    for (const auto& needle : g_needles) {
      if (memmem(p, n, needle.data(), needle.size()) != nullptr) g_found.push_back(needle);
    }
  }
  __real_free(p);
}

namespace {

using morv_test::Bytes;
namespace fx = morv_test::fixtures;

std::string middle(const Bytes& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()) + at, n);
}

TEST(PriKeyWipe, NoKeyMaterialInReleasedBlocks) {
  ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
  const auto& u = fx::certificate("u01");
  Bytes rsa = morv_test::read_file(u.rsa_private_key);
  Bytes info = morv_test::read_file(u.private_key_info);
  ASSERT_GT(rsa.size(), 600u);
  // Pieces of the private exponent and primes, of the PrivateKeyInfo's
  // header with the key's start, and the password.
  std::vector<std::string> needles = {middle(rsa, 300, 24), middle(rsa, 600, 24), middle(info, 0, 40),
                                      u.password};
  for (const auto& form : fx::key_forms()) {
    Bytes file = morv_test::read_file(u.key_file(form));
    _UString enc{static_cast<int32_t>(file.size()), file.data()};
    _UString key{0, nullptr}, random{0, nullptr};
    g_needles = needles;
    g_found.clear();
    g_watch = true;
    uint32_t rc = BVAPI_CSP_DecryptPrivateKey(&key, &random, u.password.c_str(), &enc);
    g_watch = false;
    ASSERT_EQ(rc, 0u) << form;
    EXPECT_TRUE(g_found.empty()) << form << ": " << g_found.size() << " released block(s) held key material";
    BVAPI_BIN_Reset(&key);
    BVAPI_BIN_Reset(&random);
  }
  for (int algorithm : {1, 2, 3, 4}) {
    _UString k{static_cast<int32_t>(rsa.size()), rsa.data()};
    _UString r{static_cast<int32_t>(u.random.size()), const_cast<unsigned char*>(u.random.data())};
    _UString out{0, nullptr};
    g_needles = needles;
    g_found.clear();
    g_watch = true;
    uint32_t rc = BVAPI_CSP_EncryptPrivateKey(&out, algorithm, &k, u.password.c_str(), &r);
    g_watch = false;
    ASSERT_EQ(rc, 0u) << algorithm;
    EXPECT_TRUE(g_found.empty()) << algorithm << ": " << g_found.size() << " released block(s) held key material";
    BVAPI_BIN_Reset(&out);
  }
}

}  // namespace
