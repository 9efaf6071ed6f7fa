// CPluginManagerVZ: the core's process-wide state object.  It holds the reply
// buffer through which every command hands out its JSON text, the current
// certificate list, the entry of the latest selection attempt, the selected
// certificate pair (with its identifier) and the crypto facade.  It is made
// by the first command (TemplateSingleton::getInstance) and never destroyed.
#ifndef MORV_SERVICE_PLUGINMANAGERVZ_H
#define MORV_SERVICE_PLUGINMANAGERVZ_H

#include <json/json.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "CertInfo.h"
#include "CertPairVZ.h"
#include "CryptoUtilVZ.h"
#include "TemplateSingleton.h"

class CPluginManagerVZ : public TemplateSingleton<CPluginManagerVZ> {
 public:
  // Error replies of the core (code, message).
  static constexpr const char* kNoCertificateCode = "357236736";
  static constexpr const char* kNoCertificateMessage = "There is no certificate in selected media.";
  static constexpr const char* kWrongPasswordCode = "338821120";
  static constexpr const char* kWrongPasswordMessage =
      "The certificate password is not correct.\nCertificate password is case-sensitive.\n"
      "Check the <Caps Lock> key and re-enter certificate password.";

  // Empty state; creates the toolkit's crypto context (a failure is
  // ignored here: the commands that need it try again) and the facade.
  CPluginManagerVZ();
  ~CPluginManagerVZ() override;
  CPluginManagerVZ(const CPluginManagerVZ&) = delete;
  CPluginManagerVZ& operator=(const CPluginManagerVZ&) = delete;

  // getAllocRetValue frees the current reply buffer and, for n > 0, answers
  // a new zero-filled one of n bytes (the reply's length plus its NUL),
  // which the state object owns; for n <= 0 the buffer is null afterwards
  // and null is answered.
  char* getAllocRetValue(int n);
  // replyBufferSize: the size getAllocRetValue takes for a reply text of
  // |length| characters (the text and its NUL); 0 when that size is over
  // INT_MAX: such a reply is never handed out, and its command answers null.
  static int replyBufferSize(size_t length);
  // initCryptoModule: true when the toolkit's crypto context exists or can
  // be made (BVAPI_CSP_InitNoCfgPath answers 0).
  bool initCryptoModule();
  // isExistCert: a pair is selected and |certID| is its identifier.
  bool isExistCert(std::string certID);
  // initCertificateList drops a current list that holds entries; a missing
  // or empty list is left as it is.
  void initCertificateList();

  // handOut writes |reply| with Json::StyledWriter into a new reply buffer
  // and answers it; null (the previous buffer then already released) when
  // the text is too long for the buffer's int size.
  char* handOut(const Json::Value& reply);
  // handOutMember hands out the text handOut gives for {member: value} for
  // a value of |length| characters that |write| writes, in place, to the
  // reply buffer: a large value is written once, in its final place.  The
  // value must be one that the writer leaves unescaped (no quote, backslash
  // or control character, nothing outside ASCII).  Null, as handOut, when
  // the text is too long.
  char* handOutMember(const char* member, size_t length, const std::function<void(char*)>& write);
  // errorReply hands out {"ERROR_CODE": code, "ERROR_MESSAGE": message}.
  char* errorReply(const char* code, const char* message);

  char* m_pRetValue;
  std::shared_ptr<std::deque<morv::security::cert::CertInfo>> m_pCertInfoList;
  std::shared_ptr<morv::security::cert::CertInfo> m_pSelectedCertInfo;
  std::shared_ptr<CCertPairVZ> m_pCertPair;
  CCryptoUtilVZ* m_pCryptoUtil;
};

// styledText: the text Json::StyledWriter writes for |value| (members in
// ascending byte order of their keys, three-blank indent, final line feed).
std::string styledText(const Json::Value& value);

#endif
