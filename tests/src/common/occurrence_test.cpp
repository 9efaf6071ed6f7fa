// Many needles looked for in one text at once: rows for the cases a
// one-pass automaton gets wrong (needles that overlap, share prefixes or are
// suffixes of one another, octets above 0x7F, needles as long as the text or
// longer), and the answers compared with a search of the text per needle on
// random inputs.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/occurrence.h"

namespace {

using pki::common::occurs_in;

// The plain answer: one search of the text per needle.
std::vector<bool> searched(const std::vector<std::string>& needles, std::string_view text) {
  std::vector<bool> out;
  for (const auto& n : needles) out.push_back(text.find(n) != std::string_view::npos);
  return out;
}

std::vector<bool> found(const std::vector<std::string>& needles, std::string_view text) {
  std::vector<std::string_view> views(needles.begin(), needles.end());
  return occurs_in(views, text);
}

std::string describe(const std::vector<std::string>& needles, std::string_view text) {
  std::string out = "text \"" + std::string(text.substr(0, 80)) + "\" (" + std::to_string(text.size()) + ")";
  for (const auto& n : needles) out += " | \"" + n.substr(0, 40) + "\" (" + std::to_string(n.size()) + ")";
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> needles;
  std::string text;
  std::vector<bool> expected;
};

TEST(Occurrence, AnswersEachNeedleWhole) {
  const std::string a255(255, 'a');
  const std::string a300(300, 'a');
  const std::string high = "\xc3\xa9t\xc3\xa9\xff";
  const Case cases[] = {
      {"no needles", {}, "text", {}},
      {"empty needle, empty text", {""}, "", {true}},
      {"needle in empty text", {"a"}, "", {false}},
      {"whole text", {"good.example"}, "good.example", {true}},
      {"one octet short of the text", {"good.example"}, "good.exampl", {false}},
      {"longer than the text", {"good.example."}, "good.example", {false}},
      // Compared whole beyond 255 octets: the first 255 alone are in the text.
      {"255 + more against 255", {a255 + ".evil.example"}, a255, {false}},
      {"300 against 299", {a300}, std::string(299, 'a'), {false}},
      {"300 inside a longer text", {a300}, "x" + a300 + "y", {true}},
      {"long name, last octet differs", {a255 + "b"}, a255 + "c" + a255, {false}},
      {"prefixes of one another", {"good", "good.example", "good.example.evil"}, "a good.example", {true, true, false}},
      {"suffixes of one another", {"example", "good.example", "a.good.example"}, "good.example", {true, true, false}},
      {"overlapping occurrences", {"abcd", "cdef", "bcde", "defg"}, "abcdef", {true, true, true, false}},
      {"one inside another", {"bc", "abcd", "xbcx"}, "abcd", {true, true, false}},
      {"chain of suffixes", {"a", "aa", "aaa", "aaaa", "ba"}, "baaa", {true, true, true, false, true}},
      {"found only through a failure link", {"abab", "babc"}, "ababc", {true, true}},
      {"repeated needle", {"x", "x", "y"}, "x", {true, true, false}},
      {"case is compared", {"Good.Example", "good.example", "GOOD"}, "good.example", {false, true, false}},
      {"octets above 0x7F", {high, "\xff", "\xc3\xa9", "\xa9\xc3\xa9"}, "x" + high, {true, true, true, false}},
      {"only at the end", {"ab"}, "aaaaaaaab", {true}},
      {"only at the start", {"ba"}, "baaaaaaa", {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found(c.needles, c.text), c.expected);
    // The rows agree with the plain search, so they test the automaton only.
    EXPECT_EQ(searched(c.needles, c.text), c.expected);
  }
}

// Random texts and needles over small alphabets (so that needles overlap,
// share prefixes and end inside one another often), half of the needles
// cut from the text itself, some longer than 255 octets.
TEST(Occurrence, AgreesWithASearchPerNeedleOnRandomInputs) {
  std::mt19937 random(20240917);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string alphabets[] = {"ab", "abc", "a.", std::string("\x00\x7f\x80\xff", 4)};
  std::size_t found_count = 0, missed_count = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string& letters = alphabets[below(std::size(alphabets))];
    const bool long_names = round % 10 == 0;
    std::string text(below(long_names ? 2000 : 60), ' ');
    for (auto& ch : text) ch = letters[below(letters.size())];
    std::vector<std::string> needles(below(12));
    for (auto& n : needles) {
      std::size_t length = below(long_names ? 400 : 10);
      if (below(2) == 0 && !text.empty()) {
        std::size_t at = below(text.size());
        n = text.substr(at, length);
        // Now and then one octet changed or added, so that it misses by little.
        if (below(3) == 0 && !n.empty()) n[below(n.size())] = letters[below(letters.size())];
        if (below(4) == 0) n += letters[below(letters.size())];
      } else {
        n.assign(length, ' ');
        for (auto& ch : n) ch = letters[below(letters.size())];
      }
    }
    const std::vector<bool> expected = searched(needles, text);
    ASSERT_EQ(found(needles, text), expected) << describe(needles, text);
    for (bool f : expected) (f ? found_count : missed_count)++;
  }
  // Both answers came up often enough for the comparison to mean something.
  EXPECT_GT(found_count, 3000u);
  EXPECT_GT(missed_count, 3000u);
}

// More needles than go through the automaton at once (over 1 MiB against a
// shorter text): each is answered from its own batch, in its own place, and
// needles longer than the text are answered without entering one.
TEST(Occurrence, NeedlesBeyondOneBatchAreEachAnswered) {
  std::mt19937 random(1700);
  std::string text(2000, ' ');
  for (auto& ch : text) ch = "ab"[random() % 2];
  std::vector<std::string> needles;  // 1.26 MB
  for (int i = 0; i < 4200; ++i) {
    std::string n = text.substr(random() % 1700, 300);
    if (i % 3 == 1) n[random() % n.size()] ^= 3;  // "a" <-> "b": found or not, by chance
    if (i % 3 == 2) n = std::string(1, 'x') + n;  // never found
    needles.push_back(n);
  }
  needles.push_back(text + "a");
  needles.push_back(text);
  const std::vector<bool> expected = searched(needles, text);
  EXPECT_EQ(found(needles, text), expected);
  std::size_t hits = 0;
  for (bool f : expected) hits += f ? 1 : 0;
  EXPECT_GT(hits, 1300u);
  EXPECT_LT(hits, 2900u);
}

}  // namespace
