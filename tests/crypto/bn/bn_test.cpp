// Big integers: differential tests against Python's integers, and the edge
// cases of the design (signs, buffers, radices, refusals).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bn/internal.h"
#include "hex.h"
#include "process.h"
#include "temp_dir.h"
#include "zrcrypt/bn.h"

namespace {

using morv_test::Bytes;

// Owning wrapper for the tests.
struct Bn {
  zrbn_t v;
  Bn() { zrbn_init(&v, nullptr); }
  explicit Bn(const std::string& signed_hex) : Bn() { set(signed_hex); }
  ~Bn() { zrbn_free(&v, nullptr); }
  Bn(const Bn&) = delete;
  Bn& operator=(const Bn&) = delete;
  zrbn_t* operator&() { return &v; }
  const zrbn_t* get() const { return &v; }

  // Signed hex without leading zeros: "-1f", "0".
  void set(const std::string& signed_hex) {
    bool neg = !signed_hex.empty() && signed_hex[0] == '-';
    std::string h = neg ? signed_hex.substr(1) : signed_hex;
    if (h.size() % 2) h = "0" + h;
    Bytes b = morv_test::from_hex(h);
    ASSERT_EQ(zrbn_read_binary(&v, b.data(), static_cast<int32_t>(b.size())), 0);
    v.s = neg ? -1 : 1;
  }
  std::string hex() const {
    int32_t n = zrbn_size(&v);
    Bytes b(n > 0 ? n : 1);
    EXPECT_EQ(zrbn_write_binary(&v, b.data(), static_cast<int32_t>(b.size())), 0);
    std::string h = morv_test::to_hex(b);
    size_t first = h.find_first_not_of('0');
    if (first == std::string::npos) return "0";
    return (v.s < 0 ? "-" : "") + h.substr(first);
  }
};

std::string text_of(const zrbn_t* x, int radix) {
  int32_t len = 0;
  EXPECT_EQ(zrbn_write_string(x, radix, nullptr, &len), ZRBN_ERR_BUFFER_TOO_SMALL);
  std::string s(static_cast<size_t>(len), '\0');
  EXPECT_EQ(zrbn_write_string(x, radix, s.data(), &len), 0);
  s.resize(static_cast<size_t>(len > 0 ? len - 1 : 0));
  return s;
}

// Random operands of assorted sizes, with limb-boundary shapes among them.
class Operands {
 public:
  explicit Operands(uint64_t seed) : m_rng(seed) {}

  std::string value(int max_bits, bool allow_negative = true) {
    static const int kSizes[] = {0, 1, 2, 63, 64, 65, 127, 128, 129, 192, 255, 256, 511, 512,
                                 1023, 1024, 2047, 2048, 4095, 4096};
    int bits;
    if (m_rng() % 3 == 0) {
      bits = kSizes[m_rng() % (sizeof kSizes / sizeof kSizes[0])];
    } else {
      bits = static_cast<int>(m_rng() % static_cast<uint64_t>(max_bits + 1));
    }
    if (bits > max_bits) bits = max_bits;
    std::string digits;
    int shape = static_cast<int>(m_rng() % 8);
    if (bits == 0) {
      digits = "0";
    } else {
      // Binary digits, most significant first; the top bit is set.
      std::string bin(static_cast<size_t>(bits), '0');
      for (int i = 0; i < bits; ++i) {
        char c;
        if (shape == 0) c = '1';                            // 2^k - 1
        else if (shape == 1) c = i == 0 ? '1' : '0';        // 2^(k-1)
        else if (shape == 2) c = (i == 0 || i == bits - 1) ? '1' : '0';  // 2^(k-1) + 1
        else c = (m_rng() & 1) ? '1' : '0';
        bin[static_cast<size_t>(i)] = i == 0 ? '1' : c;
      }
      digits = to_hex_digits(bin);
    }
    bool neg = allow_negative && digits != "0" && (m_rng() % 3 == 0);
    return (neg ? "-" : "") + digits;
  }
  uint64_t next() { return m_rng(); }

 private:
  static std::string to_hex_digits(const std::string& bin) {
    std::string out;
    size_t lead = bin.size() % 4;
    size_t pos = 0;
    auto nibble = [&](size_t len) {
      int v = 0;
      for (size_t i = 0; i < len; ++i) v = v * 2 + (bin[pos + i] - '0');
      pos += len;
      out.push_back("0123456789abcdef"[v]);
    };
    if (lead) nibble(lead);
    while (pos < bin.size()) nibble(4);
    size_t first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
  }
  std::mt19937_64 m_rng;
};

// Checks each line "op operands... results..." with Python's integers and
// prints "BAD <line>" for every disagreement, then "checked <count>".
const char* kPythonChecker = R"PY(
import sys, math
def h(s): return int(s, 16)
def tdiv(a, b):
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0): q = -q
    return q, a - q * b
def radix_text(v, r):
    if r == 16:
        x = format(abs(v), 'X')
        if len(x) % 2: x = '0' + x
        return ('-' if v < 0 else '') + x
    digits = '0123456789ABCDEF'
    m = abs(v); out = ''
    while True:
        out = digits[m % r] + out
        m //= r
        if m == 0: break
    return ('-' if v < 0 else '') + out
n = 0
for line in sys.stdin:
    f = line.split()
    if not f: continue
    op = f[0]; ok = False
    if op == 'add': ok = h(f[1]) + h(f[2]) == h(f[3])
    elif op == 'sub': ok = h(f[1]) - h(f[2]) == h(f[3])
    elif op == 'mul': ok = h(f[1]) * h(f[2]) == h(f[3])
    elif op == 'div':
        q, r = tdiv(h(f[1]), h(f[2])); ok = (q, r) == (h(f[3]), h(f[4]))
    elif op == 'mod': ok = h(f[1]) % h(f[2]) == h(f[3])
    elif op == 'modint': ok = h(f[1]) % int(f[2]) == int(f[3])
    elif op in ('exp', 'expct'): ok = pow(h(f[1]), h(f[2]), h(f[3])) == h(f[4])
    elif op == 'inv':
        a, m = h(f[1]), h(f[2])
        if math.gcd(a, m) != 1: ok = f[3] == 'none'
        else: ok = f[3] != 'none' and pow(a, -1, m) == h(f[3])
    elif op == 'gcd': ok = math.gcd(h(f[1]), h(f[2])) == h(f[3])
    elif op == 'shl': ok = h(f[1]) << int(f[2]) == h(f[3])
    elif op == 'shr':
        a = h(f[1]); r = abs(a) >> int(f[2]); ok = (-r if a < 0 else r) == h(f[3])
    elif op == 'str': ok = radix_text(h(f[1]), int(f[2])) == f[3]
    elif op == 'read': ok = h(f[3]) == int(f[2], int(f[1]))
    if not ok: print('BAD ' + line.strip()[:300])
    n += 1
print('checked %d' % n)
)PY";

TEST(BigIntegers, AgreeWithPythonIntegers) {
  Operands gen(20261212);
  std::ostringstream lines;
  int count = 0;
  auto emit = [&](const std::string& line) {
    lines << line << "\n";
    ++count;
  };
  for (int i = 0; i < 150; ++i) {
    Bn a(gen.value(4096)), b(gen.value(4096)), r;
    ASSERT_EQ(zrbn_add_zrbn(&r, a.get(), b.get()), 0);
    emit("add " + a.hex() + " " + b.hex() + " " + r.hex());
    ASSERT_EQ(zrbn_sub_zrbn(&r, a.get(), b.get()), 0);
    emit("sub " + a.hex() + " " + b.hex() + " " + r.hex());
    ASSERT_EQ(zrbn_mul_zrbn(&r, a.get(), b.get()), 0);
    emit("mul " + a.hex() + " " + b.hex() + " " + r.hex());
    // In place: the result record is an operand.
    Bn c(a.hex());
    ASSERT_EQ(zrbn_mul_zrbn(&c, &c, b.get()), 0);
    emit("mul " + a.hex() + " " + b.hex() + " " + c.hex());
    Bn d(a.hex());
    ASSERT_EQ(zrbn_sub_zrbn(&d, b.get(), &d), 0);
    emit("sub " + b.hex() + " " + a.hex() + " " + d.hex());
    ASSERT_EQ(zrbn_gcd(&r, a.get(), b.get()), 0);
    emit("gcd " + a.hex() + " " + b.hex() + " " + r.hex());
    if (b.hex() != "0") {
      Bn q, rem;
      ASSERT_EQ(zrbn_div_zrbn(&q, &rem, a.get(), b.get()), 0);
      emit("div " + a.hex() + " " + b.hex() + " " + q.hex() + " " + rem.hex());
      Bn pos(b.hex()[0] == '-' ? b.hex().substr(1) : b.hex());
      ASSERT_EQ(zrbn_mod_zrbn(&r, a.get(), pos.get()), 0);
      emit("mod " + a.hex() + " " + pos.hex() + " " + r.hex());
    }
    int32_t small = static_cast<int32_t>(gen.next() % 0x7FFFFFFF) + 1;
    zrbn_limb m = 0;
    ASSERT_EQ(zrbn_mod_int(&m, a.get(), small), 0);
    emit("modint " + a.hex() + " " + std::to_string(small) + " " + std::to_string(m));
    int32_t k = static_cast<int32_t>(gen.next() % 300);
    Bn s(a.hex());
    ASSERT_EQ(zrbn_shift_l(&s, k), 0);
    emit("shl " + a.hex() + " " + std::to_string(k) + " " + s.hex());
    Bn t(a.hex());
    ASSERT_EQ(zrbn_shift_r(&t, k), 0);
    emit("shr " + a.hex() + " " + std::to_string(k) + " " + t.hex());
    int radix = 2 + static_cast<int>(gen.next() % 15);
    Bn u(gen.value(1024));
    emit("str " + u.hex() + " " + std::to_string(radix) + " " + text_of(u.get(), radix));
    // Reading back the text gives the value again.
    std::string text = text_of(u.get(), radix);
    Bn back;
    ASSERT_EQ(zrbn_read_string(&back, radix, text.c_str()), 0);
    emit("read " + std::to_string(radix) + " " + text + " " + back.hex());
  }
  // Modular exponentiation, public and constant-time, and inverses.
  for (int i = 0; i < 60; ++i) {
    int mbits = i < 20 ? 2048 : 1100;
    Bn n(gen.value(mbits, false)), e(gen.value(i % 4 == 0 ? 1100 : 70, false)),
        a(gen.value(2 * mbits)), r;
    if (n.hex() == "0") n.set("3");
    n.v.p[0] |= 1;
    ASSERT_EQ(zrbn_exp_mod(&r, a.get(), e.get(), n.get(), nullptr), 0) << n.hex();
    emit("exp " + a.hex() + " " + e.hex() + " " + n.hex() + " " + r.hex());
    Bn ar;
    ASSERT_EQ(zrbn_mod_zrbn(&ar, a.get(), n.get()), 0);
    Bn rr, rct;
    int32_t ct_rc = crypto::bn::exp_mod_consttime(&rct, ar.get(), e.get(), n.get(), &rr);
    if (crypto::bn::used_limbs(e.get()) <= crypto::bn::used_limbs(n.get())) {
      ASSERT_EQ(ct_rc, 0) << n.hex();
      emit("expct " + ar.hex() + " " + e.hex() + " " + n.hex() + " " + rct.hex());
    } else {
      EXPECT_EQ(ct_rc, ZRBN_ERR_BAD_INPUT);  // the exponent must fit the modulus' limbs
    }
    Bn m(gen.value(i < 30 ? 2048 : 200, false)), x(gen.value(2100));
    if (zrbn_cmp_int(m.get(), 1) <= 0) m.set("2");
    int32_t rc = zrbn_inv_mod(&r, x.get(), m.get());
    ASSERT_TRUE(rc == 0 || rc == ZRBN_ERR_NOT_ACCEPTABLE);
    emit("inv " + x.hex() + " " + m.hex() + " " + (rc == 0 ? r.hex() : "none"));
  }
  // The moduli sizes with routines of their own (1024, 2048 and 4096 bits),
  // short public exponents (the bit-by-bit path) and full-size secret ones,
  // and all-ones moduli, where the final subtraction is at its edge.
  for (int i = 0; i < 24; ++i) {
    const int mbits = i % 3 == 0 ? 1024 : i % 3 == 1 ? 2048 : 4096;
    const bool all_ones = i % 8 == 7;
    std::string nh;
    for (int d = 0; d < mbits / 4; ++d) nh += "0123456789abcdef"[all_ones ? 15 : gen.next() % 16];
    if (!all_ones) nh[0] = "89abcdef"[gen.next() % 8];
    Bn n(nh);
    n.v.p[0] |= 1;
    std::string eh;
    switch (i % 4) {
      case 0: eh = "10001"; break;
      case 1: eh = "3"; break;
      case 2: eh = std::to_string(gen.next() % 10) + "abcde"; break;  // up to 23 bits
      default: eh = gen.value(mbits, false); break;
    }
    Bn e(eh), a(gen.value(mbits + 64)), r;
    ASSERT_EQ(zrbn_exp_mod(&r, a.get(), e.get(), n.get(), nullptr), 0) << n.hex();
    emit("exp " + a.hex() + " " + e.hex() + " " + n.hex() + " " + r.hex());
    Bn ar, rr, rct;
    ASSERT_EQ(zrbn_mod_zrbn(&ar, a.get(), n.get()), 0);
    ASSERT_EQ(crypto::bn::exp_mod_consttime(&rct, ar.get(), e.get(), n.get(), &rr), 0) << n.hex();
    emit("expct " + ar.hex() + " " + e.hex() + " " + n.hex() + " " + rct.hex());
  }
  // Limb-boundary operands for the division's estimate corrections.
  const char* kBoundary[] = {"ffffffffffffffff", "10000000000000000", "ffffffffffffffffffffffffffffffff",
                             "100000000000000000000000000000000", "8000000000000000ffffffffffffffff",
                             "-ffffffffffffffff0000000000000001"};
  for (const char* x : kBoundary) {
    for (const char* y : kBoundary) {
      Bn a(x), b(y), q, r;
      ASSERT_EQ(zrbn_div_zrbn(&q, &r, a.get(), b.get()), 0);
      emit("div " + a.hex() + " " + b.hex() + " " + q.hex() + " " + r.hex());
      ASSERT_EQ(zrbn_add_zrbn(&q, a.get(), b.get()), 0);
      emit("add " + a.hex() + " " + b.hex() + " " + q.hex());
    }
  }
  std::string out = morv_test::python3(kPythonChecker, {}, lines.str());
  EXPECT_EQ(out.find("BAD"), std::string::npos) << out.substr(0, 3000);
  EXPECT_NE(out.find("checked " + std::to_string(count)), std::string::npos) << out.substr(0, 300);
}

// Binary form across every length around the limb boundaries, with leading
// zero bytes on reading and spare room on writing; the text form (read digit
// by digit) is the reference.
TEST(BigIntegers, BinaryFormAtEveryLength) {
  std::mt19937 rng(20261213);
  for (size_t len = 0; len <= 41; ++len) {
    Bytes value(len);
    for (auto& b : value) b = static_cast<unsigned char>(rng());
    if (len > 0 && value[0] == 0) value[0] = 0x80;
    const std::string hex = len == 0 ? "0" : morv_test::to_hex(value);
    for (size_t lead : {0, 1, 7, 9}) {
      SCOPED_TRACE("length " + std::to_string(len) + ", leading zeros " + std::to_string(lead));
      Bytes in(lead, 0);
      in.insert(in.end(), value.begin(), value.end());
      Bn from_binary, from_text;
      ASSERT_EQ(zrbn_read_binary(&from_binary, in.data(), static_cast<int32_t>(in.size())), 0);
      ASSERT_EQ(zrbn_read_string(&from_text, 16, hex.c_str()), 0);
      EXPECT_EQ(zrbn_cmp_zrbn(from_binary.get(), from_text.get()), 0);
      EXPECT_EQ(zrbn_size(from_binary.get()), static_cast<int32_t>(len));
      // Written into exactly its size and into room with spare bytes (which
      // must come out zero whatever they held).
      Bytes out(len + lead, 0xA5);
      ASSERT_EQ(zrbn_write_binary(from_text.get(), out.data(), static_cast<int32_t>(out.size())), 0);
      EXPECT_EQ(morv_test::to_hex(out), morv_test::to_hex(in));
    }
  }
}

TEST(BigIntegers, ConversionEdgeCases) {
  Bn zero("0");
  unsigned char buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(zrbn_write_binary(zero.get(), buf, 8), 0);
  EXPECT_EQ(morv_test::to_hex(buf, 8), "0000000000000000");
  Bn v("0102030405");
  unsigned char small[4] = {9, 9, 9, 9};
  EXPECT_EQ(zrbn_write_binary(v.get(), small, 4), ZRBN_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(morv_test::to_hex(small, 4), "09090909");  // untouched

  const unsigned char zeros[5] = {0, 0, 0, 0, 0};
  Bn z;
  ASSERT_EQ(zrbn_read_binary(&z, zeros, 5), 0);
  EXPECT_EQ(zrbn_cmp_int(z.get(), 0), 0);
  EXPECT_EQ(z.v.s, 1);

  struct ReadCase {
    int radix;
    const char* text;
    int32_t rc;
    const char* hex;
  };
  const ReadCase reads[] = {
      {16, "-1A", 0, "-1a"}, {10, "12a", ZRBN_ERR_INVALID_CHAR, nullptr},
      {17, "1", ZRBN_ERR_BAD_INPUT, nullptr}, {1, "1", ZRBN_ERR_BAD_INPUT, nullptr},
      {10, "", 0, "0"}, {2, "102", ZRBN_ERR_INVALID_CHAR, nullptr}, {16, "1-2", ZRBN_ERR_INVALID_CHAR, nullptr},
      {10, "18446744073709551616", 0, "10000000000000000"},
  };
  for (const auto& c : reads) {
    Bn x;
    EXPECT_EQ(zrbn_read_string(&x, c.radix, c.text), c.rc) << c.text;
    if (c.hex) {
      EXPECT_EQ(x.hex(), c.hex) << c.text;
    }
  }

  struct WriteCase {
    const char* hex;
    int radix;
    const char* text;
  };
  const WriteCase writes[] = {{"ff", 16, "FF"}, {"0", 16, "00"}, {"-a", 10, "-10"}, {"0", 10, "0"},
                              {"100", 16, "0100"}, {"-1", 2, "-1"}, {"-ff", 16, "-FF"}};
  for (const auto& c : writes) {
    Bn x(c.hex);
    EXPECT_EQ(text_of(x.get(), c.radix), c.text) << c.hex;
  }
  // A buffer below the estimate gets 8 and the room needed; the room of a
  // negative number counts its sign, so writing into exactly that room works.
  Bn neg("-ffffffffffffffff");
  char text[64];
  int32_t len = 3;
  EXPECT_EQ(zrbn_write_string(neg.get(), 16, text, &len), ZRBN_ERR_BUFFER_TOO_SMALL);
  ASSERT_EQ(len, 64 / 4 + 3 + 1);
  std::vector<char> exact(static_cast<size_t>(len) + 8, '#');
  int32_t room = len;
  ASSERT_EQ(zrbn_write_string(neg.get(), 16, exact.data(), &room), 0);
  EXPECT_STREQ(exact.data(), "-FFFFFFFFFFFFFFFF");
  EXPECT_EQ(room, 18);
  EXPECT_EQ(exact[static_cast<size_t>(len)], '#');  // nothing past the room given
  Bn neg1("-1");
  room = 4;  // "-01" and its terminator
  ASSERT_EQ(zrbn_write_string(neg1.get(), 16, exact.data(), &room), 0);
  EXPECT_STREQ(exact.data(), "-01");
}

TEST(BigIntegers, TextFiles) {
  morv_test::TempDir dir;
  std::string path = dir.file("n.txt");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  Bn x("-123456789abcdef0123456789");
  ASSERT_EQ(zrbn_write_file("N = ", x.get(), 16, f), 0);
  Bn y("2a");
  ASSERT_EQ(zrbn_write_file(nullptr, y.get(), 10, f), 0);
  std::fclose(f);
  std::vector<unsigned char> content = morv_test::read_file(path);
  EXPECT_EQ(std::string(content.begin(), content.end()),
            "N = -0123456789ABCDEF0123456789\r\n42\r\n");
  f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bn a, b, c;
  // The run of digits at the end of the line is read; the sign before the
  // last non-digit is not.
  ASSERT_EQ(zrbn_read_file(&a, 16, f), 0);
  EXPECT_EQ(a.hex(), "123456789abcdef0123456789");
  ASSERT_EQ(zrbn_read_file(&b, 10, f), 0);
  EXPECT_EQ(b.hex(), "2a");
  EXPECT_EQ(zrbn_read_file(&c, 10, f), ZRBN_ERR_FILE);
  std::fclose(f);
}

TEST(BigIntegers, ArithmeticEdgeCases) {
  zrbn_limb r = 99;
  Bn m7("-7"), three("3"), two("2");
  EXPECT_EQ(zrbn_mod_int(&r, m7.get(), 3), 0);
  EXPECT_EQ(r, 2u);
  EXPECT_EQ(zrbn_mod_int(&r, m7.get(), 0), ZRBN_ERR_DIV_BY_ZERO);
  EXPECT_EQ(zrbn_mod_int(&r, m7.get(), -3), ZRBN_ERR_NEGATIVE);
  Bn mod;
  EXPECT_EQ(zrbn_mod_zrbn(&mod, m7.get(), three.get()), 0);
  EXPECT_EQ(mod.hex(), "2");
  Bn mthree("-3");
  EXPECT_EQ(zrbn_mod_zrbn(&mod, m7.get(), mthree.get()), ZRBN_ERR_NEGATIVE);
  Bn q, rem, zero("0");
  EXPECT_EQ(zrbn_div_zrbn(&q, &rem, m7.get(), two.get()), 0);
  EXPECT_EQ(q.hex(), "-3");
  EXPECT_EQ(rem.hex(), "-1");
  EXPECT_EQ(zrbn_div_zrbn(&q, &rem, m7.get(), zero.get()), ZRBN_ERR_DIV_BY_ZERO);
  EXPECT_EQ(zrbn_div_zrbn(nullptr, nullptr, m7.get(), two.get()), 0);

  Bn five("5"), mfive("-5"), p64("10000000000000000"), mp64("-10000000000000000");
  EXPECT_EQ(zrbn_cmp_zrbn(five.get(), mp64.get()), 1);
  EXPECT_EQ(zrbn_cmp_zrbn(mfive.get(), p64.get()), -1);
  EXPECT_EQ(zrbn_cmp_zrbn(mp64.get(), mfive.get()), -1);
  EXPECT_EQ(zrbn_cmp_int(mfive.get(), -5), 0);
  EXPECT_EQ(zrbn_cmp_int(mfive.get(), -4), -1);
  Bn negzero("0");
  negzero.v.s = -1;
  EXPECT_EQ(zrbn_cmp_zrbn(negzero.get(), zero.get()), 0);
  EXPECT_EQ(zrbn_sub_abs(&q, three.get(), five.get()), ZRBN_ERR_NEGATIVE);

  Bn l;
  ASSERT_EQ(zrbn_lset(&l, INT32_MIN), 0);
  EXPECT_EQ(l.hex(), "-80000000");
  EXPECT_EQ(zrbn_lsb(p64.get()), 64);
  EXPECT_EQ(zrbn_msb(p64.get()), 65);
  EXPECT_EQ(zrbn_size(p64.get()), 9);
  Bn empty;
  EXPECT_EQ(zrbn_msb(empty.get()), 0);
}

TEST(BigIntegers, NumberTheoryEdgeCases) {
  Bn x, a("3"), seven("7"), two("2"), four("4"), one("1"), zero("0"), mone("-1");
  EXPECT_EQ(zrbn_inv_mod(&x, a.get(), seven.get()), 0);
  EXPECT_EQ(x.hex(), "5");
  EXPECT_EQ(zrbn_inv_mod(&x, two.get(), four.get()), ZRBN_ERR_NOT_ACCEPTABLE);
  // A modulus of 1 or less is refused instead of looping.
  EXPECT_EQ(zrbn_inv_mod(&x, a.get(), one.get()), ZRBN_ERR_BAD_INPUT);
  EXPECT_EQ(zrbn_inv_mod(&x, a.get(), zero.get()), ZRBN_ERR_BAD_INPUT);
  EXPECT_EQ(zrbn_inv_mod(&x, a.get(), mone.get()), ZRBN_ERR_BAD_INPUT);
  // gcd with a zero operand is the other operand.
  Bn g, big("-123456789abcdef123456789");
  EXPECT_EQ(zrbn_gcd(&g, big.get(), zero.get()), 0);
  EXPECT_EQ(g.hex(), "123456789abcdef123456789");
  EXPECT_EQ(zrbn_gcd(&g, zero.get(), zero.get()), 0);
  EXPECT_EQ(g.hex(), "0");

  // exp_mod refuses even and non-positive moduli; an empty R^2 record is
  // filled and serves the next call.
  Bn e("10001"), n("c5a3"), even("c5a4"), r1, r2, rr;
  EXPECT_EQ(zrbn_exp_mod(&r1, a.get(), e.get(), even.get(), nullptr), ZRBN_ERR_BAD_INPUT);
  Bn mn("-c5a3");
  EXPECT_EQ(zrbn_exp_mod(&r1, a.get(), e.get(), mn.get(), nullptr), ZRBN_ERR_BAD_INPUT);
  ASSERT_EQ(zrbn_exp_mod(&r1, a.get(), e.get(), n.get(), &rr), 0);
  ASSERT_NE(rr.v.p, nullptr);
  // R = 2^64 for a one-limb modulus: R^2 mod n.
  std::string expect_rr = morv_test::python3("print(format(pow(2, 128, 0xc5a3), 'x'))");
  EXPECT_EQ(rr.hex() + "\n", expect_rr);
  ASSERT_EQ(zrbn_exp_mod(&r2, a.get(), e.get(), n.get(), &rr), 0);
  EXPECT_EQ(r1.hex(), r2.hex());
  EXPECT_EQ(r1.hex() + "\n", morv_test::python3("print(format(pow(3, 65537, 0xc5a3), 'x'))"));
  // X may be A.
  Bn base("3");
  ASSERT_EQ(zrbn_exp_mod(&base, &base, e.get(), n.get(), nullptr), 0);
  EXPECT_EQ(base.hex(), r1.hex());

  struct PrimeCase {
    const char* hex;
    int32_t rc;
  };
  const PrimeCase primes[] = {{"1", 14}, {"2", 0}, {"3e5", 0} /* 997 */, {"3e9", 14} /* 1001 */,
                              {"-7", 0}, {"0", 14}, {"4", 14},
                              {"ffffffffffffffc5", 0} /* 2^64 - 59 */,
                              {"ffffffffffffffc7", 14},
                              {"1fffffffffffffffffffffffffffffff", 14} /* 2^125 - 1 = 31 * ... */,
                              {"7fffffffffffffffffffffffffffffff", 0} /* 2^127 - 1 */};
  for (const auto& c : primes) {
    Bn p(c.hex);
    std::string before = p.hex();
    EXPECT_EQ(zrbn_is_prime(p.get()), c.rc) << c.hex;
    EXPECT_EQ(p.hex(), before);
  }
  // A product of two large factors passes the trial division and must be
  // caught by the Miller-Rabin rounds.
  Bn p1("ffffffffffffffc5"), p2("fffffffffffffe95"), prod;
  ASSERT_EQ(zrbn_mul_zrbn(&prod, p1.get(), p2.get()), 0);
  EXPECT_EQ(zrbn_is_prime(prod.get()), ZRBN_ERR_NOT_ACCEPTABLE);
}

TEST(BigIntegers, GeneratedPrimesAreCheckedByOpenssl) {
  Bn tiny;
  EXPECT_EQ(zrbn_gen_prime(&tiny, 2, 0), ZRBN_ERR_BAD_INPUT);
  struct GenCase {
    int bits;
    int dh;
  };
  const GenCase cases[] = {{3, 0}, {17, 0}, {64, 0}, {64, 0}, {256, 0}, {512, 0}, {128, 1}};
  for (const auto& c : cases) {
    Bn p;
    ASSERT_EQ(zrbn_gen_prime(&p, c.bits, c.dh), 0) << c.bits;
    int32_t msb = zrbn_msb(p.get());
    EXPECT_TRUE(msb == c.bits || (c.bits <= 64 && msb == c.bits + 1)) << c.bits << " " << msb;
    EXPECT_EQ(p.v.p[0] & 1, 1u);
    std::string dec = text_of(p.get(), 10);
    EXPECT_NE(morv_test::openssl({"prime", dec}).find("is prime"), std::string::npos) << dec;
    if (c.dh) {
      ASSERT_EQ(zrbn_shift_r(&p, 1), 0);
      std::string hdec = text_of(p.get(), 10);
      EXPECT_NE(morv_test::openssl({"prime", hdec}).find("is prime"), std::string::npos) << hdec;
    }
  }
  Bn top;
  ASSERT_EQ(crypto::bn::gen_prime_top2(&top, 512), 0);
  EXPECT_EQ(zrbn_msb(top.get()), 512);
  EXPECT_NE(top.v.p[7] >> 62, 0u);
  EXPECT_EQ(top.v.p[7] >> 62, 3u);
}

TEST(BigIntegers, RandomFillFromCallerGenerator) {
  int counter = 0;
  auto rng = [](void* p) -> int { return (*static_cast<int*>(p))++ + 0x100; };
  Bn x;
  ASSERT_EQ(zrbn_grow(&x, 3), 0);
  ASSERT_EQ(zrbn_fill_random(&x, 2, rng, &counter), 0);
  // Every byte of all three limbs held comes from the generator's low byte.
  EXPECT_EQ(counter, 24);
  EXPECT_EQ(x.v.p[0], 0x0706050403020100u);
  EXPECT_EQ(x.v.p[2], 0x1716151413121110u);
  Bn y;
  ASSERT_EQ(zrbn_fill_drbg_random(&y, 4), 0);
  EXPECT_EQ(y.v.n, 4);
  EXPECT_GT(zrbn_msb(y.get()), 128);
}

}  // namespace
