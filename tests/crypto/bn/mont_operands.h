// Operands of the Montgomery tests: moduli and values at the edges of a
// limb, as limb arrays.
#ifndef MORV_TESTS_CRYPTO_BN_MONT_OPERANDS_H
#define MORV_TESTS_CRYPTO_BN_MONT_OPERANDS_H

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bn/limbs.h"
#include "common/cpu.h"
#include "zrcrypt/bn.h"

namespace mont_test {

namespace cpu = crypto::detail::cpu;
using crypto::bn::limb;

// Owning big integer read from hex digits.
struct Num {
  zrbn_t v;
  Num() { zrbn_init(&v, nullptr); }
  explicit Num(const std::string& hex) : Num() {
    EXPECT_EQ(zrbn_read_string(&v, 16, hex.c_str()), 0) << hex;
  }
  ~Num() { zrbn_free(&v, nullptr); }
  Num(const Num&) = delete;
  Num& operator=(const Num&) = delete;
  std::string hex() const {
    int32_t len = 0;
    zrbn_write_string(&v, 16, nullptr, &len);
    std::string s(static_cast<size_t>(len), '\0');
    EXPECT_EQ(zrbn_write_string(&v, 16, s.data(), &len), 0);
    s.resize(static_cast<size_t>(len > 0 ? len - 1 : 0));
    return s;
  }
};

inline bool has_mulx_adx() { return cpu::detected().bmi2 && cpu::detected().adx; }

inline std::string hex_of(const std::vector<limb>& v) {
  std::string out;
  char buf[17];
  for (size_t i = v.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v[i]));
    out += buf;
  }
  return out.empty() ? "0" : out;
}

inline limb minv_of(limb m0) {
  limb x = 1;
  for (int i = 0; i < 7; ++i) x *= 2 - m0 * x;
  return 0 - x;
}

// Moduli of n limbs: random with the top bit set, all ones, 2^(64n-1) + 1,
// and a top limb of 1 (the smallest top limb).
inline std::vector<limb> modulus(std::mt19937_64& rng, size_t n, int shape) {
  std::vector<limb> m(n);
  for (auto& w : m) w = rng();
  switch (shape) {
    case 0: m[n - 1] |= limb{1} << 63; break;
    case 1:
      for (auto& w : m) w = ~limb{0};
      break;
    case 2:
      for (auto& w : m) w = 0;
      m[n - 1] = limb{1} << 63;
      break;
    default: m[n - 1] = 1; break;
  }
  m[0] |= 1;
  return m;
}

// Operands below m: zero, one, m - 1, m - 2, m with its top limb cleared
// (all ones below for the all-ones modulus) and random values below m.
inline std::vector<limb> operand(std::mt19937_64& rng, const std::vector<limb>& m, int shape) {
  const size_t n = m.size();
  std::vector<limb> a(n, 0);
  switch (shape) {
    case 0: break;
    case 1: a[0] = 1; break;
    case 2:
    case 3:
      a = m;
      a[0] -= shape == 2 ? 1 : 2;  // m is odd and above 2
      break;
    case 4:
      for (size_t i = 0; i + 1 < n; ++i) a[i] = ~limb{0};
      break;
    default:
      for (auto& w : a) w = rng();
      a[n - 1] = m[n - 1] > 1 ? rng() % (m[n - 1] - 1) : 0;
      break;
  }
  return a;
}


}  // namespace mont_test

#endif
