// PKCS #8 PrivateKeyInfo with the identity-verification random, and its
// password encryption into an EncryptedPrivateKeyInfo and back.
#include <cstdio>
#include <cstring>
#include <vector>

#include "asn/context.h"
#include "asn/oids.h"
#include "asn1/errors.h"
#include "asn1/types/certificates.h"
#include "asn1/types/messages.h"
#include "bvapi/asn.h"
#include "bvapi/csp.h"
#include "bvapi/prikey.h"
#include "common/guard.h"
#include "prikey/internal.h"
#include "prikey/sites.h"
#include "zrcrypt/secure.h"

using pki::asn::fail;
using pki::asn::runtime_message;
using pki::common::run_guarded;
namespace oid = pki::asn::oid;
using namespace pki::prikey;

namespace {

constexpr int kIterations = 1024;
constexpr int kMaxRandomWritten = 50;
// The fixed IV of the seedCBC form (also used by the CMS enveloping).
constexpr unsigned char kFixedIv[16] = {'5', '0', '9', '3', '7', '1', '8', '2',
                                        '4', '6', '6', '5', '0', '9', '1', '3'};

bool has_bytes(const _UString* b) { return b != nullptr && b->value != nullptr && b->length >= 1; }

bool same(const EncodedOid& a, const EncodedOid& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.value, b.value, a.length) == 0);
}

// Sets out to the bytes of an encoding made by the runtime.
bool take(_UString* out, const pki::asn::Encoding& encoding) {
  if (encoding.size() < 1 || encoding.size() > INT32_MAX) return false;
  return BVAPI_BIN_Set(out, encoding.data(), static_cast<int32_t>(encoding.size())) == 0;
}

// Derived key and IV of one operation, wiped and freed when it ends.
struct Params {
  PbeParams p{};
  ~Params() { PBE_Release(&p); }
};

// Reads an identity-verification random: a DER BIT STRING with no unused
// bits and 1 to PRIKEY_MAX_RANDOM octets, exactly filling the value.
bool read_random(const Asn1Any& value, const unsigned char** bytes, int32_t* length) {
  if (value.value == nullptr || value.length < 3 || value.length > 2 + 1 + PRIKEY_MAX_RANDOM) return false;
  const unsigned char* v = value.value;
  if (v[0] != 0x03 || v[1] >= 0x80) return false;  // short form only: at most 65 octets of content
  if (static_cast<uint64_t>(v[1]) + 2 != value.length || v[2] != 0) return false;
  *bytes = v + 3;
  *length = v[1] - 1;
  return *length >= 1;
}

}  // namespace

extern "C" MORV_EXPORT uint32_t ASN_PriKey_SetPriKeyInfoWithRSAKey(AsnContext* context, const _UString* key,
                                                                   const _UString* random, _UString* out) noexcept {
  return run_guarded(PRIKEY_ERR_ENCODE, [&] {
    if (!has_bytes(key)) return fail(context, site::kSetKey);
    if (out == nullptr) return fail(context, site::kSetOut);
    static unsigned char kNull[] = {0x05, 0x00};
    PrivateKeyInfo info{};
    info.version = 0;
    info.privateKeyAlgorithm.bit_mask = AlgorithmIdentifier_parameters_present;
    info.privateKeyAlgorithm.algorithm = oid::rsa_encryption();
    info.privateKeyAlgorithm.parameters.length = sizeof kNull;
    info.privateKeyAlgorithm.parameters.value = kNull;
    info.privateKey.length = static_cast<uint32_t>(key->length);
    info.privateKey.value = key->value;
    unsigned char bits[3 + kMaxRandomWritten];
    AttributeValues_node value_node{};
    Attributes_node attribute{};
    if (random != nullptr && random->value != nullptr && random->length >= 1 &&
        random->length <= kMaxRandomWritten) {
      bits[0] = 0x03;
      bits[1] = static_cast<unsigned char>(random->length + 1);
      bits[2] = 0x00;
      std::memcpy(bits + 3, random->value, static_cast<size_t>(random->length));
      value_node.value.length = static_cast<uint64_t>(random->length) + 3;
      value_node.value.value = bits;
      attribute.value.type = oid::random_num();
      attribute.value.values = &value_node;
      info.attributes = &attribute;
      info.bit_mask |= PrivateKeyInfo_attributes_present;
    }
    pki::asn::Encoding encoding;
    if (asn1Encode(_world, PDU_PrivateKeyInfo, &info, encoding.get()) != 0 || !take(out, encoding))
      return fail(context, site::kSetEncode.with_message(runtime_message()));
    return PRIKEY_OK;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_PriKey_GetRSAKeyFromPriKeyInfo(AsnContext* context,
                                                                   const _UString* private_key_info, _UString* out,
                                                                   _UString* random) noexcept {
  return run_guarded(PRIKEY_ERR_DECODE, [&] {
    if (!has_bytes(private_key_info))
      return fail(context, site::kGetInfo);
    if (out == nullptr) return fail(context, site::kGetOut);
    pki::asn::DecodedValue decoded(PDU_PrivateKeyInfo);
    int pdu = PDU_PrivateKeyInfo;
    EncodedBuffer in{private_key_info->length, private_key_info->value};
    if (asn1Decode(_world, &pdu, &in, decoded.out()) != 0)
      return fail(context, site::kGetDecode.with_message(runtime_message()));
    auto* info = decoded.as<PrivateKeyInfo>();
    struct WipeKey {
      PrivateKeyInfo* info;
      ~WipeKey() {
        if (info->privateKey.value != nullptr) zr_secure_wipe(info->privateKey.value, info->privateKey.length);
      }
    } wipe_key{info};
    if (info->privateKey.value == nullptr || info->privateKey.length < 1 || info->privateKey.length > INT32_MAX)
      return fail(context, site::kGetNoKey);
    // The one id_randomNum attribute, with its one value. A random in
    // another form, or given twice (two attributes or two values, either of
    // which could be another person's), is not handed out, but the key
    // opens: its owner can still sign, and an identity check then fails on
    // its own terms.
    const unsigned char* random_bytes = nullptr;
    int32_t random_length = 0;
    if (info->bit_mask & PrivateKeyInfo_attributes_present) {
      bool seen = false;
      for (Attributes_node* a = info->attributes; a != nullptr; a = a->next) {
        if (!same(a->value.type, oid::random_num())) continue;
        if (seen) {
          random_length = 0;
          break;
        }
        seen = true;
        const auto* values = a->value.values;
        if (values == nullptr || values->next != nullptr || !read_random(values->value, &random_bytes, &random_length))
          random_length = 0;
      }
    }
    if (BVAPI_BIN_Set(out, info->privateKey.value, static_cast<int32_t>(info->privateKey.length)) != 0)
      return fail(context, site::kGetKeyCopy);
    if (random != nullptr && random->value != nullptr) {
      // The caller's block is released first, so nothing leaks.
      BVAPI_BIN_Reset(random);
      if (random_length > 0 && BVAPI_BIN_Set(random, random_bytes, random_length) != 0) {
        BVAPI_BIN_Reset(out);
        return fail(context, site::kGetRandomCopy);
      }
    }
    return PRIKEY_OK;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_PriKey_EncryptPrivateKey(AsnContext* context, const char* password,
                                                             int algorithm, const _UString* private_key_info,
                                                             _UString* out) noexcept {
  return run_guarded(PRIKEY_ERR_ENCODE, [&] {
    if (password == nullptr) return fail(context, site::kEncNoPassword);
    if (password[0] == '\0') return fail(context, site::kEncEmptyPassword);
    if (!has_bytes(private_key_info))
      return fail(context, site::kEncInfo);
    if (out == nullptr) return fail(context, site::kEncOut);

    Params params;
    PbeParams& p = params.p;
    p.iterations = kIterations;
    _UString rsa_key{0, nullptr};
    struct ResetKey {
      _UString* key;
      ~ResetKey() { BVAPI_BIN_Reset(key); }
    } reset_key{&rsa_key};
    if (algorithm != 3 && algorithm != 4 && algorithm != 5) {
      if (ASN_PriKey_GetRSAKeyFromPriKeyInfo(context, private_key_info, &rsa_key, nullptr) != 0)
        return fail(context, site::kEncKey);
    }
    switch (algorithm) {
      case 1:
      case 2:
        p.saltMode = kSaltFromData;
        p.cipher = kCipherSeed;
        p.kdf = kKdfPbkdf1;
        p.keyLength = 16;
        p.ivLength = 16;
        break;
      case 3:
        p.saltMode = kSaltRandom;
        p.cipher = kCipherSeed;
        p.kdf = kKdfPbkdf2;
        p.keyLength = 16;
        p.ivLength = 16;
        break;
      case 4:
        p.saltMode = kSaltRandom;
        p.cipher = kCipher3Des;
        p.kdf = kKdfPbkdf2;
        p.keyLength = 24;
        p.ivLength = 8;
        break;
      default:
        // Algorithm 5 would write an AES scheme without an identifier, a
        // file nothing can decrypt: refused like an unknown number.
        return fail(context, site::kEncAlgorithm);
    }
    if (PBE_Initialize(&p, password, rsa_key.value, rsa_key.length) != 0)
      return fail(context, site::kEncDerive);
    if (algorithm == 2) std::memcpy(p.iv, kFixedIv, sizeof kFixedIv);

    _UString encrypted{0, nullptr};
    struct ResetEncrypted {
      _UString* e;
      ~ResetEncrypted() { BVAPI_BIN_Reset(e); }
    } reset_encrypted{&encrypted};
    if (PBE_Encrypt(&p, private_key_info, &encrypted) != 0)
      return fail(context, site::kEncCipher);

    EncryptedPrivateKeyInfo result{};
    result.encryptedData.length = static_cast<uint32_t>(encrypted.length);
    result.encryptedData.value = encrypted.value;
    result.encryptionAlgorithm.bit_mask = AlgorithmIdentifier_parameters_present;
    pki::asn::Encoding pbe_parameter, kdf_parameters, pbes2_parameters, encoded;
    const pki::asn::Site* final_site;
    if (p.kdf == kKdfPbkdf1) {
      PBEParameter parameter{};
      parameter.salt.length = 8;
      std::memcpy(parameter.salt.value, p.salt, 8);
      parameter.iterationCount = kIterations;
      if (asn1Encode(_world, PDU_PBEParameter, &parameter, pbe_parameter.get()) != 0)
        return fail(context, site::kEncPbeParameter.with_message(runtime_message()));
      result.encryptionAlgorithm.algorithm = algorithm == 1 ? oid::seed_cbc_with_sha1() : oid::seed_cbc();
      result.encryptionAlgorithm.parameters.length = static_cast<uint64_t>(pbe_parameter.size());
      result.encryptionAlgorithm.parameters.value = const_cast<unsigned char*>(pbe_parameter.data());
      final_site = &site::kEncPbeInfo;
    } else {
      PBKDF2_params kdf{};
      kdf.salt.choice = PBKDF2_salt_specified_chosen;
      kdf.salt.u.specified.length = static_cast<uint32_t>(p.saltLength);
      kdf.salt.u.specified.value = p.salt;
      kdf.iterationCount = kIterations;
      kdf.bit_mask = PBKDF2_params_prf_present;
      kdf.prf.algorithm = oid::hmac_with_sha1();
      if (asn1Encode(_world, PDU_PBKDF2_params, &kdf, kdf_parameters.get()) != 0)
        return fail(context, site::kEncKdfParameters.with_message(runtime_message()));
      unsigned char iv_octets[2 + 16];
      iv_octets[0] = 0x04;
      iv_octets[1] = static_cast<unsigned char>(p.ivLength);
      std::memcpy(iv_octets + 2, p.iv, static_cast<size_t>(p.ivLength));
      PBES2_params pbes2{};
      pbes2.keyDerivationFunc.algorithm = oid::pbkdf2();
      pbes2.keyDerivationFunc.bit_mask = AlgorithmIdentifier_parameters_present;
      pbes2.keyDerivationFunc.parameters.length = static_cast<uint64_t>(kdf_parameters.size());
      pbes2.keyDerivationFunc.parameters.value = const_cast<unsigned char*>(kdf_parameters.data());
      pbes2.encryptionScheme.algorithm = p.cipher == kCipherSeed ? oid::seed_cbc() : oid::des_ede3_cbc();
      pbes2.encryptionScheme.bit_mask = AlgorithmIdentifier_parameters_present;
      pbes2.encryptionScheme.parameters.length = static_cast<uint64_t>(2 + p.ivLength);
      pbes2.encryptionScheme.parameters.value = iv_octets;
      if (asn1Encode(_world, PDU_PBES2_params, &pbes2, pbes2_parameters.get()) != 0)
        return fail(context, site::kEncPbes2Parameters.with_message(runtime_message()));
      result.encryptionAlgorithm.algorithm = oid::pbes2();
      result.encryptionAlgorithm.parameters.length = static_cast<uint64_t>(pbes2_parameters.size());
      result.encryptionAlgorithm.parameters.value = const_cast<unsigned char*>(pbes2_parameters.data());
      final_site = &site::kEncPbes2Info;
    }
    if (asn1Encode(_world, PDU_EncryptedPrivateKeyInfo, &result, encoded.get()) != 0 || !take(out, encoded))
      return fail(context, final_site->with_message(runtime_message()));
    return PRIKEY_OK;
  });
}

namespace {

// Reads the PBES2 parameters into p; the IV of the scheme goes to scheme_iv.
uint32_t read_pbes2(AsnContext* context, const Asn1Any& parameters, PbeParams& p, unsigned char (&scheme_iv)[16]) {
  pki::asn::DecodedValue pbes2(PDU_PBES2_params);
  int pdu = PDU_PBES2_params;
  EncodedBuffer in{static_cast<int64_t>(parameters.length), parameters.value};
  if (parameters.value == nullptr || asn1Decode(_world, &pdu, &in, pbes2.out()) != 0)
    return fail(context, site::kDecPbes2.with_message(runtime_message()));
  auto* params = pbes2.as<PBES2_params>();
  if (!same(params->keyDerivationFunc.algorithm, oid::pbkdf2()))
    return fail(context, site::kDecAlgorithm);
  if (same(params->encryptionScheme.algorithm, oid::seed_cbc())) {
    p.cipher = kCipherSeed;
    p.keyLength = 16;
    p.ivLength = 16;
  } else if (same(params->encryptionScheme.algorithm, oid::des_ede3_cbc())) {
    p.cipher = kCipher3Des;
    p.keyLength = 24;
    p.ivLength = 8;
  } else {
    return fail(context, site::kDecAlgorithm);
  }
  p.kdf = kKdfPbkdf2;
  // The scheme's parameters: an OCTET STRING of exactly one cipher block.
  const Asn1Any& iv = params->encryptionScheme.parameters;
  if (!(params->encryptionScheme.bit_mask & AlgorithmIdentifier_parameters_present) || iv.value == nullptr ||
      iv.length != static_cast<uint64_t>(2 + p.ivLength) || iv.value[0] != 0x04 || iv.value[1] != p.ivLength)
    return fail(context, site::kDecPbes2Iv);
  std::memcpy(scheme_iv, iv.value + 2, static_cast<size_t>(p.ivLength));

  pki::asn::DecodedValue kdf(PDU_PBKDF2_params);
  pdu = PDU_PBKDF2_params;
  const Asn1Any& kdf_parameters = params->keyDerivationFunc.parameters;
  EncodedBuffer kdf_in{static_cast<int64_t>(kdf_parameters.length), kdf_parameters.value};
  if (!(params->keyDerivationFunc.bit_mask & AlgorithmIdentifier_parameters_present) ||
      kdf_parameters.value == nullptr || asn1Decode(_world, &pdu, &kdf_in, kdf.out()) != 0)
    return fail(context, site::kDecKdf.with_message(runtime_message()));
  auto* k = kdf.as<PBKDF2_params>();
  if (k->salt.choice != PBKDF2_salt_specified_chosen || k->salt.u.specified.value == nullptr ||
      k->salt.u.specified.length < 1 || k->salt.u.specified.length > static_cast<uint32_t>(kMaxSalt))
    return fail(context, site::kDecKdfSalt);
  // RFC 8018 counts from 1; a key length, when given, is the one the cipher
  // takes (read as absent, another length would open the file as though it
  // named none).
  if (k->iterationCount < 1) return fail(context, site::kDecKdfNoCount);
  if (k->iterationCount > PRIKEY_MAX_ITERATIONS) return fail(context, site::kDecKdfCount);
  if ((k->bit_mask & PBKDF2_params_keyLength_present) != 0 && k->keyLength != static_cast<uint32_t>(p.keyLength))
    return fail(context, site::kDecKdfKeyLength);
  // Only HMAC-SHA1 is computed here: another PRF is refused rather than
  // taken for a wrong password.
  if (k->bit_mask & PBKDF2_params_prf_present) {
    const AlgorithmIdentifier& prf = k->prf;
    bool null_or_absent = !(prf.bit_mask & AlgorithmIdentifier_parameters_present) ||
                          (prf.parameters.length == 2 && prf.parameters.value != nullptr &&
                           prf.parameters.value[0] == 0x05 && prf.parameters.value[1] == 0x00);
    if (!same(prf.algorithm, oid::hmac_with_sha1()) || !null_or_absent)
      return fail(context, site::kDecAlgorithm);
  }
  std::memcpy(p.salt, k->salt.u.specified.value, k->salt.u.specified.length);
  p.saltLength = static_cast<int32_t>(k->salt.u.specified.length);
  p.iterations = static_cast<int32_t>(k->iterationCount);
  return PRIKEY_OK;
}

uint32_t read_pbe_parameter(AsnContext* context, const AlgorithmIdentifier& algorithm, PbeParams& p) {
  pki::asn::DecodedValue parameter(PDU_PBEParameter);
  int pdu = PDU_PBEParameter;
  EncodedBuffer in{static_cast<int64_t>(algorithm.parameters.length), algorithm.parameters.value};
  if (!(algorithm.bit_mask & AlgorithmIdentifier_parameters_present) || algorithm.parameters.value == nullptr ||
      asn1Decode(_world, &pdu, &in, parameter.out()) != 0)
    return fail(context, site::kDecPbe.with_message(runtime_message()));
  auto* v = parameter.as<PBEParameter>();
  if (v->salt.length != 8)
    return fail(context, site::kDecPbeSalt);
  // A count below 1 would be derived as one iteration: the file does not
  // read as it claims.
  if (v->iterationCount < 1) return fail(context, site::kDecPbeNoCount);
  if (v->iterationCount > PRIKEY_MAX_ITERATIONS) return fail(context, site::kDecPbeCount);
  std::memcpy(p.salt, v->salt.value, 8);
  p.saltLength = 8;
  p.iterations = v->iterationCount;
  return PRIKEY_OK;
}

}  // namespace

extern "C" MORV_EXPORT uint32_t ASN_PriKey_DecryptPrivateKey(AsnContext* context, const char* password,
                                                             const _UString* encrypted, _UString* out) noexcept {
  return run_guarded(PRIKEY_ERR_DECRYPT, [&] {
    if (password == nullptr) return fail(context, site::kDecNoPassword);
    if (password[0] == '\0') return fail(context, site::kDecEmptyPassword);
    if (!has_bytes(encrypted)) return fail(context, site::kDecInput);
    if (out == nullptr) return fail(context, site::kDecOut);

    pki::asn::DecodedValue decoded(PDU_EncryptedPrivateKeyInfo);
    int pdu = PDU_EncryptedPrivateKeyInfo;
    EncodedBuffer in{encrypted->length, encrypted->value};
    if (asn1Decode(_world, &pdu, &in, decoded.out()) != 0)
      return fail(context, site::kDecDecode.with_message(runtime_message()));
    auto* info = decoded.as<EncryptedPrivateKeyInfo>();

    Params params;
    PbeParams& p = params.p;
    p.saltMode = kSaltGiven;
    unsigned char scheme_iv[16] = {};
    crypto::WipeOnExit wipe_iv(scheme_iv);
    const EncodedOid& algorithm = info->encryptionAlgorithm.algorithm;
    uint32_t rc;
    if (same(algorithm, oid::pbes2())) {
      rc = read_pbes2(context, info->encryptionAlgorithm.parameters, p, scheme_iv);
    } else if (same(algorithm, oid::seed_cbc_with_sha1()) || same(algorithm, oid::seed_cbc())) {
      p.cipher = kCipherSeed;
      p.kdf = kKdfPbkdf1;
      p.keyLength = 16;
      p.ivLength = 16;
      p.fixedIv = same(algorithm, oid::seed_cbc()) ? 1 : 0;
      rc = read_pbe_parameter(context, info->encryptionAlgorithm, p);
    } else {
      rc = fail(context, site::kDecAlgorithm);
    }
    if (rc != 0) return rc;

    if (PBE_Initialize(&p, password, nullptr, 0) != 0)
      return fail(context, site::kDecDerive);
    if (p.kdf == kKdfPbkdf2) std::memcpy(p.iv, scheme_iv, static_cast<size_t>(p.ivLength));
    if (p.fixedIv) std::memcpy(p.iv, kFixedIv, sizeof kFixedIv);

    if (info->encryptedData.value == nullptr || info->encryptedData.length < 1 ||
        info->encryptedData.length > INT32_MAX ||
        PBE_Decrypt(&p, info->encryptedData.value, static_cast<int>(info->encryptedData.length), out) != 0) {
      std::fprintf(stderr, "PBE_Decrypt fail\n");
      return fail(context, site::kDecCipher);
    }
    return PRIKEY_OK;
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_DecryptPrivateKey(_UString* out, _UString* random, const char* password,
                                                            const _UString* encrypted) noexcept {
  auto reset = [&] {
    BVAPI_BIN_Reset(out);
    BVAPI_BIN_Reset(random);
  };
  return run_guarded(
      BVAPI_CSP_ERR_OUTPUT,
      [&]() -> uint32_t {
        if (out == nullptr || !has_bytes(encrypted) || password == nullptr) return BVAPI_CSP_ERR_ARGUMENT;
        pki::asn::ScopedContext context;
        if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
        _UString work{0, nullptr};
        struct ResetWork {
          _UString* w;
          ~ResetWork() { BVAPI_BIN_Reset(w); }
        } reset_work{&work};
        if (BVAPI_BIN_Resize(&work, encrypted->length) != 0) return BVAPI_CSP_ERR_OUTPUT;
        BVAPI_BIN_Reset(out);
        if (random != nullptr) {
          BVAPI_BIN_Reset(random);
          if (BVAPI_BIN_Resize(random, PRIKEY_MAX_RANDOM) != 0) return BVAPI_CSP_ERR_OUTPUT;
        }
        uint32_t rc = ASN_PriKey_DecryptPrivateKey(context.get(), password, encrypted, &work);
        if (rc != 0) {
          std::fprintf(stderr, "ASN_PriKey_DecryptedPrivateKey fail(%d)\n", static_cast<int>(rc));
          reset();
          return rc;
        }
        rc = ASN_PriKey_GetRSAKeyFromPriKeyInfo(context.get(), &work, out, random);
        if (rc != 0) {
          std::fprintf(stderr, "ASN_PriKey_GetRSAKeyFromPriKeyInfo fail(%d)\n", static_cast<int>(rc));
          reset();
          return rc;
        }
        // A key without a random leaves the prepared block unused.
        if (random != nullptr && random->length == 0) BVAPI_BIN_Reset(random);
        return BVAPI_CSP_OK;
      },
      reset);
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_EncryptPrivateKey(_UString* out, int algorithm, const _UString* key,
                                                            const char* password, const _UString* random) noexcept {
  return run_guarded(
      BVAPI_CSP_ERR_OUTPUT,
      [&]() -> uint32_t {
        if (out == nullptr || !has_bytes(key) || password == nullptr || random == nullptr)
          return BVAPI_CSP_ERR_ARGUMENT;
        pki::asn::ScopedContext context;
        if (context.code() != 0) return BVAPI_CSP_ERR_ASN_CONTEXT;
        _UString info{0, nullptr};
        _UString encrypted{0, nullptr};
        struct ResetBoth {
          _UString* a;
          _UString* b;
          ~ResetBoth() {
            BVAPI_BIN_Reset(a);
            BVAPI_BIN_Reset(b);
          }
        } reset_both{&info, &encrypted};
        uint32_t rc = ASN_PriKey_SetPriKeyInfoWithRSAKey(context.get(), key, random, &info);
        if (rc == 0) rc = ASN_PriKey_EncryptPrivateKey(context.get(), password, algorithm, &info, &encrypted);
        if (rc != 0) return rc;
        BVAPI_BIN_Reset(out);
        *out = encrypted;
        encrypted = _UString{0, nullptr};
        return BVAPI_CSP_OK;
      },
      [&] { BVAPI_BIN_Reset(out); });
}
