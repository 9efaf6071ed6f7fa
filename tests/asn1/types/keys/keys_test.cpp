// Key containers: DER made by openssl (PKCS #8 private keys in the clear and
// under a password, RSA keys, a signed public key and challenge) decoded,
// re-encoded and copied byte for byte; the PBEParameter salt bound and the
// hand-made DSS values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/types/messages.h"
#include "asn1/values.h"
#include "hex.h"
#include "../codec_fixture.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;
std::string hexs(const Bytes &b) { return morv_test::to_hex(b); }
Bytes hex(const std::string &h) { return morv_test::from_hex(h); }


// Release hook that checks the watched block is wiped when it is released.
const unsigned char *g_watch = nullptr;
size_t g_watch_size = 0;
int g_watch_state = 0;  // 0 not seen, 1 wiped, 2 not wiped

void watching_free(void *p) {
  if (p != nullptr && p == g_watch) {
    g_watch_state = 1;
    for (size_t i = 0; i < g_watch_size; i++) {
      if (g_watch[i] != 0) g_watch_state = 2;
    }
  }
  std::free(p);
}

class Keys : public morv_test::CodecFixture {};

TEST_F(Keys, OpensslKeyContainers) {
  morv_test::TempDir dir;
  morv_test::openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out",
                      dir.file("k.pem")});
  morv_test::openssl({"pkcs8", "-topk8", "-nocrypt", "-in", dir.file("k.pem"), "-outform", "DER",
                      "-out", dir.file("p8.der")});
  morv_test::openssl({"pkcs8", "-topk8", "-v1", "PBE-SHA1-3DES", "-iter", "2048", "-passout",
                      "pass:secret", "-in", dir.file("k.pem"), "-outform", "DER", "-out",
                      dir.file("ep8.der")});
  morv_test::openssl({"rsa", "-in", dir.file("k.pem"), "-RSAPublicKey_out", "-outform", "DER",
                      "-out", dir.file("pub.der")});
  morv_test::openssl({"rsa", "-in", dir.file("k.pem"), "-traditional", "-outform", "DER", "-out",
                      dir.file("rsa.der")});
  const Bytes p8 = morv_test::read_file(dir.file("p8.der"));
  const Bytes ep8 = morv_test::read_file(dir.file("ep8.der"));
  round_trip(PDU_PrivateKeyInfo, p8);
  round_trip(PDU_EncryptedPrivateKeyInfo, ep8);
  round_trip(PDU_PKIX1Explicit88_RSAPublicKey, morv_test::read_file(dir.file("pub.der")));
  round_trip(PDU_RSAPrivateKey, morv_test::read_file(dir.file("rsa.der")));

  // The key inside the PKCS #8 container is the RSAPrivateKey.
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_PrivateKeyInfo, p8, &v), 0);
  const PrivateKeyInfo *pki = static_cast<const PrivateKeyInfo *>(v);
  EXPECT_EQ(pki->version, 0);
  EXPECT_EQ(pki->bit_mask, 0);
  const Bytes inner(pki->privateKey.value, pki->privateKey.value + pki->privateKey.length);
  EXPECT_EQ(hexs(inner), hexs(morv_test::read_file(dir.file("rsa.der"))));
  asn1FreePDU(&m_world, PDU_PrivateKeyInfo, v);

  // The PBE parameters inside the encrypted one: 8 octets of salt, 2048 rounds.
  ASSERT_EQ(decode(PDU_EncryptedPrivateKeyInfo, ep8, &v), 0);
  const EncryptedPrivateKeyInfo *e = static_cast<const EncryptedPrivateKeyInfo *>(v);
  ASSERT_TRUE(e->encryptionAlgorithm.bit_mask & AlgorithmIdentifier_parameters_present);
  const Bytes params(e->encryptionAlgorithm.parameters.value,
                     e->encryptionAlgorithm.parameters.value +
                         e->encryptionAlgorithm.parameters.length);
  asn1FreePDU(&m_world, PDU_EncryptedPrivateKeyInfo, v);
  round_trip(PDU_PBEParameter, params);
  ASSERT_EQ(decode(PDU_PBEParameter, params, &v), 0);
  EXPECT_EQ(static_cast<PBEParameter *>(v)->salt.length, 8);
  EXPECT_EQ(static_cast<PBEParameter *>(v)->iterationCount, 2048);
  asn1FreePDU(&m_world, PDU_PBEParameter, v);

  // A signed public key and challenge.
  std::string spkac = morv_test::openssl(
      {"spkac", "-key", dir.file("k.pem"), "-challenge", "hello", "-digest", "sha256"});
  ASSERT_EQ(spkac.rfind("SPKAC=", 0), 0u);
  spkac = spkac.substr(6);
  while (!spkac.empty() && (spkac.back() == '\n' || spkac.back() == '\r')) spkac.pop_back();
  morv_test::write_file(dir.file("spkac.b64"), spkac + "\n");
  morv_test::openssl({"base64", "-d", "-A", "-in", dir.file("spkac.b64"), "-out",
                      dir.file("spkac.der")});
  Bytes sp = morv_test::read_file(dir.file("spkac.der"));
  // openssl writes the challenge as an IA5String; this schema has a
  // PrintableString there (same contents, identifier 0x13).
  const Bytes ia5 = {0x16, 0x05, 'h', 'e', 'l', 'l', 'o'};
  auto at = std::search(sp.begin(), sp.end(), ia5.begin(), ia5.end());
  ASSERT_NE(at, sp.end());
  void *refused = nullptr;
  EXPECT_EQ(decode(PDU_SignedPublicKeyAndChallenge, sp, &refused), 5);
  *at = 0x13;
  round_trip(PDU_SignedPublicKeyAndChallenge, sp);
  ASSERT_EQ(decode(PDU_SignedPublicKeyAndChallenge, sp, &v), 0);
  EXPECT_STREQ(static_cast<SignedPublicKeyAndChallenge *>(v)->publicKeyAndChallenge.challenge,
               "hello");
  asn1FreePDU(&m_world, PDU_SignedPublicKeyAndChallenge, v);
}

TEST_F(Keys, PrivateKeyInfoAttributes) {
  // version 0, rsaEncryption with NULL, a 1-octet key, one attribute under [0].
  const Bytes der = hex(
      "3027020100300d06092a864886f70d0101010500040101"
      "a010300e0603550429310704010004026869");
  round_trip(PDU_PrivateKeyInfo, der);
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_PrivateKeyInfo, der, &v), 0) << message();
  const PrivateKeyInfo *p = static_cast<const PrivateKeyInfo *>(v);
  EXPECT_EQ(p->bit_mask, PrivateKeyInfo_attributes_present);
  ASSERT_NE(p->attributes, nullptr);
  // The two values of the attribute's SET OF ANY.
  const AttributeValues_node *a = p->attributes->value.values;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->next, nullptr);
  EXPECT_EQ(a->value.length, 3u);
  EXPECT_EQ(a->next->value.length, 4u);
  asn1FreePDU(&m_world, PDU_PrivateKeyInfo, v);
}

TEST_F(Keys, PbeParameterSaltBound) {
  // 8 octets and 2048 rounds.
  round_trip(PDU_PBEParameter, hex("300e0408010203040506070802020800"));
  // 9 octets: refused both ways, whatever the size-check flag.
  void *v = nullptr;
  EXPECT_EQ(decode(PDU_PBEParameter, hex("300f040901020304050607080902020800"), &v), 17);
  EXPECT_EQ(message(),
            "D0063S: Size constraint violated, length of value = 9; check field 'salt' (type: "
            "OCTET STRING) of PDU #86 'PBEParameter'.\n");
  PBEParameter p{};
  p.salt.length = 9;
  p.iterationCount = 1;
  Bytes out;
  EXPECT_EQ(encode(PDU_PBEParameter, &p, &out), 16);
  EXPECT_EQ(message(),
            "E0016S: Size constraint exceeded, length of value = 9; check field 'salt' (type: "
            "OCTET STRING) of PDU #86 'PBEParameter'.\n");
  // No salt at all is written with its own length.
  p.salt.length = 0;
  ASSERT_EQ(encode(PDU_PBEParameter, &p, &out), 0);
  EXPECT_EQ(hexs(out), "30050400020101");
}

TEST_F(Keys, DssValuesAndDomainParameters) {
  round_trip(PDU_Dss_Sig_Value, hex("3006020105020107"));
  round_trip(PDU_Dss_Parms, hex("3009020101020102020103"));
  // Without j, with validationParms right after q.
  round_trip(PDU_DomainParameters, hex("3012020101020102020103300703020080020109"));
  round_trip(PDU_DomainParameters, hex("300c020101020102020103020104"));
  // An RSA public key with exponent 65537.
  PKIX1Explicit88_RSAPublicKey k{};
  unsigned char modulus[] = {0x00, 0xC1};
  k.modulus = Asn1HugeInt16{2, modulus};
  k.publicExponent = 65537;
  Bytes out;
  ASSERT_EQ(encode(PDU_PKIX1Explicit88_RSAPublicKey, &k, &out), 0);
  EXPECT_EQ(hexs(out), "3009020200c10203010001");
  k.modulus.length = 0;
  EXPECT_EQ(encode(PDU_PKIX1Explicit88_RSAPublicKey, &k, &out), 5);
}

// Every part of a private key is wiped before it is released.
TEST(KeyMaterial, RsaPrivateKeyIsWipedOnRelease) {
  morv_test::TempDir dir;
  morv_test::openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out",
                      dir.file("k.pem")});
  morv_test::openssl({"rsa", "-in", dir.file("k.pem"), "-traditional", "-outform", "DER", "-out",
                      dir.file("rsa.der")});
  const Bytes der = morv_test::read_file(dir.file("rsa.der"));
  freep = watching_free;
  mallocp = std::malloc;
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  EncodedBuffer in{static_cast<int64_t>(der.size()), const_cast<unsigned char *>(der.data())};
  int pdu = PDU_RSAPrivateKey;
  void *v = nullptr;
  ASSERT_EQ(asn1Decode(&w, &pdu, &in, &v), 0);
  const RSAPrivateKey *k = static_cast<const RSAPrivateKey *>(v);
  g_watch = k->privateExponent.value;
  g_watch_size = k->privateExponent.length;
  ASSERT_GT(g_watch_size, 100u);
  EXPECT_EQ(asn1FreePDU(&w, PDU_RSAPrivateKey, v), 0);
  EXPECT_EQ(g_watch_state, 1);
  g_watch = nullptr;
  asn1term(&w);
  freep = nullptr;
  mallocp = nullptr;
}

// Key material read before a decoding error is wiped before the error path
// releases it: a release hook looks for the key octets in every block it is
// handed (sizes from a recording allocation hook).
std::vector<std::pair<void *, size_t>> g_blocks;
Bytes g_needle;
int g_unwiped = 0;

void *recording_malloc(size_t n) {
  void *p = std::malloc(n);
  g_blocks.emplace_back(p, n);
  return p;
}

void searching_free(void *p) {
  for (auto &b : g_blocks) {
    if (b.first != p) continue;
    const auto *data = static_cast<const unsigned char *>(p);
    if (b.second >= g_needle.size() &&
        std::search(data, data + b.second, g_needle.begin(), g_needle.end()) != data + b.second) {
      g_unwiped++;
    }
    b.first = nullptr;
  }
  std::free(p);
}

TEST(KeyMaterial, WipedWhenTheDecodingFailsAfterIt) {
  Bytes key(32);
  for (size_t i = 0; i < key.size(); i++) key[i] = static_cast<unsigned char>(0x5A ^ (i * 29));
  g_needle = key;
  const std::string k = hexs(key);
  const struct {
    int pdu;
    std::string der;  // the key octets, then a component with a wrong identifier
  } cases[] = {
      // PrivateKeyInfo whose attributes hold an INTEGER instead of an Attribute.
      {PDU_PrivateKeyInfo,
       "3039020100300d06092a864886f70d0101010500" "0420" + k + "a003020100"},
      // RSAPrivateKey whose prime1 is an OCTET STRING.
      {PDU_RSAPrivateKey, "302e020100020101020103" "0220" + k + "040101"},
      // The same key octets, then an Attribute without its type.
      {PDU_PrivateKeyInfo,
       "3038020100300d06092a864886f70d0101010500" "0420" + k + "a0023000"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pdu);
    const Bytes der = hex(c.der);
    g_blocks.clear();
    g_unwiped = 0;
    mallocp = recording_malloc;
    freep = searching_free;
    Asn1World w{};
    ASSERT_EQ(asn1init(&w, pkix1), 0);
    ASSERT_EQ(asn1SetEncodingRules(&w, ASN1_RULES_DER), 0);
    EncodedBuffer in{static_cast<int64_t>(der.size()), const_cast<unsigned char *>(der.data())};
    int pdu = c.pdu;
    void *v = nullptr;
    EXPECT_NE(asn1Decode(&w, &pdu, &in, &v), 0);
    EXPECT_EQ(v, nullptr);
    asn1term(&w);
    freep = nullptr;
    mallocp = nullptr;
    EXPECT_EQ(g_unwiped, 0);
  }
  // The same key decoded whole is found by the hook when released unwiped,
  // so the check above can fail.
  g_blocks.clear();
  g_unwiped = 0;
  mallocp = recording_malloc;
  freep = searching_free;
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  const Bytes der = hex("3034020100300d06092a864886f70d0101010500" "0420" + k);
  EncodedBuffer in{static_cast<int64_t>(der.size()), const_cast<unsigned char *>(der.data())};
  int pdu = PDU_PrivateKeyInfo;
  void *v = nullptr;
  ASSERT_EQ(asn1Decode(&w, &pdu, &in, &v), 0);
  const auto *info = static_cast<const PrivateKeyInfo *>(v);
  ASSERT_EQ(info->privateKey.length, 32u);
  asn1FreeMemory(&w, info->privateKey.value);  // released without the wipe
  EXPECT_EQ(g_unwiped, 1);
  const_cast<PrivateKeyInfo *>(info)->privateKey = Asn1Octets32{0, nullptr};
  EXPECT_EQ(asn1FreePDU(&w, PDU_PrivateKeyInfo, v), 0);
  asn1term(&w);
  freep = nullptr;
  mallocp = nullptr;
}

// A PKCS #12 secret bag carries its secret in the clear: the value's encoding
// is wiped when the bag is released.
TEST(KeyMaterial, SecretBagValueIsWipedOnRelease) {
  Bytes key(32);
  for (size_t i = 0; i < key.size(); i++) key[i] = static_cast<unsigned char>(0xC3 ^ (i * 41));
  g_needle = key;
  // secretTypeId 1.2.3.4, secretValue [0] { OCTET STRING key }.
  const Bytes der = hex("302906032a0304a0220420" + hexs(key));
  g_blocks.clear();
  g_unwiped = 0;
  mallocp = recording_malloc;
  freep = searching_free;
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  EncodedBuffer in{static_cast<int64_t>(der.size()), const_cast<unsigned char *>(der.data())};
  int pdu = PDU_SecretBag;
  void *v = nullptr;
  ASSERT_EQ(asn1Decode(&w, &pdu, &in, &v), 0) << asn1GetErrMsg(&w);
  ASSERT_EQ(static_cast<const SecretBag *>(v)->secretValue.length, 34u);
  void *copy = nullptr;
  ASSERT_EQ(asn1CpyValue(&w, PDU_SecretBag, v, &copy), 0);
  EXPECT_EQ(asn1FreePDU(&w, PDU_SecretBag, v), 0);
  EXPECT_EQ(asn1FreePDU(&w, PDU_SecretBag, copy), 0);
  asn1term(&w);
  freep = nullptr;
  mallocp = nullptr;
  EXPECT_EQ(g_unwiped, 0);
}

// Encoding a private key leaves none of it in the blocks the encoder releases
// (the encoding handed out is the caller's to wipe).
TEST(KeyMaterial, EncoderBlocksAreWipedOnRelease) {
  Bytes key(32);
  for (size_t i = 0; i < key.size(); i++) key[i] = static_cast<unsigned char>(0x6B ^ (i * 53));
  g_needle = key;
  // A 2000-octet key spans several encoder blocks.
  Bytes big(2000, 0x11);
  std::copy(key.begin(), key.end(), big.begin() + 1500);
  for (const Bytes &octets : {key, big}) {
    SCOPED_TRACE(octets.size());
    PrivateKeyInfo info{};
    unsigned char rsa_oid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
    info.privateKeyAlgorithm.algorithm = EncodedOid{9, rsa_oid};
    Bytes copy = octets;
    info.privateKey = Asn1Octets32{static_cast<uint32_t>(copy.size()), copy.data()};
    g_blocks.clear();
    g_unwiped = 0;
    mallocp = recording_malloc;
    freep = searching_free;
    Asn1World w{};
    ASSERT_EQ(asn1init(&w, pkix1), 0);
    EncodedBuffer out{0, nullptr};
    ASSERT_EQ(asn1Encode(&w, PDU_PrivateKeyInfo, &info, &out), 0) << asn1GetErrMsg(&w);
    EXPECT_EQ(g_unwiped, 0);
    ASSERT_NE(out.value, nullptr);
    EXPECT_NE(std::search(out.value, out.value + out.length, key.begin(), key.end()),
              out.value + out.length);
    std::memset(out.value, 0, static_cast<size_t>(out.length));
    asn1FreeBuf(&w, out.value);
    asn1term(&w);
    freep = nullptr;
    mallocp = nullptr;
  }
}

}  // namespace
