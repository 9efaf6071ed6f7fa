// Opening a key file leaves no key material in released memory: the RSA key,
// the decrypted PrivateKeyInfo and the password are not found in any block
// given back while a key is decrypted or encrypted. This program is linked
// with --wrap=free so that every release passes the watcher below.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "bvapi/asn.h"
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

// DER element of a tag around its content (definite length, short or two-octet form).
Bytes element(unsigned char tag, const Bytes& content) {
  Bytes out = {tag};
  size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(n >> 8));
    out.push_back(static_cast<unsigned char>(n));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The failures after the password proved right: the decrypted octets are not
// one element, with or without a second padding layer, or the PrivateKeyInfo
// does not decode past its key. Each is refused, and no released block holds
// the key.
TEST(PriKeyWipe, NoKeyMaterialInReleasedBlocksWhenADecryptedKeyIsRefused) {
  ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
  const auto& u = fx::certificate("u01");
  Bytes rsa = morv_test::read_file(u.rsa_private_key);
  ASSERT_GT(rsa.size(), 600u);
  const Bytes version = morv_test::from_hex("020100");
  const Bytes algorithm = morv_test::from_hex("300d06092a864886f70d0101010500");
  const Bytes key = element(0x04, rsa);
  struct Case {
    const char* name;
    Bytes plain;
    uint32_t code;
  } cases[] = {
      {"trailing octet", join({element(0x30, join({version, algorithm, key})), morv_test::from_hex("00")}),
       PRIKEY_ERR_DECRYPT},
      {"attributes not a set of attributes", element(0x30, join({version, algorithm, key,
                                                                  element(0xA0, morv_test::from_hex("020101"))})),
       PRIKEY_ERR_DECODE},
      {"second padding layer over more than one element",
       join({element(0x30, join({version, algorithm, key})), morv_test::from_hex("aa0202")}), PRIKEY_ERR_DECRYPT},
  };
  std::vector<std::string> needles = {middle(rsa, 300, 24), middle(rsa, 600, 24), u.password};
  for (const auto& c : cases) {
    // Encrypted as it stands: algorithm 3 does not read the value.
    AsnContext* ctx = nullptr;
    ASSERT_EQ(ASN_Init(&ctx), 0u);
    _UString plain{static_cast<int32_t>(c.plain.size()), const_cast<unsigned char*>(c.plain.data())};
    _UString file{0, nullptr};
    ASSERT_EQ(ASN_PriKey_EncryptPrivateKey(ctx, u.password.c_str(), 3, &plain, &file), 0u) << c.name;
    ASN_Release(&ctx);
    _UString out{0, nullptr}, random{0, nullptr};
    g_needles = needles;
    g_found.clear();
    g_watch = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    uint32_t rc = BVAPI_CSP_DecryptPrivateKey(&out, &random, u.password.c_str(), &file);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    g_watch = false;
    EXPECT_EQ(rc, c.code) << c.name;
    EXPECT_EQ(out.value, nullptr) << c.name;
    EXPECT_TRUE(g_found.empty()) << c.name << ": " << g_found.size() << " released block(s) held key material";
    BVAPI_BIN_Reset(&out);
    BVAPI_BIN_Reset(&random);
    BVAPI_BIN_Reset(&file);
  }
}

}  // namespace
