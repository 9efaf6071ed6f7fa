// The look at a signed message before it is decoded: the size of each
// signer's signed attributes and the number of signers, read from element
// headers alone.
#include <cstring>
#include <optional>
#include <span>

#include "asn/oids.h"
#include "cms/internal.h"
#include "common/der.h"

namespace pki::cms {
namespace {

using common::BerHeader;

constexpr std::size_t kNoEnd = static_cast<std::size_t>(-1);

bool is_tag(const BerHeader& h, unsigned tag_class, std::uint32_t number) {
  return h.tag_class == tag_class && h.number == number;
}
bool is_universal(const BerHeader& h, std::uint32_t number) { return is_tag(h, 0, number); }
bool is_context(const BerHeader& h, std::uint32_t number) { return is_tag(h, 2, number); }

bool names(std::span<const unsigned char> oid, const EncodedOid& known) {
  return oid.size() == known.length && std::memcmp(oid.data(), known.value, oid.size()) == 0;
}

// Walks a message along the way the decoder reads it to the signers: one
// cursor, elements stepped over one after another by their sizes. A
// constructed value's end is judged where the decoder judges it (an
// OPTIONAL element is absent once its parent's end is reached); a value
// running past the end of the value around it on the way is answered as
// oversized, as the bound always answered it.
class Walk {
 public:
  explicit Walk(std::span<const unsigned char> in) : m_in(in) {}

  std::span<const unsigned char> input() const { return m_in; }
  std::size_t at() const { return m_at; }
  void move_to(std::size_t at) { m_at = at; }

  // The header at the cursor (nothing where the decoder would stop too).
  std::optional<BerHeader> header() const {
    if (m_at > m_in.size()) return std::nullopt;
    return common::read_ber_header(m_in.subspan(m_at));
  }
  // The size of the whole element at the cursor.
  std::optional<std::size_t> element_size() const {
    if (m_at > m_in.size()) return std::nullopt;
    return common::ber_element_size(m_in.subspan(m_at));
  }
  // Moves behind the header just read; answers where its contents end
  // (kNoEnd for the indefinite form).
  std::size_t enter(const BerHeader& h) {
    m_at += h.header_size;
    return h.indefinite ? kNoEnd : m_at + h.length;
  }
  // Moves behind the element at the cursor; false when it cannot be read.
  bool skip() {
    auto size = element_size();
    if (!size) return false;
    m_at += *size;
    return true;
  }
  std::span<const unsigned char> contents(const BerHeader& h) const {
    return m_in.subspan(m_at + h.header_size, h.indefinite ? 0 : h.length);
  }
  // Whether the cursor has reached a definite end (the decoder's test for
  // an absent OPTIONAL element) and whether it went past it.
  bool at_end(std::size_t end) const { return end != kNoEnd && m_at >= end; }
  bool past(std::size_t end) const { return end != kNoEnd && m_at > end; }

 private:
  std::span<const unsigned char> m_in;
  std::size_t m_at = 0;
};

// What the walk concluded. kUnread: a signed message that the walk cannot
// follow to the end of its signers; the decoder would refuse it, possibly
// only after reading what the walk could not measure. kNotSigned: no shape
// whose signers this walk reads (a value alone that is no signed data as far
// as the walk got); the decoder judges.
enum class Verdict { kFits, kOversized, kTooManySigners, kUnread, kNotSigned };

// The [0] signed attributes at the cursor, whose header is `h`: the decoder
// reads their elements within their length, so each must end inside it. An
// indefinite length is followed to its end-of-contents, header by header,
// no further than the bound: attributes that cannot be followed are
// oversized once more than kMaxSignedAttributes octets of them were walked.
Verdict walk_attributes(Walk& w, const BerHeader& h) {
  const auto in = w.input();
  const std::size_t start = w.at();
  std::size_t at = start + h.header_size;
  if (!h.indefinite) {
    if (h.header_size + h.length > kMaxSignedAttributes) return Verdict::kOversized;
    const auto contents = in.subspan(at, h.length);
    for (std::size_t inside = 0; inside < contents.size();) {
      auto size = common::ber_element_size(contents.subspan(inside));
      if (!size) return Verdict::kUnread;
      inside += *size;
    }
    w.move_to(at + h.length);
    return Verdict::kFits;
  }
  std::size_t open = 1;
  while (open > 0) {
    if (at - start > kMaxSignedAttributes) return Verdict::kOversized;
    auto inner = common::read_ber_header(in.subspan(at));
    if (!inner || common::malformed_end_of_contents(*inner)) return Verdict::kUnread;
    at += inner->header_size;
    if (common::is_end_of_contents(*inner)) {
      --open;
    } else if (inner->indefinite) {
      ++open;
    } else {
      at += inner->length;
    }
  }
  if (at - start > kMaxSignedAttributes) return Verdict::kOversized;
  w.move_to(at);
  return Verdict::kFits;
}

// One SignerInfo at the cursor: version, signer identifier, digest
// algorithm, then the [0] signed attributes when present.
Verdict walk_signer(Walk& w, const BerHeader& signer) {
  const std::size_t start = w.at();
  const std::size_t end = w.enter(signer);
  for (int i = 0; i < 3; ++i) {
    if (!w.skip()) return Verdict::kUnread;
    if (w.past(end)) return Verdict::kOversized;
  }
  if (!w.at_end(end)) {
    auto h = w.header();
    if (h && is_context(*h, 0)) {
      Verdict v = walk_attributes(w, *h);
      if (v != Verdict::kFits) return v;
      if (w.past(end)) return Verdict::kOversized;
    }
  }
  // Measured once the attributes are known to be within the bound.
  w.move_to(start);
  auto whole = w.element_size();
  if (!whole) return Verdict::kUnread;
  w.move_to(start + *whole);
  return Verdict::kFits;
}

// The SET OF SignerInfo at the cursor. Where the signers cannot be followed,
// their count so far decides when `count` holds: more than five are refused
// as they would be once read.
Verdict walk_signers(Walk& w, Verdict unknown, bool count) {
  auto set = w.header();
  if (!set || !is_universal(*set, 17)) return unknown;
  const std::size_t end = w.enter(*set);
  int signers = 0;
  auto unread = [&] { return count && signers > CMS_MAX_SIGNERS ? Verdict::kTooManySigners : Verdict::kUnread; };
  while (true) {
    if (w.at_end(end)) {
      if (w.past(end)) return Verdict::kOversized;
      break;
    }
    auto h = w.header();
    if (!h || common::malformed_end_of_contents(*h)) return unread();
    if (end == kNoEnd && common::is_end_of_contents(*h)) break;
    if (!is_universal(*h, 16)) return unread();
    Verdict v = walk_signer(w, *h);
    if (v == Verdict::kUnread) return unread();
    if (v != Verdict::kFits) return v;
    ++signers;
  }
  return count && signers > CMS_MAX_SIGNERS ? Verdict::kTooManySigners : Verdict::kFits;
}

// A SignedData, or a SignedAndEnvelopedData (`leading`: the elements before
// the optional certificates and CRLs), at the cursor: 3 or 4 leading
// elements, 0 to infer from the third one (a SET: signed and enveloped).
// `leading` ends as the count taken. `known`: the message said it is signed
// data (its content type), or the reading takes the value alone as such;
// else it is known to be so only once the walk reaches the set of signers.
Verdict walk_body(Walk& w, int& leading, bool known, bool count) {
  const Verdict unknown = known ? Verdict::kUnread : Verdict::kNotSigned;
  auto body = w.header();
  if (!body || !is_universal(*body, 16)) return unknown;
  const std::size_t end = w.enter(*body);
  for (int i = 0; i < (leading == 0 ? 2 : leading); ++i) {
    if (!w.skip()) return unknown;
    if (w.past(end)) return Verdict::kOversized;
  }
  if (leading == 0) {
    auto third = w.header();
    if (!third) return unknown;
    leading = is_universal(*third, 17) ? 4 : 3;
    if (leading == 4 && !w.skip()) return unknown;
    if (!w.skip()) return unknown;
    if (w.past(end)) return Verdict::kOversized;
  }
  for (std::uint32_t optional : {0u, 1u}) {
    if (w.at_end(end)) break;
    auto h = w.header();
    if (!h || !is_context(*h, optional)) continue;
    if (!w.skip()) return unknown;
    if (w.past(end)) return Verdict::kOversized;
  }
  // The signers are the body's last element.
  if (w.at_end(end)) return unknown;
  return walk_signers(w, unknown, count);
}

Verdict walk_message(std::span<const unsigned char> in, int& leading, bool count, bool alone_signed) {
  Walk w(in);
  auto top = w.header();
  if (!top || !is_universal(*top, 16)) return Verdict::kNotSigned;
  Walk inside = w;
  inside.enter(*top);
  auto first = inside.header();
  if (!first || !is_universal(*first, 6)) return walk_body(w, leading, alone_signed, count);  // the value alone
  // A ContentInfo {OID, [0] EXPLICIT content}: only the two signed types
  // carry signers.
  auto type = inside.contents(*first);
  if (names(type, id_signedData)) leading = 3;
  else if (names(type, id_signedAndEnvelopedData)) leading = 4;
  else return Verdict::kNotSigned;
  if (!inside.skip()) return Verdict::kUnread;
  auto explicit_content = inside.header();
  if (!explicit_content || !is_context(*explicit_content, 0)) return Verdict::kUnread;
  inside.enter(*explicit_content);
  return walk_body(inside, leading, true, count);
}

}  // namespace

SignedBound check_signed_bounds(const _UString* message, int* kind, Signers signers, Alone alone) {
  if (kind != nullptr) *kind = 0;
  if (message == nullptr || message->value == nullptr || message->length < 1) return SignedBound::kWithin;
  int leading = 0;
  const Verdict verdict = walk_message({message->value, static_cast<size_t>(message->length)}, leading,
                                       signers == Signers::kCounted, alone == Alone::kSigned);
  switch (verdict) {
    case Verdict::kFits:
    case Verdict::kNotSigned:
      return SignedBound::kWithin;
    case Verdict::kUnread:
      return SignedBound::kUnreadable;
    case Verdict::kOversized:
    case Verdict::kTooManySigners:
      break;
  }
  if (kind != nullptr) *kind = leading == 4 ? CMS_KIND_SIGNED_AND_ENVELOPED_DATA : CMS_KIND_SIGNED_DATA;
  return verdict == Verdict::kOversized ? SignedBound::kAttributesOversized : SignedBound::kTooManySigners;
}

_UString first_element(const _UString* message) {
  _UString all{message->length, message->value};
  if (message->value == nullptr || message->length < 1) return all;
  auto size = common::ber_element_size({message->value, static_cast<size_t>(message->length)});
  if (size) all.length = static_cast<int32_t>(*size);
  return all;
}

}  // namespace pki::cms
