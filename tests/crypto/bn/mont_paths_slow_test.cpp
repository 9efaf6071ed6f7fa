// The exponentiations of the portable, the mulx and the IFMA path byte for
// byte on random operands of many sizes.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bn/internal.h"
#include "bn/mont_adx.h"
#include "mont_operands.h"
#include "process.h"
#include "zrcrypt/bn.h"

namespace {

using namespace mont_test;

struct Powers {
  std::string any, ct;
};

// A^E mod N by the general and the constant-time exponentiation on one path.
// The constant-time one runs over every bit of the modulus' size whatever
// the exponent, so large sizes take it only when `ct` asks for it.
Powers powers(bool portable, const std::string& a, const std::string& e, const std::string& n,
              bool ct, bool no_ifma = false) {
  cpu::PortableScope path(portable);
  cpu::NoIfmaScope ifma_off(no_ifma);
  Num A(a), E(e), N(n), X, Y, RR;  // RR empty: no cached R^2 yet
  EXPECT_EQ(zrbn_exp_mod(&X.v, &A.v, &E.v, &N.v, nullptr), 0);
  if (!ct) return {X.hex(), X.hex()};
  EXPECT_EQ(crypto::bn::exp_mod_consttime(&Y.v, &A.v, &E.v, &N.v, &RR.v), 0);
  return {X.hex(), Y.hex()};
}

// The paths byte for byte on random moduli of 1 to 66 limbs (every size
// with a hardware routine and those around them), with the edge operands:
// base 0, 1, N - 1 and random; exponent 0, 1, 2, 65537, N - 1, all ones of
// the modulus' size and random; moduli random, all ones and 2^(k-1) + 1.
TEST(MontgomeryPaths, ExponentiationsAgreeByteForByte) {
  if (cpu::portable_forced()) GTEST_SKIP() << "compares both paths itself in the run on the serving path";
  if (!has_mulx_adx()) GTEST_SKIP() << "the processor lacks BMI2 + ADX";
  std::mt19937_64 rng(20261212);
  std::ostringstream lines;
  int count = 0;
  std::vector<size_t> sizes;
  for (size_t n = 1; n <= 66; ++n) {
    if (n <= 10 || n % 8 <= 1 || n % 8 == 7) sizes.push_back(n);
  }
  for (size_t n : sizes) {
    for (int mshape = 0; mshape < 4; ++mshape) {
      std::vector<limb> m = modulus(rng, n, mshape);
      if (n == 1 && m[0] < 5) m[0] = 5;
      const std::string N = hex_of(m);
      std::vector<limb> nm1 = m;
      nm1[0] -= 1;
      const std::string N1 = hex_of(nm1);
      // Exponents as long as the modulus for the RSA sizes and the small
      // ones; three limbs elsewhere, which runs the same products in less
      // time.
      const size_t elimbs = n <= 17 || n == 32 ? n : 3;
      std::vector<limb> ones(elimbs, ~limb{0});
      nm1.resize(elimbs);
      const int rounds = n == 16 ? 2 : 1;
      for (int round = 0; round < rounds; ++round) {
        for (int as = 0; as < 4; ++as) {
          const std::string A = as == 0 ? "0" : as == 1 ? "1" : as == 2 ? N1
                                : hex_of(operand(rng, m, 5));
          for (int es = 0; es < 7; ++es) {
            std::string E;
            switch (es) {
              case 0: E = "0"; break;
              case 1: E = "1"; break;
              case 2: E = "2"; break;
              case 3: E = "10001"; break;
              case 4: E = hex_of(nm1); break;
              case 5: E = hex_of(ones); break;
              default: E = hex_of(operand(rng, ones, 5)); break;
            }
            const bool ct = elimbs == n || (es == 5 && as == 2 && mshape < 2);
            const Powers soft = powers(true, A, E, N, ct), hard = powers(false, A, E, N, ct);
            const Powers mulx = powers(false, A, E, N, ct, true);
            ASSERT_EQ(soft.any, hard.any) << n << " limbs: " << A << " ^ " << E << " mod " << N;
            ASSERT_EQ(soft.ct, hard.ct) << n << " limbs: " << A << " ^ " << E << " mod " << N;
            ASSERT_EQ(soft.ct, mulx.ct) << n << " limbs: " << A << " ^ " << E << " mod " << N;
            ASSERT_EQ(soft.any, soft.ct) << n << " limbs: " << A << " ^ " << E << " mod " << N;
            if (es >= 4 && as == 3) {  // a sample for Python as a third opinion
              lines << A << ' ' << E << ' ' << N << ' ' << hard.ct << '\n';
              ++count;
            }
          }
        }
      }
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
