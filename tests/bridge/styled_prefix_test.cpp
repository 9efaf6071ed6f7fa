// The log line of a command's parameter: styled_prefix must write what
// Json::StyledWriter writes for the parameter with its passwords masked, up
// to the length asked, and build no more than that.  The writer itself is
// the oracle, on trees of every shape and texts of every octet.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "StyledPrefix.h"

namespace {

using bridge::detail::styled_prefix;
using namespace std::string_literals;

// The oracle's own masking: a copy of |value| with the value of every
// member named "password" replaced by the text "****".
Json::Value masked(const Json::Value& value) {
  Json::Value copy = value;
  std::vector<Json::Value*> pending{&copy};
  while (!pending.empty()) {
    Json::Value* at = pending.back();
    pending.pop_back();
    if (at->isObject()) {
      for (auto it = at->begin(); it != at->end(); ++it) {
        if (it.name() == "password") {
          *it = "****";
        } else {
          pending.push_back(&*it);
        }
      }
    } else if (at->isArray()) {
      for (Json::Value& element : *at) pending.push_back(&element);
    }
  }
  return copy;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string styled(const Json::Value& value) {
  Json::StyledWriter writer;
  return writer.write(masked(value));
}
#pragma GCC diagnostic pop

// Each limit from 0 to past the whole text, in steps, and the whole text.
void expect_prefixes(const Json::Value& value) {
  const std::string whole = styled(value);
  EXPECT_EQ(styled_prefix(value, whole.size() + 100), whole);
  const size_t step = std::max<size_t>(1, whole.size() / 37);
  for (size_t limit = 0; limit <= whole.size() + 1; limit += step) {
    ASSERT_EQ(styled_prefix(value, limit), whole.substr(0, limit)) << "limit " << limit << "\n" << whole;
  }
}

TEST(StyledPrefix, WritesWhatTheWriterWrites) {
  Json::Value tree;
  tree["ID"] = "1";
  tree["password"] = "secret-1";
  tree["nested"]["password"]["deeper"] = "secret-2";
  tree["nested"]["list"][0]["password"] = "secret-3";
  tree["nested"]["list"][1] = "password";
  tree["passwords"] = "not-a-password-member";
  tree["Password"] = "shown: only the exact name is masked";
  tree["password\0x"s] = "shown: a longer name with a NUL";
  tree["empty"] = Json::Value(Json::objectValue);
  tree["none"] = Json::Value(Json::arrayValue);
  tree["numbers"][0] = -12;
  tree["numbers"][1] = Json::UInt64{18446744073709551615u};
  tree["numbers"][2] = 3.25e+2;
  tree["numbers"][3] = 0.1;
  tree["numbers"][4] = 1e300;
  tree["numbers"][5] = std::numeric_limits<double>::infinity();
  tree["numbers"][6] = true;
  tree["numbers"][7] = Json::Value();
  const Json::Value cases[] = {
      tree,
      Json::Value(),
      Json::Value("text"),
      Json::Value(12),
      Json::Value(Json::arrayValue),
      Json::Value(Json::objectValue),
      tree["numbers"],
  };
  for (const Json::Value& value : cases) {
    SCOPED_TRACE(styled(value));
    expect_prefixes(value);
  }
  // The secrets are nowhere in the line.
  const std::string line = styled_prefix(tree, 1 << 20);
  for (const char* secret : {"secret-1", "secret-2", "secret-3"}) EXPECT_EQ(line.find(secret), std::string::npos);
  EXPECT_NE(line.find("\"password\" : \"****\""), std::string::npos);
}

// Texts of every octet: escapes, control octets, NULs, well-formed and
// broken UTF-8 (stray continuation octets, cut sequences, overlong forms,
// surrogates, code points past U+10FFFF), as values and as names.
TEST(StyledPrefix, EscapesTextsAsTheWriterDoes) {
  const std::string texts[] = {
      "plain",
      "quote \" backslash \\ slash / controls \b\f\n\r\t \x01\x1f\x7f",
      "NUL \0 inside"s,
      "\xc3\xa9 \xed\x95\x9c\xea\xb8\x80 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
      "\x80\x80 \x82\x80 \xbf",
      "\xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf",
      // Each side of the bounds: U+0080, U+0800, U+10000 and the longest
      // overlong form below each.
      "\xc2\x80 \xc1\xbf \xe0\xa0\x80 \xe0\x9f\xbf \xf0\x90\x80\x80 \xf0\x8f\xbf\xbf",
      "\xed\x9f\xbf \xee\x80\x80 \xf4\x8f\xbf\xbf \xf4\x90\x80\x80",
      "\xed\xa0\x80 \xed\xbf\xbf",
      "\xf7\xbf\xbf\xbf \xf8\x80 \xff\xfe",
      "cut at the end \xe2\x82",
      "cut at the end \xf0\x9f\x98",
      "cut at the end \xc3",
      "lead then NUL \xc3\0 and \xe2\0\0"s,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Json::Value object;
    object[text] = text;
    object["list"][0] = text;
    expect_prefixes(object);
    expect_prefixes(Json::Value(text));
  }
  // A long name of three- and four-octet sequences, with a NUL far on,
  // cut at every limit near its start: only what the room takes of it is
  // looked at, and no sequence is cut short there.
  std::string name;
  while (name.size() < 20000) name += "a\xea\xb8\x80\xf0\x9f\x98\x80";
  name += "\0tail"s;
  Json::Value object;
  object[name] = 1;
  const std::string whole = styled(object);
  for (size_t limit = 0; limit < 300; ++limit) ASSERT_EQ(styled_prefix(object, limit), whole.substr(0, limit));
  EXPECT_EQ(styled_prefix(object, whole.size()), whole);
  // Every single octet, and every pair over a set of octets that matter.
  for (int c = 0; c < 256; ++c) expect_prefixes(Json::Value(std::string(1, static_cast<char>(c)) + "z"));
  const std::string octets = "\x00\x01\x1f\x20\"\\\x7f\x80\xbf\xc0\xc2\xdf\xe0\xed\xef\xf0\xf4\xf7\xf8\xff"s;
  for (char a : octets)
    for (char b : octets) expect_prefixes(Json::Value(std::string{a, b, a}));
}

// Arrays go on one line while they have fewer than 25 elements, none a
// non-empty array or object, and the line stays under 74 characters: each
// side of each of those bounds.
TEST(StyledPrefix, PutsArraysOnOneLineAsTheWriterDoes) {
  for (size_t size = 1; size <= 26; ++size) {
    for (size_t width = 0; width <= 70; width += 1) {
      Json::Value array(Json::arrayValue);
      for (size_t i = 0; i < size; ++i) array.append(i == 0 ? Json::Value(std::string(width, 'w')) : Json::Value(7));
      SCOPED_TRACE(styled(array));
      const std::string whole = styled(array);
      ASSERT_EQ(styled_prefix(array, whole.size()), whole);
      // The same inside an object, where the indentation differs.
      Json::Value object;
      object["a"] = array;
      const std::string inside = styled(object);
      ASSERT_EQ(styled_prefix(object, inside.size()), inside);
    }
  }
  // An escape counts as what it writes: 12 NULs are 72 characters.
  for (size_t nuls = 10; nuls <= 13; ++nuls) expect_prefixes(Json::Value(Json::arrayValue).append(std::string(nuls, '\0')));
  Json::Value nested(Json::arrayValue);
  nested.append(Json::Value(Json::arrayValue));
  nested.append(Json::Value(Json::objectValue));
  nested.append(1);
  expect_prefixes(nested);
  nested[0].append(1);
  expect_prefixes(nested);
}

// Random trees: nested arrays and objects of random sizes, texts of random
// octets, numbers of every kind, "password" members here and there.
class TreeMaker {
 public:
  explicit TreeMaker(unsigned seed) : m_random(seed) {}

  Json::Value make(int depth = 0) {
    switch (below(depth < 5 ? 9 : 6)) {
      case 0: return Json::Value();
      case 1: return Json::Value(below(2) == 0);
      case 2: return number();
      case 3:
      case 4:
      case 5: return Json::Value(text());
      case 6:
      case 7: {
        Json::Value array(Json::arrayValue);
        for (size_t n = below(below(2) == 0 ? 4 : 30); n > 0; --n) array.append(make(depth + 1));
        return array;
      }
      default: {
        Json::Value object(Json::objectValue);
        for (size_t n = below(6); n > 0; --n) object[below(5) == 0 ? "password"s : text()] = make(depth + 1);
        return object;
      }
    }
  }

 private:
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

  Json::Value number() {
    switch (below(4)) {
      case 0: return Json::Value(static_cast<Json::Int64>(m_random()) - (Json::Int64{1} << 62));
      case 1: return Json::Value(Json::UInt64{m_random()} << 32 | m_random());
      case 2: return Json::Value(std::ldexp(static_cast<double>(m_random()), static_cast<int>(below(200)) - 100));
      default: return Json::Value(static_cast<int>(below(1000)));
    }
  }

  std::string text() {
    static const std::string kOctets = "ab \"\\/\n\x01\x7f\x80\xbf\xc3\xa9\xe2\x82\xac\xed\xf0\x9f\x98\xf8\xff\0"s;
    std::string out;
    for (size_t n = below(below(4) == 0 ? 90 : 12); n > 0; --n) out += kOctets[below(kOctets.size())];
    return out;
  }

  std::mt19937 m_random;
};

TEST(StyledPrefix, AgreesWithTheWriterOnRandomTrees) {
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    TreeMaker maker(seed);
    expect_prefixes(maker.make());
  }
}

// What the writer would make huge is built only as far as the limit: a
// text that escapes to six times its length, and arrays nested so deep
// that every line is thousands of blanks.
TEST(StyledPrefix, BuildsOnlyWhatItAnswers) {
  const std::string controls(size_t{16} << 20, '\x01');
  Json::Value parameter;
  parameter["srcData"] = controls;
  std::string expected = "{\n   \"srcData\" : \"";
  while (expected.size() < 10240) expected += "\\u0001";
  expected.resize(10240);
  const std::string text = styled_prefix(parameter, 10240);
  EXPECT_EQ(text, expected);
  EXPECT_LT(text.capacity(), size_t{16} << 10);

  // 900 arrays deep around 2,000 numbers: the writer's text would be some
  // 5 MB; the answer is its first 10,240 characters.
  Json::Value deep(Json::arrayValue);
  Json::Value* inner = &deep;
  for (int level = 1; level < 900; ++level) inner = &inner->append(Json::Value(Json::arrayValue));
  for (int i = 0; i < 2000; ++i) inner->append(i);
  const std::string whole = styled(deep);
  ASSERT_GT(whole.size(), size_t{5} << 20);
  EXPECT_EQ(styled_prefix(deep, 10240), whole.substr(0, 10240));
}

}  // namespace
