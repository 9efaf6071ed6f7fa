// The table of digests over the hash families' running forms.
#include "digest/digest.h"

#include "has160/internal.h"
#include "md5/internal.h"
#include "sha1/internal.h"
#include "sha2/internal.h"
#include "zrcrypt/digests.h"
#include "zrcrypt/secure.h"

namespace crypto::detail {
namespace {

// The table's functions take the state untyped; these give each family's
// record back its type.
template <class Record>
Record& as(void* state) {
  return *static_cast<Record*>(state);
}

void md5_init_state(void* s) { md5_init(as<zr_md5_context>(s)); }
void md5_update_state(void* s, const unsigned char* p, size_t n) { md5_update(as<zr_md5_context>(s), p, n); }
void md5_final_state(void* s, unsigned char* out) { md5_final(as<zr_md5_context>(s), out); }

void has160_init_state(void* s) { has160_init(as<zr_has160_context>(s)); }
void has160_update_state(void* s, const unsigned char* p, size_t n) {
  has160_update(as<zr_has160_context>(s), p, n);
}
void has160_final_state(void* s, unsigned char* out) { has160_final(as<zr_has160_context>(s), out); }

void sha1_init_state(void* s) { sha1_init(as<zr_sha1_context>(s)); }
void sha1_update_state(void* s, const unsigned char* p, size_t n) { sha1_update(as<zr_sha1_context>(s), p, n); }
void sha1_final_state(void* s, unsigned char* out) { sha1_final(as<zr_sha1_context>(s), out); }

void sha224_init_state(void* s) { sha224_init(as<zr_sha256_context>(s)); }
void sha256_init_state(void* s) { sha256_init(as<zr_sha256_context>(s)); }
void sha256_update_state(void* s, const unsigned char* p, size_t n) {
  sha256_update(as<zr_sha256_context>(s), p, n);
}
void sha224_final_state(void* s, unsigned char* out) { sha256_final(as<zr_sha256_context>(s), out, 28); }
void sha256_final_state(void* s, unsigned char* out) { sha256_final(as<zr_sha256_context>(s), out, 32); }

void sha384_init_state(void* s) { sha384_init(as<zr_sha512_context>(s)); }
void sha512_init_state(void* s) { sha512_init(as<zr_sha512_context>(s)); }
void sha512_update_state(void* s, const unsigned char* p, size_t n) {
  sha512_update(as<zr_sha512_context>(s), p, n);
}
void sha384_final_state(void* s, unsigned char* out) { sha512_final(as<zr_sha512_context>(s), out, 48); }
void sha512_final_state(void* s, unsigned char* out) { sha512_final(as<zr_sha512_context>(s), out, 64); }

// In the order of DigestId and of the hash numbers 100-106.
constexpr Digest kDigests[] = {
    {DigestId::kMd5, 100, 16, 64, sizeof(zr_md5_context), md5_init_state, md5_update_state, md5_final_state},
    {DigestId::kHas160, 101, 20, 64, sizeof(zr_has160_context), has160_init_state, has160_update_state,
     has160_final_state},
    {DigestId::kSha1, 102, 20, 64, sizeof(zr_sha1_context), sha1_init_state, sha1_update_state, sha1_final_state},
    {DigestId::kSha224, 103, 28, 64, sizeof(zr_sha256_context), sha224_init_state, sha256_update_state,
     sha224_final_state},
    {DigestId::kSha256, 104, 32, 64, sizeof(zr_sha256_context), sha256_init_state, sha256_update_state,
     sha256_final_state},
    {DigestId::kSha384, 105, 48, 128, sizeof(zr_sha512_context), sha384_init_state, sha512_update_state,
     sha384_final_state},
    {DigestId::kSha512, 106, 64, 128, sizeof(zr_sha512_context), sha512_init_state, sha512_update_state,
     sha512_final_state},
};

constexpr size_t kCount = sizeof kDigests / sizeof kDigests[0];

constexpr bool table_in_order() {
  for (size_t i = 0; i < kCount; i++) {
    if (static_cast<size_t>(kDigests[i].id) != i || kDigests[i].number != static_cast<int32_t>(100 + i)) {
      return false;
    }
    if (kDigests[i].output_size > kMaxDigestSize || kDigests[i].block_size > kMaxDigestBlock ||
        kDigests[i].state_size > sizeof(DigestState)) {
      return false;
    }
  }
  return true;
}
static_assert(table_in_order(), "entries in the order of their ids and hash numbers, within the maxima");

}  // namespace

const Digest& digest(DigestId id) { return kDigests[static_cast<size_t>(id)]; }

const Digest* digest_by_number(int32_t number) {
  if (number < 100 || number >= 100 + static_cast<int32_t>(kCount)) return nullptr;
  return &kDigests[number - 100];
}

void digest_once(const Digest& d, unsigned char* out, const unsigned char* data, size_t length) {
  DigestState state;
  WipeOnExit wipe_state(&state, sizeof state);
  d.init(&state);
  d.update(&state, data, length);
  d.final(&state, out);
}

void digest_chain(const Digest& d, unsigned char* t, uint64_t count) {
  DigestState state;
  WipeOnExit wipe_state(&state, sizeof state);
  for (uint64_t i = 0; i < count; i++) {
    d.init(&state);
    d.update(&state, t, d.output_size);
    d.final(&state, t);
  }
}

DigestRun::~DigestRun() { wipe_object(m_state); }

}  // namespace crypto::detail

// ---- For the other subsystems (zrcrypt/digests.h) -------------------------------

namespace crypto {

size_t hash_size(int32_t hash) {
  const detail::Digest* d = detail::digest_by_number(hash);
  return d != nullptr ? d->output_size : 0;
}

bool hash_pieces(int32_t hash, std::initializer_list<ConstBytes> pieces, unsigned char* out) {
  const detail::Digest* d = detail::digest_by_number(hash);
  if (d == nullptr) return false;
  detail::DigestRun run(*d);
  for (ConstBytes piece : pieces) {
    if (!piece.empty()) run.update(piece.data(), piece.size());
  }
  run.final(out);
  return true;
}

bool hash_chain(int32_t hash, unsigned char* t, uint64_t count) {
  const detail::Digest* d = detail::digest_by_number(hash);
  if (d == nullptr) return false;
  detail::digest_chain(*d, t, count);
  return true;
}

}  // namespace crypto
