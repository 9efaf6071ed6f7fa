// Command dispatch and core binding: the exports Invoker and MEMFree and the
// module object behind them.
#include "vzModule.h"

#include <dlfcn.h>
#include <json/json.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include "LogMsg.h"
#include "StyledPrefix.h"
#include "morv_config.h"

vzModule* g_pVzModule = nullptr;

namespace bridge::detail {

// Overwrites, in place, every text of the tree at any depth (object
// members under any name, array elements): a secret may come in any member
// and in any shape, and jsoncpp frees the texts as they stand.
void wipe_strings(Json::Value& value) {
  if (value.isObject() || value.isArray()) {
    for (Json::Value& member : value) wipe_strings(member);
    return;
  }
  const char* begin = nullptr;
  const char* end = nullptr;
  if (value.getString(&begin, &end) && end > begin) {
    // The text is the value's own heap copy; only the accessor is const.
    explicit_bzero(const_cast<char*>(begin), static_cast<std::size_t>(end - begin));
  }
}

namespace {

// Octets that end a word: blanks, what the reader reads as structure, a
// quote and a slash.  A word (a number, a literal, or what the reader
// refuses) is a run of any other octets.
constexpr std::array<bool, 256> kWordOctets = [] {
  std::array<bool, 256> word{};
  for (auto& octet : word) octet = true;
  for (unsigned char c : std::string_view(" \t\r\n,:[]{}\"/")) word[c] = false;
  return word;
}();

}  // namespace

RequestShape scan_request(const char* text, size_t length) {
  // The next octet |c| at or after |from|, or |length| when there is none.
  auto next_of = [&](size_t from, char c) {
    const void* found = from < length ? std::memchr(text + from, c, length - from) : nullptr;
    return found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text) : length;
  };
  auto in_word = [&](size_t at) { return kWordOctets[static_cast<unsigned char>(text[at])]; };
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  RequestShape shape;
  size_t at = 0;
  while (at < length) {
    const char c = text[at++];
    if (blank(c) || c == ',' || c == ':' || c == ']' || c == '}') {
      continue;
    } else if (c == '[' || c == '{') {
      ++shape.values;
    } else if (c == '/' && at < length && text[at] == '*') {
      // A block comment runs to the first "*/" after its opening.
      const void* close = memmem(text + at + 1, length - at - 1, "*/", 2);
      at = close != nullptr ? static_cast<size_t>(static_cast<const char*>(close) - text) + 2 : length;
    } else if (c == '/' && at < length && text[at] == '/') {
      // A line comment ends at a line feed or a carriage return.
      while (at < length && text[at] != '\n' && text[at] != '\r') ++at;
    } else if (c == '/') {
      // Any other octet after a slash is taken with it (the reader makes
      // the two one bad token, which it may pass over): a quote there
      // starts no string.
      if (at < length) ++at;
    } else if (c == '"') {
      // A string runs to the next quote that no backslash escapes: one
      // after an even run of backslashes (each escapes the next octet).
      ++shape.values;
      const size_t start = at;
      size_t end = next_of(at, '"');
      for (;;) {
        size_t slashes = 0;
        while (end < length && end - slashes > start && text[end - slashes - 1] == '\\') ++slashes;
        if (end == length || slashes % 2 == 0) break;
        end = next_of(end + 1, '"');
      }
      at = end + 1;
      size_t next = at;
      while (next < length && blank(text[next])) ++next;
      const bool value = next >= length || text[next] == ',' || text[next] == '}' || text[next] == ']' ||
                         text[next] == '/';
      if (!value && end - start > shape.longest_name) shape.longest_name = end - start;
    } else {
      // A word: the reader makes at most one value of it, and copies a
      // number's text (three times over) to convert it.
      ++shape.values;
      const size_t start = at - 1;
      while (at < length && in_word(at)) ++at;
      if (at - start > shape.longest_word) shape.longest_word = at - start;
    }
  }
  return shape;
}

bool request_length(const char* request, size_t& length) {
  length = strnlen(request, kRequestLimit);
  if (length >= kRequestLimit) return false;
  const RequestShape shape = scan_request(request, length);
  return shape.longest_name <= kNameLimit && shape.values <= kValueLimit && shape.longest_word <= kWordLimit;
}

}  // namespace bridge::detail

namespace {

using bridge::detail::request_length;
using bridge::detail::styled_prefix;
using bridge::detail::wipe_strings;

constexpr const char* kCoreFileName = "MORVModuleVZ.so";

// The bridge's stored replies, returned as they stand.
constexpr const char* kReplyLoadFailure =
    R"({"ERROR_CODE" : "00000000","ERROR_MESSAGE" : "VZModule - Get a handle to the DLL module.., Fail."})";
constexpr const char* kReplyParseFailure =
    R"({"ERROR_CODE" : "00000000","ERROR_MESSAGE" : "Failed to parse configuration.., Fail."})";
constexpr const char* kReplyNotFound =
    R"({"ERROR_CODE" : "00000000","ERROR_MESSAGE" : " Failed to parse configuration(not found, function name or parameter"})";
constexpr const char* kReplyNotDefine =
    R"({"ERROR_CODE" : "00000000","ERROR_MESSAGE" : " Failed to parse configuration(not define, function name"})";
constexpr const char* kReplyEmptyArgumentFormat =
    R"({"ERROR_CODE" : "341901312","ERROR_MESSAGE" : "%s"})";
constexpr const char* kReplyInternalError =
    R"({"status":"0", "reply" : {"ERROR_CODE":"500", "ERROR_MESSAGE" : "Internal Server Error, The server encountered an unexpected condition which prevented it from fulfilling the request."}})";

constexpr const char* kLogParseFailure = "EventProc() --> Failed to parse configuration ";
constexpr const char* kLogNotFound =
    "EventProc() --> Failed to parse configuration(not found, function name or parameter) ";
constexpr const char* kLogNotDefine =
    "EventProc() --> Failed to parse configuration(not define, function name) ";

// Names looked up in the core, by slot; slot 12 has none.
constexpr const char* kUseFunctionNames[_UseFunctionList::kCount] = {
    "setCommonInfo",         "selectStorage",        "selectCertificate",
    "viewCertInformation",   "ViewCertDetailInformation", "viewCertInfomationWithVID",
    "viewCertDetailInfoInCert", "encodeBase64Data",  "generateHashValue",
    "symmetricEncryptData",  "getSymmetricKeyIV",    "generateSignatureData",
    nullptr,                 "generatePKCS7SignedData", "getHardwareInfo",
};

constexpr const char* kIssueFunctionNames[_IssueFunctionList::kCount] = {
    "setCommonInfo", "selectStorage", "selectCertificate", "issueCert",
    "reIssueCert",   "updateCert",    "revokeCert",
};

enum UseSlot {
  kSlotSelectStorage = 1,
  kSlotSelectCertificate = 2,
  kSlotViewCertInfomationWithVID = 5,
  kSlotEncodeBase64Data = 7,
  kSlotGenerateHashValue = 8,
  kSlotSymmetricEncryptData = 9,
  kSlotGetSymmetricKeyIV = 10,
  kSlotGenerateSignatureData = 11,
  kSlotGeneratePKCS7SignedData = 13,
  kSlotGetHardwareInfo = 14,
};

using Handler = char* (vzModule::*)(void*, void*);

struct DispatchRow {
  const char* name;
  Handler handler;
};

// Compared in this order, without regard to case; the first match wins.
const DispatchRow kDispatchTable[] = {
    {"setEnvironment", &vzModule::SetEnvironment},
    {"setCommonInfo", &vzModule::SetCommonInfo},
    {"setCommonInfoIssue", &vzModule::SetCommonInfo},
    {"getVersionIssue", &vzModule::GetVersionIssue},
    {"selectStorageIssue", &vzModule::SelectStorageIssue},
    {"selectCertificateIssue", &vzModule::SelectCertificateIssue},
    {"issueCert", &vzModule::IssueCert},
    {"reIssueCert", &vzModule::ReIssueCert},
    {"updateCert", &vzModule::UpdateCert},
    {"revokeCert", &vzModule::RevokeCert},
    {"getVersion", &vzModule::GetVersion},
    {"selectStorage", &vzModule::SelectStorage},
    {"selectCertificate", &vzModule::SelectCertificate},
    {"viewCertInformationWithVID", &vzModule::ViewCertInformationWithVID},
    {"viewCertInfomationWithVID", &vzModule::ViewCertInformationWithVID},
    {"encodeBase64Data", &vzModule::EncodeBase64Data},
    {"generateHashValue", &vzModule::GenerateHashValue},
    {"generateSignatureData", &vzModule::GenerateSignatureData},
    {"symmetricEncryptData", &vzModule::SymmetricEncryptData},
    {"getSymmetricKeyIV", &vzModule::GetSymmetricKeyIV},
    {"generatePKCS7SignedData", &vzModule::GeneratePKCS7SignedData},
    {"getHardwareInfo", &vzModule::GetHardwareInfo},
};

// Reads a JSON value as text the way the command text's values are read: a
// string as it is, null as the empty text, a boolean or a number as its
// text.  An array or an object is no text: false.
// A string with a NUL inside cannot cross to the core as a C text without
// losing its tail, so it is refused too.
// A string is not copied (an argument may be tens of megabytes): |out| views
// the tree's own text, which jsoncpp ends with a NUL, so out.data() is the
// C text to pass on.  Other values are written to |owned|, which |out|
// then views.
bool read_text(const Json::Value& value, std::string& owned, std::string_view& out) {
  if (value.isArray() || value.isObject()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  if (value.isString() && value.getString(&begin, &end) && begin != nullptr && *end == '\0') {
    out = std::string_view(begin, static_cast<std::size_t>(end - begin));
  } else {
    owned = value.asString();
    out = owned;
  }
  return std::memchr(out.data(), '\0', out.size()) == nullptr;
}

// The member |key| of |object| (an object or null) itself, or null when
// there is none.  Not Value::get: the copy it answers would free a
// secret's text unwiped.
const Json::Value& member_of(const Json::Value& object, const char* key) {
  const Json::Value* member = object.find(key, key + std::strlen(key));
  return member != nullptr ? *member : Json::Value::nullSingleton();
}

// Wipes every text of the command's JSON trees, and of the bridge's own
// text copies, when a command ends.
class TextWiper {
 public:
  TextWiper(std::initializer_list<Json::Value*> trees, std::initializer_list<std::string*> texts)
      : m_trees(trees), m_texts(texts) {}
  ~TextWiper() {
    for (Json::Value* tree : m_trees) wipe_strings(*tree);
    for (std::string* text : m_texts) explicit_bzero(text->data(), text->size());
  }
  TextWiper(const TextWiper&) = delete;
  TextWiper& operator=(const TextWiper&) = delete;

 private:
  std::vector<Json::Value*> m_trees;
  std::vector<std::string*> m_texts;
};

// jsoncpp marks Reader and StyledWriter deprecated; they are the reader and
// writer this bridge's command text and log line are defined by.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// False for a text of |length| octets that does not parse, including one
// nested deeper than the reader's limit (which it reports by throwing).
// Comments are accepted wherever the reader accepts them; kept in the tree
// (|comments|), each one makes the reader look back over the line it stands
// on, which a request of many comments on one line makes quadratic.
bool parse_json(const char* text, size_t length, Json::Value& root, bool comments) {
  Json::Reader reader;
  try {
    return reader.parse(text, text + length, root, comments);
  } catch (const std::exception&) {
    return false;
  }
}

std::string styled_text(const Json::Value& value) {
  Json::StyledWriter writer;
  return writer.write(value);
}

#pragma GCC diagnostic pop

}  // namespace

char* Strdup(const char* text, int length) {
  if (text == nullptr) return nullptr;
  std::size_t n = length > 0 ? static_cast<std::size_t>(length) : std::strlen(text);
  if (n == 0) return nullptr;
  char* copy = static_cast<char*>(std::calloc(n + 1, 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, n);
  return copy;
}

bool getUseFunctionList(_UseFunctionList& list, void* handle) {
  for (int i = 0; i < _UseFunctionList::kCount; ++i) {
    list.slot[i] = kUseFunctionNames[i] ? dlsym(handle, kUseFunctionNames[i]) : nullptr;
  }
  return true;
}

bool getIssueFunctionList(_IssueFunctionList& list, void* handle) {
  for (int i = 0; i < _IssueFunctionList::kCount; ++i) {
    list.slot[i] = dlsym(handle, kIssueFunctionNames[i]);
  }
  return true;
}

// One argument of a core command: its key, the text an empty value becomes
// (or null), and the message of the reply when it is required and empty (or
// null when it may be empty).
struct vzModule::Argument {
  const char* key;
  const char* emptyDefault;
  const char* emptyMessage;
};

vzModule::vzModule()
    : m_pszLoadFailReply(::Strdup(kReplyLoadFailure, 0)),
      m_pszModuleLoadFailReply(::Strdup(kReplyLoadFailure, 0)) {}

vzModule::~vzModule() {
  std::free(m_pszLoadFailReply);
  std::free(m_pszModuleLoadFailReply);
}

bool vzModule::Load() {
  char path[1024] = {};
  int n = std::snprintf(path, sizeof path, "%s/%s", MORV_BUNDLE_DIR, kCoreFileName);
  // A path that does not fit is not opened in a cut form.
  m_hVZUseModuleLib =
      (n > 0 && static_cast<std::size_t>(n) < sizeof path) ? dlopen(path, RTLD_LAZY) : nullptr;
  if (m_hVZUseModuleLib == nullptr) {
    LogMsg(-1, "Get a handle to the DLL module.., Fail\nTerminate process - m_hVZUseModuleLib");
    const char* why = dlerror();
    std::fprintf(stderr, "%s\n", why ? why : "path too long");
    return false;
  }
  LogMsg(1, "load success MORVModuleVZ.so \n");
  getUseFunctionList(m_UseFunctionList, m_hVZUseModuleLib);
  return true;
}

void vzModule::FreeLibraryEx() {
  if (m_hVZIssueModuleLib != nullptr) dlclose(m_hVZIssueModuleLib);
  if (m_hVZUseModuleLib != nullptr) dlclose(m_hVZUseModuleLib);
  m_hVZIssueModuleLib = nullptr;
  m_hVZUseModuleLib = nullptr;
  // Nulled as they are freed, so that neither a second call nor the
  // destructor frees a copy again.
  std::free(m_pszLoadFailReply);
  m_pszLoadFailReply = nullptr;
  std::free(m_pszModuleLoadFailReply);
  m_pszModuleLoadFailReply = nullptr;
  LogMsg(1, "Certification Module.., Libraries will be released.\n");
}

char* vzModule::fnInvoker(char* request, void* /*opaque*/) {
  if (request == nullptr) return nullptr;

  Json::Value root;
  std::string name;
  // The members below are read where the tree holds them, never copied: an
  // argument may be large, and wiping the tree wipes them all.
  TextWiper wiper{{&root}, {&name}};
  // Measured, and its shape bounded, before anything is read into the tree:
  // the reader would keep a longer text cut to the bits it has for its
  // length, and would build many times the text from some shapes.
  size_t length = 0;
  if (!request_length(request, length) || !parse_json(request, length, root, false)) {
    LogMsg(-1, "%s", kLogParseFailure);
    return Strdup(kReplyParseFailure, 0);
  }
  // A root or an "exfunc" that is neither an object nor null is a command
  // text of another shape: answered like one that does not parse.
  const Json::Value* exfunc = &Json::Value::nullSingleton();
  if (root.isObject()) exfunc = &member_of(root, "exfunc");
  if (!(root.isNull() || root.isObject()) || !(exfunc->isNull() || exfunc->isObject())) {
    LogMsg(-1, "%s", kLogParseFailure);
    return Strdup(kReplyParseFailure, 0);
  }

  std::string nameOwned;
  std::string_view nameText;
  bool shapeOk = read_text(member_of(*exfunc, "fname"), nameOwned, nameText);
  if (shapeOk) name.assign(nameText);
  LogMsg(3, "EventProc() --> Function Name : %s", name.c_str());

  // The parameter is the first element of "args", null without one; an
  // "args" that is not an array, or a first element that is not an object,
  // is a parameter the handlers cannot read.
  const Json::Value& args = member_of(*exfunc, "args");
  const Json::Value* parameter = &Json::Value::nullSingleton();
  if (args.isArray()) {
    if (!args.empty()) parameter = &args[0u];
  } else if (!args.isNull()) {
    shapeOk = false;
  }
  if (!parameter->isNull() && !parameter->isObject()) shapeOk = false;
  if (g_nLogLevel >= 3) {
    // Written only as far as the log line can show it (a parameter may be
    // huge, escape to six times its length or be indented thousands of
    // blanks deep), passwords masked as it is written.
    std::string text = styled_prefix(*parameter, bridge::detail::kLogBufferSize);
    TextWiper text_wiper{{}, {&text}};
    LogMsg(3, "EventProc() --> Parameter Value : %s", text.c_str());
  }

  if (!shapeOk || name.empty()) {
    LogMsg(-1, "%s", kLogNotFound);
    return Strdup(kReplyNotFound, 0);
  }

  for (const DispatchRow& row : kDispatchTable) {
    if (strcasecmp(name.c_str(), row.name) == 0) {
      LogMsg(3, "EventProc() -->in Function");
      // The handlers only read the parameter.
      return (this->*row.handler)(const_cast<Json::Value*>(parameter), nullptr);
    }
  }
  LogMsg(-1, "%s", kLogNotDefine);
  return Strdup(kReplyNotDefine, 0);
}

char* vzModule::CallCore(int slot, void* pData, const Argument* args, int count) {
  void* function = m_UseFunctionList.slot[slot];
  if (m_hVZUseModuleLib == nullptr || function == nullptr) {
    return Strdup(m_pszModuleLoadFailReply, 0);
  }
  const Json::Value& parameter = *static_cast<const Json::Value*>(pData);

  // The texts made here (of numbers, booleans, null) may hold a password:
  // wiped on every way out.  String arguments are passed from the tree,
  // which the caller wipes.
  struct Texts {
    std::string t[4];
    ~Texts() {
      for (auto& s : t) explicit_bzero(s.data(), s.size());
    }
  } texts;
  std::string_view text[4];
  for (int i = 0; i < count; ++i) {
    if (!read_text(member_of(parameter, args[i].key), texts.t[i], text[i])) {
      // An argument given as an array or an object has no text to pass.
      LogMsg(-1, "%s", kLogNotFound);
      return Strdup(kReplyNotFound, 0);
    }
  }
  for (int i = 0; i < count; ++i) {
    if (text[i].empty() && args[i].emptyDefault != nullptr) text[i] = args[i].emptyDefault;
  }
  for (int i = 0; i < count; ++i) {
    if (text[i].empty() && args[i].emptyMessage != nullptr) {
      char reply[256];
      std::snprintf(reply, sizeof reply, kReplyEmptyArgumentFormat, args[i].emptyMessage);
      return Strdup(reply, 0);
    }
  }
  // Every view ends with a NUL: a tree's text, a std::string or a literal.
  char* answer = nullptr;
  switch (count) {
    case 1:
      answer = reinterpret_cast<char* (*)(const char*)>(function)(text[0].data());
      break;
    case 2:
      answer = reinterpret_cast<char* (*)(const char*, const char*)>(function)(
          text[0].data(), text[1].data());
      break;
    case 3:
      answer = reinterpret_cast<char* (*)(const char*, const char*, const char*)>(function)(
          text[0].data(), text[1].data(), text[2].data());
      break;
    case 4:
      answer = reinterpret_cast<char* (*)(const char*, const char*, const char*, const char*)>(
          function)(text[0].data(), text[1].data(), text[2].data(), text[3].data());
      break;
    default:
      break;
  }
  // The core keeps its reply buffer; the host gets a copy.  A null or empty
  // answer is no reply: the "not define" error.
  if (answer == nullptr || answer[0] == '\0') return Strdup(kReplyNotDefine, 0);
  return Strdup(answer, 0);
}

char* vzModule::IssueLoadFailure() {
  // No issuance library is ever opened.
  return Strdup(m_pszModuleLoadFailReply, 0);
}

char* vzModule::SetEnvironment(void*, void*) { return Strdup(R"({"setEnvironment" : "true"})", 0); }

char* vzModule::SetCommonInfo(void*, void*) { return Strdup(R"({"setCommonInfo" : "true"})", 0); }

char* vzModule::SetCommonInfoIssue(void*, void*) { return IssueLoadFailure(); }

char* vzModule::GetVersion(void*, void*) {
  char reply[64];
  std::snprintf(reply, sizeof reply, R"({"version" : "%s"})", "1.1.1.2");
  return Strdup(reply, 0);
}

char* vzModule::GetVersionIssue(void*, void*) {
  char reply[64];
  std::snprintf(reply, sizeof reply, R"({"version" : "%d%d%d%d"})", 1, 1, 0, 0);
  return Strdup(reply, 0);
}

char* vzModule::SelectStorageIssue(void*, void*) { return IssueLoadFailure(); }
char* vzModule::SelectCertificateIssue(void*, void*) { return IssueLoadFailure(); }
char* vzModule::IssueCert(void*, void*) { return IssueLoadFailure(); }
char* vzModule::ReIssueCert(void*, void*) { return IssueLoadFailure(); }
char* vzModule::UpdateCert(void*, void*) { return IssueLoadFailure(); }
char* vzModule::RevokeCert(void*, void*) { return IssueLoadFailure(); }

char* vzModule::SelectStorage(void* pData, void*) {
  static const Argument args[] = {{"mediaType", nullptr, nullptr}, {"extraValue", nullptr, nullptr}};
  return CallCore(kSlotSelectStorage, pData, args, 2);
}

char* vzModule::SelectCertificate(void* pData, void*) {
  static const Argument args[] = {
      {"ID", nullptr, nullptr}, {"password", nullptr, nullptr}, {"certID", nullptr, nullptr}};
  return CallCore(kSlotSelectCertificate, pData, args, 3);
}

char* vzModule::ViewCertInformationWithVID(void* pData, void*) {
  static const Argument args[] = {
      {"certType", "signCert", nullptr},
      {"certID", nullptr, "[ViewCertInformationWithVID] certID is empty."},
      {"isViewVID", nullptr, nullptr}};
  return CallCore(kSlotViewCertInfomationWithVID, pData, args, 3);
}

char* vzModule::EncodeBase64Data(void* pData, void*) {
  static const Argument args[] = {
      {"sourceString", nullptr, "[EncodeBase64Data] sourceString is empty."}};
  return CallCore(kSlotEncodeBase64Data, pData, args, 1);
}

char* vzModule::GenerateHashValue(void* pData, void*) {
  static const Argument args[] = {
      {"digestAlg", nullptr, "[GenerateHashValue] digestAlg is empty."},
      {"srcData", nullptr, "[GenerateHashValue] srcData is empty."}};
  return CallCore(kSlotGenerateHashValue, pData, args, 2);
}

char* vzModule::GenerateSignatureData(void* pData, void*) {
  static const Argument args[] = {
      {"certType", nullptr, "[GenerateSignatureData] certType is empty."},
      {"sourceString", nullptr, "[GenerateSignatureData] sourceString is empty."},
      {"algorithm", nullptr, "[GenerateSignatureData] algorithm is empty."},
      {"certID", nullptr, "[GenerateSignatureData] certID is empty."}};
  return CallCore(kSlotGenerateSignatureData, pData, args, 4);
}

char* vzModule::SymmetricEncryptData(void* pData, void*) {
  static const Argument args[] = {{"algorithm", nullptr, nullptr},
                                  {"keyName", nullptr, nullptr},
                                  {"sourceString", nullptr, nullptr}};
  return CallCore(kSlotSymmetricEncryptData, pData, args, 3);
}

char* vzModule::GetSymmetricKeyIV(void* pData, void*) {
  static const Argument args[] = {
      {"serverCert", nullptr, "[GetSymmetricKeyIV] serverCert is empty."},
      {"rsaVersion", nullptr, "[GetSymmetricKeyIV] rsaVersion is empty."},
      {"keyName", nullptr, "[GetSymmetricKeyIV] keyName is empty."}};
  return CallCore(kSlotGetSymmetricKeyIV, pData, args, 3);
}

char* vzModule::GeneratePKCS7SignedData(void* pData, void*) {
  std::puts("vzModule::GeneratePKCS7SignedData(void* pData, void* pType) ");
  static const Argument args[] = {
      {"certType", "SignCert", nullptr},
      {"sourceString", nullptr, "[GeneratePKCS7SignedData] sourceString is empty."},
      {"certID", nullptr, "[GeneratePKCS7SignedData] certID is empty."}};
  return CallCore(kSlotGeneratePKCS7SignedData, pData, args, 3);
}

char* vzModule::GetHardwareInfo(void* pData, void*) {
  static const Argument args[] = {{"encrypt", nullptr, nullptr}};
  return CallCore(kSlotGetHardwareInfo, pData, args, 1);
}

char* vzModule::JsonDataBuilding(void* reply) {
  if (reply == nullptr) return const_cast<char*>(kReplyInternalError);
  Json::Value parsed;
  const char* replyText = static_cast<const char*>(reply);
  parse_json(replyText, std::strlen(replyText), parsed, true);
  Json::Value wrapped;
  wrapped["status"] = "0";
  wrapped["reply"] = parsed;
  std::string text = styled_text(wrapped);
  std::free(reply);
  return Strdup(text.c_str(), 0);
}

extern "C" MORV_EXPORT char* Invoker(char* request, void* opaque) noexcept {
  // Nothing thrown below (a jsoncpp check, memory running out) may reach
  // the host: it is answered with one of the bridge's error replies.
  try {
    if (g_pVzModule == nullptr) {
      // The object becomes the process's module only once the core is open;
      // after a failure it is discarded and the next command tries again.
      std::unique_ptr<vzModule> module(new vzModule());
      if (!module->Load()) {
        char* reply = Strdup(kReplyLoadFailure, 0);
        module->FreeLibraryEx();
        return reply;
      }
      g_pVzModule = module.release();
    }
  } catch (...) {
    return Strdup(kReplyLoadFailure, 0);
  }
  try {
    return g_pVzModule->fnInvoker(request, opaque);
  } catch (...) {
    return Strdup(kReplyParseFailure, 0);
  }
}

extern "C" MORV_EXPORT void MEMFree(void* reply) noexcept { std::free(reply); }
