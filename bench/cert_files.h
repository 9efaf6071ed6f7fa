// Helpers of the certificate programs of bench/ (cert_decode.cpp,
// cert_hostile.cpp): CPU time of the process and whole files.
#ifndef MORV_BENCH_CERT_FILES_H
#define MORV_BENCH_CERT_FILES_H

#include <time.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace bench {

using Bytes = std::vector<unsigned char>;

// CPU time of the process in seconds, as Google Benchmark and `openssl
// speed` count it.
inline double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The whole file; false when it cannot be read or is empty.
inline bool read_file(const char* path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out->empty();
}

}  // namespace bench

#endif
