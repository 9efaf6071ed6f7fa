// Multi-precision integers: storage, conversions, comparisons and arithmetic.
//
// Limbs are 64-bit, least significant first, with 64x64->128-bit products.
// Every buffer that may hold part of a secret (limbs, temporaries of the
// division and of the conversions) is wiped before it is released.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/guard.h"
#include "bn/internal.h"
#include "bn/limbs.h"
#include "zrcrypt/text.h"

using crypto::bn::Limbs;
using crypto::bn::limb;
using crypto::bn::u128;

namespace crypto::bn {

int32_t used_limbs(const zrbn_t* X) {
  int32_t i = X->n;
  if (X->p == nullptr) return 0;
  while (i > 0 && X->p[i - 1] == 0) --i;
  return i;
}

}  // namespace crypto::bn

namespace {

using crypto::bn::used_limbs;

inline void wipe_limbs(limb* p, size_t n) {
  if (p != nullptr && n != 0) explicit_bzero(p, n * sizeof(limb));
}

// Stores the magnitude held in `v` (trailing zero limbs allowed) in X.
int32_t assign(zrbn_t* X, const limb* v, size_t n, int32_t sign) {
  while (n > 0 && v[n - 1] == 0) --n;
  if (zrbn_grow(X, static_cast<int32_t>(n == 0 ? 1 : n)) != 0) return ZRBN_ERR_ALLOC;
  if (n != 0) std::memcpy(X->p, v, n * sizeof(limb));
  std::memset(X->p + n, 0, (X->n - n) * sizeof(limb));
  X->s = sign;
  return 0;
}

Limbs magnitude(const zrbn_t* A) {
  int32_t n = used_limbs(A);
  return Limbs(A->p, A->p + n);
}

int cmp_mag(const limb* a, size_t na, const limb* b, size_t nb) {
  while (na > 0 && a[na - 1] == 0) --na;
  while (nb > 0 && b[nb - 1] == 0) --nb;
  if (na != nb) return na > nb ? 1 : -1;
  for (size_t i = na; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

int32_t digit_value(int32_t* d, int32_t radix, char c) {
  *d = 255;
  if (c >= '0' && c <= '9') *d = c - '0';
  if (c >= 'A' && c <= 'F') *d = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') *d = c - 'a' + 10;
  if (*d >= radix) return ZRBN_ERR_INVALID_CHAR;
  return 0;
}

// Magnitude division: q = a / b, r = a % b (b has nb > 0 significant limbs).
void divmod_mag(const limb* a, size_t na, const limb* b, size_t nb, Limbs* q, Limbs* r) {
  while (na > 0 && a[na - 1] == 0) --na;
  while (nb > 0 && b[nb - 1] == 0) --nb;
  if (cmp_mag(a, na, b, nb) < 0) {
    if (q) q->assign(1, 0);
    if (r) r->assign(a, a + na);
    return;
  }
  if (nb == 1) {
    Limbs quot(na, 0);
    limb rem = 0;
    for (size_t i = na; i-- > 0;) {
      u128 cur = (static_cast<u128>(rem) << 64) | a[i];
      quot[i] = static_cast<limb>(cur / b[0]);
      rem = static_cast<limb>(cur % b[0]);
    }
    if (q) q->swap(quot);
    if (r) r->assign(1, rem);
    return;
  }
  // Knuth's algorithm D with a normalised divisor.
  int shift = __builtin_clzll(b[nb - 1]);
  Limbs u(na + 1, 0), v(nb, 0);
  for (size_t i = 0; i < nb; ++i) {
    v[i] = (b[i] << shift) | (shift && i > 0 ? b[i - 1] >> (64 - shift) : 0);
  }
  for (size_t i = 0; i < na; ++i) {
    u[i] = (a[i] << shift) | (shift && i > 0 ? a[i - 1] >> (64 - shift) : 0);
  }
  u[na] = shift ? a[na - 1] >> (64 - shift) : 0;
  Limbs quot(na - nb + 1, 0);
  const limb vtop = v[nb - 1], vnext = v[nb - 2];
  for (size_t j = na - nb + 1; j-- > 0;) {
    u128 num = (static_cast<u128>(u[j + nb]) << 64) | u[j + nb - 1];
    u128 qhat = num / vtop;
    u128 rhat = num % vtop;
    while (qhat >> 64 ||
           qhat * vnext > ((rhat << 64) | u[j + nb - 2])) {
      --qhat;
      rhat += vtop;
      if (rhat >> 64) break;
    }
    // u[j..j+nb] -= qhat * v
    limb borrow = 0, carry = 0;
    for (size_t i = 0; i < nb; ++i) {
      u128 p = static_cast<u128>(static_cast<limb>(qhat)) * v[i] + carry;
      carry = static_cast<limb>(p >> 64);
      limb pl = static_cast<limb>(p);
      limb t = u[i + j] - pl;
      limb b1 = u[i + j] < pl;
      limb t2 = t - borrow;
      limb b2 = t < borrow;
      u[i + j] = t2;
      borrow = b1 + b2;
    }
    limb t = u[j + nb] - carry;
    limb b1 = u[j + nb] < carry;
    limb t2 = t - borrow;
    limb b2 = t < borrow;
    u[j + nb] = t2;
    limb qd = static_cast<limb>(qhat);
    if (b1 + b2) {
      --qd;
      limb c = 0;
      for (size_t i = 0; i < nb; ++i) {
        u128 s = static_cast<u128>(u[i + j]) + v[i] + c;
        u[i + j] = static_cast<limb>(s);
        c = static_cast<limb>(s >> 64);
      }
      u[j + nb] += c;
    }
    quot[j] = qd;
  }
  if (r) {
    Limbs rem(nb, 0);
    for (size_t i = 0; i < nb; ++i) {
      rem[i] = (u[i] >> shift) | (shift ? u[i + 1] << (64 - shift) : 0);
    }
    r->swap(rem);
  }
  if (q) q->swap(quot);
}

}  // namespace

extern "C" {

MORV_EXPORT void zrbn_init(zrbn_t* X, ...) noexcept {
  // The argument list is opened and closed outside the guard: a variadic
  // function cannot hand its arguments on, the guard reads them in place.
  va_list args;
  va_start(args, X);
  crypto::detail::guard_void([&] {
    while (X != nullptr) {
      X->s = 1;
      X->n = 0;
      X->p = nullptr;
      X = va_arg(args, zrbn_t*);
    }
  });
  va_end(args);
}

MORV_EXPORT void zrbn_free(zrbn_t* X, ...) noexcept {
  va_list args;
  va_start(args, X);
  crypto::detail::guard_void([&] {
    while (X != nullptr) {
      if (X->p != nullptr) {
        wipe_limbs(X->p, static_cast<size_t>(X->n));
        std::free(X->p);
      }
      X->s = 1;
      X->n = 0;
      X->p = nullptr;
      X = va_arg(args, zrbn_t*);
    }
  });
  va_end(args);
}

MORV_EXPORT int32_t zrbn_grow(zrbn_t* X, int32_t nblimbs) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (nblimbs < 0) return ZRBN_ERR_BAD_INPUT;
    if (X->n >= nblimbs) return 0;
    auto* p = static_cast<limb*>(std::calloc(static_cast<size_t>(nblimbs), sizeof(limb)));
    if (p == nullptr) return ZRBN_ERR_ALLOC;
    if (X->p != nullptr) {
      std::memcpy(p, X->p, static_cast<size_t>(X->n) * sizeof(limb));
      wipe_limbs(X->p, static_cast<size_t>(X->n));
      std::free(X->p);
    }
    X->n = nblimbs;
    X->p = p;
    return 0;
  });
}

MORV_EXPORT int32_t zrbn_copy(zrbn_t* X, const zrbn_t* Y) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (X == Y) return 0;
    int32_t n = used_limbs(Y);
    if (Y->p != nullptr && n == 0) n = 1;
    if (zrbn_grow(X, n) != 0) return ZRBN_ERR_ALLOC;
    if (X->p != nullptr) std::memset(X->p, 0, static_cast<size_t>(X->n) * sizeof(limb));
    if (n > 0) std::memcpy(X->p, Y->p, static_cast<size_t>(n) * sizeof(limb));
    X->s = Y->s;
    return 0;
  });
}

MORV_EXPORT void zrbn_swap(zrbn_t* X, zrbn_t* Y) noexcept {
  crypto::detail::guard_void([&] {
    zrbn_t t = *X;
    *X = *Y;
    *Y = t;
  });
}

MORV_EXPORT int32_t zrbn_lset(zrbn_t* X, int32_t z) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (zrbn_grow(X, 1) != 0) return ZRBN_ERR_ALLOC;
    std::memset(X->p, 0, static_cast<size_t>(X->n) * sizeof(limb));
    int64_t v = z;
    X->p[0] = static_cast<limb>(v < 0 ? -v : v);
    X->s = z < 0 ? -1 : 1;
    return 0;
  });
}

MORV_EXPORT int32_t zrbn_lsb(const zrbn_t* X) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    for (int32_t i = 0; i < X->n; ++i) {
      if (X->p[i] != 0) return i * 64 + __builtin_ctzll(X->p[i]);
    }
    return 0;
  });
}

MORV_EXPORT int32_t zrbn_msb(const zrbn_t* X) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    int32_t n = used_limbs(X);
    if (n == 0) return 0;
    return (n - 1) * 64 + (64 - __builtin_clzll(X->p[n - 1]));
  });
}

MORV_EXPORT int32_t zrbn_size(const zrbn_t* X) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t { return (zrbn_msb(X) + 7) / 8; });
}

MORV_EXPORT int32_t zrbn_read_binary(zrbn_t* X, const unsigned char* buf, int32_t buflen) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (buflen < 0 || (buf == nullptr && buflen > 0)) return ZRBN_ERR_BAD_INPUT;
    int32_t start = 0;
    while (start < buflen && buf[start] == 0) ++start;
    int32_t bytes = buflen - start;
    int32_t n = (bytes + 7) / 8;
    if (zrbn_grow(X, n) != 0) return ZRBN_ERR_ALLOC;
    if (X->p != nullptr) std::memset(X->p, 0, static_cast<size_t>(X->n) * sizeof(limb));
    // Whole limbs as big-endian words from the end, then the top bytes.
    const int32_t whole = bytes / 8;
    for (int32_t k = 0; k < whole; ++k) {
      uint64_t w;
      std::memcpy(&w, buf + buflen - 8 * (k + 1), sizeof w);
      X->p[k] = __builtin_bswap64(w);
    }
    for (int32_t i = 8 * whole; i < bytes; ++i) {
      X->p[i / 8] |= static_cast<limb>(buf[buflen - 1 - i]) << ((i % 8) * 8);
    }
    X->s = 1;
    return 0;
  });
}

MORV_EXPORT int32_t zrbn_write_binary(const zrbn_t* X, unsigned char* buf, int32_t buflen) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    int32_t n = zrbn_size(X);
    if (buflen < n || buflen < 0) return ZRBN_ERR_BUFFER_TOO_SMALL;
    if (buflen == 0) return 0;
    if (buf == nullptr) return ZRBN_ERR_BAD_INPUT;
    std::memset(buf, 0, static_cast<size_t>(buflen - n));
    // Whole limbs as big-endian words from the end, then the top bytes.
    const int32_t whole = n / 8;
    for (int32_t k = 0; k < whole; ++k) {
      const uint64_t w = __builtin_bswap64(X->p[k]);
      std::memcpy(buf + buflen - 8 * (k + 1), &w, sizeof w);
    }
    for (int32_t i = 8 * whole; i < n; ++i) {
      buf[buflen - 1 - i] = static_cast<unsigned char>(X->p[i / 8] >> ((i % 8) * 8));
    }
    return 0;
  });
}

MORV_EXPORT int32_t zrbn_read_string(zrbn_t* X, int32_t radix, const char* s) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (radix < 2 || radix > 16 || s == nullptr) return ZRBN_ERR_BAD_INPUT;
    size_t len = std::strlen(s);
    size_t start = 0;
    int32_t sign = 1;
    if (len > 0 && s[0] == '-') {
      sign = -1;
      start = 1;
    }
    // Check every digit before writing X.
    for (size_t i = start; i < len; ++i) {
      int32_t d;
      if (digit_value(&d, radix, s[i]) != 0) return ZRBN_ERR_INVALID_CHAR;
    }
    Limbs v(1, 0);
    for (size_t i = start; i < len; ++i) {
      int32_t d;
      digit_value(&d, radix, s[i]);
      limb carry = static_cast<limb>(d);
      for (auto& w : v) {
        u128 t = static_cast<u128>(w) * static_cast<limb>(radix) + carry;
        w = static_cast<limb>(t);
        carry = static_cast<limb>(t >> 64);
      }
      if (carry) v.push_back(carry);
    }
    bool zero = true;
    for (limb w : v) zero = zero && w == 0;
    return assign(X, v.data(), v.size(), zero ? 1 : sign);
  

  });
}

MORV_EXPORT int32_t zrbn_write_string(const zrbn_t* X, int32_t radix, char* s, int32_t* slen) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (radix < 2 || radix > 16 || slen == nullptr) return ZRBN_ERR_BAD_INPUT;
    int32_t need = zrbn_msb(X);
    if (radix >= 4) need >>= 1;
    if (radix >= 16) need >>= 1;
    need += 3;
    if (X->s < 0) need += 1;  // the minus sign
    if (*slen < need || s == nullptr) {
      *slen = need;
      return ZRBN_ERR_BUFFER_TOO_SMALL;
    }
    const char* const kDigits = crypto::text::kHexUpper;
    // The digits of a secret number are secret too: wiped when released.
    crypto::SecureVector<char> out;
    if (X->s < 0) out.push_back('-');
    if (radix == 16) {
      int32_t bytes = zrbn_size(X);
      if (bytes == 0) bytes = 1;
      for (int32_t i = bytes; i-- > 0;) {
        unsigned c = X->n > 0 ? static_cast<unsigned>((X->p[i / 8] >> ((i % 8) * 8)) & 0xFF) : 0;
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
      }
    } else {
      Limbs v = magnitude(X);
      crypto::SecureVector<char> digits;
      do {
        limb rem = 0;
        for (size_t i = v.size(); i-- > 0;) {
          u128 cur = (static_cast<u128>(rem) << 64) | v[i];
          v[i] = static_cast<limb>(cur / static_cast<limb>(radix));
          rem = static_cast<limb>(cur % static_cast<limb>(radix));
        }
        digits.push_back(kDigits[rem]);
        while (!v.empty() && v.back() == 0) v.pop_back();
      } while (!v.empty());
      out.insert(out.end(), digits.rbegin(), digits.rend());
    }
    out.push_back('\0');
    if (static_cast<int32_t>(out.size()) > *slen) {  // cannot happen with the estimate
      *slen = static_cast<int32_t>(out.size());
      return ZRBN_ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(s, out.data(), out.size());
    *slen = static_cast<int32_t>(out.size());
    return 0;
  

  });
}

MORV_EXPORT int32_t zrbn_read_file(zrbn_t* X, int32_t radix, FILE* fin) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (radix < 2 || radix > 16) return ZRBN_ERR_BAD_INPUT;
    if (fin == nullptr) return ZRBN_ERR_FILE;
    char line[1024];
    std::memset(line, 0, sizeof line);
    if (std::fgets(line, 1023, fin) == nullptr) return ZRBN_ERR_FILE;
    size_t len = std::strlen(line);
    if (len > 0 && line[len - 1] == '\n') line[--len] = '\0';
    if (len > 0 && line[len - 1] == '\r') line[--len] = '\0';
    size_t start = len;
    while (start > 0) {
      int32_t d;
      if (digit_value(&d, radix, line[start - 1]) != 0) break;
      --start;
    }
    return zrbn_read_string(X, radix, line + start);
  });
}

MORV_EXPORT int32_t zrbn_write_file(const char* prefix, const zrbn_t* X, int32_t radix,
                                    FILE* fout) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    char text[2048];
    std::memset(text, 0, sizeof text);
    int32_t n = static_cast<int32_t>(sizeof text) - 2;
    int32_t rc = zrbn_write_string(X, radix, text, &n);
    if (rc != 0) return rc;
    size_t tlen = std::strlen(text);
    text[tlen] = '\r';
    text[tlen + 1] = '\n';
    tlen += 2;
    if (prefix == nullptr) prefix = "";
    if (fout != nullptr) {
      size_t plen = std::strlen(prefix);
      if (std::fwrite(prefix, 1, plen, fout) != plen || std::fwrite(text, 1, tlen, fout) != tlen) {
        return ZRBN_ERR_FILE;
      }
    } else {
      std::printf("%s%.*s", prefix, static_cast<int>(tlen), text);
    }
    return 0;
  });
}

MORV_EXPORT int32_t zrbn_shift_l(zrbn_t* X, int32_t count) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (count < 0) return ZRBN_ERR_BAD_INPUT;
    int32_t bits = zrbn_msb(X) + count;
    int32_t need = (bits + 63) / 64;
    if (X->n < need && zrbn_grow(X, need) != 0) return ZRBN_ERR_ALLOC;
    int32_t limbs = count / 64, sh = count % 64;
    if (X->n == 0) return 0;
    if (limbs > 0) {
      for (int32_t i = X->n; i-- > 0;) X->p[i] = i >= limbs ? X->p[i - limbs] : 0;
    }
    if (sh > 0) {
      limb carry = 0;
      for (int32_t i = limbs; i < X->n; ++i) {
        limb w = X->p[i];
        X->p[i] = (w << sh) | carry;
        carry = w >> (64 - sh);
      }
    }
    return 0;
  });
}

MORV_EXPORT int32_t zrbn_shift_r(zrbn_t* X, int32_t count) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (count < 0) return ZRBN_ERR_BAD_INPUT;
    int32_t limbs = count / 64, sh = count % 64;
    if (X->n == 0) return 0;
    if (limbs >= X->n) {
      std::memset(X->p, 0, static_cast<size_t>(X->n) * sizeof(limb));
      return 0;
    }
    if (limbs > 0) {
      for (int32_t i = 0; i < X->n; ++i) X->p[i] = i + limbs < X->n ? X->p[i + limbs] : 0;
    }
    if (sh > 0) {
      limb carry = 0;
      for (int32_t i = X->n; i-- > 0;) {
        limb w = X->p[i];
        X->p[i] = (w >> sh) | carry;
        carry = w << (64 - sh);
      }
    }
    return 0;
  });
}

MORV_EXPORT int32_t zrbn_cmp_abs(const zrbn_t* X, const zrbn_t* Y) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    return cmp_mag(X->p, X->p ? static_cast<size_t>(X->n) : 0, Y->p,
                   Y->p ? static_cast<size_t>(Y->n) : 0);
  });
}

MORV_EXPORT int32_t zrbn_cmp_zrbn(const zrbn_t* X, const zrbn_t* Y) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    int32_t nx = used_limbs(X), ny = used_limbs(Y);
    if (nx == 0 && ny == 0) return 0;
    if (nx > ny) return X->s;
    if (ny > nx) return -Y->s;
    if (X->s > 0 && Y->s < 0) return 1;
    if (Y->s > 0 && X->s < 0) return -1;
    for (int32_t i = nx; i-- > 0;) {
      if (X->p[i] > Y->p[i]) return X->s;
      if (X->p[i] < Y->p[i]) return -X->s;
    }
    return 0;
  });
}

MORV_EXPORT int32_t zrbn_cmp_int(const zrbn_t* X, int32_t z) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    int64_t v = z;
    limb mag = static_cast<limb>(v < 0 ? -v : v);
    zrbn_t Y{z < 0 ? -1 : 1, 1, &mag};
    return zrbn_cmp_zrbn(X, &Y);
  });
}

MORV_EXPORT int32_t zrbn_add_abs(zrbn_t* X, const zrbn_t* A, const zrbn_t* B) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    Limbs a = magnitude(A), b = magnitude(B);
    if (a.size() < b.size()) a.swap(b);
    Limbs r(a.size() + 1, 0);
    limb c = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      u128 s = static_cast<u128>(a[i]) + (i < b.size() ? b[i] : 0) + c;
      r[i] = static_cast<limb>(s);
      c = static_cast<limb>(s >> 64);
    }
    r[a.size()] = c;
    return assign(X, r.data(), r.size(), 1);
  

  });
}

MORV_EXPORT int32_t zrbn_sub_abs(zrbn_t* X, const zrbn_t* A, const zrbn_t* B) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (zrbn_cmp_abs(A, B) < 0) return ZRBN_ERR_NEGATIVE;
    Limbs a = magnitude(A), b = magnitude(B);
    limb borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      limb bi = i < b.size() ? b[i] : 0;
      limb t = a[i] - bi;
      limb b1 = a[i] < bi;
      limb t2 = t - borrow;
      limb b2 = t < borrow;
      a[i] = t2;
      borrow = b1 | b2;
    }
    return assign(X, a.data(), a.size(), 1);
  

  });
}

MORV_EXPORT int32_t zrbn_add_zrbn(zrbn_t* X, const zrbn_t* A, const zrbn_t* B) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    int32_t s = A->s;
    int32_t rc;
    if (A->s * B->s < 0) {
      if (zrbn_cmp_abs(A, B) >= 0) {
        rc = zrbn_sub_abs(X, A, B);
        if (rc == 0) X->s = s;
      } else {
        rc = zrbn_sub_abs(X, B, A);
        if (rc == 0) X->s = -s;
      }
    } else {
      rc = zrbn_add_abs(X, A, B);
      if (rc == 0) X->s = s;
    }
    return rc;
  });
}

MORV_EXPORT int32_t zrbn_sub_zrbn(zrbn_t* X, const zrbn_t* A, const zrbn_t* B) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    int32_t s = A->s;
    int32_t rc;
    if (A->s * B->s > 0) {
      if (zrbn_cmp_abs(A, B) >= 0) {
        rc = zrbn_sub_abs(X, A, B);
        if (rc == 0) X->s = s;
      } else {
        rc = zrbn_sub_abs(X, B, A);
        if (rc == 0) X->s = -s;
      }
    } else {
      rc = zrbn_add_abs(X, A, B);
      if (rc == 0) X->s = s;
    }
    return rc;
  });
}

MORV_EXPORT int32_t zrbn_add_int(zrbn_t* X, const zrbn_t* A, int32_t b) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    int64_t v = b;
    limb mag = static_cast<limb>(v < 0 ? -v : v);
    zrbn_t B{b < 0 ? -1 : 1, 1, &mag};
    return zrbn_add_zrbn(X, A, &B);
  });
}

MORV_EXPORT int32_t zrbn_sub_int(zrbn_t* X, const zrbn_t* A, int32_t b) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    int64_t v = b;
    limb mag = static_cast<limb>(v < 0 ? -v : v);
    zrbn_t B{b < 0 ? -1 : 1, 1, &mag};
    return zrbn_sub_zrbn(X, A, &B);
  });
}

MORV_EXPORT int32_t zrbn_mul_zrbn(zrbn_t* X, const zrbn_t* A, const zrbn_t* B) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    Limbs a = magnitude(A), b = magnitude(B);
    int32_t sign = A->s * B->s;
    Limbs r(a.size() + b.size() + 1, 0);
    for (size_t j = 0; j < b.size(); ++j) {
      r[j + a.size()] = crypto::bn::mul_add_1(r.data() + j, a.data(), a.size(), b[j]);
    }
    return assign(X, r.data(), r.size(), sign);
  

  });
}

MORV_EXPORT int32_t zrbn_mul_int(zrbn_t* X, const zrbn_t* A, uint64_t b) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    Limbs a = magnitude(A);
    Limbs r(a.size() + 1, 0);
    r[a.size()] = crypto::bn::mul_add_1(r.data(), a.data(), a.size(), b);
    return assign(X, r.data(), r.size(), A->s);
  

  });
}

MORV_EXPORT int32_t zrbn_div_zrbn(zrbn_t* Q, zrbn_t* R, const zrbn_t* A, const zrbn_t* B) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (used_limbs(B) == 0) return ZRBN_ERR_DIV_BY_ZERO;
    int32_t sa = A->s, sb = B->s;
    Limbs a = magnitude(A), b = magnitude(B);
    Limbs q, r;
    divmod_mag(a.data(), a.size(), b.data(), b.size(), &q, &r);
    bool q_zero = true, r_zero = true;
    for (limb w : q) q_zero = q_zero && w == 0;
    for (limb w : r) r_zero = r_zero && w == 0;
    if (Q != nullptr) {
      int32_t rc = assign(Q, q.data(), q.size(), q_zero ? 1 : sa * sb);
      if (rc != 0) return rc;
    }
    if (R != nullptr) {
      int32_t rc = assign(R, r.data(), r.size(), r_zero ? 1 : sa);
      if (rc != 0) return rc;
    }
    return 0;
  

  });
}

MORV_EXPORT int32_t zrbn_div_int(zrbn_t* Q, zrbn_t* R, const zrbn_t* A, int32_t b) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    int64_t v = b;
    limb mag = static_cast<limb>(v < 0 ? -v : v);
    zrbn_t B{b < 0 ? -1 : 1, 1, &mag};
    return zrbn_div_zrbn(Q, R, A, &B);
  });
}

MORV_EXPORT int32_t zrbn_mod_zrbn(zrbn_t* R, const zrbn_t* A, const zrbn_t* B) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (zrbn_cmp_int(B, 0) < 0) return ZRBN_ERR_NEGATIVE;
    if (used_limbs(B) == 0) return ZRBN_ERR_DIV_BY_ZERO;
    int32_t rc = zrbn_div_zrbn(nullptr, R, A, B);
    if (rc != 0) return rc;
    while (zrbn_cmp_int(R, 0) < 0) {
      rc = zrbn_add_zrbn(R, R, B);
      if (rc != 0) return rc;
    }
    while (zrbn_cmp_zrbn(R, B) >= 0) {
      rc = zrbn_sub_zrbn(R, R, B);
      if (rc != 0) return rc;
    }
    return 0;
  });
}

MORV_EXPORT int32_t zrbn_mod_int(zrbn_limb* r, const zrbn_t* A, int32_t b) noexcept {
  return crypto::detail::guard(int32_t{ZRBN_ERR_ALLOC}, [&]() -> int32_t {
    if (b == 0) return ZRBN_ERR_DIV_BY_ZERO;
    if (b < 0) return ZRBN_ERR_NEGATIVE;
    if (r == nullptr) return ZRBN_ERR_BAD_INPUT;
    if (b == 1) {
      *r = 0;
      return 0;
    }
    if (b == 2) {
      *r = A->n > 0 ? (A->p[0] & 1) : 0;
      return 0;
    }
    limb y = 0;
    for (int32_t i = used_limbs(A); i-- > 0;) {
      limb x = A->p[i];
      y = ((y << 32) | (x >> 32)) % static_cast<limb>(b);
      y = ((y << 32) | (x & 0xFFFFFFFFu)) % static_cast<limb>(b);
    }
    if (A->s < 0 && y != 0) y = static_cast<limb>(b) - y;
    *r = y;
    return 0;
  });
}

}  // extern "C"
