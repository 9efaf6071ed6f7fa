// Helpers of the runtime core tests: a counting allocator behind the global
// hooks, and a world initialised with the schema's control table.
#ifndef MORV_TESTS_ASN1_CORE_TEST_WORLD_H
#define MORV_TESTS_ASN1_CORE_TEST_WORLD_H

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"

namespace core_test {

// A Name (PDU 72) of five RDNs, one of them with two attributes.
inline constexpr char kNameDer[] =
    "3082010e310b3009060355040613024b5231143012060355040a0c0b4578616d706c65204f72673122300f060355040b"
    "0c08556e6974204f6e65300f060355040b1308556e69742054776f3181a83081a506035504030c819d54657374657220"
    "787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878"
    "787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878"
    "787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878"
    "787878787878311a301806092a864886f70d010901160b6140622e6578616d706c65";
inline constexpr int kPduName = 72;

// Counting allocator installed in mallocp/freep: counts live blocks, logs
// sizes and the order of releases, and can fail the N-th allocation.
struct CountingAllocator {
  static long live;
  static long allocations;
  static long fail_at;  // 1-based allocation number that fails; 0: none
  static std::vector<size_t> sizes;
  static std::vector<void*> released;
  static std::set<void*> blocks;
  static void* allocate(size_t n);
  static void release(void* p);
  static void reset();
};

// Installs the counting allocator in the global hooks for its lifetime.
class CountingHooks {
 public:
  CountingHooks();
  ~CountingHooks();

 private:
  Asn1AllocHook m_malloc;
  Asn1FreeHook m_free;
};

// Links the given drivers into the BER/DER slots for its lifetime.
class FakeDrivers {
 public:
  FakeDrivers(Asn1EncodeDriver encoder, Asn1DecodeDriver decoder);
  ~FakeDrivers();

 private:
  Asn1EncodeDriver m_encoder;
  Asn1DecodeDriver m_decoder;
};

// Drivers that run the control table's entries under the entry recovery,
// as the BER/DER drivers do.
int dispatching_encoder(Asn1World* world, int pdu, void* value, EncodedBuffer* output, uint32_t flags);
int dispatching_decoder(Asn1World* world, int* pdu, EncodedBuffer* input, void** value, uint32_t flags);

// Runs body under the entry recovery with memory released on failure;
// returns 0 or the raised code.
int run_op(Asn1World* world, const std::function<void()>& body);

}  // namespace core_test

#endif
