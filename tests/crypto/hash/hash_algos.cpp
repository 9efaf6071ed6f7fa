#include "hash_algos.h"

#include <gtest/gtest.h>

#include "zrcrypt/hash.h"

namespace hash_test {
namespace {

template <typename Ctx, typename Init, typename Update, typename Final>
struct Generic : Streamer {
  Ctx ctx{};
  size_t n;
  Update up;
  Final fin;
  Generic(size_t digest, Init init, Update u, Final f) : n(digest), up(u), fin(f) { init(&ctx); }
  void update(const unsigned char* data, size_t len) override { up(&ctx, data, len); }
  Bytes final() override {
    Bytes out(n);
    fin(&ctx, out.data());
    return out;
  }
};

template <typename Ctx, typename Init, typename Update, typename Final>
std::unique_ptr<Streamer> make(size_t digest, Init init, Update u, Final f) {
  return std::make_unique<Generic<Ctx, Init, Update, Final>>(digest, init, u, f);
}

Algo sha2_algo(const std::string& name, const std::string& ossl, int number, size_t digest) {
  size_t block = digest > 32 ? 128 : 64;
  Algo a{name, ossl, number, digest, block, nullptr, nullptr, nullptr, nullptr};
  a.one_shot = [digest](const Bytes& m) {
    Bytes out(digest);
    EXPECT_EQ(sha2(static_cast<uint32_t>(digest), out.data(), m.data(), static_cast<uint32_t>(m.size())), 0);
    return out;
  };
  a.start = [digest] {
    return make<zr_sha2_context>(
        digest, [digest](zr_sha2_context* c) { EXPECT_EQ(sha2_init(c, static_cast<uint32_t>(digest * 8)), 0); },
        [](zr_sha2_context* c, const unsigned char* d, size_t l) { sha2_update(c, d, static_cast<uint32_t>(l)); },
        [](zr_sha2_context* c, unsigned char* o) { sha2_final(c, o); });
  };
  a.hmac_one_shot = [digest](const Bytes& k, const Bytes& m) {
    Bytes out(digest);
    EXPECT_EQ(sha2_HMAC(static_cast<uint32_t>(digest), k.data(), static_cast<uint32_t>(k.size()), m.data(),
                        static_cast<uint32_t>(m.size()), out.data(), static_cast<uint32_t>(digest)),
              0);
    return out;
  };
  a.hmac_start = [digest](const Bytes& k) {
    return make<zr_sha2_hmac_context>(
        digest,
        [digest, k](zr_sha2_hmac_context* c) {
          EXPECT_EQ(sha2_HMAC_init(c, static_cast<uint32_t>(digest), k.data(), static_cast<uint32_t>(k.size())), 0);
        },
        [](zr_sha2_hmac_context* c, const unsigned char* d, size_t l) { sha2_HMAC_update(c, d, static_cast<uint32_t>(l)); },
        [digest](zr_sha2_hmac_context* c, unsigned char* o) { sha2_HMAC_final(c, o, static_cast<uint32_t>(digest)); });
  };
  return a;
}

std::vector<Algo> build() {
  std::vector<Algo> v;
  {
    Algo a{"MD5", "md5", 100, 16, 64, nullptr, nullptr, nullptr, nullptr};
    a.one_shot = [](const Bytes& m) {
      Bytes out(16);
      md5_Digest(out.data(), m.data(), static_cast<uint32_t>(m.size()));
      return out;
    };
    a.start = [] {
      return make<zr_md5_context>(
          16, [](zr_md5_context* c) { md5_Init(c); },
          [](zr_md5_context* c, const unsigned char* d, size_t l) { md5_Update(c, d, static_cast<int32_t>(l)); },
          [](zr_md5_context* c, unsigned char* o) { md5_Final(c, o); });
    };
    a.hmac_one_shot = [](const Bytes& k, const Bytes& m) {
      Bytes out(16);
      md5_HMAC(out.data(), k.data(), static_cast<int32_t>(k.size()), m.data(), static_cast<uint32_t>(m.size()));
      return out;
    };
    a.hmac_start = [](const Bytes& k) {
      return make<zr_md5_context>(
          16, [k](zr_md5_context* c) { md5_hmac_Init(c, k.data(), static_cast<int32_t>(k.size())); },
          [](zr_md5_context* c, const unsigned char* d, size_t l) { md5_hmac_Update(c, d, static_cast<int32_t>(l)); },
          [](zr_md5_context* c, unsigned char* o) { md5_hmac_Final(c, o); });
    };
    v.push_back(a);
  }
  {
    Algo a{"HAS-160", "", 101, 20, 64, nullptr, nullptr, nullptr, nullptr};
    a.one_shot = [](const Bytes& m) {
      Bytes out(20);
      has160_Digest(out.data(), m.data(), static_cast<uint32_t>(m.size()));
      return out;
    };
    a.start = [] {
      return make<zr_has160_context>(
          20, [](zr_has160_context* c) { has160_Init(c); },
          [](zr_has160_context* c, const unsigned char* d, size_t l) { has160_Update(c, d, static_cast<uint32_t>(l)); },
          [](zr_has160_context* c, unsigned char* o) { has160_Final(c, o); });
    };
    a.hmac_one_shot = [](const Bytes& k, const Bytes& m) {
      Bytes out(20);
      has160_HMAC(out.data(), k.data(), static_cast<int32_t>(k.size()), m.data(), static_cast<uint32_t>(m.size()));
      return out;
    };
    a.hmac_start = [](const Bytes& k) {
      return make<zr_has160_hmac_context>(
          20, [k](zr_has160_hmac_context* c) { has160_HMAC_Init(c, k.data(), static_cast<int32_t>(k.size())); },
          [](zr_has160_hmac_context* c, const unsigned char* d, size_t l) {
            has160_HMAC_Update(c, d, static_cast<uint32_t>(l));
          },
          [](zr_has160_hmac_context* c, unsigned char* o) { has160_HMAC_Final(c, o); });
    };
    v.push_back(a);
  }
  {
    Algo a{"SHA-1", "sha1", 102, 20, 64, nullptr, nullptr, nullptr, nullptr};
    a.one_shot = [](const Bytes& m) {
      Bytes out(20);
      sha1(out.data(), m.data(), static_cast<uint32_t>(m.size()));
      return out;
    };
    a.start = [] {
      return make<zr_sha1_context>(
          20, [](zr_sha1_context* c) { sha1_Init(c); },
          [](zr_sha1_context* c, const unsigned char* d, size_t l) {
            EXPECT_EQ(sha1_Update(c, d, static_cast<uint32_t>(l)), 0);
          },
          [](zr_sha1_context* c, unsigned char* o) { sha1_Final(c, o); });
    };
    a.hmac_one_shot = [](const Bytes& k, const Bytes& m) {
      Bytes out(20);
      sha1_HMAC(out.data(), k.data(), static_cast<int32_t>(k.size()), m.data(), static_cast<uint32_t>(m.size()));
      return out;
    };
    a.hmac_start = [](const Bytes& k) {
      return make<zr_sha1_hmac_context>(
          20, [k](zr_sha1_hmac_context* c) { sha1_HMAC_Init(c, k.data(), static_cast<int32_t>(k.size())); },
          [](zr_sha1_hmac_context* c, const unsigned char* d, size_t l) {
            sha1_HMAC_Update(c, d, static_cast<uint32_t>(l));
          },
          [](zr_sha1_hmac_context* c, unsigned char* o) { sha1_HMAC_Final(c, o); });
    };
    v.push_back(a);
  }
  v.push_back(sha2_algo("SHA-224", "sha224", 103, 28));
  v.push_back(sha2_algo("SHA-256", "sha256", 104, 32));
  v.push_back(sha2_algo("SHA-384", "sha384", 105, 48));
  v.push_back(sha2_algo("SHA-512", "sha512", 106, 64));
  return v;
}

}  // namespace

const std::vector<Algo>& algos() {
  static const std::vector<Algo> v = build();
  return v;
}

const Algo& algo(const std::string& name) {
  for (const auto& a : algos())
    if (a.name == name) return a;
  ADD_FAILURE() << "no algorithm " << name;
  return algos().front();
}

}  // namespace hash_test
