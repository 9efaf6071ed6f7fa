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

// Walks a message the way the decoder reads it: one cursor over the whole
// input, elements read one after another whatever the length of the element
// around them says. A constructed value's end is judged only where the
// decoder judges it (an OPTIONAL element is absent once its parent's end is
// reached); a value that runs past the end of the value around it cannot be
// followed, for the decoder would read it before it noticed.
class Walk {
 public:
  explicit Walk(std::span<const unsigned char> in) : m_in(in) {}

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

// What the walk concluded; kUnread: the decoder stops where the walk did,
// before any signed attributes the walk has not measured.
enum class Verdict { kFits, kOversized, kTooManySigners, kUnread };

// One SignerInfo at the cursor: version, signer identifier, digest
// algorithm, then the [0] signed attributes when present.
Verdict walk_signer(Walk& w, const BerHeader& signer) {
  const std::size_t start = w.at();
  auto whole = w.element_size();
  const std::size_t end = w.enter(signer);
  for (int i = 0; i < 3; ++i) {
    if (!w.skip()) return Verdict::kUnread;
    if (w.past(end)) return Verdict::kOversized;
  }
  if (!w.at_end(end)) {
    auto h = w.header();
    if (h && is_context(*h, 0)) {
      auto size = w.element_size();
      if (!size) return Verdict::kUnread;
      if (*size > kMaxSignedAttributes) return Verdict::kOversized;
      w.move_to(w.at() + *size);
      if (w.past(end)) return Verdict::kOversized;
    }
  }
  if (!whole) return Verdict::kUnread;
  w.move_to(start + *whole);
  return Verdict::kFits;
}

// The SET OF SignerInfo at the cursor.
Verdict walk_signers(Walk& w) {
  auto set = w.header();
  if (!set || !is_universal(*set, 17)) return Verdict::kUnread;
  const std::size_t end = w.enter(*set);
  int count = 0;
  while (true) {
    if (w.at_end(end)) {
      if (w.past(end)) return Verdict::kOversized;
      break;
    }
    auto h = w.header();
    if (!h || common::malformed_end_of_contents(*h)) return Verdict::kUnread;
    if (end == kNoEnd && common::is_end_of_contents(*h)) break;
    if (!is_universal(*h, 16)) return Verdict::kUnread;
    Verdict v = walk_signer(w, *h);
    if (v != Verdict::kFits) return v;
    ++count;
  }
  return count > CMS_MAX_SIGNERS ? Verdict::kTooManySigners : Verdict::kFits;
}

// A SignedData, or a SignedAndEnvelopedData (`leading`: the elements before
// the optional certificates and CRLs), at the cursor: 3 or 4 leading
// elements, 0 to infer from the third one (a SET: signed and enveloped).
// `leading` ends as the count taken.
Verdict walk_body(Walk& w, int& leading) {
  auto body = w.header();
  if (!body || !is_universal(*body, 16)) return Verdict::kUnread;
  const std::size_t end = w.enter(*body);
  for (int i = 0; i < (leading == 0 ? 2 : leading); ++i) {
    if (!w.skip()) return Verdict::kUnread;
    if (w.past(end)) return Verdict::kOversized;
  }
  if (leading == 0) {
    auto third = w.header();
    if (!third) return Verdict::kUnread;
    leading = is_universal(*third, 17) ? 4 : 3;
    if (leading == 4 && !w.skip()) return Verdict::kUnread;
    if (!w.skip()) return Verdict::kUnread;
    if (w.past(end)) return Verdict::kOversized;
  }
  for (std::uint32_t optional : {0u, 1u}) {
    if (w.at_end(end)) break;
    auto h = w.header();
    if (!h || !is_context(*h, optional)) continue;
    if (!w.skip()) return Verdict::kUnread;
    if (w.past(end)) return Verdict::kOversized;
  }
  return walk_signers(w);
}

Verdict walk_message(std::span<const unsigned char> in, int& leading) {
  Walk w(in);
  auto top = w.header();
  if (!top || !is_universal(*top, 16)) return Verdict::kUnread;
  Walk inside = w;
  inside.enter(*top);
  auto first = inside.header();
  if (!first || !is_universal(*first, 6)) return walk_body(w, leading);  // the value alone
  // A ContentInfo {OID, [0] EXPLICIT content}: only the two signed types
  // carry signers.
  auto type = inside.contents(*first);
  if (names(type, id_signedData)) leading = 3;
  else if (names(type, id_signedAndEnvelopedData)) leading = 4;
  else return Verdict::kFits;
  if (!inside.skip()) return Verdict::kUnread;
  auto explicit_content = inside.header();
  if (!explicit_content || !is_context(*explicit_content, 0)) return Verdict::kUnread;
  inside.enter(*explicit_content);
  return walk_body(inside, leading);
}

}  // namespace

SignedBound check_signed_bounds(const _UString* message, int* kind) {
  if (kind != nullptr) *kind = 0;
  if (message == nullptr || message->value == nullptr || message->length < 1) return SignedBound::kWithin;
  int leading = 0;
  const Verdict verdict = walk_message({message->value, static_cast<size_t>(message->length)}, leading);
  if (verdict == Verdict::kFits || verdict == Verdict::kUnread) return SignedBound::kWithin;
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
