// Shared helpers of the CMS tests: buffers, fixture signers and openssl runs.
#ifndef MORV_TESTS_SRC_CMS_UTIL_H
#define MORV_TESTS_SRC_CMS_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asn/context.h"
#include "bvapi/cms.h"
#include "bvapi/csp.h"
#include "fixtures.h"
#include "hex.h"
#include "process.h"
#include "temp_dir.h"

namespace cms_test {

using morv_test::Bytes;

inline _UString view(const Bytes& b) {
  return _UString{static_cast<int32_t>(b.size()), const_cast<unsigned char*>(b.data())};
}
inline _UString view(const std::string& s) {
  return _UString{static_cast<int32_t>(s.size()), reinterpret_cast<unsigned char*>(const_cast<char*>(s.data()))};
}
// Views of temporaries would dangle.
_UString view(Bytes&&) = delete;
_UString view(std::string&&) = delete;
inline Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An owning _UString, reset when it goes.
struct Owned {
  _UString u{0, nullptr};
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { BVAPI_BIN_Reset(&u); }
  _UString* get() { return &u; }
  Bytes bytes() const { return u.value ? Bytes(u.value, u.value + u.length) : Bytes(); }
  std::string text() const { return u.value ? std::string(reinterpret_cast<char*>(u.value), u.length) : ""; }
};

// A fixture signer: certificate DER, RSA private key DER, and the paths
// openssl reads.
struct Signer {
  std::string id;
  Bytes cert, key;
  std::string cert_pem, key_pem;
};

inline Signer signer(const std::string& id) {
  const auto& c = morv_test::fixtures::certificate(id);
  Signer s;
  s.id = id;
  s.cert = morv_test::read_file(c.der);
  s.key = morv_test::read_file(c.rsa_private_key);
  s.cert_pem = c.pem;
  s.key_pem = morv_test::fixtures::path("keys/" + id + ".pem");
  return s;
}

// A CmsContext for one test, released with its result.
class Context {
 public:
  explicit Context(int sign_id = 203) { EXPECT_EQ(ASN_CMS_InitBySignId(&m_context, sign_id), 0u); }
  ~Context() {
    if (m_context != nullptr) {
      ASN_CMS_SignedData_Process_Release(m_context);
      ASN_CMS_Release(&m_context);
    }
  }
  CmsContext* get() const { return m_context; }
  CmsContext* operator->() const { return m_context; }
  std::string errors() const { return m_context->errorText; }

 private:
  CmsContext* m_context = nullptr;
};

// Every CMS test runs with the crypto context in place, and holds a use of
// the ASN.1 world so that values decoded in the test outlive the contexts.
class CmsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
    ASSERT_EQ(m_world.code(), 0u);
  }

 private:
  pki::asn::ScopedWorld m_world;
};

// Flips one bit of the first occurrence of `needle` (at `offset` into it).
inline Bytes tampered(Bytes message, const Bytes& needle, size_t offset, unsigned char bit = 0x01) {
  auto at = std::search(message.begin(), message.end(), needle.begin(), needle.end());
  EXPECT_NE(at, message.end()) << "pattern not in the message";
  if (at != message.end()) at[static_cast<long>(offset)] ^= bit;
  return message;
}
// The same for the last occurrence.
inline Bytes tampered_last(Bytes message, const Bytes& needle, size_t offset, unsigned char bit = 0x01) {
  auto at = std::find_end(message.begin(), message.end(), needle.begin(), needle.end());
  EXPECT_NE(at, message.end()) << "pattern not in the message";
  if (at != message.end()) at[static_cast<long>(offset)] ^= bit;
  return message;
}

// openssl cms/smime -verify of a DER message without checking the signers'
// chains; answers the exit status and puts the content into *content.
inline int openssl_verify(const std::string& tool, const Bytes& message, std::string* content,
                          const std::vector<std::string>& extra = {}) {
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("m.der"), message.data(), message.size());
  std::vector<std::string> args = {"openssl", tool, "-verify", "-inform", "DER", "-in", dir.file("m.der"),
                                   "-noverify", "-out", dir.file("out")};
  args.insert(args.end(), extra.begin(), extra.end());
  auto r = morv_test::run_process(args);
  if (content != nullptr && r.status == 0) {
    auto b = morv_test::read_file(dir.file("out"));
    content->assign(b.begin(), b.end());
  }
  if (r.status != 0) ADD_FAILURE() << "openssl " << tool << ": " << r.err;
  return r.status;
}

// openssl cms -sign (or smime -sign) of content with the given signers and
// options; answers the DER message.
inline Bytes openssl_sign(const std::string& tool, const std::string& content, const std::vector<Signer>& signers,
                          const std::vector<std::string>& options) {
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("in"), content);
  std::vector<std::string> args = {"openssl", tool, "-sign", "-binary", "-in", dir.file("in"), "-outform", "DER",
                                   "-out", dir.file("m.der")};
  for (const auto& s : signers) {
    args.insert(args.end(), {"-signer", s.cert_pem, "-inkey", s.key_pem});
  }
  args.insert(args.end(), options.begin(), options.end());
  auto r = morv_test::run_process(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0 ? morv_test::read_file(dir.file("m.der")) : Bytes();
}

// The messages of make_path_messages.py over `content` (signed-data messages
// whose certificate set uses the [1] form), by name.
inline std::map<std::string, Bytes> path_messages(const std::string& content) {
  namespace fx = morv_test::fixtures;
  const auto& u01 = fx::certificate("u01");
  const auto& u02 = fx::certificate("u02");
  std::string out = morv_test::python3(
      "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')",
      {std::string(MORV_SOURCE_DIR) + "/tests/src/cms/make_path_messages.py", morv_test::to_hex(bytes(content)),
       u01.der, u01.rsa_private_key, u02.der, u02.rsa_private_key, fx::certificate("root").der,
       fx::path("keys/root.pem")});
  std::map<std::string, Bytes> messages;
  std::istringstream lines(out);
  for (std::string name, hex; lines >> name >> hex;) messages[name] = morv_test::from_hex(hex);
  EXPECT_EQ(messages.size(), 5u) << out;
  return messages;
}

// The messages of make_attribute_messages.py signed by u01 over `content`,
// by name: each shape is "name=size" or "name=nulls:count" (see the script).
inline std::map<std::string, Bytes> attribute_messages(const std::string& content,
                                                       const std::vector<std::string>& shapes) {
  namespace fx = morv_test::fixtures;
  const auto& u01 = fx::certificate("u01");
  std::vector<std::string> args = {std::string(MORV_SOURCE_DIR) + "/tests/src/cms/make_attribute_messages.py",
                                   morv_test::to_hex(bytes(content)), u01.der, u01.rsa_private_key};
  args.insert(args.end(), shapes.begin(), shapes.end());
  std::string out = morv_test::python3(
      "import runpy, sys; sys.argv = sys.argv[1:]; sys.path.insert(0, __import__('os').path.dirname(sys.argv[0]));"
      " runpy.run_path(sys.argv[0], run_name='__main__')",
      args);
  std::map<std::string, Bytes> messages;
  std::istringstream lines(out);
  for (std::string name, hex; lines >> name >> hex;) messages[name] = morv_test::from_hex(hex);
  EXPECT_EQ(messages.size(), shapes.size()) << out;
  return messages;
}

}  // namespace cms_test

#endif
