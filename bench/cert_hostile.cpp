// Certificate details and name comparisons on hostile certificates
// (bench/hostile_certs.py makes them), time per call; openssl_peer.c measures
// OpenSSL's counterparts the same way.
//
//   cert_hostile details <seconds> <certificate.der>...
//     ASN_Cert_GetCertInfo (decoding included) of each certificate
//   cert_hostile selfsigned <seconds> <certificate.der>...
//     ASN_Cert_IsSelfSigned of each certificate, decoded beforehand
//   cert_hostile dncmp <seconds> <certificate.der>...
//     ASN_dnCMP of each certificate's subject and issuer, decoded beforehand
//   cert_hostile ctlhashes <seconds> <trust-list.der>...
//     ASN_CTL_GetHashList of each trust list, the list released (the answer
//     is the number of hashes)
//   cert_hostile signedattrs <seconds> <message.der>...
//     ASN_CMS_SignedData_Process_Init of each signed message in a new CMS
//     context (the answer is its code)
//   cert_hostile getasncert <seconds> <certificate.der>...
//     ASN_Cert_GetAsnCert of each certificate and ASN_freePDU of the value
//     (the answer is the code)
//   cert_hostile dnreverse <seconds> <text-file>...
//     ASN_dnReverse of each file's text with the separator ",", into an
//     empty area (copying the text afresh, which it cuts up, is counted; the
//     answer is the length of the result)
//   cert_hostile verifysigned <seconds> <message.der>...
//     BVAPI_CSP_VerifySignedData of each signed message, the content
//     released (the answer is its code)
//   cert_hostile nameconstraints <seconds> <certificate.der>...
//     ASN_Cert_CheckNameConstraints (kind 1) of each certificate, decoded
//     beforehand, against the text in the file of the same name ending in
//     .txt instead of .der (the answer is 0 when every name is found, else -1)
//
// Each file is run alone until <seconds> have gone by (at least once;
// 0 is a smoke run). Times are CPU time of the process. One line per
// certificate, then the summary line with the slowest:
//   file=I ms_per_call=T answer=A
//   files=N worst_ms=T worst_file=I
// A certificate that does not decode (selfsigned, dncmp) or whose answer
// changes from call to call stops the run with status 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asn1/runtime.h"
#include "asn1/values.h"
#include "bvapi/asn.h"
#include "bvapi/bin.h"
#include "bvapi/cert.h"
#include "bvapi/cms.h"
#include "bvapi/csp.h"
#include "bvapi/csp_cert.h"
#include "bvapi/ctl.h"
#include "bvapi/dn.h"
#include "cert_files.h"

namespace {

using bench::Bytes;
using bench::cpu_seconds;
using bench::read_file;

// Runs `call` until `seconds` have gone by; the time per call in ms, or a
// negative figure when the answers differ.
template <class Call>
double time_calls(double seconds, long* answer, Call&& call) {
  *answer = call();
  long calls = 0;
  const double start = cpu_seconds();
  double elapsed = 0;
  do {
    if (call() != *answer) return -1;
    ++calls;
    elapsed = cpu_seconds() - start;
  } while (elapsed < seconds);
  return elapsed * 1e3 / static_cast<double>(calls);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s details|selfsigned|dncmp|ctlhashes|signedattrs|getasncert|dnreverse|verifysigned|"
                 "nameconstraints "
                 "<seconds> <file>...\n",
                 argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const double seconds = std::atof(argv[2]);
  AsnContext* context = nullptr;
  if (ASN_Init(&context) != 0) return 1;
  auto info = std::make_unique<CertTextInfo>();
  double worst = 0;
  int worst_file = 0;
  int status = 0;
  for (int i = 3; i < argc && status == 0; ++i) {
    Bytes der;
    if (!read_file(argv[i], &der)) {
      std::fprintf(stderr, "cert_hostile: cannot read %s\n", argv[i]);
      status = 1;
      break;
    }
    long answer = 0;
    double ms = -1;
    if (mode == "details") {
      ms = time_calls(seconds, &answer, [&] {
        return static_cast<long>(
            ASN_Cert_GetCertInfo(context, der.data(), static_cast<int32_t>(der.size()), info.get(), 0));
      });
    } else if (mode == "selfsigned" || mode == "dncmp") {
      Certificate* cert = nullptr;
      EncodedBuffer in{static_cast<int64_t>(der.size()), der.data()};
      int pdu = 75;
      void* value = nullptr;
      if (asn1Decode(_world, &pdu, &in, &value) != 0 || value == nullptr) {
        std::fprintf(stderr, "cert_hostile: %s does not decode\n", argv[i]);
        status = 1;
        break;
      }
      cert = static_cast<Certificate*>(value);
      if (mode == "selfsigned") {
        ms = time_calls(seconds, &answer, [&] { return static_cast<long>(ASN_Cert_IsSelfSigned(cert)); });
      } else {
        ms = time_calls(seconds, &answer, [&] {
          return static_cast<long>(ASN_dnCMP(&cert->tbsCertificate.subject, &cert->tbsCertificate.issuer));
        });
      }
      asn1FreePDU(_world, 75, value);
    } else if (mode == "ctlhashes") {
      _UString list{static_cast<int32_t>(der.size()), der.data()};
      ms = time_calls(seconds, &answer, [&] {
        UStringListNode* head = nullptr;
        uint32_t rc = ASN_CTL_GetHashList(context, &list, &head);
        long count = 0;
        for (auto* n = head; n != nullptr; n = n->next) ++count;
        BVAPI_BIN_LIST_Reset(head);
        return rc == 0 ? count : -static_cast<long>(rc);
      });
    } else if (mode == "signedattrs") {
      _UString message{static_cast<int32_t>(der.size()), der.data()};
      ms = time_calls(seconds, &answer, [&] {
        CmsContext* cms = nullptr;
        if (ASN_CMS_Init(&cms) != 0) return -1L;
        int verified = 0;
        uint32_t rc = ASN_CMS_SignedData_Process_Init(cms, &message, &verified);
        ASN_CMS_SignedData_Process_Release(cms);
        ASN_CMS_Release(&cms);
        return static_cast<long>(rc);
      });
    } else if (mode == "getasncert") {
      ms = time_calls(seconds, &answer, [&] {
        Certificate* cert = nullptr;
        uint32_t rc = ASN_Cert_GetAsnCert(context, der.data(), static_cast<int32_t>(der.size()), &cert);
        if (cert != nullptr) ASN_freePDU(75, cert);
        return static_cast<long>(rc);
      });
    } else if (mode == "dnreverse") {
      std::vector<char> text(der.size() + 1), area;
      const std::size_t commas = static_cast<std::size_t>(std::count(der.begin(), der.end(), ','));
      area.resize(der.size() + commas + 1);
      ms = time_calls(seconds, &answer, [&] {
        std::memcpy(text.data(), der.data(), der.size());
        text[der.size()] = '\0';
        area[0] = '\0';
        return static_cast<long>(std::strlen(ASN_dnReverse(text.data(), area.data(), ",")));
      });
    } else if (mode == "verifysigned") {
      // Large messages read whole: decoding and freeing.  The crypto
      // service runs (the signature is checked for real).
      if (BVAPI_CSP_InitNoCfgPath() != 0) {
        status = 1;
        break;
      }
      _UString message{static_cast<int32_t>(der.size()), der.data()};
      ms = time_calls(seconds, &answer, [&] {
        _UString content{};
        uint32_t rc = BVAPI_CSP_VerifySignedData(&content, &message, nullptr);
        BVAPI_BIN_Reset(&content);
        return static_cast<long>(rc);
      });
    } else if (mode == "nameconstraints") {
      std::string text_path = argv[i];
      Bytes text;
      if (text_path.size() < 4 || text_path.compare(text_path.size() - 4, 4, ".der") != 0 ||
          !read_file(text_path.replace(text_path.size() - 4, 4, ".txt").c_str(), &text)) {
        std::fprintf(stderr, "cert_hostile: no text beside %s\n", argv[i]);
        status = 1;
        break;
      }
      text.push_back(0);
      Certificate* cert = nullptr;
      if (ASN_Cert_GetAsnCert(context, der.data(), static_cast<int32_t>(der.size()), &cert) != 0) {
        std::fprintf(stderr, "cert_hostile: %s does not decode\n", argv[i]);
        status = 1;
        break;
      }
      const char* chars = reinterpret_cast<const char*>(text.data());
      ms = time_calls(seconds, &answer,
                      [&] { return static_cast<long>(ASN_Cert_CheckNameConstraints(1, chars, cert)); });
      ASN_freePDU(75, cert);
    } else {
      std::fprintf(stderr, "cert_hostile: unknown mode %s\n", mode.c_str());
      status = 2;
      break;
    }
    if (ms < 0) {
      std::fprintf(stderr, "cert_hostile: the answer for %s changed between calls\n", argv[i]);
      status = 1;
      break;
    }
    std::printf("file=%d ms_per_call=%.4f answer=%ld\n", i - 3, ms, answer);
    if (ms > worst) {
      worst = ms;
      worst_file = i - 3;
    }
  }
  ASN_Release(&context);
  if (status != 0) return status;
  std::printf("files=%d worst_ms=%.4f worst_file=%d\n", argc - 3, worst, worst_file);
  return 0;
}
