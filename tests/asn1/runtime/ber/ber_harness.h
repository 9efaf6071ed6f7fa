// A world with a control table of its own, whose decode and encode entries
// run a test's reader or writer inside the runtime's drivers, so that every
// primitive is exercised with the real recovery, memory and messages.
#ifndef MORV_TESTS_ASN1_BER_HARNESS_H
#define MORV_TESTS_ASN1_BER_HARNESS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "asn1/ber.h"
#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"
#include "asn1/values.h"

namespace bertest {

using Bytes = std::vector<unsigned char>;
using Reader = std::function<void(Asn1World *, const unsigned char **, int64_t *)>;
using Writer = std::function<int64_t(Asn1World *, unsigned char **, int64_t *)>;

struct Outcome {
  int code = 0;
  std::string message;  // the composed text, empty on success
};

class TestWorld {
 public:
  explicit TestWorld(int rules = ASN1_RULES_DER, uint32_t flags = 0xA00);
  ~TestWorld();
  TestWorld(const TestWorld &) = delete;
  TestWorld &operator=(const TestWorld &) = delete;

  Asn1World *get() { return &m_world; }

  // Decodes `input` through asn1Decode; the reader runs on the input cursor.
  // Blocks the reader hands to keep() are released after a success.
  Outcome decode(const Bytes &input, const Reader &reader, int64_t *consumed = nullptr,
                 void *area = nullptr, int64_t area_size = 0);
  // Encodes through asn1Encode: the writer writes backwards and returns the
  // octets written.  `area` (optional) is the caller's buffer.
  Outcome encode(const Writer &writer, Bytes *out, Bytes *area = nullptr,
                 bool front_of_area = false);

  // A block of a decoded value that the test releases after a success.
  void keep(void *block) {
    if (block) m_kept.push_back(block);
  }

 private:
  Asn1World m_world{};
  std::vector<void *> m_kept;
};

// "D" / "E", the text and its argument, ".\n": how a message of an
// operation without a PDU reads.
std::string decode_message(const std::string &text);
std::string encode_message(const std::string &text);

std::string hex(const void *p, int64_t n);
Bytes unhex(const std::string &text);

}  // namespace bertest

#endif
