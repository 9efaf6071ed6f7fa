// Certificate decode + free: asn1Decode of a Certificate and asn1FreePDU of
// the value, per certificate, over the DER files named on the command line.
// openssl_peer.c measures d2i_X509 + X509_free the same way.
//
//   cert_decode <seconds> <certificate.der>...
//
// Every certificate is first decoded, re-encoded and compared with its file
// (a certificate the codec refuses or changes stops the run with status 1),
// then counted once for its allocations, then decoded and freed in passes
// over the whole set until <seconds> have gone by (at least one pass; 0 is a
// smoke run). Times are CPU time of the process, as Google Benchmark and
// `openssl speed` count them: waiting for a core on a loaded machine counts on
// neither side. One line is printed:
//   certificates=N ns_per_cert=T allocations_per_cert=A frees_per_cert=F reallocations_per_cert=R
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/values.h"
#include "cert_files.h"

namespace {

using bench::Bytes;
using bench::cpu_seconds;
using bench::read_file;

int decode_and_free(Asn1World* world, const Bytes& der) {
  int pdu = PDU_Certificate;
  EncodedBuffer in{static_cast<int64_t>(der.size()), const_cast<unsigned char*>(der.data())};
  void* value = nullptr;
  const int rc = asn1Decode(world, &pdu, &in, &value);
  if (rc != 0) return rc;
  return asn1FreePDU(world, PDU_Certificate, value);
}

// Decodes and re-encodes one certificate: true when the octets come back.
bool round_trips(Asn1World* world, const Bytes& der) {
  int pdu = PDU_Certificate;
  EncodedBuffer in{static_cast<int64_t>(der.size()), const_cast<unsigned char*>(der.data())};
  void* value = nullptr;
  if (asn1Decode(world, &pdu, &in, &value) != 0) return false;
  EncodedBuffer out{0, nullptr};
  const bool same = asn1Encode(world, PDU_Certificate, value, &out) == 0 &&
                    Bytes(out.value, out.value + out.length) == der;
  if (out.value != nullptr) asn1FreeBuf(world, out.value);
  return asn1FreePDU(world, PDU_Certificate, value) == 0 && same;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <seconds> <certificate.der>...\n", argv[0]);
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  std::vector<Bytes> certificates;
  for (int i = 2; i < argc; ++i) {
    Bytes der;
    if (!read_file(argv[i], &der)) {
      std::fprintf(stderr, "cert_decode: cannot read %s\n", argv[i]);
      return 1;
    }
    certificates.push_back(std::move(der));
  }

  Asn1World world{};
  if (asn1init(&world, pkix1) != 0 || asn1SetEncodingRules(&world, ASN1_RULES_DER) != 0 ||
      asn1SetFlags(&world, 0xA00) != 0) {
    std::fprintf(stderr, "cert_decode: the codec does not start\n");
    return 1;
  }
  int status = 0;
  for (size_t i = 0; i < certificates.size(); ++i) {
    if (!round_trips(&world, certificates[i])) {
      std::fprintf(stderr, "cert_decode: %s does not decode and re-encode: %s\n", argv[i + 2],
                   asn1GetErrMsg(&world));
      status = 1;
    }
  }
  if (status != 0) {
    asn1term(&world);
    return status;
  }

  alloc_count_start();
  for (const Bytes& der : certificates) status |= decode_and_free(&world, der);
  const AllocCounts counts = alloc_count_stop();

  const double start = cpu_seconds();
  uint64_t decoded = 0;
  double elapsed = 0;
  do {
    for (const Bytes& der : certificates) status |= decode_and_free(&world, der);
    decoded += certificates.size();
    elapsed = cpu_seconds() - start;
  } while (elapsed < seconds);
  asn1term(&world);
  if (status != 0) {
    std::fprintf(stderr, "cert_decode: a decode or free failed while timing\n");
    return 1;
  }

  const double n = static_cast<double>(certificates.size());
  std::printf("certificates=%zu ns_per_cert=%.1f allocations_per_cert=%.2f frees_per_cert=%.2f "
              "reallocations_per_cert=%.2f\n",
              certificates.size(), elapsed * 1e9 / static_cast<double>(decoded),
              static_cast<double>(counts.allocations) / n, static_cast<double>(counts.frees) / n,
              static_cast<double>(counts.reallocations) / n);
  return 0;
}
