// Agreement with independent encoders: Python's integers and hand-built
// BER, and `openssl asn1parse -genconf`.  Each oracle runs once for a whole
// batch of cases.
#include <gtest/gtest.h>

#include <sstream>

#include "ber_harness.h"
#include "process.h"
#include "temp_dir.h"

namespace bertest {
namespace {

std::vector<std::vector<std::string>> lines_of(const std::string &text) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> fields;
    std::string x;
    while (f >> x) fields.push_back(x);
    if (!fields.empty()) out.push_back(fields);
  }
  return out;
}

// Splits definite-length DER items laid end to end.
std::vector<Bytes> split_items(const Bytes &der) {
  std::vector<Bytes> items;
  size_t i = 0;
  while (i < der.size()) {
    size_t start = i++;
    if ((der[start] & 0x1f) == 0x1f)
      while (der[i++] & 0x80) {}
    size_t len = der[i++];
    if (len & 0x80) {
      size_t n = len & 0x7f;
      len = 0;
      while (n--) len = (len << 8) | der[i++];
    }
    i += len;
    items.emplace_back(der.begin() + static_cast<long>(start), der.begin() + static_cast<long>(i));
  }
  return items;
}

Bytes contents_of(const Bytes &item) { return split_items(item).size() == 1 ? Bytes(item.begin() + 2, item.end()) : Bytes(); }

std::string all_hex(const Bytes &b) { return hex(b.data(), static_cast<int64_t>(b.size())); }

void expect_openssl_parses(const std::vector<Bytes> &encodings) {
  Bytes body;
  for (const Bytes &b : encodings) body.insert(body.end(), b.begin(), b.end());
  Bytes seq = {0x30, 0x84, static_cast<unsigned char>(body.size() >> 24), static_cast<unsigned char>(body.size() >> 16),
               static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())};
  seq.insert(seq.end(), body.begin(), body.end());
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("x.der"), seq.data(), seq.size());
  std::string out = morv_test::openssl({"asn1parse", "-inform", "DER", "-in", dir.file("x.der")});
  EXPECT_EQ(out.find("error"), std::string::npos);
}

// Signed integers at every 2^k boundary (and random ones) against Python's
// minimal two's complement, both ways; unsigned up to 2^64 - 1.
TEST(Oracle, IntegersAtPowerOfTwoBoundaries) {
  const std::string code = R"PY(
import random
random.seed(7)
def enc(n):
    l = ((n if n >= 0 else ~n).bit_length() + 8) // 8
    b = n.to_bytes(l, 'big', signed=True)
    return bytes([2, len(b)]) + b
vals = set()
for k in range(0, 64):
    for d in (-1, 0, 1):
        for s in (1, -1):
            v = s * (2 ** k) + d
            if -2**63 <= v < 2**63: vals.add(v)
vals |= {0, -2**63, 2**63 - 1}
vals |= {random.randrange(-2**63, 2**63) for _ in range(100)}
for v in sorted(vals): print('s', v, enc(v).hex())
uvals = {2**k + d for k in range(0, 65) for d in (-1, 0, 1) if 0 <= 2**k + d < 2**64}
uvals |= {random.randrange(0, 2**64) for _ in range(50)}
for v in sorted(uvals): print('u', v, enc(v).hex())
)PY";
  auto rows = lines_of(morv_test::python3(code));
  ASSERT_GT(rows.size(), 400u);
  TestWorld w;
  std::vector<Bytes> ours;
  for (const auto &r : rows) {
    const bool is_signed = r[0] == "s";
    Bytes out;
    Outcome o;
    if (is_signed) {
      int64_t v = std::stoll(r[1]);
      o = w.encode([&](Asn1World *world, unsigned char **c, int64_t *l) { return _asn1_encd_int_tl(world, c, l, v, 0x02); }, &out);
    } else {
      uint64_t v = std::stoull(r[1]);
      o = w.encode([&](Asn1World *world, unsigned char **c, int64_t *l) { return _asn1_encd_uint_tl(world, c, l, v, 0x02); }, &out);
    }
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(all_hex(out), r[2]) << r[0] << " " << r[1];
    ours.push_back(out);
    // And Python's encoding reads back as the value.
    std::string got;
    Outcome d = w.decode(unhex(r[2]), [&](Asn1World *world, const unsigned char **c, int64_t *l) {
      _asn1_dec_tag(world, c, l);
      int64_t n = _asn1_dec_length(world, c, l);
      if (is_signed) {
        got = std::to_string(_asn1_dec_lint(world, c, l, n));
      } else if (std::stoull(r[1]) <= 0xFFFFFFFFull) {
        got = std::to_string(_asn1_dec_uiint(world, c, l, n));
      } else {
        unsigned char *p;
        int64_t k = _asn1_dec_hint_ia(world, c, l, n, &p);
        w.keep(p);
        unsigned __int128 v = 0;
        for (int64_t i = 0; i < k; ++i) v = (v << 8) | p[i];
        got = std::to_string(static_cast<uint64_t>(v));
      }
    });
    ASSERT_EQ(d.code, 0) << d.message;
    EXPECT_EQ(got, r[1]);
  }
  expect_openssl_parses(ours);
}

// Huge integers with redundant leading octets are written minimal.
TEST(Oracle, HugeIntegersMinimal) {
  const std::string code = R"PY(
import random
random.seed(11)
for _ in range(200):
    n = random.randrange(-2**300, 2**300) >> random.randrange(0, 300)
    l = ((n if n >= 0 else ~n).bit_length() + 8) // 8
    pad = random.randrange(0, 4)
    stored = n.to_bytes(l + pad, 'big', signed=True)
    print(stored.hex(), n.to_bytes(l, 'big', signed=True).hex())
)PY";
  TestWorld w;
  for (const auto &r : lines_of(morv_test::python3(code))) {
    Bytes stored = unhex(r[0]);
    Bytes out;
    ASSERT_EQ(w.encode([&](Asn1World *world, unsigned char **c, int64_t *l) {
      int64_t n = _asn1_encd_huge_int_ia(world, c, l, stored.data(), static_cast<int64_t>(stored.size()));
      return n + _asn1_encd_tag_length(world, c, l, n, 0x02);
    }, &out).code, 0);
    EXPECT_EQ(all_hex(contents_of(out)), r[1]);
  }
}

// Random values split into random nests of primitive and constructed
// segments, definite and indefinite, read back as the value.
TEST(Oracle, SegmentedStringsFromPython) {
  const std::string code = R"PY(
import random
random.seed(3)
def length(n):
    if n < 128: return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([0x80 | len(b)]) + b
def seg(data, tag, depth, bits):
    if depth >= 3 or len(data) < 2 or random.random() < 0.3:
        body = (bytes([0]) if bits else b'') + data
        return bytes([tag]) + length(len(body)) + body
    cuts = sorted(random.sample(range(1, len(data)), min(len(data) - 1, random.randrange(1, 5))))
    parts = [data[a:b] for a, b in zip([0] + cuts, cuts + [len(data)])]
    inner = b''.join(seg(p, tag, depth + 1, bits) for p in parts)
    if random.random() < 0.5:
        return bytes([tag | 0x20, 0x80]) + inner + b'\x00\x00'
    return bytes([tag | 0x20]) + length(len(inner)) + inner
for _ in range(120):
    data = bytes(random.randrange(256) for _ in range(random.choice([0, 1, 5, 50, 300, 2000])))
    print('o', seg(data, 4, 0, False).hex() if data else '0400', data.hex() or '-')
    if data:
        print('b', seg(data, 3, 0, True).hex(), data.hex())
)PY";
  TestWorld w;
  int cases = 0;
  for (const auto &r : lines_of(morv_test::python3(code))) {
    std::string got;
    Outcome o = w.decode(unhex(r[1]), [&](Asn1World *world, const unsigned char **c, int64_t *l) {
      _asn1_dec_tag(world, c, l);
      int64_t n = _asn1_dec_length(world, c, l);
      unsigned char *p;
      if (r[0] == "o") {
        int64_t k = _asn1_dec_uoct_ia(world, c, l, n, &p, -0xFFFFFFFFLL);
        w.keep(p);
        got = k ? hex(p, k) : "-";
      } else {
        int64_t bits = _asn1_dec_ubit_ia(world, c, l, n, &p, -0xFFFFFFFFLL, 0);
        w.keep(p);
        got = hex(p, bits / 8);
      }
      EXPECT_EQ(*l, 0);
    });
    ASSERT_EQ(o.code, 0) << o.message << " " << r[1];
    EXPECT_EQ(got, r[2]);
    ++cases;
  }
  EXPECT_GT(cases, 200);
}

// openssl -genconf makes the encodings; ours must be the same octets and
// read back.  One openssl run for all items.
TEST(Oracle, OpensslGenconf) {
  std::string big300(600, '7'), big70000(140000, 'c');
  struct Item {
    std::string conf;
    Writer ours;
  };
  auto time = [](int y, int mo, int d, int h, int mi, int s, int ms) {
    TimeValue t{};
    t.year = static_cast<int16_t>(y); t.month = static_cast<int16_t>(mo); t.day = static_cast<int16_t>(d);
    t.hour = static_cast<int16_t>(h); t.minute = static_cast<int16_t>(mi); t.second = static_cast<int16_t>(s);
    t.millisec = static_cast<int16_t>(ms); t.utc = 1;
    return t;
  };
  auto integer = [](int64_t v) -> Writer {
    return [=](Asn1World *w, unsigned char **c, int64_t *l) { return _asn1_encd_int_tl(w, c, l, v, 0x02); };
  };
  auto bits = [](Bytes b, int64_t count) -> Writer {
    return [=](Asn1World *w, unsigned char **c, int64_t *l) {
      int64_t n = _asn1_encd_dubit_ia(w, c, l, b.data(), count, 0, ASN1_NAMED_BITS);
      return n + _asn1_encd_tag_length(w, c, l, n, 0x03);
    };
  };
  auto octets = [](std::string hex_text, uint32_t id) -> Writer {
    return [=](Asn1World *w, unsigned char **c, int64_t *l) {
      Bytes b = unhex(hex_text);
      int64_t n = _asn1_encd_uoct_ia(w, c, l, b.data(), static_cast<int64_t>(b.size()), 0);
      return n + _asn1_encd_tag_length(w, c, l, n, id);
    };
  };
  auto utc = [](TimeValue t) -> Writer {
    return [=](Asn1World *w, unsigned char **c, int64_t *l) {
      int64_t n = _asn1_encd_utime(w, c, l, &t);
      return n + _asn1_encd_tag_length(w, c, l, n, 0x17);
    };
  };
  auto gen = [](TimeValue t) -> Writer {
    return [=](Asn1World *w, unsigned char **c, int64_t *l) {
      int64_t n = _asn1_encd_gtime(w, c, l, &t);
      return n + _asn1_encd_tag_length(w, c, l, n, 0x18);
    };
  };
  Writer set_of = [](Asn1World *w, unsigned char **c, int64_t *l) {
    const int64_t values[] = {5, 3, 128, -1, 300};
    _asn1_beginBlock(w, 5, c, l);
    int64_t total = 0;
    for (int i = 4; i >= 0; --i) {
      _asn1_nextItem(w, l);
      total += _asn1_encd_int_tl(w, c, l, values[i], 0x02);
    }
    _asn1_endBlock(w, c, l, 0);
    return total + _asn1_encd_tag_length(w, c, l, total, 0x31);
  };
  std::vector<Item> items = {
      {"INTEGER:0", integer(0)},
      {"INTEGER:127", integer(127)},
      {"INTEGER:128", integer(128)},
      {"INTEGER:-128", integer(-128)},
      {"INTEGER:-129", integer(-129)},
      {"INTEGER:32768", integer(32768)},
      {"INTEGER:-32769", integer(-32769)},
      {"INTEGER:2147483648", integer(2147483648LL)},
      {"INTEGER:9223372036854775807", integer(INT64_MAX)},
      {"INTEGER:-9223372036854775808", integer(INT64_MIN)},
      {"FORMAT:BITLIST,BITSTRING:1,3", bits(unhex("5000"), 16)},
      {"FORMAT:BITLIST,BITSTRING:0,9", bits(unhex("804000"), 20)},
      {"FORMAT:BITLIST,BITSTRING:0", bits(unhex("80"), 8)},
      {"FORMAT:BITLIST,BITSTRING:7", bits(unhex("01"), 8)},
      {"UTCTIME:491231235959Z", utc(time(2049, 12, 31, 23, 59, 59, 0))},
      {"UTCTIME:500101000000Z", utc(time(1950, 1, 1, 0, 0, 0, 0))},
      {"GENTIME:20200101120000.5Z", gen(time(2020, 1, 1, 12, 0, 0, 500))},
      {"GENTIME:20200101120000.12Z", gen(time(2020, 1, 1, 12, 0, 0, 120))},
      {"GENTIME:20200101120000.005Z", gen(time(2020, 1, 1, 12, 0, 0, 5))},
      {"GENTIME:99991231235959.999Z", gen(time(9999, 12, 31, 23, 59, 59, 999))},
      {"GENTIME:20200101120000Z", gen(time(2020, 1, 1, 12, 0, 0, 0))},
      {"IMPLICIT:1000C,OCTETSTRING:abc", octets("616263", 0x9f8768)},
      {"IMPLICIT:31C,OCTETSTRING:abc", octets("616263", 0x9f1f)},
      {"IMPLICIT:200A,OCTETSTRING:abc", octets("616263", 0x5f8148)},
      {"IMPLICIT:16383P,OCTETSTRING:abc", octets("616263", 0xdfff7f)},
      {"FORMAT:HEX,OCTETSTRING:" + big300, octets(big300, 0x04)},
      {"FORMAT:HEX,OCTETSTRING:" + big70000, octets(big70000, 0x04)},
      {"SET:setof", set_of},
  };
  std::string conf = "asn1=SEQUENCE:items\n[items]\n";
  for (size_t i = 0; i < items.size(); ++i) conf += "i" + std::to_string(i) + "=" + items[i].conf + "\n";
  conf += "[setof]\na=INTEGER:5\nb=INTEGER:3\nc=INTEGER:128\nd=INTEGER:-1\ne=INTEGER:300\n";
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("gen.cnf"), conf);
  morv_test::openssl({"asn1parse", "-genconf", dir.file("gen.cnf"), "-noout", "-out", dir.file("gen.der")});
  Bytes der = morv_test::read_file(dir.file("gen.der"));
  ASSERT_GT(der.size(), 4u);
  std::vector<Bytes> outer = split_items(der);
  ASSERT_EQ(outer.size(), 1u);
  // Skip the outer header.
  size_t hdr = (der[1] & 0x80) ? 2 + (der[1] & 0x7f) : 2;
  std::vector<Bytes> theirs = split_items(Bytes(der.begin() + static_cast<long>(hdr), der.end()));
  ASSERT_EQ(theirs.size(), items.size());
  TestWorld w;
  std::vector<Bytes> ours;
  for (size_t i = 0; i < items.size(); ++i) {
    Bytes out;
    Outcome o = w.encode(items[i].ours, &out);
    ASSERT_EQ(o.code, 0) << items[i].conf.substr(0, 40) << o.message;
    EXPECT_EQ(all_hex(out), all_hex(theirs[i])) << items[i].conf.substr(0, 40);
    ours.push_back(out);
  }
  // openssl's items read back with our readers.
  for (size_t i = 0; i < items.size(); ++i) {
    Outcome o = w.decode(theirs[i], [&](Asn1World *world, const unsigned char **c, int64_t *l) {
      uint32_t tag = _asn1_dec_tag(world, c, l);
      int64_t n = _asn1_dec_length(world, c, l);
      unsigned char *p = nullptr;
      TimeValue t{};
      switch (tag) {
        case 0x02: _asn1_dec_lint(world, c, l, n); break;
        case 0x03: _asn1_dec_ubit_ia(world, c, l, n, &p, 0, ASN1_NAMED_BITS); w.keep(p); break;
        case 0x17: _asn1_dec_utime(world, c, l, n, &t); break;
        case 0x18: _asn1_dec_gtime(world, c, l, n, &t); break;
        case 0x11: _asn1_skip_past_item(world, c, l, n); break;
        default: _asn1_dec_uoct_ia(world, c, l, n, &p, 0); w.keep(p); break;
      }
      EXPECT_EQ(*l, 0);
    });
    EXPECT_EQ(o.code, 0) << items[i].conf.substr(0, 40) << o.message;
  }
  expect_openssl_parses(ours);
}

}  // namespace
}  // namespace bertest
