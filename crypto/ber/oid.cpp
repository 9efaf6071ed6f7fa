// Sub-identifiers of OBJECT IDENTIFIER and RELATIVE-OID contents.
#include "zrcrypt/oid.h"

namespace crypto::oid {

Fault read_subid(const unsigned char* in, size_t n, size_t* at, int bits, SubId* value) {
  size_t i = *at;
  if (i < n && in[i] == 0x80) return Fault::kPadded;
  SubId v = 0;
  for (;;) {
    if (i == n) return Fault::kUnfinished;
    if (v >> (bits - 7)) return Fault::kTooLarge;  // seven more bits would not fit
    const unsigned char octet = in[i++];
    v = (v << 7) | (octet & 0x7F);
    if (!(octet & 0x80)) break;
  }
  *value = v;
  *at = i;
  return Fault::kNone;
}

Fault contents_fault(const unsigned char* in, size_t n) {
  bool starts = true;  // in[i] begins a sub-identifier
  for (size_t i = 0; i < n; ++i) {
    if (starts && in[i] == 0x80) return Fault::kPadded;
    starts = !(in[i] & 0x80);
  }
  return starts ? Fault::kNone : Fault::kUnfinished;
}

}  // namespace crypto::oid
