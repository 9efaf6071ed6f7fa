// Shared pieces of the facade's tests.
#ifndef MORV_TESTS_SRC_CSP_UTIL_H
#define MORV_TESTS_SRC_CSP_UTIL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bvapi/csp.h"
#include "hex.h"

namespace csp_test {

using morv_test::Bytes;

// Every facade test runs with the one context in place.
class Facade : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u); }
};

// A non-owning view of bytes as a _UString.
inline _UString view(const Bytes& b) {
  return _UString{static_cast<int32_t>(b.size()), const_cast<unsigned char*>(b.data())};
}
inline _UString view(const std::string& s) {
  return _UString{static_cast<int32_t>(s.size()), reinterpret_cast<unsigned char*>(const_cast<char*>(s.data()))};
}

// An owning _UString, reset when it goes.
struct Owned {
  _UString u{0, nullptr};
  ~Owned() { BVAPI_BIN_Reset(&u); }
  _UString* operator&() { return &u; }
  Bytes bytes() const { return u.value ? Bytes(u.value, u.value + u.length) : Bytes(); }
  std::string hex() const { return morv_test::to_hex(bytes()); }
};

inline Bytes pseudo_random(size_t n, unsigned seed) {
  Bytes b(n);
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    c = static_cast<unsigned char>(x >> 16);
  }
  return b;
}

}  // namespace csp_test

#endif
