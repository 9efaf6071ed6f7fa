// Reading primitives: byte-level vectors, edge cases and errors, each run
// through asn1Decode so the messages are the ones a caller sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "ber_harness.h"

namespace bertest {
namespace {

enum class R {
  kTag, kLength, kTagLength, kSkip, kBool, kUsint, kIint, kUiint, kLint, kHint, kOct, kNstr,
  kNstrPtr, kVoct, kUtf8, kBmp, kUni, kBits, kNamedBits, kOid, kUtc, kGen, kAny, kOpenType, kNewOpenType,
};

struct Case {
  const char *name;
  R reader;
  const char *input;  // hex
  int64_t arg;        // expected identifier, bound, expectation
  const char *expect; // the value read, or "!" and the message text
  int rules = ASN1_RULES_DER;
  uint32_t flags = 0xA00;
};

std::string time_text(const TimeValue &t) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%d-%d-%d %d:%d:%d.%d %s%d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisec, t.utc ? "Z" : "L", t.mindiff);
  return buf;
}

// Runs one case; returns what was read or "!" + the message.
std::string run(const Case &c) {
  TestWorld w(c.rules, c.flags);
  std::string got;
  Reader reader = [&](Asn1World *world, const unsigned char **cur, int64_t *left) {
    auto header = [&]() {
      _asn1_dec_tag(world, cur, left);
      return _asn1_dec_length(world, cur, left);
    };
    switch (c.reader) {
      case R::kTag: {
        char b[16];
        std::snprintf(b, sizeof b, "0x%04x", _asn1_dec_tag(world, cur, left));
        got = b;
        break;
      }
      case R::kLength: got = std::to_string(_asn1_dec_length(world, cur, left)); break;
      case R::kTagLength:
        got = std::to_string(_asn1_dec_tag_length(world, cur, left, static_cast<uint32_t>(c.arg)));
        break;
      case R::kSkip: {
        int64_t before = *left;
        int64_t len = header();
        _asn1_skip_past_item(world, cur, left, len);
        got = "skipped " + std::to_string(before - *left);
        break;
      }
      case R::kBool: { int64_t n = header(); got = std::to_string(_asn1_dec_bool(world, cur, left, n)); break; }
      case R::kUsint: { int64_t n = header(); got = std::to_string(_asn1_dec_usint(world, cur, left, n)); break; }
      case R::kIint: { int64_t n = header(); got = std::to_string(_asn1_dec_iint(world, cur, left, n)); break; }
      case R::kUiint: { int64_t n = header(); got = std::to_string(_asn1_dec_uiint(world, cur, left, n)); break; }
      case R::kLint: { int64_t n = header(); got = std::to_string(_asn1_dec_lint(world, cur, left, n)); break; }
      case R::kHint: {
        int64_t n = header();
        unsigned char *p = nullptr;
        int64_t k = _asn1_dec_hint_ia(world, cur, left, n, &p);
        w.keep(p);
        got = hex(p, k);
        break;
      }
      case R::kOct: {
        int64_t n = header();
        unsigned char *p = reinterpret_cast<unsigned char *>(1);
        int64_t k = _asn1_dec_uoct_ia(world, cur, left, n, &p, c.arg);
        w.keep(p);
        got = k == 0 ? (p ? "empty-nonnull" : "empty") : hex(p, k);
        break;
      }
      case R::kNstr: {
        int64_t n = header();
        char array[16];
        std::memset(array, 'x', sizeof array);
        _asn1_dec_nstr(world, cur, left, n, array, c.arg);
        got = std::string("'") + array + "'";
        break;
      }
      case R::kNstrPtr: {
        int64_t n = header();
        char *text = nullptr;
        _asn1_dec_nstr_ptr(world, cur, left, n, &text, c.arg);
        w.keep(text);
        got = std::string("'") + text + "'";
        break;
      }
      case R::kVoct: {
        int64_t n = header();
        unsigned char array[8];
        int64_t k = _asn1_dec_voct_ia(world, cur, left, n, array, c.arg);
        got = hex(array, k);
        break;
      }
      case R::kUtf8: {
        int64_t n = header();
        unsigned char *p = nullptr;
        int64_t k = _asn1_dec_utf8unbound_ia(world, cur, left, n, &p, c.arg);
        w.keep(p);
        got = hex(p, k);
        break;
      }
      case R::kBmp: {
        int64_t n = header();
        uint16_t *p = nullptr;
        int64_t k = _asn1_dec_bmpstr_ia(world, cur, left, n, &p, c.arg);
        w.keep(p);
        for (int64_t i = 0; i < k; ++i) got += (i ? " " : "") + std::to_string(p[i]);
        if (k == 0) got = "none";
        break;
      }
      case R::kUni: {
        int64_t n = header();
        uint32_t *p = nullptr;
        int64_t k = _asn1_dec_unistr_ia(world, cur, left, n, &p, c.arg);
        w.keep(p);
        for (int64_t i = 0; i < k; ++i) got += (i ? " " : "") + std::to_string(p[i]);
        break;
      }
      case R::kBits:
      case R::kNamedBits: {
        int64_t n = header();
        unsigned char *p = nullptr;
        int64_t bits = _asn1_dec_ubit_ia(world, cur, left, n, &p, c.arg,
                                         c.reader == R::kNamedBits ? ASN1_NAMED_BITS : 0);
        w.keep(p);
        got = std::to_string(bits) + ":" + hex(p, (bits + 7) / 8);
        break;
      }
      case R::kOid: {
        int64_t n = header();
        unsigned char *p = nullptr;
        int64_t k = _asn1_dec_eobjid_ia(world, cur, left, n, &p, -1);
        w.keep(p);
        got = hex(p, k);
        break;
      }
      case R::kUtc:
      case R::kGen: {
        int64_t n = header();
        TimeValue t{};
        if (c.reader == R::kUtc)
          _asn1_dec_utime(world, cur, left, n, &t);
        else
          _asn1_dec_gtime(world, cur, left, n, &t);
        got = time_text(t);
        break;
      }
      case R::kAny: {
        unsigned char *p = reinterpret_cast<unsigned char *>(1);
        uint64_t k = _asn1_dec_uany(world, cur, left, c.arg, &p);
        w.keep(p);
        got = k ? hex(p, static_cast<int64_t>(k)) : (p ? "absent-nonnull" : "absent");
        got += " left " + std::to_string(*left);
        break;
      }
      case R::kOpenType: {
        OpenType o{7, 9, nullptr, &o};
        _asn1_dec_opentype(world, cur, left, c.arg, &o);
        w.keep(o.encoding);
        got = std::to_string(o.pdu) + (o.decoded ? " decoded " : " ") + hex(o.encoding, static_cast<int64_t>(o.length));
        break;
      }
      case R::kNewOpenType: {
        // The length field of a record's open type, its encoding pointer after it.
        struct { uint64_t length; unsigned char *encoding; } field{9, reinterpret_cast<unsigned char *>(1)};
        _asn1_dec_new_opentype(world, cur, left, c.arg, &field.length);
        w.keep(field.encoding);
        got = field.length ? hex(field.encoding, static_cast<int64_t>(field.length))
                           : (field.encoding ? "absent-nonnull" : "absent");
        got += " left " + std::to_string(*left);
        break;
      }
    }
  };
  Outcome o = w.decode(unhex(c.input), reader);
  if (o.code != 0) return "!" + o.message;
  return got;
}

const std::string kOid226 = "0681e2" + std::string(452, 'a');

const Case kCases[] = {
    // Identifiers.
    {"tag universal", R::kTag, "30", 0, "0x0010"},
    {"tag context 0", R::kTag, "a0", 0, "0x8000"},
    {"tag application 1", R::kTag, "41", 0, "0x4001"},
    {"tag private 2", R::kTag, "c2", 0, "0xc002"},
    {"tag end of contents", R::kTag, "00", 0, "0x0000"},
    {"tag high number one octet", R::kTag, "9f1f", 0, "0x801f"},
    {"tag high number two octets", R::kTag, "9f8101", 0, "0x8081"},
    {"tag high number 16383", R::kTag, "dfff7f", 0, "0xffff"},
    {"tag needlessly long", R::kTag, "1f05", 0, "!D0018E: Tag needlessly long.\n"},
    {"tag leading 0x80 octet", R::kTag, "1f8040", 0, "!D0018E: Tag needlessly long.\n"},
    {"tag too long", R::kTag, "1f818001", 0, "!D0019E: Tag too long: 128.\n"},
    {"tag no input", R::kTag, "", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"tag cut inside number", R::kTag, "1f81", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    // Lengths, _asn1_dec_length.
    {"length short is not checked here", R::kLength, "7f", 0, "127"},
    {"length short unchecked", R::kLength, "05", 0, "5"},
    {"length indefinite", R::kLength, "80", 0, "-1"},
    {"length long 2^31 beyond input", R::kLength, "8480000000", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"length leading zeros", R::kLength, "850000000001ff", 0, "1"},
    {"length 2^63 refused", R::kLength, "888000000000000000", 0, "!D0026S: Length too long: 8.\n"},
    {"length nine octets refused", R::kLength, "89010000000000000000", 0, "!D0026S: Length too long: 9.\n"},
    {"length octets missing", R::kLength, "8201", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    // _asn1_dec_tag_length.
    {"tl sequence", R::kTagLength, "3000", 0x10, "0"},
    {"tl constructed bit ignored", R::kTagLength, "1000", 0x10, "0"},
    {"tl indefinite", R::kTagLength, "3080", 0x10, "-128"},
    {"tl top bit of 4 octets", R::kTagLength, "308480000000", 0x10, "!D0026S: Length too long: 4.\n"},
    {"tl leading zeros of 5 octets", R::kTagLength, "30850000000010" "00000000000000000000000000000000", 0x10, "16"},
    {"tl 9 octets", R::kTagLength, "3089010000000000000000", 0x10, "!D0026S: Length too long: 9.\n"},
    {"tl 8 octets top bit", R::kTagLength, "30888000000000000000", 0x10, "!D0026S: Length too long: 8.\n"},
    {"tl long beyond input", R::kTagLength, "308200ff00", 0x10, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"tl mismatch", R::kTagLength, "0201", 0x10,
     "!D0033E: Tag mismatch or tag not expected: [UNIVERSAL 2] (expected tag [UNIVERSAL 16]).\n"},
    {"tl high tag", R::kTagLength, "bf8101" "00", 0x01819f, "0"},
    {"tl high tag mismatch", R::kTagLength, "bf8102" "00", 0x01819f,
     "!D0033E: Tag mismatch or tag not expected: [130] (expected tag [129]).\n"},
    {"tl no identifier", R::kTagLength, "", 0x10, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"tl no length", R::kTagLength, "30", 0x10, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"tl length only", R::kTagLength, "8101" "00", 0, "1"},
    // Skipping.
    {"skip definite", R::kSkip, "3003020101ff", 0, "skipped 5"},
    {"skip indefinite nested", R::kSkip, "30803080020101000000000000", 0, "skipped 11"},
    {"skip bad eoc", R::kSkip, "308002010100050000", 0, "!D0028E: Non-standard EOC octets.\n"},
    {"skip eoc with a long-form zero length", R::kSkip, "3080020101008100", 0, "!D0028E: Non-standard EOC octets.\n"},
    {"skip eoc with a constructed identifier", R::kSkip, "30800201012000", 0, "!D0028E: Non-standard EOC octets.\n"},
    {"skip eoc cut", R::kSkip, "3080020101" "00", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"skip missing eoc", R::kSkip, "3080020101", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    // BOOLEAN.
    {"bool true 01", R::kBool, "010101", 0, "1"},
    {"bool true ff", R::kBool, "0101ff", 0, "1"},
    {"bool false", R::kBool, "010100", 0, "0"},
    {"bool length 2", R::kBool, "01020000", 0, "!D0037E: Value misencoded or length wrong for value.\n"},
    {"bool cut", R::kBool, "0101", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    // Machine integers.
    {"iint zero", R::kIint, "020100", 0, "0"},
    {"iint -1", R::kIint, "0201ff", 0, "-1"},
    {"iint 128", R::kIint, "02020080", 0, "128"},
    {"iint -129", R::kIint, "0202ff7f", 0, "-129"},
    {"iint min", R::kIint, "020480000000", 0, "-2147483648"},
    {"iint needless 00", R::kIint, "0202007f", 0, "!D0022E: Integer or enumerated value needlessly long.\n"},
    {"iint needless ff", R::kIint, "0202ff80", 0, "!D0022E: Integer or enumerated value needlessly long.\n"},
    {"iint relaxed ber", R::kIint, "020300007f", 0, "127", ASN1_RULES_BER, 0xE00},
    {"iint too long", R::kIint, "02050100000000", 0, "!D0144E: Integer or enumerated value too long: length = 5.\n"},
    {"iint empty", R::kIint, "0200", 0, "!D0037E: Value misencoded or length wrong for value.\n"},
    {"iint cut", R::kIint, "020201", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"uiint 128", R::kUiint, "02020080", 0, "128"},
    {"uiint max", R::kUiint, "020500ffffffff", 0, "4294967295"},
    {"uiint negative", R::kUiint, "020180", 0, "!D0076S: A negative unsigned integer encountered.\n"},
    {"uiint five significant", R::kUiint, "02050100000000", 0, "!D0144E: Integer or enumerated value too long: length = 5.\n"},
    {"uiint needless zero", R::kUiint, "0202007f", 0, "!D0022E: Integer or enumerated value needlessly long.\n"},
    {"uiint two leading zeros", R::kUiint, "0203000080", 0, "!D0022E: Integer or enumerated value needlessly long.\n"},
    {"uiint all zero", R::kUiint, "02020000", 0, "!D0022E: Integer or enumerated value needlessly long.\n"},
    {"usint 65535", R::kUsint, "020300ffff", 0, "65535"},
    {"usint three significant", R::kUsint, "0203010000", 0, "!D0144E: Integer or enumerated value too long: length = 3.\n"},
    {"usint one octet 0x80 is negative", R::kUsint, "020180", 0, "!D0076S: A negative unsigned integer encountered.\n"},
    {"lint max", R::kLint, "02087fffffffffffffff", 0, "9223372036854775807"},
    {"lint min", R::kLint, "02088000000000000000", 0, "-9223372036854775808"},
    {"lint nine", R::kLint, "0209010000000000000000", 0, "!D0144E: Integer or enumerated value too long: length = 9.\n"},
    {"hint", R::kHint, "02030080ff", 0, "0080ff"},
    {"hint needless", R::kHint, "0203ffff80", 0, "!D0022E: Integer or enumerated value needlessly long.\n"},
    {"hint empty", R::kHint, "0200", 0, "!D0037E: Value misencoded or length wrong for value.\n"},
    // OCTET STRING, primitive and segmented.
    {"octets", R::kOct, "0403616263", -0xFFFFFFFFLL, "616263"},
    {"octets empty", R::kOct, "0400", -0xFFFFFFFFLL, "empty"},
    {"octets segmented", R::kOct, "248004026162040163" "0000", -0xFFFFFFFFLL, "616263"},
    {"octets segmented definite", R::kOct, "2409040261620403636465", -0xFFFFFFFFLL, "6162636465"},
    {"octets segments nested", R::kOct, "2480248004016100000401620000", 0, "6162"},
    {"octets segment wrong tag", R::kOct, "2480040161" "0c0162" "0000", 0,
     "!D0033E: Tag mismatch or tag not expected: [UNIVERSAL 12].\n"},
    {"octets primitive indefinite", R::kOct, "0480", 0, "!D0051S: Found primitive encoding with indefinite length.\n"},
    {"octets segment primitive indefinite", R::kOct, "24800480", 0, "!D0051S: Found primitive encoding with indefinite length.\n"},
    {"octets segments overrun", R::kOct, "2403040261620000", 0, "!D0031S: Inconsistent lengths.\n"},
    {"octets segments unterminated", R::kOct, "2480040161", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"octets segment past input", R::kOct, "2480040561", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"octets cut", R::kOct, "040361", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"octets bound ignored with 0x800", R::kOct, "0403616263", 2, "616263"},
    {"octets bound", R::kOct, "0403616263", 2, "!D0016S: Size constraint exceeded, length of value = 3.\n",
     ASN1_RULES_DER, 0x200},
    {"octets field limit", R::kOct, "0403616263", -2, "!D0026S: Length too long: 3.\n"},
    {"octets eleven levels", R::kOct,
     "2480248024802480248024802480248024802480" "2480" "0000000000000000000000000000000000000000" "0000", 0,
     "!D0184E: The nesting level of constructed string encodings exceeded the limitation.\n"},
    {"octets ten levels", R::kOct,
     "24802480248024802480248024802480248024800401610000000000000000000000000000000000000000", 0, "61"},
    // Character strings.
    {"nstr array", R::kNstr, "1302414243", 15, "'AB'"},
    {"nstr array full", R::kNstr, "130f414141414141414141414141414141", 15, "'AAAAAAAAAAAAAAA'"},
    {"nstr array overflow", R::kNstr, "1303414243", 2, "!D0063S: Size constraint violated, length of value = 3.\n"},
    // A NUL-terminated text cannot hold a 0x00: it would read back shorter.
    {"nstr with NUL", R::kNstr, "1303410042", 15,
     "!D0064S: Permitted alphabet constraint violated, character: {0,0,0,0}.\n"},
    {"nstr ending in NUL", R::kNstr, "13024100", 15,
     "!D0064S: Permitted alphabet constraint violated, character: {0,0,0,0}.\n"},
    {"nstr ptr with NUL", R::kNstrPtr, "0c03410042", 0,
     "!D0064S: Permitted alphabet constraint violated, character: {0,0,0,0}.\n"},
    {"nstr segmented", R::kNstr, "3380040141040142" "0000", 15, "'AB'"},
    {"nstr ptr", R::kNstrPtr, "0c03414243", 0, "'ABC'"},
    {"nstr ptr bound", R::kNstrPtr, "0c03414243", 2, "!D0063S: Size constraint violated, length of value = 3.\n"},
    {"nstr ptr empty", R::kNstrPtr, "0c00", 0, "''"},
    {"voct", R::kVoct, "04020102", 8, "0102"},
    {"voct too long", R::kVoct, "0409010203040506070809", 8, "!D0063S: Size constraint violated, length of value = 9.\n"},
    {"utf8", R::kUtf8, "0c04c3a96162", 3, "c3a96162"},
    {"utf8 bound in characters", R::kUtf8, "0c04c3a96162", 2, "!D0016S: Size constraint exceeded, length of value = 3.\n",
     ASN1_RULES_DER, 0x200},
    {"utf8 field limit in octets", R::kUtf8, "0c04c3a96162", -3, "!D0026S: Length too long: 4.\n"},
    {"bmp", R::kBmp, "1e0400410102", -0xFFFF, "65 258"},
    {"bmp empty", R::kBmp, "1e00", -0xFFFF, "none"},
    {"bmp odd", R::kBmp, "1e03004100", -0xFFFF, "!D0136E: Length not a multiple of character width, length: 3.\n"},
    {"bmp bound", R::kBmp, "1e0400410042", 1, "!D0063S: Size constraint violated, length of value = 2.\n",
     ASN1_RULES_DER, 0x200},
    {"bmp 16-bit count", R::kBmp, "1e0400410042", -1, "!D0026S: Length too long: 4.\n"},
    {"universal", R::kUni, "1c080001f60000000041", 0, "128512 65"},
    {"universal width", R::kUni, "1c06000000410000", 0, "!D0136E: Length not a multiple of character width, length: 6.\n"},
    // BIT STRING.
    {"bits empty", R::kBits, "030100", 0, "0:"},
    {"bits empty nonzero unused", R::kBits, "030101", 0, "!D0036E: The first octet is not 0.\n"},
    {"bits unused 8", R::kBits, "03020800", 0, "!D0035E: The first octet is not in the range 0-7.\n"},
    {"bits zero length", R::kBits, "0300", 0, "!D0037E: Value misencoded or length wrong for value.\n"},
    {"bits plain", R::kBits, "030205a0", 0, "3:a0"},
    {"bits unused bits kept", R::kBits, "030205a7", 0, "3:a7"},
    {"bits segmented", R::kBits, "2380030200ff030204f0" "0000", 0, "12:fff0"},
    {"bits segment unused before last", R::kBits, "2380030201fe030200f0" "0000", 0, "!D0036E: The first octet is not 0.\n"},
    {"bits segmented unused 9", R::kBits, "2380030209ff" "0000", 0, "!D0035E: The first octet is not in the range 0-7.\n"},
    {"bits field limit", R::kBits, "030300ffff", -15, "!D0026S: Length too long: 16.\n"},
    {"bits bound unnamed", R::kBits, "030300ff00", 9, "!D0063S: Size constraint violated, length of value = 16.\n",
     ASN1_RULES_DER, 0x200},
    {"named bits cut at bound", R::kNamedBits, "030300ff00", 9, "9:ff00", ASN1_RULES_DER, 0x200},
    {"named bits beyond bound set", R::kNamedBits, "030300ff40", 9,
     "!D0063S: Size constraint violated, length of value = 16.\n", ASN1_RULES_DER, 0x200},
    {"named bits bound off with 0x800", R::kNamedBits, "030300ff40", 9, "16:ff40"},
    // OBJECT IDENTIFIER.
    {"oid", R::kOid, "06032a0304", 0, "2a0304"},
    {"oid empty", R::kOid, "0600", 0, "!D0037E: Value misencoded or length wrong for value.\n"},
    {"oid padded sub-identifier", R::kOid, "06032a8003", 0,
     "!D0042E: Sub-identifier of an object identifier needlessly long.\n"},
    {"oid padded first sub-identifier", R::kOid, "060380802a", 0,
     "!D0042E: Sub-identifier of an object identifier needlessly long.\n"},
    {"oid last sub-identifier unfinished", R::kOid, "06022a83", 0,
     "!D0037E: Value misencoded or length wrong for value.\n"},
    {"oid two-octet sub-identifiers", R::kOid, "06042a7f8100", 0, "2a7f8100"},
    {"oid indefinite", R::kOid, "0680", 0, "!D0051S: Found primitive encoding with indefinite length.\n"},
    {"oid 226 octets", R::kOid, kOid226.c_str(), 0, "!D0015E: Object identifier has too many subidentifiers: 226.\n"},
    // UTCTime.
    {"utc", R::kUtc, "170d3939313233313233353935395a", 0, "99-12-31 23:59:59.0 Z0"},
    {"utc no seconds der", R::kUtc, "170b393931323331323335395a", 0,
     "!D0013S: Time value must be in universal coordinated time format and must end with 'Z'.\n"},
    {"utc no seconds ber", R::kUtc, "170b393931323331323335395a", 0, "99-12-31 23:59:0.0 Z0", ASN1_RULES_BER},
    {"utc offset der", R::kUtc, "17113939313233313233353935392b30393030", 0,
     "!D0013S: Time value must be in universal coordinated time format and must end with 'Z'.\n"},
    {"utc offset ber", R::kUtc, "17113939313233313233353935392d30393330", 0, "99-12-31 23:59:59.0 L-570",
     ASN1_RULES_BER},
    {"utc odd digits", R::kUtc, "17053939313233", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"utc no zone ber", R::kUtc, "170c393931323331323335393539", 0, "!D0037E: Value misencoded or length wrong for value.\n",
     ASN1_RULES_BER},
    {"utc junk after zone", R::kUtc, "170e3939313233313233353935395a30", 0,
     "!D0037E: Value misencoded or length wrong for value.\n"},
    {"utc month range", R::kUtc, "170d3939313333313233353935395a", 0,
     "!D0012S: Out-of-range value in time type. Month = 13.\n", ASN1_RULES_DER, 0x200},
    {"utc month range off", R::kUtc, "170d3939313333313233353935395a", 0, "99-13-31 23:59:59.0 Z0"},
    {"utc second range", R::kUtc, "170d3939313233313233353936305a", 0,
     "!D0012S: Out-of-range value in time type. Second = 60.\n", ASN1_RULES_DER, 0x200},
    {"utc cut", R::kUtc, "170d39393132", 0, "!D0081S: End of input reached before message was fully decoded.\n"},
    // GeneralizedTime.
    {"gen", R::kGen, "180f32303230303130313132303030305a", 0, "2020-1-1 12:0:0.0 Z0"},
    {"gen half second", R::kGen, "181132303230303130313132303030302e355a", 0, "2020-1-1 12:0:0.500 Z0"},
    {"gen trailing zero der", R::kGen, "181232303230303130313132303030302e35305a", 0,
     "!D0013S: Time value must be in universal coordinated time format and must end with 'Z'.\n"},
    {"gen trailing zero ber", R::kGen, "181232303230303130313132303030302e35305a", 0, "2020-1-1 12:0:0.500 Z0",
     ASN1_RULES_BER},
    {"gen comma der", R::kGen, "181132303230303130313132303030302c355a", 0,
     "!D0013S: Time value must be in universal coordinated time format and must end with 'Z'.\n"},
    {"gen empty fraction der", R::kGen, "181032303230303130313132303030302e5a", 0,
     "!D0013S: Time value must be in universal coordinated time format and must end with 'Z'.\n"},
    {"gen hour fraction ber", R::kGen, "180d323032303031303131322e355a", 0, "2020-1-1 12:30:0.0 Z0", ASN1_RULES_BER},
    {"gen hour fraction der", R::kGen, "180d323032303031303131322e355a", 0,
     "!D0013S: Time value must be in universal coordinated time format and must end with 'Z'.\n"},
    {"gen minute fraction ber", R::kGen, "180f3230323030313031313230312e355a", 0, "2020-1-1 12:1:30.0 Z0", ASN1_RULES_BER},
    {"gen day fraction ber", R::kGen, "180b32303230303130312e355a", 0, "2020-1-1 12:0:0.0 Z0", ASN1_RULES_BER},
    {"gen rounding digit", R::kGen, "181432303230303130313132303030302e393939395a", 0, "2020-1-1 12:0:0.999 Z0",
     ASN1_RULES_BER},
    {"gen rounding digit up", R::kGen, "181432303230303130313132303030302e313233355a", 0, "2020-1-1 12:0:0.124 Z0",
     ASN1_RULES_BER},
    {"gen extra digits skipped", R::kGen, "181532303230303130313132303030302e31323334395a", 0,
     "2020-1-1 12:0:0.123 Z0", ASN1_RULES_BER},
    {"gen local time ber", R::kGen, "180e3230323030313031313230303030", 0, "2020-1-1 12:0:0.0 L0", ASN1_RULES_BER},
    {"gen offset ber", R::kGen, "18133230323030313031313230303030" "2b30313330", 0, "2020-1-1 12:0:0.0 L90",
     ASN1_RULES_BER},
    {"gen year only", R::kGen, "180432303230", 0, "!D0037E: Value misencoded or length wrong for value.\n",
     ASN1_RULES_BER},
    {"gen millisecond cut", R::kGen, "181132303230303130313132303030302e35", 0,
     "!D0081S: End of input reached before message was fully decoded.\n"},
    // ANY and open types.
    {"any item", R::kAny, "3003020101" "ff", 1, "3003020101 left 1"},
    {"any indefinite item", R::kAny, "3080020101000004", 1, "30800201010000 left 1"},
    {"any absent", R::kAny, "0000", 0, "absent left 2"},
    {"any eoc left to parent", R::kAny, "0000", -1, "absent left 2"},
    {"any bad eoc", R::kAny, "0005", -1, "!D0028E: Non-standard EOC octets.\n"},
    {"any eoc with a long-form zero length", R::kAny, "008100", -1, "!D0028E: Non-standard EOC octets.\n"},
    {"any eoc with an indefinite length", R::kAny, "0080", -1, "!D0028E: Non-standard EOC octets.\n"},
    {"any eoc with a constructed identifier", R::kAny, "2000", -1, "!D0028E: Non-standard EOC octets.\n"},
    {"any cut", R::kAny, "300502", 1, "!D0081S: End of input reached before message was fully decoded.\n"},
    {"any empty refused", R::kAny, "0000", -1, "!D0089E: Length of encoded data of ANY is 0.\n", ASN1_RULES_DER,
     0x20000A00},
    {"open type", R::kOpenType, "0500", 1, "0 0500"},
    {"new open type", R::kNewOpenType, "0500" "ff", 1, "0500 left 1"},
    {"new open type absent reads nothing", R::kNewOpenType, "0500", 0, "absent left 2"},
    {"new open type eoc left to parent", R::kNewOpenType, "0000", -1, "absent left 2"},
    {"new open type absent refused", R::kNewOpenType, "0000", -1,
     "!D0090E: Length of encoded data of OpenType is 0.\n", ASN1_RULES_DER, 0x2A00},
    {"new open type absent refused with 0x20000000", R::kNewOpenType, "", 0,
     "!D0090E: Length of encoded data of OpenType is 0.\n", ASN1_RULES_DER, 0x20000A00},
    {"open type absent refused", R::kOpenType, "", 0, "!D0090E: Length of encoded data of OpenType is 0.\n",
     ASN1_RULES_DER, 0x2A00},
};

class Decode : public ::testing::TestWithParam<Case> {};

TEST_P(Decode, ReadsOrRefuses) {
  const Case &c = GetParam();
  std::string got = run(c);
  std::string want = c.expect;
  EXPECT_EQ(got, want) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Vectors, Decode, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                           std::string n = i.param.name;
                           for (char &ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A failing decode releases everything it took and leaves no value; a
// successful one hands the blocks to the caller.
TEST(DecodeDriver, FailureAfterAllocationsLeavesNothing) {
  TestWorld w;
  Outcome o = w.decode(unhex("0403616263" "0401"), [&](Asn1World *world, const unsigned char **c, int64_t *l) {
    for (int i = 0; i < 70; ++i) {  // more than one tracking block
      const unsigned char *cc = *c;
      int64_t ll = *l;
      unsigned char *p;
      _asn1_dec_tag(world, &cc, &ll);
      _asn1_dec_uoct_ia(world, &cc, &ll, _asn1_dec_length(world, &cc, &ll), &p, 0);
    }
    _asn1_dec_tag(world, c, l);
    unsigned char *p;
    _asn1_dec_uoct_ia(world, c, l, _asn1_dec_length(world, c, l), &p, 0);
    _asn1_dec_tag(world, c, l);
    _asn1_dec_uoct_ia(world, c, l, _asn1_dec_length(world, c, l), &p, 0);
  });
  EXPECT_EQ(o.code, 4);
  EXPECT_EQ(o.message, decode_message("0081S: End of input reached before message was fully decoded"));
}

TEST(DecodeDriver, CountsInputTaken) {
  TestWorld w;
  int64_t taken = -1;
  Outcome o = w.decode(unhex("020105" "ffff"), [&](Asn1World *world, const unsigned char **c, int64_t *l) {
    _asn1_dec_tag(world, c, l);
    EXPECT_EQ(_asn1_dec_iint(world, c, l, _asn1_dec_length(world, c, l)), 5);
  }, &taken);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(taken, 3);
}

// Decoding into the caller's area: the value's blocks come from the area and
// an area that is too small is reported with its size.
TEST(DecodeDriver, CallerArea) {
  TestWorld w;
  alignas(8) unsigned char area[24];
  const unsigned char *got = nullptr;
  Reader r = [&](Asn1World *world, const unsigned char **c, int64_t *l) {
    _asn1_dec_tag(world, c, l);
    unsigned char *p;
    _asn1_dec_uoct_ia(world, c, l, _asn1_dec_length(world, c, l), &p, 0);
    got = p;
  };
  Outcome ok = w.decode(unhex("0408" "0011223344556677"), r, nullptr, area, sizeof area);
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(got, area);
  EXPECT_EQ(hex(area, 8), "0011223344556677");
  EXPECT_EQ(w.get()->decodingOutputLength, 8);
  Outcome small = w.decode(unhex("0419" "00112233445566778899aabbccddeeff00112233445566778899"), r,
                           nullptr, area, sizeof area);
  EXPECT_EQ(small.code, 1);
  EXPECT_EQ(small.message, decode_message("0001S: Output buffer too small; total buffer size: 24"));
}

// In the caller's area a record is not rounded, so the units of a BMPString
// or UniversalString after a record of odd size start at an odd address;
// they are still stored whole, in host order (the sanitizer build checks the
// stores).
TEST(DecodeDriver, WideUnitsAfterAnOddSizedRecordInTheCallersArea) {
  TestWorld w;
  alignas(8) unsigned char area[64];
  const unsigned char *bmp = nullptr;
  const unsigned char *uni = nullptr;
  Reader r = [&](Asn1World *world, const unsigned char **c, int64_t *l) {
    _asn1_dec_getfixmem(world, 3);  // e.g. a text of two characters and its NUL
    _asn1_dec_tag(world, c, l);
    uint16_t *u16 = nullptr;
    EXPECT_EQ(_asn1_dec_bmpstr_ia(world, c, l, _asn1_dec_length(world, c, l), &u16, -65535), 2);
    bmp = reinterpret_cast<const unsigned char *>(u16);
    _asn1_dec_getfixmem(world, 2);
    _asn1_dec_tag(world, c, l);
    uint32_t *u32 = nullptr;
    EXPECT_EQ(_asn1_dec_unistr_ia(world, c, l, _asn1_dec_length(world, c, l), &u32, -65535), 1);
    uni = reinterpret_cast<const unsigned char *>(u32);
  };
  Outcome o = w.decode(unhex("1e04" "0041ac00" "1c04" "0001f600"), r, nullptr, area, sizeof area);
  ASSERT_EQ(o.code, 0) << o.message;
  ASSERT_EQ(bmp, area + 3);
  ASSERT_EQ(uni, area + 13);
  uint16_t units[2];
  std::memcpy(units, bmp, sizeof units);
  EXPECT_EQ(units[0], 0x0041);
  EXPECT_EQ(units[1], 0xAC00);
  uint32_t unit;
  std::memcpy(&unit, uni, sizeof unit);
  EXPECT_EQ(unit, 0x0001F600u);
}

}  // namespace
}  // namespace bertest
