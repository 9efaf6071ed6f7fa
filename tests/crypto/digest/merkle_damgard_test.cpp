// The Merkle-Damgard buffering under the hash families, on a record whose
// "compression" only records the blocks it is given: what reaches the
// compression function, in which calls, and the closing padding.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/merkle_damgard.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Call {
  const unsigned char* at;
  size_t blocks;
};

template <size_t kBlockSize, size_t kLengthSize, bool kCounts>
struct Recording {
  struct Record {
    unsigned char buffer[kBlockSize];
    uint64_t bytes = 0;
    Bytes compressed;         // every byte given to the compression, in order
    std::vector<Call> calls;  // every call of the compression
  };
  static constexpr size_t kBlock = kBlockSize;
  static constexpr size_t kLengthBytes = kLengthSize;
  static constexpr bool kCountPadding = kCounts;
  static unsigned char* buffer(Record& r) { return r.buffer; }
  static size_t used(const Record& r) { return static_cast<size_t>(r.bytes % kBlockSize); }
  static void count(Record& r, size_t n) { r.bytes += n; }
  // The byte count, big-endian, in the last eight bytes of the field.
  static void length_field(const Record& r, unsigned char* out) {
    for (size_t i = 0; i < kLengthSize; i++) {
      const size_t shift = 8 * (kLengthSize - 1 - i);
      out[i] = shift < 64 ? static_cast<unsigned char>(r.bytes >> shift) : 0;
    }
  }
  static void compress(Record& r, const unsigned char* blocks, size_t n) {
    r.calls.push_back({blocks, n});
    r.compressed.insert(r.compressed.end(), blocks, blocks + n * kBlockSize);
  }
};

template <class Traits>
void check_padding_after_every_length() {
  using Md = crypto::detail::MerkleDamgard<Traits>;
  constexpr size_t kBlock = Traits::kBlock;
  constexpr size_t kLen = Traits::kLengthBytes;
  std::mt19937 rng(static_cast<uint32_t>(kBlock + kLen));
  // Every position of the last block, over one and over several blocks.
  for (size_t length = 0; length < 3 * kBlock; length++) {
    SCOPED_TRACE(::testing::Message() << "block " << kBlock << ", length " << length);
    Bytes m(length);
    for (auto& b : m) b = static_cast<unsigned char>(rng());
    typename Traits::Record r;
    // Random pieces, empty ones included.
    size_t pos = 0;
    while (pos < m.size()) {
      const size_t n = std::min<size_t>(m.size() - pos, rng() % (kBlock + 20));
      Md::update(r, m.data() + pos, n);
      pos += n;
    }
    EXPECT_EQ(r.bytes, length);
    // Only whole blocks reach the compression; the rest waits in the buffer.
    ASSERT_EQ(r.compressed.size(), length / kBlock * kBlock);
    EXPECT_TRUE(std::equal(r.compressed.begin(), r.compressed.end(), m.begin()));

    const size_t before = r.compressed.size();
    Md::finish(r);
    const size_t rest = length % kBlock;
    const size_t closing = (rest < kBlock - kLen) ? 1 : 2;  // blocks the padding takes
    ASSERT_EQ(r.compressed.size(), before + closing * kBlock);
    Bytes want(m.begin() + static_cast<ptrdiff_t>(before), m.end());
    want.push_back(0x80);
    want.resize(closing * kBlock - kLen, 0);
    for (size_t i = 0; i < kLen; i++) {
      const size_t shift = 8 * (kLen - 1 - i);
      want.push_back(shift < 64 ? static_cast<unsigned char>(uint64_t{length} >> shift) : 0);
    }
    EXPECT_EQ(Bytes(r.compressed.begin() + static_cast<ptrdiff_t>(before), r.compressed.end()), want);
    // The families that count the padding as input end on a whole block.
    EXPECT_EQ(r.bytes, Traits::kCountPadding ? before + closing * kBlock : length);
  }
}

TEST(MerkleDamgard, PaddingAfterEveryLengthOf64ByteBlocks) {
  check_padding_after_every_length<Recording<64, 8, true>>();
  check_padding_after_every_length<Recording<64, 8, false>>();
}

TEST(MerkleDamgard, PaddingAfterEveryLengthOf128ByteBlocks) {
  check_padding_after_every_length<Recording<128, 16, false>>();
  check_padding_after_every_length<Recording<128, 16, true>>();
}

// Whole blocks of the input go to the compression in one call, straight
// from the caller's bytes: a multi-block compression (the processor's hash
// instructions) sees them all at once.
TEST(MerkleDamgard, WholeBlocksGoInOneCallFromTheInput) {
  using Traits = Recording<64, 8, false>;
  using Md = crypto::detail::MerkleDamgard<Traits>;
  Bytes m(64 * 10 + 5, 0x5A);

  Traits::Record aligned;
  Md::update(aligned, m.data(), m.size());
  ASSERT_EQ(aligned.calls.size(), 1u);
  EXPECT_EQ(aligned.calls[0].at, m.data());
  EXPECT_EQ(aligned.calls[0].blocks, 10u);

  // With 3 bytes waiting: one call for the filled buffer, one for the
  // whole blocks after it, and the 3 + 645 - 640 bytes stay buffered.
  Traits::Record offset;
  Md::update(offset, m.data(), 3);
  EXPECT_TRUE(offset.calls.empty());
  Md::update(offset, m.data(), m.size());
  ASSERT_EQ(offset.calls.size(), 2u);
  EXPECT_EQ(offset.calls[0].at, offset.buffer);
  EXPECT_EQ(offset.calls[0].blocks, 1u);
  EXPECT_EQ(offset.calls[1].at, m.data() + 61);
  EXPECT_EQ(offset.calls[1].blocks, 9u);
  EXPECT_EQ(Traits::used(offset), 8u);
}

}  // namespace
