// Tracked output memory, encoder chunks and their join, temporary memory and
// the element stack, with a counting allocator behind the hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "arena.h"
#include "asn1/errors.h"
#include "asn1/values.h"
#include "asn1/memory.h"
#include "asn1/oid.h"
#include "asn1/runtime.h"
#include "hex.h"
#include "test_world.h"

namespace {

using core_test::CountingAllocator;
using core_test::CountingHooks;
using core_test::kNameDer;
using core_test::kPduName;
using core_test::run_op;

class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(asn1init(&w, pkix1), 0);
    w.messageBuffer = w.messageText;
    w.operation = ASN1_OPERATION_DECODE;
    baseline = CountingAllocator::live;
    CountingAllocator::reset();
  }
  void TearDown() override {
    asn1term(&w);
    EXPECT_EQ(CountingAllocator::live, 0);
  }
  CountingHooks hooks;  // before the world: asn1init copies the hooks
  Asn1World w{};
  long baseline = 0;
};

TEST_F(Memory, ChunksOfA2500OctetEncodingJoinNewestFirst) {
  std::vector<std::vector<unsigned char>> copies;
  int64_t length = 0;
  unsigned char* out = nullptr;
  ASSERT_EQ(run_op(&w, [&] {
              for (int i = 0; i < 3; ++i) {
                unsigned char* c = _asn1_enc_getmem(&w);
                for (int j = 0; j < ASN1_CHUNK_SIZE; ++j) c[j] = static_cast<unsigned char>(i * 50 + j % 50);
                copies.emplace_back(c, c + ASN1_CHUNK_SIZE);  // the join releases the chunks
              }
              _asn1_set_outmem_d(&w, 572, &length, &out);
            }),
            0);
  ASSERT_EQ(length, 2500);
  std::vector<unsigned char> want(copies[2].begin() + 572, copies[2].end());
  want.insert(want.end(), copies[1].begin(), copies[1].end());
  want.insert(want.end(), copies[0].begin(), copies[0].end());
  EXPECT_EQ(std::vector<unsigned char>(out, out + length), want);
  EXPECT_EQ(w.trackFirst.count, 0u);
  EXPECT_EQ(CountingAllocator::live, baseline + 1);  // only the joined block
  asn1Free(&w, out);
}

TEST_F(Memory, SixtyOneBlocksNeedASecondTrackingBlockReleasedLast) {
  std::vector<void*> taken;
  const int rc = run_op(&w, [&] {
    for (int i = 0; i < 61; ++i) taken.push_back(_asn1_dec_getfixmem(&w, 24));
    EXPECT_NE(w.trackFirst.next, nullptr);
    EXPECT_EQ(w.trackCurrent->count, 1u);
    _asn1_enc_error(&w, ASN1_MSG_FIELD_OMITTED, 0);
  });
  EXPECT_EQ(rc, 5);
  ASSERT_EQ(CountingAllocator::released.size(), 62u);
  for (int i = 0; i < 61; ++i) EXPECT_EQ(CountingAllocator::released[i], taken[60 - i]) << i;
  EXPECT_EQ(CountingAllocator::sizes[60], size_t{ASN1_TRACK_BLOCK_SIZE});
  EXPECT_EQ(w.trackFirst.next, nullptr);
  EXPECT_EQ(CountingAllocator::live, baseline);
}

TEST_F(Memory, SizesOfOutputMemory) {
  ASSERT_EQ(run_op(&w, [&] {
              EXPECT_EQ(_asn1_dec_getfixmem(&w, 0), nullptr);
              EXPECT_EQ(w.trackFirst.count, 0u);
              void* p = _asn1_dec_getmem_internal(&w, 13);
              EXPECT_EQ(CountingAllocator::sizes.back(), 16u);
              auto* z = static_cast<unsigned char*>(_asn1_dec_getmem(&w, 5));
              EXPECT_EQ(CountingAllocator::sizes.back(), 8u);
              for (int i = 0; i < 8; ++i) EXPECT_EQ(z[i], 0);
              _asn1_dec_getfixmem(&w, 13);
              EXPECT_EQ(CountingAllocator::sizes.back(), 13u);
              EXPECT_EQ(w.bytesTaken, 16 + 8 + 13);
              (void)p;
            }),
            0);
  // The blocks now belong to the caller: forget, then release them.
  std::vector<void*> owned(w.trackFirst.blocks, w.trackFirst.blocks + w.trackFirst.count);
  _asn1_releaseMem(&w);
  EXPECT_EQ(w.trackFirst.count, 0u);
  for (void* p : owned) _asn1_dec_free(&w, p);
}

TEST_F(Memory, CallersAreaTooSmallRaisesTheAreasSize) {
  alignas(8) unsigned char area[100];
  w.callerBuffer = 1;
  w.outputAddress = area;
  w.outputLength = 100;
  w.areaSize = 100;
  void* first = nullptr;
  const int rc = run_op(&w, [&] {
    first = _asn1_dec_getfixmem(&w, 40);
    _asn1_dec_getfixmem(&w, 120);
  });
  EXPECT_EQ(first, area);
  EXPECT_EQ(rc, 1);
  EXPECT_STREQ(asn1GetErrMsg(&w), "D0001S: Output buffer too small; total buffer size: 100.\n");
  w.callerBuffer = 0;
  // An encoder's chunk in the caller's area: the area is full.
  w.callerBuffer = 1;
  w.operation = ASN1_OPERATION_ENCODE;
  EXPECT_EQ(run_op(&w, [&] { _asn1_enc_getmem(&w); }), 1);
  EXPECT_STREQ(asn1GetErrMsg(&w), "E0001S: Output buffer too small; total buffer size: 100.\n");
  w.callerBuffer = 0;
}

TEST_F(Memory, TemporaryMemoryIsGivenBackLastInFirstOut) {
  ASSERT_EQ(run_op(&w, [&] {
              unsigned char* low0 = w.tempLow;
              unsigned char* top0 = w.tempTop;
              auto* a = static_cast<unsigned char*>(_asn1_dec_gettempmem(&w, 40));
              EXPECT_EQ(CountingAllocator::sizes.back(), 40u + 24u);
              auto* b = static_cast<unsigned char*>(_asn1_dec_gettempmem(&w, 13));
              EXPECT_EQ(CountingAllocator::sizes.back(), 16u + 24u);
              EXPECT_EQ(w.tempList, reinterpret_cast<Asn1TempBlock*>(b) - 1);
              _asn1_dec_freetempmem(&w, a);
              EXPECT_EQ(w.tempList, nullptr);
              EXPECT_EQ(w.tempLow, low0);
              EXPECT_EQ(w.tempTop, top0);

              a = static_cast<unsigned char*>(_asn1_dec_gettempmem(&w, 40));
              b = static_cast<unsigned char*>(_asn1_dec_gettempmem(&w, 8));
              _asn1_dec_freetempmem(&w, b);
              _asn1_dec_freetempmem(&w, a + 16);
              EXPECT_EQ(w.tempList, reinterpret_cast<Asn1TempBlock*>(a) - 1);
              EXPECT_EQ(w.tempLow, a + 16);
              // Growing in place while it fits, else moving to a new block.
              EXPECT_EQ(_asn1_dec_realloctempmem(&w, a, 16, 40), a);
              memset(a, 0x5A, 40);
              auto* moved = static_cast<unsigned char*>(_asn1_dec_realloctempmem(&w, a, 40, 100));
              EXPECT_NE(moved, a);
              for (int i = 0; i < 40; ++i) EXPECT_EQ(moved[i], 0x5A);
              EXPECT_EQ(w.tempLow, moved + 104);
              _asn1_dec_freetempmem(&w, moved);
              EXPECT_EQ(w.tempList, nullptr);
              // Left behind on purpose: the recovery releases it.
              _asn1_dec_gettempmem(&w, 8);
              _asn1_enc_error(&w, ASN1_MSG_FIELD_OMITTED, 0);
            }),
            5);
  EXPECT_EQ(w.tempList, nullptr);
}

TEST_F(Memory, ElementStackBlocks) {
  _asn1_reset_enc_stack(&w, 1);
  int32_t count = 0;
  void** first = _asn1_load_enc_stack(&w, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(first, w.extension->encStackFirst.blocks);
  ASSERT_EQ(run_op(&w, [&] {
              void** second = _asn1_increment_enc_stack(&w);
              EXPECT_NE(second, first);
              _asn1_save_enc_stack(&w, 60);
              _asn1_increment_enc_stack(&w);
              _asn1_save_enc_stack(&w, 3);
              int32_t n = 0;
              _asn1_load_enc_stack(&w, &n);
              EXPECT_EQ(n, 3);
              EXPECT_EQ(_asn1_decrement_enc_stack(&w), second);
              _asn1_load_enc_stack(&w, &n);
              EXPECT_EQ(n, 60);
              EXPECT_EQ(_asn1_decrement_enc_stack(&w), first);
              // A block left above the first one by a failing encoding.
              _asn1_increment_enc_stack(&w);
              _asn1_enc_error(&w, ASN1_MSG_SIZE_EXCEEDED, 61);
            }),
            16);
  EXPECT_EQ(w.extension->encStackTop, &w.extension->encStackFirst);
}

// Every allocation of an operation fails once in turn: the operation answers
// the out-of-memory code with the size it asked for, and nothing leaks.
TEST_F(Memory, EveryFailingAllocationIsRecoveredWithoutLeak) {
  auto operation = [&] {
    for (int i = 0; i < 70; ++i) _asn1_dec_getfixmem(&w, 16 + i);  // two tracking blocks
    void* t = _asn1_dec_gettempmem(&w, 100);
    _asn1_dec_realloctempmem(&w, t, 100, 3000);
    _asn1_increment_enc_stack(&w);
    _asn1_increment_enc_stack(&w);
    _asn1_dec_gettempmem(&w, 10);
  };
  CountingAllocator::reset();
  ASSERT_EQ(run_op(&w, operation), 0);
  const long total = CountingAllocator::allocations;
  ASSERT_GE(total, 75);
  const std::vector<size_t> sizes = CountingAllocator::sizes;
  // Give back what the successful run kept.
  _asn1_freetempMem(&w);
  _asn1_reset_enc_stack(&w, 1);
  _asn1_freeMem(&w, w.userFree);
  ASSERT_EQ(CountingAllocator::live, baseline);
  for (long n = 1; n <= total; ++n) {
    SCOPED_TRACE(n);
    CountingAllocator::reset();
    CountingAllocator::fail_at = n;
    EXPECT_EQ(run_op(&w, operation), 8);
    EXPECT_EQ(CountingAllocator::live, baseline);
    const std::string want = "D0008S: Out of memory; bytes requested: " + std::to_string(sizes[n - 1]) + ".\n";
    // Temporary blocks ask for their size with the 24-octet header.
    EXPECT_EQ(std::string(asn1GetErrMsg(&w)), want);
  }
  CountingAllocator::fail_at = 0;
}

TEST_F(Memory, FrontToBackJoin) {
  int64_t length = 0;
  unsigned char* out = nullptr;
  ASSERT_EQ(run_op(&w, [&] {
              unsigned char* a = _asn1_enc_getmem(&w);
              memset(a, 'a', ASN1_CHUNK_SIZE);
              unsigned char* b = _asn1_enc_getmem(&w);
              memset(b, 'b', ASN1_CHUNK_SIZE);
              w.outputLength = 1000;  // octets left in the last chunk
              _asn1_set_outmem_p(&w, &length, &out);
            }),
            0);
  ASSERT_EQ(length, 1048);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1023], 'a');
  EXPECT_EQ(out[1024], 'b');
  asn1Free(&w, out);
  // Nothing written: a one-octet block holding 0.
  ASSERT_EQ(run_op(&w, [&] {
              w.outputLength = 0;
              _asn1_set_outmem_p(&w, &length, &out);
            }),
            0);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(out[0], 0);
  asn1Free(&w, out);
}

TEST(MemoryHooks, WorldLevelFunctions) {
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  EXPECT_EQ(asn1Realloc(&w, nullptr, 8), nullptr);  // no reallocate hook
  auto* z = static_cast<unsigned char*>(asn1GetInitializedMemory(&w, 32));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(z[i], 0);
  asn1FreeMemory(&w, z);
  asn1SetUserMallocFreeRealloc(&w, nullptr, nullptr, nullptr);
  EXPECT_EQ(asn1Malloc(&w, 8), nullptr);
  EXPECT_EQ(asn1GetMemory(&w, 8), nullptr);
  Asn1WorldAlloc a = nullptr;
  _asn1GetUserMallocFreeRealloc(&w, &a, nullptr, nullptr);
  EXPECT_EQ(a, nullptr);
  asn1term(&w);
}

}  // namespace

namespace {

// The recovery of a public entry: the raised code, 18 when the clean-up
// fails as well, and the out-of-memory message for std::bad_alloc.
TEST(EntryRecovery, CodesOfTheRecoveryPath) {
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  w.messageBuffer = w.messageText;
  w.operation = ASN1_OPERATION_ENCODE;
  int recovered = 0;
  EXPECT_EQ(asn1::run_entry(
                &w, [&]() -> int { _asn1_enc_error(&w, ASN1_MSG_FIELD_REPEATED, 0); },
                [&](int code) { recovered = code; }),
            5);
  EXPECT_EQ(recovered, 5);
  EXPECT_EQ(asn1::run_entry(
                &w, [&]() -> int { _asn1_enc_error(&w, ASN1_MSG_FIELD_REPEATED, 0); },
                [&](int) { _asn1_enc_error(&w, ASN1_MSG_OUT_OF_MEMORY, 8); }),
            ASN1_CODE_RECOVERY_FAILED);
  EXPECT_EQ(asn1::run_entry(
                &w, [&]() -> int { throw std::bad_alloc(); }, [&](int code) { recovered = code; }),
            8);
  EXPECT_EQ(recovered, 8);
  EXPECT_STREQ(asn1GetErrMsg(&w), "E0008S: Out of memory; bytes requested: 0.\n");
  EXPECT_EQ(asn1::run_entry(&w, [&]() -> int { return 42; }, [&](int) { recovered = -1; }), 42);
  EXPECT_EQ(recovered, 8);
  asn1term(&w);
}

}  // namespace

namespace {

// Decoding, encoding and copying a real value with the N-th allocation
// failing, for every N: the out-of-memory code, nothing left behind.
TEST(MemoryOnRealValues, EveryFailingAllocationOfDecodeEncodeAndCopy) {
  // A decoded value takes its blocks from chunks of an arena: with small
  // chunks it takes many, and every one of them fails in turn.
  asn1::arena::set_chunk_size_for_tests(32);
  struct ChunkSize {
    ~ChunkSize() { asn1::arena::set_chunk_size_for_tests(0); }
  } restore;
  CountingHooks hooks;
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  ASSERT_EQ(asn1SetFlags(&w, 0xA00), 0);
  morv_test::Bytes der = morv_test::from_hex(kNameDer);
  EncodedBuffer in{static_cast<int64_t>(der.size()), der.data()};
  const long baseline = CountingAllocator::live;

  // Decode.
  CountingAllocator::reset();
  int pdu = kPduName;
  void* value = nullptr;
  ASSERT_EQ(asn1Decode(&w, &pdu, &in, &value), 0) << asn1GetErrMsg(&w);
  const long decode_allocations = CountingAllocator::allocations;
  ASSERT_GT(decode_allocations, 10);
  for (long n = 1; n <= decode_allocations; ++n) {
    SCOPED_TRACE(n);
    CountingAllocator::reset();
    CountingAllocator::fail_at = n;
    void* v = nullptr;
    int p = kPduName;
    EXPECT_EQ(asn1Decode(&w, &p, &in, &v), 8);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(std::string(asn1GetErrMsg(&w)).rfind("D0008S: Out of memory; bytes requested: ", 0), 0u);
    EXPECT_EQ(CountingAllocator::live, baseline + decode_allocations);  // only the first value
  }

  // Encode the decoded value.
  CountingAllocator::reset();
  EncodedBuffer out{0, nullptr};
  ASSERT_EQ(asn1Encode(&w, kPduName, value, &out), 0) << asn1GetErrMsg(&w);
  EXPECT_EQ(morv_test::to_hex(out.value, static_cast<size_t>(out.length)), kNameDer);
  asn1Free(&w, out.value);
  const long encode_allocations = CountingAllocator::allocations;
  for (long n = 1; n <= encode_allocations; ++n) {
    SCOPED_TRACE(n);
    CountingAllocator::reset();
    CountingAllocator::fail_at = n;
    EncodedBuffer o{0, nullptr};
    EXPECT_EQ(asn1Encode(&w, kPduName, value, &o), 8);
    EXPECT_EQ(o.value, nullptr);
    EXPECT_EQ(CountingAllocator::live, baseline + decode_allocations);
  }

  // Copy it.
  CountingAllocator::reset();
  void* copy = nullptr;
  ASSERT_EQ(asn1CpyValue(&w, kPduName, value, &copy), 0);
  ASSERT_EQ(asn1FreePDU(&w, kPduName, copy), 0);
  const long copy_allocations = CountingAllocator::allocations;
  for (long n = 1; n <= copy_allocations; ++n) {
    SCOPED_TRACE(n);
    CountingAllocator::reset();
    CountingAllocator::fail_at = n;
    void* c = nullptr;
    EXPECT_EQ(asn1CpyValue(&w, kPduName, value, &c), 8);
    EXPECT_EQ(CountingAllocator::live, baseline + decode_allocations);
  }
  CountingAllocator::fail_at = 0;
  EXPECT_EQ(asn1FreePDU(&w, kPduName, value), 0);
  EXPECT_EQ(CountingAllocator::live, baseline);
  asn1term(&w);
  EXPECT_EQ(CountingAllocator::live, 0);
}

}  // namespace
