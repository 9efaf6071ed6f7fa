// Commands selectStorage and selectCertificate: list a storage, and open one
// listed certificate with its password.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BinData.h"
#include "CertInfoList.h"
#include "CommandGuard.h"
#include "CommandSizes.h"
#include "KeyStorage.h"
#include "NPKIStorage.h"
#include "PluginManagerVZ.h"
#include "Wipe.h"
#include "bvapi/csp.h"

using morv::security::cert::CertInfo;
using morv::security::cert::CertInfoList;
using morv::security::cert::KeyStorage;
using morv::security::cert::NPKIStorage;
using morv::security::cert::StorageType;

namespace {

// Generated certificate identifiers end with this mail domain.
constexpr const char* kIdentifierDomain = "@certid.morv.local";

char* listCertificates(CPluginManagerVZ* state, const std::string& mediaType, const std::string& extraValue,
                       StorageType type, const std::string& volume) {
  state->initCertificateList();
  CertInfoList list;
  state->m_pCertInfoList = list.findCertificateInfo(type, volume);
  if (!state->m_pCertInfoList || state->m_pCertInfoList->empty())
    return state->errorReply(CPluginManagerVZ::kNoCertificateCode, CPluginManagerVZ::kNoCertificateMessage);
  Json::Value reply(Json::objectValue);
  int position = 0;
  for (const CertInfo& info : *state->m_pCertInfoList) {
    ++position;
    std::string key = std::to_string(position);
    std::string todate = info.getProperty(morv::security::cert::INFO_VALIDATE_TO);
    Json::Value entry(Json::objectValue);
    entry["index"] = key;
    entry["todate"] = todate.empty() ? std::string("NULL") : todate;
    entry["cn"] = info.getProperty(morv::security::cert::INFO_USER_NAME);
    entry["userDN"] = info.getProperty(morv::security::cert::INFO_USER_DN);
    entry["usageToName"] = info.getProperty(morv::security::cert::INFO_USAGE_TO_NAME);
    entry["issuerToName"] = info.getProperty(morv::security::cert::INFO_ISSUER_TO_NAME);
    entry["oid"] = info.getProperty(morv::security::cert::INFO_POLICY);
    reply[key] = entry;
  }
  reply["mediaType"] = mediaType;
  reply["extraValue"] = extraValue;
  reply["size"] = std::to_string(position);
  return state->handOut(reply);
}

char* listVolumes(CPluginManagerVZ* state, const std::string& mediaType, const std::string& extraValue) {
  NPKIStorage storage;
  std::vector<std::string> names;
  storage.findNonSystemDiskList(names);
  Json::Value reply(Json::objectValue);
  int position = 0;
  for (const std::string& name : names) {
    ++position;
    std::string key = std::to_string(position);
    Json::Value entry(Json::objectValue);
    entry["index"] = key;
    entry["diskName"] = name;
    reply[key] = entry;
  }
  reply["mediaType"] = mediaType;
  reply["extraValue"] = extraValue;
  reply["size"] = std::to_string(position);
  return state->handOut(reply);
}

}  // namespace

extern "C" MORV_EXPORT char* selectStorage(const char* mediaTypeArg, const char* extraValueArg) noexcept {
  return runCommand("selectStorage", [&]() -> char* {
    if (mediaTypeArg == nullptr || extraValueArg == nullptr) return nullptr;
    if (!argumentsFit({mediaTypeArg, extraValueArg})) return nullptr;
    std::string mediaType(mediaTypeArg), extraValue(extraValueArg);
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();
    if (mediaType == "HDD" && extraValue == "NULL")
      return listCertificates(state, mediaType, extraValue, morv::security::cert::STORAGE_HDD, std::string());
    if (mediaType == "USB" && (extraValue == "NULL" || extraValue.empty()))
      return listVolumes(state, mediaType, extraValue);
    if (mediaType == "USB")
      return listCertificates(state, mediaType, extraValue, morv::security::cert::STORAGE_USB, extraValue);
    Json::Value reply(Json::objectValue);
    reply["extraValue"] = "error";
    reply["mediaType"] = "error";
    reply["size"] = "error";
    return state->handOut(reply);
  });
}

extern "C" MORV_EXPORT char* selectCertificate(const char* idArg, const char* passwordArg,
                                               const char* certIdArg) noexcept {
  return runCommand("selectCertificate", [&]() -> char* {
    if (idArg == nullptr || passwordArg == nullptr || certIdArg == nullptr) return nullptr;
    if (!argumentsFit({idArg, passwordArg, certIdArg})) return nullptr;
    std::string id(idArg);
    morv::util::SecretString password{std::string(passwordArg)};
    if (id.empty() || password.str().empty()) return nullptr;
    // The position is compared as read: cut to an int, 2^32 + 1 would be 1.
    const long position = std::strtol(id.c_str(), nullptr, 0);
    CPluginManagerVZ* state = CPluginManagerVZ::getInstance();

    // No list, or a position outside it: refused, nothing changes.
    if (!state->m_pCertInfoList || position < 1 ||
        static_cast<unsigned long>(position) > state->m_pCertInfoList->size())
      return nullptr;

    auto recordAttempt = [&] {
      state->m_pSelectedCertInfo =
          std::make_shared<CertInfo>((*state->m_pCertInfoList)[static_cast<size_t>(position - 1)]);
    };
    // The identifier is named in the reply: one whose reply cannot fit is
    // neither copied nor kept, and nothing is selected (the attempt is
    // recorded, as every attempt is).  The password is still checked, so
    // the reply is the one the selection would give.
    if (!morv::security::crypto::selectCertificateSizes(certIdArg).fits()) {
      recordAttempt();
      if (KeyStorage::getInstance()->checkPassword(password.str(), *state->m_pSelectedCertInfo) != 0)
        return state->errorReply(CPluginManagerVZ::kWrongPasswordCode, CPluginManagerVZ::kWrongPasswordMessage);
      return nullptr;
    }

    std::string identifier(certIdArg);
    if (identifier.empty()) {
      morv::util::BinData random;
      if (BVAPI_CSP_GenRandom(16, random.get()) != 0) return nullptr;
      std::string text = random.toBase64();
      if (text.empty()) return nullptr;
      identifier = text + kIdentifierDomain;
    }

    recordAttempt();
    int rc = KeyStorage::getInstance()->setPropertyStorageMap(identifier, password.str(), *state->m_pSelectedCertInfo);
    if (rc != 0) return state->errorReply(CPluginManagerVZ::kWrongPasswordCode, CPluginManagerVZ::kWrongPasswordMessage);

    auto pair = std::make_shared<CCertPairVZ>();
    if (!pair->setID(identifier)) return nullptr;
    state->m_pCertPair = pair;
    state->initCertificateList();
    Json::Value reply(Json::objectValue);
    reply["certID"] = identifier;
    reply["selectCertificate"] = "true";
    return state->handOut(reply);
  });
}
