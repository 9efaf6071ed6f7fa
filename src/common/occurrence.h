// common/occurrence.h: which of many texts occur inside one text.
//
// Whether a name of a certificate occurs in a text given by the caller is
// asked for every name at once: a search of the text per name would cost the
// number of names times the text, both of which come from outside.
#ifndef MORV_SRC_COMMON_OCCURRENCE_H
#define MORV_SRC_COMMON_OCCURRENCE_H

#include <span>
#include <string_view>
#include <vector>

namespace pki::common {

// occurs_in answers, for each needle in order, whether it occurs in `text`
// as a run of consecutive octets, compared octet for octet over its whole
// length (an empty needle occurs in every text). The needles are answered
// together, one pass over the text for each batch of them as long as the
// text or 1 MiB, whichever is more: time grows linearly with the length of
// the text plus the total length of the needles, whatever they hold (needles
// that share prefixes or are suffixes of one another included), and the
// memory taken is about twelve times that batch length. Throws
// std::bad_alloc when memory runs out (and std::length_error for a batch of
// 4 GiB, which only a text as long allows).
std::vector<bool> occurs_in(std::span<const std::string_view> needles, std::string_view text);

}  // namespace pki::common

#endif
