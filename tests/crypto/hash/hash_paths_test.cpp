// The hardware and the portable compression agree byte for byte: on random
// chaining values and runs of 0 to 9 blocks at every alignment, and through
// the digest functions for every length from 0 to several blocks.
#include <gtest/gtest.h>

#include <cstring>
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

bool hardware_present() {
  cpu::PortableScope probe(false);
  return cpu::use_sha_ext();
}

template <size_t kWords, typename Compress>
void compare_compressions(const char* name, Compress compress) {
  std::mt19937 rng(0x5a17);
  Bytes buffer(9 * 64 + 16);
  for (size_t blocks = 0; blocks <= 9; blocks++) {
    for (size_t offset = 0; offset < 16; offset++) {
      for (auto& b : buffer) b = static_cast<unsigned char>(rng());
      uint32_t start[kWords];
      for (auto& w : start) w = static_cast<uint32_t>(rng());
      const Bytes input = buffer;
      uint32_t portable[kWords], hardware[kWords];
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

TEST(HashPaths, CompressionsAgreeOnRandomChainingValuesAndAlignments) {
  if (!hardware_present()) GTEST_SKIP() << "this processor has no SHA instructions";
  compare_compressions<5>("SHA-1", crypto::detail::sha1_compress);
  compare_compressions<8>("SHA-256", crypto::detail::sha256_compress);
}

TEST(HashPaths, DigestsAgreeForEveryLengthUpToSixBlocks) {
  if (!hardware_present()) GTEST_SKIP() << "this processor has no SHA instructions";
  std::mt19937 rng(0x6a09);
  Bytes buffer(6 * 64 + 8);
  for (auto& b : buffer) b = static_cast<unsigned char>(rng());
  for (const char* name : {"SHA-1", "SHA-224", "SHA-256"}) {
    const auto& a = hash_test::algo(name);
    for (size_t len = 0; len <= 6 * 64; len++) {
      const size_t offset = len % 8;  // every alignment of the message
      const Bytes m(buffer.begin() + static_cast<long>(offset), buffer.begin() + static_cast<long>(offset + len));
      Bytes portable, hardware;
      Bytes streamed_portable, streamed_hardware;
      for (bool forced : {true, false}) {
        cpu::PortableScope scope(forced);
        (forced ? portable : hardware) = a.one_shot(m);
        // Streaming in pieces of 1..70 bytes mixes buffered single blocks
        // with runs taken straight from the input.
        auto s = a.start();
        std::mt19937 split(static_cast<uint32_t>(len));
        for (size_t pos = 0; pos < m.size();) {
          size_t n = std::min<size_t>(m.size() - pos, 1 + split() % 70);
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

}  // namespace
