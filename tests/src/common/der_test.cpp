// The toolkit's DER/BER element reader: headers read by hand from hostile
// input, each case a row.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/der.h"
#include "hex.h"

namespace {

using pki::common::ber_element_size;
using pki::common::read_der;

std::vector<unsigned char> bytes_of(const std::string& hex) { return morv_test::from_hex(hex); }

// `count` octets of value 0xAA.
std::string filler(std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += "aa";
  return s;
}

struct DerCase {
  const char* name;
  std::string hex;
  bool ok;
  unsigned char tag;
  std::size_t header;  // identifier and length octets
  std::size_t content;
};

TEST(DerReader, ReadsOneDefiniteElementAndRefusesWhatDoesNotFit) {
  const DerCase cases[] = {
      {"empty", "", false, 0, 0, 0},
      {"identifier only", "30", false, 0, 0, 0},
      {"empty contents", "0500", true, 0x05, 2, 0},
      {"short form, trailing octets left alone", "040141ff", true, 0x04, 2, 1},
      {"short form beyond the buffer", "040241", false, 0, 0, 0},
      {"long form, one octet", "048180" + filler(128), true, 0x04, 3, 128},
      {"long form with a zero-padded length", "04820005" + filler(5), true, 0x04, 4, 5},
      {"long form, two octets", "04820100" + filler(256), true, 0x04, 4, 256},
      {"long form, four octets", "048400000001aa", true, 0x04, 6, 1},
      {"five length octets", "04850000000001aa", false, 0, 0, 0},
      {"length octets cut off", "048201", false, 0, 0, 0},
      {"long form announcing no octets", "0481", false, 0, 0, 0},
      {"indefinite length", "30800000", false, 0, 0, 0},
      {"length near 2^32 beyond the buffer", "0484ffffffffaa", false, 0, 0, 0},
      {"long form beyond the buffer by one", "0481" "05" + filler(4), false, 0, 0, 0},
      {"identifier taken as one octet", "1f0100", true, 0x1f, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = bytes_of(c.hex);
    auto e = read_der(in);
    ASSERT_EQ(e.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(e->tag, c.tag);
    EXPECT_EQ(e->size, c.header + c.content);
    EXPECT_EQ(e->content.data(), in.data() + c.header);
    EXPECT_EQ(e->content.size(), c.content);
  }
}

TEST(DerReader, NestedElementsAreBoundedByTheirParentNotTheBuffer) {
  // SEQUENCE { INTEGER 5, OCTET STRING aa } followed by an unrelated octet.
  auto in = bytes_of("3006020105" "0401aa" "ff");
  auto seq = read_der(in);
  ASSERT_TRUE(seq);
  auto first = read_der(seq->content);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->tag, 0x02);
  auto rest = seq->content.subspan(first->size);
  auto second = read_der(rest);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->tag, 0x04);
  EXPECT_EQ(second->content.size(), 1u);
  EXPECT_EQ(second->size, rest.size());
  EXPECT_FALSE(read_der(rest.subspan(second->size)));

  // The inner INTEGER claims two octets; the buffer has them, its parent not.
  auto cut = bytes_of("3003020205" "00");
  auto outer = read_der(cut);
  ASSERT_TRUE(outer);
  EXPECT_FALSE(read_der(outer->content));
}

// `levels` constructed elements of indefinite length, one inside the other.
std::string indefinite_nest(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "3080";
  for (int i = 0; i < levels; ++i) s += "0000";
  return s;
}

struct BerCase {
  const char* name;
  std::string hex;
  std::optional<std::size_t> size;
  std::size_t content_at = 0;  // where read_ber's contents begin, and their length
  std::size_t content_length = 0;
};

TEST(BerReader, MeasuresDefiniteIndefiniteAndNestedElements) {
  const BerCase cases[] = {
      {"definite, trailing octets left alone", "3003020105ff", 5, 2, 3},
      {"definite beyond the buffer", "30050201", std::nullopt},
      {"five length octets", "04850000000001aa", 8, 7, 1},
      {"nine length octets, leading zeros", "04890000000000000000" "01aa", 12, 11, 1},
      {"long length beyond the buffer", "04850000000002aa", std::nullopt},
      {"long length cut off", "0485000000", std::nullopt},
      {"length past any buffer", "048900ffffffffffffffff", std::nullopt},
      {"indefinite, empty", "30800000", 4, 2, 0},
      {"indefinite with one element", "30800201050000", 7, 2, 3},
      {"indefinite inside indefinite", "3080" "3080" "0000" "0000", 8, 2, 4},
      {"definite inside indefinite", "3080" "3003020105" "0000" "ff", 9, 2, 5},
      {"indefinite without end-of-contents", "3080020105", std::nullopt},
      {"indefinite with an element beyond the buffer", "3080020501", std::nullopt},
      {"indefinite on a primitive identifier, as the decoder skips it", "04800000", 4, 2, 0},
      {"end-of-contents in another form", "3080" "000100" "0000", std::nullopt},
      {"constructed end-of-contents", "3080" "2000" "0000", std::nullopt},
      {"tag number in further octets", "9f810101aa", 5, 4, 1},
      {"tag number in three further octets", "9f81818101aa", std::nullopt},
      {"tag number of 14 bits", "bfff7f03020101", 7, 4, 3},
      {"tag number cut off", "1f81", std::nullopt},
      {"identifier only", "30", std::nullopt},
      {"deepest nesting taken", indefinite_nest(65), 4 * 65, 2, 4 * 65 - 4},
      {"nesting past the decoder's structure limit", indefinite_nest(66), 4 * 66, 2, 4 * 66 - 4},
      {"nesting 100,000 deep", indefinite_nest(100000), 4 * 100000, 2, 4 * 100000 - 4},
      {"nesting 100,000 deep, one end missing", indefinite_nest(100000).substr(0, 8 * 100000 - 4), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = bytes_of(c.hex);
    EXPECT_EQ(ber_element_size(in), c.size);
    // read_ber splits what ber_element_size measures: an indefinite
    // element's contents stop before its end-of-contents octets.
    auto e = pki::common::read_ber(in);
    ASSERT_EQ(e.has_value(), c.size.has_value());
    if (!e) continue;
    EXPECT_EQ(e->tag, in[0]);
    EXPECT_EQ(e->size, *c.size);
    EXPECT_EQ(e->content.data(), in.data() + c.content_at);
    EXPECT_EQ(e->content.size(), c.content_length);
  }
}

// The header writer puts the minimal definite length, and the reader takes
// back what it wrote.
TEST(DerHeader, MinimalLengthsReadBack) {
  const struct {
    std::size_t length;
    const char* header;
  } cases[] = {{0, "0400"},       {127, "047f"},         {128, "048180"},         {255, "0481ff"},
               {256, "04820100"}, {65535, "0482ffff"},   {65536, "0483010000"},   {1u << 24, "048401000000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<unsigned char> out;
    pki::common::append_der_header(out, 0x04, c.length);
    EXPECT_EQ(out, bytes_of(c.header));
    EXPECT_EQ(pki::common::der_header_size(c.length), out.size());
    out.resize(out.size() + c.length, 0xAA);
    auto e = read_der(out);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->content.size(), c.length);
    EXPECT_EQ(e->size, out.size());
  }
}

}  // namespace
