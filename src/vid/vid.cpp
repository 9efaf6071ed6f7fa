// Identity verification: the virtual identifier of a personal certificate,
// its VID value, the IdentifyData that carries it with the holder's name and
// the subject-alternative-name value around both.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asn/context.h"
#include "bin/owned.h"
#include "bvapi/cert.h"
#include "bvapi/cset.h"
#include "bvapi/vid.h"
#include "cert/internal.h"
#include "common/der.h"
#include "internal.h"

namespace pki::vid {
namespace {

constexpr uint32_t kOk = 0;

using asn::DecodedValue;
using asn::Encoding;
using bin::OwnedBuffer;

bool has_bytes(const _UString* b) { return b != nullptr && b->length > 0 && b->value != nullptr; }

// Hands a result to the caller's buffer in one step.
uint32_t hand_out(_UString* out, const unsigned char* bytes, int64_t length, uint32_t fail) {
  if (out == nullptr || length < 0 || length > INT32_MAX) return fail;
  if (BVAPI_BIN_Set(out, bytes, static_cast<int32_t>(length)) != 0) return fail;
  return kOk;
}

void clear(_UString* out) {
  if (out != nullptr) BVAPI_BIN_Reset(out);
}

void clear_name(char* name, size_t size) {
  if (name != nullptr && size > 0) name[0] = '\0';
}

// Whether the octets are exactly one element: the decoder stops after the
// first, and a second one behind it (another person's identity data, say)
// would go unread rather than refused.
bool one_element(const unsigned char* bytes, int64_t length) {
  return bytes != nullptr && length > 0 && common::is_one_ber_element({bytes, static_cast<size_t>(length)});
}

// The hash numbers a VID value records, and their identifiers.
const EncodedOid* hash_oid(int hash_alg) {
  if (hash_alg < ZR_ALG_SHA1 || hash_alg > ZR_ALG_SHA512) return nullptr;
  return ASN_GetNum2OID(hash_alg);
}

}  // namespace

uint32_t compute(_UString* vid, int hash_alg, const char* idn, const _UString* random) {
  if (vid == nullptr) return ASN_VID_ERR_ENCODE;
  clear(vid);
  if (idn == nullptr || random == nullptr || random->length < 0 ||
      (random->length > 0 && random->value == nullptr) || random->length > INT32_MAX / 8)
    return ASN_VID_ERR_ENCODE;
  HashContent content{};
  content.idn = const_cast<char*>(idn);
  content.randomNum.length = static_cast<uint32_t>(random->length) * 8u;
  content.randomNum.value = random->length > 0 ? random->value : nullptr;
  Encoding der;
  if (asn1Encode(asn_world(), PDU_HashContent, &content, der.get()) != 0) return ASN_VID_ERR_ENCODE;
  if (der.size() > INT32_MAX) return ASN_VID_ERR_ENCODE;

  _UString input{static_cast<int32_t>(der.size()), const_cast<unsigned char*>(der.data())};
  OwnedBuffer first;
  if (BVAPI_CSP_GenHash(hash_alg, &input, first.get()) != 0 || !has_bytes(first.get())) return ASN_VID_ERR_HASH;
  OwnedBuffer second;
  if (BVAPI_CSP_GenHash(hash_alg, first.get(), second.get()) != 0 || !has_bytes(second.get())) return ASN_VID_ERR_HASH;
  return hand_out(vid, second.data(), second.size(), ASN_VID_ERR_HASH);
}

uint32_t verify(const _UString* vid, int hash_alg, const char* idn, const _UString* random) {
  OwnedBuffer computed;
  if (compute(computed.get(), hash_alg, idn, random) != kOk) return ASN_VID_ERR_HASH;
  if (vid == nullptr || vid->length != computed.get()->length ||
      (vid->length > 0 && (vid->value == nullptr ||
                           std::memcmp(vid->value, computed.data(), static_cast<size_t>(vid->length)) != 0)))
    return ASN_VID_ERR_MISMATCH;
  return kOk;
}

uint32_t encode_vid(_UString* der, int hash_alg, const _UString* vid) {
  clear(der);
  if (der == nullptr) return ASN_VID_ERR_ENCODE;
  const EncodedOid* oid = hash_oid(hash_alg);
  if (oid == nullptr) {
    std::fputs("ASN_GetNum2OID is fail\n", stderr);
    return ASN_VID_ERR_ALGORITHM;
  }
  if (vid == nullptr || vid->length < 0 || (vid->length > 0 && vid->value == nullptr)) return ASN_VID_ERR_ENCODE;
  VID value{};
  value.hashAlg.algorithm = *oid;
  value.virtualID.length = static_cast<uint32_t>(vid->length);
  value.virtualID.value = vid->length > 0 ? vid->value : nullptr;
  Encoding enc;
  int rc = asn1Encode(asn_world(), PDU_VID, &value, enc.get());
  if (rc != 0) {
    std::fprintf(stderr, "VID_PDU asn1Encode fail(%d)\n", rc);
    return ASN_VID_ERR_ENCODE;
  }
  return hand_out(der, enc.data(), enc.size(), ASN_VID_ERR_ENCODE);
}

uint32_t decode_vid(_UString* vid, int32_t* hash_alg, const unsigned char* bytes, int64_t length) {
  clear(vid);
  if (vid == nullptr || hash_alg == nullptr) return ASN_VID_ERR_DECODE;
  if (!one_element(bytes, length)) {
    std::fprintf(stderr, "VID_PDU asn1Decode fail(%d)\n", -1);
    return ASN_VID_ERR_DECODE;
  }
  DecodedValue value(PDU_VID);
  int rc = value.decode(bytes, length);
  if (rc != 0) {
    std::fprintf(stderr, "VID_PDU asn1Decode fail(%d)\n", rc);
    return ASN_VID_ERR_DECODE;
  }
  int number = ASN_ObjID2HashID(&value.as<VID>()->hashAlg.algorithm);
  if (number < ZR_ALG_SHA1 || number > ZR_ALG_SHA512) {
    *hash_alg = -1;
    return ASN_VID_ERR_VID_HASH;
  }
  *hash_alg = number;
  const Asn1Octets32& id = value.as<VID>()->virtualID;
  return hand_out(vid, id.value, id.length, ASN_VID_ERR_DECODE);
}

uint32_t encode_identity(_UString* der, const char* name, int hash_alg, const _UString* vid) {
  clear(der);
  if (der == nullptr) return ASN_VID_ERR_ENCODE;
  OwnedBuffer vid_der;
  uint32_t rc = encode_vid(vid_der.get(), hash_alg, vid);
  if (rc != kOk) return rc;
  if (name == nullptr) return ASN_VID_ERR_ENCODE;
  OwnedBuffer utf8;
  rc = BVAPI_CSET_EncodeUTF8(utf8.get(), name, BVAPI_CSET_EUCKR);
  if (rc != kOk) return rc;

  UserInfo_node attribute{};
  attribute.value.type = id_VID;
  attribute.value.value.length = static_cast<uint64_t>(vid_der.get()->length);
  attribute.value.value.value = vid_der.get()->value;
  IdentifyData data{};
  data.bit_mask = IdentifyData_userInfo_present;
  data.realName = reinterpret_cast<char*>(utf8.get()->value);  // terminated by the conversion
  data.userInfo = &attribute;
  Encoding enc;
  if (asn1Encode(asn_world(), PDU_IdentifyData, &data, enc.get()) != 0) return ASN_VID_ERR_ENCODE;
  return hand_out(der, enc.data(), enc.size(), ASN_VID_ERR_ENCODE);
}

uint32_t decode_identity(char* name, size_t name_size, int32_t* hash_alg, _UString* vid, const unsigned char* bytes,
                         int64_t length) {
  clear_name(name, name_size);
  clear(vid);
  if (!one_element(bytes, length)) return ASN_VID_ERR_DECODE;
  DecodedValue data(PDU_IdentifyData);
  if (data.decode(bytes, length) != 0) return ASN_VID_ERR_DECODE;
  const IdentifyData* identity = data.as<IdentifyData>();

  // One identity: identity data naming two VIDs does not read at all, so
  // that neither copy can stand for the holder (and no name is written).
  const AttributeTypeAndValue* found = nullptr;
  if ((identity->bit_mask & IdentifyData_userInfo_present) != 0) {
    for (const UserInfo_node* node = identity->userInfo; node != nullptr; node = node->next) {
      if (ASN_oidcmp(&node->value.type, &id_VID) != 0) continue;
      if (found != nullptr) return ASN_VID_ERR_DECODE;
      found = &node->value;
    }
  }

  // The name: UTF-8 inside, EUC-KR for the caller, into an area of its size.
  const char* real_name = identity->realName;
  if (real_name == nullptr || name == nullptr || name_size == 0) return ASN_VID_ERR_NAME;
  _UString utf8{static_cast<int32_t>(std::strlen(real_name)), reinterpret_cast<unsigned char*>(const_cast<char*>(real_name))};
  char* converted = nullptr;
  if (utf8.length == 0) {
    name[0] = '\0';
  } else {
    if (BVAPI_CSET_DecodeUTF8(&converted, &utf8, BVAPI_CSET_EUCKR) != 0 || converted == nullptr)
      return ASN_VID_ERR_NAME;
    size_t n = std::strlen(converted);
    bool fits = n < name_size;
    if (fits) std::memcpy(name, converted, n + 1);
    BV_free(converted);
    if (!fits) return ASN_VID_ERR_NAME;
  }

  if (found == nullptr || found->value.length == 0 || found->value.length > INT32_MAX) return ASN_VID_ERR_DECODE;
  int32_t number = -1;
  uint32_t rc = decode_vid(vid, &number, found->value.value, static_cast<int64_t>(found->value.length));
  if (hash_alg != nullptr) *hash_alg = number;
  return rc;
}

uint32_t encode_san(_UString* der, const char* name, int hash_alg, const _UString* vid) {
  clear(der);
  if (der == nullptr) return ASN_VID_ERR_ENCODE;
  OwnedBuffer identity;
  uint32_t rc = encode_identity(identity.get(), name, hash_alg, vid);
  if (rc != kOk) return rc;
  GeneralNames_node node{};
  node.value.choice = GeneralName_otherName_chosen;
  node.value.u.otherName.type_id = id_kisa_identifyData;
  node.value.u.otherName.value.length = static_cast<uint64_t>(identity.get()->length);
  node.value.u.otherName.value.value = identity.get()->value;
  GeneralNames names = &node;
  Encoding enc;
  if (asn1Encode(asn_world(), PDU_SubjectAltName, &names, enc.get()) != 0) return ASN_VID_ERR_ENCODE;
  return hand_out(der, enc.data(), enc.size(), ASN_VID_ERR_ENCODE);
}

uint32_t decode_san(char* name, size_t name_size, int32_t* hash_alg, _UString* vid, const unsigned char* bytes,
                    int64_t length) {
  clear_name(name, name_size);
  clear(vid);
  if (!one_element(bytes, length)) return ASN_VID_ERR_DECODE;
  DecodedValue names(PDU_SubjectAltName);
  if (names.decode(bytes, length) != 0) return ASN_VID_ERR_DECODE;
  // One identity: a name list carrying two identity other-names is not
  // identity data, whichever of them would verify.
  const AnotherName* found = nullptr;
  for (const GeneralNames_node* node = *names.as<GeneralNames>(); node != nullptr; node = node->next) {
    if (node->value.choice != GeneralName_otherName_chosen ||
        ASN_oidcmp(&node->value.u.otherName.type_id, &id_kisa_identifyData) != 0)
      continue;
    if (found != nullptr) return ASN_VID_ERR_DECODE;
    found = &node->value.u.otherName;
  }
  if (found == nullptr || found->value.length == 0 || found->value.length > INT32_MAX) return ASN_VID_ERR_DECODE;
  int32_t number = -1;
  uint32_t rc =
      decode_identity(name, name_size, &number, vid, found->value.value, static_cast<int64_t>(found->value.length));
  if (rc == kOk && hash_alg != nullptr) *hash_alg = number;
  return rc;
}

uint32_t cert_vid_info(const Certificate* cert, char* name, size_t name_size, int32_t* hash_alg, _UString* vid) {
  clear_name(name, name_size);
  clear(vid);
  if (cert == nullptr) return ASN_VID_ERR_DECODE;
  const TBSCertificate& tbs = cert->tbsCertificate;
  if ((tbs.bit_mask & TBSCertificate_extensions_present) == 0) return CERT_ERR_NO_ALTNAME;
  // Two subjectAltName extensions are two identities however the value was
  // decoded: neither is read.
  bool repeated = false;
  const Extension* found = pki::cert::find_once(tbs.extensions, id_ce_subjectAltName, repeated);
  if (repeated) return ASN_VID_ERR_DECODE;
  if (found == nullptr) return CERT_ERR_NO_ALTNAME;
  return decode_san(name, name_size, hash_alg, vid, found->extnValue.value, found->extnValue.length);
}

}  // namespace pki::vid

namespace v = pki::vid;

extern "C" MORV_EXPORT uint32_t ASN_VID_ComputeVID(AsnContext*, _UString* vid, int hash_alg, const char* idn,
                                                   const _UString* random) noexcept {
  return pki::common::run_guarded(ASN_VID_ERR_ENCODE, [&] { return v::compute(vid, hash_alg, idn, random); });
}

extern "C" MORV_EXPORT uint32_t ASN_VID_VerifyVID(AsnContext*, const _UString* vid, int hash_alg, const char* idn,
                                                  const _UString* random) noexcept {
  return pki::common::run_guarded(ASN_VID_ERR_HASH, [&] { return v::verify(vid, hash_alg, idn, random); });
}

extern "C" MORV_EXPORT uint32_t ASN_VID_Encode(AsnContext*, _UString* der, int hash_alg, const _UString* vid) noexcept {
  return pki::common::run_guarded(ASN_VID_ERR_ENCODE, [&] { return v::encode_vid(der, hash_alg, vid); });
}

extern "C" MORV_EXPORT uint32_t ASN_VID_Decode(AsnContext*, _UString* vid, int32_t* hash_alg, const _UString* der) noexcept {
  return pki::common::run_guarded(ASN_VID_ERR_DECODE, [&] {
    return v::decode_vid(vid, hash_alg, der != nullptr ? der->value : nullptr, der != nullptr ? der->length : 0);
  });
}

extern "C" MORV_EXPORT uint32_t ASN_VID_IdentityData_Encode(AsnContext*, _UString* der, const char* name,
                                                            int hash_alg, const _UString* vid) noexcept {
  return pki::common::run_guarded(ASN_VID_ERR_ENCODE, [&] { return v::encode_identity(der, name, hash_alg, vid); });
}

extern "C" MORV_EXPORT uint32_t ASN_VID_IdentityData_Decode(AsnContext*, char* name, size_t name_size,
                                                            int32_t* hash_alg, _UString* vid, const _UString* der) noexcept {
  return pki::common::run_guarded(ASN_VID_ERR_DECODE, [&] {
    return v::decode_identity(name, name_size, hash_alg, vid, der != nullptr ? der->value : nullptr,
                              der != nullptr ? der->length : 0);
  });
}

extern "C" MORV_EXPORT uint32_t ASN_VID_SubAltName_Encode(AsnContext*, _UString* der, const char* name, int hash_alg,
                                                          const _UString* vid) noexcept {
  return pki::common::run_guarded(ASN_VID_ERR_ENCODE, [&] { return v::encode_san(der, name, hash_alg, vid); });
}

extern "C" MORV_EXPORT uint32_t ASN_VID_SubAltName_Decode(AsnContext*, char* name, size_t name_size,
                                                          int32_t* hash_alg, _UString* vid, const _UString* der) noexcept {
  return pki::common::run_guarded(ASN_VID_ERR_DECODE, [&] {
    return v::decode_san(name, name_size, hash_alg, vid, der != nullptr ? der->value : nullptr,
                         der != nullptr ? der->length : 0);
  });
}

extern "C" MORV_EXPORT uint32_t ASN_Cert_GetVIDInfo(AsnContext*, const void* certificate, char* name,
                                                    size_t name_size, int32_t* hash_alg, _UString* vid) noexcept {
  return pki::common::run_guarded(ASN_VID_ERR_DECODE, [&] {
    return v::cert_vid_info(static_cast<const Certificate*>(certificate), name, name_size, hash_alg, vid);
  });
}
