// Certificates (PDUs 75 to 78) and CRLs (PDUs 79 and 80): DER made by
// `openssl req -x509` and by python-cryptography is decoded, re-encoded and
// copied, byte for byte; the decoded records are checked field by field.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/values.h"
#include "hex.h"
#include "../codec_fixture.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;


// DER header of a SEQUENCE around contents.
Bytes sequence_of(const std::vector<Bytes> &items) {
  Bytes contents;
  for (const Bytes &b : items) contents.insert(contents.end(), b.begin(), b.end());
  Bytes out = {0x30};
  const size_t n = contents.size();
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else if (n < 0x100) {
    out.push_back(0x81);
    out.push_back(static_cast<unsigned char>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(n >> 8));
    out.push_back(static_cast<unsigned char>(n));
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

// The first element of a SEQUENCE (the to-be-signed part of a certificate or CRL).
Bytes first_element(const Bytes &der) {
  size_t at = 1;
  size_t n = der.at(at++);
  if (n & 0x80) at += n & 0x7F;
  size_t len = der.at(at + 1);
  size_t header = 2;
  if (len & 0x80) {
    const size_t k = len & 0x7F;
    len = 0;
    for (size_t i = 0; i < k; i++) len = (len << 8) | der.at(at + 2 + i);
    header += k;
  }
  return Bytes(der.begin() + static_cast<long>(at),
               der.begin() + static_cast<long>(at + header + len));
}

class Certs : public morv_test::CodecFixture {};

size_t count_extensions(const Extensions list) {
  size_t n = 0;
  for (const Extensions_node *e = list; e != nullptr; e = e->next) n++;
  return n;
}

TEST_F(Certs, OpensslCertificatesAndChains) {
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("req.cnf"),
                        "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=x\n");
  struct Case {
    std::vector<std::string> args;
    bool v3;
  };
  const Case cases[] = {
      {{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-addext",
        "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
        "-addext", "subjectAltName=DNS:example.kr,email:a@example.kr,IP:10.0.0.1"},
       true},
      {{"-newkey", "rsa:1024", "-addext", "extendedKeyUsage=clientAuth", "-set_serial",
        "0x00ff00ff00ff00ff00ff00ff00ff"},
       true},
      {{"-newkey", "ed25519", "-set_serial", "1"}, false},
  };
  std::vector<Bytes> certs;
  int i = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(i);
    const std::string out = dir.file("c" + std::to_string(i++) + ".der");
    std::vector<std::string> args = {"req", "-x509", "-config", dir.file("req.cnf"), "-nodes",
                                     "-keyout", dir.file("k.pem"), "-subj", "/C=KR/CN=Test",
                                     "-days", "30", "-outform", "DER", "-out", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    morv_test::openssl(args);
    const Bytes cert = morv_test::read_file(out);
    certs.push_back(cert);
    round_trip(PDU_Certificate, cert);
    round_trip(PDU_TBSCertificate, first_element(cert));

    void *v = nullptr;
    ASSERT_EQ(decode(PDU_Certificate, cert, &v), 0) << message();
    const Certificate *crt = static_cast<const Certificate *>(v);
    const TBSCertificate &tbs = crt->tbsCertificate;
    if (c.v3) {
      EXPECT_EQ(tbs.bit_mask & (TBSCertificate_version_present | TBSCertificate_extensions_present),
                TBSCertificate_version_present | TBSCertificate_extensions_present);
      EXPECT_EQ(tbs.version, 2);
      EXPECT_GE(count_extensions(tbs.extensions), 1u);
    } else {
      // Version 1: the DEFAULT 0 with its bit clear, no extensions.
      EXPECT_EQ(tbs.bit_mask, 0);
      EXPECT_EQ(tbs.version, 0);
    }
    EXPECT_EQ(tbs.validity.notBefore.choice, Time_utcTime_chosen);
    EXPECT_GT(crt->signature.length, 0u);
    EXPECT_EQ(tbs.issuer.choice, Name_rdnSequence_chosen);
    asn1FreePDU(&m_world, PDU_Certificate, v);
  }
  // The critical flag of basicConstraints is held as TRUE with its bit set,
  // that of the other extensions is the DEFAULT FALSE with the bit clear.
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_Certificate, certs[0], &v), 0);
  int critical = 0, defaulted = 0;
  for (const Extensions_node *e = static_cast<Certificate *>(v)->tbsCertificate.extensions; e;
       e = e->next) {
    if (e->value.bit_mask & Extension_critical_present) {
      EXPECT_EQ(e->value.critical, 1);
      critical++;
    } else {
      EXPECT_EQ(e->value.critical, 0);
      defaulted++;
    }
  }
  EXPECT_EQ(critical, 2);
  EXPECT_GE(defaulted, 1);
  asn1FreePDU(&m_world, PDU_Certificate, v);
  // Chains: PCaPubs, and Certificates with the user certificate by pointer.
  round_trip(PDU_PCaPubs, sequence_of(certs));
  round_trip(PDU_PCaPubs, sequence_of({}));
  round_trip(PDU_Certificates, sequence_of({certs[0], sequence_of({certs[1], certs[2]})}));
}

// Damaged certificates (octets changed, inserted, cut): every decode either
// fails with a code and a message or gives a value that encodes, copies and
// frees cleanly (the ASan build watches the memory).
TEST_F(Certs, DamagedInputFailsCleanly) {
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("req.cnf"),
                        "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=x\n");
  morv_test::openssl({"req", "-x509", "-config", dir.file("req.cnf"), "-nodes", "-keyout",
                      dir.file("k.pem"), "-subj", "/C=KR/O=MORV/CN=Damage", "-days", "1",
                      "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-addext",
                      "subjectAltName=DNS:example.kr", "-outform", "DER", "-out",
                      dir.file("c.der")});
  const Bytes cert = morv_test::read_file(dir.file("c.der"));
  std::mt19937 rng(20261212);
  int decoded = 0, refused = 0;
  for (int i = 0; i < 20000; i++) {
    Bytes d = cert;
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
    void *v = nullptr;
    const int rc = decode(PDU_Certificate, d, &v);
    if (rc != 0) {
      refused++;
      EXPECT_EQ(v, nullptr);
      EXPECT_FALSE(message().empty());
      continue;
    }
    decoded++;
    Bytes out;
    (void)encode(PDU_Certificate, v, &out);
    void *copy = nullptr;
    EXPECT_EQ(asn1CpyValue(&m_world, PDU_Certificate, v, &copy), 0);
    EXPECT_EQ(asn1FreePDU(&m_world, PDU_Certificate, copy), 0);
    EXPECT_EQ(asn1FreePDU(&m_world, PDU_Certificate, v), 0);
  }
  EXPECT_GT(refused, 10000);
  EXPECT_GT(decoded, 0);
}

TEST_F(Certs, CertificatesNeedTheirUserCertificate) {
  Certificates c{};
  Bytes out;
  EXPECT_EQ(encode(PDU_Certificates, &c, &out), 11);
  EXPECT_EQ(message(),
            "E0011S: Unexpected NULL pointer in input; check field 'userCertificate' (type: "
            "Certificate) of PDU #77 'Certificates'.\n");
}

TEST_F(Certs, PythonCrls) {
  const std::string code = R"(
import sys, datetime
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
key = ec.generate_private_key(ec.SECP256R1())
name = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, 'KR'),
                  x509.NameAttribute(NameOID.COMMON_NAME, 'Test CA')])
now = datetime.datetime(2025, 1, 2, 3, 4, 5)
b = x509.CertificateRevocationListBuilder().issuer_name(name).last_update(now)
b = b.next_update(datetime.datetime(2051, 1, 1))
if sys.argv[1] == '1':
    r1 = x509.RevokedCertificateBuilder().serial_number(0x1234).revocation_date(now).build()
    r2 = (x509.RevokedCertificateBuilder().serial_number(2**70 + 5).revocation_date(now)
          .add_extension(x509.CRLReason(x509.ReasonFlags.key_compromise), False).build())
    b = b.add_revoked_certificate(r1).add_revoked_certificate(r2)
    b = b.add_extension(x509.CRLNumber(7), False)
print(b.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER).hex())
)";
  for (const char *variant : {"0", "1"}) {
    SCOPED_TRACE(variant);
    std::string h = morv_test::python3(code, {variant});
    while (!h.empty() && (h.back() == '\n' || h.back() == '\r')) h.pop_back();
    const Bytes crl = morv_test::from_hex(h);
    round_trip(PDU_CertificateList, crl);
    round_trip(PDU_TBSCertList, first_element(crl));
    void *v = nullptr;
    ASSERT_EQ(decode(PDU_CertificateList, crl, &v), 0) << message();
    const TBSCertList &t = static_cast<CertificateList *>(v)->tbsCertList;
    EXPECT_TRUE(t.bit_mask & TBSCertList_version_present);
    EXPECT_EQ(t.version, 1);
    EXPECT_TRUE(t.bit_mask & TBSCertList_nextUpdate_present);
    // 2051 needs GeneralizedTime.
    EXPECT_EQ(t.nextUpdate.choice, Time_generalTime_chosen);
    EXPECT_EQ(t.nextUpdate.u.generalTime.year, 2051);
    if (variant[0] == '1') {
      ASSERT_TRUE(t.bit_mask & TBSCertList_revokedCertificates_present);
      const RevokedCertificates_node *r = t.revokedCertificates;
      ASSERT_NE(r, nullptr);
      ASSERT_NE(r->next, nullptr);
      EXPECT_EQ(r->next->next, nullptr);
      EXPECT_EQ(hexs(Bytes(r->value.userCertificate.value,
                           r->value.userCertificate.value + r->value.userCertificate.length)),
                "1234");
      EXPECT_EQ(r->value.bit_mask, 0);
      EXPECT_EQ(r->next->value.bit_mask, RevokedCertificate_crlEntryExtensions_present);
      EXPECT_EQ(r->next->value.userCertificate.length, 9);
      EXPECT_TRUE(t.bit_mask & TBSCertList_crlExtensions_present);
    } else {
      EXPECT_FALSE(t.bit_mask & TBSCertList_revokedCertificates_present);
    }
    asn1FreePDU(&m_world, PDU_CertificateList, v);
  }
}

}  // namespace
