// One table over the module's hash families, so that every test runs each
// algorithm through the same three calls.
#ifndef TESTS_CRYPTO_HASH_ALGOS_H
#define TESTS_CRYPTO_HASH_ALGOS_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hex.h"

namespace hash_test {

using morv_test::Bytes;

// A streaming hash or HMAC under test.
struct Streamer {
  virtual ~Streamer() = default;
  virtual void update(const unsigned char* data, size_t len) = 0;
  virtual Bytes final() = 0;
};

struct Algo {
  std::string name;         // as in the known-answer files ("SHA-256")
  std::string openssl;      // openssl digest name, empty when OpenSSL lacks it
  int number;               // module hash number (100-106)
  size_t digest;            // digest size
  size_t block;             // block size
  std::function<Bytes(const Bytes&)> one_shot;
  std::function<std::unique_ptr<Streamer>()> start;
  // HMAC through the family's own functions (one-shot and streaming).
  std::function<Bytes(const Bytes& key, const Bytes& data)> hmac_one_shot;
  std::function<std::unique_ptr<Streamer>(const Bytes& key)> hmac_start;
};

const std::vector<Algo>& algos();
const Algo& algo(const std::string& name);

}  // namespace hash_test

#endif
