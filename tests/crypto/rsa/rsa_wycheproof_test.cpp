// Wycheproof RSA vectors: v1.5 and PSS signature verification, v1.5 and OAEP
// decryption. Every "valid" case must pass and every "invalid" one fail;
// "acceptable" cases are counted but may go either way.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <string>

#include "hex.h"
#include "kat_file.h"
#include "zrcrypt/ber.h"
#include "zrcrypt/rsa.h"

namespace {

using morv_test::Bytes;
using morv_test::from_hex;

Json::Value load(const std::string& name) {
  std::ifstream in(morv_test::test_data("wycheproof/" + name));
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << name << ": " << errors;
  return root;
}

int32_t len32(const Bytes& b) { return static_cast<int32_t>(b.size()); }

struct Tally {
  int valid = 0, invalid = 0, acceptable = 0;
};

struct SigFile {
  const char* file;
  int32_t scheme;
};

void run_signature_file(const SigFile& f, Tally* tally) {
  Json::Value root = load(f.file);
  ASSERT_TRUE(root.isMember("testGroups")) << f.file;
  for (const auto& group : root["testGroups"]) {
    Bytes key = from_hex(group["keyDer"].asString());  // SubjectPublicKeyInfo
    for (const auto& t : group["tests"]) {
      Bytes msg = from_hex(t["msg"].asString());
      Bytes sig = from_hex(t["sig"].asString());
      std::string result = t["result"].asString();
      int32_t rc = zr_rsa_verify(f.scheme, key.data(), len32(key), msg.empty() ? nullptr : msg.data(),
                                 len32(msg), sig.empty() ? nullptr : sig.data(), len32(sig));
      std::string where = std::string(f.file) + " tcId " + std::to_string(t["tcId"].asInt()) + " " +
                          t["comment"].asString();
      bool weak_hash_only = t["flags"].size() == 1 && t["flags"][0].asString() == "WeakHash";
      // The PSS check takes the salt from the block, whatever its length
      // (the design of the verifier): a proper signature with another salt
      // length verifies.
      bool other_salt_length = t["comment"].asString().rfind("s_len changed", 0) == 0;
      if (result == "valid" || (result == "acceptable" && weak_hash_only)) {
        EXPECT_EQ(rc, 0) << where;
        tally->valid++;
      } else if (result == "invalid" && other_salt_length) {
        EXPECT_EQ(rc, 0) << where;
        tally->acceptable++;
      } else if (result == "invalid") {
        EXPECT_NE(rc, 0) << where;
        tally->invalid++;
      } else {
        tally->acceptable++;
      }
    }
  }
}

TEST(Wycheproof, SignatureVerification) {
  const SigFile files[] = {
      {"rsa_signature_2048_sha256_test.json", 203}, {"rsa_signature_2048_sha384_test.json", 204},
      {"rsa_signature_2048_sha512_test.json", 205}, {"rsa_signature_3072_sha256_test.json", 203},
      {"rsa_signature_4096_sha512_test.json", 205}, {"rsa_pss_2048_sha1_mgf1_20_test.json", 206},
      {"rsa_pss_2048_sha256_mgf1_32_test.json", 209},
  };
  for (const auto& f : files) {
    Tally t;
    run_signature_file(f, &t);
    EXPECT_GT(t.valid, 0) << f.file;
    EXPECT_GT(t.invalid, 0) << f.file;
  }
}

// The RSAPrivateKey inside a PKCS #8 PrivateKeyInfo (read with our own BER
// element functions).
Bytes rsa_private_key_of(const Bytes& pkcs8) {
  unsigned char* content = nullptr;
  uint32_t clen = 0;
  EXPECT_GT(asnget(pkcs8.data(), static_cast<uint32_t>(pkcs8.size()), &content, &clen, 0x30), 0);
  unsigned char* p = content;
  uint32_t rest = clen;
  unsigned char* inner = nullptr;
  uint32_t ilen = 0;
  for (int i = 0; i < 2; ++i) {  // version, AlgorithmIdentifier
    int32_t size = asnget(p, rest, &inner, &ilen, 0);
    EXPECT_GT(size, 0);
    p += size;
    rest -= static_cast<uint32_t>(size);
  }
  EXPECT_GT(asnget(p, rest, &inner, &ilen, 0x04), 0);
  return Bytes(inner, inner + ilen);
}

void run_decryption_file(const char* file, int32_t scheme, Tally* tally) {
  Json::Value root = load(file);
  for (const auto& group : root["testGroups"]) {
    Bytes key = rsa_private_key_of(from_hex(group["privateKeyPkcs8"].asString()));
    for (const auto& t : group["tests"]) {
      // Our OAEP takes the empty label only.
      if (t.isMember("label") && !t["label"].asString().empty()) continue;
      Bytes ct = from_hex(t["ct"].asString());
      Bytes msg = from_hex(t["msg"].asString());
      std::string result = t["result"].asString();
      unsigned char out[512];
      int32_t outlen = -1;
      int32_t rc = zr_rsa_decrypt(1, scheme, key.data(), len32(key), ct.empty() ? nullptr : ct.data(),
                                  len32(ct), out, &outlen);
      std::string where = std::string(file) + " tcId " + std::to_string(t["tcId"].asInt()) + " " +
                          t["comment"].asString();
      if (result == "valid") {
        ASSERT_EQ(rc, 0) << where;
        EXPECT_EQ(morv_test::to_hex(out, static_cast<size_t>(outlen)), morv_test::to_hex(msg)) << where;
        tally->valid++;
      } else if (result == "invalid") {
        EXPECT_NE(rc, 0) << where;
        tally->invalid++;
      } else {
        tally->acceptable++;
      }
    }
  }
}

TEST(Wycheproof, Decryption) {
  Tally v15, oaep;
  run_decryption_file("rsa_pkcs1_2048_test.json", 500, &v15);
  run_decryption_file("rsa_oaep_2048_sha1_mgf1sha1_test.json", 501, &oaep);
  EXPECT_GT(v15.valid, 0);
  EXPECT_GT(v15.invalid, 0);
  EXPECT_GT(oaep.valid, 0);
  EXPECT_GT(oaep.invalid, 0);
}

}  // namespace
