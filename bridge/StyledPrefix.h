// The log line of a command's parameter: the text Json::StyledWriter writes
// for it, built only as far as the line can show.
#ifndef MORV_BRIDGE_STYLEDPREFIX_H
#define MORV_BRIDGE_STYLEDPREFIX_H

#include <cstddef>
#include <string>

namespace Json {
class Value;
}

namespace bridge::detail {

// styled_prefix answers the first |limit| characters (all of them when
// there are fewer) of what Json::StyledWriter::write writes for |value|,
// with the value of every member named "password", at any depth, written
// as the text "****".  The tree is read, never copied or changed, and the
// work stops at |limit|: a huge text, one that escapes to six times its
// length or a deeply indented one costs no more than the characters
// answered.  The answer's buffer is reserved whole at the start, so that
// wiping the answer wipes every character it held.  The tree must hold no
// comments.
std::string styled_prefix(const Json::Value& value, std::size_t limit);

}  // namespace bridge::detail

#endif
