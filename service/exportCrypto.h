// The reply of the crypto-service commands: one member holding the text.
#ifndef MORV_SERVICE_EXPORTCRYPTO_H
#define MORV_SERVICE_EXPORTCRYPTO_H

#include <string>

#include "PluginManagerVZ.h"

inline char* singleMemberReply(CPluginManagerVZ* state, const char* member, const std::string& text) {
  Json::Value reply(Json::objectValue);
  reply[member] = text;
  return state->handOut(reply);
}

#endif
