// The checks made on a request before it is parsed: scan_request, which
// finds without parsing the longest string that may be a member name, the
// number of values and names the reader may make and the longest word, and
// request_length, which refuses a request the reader would keep cut (a
// whole text of 2^31 - 1 octets or more) or would build too much of (too
// many values, too long a member name or word).  The
// scanner is held to what Json::Reader itself makes of the same texts, as
// the bridge calls it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "mapped_text.h"
#include "vzModule.h"

namespace {

using namespace std::string_literals;
using bridge::detail::kNameLimit;
using bridge::detail::kValueLimit;
using bridge::detail::kWordLimit;
using bridge::detail::request_length;
using bridge::detail::RequestShape;
using bridge::detail::scan_request;

// The scanner's answer for |text| handed over in a block of exactly its own
// length, so that a read past the end shows under ASan.
size_t scan(const std::string& text, size_t length) {
  std::vector<char> bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
  return scan_request(bytes.data(), bytes.size()).longest_name;
}

size_t scan(const std::string& text) { return scan(text, text.size()); }

// The whole shape, scanned the same way.
RequestShape shape_of(const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  return scan_request(bytes.data(), bytes.size());
}

// Parses as the bridge does: comments accepted, not kept.
bool parse(const std::string& text, Json::Value& root) {
  Json::Reader reader;
  return reader.parse(text.data(), text.data() + text.size(), root, false);
}

// The values and member names below a value, at any depth: the blocks the
// reader made for them.
size_t values_below(const Json::Value& value) {
  size_t count = 0;
  if (value.isObject()) {
    for (auto it = value.begin(); it != value.end(); ++it) count += 2 + values_below(*it);
  } else if (value.isArray()) {
    for (const Json::Value& element : value) count += 1 + values_below(element);
  }
  return count;
}

// Those of a whole tree: the root counts unless the reader left it null.
size_t parsed_values(const Json::Value& root) { return (root.isNull() ? 0 : 1) + values_below(root); }

// The length of the longest member name of a parsed tree, at any depth.
size_t longest_parsed_name(const Json::Value& value) {
  size_t longest = 0;
  if (value.isObject()) {
    for (const std::string& name : value.getMemberNames()) {
      longest = std::max(longest, name.size());
      longest = std::max(longest, longest_parsed_name(value[name]));
    }
  } else if (value.isArray()) {
    for (const Json::Value& element : value) longest = std::max(longest, longest_parsed_name(element));
  }
  return longest;
}

TEST(RequestScan, LongestMemberNameOfSmallTexts) {
  struct Case {
    const char* label;
    std::string text;
    size_t longest;  // worked out by hand
    bool parses;     // what Json::Reader makes of the text
  };
  const Case cases[] = {
      {"empty object", "{}", 0, true},
      {"one name", R"({"a":1})", 1, true},
      {"longest of several", R"({"ab":1,"cdef":2,"g":3})", 4, true},
      {"names at depth", R"({"a":{"bcdef":{"gh":[{"ijklmn":null}]}}})", 6, true},
      {"empty name", R"({"":1})", 0, true},
      {"a NUL inside a name counts", "{\"a\0bcd\":1}"s, 5, true},

      // Escapes count as written, between the quotes.
      {"escaped quote in a name", R"({"a\"b":1})", 4, true},
      {"escaped backslash before the closing quote", R"({"ab\\":1})", 4, true},
      {"escaped backslashes around an escaped quote", R"({"\\\"\\":1})", 6, true},
      {"unicode escape counts raw", R"({"\u0041bc":1})", 8, true},
      {"escaped quote then colon inside a value", R"({"a":"wxyz\": "})", 1, true},
      {"value ending in an escaped backslash", R"({"k":"wxyz\\","lm":1})", 2, true},

      // A quote inside a comment starts no string.
      {"quote in a block comment before a name", R"({/* " */"ab":1})", 2, true},
      {"quoted text in a block comment after a name", R"({"ab": /* "wxyzv" */ 1})", 2, true},
      {"quote in a line comment ended by LF", "{// \"\n\"abc\":1}", 3, true},
      {"line comment ended by CR, then a name", "{\"a\":1, // x\r\"bcd\":2}", 3, true},
      {"quote in a line comment ended by CR", "{// \"\r\"bcd\":1}", 3, true},
      {"line comment ended by CR LF", "{// x\r\n\"bcd\":1}", 3, true},
      {"block opener inside a line comment", "{// /* \n\"abc\":1}", 3, true},
      {"line opener inside a block comment", R"({/* // */"abc":1})", 3, true},
      {"/*/ does not close the comment", R"({/*/ "wxyz" */"ab":1})", 2, true},
      {"/**/ is a whole comment", R"({/**/"ab":1})", 2, true},
      {"stars before the close", R"({/* x **/"ab":1})", 2, true},
      {"a star and a slash with a blank between do not close", R"({/* * / "wxyz" */"ab":1})", 2, true},
      // The reader stops after the root and takes the broken comment
      // behind it as a bad token it never looks at.
      {"unterminated comment after the root", R"({"ab":1} /* "wxyzv":)", 2, true},
      {"unterminated comment inside the object", R"({"ab":1, /* "cdefg":2})", 2, false},
      // A slash that opens no comment takes the next octet with it: the
      // reader passes over the pair after a comment, and the quote it took
      // starts no string.
      {"slash and quote after a comment, then a name", R"({"a":1 /**/ /""abcdefgh":1})", 8, true},
      {"slash and quote after a comment, then a name and a value",
       R"({"a":1 /**/ /""abcdefgh":"v", "z":2})", 8, true},
      {"line comment at the end without a line end", R"({"a":1} // "bcd":)", 1, true},

      // What follows a string tells a value from a possible name.
      {"value before }", R"({"a":"bcdefgh"})", 1, true},
      {"value before ,", R"({"a":"bcdefgh","i":1})", 1, true},
      {"value before ]", R"(["bcdefgh"])", 0, true},
      {"value before a block comment", R"({"a":"bcdefgh"/**/})", 1, true},
      {"value before a line comment", "{\"a\":\"bcdefgh\"// x\n}", 1, true},
      {"value at the end", R"("bcdefgh")", 0, true},
      {"value before blanks and the end", "\"bcdefgh\" \t\r\n", 0, true},
      {"value before blanks and a comma", "{\"a\":\"bcdefgh\" \t\r\n,\"i\":1}", 1, true},
      {"name before blanks and a colon", "{\"abcd\" \t\r\n: 1}", 4, true},
      {"values longer than every name",
       R"({"ab":"cdefghijkl","m":["nopqrstuvwxyz",{"o":"pqrstuvwxyzabc"}]})", 2, true},

      // An unterminated string is no name.
      {"unterminated value", R"({"ab":"cdefghij)", 2, false},
      {"unterminated name", R"({"abcdef)", 0, false},
      {"unterminated after an escaped quote", R"({"ab\")", 0, false},
      {"backslash as the last octet", R"({"ab\)", 0, false},

      // Strings followed by something other than a value's follower count
      // even where the reader takes them for no name: after a comment it
      // swallows any token in place of the comma, and it ignores what
      // follows the root.
      {"stray string after a comment", R"({"a":1 /**/ "wxyz" "b":2})", 4, true},
      {"name-like text after the root", R"({"a":1} "bcdef": 2)", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t answer = scan(c.text);
    EXPECT_EQ(answer, c.longest);
    Json::Value root;
    ASSERT_EQ(parse(c.text, root), c.parses);
    if (c.parses) {
      EXPECT_LE(longest_parsed_name(root), answer);
    }
  }
}

TEST(RequestScan, ReadsNoFurtherThanTheLength) {
  const std::string text = R"({"ab":1,"cdefgh":2})";
  struct Case {
    const char* label;
    size_t length;
    size_t longest;
  };
  for (const Case& c : {Case{"whole text", text.size(), 6}, Case{"cut after the colon", 17, 6},
                        Case{"cut after the closing quote", 16, 2}, Case{"cut inside the name", 12, 2},
                        Case{"nothing", 0, 0}}) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(scan(text, c.length), c.longest);
  }
}

// Writes random documents that the reader parses: nested objects and
// arrays, names and values of random raw lengths with escapes, blanks, and
// comments wherever the reader skips them.  It keeps the raw length of the
// longest member name it wrote.
class DocumentWriter {
 public:
  explicit DocumentWriter(unsigned seed) : m_random(seed) {}

  std::string write() {
    gap();
    if (chance(80)) {
      object(0);
    } else {
      array(0);
    }
    gap();
    // A line comment may also end with the text.
    if (chance(10)) m_text += "//" + comment_body();
    return m_text;
  }

  size_t longest_name() const { return m_longest; }

 private:
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
  bool chance(size_t percent) { return below(100) < percent; }

  void blanks() {
    static constexpr char kBlanks[] = {' ', '\t', '\r', '\n'};
    for (size_t n = below(4); n > 0; --n) m_text += kBlanks[below(4)];
  }

  // Octets that mean something outside a comment, to see that inside one
  // they mean nothing.
  std::string comment_body() {
    static constexpr std::string_view kSymbols = "\"\\:,{}[]*/ ab'";
    std::string body;
    for (size_t n = below(12); n > 0; --n) body += kSymbols[below(kSymbols.size())];
    return body;
  }

  void comment() {
    std::string body = comment_body();
    if (chance(50)) {
      // Only the first "*/" may close it; a body may still start with '/'
      // ("/*/") or end with '*' ("**/").
      for (size_t i = 1; i < body.size(); ++i)
        if (body[i - 1] == '*' && body[i] == '/') body[i] = 'x';
      m_text += "/*" + body + "*/";
    } else {
      static constexpr const char* kEnds[] = {"\n", "\r", "\r\n"};
      m_text += "//" + body + kEnds[below(3)];
    }
  }

  // Blanks with comments among them.
  void gap() {
    blanks();
    while (chance(30)) {
      comment();
      blanks();
    }
  }

  // A string of |raw| octets between its quotes: letters, escapes, and
  // octets that would open a comment or follow a value outside a string.
  void string(size_t raw) {
    static constexpr std::string_view kSnippets[] = {R"(\")", R"(\\)", R"(\n)", R"(\u0041)", "/*", "//",
                                                     ":",     ",",     "}",     "]",         " ",  "'"};
    m_text += '"';
    while (raw > 0) {
      std::string_view snippet = kSnippets[below(std::size(kSnippets))];
      if (chance(70) || snippet.size() > raw) {
        m_text += static_cast<char>('a' + below(26));
        raw -= 1;
      } else {
        m_text += snippet;
        raw -= snippet.size();
      }
    }
    m_text += '"';
  }

  void name() {
    const size_t raw = chance(10) ? below(200) : below(24);
    m_longest = std::max(m_longest, raw);
    string(raw);
  }

  void value(int depth) {
    static constexpr const char* kScalars[] = {"0", "-12", "3.25e+2", "true", "false", "null"};
    switch (below(depth < 4 ? 5 : 3)) {
      case 0:
        // Now and then far longer than any name.
        string(chance(25) ? 200 + below(3000) : below(30));
        break;
      case 1:
      case 2:
        m_text += kScalars[below(std::size(kScalars))];
        break;
      case 3:
        object(depth + 1);
        break;
      default:
        array(depth + 1);
        break;
    }
  }

  void object(int depth) {
    m_text += '{';
    const size_t members = below(5);
    if (members == 0) gap();
    for (size_t i = 0; i < members; ++i) {
      if (i > 0) m_text += ',';
      gap();
      name();
      // The reader takes no comment between a name and its colon.
      blanks();
      m_text += ':';
      gap();
      value(depth);
      gap();
    }
    m_text += '}';
  }

  void array(int depth) {
    m_text += '[';
    const size_t elements = below(5);
    // The reader refuses a comment inside an empty array.
    if (elements == 0) blanks();
    for (size_t i = 0; i < elements; ++i) {
      if (i > 0) m_text += ',';
      gap();
      value(depth);
      gap();
    }
    m_text += ']';
  }

  std::mt19937 m_random;
  std::string m_text;
  size_t m_longest = 0;
};

TEST(RequestScan, AgreesWithTheReaderOnGeneratedDocuments) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    DocumentWriter writer(seed);
    const std::string text = writer.write();
    Json::Value root;
    ASSERT_TRUE(parse(text, root)) << text;
    EXPECT_EQ(scan(text), writer.longest_name()) << text;
    EXPECT_LE(longest_parsed_name(root), writer.longest_name());
    // Each value and name is one token of the text, whatever the comments.
    EXPECT_EQ(shape_of(text).values, parsed_values(root) + (root.isNull() ? 1 : 0)) << text;
  }
}

// Objects whose members are separated now by a comma, now by a comment
// and a stray token the reader passes over in its place (a slash with the
// octet after it, a string, a number, a bad octet), with comments holding
// quotes between the tokens: for every text the reader parses, no name it
// read is longer than the scanner's answer.  A scanner out of step with the
// reader by one quote fails here.
TEST(RequestScan, NeverUndercountsANameTheReaderReads) {
  const std::vector<std::string> names = {R"("a")", R"("abcdefgh")", R"("a\"bcdef")", R"("x\\")", R"("")"};
  const std::vector<std::string> values = {"1", R"("v")", R"("wxyz\"")", "true", "{}", R"({"abcdefghijk":2})"};
  const std::vector<std::string> blanks = {"", " ", "/**/", R"(/*"*/)", "//\"\n", "//x\r", "/*/\"*/"};
  const std::vector<std::string> strays = {R"(/")", "/x", R"("q")", "7", "@", "/\\", R"(/*"*/ /")"};
  std::mt19937 random(20261214);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  size_t parsed = 0;
  for (int i = 0; i < 100000; ++i) {
    std::string text = "{" + pick(blanks);
    const size_t members = 1 + random() % 4;
    for (size_t m = 0; m < members; ++m) {
      if (m > 0) text += random() % 2 == 0 ? "," : "/**/ " + pick(strays);
      text += pick(blanks) + pick(names) + ":" + pick(blanks) + pick(values) + pick(blanks);
    }
    text += "}";
    Json::Value root;
    const bool whole = parse(text, root);
    // What the reader built before it gave up counts too, with the place
    // of the value it failed to read.
    ASSERT_GE(shape_of(text).values + (whole ? 0 : 1), parsed_values(root)) << text;
    if (!whole) continue;
    ++parsed;
    ASSERT_GE(scan(text), longest_parsed_name(root)) << text;
  }
  // Enough of the texts parse for the comparison to mean something.
  EXPECT_GT(parsed, 10000u);
}

// Texts of random JSON pieces, most of which the reader gives up on part
// way: it never makes more values and names than the scanner counts, but
// for the place of the one value it could not read.
TEST(RequestScan, NeverUndercountsWhatTheReaderBuilds) {
  static const std::string kPieces[] = {"{", "}", "[", "]", ",", ":", "\"", "\\", "/", "*", " ", "\n", "\r",
                                        "1", "-", ".", "e", "true", "null", "\"a\"", "/**/", "//", "x", "\x01",
                                        "\"k\":", "{\"a\":", "[1,"};
  std::mt19937 random(52);
  for (int i = 0; i < 300000; ++i) {
    std::string text;
    for (size_t n = random() % 30; n > 0; --n) text += kPieces[random() % std::size(kPieces)];
    Json::Value root;
    const bool whole = parse(text, root);
    ASSERT_GE(shape_of(text).values + (whole ? 0 : 1), parsed_values(root)) << text;
  }
}

TEST(RequestScan, CountsValuesAndMeasuresWords) {
  struct Case {
    const char* label;
    std::string text;
    size_t values;   // worked out by hand
    size_t longest;  // word
  };
  const Case cases[] = {
      {"nothing", "", 0, 0},
      {"blanks and comments", " /* [1] \"a\" */ // {}\n\t\r", 0, 0},
      {"a request", R"({"exfunc":{"fname":"getVersion","args":[{}]}})", 8, 0},
      {"literals and numbers", "[true,false,null,-1.5e+10,0]", 6, 8},
      {"names count", R"({"a":1,"b":{"c":[]}})", 7, 1},
      {"a word ends at structure, quotes, slashes and blanks",
       "[12345,12:3]456\"x\"7/**/89 1\t2\r3\n4{5}", 14, 5},
      {"a stray slash takes the next octet", "[1/23]", 3, 1},
      {"brackets inside strings and comments count nothing", R"(["[{",/*[{"*/"}]"])", 3, 0},
      {"octets the reader refuses make words", "[\x01\x02,\xff]", 3, 2},
      {"unterminated string", R"([1,"abc)", 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RequestShape shape = shape_of(c.text);
    EXPECT_EQ(shape.values, c.values);
    EXPECT_EQ(shape.longest_word, c.longest);
  }
}

// The bounds on what the reader builds: values and names together, and the
// longest word, each at the bound and one past it.
TEST(RequestLength, RefusesMoreValuesOrLongerWordsThanTheBounds) {
  // The frame holds 10 values: the root, "exfunc" and its object, "fname"
  // and its text, "args" and its array, its object, "a" and its array.
  auto frame = [](const std::string& inside) {
    return R"({"exfunc":{"fname":"getVersion","args":[{"a":[)" + inside + "]}]}}";
  };
  auto zeros = [](size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += i == 0 ? "0" : ",0";
    return out;
  };
  const std::string number = "1." + std::string(kWordLimit - 2, '0');
  struct Case {
    const char* label;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"values at the bound", frame(zeros(kValueLimit - 10)), true},
      {"one value more", frame(zeros(kValueLimit - 9)), false},
      {"a number at the bound", frame(number), true},
      {"a number one octet longer", frame(number + "0"), false},
      {"a bad word one octet longer", frame(std::string(kWordLimit + 1, 't')), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    size_t length = 0;
    EXPECT_EQ(request_length(c.text.c_str(), length), c.accepted);
    // What is accepted is what the reader parses whole.
    Json::Value root;
    if (c.accepted) {
      EXPECT_TRUE(parse(c.text, root));
    }
  }
}

TEST(RequestLength, MeasuresAShortRequest) {
  struct Case {
    std::string text;
    size_t length;
  };
  for (const Case& c : {Case{"", 0}, Case{R"({"exfunc":{"fname":"x"}})", 24},
                        // The request ends at its first NUL.
                        Case{"{\"a\":1}\0{\"bcdefgh\":2}"s, 7}}) {
    SCOPED_TRACE(c.text);
    size_t length = 99;
    EXPECT_TRUE(request_length(c.text.c_str(), length));
    EXPECT_EQ(length, c.length);
  }
}

// A large request: |head|, |fill| repeated, |tail|, |length| octets in all.
// The texts are mapped, not copied: each costs a few megabytes whatever its
// length.
struct LargeCase {
  const char* label;
  std::string_view head;
  char fill;
  size_t length;
  std::string_view tail;
  bool accepted;
};

void check_large(const LargeCase& c) {
  SCOPED_TRACE(c.label);
  const morv_test::MappedText text(c.head, c.fill, c.length, c.tail);
  ASSERT_TRUE(text.ok());
  size_t length = 0;
  EXPECT_EQ(request_length(text.c_str(), length), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(length, c.length);
  }
}

constexpr size_t kWhole = (size_t{1} << 31) - 1;
constexpr size_t kName = size_t{1} << 30;

TEST(RequestLength, RefusesAWholeTextTheReaderWouldCut) {
  for (const LargeCase& c : {LargeCase{"2^31 - 1 octets", R"({"a":")", 'x', kWhole, R"("})", false},
                             LargeCase{"2^31 - 2 octets", R"({"a":")", 'x', kWhole - 1, R"("})", true}})
    check_large(c);
}

// A member name is held three times over while it is read, and one of
// 2^30 octets or more would be kept cut: names are refused past the bound,
// while a value may be as long as a request.
TEST(RequestLength, RefusesANamePastTheBound) {
  // {" is 2 octets and ":1} 4, so the name is what is left.
  for (const LargeCase& c : {LargeCase{"name of 2^30", R"({")", 'n', 2 + kName + 4, R"(":1})", false},
                             LargeCase{"name of 2^30 - 1", R"({")", 'n', 2 + kName - 1 + 4, R"(":1})", false},
                             LargeCase{"name one octet past the bound", R"({")", 'n', 2 + kNameLimit + 1 + 4, R"(":1})",
                                       false},
                             LargeCase{"name at the bound", R"({")", 'n', 2 + kNameLimit + 4, R"(":1})", true},
                             // A value holds more than a name may.
                             LargeCase{"value of 2^30 + 10", R"({"a":")", 'x', 6 + kName + 10 + 2, R"("})", true}})
    check_large(c);
}

}  // namespace
