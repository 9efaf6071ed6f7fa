// Certificate management (CMP) types: messages made by `openssl cmp` against
// its mock server, decoded, re-encoded and copied byte for byte; the edge cases
// of the message header and body types on hand-built encodings.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/types/enrolment.h"
#include "asn1/values.h"
#include "hex.h"
#include "../codec_fixture.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;
using morv_test::tlv;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class Cmp : public morv_test::CodecFixture {
 protected:
  std::string code() { return message().substr(1, 5); }
};

// pvno 2, sender and recipient as rfc822Name "a".
const Bytes kHeader = morv_test::from_hex("3009020102810161810161");
const Bytes kConf = morv_test::from_hex("b3020500");

TEST_F(Cmp, OpensslMockServerMessages) {
  morv_test::TempDir dir;
  auto f = [&](const char *n) { return dir.file(n); };
  morv_test::openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                      "-nodes", "-keyout", f("ca.key"), "-out", f("ca.pem"), "-subj",
                      "/CN=Mock CA", "-days", "30"});
  morv_test::openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                      "-out", f("new.key")});
  morv_test::openssl({"req", "-new", "-key", f("new.key"), "-subj", "/CN=leaf", "-out",
                      f("leaf.csr")});
  morv_test::openssl({"x509", "-req", "-in", f("leaf.csr"), "-CA", f("ca.pem"), "-CAkey",
                      f("ca.key"), "-CAcreateserial", "-out", f("leaf.pem"), "-days", "30"});
  // CertTemplate.serialNumber is held in 32 bits: the revoked
  // certificate gets a small serial number.
  morv_test::openssl({"x509", "-req", "-in", f("leaf.csr"), "-CA", f("ca.pem"), "-CAkey",
                      f("ca.key"), "-set_serial", "7", "-out", f("leaf7.pem"), "-days", "30"});
  const std::vector<std::string> common = {
      "cmp", "-use_mock_srv", "-srv_ref", "1234", "-srv_secret", "pass:1234", "-secret",
      "pass:1234", "-ref", "1234", "-recipient", "/CN=Mock CA", "-unprotected_errors",
      "-rsp_extracerts", f("ca.pem"), "-rsp_capubs", f("ca.pem")};
  auto run = [&](std::vector<std::string> extra, const char *issued = "leaf.pem") {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"-rsp_cert", f(issued)});
    args.insert(args.end(), extra.begin(), extra.end());
    morv_test::openssl(args);
  };
  run({"-cmd", "ir", "-newkey", f("new.key"), "-subject", "/CN=leaf", "-reqout",
       f("ir.der") + "," + f("certconf.der"), "-rspout", f("ip.der") + "," + f("pkiconf.der"),
       "-certout", f("o1.pem")});
  run({"-cmd", "p10cr", "-csr", f("leaf.csr"), "-reqout", f("p10cr.der") + "," + f("cc2.der"),
       "-rspout", f("cp.der") + "," + f("pc2.der"), "-certout", f("o2.pem")});
  run({"-cmd", "rr", "-oldcert", f("leaf7.pem"), "-reqout", f("rr.der"), "-rspout",
       f("rp.der")}, "leaf7.pem");
  run({"-cmd", "rr", "-oldcert", f("leaf.pem"), "-reqout", f("rr20.der"), "-rspout",
       f("rp20.der")});
  run({"-cmd", "genm", "-reqout", f("genm.der"), "-rspout", f("genp.der")});
  run({"-cmd", "kur", "-newkey", f("new.key"), "-oldcert", f("leaf.pem"), "-key", f("new.key"),
       "-reqout", f("kur.der") + "," + f("cc3.der"), "-rspout", f("kup.der") + "," + f("pc3.der"),
       "-certout", f("o3.pem")});
  const struct {
    const char *file;
    int choice;
  } messages[] = {{"ir.der", PKIBody_ir_chosen},       {"ip.der", PKIBody_ip_chosen},
                  {"pkiconf.der", PKIBody_conf_chosen}, {"p10cr.der", PKIBody_p10cr_chosen},
                  {"cp.der", PKIBody_cp_chosen},        {"rr.der", PKIBody_rr_chosen},
                  {"rp.der", PKIBody_rp_chosen},        {"genm.der", PKIBody_genm_chosen},
                  {"genp.der", PKIBody_genp_chosen},    {"kur.der", PKIBody_kur_chosen},
                  {"kup.der", PKIBody_kup_chosen}};
  for (const auto &m : messages) {
    SCOPED_TRACE(m.file);
    const Bytes der = morv_test::read_file(f(m.file));
    round_trip(PDU_PKIMessage, der);
    round_trip(PDU_NestedMessageContent, der);
    void *v = nullptr;
    ASSERT_EQ(decode(PDU_PKIMessage, der, &v), 0) << message();
    const PKIMessage *pm = static_cast<const PKIMessage *>(v);
    EXPECT_EQ(pm->body.choice, m.choice);
    EXPECT_EQ(pm->header.pvno, 2);
    EXPECT_EQ(pm->header.sender.choice, GeneralName_directoryName_chosen);
    // Password-based MAC protection: the algorithm is id-PasswordBasedMac.
    ASSERT_TRUE(pm->header.bit_mask & PKIHeader_protectionAlg_present);
    EXPECT_TRUE(pm->bit_mask & PKIMessage_protection_present);
    const Bytes pbm = hex("06092a864886f67d07420d");
    round_trip(PDU_PasswordBasedMac, pbm);
    if (m.choice == PKIBody_ip_chosen) {
      const CertRepMessage &rep = pm->body.u.ip;
      EXPECT_TRUE(rep.bit_mask & CertRepMessage_caPubs_present);
      ASSERT_NE(rep.response, nullptr);
      EXPECT_EQ(rep.response->value.status.status, 0);
      ASSERT_TRUE(rep.response->value.bit_mask & CertResponse_certifiedKeyPair_present);
      EXPECT_EQ(rep.response->value.certifiedKeyPair.certOrEncCert.choice,
                CertOrEncCert_certificate_chosen);
      EXPECT_TRUE(pm->bit_mask & PKIMessage_extraCerts_present);
      // The issued certificate as OOBCert, CertAnnContent and inside BindReqInput.
      Bytes cert;
      ASSERT_EQ(encode(PDU_OOBCert,
                       const_cast<Certificate *>(
                           &rep.response->value.certifiedKeyPair.certOrEncCert.u.certificate),
                       &cert), 0) << message();
      round_trip(PDU_OOBCert, cert);
      round_trip(PDU_CertAnnContent, cert);
      round_trip(PDU_BindReqInput, tlv(0x30, cert));
      round_trip(PDU_BindReq, tlv(0x30, cat({tlv(0x30, cert), hex("300a06082a8648ce3d040302"),
                                             hex("030100")})));
      round_trip(PDU_OOBCertHash, cat({hex("3011"), hex("a00b300906052b0e03021a0500"),
                                       hex("03020000")}));
    }
    // ProtectedPart: header and body as in the message.
    if (m.choice != PKIBody_conf_chosen) {
      Bytes whole;
      ASSERT_EQ(encode(PDU_PKIMessage, v, &whole), 0);
      ProtectedPart part{};
      part.header = pm->header;
      part.body = pm->body;
      Bytes pp;
      ASSERT_EQ(encode(PDU_ProtectedPart, &part, &pp), 0) << message();
      round_trip(PDU_ProtectedPart, pp);
      // header and body are the first octets of the message's contents.
      const size_t hl = whole[1] & 0x80 ? 2 + (whole[1] & 0x7f) : 2;
      const size_t pl = pp[1] & 0x80 ? 2 + (pp[1] & 0x7f) : 2;
      ASSERT_LE(pp.size() - pl, whole.size() - hl);
      EXPECT_TRUE(std::equal(pp.begin() + pl, pp.end(), whole.begin() + hl));
    }
    EXPECT_EQ(asn1FreePDU(&m_world, PDU_PKIMessage, v), 0);
  }
  void *v = nullptr;
  // A 20-octet serial number does not fit the template's 32-bit field.
  EXPECT_NE(decode(PDU_PKIMessage, morv_test::read_file(f("rr20.der")), &v), 0);
  EXPECT_EQ(code(), "0144E") << message();
  // Damaged messages (octets changed, inserted, cut), a nested message among
  // them: every decode fails with a message or gives a value that encodes,
  // copies and frees cleanly (the ASan build watches the memory).
  std::vector<Bytes> corpus;
  for (const auto &m : messages) corpus.push_back(morv_test::read_file(f(m.file)));
  corpus.push_back(tlv(0x30, cat({kHeader, tlv(0xb4, corpus[1])})));
  std::mt19937 rng(20261212);
  int decoded = 0, refused = 0;
  for (int i = 0; i < 24000; i++) {
    Bytes d = corpus[i % corpus.size()];
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; e++) {
      const size_t at = rng() % d.size();
      switch (rng() % 4) {
        case 0: d[at] = static_cast<unsigned char>(rng()); break;
        case 1: d[at] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
        case 2: d.insert(d.begin() + static_cast<long>(at), static_cast<unsigned char>(rng())); break;
        default: d.resize(at + 1); break;
      }
    }
    void *dv = nullptr;
    if (decode(PDU_PKIMessage, d, &dv) != 0) {
      refused++;
      EXPECT_EQ(dv, nullptr);
      EXPECT_FALSE(message().empty());
      continue;
    }
    decoded++;
    Bytes out;
    (void)encode(PDU_PKIMessage, dv, &out);
    void *copy = nullptr;
    EXPECT_EQ(asn1CpyValue(&m_world, PDU_PKIMessage, dv, &copy), 0);
    EXPECT_EQ(asn1FreePDU(&m_world, PDU_PKIMessage, copy), 0);
    EXPECT_EQ(asn1FreePDU(&m_world, PDU_PKIMessage, dv), 0);
  }
  EXPECT_GT(refused, 12000);
  EXPECT_GT(decoded, 0);
  // certConf is body [24] (RFC 4210), not among the 24 alternatives.
  EXPECT_NE(decode(PDU_PKIMessage, morv_test::read_file(f("certconf.der")), &v), 0);
  EXPECT_EQ(code(), "0047E") << message();
}

TEST_F(Cmp, BodyEdgeCases) {
  round_trip(PDU_PKIMessage, tlv(0x30, cat({kHeader, kConf})));
  void *v = nullptr;
  EXPECT_NE(decode(PDU_PKIMessage, tlv(0x30, cat({kHeader, hex("b30305010000")})), &v), 0);
  EXPECT_EQ(code(), "0037E") << message();
  EXPECT_NE(decode(PDU_PKIMessage, tlv(0x30, cat({kHeader, hex("b8020500")})), &v), 0);
  EXPECT_EQ(code(), "0047E") << message();
  EXPECT_NE(decode(PDU_PKIMessage, tlv(0x30, cat({kHeader, hex("30020500")})), &v), 0);
  EXPECT_EQ(code(), "0047E") << message();
  // ip with no caPubs and an empty response; extraCerts present and empty.
  round_trip(PDU_PKIMessage, tlv(0x30, cat({kHeader, hex("a10430023000")})));
  round_trip(PDU_PKIMessage, tlv(0x30, cat({kHeader, kConf, hex("a1023000")})));
  ASSERT_EQ(decode(PDU_PKIMessage, tlv(0x30, cat({kHeader, kConf, hex("a1023000")})), &v), 0);
  EXPECT_TRUE(static_cast<PKIMessage *>(v)->bit_mask & PKIMessage_extraCerts_present);
  EXPECT_EQ(static_cast<PKIMessage *>(v)->extraCerts, nullptr);
  // Selectors out of range, a null nested message.
  PKIMessage *pm = static_cast<PKIMessage *>(v);
  Bytes out;
  for (uint16_t s : {0, 25}) {
    pm->body.choice = s;
    EXPECT_NE(encode(PDU_PKIMessage, pm, &out), 0);
    EXPECT_EQ(code(), "0009S") << message();
  }
  pm->body.choice = PKIBody_nested_chosen;
  pm->body.u.nested = nullptr;
  EXPECT_NE(encode(PDU_PKIMessage, pm, &out), 0);
  EXPECT_EQ(code(), "0011S") << message();
  void *copy = nullptr;
  ASSERT_EQ(asn1CpyValue(&m_world, PDU_PKIMessage, pm, &copy), 0);
  EXPECT_EQ(static_cast<PKIMessage *>(copy)->body.u.nested, nullptr);
  EXPECT_EQ(asn1FreePDU(&m_world, PDU_PKIMessage, copy), 0);
  EXPECT_EQ(asn1FreePDU(&m_world, PDU_PKIMessage, pm), 0);
  // Header components out of tag order: [3] then [2].
  const Bytes hdr = tlv(0x30, cat({hex("020102810161810161"), hex("a3030401aa"),
                                   hex("a2030401bb")}));
  EXPECT_NE(decode(PDU_PKIMessage, tlv(0x30, cat({hdr, kConf})), &v), 0);
  EXPECT_EQ(code(), "0031S") << message();
  // Every header component present.
  const Bytes full = tlv(0x30, cat({hex("020102810161810161"),
                                    tlv(0xa0, hex("180f32303236303130323033303430355a")),
                                    tlv(0xa1, hex("300a06082a8648ce3d040302")),
                                    hex("a2030401aa"), hex("a3030401bb"), hex("a4030401cc"),
                                    hex("a5030401dd"), hex("a6030401ee"),
                                    tlv(0xa7, hex("30030c0161")),
                                    tlv(0xa8, hex("3011300f06082b0601050507040e8003010203"))}));
  round_trip(PDU_PKIMessage, tlv(0x30, cat({full, kConf})));
  ASSERT_EQ(decode(PDU_PKIMessage, tlv(0x30, cat({full, kConf})), &v), 0);
  EXPECT_EQ(static_cast<PKIMessage *>(v)->header.bit_mask, 0xff80);
  EXPECT_EQ(asn1FreePDU(&m_world, PDU_PKIMessage, v), 0);
}

TEST_F(Cmp, EveryBodyAlternative) {
  morv_test::TempDir dir;
  morv_test::openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                      "-nodes", "-keyout", dir.file("k.pem"), "-subj", "/CN=Any", "-days", "30",
                      "-outform", "DER", "-out", dir.file("c.der")});
  const Bytes cert = morv_test::read_file(dir.file("c.der"));
  const Bytes status = hex("3003020100");
  const Bytes alg = hex("300a06082a8648ce3d040302");
  const Bytes crl = tlv(0x30, cat({tlv(0x30, cat({alg, hex("3000"),
                                                  hex("170d3236303130313030303030305a")})),
                                   alg, hex("03050001020304")}));
  const Bytes certTemplate = hex("3003800102");
  const Bytes certId = tlv(0x30, hex("a4023000020101"));
  const Bytes bodies[] = {
      tlv(0xa5, tlv(0x30, cat({tlv(0x30, hex("300906052b0e03021a05000401aa0401bb")),
                               tlv(0x30, hex("0401aa0401bb"))}))),
      tlv(0xa6, hex("3006020101020102")),
      tlv(0xaa, tlv(0x30, cat({status, tlv(0xa0, cert), tlv(0xa1, tlv(0x30, cert)),
                               tlv(0xa2, tlv(0x30, tlv(0x30, tlv(0xa0, cert))))}))),
      tlv(0xab, tlv(0x30, tlv(0x30, cat({certTemplate, hex("03020640"),
                                         hex("180f32303236303130323033303430355a"),
                                         hex("300c300a0603551d1504030a0101")})))),
      tlv(0xac, tlv(0x30, cat({tlv(0x30, status), tlv(0xa0, tlv(0x30, certId)),
                               tlv(0xa1, tlv(0x30, crl))}))),
      tlv(0xaf, tlv(0x30, cat({cert, cert, cert}))),
      tlv(0xb0, cert),
      tlv(0xb1, tlv(0x30, cat({hex("020102"), certId, hex("180f32303236303130323033303430355a"),
                               hex("180f32303236303130323033303430355a"),
                               hex("300c300a0603551d1504030a0101")}))),
      tlv(0xb2, tlv(0x30, crl)),
      tlv(0xb6, hex("3000")),
      tlv(0xb7, tlv(0x30, cat({status, hex("020107"), hex("30030c0161")}))),
      // CertRepMessage with a CertifiedKeyPair: encrypted certificate, private key,
      // publication information with and without a location.
      tlv(0xa1, tlv(0x30, tlv(0x30, tlv(0x30, cat({hex("020100"), status,
          tlv(0x30, cat({tlv(0xa1, hex("3003030100")), tlv(0xa0, hex("3003030100")),
                         tlv(0xa1, tlv(0x30, cat({hex("020101"),
                             tlv(0x30, cat({tlv(0x30, hex("020100")),
                                            tlv(0x30, hex("020101820161"))}))})))})),
          hex("0401ff")}))))),
  };
  for (const Bytes &b : bodies) {
    SCOPED_TRACE(hexs(b));
    round_trip(PDU_PKIMessage, tlv(0x30, cat({kHeader, b})));
    round_trip(PDU_ProtectedPart, tlv(0x30, cat({kHeader, b})));
  }
  // A SinglePubInfo followed by [9]: the element's closing test fails.
  void *v = nullptr;
  const Bytes bad = tlv(0xa1, tlv(0x30, tlv(0x30, tlv(0x30, cat({hex("020100"), status,
      tlv(0x30, cat({tlv(0xa0, cert), tlv(0xa1, tlv(0x30, cat({hex("020101"),
          tlv(0x30, tlv(0x30, hex("020101890161")))})))}))})))));
  EXPECT_NE(decode(PDU_PKIMessage, tlv(0x30, cat({kHeader, bad})), &v), 0);
  EXPECT_EQ(code(), "0031S") << message();
}

TEST_F(Cmp, NamedBitListsDropTrailingZeroBitsUnderDer) {
  // failInfo held as 16 bits 80 00; revocationReason as 16 bits 40 00.
  void *v = nullptr;
  const Bytes in = tlv(0x30, cat({kHeader,
      tlv(0xb7, tlv(0x30, tlv(0x30, hex("0201020303008000"))))}));
  ASSERT_EQ(decode(PDU_PKIMessage, in, &v), 0) << message();
  PKIMessage *pm = static_cast<PKIMessage *>(v);
  EXPECT_EQ(pm->body.u.error.pKIStatusInfo.failInfo.length, 16u);
  Bytes out;
  ASSERT_EQ(encode(PDU_PKIMessage, pm, &out), 0) << message();
  EXPECT_EQ(hexs(out), hexs(tlv(0x30, cat({kHeader,
      tlv(0xb7, tlv(0x30, tlv(0x30, hex("02010203020780"))))}))));
  asn1FreePDU(&m_world, PDU_PKIMessage, v);
  // failInfo present with no bits.
  round_trip(PDU_PKIMessage, tlv(0x30, cat({kHeader,
      tlv(0xb7, tlv(0x30, tlv(0x30, hex("020102030100"))))})));
  const Bytes rr = tlv(0x30, cat({kHeader,
      tlv(0xab, tlv(0x30, tlv(0x30, hex("30038001020303064000"))))}));
  ASSERT_EQ(decode(PDU_PKIMessage, rr, &v), 0) << message();
  ASSERT_EQ(encode(PDU_PKIMessage, v, &out), 0) << message();
  EXPECT_EQ(hexs(out), hexs(tlv(0x30, cat({kHeader,
      tlv(0xab, tlv(0x30, tlv(0x30, hex("300380010203020640"))))}))));
  asn1FreePDU(&m_world, PDU_PKIMessage, v);
}

TEST_F(Cmp, NestedMessagesStopAtTheNestingLimit) {
  auto chain = [&](int n) {
    Bytes m = tlv(0x30, cat({kHeader, kConf}));
    for (int i = 1; i < n; i++) m = tlv(0x30, cat({kHeader, tlv(0xb4, m)}));
    return m;
  };
  round_trip(PDU_PKIMessage, chain(2));
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_PKIMessage, chain(31), &v), 0) << message();
  const PKIMessage *pm = static_cast<const PKIMessage *>(v);
  int depth = 1;
  while (pm->body.choice == PKIBody_nested_chosen) {
    ASSERT_NE(pm->body.u.nested, nullptr);
    pm = pm->body.u.nested;
    depth++;
  }
  EXPECT_EQ(depth, 31);
  void *copy = nullptr;
  ASSERT_EQ(asn1CpyValue(&m_world, PDU_PKIMessage, v, &copy), 0);
  Bytes out;
  ASSERT_EQ(encode(PDU_PKIMessage, copy, &out), 0) << message();
  EXPECT_EQ(hexs(out), hexs(chain(31)));
  asn1FreePDU(&m_world, PDU_PKIMessage, copy);
  asn1FreePDU(&m_world, PDU_PKIMessage, v);
  EXPECT_NE(decode(PDU_PKIMessage, chain(32), &v), 0);
  EXPECT_EQ(code(), "0185E") << message();
}

TEST_F(Cmp, AuxiliaryTypes) {
  round_trip(PDU_PasswordBasedMac, hex("06092a864886f67d07420d"));
  round_trip(PDU_DHBasedMac, hex("06092a864886f67d07421e"));
  round_trip(PDU_DHBMParameter, hex("3016300906052b0e03021a0500300906052b0e03021a0500"));
  round_trip(PDU_OOBCertHash, hex("3004030200ff"));
  round_trip(PDU_OOBCertHash, tlv(0x30, cat({tlv(0xa1, tlv(0x30, hex("a4023000020101"))),
                                            hex("030200ff")})));
  // BindRep: operator of 1200 octets, then 1201.
  const Bytes ok = tlv(0x30, cat({hex("020100"), tlv(0x0c, Bytes(1200, 'o')), hex("030100"),
                                  hex("a00b300906052b0e03021a0500")}));
  round_trip(PDU_BindRep, ok);
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_BindRep, ok, &v), 0);
  EXPECT_EQ(std::strlen(static_cast<BindRep *>(v)->operator_), 1200u);
  asn1FreePDU(&m_world, PDU_BindRep, v);
  EXPECT_NE(decode(PDU_BindRep, tlv(0x30, cat({hex("020100"), tlv(0x0c, Bytes(1201, 'o')),
                                               hex("030100")})), &v), 0);
  EXPECT_EQ(code(), "0063S") << message();
  round_trip(PDU_BindRep, hex("3006020101030100"));
  // InfoTypeAndValue: absent value, values of any identifier kept whole.
  for (const char *itv : {"3005060353010a", "3008060353010a800161", "300a060353010abf2a020500",
                          "300b060353010a30040c026162"}) {
    round_trip(PDU_PKIMessage, tlv(0x30, cat({kHeader, tlv(0xb5, tlv(0x30, hex(itv)))})));
  }
  ASSERT_EQ(decode(PDU_PKIMessage,
                   tlv(0x30, cat({kHeader, tlv(0xb5, tlv(0x30, hex("3005060353010a")))})), &v),
            0);
  PKIMessage *pm = static_cast<PKIMessage *>(v);
  ASSERT_NE(pm->body.u.genm, nullptr);
  EXPECT_EQ(pm->body.u.genm->value.bit_mask, 0);
  // Present but empty infoValue: refused at encoding.
  pm->body.u.genm->value.bit_mask = InfoTypeAndValue_infoValue_present;
  Bytes out;
  EXPECT_NE(encode(PDU_PKIMessage, pm, &out), 0);
  EXPECT_EQ(code(), "0089E") << message();
  pm->body.u.genm->value.bit_mask = 0;
  asn1FreePDU(&m_world, PDU_PKIMessage, v);
  // The anonymous list copy over an empty list allocates no node.
  SeqOfCertificate empty = nullptr;
  SeqOfCertificate dest = reinterpret_cast<SeqOfCertificate>(0x1);
  EXPECT_EQ(_cp_seqof6(&m_world, &empty, &dest), &dest);
  EXPECT_EQ(dest, nullptr);
}

}  // namespace
