// Shared pieces of the private-key tests.
#ifndef MORV_TESTS_SRC_PRIKEY_UTIL_H
#define MORV_TESTS_SRC_PRIKEY_UTIL_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "bvapi/csp.h"
#include "bvapi/prikey.h"
#include "hex.h"

namespace prikey_test {

using morv_test::Bytes;

class PriKey : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u); }
};

inline _UString view(const Bytes& b) {
  return _UString{static_cast<int32_t>(b.size()), const_cast<unsigned char*>(b.data())};
}

struct Owned {
  _UString u{0, nullptr};
  ~Owned() { BVAPI_BIN_Reset(&u); }
  _UString* operator&() { return &u; }
  Bytes bytes() const { return u.value ? Bytes(u.value, u.value + u.length) : Bytes(); }
  std::string hex() const { return morv_test::to_hex(bytes()); }
};

// DER element of a tag around the concatenated parts (definite length).
inline Bytes der(unsigned tag, std::initializer_list<Bytes> parts) {
  Bytes content;
  for (const auto& p : parts) content.insert(content.end(), p.begin(), p.end());
  Bytes out = {static_cast<unsigned char>(tag)};
  size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else if (n < 0x100) {
    out.push_back(0x81);
    out.push_back(static_cast<unsigned char>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(n >> 8));
    out.push_back(static_cast<unsigned char>(n));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
inline Bytes hex(std::string_view h) { return morv_test::from_hex(h); }
inline Bytes integer(unsigned long v) {
  Bytes b;
  do {
    b.insert(b.begin(), static_cast<unsigned char>(v & 0xFF));
    v >>= 8;
  } while (v != 0);
  if (b[0] & 0x80) b.insert(b.begin(), 0);
  return der(0x02, {b});
}

}  // namespace prikey_test

#endif
