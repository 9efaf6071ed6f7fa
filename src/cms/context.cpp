// The CMS unit's context, its error text, the crypto calls every CMS
// operation makes, and the encode and decode calls.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asn/oids.h"
#include "bvapi/csp.h"
#include "cms/internal.h"
#include "cms/sites.h"
#include "common/guard.h"
#include "zrcrypt/module.h"

using pki::common::run_guarded;

namespace pki::cms {
namespace {

// The crypto module's message for the last failed crypto call of the unit.
char g_crypto_message[CMS_ERROR_TEXT_SIZE];

const SignatureAlgorithm kSignatureAlgorithms[] = {
    {ZR_ALG_RSA_PKCS1_SHA1, ZR_ALG_SHA1, &asn::oid::sha1(), &asn::oid::sha1_with_rsa()},
    {ZR_ALG_RSA_PKCS1_SHA224, ZR_ALG_SHA224, &asn::oid::sha224(), &asn::oid::sha224_with_rsa()},
    {ZR_ALG_RSA_PKCS1_SHA256, ZR_ALG_SHA256, &asn::oid::sha256(), &asn::oid::sha256_with_rsa()},
    {ZR_ALG_RSA_PKCS1_SHA384, ZR_ALG_SHA384, &asn::oid::sha384(), &asn::oid::sha384_with_rsa()},
    {ZR_ALG_RSA_PKCS1_SHA512, ZR_ALG_SHA512, &asn::oid::sha512(), &asn::oid::sha512_with_rsa()},
};

uint32_t init_context(CmsContext** context, int sign_id) {
  if (context == nullptr || *context != nullptr) return CMS_ERR_CONTEXT;
  uint32_t rc = ASN_Asn1Init();
  if (rc != 0) return rc;
  auto* made = static_cast<CmsContext*>(std::calloc(1, sizeof(CmsContext)));
  if (made == nullptr) {
    ASN_Asn1Release();
    return CMS_ERR_ALLOC;
  }
  made->signId = sign_id;
  made->option = CMS_OPTION_WITH_CERTIFICATE;
  made->symmAlg = ZR_ALG_SEED;
  *context = made;
  return 0;
}

}  // namespace

void report(CmsContext* context, const asn::Site& site) {
  if (context != nullptr) asn::write_error(context->errorText, site);
}

void append_crypto_message(CmsContext* context) {
  if (context == nullptr) return;
  ASN_CMS_GetZrCryptErrMsg(context->errorText, CMS_ERROR_TEXT_SIZE);
}

void clear_crypto_message() { g_crypto_message[0] = '\0'; }

void keep_crypto_message() {
  const char* text = ZRCrypt_GetLastErrMessage(BVAPI_CSP_GetCtx());
  if (text == nullptr) text = "";
  std::snprintf(g_crypto_message, sizeof g_crypto_message, "%s", text);
}

const SignatureAlgorithm* signature_algorithm(int sign_id) {
  for (const auto& a : kSignatureAlgorithms) {
    if (a.sign_id == sign_id) return &a;
  }
  return nullptr;
}

int encode(int pdu, void* value, std::vector<unsigned char>& bytes) {
  EncodedBuffer out{0, nullptr};
  int rc = ASN_Encode(pdu, value, &out);
  if (rc == 0) {
    bytes.assign(out.value, out.value + out.length);
  }
  ASN_ResetAsn1Buf(&out);
  return rc;
}

}  // namespace pki::cms

using namespace pki::cms;

extern "C" MORV_EXPORT uint32_t ASN_CMS_Init(CmsContext** context) noexcept {
  return run_guarded(CMS_ERR_ALLOC, [&] { return init_context(context, ZR_ALG_RSA_PKCS1_SHA256); });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_InitBySignId(CmsContext** context, int signId) noexcept {
  return run_guarded(CMS_ERR_ALLOC, [&] { return init_context(context, signId); });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_Release(CmsContext** context) noexcept {
  if (context == nullptr || *context == nullptr) return 0;
  ASN_Asn1Release();
  std::memset(*context, 0, sizeof(CmsContext));
  std::free(*context);
  *context = nullptr;
  return 0;
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_GetErrMsg(CmsContext* context, char* buffer, int length) noexcept {
  if (context == nullptr) return CMS_ERR_ARGUMENT;
  if (buffer == nullptr) {
    report(context, site::kErrMsgBuffer);
    return CMS_ERR_ARGUMENT;
  }
  if (length <= 0) {
    report(context, site::kErrMsgLength);
    return CMS_ERR_ARGUMENT;
  }
  size_t n = static_cast<size_t>(length - 1);
  if (n > CMS_ERROR_TEXT_SIZE) n = CMS_ERROR_TEXT_SIZE;
  std::memcpy(buffer, context->errorText, n);
  buffer[n] = '\0';
  return 0;
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SetErrorMsg(CmsContext* context, const char* module, const char* file,
                                                    uint32_t line, const char* function, const char* value,
                                                    uint32_t code, const char* message) noexcept {
  return run_guarded(CMS_ERR_LINE, [&]() -> uint32_t {
    if (context == nullptr) return CMS_ERR_ARGUMENT;
    uint32_t rc = ASN_SetErrorMsg(context->errorText, module, file, line, function, value, code, message);
    return rc == 0 ? 0u : CMS_ERR_LINE;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_GetZrCryptErrMsg(char* text, int size) noexcept {
  if (text == nullptr || size < 1) return CMS_ERR_ARGUMENT;
  size_t have = strnlen(text, static_cast<size_t>(size));
  size_t more = std::strlen(g_crypto_message);
  if (have >= static_cast<size_t>(size) || have + more + 1 > static_cast<size_t>(size)) return CMS_ERR_ARGUMENT;
  std::memcpy(text + have, g_crypto_message, more + 1);
  return 0;
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_Hash(int hash, const _UString* in, _UString* out) noexcept {
  return run_guarded(CMS_ERR_HASH_CALL, [&]() -> uint32_t {
    clear_crypto_message();
    if (BVAPI_CSP_GenHash(hash, in, out) != 0) {
      keep_crypto_message();
      return CMS_ERR_HASH_CALL;
    }
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SymmEncrypt(int cipher, int mode, const _UString* key, const _UString* iv,
                                                    const _UString* in, _UString* out, int padding) noexcept {
  return run_guarded(CMS_ERR_SYMMETRIC, [&]() -> uint32_t {
    clear_crypto_message();
    if (BVAPI_CSP_SymEncrypt(cipher, mode, padding, iv, key, in, out) != 0) {
      keep_crypto_message();
      return CMS_ERR_SYMMETRIC;
    }
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_SymmDecrypt(int cipher, int mode, const _UString* key, const _UString* iv,
                                                    const _UString* in, _UString* out, int padding) noexcept {
  return run_guarded(CMS_ERR_SYMMETRIC, [&]() -> uint32_t {
    clear_crypto_message();
    if (BVAPI_CSP_SymDecrypt(cipher, mode, padding, iv, key, in, out) != 0) {
      keep_crypto_message();
      return CMS_ERR_SYMMETRIC;
    }
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_ASymmEncrypt(int, const _UString* private_key, const _UString* certificate,
                                                     const _UString* in, int padding, int key_source,
                                                     _UString* out) noexcept {
  return run_guarded(CMS_ERR_RSA, [&]() -> uint32_t {
    clear_crypto_message();
    uint32_t rc = key_source == 1 ? BVAPI_CSP_RSAEncryptWithCert(in, certificate, padding, out)
                                  : BVAPI_CSP_RSAEncryptWithPri(in, private_key, padding, out);
    if (rc != 0) {
      keep_crypto_message();
      return CMS_ERR_RSA;
    }
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_ASymmDecrypt(int, const _UString* private_key, const _UString* certificate,
                                                     const _UString* in, int padding, int key_source,
                                                     _UString* out) noexcept {
  return run_guarded(CMS_ERR_RSA, [&]() -> uint32_t {
    clear_crypto_message();
    uint32_t rc = key_source == 1 ? BVAPI_CSP_RSADecryptWithCert(in, certificate, padding, out)
                                  : BVAPI_CSP_RSADecryptWithPri(in, private_key, padding, out);
    if (rc != 0) {
      keep_crypto_message();
      return CMS_ERR_RSA;
    }
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_GenRandom(_UString* out, int count) noexcept {
  if (count < 1) return CMS_ERR_LINE;
  return run_guarded(0xFFFFFFFFu, [&]() -> uint32_t {
    if (BVAPI_CSP_GenRandom(count, out) != 0) {
      keep_crypto_message();
      return 0xFFFFFFFFu;
    }
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_Asn1Encode(int pdu, void* value, _UString* out) noexcept {
  return run_guarded(CMS_ERR_ENCODE, [&]() -> uint32_t {
    std::vector<unsigned char> bytes;
    if (out == nullptr || value == nullptr || encode(pdu, value, bytes) != 0 ||
        BVAPI_BIN_Set(out, bytes.data(), static_cast<int32_t>(bytes.size())) != 0) {
      e_errno = static_cast<int32_t>(CMS_ERR_ENCODE);
      return CMS_ERR_ENCODE;
    }
    e_errno = 0;
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_Asn1Decode(int pdu, const _UString* in, void** value) noexcept {
  return run_guarded(CMS_ERR_DECODE, [&]() -> uint32_t {
    if (value != nullptr) *value = nullptr;
    if (value == nullptr || in == nullptr || in->value == nullptr || in->length < 1) {
      e_errno = static_cast<int32_t>(CMS_ERR_DECODE);
      return CMS_ERR_DECODE;
    }
    EncodedBuffer input{in->length, in->value};
    int number = pdu;
    if (FormatFreeDecode(&number, &input, value) != 0) {
      *value = nullptr;
      e_errno = static_cast<int32_t>(CMS_ERR_DECODE);
      return CMS_ERR_DECODE;
    }
    e_errno = 0;
    return 0;
  });
}

extern "C" MORV_EXPORT uint32_t ASN_CMS_Asn1DecodeCert(const _UString* in, void** value) noexcept {
  return ASN_CMS_Asn1Decode(PDU_Certificate, in, value);
}
