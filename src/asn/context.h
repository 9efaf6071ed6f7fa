// asn/context.h: helpers of the ASN layer for the other toolkit units.
#ifndef MORV_SRC_ASN_CONTEXT_H
#define MORV_SRC_ASN_CONTEXT_H

#include <cstdint>

#include "asn1/runtime.h"
#include "bvapi/asn.h"

namespace pki::asn {

// ScopedContext opens an AsnContext (ASN_Init) and releases it when it
// goes. code() is ASN_Init's result; get() the context (null on failure).
class ScopedContext {
 public:
  ScopedContext() noexcept : m_code(ASN_Init(&m_context)) {}
  ~ScopedContext() { ASN_Release(&m_context); }
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;
  uint32_t code() const noexcept { return m_code; }
  AsnContext* get() const noexcept { return m_context; }

 private:
  AsnContext* m_context = nullptr;
  uint32_t m_code;
};

// ScopedWorld holds one use of the world (ASN_Asn1Init) for its life.
class ScopedWorld {
 public:
  ScopedWorld() noexcept : m_code(ASN_Asn1Init()) {}
  ~ScopedWorld() {
    if (m_code == 0) ASN_Asn1Release();
  }
  ScopedWorld(const ScopedWorld&) = delete;
  ScopedWorld& operator=(const ScopedWorld&) = delete;
  uint32_t code() const noexcept { return m_code; }

 private:
  uint32_t m_code;
};

// DecodedValue owns a decoded value of one PDU and releases it with
// ASN_freePDU when it goes (and on reset()); the runtime's free wipes the
// fields the schema marks sensitive. The value comes from decode(), from a
// call that writes it through out(), or is handed over by reset(value).
class DecodedValue {
 public:
  explicit DecodedValue(int pdu) noexcept : m_pdu(pdu) {}
  ~DecodedValue() { reset(); }
  DecodedValue(const DecodedValue&) = delete;
  DecodedValue& operator=(const DecodedValue&) = delete;
  // decode releases any value held and decodes `length` bytes as the PDU
  // under the world's rules. 0 and the value held, or -1 for null bytes or a
  // length below 1, or the runtime's code (nothing is held then).
  int decode(const unsigned char* bytes, int64_t length) {
    reset();
    if (bytes == nullptr || length <= 0) return -1;
    EncodedBuffer in{length, const_cast<unsigned char*>(bytes)};
    int pdu = m_pdu;
    void* value = nullptr;
    int rc = asn1Decode(_world, &pdu, &in, &value);
    if (rc == 0) m_value = value;
    return rc;
  }
  // pdu: the PDU number of the values held.
  int pdu() const noexcept { return m_pdu; }
  // out: where a call writes a new value (release the held one first).
  void** out() noexcept { return &m_value; }
  void* get() const noexcept { return m_value; }
  template <class T>
  T* as() const noexcept { return static_cast<T*>(m_value); }
  // release hands the value to the caller, who frees it; null stays held.
  void* release() noexcept {
    void* value = m_value;
    m_value = nullptr;
    return value;
  }
  // reset releases the value held and holds `value` (of this PDU) instead.
  void reset(void* value = nullptr) noexcept {
    if (m_value != nullptr && m_value != value) ASN_freePDU(m_pdu, m_value);
    m_value = value;
  }

 private:
  int m_pdu;
  void* m_value = nullptr;
};

// An encoding handed out by the runtime, released when it goes.
class Encoding {
 public:
  Encoding() noexcept = default;
  ~Encoding() { ASN_ResetAsn1Buf(&m_buffer); }
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;
  EncodedBuffer* get() noexcept { return &m_buffer; }
  const unsigned char* data() const noexcept { return m_buffer.value; }
  int64_t size() const noexcept { return m_buffer.length; }

 private:
  EncodedBuffer m_buffer{0, nullptr};
};

}  // namespace pki::asn

#endif
