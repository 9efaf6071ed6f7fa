// Big integers leave no secret in the blocks they give back: the prime search
// of RSA key generation nothing from which its primes could be found again
// (neither the residues of the search window's start modulo the sieve
// primes, which fix the start and with it the prime a few thousand steps on,
// nor the marks of the sieve), and the text form of a number none of its
// digits. This program is linked with --wrap=free and replaces the global
// operator new and delete with the C allocator, so that every block the
// module releases passes the watcher below, which keeps a copy of each large
// one for the checks.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "zrcrypt/bn.h"
#include "zrcrypt/rsa.h"

namespace {

// Copies of the released blocks of at least g_min_size bytes (taking a copy
// releases nothing, so the watcher is not entered again).
constexpr size_t kMaxKept = 512;
size_t g_min_size = 4096;
bool g_watch = false;
unsigned char* g_kept[kMaxKept];
size_t g_kept_size[kMaxKept];
size_t g_kept_count = 0;
size_t g_dropped = 0;

void watch(void* p, size_t n) {
  if (!g_watch || n < g_min_size) return;
  if (g_kept_count == kMaxKept) {
    ++g_dropped;
    return;
  }
  auto* copy = static_cast<unsigned char*>(std::malloc(n));
  if (copy == nullptr) {
    ++g_dropped;
    return;
  }
  std::memcpy(copy, p, n);
  g_kept[g_kept_count] = copy;
  g_kept_size[g_kept_count] = n;
  ++g_kept_count;
}

void forget_kept() {
  for (size_t i = 0; i < g_kept_count; ++i) std::free(g_kept[i]);
  g_kept_count = 0;
  g_dropped = 0;
}

}  // namespace

extern "C" void __real_free(void* p);

extern "C" void __wrap_free(void* p) {
  if (p != nullptr) watch(p, malloc_usable_size(p));
  __real_free(p);
}

// Pairs with the operator delete below, which gcc cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

constexpr uint32_t kWindow = 4096;  // candidates of one sieve window
const uint32_t kOddPrimes[] = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73};

// P mod each of kOddPrimes.
std::vector<uint32_t> residues_of(const zrbn_t* P) {
  std::vector<uint32_t> out;
  for (uint32_t p : kOddPrimes) {
    zrbn_limb r = 0;
    EXPECT_EQ(zrbn_mod_int(&r, P, static_cast<int32_t>(p)), 0);
    out.push_back(static_cast<uint32_t>(r));
  }
  return out;
}

// (P - 2k) mod p from P mod p.
uint32_t start_residue(uint32_t pr, uint32_t p, uint32_t k) { return (pr + p - (2 * k) % p) % p; }

// The block begins with the residues, modulo the odd primes from 3 on, of a
// window start P - 2k (k within one window).
bool holds_residues(const unsigned char* b, size_t n, const std::vector<uint32_t>& pr) {
  const size_t count = sizeof kOddPrimes / sizeof kOddPrimes[0];
  if (n < count * sizeof(uint32_t)) return false;
  uint32_t r[count];
  std::memcpy(r, b, sizeof r);
  for (uint32_t k = 0; k < kWindow; ++k) {
    bool all = true;
    for (size_t i = 0; i < count && all; ++i) all = r[i] == start_residue(pr[i], kOddPrimes[i], k);
    if (all) return true;
  }
  return false;
}

// The block begins with the sieve's marks of a window starting at P - 2k:
// bytes of 0 and 1, P's own place unmarked, and every place that the small
// primes rule out marked.
bool holds_marks(const unsigned char* b, size_t n, const std::vector<uint32_t>& pr) {
  if (n < kWindow) return false;
  for (size_t i = 0; i < kWindow; ++i) {
    if (b[i] > 1) return false;
  }
  for (uint32_t k = 0; k < kWindow; ++k) {
    if (b[k] != 0) continue;
    bool all = true;
    for (size_t j = 0; j < 8 && all; ++j) {
      const uint32_t p = kOddPrimes[j];
      // start + 2i = 0 (mod p)  <=>  i = -start / 2 (mod p)
      const uint32_t first = (p - start_residue(pr[j], p, k)) % p * ((p + 1) / 2) % p;
      for (uint32_t i = first; i < kWindow && all; i += p) all = b[i] == 1;
    }
    if (all) return true;
  }
  return false;
}

// Keys of an even size (primes with their two top bits set) and of an odd
// size (the plain prime search).
TEST(PrimeSearchWipe, KeyGenerationLeavesNoSieveStateInReleasedBlocks) {
  g_min_size = 4096;  // the window's residues and marks, and larger
  {
    // The sieve's own prime table is made once, outside the watch.
    zr_rsa_context warm;
    ASSERT_EQ(zr_rsa_init(&warm, 0, 0), 0);
    ASSERT_EQ(zr_rsa_gen_key(&warm, 512, 65537), 0);
    zr_rsa_free(&warm);
  }
  for (int32_t bits : {1024, 1025}) {
    for (int round = 0; round < 2; ++round) {
      zr_rsa_context ctx;
      ASSERT_EQ(zr_rsa_init(&ctx, 0, 0), 0);
      forget_kept();
      g_watch = true;
      const int32_t rc = zr_rsa_gen_key(&ctx, bits, 65537);
      g_watch = false;
      ASSERT_EQ(rc, 0) << bits;
      ASSERT_EQ(g_dropped, 0u) << "more large blocks than the watcher keeps";
      // Each prime came from a search that released its window state.
      ASSERT_GE(g_kept_count, 2u) << bits << ": the search released no block of its size";
      for (const zrbn_t* prime : {&ctx.P, &ctx.Q}) {
        const std::vector<uint32_t> pr = residues_of(prime);
        for (size_t i = 0; i < g_kept_count; ++i) {
          EXPECT_FALSE(holds_residues(g_kept[i], g_kept_size[i], pr))
              << bits << "-bit key: a released block holds the residues of a prime's search start";
          EXPECT_FALSE(holds_marks(g_kept[i], g_kept_size[i], pr))
              << bits << "-bit key: a released block holds the sieve marks of a prime's search";
        }
      }
      forget_kept();
      zr_rsa_free(&ctx);
    }
  }
}

// Whether a kept block holds the piece of text, forwards or backwards (the
// decimal digits are gathered lowest first).
bool kept_holds(const std::string& piece) {
  const std::string back(piece.rbegin(), piece.rend());
  for (size_t i = 0; i < g_kept_count; ++i) {
    for (const std::string* needle : {&piece, &back}) {
      if (memmem(g_kept[i], g_kept_size[i], needle->data(), needle->size()) != nullptr) return true;
    }
  }
  return false;
}

// A private exponent written as text in each radix the module's users take.
TEST(NumberTextWipe, WritingANumberLeavesNoDigitsInReleasedBlocks) {
  g_min_size = 1;
  std::mt19937_64 rng(0x77726974);
  for (int32_t radix : {16, 10, 2}) {
    zrbn_t X;
    zrbn_init(&X, nullptr);
    ASSERT_EQ(zrbn_grow(&X, 16), 0);
    for (int i = 0; i < 16; ++i) X.p[i] = rng();
    static char text[1100];
    int32_t len = static_cast<int32_t>(sizeof text);
    forget_kept();
    g_watch = true;
    const int32_t rc = zrbn_write_string(&X, radix, text, &len);
    g_watch = false;
    ASSERT_EQ(rc, 0) << radix;
    ASSERT_EQ(g_dropped, 0u);
    const std::string written(text);
    ASSERT_GT(written.size(), 200u);
    for (size_t at : {size_t{40}, written.size() / 2, written.size() - 80}) {
      EXPECT_FALSE(kept_holds(written.substr(at, 32)))
          << "radix " << radix << ": a released block holds the digits from " << at;
    }
    forget_kept();
    zrbn_free(&X, nullptr);
  }
}

}  // namespace
