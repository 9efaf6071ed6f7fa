// Known answers: RFC 1321, FIPS 180-4 examples, the published HAS-160 values,
// RFC 2202 and RFC 4231.
#include <gtest/gtest.h>

#include "both_paths.h"
#include "hash_algos.h"
#include "kat_file.h"
#include "zrcrypt/hash.h"

using hash_test::algo;
using morv_test::Bytes;
using morv_test::to_hex;

namespace {

// Each known answer is checked on the portable and on the hardware path.
class HashKnownAnswers : public hash_test::BothPaths {};
class HmacKnownAnswers : public hash_test::BothPaths {};
INSTANTIATE_ON_BOTH_PATHS(HashKnownAnswers);
INSTANTIATE_ON_BOTH_PATHS(HmacKnownAnswers);

Bytes message_of(const morv_test::KatRecord& r) {
  std::string text = r.text("Text");
  size_t repeat = r.has("Repeat") ? std::stoul(r.text("Repeat")) : 1;
  Bytes m;
  m.reserve(text.size() * repeat);
  for (size_t i = 0; i < repeat; i++) m.insert(m.end(), text.begin(), text.end());
  return m;
}

TEST_P(HashKnownAnswers, OneShotAndStreaming) {
  int records = 0;
  morv_test::for_each_kat("crypto/hash_kat.txt", {"Text", "Digest"}, {"Repeat"}, [&](const morv_test::KatRecord& r) {
    const auto& a = algo(r.section);
    Bytes m = message_of(r);
    std::string want = r.text("Digest");
    EXPECT_EQ(to_hex(a.one_shot(m)), want) << r.where() << " one-shot";
    // Streaming in pieces of 7 bytes crosses every block boundary position.
    auto s = a.start();
    for (size_t i = 0; i < m.size(); i += 7) s->update(m.data() + i, std::min<size_t>(7, m.size() - i));
    EXPECT_EQ(to_hex(s->final()), want) << r.where() << " streaming";
    records++;
  });
  EXPECT_EQ(records, 40);
}

TEST_P(HmacKnownAnswers, RfcVectors) {
  morv_test::for_each_kat("crypto/hmac_kat.txt", {"Key", "Data", "Mac"}, {}, [&](const morv_test::KatRecord& r) {
    const auto& a = algo(r.section.substr(5));  // "HMAC-SHA-256" -> "SHA-256"
    Bytes key = r.hex("Key"), data = r.hex("Data");
    std::string want = r.text("Mac");
    std::string got = to_hex(a.hmac_one_shot(key, data));
    EXPECT_EQ(got.substr(0, want.size()), want) << r.where() << " one-shot";
    auto s = a.hmac_start(key);
    for (size_t i = 0; i < data.size(); i += 13) s->update(data.data() + i, std::min<size_t>(13, data.size() - i));
    got = to_hex(s->final());
    EXPECT_EQ(got.substr(0, want.size()), want) << r.where() << " streaming";
  });
}

// RFC 4231 case 5 asks for the leading 128 bits: the SHA-2 finish with an out
// length writes exactly that many bytes and leaves the rest of the buffer.
TEST(HmacKnownAnswers, Sha2FinalWritesOnlyTheRequestedLength) {
  Bytes key(20, 0x0c);
  const char* data = "Test With Truncation";
  zr_sha2_hmac_context c;
  ASSERT_EQ(sha2_HMAC_init(&c, 256, key.data(), 20), 0);
  sha2_HMAC_update(&c, reinterpret_cast<const unsigned char*>(data), 20);
  Bytes out(32, 0xEE);
  sha2_HMAC_final(&c, out.data(), 16);
  EXPECT_EQ(to_hex(out), "a3b6167473100ee06e0c796c2955552b" + std::string(32, 'e'));
}

}  // namespace
