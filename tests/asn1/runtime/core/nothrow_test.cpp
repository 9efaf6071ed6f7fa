// The public entries when the C++ heap itself runs out: no exception may
// leave an extern "C" entry; the caller gets a code (8 for memory, or the
// entry error being reported) and, where the entry composes one, a message.
// This program replaces the global operator new so that a test can make
// every allocation of the C++ library fail for one call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "asn1/ber.h"
#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/oid.h"
#include "asn1/runtime.h"
#include "asn1/values.h"

namespace {
bool g_new_fails = false;
long g_new_fail_at = 0;  // 1-based operator new call that fails; 0: none
long g_new_calls = 0;
}  // namespace

// Pairs with the operator delete below, which gcc cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t n) {
  if (g_new_fails) throw std::bad_alloc();
  if (g_new_fail_at != 0 && ++g_new_calls == g_new_fail_at) throw std::bad_alloc();
  void *p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Runs call() with every operator new failing; reports whether it threw.
template <class Call>
bool throws_without_heap(Call &&call) {
  bool threw = false;
  g_new_fails = true;
  try {
    call();
  } catch (...) {
    threw = true;
  }
  g_new_fails = false;
  return threw;
}

class NoHeap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(asn1init(&w, pkix1), 0);
    asn1SetFlags(&w, 0xA00);
  }
  void TearDown() override { asn1term(&w); }
  Asn1World w{};
};

// Entry errors are written without the C++ heap, texts unchanged.
TEST_F(NoHeap, EntryErrorsOfEncodeAndDecode) {
  EncodedBuffer out{0, nullptr};
  int rc = -1;
  EXPECT_FALSE(throws_without_heap([&] { rc = asn1Encode(&w, 1, nullptr, &out); }));
  EXPECT_EQ(rc, 6);
  EXPECT_STREQ(asn1GetErrMsg(&w), "E0006S: Unexpected NULL pointer as argument to encoder/decoder.\n");

  asn1SetEncodingRules(&w, ASN1_RULES_PER_ALIGNED);
  unsigned char octet = 0x30;
  EncodedBuffer in{1, &octet};
  int pdu = 1;
  void *value = nullptr;
  EXPECT_FALSE(throws_without_heap([&] { rc = asn1Decode(&w, &pdu, &in, &value); }));
  EXPECT_EQ(rc, 23);
  EXPECT_STREQ(asn1GetErrMsg(&w), "D0103S: The requested encoding rules were not linked: 'PER'.\n");

  alignas(8) unsigned char area[16];
  value = area + 4;
  w.decodingOutputLength = 4;
  EXPECT_FALSE(throws_without_heap([&] { rc = asn1Decode(&w, &pdu, &in, &value); }));
  EXPECT_EQ(rc, 1);
  EXPECT_STREQ(asn1GetErrMsg(&w), "D0001S: Output buffer too small; total buffer size: 4.\n");
}

// An entry error whose text and argument pass 511 characters is cut there,
// as before.
TEST_F(NoHeap, LongEntryErrorIsCut) {
  std::string name(600, 'x');
  int rc = -1;
  EXPECT_FALSE(throws_without_heap(
      [&] { rc = asn1_apiError(&w, w.messageText, ASN1_MSG_RULES_NOT_LINKED, 'E', name.c_str()); }));
  EXPECT_EQ(rc, 23);
  const std::string want =
      ("E0103S: The requested encoding rules were not linked: '" + name + "'.\n").substr(0, 511);
  EXPECT_EQ(std::string(w.messageText), want);
}

// Arcs of 20 digits need the C++ heap when written as text: out of memory
// (8), no block handed out.  Reading text needs none.
TEST_F(NoHeap, ObjectIdentifierConversions) {
  EncodedBuffer enc{0, nullptr};
  int rc = -1;
  EXPECT_FALSE(throws_without_heap([&] { rc = asn1DotValToEncodedOid(&w, "1.2.18446744073709551615", &enc); }));
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(enc.value), static_cast<size_t>(enc.length)),
            std::string("\x2A\x81\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 11));
  asn1FreeBuf(&w, enc.value);

  unsigned char octets[] = {0x2A, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  EncodedOid oid{sizeof octets, octets};
  EncodedBuffer text{0, nullptr};
  EXPECT_FALSE(throws_without_heap([&] { rc = asn1EncodedOidToDotVal(&w, &oid, &text); }));
  EXPECT_EQ(rc, 8);
  EXPECT_EQ(text.value, nullptr);
  EXPECT_EQ(text.length, 0);

  // With the heap back the same conversions work.
  ASSERT_EQ(asn1EncodedOidToDotVal(&w, &oid, &text), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(text.value), "1.2.18446744073709551615");
  asn1FreeBuf(&w, text.value);
}

// Inside an operation the entry's recovery maps the failure to message 6:
// a constructed OCTET STRING of nine segments needs a fragment list on the
// heap.  The decode entry of this table reads one OCTET STRING.
int octets_init(Asn1World *world) {
  asn1LinkBer(world);
  world->worldFlags |= ASN1_WORLD_DER_SUPPORT;
  return 0;
}
void octets_decode(Asn1World *world, int *, void **value) {
  world->operation = ASN1_OPERATION_DECODE;
  const unsigned char *cursor = world->inputCursor;
  int64_t left = world->inputLeft;
  _asn1_dec_tag(world, &cursor, &left);
  const int64_t length = _asn1_dec_length(world, &cursor, &left);
  unsigned char *octets = nullptr;
  _asn1_dec_uoct_ia(world, &cursor, &left, length, &octets, -0xFFFFFFFFLL);
  *value = octets;
}
void octets_encode(Asn1World *, int, void *) {}
int octets_free(Asn1World *world, int, void *value) {
  _asn1_dec_free(world, value);
  return 0;
}
const ControlTable kOctetsTable = {octets_init, octets_encode, octets_decode, octets_free,
                                   ASN1_RUNTIME_VERSION, {}, 0, {}};

// Counts the blocks a world's allocation hooks hand out and take back.
long g_live_blocks = 0;
void *counted_allocation(Asn1World *, size_t size) {
  void *p = std::malloc(size);
  if (p != nullptr) ++g_live_blocks;
  return p;
}
void counted_release(Asn1World *, void *p) {
  if (p != nullptr) --g_live_blocks;
  std::free(p);
}

// The release walk of a type is worked out on its first release; when the
// C++ heap fails at any step of that, asn1FreePDU answers out of memory and
// keeps nothing half made: the walk is worked out whole by a later release,
// and every value then goes with all its blocks.
TEST(NoHeapInside, ReleaseWalkLeftHalfMadeIsNotKept) {
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  asn1SetFlags(&w, 0xA00);
  asn1SetUserMallocFreeRealloc(&w, counted_allocation, counted_release, asn1UserRealloc);
  // A Name (PDU 72) of three RDNs.
  const std::string der(
      "\x30\x2d\x31\x0b\x30\x09\x06\x03\x55\x04\x06\x13\x02\x4b\x52\x31\x1e\x30\x0c\x06\x03"
      "\x55\x04\x0a\x0c\x05\x4d\x6f\x72\x76\x31\x30\x0e\x06\x03\x55\x04\x03\x0c\x07\x54\x65"
      "\x73\x74\x65\x72\x31",
      47);
  const long before = g_live_blocks;
  std::vector<void *> kept;  // values whose release failed
  bool released = false;
  // The n-th allocation of the C++ heap fails, one more each time, until a
  // release needs fewer: the walk was then worked out.
  for (long n = 1; n <= 256 && !released; ++n) {
    SCOPED_TRACE(n);
    EncodedBuffer in{static_cast<int64_t>(der.size()),
                     reinterpret_cast<unsigned char *>(const_cast<char *>(der.data()))};
    int pdu = 72;
    void *value = nullptr;
    ASSERT_EQ(asn1Decode(&w, &pdu, &in, &value), 0) << asn1GetErrMsg(&w);
    g_new_calls = 0;
    g_new_fail_at = n;
    int rc = -1;
    try {
      rc = asn1FreePDU(&w, pdu, value);
    } catch (...) {
      ADD_FAILURE() << "an exception left asn1FreePDU";
    }
    g_new_fail_at = 0;
    if (rc == 0) {
      released = true;
    } else {
      EXPECT_EQ(rc, 8);
      kept.push_back(value);
    }
  }
  EXPECT_TRUE(released);
  EXPECT_FALSE(kept.empty());
  for (void *value : kept) EXPECT_EQ(asn1FreePDU(&w, 72, value), 0);
  EXPECT_EQ(g_live_blocks, before);
  asn1term(&w);
}

TEST(NoHeapInside, TheRecoveryAnswersOutOfMemory) {
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, &kOctetsTable), 0);
  std::string der = "\x24\x80";
  for (int i = 0; i < 9; ++i) der += std::string("\x04\x01", 2) + static_cast<char>('a' + i);
  der += std::string("\x00\x00", 2);
  EncodedBuffer in{static_cast<int64_t>(der.size()),
                   reinterpret_cast<unsigned char *>(der.data())};
  int pdu = 1;
  void *value = nullptr;
  int rc = -1;
  EXPECT_FALSE(throws_without_heap([&] { rc = asn1Decode(&w, &pdu, &in, &value); }));
  EXPECT_EQ(rc, 8);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(std::strncmp(asn1GetErrMsg(&w), "D0008S: Out of memory; bytes requested: ", 40), 0);
  ASSERT_EQ(asn1Decode(&w, &pdu, &in, &value), 0) << asn1GetErrMsg(&w);
  EXPECT_EQ(std::string(static_cast<char *>(value), 9), "abcdefghi");
  asn1FreePDU(&w, pdu, value);
  asn1term(&w);
}

}  // namespace
