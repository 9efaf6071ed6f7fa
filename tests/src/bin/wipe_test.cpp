// Key material passed through the text decoders must not be left in the
// blocks the toolkit releases. This program is linked with --wrap=free: every
// free() called from the toolkit's code goes through the watcher below, which
// looks for the secret (raw, as Base64 and as hex) in the block before it is
// given back.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bvapi/bin.h"
#include "bvapi/cset.h"
#include "hex.h"

extern "C" void __real_free(void* p);

namespace {

using morv_test::Bytes;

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

// Watches the releases made while `body` runs; answers the needles found in
// released blocks.
template <typename F>
std::vector<std::string> freed_secrets(const std::vector<std::string>& needles, F body) {
  g_needles = needles;
  g_found.clear();
  g_watch = true;
  body();
  g_watch = false;
  return g_found;
}

struct Secret {
  Bytes key;
  std::string raw;     // 24 bytes from the middle of the key
  std::string base64;  // 40 characters from the middle of its Base64 text
  std::string hex;     // 48 digits from the middle of its hex text
  std::string pem;     // PRIVATE KEY armour, LF line ends
  std::string b64_text, hex_text;
};

Secret make_secret() {
  Secret s;
  std::mt19937 rng(20613);
  s.key.resize(300);
  for (auto& b : s.key) b = static_cast<unsigned char>(rng());
  s.raw.assign(reinterpret_cast<const char*>(s.key.data()) + 100, 24);
  _UString u{static_cast<int32_t>(s.key.size()), s.key.data()};
  char* text = nullptr;
  EXPECT_EQ(BVAPI_BIN_EncodeBase64(&text, &u), 0u);
  s.b64_text = text;
  BV_free(text);
  EXPECT_EQ(BVAPI_BIN_EncodePEMEx(&text, BVAPI_PEM_PRIVATE_KEY, &u, "\n"), 0u);
  s.pem = text;
  BV_free(text);
  EXPECT_EQ(BVAPI_BIN_EncodeHex(&text, &u), 0u);
  s.hex_text = text;
  BV_free(text);
  s.base64 = s.b64_text.substr(80, 40);  // inside the second PEM body line
  s.hex = s.hex_text.substr(200, 48);
  return s;
}

_UString text_view(const std::string& t) {
  return _UString{static_cast<int32_t>(t.size()), reinterpret_cast<unsigned char*>(const_cast<char*>(t.data()))};
}

TEST(BinWipe, TextDecodersLeaveNoKeyMaterialInReleasedBlocks) {
  const Secret s = make_secret();
  const std::vector<std::string> needles = {s.raw, s.base64, s.hex};
  const std::string key_hex = morv_test::to_hex(s.key);

  struct Case {
    const char* name;
    uint32_t (*decode)(_UString* out, const std::string& text);
    const std::string* text;
  } cases[] = {
      {"DecodePEM", [](_UString* o, const std::string& t) { return BVAPI_BIN_DecodePEM(o, t.c_str()); }, &s.pem},
      {"DecodePEMEx", [](_UString* o, const std::string& t) { return BVAPI_BIN_DecodePEMEx(o, t.c_str(), "\n"); },
       &s.pem},
      {"DecodePEMBin",
       [](_UString* o, const std::string& t) {
         _UString in = text_view(t);
         return BVAPI_BIN_DecodePEMBin(o, &in);
       },
       &s.pem},
      {"DecodeBase64", [](_UString* o, const std::string& t) { return BVAPI_BIN_DecodeBase64(o, t.c_str()); },
       &s.b64_text},
      {"DecodeBase64Bin",
       [](_UString* o, const std::string& t) {
         _UString in = text_view(t);
         return BVAPI_BIN_DecodeBase64Bin(o, &in);
       },
       &s.b64_text},
      {"DecodeHex", [](_UString* o, const std::string& t) { return BVAPI_BIN_DecodeHex(o, t.c_str()); },
       &s.hex_text},
      {"DecodeHexBin",
       [](_UString* o, const std::string& t) {
         _UString in = text_view(t);
         return BVAPI_BIN_DecodeHexBin(o, &in);
       },
       &s.hex_text},
  };
  for (const auto& c : cases) {
    std::string decoded;
    auto found = freed_secrets(needles, [&] {
      _UString out{};
      EXPECT_EQ(c.decode(&out, *c.text), 0u) << c.name;
      if (out.value != nullptr) decoded = morv_test::to_hex(out.value, static_cast<size_t>(out.length));
      BVAPI_BIN_Reset(&out);
    });
    EXPECT_EQ(decoded, key_hex) << c.name;
    EXPECT_TRUE(found.empty()) << c.name << ": " << found.size() << " released block(s) held the key";
  }
}

// The buffer operations that give up a block wipe it first.
TEST(BinWipe, BufferOperationsWipeWhatTheyRelease) {
  const Secret s = make_secret();
  const std::vector<std::string> needles = {s.raw};
  auto found = freed_secrets(needles, [&] {
    _UString b{};
    ASSERT_EQ(BVAPI_BIN_Set(&b, s.key.data(), static_cast<int32_t>(s.key.size())), 0u);
    const unsigned char more[] = {1, 2, 3};
    ASSERT_EQ(BVAPI_BIN_Set(&b, s.key.data(), static_cast<int32_t>(s.key.size())), 0u);  // replaces
    _UString m{3, const_cast<unsigned char*>(more)};
    ASSERT_EQ(BVAPI_BIN_Append(&b, &m), 0u);
    ASSERT_EQ(BVAPI_BIN_Resize(&b, 1000), 0u);  // a larger block
    ASSERT_EQ(BVAPI_BIN_Set(&b, s.key.data(), static_cast<int32_t>(s.key.size())), 0u);
    ASSERT_EQ(BVAPI_BIN_Resize(&b, 0), 0u);
    UStringListNode* head = nullptr;
    _UString k{static_cast<int32_t>(s.key.size()), const_cast<unsigned char*>(s.key.data())};
    BVAPI_BIN_LIST_Add(&head, &k);
    BVAPI_BIN_LIST_Reset(head);
  });
  EXPECT_TRUE(found.empty()) << found.size() << " released block(s) held the key";
  // A password (here the Base64 text) through the code-set conversions.
  found = freed_secrets({s.base64}, [&] {
    _UString in = text_view(s.b64_text);
    _UString euckr{};
    ASSERT_EQ(BVAPI_CSET_GetCodeBIN(&euckr, &in, BVAPI_CSET_UTF8, BVAPI_CSET_EUCKR), 0u);
    char area[512];
    ASSERT_EQ(BVAPI_CSET_GetCodeString(area, &in, BVAPI_CSET_UTF8, BVAPI_CSET_CP949), 0u);
    BVAPI_BIN_Reset(&euckr);
  });
  EXPECT_TRUE(found.empty()) << found.size() << " released block(s) held the password";
}

}  // namespace
