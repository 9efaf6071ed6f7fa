// Commands viewCertInfomationWithVID (details of the selected certificate
// with the identity-verification random of its signing key) and
// getHardwareInfo (IPv4 and link-level address of the first Ethernet-style
// interface).
#include "exportInformation.h"

#include <cstdio>
#include <memory>

#include "CertDataVZ.h"
#include "CertPairVZ.h"
#include "CommandGuard.h"
#include "KeyDataVZ.h"
#include "KeyPairVZ.h"
#include "PluginManagerVZ.h"
#include "SecureCertData.h"

using morv::security::cert::SecureCertData;
using morv::util::InterfaceAddress;

void ReplaceString(std::string& text, const char* from, const char* to) {
  if (from == nullptr || to == nullptr || *from == '\0') return;
  std::string::size_type fromLength = std::char_traits<char>::length(from);
  std::string::size_type toLength = std::char_traits<char>::length(to);
  std::string::size_type at = text.find(from);
  while (at != std::string::npos) {
    text.replace(at, fromLength, to);
    at = text.find(from, at + toLength);
  }
}

void hardwareAddresses(const std::vector<InterfaceAddress>& list, std::string& ip, std::string& mac) {
  ip.clear();
  mac.clear();
  const InterfaceAddress* chosen = nullptr;
  for (const InterfaceAddress& entry : list) {
    if (entry.family != InterfaceAddress::Family::kIPv4) continue;
    if (entry.name.find("en") == std::string::npos && entry.name.find("eth") == std::string::npos) continue;
    chosen = &entry;
    break;
  }
  if (chosen == nullptr) return;
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", chosen->ipv4[0], chosen->ipv4[1], chosen->ipv4[2], chosen->ipv4[3]);
  ip = text;
  for (const InterfaceAddress& entry : list) {
    if (entry.family != InterfaceAddress::Family::kLink || entry.name != chosen->name) continue;
    if (entry.link.size() != 6) continue;
    const std::vector<unsigned char>& a = entry.link;
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
    mac = text;
    if (mac != "00:00:00:00:00:00") {
      ReplaceString(mac, ":", "");
      std::printf("macAddress : %s\n", mac.c_str());
      break;
    }
  }
}

extern "C" MORV_EXPORT char* viewCertInfomationWithVID(const char* certTypeArg, const char* certIdArg,
                                                       const char* isViewVidArg) noexcept {
  return runCommand("viewCertInfomationWithVID", [&]() -> char* {
    if (certTypeArg == nullptr || certIdArg == nullptr || isViewVidArg == nullptr) return nullptr;
    if (!argumentsFit({certTypeArg, certIdArg, isViewVidArg})) return nullptr;
    std::string certType(certTypeArg), certId(certIdArg), isViewVid(isViewVidArg);
    if (certType.empty()) certType = "SignCert";
    if (certId.empty()) return nullptr;
    bool wantRandom = isViewVid != "0";
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    if (!state->initCryptoModule()) return nullptr;
    if (!state->isExistCert(certId)) return nullptr;

    std::shared_ptr<CKeyPairVZ> signPair = state->m_pCertPair->getKeyPair("SignCert");
    if (!signPair) return nullptr;
    std::shared_ptr<CKeyDataVZ> signKey = signPair->getKeyData();
    std::shared_ptr<CCertDataVZ> signCert = signPair->getCertData();
    if (!signKey || !signCert) return nullptr;
    std::string certPem = signCert->getCertInfo("CertStringPEM");
    if (certPem.empty()) return nullptr;
    std::string vidRandom = wantRandom ? signKey->getVIDRandomValue(signCert.get()) : std::string();

    std::shared_ptr<CCertDataVZ> kmCert;
    std::string encryptCertPem;
    if (std::shared_ptr<CKeyPairVZ> kmPair = state->m_pCertPair->getKeyPair("EncryptCert")) {
      kmCert = kmPair->getCertData();
      if (kmCert) encryptCertPem = kmCert->getCertInfo("CertStringPEM");
    }

    auto signData = std::make_shared<SecureCertData>(signCert->getCertInfo("CertString"));
    std::shared_ptr<SecureCertData> kmData;
    if (kmCert) kmData = std::make_shared<SecureCertData>(kmCert->getCertInfo("CertString"));

    std::shared_ptr<SecureCertData> source = signData;
    if (certType == "EncryptCert") {
      // The key-management certificate's details, when the folder has one.
      if (!kmData || kmData->empty()) return nullptr;
      source = kmData;
    }
    const SecureCertData& s = *source;
    Json::Value reply(Json::objectValue);
    reply["authorityKeyID"] = s.getAuthorityKeyID();
    reply["certPEM"] = certPem;
    reply["detailValidateTo"] = s.getDetailValidateTo();
    reply["distributionPoints"] = s.getDistributionPoints();
    reply["encryptCertPEM"] = encryptCertPem;
    reply["issueDN"] = s.getIssueDN();
    reply["issuer"] = s.getIssuer();
    reply["issuerToString"] = s.getIssuerMappingToString();
    reply["policy"] = s.getPolicy();
    reply["policyToName"] = s.getPolicyToName(s.getPolicy());
    reply["policyToString"] = s.getPolicyMappingToString();
    reply["publicKey"] = s.getPublicKey();
    reply["serial"] = s.getSerial();
    reply["signatureAlgorithmID"] = s.getSignatureAlgorithmID();
    reply["singature"] = s.getSignature();
    reply["usage"] = s.getUsage();
    reply["userDN"] = s.getUserDN();
    reply["userKeyID"] = s.getUserKeyID();
    reply["userPublicKeyAlgorithmID"] = s.getUserPublicKeyAlgorithmID();
    reply["username"] = s.getUserName();
    reply["validateFrom"] = s.getValidateFrom();
    reply["validateTo"] = s.getValidateTo();
    reply["version"] = s.getVersion();
    reply["vidRandom"] = vidRandom;
    return state->handOut(reply);
  });
}

extern "C" MORV_EXPORT char* getHardwareInfo(const char* encrypt) noexcept {
  return runCommand("getHardwareInfo", [&]() -> char* {
    (void)encrypt;  // accepted and never read
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    std::vector<InterfaceAddress> list;
    std::string ip, mac;
    if (morv::util::Platform::system().interfaceAddresses(list)) hardwareAddresses(list, ip, mac);
    Json::Value reply(Json::objectValue);
    reply["HDD"] = "";
    reply["IP"] = ip;
    reply["MAC"] = mac;
    return state->handOut(reply);
  });
}
