// The Montgomery arithmetic on both paths: the mulx/adx routines against
// Python's integers on the operands at the edges of a limb, and the
// exponentiations of the portable and the hardware path byte for byte on
// random operands of many sizes.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bn/internal.h"
#include "bn/limbs.h"
#include "bn/mont_adx.h"
#include "common/cpu.h"
#include "process.h"
#include "zrcrypt/bn.h"

namespace {

namespace cpu = crypto::detail::cpu;
using crypto::bn::limb;

bool has_mulx_adx() { return cpu::detected().bmi2 && cpu::detected().adx; }

std::string hex_of(const std::vector<limb>& v) {
  std::string out;
  char buf[17];
  for (size_t i = v.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v[i]));
    out += buf;
  }
  return out.empty() ? "0" : out;
}

limb minv_of(limb m0) {
  limb x = 1;
  for (int i = 0; i < 7; ++i) x *= 2 - m0 * x;
  return 0 - x;
}

// Moduli of n limbs: random with the top bit set, all ones, 2^(64n-1) + 1,
// and a top limb of 1 (the smallest top limb).
std::vector<limb> modulus(std::mt19937_64& rng, size_t n, int shape) {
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
std::vector<limb> operand(std::mt19937_64& rng, const std::vector<limb>& m, int shape) {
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

struct Powers {
  std::string any, ct;
};

// A^E mod N by the general and the constant-time exponentiation on one path.
// The constant-time one runs over every bit of the modulus' size whatever
// the exponent, so large sizes take it only when `ct` asks for it.
Powers powers(bool portable, const std::string& a, const std::string& e, const std::string& n,
              bool ct) {
  cpu::PortableScope path(portable);
  Num A(a), E(e), N(n), X, Y, RR;  // RR empty: no cached R^2 yet
  EXPECT_EQ(zrbn_exp_mod(&X.v, &A.v, &E.v, &N.v, nullptr), 0);
  if (!ct) return {X.hex(), X.hex()};
  EXPECT_EQ(crypto::bn::exp_mod_consttime(&Y.v, &A.v, &E.v, &N.v, &RR.v), 0);
  return {X.hex(), Y.hex()};
}

// Both paths byte for byte on random moduli of 1 to 66 limbs (every size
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
            ASSERT_EQ(soft.any, hard.any) << n << " limbs: " << A << " ^ " << E << " mod " << N;
            ASSERT_EQ(soft.ct, hard.ct) << n << " limbs: " << A << " ^ " << E << " mod " << N;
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
