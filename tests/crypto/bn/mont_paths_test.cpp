// The mulx/adx and AVX-512 IFMA Montgomery routines against Python's integers
// and against each other on the operands at the edges of a limb and of a
// 52-bit digit.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bn/internal.h"
#include "bn/mont_adx.h"
#include "bn/mont_ifma.h"
#include "mont_operands.h"
#include "process.h"
#include "zrcrypt/bn.h"

namespace {

using namespace mont_test;

const char* kMontChecker = R"PY(
import sys
bad = 0; n = 0
for line in sys.stdin:
    f = line.split()
    if not f: continue
    limbs, m, a, b, r = int(f[0]), int(f[1], 16), int(f[2], 16), int(f[3], 16), int(f[4], 16)
    want = a * b * pow(1 << (64 * limbs), -1, m) % m
    if want != r:
        print('BAD ' + line.strip()[:400]); bad += 1
    n += 1
print('checked %d' % n)
)PY";

TEST(MontgomeryHardware, ProductsAndSquaresAgreeWithPython) {
  if (cpu::portable_forced()) GTEST_SKIP() << "compares both paths itself in the run on the serving path";
  if (!has_mulx_adx()) GTEST_SKIP() << "the processor lacks BMI2 + ADX";
  std::mt19937_64 rng(0x6d756c7861647821);
  std::ostringstream lines;
  int count = 0;
  for (size_t n : {8, 16, 24, 32, 48, 64}) {
    ASSERT_TRUE(crypto::bn::adx::supports(n));
    for (int mshape = 0; mshape < 4; ++mshape) {
      for (int round = 0; round < 2; ++round) {
        const std::vector<limb> m = modulus(rng, n, round == 0 ? mshape : 0);
        const limb minv = minv_of(m[0]);
        std::vector<limb> t(2 * n + 2, 0x5a5a5a5a5a5a5a5a), r(n);
        for (int as = 0; as < 6; ++as) {
          for (int bs = 0; bs < 6; ++bs) {
            const std::vector<limb> a = operand(rng, m, as), b = operand(rng, m, bs);
            crypto::bn::adx::mont_mul(r.data(), a.data(), b.data(), m.data(), n, minv, t.data());
            lines << n << ' ' << hex_of(m) << ' ' << hex_of(a) << ' ' << hex_of(b) << ' ' << hex_of(r)
                  << '\n';
            ++count;
          }
          const std::vector<limb> a = operand(rng, m, as);
          crypto::bn::adx::mont_sqr(r.data(), a.data(), m.data(), n, minv, t.data());
          lines << n << ' ' << hex_of(m) << ' ' << hex_of(a) << ' ' << hex_of(a) << ' ' << hex_of(r)
                << '\n';
          // In place, as the exponentiation squares its accumulator.
          std::vector<limb> x = a;
          crypto::bn::adx::mont_sqr(x.data(), x.data(), m.data(), n, minv, t.data());
          EXPECT_EQ(x, r) << "in-place square, " << n << " limbs";
          x = a;
          crypto::bn::adx::mont_mul(x.data(), x.data(), a.data(), m.data(), n, minv, t.data());
          EXPECT_EQ(x, r) << "in-place product, " << n << " limbs";
          ++count;
        }
      }
    }
  }
  const std::string out = morv_test::python3(kMontChecker, {}, lines.str());
  EXPECT_EQ(out.find("BAD"), std::string::npos) << out.substr(0, 3000);
  EXPECT_NE(out.find("checked " + std::to_string(count)), std::string::npos) << out.substr(0, 300);
}

bool ifma_serves_here() {
  return cpu::detected().avx512_ifma && !cpu::portable_forced() && !cpu::no_ifma_forced();
}

// a + b over n limbs (the sum fits n limbs).
std::vector<limb> plus(std::vector<limb> a, const std::vector<limb>& b) {
  limb c = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const crypto::bn::u128 t = static_cast<crypto::bn::u128>(a[i]) + b[i] + c;
    a[i] = static_cast<limb>(t);
    c = static_cast<limb>(t >> 64);
  }
  return a;
}

// The radix-2^52 product keeps values below 2m, not below m: operands up to
// 2m - 1, and results checked for that bound and for their residue. Moduli
// of 16 limbs (random, all ones, 2^1023 + 1, top limb 1: the smallest size
// served); operands 0, 1, m - 1, m - 2, all-ones limbs, random below m,
// m + random, 2m - 1, 2^1040 mod m and runs of all-ones digits.
TEST(MontgomeryHardware, IfmaProductsAgreeWithPython) {
  if (!ifma_serves_here()) GTEST_SKIP() << "the IFMA path does not serve in this run";
  constexpr size_t n = crypto::bn::ifma::kLimbs;
  std::mt19937_64 rng(0x69666d6135320a);
  std::ostringstream lines;
  int count = 0;
  for (int mshape = 0; mshape < 4; ++mshape) {
    for (int round = 0; round < (mshape == 0 ? 4 : 1); ++round) {
      const std::vector<limb> m = modulus(rng, n, mshape);
      std::vector<limb> m17 = m;
      m17.push_back(0);
      // 2^1040 mod m: the Montgomery form of 1.
      std::vector<limb> r_unit(n + 1, 0);
      {
        Num M(hex_of(m)), T("1"), U;
        ASSERT_EQ(zrbn_shift_l(&T.v, 1040), 0);
        ASSERT_EQ(zrbn_mod_zrbn(&U.v, &T.v, &M.v), 0);
        for (size_t i = 0; i < n && static_cast<int32_t>(i) < U.v.n; ++i) r_unit[i] = U.v.p[i];
      }
      auto value = [&](int shape) {
        std::vector<limb> v;
        if (shape < 6) {
          v = operand(rng, m, shape);
          v.push_back(0);
        } else if (shape == 8) {
          v = r_unit;
        } else if (shape == 9) {
          // Runs of all-ones and of zero 52-bit digits, below m: products
          // with 2^1040 mod m give them back, carries running through.
          v.assign(n + 1, 0);
          for (size_t bit = 0; bit < 64 * (n - 1); ++bit) {
            if ((bit / 52) % 3 != 1) v[bit / 64] |= limb{1} << (bit % 64);
          }
        } else if (shape == 6) {
          v = plus(m17, [&] {
            std::vector<limb> r = operand(rng, m, 5);
            r.push_back(0);
            return r;
          }());
        } else {
          v = plus(m17, m17);
          v[0] -= 1;  // 2m is even: no borrow
        }
        return v;
      };
      for (int as = 0; as < 10; ++as) {
        for (int bs = 0; bs < 10; ++bs) {
          const std::vector<limb> a = value(as), b = value(bs);
          std::vector<limb> r(n + 1, 0x5a5a5a5a5a5a5a5a);
          crypto::bn::ifma::amm_1040(r.data(), a.data(), b.data(), m.data());
          lines << hex_of(m) << ' ' << hex_of(a) << ' ' << hex_of(b) << ' ' << hex_of(r) << '\n';
          ++count;
        }
      }
    }
  }
  const std::string out = morv_test::python3(R"PY(
import sys
bad = 0; n = 0
for line in sys.stdin:
    m, a, b, r = [int(x, 16) for x in line.split()]
    if r >= 2 * m or (r << 1040) % m != a * b % m:
        print('BAD ' + line.strip()[:400]); bad += 1
    n += 1
print('checked %d' % n)
)PY", {}, lines.str());
  EXPECT_EQ(out.find("BAD"), std::string::npos) << out.substr(0, 3000);
  EXPECT_NE(out.find("checked " + std::to_string(count)), std::string::npos) << out.substr(0, 300);
}

enum class Path { kIfma, kMulx, kPortable };

std::string ct_power(Path path, const std::string& a, const std::string& e, const std::string& n) {
  cpu::PortableScope portable(path == Path::kPortable);
  cpu::NoIfmaScope no_ifma(path != Path::kIfma);
  Num A(a), E(e), N(n), X, RR;
  EXPECT_EQ(crypto::bn::exp_mod_consttime(&X.v, &A.v, &E.v, &N.v, &RR.v), 0);
  return X.hex();
}

// Both halves at once, with R^2 caches that start empty in the first call
// and are filled in the second.
std::vector<std::string> ct_power2(Path path, const std::string& a1, const std::string& e1,
                                   const std::string& n1, const std::string& a2,
                                   const std::string& e2, const std::string& n2) {
  cpu::PortableScope portable(path == Path::kPortable);
  cpu::NoIfmaScope no_ifma(path != Path::kIfma);
  Num A1(a1), E1(e1), N1(n1), X1, RR1, A2(a2), E2(e2), N2(n2), X2, RR2;
  std::vector<std::string> out;
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(crypto::bn::exp_mod_consttime2(&X1.v, &A1.v, &E1.v, &N1.v, &RR1.v, &X2.v, &A2.v,
                                             &E2.v, &N2.v, &RR2.v),
              0);
    out.push_back(X1.hex());
    out.push_back(X2.hex());
  }
  return out;
}

// The constant-time exponentiation on the IFMA, mulx and portable paths
// byte for byte, alone and two at once, for 16-limb moduli and the edge
// operands: base 0, 1, N - 1, all-ones limbs and random; exponent 0, 1, 2,
// N - 1, all ones and random. Pairs of sizes 16 + 16 run interleaved; pairs
// with a 15- or 17-limb modulus take the single path for both halves.
TEST(MontgomeryHardware, IfmaExponentiationsAgreeWithOtherPaths) {
  if (!ifma_serves_here()) GTEST_SKIP() << "the IFMA path does not serve in this run";
  std::mt19937_64 rng(0x6966657870);
  std::ostringstream lines;
  int count = 0;
  for (int mshape = 0; mshape < 4; ++mshape) {
    const std::vector<limb> m = modulus(rng, 16, mshape);
    std::vector<limb> nm1 = m;
    nm1[0] -= 1;
    const std::string N = hex_of(m);
    for (int as = 0; as < 5; ++as) {
      const std::string A = as == 0 ? "0" : as == 1 ? "1" : as == 2 ? hex_of(nm1)
                            : hex_of(operand(rng, m, as == 3 ? 4 : 5));
      for (int es = 0; es < 6; ++es) {
        const std::string E = es == 0 ? "0" : es == 1 ? "1" : es == 2 ? "2" : es == 3 ? hex_of(nm1)
                              : es == 4 ? hex_of(std::vector<limb>(16, ~limb{0}))
                              : hex_of(operand(rng, std::vector<limb>(16, ~limb{0}), 5));
        const std::string ifma = ct_power(Path::kIfma, A, E, N);
        ASSERT_EQ(ifma, ct_power(Path::kMulx, A, E, N)) << A << " ^ " << E << " mod " << N;
        ASSERT_EQ(ifma, ct_power(Path::kPortable, A, E, N)) << A << " ^ " << E << " mod " << N;
        lines << A << ' ' << E << ' ' << N << ' ' << ifma << '\n';
        ++count;
      }
    }
  }
  for (size_t other : {16, 15, 17}) {
    for (int round = 0; round < 3; ++round) {
      const std::vector<limb> m1 = modulus(rng, 16, round), m2 = modulus(rng, other, 0);
      const std::string N1 = hex_of(m1), N2 = hex_of(m2);
      const std::string A1 = hex_of(operand(rng, m1, 5)), A2 = hex_of(operand(rng, m2, 5));
      const std::string E1 = hex_of(operand(rng, m1, 5)), E2 = hex_of(operand(rng, m2, 5));
      const std::vector<std::string> want = {ct_power(Path::kMulx, A1, E1, N1),
                                             ct_power(Path::kMulx, A2, E2, N2)};
      for (Path path : {Path::kIfma, Path::kMulx, Path::kPortable}) {
        // Each half in the first place and in the second.
        const std::vector<std::string> x = ct_power2(path, A1, E1, N1, A2, E2, N2);
        const std::vector<std::string> y = ct_power2(path, A2, E2, N2, A1, E1, N1);
        for (int call = 0; call < 2; ++call) {
          EXPECT_EQ(x[2 * call], want[0]) << other << " limbs, path " << static_cast<int>(path);
          EXPECT_EQ(x[2 * call + 1], want[1]) << other << " limbs, path " << static_cast<int>(path);
          EXPECT_EQ(y[2 * call], want[1]) << other << " limbs, path " << static_cast<int>(path);
          EXPECT_EQ(y[2 * call + 1], want[0]) << other << " limbs, path " << static_cast<int>(path);
        }
      }
      lines << A1 << ' ' << E1 << ' ' << N1 << ' ' << want[0] << '\n';
      lines << A2 << ' ' << E2 << ' ' << N2 << ' ' << want[1] << '\n';
      count += 2;
    }
  }
  const std::string out = morv_test::python3(R"PY(
import sys
n = 0
for line in sys.stdin:
    a, e, m, r = [int(x, 16) for x in line.split()]
    if pow(a, e, m) != r: print('BAD ' + line.strip()[:400])
    n += 1
print('checked %d' % n)
)PY", {}, lines.str());
  EXPECT_EQ(out.find("BAD"), std::string::npos) << out.substr(0, 3000);
  EXPECT_NE(out.find("checked " + std::to_string(count)), std::string::npos) << out.substr(0, 300);
}

}  // namespace
