// The log line of a command's parameter (see StyledPrefix.h).  The layout
// is the styled writer's: an object one member a line, indented three
// blanks a level; an array on one line ("[ a, b ]") when it has fewer than
// 25 elements, none of them a non-empty array or object, and the line
// would be shorter than 74 characters, else one element a line; texts
// quoted with the writer's escapes.
#include "StyledPrefix.h"

#include <json/json.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace bridge::detail {
namespace {

constexpr std::size_t kRightMargin = 74;
constexpr std::size_t kIndentSize = 3;
constexpr std::string_view kPasswordMember = "password";
constexpr std::string_view kPasswordMask = "\"****\"";

// The code point of the octets at |at| as the writer decodes them, moving
// |at| to the last octet read.  Only the lead octet is checked: the low six
// bits of each octet after it are taken whatever they are.  A sequence cut
// by the end of the text, an overlong form, a surrogate and a lead past
// 0xF7 give U+FFFD.
unsigned decode_point(const unsigned char*& at, const unsigned char* end) {
  constexpr unsigned kReplacement = 0xFFFD;
  const unsigned first = at[0];
  const auto left = end - at;
  if (first < 0x80) return first;
  if (first < 0xE0) {
    if (left < 2) return kReplacement;
    const unsigned point = (first & 0x1Fu) << 6 | (at[1] & 0x3Fu);
    at += 1;
    return point < 0x80 ? kReplacement : point;
  }
  if (first < 0xF0) {
    if (left < 3) return kReplacement;
    const unsigned point = (first & 0x0Fu) << 12 | (at[1] & 0x3Fu) << 6 | (at[2] & 0x3Fu);
    at += 2;
    if (point >= 0xD800 && point <= 0xDFFF) return kReplacement;
    return point < 0x800 ? kReplacement : point;
  }
  if (first < 0xF8) {
    if (left < 4) return kReplacement;
    const unsigned point =
        (first & 0x07u) << 18 | (at[1] & 0x3Fu) << 12 | (at[2] & 0x3Fu) << 6 | (at[3] & 0x3Fu);
    at += 3;
    return point < 0x10000 ? kReplacement : point;
  }
  return kReplacement;
}

class PrefixWriter {
 public:
  // The buffer is taken from the heap even for the shortest limits, so
  // that handing it out moves it rather than leaving a copy behind.
  explicit PrefixWriter(std::size_t limit) : m_limit(limit) { m_text.reserve(std::max<std::size_t>(limit, 64)); }
  // A text of the parameter may be a secret under any name: what was
  // written and not handed out is wiped.
  ~PrefixWriter() { explicit_bzero(m_text.data(), m_text.size()); }
  PrefixWriter(const PrefixWriter&) = delete;
  PrefixWriter& operator=(const PrefixWriter&) = delete;

  std::string take() { return std::move(m_text); }
  std::size_t size() const { return m_text.size(); }

  void write_document(const Json::Value& value) {
    write_value(value);
    put('\n');
  }

  void write_value(const Json::Value& value) {
    if (full()) return;
    switch (value.type()) {
      case Json::nullValue:
        put("null");
        break;
      case Json::intValue:
        put(Json::valueToString(value.asLargestInt()));
        break;
      case Json::uintValue:
        put(Json::valueToString(value.asLargestUInt()));
        break;
      case Json::realValue:
        put(Json::valueToString(value.asDouble()));
        break;
      case Json::booleanValue:
        put(Json::valueToString(value.asBool()));
        break;
      case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // A string without a buffer is written as nothing at all.
        if (value.getString(&begin, &end)) put_quoted(begin, end);
        break;
      }
      case Json::arrayValue:
        write_array(value);
        break;
      case Json::objectValue:
        write_object(value);
        break;
    }
  }

 private:
  bool full() const { return m_text.size() >= m_limit; }

  void put(std::string_view text) {
    if (full()) return;
    m_text.append(text.data(), std::min(text.size(), m_limit - m_text.size()));
  }

  void put(char c) {
    if (!full()) m_text.push_back(c);
  }

  // A line break and the indentation, unless the text already ends with a
  // blank (after " : " or an indentation) or a line break.
  void put_indent() {
    if (!m_text.empty()) {
      const char last = m_text.back();
      if (last == ' ') return;
      if (last != '\n') put('\n');
    }
    if (full()) return;
    m_text.append(std::min(m_indent, m_limit - m_text.size()), ' ');
  }

  void put_escape(unsigned unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF],
                            kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
    put(std::string_view(escape, sizeof escape));
  }

  void put_quoted(const char* begin, const char* end) {
    put('"');
    const auto* at = reinterpret_cast<const unsigned char*>(begin);
    const auto* stop = reinterpret_cast<const unsigned char*>(end);
    for (; at < stop && !full(); ++at) {
      switch (*at) {
        case '"': put("\\\""); break;
        case '\\': put("\\\\"); break;
        case '\b': put("\\b"); break;
        case '\f': put("\\f"); break;
        case '\n': put("\\n"); break;
        case '\r': put("\\r"); break;
        case '\t': put("\\t"); break;
        default: {
          const unsigned point = decode_point(at, stop);
          if (point < 0x20 || (point >= 0x80 && point < 0x10000)) {
            put_escape(point);
          } else if (point < 0x80) {
            put(static_cast<char>(point));
          } else {
            // Past U+FFFF: a surrogate pair of the 20 bits above 0x10000.
            const unsigned rest = point - 0x10000;
            put_escape(0xD800 + ((rest >> 10) & 0x3FF));
            put_escape(0xDC00 + (rest & 0x3FF));
          }
        }
      }
    }
    put('"');
  }

  // Whether the writer puts |array| (not empty) on one line: fewer than 25
  // elements, none a non-empty array or object, and "[ " + the elements
  // joined by ", " + " ]" shorter than the margin.  Each element is
  // written only as far as the margin.
  static bool one_line(const Json::Value& array) {
    const std::size_t size = array.size();
    if (size * 3 >= kRightMargin) return false;
    for (const Json::Value& element : array)
      if ((element.isArray() || element.isObject()) && !element.empty()) return false;
    std::size_t line = 4 + (size - 1) * 2;
    for (const Json::Value& element : array) {
      PrefixWriter alone(kRightMargin);
      alone.write_value(element);
      line += alone.size();
      if (line >= kRightMargin) return false;
    }
    return true;
  }

  void write_array(const Json::Value& array) {
    const std::size_t size = array.size();
    if (size == 0) {
      put("[]");
      return;
    }
    if (one_line(array)) {
      put("[ ");
      std::size_t index = 0;
      for (const Json::Value& element : array) {
        if (index++ > 0) put(", ");
        write_value(element);
      }
      put(" ]");
      return;
    }
    put_indent();
    put('[');
    m_indent += kIndentSize;
    std::size_t index = 0;
    for (const Json::Value& element : array) {
      if (full()) return;
      put_indent();
      write_value(element);
      if (++index < size) put(',');
    }
    m_indent -= kIndentSize;
    put_indent();
    put(']');
  }

  void write_object(const Json::Value& object) {
    if (object.empty()) {
      put("{}");
      return;
    }
    put_indent();
    put('{');
    m_indent += kIndentSize;
    bool first = true;
    for (auto member = object.begin(); member != object.end(); ++member) {
      if (full()) return;
      if (!first) put(',');
      first = false;
      const char* end = nullptr;
      const char* name = member.memberName(&end);
      const std::string_view whole(name, static_cast<std::size_t>(end - name));
      put_indent();
      // The writer quotes a name as a C text: up to its first NUL.  Every
      // octet writes at least one character, so no more of it is looked at
      // than the room left and the three octets a sequence may take past it.
      const std::size_t room = m_limit - std::min(m_limit, m_text.size());
      const std::string_view seen = whole.substr(0, std::min(whole.size(), room + 3));
      put_quoted(name, name + seen.substr(0, seen.find('\0')).size());
      put(" : ");
      if (whole == kPasswordMember) {
        put(kPasswordMask);
      } else {
        write_value(*member);
      }
    }
    m_indent -= kIndentSize;
    put_indent();
    put('}');
  }

  std::size_t m_limit;
  std::size_t m_indent = 0;
  std::string m_text;
};

}  // namespace

std::string styled_prefix(const Json::Value& value, std::size_t limit) {
  PrefixWriter writer(limit);
  writer.write_document(value);
  return writer.take();
}

}  // namespace bridge::detail
