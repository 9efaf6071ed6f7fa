// Directory look-ups against a real slapd loaded with certificates, CRLs and
// trust lists; values compared with what ldapsearch reads from the same server.
// Then against a scripted fake server whose answers no real one gives: cut
// off, trickled, oversized, flooding, or pointing elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ldap.h>
#include <malloc.h>
#include <netinet/in.h>
#include <openldap.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bvapi/bin.h"
#include "bvapi/csp.h"
#include "bvapi/csp_crl.h"
#include "bvapi/ldap.h"
#include "fake_directory.h"
#include "fixtures.h"
#include "internal.h"
#include "process.h"
#include "slapd_server.h"
#include "temp_dir.h"

namespace {

using morv_test::SlapdServer;

std::string file_bytes(const std::string& path) {
  auto v = morv_test::read_file(path);
  return std::string(v.begin(), v.end());
}

// A CRL the server accepts (it checks the structure only), made by
// python-cryptography under a throwaway key.
std::string make_crl(const std::string& issuer) {
  std::string hex = morv_test::python3(R"(
import sys, datetime
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID
k = ec.generate_private_key(ec.SECP256R1())
n = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, sys.argv[1])])
t = datetime.datetime(2026, 1, 1)
b = x509.CertificateRevocationListBuilder().issuer_name(n).last_update(t).next_update(t + datetime.timedelta(days=30))
print(b.sign(k, hashes.SHA256()).public_bytes(serialization.Encoding.DER).hex())
)",
                                       {issuer});
  std::string out;
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string from_hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A small hierarchy for the path builder, whose distribution points name
// this server: root, CA (no point of its own), a user of the CA; a second
// user whose issuer's entry holds a certificate of that name under another
// key; users whose points give no directory or a port outside the range.
// Lines of hex: root, CA, user, wrong CA, user of the wrong CA, user without
// an LDAP point, user with port 70000.
std::vector<std::string> make_path(int port) {
  std::string out = morv_test::python3(R"(
import sys, datetime
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID
port = sys.argv[1]
def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "KR"), x509.NameAttribute(NameOID.ORGANIZATION_NAME, "KISA"),
                      x509.NameAttribute(NameOID.COMMON_NAME, cn)])
def key():
    return rsa.generate_private_key(public_exponent=65537, key_size=2048)
def cert(subject, issuer, pub, signer, ca, dp=None, serial=1):
    t = datetime.datetime(2025, 1, 1)
    b = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer)).public_key(pub)
         .serial_number(serial).not_valid_before(t).not_valid_after(t + datetime.timedelta(days=7000))
         .add_extension(x509.SubjectKeyIdentifier.from_public_key(pub), critical=False)
         .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(signer.public_key()), critical=False))
    if ca:
        b = b.add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
    if dp:
        b = b.add_extension(x509.CRLDistributionPoints([x509.DistributionPoint(
            full_name=[x509.UniformResourceIdentifier(dp)], relative_name=None, reasons=None, crl_issuer=None)]),
            critical=False)
    return b.sign(signer, hashes.SHA256()).public_bytes(serialization.Encoding.DER).hex()
rk, ck, uk, wk, ok = key(), key(), key(), key(), key()
point = "ldap://127.0.0.1:%s/cn=crl,o=KISA,c=KR" % port
print(cert("Path Root", "Path Root", rk.public_key(), rk, True, serial=1))
print(cert("Path CA", "Path Root", ck.public_key(), rk, True, serial=2))
print(cert("Path User", "Path CA", uk.public_key(), ck, False, point, serial=3))
print(cert("Wrong CA", "Path Root", wk.public_key(), rk, True, serial=4))
print(cert("Wrong User", "Wrong CA", uk.public_key(), ok, False, point, serial=5))
print(cert("Pointless User", "Path CA", uk.public_key(), ck, False, "http://127.0.0.1/crl", serial=6))
print(cert("Far User", "Path CA", uk.public_key(), ck, False, "ldap://127.0.0.1:70000/cn=crl", serial=7))
)",
                                       {std::to_string(port)});
  std::vector<std::string> certs;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (end > start) certs.push_back(from_hex(out.substr(start, end - start)));
    start = end + 1;
  }
  return certs;
}

// Everything the directory holds, and the server holding it.
struct Directory {
  std::unique_ptr<SlapdServer> server;
  std::string root, ca, u01_sign, u01_km, crl, arl, ctl1, ctl2;
  std::vector<std::string> path;  // make_path()
  std::string load_error;
};

Directory* g_dir = nullptr;

const char kHong[] = "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99";   // the name in UTF-8
const char kHongEucKr[] = "\xc8\xab\xb1\xe6\xb5\xbf";            // and in EUC-KR

class DirectoryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_dir = new Directory;
    Directory& d = *g_dir;
    d.server = std::make_unique<SlapdServer>();
    ASSERT_NE(d.server->port(), 0) << d.server->error();
    namespace fx = morv_test::fixtures;
    d.root = file_bytes(fx::certificate("root").der);
    d.ca = file_bytes(fx::certificate("Dalvena").der);
    d.u01_sign = file_bytes(fx::certificate("u01").der);
    d.u01_km = file_bytes(fx::certificate("u01/km").der);
    d.crl = make_crl("CRL issuer");
    d.arl = make_crl("ARL issuer");
    // Two BER elements stand for trust lists: the attribute's syntax checks
    // only that a value is one element.
    d.ctl1 = std::string("\x30\x03\x02\x01\x01", 5);
    d.ctl2 = std::string("\x30\x04\x04\x02\xab\xcd", 6);
    using morv_test::ldif_binary;
    std::string ldif;
    ldif += "dn: c=KR\nobjectClass: country\nc: KR\n\n";
    ldif += "dn: o=KISA,c=KR\nobjectClass: organization\no: KISA\n\n";
    ldif += "dn: cn=Root CA,o=KISA,c=KR\nobjectClass: organizationalRole\nobjectClass: pkiCA\ncn: Root CA\n" +
            ldif_binary("cACertificate;binary", d.root) +
            ldif_binary("certificateRevocationList;binary", d.crl) +
            ldif_binary("authorityRevocationList;binary", d.arl) + "\n";
    ldif += "dn: cn=Dalvena CA,o=KISA,c=KR\nobjectClass: organizationalRole\nobjectClass: pkiCA\ncn: Dalvena CA\n" +
            ldif_binary("cACertificate;binary", d.ca) + "\n";
    ldif += "dn: cn=u01,o=KISA,c=KR\nobjectClass: inetOrgPerson\nobjectClass: testHolder\ncn: u01\nsn: u01\n" +
            ldif_binary("userCertificate;binary", d.u01_sign) + ldif_binary("userCertificate;binary", d.u01_km) +
            ldif_binary("signCertificate;binary", d.u01_sign) + "\n";
    ldif += "dn: cn=u01 reversed,o=KISA,c=KR\nobjectClass: inetOrgPerson\ncn: u01 reversed\nsn: u01\n" +
            ldif_binary("userCertificate;binary", d.u01_km) + ldif_binary("userCertificate;binary", d.u01_sign) +
            "\n";
    ldif += "dn: cn=blob,o=KISA,c=KR\nobjectClass: inetOrgPerson\nobjectClass: testHolder\ncn: blob\nsn: blob\n" +
            ldif_binary("testBlob", d.u01_sign) + "testBlob: NULL\n\n";
    ldif += "dn: cn=null only,o=KISA,c=KR\nobjectClass: inetOrgPerson\nobjectClass: testHolder\n"
            "cn: null only\nsn: x\ntestBlob: NULL\n\n";
    ldif += ldif_binary("dn", std::string("cn=") + kHong + ",o=KISA,c=KR");
    ldif += "objectClass: inetOrgPerson\n" + ldif_binary("cn", kHong) + "sn: hong\n" +
            ldif_binary("userCertificate;binary", d.u01_sign) + "\n";
    ldif += "dn: cn=ctl one,o=KISA,c=KR\nobjectClass: pkiCTL\ncn: ctl one\n" +
            ldif_binary("certificateTrustList;binary", d.ctl1) + "\n";
    ldif += "dn: cn=ctl two,o=KISA,c=KR\nobjectClass: pkiCTL\ncn: ctl two\n" +
            ldif_binary("certificateTrustList;binary", d.ctl2) + "\n";
    d.path = make_path(d.server->port());
    ASSERT_EQ(d.path.size(), 7u);
    const char* path_dns[] = {"cn=Path Root,o=KISA,c=KR", "cn=Path CA,o=KISA,c=KR", nullptr, "cn=Wrong CA,o=KISA,c=KR"};
    for (int i : {0, 1, 3}) {
      std::string cn = std::string(path_dns[i]).substr(3, std::string(path_dns[i]).find(',') - 3);
      ldif += std::string("dn: ") + path_dns[i] + "\nobjectClass: organizationalRole\nobjectClass: pkiCA\ncn: " + cn +
              "\n" + ldif_binary("cACertificate;binary", d.path[static_cast<size_t>(i)]) + "\n";
    }
    d.load_error = d.server->add(ldif);
    ASSERT_EQ(d.load_error, "");
  }
  void TearDown() override {
    delete g_dir;
    g_dir = nullptr;
  }
};

[[maybe_unused]] auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DirectoryEnvironment);

// Restores the shipped limits after a test that lowered them.
struct LimitsGuard {
  pki::ldap::Limits saved = pki::ldap::limits();
  ~LimitsGuard() { pki::ldap::limits() = saved; }
};

std::string bytes_of(const _UString& u) {
  return u.value == nullptr ? std::string() : std::string(reinterpret_cast<char*>(u.value), u.length);
}

// `n` copies of one message.
std::string repeated(const std::string& one, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += one;
  return out;
}

// The values of a trust-list search, in list order; the list is released.
std::vector<std::string> take_list(UStringListNode* list) {
  std::vector<std::string> got;
  for (auto* n = list; n != nullptr; n = n->next) got.push_back(bytes_of(n->item));
  BVAPI_BIN_LIST_Reset(list);
  return got;
}

class LdapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(g_dir, nullptr);
    ASSERT_NE(g_dir->server, nullptr);
    ASSERT_NE(g_dir->server->port(), 0);
    ASSERT_EQ(g_dir->load_error, "");
  }
  void TearDown() override { BVAPI_BIN_Reset(&out); }
  int port() const { return g_dir->server->port(); }
  std::string url(const std::string& rest) const { return g_dir->server->url() + rest; }
  // A fake server at `fake_port` whose entries carry "v0", "v1", ... as
  // values: a CA certificate look-up answers `single` (with "v0" when 0), and
  // the trust-list look-up answers 0 with `list` when `single` is 0, else -1.
  void expect_ca_and_trust_list(int fake_port, int single, const std::vector<std::string>& list) {
    EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", fake_port, "cn=x,c=KR", nullptr), single);
    EXPECT_EQ(bytes_of(out), single == 0 ? "v0" : "");
    BVAPI_BIN_Reset(&out);
    UStringListNode* got = nullptr;
    EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", fake_port, &got), single == 0 ? 0 : -1);
    EXPECT_EQ(take_list(got), list);
  }
  _UString out{};
};

// Every kind through the host form and the URL form, the value compared with
// the last one ldapsearch reads from the entry.
TEST_F(LdapTest, EveryKindByHostAndByUrl) {
  using ByHost = int (*)(_UString*, const char*, int, const char*, void*);
  using ByUrl = int (*)(_UString*, const char*, void*);
  struct Case {
    int kind;
    ByHost by_host;
    ByUrl by_url;
    const char* dn;
    const char* returned;  // the attribute name the server sends back
  } cases[] = {
      {1, BVAPI_LDAP_GetCACertByHost, BVAPI_LDAP_GetCACert, "cn=Root CA,o=KISA,c=KR", "cACertificate;binary"},
      {2, BVAPI_LDAP_GetUserCertByHost, BVAPI_LDAP_GetUserCert, "cn=u01,o=KISA,c=KR", "userCertificate;binary"},
      {3, BVAPI_LDAP_GetSignCertByHost, BVAPI_LDAP_GetSignCert, "cn=u01,o=KISA,c=KR", "signCertificate;binary"},
      {17, BVAPI_LDAP_GetARLByHost, BVAPI_LDAP_GetARL, "cn=Root CA,o=KISA,c=KR", "authorityRevocationList;binary"},
      {18, BVAPI_LDAP_GetCRLByHost, BVAPI_LDAP_GetCRL, "cn=Root CA,o=KISA,c=KR",
       "certificateRevocationList;binary"},
      {33, BVAPI_LDAP_GetCTLByHost, BVAPI_LDAP_GetCTL, "cn=ctl two,o=KISA,c=KR", "certificateTrustList;binary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto expected = g_dir->server->values(c.dn, c.returned);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(c.by_host(&out, "127.0.0.1", port(), c.dn, nullptr), 0);
    EXPECT_EQ(bytes_of(out), expected.back());
    BVAPI_BIN_Reset(&out);
    ASSERT_EQ(BVAPI_LDAP_GetCoreByHost(&out, "localhost", port(), c.dn, c.kind, nullptr), 0);
    EXPECT_EQ(bytes_of(out), expected.back());
    BVAPI_BIN_Reset(&out);
    ASSERT_EQ(c.by_url(&out, url(c.dn).c_str(), nullptr), 0);
    EXPECT_EQ(bytes_of(out), expected.back());
    BVAPI_BIN_Reset(&out);
  }
  // The values that stand for each kind are those loaded.
  ASSERT_EQ(BVAPI_LDAP_GetCRLByHost(&out, "127.0.0.1", port(), "cn=Root CA,o=KISA,c=KR", nullptr), 0);
  EXPECT_EQ(bytes_of(out), g_dir->crl);
  BVAPI_BIN_Reset(&out);
  ASSERT_EQ(BVAPI_LDAP_GetARLByHost(&out, "127.0.0.1", port(), "cn=Root CA,o=KISA,c=KR", nullptr), 0);
  EXPECT_EQ(bytes_of(out), g_dir->arl);
}

// Of several values the last one the server sends is taken, in either order.
TEST_F(LdapTest, LastOfSeveralValues) {
  for (const char* dn : {"cn=u01,o=KISA,c=KR", "cn=u01 reversed,o=KISA,c=KR"}) {
    SCOPED_TRACE(dn);
    auto expected = g_dir->server->values(dn, "userCertificate;binary");
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(BVAPI_LDAP_GetUserCertByHost(&out, "127.0.0.1", port(), dn, nullptr), 0);
    EXPECT_EQ(bytes_of(out), expected[1]);
    BVAPI_BIN_Reset(&out);
  }
}

// A "NULL" value is empty: the real certificate beside it is taken; an entry
// holding only "NULL" answers -1 and leaves the output as it was. The URL's
// own attribute list is used, whatever the kind.
TEST_F(LdapTest, NullValuesAndUrlAttributes) {
  ASSERT_EQ(BVAPI_LDAP_GetCoreURL(&out, url("cn=blob,o=KISA,c=KR?testBlob").c_str(), nullptr, 99, nullptr), 0);
  EXPECT_EQ(bytes_of(out), g_dir->u01_sign);
  BVAPI_BIN_Reset(&out);
  unsigned char mark[] = {1, 2, 3};
  ASSERT_EQ(BVAPI_BIN_Set(&out, mark, 3), 0u);
  EXPECT_EQ(BVAPI_LDAP_GetCoreURL(&out, url("cn=null only,o=KISA,c=KR?testBlob").c_str(), nullptr, 2, nullptr),
            BVAPI_LDAP_NO_VALUE);
  EXPECT_EQ(bytes_of(out), std::string("\1\2\3", 3));
  // The URL's attribute list replaces the kind's: the CA entry has no testBlob.
  EXPECT_EQ(BVAPI_LDAP_GetCoreURL(&out, url("cn=Root CA,o=KISA,c=KR?testBlob").c_str(), nullptr, 1, nullptr),
            BVAPI_LDAP_NO_ATTRIBUTE);
  EXPECT_EQ(bytes_of(out), std::string("\1\2\3", 3));
}

// A base DN in EUC-KR reaches the server in UTF-8.
TEST_F(LdapTest, KoreanBaseDnIsConverted) {
  std::string dn = std::string("cn=") + kHongEucKr + ",o=KISA,c=KR";
  ASSERT_EQ(BVAPI_LDAP_GetUserCertByHost(&out, "127.0.0.1", port(), dn.c_str(), nullptr), 0);
  EXPECT_EQ(bytes_of(out), g_dir->u01_sign);
  BVAPI_BIN_Reset(&out);
  // A URL's DN is converted too (percent-encoded EUC-KR).
  std::string u = url("cn=%C8%AB%B1%E6%B5%BF,o=KISA,c=KR");
  ASSERT_EQ(BVAPI_LDAP_GetUserCert(&out, u.c_str(), nullptr), 0);
  EXPECT_EQ(bytes_of(out), g_dir->u01_sign);
  BVAPI_BIN_Reset(&out);
  // A byte sequence that is no EUC-KR text.
  EXPECT_EQ(BVAPI_LDAP_GetUserCertByHost(&out, "127.0.0.1", port(), "cn=\xff\xff,c=KR", nullptr),
            BVAPI_LDAP_BAD_DN_TEXT);
}

// The failure codes of one look-up, each with the output left untouched.
TEST_F(LdapTest, FailureCodes) {
  std::string p = std::to_string(port());
  struct Case {
    const char* what;
    std::string address;
    const char* base;
    int kind;
    int expected;
  } cases[] = {
      {"no address", "", nullptr, 1, BVAPI_LDAP_NO_ARGUMENT},
      {"URL that does not parse", "ldap://127.0.0.1:" + p + "/o=KISA,c=KR??nowhere", nullptr, 1,
       BVAPI_LDAP_BAD_ADDRESS},
      {"URL with a port outside the range", "ldap://127.0.0.1:70000/c=KR", nullptr, 1, BVAPI_LDAP_BAD_ADDRESS},
      {"host name without DN", "127.0.0.1", nullptr, 1, BVAPI_LDAP_NO_BASE_DN},
      {"kind outside the table", url("cn=Root CA,o=KISA,c=KR"), nullptr, 4, BVAPI_LDAP_BAD_KIND},
      {"no entry matches the filter", url("o=KISA,c=KR??sub?(cn=nobody)"), nullptr, 1, BVAPI_LDAP_NO_ENTRY},
      {"entry without the attributes", url("o=KISA,c=KR"), nullptr, 1, BVAPI_LDAP_NO_ATTRIBUTE},
      {"unknown DN", url("cn=nobody,o=KISA,c=KR"), nullptr, 1, 31132},
      {"malformed DN", url("cn=Root CA,,c=KR"), nullptr, 1, 31134},
      {"malformed filter", url("o=KISA,c=KR??sub?(cn=*"), nullptr, 1, 31507},
  };
  unsigned char mark[] = {7};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(BVAPI_BIN_Set(&out, mark, 1), 0u);
    const char* address = c.address.empty() ? nullptr : c.address.c_str();
    EXPECT_EQ(BVAPI_LDAP_GetCoreURL(&out, address, c.base, c.kind, nullptr), c.expected);
    EXPECT_EQ(bytes_of(out), "\7");
  }
  EXPECT_EQ(BVAPI_LDAP_GetCACert(nullptr, url("cn=Root CA,o=KISA,c=KR").c_str(), nullptr), BVAPI_LDAP_NO_ARGUMENT);
  EXPECT_EQ(BVAPI_LDAP_GetCoreByHost(&out, "127.0.0.1", port(), "cn=Root CA,o=KISA,c=KR", 5, nullptr),
            BVAPI_LDAP_BAD_KIND);
  EXPECT_EQ(BVAPI_LDAP_GetCoreByHost(&out, "127.0.0.1", port(), nullptr, 1, nullptr), BVAPI_LDAP_NO_BASE_DN);
}

// Outside input never becomes part of a URL: a DN carrying URL syntax is a
// (malformed) DN, and hosts and ports outside their forms are refused.
TEST_F(LdapTest, HostileHostsPortsAndDns) {
  EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", port(), "o=KISA,c=KR?cn,sn?sub?(cn=*)", nullptr), 31134);
  EXPECT_EQ(out.value, nullptr);
  // The same text as a URL would have searched the whole subtree.
  EXPECT_EQ(BVAPI_LDAP_GetCoreURL(&out, url("o=KISA,c=KR?cn?sub?(cn=Root CA)").c_str(), nullptr, 1, nullptr), 0);
  EXPECT_EQ(bytes_of(out), "Root CA");
  BVAPI_BIN_Reset(&out);
  struct Case {
    const char* host;
    int port;
  } cases[] = {{"a b", 389},        {"h/x", 389},        {"127.0.0.1", 0},  {"127.0.0.1", 70000},
               {"127.0.0.1", -1},   {"", 389},           {"h?x", 389},      {"-h", 389},
               {"[127.0.0.1]", 389}, {"a..b", 389},      {"h:1", 389},      {"host%2f", 389}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
    EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, c.host, c.port, "c=KR", nullptr), BVAPI_LDAP_BAD_ADDRESS);
  }
  EXPECT_EQ(BVAPI_LDAP_GetCoreURL(&out, "a b", "c=KR", 1, nullptr), BVAPI_LDAP_BAD_ADDRESS);
  EXPECT_EQ(out.value, nullptr);
  // IPv6 literals are hosts (nothing listens there: the library's code).
  EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "::1", morv_test::free_port(), "c=KR", nullptr), 31501);
  EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "[::1]", morv_test::free_port(), "c=KR", nullptr), 31501);
}

// The library's failures: nothing listening, and a listener that never answers
// (within the lowered operation limit).
TEST_F(LdapTest, ClosedPortAndSilentListener) {
  EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", morv_test::free_port(), "c=KR", nullptr), 31501);
  LimitsGuard guard;
  pki::ldap::limits().connect_seconds = 1;
  pki::ldap::limits().operation_seconds = 1;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", ntohs(a.sin_port), "c=KR", nullptr), 31505);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5));
  UStringListNode* list = reinterpret_cast<UStringListNode*>(&out);  // overwritten
  EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", ntohs(a.sin_port), &list), -1);
  EXPECT_EQ(list, nullptr);
  close(fd);
}

// A search that reaches the size limit after entries came back still answers
// with the first entry.
TEST_F(LdapTest, SizeLimitWithEntriesIsSuccess) {
  LimitsGuard guard;
  pki::ldap::limits().size_limit = 1;
  std::string u = url("o=KISA,c=KR?cACertificate;binary?sub?(|(cn=Root CA)(cn=Dalvena CA))");
  ASSERT_EQ(BVAPI_LDAP_GetCoreURL(&out, u.c_str(), nullptr, 0, nullptr), 0);
  EXPECT_TRUE(bytes_of(out) == g_dir->root || bytes_of(out) == g_dir->ca);
  BVAPI_BIN_Reset(&out);
  // Without the lowered limit both come back; the first entry is used.
  pki::ldap::limits().size_limit = 100;
  ASSERT_EQ(BVAPI_LDAP_GetCoreURL(&out, u.c_str(), nullptr, 0, nullptr), 0);
  EXPECT_TRUE(bytes_of(out) == g_dir->root || bytes_of(out) == g_dir->ca);
  BVAPI_BIN_Reset(&out);
  // Under the same limit a search without a match finds no entry.
  pki::ldap::limits().size_limit = 1;
  EXPECT_EQ(BVAPI_LDAP_GetCoreURL(&out, url("o=KISA,c=KR?cACertificate;binary?sub?(cn=nomatch*)").c_str(), nullptr,
                                  0, nullptr),
            BVAPI_LDAP_NO_ENTRY);
}

// GetCore searches its DN unchanged and answers 0 whatever happens.
TEST_F(LdapTest, GetCoreAnswersZero) {
  ASSERT_EQ(BVAPI_LDAP_GetCore(&out, "127.0.0.1", port(), "cn=Dalvena CA,o=KISA,c=KR", 1), 0);
  EXPECT_EQ(bytes_of(out), g_dir->ca);
  BVAPI_BIN_Reset(&out);
  unsigned char mark[] = {9};
  ASSERT_EQ(BVAPI_BIN_Set(&out, mark, 1), 0u);
  EXPECT_EQ(BVAPI_LDAP_GetCore(&out, "127.0.0.1", port(), "cn=Root CA,o=KISA,c=KR", 4), 0);
  EXPECT_EQ(BVAPI_LDAP_GetCore(&out, "127.0.0.1", port(), "cn=nobody,o=KISA,c=KR", 1), 0);
  EXPECT_EQ(BVAPI_LDAP_GetCore(&out, "127.0.0.1", morv_test::free_port(), "c=KR", 1), 0);
  EXPECT_EQ(BVAPI_LDAP_GetCore(&out, "a b", port(), "cn=Root CA,o=KISA,c=KR", 1), 0);
  // Not converted: the EUC-KR DN does not name the UTF-8 entry.
  std::string dn = std::string("cn=") + kHongEucKr + ",o=KISA,c=KR";
  EXPECT_EQ(BVAPI_LDAP_GetCore(&out, "127.0.0.1", port(), dn.c_str(), 2), 0);
  EXPECT_EQ(bytes_of(out), "\x09");
  std::string utf8_dn = std::string("cn=") + kHong + ",o=KISA,c=KR";
  EXPECT_EQ(BVAPI_LDAP_GetCore(&out, "127.0.0.1", port(), utf8_dn.c_str(), 2), 0);
  EXPECT_EQ(bytes_of(out), g_dir->u01_sign);
}

// The trust lists below o=KISA,c=KR in entry order; nothing found is an empty
// list and 0; a failed session -1.
TEST_F(LdapTest, TrustListList) {
  UStringListNode* list = nullptr;
  ASSERT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", port(), &list), 0);
  std::vector<std::string> got = take_list(list);
  EXPECT_EQ(got, (std::vector<std::string>{g_dir->ctl1, g_dir->ctl2}));
  {
    LimitsGuard guard;
    pki::ldap::limits().list_size_limit = 1;
    list = nullptr;
    ASSERT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", port(), &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(bytes_of(list->item), g_dir->ctl1);
    EXPECT_EQ(list->next, nullptr);
    BVAPI_BIN_LIST_Reset(list);
  }
  list = reinterpret_cast<UStringListNode*>(&got);
  EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", morv_test::free_port(), &list), -1);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(BVAPI_LDAP_GetCTLList("h/x", port(), &list), -1);
  EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", port(), nullptr), -1);
}

// A trust list that the server's own size limit cuts short (slapd's default
// of 500 entries, below the 1,000 the look-up asks for) fails with -1 and
// hands out nothing, where ldapsearch reports the same cut; one that stops
// at the look-up's own limit is done, with that many values in entry order.
// A certificate look-up keeps the first entry of a search the server cuts.
TEST_F(LdapTest, TrustListCutByTheServersLimitFails) {
  // A server of its own: the shared one holds two trust lists.
  SlapdServer server;
  ASSERT_NE(server.port(), 0) << server.error();
  constexpr int kEntries = 600;
  std::vector<std::string> values;
  std::string ldif = "dn: c=KR\nobjectClass: country\nc: KR\n\n"
                     "dn: o=KISA,c=KR\nobjectClass: organization\no: KISA\n\n";
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    values.push_back(std::string("\x04\x02", 2) + static_cast<char>(i >> 8) + static_cast<char>(i & 0xFF));
    ldif += "dn: cn=ctl " + n + ",o=KISA,c=KR\nobjectClass: pkiCTL\ncn: ctl " + n + "\n" +
            morv_test::ldif_binary("certificateTrustList;binary", values.back()) + "\n";
  }
  ASSERT_EQ(server.add(ldif), "");
  const std::string host_port = "127.0.0.1:" + std::to_string(server.port());
  auto seen = morv_test::run_process({"ldapsearch", "-x", "-LLL", "-H", server.url(), "-b", "o=KISA,c=KR", "-z",
                                      "1000", "(objectclass=pkiCTL)", "1.1"});
  ASSERT_EQ(seen.status, LDAP_SIZELIMIT_EXCEEDED) << seen.err;

  UStringListNode* list = reinterpret_cast<UStringListNode*>(&values);  // overwritten
  EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), -1);
  EXPECT_EQ(list, nullptr);
  {
    LimitsGuard guard;
    pki::ldap::limits().list_size_limit = 400;
    ASSERT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), 0);
    EXPECT_EQ(take_list(list), std::vector<std::string>(values.begin(), values.begin() + 400));
  }
  {
    // A certificate look-up asking for as many entries as the trust list.
    LimitsGuard guard;
    pki::ldap::limits().size_limit = 1000;
    const std::string u = "ldap://" + host_port + "/o=KISA,c=KR?certificateTrustList;binary?sub?(objectclass=pkiCTL)";
    ASSERT_EQ(BVAPI_LDAP_GetCoreURL(&out, u.c_str(), nullptr, 0, nullptr), 0);
    EXPECT_EQ(bytes_of(out), values.front());
  }
}

// A subtree search meets a continuation reference for each referral object
// (RFC 3296) in its scope, sent beside its entries: an ordinary answer of a
// directory, which slapd gives and ldapsearch takes with success. With 150
// of them under the search base, more than the cap of messages for no
// operation, the CA certificate look-up (by a subtree URL) and the
// trust-list look-up still answer 0 with their entry, as ldapsearch does,
// and nothing connects to where the references point.
TEST_F(LdapTest, ReferralObjectsInScopeDoNotFailTheLookUps) {
  // A server of its own: the shared one holds no referral objects.
  SlapdServer server;
  ASSERT_NE(server.port(), 0) << server.error();
  morv_test::Bystander elsewhere;
  ASSERT_TRUE(elsewhere.listening());
  constexpr int kReferrals = 150;
  using morv_test::ldif_binary;
  std::string ldif = "dn: c=KR\nobjectClass: country\nc: KR\n\n"
                     "dn: o=KISA,c=KR\nobjectClass: organization\no: KISA\n\n";
  ldif += "dn: cn=Root CA,o=KISA,c=KR\nobjectClass: organizationalRole\nobjectClass: pkiCA\ncn: Root CA\n" +
          ldif_binary("cACertificate;binary", g_dir->root) + "\n";
  ldif += "dn: cn=ctl one,o=KISA,c=KR\nobjectClass: pkiCTL\ncn: ctl one\n" +
          ldif_binary("certificateTrustList;binary", g_dir->ctl1) + "\n";
  for (int i = 0; i < kReferrals; ++i) {
    const std::string ou = "r" + std::to_string(i);
    ldif += "dn: ou=" + ou + ",o=KISA,c=KR\nobjectClass: referral\nobjectClass: extensibleObject\nou: " + ou +
            "\nref: ldap://127.0.0.1:" + std::to_string(elsewhere.port()) + "/ou=" + ou + ",o=KISA,c=KR\n\n";
  }
  ASSERT_EQ(server.add(ldif), "");
  // What ldapsearch reads of each search: success, the one entry and a
  // reference for every referral object.
  for (const char* filter : {"(cn=Root CA)", "(objectclass=pkiCTL)"}) {
    SCOPED_TRACE(filter);
    auto seen = morv_test::run_process(
        {"ldapsearch", "-x", "-H", server.url(), "-b", "o=KISA,c=KR", "-s", "sub", filter, "1.1"});
    ASSERT_EQ(seen.status, 0) << seen.err;
    EXPECT_NE(seen.out.find("\n# numEntries: 1\n"), std::string::npos) << seen.out;
    EXPECT_NE(seen.out.find("\n# numReferences: " + std::to_string(kReferrals) + "\n"), std::string::npos)
        << seen.out;
  }
  const std::string u = "ldap://127.0.0.1:" + std::to_string(server.port()) +
                        "/o=KISA,c=KR?cACertificate;binary?sub?(cn=Root%20CA)";
  EXPECT_EQ(BVAPI_LDAP_GetCoreURL(&out, u.c_str(), nullptr, BVAPI_LDAP_CA_CERT, nullptr), 0);
  EXPECT_EQ(bytes_of(out), g_dir->root);
  UStringListNode* list = nullptr;
  EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), 0);
  EXPECT_EQ(take_list(list), std::vector<std::string>{g_dir->ctl1});
  EXPECT_FALSE(elsewhere.pending());
}

// A user entry's certificates sorted by key usage, in either order; values
// that are no certificate or "NULL" end or skip the walk.
TEST_F(LdapTest, UserCertificatesByKeyUsage) {
  for (const char* dn : {"cn=u01,o=KISA,c=KR", "cn=u01 reversed,o=KISA,c=KR"}) {
    SCOPED_TRACE(dn);
    _UString sign{}, km{};
    ASSERT_EQ(BVAPI_LDAP_GetCoreUserCertByHost(&sign, &km, "127.0.0.1", port(), dn, nullptr), 0);
    EXPECT_EQ(bytes_of(sign), g_dir->u01_sign);
    EXPECT_EQ(bytes_of(km), g_dir->u01_km);
    BVAPI_BIN_Reset(&sign);
    BVAPI_BIN_Reset(&km);
    ASSERT_EQ(BVAPI_LDAP_GetCoreUserCert(&sign, &km, url(dn).c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(bytes_of(sign), g_dir->u01_sign);
    EXPECT_EQ(bytes_of(km), g_dir->u01_km);
    BVAPI_BIN_Reset(&sign);
    BVAPI_BIN_Reset(&km);
  }
  _UString sign{}, km{};
  ASSERT_EQ(BVAPI_LDAP_GetCoreUserCert(&sign, &km, url("cn=blob,o=KISA,c=KR?testBlob").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(bytes_of(sign), g_dir->u01_sign);
  EXPECT_EQ(km.value, nullptr);
  BVAPI_BIN_Reset(&sign);
  // CA certificates carry no digitalSignature or keyEncipherment: nothing copied.
  ASSERT_EQ(BVAPI_LDAP_GetCoreUserCert(&sign, &km, url("cn=Root CA,o=KISA,c=KR?cACertificate;binary").c_str(),
                                       nullptr, nullptr), 0);
  EXPECT_EQ(sign.value, nullptr);
  EXPECT_EQ(km.value, nullptr);
  EXPECT_EQ(BVAPI_LDAP_GetCoreUserCertByHost(&sign, &km, "h/x", port(), "c=KR", nullptr), BVAPI_LDAP_BAD_ADDRESS);
  EXPECT_EQ(BVAPI_LDAP_GetCoreUserCert(&sign, nullptr, url("c=KR").c_str(), nullptr, nullptr), BVAPI_LDAP_NO_ARGUMENT);
  EXPECT_EQ(BVAPI_LDAP_GetCoreUserCertByHost(&sign, &km, "127.0.0.1", port(), "cn=nobody,c=KR", nullptr), 31132);
}

// The chain of a user's authorities from the directory its point names:
// [root, CA]; a fetched certificate that did not issue the working one is
// refused; a point that names no directory, or a port outside the range, -1.
TEST_F(LdapTest, CaChainFromTheDirectory) {
  ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
  const auto& p = g_dir->path;
  std::string user = p[2];
  _UString in{static_cast<int32_t>(user.size()), reinterpret_cast<unsigned char*>(user.data())};
  _UString out{};
  ASSERT_EQ(BVAPI_CSP_GetCaPubs(&out, &in), 0u);
  std::string both = p[0] + p[1];
  std::string expected = "\x30\x82";
  expected += static_cast<char>(both.size() >> 8);
  expected += static_cast<char>(both.size() & 0xFF);
  expected += both;
  EXPECT_EQ(bytes_of(out), expected);
  BVAPI_BIN_Reset(&out);
  struct Case {
    size_t index;
    uint32_t expected;
  } cases[] = {{4, 18006u}, {5, 0xFFFFFFFFu}, {6, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    std::string der = p[c.index];
    _UString u{static_cast<int32_t>(der.size()), reinterpret_cast<unsigned char*>(der.data())};
    EXPECT_EQ(BVAPI_CSP_GetCaPubs(&out, &u), c.expected);
    EXPECT_EQ(out.value, nullptr);
  }
  EXPECT_EQ(BVAPI_CSP_GetCaPubs(&out, nullptr), 12001u);
}

// ---- Hostile servers (a scripted fake on 127.0.0.1) ----

using morv_test::Bystander;
using morv_test::FakeDirectory;
using Connection = FakeDirectory::Connection;
using std::chrono::milliseconds;

// How long a script stalls at most: far beyond every lowered limit, so that a
// look-up the stall would hold forever ends (and fails its test) instead.
constexpr milliseconds kStall{8000};

// Answers the bind with success; false when the client went away.
bool accept_bind(Connection& c) {
  int id = 0, op = 0;
  return c.read_request(&id, &op) && op == morv_test::kBindRequest &&
         c.send(morv_test::ldap_result(id, 0x61, 0));
}

// Reads the search request; its message id, or 0.
int read_search(Connection& c) {
  int id = 0, op = 0;
  if (!c.read_request(&id, &op) || op != morv_test::kSearchRequest) return 0;
  return id;
}

// Sends one octet at a time, `gap` apart, until done or the client is gone.
void trickle(Connection& c, const std::string& bytes, milliseconds gap = milliseconds(20)) {
  for (char b : bytes)
    if (!c.send(std::string(1, b)) || !c.pause(gap)) return;
}

// Octets dripped just inside the client's read time-out (200 ms), so that
// no read of the socket ever times out while they come.
constexpr milliseconds kDrip{170};

// Messages for no operation (id 5) that end with their header, back to
// back, enough to drip for longer than kStall.
std::string foreign_headers() {
  std::string one = morv_test::ldap_message(5, "");  // 30 03 02 01 05
  std::string out;
  while (out.size() * kDrip.count() < static_cast<size_t>(kStall.count())) out += one;
  return out;
}

// The header of a message of operation `id` in the longest form the client
// library takes (a four-octet length, a four-octet id), its body never
// sent: 12 octets, dripped over about two seconds.
std::string long_header(int id) {
  std::string out = {'\x30', '\x84', 0, 0, 0, '\x20', '\x02', '\x04', 0, 0, 0};
  return out + static_cast<char>(id);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A server that stops in the middle of a reply, or sends it one octet at a
// time, is given up at the operation limit with the timeout code (31505), for
// the bind and for the search; a stall that starts just before the limit
// does not stretch it, nor do messages for no operation or a header dripped
// octet by octet.
TEST_F(LdapTest, StalledOrTrickledReplyEndsAtTheLimit) {
  using morv_test::ber;
  std::string entry = morv_test::search_entry(2, "cn=x,c=KR", "cACertificate;binary", {std::string(4000, 'v')});
  auto long_bind_response = [](int id) {
    std::string diagnostic(4000, 'x');
    return morv_test::ldap_message(
        id, ber(0x61, ber(0x0a, std::string(1, '\0')) + ber(0x04, "") + ber(0x04, diagnostic)));
  };
  struct Case {
    const char* what;
    int seconds;
    bool trust_list;  // BVAPI_LDAP_GetCTLList rather than a certificate
    FakeDirectory::Script script;
  } cases[] = {
      {"bind response cut after 5 octets", 1, false,
       [](Connection& c) {
         int id = 0, op = 0;
         if (c.read_request(&id, &op) && c.send(morv_test::ldap_result(id, 0x61, 0).substr(0, 5))) c.hold(kStall);
       }},
      {"bind response cut late in the limit", 3, false,
       [](Connection& c) {
         int id = 0, op = 0;
         if (c.read_request(&id, &op) && c.pause(milliseconds(2500)) &&
             c.send(morv_test::ldap_result(id, 0x61, 0).substr(0, 5)))
           c.hold(kStall);
       }},
      {"bind response trickled", 1, false,
       [&](Connection& c) {
         int id = 0, op = 0;
         if (c.read_request(&id, &op)) trickle(c, long_bind_response(id));
       }},
      {"search entry cut after 6 octets", 1, false,
       [&](Connection& c) {
         if (accept_bind(c) && read_search(c) != 0 && c.send(entry.substr(0, 6))) c.hold(kStall);
       }},
      {"search entry cut late in the limit", 3, false,
       [&](Connection& c) {
         if (accept_bind(c) && read_search(c) != 0 && c.pause(milliseconds(2500)) && c.send(entry.substr(0, 6)))
           c.hold(kStall);
       }},
      {"search entry trickled", 1, false,
       [&](Connection& c) {
         if (accept_bind(c) && read_search(c) != 0) trickle(c, entry);
       }},
      {"trust-list entry cut after 6 octets", 1, true,
       [&](Connection& c) {
         if (accept_bind(c) && read_search(c) != 0 && c.send(entry.substr(0, 6))) c.hold(kStall);
       }},
      // A search that fails hands out no list, not the entries before it.
      {"trust-list entry whole, the next one cut", 1, true,
       [&](Connection& c) {
         if (accept_bind(c) && read_search(c) != 0 && c.send(entry + entry.substr(0, 6))) c.hold(kStall);
       }},
      // Each octet within a read's time-out: the look-up still checks its
      // deadline between them, whatever the messages they make up.
      {"bare foreign messages dripped answering the bind", 1, false,
       [&](Connection& c) {
         int id = 0, op = 0;
         if (c.read_request(&id, &op)) trickle(c, foreign_headers(), kDrip);
       }},
      {"bare foreign messages dripped answering the search", 1, false,
       [&](Connection& c) {
         if (accept_bind(c) && read_search(c) != 0) trickle(c, foreign_headers(), kDrip);
       }},
      {"bare foreign messages dripped to the trust-list search", 1, true,
       [&](Connection& c) {
         if (accept_bind(c) && read_search(c) != 0) trickle(c, foreign_headers(), kDrip);
       }},
      {"bind response's long header dripped late in the limit", 1, false,
       [&](Connection& c) {
         int id = 0, op = 0;
         if (c.read_request(&id, &op) && c.pause(milliseconds(850))) trickle(c, long_header(id), kDrip);
         c.hold(kStall);
       }},
      {"search entry's long header dripped late in the limit", 1, false,
       [&](Connection& c) {
         int id = 0;
         if (accept_bind(c) && (id = read_search(c)) != 0 && c.pause(milliseconds(850)))
           trickle(c, long_header(id), kDrip);
         c.hold(kStall);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LimitsGuard guard;
    pki::ldap::limits().connect_seconds = 1;
    pki::ldap::limits().operation_seconds = c.seconds;
    FakeDirectory server(c.script);
    ASSERT_NE(server.port(), 0);
    auto start = std::chrono::steady_clock::now();
    if (c.trust_list) {
      UStringListNode* list = nullptr;
      EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), -1);
      EXPECT_EQ(list, nullptr);
    } else {
      EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr), 31505);
      EXPECT_EQ(out.value, nullptr);
    }
    double took = seconds_since(start);
    EXPECT_GE(took, c.seconds - 0.1);
    EXPECT_LT(took, c.seconds + 1.5);
    EXPECT_EQ(server.connections(), 1);
  }
}

// Referrals and continuation references are never followed, to another port
// or to a local socket: the look-up answers -1 (no usable value) and nothing
// connects to where they point. An entry that comes with references is used.
TEST_F(LdapTest, ReferralsAreNotFollowed) {
  LimitsGuard guard;
  pki::ldap::limits().connect_seconds = 1;
  pki::ldap::limits().operation_seconds = 2;
  morv_test::TempDir dir;
  Bystander elsewhere;
  Bystander local(dir.file("ldapi.sock"));
  ASSERT_TRUE(elsewhere.listening());
  ASSERT_TRUE(local.listening());
  const std::string there = "ldap://127.0.0.1:" + std::to_string(elsewhere.port()) + "/cn=x,c=KR";
  const std::string local_there = morv_test::ldapi_url(dir.file("ldapi.sock")) + "/cn=x,c=KR";
  using morv_test::ldap_result;
  using morv_test::search_reference;
  struct Case {
    const char* what;
    FakeDirectory::Script script;
    int trust_list;  // BVAPI_LDAP_GetCTLList's answer
  } cases[] = {
      {"bind answered with a referral",
       [&](Connection& c) {
         int id = 0, op = 0;
         if (c.read_request(&id, &op) && c.send(ldap_result(id, 0x61, 10, there))) c.hold(kStall);
       },
       -1},
      {"search answered with a referral",
       [&](Connection& c) {
         int id = 0;
         if (accept_bind(c) && (id = read_search(c)) != 0 && c.send(ldap_result(id, 0x65, 10, there)))
           c.hold(kStall);
       },
       -1},
      {"search answered with references only",
       [&](Connection& c) {
         int id = 0;
         if (accept_bind(c) && (id = read_search(c)) != 0 &&
             c.send(search_reference(id, there) + search_reference(id, there) + ldap_result(id, 0x65, 0)))
           c.hold(kStall);
       },
       0},
      {"reference to a local socket",
       [&](Connection& c) {
         int id = 0;
         if (accept_bind(c) && (id = read_search(c)) != 0 &&
             c.send(search_reference(id, local_there) + ldap_result(id, 0x65, 0)))
           c.hold(kStall);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDirectory server(c.script);
    ASSERT_NE(server.port(), 0);
    EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr),
              BVAPI_LDAP_NO_VALUE);
    EXPECT_EQ(out.value, nullptr);
    _UString sign{}, km{};
    EXPECT_EQ(BVAPI_LDAP_GetCoreUserCertByHost(&sign, &km, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr),
              BVAPI_LDAP_NO_VALUE);
    UStringListNode* list = nullptr;
    EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), c.trust_list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(server.connections(), 3);
    EXPECT_FALSE(elsewhere.pending());
    EXPECT_FALSE(local.pending());
  }
  // References around an entry: the entry is taken, the references passed over.
  FakeDirectory mixed([&](Connection& c) {
    int id = 0;
    if (accept_bind(c) && (id = read_search(c)) != 0)
      c.send(search_reference(id, there) +
             morv_test::search_entry(id, "cn=x,c=KR", {{"cACertificate;binary", {"the value"}},
                                                       {"certificateTrustList;binary", {"the value"}}}) +
             search_reference(id, local_there) + ldap_result(id, 0x65, 0));
    c.hold(kStall);
  });
  ASSERT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", mixed.port(), "cn=x,c=KR", nullptr), 0);
  EXPECT_EQ(bytes_of(out), "the value");
  UStringListNode* list = nullptr;
  ASSERT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", mixed.port(), &list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(bytes_of(list->item), "the value");
  EXPECT_EQ(list->next, nullptr);
  BVAPI_BIN_LIST_Reset(list);
  EXPECT_FALSE(elsewhere.pending());
  EXPECT_FALSE(local.pending());
}

// No message larger than limits().message_bytes is taken in: one that only
// announces 3 GB is refused at once (the library's failure 31501, before it
// would allocate or wait), in the bind and in the search; one really sent
// beyond a lowered bound too, while one just within it is read.
TEST_F(LdapTest, OversizedMessagesAreRefused) {
  LimitsGuard guard;
  pki::ldap::limits().connect_seconds = 1;
  pki::ldap::limits().operation_seconds = 3;
  // A message header announcing 0xb2d05e00 (3,000,000,000) octets, then its id.
  auto huge = [](int id) { return std::string("\x30\x84\xb2\xd0\x5e\x00\x02\x01", 8) + static_cast<char>(id); };
  FakeDirectory bind_claims([&](Connection& c) {
    int id = 0, op = 0;
    if (c.read_request(&id, &op) && c.send(huge(id))) c.hold(kStall);
  });
  FakeDirectory entry_claims([&](Connection& c) {
    int id = 0;
    if (accept_bind(c) && (id = read_search(c)) != 0 && c.send(huge(id))) c.hold(kStall);
  });
  for (const FakeDirectory* server : {&bind_claims, &entry_claims}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server->port(), "cn=x,c=KR", nullptr), 31501);
    EXPECT_LT(seconds_since(start), 2.0);
    EXPECT_EQ(out.value, nullptr);
    UStringListNode* list = nullptr;
    EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server->port(), &list), -1);
  }
  pki::ldap::limits().message_bytes = 64 * 1024;
  for (size_t size : {60u * 1024, 70u * 1024}) {
    SCOPED_TRACE(size);
    std::string value(size, 'z');
    FakeDirectory sends([&](Connection& c) {
      int id = 0;
      if (accept_bind(c) && (id = read_search(c)) != 0)
        c.send(morv_test::search_entry(id, "cn=x,c=KR", "cACertificate;binary", {value}) +
               morv_test::ldap_result(id, 0x65, 0));
      c.hold(kStall);
    });
    int rc = BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", sends.port(), "cn=x,c=KR", nullptr);
    if (size < pki::ldap::limits().message_bytes) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(bytes_of(out), value);
    } else {
      EXPECT_EQ(rc, 31501);
      EXPECT_EQ(out.value, nullptr);
    }
    BVAPI_BIN_Reset(&out);
  }
}

// A server that sends more entries than the size limit asked for is cut off
// at the limit: the search is abandoned there and counts as done; the first
// entry is the one used, and the trust list holds exactly the limit's count
// of values, in the order sent.
TEST_F(LdapTest, EntriesBeyondTheSizeLimitAreNotRead) {
  LimitsGuard guard;
  pki::ldap::limits().operation_seconds = 5;
  pki::ldap::limits().list_size_limit = 10;
  std::mutex mutex;
  std::vector<int> requests;  // protocol-op tags, in the order received
  auto flood = [&](int count) {
    return [&, count](Connection& c) {
      int id = 0, op = 0;
      if (!c.read_request(&id, &op)) return;
      std::vector<int> seen{op};
      if (op == morv_test::kBindRequest && c.send(morv_test::ldap_result(id, 0x61, 0)) && c.read_request(&id, &op)) {
        seen.push_back(op);
        std::string all;
        for (int i = 0; i < count; ++i)
          all += morv_test::search_entry(id, "cn=e" + std::to_string(i) + ",c=KR",
                                         {{"cACertificate;binary", {"v" + std::to_string(i)}},
                                          {"certificateTrustList;binary", {"v" + std::to_string(i)}}});
        all += morv_test::ldap_result(id, 0x65, 0);
        c.send(all);
        for (int next = 0; c.read_request(&next, &op);) seen.push_back(op);
      }
      std::lock_guard<std::mutex> lock(mutex);
      requests = seen;
    };
  };
  const std::vector<int> abandoned = {morv_test::kBindRequest, morv_test::kSearchRequest, morv_test::kAbandonRequest,
                                      morv_test::kUnbindRequest};
  {
    FakeDirectory server(flood(150));  // beyond the shipped limit of 100
    ASSERT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr), 0);
    EXPECT_EQ(bytes_of(out), "v0");
    BVAPI_BIN_Reset(&out);
  }
  EXPECT_EQ(requests, abandoned);
  {
    FakeDirectory server(flood(1500));
    UStringListNode* list = nullptr;
    ASSERT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), 0);
    std::vector<std::string> first_ten;
    for (int i = 0; i < 10; ++i) first_ten.push_back("v" + std::to_string(i));
    EXPECT_EQ(take_list(list), first_ten);
  }
  EXPECT_EQ(requests, abandoned);
  // Below the limit the search runs to its result and nothing is abandoned.
  {
    FakeDirectory server(flood(9));
    UStringListNode* list = nullptr;
    ASSERT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), 0);
    EXPECT_EQ(take_list(list).size(), 9u);
  }
  EXPECT_EQ(requests, (std::vector<int>{morv_test::kBindRequest, morv_test::kSearchRequest,
                                        morv_test::kUnbindRequest}));
}

// Only ldap:// URLs are looked up: ldaps:// (which would be served in the
// clear), ldapi:// and any other scheme answer -2 without a connection.
TEST_F(LdapTest, OnlyPlainLdapUrls) {
  LimitsGuard guard;
  pki::ldap::limits().connect_seconds = 1;
  pki::ldap::limits().operation_seconds = 1;
  morv_test::TempDir dir;
  Bystander tcp;
  Bystander local(dir.file("ldapi.sock"));
  ASSERT_TRUE(tcp.listening());
  ASSERT_TRUE(local.listening());
  std::string hostport = "127.0.0.1:" + std::to_string(tcp.port());
  const std::string urls[] = {
      "ldaps://" + hostport + "/cn=x,c=KR",
      "LDAPS://" + hostport + "/cn=x,c=KR",
      "URL:ldaps://" + hostport + "/cn=x,c=KR",
      "<ldaps://" + hostport + "/cn=x,c=KR>",
      morv_test::ldapi_url(dir.file("ldapi.sock")) + "/cn=x,c=KR",
      "cldap://" + hostport + "/cn=x,c=KR",
  };
  for (const auto& u : urls) {
    SCOPED_TRACE(u);
    EXPECT_EQ(BVAPI_LDAP_GetCoreURL(&out, u.c_str(), nullptr, BVAPI_LDAP_CA_CERT, nullptr), BVAPI_LDAP_BAD_ADDRESS);
    EXPECT_EQ(BVAPI_LDAP_GetCACert(&out, u.c_str(), nullptr), BVAPI_LDAP_BAD_ADDRESS);
    _UString sign{}, km{};
    EXPECT_EQ(BVAPI_LDAP_GetCoreUserCert(&sign, &km, u.c_str(), nullptr, nullptr), BVAPI_LDAP_BAD_ADDRESS);
    EXPECT_EQ(out.value, nullptr);
    EXPECT_FALSE(tcp.pending());
    EXPECT_FALSE(local.pending());
  }
  // The scheme is compared without regard to case.
  std::string upper = "LDAP://127.0.0.1:" + std::to_string(port()) + "/cn=Root CA,o=KISA,c=KR";
  ASSERT_EQ(BVAPI_LDAP_GetCACert(&out, upper.c_str(), nullptr), 0);
  EXPECT_EQ(bytes_of(out), g_dir->root);
}

// A filter nested deeper than pki::ldap::kFilterDepth or longer than
// pki::ldap::kFilterBytes is refused (-2) before the search, without a
// connection: the client library's encoder would copy the rest of the
// filter at every level (gigabytes for 40,000 levels). Parentheses are
// counted as the library pairs them: one behind a backslash, in the legacy
// form "\(" or behind an escaped backslash "\\", is read as the library
// reads it. Filters within both bounds reach the server.
TEST_F(LdapTest, DeepOrLongFiltersAreRefused) {
  using pki::ldap::kFilterBytes;
  using pki::ldap::kFilterDepth;
  auto nested = [](int depth) {
    std::string out;
    for (int i = 1; i < depth; ++i) out += "(&";
    out += "(cn=Root CA)";
    for (int i = 1; i < depth; ++i) out += ")";
    return out;
  };
  // A filter of exactly `bytes` octets that finds the root CA's entry.
  auto long_filter = [](size_t bytes) {
    const std::string head = "(|(cn=Root CA)(cn=", tail = "))";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
  };
  std::string legacy_escapes = "(|(cn=Root CA)(cn=";
  for (int i = 0; i < 2 * kFilterDepth; ++i) legacy_escapes += "\\(";
  legacy_escapes += "))";
  std::string escaped_backslashes = "(|(cn=Root CA)";
  for (int i = 0; i < 2 * kFilterDepth; ++i) escaped_backslashes += "(cn=x\\\\)";
  escaped_backslashes += ")";
  std::string hex_escapes = "(|(cn=Root CA)(cn=";
  for (int i = 0; i < 2 * kFilterDepth; ++i) hex_escapes += "\\28";
  hex_escapes += "))";
  // Opening parentheses behind escaped backslashes: bare to the library.
  std::string open_behind_backslashes = "(|(cn=Root CA)(cn=";
  for (int i = 0; i < kFilterDepth; ++i) open_behind_backslashes += "\\\\(";
  open_behind_backslashes += std::string(kFilterDepth + 2, ')');
  struct Case {
    const char* what;
    std::string filter;
    bool acceptable;
  } cases[] = {
      {"the bound's depth", nested(kFilterDepth), true},
      {"one level deeper", nested(kFilterDepth + 1), false},
      {"40,000 levels", nested(40000), false},
      {"1,000 levels in 3 KB", nested(1000), false},
      {"the bound's length", long_filter(kFilterBytes), true},
      {"one octet longer", long_filter(kFilterBytes + 1), false},
      {"legacy escapes of parentheses", legacy_escapes, true},
      {"closing parentheses behind escaped backslashes", escaped_backslashes, true},
      {"escapes of RFC 4515", hex_escapes, true},
      {"opening parentheses behind escaped backslashes", open_behind_backslashes, false},
      {"unbalanced, left to the library", "(cn=*", true},
      {"a filter without parentheses", "cn=Root CA", true},
  };
  LimitsGuard guard;
  pki::ldap::limits().connect_seconds = 1;
  pki::ldap::limits().operation_seconds = 2;
  Bystander elsewhere;
  ASSERT_TRUE(elsewhere.listening());
  auto percent = [](const std::string& text) {
    std::string out;
    for (unsigned char ch : text) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", ch);
      out += std::isalnum(ch) ? std::string(1, static_cast<char>(ch)) : std::string(hex);
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pki::ldap::acceptable_filter(c.filter), c.acceptable);
    if (c.acceptable) {
      if (c.filter == "(cn=*") continue;  // FailureCodes: 31507 from the library
      const std::string u = url("o=KISA,c=KR?caCertificate;binary?sub?" + percent(c.filter));
      ASSERT_EQ(BVAPI_LDAP_GetCoreURL(&out, u.c_str(), nullptr, 0, nullptr), 0);
      EXPECT_EQ(bytes_of(out), g_dir->root);
      BVAPI_BIN_Reset(&out);
    } else {
      const std::string u = "ldap://127.0.0.1:" + std::to_string(elsewhere.port()) +
                            "/o=KISA,c=KR?caCertificate;binary?sub?" + percent(c.filter);
      EXPECT_EQ(BVAPI_LDAP_GetCoreURL(&out, u.c_str(), nullptr, 0, nullptr), BVAPI_LDAP_BAD_ADDRESS);
      _UString sign{}, km{};
      EXPECT_EQ(BVAPI_LDAP_GetCoreUserCert(&sign, &km, u.c_str(), nullptr, nullptr), BVAPI_LDAP_BAD_ADDRESS);
      EXPECT_EQ(out.value, nullptr);
      EXPECT_FALSE(elsewhere.pending());
    }
  }
}

// The values are read where the message holds them: of the entry's
// attributes the first of the kind's list that has values is used, whatever
// the order sent (and whatever the case of its name); of its values the last
// that is neither empty nor "NULL".
TEST_F(LdapTest, AttributeAndValueChoiceInTheMessage) {
  using morv_test::Attribute;
  struct Case {
    const char* what;
    std::vector<Attribute> attributes;
    int expected;
    const char* value;
  } cases[] = {
      {"list order, not the order sent",
       {{"cACertificate;binary", {"binary"}}, {"caCertificate", {"plain"}}}, 0, "plain"},
      {"an attribute without values is passed over",
       {{"CACERTIFICATE", {}}, {"caCertificate;binary", {"binary"}}}, 0, "binary"},
      {"empty values around the one taken",
       {{"caCertificate", {"", "first", "second", "NULL", ""}}}, 0, "second"},
      {"only empty values", {{"caCertificate", {"", "NULL"}}, {"caCertificate;binary", {"x"}}}, -1, nullptr},
      {"none of the kind's attributes", {{"cn", {"x"}}, {"userCertificate", {"y"}}}, BVAPI_LDAP_NO_ATTRIBUTE,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDirectory server([&](Connection& conn) {
      int id = 0;
      if (accept_bind(conn) && (id = read_search(conn)) != 0)
        conn.send(morv_test::search_entry(id, "cn=x,c=KR", c.attributes) + morv_test::ldap_result(id, 0x65, 0));
      conn.hold(kStall);
    });
    ASSERT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr), c.expected);
    EXPECT_EQ(bytes_of(out), c.value == nullptr ? "" : c.value);
    BVAPI_BIN_Reset(&out);
  }
}

// A URL's attribute list is matched against the reply's attributes as one
// comparison of each pair would match them: names equal in length and equal
// but for the case of ASCII letters (other octets as they are), the list's
// order deciding, a name listed twice counting once, and of an attribute
// sent twice the first one. Random lists and replies over names that differ
// in case, in length by a suffix, and in octets that only look alike when
// case is folded carelessly ("[" and "{"), against that pairwise rule;
// then a list of 3,000 names.
TEST_F(LdapTest, UrlAttributeListMatchesAsPairwiseComparison) {
  using morv_test::Attribute;
  const std::vector<std::string> pool = {"cn", "CN;binary", "caCertificate", "caCertificate;binary", "x", "xy",
                                         "a[", "A{", "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"};
  std::mt19937 random(4321);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  auto some_case = [&](std::string name) {
    for (char& ch : name)
      if (std::isalpha(static_cast<unsigned char>(ch)) && random() % 2 == 0)
        ch = static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch));
    return name;
  };
  auto same = [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      auto fold = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
      if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
  };
  // The look-up's answer by the pairwise rule: the value and 0, -1 when the
  // chosen attribute has no usable value, -7 when none is chosen.
  auto expected = [&](const std::vector<std::string>& listed, const std::vector<Attribute>& reply) {
    for (const std::string& name : listed) {
      const Attribute* first = nullptr;
      for (const Attribute& a : reply)
        if (same(a.first, name)) {
          first = &a;
          break;
        }
      if (first == nullptr || first->second.empty()) continue;
      std::string value;
      for (const std::string& v : first->second)
        if (!v.empty() && v != "NULL") value = v;
      return std::make_pair(value.empty() ? BVAPI_LDAP_NO_VALUE : 0, value);
    }
    return std::make_pair(BVAPI_LDAP_NO_ATTRIBUTE, std::string());
  };
  auto percent = [](const std::string& name) {
    std::string out;
    for (unsigned char ch : name) {
      if (std::isalnum(ch)) {
        out += static_cast<char>(ch);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", ch);
        out += hex;
      }
    }
    return out;
  };
  auto look_up = [&](const std::vector<std::string>& listed, const std::vector<Attribute>& reply) {
    FakeDirectory server([&](Connection& conn) {
      int id = 0;
      if (accept_bind(conn) && (id = read_search(conn)) != 0)
        conn.send(morv_test::search_entry(id, "cn=x,c=KR", reply) + morv_test::ldap_result(id, 0x65, 0));
      conn.hold(kStall);
    });
    std::string u = "ldap://127.0.0.1:" + std::to_string(server.port()) + "/cn=x,c=KR?";
    for (size_t i = 0; i < listed.size(); ++i) u += (i == 0 ? "" : ",") + percent(listed[i]);
    const int rc = BVAPI_LDAP_GetCoreURL(&out, u.c_str(), nullptr, 0, nullptr);
    const std::string got = bytes_of(out);
    BVAPI_BIN_Reset(&out);
    return std::make_pair(rc, got);
  };
  std::map<int, int> answers;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> listed(1 + pick(6));
    for (auto& name : listed) name = some_case(pool[pick(pool.size())]);
    std::vector<Attribute> reply(pick(8));
    for (size_t i = 0; i < reply.size(); ++i) {
      reply[i].first = some_case(pool[pick(pool.size())]);
      const char* kinds[] = {"", "NULL", "v"};
      for (size_t k = pick(3); k > 0; --k) {
        std::string v = kinds[pick(3)];
        if (v == "v") v += std::to_string(round) + "." + std::to_string(i) + "." + std::to_string(k);
        reply[i].second.push_back(v);
      }
    }
    const auto want = expected(listed, reply);
    ++answers[want.first];
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(look_up(listed, reply), want);
  }
  // Every answer comes up often enough to be seen.
  for (int code : {0, BVAPI_LDAP_NO_VALUE, BVAPI_LDAP_NO_ATTRIBUTE}) EXPECT_GE(answers[code], 20) << code;
  // 3,000 names: the attribute of the 1,501st has values, the 3,000th's come
  // first in the reply and the 1st's has none.
  std::vector<std::string> many;
  for (int i = 0; i < 3000; ++i) many.push_back("n" + std::to_string(100000 + i));
  const std::vector<Attribute> reply = {
      {"N102999", {"last"}}, {"other", {"x"}}, {"n100000", {}}, {"N101500", {"middle"}}, {"n101500", {"again"}}};
  EXPECT_EQ(look_up(many, reply), std::make_pair(0, std::string("middle")));
}

// Octets the allocator holds for the process (0 where it cannot tell, as
// under a sanitizer, whose leak check then stands in).
size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Unsolicited notifications (message id 0) are read as they come and
// released, and count against the look-up's cap of messages for no
// operation: a server that answers the bind or the search with an endless
// stream of them, before or after entries, fails the look-up at the cap
// (31104, as a size limit reached without entries), not at the deadline
// with all of them held; a few of them around the replies are passed over;
// a notice of disconnection of any size ends the look-up as a lost server,
// whatever comes after it. Nothing of them stays allocated after the
// look-ups.
TEST_F(LdapTest, UnsolicitedNotificationsAreReadAndCounted) {
  using morv_test::ldap_result;
  using morv_test::search_entry;
  using morv_test::unsolicited_notification;
  const std::string notice = unsolicited_notification("1.3.6.1.4.1.99999.1", std::string(16384, 'n'));
  const std::vector<morv_test::Attribute> entry_of = {{"cACertificate;binary", {"v"}},
                                                       {"certificateTrustList;binary", {"v"}}};
  struct Case {
    const char* what;
    FakeDirectory::Script script;
    int single;           // a certificate look-up's answer
    const char* value;    // and its value
    int list;             // BVAPI_LDAP_GetCTLList's answer
    size_t list_values;   // and the count of its values
  } cases[] = {
      {"an endless stream answering the bind",
       [&](Connection& c) {
         int id = 0, op = 0;
         if (c.read_request(&id, &op)) c.repeat(notice);
       },
       31104, nullptr, -1, 0},
      {"an endless stream answering the search",
       [&](Connection& c) {
         if (accept_bind(c) && read_search(c) != 0) c.repeat(notice);
       },
       31104, nullptr, -1, 0},
      {"an entry, then an endless stream",
       [&](Connection& c) {
         int id = 0;
         if (accept_bind(c) && (id = read_search(c)) != 0 && c.send(search_entry(id, "cn=x,c=KR", entry_of)))
           c.repeat(notice);
       },
       31104, nullptr, -1, 0},
      {"a few around the replies",
       [&](Connection& c) {
         int id = 0, op = 0;
         std::string few;
         for (int i = 0; i < 20; ++i) few += notice;
         if (!c.read_request(&id, &op) || !c.send(few + ldap_result(id, 0x61, 0) + few)) return;
         if ((id = read_search(c)) != 0 &&
             c.send(few + search_entry(id, "cn=x,c=KR", entry_of) + few + ldap_result(id, 0x65, 0)))
           c.hold(kStall);
       },
       0, "v", 0, 1},
      {"a notice of disconnection in the search",
       [&](Connection& c) {
         if (accept_bind(c) && read_search(c) != 0 &&
             c.send(unsolicited_notification(morv_test::kNoticeOfDisconnection)))
           c.hold(kStall);
       },
       31501, nullptr, -1, 0},
      {"a notice of disconnection of 1 MiB in the search, then an entry and success",
       [&](Connection& c) {
         int id = 0;
         if (accept_bind(c) && (id = read_search(c)) != 0 &&
             c.send(unsolicited_notification(morv_test::kNoticeOfDisconnection, std::string(1 << 20, 'd')) +
                    search_entry(id, "cn=x,c=KR", entry_of) + ldap_result(id, 0x65, 0)))
           c.hold(kStall);
       },
       31501, nullptr, -1, 0},
      {"a notice of disconnection of 2 KiB before the bind's reply",
       [&](Connection& c) {
         int id = 0, op = 0;
         if (!c.read_request(&id, &op) ||
             !c.send(unsolicited_notification(morv_test::kNoticeOfDisconnection, std::string(2048, 'd')) +
                     ldap_result(id, 0x61, 0)))
           return;
         if ((id = read_search(c)) != 0 &&
             c.send(search_entry(id, "cn=x,c=KR", entry_of) + ldap_result(id, 0x65, 0)))
           c.hold(kStall);
       },
       31501, nullptr, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LimitsGuard guard;
    pki::ldap::limits().connect_seconds = 1;
    pki::ldap::limits().operation_seconds = 4;
    const size_t before = heap_in_use();
    {
      FakeDirectory server(c.script);
      ASSERT_NE(server.port(), 0);
      EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr), c.single);
      EXPECT_EQ(bytes_of(out), c.value == nullptr ? "" : c.value);
      BVAPI_BIN_Reset(&out);
      UStringListNode* list = nullptr;
      EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), c.list);
      EXPECT_EQ(take_list(list).size(), c.list_values);
    }
    // Up to 101 notifications of 16 KiB were read, and one of 1 MiB: what
    // stays is far less than one of them per look-up would leave.
    EXPECT_LT(heap_in_use(), before + (1u << 20));
  }
}

// Messages for no operation (unsolicited notifications, replies to an
// operation not asked) have a cap of their own, limits().foreign_messages
// (100) across the bind and the search, and passing it fails the look-up
// whatever came back before (31104; -1 for the trust list): they never cut
// a search short into a success. At the cap, the search runs to its result.
// The search's own references have a bound apart and neither use up nor
// widen this cap.
TEST_F(LdapTest, MessagesForNoOperationHaveACapOfTheirOwn) {
  using morv_test::ldap_result;
  const std::string notice = morv_test::unsolicited_notification("1.3.6.1.4.1.99999.1", "n");
  auto entries = [](int id) {
    std::string out;
    for (int i = 0; i < 3; ++i)
      out += morv_test::search_entry(id, "cn=e" + std::to_string(i) + ",c=KR",
                                     {{"cACertificate;binary", {"v" + std::to_string(i)}},
                                      {"certificateTrustList;binary", {"v" + std::to_string(i)}}});
    return out;
  };
  // Messages for no operation: notifications, or search results for an id
  // one past the search's, which nothing asked for.
  enum class Kind { kNotice, kOtherId };
  auto foreign = [&](Kind kind, int search_id, int n) {
    return repeated(kind == Kind::kNotice ? notice : ldap_result(search_id + 1, 0x65, 0), n);
  };
  struct Case {
    const char* what;
    int before;      // notifications ahead of the bind's reply
    int references;  // continuation references behind the entries
    int after;       // messages for no operation behind those
    Kind kind;       // of the messages behind
    bool done;       // then the search's result
    int single;                      // a certificate look-up's answer
    std::vector<std::string> list;   // the trust list when it answers 0
  } cases[] = {
      {"998 before the bind's reply, entries and success", 998, 0, 0, Kind::kNotice, true, 31104, {}},
      {"entries, then 997 and no result", 0, 0, 997, Kind::kNotice, false, 31104, {}},
      {"50 before the bind's reply, 51 behind the entries", 50, 0, 51, Kind::kNotice, true, 31104, {}},
      {"50 before the bind's reply, 50 behind the entries", 50, 0, 50, Kind::kNotice, true, 0, {"v0", "v1", "v2"}},
      {"entries, then 101 replies to nothing asked", 0, 0, 101, Kind::kOtherId, true, 31104, {}},
      {"entries, then 100 replies to nothing asked", 0, 0, 100, Kind::kOtherId, true, 0, {"v0", "v1", "v2"}},
      {"50 before the bind's reply, 150 references, 51 replies to nothing asked", 50, 150, 51, Kind::kOtherId,
       true, 31104, {}},
      {"50 before the bind's reply, 150 references, 50 notifications", 50, 150, 50, Kind::kNotice, true, 0,
       {"v0", "v1", "v2"}},
  };
  LimitsGuard guard;
  pki::ldap::limits().connect_seconds = 1;
  pki::ldap::limits().operation_seconds = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDirectory server([&](Connection& conn) {
      int id = 0, op = 0;
      if (!conn.read_request(&id, &op) || !conn.send(repeated(notice, c.before) + ldap_result(id, 0x61, 0))) return;
      if ((id = read_search(conn)) != 0 &&
          conn.send(entries(id) + repeated(morv_test::search_reference(id, "ldap://127.0.0.1:1/cn=x"), c.references) +
                    foreign(c.kind, id, c.after) + (c.done ? ldap_result(id, 0x65, 0) : std::string())))
        conn.hold(kStall);
    });
    ASSERT_NE(server.port(), 0);
    expect_ca_and_trust_list(server.port(), c.single, c.list);
  }
}

// Only entries fill a search's cap of entries. The search's intermediate
// responses and continuation references are an ordinary part of its answer
// (a directory sends a reference for each referral object in a subtree's
// scope): they are passed over, however many a directory holds, up to a
// bound of their own, limits().search_continuations, counted together; one
// more fails the look-up (31104; -1 for the trust list) instead of cutting
// the entries behind them off into a success.
TEST_F(LdapTest, ReferencesAndIntermediateResponsesHaveABoundOfTheirOwn) {
  using morv_test::ldap_result;
  auto entry = [](int id, int n) {
    const std::string v = "v" + std::to_string(n);
    return morv_test::search_entry(id, "cn=e" + std::to_string(n) + ",c=KR",
                                   {{"cACertificate;binary", {v}}, {"certificateTrustList;binary", {v}}});
  };
  struct Case {
    const char* what;
    int intermediates;  // intermediate responses ahead of the first entry
    int references;     // continuation references behind it
    bool second_entry;  // a second entry behind those
    int bound;          // limits().search_continuations; 0: the shipped one
    int list_size_limit;
    int single;                     // a certificate look-up's answer
    std::vector<std::string> list;  // the trust list when it answers 0
  } cases[] = {
      {"150 intermediate responses, the entry, 150 references", 150, 150, false, 0, 1000, 0, {"v0"}},
      {"150 intermediate responses, an entry, 150 references, an entry", 150, 150, true, 0, 1000, 0,
       {"v0", "v1"}},
      {"999 intermediate responses", 999, 0, true, 0, 1000, 0, {"v0", "v1"}},
      {"1,000 references", 0, 1000, true, 0, 1000, 0, {"v0", "v1"}},
      {"150 references under a cap of 2 entries", 0, 150, true, 0, 2, 0, {"v0", "v1"}},
      {"300 in all at a bound of 300", 150, 150, true, 300, 1000, 0, {"v0", "v1"}},
      {"301 in all at a bound of 300", 151, 150, true, 300, 1000, 31104, {}},
      {"301 intermediate responses at a bound of 300", 301, 0, true, 300, 1000, 31104, {}},
      {"301 references at a bound of 300", 0, 301, true, 300, 1000, 31104, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LimitsGuard guard;
    pki::ldap::limits().connect_seconds = 1;
    pki::ldap::limits().operation_seconds = 4;
    pki::ldap::limits().list_size_limit = c.list_size_limit;
    if (c.bound != 0) pki::ldap::limits().search_continuations = c.bound;
    FakeDirectory server([&](Connection& conn) {
      int id = 0;
      if (accept_bind(conn) && (id = read_search(conn)) != 0 &&
          conn.send(repeated(morv_test::intermediate_response(id, "1.3.6.1.4.1.99999.2"), c.intermediates) +
                    entry(id, 0) + repeated(morv_test::search_reference(id, "ldap://127.0.0.1:1/cn=x"), c.references) +
                    (c.second_entry ? entry(id, 1) : std::string()) + ldap_result(id, 0x65, 0)))
        conn.hold(kStall);
    });
    ASSERT_NE(server.port(), 0);
    expect_ca_and_trust_list(server.port(), c.single, c.list);
  }
}

// Under the shipped limits a look-up reads 100,000 continuation references
// of its search and still answers 0 with the entry behind them, while an
// endless stream of them fails it past that bound (31104; -1 for the trust
// list), within the operation's limit of 30 s. The look-up holds no more
// memory while it reads them than at their start: each is released as it
// comes. With no bound in reach, the operation's limit ends the look-up
// (31505).
TEST_F(LdapTest, ManyReferencesEndAtTheirBoundOrTheLimit) {
  struct Case {
    const char* what;
    int references;  // ahead of the entry and the search's result; -1: behind the entry, endless
    int bound;       // limits().search_continuations; 0: the shipped one
    int seconds;     // limits().operation_seconds; 0: the shipped one
    int single;      // a certificate look-up's answer ("v" with 0); the trust list's is 0 or -1
  } cases[] = {
      {"100,000 ahead of the entry under the shipped limits", 100'000, 0, 0, 0},
      {"an endless stream behind the entry under the shipped limits", -1, 0, 0, 31104},
      {"an endless stream with no bound in reach", -1, INT_MAX, 1, 31505},
  };
  constexpr int kBatch = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LimitsGuard guard;
    pki::ldap::limits().connect_seconds = 1;
    if (c.seconds != 0) pki::ldap::limits().operation_seconds = c.seconds;
    if (c.bound != 0) pki::ldap::limits().search_continuations = c.bound;
    const int seconds = pki::ldap::limits().operation_seconds;
    for (bool trust_list : {false, true}) {
      SCOPED_TRACE(trust_list ? "trust list" : "certificate");
      // The heap is sampled by the server while the look-up reads the
      // references: between batches, then every few milliseconds once all
      // are sent, until the server stops.
      std::atomic<size_t> peak{0};
      auto sample = [&] {
        const size_t now = heap_in_use();
        for (size_t p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
        }
      };
      FakeDirectory server([&](Connection& conn) {
        int id = 0;
        if (!accept_bind(conn) || (id = read_search(conn)) == 0) return;
        const std::string entry = morv_test::search_entry(
            id, "cn=x,c=KR", {{"cACertificate;binary", {"v"}}, {"certificateTrustList;binary", {"v"}}});
        if (c.references < 0 && !conn.send(entry)) return;
        const std::string batch = repeated(morv_test::search_reference(id, "ldap://127.0.0.1:1/cn=x"), kBatch);
        for (int sent = 0; c.references < 0 || sent < c.references; sent += kBatch) {
          if (!conn.send(batch)) return;
          sample();
        }
        if (!conn.send(entry + morv_test::ldap_result(id, 0x65, 0))) return;
        while (conn.pause(milliseconds(5))) sample();
      });
      ASSERT_NE(server.port(), 0);
      const size_t before = heap_in_use();
      const auto start = std::chrono::steady_clock::now();
      if (trust_list) {
        UStringListNode* list = nullptr;
        EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), c.single == 0 ? 0 : -1);
        EXPECT_EQ(take_list(list), c.single == 0 ? std::vector<std::string>{"v"} : std::vector<std::string>{});
      } else {
        EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr), c.single);
        EXPECT_EQ(bytes_of(out), c.single == 0 ? "v" : "");
        BVAPI_BIN_Reset(&out);
      }
      const double took = seconds_since(start);
      EXPECT_LT(took, seconds + 1.5);
      if (c.single == 31505) {
        EXPECT_GE(took, seconds - 0.1);
      }
      // Were each reference kept, the stream would hold several MiB.
      EXPECT_LT(peak.load(), before + (2u << 20));
      std::printf("[ figures  ] references, %s, %s: %.2f s, heap grew by %ld KiB at most\n", c.what,
                  trust_list ? "trust list" : "certificate", took,
                  (static_cast<long>(peak.load()) - static_cast<long>(before)) / 1024);
    }
  }
}

// Server result codes that the unit's mapping (31100 + r for r in 1-399)
// cannot hold answer 31999, from the bind and from the search alike, never
// a library's code nor an overflowed sum.
TEST_F(LdapTest, ResultCodesOutsideTheMapping) {
  using morv_test::ldap_result;
  struct Case {
    int code;
    int expected;
  } cases[] = {{32, 31132}, {399, 31499}, {400, 31999}, {401, 31999}, {0x7FFFFFFF, 31999},
               {-1, 31999}, {-5, 31999}, {INT32_MIN, 31999}};
  for (bool in_search : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(in_search ? "search " : "bind ") + std::to_string(c.code));
      FakeDirectory server([&](Connection& conn) {
        int id = 0, op = 0;
        if (!in_search) {
          if (conn.read_request(&id, &op) && conn.send(ldap_result(id, 0x61, c.code))) conn.hold(kStall);
        } else if (accept_bind(conn) && (id = read_search(conn)) != 0 &&
                   conn.send(ldap_result(id, 0x65, c.code))) {
          conn.hold(kStall);
        }
      });
      ASSERT_NE(server.port(), 0);
      EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr), c.expected);
      EXPECT_EQ(out.value, nullptr);
    }
  }
}

// The answer of `lookup` run in a child process whose SIGPIPE is at its
// default disposition and unblocked, as in a host that never touched it
// (the test runner ignores it). `exited` is false when the child did not
// end by itself within `at_most`, or was ended by a signal (`signal`).
struct ChildOutcome {
  bool exited = false;
  int signal = 0;
  int answer = 0;
};

ChildOutcome run_in_child(const std::function<int()>& lookup, milliseconds at_most) {
  ChildOutcome outcome;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return outcome;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return outcome;
  }
  if (pid == 0) {
    close(fds[0]);
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
    const int answer = lookup();
    const ssize_t put = write(fds[1], &answer, sizeof answer);
    _exit(put == static_cast<ssize_t>(sizeof answer) ? 0 : 2);
  }
  close(fds[1]);
  int answer = 0;
  size_t got = 0;
  const auto end = std::chrono::steady_clock::now() + at_most;
  while (got < sizeof answer) {
    const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t r = read(fds[0], reinterpret_cast<char*>(&answer) + got, sizeof answer - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fds[0]);
  if (got < sizeof answer) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.exited = got == sizeof answer && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.answer = answer;
  return outcome;
}

// A server that answers the bind and then goes away never kills the
// caller: the search request or the abandon behind it meets a closed
// connection, and a host whose SIGPIPE is at its default still gets the
// look-up's answer, the library's code for a lost server (31501; -1 for
// the trust list), on every kind of look-up.
TEST_F(LdapTest, ServerThatClosesNeverKillsTheCaller) {
  LimitsGuard guard;
  pki::ldap::limits().connect_seconds = 2;
  pki::ldap::limits().operation_seconds = 4;
  FakeDirectory server([](Connection& c) {
    if (accept_bind(c)) c.close();
  });
  ASSERT_NE(server.port(), 0);
  const int port = server.port();
  struct Case {
    const char* what;
    std::function<int()> lookup;
    int expected;
  } cases[] = {
      {"CA certificate",
       [port] {
         _UString got{};
         const int rc = BVAPI_LDAP_GetCACertByHost(&got, "127.0.0.1", port, "cn=x,c=KR", nullptr);
         BVAPI_BIN_Reset(&got);
         return rc;
       },
       31501},
      {"user certificates",
       [port] {
         _UString sign{}, km{};
         const int rc = BVAPI_LDAP_GetCoreUserCertByHost(&sign, &km, "127.0.0.1", port, "cn=x,c=KR", nullptr);
         BVAPI_BIN_Reset(&sign);
         BVAPI_BIN_Reset(&km);
         return rc;
       },
       31501},
      {"trust list",
       [port] {
         UStringListNode* list = nullptr;
         const int rc = BVAPI_LDAP_GetCTLList("127.0.0.1", port, &list);
         BVAPI_BIN_LIST_Reset(list);
         return rc;
       },
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildOutcome outcome = run_in_child(c.lookup, milliseconds(20000));
    EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.signal, 0);
    if (outcome.exited) {
      EXPECT_EQ(outcome.answer, c.expected);
    }
  }
  EXPECT_EQ(server.connections(), 3);
}

// A header whose length takes `octets` long-form octets (leading zeros).
std::string long_form_header(unsigned char tag, size_t length, size_t octets) {
  std::string out(1, static_cast<char>(tag));
  out += static_cast<char>(0x80 | octets);
  for (size_t i = octets; i-- > 0;) out += static_cast<char>(i < sizeof(size_t) ? (length >> (8 * i)) & 0xFF : 0);
  return out;
}

// A reply of the operation in progress whose operation does not read in
// its message (its header or its length runs past the end of the message)
// is refused before the client library's reader, which would keep the
// look-up's request (and its base DN) for good: the look-up fails with the
// library's decoding error (31504; -1 for the trust list), and 60 look-ups
// of a 1 MiB base DN leave the process no larger (LeakSanitizer checks the
// same on the sanitizer build). An operation that reads in its message,
// whatever the form of its header, is still read.
TEST_F(LdapTest, AnOperationPastItsMessageIsRefused) {
  LimitsGuard guard;
  pki::ldap::limits().connect_seconds = 2;
  pki::ldap::limits().operation_seconds = 4;
  using morv_test::ber;
  using morv_test::ldap_message;
  struct Case {
    const char* what;
    bool in_bind;                             // the reply to the bind, else to the search
    std::function<std::string(int)> reply;    // of the operation's id
  } cases[] = {
      {"an entry's length past the message", false,
       [](int id) { return ldap_message(id, std::string("\x64\x7f", 2)); }},
      {"a bind response's length past the message", true,
       [](int id) { return ldap_message(id, std::string("\x61\x7f", 2)); }},
      {"nothing behind the id", false, [](int id) { return ldap_message(id, ""); }},
      {"a tag alone", false, [](int id) { return ldap_message(id, "\x65"); }},
      {"a tag of several octets that does not end", false,
       [](int id) { return ldap_message(id, "\x7f\x81\x82"); }},
      {"a tag of nine octets", false,
       [](int id) { return ldap_message(id, "\x7f\x81\x81\x81\x81\x81\x81\x81\x01\x00"); }},
      {"a length in nine octets", false,
       [](int id) { return ldap_message(id, long_form_header(0x65, 0, 9)); }},
      {"a length's octets past the message", false,
       [](int id) { return ldap_message(id, std::string("\x65\x84\x00\x00", 4)); }},
      {"a length one past the message, in four octets", false,
       [](int id) {
         const std::string body = ber(0x0a, std::string(1, '\0')) + ber(0x04, "") + ber(0x04, "");
         return ldap_message(id, long_form_header(0x65, body.size() + 1, 4) + body);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDirectory server([&](Connection& conn) {
      int id = 0, op = 0;
      if (c.in_bind) {
        if (conn.read_request(&id, &op) && conn.send(c.reply(id))) conn.hold(kStall);
      } else if (accept_bind(conn) && (id = read_search(conn)) != 0 && conn.send(c.reply(id))) {
        conn.hold(kStall);
      }
    });
    ASSERT_NE(server.port(), 0);
    EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr), 31504);
    EXPECT_EQ(out.value, nullptr);
    UStringListNode* list = nullptr;
    EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), -1);
    EXPECT_EQ(list, nullptr);
  }
  // Headers of forms the library reads are read: lengths in eight octets,
  // controls behind the operation.
  FakeDirectory odd_forms([&](Connection& conn) {
    int id = 0, op = 0;
    const std::string fields = ber(0x0a, std::string(1, '\0')) + ber(0x04, "") + ber(0x04, "");
    if (!conn.read_request(&id, &op) || !conn.send(ldap_message(id, long_form_header(0x61, 7, 8) + fields)))
      return;
    if ((id = read_search(conn)) != 0 &&
        conn.send(morv_test::search_entry(id, "cn=x,c=KR", {{"cACertificate;binary", {"odd"}},
                                                            {"certificateTrustList;binary", {"odd"}}}) +
                  ldap_message(id, long_form_header(0x65, 7, 8) + fields + ber(0xa0, ""))))
      conn.hold(kStall);
  });
  ASSERT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", odd_forms.port(), "cn=x,c=KR", nullptr), 0);
  EXPECT_EQ(bytes_of(out), "odd");
  BVAPI_BIN_Reset(&out);
  UStringListNode* list = nullptr;
  ASSERT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", odd_forms.port(), &list), 0);
  EXPECT_EQ(take_list(list), std::vector<std::string>{"odd"});
  // The growth of the process over 60 look-ups of a 1 MiB base DN.
  const std::string dn = "cn=" + std::string((1u << 20) - 3, 'd');
  for (const bool in_bind : {false, true}) {
    SCOPED_TRACE(in_bind ? "bind" : "search");
    const size_t before = heap_in_use();
    {
      FakeDirectory server([&](Connection& conn) {
        int id = 0, op = 0;
        const std::string past(in_bind ? "\x61\x7f" : "\x64\x7f", 2);
        if (in_bind) {
          if (conn.read_request(&id, &op) && conn.send(ldap_message(id, past))) conn.hold(kStall);
        } else if (accept_bind(conn) && (id = read_search(conn)) != 0 && conn.send(ldap_message(id, past))) {
          conn.hold(kStall);
        }
      });
      ASSERT_NE(server.port(), 0);
      for (int i = 0; i < 60; ++i)
        ASSERT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), dn.c_str(), nullptr), 31504);
      EXPECT_EQ(server.connections(), 60);
    }
    const size_t after = heap_in_use();
    const size_t grown = after > before ? after - before : 0;
    EXPECT_LT(grown, 20u << 20);
    if (after != 0)  // 0 under a sanitizer, whose leak check stands in
      std::printf("[ figures  ] 60 look-ups of a 1 MiB base DN, refused in the %s: heap grew by %zu octets\n",
                  in_bind ? "bind" : "search", grown);
  }
}

// An unsolicited message (message id 0) that does not read whole (its
// operation, the result fields and the name of an extended response: a
// length past its element or its message, a length in more than four
// octets, fields missing, a name twice) fails the look-up with the
// library's decoding error (31504; -1 for the trust list), as the client
// library fails it, wherever it comes, rather than being skipped for the
// values behind it; so does a notice of disconnection carrying a value,
// which RFC 4511 does not give it. One that reads whole is still passed over
// (or, a notice of disconnection, ends the look-up as a lost server).
TEST_F(LdapTest, UnreadableMessagesOfNoOperationFailTheLookUp) {
  using morv_test::ber;
  using morv_test::ldap_message;
  const std::string nod = morv_test::kNoticeOfDisconnection;
  const std::string result_fields = ber(0x0a, std::string(1, '\0')) + ber(0x04, "") + ber(0x04, "");
  const std::string other = "1.3.6.1.4.1.99999.1";
  auto extended = [](const std::string& contents) { return ldap_message(0, ber(0x78, contents)); };
  struct Case {
    const char* what;
    std::string message;
    int single;  // a certificate look-up's answer; 0 with the value sent behind
  } cases[] = {
      {"a notice whose response runs one past its message",
       ldap_message(0, "\x78" + std::string(1, static_cast<char>(result_fields.size() + 2 + nod.size() + 1)) +
                           result_fields + ber(0x8a, nod)),
       31504},
      {"a notice whose response's length takes five octets",
       ldap_message(0, long_form_header(0x78, result_fields.size() + 2 + nod.size(), 5) + result_fields +
                           ber(0x8a, nod)),
       31504},
      {"a notice whose name's length takes eight octets",
       extended(result_fields + long_form_header(0x8a, nod.size(), 8) + nod), 31504},
      {"a notification whose name runs past its response",
       ldap_message(0, ber(0x78, result_fields + "\x8a" + std::string(1, static_cast<char>(other.size() + 1))) +
                           other),
       31504},
      {"a notification whose diagnostic runs past its response",
       extended(ber(0x0a, std::string(1, '\0')) + ber(0x04, "") + "\x04\x7f" + ber(0x8a, other)), 31504},
      {"a notification without its result fields", extended(ber(0x8a, other)), 31504},
      {"a notification with two of its result fields", extended(ber(0x0a, std::string(1, '\0')) + ber(0x04, "")),
       31504},
      {"a notification named twice", extended(result_fields + ber(0x8a, other) + ber(0x8a, nod)), 31504},
      {"a notice carrying a value", extended(result_fields + ber(0x8a, nod) + ber(0x8b, "v")), 31504},
      {"nothing behind the id", ldap_message(0, ""), 31504},
      {"another operation running past its message", ldap_message(0, std::string("\x64\x7f", 2)), 31504},
      {"an operation whose tag does not end", ldap_message(0, "\x7f\x81"), 31504},
      // Read whole: passed over, or a notice ending the look-up.
      {"a notification with a referral and a value",
       extended(result_fields + ber(0xa3, ber(0x04, "ldap://elsewhere/")) + ber(0x8a, other) + ber(0x8b, "v")), 0},
      {"a notification in lengths of four octets",
       ldap_message(0, long_form_header(0x78, result_fields.size() + 6 + other.size(), 4) + result_fields +
                           long_form_header(0x8a, other.size(), 4) + other),
       0},
      {"an entry of no operation", morv_test::search_entry(0, "cn=y,c=KR", "cACertificate;binary", {"no"}), 0},
      {"an operation of a tag of several octets", ldap_message(0, std::string("\x7f\x81\x01\x00", 4)), 0},
      {"a notice in lengths of four octets, controls behind",
       ldap_message(0, long_form_header(0x78, result_fields.size() + 6 + nod.size(), 4) + result_fields +
                           long_form_header(0x8a, nod.size(), 4) + nod + ber(0xa0, "")),
       31501},
  };
  const std::vector<morv_test::Attribute> entry_of = {{"cACertificate;binary", {"v"}},
                                                       {"certificateTrustList;binary", {"v"}}};
  LimitsGuard guard;
  pki::ldap::limits().connect_seconds = 2;
  pki::ldap::limits().operation_seconds = 4;
  for (const auto& c : cases) {
    for (const bool in_bind : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (in_bind ? ", before the bind's reply" : ", in the search"));
      FakeDirectory server([&](Connection& conn) {
        int id = 0, op = 0;
        if (!conn.read_request(&id, &op) ||
            !conn.send((in_bind ? c.message : std::string()) + morv_test::ldap_result(id, 0x61, 0)))
          return;
        if ((id = read_search(conn)) != 0 &&
            conn.send((in_bind ? std::string() : c.message) + morv_test::search_entry(id, "cn=x,c=KR", entry_of) +
                      morv_test::ldap_result(id, 0x65, 0)))
          conn.hold(kStall);
      });
      ASSERT_NE(server.port(), 0);
      EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr), c.single);
      EXPECT_EQ(bytes_of(out), c.single == 0 ? "v" : "");
      BVAPI_BIN_Reset(&out);
      UStringListNode* list = nullptr;
      EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), c.single == 0 ? 0 : -1);
      EXPECT_EQ(take_list(list), c.single == 0 ? std::vector<std::string>{"v"} : std::vector<std::string>{});
    }
  }
}

// The octets of a value element whose length takes `octets` long-form
// octets (leading zeros), of any tag.
std::string value_with_length_octets(unsigned char tag, const std::string& content, size_t octets) {
  return long_form_header(tag, content.size(), octets) + content;
}

// An attribute of `name` whose set's contents are `set` as given.
std::string raw_attribute(const std::string& name, const std::string& set) {
  using morv_test::ber;
  return ber(0x30, ber(0x04, name) + ber(0x31, set));
}

// What the client library's ldap_get_values_len reads of the attribute
// `name` of an entry whose attribute list is `attributes`: the values, or
// nothing when it refuses them (or the attribute has none).
std::optional<std::vector<std::string>> library_values(const std::string& attributes, const std::string& name) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  LDAP* ld = nullptr;
  if (ldap_init_fd(pair[0], LDAP_PROTO_TCP, "ldap://127.0.0.1", &ld) != LDAP_SUCCESS) {
    close(pair[0]);
    close(pair[1]);
    return std::nullopt;
  }
  std::unique_ptr<LDAP, void (*)(LDAP*)> session(ld, [](LDAP* l) { ldap_unbind_ext_s(l, nullptr, nullptr); });
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } peer{pair[1]};
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  char* attrs[] = {const_cast<char*>(name.c_str()), nullptr};
  int msgid = 0;
  if (ldap_search_ext(ld, "c=KR", LDAP_SCOPE_BASE, "(objectclass=*)", attrs, 0, nullptr, nullptr, nullptr, 0,
                      &msgid) != LDAP_SUCCESS)
    return std::nullopt;
  const std::string reply = morv_test::search_entry_raw(msgid, "cn=x,c=KR", attributes);
  if (send(peer.fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
    return std::nullopt;
  timeval wait{5, 0};
  LDAPMessage* raw = nullptr;
  if (ldap_result(ld, msgid, LDAP_MSG_ONE, &wait, &raw) != LDAP_RES_SEARCH_ENTRY) {
    ldap_msgfree(raw);
    return std::nullopt;
  }
  std::unique_ptr<LDAPMessage, int (*)(LDAPMessage*)> message(raw, ldap_msgfree);
  berval** values = ldap_get_values_len(ld, raw, name.c_str());
  if (values == nullptr) return std::nullopt;
  std::vector<std::string> got;
  for (berval** v = values; *v != nullptr; ++v) got.emplace_back((*v)->bv_val, (*v)->bv_len);
  ldap_value_free_len(values);
  return got;
}

// What a certificate look-up of the kind caCertificate answers when each
// name of the kind's list is read with ldap_get_values_len in turn: the last
// value neither empty nor "NULL" of the first name that has values (-1 when
// none is), -7 when no name has any.
std::pair<int, std::string> library_choice(const std::string& attributes) {
  for (const char* name : {"caCertificate", "caCertificate;binary"}) {
    const auto values = library_values(attributes, name);
    if (!values || values->empty()) continue;
    const std::string* last = nullptr;
    for (const auto& v : *values)
      if (!v.empty() && v != "NULL") last = &v;
    return last != nullptr ? std::make_pair(0, *last) : std::make_pair(-1, std::string());
  }
  return {-7, ""};
}

// A set of values is read as the client library reads it, and a set it
// refuses is never read in part: the trust list holds exactly what
// ldap_get_values_len reads of the same entry, or the search fails (-1)
// where the library refuses the set. A certificate look-up takes the last
// non-empty of those same values, and answers -7 (no attribute), as the
// library's refusal did, where it refuses them. Behind the attribute used,
// an attribute the library does not read fails the trust list (the entry is
// not read whole) and leaves a certificate look-up its value, as the
// library's walk over the attributes stopped there. The library steps over
// a set it refuses to the attributes behind it, and reads a name as a C
// string: a zero octet ending a name is no part of it, one inside it stops
// the walk.
TEST_F(LdapTest, ValueSetsAreReadAsTheLibraryReadsThem) {
  using morv_test::ber;
  const std::string old_value = ber(0x04, "OLD-VALUE");
  const std::string good = "GOOD-VALUE";
  const std::string ctl = "certificateTrustList;binary";
  struct Case {
    const char* what;
    std::string attributes;  // of the trust-list entry, under the name `ctl`
    bool refused;            // by the library
    std::vector<std::string> values;
  } cases[] = {
      {"a value whose length runs past the set",
       raw_attribute(ctl, old_value + "\x04\x7f" + std::string(20, 'x')), true, {}},
      {"a NULL between two values", raw_attribute(ctl, old_value + std::string("\x05\x00", 2) + ber(0x04, good)),
       false, {"OLD-VALUE", "", good}},
      {"a value length in five octets", raw_attribute(ctl, old_value + value_with_length_octets(0x04, good, 5)),
       false, {"OLD-VALUE", good}},
      {"a value length in eight octets", raw_attribute(ctl, value_with_length_octets(0x04, good, 8)), false, {good}},
      {"a value length in nine octets", raw_attribute(ctl, old_value + value_with_length_octets(0x04, good, 9)),
       true, {}},
      {"values of other tags, a constructed one among them",
       raw_attribute(ctl, ber(0x0c, "utf8") + ber(0x24, ber(0x04, "in"))), false, {"utf8", ber(0x04, "in")}},
      {"an indefinite length", raw_attribute(ctl, old_value + "\x04\x80" + good + std::string(2, '\0')), true, {}},
      {"a set whose length takes five octets",
       ber(0x30, ber(0x04, ctl) + value_with_length_octets(0x31, old_value + ber(0x04, good), 5)), false,
       {"OLD-VALUE", good}},
      {"one octet behind the last value", raw_attribute(ctl, old_value + "\x04"), true, {}},
      {"a value running past its set into the next attribute",
       raw_attribute(ctl, old_value + "\x04\x05") + raw_attribute("cn", "abc"), true, {}},
      {"a name ending in a zero octet", raw_attribute(ctl + std::string(1, '\0'), ber(0x04, good)), false, {good}},
      {"a name holding a zero octet ahead of the attribute",
       raw_attribute(std::string("c\0n", 3), ber(0x04, "x")) + raw_attribute(ctl, ber(0x04, good)), true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The expectations are the library's.
    const auto library = library_values(c.attributes, ctl);
    EXPECT_EQ(library.has_value(), !c.refused);
    if (library) {
      EXPECT_EQ(*library, c.values);
    }
    FakeDirectory server([&](Connection& conn) {
      int id = 0;
      if (accept_bind(conn) && (id = read_search(conn)) != 0)
        conn.send(morv_test::search_entry_raw(id, "cn=ctl,c=KR", c.attributes) +
                  morv_test::ldap_result(id, 0x65, 0));
      conn.hold(kStall);
    });
    ASSERT_NE(server.port(), 0);
    UStringListNode* list = nullptr;
    EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), c.refused ? -1 : 0);
    EXPECT_EQ(take_list(list), c.values);
  }
  // The first entry's look-up through the kind's attribute, and the trust
  // list of the same entry.
  const std::string broken_behind = raw_attribute("cn", "\x04\x7f");
  struct Single {
    const char* what;
    std::string attributes;
    int expected;
    std::string value;
    int list;
  } singles[] = {
      {"a value whose length runs past the set",
       raw_attribute("caCertificate", old_value + "\x04\x7f" + std::string(20, 'x')), -7, "", -1},
      {"a NULL between two values",
       raw_attribute("caCertificate", old_value + std::string("\x05\x00", 2) + ber(0x04, good)), 0, good, 0},
      {"a value length in five octets",
       raw_attribute("caCertificate", old_value + value_with_length_octets(0x04, good, 5)), 0, good, 0},
      {"an attribute the library does not read behind the one used",
       raw_attribute("caCertificate", ber(0x04, good)) + raw_attribute(ctl, ber(0x04, good)) + broken_behind, 0,
       good, -1},
      {"a set the library refuses ahead of the attribute used",
       raw_attribute("caCertificate;binary", ber(0x04, "BINARY")) + broken_behind +
           raw_attribute("caCertificate", ber(0x04, good)),
       0, good, -1},
      {"a set of the first name refused, the next name behind it",
       raw_attribute("caCertificate", old_value + "\x04\x7f") + raw_attribute("caCertificate;binary", ber(0x04, good)),
       0, good, -1},
      {"a name holding a zero octet ahead of the attribute",
       raw_attribute(std::string("c\0n", 3), ber(0x04, "x")) + raw_attribute("caCertificate", ber(0x04, good)), -7,
       "", -1},
      {"a name ending in a zero octet",
       raw_attribute("caCertificate;binary", ber(0x04, "BINARY")) +
           raw_attribute(std::string("caCertificate\0", 14), ber(0x04, good)),
       0, good, 0},
  };
  for (const auto& c : singles) {
    SCOPED_TRACE(c.what);
    // The expectations are the library's.
    EXPECT_EQ(library_choice(c.attributes), std::make_pair(c.expected, c.value));
    FakeDirectory server([&](Connection& conn) {
      int id = 0;
      if (accept_bind(conn) && (id = read_search(conn)) != 0)
        conn.send(morv_test::search_entry_raw(id, "cn=x,c=KR", c.attributes) + morv_test::ldap_result(id, 0x65, 0));
      conn.hold(kStall);
    });
    ASSERT_NE(server.port(), 0);
    EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr), c.expected);
    EXPECT_EQ(bytes_of(out), c.value);
    BVAPI_BIN_Reset(&out);
    UStringListNode* list = nullptr;
    EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), c.list);
    take_list(list);
  }
}

// Sending a request counts against the operation's limit: a server that
// answers the bind and then reads nothing more, or takes in a little at a
// time and never stops long, leaves a search with a base DN of 30 MB in its
// write, which gives up at the limit with the timeout code (31505). What
// the call spends before the search (turning the DN into UTF-8, encoding
// it) is measured against a server that reads the same request at once and
// answers it.
TEST_F(LdapTest, BlockedRequestEndsAtTheLimit) {
  LimitsGuard guard;
  pki::ldap::limits().connect_seconds = 1;
  pki::ldap::limits().operation_seconds = 2;
  const std::string base = "cn=" + std::string(30'000'000, 'a') + ",c=KR";
  // The search's message id is 2, after the bind's.
  FakeDirectory reading([](Connection& c) {
    if (accept_bind(c) && c.send(morv_test::ldap_result(2, 0x65, 0))) c.hold(kStall);
  });
  ASSERT_NE(reading.port(), 0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", reading.port(), base.c_str(), nullptr),
            BVAPI_LDAP_NO_ENTRY);
  const double unblocked = seconds_since(start);
  struct Case {
    const char* what;
    FakeDirectory::Script script;
  } cases[] = {
      {"reads nothing more until kStall has passed, then drains the request",
       [](Connection& c) {
         if (accept_bind(c) && c.pause(kStall)) c.hold(kStall);
       }},
      // 1.6 MB/s: the request would take some 19 s.
      {"reads 16 KiB every 10 ms",
       [](Connection& c) {
         if (accept_bind(c)) c.drain_slowly(16 * 1024, milliseconds(10), kStall);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDirectory server(c.script);
    ASSERT_NE(server.port(), 0);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), base.c_str(), nullptr), 31505);
    const double took = seconds_since(start);
    EXPECT_GE(took, 2 - 0.1);
    EXPECT_LT(took, 2 + unblocked + 1.0) << unblocked;
    EXPECT_EQ(out.value, nullptr);
  }
}

// Of the values a look-up finds, the first limits().kept_values (1,000) are
// kept and those beyond dropped, however many a server packs into an entry,
// read where the message holds them: of 30 million empty values the one at
// position 1,000 is used and one behind them never seen; a trust-list entry
// of 20 million one-octet values lists its first 1,000; the count holds
// across the entries of a trust-list search.
TEST_F(LdapTest, ValuesBeyondTheCountAreDropped) {
  using morv_test::encoded_values;
  using morv_test::search_entry_repeated;
  // The entries are written for message id 2, the search after the bind.
  auto serve = [](std::string entries) {
    return [entries = std::move(entries)](Connection& c) {
      if (accept_bind(c) && read_search(c) == 2 && c.send(entries)) c.send(morv_test::ldap_result(2, 0x65, 0));
      c.hold(kStall);
    };
  };
  LimitsGuard guard;
  pki::ldap::limits().operation_seconds = 20;
  {
    std::vector<std::string> head(999, "");
    head.push_back("kept");
    FakeDirectory server(serve(search_entry_repeated(2, "cn=x,c=KR", "cACertificate", encoded_values(head), "",
                                                     30'000'000 - 1001, encoded_values({"dropped"}))));
    ASSERT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "127.0.0.1", server.port(), "cn=x,c=KR", nullptr), 0);
    EXPECT_EQ(bytes_of(out), "kept");
    BVAPI_BIN_Reset(&out);
  }
  {
    std::vector<std::string> first;
    for (int i = 0; i < 1000; ++i) first.emplace_back(1, static_cast<char>(i % 251));
    FakeDirectory server(serve(search_entry_repeated(2, "cn=ctl,c=KR", "certificateTrustList;binary",
                                                     encoded_values(first), "\xff", 20'000'000 - 1000, "")));
    UStringListNode* list = nullptr;
    ASSERT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), 0);
    EXPECT_EQ(take_list(list), first);
  }
  pki::ldap::limits().kept_values = 5;
  std::string three;
  for (int i = 0; i < 3; ++i)
    three += morv_test::search_entry(2, "cn=e" + std::to_string(i) + ",c=KR", "certificateTrustList;binary",
                                     {"a" + std::to_string(i), "b" + std::to_string(i)});
  FakeDirectory server(serve(three));
  UStringListNode* list = nullptr;
  ASSERT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), 0);
  EXPECT_EQ(take_list(list), (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2"}));
}

// What a look-up keeps stays within limits().kept_bytes in all: a trust-list
// search whose values would pass it (200 entries of a large value each)
// fails and hands out no list, one within it lists every value; a single
// value over it fails as a message over the size bound does (31501), with
// the output untouched. Scaled down: 16 KiB values against 1 MiB.
TEST_F(LdapTest, KeptBytesAreBounded) {
  LimitsGuard guard;
  pki::ldap::limits().operation_seconds = 5;
  pki::ldap::limits().kept_bytes = 1 << 20;
  const std::string large(16 * 1024, 'L');
  auto entries = [&](int count) {
    return [&, count](Connection& c) {
      int id = 0;
      if (accept_bind(c) && (id = read_search(c)) != 0) {
        std::string all;
        for (int i = 0; i < count; ++i)
          all += morv_test::search_entry(id, "cn=e" + std::to_string(i) + ",c=KR", "certificateTrustList;binary",
                                         {large});
        c.send(all + morv_test::ldap_result(id, 0x65, 0));
      }
      c.hold(kStall);
    };
  };
  struct Case {
    int entries;
    int expected;
    size_t listed;
  } cases[] = {{200, -1, 0}, {64, 0, 64}, {65, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    FakeDirectory server(entries(c.entries));
    UStringListNode* list = nullptr;
    EXPECT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), c.expected);
    EXPECT_EQ(take_list(list).size(), c.listed);
  }
  pki::ldap::limits().kept_bytes = large.size() - 1;
  FakeDirectory single(entries(1));
  unsigned char mark[] = {5};
  ASSERT_EQ(BVAPI_BIN_Set(&out, mark, 1), 0u);
  EXPECT_EQ(BVAPI_LDAP_GetCTLByHost(&out, "127.0.0.1", single.port(), "cn=x,c=KR", nullptr), 31501);
  EXPECT_EQ(bytes_of(out), "\5");
  pki::ldap::limits().kept_bytes = large.size();
  ASSERT_EQ(BVAPI_LDAP_GetCTLByHost(&out, "127.0.0.1", single.port(), "cn=x,c=KR", nullptr), 0);
  EXPECT_EQ(bytes_of(out), large);
}

// The trust-list search lists the values of certificateTrustList;binary
// (whatever the case of its name) and of no other attribute an entry carries.
TEST_F(LdapTest, OnlyTheAttributeAskedForIsListed) {
  using morv_test::Attribute;
  const std::vector<Attribute> attributes = {
      {"cn", {"name"}},
      {"certificateTrustList;binary", {"a", "b"}},
      {"objectClass", {"pkiCTL"}},
      {"certificateTrustList", {"plain"}},
      {"CERTIFICATETRUSTLIST;BINARY", {"c"}},
  };
  FakeDirectory server([&](Connection& c) {
    int id = 0;
    if (accept_bind(c) && (id = read_search(c)) != 0)
      c.send(morv_test::search_entry(id, "cn=ctl,c=KR", attributes) + morv_test::ldap_result(id, 0x65, 0));
    c.hold(kStall);
  });
  UStringListNode* list = nullptr;
  ASSERT_EQ(BVAPI_LDAP_GetCTLList("127.0.0.1", server.port(), &list), 0);
  EXPECT_EQ(take_list(list), (std::vector<std::string>{"a", "b", "c"}));
}

// A certificate of exactly `total` octets (a few hundred at least) whose
// subject's common name is padded to fit, with the key usage
// digitalSignature: it decodes and belongs in the signing output.
std::string signing_certificate_of_size(size_t total) {
  using morv_test::ber;
  auto oid = [](const char* raw) { return ber(0x06, raw); };
  const std::string null(2, '\0');
  const std::string signature_algorithm = ber(0x30, oid("\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0b") + null);
  const std::string rsa = ber(0x30, oid("\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01") + null);
  auto name = [&](const std::string& cn) {
    return ber(0x30, ber(0x31, ber(0x30, oid("\x55\x04\x03") + ber(0x0c, cn))));
  };
  const std::string key = ber(0x30, ber(0x02, "\x41" + std::string(63, '\x17')) + ber(0x02, "\x01\x00\x01"));
  const std::string key_usage = ber(0x30, oid("\x55\x1d\x0f") + ber(0x01, "\xff") + ber(0x04, ber(0x03, "\x07\x80")));
  auto build = [&](size_t pad) {
    const std::string tbs = ber(0x30, ber(0xa0, ber(0x02, "\x02")) + ber(0x02, "\x01") + signature_algorithm +
                                          name("Test CA") +
                                          ber(0x30, ber(0x17, "250101000000Z") + ber(0x17, "350101000000Z")) +
                                          name(std::string(pad, 'u')) +
                                          ber(0x30, rsa + ber(0x03, std::string(1, '\0') + key)) +
                                          ber(0xa3, ber(0x30, key_usage)));
    return ber(0x30, tbs + signature_algorithm + ber(0x03, std::string(1, '\0') + std::string(256, '\x5a')));
  };
  size_t pad = total - build(1).size() + 1;
  while (pad > 1 && build(pad).size() > total) --pad;  // longer length forms take some octets back
  return build(pad);
}

// A user's certificate look-up decodes no value past
// pki::ldap::kCertificateBytes: such a value ends the walk as one that does
// not decode (answer 0, what came before it kept), whereas a certificate of
// exactly that size is still sorted.
TEST_F(LdapTest, OversizedUserCertificateEndsTheWalk) {
  const std::string at_bound = signing_certificate_of_size(pki::ldap::kCertificateBytes);
  const std::string past_bound = signing_certificate_of_size(pki::ldap::kCertificateBytes + 1);
  ASSERT_EQ(at_bound.size(), pki::ldap::kCertificateBytes);
  ASSERT_EQ(past_bound.size(), pki::ldap::kCertificateBytes + 1);
  struct Case {
    const char* what;
    std::vector<std::string> values;
    std::string sign, km;
  } cases[] = {
      {"a certificate at the bound is used", {g_dir->u01_km, at_bound}, at_bound, g_dir->u01_km},
      {"one octet more ends the walk",
       {g_dir->u01_sign, past_bound, g_dir->u01_km},
       g_dir->u01_sign,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDirectory server([&](Connection& conn) {
      int id = 0;
      if (accept_bind(conn) && (id = read_search(conn)) != 0)
        conn.send(morv_test::search_entry(id, "cn=u,c=KR", "userCertificate;binary", c.values) +
                  morv_test::ldap_result(id, 0x65, 0));
      conn.hold(kStall);
    });
    _UString sign{}, km{};
    EXPECT_EQ(BVAPI_LDAP_GetCoreUserCertByHost(&sign, &km, "127.0.0.1", server.port(), "cn=u,c=KR", nullptr), 0);
    EXPECT_TRUE(bytes_of(sign) == c.sign) << bytes_of(sign).size();
    EXPECT_TRUE(bytes_of(km) == c.km) << bytes_of(km).size();
    BVAPI_BIN_Reset(&sign);
    BVAPI_BIN_Reset(&km);
  }
}

// ---- Addresses of a host (through the resolver seam) ----

std::vector<pki::ldap::Address> g_addresses;

int listed_addresses(const std::string&, int, std::vector<pki::ldap::Address>* out) {
  *out = g_addresses;
  return 0;
}

pki::ldap::Address loopback(int port) {
  pki::ldap::Address a;
  auto* in = reinterpret_cast<sockaddr_in*>(&a.storage);
  in->sin_family = AF_INET;
  in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  in->sin_port = htons(static_cast<uint16_t>(port));
  a.length = sizeof(sockaddr_in);
  return a;
}

// The connect limit holds for the look-up as a whole, not per address: a
// host whose six addresses never accept fails (31501) once the limit has
// passed, and a host whose answering address comes after some that never
// accept, or refuse, is reached within it.
TEST_F(LdapTest, ConnectLimitHoldsAcrossAddresses) {
  LimitsGuard guard;
  struct ResolverGuard {
    pki::ldap::Resolver saved = pki::ldap::resolver();
    ~ResolverGuard() { pki::ldap::resolver() = saved; }
  } resolver_guard;
  pki::ldap::resolver() = listed_addresses;
  std::vector<std::unique_ptr<morv_test::FullListener>> silent;
  for (int i = 0; i < 6; ++i) {
    silent.push_back(std::make_unique<morv_test::FullListener>());
    ASSERT_TRUE(silent.back()->listening());
  }
  FakeDirectory answering([&](Connection& c) {
    int id = 0;
    if (accept_bind(c) && (id = read_search(c)) != 0)
      c.send(morv_test::search_entry(id, "cn=x,c=KR", "cACertificate;binary", {"reached"}) +
             morv_test::ldap_result(id, 0x65, 0));
    c.hold(kStall);
  });
  struct Case {
    const char* what;
    int connect_seconds;
    std::vector<int> ports;  // 0: the answering server
    int expected;
  } cases[] = {
      {"six that never accept", 1, {}, 31501},
      {"five that never accept, then one that answers", 3, {}, 0},
      {"one that refuses, then one that answers", 1, {morv_test::free_port(), 0}, 0},
  };
  for (int i = 0; i < 6; ++i) cases[0].ports.push_back(silent[static_cast<size_t>(i)]->port());
  cases[1].ports = cases[0].ports;
  cases[1].ports.back() = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pki::ldap::limits().connect_seconds = c.connect_seconds;
    pki::ldap::limits().operation_seconds = 2;
    g_addresses.clear();
    for (int port : c.ports) g_addresses.push_back(loopback(port == 0 ? answering.port() : port));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BVAPI_LDAP_GetCACertByHost(&out, "directory.example", 389, "cn=x,c=KR", nullptr), c.expected);
    double took = seconds_since(start);
    EXPECT_EQ(bytes_of(out), c.expected == 0 ? "reached" : "");
    BVAPI_BIN_Reset(&out);
    EXPECT_LT(took, c.connect_seconds + 0.5);
    if (c.expected != 0) {
      EXPECT_GE(took, c.connect_seconds - 0.1);
    }
  }
}

}  // namespace
