// The ten commands of the core, end to end: a host drives the real core
// through the bridge (libtiravenvz.so) against the fixture store that the
// build lays out where the core looks for it.  Every test case runs in a
// process of its own, so each starts with a fresh core.  Outputs are checked
// with OpenSSL and against the fixtures' manifest.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bridge_host.h"
#include "fixtures.h"
#include "hex.h"
#include "mapped_text.h"
#include "process.h"
#include "temp_dir.h"

namespace {

namespace fx = morv_test::fixtures;
using bridge_test::BridgeHost;
using bridge_test::command;

const std::string kNotDefine = bridge_test::kNotDefine;

std::string jsonText(const std::string& text) {
  Json::Value v(text);
  Json::FastWriter w;
  std::string s = w.write(v);
  return s.substr(0, s.size() - 1);  // no line end
}

std::string base64(const std::string& bytes) {
  return morv_test::python3("import base64,sys;sys.stdout.write(base64.b64encode(sys.stdin.buffer.read()).decode())",
                            {}, bytes);
}

std::string unbase64(const std::string& text) {
  return morv_test::python3("import base64,sys;sys.stdout.buffer.write(base64.b64decode(sys.stdin.read()))", {},
                            text);
}

std::string fileText(const std::string& path) {
  auto bytes = morv_test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// The PEM body of a certificate file, the certificate layer's armour: lines
// joined by LF, no line end after the footer.
std::string lfArmour(const std::string& label, const std::string& der) {
  std::string b64 = base64(der);
  std::string out = "-----BEGIN " + label + "-----\n";
  for (size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out + "-----END " + label + "-----";
}

// The home listing the core gives: the manifest's, with a folder recorded
// once (the manifest repeats u06's folder, as a walk that also took
// "signCert.der.bak" would), numbered from 1.
std::vector<fx::Listed> homeListing() {
  std::vector<fx::Listed> out;
  for (const fx::Listed& l : fx::home_listing()) {
    if (!out.empty() && out.back().folder == l.folder) continue;
    out.push_back(l);
    out.back().index = static_cast<int>(out.size());
  }
  return out;
}

class Commands : public ::testing::Test {
 protected:
  // Sends a command; the reply text (null replies fail the test).
  std::string send(const std::string& name, const std::string& args) {
    bridge_test::OutputCapture quiet(1);
    auto reply = m_host.invoke(command(name, args));
    EXPECT_TRUE(reply.has_value()) << name;
    return reply.value_or("");
  }
  Json::Value sendJson(const std::string& name, const std::string& args) {
    std::string text = send(name, args);
    Json::Value v;
    Json::Reader r;
    EXPECT_TRUE(r.parse(text, v)) << text;
    return v;
  }
  // Lists the home store and selects the entry of |user|; the identifier.
  std::string select(const std::string& user, const std::string& certId = "") {
    Json::Value list = sendJson("selectStorage", R"({"mediaType":"HDD","extraValue":"NULL"})");
    std::string position;
    for (const fx::Listed& l : homeListing())
      if (l.certificate == user) position = std::to_string(l.index);
    EXPECT_FALSE(position.empty()) << user;
    Json::Value reply = sendJson("selectCertificate", R"({"ID":")" + position + R"(","password":)" +
                                                          jsonText(fx::certificate(user).password) +
                                                          R"(,"certID":)" + jsonText(certId) + "}");
    EXPECT_EQ(reply["selectCertificate"].asString(), "true") << reply.toStyledString();
    return reply["certID"].asString();
  }

  BridgeHost m_host{BRIDGE_REAL_SO};
  morv_test::TempDir m_dir;
};

TEST_F(Commands, ListsTheHomeStoreWithTheTenProperties) {
  Json::Value reply = sendJson("selectStorage", R"({"mediaType":"HDD","extraValue":"NULL"})");
  const std::vector<fx::Listed> expected = homeListing();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(reply["size"].asString(), std::to_string(expected.size()));
  EXPECT_EQ(reply["mediaType"].asString(), "HDD");
  EXPECT_EQ(reply["extraValue"].asString(), "NULL");
  for (const fx::Listed& l : expected) {
    SCOPED_TRACE(l.certificate);
    const Json::Value& entry = reply[std::to_string(l.index)];
    const fx::Certificate& c = fx::certificate(l.certificate);
    EXPECT_EQ(entry["index"].asString(), std::to_string(l.index));
    EXPECT_EQ(entry["userDN"].asString(), c.subject);
    EXPECT_EQ(entry["cn"].asString(), (*c.record)["user_name"].asString());
    EXPECT_EQ(entry["issuerToName"].asString(), (*c.record)["issuer_short"].asString());
    EXPECT_EQ(entry["oid"].asString(), (*c.record)["policy"].asString());
    EXPECT_EQ(entry["usageToName"].asString(), "Certificate");
    EXPECT_FALSE(entry["todate"].asString().empty());
  }
}

TEST_F(Commands, VolumesAndAnEmptyMedium) {
  Json::Value volumes = sendJson("selectStorage", R"({"mediaType":"USB","extraValue":"NULL"})");
  const std::vector<std::string> names = fx::volume_names();
  ASSERT_EQ(volumes["size"].asString(), std::to_string(names.size()));
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(volumes[std::to_string(i + 1)]["diskName"].asString(), names[i]);
  EXPECT_EQ(send("selectStorage", R"({"mediaType":"USB","extraValue":"NONPKI"})"),
            "{\n   \"ERROR_CODE\" : \"357236736\",\n   \"ERROR_MESSAGE\" : \"There is no certificate in selected "
            "media.\"\n}\n");
  // USBKEY holds u09 (a serial of nine octets, shown in full) and u10.
  Json::Value usb = sendJson("selectStorage", R"({"mediaType":"USB","extraValue":"USBKEY"})");
  EXPECT_EQ(usb["size"].asString(), "2");
  EXPECT_EQ(usb["1"]["userDN"].asString(), fx::certificate("u09").subject);
  EXPECT_EQ(usb["2"]["userDN"].asString(), fx::certificate("u10").subject);
  // A volume name that would leave the volumes folder lists nothing.
  EXPECT_EQ(sendJson("selectStorage", R"({"mediaType":"USB","extraValue":"../store"})")["ERROR_CODE"].asString(),
            "357236736");
  EXPECT_EQ(send("selectStorage", R"({"mediaType":"hdd","extraValue":"NULL"})"),
            "{\n   \"extraValue\" : \"error\",\n   \"mediaType\" : \"error\",\n   \"size\" : \"error\"\n}\n");
}

TEST_F(Commands, SelectionWithAWrongThenTheRightPassword) {
  sendJson("selectStorage", R"({"mediaType":"HDD","extraValue":"NULL"})");
  EXPECT_EQ(send("selectCertificate", R"({"ID":"1","password":"wrong","certID":""})"),
            "{\n   \"ERROR_CODE\" : \"338821120\",\n   \"ERROR_MESSAGE\" : \"The certificate password is not "
            "correct.\\nCertificate password is case-sensitive.\\nCheck the <Caps Lock> key and re-enter "
            "certificate password.\"\n}\n");
  // The list is still current: the right password opens the same entry.
  EXPECT_EQ(send("selectCertificate", R"({"ID":"1","password":"npki-u01-Pw!","certID":"me@example"})"),
            "{\n   \"certID\" : \"me@example\",\n   \"selectCertificate\" : \"true\"\n}\n");
  // The list is dropped after a selection: another selection is refused.
  EXPECT_EQ(send("selectCertificate", R"({"ID":"1","password":"npki-u01-Pw!","certID":"again"})"), kNotDefine);
  // Out of range, or before a listing: refused (null), no state changes.
  sendJson("selectStorage", R"({"mediaType":"HDD","extraValue":"NULL"})");
  EXPECT_EQ(send("selectCertificate", R"({"ID":"99","password":"npki-u01-Pw!","certID":""})"), kNotDefine);
  EXPECT_EQ(send("selectCertificate", R"({"ID":"0","password":"npki-u01-Pw!","certID":""})"), kNotDefine);
  // Positions that are 1 only when cut to 32 bits (2^32 + 1, 1 - 2^32) name
  // no entry either.
  EXPECT_EQ(send("selectCertificate", R"({"ID":"4294967297","password":"npki-u01-Pw!","certID":""})"), kNotDefine);
  EXPECT_EQ(send("selectCertificate", R"({"ID":"-4294967295","password":"npki-u01-Pw!","certID":""})"), kNotDefine);
  // A generated identifier: 24 Base64 characters, "@" and the domain.
  Json::Value reply = sendJson("selectCertificate", R"({"ID":"0x1","password":"npki-u01-Pw!","certID":""})");
  std::string id = reply["certID"].asString();
  ASSERT_GT(id.size(), 25u);
  EXPECT_EQ(id[24], '@');
  // The earlier identifier is no longer accepted.
  EXPECT_EQ(send("generateSignatureData",
                 R"({"certType":"SignCert","sourceString":"x","algorithm":"SHA256","certID":"me@example"})"),
            kNotDefine);
}

TEST_F(Commands, DetailsWithTheVidRandomAndBothCertificates) {
  std::string id = select("u01");
  const fx::Certificate& u01 = fx::certificate("u01");
  const fx::Certificate& km = fx::certificate("u01/km");
  Json::Value d = sendJson("viewCertInfomationWithVID",
                           R"({"certType":"SignCert","certID":)" + jsonText(id) + R"(,"isViewVID":"1"})");
  EXPECT_EQ(d.getMemberNames().size(), 24u);
  EXPECT_EQ(d["certPEM"].asString(), lfArmour("CERTIFICATE", fileText(u01.der)));
  EXPECT_EQ(d["encryptCertPEM"].asString(), lfArmour("CERTIFICATE", fileText(km.der)));
  EXPECT_EQ(d["vidRandom"].asString(), base64(std::string(u01.random.begin(), u01.random.end())));
  EXPECT_EQ(d["userDN"].asString(), u01.subject);
  EXPECT_EQ(d["issueDN"].asString(), u01.issuer);
  EXPECT_EQ(d["serial"].asString(), u01.serial_text);
  EXPECT_EQ(d["username"].asString(), (*u01.record)["user_name"].asString());
  EXPECT_EQ(d["detailValidateTo"].asString(), d["validateTo"].asString());
  EXPECT_EQ(d["policyToName"].asString(), "Certificate");
  EXPECT_EQ(d["policy"].asString(), (*u01.record)["policy"].asString());
  EXPECT_FALSE(d["singature"].asString().empty());

  // "0" leaves the random out; the key-management side has its own details.
  Json::Value noVid = sendJson("viewCertInfomationWithVID",
                               R"({"certType":"SignCert","certID":)" + jsonText(id) + R"(,"isViewVID":"0"})");
  EXPECT_EQ(noVid["vidRandom"].asString(), "");
  Json::Value kmd = sendJson("viewCertInfomationWithVID",
                             R"({"certType":"EncryptCert","certID":)" + jsonText(id) + R"(,"isViewVID":"1"})");
  EXPECT_EQ(kmd["userDN"].asString(), km.subject);
  EXPECT_EQ(kmd["serial"].asString(), km.serial_text);
  EXPECT_EQ(kmd["certPEM"].asString(), d["certPEM"].asString());
  EXPECT_EQ(send("viewCertInfomationWithVID", R"({"certType":"SignCert","certID":"other","isViewVID":"1"})"),
            kNotDefine);
}

TEST_F(Commands, EncryptCertDetailsNeedAKeyManagementCertificate) {
  std::string id = select("u02");
  EXPECT_EQ(send("viewCertInfomationWithVID",
                 R"({"certType":"EncryptCert","certID":)" + jsonText(id) + R"(,"isViewVID":"1"})"),
            kNotDefine);
  Json::Value d = sendJson("viewCertInfomationWithVID",
                           R"({"certType":"SignCert","certID":)" + jsonText(id) + R"(,"isViewVID":"1"})");
  EXPECT_EQ(d["encryptCertPEM"].asString(), "");
}

TEST_F(Commands, HashesAgreeWithOpenssl) {
  const std::string data = "The quick brown fox jumps over the lazy dog";
  for (const char* name : {"MD5", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512"}) {
    SCOPED_TRACE(name);
    Json::Value r = sendJson("generateHashValue", R"({"digestAlg":")" + std::string(name) + R"(","srcData":)" +
                                                      jsonText(data) + "}");
    std::string digest = morv_test::openssl({"dgst", std::string("-") + name, "-binary"}, data);
    EXPECT_EQ(r["generateHashValue"].asString(), base64(digest));
  }
  // HAS-160 of "abc" (the standard's test vector).
  Json::Value has = sendJson("generateHashValue", R"({"digestAlg":"HAS160","srcData":"abc"})");
  EXPECT_EQ(morv_test::to_hex(unbase64(has["generateHashValue"].asString()).data(), 20),
            "975e810488cf2a3d49838478124afce4b1c78804");
  EXPECT_EQ(send("generateHashValue", R"({"digestAlg":"sha256","srcData":"abc"})"), kNotDefine);
  EXPECT_EQ(send("generateHashValue", R"({"digestAlg":"SHA256","srcData":""})"),
            bridge_test::empty_argument("[GenerateHashValue] srcData is empty."));
}

TEST_F(Commands, Base64) {
  EXPECT_EQ(send("encodeBase64Data", R"({"sourceString":"hello"})"),
            "{\n   \"encodeBase64Data\" : \"aGVsbG8=\"\n}\n");
  std::string korean = "\xea\xb9\x80\xeb\xaf\xbc\xec\xa4\x80";
  EXPECT_EQ(sendJson("encodeBase64Data", R"({"sourceString":)" + jsonText(korean) + "}")["encodeBase64Data"].asString(),
            base64(korean));
}

// Requests longer than the bridge's JSON reader holds whole (it keeps a
// string's length in 32 bits) are refused before they are read, with u01
// selected so that each would otherwise be answered.  The requests are
// mapped texts: gigabytes that cost no memory to read.  Cut to 32 bits,
// each long text would be "aaa", and the password u01's own.
TEST_F(Commands, RequestsTooLongForTheReaderAreRefusedUnread) {
  const std::string id = select("u01");
  const std::string position = [&] {
    for (const fx::Listed& l : homeListing())
      if (l.certificate == "u01") return std::to_string(l.index);
    return std::string();
  }();
  const std::string password = fx::certificate("u01").password;
  auto head = [](const std::string& name, const std::string& args) {
    return R"({"exfunc":{"fname":")" + name + R"(","args":[{)" + args;
  };
  const std::string tail = R"("}]}})";
  const size_t wraps = (size_t{1} << 32) + 3;
  struct Case {
    std::string head;
    size_t text;
  };
  const std::vector<Case> cases = {
      {head("encodeBase64Data", R"("sourceString":")"), wraps},
      {head("generateHashValue", R"("digestAlg":"SHA256","srcData":")"), wraps},
      {head("generateSignatureData",
            R"("certType":"SignCert","algorithm":"SHA256","certID":)" + jsonText(id) + R"(,"sourceString":")"),
       wraps},
      {head("selectCertificate", R"("ID":")" + position + R"(","certID":"","password":)" +
                                     jsonText(password).substr(0, jsonText(password).size() - 1)),
       size_t{1} << 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    if (c.head.find("selectCertificate") != std::string::npos)
      sendJson("selectStorage", R"({"mediaType":"HDD","extraValue":"NULL"})");
    const morv_test::MappedText request(c.head, 'a', c.head.size() + c.text + tail.size(), tail);
    ASSERT_TRUE(request.ok());
    bridge_test::OutputCapture quiet(1);
    morv_test::AnonymousMemoryPeak peak;
    char* reply = m_host.invoke_raw(request.c_str());
    const size_t growth = peak.growth();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::string(reply), bridge_test::kParseFailure);
    m_host.mem_free(reply);
    EXPECT_LT(growth, (size_t{100} << 20) + morv_test::read_cost(size_t{1} << 31));
  }
  // Below the bound the same commands answer over a mebibyte, read whole.
  const std::string mebibyte(size_t{1} << 20, 'a');
  EXPECT_EQ(sendJson("encodeBase64Data", R"({"sourceString":")" + mebibyte + R"("})")["encodeBase64Data"].asString(),
            base64(mebibyte));
  const std::string signature =
      sendJson("generateSignatureData", R"({"certType":"SignCert","algorithm":"SHA256","certID":)" + jsonText(id) +
                                            R"(,"sourceString":")" + mebibyte + R"("})")["generateSignatureData"]
          .asString();
  EXPECT_EQ(signature, base64(morv_test::openssl(
                           {"dgst", "-sha256", "-sign", fx::certificate("u01").rsa_private_key, "-keyform", "DER"},
                           mebibyte)));
}

// Ordinary requests read as they always were: comments wherever the
// reader takes them, a thousand members beside the arguments, and a text of
// 64 MiB hashed whole (the digest is Python's hashlib's over the same
// octets).
TEST_F(Commands, OrdinaryRequestsAreReadWhole) {
  std::string text(size_t{64} << 20, '\0');
  std::mt19937 random(64);
  for (char& c : text) c = static_cast<char>('a' + random() % 26);
  const std::string digest = morv_test::python3(
      "import base64,hashlib,sys\n"
      "sys.stdout.write(base64.b64encode(hashlib.sha256(sys.stdin.buffer.read()).digest()).decode())\n",
      {}, text);
  std::string unused;
  for (int i = 0; i < 1000; ++i) unused += "\"unused" + std::to_string(i) + "\":\"" + std::to_string(i) + "\",";
  const std::string hash = R"("fname":"generateHashValue","args":[{)";
  struct Case {
    const char* label;
    std::string request;
  };
  const Case cases[] = {
      {"plain", R"({"exfunc":{)" + hash + R"("digestAlg":"SHA256","srcData":")" + text + R"("}]}})"},
      {"comments", "/* a request */ {\"exfunc\" : /* its function */ {// name and arguments\n" + hash +
                       "/**/ \"digestAlg\" : /* c */ \"SHA256\" /* c */, // the text\r\n\"srcData\":\"" + text +
                       "\" /* end */ } /**/ ] } } // done"},
      {"unused members", R"({"exfunc":{)" + hash + unused + R"("digestAlg":"SHA256",)" + unused + R"("srcData":")" +
                             text + R"("}]}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bridge_test::OutputCapture quiet(1);
    const std::optional<std::string> reply = m_host.invoke(c.request);
    quiet.text();
    ASSERT_TRUE(reply.has_value());
    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(*reply, parsed)) << *reply;
    EXPECT_EQ(parsed["generateHashValue"].asString(), digest);
  }
}

TEST_F(Commands, RawSignaturesVerifyWithOpenssl) {
  std::string id = select("u01");
  const fx::Certificate& u01 = fx::certificate("u01");
  std::string pub = m_dir.file("pub.pem");
  morv_test::write_file(pub, morv_test::openssl({"x509", "-in", u01.pem, "-noout", "-pubkey"}));
  const std::string data = "sign me, \xea\xb9\x80";
  std::string dataFile = m_dir.file("data");
  morv_test::write_file(dataFile, data);
  for (const char* name : {"SHA1", "SHA256", "SHA384", "SHA512"}) {
    SCOPED_TRACE(name);
    Json::Value r = sendJson("generateSignatureData", R"({"certType":"SignCert","sourceString":)" + jsonText(data) +
                                                          R"(,"algorithm":")" + name + R"(","certID":)" +
                                                          jsonText(id) + "}");
    std::string sigFile = m_dir.file("sig");
    morv_test::write_file(sigFile, unbase64(r["generateSignatureData"].asString()));
    std::string verdict = morv_test::openssl(
        {"dgst", std::string("-") + name, "-verify", pub, "-signature", sigFile, dataFile});
    EXPECT_NE(verdict.find("Verified OK"), std::string::npos) << verdict;
  }
  // SHA224 is refused by the signing layer; EncryptCert has no key here.
  EXPECT_EQ(send("generateSignatureData", R"({"certType":"SignCert","sourceString":"x","algorithm":"SHA224","certID":)" +
                                              jsonText(id) + "}"),
            kNotDefine);
  EXPECT_EQ(send("generateSignatureData", R"({"certType":"EncryptCert","sourceString":"x","algorithm":"SHA256","certID":)" +
                                              jsonText(id) + "}"),
            kNotDefine);
}

TEST_F(Commands, Pkcs7MessagesVerifyWithOpenssl) {
  std::string id = select("u01");
  const std::string data = "PKCS #7 content \xea\xb9\x80";
  Json::Value r = sendJson("generatePKCS7SignedData",
                           R"({"certType":"SignCert","sourceString":)" + jsonText(data) + R"(,"certID":)" + jsonText(id) + "}");
  std::string pem = r["generatePKCS7SignedData"].asString();
  ASSERT_EQ(pem.rfind("-----BEGIN PKCS7-----\n", 0), 0u) << pem;
  ASSERT_EQ(pem.substr(pem.size() - 20), "\n-----END PKCS7-----");
  std::string file = m_dir.file("msg.pem");
  morv_test::write_file(file, pem + "\n");
  std::string chain = fx::path("ca/" + fx::certificate("u01").authority + "-chain.pem");
  std::string content = morv_test::openssl({"cms", "-verify", "-in", file, "-inform", "PEM", "-CAfile", chain,
                                            "-purpose", "any"});
  EXPECT_EQ(content, data);
  EXPECT_EQ(send("generatePKCS7SignedData",
                 R"({"certType":"EncryptCert","sourceString":"x","certID":)" + jsonText(id) + "}"),
            kNotDefine);
}

// Sources of the byte-for-byte reply tests, as a host may send them: three
// consecutive lengths (each remainder of the Base64 groups), every JSON
// escape with multi-byte UTF-8, every code point below U+0800, and a few
// megabytes.
struct ReplySource {
  const char* what;
  std::string text;
};

std::vector<ReplySource> replySources() {
  std::string wide;
  for (unsigned cp = 1; cp < 0x800; ++cp) {
    if (cp < 0x80) {
      wide += static_cast<char>(cp);
    } else {
      wide += static_cast<char>(0xC0 | (cp >> 6));
      wide += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  std::string large((3u << 20) + 17, ' ');
  uint32_t x = 36;
  for (char& c : large) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(0x20 + (x >> 16) % 0x5F);
  }
  return {{"5 octets", "hello"},
          {"6 octets", "hello!"},
          {"7 octets", "hello!!"},
          {"JSON escapes and UTF-8",
           "\"q\" \\ a/b \t \n \r \x01\x1f\x7f \xea\xb9\x80\xeb\xaf\xbc \xf0\x9f\x94\x91 end"},
          {"every code point below U+0800", wide},
          {"3 MB", large}};
}

// The DER of the message a generatePKCS7SignedData reply carries, read back
// from the armour inside the JSON text ("" when the reply has no armour).
std::string pkcs7Der(const std::string& reply) {
  const std::string head = "-----BEGIN PKCS7-----\\n";
  const std::string foot = "\\n-----END PKCS7-----";
  size_t begin = reply.find(head);
  size_t end = reply.find(foot);
  if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
  std::string body = reply.substr(begin + head.size(), end - begin - head.size());
  std::string b64;
  for (size_t at = 0; at < body.size();) {
    size_t next = body.find("\\n", at);
    if (next == std::string::npos) next = body.size();
    b64 += body.substr(at, next - at);
    at = next + 2;
  }
  return unbase64(b64);
}

// The exact reply text for |der|: the certificate layer's armour (lines of
// 64, LF, no line end after the footer) as a JSON string, where every LF is
// the escape \n, in the core's one-member reply.
std::string pkcs7Reply(const std::string& der) {
  std::string b64 = base64(der);
  std::string text = "-----BEGIN PKCS7-----";
  for (size_t i = 0; i < b64.size(); i += 64) text += "\\n" + b64.substr(i, 64);
  return "{\n   \"generatePKCS7SignedData\" : \"" + text + "\\n-----END PKCS7-----\"\n}\n";
}

// The first signer's signed attributes (as the SET that is signed) and its
// signature, read from a DER ContentInfo of signed data.
std::pair<std::string, std::string> signedAttributesAndSignature(const std::string& der) {
  const char* code = R"(import sys
d = sys.stdin.buffer.read()
def tlv(i):
    t, l, i = d[i], d[i + 1], i + 2
    if l & 0x80:
        n = l & 0x7F
        l, i = int.from_bytes(d[i:i + n], "big"), i + n
    return t, i, l
def children(i, l):
    out, end = [], i + l
    while i < end:
        t, c, n = tlv(i)
        out.append((t, i, c, n))
        i = c + n
    return out
_, i, l = tlv(0)
info = children(i, l)
_, i, l = tlv(info[1][2])
signed = children(i, l)
signer = children(signed[-1][2], signed[-1][3])
fields = children(signer[0][2], signer[0][3])
attrs = [f for f in fields if f[0] == 0xA0][0]
sig = fields[-1]
a = b"\x31" + d[attrs[1] + 1:attrs[2] + attrs[3]]
sys.stdout.buffer.write(len(a).to_bytes(4, "big") + a + d[sig[2]:sig[2] + sig[3]])
)";
  std::string out = morv_test::python3(code, {}, der);
  if (out.size() < 4) return {};
  size_t n = (static_cast<unsigned char>(out[0]) << 24) | (static_cast<unsigned char>(out[1]) << 16) |
             (static_cast<unsigned char>(out[2]) << 8) | static_cast<unsigned char>(out[3]);
  if (out.size() < 4 + n) return {};
  return {out.substr(4, n), out.substr(4 + n)};
}

// RSA PKCS #1 v1.5 signatures are deterministic: each reply is the very
// signature OpenSSL makes with the same key, in the core's reply text.
TEST_F(Commands, SignatureRepliesAreOpensslsSignatures) {
  std::string id = select("u01");
  const std::string key = fx::certificate("u01").rsa_private_key;
  for (const ReplySource& source : replySources()) {
    for (const char* name : {"SHA1", "SHA256", "SHA384", "SHA512"}) {
      SCOPED_TRACE(std::string(source.what) + " " + name);
      std::string reply = send("generateSignatureData", R"({"certType":"SignCert","sourceString":)" +
                                                            jsonText(source.text) + R"(,"algorithm":")" + name +
                                                            R"(","certID":)" + jsonText(id) + "}");
      std::string signature =
          morv_test::openssl({"dgst", std::string("-") + name, "-sign", key, "-keyform", "DER"}, source.text);
      EXPECT_EQ(reply, "{\n   \"generateSignatureData\" : \"" + base64(signature) + "\"\n}\n");
    }
  }
  EXPECT_EQ(send("generateSignatureData", R"({"certType":"SignCert","sourceString":"","algorithm":"SHA256","certID":)" +
                                              jsonText(id) + "}"),
            bridge_test::empty_argument("[GenerateSignatureData] sourceString is empty."));
}

// Every octet of the reply: the JSON text around the armour, the armour's
// lines, the content OpenSSL reads back, and the signature over the signed
// attributes, which OpenSSL makes the same with the same key.
TEST_F(Commands, Pkcs7RepliesAreExactArmourOfVerifiedMessages) {
  std::string id = select("u01");
  const std::string key = fx::certificate("u01").rsa_private_key;
  const std::string chain = fx::path("ca/" + fx::certificate("u01").authority + "-chain.pem");
  for (const ReplySource& source : replySources()) {
    SCOPED_TRACE(source.what);
    std::string reply = send("generatePKCS7SignedData", R"({"certType":"SignCert","sourceString":)" +
                                                            jsonText(source.text) + R"(,"certID":)" + jsonText(id) + "}");
    std::string der = pkcs7Der(reply);
    ASSERT_FALSE(der.empty()) << reply.substr(0, 200);
    EXPECT_EQ(reply, pkcs7Reply(der));
    EXPECT_EQ(morv_test::openssl({"cms", "-verify", "-binary", "-inform", "DER", "-CAfile", chain, "-purpose", "any"},
                                 der),
              source.text);
    auto [attributes, signature] = signedAttributesAndSignature(der);
    ASSERT_FALSE(attributes.empty());
    EXPECT_EQ(morv_test::openssl({"dgst", "-sha256", "-sign", key, "-keyform", "DER"}, attributes), signature);
  }
  EXPECT_EQ(send("generatePKCS7SignedData", R"({"certType":"SignCert","sourceString":"","certID":)" + jsonText(id) + "}"),
            bridge_test::empty_argument("[GeneratePKCS7SignedData] sourceString is empty."));
}

// The server decrypts the exported blob with its RSA key, then the client's
// ciphertext with the key and IV it finds inside.
TEST_F(Commands, SymmetricKeysReachTheServer) {
  const fx::Certificate& server = fx::certificate("server");
  std::string serverB64 = fileText(fx::path("server/serverCert.b64"));
  while (!serverB64.empty() && (serverB64.back() == '\n' || serverB64.back() == '\r')) serverB64.pop_back();
  std::string serverKey = fx::path("server/serverKey.pem");
  struct Case {
    const char* algorithm;
    const char* openssl;
    size_t ivLength;  // what openssl takes of the 16 IV octets
  } cases[] = {{"SEED/CBC/PADDING", "seed-cbc", 16},   {"ARIA256/CBC/PADDING", "aria-256-cbc", 16},
               {"AES128/ECB/PADDING", "aes-128-ecb", 0}, {"3DES/CBC/PADDING", "des-ede3-cbc", 8},
               {"AES/OFB/NOPADDING", "aes-128-ofb", 16}};
  const std::string data = "symmetric payload \xea\xb9\x80 with more than one block";
  int n = 0;
  for (const Case& c : cases) {
    for (const char* scheme : {"V15", "V21"}) {
      SCOPED_TRACE(std::string(c.algorithm) + " " + scheme);
      std::string name = "key" + std::to_string(++n);
      Json::Value enc = sendJson("symmetricEncryptData", R"({"algorithm":")" + std::string(c.algorithm) +
                                                             R"(","keyName":")" + name + R"(","sourceString":)" +
                                                             jsonText(data) + "}");
      std::string cipher = unbase64(enc["symmetricEncryptData"].asString());
      // The same name and data give the same ciphertext again.
      EXPECT_EQ(sendJson("symmetricEncryptData", R"({"algorithm":")" + std::string(c.algorithm) + R"(","keyName":")" +
                                                     name + R"(","sourceString":)" + jsonText(data) + "}")
                    ["symmetricEncryptData"].asString(),
                enc["symmetricEncryptData"].asString());
      Json::Value exp = sendJson("getSymmetricKeyIV", R"({"serverCert":")" + serverB64 + R"(","rsaVersion":")" +
                                                          scheme + R"(","keyName":")" + name + "\"}");
      std::string wrapped = unbase64(exp["getSymmetricKeyIV"].asString());
      std::vector<std::string> args = {"pkeyutl", "-decrypt", "-inkey", serverKey};
      if (std::string(scheme) == "V21") args.insert(args.end(), {"-pkeyopt", "rsa_padding_mode:oaep"});
      std::string blob = morv_test::openssl(args, wrapped);
      size_t iv = c.ivLength == 0 ? 0 : 16;
      ASSERT_GT(blob.size(), 1 + iv);
      std::string keyHex = morv_test::to_hex(blob.data() + 1 + iv, blob.size() - 1 - iv);
      std::vector<std::string> dec = {"enc", "-d", std::string("-") + c.openssl, "-K", keyHex};
      if (c.ivLength > 0) dec.insert(dec.end(), {"-iv", morv_test::to_hex(blob.data() + 1, c.ivLength)});
      dec.insert(dec.end(), {"-provider", "legacy", "-provider", "default"});
      EXPECT_EQ(morv_test::openssl(dec, cipher), data);
    }
  }
  (void)server;
  EXPECT_EQ(send("getSymmetricKeyIV", R"({"serverCert":")" + serverB64 + R"(","rsaVersion":"V22","keyName":"key1"})"),
            kNotDefine);
  EXPECT_EQ(send("getSymmetricKeyIV", R"({"serverCert":")" + serverB64 + R"(","rsaVersion":"V15","keyName":"never"})"),
            kNotDefine);
  EXPECT_EQ(send("symmetricEncryptData", R"({"algorithm":"SEED/CTR/PADDING","keyName":"ctr","sourceString":"x"})"),
            kNotDefine);
}

TEST_F(Commands, HardwareIdentifiersAnswer) {
  Json::Value r = sendJson("getHardwareInfo", R"({"encrypt":"false"})");
  EXPECT_EQ(r.getMemberNames(), (std::vector<std::string>{"HDD", "IP", "MAC"}));
  EXPECT_EQ(r["HDD"].asString(), "");
}

// In a network namespace of its own the host has one interface, eth7, with
// a known IPv4 and link-level address (and a peer whose name qualifies
// neither way); the core must report exactly those.
TEST(HardwareInNamespace, ReportsTheKnownInterface) {
  morv_test::TempDir dir;
  std::string commands = dir.file("commands.txt");
  morv_test::write_file(commands, std::string(R"({"exfunc":{"fname":"getHardwareInfo","args":[{"encrypt":"x"}]}})") + "\n");
  std::string script =
      "set -e; ip link add eth7 type veth peer name xpeer7; ip link set eth7 address 00:1c:42:ab:cd:ef; "
      "ip addr add 192.0.2.10/24 dev eth7; ip link set eth7 up; ip link set xpeer7 up; "
      "exec \"$0\" \"$1\" \"$2\"";
  morv_test::ProcessResult r =
      morv_test::run_process({"unshare", "-n", "sh", "-c", script, EXAMPLE_HOST, BRIDGE_REAL_SO, commands});
  if (r.status != 0 && r.err.find("Operation not permitted") != std::string::npos)
    GTEST_SKIP() << "network namespaces are not permitted here: " << r.err;
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("macAddress : 001c42abcdef\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("<<< {\n   \"HDD\" : \"\",\n   \"IP\" : \"192.0.2.10\",\n   \"MAC\" : \"001c42abcdef\"\n}\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
