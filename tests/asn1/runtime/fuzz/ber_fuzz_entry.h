// One fuzz input: a small program of reader calls run by asn1Decode over
// the rest of the input, then the values read re-encoded through
// asn1Encode (with SET OF ordering) and read back.  Shared by the libFuzzer
// target and the replay test.  A broken rule aborts (libFuzzer reports it).
#ifndef MORV_TESTS_ASN1_BER_FUZZ_ENTRY_H
#define MORV_TESTS_ASN1_BER_FUZZ_ENTRY_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "asn1/ber.h"
#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"
#include "asn1/values.h"

namespace berfuzz {

struct Item {
  unsigned char *octets = nullptr;  // output memory of the decode
  int64_t length = 0;
};

struct State {
  const uint8_t *program = nullptr;
  size_t program_size = 0;
  std::vector<Item> items;
  std::vector<int64_t> integers;
  std::vector<TimeValue> times;
  const std::vector<Item> *to_write = nullptr;
};

inline State *&state() {
  static State *s = nullptr;
  return s;
}

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline void run_reader(Asn1World *w, const unsigned char **c, int64_t *l) {
  State &s = *state();
  for (size_t step = 0; step < 24 && *l > 0; ++step) {
    uint8_t op = s.program[step % s.program_size];
    if (op % 13 == 12) {  // an identifier and length the slow way
      _asn1_dec_tag_length(w, c, l, 0x10 | (op & 0x80));
      continue;
    }
    uint32_t tag = _asn1_dec_tag(w, c, l);
    int64_t n = _asn1_dec_length(w, c, l);
    unsigned char *p = nullptr;
    (void)tag;
    switch (op % 13) {
      case 0: _asn1_skip_past_item(w, c, l, n); break;
      case 1: s.integers.push_back(_asn1_dec_lint(w, c, l, n)); break;
      case 2: s.integers.push_back(_asn1_dec_uiint(w, c, l, n)); break;
      case 3: {
        int64_t k = _asn1_dec_uoct_ia(w, c, l, n, &p, -0xFFFFFFFFLL);
        s.items.push_back({p, k});
        break;
      }
      case 4: {
        int64_t bits = _asn1_dec_ubit_ia(w, c, l, n, &p, (op & 0x10) ? 9 : -0xFFFFFFFFLL, op & 0x80);
        s.items.push_back({p, (bits + 7) / 8});
        break;
      }
      case 5: {
        char *t = nullptr;
        _asn1_dec_nstr_ptr(w, c, l, n, &t, 0);
        s.items.push_back({reinterpret_cast<unsigned char *>(t), static_cast<int64_t>(std::strlen(t))});
        break;
      }
      case 6: {
        uint16_t *u = nullptr;
        int64_t k = _asn1_dec_bmpstr_ia(w, c, l, n, &u, -0xFFFF);
        s.items.push_back({reinterpret_cast<unsigned char *>(u), 2 * k});
        break;
      }
      case 7: {
        TimeValue t{};
        if (op & 0x40) _asn1_dec_gtime(w, c, l, n, &t); else _asn1_dec_utime(w, c, l, n, &t);
        s.times.push_back(t);
        break;
      }
      case 8: {
        int64_t k = _asn1_dec_eobjid_ia(w, c, l, n, &p, -1);
        s.items.push_back({p, k});
        break;
      }
      case 9: {
        // ANY: the item that follows this header, or the end-of-contents.
        uint64_t k = _asn1_dec_uany(w, c, l, (op & 0x20) ? -1 : 1, &p);
        s.items.push_back({p, static_cast<int64_t>(k)});
        break;
      }
      case 10: {
        int64_t k = _asn1_dec_hint_ia(w, c, l, n, &p);
        s.items.push_back({p, k});
        break;
      }
      case 11: {
        unsigned char *u = nullptr;
        int64_t k = _asn1_dec_utf8unbound_ia(w, c, l, n, &u, (op & 0x10) ? 3 : -40);
        s.items.push_back({u, k});
        break;
      }
    }
  }
}

inline void fuzz_decode_entry(Asn1World *w, int *, void **value) {
  w->operation = ASN1_OPERATION_DECODE;
  w->pduNumber = 0;
  const unsigned char *c = w->inputCursor;
  int64_t l = w->inputLeft;
  run_reader(w, &c, &l);
  check(l >= 0 && c == w->inputCursor + (w->inputLeft - l));
  w->inputCursor = c;
  w->inputLeft = l;
  static int marker;
  *value = &marker;
}

inline void fuzz_encode_entry(Asn1World *w, int, void *) {
  w->operation = ASN1_OPERATION_ENCODE;
  w->pduNumber = 0;
  State &s = *state();
  unsigned char *c = nullptr;
  int64_t l = 0;
  int64_t total = 0;
  for (size_t i = s.integers.size(); i-- > 0;) total += _asn1_encd_int_tl(w, &c, &l, s.integers[i], 0x02);
  for (size_t i = s.times.size(); i-- > 0;) {
    TimeValue t = s.times[i];
    int64_t n = (i & 1) ? _asn1_encd_gtime(w, &c, &l, &t) : _asn1_encd_utime(w, &c, &l, &t);
    total += n + _asn1_encd_tag_length(w, &c, &l, n, (i & 1) ? 0x18 : 0x17);
  }
  // The octet values as a SET OF OCTET STRING in DER order.
  const std::vector<Item> &items = *s.to_write;
  int64_t set_total = 0;
  if (items.size() >= 2) _asn1_beginBlock(w, static_cast<int64_t>(items.size()), &c, &l);
  for (size_t i = items.size(); i-- > 0;) {
    if (items.size() >= 2) _asn1_nextItem(w, &l);
    int64_t n = _asn1_encd_uoct_ia(w, &c, &l, items[i].octets, items[i].length, 0);
    set_total += n + _asn1_encd_tag_length(w, &c, &l, n, 0x04);
  }
  if (items.size() >= 2) _asn1_endBlock(w, &c, &l, 0);
  total += set_total + _asn1_encd_tag_length(w, &c, &l, set_total, 0x31);
  total += _asn1_encd_tag_length(w, &c, &l, total, 0x30);
  w->outputAddress = nullptr;
  _asn1_set_outmem_d(w, l, &w->outputLength, &w->outputAddress);
  check(w->outputLength == total);
}

inline int fuzz_init(Asn1World *w) {
  asn1LinkBer(w);
  w->worldFlags |= ASN1_WORLD_DER_SUPPORT;
  return 0;
}

inline int fuzz_free(Asn1World *, int, void *) { return 0; }

inline const ControlTable kFuzzTable = {fuzz_init, fuzz_encode_entry, fuzz_decode_entry, fuzz_free,
                                        ASN1_RUNTIME_VERSION, {}, 0, {}};

inline void check_message(Asn1World *w, int rc, char letter) {
  check(rc > 0);
  const char *m = asn1GetErrMsg(w);
  check(m != nullptr);
  size_t n = std::strlen(m);
  check(n > 8 && m[0] == letter && m[n - 2] == '.' && m[n - 1] == '\n');
}

// Runs one input; returns 0 (the libFuzzer convention).
inline int fuzz_one(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  Asn1World world{};
  check(asn1init(&world, &kFuzzTable) == 0);
  const uint8_t mode = data[0];
  asn1SetEncodingRules(&world, (mode & 1) ? ASN1_RULES_BER : ASN1_RULES_DER);
  world.encodingRules = (mode & 1) ? ASN1_RULES_BER : ASN1_RULES_DER;
  uint32_t flags = 0x200 | ((mode & 2) ? 0x800 : 0) | ((mode & 4) ? 0x400 : 0) | ((mode & 8) ? 0x20000000 : 0);
  asn1SetFlags(&world, flags);
  State s;
  s.program = data + 2;
  s.program_size = 1 + (data[1] % 4);
  if (2 + s.program_size > size) s.program_size = size - 2;
  state() = &s;
  const size_t start = 2 + s.program_size;
  EncodedBuffer in{static_cast<int64_t>(size - start), const_cast<unsigned char *>(data + start)};
  int pdu = 1;
  void *value = nullptr;
  int rc = asn1Decode(&world, &pdu, &in, &value);
  if (rc != 0) {
    check_message(&world, rc, 'D');
    check(value == nullptr);
  } else {
    // Re-encode what was read; with size checks on (0x800 clear) a time
    // value may be refused, with a message.
    std::vector<Item> octets;
    for (const Item &it : s.items)
      if (it.length <= 4096) octets.push_back(it);
    s.to_write = &octets;
    EncodedBuffer out{0, nullptr};
    int erc = asn1Encode(&world, 1, &s, &out);
    if (erc != 0) {
      check_message(&world, erc, 'E');
    } else {
      // Our own encoding is one definite-length item that skips exactly.
      const unsigned char *c = out.value;
      int64_t l = out.length;
      State again;
      uint8_t skip_op = 0;
      again.program = &skip_op;
      again.program_size = 1;
      state() = &again;
      EncodedBuffer back{out.length, out.value};
      void *v2 = nullptr;
      int rc2 = asn1Decode(&world, &pdu, &back, &v2);
      check(rc2 == 0 && world.extension->inputTaken == out.length);
      (void)c;
      (void)l;
      asn1FreeBuf(&world, out.value);
      state() = &s;
    }
    for (const Item &it : s.items) asn1FreeBuf(&world, it.octets);
  }
  state() = nullptr;
  asn1term(&world);
  return 0;
}

}  // namespace berfuzz

#endif
