// The wiping helpers and the constant-time helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "common/ct.h"
#include "zrcrypt/secure.h"

namespace {

TEST(Secure, WipeOnExitClearsTheArrayWhenTheScopeEnds) {
  unsigned char outer[32];
  memset(outer, 0xA5, sizeof outer);
  {
    crypto::WipeOnExit guard(outer);
    EXPECT_EQ(outer[31], 0xA5);
  }
  for (unsigned char b : outer) EXPECT_EQ(b, 0);
  unsigned char part[8];
  memset(part, 0x11, sizeof part);
  { crypto::WipeOnExit guard(part, 4); }
  EXPECT_EQ(part[3], 0);
  EXPECT_EQ(part[4], 0x11);
}

TEST(Secure, SecureVectorBehavesAsAVector) {
  crypto::SecureVector<unsigned char> v(5, 7);
  for (int i = 0; i < 1000; i++) v.push_back(static_cast<unsigned char>(i));  // regrows several times
  EXPECT_EQ(v.size(), 1005u);
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[1004], static_cast<unsigned char>(999));
  crypto::SecureVector<uint64_t> w = {1, 2, 3};
  EXPECT_EQ(w[2], 3u);
  zr_secure_wipe(nullptr, 10);  // accepted
  zr_secure_free(nullptr, 10);
}

TEST(ConstantTime, MasksAndSelection) {
  using namespace crypto::ct;
  const Mask all = ~Mask(0);
  const uint64_t values[] = {0, 1, 2, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL, all - 1, all};
  for (uint64_t a : values) {
    EXPECT_EQ(is_zero(a), a == 0 ? all : 0) << a;
    for (uint64_t b : values) {
      EXPECT_EQ(eq(a, b), a == b ? all : 0) << a << " " << b;
      EXPECT_EQ(lt(a, b), a < b ? all : 0) << a << " " << b;
      EXPECT_EQ(gt(a, b), a > b ? all : 0) << a << " " << b;
      EXPECT_EQ(le(a, b), a <= b ? all : 0) << a << " " << b;
      EXPECT_EQ(ge(a, b), a >= b ? all : 0) << a << " " << b;
      EXPECT_EQ(select(all, a, b), a);
      EXPECT_EQ(select(0, a, b), b);
    }
  }
  EXPECT_EQ(mask_from_bit(1), all);
  EXPECT_EQ(mask_from_bit(0), 0u);
}

TEST(ConstantTime, EqualAndConditionalCopy) {
  using namespace crypto::ct;
  unsigned char a[20], b[20];
  memset(a, 3, 20);
  memset(b, 3, 20);
  EXPECT_TRUE(equal_bool(a, b, 20));
  for (int i = 0; i < 20; i++) {
    b[i] ^= 0x80;
    EXPECT_FALSE(equal_bool(a, b, 20)) << i;
    b[i] ^= 0x80;
  }
  EXPECT_TRUE(equal_bool(a, b, 0));
  unsigned char dst[4] = {1, 1, 1, 1};
  const unsigned char src[4] = {9, 9, 9, 9};
  conditional_copy(0, dst, src, 4);
  EXPECT_EQ(dst[0], 1);
  conditional_copy(~Mask(0), dst, src, 4);
  EXPECT_EQ(memcmp(dst, src, 4), 0);
}

}  // namespace
