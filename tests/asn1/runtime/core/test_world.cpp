#include "test_world.h"

#include <cstdlib>

namespace core_test {

long CountingAllocator::live = 0;
long CountingAllocator::allocations = 0;
long CountingAllocator::fail_at = 0;
std::vector<size_t> CountingAllocator::sizes;
std::vector<void*> CountingAllocator::released;
std::set<void*> CountingAllocator::blocks;

void* CountingAllocator::allocate(size_t n) {
  ++allocations;
  if (fail_at != 0 && allocations == fail_at) return nullptr;
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p) {
    ++live;
    sizes.push_back(n);
    blocks.insert(p);
  }
  return p;
}

void CountingAllocator::release(void* p) {
  if (p == nullptr) return;
  if (blocks.erase(p) == 1) --live;
  released.push_back(p);
  std::free(p);
}

void CountingAllocator::reset() {
  allocations = 0;
  fail_at = 0;
  sizes.clear();
  released.clear();
}

CountingHooks::CountingHooks() : m_malloc(mallocp), m_free(freep) {
  CountingAllocator::reset();
  mallocp = CountingAllocator::allocate;
  freep = CountingAllocator::release;
}

CountingHooks::~CountingHooks() {
  mallocp = m_malloc;
  freep = m_free;
}

FakeDrivers::FakeDrivers(Asn1EncodeDriver encoder, Asn1DecodeDriver decoder)
    : m_encoder(asn1EncoderSlot(ASN1_RULES_BER)), m_decoder(asn1DecoderSlot(ASN1_RULES_BER)) {
  asn1LinkDrivers(ASN1_RULES_BER, encoder, decoder);
}

FakeDrivers::~FakeDrivers() { asn1LinkDrivers(ASN1_RULES_BER, m_encoder, m_decoder); }

int run_op(Asn1World* world, const std::function<void()>& body) {
  _asn1_resetMem(world);
  return asn1::run_entry(
      world,
      [&] {
        body();
        return 0;
      },
      [&](int) { _asn1FreeEncMemory(world); });
}

int dispatching_encoder(Asn1World* world, int pdu, void* value, EncodedBuffer*, uint32_t) {
  world->frameList = nullptr;
  return run_op(world, [&] { world->controlTable->encode(world, pdu, value); });
}

int dispatching_decoder(Asn1World* world, int* pdu, EncodedBuffer*, void** value, uint32_t) {
  world->frameList = nullptr;
  return run_op(world, [&] { world->controlTable->decode(world, pdu, value); });
}

}  // namespace core_test
