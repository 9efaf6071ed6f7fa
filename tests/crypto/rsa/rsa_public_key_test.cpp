// The public key given as an RSAPublicKey, a SubjectPublicKeyInfo or a
// certificate is read from its own field by structure: from the first DER
// element given, read whole, and from nothing after it. openssl reads each
// row in its form: where it reads a key, that key is the one read here; the
// rows say where it is looser than the rule here.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "rsa_test_util.h"
#include "zrcrypt/rsa.h"

namespace {

using morv_test::Bytes;
using morv_test::tlv;
using rsa_test::len32;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}


Bytes seq(std::initializer_list<Bytes> parts) { return tlv(0x30, cat(parts)); }
Bytes bits(const Bytes& content, unsigned char unused = 0) { return tlv(0x03, cat({{unused}, content})); }

// The elements inside one DER element with definite lengths, whole.
std::vector<Bytes> fields(const Bytes& element) {
  auto header = [](const Bytes& b, size_t at, size_t* size) {
    size_t n = b.at(at + 1), h = 2;
    if (n >= 0x80) {
      h += n & 0x7F;
      n = 0;
      for (size_t i = 2; i < h; ++i) n = (n << 8) | b.at(at + i);
    }
    *size = h + n;
    return h;
  };
  size_t total = 0;
  size_t at = header(element, 0, &total);
  std::vector<Bytes> out;
  while (at < total) {
    size_t size = 0;
    header(element, at, &size);
    out.emplace_back(element.begin() + static_cast<ptrdiff_t>(at), element.begin() + static_cast<ptrdiff_t>(at + size));
    at += size;
  }
  return out;
}

Bytes without(std::vector<Bytes> items, size_t index) {
  items.erase(items.begin() + static_cast<ptrdiff_t>(index));
  Bytes body;
  for (const auto& i : items) body.insert(body.end(), i.begin(), i.end());
  return tlv(0x30, body);
}

Bytes with(std::vector<Bytes> items, const Bytes& more) {
  Bytes body;
  for (const auto& i : items) body.insert(body.end(), i.begin(), i.end());
  return tlv(0x30, cat({body, more}));
}

Bytes cut(const Bytes& b) { return Bytes(b.begin(), b.end() - 1); }

const Bytes kRsaEncryption = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
const Bytes kEcPublicKey = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
const Bytes kSha256WithRsa = seq({{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}, {0x05, 0x00}});
const Bytes kNull = {0x05, 0x00};

Bytes rdn(const Bytes& type, const Bytes& value) { return tlv(0x31, seq({type, value})); }

enum class Form { kRsaPublicKey, kSpki, kCertificate };

// What openssl makes of a row: the key read here, no key, or a key where
// the rule here refuses one; of octets that begin with junk it sometimes
// reads no key and sometimes, passing over what it cannot read, a later
// one, but never the foreign key.
enum class Openssl { kSame, kRefuses, kLooser, kNotTheForeignKey };

struct Row {
  const char* what;
  Form form;
  Bytes der;
  bool accepted;
  Openssl openssl;
};

// openssl's modulus of a row read in its form, or "" when it reads none.
// A SubjectPublicKeyInfo is read by "pkey": "rsa -pubin" goes on through
// the octets after one that it cannot read and takes a key further on.
std::string openssl_modulus(const Row& r, const std::string& path) {
  morv_test::ProcessResult run;
  switch (r.form) {
    case Form::kRsaPublicKey:
      run = morv_test::run_process({"openssl", "rsa", "-RSAPublicKey_in", "-inform", "DER", "-in", path, "-noout",
                                    "-modulus"});
      break;
    case Form::kSpki:
      run = morv_test::run_process({"openssl", "pkey", "-pubin", "-inform", "DER", "-in", path, "-outform", "DER"});
      if (run.status == 0)
        run = morv_test::run_process({"openssl", "rsa", "-pubin", "-inform", "DER", "-noout", "-modulus"}, run.out);
      break;
    case Form::kCertificate:
      run = morv_test::run_process({"openssl", "x509", "-inform", "DER", "-in", path, "-noout", "-modulus"});
      break;
  }
  return run.status == 0 ? run.out : std::string();
}

TEST(RsaPublicKey, ReadFromItsFieldByStructureOnly) {
  const auto& holder = rsa_test::openssl_key(1024);
  const auto& other = rsa_test::openssl_key(2048);
  zr_rsa_context want;
  zr_rsa_init(&want, 0, 0);
  ASSERT_EQ(zr_rsa_get_prikey(&want, holder.priv_der.data(), len32(holder.priv_der)), 0);

  const auto number = fields(holder.pub_der);
  ASSERT_EQ(number.size(), 2u);
  const Bytes& pub = holder.pub_der;
  const Bytes bare = seq({seq({kRsaEncryption}), bits(pub)});
  const auto cert = fields(holder.cert_der);
  ASSERT_EQ(cert.size(), 3u);
  const auto tbs = fields(cert[0]);
  ASSERT_GE(tbs.size(), 7u);  // version .. subjectPublicKeyInfo (subject at 5)
  ASSERT_EQ(tbs[0][0], 0xA0);
  // A certificate whose subject carries the other key's
  // SubjectPublicKeyInfo, ahead of its own key (without parameters).
  const Bytes cn = {0x06, 0x03, 0x55, 0x04, 0x03}, carrier = {0x06, 0x03, 0x55, 0x04, 0x2D};
  const Bytes utf8_x = {0x0C, 0x01, 'x'};
  const Bytes carrying = seq({tlv(0xA0, {0x02, 0x01, 0x02}),
                              {0x02, 0x01, 0x01},
                              kSha256WithRsa,
                              seq({rdn(cn, utf8_x)}),
                              seq({tlv(0x17, morv_test::bytes_of("250101000000Z")),
                                   tlv(0x17, morv_test::bytes_of("350101000000Z"))}),
                              seq({rdn(cn, utf8_x), rdn(carrier, other.spki_der)}),
                              bare});
  const Bytes trap = seq({carrying, kSha256WithRsa, bits(Bytes(128, 0x55))});
  // A certificate larger than the reading cursor takes (14,000 octets)
  // around a key that is not.
  const Bytes large = seq({seq({tlv(0xA0, {0x02, 0x01, 0x02}),
                                {0x02, 0x01, 0x01},
                                kSha256WithRsa,
                                seq({rdn(cn, utf8_x)}),
                                seq({tlv(0x17, morv_test::bytes_of("250101000000Z")),
                                     tlv(0x17, morv_test::bytes_of("350101000000Z"))}),
                                seq({rdn(cn, utf8_x), rdn(carrier, tlv(0x0C, Bytes(20000, 0x41)))}),
                                holder.spki_der}),
                           kSha256WithRsa, bits(Bytes(128, 0x55))});

  const Row rows[] = {
      {"RSAPublicKey", Form::kRsaPublicKey, pub, true, Openssl::kSame},
      {"SubjectPublicKeyInfo", Form::kSpki, holder.spki_der, true, Openssl::kSame},
      {"SubjectPublicKeyInfo without parameters", Form::kSpki, bare, true, Openssl::kSame},
      {"certificate", Form::kCertificate, holder.cert_der, true, Openssl::kSame},
      {"certificate whose subject carries another key", Form::kCertificate, trap, true, Openssl::kSame},
      {"certificate of 20,000 octets", Form::kCertificate, large, true, Openssl::kSame},
      // Octets after the element are not read, as openssl does not.
      {"RSAPublicKey, another key after it", Form::kRsaPublicKey, cat({pub, other.spki_der}), true, Openssl::kSame},
      {"key without parameters, another key after it", Form::kSpki, cat({bare, other.spki_der}), true,
       Openssl::kSame},
      {"certificate, two octets after it", Form::kCertificate, cat({holder.cert_der, {0, 0}}), true,
       Openssl::kSame},
      // Not one of the three forms where the octets begin.
      {"five octets, another key, the certificate", Form::kSpki,
       cat({{0xDE, 0xAD, 0xBE, 0xEF, 0x00}, other.spki_der, holder.cert_der}), false, Openssl::kNotTheForeignKey},
      {"a SEQUENCE of one INTEGER, another key", Form::kRsaPublicKey,
       cat({{0x30, 0x03, 0x02, 0x01, 0x05}, other.spki_der}), false, Openssl::kNotTheForeignKey},
      {"an empty SEQUENCE", Form::kRsaPublicKey, {0x30, 0x00}, false, Openssl::kRefuses},
      // SubjectPublicKeyInfo not read whole, or not an RSA key.
      {"algorithm other than rsaEncryption", Form::kSpki, seq({seq({kEcPublicKey, kNull}), bits(pub)}), false,
       Openssl::kRefuses},
      {"parameters other than NULL", Form::kSpki, seq({seq({kRsaEncryption, tlv(0x04, {})}), bits(pub)}), false,
       Openssl::kLooser},
      {"AlgorithmIdentifier with a third element", Form::kSpki, seq({seq({kRsaEncryption, kNull, kNull}), bits(pub)}),
       false, Openssl::kRefuses},
      {"BIT STRING with an unused bit", Form::kSpki, seq({seq({kRsaEncryption, kNull}), bits(pub, 1)}), false,
       Openssl::kLooser},
      {"octets after the RSAPublicKey in the BIT STRING", Form::kSpki,
       seq({seq({kRsaEncryption, kNull}), bits(cat({pub, {0x00}}))}), false, Openssl::kLooser},
      {"empty BIT STRING", Form::kSpki, seq({seq({kRsaEncryption, kNull}), bits({})}), false, Openssl::kRefuses},
      {"element after the BIT STRING", Form::kSpki, seq({seq({kRsaEncryption, kNull}), bits(pub), kNull}), false,
       Openssl::kRefuses},
      // RSAPublicKey not read whole.
      {"RSAPublicKey with a third INTEGER", Form::kRsaPublicKey, seq({number[0], number[1], {0x02, 0x01, 0x01}}),
       false, Openssl::kRefuses},
      {"RSAPublicKey without its exponent", Form::kRsaPublicKey, seq({number[0]}), false, Openssl::kRefuses},
      {"truncated RSAPublicKey", Form::kRsaPublicKey, cut(pub), false, Openssl::kRefuses},
      {"truncated SubjectPublicKeyInfo", Form::kSpki, cut(holder.spki_der), false, Openssl::kRefuses},
      // A certificate not read whole, or its fields out of place.
      {"truncated certificate", Form::kCertificate, cut(holder.cert_der), false, Openssl::kRefuses},
      {"certificate with an element after its signature", Form::kCertificate, with(cert, kNull), false,
       Openssl::kRefuses},
      {"certificate without a subject", Form::kCertificate,
       seq({without(tbs, 5), cert[1], cert[2]}), false, Openssl::kRefuses},
      {"certificate with a field after its last", Form::kCertificate,
       seq({with(tbs, tlv(0xA4, kNull)), cert[1], cert[2]}), false, Openssl::kRefuses},
  };

  const std::string holder_modulus = openssl_modulus(rows[0], rsa_test::write_temp("holder.der", pub));
  const std::string other_modulus =
      openssl_modulus({"", Form::kSpki, other.spki_der, false, Openssl::kSame},
                      rsa_test::write_temp("other.der", other.spki_der));
  ASSERT_FALSE(holder_modulus.empty() || other_modulus.empty());
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zr_rsa_context got;
    zr_rsa_init(&got, 0, 0);
    int32_t rc = zr_rsa_get_pubkey(&got, r.der.data(), len32(r.der));
    EXPECT_EQ(rc, r.accepted ? 0 : -1);
    if (r.accepted && rc == 0) {
      EXPECT_EQ(zrbn_cmp_zrbn(&got.N, &want.N), 0);
      EXPECT_EQ(zrbn_cmp_zrbn(&got.E, &want.E), 0);
      EXPECT_EQ(got.len, want.len);
    }
    zr_rsa_free(&got);

    std::string seen = openssl_modulus(r, rsa_test::write_temp("row.der", r.der));
    switch (r.openssl) {
      case Openssl::kSame:
      case Openssl::kLooser: EXPECT_EQ(seen, holder_modulus); break;
      case Openssl::kRefuses: EXPECT_EQ(seen, ""); break;
      case Openssl::kNotTheForeignKey: EXPECT_NE(seen, other_modulus); break;
    }
  }
  zr_rsa_free(&want);
}

}  // namespace
