// The reply of the crypto-service commands: one member holding the text.
#ifndef MORV_SERVICE_EXPORTCRYPTO_H
#define MORV_SERVICE_EXPORTCRYPTO_H

#include <span>
#include <string>

#include "BinData.h"
#include "PEM.h"
#include "PluginManagerVZ.h"

inline char* singleMemberReply(CPluginManagerVZ* state, const char* member, const std::string& text) {
  Json::Value reply(Json::objectValue);
  reply[member] = text;
  return state->handOut(reply);
}

// armouredReply: the one-member reply whose text is the armour of |type|
// (lines of 64) around the Base64 of |message|, written straight into the
// reply buffer (PEM::convertPem's text with every LF as JSON's "\n").
inline char* armouredReply(CPluginManagerVZ* state, const char* member, morv::security::cert::PEMType type,
                           const morv::util::BinData& message) {
  using morv::security::cert::PEM;
  if (message.size() <= 0) return nullptr;
  constexpr int kWidth = 64;
  constexpr std::string_view kLineEnd = "\\n";
  std::span<const unsigned char> bytes(message.data(), static_cast<size_t>(message.size()));
  const size_t length = PEM::armourLength(kWidth, type, bytes.size(), kLineEnd.size());
  if (length == 0) return nullptr;
  return state->handOutMember(member, length, [&](char* out) { PEM::writeArmour(out, kWidth, type, bytes, kLineEnd); });
}

#endif
