// Merkle-Damgard buffering, written once for MD5, SHA-1, HAS-160, SHA-256
// and SHA-512: the partial block kept in the record, whole blocks taken
// straight from the input, the message length counted, and the closing
// padding (0x80, zero bytes, the encoded length at the end of the last block).
//
// Each family keeps its own record layout (the records are part of the C
// surface) and describes it to the template with a traits class:
//
//   struct Traits {
//     using Record = ...;
//     static constexpr size_t kBlock;          // 64 or 128
//     static constexpr size_t kLengthBytes;    // 8 or 16
//     static constexpr bool kCountPadding;     // the padding counts as input
//     static unsigned char* buffer(Record&);   // kBlock bytes
//     static size_t used(const Record&);       // bytes waiting in the buffer
//     static void count(Record&, size_t n);    // n more bytes of input
//     static void length_field(const Record&, unsigned char* out);
//     static void compress(Record&, const unsigned char* blocks, size_t n);
//   };
//
// `compress` is the family's multi-block compression function: every block
// goes through it, so that a faster form (one using the processor's hash
// instructions) dropped in there serves the streaming and one-shot forms
// alike.
#ifndef MORV_CRYPTO_COMMON_MERKLE_DAMGARD_H
#define MORV_CRYPTO_COMMON_MERKLE_DAMGARD_H

#include <stddef.h>
#include <string.h>

namespace crypto::detail {

template <class Traits>
struct MerkleDamgard {
  using Record = typename Traits::Record;
  static constexpr size_t kBlock = Traits::kBlock;
  static constexpr size_t kLengthBytes = Traits::kLengthBytes;
  static_assert(kBlock == 64 || kBlock == 128, "a block of 64 or 128 bytes");
  static_assert(kLengthBytes < kBlock, "the length field fits in a block");

  // update feeds `length` bytes of input to the record.
  static void update(Record& r, const unsigned char* data, size_t length) {
    if (length == 0) return;
    size_t used = Traits::used(r);
    Traits::count(r, length);
    unsigned char* buffer = Traits::buffer(r);
    if (used != 0) {
      const size_t fill = kBlock - used;
      if (length < fill) {
        memcpy(buffer + used, data, length);
        return;
      }
      memcpy(buffer + used, data, fill);
      Traits::compress(r, buffer, 1);
      data += fill;
      length -= fill;
    }
    if (length >= kBlock) {
      const size_t blocks = length / kBlock;
      Traits::compress(r, data, blocks);
      data += blocks * kBlock;
      length -= blocks * kBlock;
    }
    if (length != 0) memcpy(buffer, data, length);
  }

  // finish closes the message: after it the chaining values hold the digest.
  // The record is not reset (the family's start function does that).
  static void finish(Record& r) {
    const size_t used = Traits::used(r);
    unsigned char* buffer = Traits::buffer(r);
    size_t at = used;
    buffer[at++] = 0x80;
    if (at > kBlock - kLengthBytes) {
      // The length does not fit behind the buffered bytes: one more block.
      memset(buffer + at, 0, kBlock - at);
      Traits::compress(r, buffer, 1);
      at = 0;
    }
    memset(buffer + at, 0, kBlock - kLengthBytes - at);
    Traits::length_field(r, buffer + kBlock - kLengthBytes);
    if constexpr (Traits::kCountPadding) {
      // The padding runs to the end of the block that holds the length field.
      const size_t pad = (used < kBlock - kLengthBytes) ? (kBlock - kLengthBytes - used)
                                                        : (2 * kBlock - kLengthBytes - used);
      Traits::count(r, pad + kLengthBytes);
    }
    Traits::compress(r, buffer, 1);
  }
};

}  // namespace crypto::detail

#endif
