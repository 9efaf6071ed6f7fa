// The mulx/adx Montgomery routines against Python's integers on the operands
// at the edges of a limb.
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

}  // namespace
