// Wrappers over the runtime's entries on the one world, object identifiers,
// the algorithm maps, the DigestInfo encoder and the DER element helpers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asn/oids.h"
#include "asn/site.h"
#include "asn1/errors.h"
#include "asn1/oid.h"
#include "asn1/print.h"
#include "asn1/values.h"
#include "bvapi/asn.h"
#include "common/der.h"
#include "common/guard.h"
#include "zrcrypt/module.h"
#include "zrcrypt/secure.h"
#include "zrcrypt/text.h"

using pki::common::run_guarded;

namespace {

constexpr int kPduDigestInfo = PDU_DigestInfo;
constexpr int kPduSafeContents = 159;

bool same_oid(const EncodedOid* a, const EncodedOid& b) {
  return a != nullptr && a->length == b.length && (a->length == 0 || std::memcmp(a->value, b.value, a->length) == 0);
}

// The number-to-identifier tables of the maps. Each signature number names
// its hash; the key of all of them is RSA.
struct OidEntry {
  int number;
  const EncodedOid& (*oid)();
};
struct SignatureEntry {
  int number;
  int hash;
  const EncodedOid& (*oid)();
};
const SignatureEntry kSignatures[] = {
    {ZR_ALG_RSA_PKCS1_SHA1, ZR_ALG_SHA1, pki::asn::oid::sha1_with_rsa},
    {ZR_ALG_RSA_PKCS1_SHA256, ZR_ALG_SHA256, pki::asn::oid::sha256_with_rsa},
    {ZR_ALG_RSA_PKCS1_SHA384, ZR_ALG_SHA384, pki::asn::oid::sha384_with_rsa},
    {ZR_ALG_RSA_PKCS1_SHA512, ZR_ALG_SHA512, pki::asn::oid::sha512_with_rsa},
};
const OidEntry kHashes[] = {
    {ZR_ALG_SHA1, pki::asn::oid::sha1},     {ZR_ALG_SHA224, pki::asn::oid::sha224},
    {ZR_ALG_SHA256, pki::asn::oid::sha256}, {ZR_ALG_SHA384, pki::asn::oid::sha384},
    {ZR_ALG_SHA512, pki::asn::oid::sha512},
};

const SignatureEntry* signature_entry(int number) {
  for (const auto& e : kSignatures)
    if (e.number == number) return &e;
  return nullptr;
}

}  // namespace

extern "C" MORV_EXPORT int ASN_Encode(int pdu, void* value, EncodedBuffer* out) noexcept {
  return run_guarded(-1, [&] { return asn1Encode(_world, pdu, value, out); });
}

extern "C" MORV_EXPORT uint32_t CL_GetEncodedPDU(int pdu, void* value, _UString* out) noexcept {
  return run_guarded(ASN_UNKNOWN, [&]() -> uint32_t {
    if (out == nullptr) return ASN_UNKNOWN;
    EncodedBuffer encoded{0, nullptr};
    if (asn1Encode(_world, pdu, value, &encoded) != 0) {
      asn1Print(_world, "%s\n", pki::asn::runtime_message());
      e_errno = static_cast<int32_t>(ASN_ERR_ENCODE);
      return ASN_ERR_ENCODE;
    }
    uint32_t rc = BVAPI_BIN_Set(out, encoded.value, static_cast<int32_t>(encoded.length));
    ASN_ResetAsn1Buf(&encoded);
    if (rc != 0) return ASN_UNKNOWN;
    e_errno = 0;
    return ASN_OK;
  });
}

extern "C" MORV_EXPORT uint32_t FormatFreeDecode(int* pdu, EncodedBuffer* in, void** value) noexcept {
  return run_guarded(ASN_ERR_DECODE, [&] {
    return asn1Decode(_world, pdu, in, value) == 0 ? ASN_OK : ASN_ERR_DECODE;
  });
}

extern "C" MORV_EXPORT void ASN_ResetAsn1Buf(EncodedBuffer* buffer) noexcept {
  if (buffer == nullptr) return;
  if (buffer->value != nullptr) {
    // Encodings may hold key material (an encoded private key).
    if (buffer->length > 0) zr_secure_wipe(buffer->value, static_cast<size_t>(buffer->length));
    asn1FreeBuf(_world, buffer->value);
  }
  buffer->value = nullptr;
  buffer->length = 0;
}

extern "C" MORV_EXPORT uint32_t ASN_freePDU(int pdu, void* value) noexcept {
  pki::common::run_guarded_void([&] { asn1FreePDU(_world, pdu, value); });
  return ASN_OK;
}

extern "C" MORV_EXPORT int ASN_copyPDU(Asn1World* world, void** out, void* value, int pdu) noexcept {
  return run_guarded(-1, [&] { return asn1CpyValue(world, pdu, value, out); });
}

extern "C" MORV_EXPORT int ASN_cmpPDU(Asn1World* world, void* a, void* b, int pdu) noexcept {
  return run_guarded(-1, [&] { return asn1CmpValue(world, pdu, a, b); });
}

extern "C" MORV_EXPORT int ASN_FreeList(void* list, int pdu) noexcept {
  if (pdu == kPduSafeContents) {
    struct Node {
      Node* next;
    };
    auto* node = static_cast<Node*>(list);
    while (node != nullptr) {
      Node* next = node->next;
      BV_free(node);
      node = next;
    }
  }
  return -1;
}

extern "C" MORV_EXPORT void CL_MemFree(void* pointer) noexcept {
  if (pointer != nullptr) BV_free(pointer);
}

// ---- Object identifiers --------------------------------------------------

extern "C" MORV_EXPORT void ASN_oidcpy(EncodedOid* destination, const EncodedOid* source) noexcept {
  if (destination == nullptr) return;
  destination->length = 0;
  destination->value = nullptr;
  if (source == nullptr || (source->length > 0 && source->value == nullptr)) return;
  auto* block = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(source->length) + 1, 1));
  if (block == nullptr) return;
  if (source->length > 0) std::memcpy(block, source->value, source->length);
  destination->value = block;
  destination->length = source->length;
}

extern "C" MORV_EXPORT int ASN_oidcmp(const EncodedOid* a, const EncodedOid* b) noexcept {
  if (a == nullptr || b == nullptr || !same_oid(a, *b)) return 1;
  e_errno = 0;
  return 0;
}

extern "C" MORV_EXPORT int ASN_DotValToOID(const char* dotted, EncodedOid* out) noexcept {
  return run_guarded(-1, [&] {
    if (dotted == nullptr || out == nullptr) return -1;
    out->length = 0;
    out->value = nullptr;
    EncodedBuffer encoded{0, nullptr};
    int rc = asn1DotValToEncodedOid(_world, dotted, &encoded);
    if (rc != 0) return rc;
    if (encoded.length > UINT16_MAX) rc = -1;
    if (rc == 0) {
      EncodedOid view{static_cast<uint16_t>(encoded.length), encoded.value};
      ASN_oidcpy(out, &view);
      if (out->value == nullptr) rc = -1;
    }
    asn1FreeBuf(_world, encoded.value);
    return rc;
  });
}

extern "C" MORV_EXPORT int ASN_OIDToDotVal(const EncodedOid* oid, char* area, size_t area_size) noexcept {
  return run_guarded(-1, [&] {
    if (oid == nullptr || area == nullptr || area_size == 0) return -1;
    area[0] = '\0';
    EncodedBuffer text{0, nullptr};
    int rc = asn1EncodedOidToDotVal(_world, oid, &text);
    if (rc != 0) return rc;
    size_t n = text.value != nullptr ? strnlen(reinterpret_cast<const char*>(text.value),
                                               static_cast<size_t>(text.length > 0 ? text.length : 0))
                                     : 0;
    if (n + 1 > area_size) {
      rc = -1;
    } else {
      std::memcpy(area, text.value, n);
      area[n] = '\0';
    }
    asn1FreeBuf(_world, text.value);
    return rc;
  });
}

extern "C" MORV_EXPORT int ASN_SignID2PkeyID(int sign) noexcept {
  return signature_entry(sign) != nullptr ? ZR_ALG_RSA : -1;
}

extern "C" MORV_EXPORT int ASN_SignID2HashID(int sign) noexcept {
  const SignatureEntry* entry = signature_entry(sign);
  return entry != nullptr ? entry->hash : -1;
}

extern "C" MORV_EXPORT int ASN_ObjID2SignID(const EncodedOid* oid) noexcept {
  for (const auto& e : kSignatures)
    if (same_oid(oid, e.oid())) return e.number;
  return -1;
}

extern "C" MORV_EXPORT int ASN_ObjID2HashID(const EncodedOid* oid) noexcept {
  for (const auto& e : kHashes)
    if (same_oid(oid, e.oid())) return e.number;
  return -1;
}

extern "C" MORV_EXPORT const EncodedOid* ASN_GetNum2OID(int number) noexcept {
  if (number == ZR_ALG_RSA) return &pki::asn::oid::rsa_encryption();
  for (const auto& e : kSignatures)
    if (e.number == number) return &e.oid();
  for (const auto& e : kHashes)
    if (e.number == number) return &e.oid();
  return nullptr;
}

extern "C" MORV_EXPORT uint32_t ASN_EncodeSign(int sign, const _UString* hash, _UString* out) noexcept {
  return run_guarded(ASN_UNKNOWN, [&]() -> uint32_t {
    if (hash == nullptr || out == nullptr || hash->length < 0 || (hash->length > 0 && hash->value == nullptr))
      return ASN_UNKNOWN;
    // Signature numbers without a table entry (202 among them) have no hash.
    const EncodedOid* algorithm = ASN_GetNum2OID(ASN_SignID2HashID(sign));
    if (algorithm == nullptr) return ASN_UNKNOWN;
    static unsigned char kNull[] = {0x05, 0x00};
    DigestInfo info{};
    info.digestAlgorithm.bit_mask = AlgorithmIdentifier_parameters_present;
    info.digestAlgorithm.algorithm = *algorithm;
    info.digestAlgorithm.parameters.length = sizeof kNull;
    info.digestAlgorithm.parameters.value = kNull;
    info.digest.length = static_cast<uint32_t>(hash->length);
    info.digest.value = hash->value;
    EncodedBuffer encoded{0, nullptr};
    if (asn1Encode(_world, kPduDigestInfo, &info, &encoded) != 0) return ASN_UNKNOWN;
    uint32_t rc = BVAPI_BIN_Set(out, encoded.value, static_cast<int32_t>(encoded.length));
    ASN_ResetAsn1Buf(&encoded);
    return rc == 0 ? ASN_OK : ASN_UNKNOWN;
  });
}

// ---- DER elements ----------------------------------------------------------

namespace {

bool accepted_tag(unsigned t) {
  return (t >= 0x02 && t <= 0x06) || t == 0x0C || t == 0x13 || t == 0x14 || (t >= 0x16 && t <= 0x18) ||
         t == 0x30 || t == 0x31 || (t >= 0x80 && t <= 0x86) || (t >= 0xA0 && t <= 0xAD) || t == 0xB3 ||
         t == 0xB5;
}

}  // namespace

extern "C" MORV_EXPORT uint32_t ASN_get(const unsigned char* element, size_t available,
                                        const unsigned char** content, int32_t* length) noexcept {
  auto refuse = [&] {
    if (content != nullptr) *content = nullptr;
    return 0u;
  };
  if (element == nullptr || available < 2) return refuse();
  unsigned tag = element[0];
  if (!accepted_tag(tag)) return refuse();
  auto e = pki::common::read_der({element, available});
  if (!e || e->content.size() > INT32_MAX) return refuse();
  const unsigned char* start = e->content.data();
  size_t len = e->content.size();
  size_t skip = 0;
  if (tag == 0x02 && len >= 2 && start[0] == 0 && (start[1] & 0x80) != 0) skip = 1;
  if (tag == 0x03) {
    if (len < 1) return refuse();  // a BIT STRING has at least its unused-bits octet
    skip = 1;
  }
  if (length == nullptr) return refuse();
  if (content != nullptr) *content = start + skip;
  *length = static_cast<int32_t>(len - skip);
  return static_cast<uint32_t>(e->size);
}

extern "C" MORV_EXPORT uint32_t ASN_set(unsigned char* out, const unsigned char* content, int32_t length,
                                        int tag) noexcept {
  if (content == nullptr || out == nullptr || length < 0) return 0;
  size_t n = static_cast<size_t>(length);
  const unsigned char* body = content;
  size_t extra = 0;
  if (tag == 0x02) {
    while (n > 1 && body[0] == 0 && (body[1] & 0x80) == 0) {
      ++body;
      --n;
    }
    if (n > 0 && (body[0] & 0x80) != 0) extra = 1;
    if (n == 0) extra = 1;  // an empty magnitude is the INTEGER 0
  } else if (tag == 0x03) {
    extra = 1;
  }
  size_t total = n + extra;
  size_t pos = 0;
  out[pos++] = static_cast<unsigned char>(tag);
  if (total < 0x80) {
    out[pos++] = static_cast<unsigned char>(total);
  } else {
    int bytes = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
    out[pos++] = static_cast<unsigned char>(0x80 + bytes);
    for (int i = bytes - 1; i >= 0; --i) out[pos++] = static_cast<unsigned char>(total >> (8 * i));
  }
  if (extra) out[pos++] = 0;
  if (n > 0) std::memcpy(out + pos, body, n);
  return static_cast<uint32_t>(pos + n);
}

extern "C" MORV_EXPORT void bin2str(const unsigned char* bytes, int count, char** text) noexcept {
  if (text == nullptr) return;
  size_t n = (count > 0 && bytes != nullptr) ? static_cast<size_t>(count) : 0;
  auto* s = static_cast<char*>(std::malloc(2 * n + 1));
  *text = s;
  if (s == nullptr) return;
  crypto::text::hex_write(bytes, n, s, crypto::text::kHexLower);
  s[2 * n] = '\0';
}
