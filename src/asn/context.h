// asn/context.h: helpers of the ASN layer for the other toolkit units.
#ifndef MORV_SRC_ASN_CONTEXT_H
#define MORV_SRC_ASN_CONTEXT_H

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

// A decoded value of one PDU, released with ASN_freePDU when it goes.
class DecodedValue {
 public:
  explicit DecodedValue(int pdu) noexcept : m_pdu(pdu) {}
  ~DecodedValue() { reset(); }
  DecodedValue(const DecodedValue&) = delete;
  DecodedValue& operator=(const DecodedValue&) = delete;
  void** out() noexcept { return &m_value; }
  template <class T>
  T* as() const noexcept { return static_cast<T*>(m_value); }
  void reset() noexcept {
    if (m_value != nullptr) ASN_freePDU(m_pdu, m_value);
    m_value = nullptr;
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
