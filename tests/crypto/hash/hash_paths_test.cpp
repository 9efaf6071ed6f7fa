// The hardware and the portable compression agree byte for byte: on random
// chaining values and runs of blocks at every alignment, and through the
// digest functions for every length from 0 to several blocks. SHA-384/512
// has the rorx rounds for short runs and the blocks left over, and computes
// the message schedules of whole groups of eight blocks side by side, so its
// runs go past two groups and end at every position within one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>

#include "common/cpu.h"
#include "hash_algos.h"
#include "sha1/internal.h"
#include "sha2/internal.h"
#include "zrcrypt/hash.h"

using morv_test::Bytes;
using morv_test::to_hex;

namespace {

namespace cpu = crypto::detail::cpu;

bool sha_ext_present() {
  cpu::PortableScope probe(false);
  return cpu::use_sha_ext();
}

bool bmi2_present() {
  cpu::PortableScope probe(false);
  return cpu::use_bmi2();
}

template <typename Word, size_t kWords, size_t kBlock, typename Compress>
void compare_compressions(const char* name, Compress compress, size_t max_blocks) {
  std::mt19937 rng(0x5a17);
  Bytes buffer(max_blocks * kBlock + 16);
  for (size_t blocks = 0; blocks <= max_blocks; blocks++) {
    for (size_t offset = 0; offset < 16; offset++) {
      for (auto& b : buffer) b = static_cast<unsigned char>(rng());
      Word start[kWords];
      for (auto& w : start) w = static_cast<Word>((static_cast<uint64_t>(rng()) << 32) | rng());
      const Bytes input = buffer;
      Word portable[kWords], hardware[kWords];
      memcpy(portable, start, sizeof start);
      memcpy(hardware, start, sizeof start);
      {
        cpu::PortableScope forced(true);
        compress(portable, buffer.data() + offset, blocks);
      }
      {
        cpu::PortableScope free(false);
        compress(hardware, buffer.data() + offset, blocks);
      }
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(blocks) + " blocks at offset " + std::to_string(offset));
      EXPECT_EQ(memcmp(portable, hardware, sizeof portable), 0);
      EXPECT_EQ(buffer, input) << "the input was written";
      if (blocks == 0) {
        EXPECT_EQ(memcmp(hardware, start, sizeof start), 0) << "no block changed the chaining value";
      } else {
        EXPECT_NE(memcmp(hardware, start, sizeof start), 0);
      }
    }
  }
}

// Every length from 0 to max_length, one-shot and streamed in pieces of 1 to
// max_piece bytes (buffered single blocks mixed with runs taken straight from
// the input), on both paths, against the portable one-shot digest.
void compare_digests(std::initializer_list<const char*> names, size_t max_length, size_t max_piece) {
  std::mt19937 rng(0x6a09);
  Bytes buffer(max_length + 8);
  for (auto& b : buffer) b = static_cast<unsigned char>(rng());
  for (const char* name : names) {
    const auto& a = hash_test::algo(name);
    for (size_t len = 0; len <= max_length; len++) {
      const size_t offset = len % 8;  // every alignment of the message
      const Bytes m(buffer.begin() + static_cast<long>(offset), buffer.begin() + static_cast<long>(offset + len));
      Bytes portable, hardware;
      Bytes streamed_portable, streamed_hardware;
      for (bool forced : {true, false}) {
        cpu::PortableScope scope(forced);
        (forced ? portable : hardware) = a.one_shot(m);
        auto s = a.start();
        std::mt19937 split(static_cast<uint32_t>(len));
        for (size_t pos = 0; pos < m.size();) {
          size_t n = std::min<size_t>(m.size() - pos, 1 + split() % max_piece);
          s->update(m.data() + pos, n);
          pos += n;
        }
        (forced ? streamed_portable : streamed_hardware) = s->final();
      }
      EXPECT_EQ(to_hex(hardware), to_hex(portable)) << name << " one-shot, length " << len;
      EXPECT_EQ(to_hex(streamed_hardware), to_hex(portable)) << name << " streamed, length " << len;
      EXPECT_EQ(to_hex(streamed_portable), to_hex(portable)) << name << " streamed portable, length " << len;
    }
  }
}

TEST(HashPaths, CompressionsAgreeOnRandomChainingValuesAndAlignments) {
  if (!sha_ext_present()) GTEST_SKIP() << "this processor has no SHA instructions";
  compare_compressions<uint32_t, 5, 64>("SHA-1", crypto::detail::sha1_compress, 9);
  compare_compressions<uint32_t, 8, 64>("SHA-256", crypto::detail::sha256_compress, 9);
}

TEST(HashPaths, DigestsAgreeForEveryLengthUpToSixBlocks) {
  if (!sha_ext_present()) GTEST_SKIP() << "this processor has no SHA instructions";
  compare_digests({"SHA-1", "SHA-224", "SHA-256"}, 6 * 64, 70);
}

// Runs of 0 to 19 blocks: shorter than a group, one and two whole groups,
// and groups followed by every number of blocks left over.
TEST(HashPaths, Sha512CompressionsAgreeOnRandomChainingValuesAndAlignments) {
  if (!bmi2_present()) GTEST_SKIP() << "this processor has no BMI2";
  compare_compressions<uint64_t, 8, 128>("SHA-512", crypto::detail::sha512_compress, 19);
}

// Pieces of up to eleven blocks reach the compression as runs of every
// length up to a group and three blocks, after a partly filled buffer or not.
TEST(HashPaths, Sha384And512DigestsAgreeForEveryLengthUpToTwentyBlocks) {
  if (!bmi2_present()) GTEST_SKIP() << "this processor has no BMI2";
  compare_digests({"SHA-384", "SHA-512"}, 20 * 128, 11 * 128);
}

}  // namespace
