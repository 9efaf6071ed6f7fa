// The crypto module's own BER/DER element functions, cursors and buffer
// helpers.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/guard.h"
#include "zrcrypt/ber.h"
#include "zrcrypt/oid.h"
#include "zrcrypt/secure.h"
#include "zrcrypt/util.h"

namespace {

constexpr size_t kUnbounded = SIZE_MAX / 4;
constexpr uint32_t kLevelStep = 10;

// Tag and length of the element at p, within avail bytes. False for a
// high-tag-number form, an indefinite length, more than 4 length bytes or an
// element that does not fit.
bool parse_header(const unsigned char* p, size_t avail, size_t* hdr, size_t* clen) {
  if (p == nullptr || avail < 2) return false;
  if ((p[0] & 0x1F) == 0x1F) return false;
  unsigned char b = p[1];
  if (b < 0x80) {
    *hdr = 2;
    *clen = b;
  } else {
    size_t nb = b & 0x7F;
    if (nb == 0 || nb > 4 || avail < 2 + nb) return false;
    size_t v = 0;
    for (size_t i = 0; i < nb; ++i) v = (v << 8) | p[2 + i];
    *hdr = 2 + nb;
    *clen = v;
  }
  return *clen <= avail - *hdr;
}

size_t header_size(size_t content) {
  if (content < 128) return 2;
  if (content < 256) return 3;
  if (content <= 65535) return 4;
  return 0;
}

void write_header(unsigned char* out, unsigned char tag, size_t content) {
  out[0] = tag;
  if (content < 128) {
    out[1] = static_cast<unsigned char>(content);
  } else if (content < 256) {
    out[1] = 0x81;
    out[2] = static_cast<unsigned char>(content);
  } else {
    out[1] = 0x82;
    out[2] = static_cast<unsigned char>(content >> 8);
    out[3] = static_cast<unsigned char>(content);
  }
}

bool grow_levels(asn_level** levels, uint32_t* cap, bool with_work, uint32_t work_size) {
  uint32_t new_cap = *cap + kLevelStep;
  auto* grown = static_cast<asn_level*>(std::calloc(new_cap + 1, sizeof(asn_level)));
  if (grown == nullptr) return false;
  std::memcpy(grown, *levels, (*cap + 1) * sizeof(asn_level));
  if (with_work) {
    for (uint32_t i = *cap + 1; i <= new_cap; ++i) {
      grown[i].work = static_cast<unsigned char*>(std::calloc(work_size, 1));
      if (grown[i].work == nullptr) {
        for (uint32_t j = *cap + 1; j < i; ++j) std::free(grown[j].work);
        std::free(grown);
        return false;
      }
      grown[i].ptr = grown[i].work;
      grown[i].len = work_size;
    }
  }
  std::free(*levels);
  *levels = grown;
  *cap = new_cap;
  return true;
}

}  // namespace

extern "C" {

MORV_EXPORT int32_t asnget(const unsigned char* p, uint32_t limit, unsigned char** content,
                           uint32_t* clen, int32_t tag) noexcept {
  return crypto::detail::guard(int32_t{0}, [&]() -> int32_t {
    if (content == nullptr) return -1;
    *content = nullptr;
    if (p == nullptr) return 0;
    if ((tag & 0xFF) != 0 && p[0] != static_cast<unsigned char>(tag & 0xFF)) return 0;
    size_t hdr = 0, len = 0;
    if (!parse_header(p, limit ? limit : kUnbounded, &hdr, &len)) return 0;
    const unsigned char* c = p + hdr;
    size_t n = len;
    if (p[0] == 0x02 && n > 1 && c[0] == 0x00 && (c[1] & 0x80)) {
      ++c;
      --n;
    } else if (p[0] == 0x03 && n >= 1) {
      ++c;
      --n;
    }
    *content = const_cast<unsigned char*>(c);
    if (clen != nullptr) *clen = static_cast<uint32_t>(n);
    return static_cast<int32_t>(hdr + len);
  });
}

MORV_EXPORT int32_t asnset(unsigned char* out, uint32_t cap, const unsigned char* value,
                           uint32_t vlen, int32_t tag) noexcept {
  return crypto::detail::guard(int32_t{0}, [&]() -> int32_t {
    if (value == nullptr || out == nullptr) return 0;
    const unsigned char t = static_cast<unsigned char>(tag & 0xFF);
    static const unsigned char kZero = 0;
    size_t extra = 0;
    if (t == 0x02) {
      if (vlen == 0) {
        value = &kZero;
        vlen = 1;
      }
      while (vlen > 1 && value[0] == 0 && !(value[1] & 0x80)) {
        ++value;
        --vlen;
      }
      if (value[0] & 0x80) extra = 1;
    } else if (t == 0x03) {
      extra = 1;
    }
    size_t content = vlen + extra;
    size_t hdr = header_size(content);
    if (hdr == 0) return 0;
    size_t total = hdr + content;
    if (cap != 0 && cap < total) return 0;
    std::memmove(out + hdr + extra, value, vlen);
    if (extra) out[hdr] = 0x00;
    write_header(out, t, content);
    return static_cast<int32_t>(total);
  });
}

MORV_EXPORT int32_t asnget_len(const unsigned char* p) noexcept {
  return crypto::detail::guard(int32_t{0}, [&]() -> int32_t {
    size_t hdr = 0, len = 0;
    if (!parse_header(p, kUnbounded, &hdr, &len)) return 0;
    return static_cast<int32_t>(hdr + len);
  });
}

MORV_EXPORT unsigned char* asnget_token(const unsigned char* p, const unsigned char* token,
                                        int32_t tlen) noexcept {
  return crypto::detail::guard(static_cast<unsigned char*>(nullptr), [&]() -> unsigned char* {
    if (p == nullptr || token == nullptr || tlen < 1) return nullptr;
    size_t hdr = 0, len = 0;
    if (!parse_header(p, kUnbounded, &hdr, &len) || len > 7000) return nullptr;
    return memfind(p, static_cast<int32_t>(len), token, tlen);
  });
}

MORV_EXPORT int32_t asnget_nxt(const unsigned char* base, uint32_t blen, unsigned char** cur,
                               uint32_t* len, int32_t tag) noexcept {
  return crypto::detail::guard(int32_t{0}, [&]() -> int32_t {
    if (cur == nullptr || *cur == nullptr) return 0;
    unsigned char* p = *cur;
    if ((tag & 0xFF) != 0 && p[0] != static_cast<unsigned char>(tag & 0xFF)) return 0;
    if (base != nullptr && blen != 0) {
      const unsigned char* end = base + blen;
      size_t hdr = 0, clen = 0;
      if (p < base || p >= end || !parse_header(p, static_cast<size_t>(end - p), &hdr, &clen)) {
        *cur = nullptr;
        return 0;
      }
      unsigned char* next = p + hdr + clen;
      if (next >= end || !parse_header(next, static_cast<size_t>(end - next), &hdr, &clen)) {
        *cur = nullptr;
        return 0;
      }
      *cur = next;
      if (len != nullptr) *len = static_cast<uint32_t>(hdr + clen);
      return static_cast<int32_t>(end - next);
    }
    int32_t size = asnget_len(p);
    if (size == 0) {
      *cur = nullptr;
      return 0;
    }
    *cur = p + size;
    if (len != nullptr) *len = static_cast<uint32_t>(asnget_len(*cur));
    return 1;
  });
}

MORV_EXPORT int32_t asnget_int(const unsigned char* p) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    unsigned char* c = nullptr;
    uint32_t n = 0;
    if (asnget(p, 0, &c, &n, 0) == 0 || c == nullptr || n < 1 || n > 4) return -1;
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = (v << 8) | c[i];
    return static_cast<int32_t>(v);
  });
}

MORV_EXPORT int32_t asnset_int(unsigned char* out, uint32_t n) noexcept {
  return crypto::detail::guard(int32_t{0}, [&]() -> int32_t {
    unsigned char b[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                          static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    return asnset(out, 0, b, 4, 0x02);
  });
}

MORV_EXPORT int32_t asnget_bitString(const unsigned char* bytes, int32_t n, int32_t* bits) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (bytes == nullptr || bits == nullptr || n < 1 || n > 4) return -1;
    unsigned char last = bytes[n - 1];
    if (last == 0) {
      *bits = 8 * n;
    } else {
      *bits = 8 * (n - 1) + (7 - __builtin_ctz(last));
    }
    return 0;
  });
}

MORV_EXPORT int32_t asnset_bitString(unsigned char* buf, int32_t* len, int32_t flags) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (buf == nullptr || len == nullptr) return -1;
    int32_t bit = flags & 0xFF;
    if (bit > 30) return -1;
    int32_t need = bit / 8 + 1;
    if (flags & ASN_BITSTRING_OR) {
      if (*len > 4 || *len < 0) return -1;
      for (int32_t i = *len; i < need; ++i) buf[i] = 0;
      if (need < *len) need = *len;
    } else {
      std::memset(buf, 0, static_cast<size_t>(need));
    }
    buf[bit / 8] = static_cast<unsigned char>(buf[bit / 8] | (0x80 >> (bit % 8)));
    *len = need;
    return 0;
  });
}

MORV_EXPORT void asnset_unusedBit(unsigned char* p) noexcept {
  crypto::detail::guard_void([&] {
    size_t hdr = 0, len = 0;
    if (p == nullptr || p[0] != 0x03 || !parse_header(p, kUnbounded, &hdr, &len) || len < 1) return;
    unsigned char* c = p + hdr;
    int32_t count = 0;
    for (size_t i = 1; i < len; ++i) {
      if (c[i] == 0) {
        count += 8;
        continue;
      }
      count += __builtin_ctz(c[i]);
      break;
    }
    c[0] = static_cast<unsigned char>(count);
  });
}

MORV_EXPORT int32_t asnget_oid(char* text, const unsigned char* content, int32_t n) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (text == nullptr || content == nullptr || n < 1) return -1;
    // Every sub-identifier read whole, the first one (which carries two
    // arcs) too; one that begins with 0x80, is left unfinished or does not
    // fit 64 bits gives no text.
    int len = 0;
    bool first = true;
    for (size_t i = 0; i < static_cast<size_t>(n);) {
      crypto::oid::SubId value = 0;
      if (crypto::oid::read_subid(content, static_cast<size_t>(n), &i, 64, &value) != crypto::oid::Fault::kNone)
        return -1;
      const uint64_t arc = static_cast<uint64_t>(value);
      if (first) {
        const uint64_t top = crypto::oid::first_arc(arc);
        len = std::sprintf(text, "%llu.%llu", static_cast<unsigned long long>(top),
                           static_cast<unsigned long long>(arc - top * 40));
        first = false;
      } else {
        len += std::sprintf(text + len, ".%llu", static_cast<unsigned long long>(arc));
      }
    }
    return len;
  });
}

MORV_EXPORT int32_t asnset_oid(unsigned char* out, const char* text) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (out == nullptr || text == nullptr || std::strlen(text) > 50) return -1;
    std::vector<long> arcs;
    const char* s = text;
    while (*s) {
      char* end = nullptr;
      long v = std::strtol(s, &end, 10);
      if (end == s) return -1;
      arcs.push_back(v);
      s = end;
      if (*s == '.') ++s;
      else if (*s) return -1;
    }
    if (arcs.size() < 2) return -1;
    int32_t n = 0;
    out[n++] = static_cast<unsigned char>(arcs[0] * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i) {
      uint32_t v = static_cast<uint32_t>(arcs[i]);
      unsigned char tmp[5];
      int k = 0;
      do {
        tmp[k++] = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
      } while (v != 0 && k < 5);
      while (k > 0) {
        --k;
        out[n++] = static_cast<unsigned char>(tmp[k] | (k > 0 ? 0x80 : 0));
      }
    }
    return n;
  });
}

MORV_EXPORT int32_t asnget_dn(char* text, const unsigned char* der, int32_t len) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (text == nullptr || der == nullptr || len < 0) return -1;
    struct Rdn {
      const unsigned char* p;
      size_t size;
    };
    std::vector<Rdn> rdns;
    size_t pos = 0;
    while (pos < static_cast<size_t>(len)) {
      size_t hdr = 0, clen = 0;
      if (der[pos] != 0x31 || !parse_header(der + pos, static_cast<size_t>(len) - pos, &hdr, &clen)) {
        return -1;
      }
      rdns.push_back({der + pos, hdr + clen});
      pos += hdr + clen;
    }
    int32_t out = 0;
    for (size_t r = rdns.size(); r-- > 0;) {
      unsigned char *seq = nullptr, *oid = nullptr, *val = nullptr;
      uint32_t seq_len = 0, oid_len = 0, val_len = 0;
      uint32_t set_limit = static_cast<uint32_t>(rdns[r].size);
      unsigned char* set_c = nullptr;
      uint32_t set_len = 0;
      if (asnget(rdns[r].p, set_limit, &set_c, &set_len, 0x31) == 0 || set_c == nullptr) return -1;
      if (asnget(set_c, set_len, &seq, &seq_len, 0x30) == 0 || seq == nullptr) return -1;
      int32_t oid_size = asnget(seq, seq_len, &oid, &oid_len, 0x06);
      if (oid_size == 0 || oid == nullptr || oid_len < 3) return -1;
      const unsigned char* vp = seq + oid_size;
      int32_t val_size = asnget(vp, seq_len - static_cast<uint32_t>(oid_size), &val, &val_len, 0);
      if (val_size == 0 || val == nullptr) return -1;
      const char* prefix = "?=";
      bool country = false;
      switch (oid[2]) {
        case 3: prefix = "cn="; break;
        case 6: prefix = "c="; country = true; break;
        case 10: prefix = "o="; break;
        case 11: prefix = "ou="; break;
        default: break;
      }
      size_t plen = std::strlen(prefix);
      std::memcpy(text + out, prefix, plen);
      out += static_cast<int32_t>(plen);
      if (vp[0] == 0x0C && val_len > 0) {
        int32_t conv = 0;
        if (decodeUTF8(val, static_cast<int32_t>(val_len), nullptr, &conv) != 0) return -1;
        std::vector<unsigned char> tmp(static_cast<size_t>(conv) + 1);
        if (decodeUTF8(val, static_cast<int32_t>(val_len), tmp.data(), &conv) != 0) return -1;
        std::memcpy(text + out, tmp.data(), static_cast<size_t>(conv));
        out += conv;
      } else {
        std::memcpy(text + out, val, val_len);
        out += static_cast<int32_t>(val_len);
      }
      text[out++] = country ? '\0' : ',';
    }
    text[out] = '\0';
    return out;
  });
}

MORV_EXPORT int32_t asnset_dn(unsigned char* out, const char* text) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (out == nullptr || text == nullptr) return -1;
    std::vector<unsigned char> rdns;  // built front to back: new RDNs go first
    if (std::strlen(text) <= 200) {
      std::string all(text);
      size_t start = 0;
      while (start <= all.size()) {
        size_t comma = all.find(',', start);
        std::string part = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? all.size() + 1 : comma + 1;
        unsigned char attr;
        size_t skip;
        if (strncasecmp(part.c_str(), "cn=", 3) == 0) { attr = 3; skip = 3; }
        else if (strncasecmp(part.c_str(), "c=", 2) == 0) { attr = 6; skip = 2; }
        else if (strncasecmp(part.c_str(), "ou=", 3) == 0) { attr = 11; skip = 3; }
        else if (strncasecmp(part.c_str(), "o=", 2) == 0) { attr = 10; skip = 2; }
        else return -1;
        std::string value = part.substr(skip);
        int32_t conv = 0;
        const auto* vb = reinterpret_cast<const unsigned char*>(value.data());
        if (encodeUTF8(vb, static_cast<int32_t>(value.size()), nullptr, &conv) != 0) return 0;
        std::vector<unsigned char> utf(static_cast<size_t>(conv) + 1);
        if (encodeUTF8(vb, static_cast<int32_t>(value.size()), utf.data(), &conv) != 0) return 0;
        unsigned char oid[5] = {0x06, 0x03, 0x55, 0x04, attr};
        unsigned char val[1100];
        int32_t vlen = asnset(val, sizeof val, utf.data(), static_cast<uint32_t>(conv),
                              attr == 6 ? 0x13 : 0x0C);
        if (vlen == 0) return 0;
        std::vector<unsigned char> seq_content(oid, oid + 5);
        seq_content.insert(seq_content.end(), val, val + vlen);
        unsigned char seq[1200], set[1300];
        int32_t slen = asnset(seq, sizeof seq, seq_content.data(),
                              static_cast<uint32_t>(seq_content.size()), 0x30);
        int32_t tlen = slen ? asnset(set, sizeof set, seq, static_cast<uint32_t>(slen), 0x31) : 0;
        if (tlen == 0 || rdns.size() + static_cast<size_t>(tlen) > 1000) return 0;
        rdns.insert(rdns.begin(), set, set + tlen);
      }
    }
    static const unsigned char kEmpty = 0;
    return asnset(out, 0, rdns.empty() ? &kEmpty : rdns.data(), static_cast<uint32_t>(rdns.size()),
                  0x30);
  });
}

MORV_EXPORT UBuf* UBuf_make(UBuf* ub, unsigned char* ptr, uint32_t len) noexcept {
  return crypto::detail::guard(static_cast<UBuf*>(nullptr), [&]() -> UBuf* {
    if (ub == nullptr) return nullptr;
    ub->len = len;
    ub->ptr = ptr;
    ub->num = 0;
    return ub;
  });
}

MORV_EXPORT UBuf* UBuf_mod(UBuf* dst, UBuf* src) noexcept {
  return crypto::detail::guard(static_cast<UBuf*>(nullptr), [&]() -> UBuf* {
    if (dst == nullptr || src == nullptr || dst->ptr == nullptr || src->ptr == nullptr) return nullptr;
    if (static_cast<uint64_t>(dst->len) + src->len >= 7000) return nullptr;
    std::memmove(dst->ptr + dst->len, src->ptr, src->len);
    src->ptr = dst->ptr + dst->len;
    dst->len += src->len;
    return src;
  });
}

MORV_EXPORT int32_t UBuf_cmp(const UBuf* a, const UBuf* b) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (a == nullptr || b == nullptr || a->len != b->len) return -1;
    if (a->len == 0) return 0;
    return std::memcmp(b->ptr, a->ptr, a->len);
  });
}

MORV_EXPORT int32_t UBuf_cpy(UBuf* dst, const UBuf* src) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (dst == nullptr || src == nullptr || dst->ptr == nullptr) return -1;
    if (src->len) std::memmove(dst->ptr, src->ptr, src->len);
    dst->len = src->len;
    return 0;
  });
}

// ---- Reading cursor ----------------------------------------------------------

MORV_EXPORT int32_t asnget_Init(asnget_context* cur, const UBuf* buf) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (cur == nullptr) return -1;
    std::memset(cur, 0, sizeof *cur);
    if (buf == nullptr || buf->ptr == nullptr || buf->len < ASN_CURSOR_MIN || buf->len > ASN_CURSOR_MAX) {
      cur->error = 1;
      return -1;
    }
    cur->levels = static_cast<asn_level*>(std::calloc(kLevelStep + 1, sizeof(asn_level)));
    if (cur->levels == nullptr) {
      cur->error = 1;
      return -1;
    }
    cur->cap = kLevelStep;
    cur->levels[0].len = buf->len;
    cur->levels[0].ptr = buf->ptr;
    return 0;
  });
}

// Reads the next element of the current level for Pass and Data.
static int32_t read_next(asnget_context* cur, int32_t tag, unsigned char** start,
                         unsigned char** content, uint32_t* clen, int32_t* size) {
  if (cur == nullptr || cur->error || cur->levels == nullptr) return -1;
  const bool optional = (tag & ASN_OPTIONAL) != 0;
  const unsigned char t = static_cast<unsigned char>(tag & 0xFF);
  asn_level& level = cur->levels[cur->cur];
  uint32_t remaining = level.len - level.pos;
  if (remaining == 0) {
    if (!optional) cur->error = 1;
    return -1;
  }
  unsigned char* p = level.ptr + level.pos;
  if (optional && t != 0 && p[0] != t) return -1;
  *size = asnget(p, remaining, content, clen, t);
  if (*size == 0 || *content == nullptr) {
    if (!(optional && (t == 0 || p[0] == t))) cur->error = 1;
    return -1;
  }
  *start = p;
  return 0;
}

MORV_EXPORT int32_t asnget_Pass(asnget_context* cur, UBuf* out, int32_t tag) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    unsigned char *start = nullptr, *content = nullptr;
    uint32_t clen = 0;
    int32_t size = 0;
    if (read_next(cur, tag, &start, &content, &clen, &size) != 0) return -1;
    if (static_cast<uint32_t>(cur->cur) + 1 > cur->cap &&
        !grow_levels(&cur->levels, &cur->cap, false, 0)) {
      cur->error = 1;
      return -1;
    }
    cur->levels[cur->cur].pos += static_cast<uint32_t>(size);
    cur->cur += 1;
    cur->levels[cur->cur] = asn_level{clen, content, 0, nullptr};
    if (out != nullptr) {
      out->len = static_cast<uint32_t>(size);
      out->ptr = start;
    }
    return 0;
  });
}

MORV_EXPORT int32_t asnget_Back(asnget_context* cur, UBuf* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (cur == nullptr || cur->levels == nullptr || cur->error || cur->cur == 0) return -1;
    cur->levels[cur->cur] = asn_level{0, nullptr, 0, nullptr};
    cur->cur -= 1;
    if (out != nullptr) {
      out->ptr = cur->levels[cur->cur].ptr;
      out->len = cur->levels[cur->cur].pos;
    }
    return 0;
  });
}

MORV_EXPORT int32_t asnget_Data(asnget_context* cur, UBuf* out, int32_t tag) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    unsigned char *start = nullptr, *content = nullptr;
    uint32_t clen = 0;
    int32_t size = 0;
    if (read_next(cur, tag, &start, &content, &clen, &size) != 0) return -1;
    cur->levels[cur->cur].pos += static_cast<uint32_t>(size);
    if (out != nullptr) {
      std::memset(out, 0, sizeof *out);
      out->len = clen;
      out->ptr = content;
      if ((tag & 0xFF) == 0x02 && clen <= 4) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < clen; ++i) v = (v << 8) | content[i];
        out->num = v;
      }
    }
    return 0;
  });
}

MORV_EXPORT int32_t asnget_Tag(asnget_context* cur) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (cur == nullptr || cur->levels == nullptr || cur->error) return -1;
    const asn_level& level = cur->levels[cur->cur];
    if (level.pos >= level.len) return -1;
    return level.ptr[level.pos];
  });
}

MORV_EXPORT int32_t asnget_Free(asnget_context* cur) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (cur == nullptr) return -1;
    std::free(cur->levels);
    cur->levels = nullptr;
    cur->cur = 0;
    cur->cap = 0;
    return 0;
  });
}

// ---- Writing cursor ----------------------------------------------------------

MORV_EXPORT int32_t asnset_Init(asnset_context* cur, UBuf* buf) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (cur == nullptr) return -1;
    std::memset(cur, 0, sizeof *cur);
    if (buf == nullptr || buf->ptr == nullptr || buf->len < ASN_CURSOR_MIN || buf->len > ASN_CURSOR_MAX) {
      cur->error = 1;
      return -1;
    }
    cur->levels = static_cast<asn_level*>(std::calloc(kLevelStep + 1, sizeof(asn_level)));
    if (cur->levels == nullptr) {
      cur->error = 1;
      return -1;
    }
    for (uint32_t i = 1; i <= kLevelStep; ++i) {
      cur->levels[i].work = static_cast<unsigned char*>(std::calloc(buf->len, 1));
      if (cur->levels[i].work == nullptr) {
        for (uint32_t j = 1; j < i; ++j) std::free(cur->levels[j].work);
        std::free(cur->levels);
        cur->levels = nullptr;
        cur->error = 1;
        return -1;
      }
      cur->levels[i].ptr = cur->levels[i].work;
      cur->levels[i].len = buf->len;
    }
    cur->cap = kLevelStep;
    cur->levels[0].len = buf->len;
    cur->levels[0].ptr = buf->ptr;
    cur->out = buf->ptr;
    cur->buf = buf;
    return 0;
  });
}

MORV_EXPORT int32_t asnset_Pass(asnset_context* cur, const UBuf* elem, int32_t tag) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (cur == nullptr || cur->levels == nullptr || cur->error) return -1;
    asn_level* level = &cur->levels[cur->cur];
    if (elem == nullptr) {
      if (level->pos + 1 > level->len) {
        cur->error = 1;
        return -1;
      }
      level->ptr[level->pos++] = static_cast<unsigned char>(tag & 0xFF);
    } else {
      if (elem->ptr == nullptr || level->len - level->pos < elem->len) {
        cur->error = 1;
        return -1;
      }
      std::memmove(level->ptr + level->pos, elem->ptr, elem->len);
      level->pos += elem->len;
    }
    if (static_cast<uint32_t>(cur->cur) + 1 > cur->cap &&
        !grow_levels(&cur->levels, &cur->cap, true, cur->levels[0].len)) {
      cur->error = 1;
      return -1;
    }
    cur->cur += 1;
    cur->levels[cur->cur].pos = 0;
    return 0;
  });
}

MORV_EXPORT int32_t asnset_Back(asnset_context* cur, UBuf* out) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (cur == nullptr || cur->levels == nullptr || cur->error || cur->cur == 0) return -1;
    asn_level* child = &cur->levels[cur->cur];
    asn_level* parent = &cur->levels[cur->cur - 1];
    if (child->pos == 0) {
      cur->cur -= 1;
      return 0;
    }
    parent->pos -= 1;  // back over the tag byte
    unsigned char* at = parent->ptr + parent->pos;
    uint32_t room = parent->len - parent->pos;
    int32_t n = asnset(at, room, child->ptr, child->pos, at[0]);
    if (n == 0) {
      cur->error = 1;
      return -1;
    }
    if (out != nullptr) {
      out->len = static_cast<uint32_t>(n);
      out->ptr = at;
    }
    parent->pos += static_cast<uint32_t>(n);
    zr_secure_wipe(child->ptr, child->pos);
    child->pos = 0;
    cur->cur -= 1;
    return 0;
  });
}

MORV_EXPORT int32_t asnset_Data(asnset_context* cur, const UBuf* value, int32_t tag) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (cur == nullptr || cur->levels == nullptr || cur->error) return -1;
    asn_level* level = &cur->levels[cur->cur];
    uint32_t room = level->len - level->pos;
    if (value == nullptr || room == 0) {
      cur->error = 1;
      return -1;
    }
    unsigned char* at = level->ptr + level->pos;
    int32_t n;
    if (value->len == 0 && value->num != 0) {
      unsigned char tmp[8];
      n = asnset_int(tmp, value->num);
      if (static_cast<uint32_t>(n) > room) n = 0;
      else std::memcpy(at, tmp, static_cast<size_t>(n));
    } else {
      n = asnset(at, room, value->ptr, value->len, tag & 0xFF);
    }
    if (n == 0) {
      cur->error = 1;
      return -1;
    }
    if (tag & ASN_UNUSED_BITS) asnset_unusedBit(at);
    level->pos += static_cast<uint32_t>(n);
    return 0;
  });
}

MORV_EXPORT int32_t asnset_Free(asnset_context* cur) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (cur == nullptr) return -1;
    if (cur->levels != nullptr) {
      for (uint32_t i = 1; i <= cur->cap; ++i) {
        if (cur->levels[i].work != nullptr) {
          zr_secure_free(cur->levels[i].work, cur->levels[0].len);
        }
      }
      if (cur->buf != nullptr) cur->buf->len = cur->levels[0].pos;
      std::free(cur->levels);
    }
    cur->levels = nullptr;
    cur->cur = 0;
    cur->cap = 0;
    return 0;
  });
}

}  // extern "C"
