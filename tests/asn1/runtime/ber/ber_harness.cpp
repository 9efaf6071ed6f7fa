#include "ber_harness.h"

#include <gtest/gtest.h>

#include "hex.h"

namespace bertest {
namespace {

const Reader *g_reader = nullptr;
const Writer *g_writer = nullptr;
bool g_front = false;

int test_init(Asn1World *world) {
  asn1LinkBer(world);
  world->worldFlags |= ASN1_WORLD_DER_SUPPORT;
  return 0;
}

void test_decode(Asn1World *world, int *, void **value) {
  world->operation = ASN1_OPERATION_DECODE;
  world->pduNumber = 0;
  const unsigned char *cursor = world->inputCursor;
  int64_t left = world->inputLeft;
  (*g_reader)(world, &cursor, &left);
  world->inputCursor = cursor;
  world->inputLeft = left;
  static int marker;
  *value = &marker;
  world->messageBuffer = nullptr;
}

// Shaped like a PDU encoder: the caller's buffer from its end, or chunks.
void test_encode(Asn1World *world, int, void *) {
  world->operation = ASN1_OPERATION_ENCODE;
  world->pduNumber = 0;
  const bool area = world->callerBuffer != 0;
  unsigned char *cursor = area ? world->outputAddress + world->outputLength : nullptr;
  int64_t left = area ? world->outputLength : 0;
  int64_t written = (*g_writer)(world, &cursor, &left);
  if (written < 0) written = -written;
  if (area) {
    if (g_front) {
      memmove(world->outputAddress, cursor, static_cast<size_t>(written));
    } else {
      world->outputAddress = cursor;
    }
    world->outputLength = written;
  } else if (!(world->encodingFlags & ASN1_FLAG_COUNT_ONLY)) {
    world->outputAddress = nullptr;
    _asn1_set_outmem_d(world, left, &world->outputLength, &world->outputAddress);
  }
  world->messageBuffer = nullptr;
}

int test_free(Asn1World *, int, void *) { return 0; }

const ControlTable kTable = {test_init, test_encode, test_decode, test_free, ASN1_RUNTIME_VERSION,
                             {}, 0, {}};

}  // namespace

TestWorld::TestWorld(int rules, uint32_t flags) {
  EXPECT_EQ(asn1init(&m_world, &kTable), 0);
  asn1SetEncodingRules(&m_world, rules);
  m_world.encodingRules = rules;
  asn1SetFlags(&m_world, flags);
}

TestWorld::~TestWorld() { asn1term(&m_world); }

Outcome TestWorld::decode(const Bytes &input, const Reader &reader, int64_t *consumed,
                          void *area, int64_t area_size) {
  m_kept.clear();
  g_reader = &reader;
  int pdu = 1;
  EncodedBuffer buffer{static_cast<int64_t>(input.size()),
                       const_cast<unsigned char *>(input.empty() ? reinterpret_cast<const unsigned char *>("")
                                                                 : input.data())};
  void *value = area;
  if (area) m_world.decodingOutputLength = area_size;
  Outcome o;
  o.code = asn1Decode(&m_world, &pdu, &buffer, &value);
  if (o.code != 0) {
    const char *m = asn1GetErrMsg(&m_world);
    o.message = m ? m : "";
    if (!area) {
      EXPECT_EQ(value, nullptr);
    }
  } else if (!area) {
    for (void *p : m_kept) asn1FreeBuf(&m_world, p);
  }
  if (consumed) *consumed = m_world.extension->inputTaken;
  m_kept.clear();
  g_reader = nullptr;
  return o;
}

Outcome TestWorld::encode(const Writer &writer, Bytes *out, Bytes *area, bool front_of_area) {
  g_writer = &writer;
  g_front = front_of_area;
  EncodedBuffer buffer{0, nullptr};
  if (area) buffer = {static_cast<int64_t>(area->size()), area->data()};
  Outcome o;
  o.code = asn1Encode(&m_world, 1, this, &buffer);
  if (o.code != 0) {
    const char *m = asn1GetErrMsg(&m_world);
    o.message = m ? m : "";
  } else if (out) {
    if (buffer.value)
      out->assign(buffer.value, buffer.value + buffer.length);
    else
      out->assign(static_cast<size_t>(buffer.length), 0);  // count only
    if (!area && buffer.value) asn1FreeBuf(&m_world, buffer.value);
  }
  g_writer = nullptr;
  return o;
}

std::string decode_message(const std::string &text) { return "D" + text + ".\n"; }
std::string encode_message(const std::string &text) { return "E" + text + ".\n"; }

std::string hex(const void *p, int64_t n) {
  return n > 0 ? morv_test::to_hex(p, static_cast<size_t>(n)) : std::string();
}

Bytes unhex(const std::string &text) { return morv_test::from_hex(text); }

}  // namespace bertest
