// The bridge's module object: binds the core library by name and turns one
// JSON command text into one JSON reply text.
#ifndef MORV_BRIDGE_VZMODULE_H
#define MORV_BRIDGE_VZMODULE_H

#include <cstddef>

// Core command slots, bound by name with dlsym; a name that is not found
// leaves its slot null.  Every core command takes NUL-terminated texts and
// answers a NUL-terminated JSON text owned by the core, or null.
struct _UseFunctionList {
  static constexpr int kCount = 15;
  void* slot[kCount] = {};
};

// Issuance slots; no issuance library is ever opened, so they stay null.
struct _IssueFunctionList {
  static constexpr int kCount = 7;
  void* slot[kCount] = {};
};

// getUseFunctionList binds the 14 core command names into |list| from
// |handle| and answers true.
bool getUseFunctionList(_UseFunctionList& list, void* handle);
// getIssueFunctionList binds the 7 issuance names the same way.
bool getIssueFunctionList(_IssueFunctionList& list, void* handle);

// Strdup answers a malloc copy of the first |length| bytes of |text| (all of
// it when |length| <= 0), NUL-terminated; null for a null or empty text or
// when memory runs out.  The caller frees it with free (the host: MEMFree).
char* Strdup(const char* text, int length);

class vzModule {
 public:
  // Both library handles null; the two load-failure copies are made.
  vzModule();
  // Frees what FreeLibraryEx has not freed already; leaves the libraries open.
  ~vzModule();
  vzModule(const vzModule&) = delete;
  vzModule& operator=(const vzModule&) = delete;

  // Load opens the core from the bundle folder and binds its commands;
  // false (with a FATAL log line and the loader's message on standard
  // error) when it cannot be opened.
  bool Load();
  // FreeLibraryEx closes the libraries that are open and frees the two
  // load-failure copies (once: it may be called again, and the destructor
  // frees nothing twice).
  void FreeLibraryEx();
  // fnInvoker answers the reply to one command text as a malloc block that
  // the host frees with MEMFree; null for a null |request|.  Every failure
  // it detects is answered with one of the bridge's error replies.
  char* fnInvoker(char* request, void* opaque);
  char* Strdup(const char* text, int length) { return ::Strdup(text, length); }
  // JsonDataBuilding wraps a reply text (freed with free) as
  // {"status" : "0", "reply" : <reply>} written by Json::StyledWriter and
  // answers a malloc copy; for null it answers a stored literal that must
  // not be freed.  No command path uses it.
  char* JsonDataBuilding(void* reply);

  // Command handlers: |pData| points at the parsed argument object (a
  // Json::Value, null or an object), |pType| is ignored.  Each answers a
  // malloc reply.
  char* SetEnvironment(void* pData, void* pType);
  char* SetCommonInfo(void* pData, void* pType);
  char* SetCommonInfoIssue(void* pData, void* pType);
  char* GetVersion(void* pData, void* pType);
  char* GetVersionIssue(void* pData, void* pType);
  char* SelectStorageIssue(void* pData, void* pType);
  char* SelectCertificateIssue(void* pData, void* pType);
  char* IssueCert(void* pData, void* pType);
  char* ReIssueCert(void* pData, void* pType);
  char* UpdateCert(void* pData, void* pType);
  char* RevokeCert(void* pData, void* pType);
  char* SelectStorage(void* pData, void* pType);
  char* SelectCertificate(void* pData, void* pType);
  char* ViewCertInformationWithVID(void* pData, void* pType);
  char* EncodeBase64Data(void* pData, void* pType);
  char* GenerateHashValue(void* pData, void* pType);
  char* GenerateSignatureData(void* pData, void* pType);
  char* SymmetricEncryptData(void* pData, void* pType);
  char* GetSymmetricKeyIV(void* pData, void* pType);
  char* GeneratePKCS7SignedData(void* pData, void* pType);
  char* GetHardwareInfo(void* pData, void* pType);

 private:
  struct Argument;
  // Runs the common steps of a handler that calls core slot |slot|.
  char* CallCore(int slot, void* pData, const Argument* args, int count);
  char* IssueLoadFailure();

  void* m_hVZIssueModuleLib = nullptr;
  void* m_hVZUseModuleLib = nullptr;
  _UseFunctionList m_UseFunctionList;
  _IssueFunctionList m_IssueFunctionList;
  // Two copies of the load-failure reply: the handlers answer copies of the
  // second; the first is kept as the original module kept it, never read.
  char* m_pszLoadFailReply = nullptr;
  char* m_pszModuleLoadFailReply = nullptr;
};

namespace Json {
class Value;
}

namespace bridge::detail {
// wipe_strings overwrites with zero bytes, in place, every text of the tree
// at any depth, whatever its member name (array elements too), before the
// tree is freed.
void wipe_strings(Json::Value& value);
// The reader keeps the length of a string value in 32 bits: a request of
// kRequestLimit octets or more is refused before it is parsed.
inline constexpr size_t kRequestLimit = 0x7FFFFFFF;  // 2^31 - 1
// What the reader builds is bounded too.  Every value and member name of
// the tree takes a block of its own, some fifty times the octets of a tiny
// value's text; a member name is held three times over while it is read
// (and would be kept cut past 2^30 octets); a number's text is copied three
// times over to convert it.  A request holding more than kValueLimit
// values and names together, a string that may be a member name longer
// than kNameLimit octets, or a word (a number or a literal) longer than
// kWordLimit octets, is refused before it is parsed: anywhere in the text,
// after the root too.  A command's request needs fewer than twenty values,
// with names of a few letters.
inline constexpr size_t kValueLimit = 100000;
inline constexpr size_t kNameLimit = 4096;
inline constexpr size_t kWordLimit = 4096;
// What one pass over a request finds, without parsing it: strings and
// comments are told apart as the reader tells them, so a quote inside a
// comment starts nothing.
struct RequestShape {
  // The length, between its quotes, of the longest string that may be a
  // member name: one followed, after blanks, by anything but what may
  // follow a value (',', '}', ']', a comment or the end).
  size_t longest_name = 0;
  // Strings, '[' and '{', and words: one for each value and member name
  // the reader makes of the text, and one for each it passes over (after
  // the root, a stray token after a comment).  Of a text it gives up on, it
  // may make one more: the place of the value it then failed to read.
  size_t values = 0;
  // The longest word: a run of octets outside strings and comments that
  // holds no blank, no quote, no slash and nothing of the structure.
  size_t longest_word = 0;
};
RequestShape scan_request(const char* text, size_t length);
// request_length: the length of |request| when the reader can hold it
// whole and its shape is within the bounds above; false, after reading at
// most kRequestLimit octets, when it is not.
bool request_length(const char* request, size_t& length);
}  // namespace bridge::detail

// The one module object of the process; null at load and after a failed load.
extern vzModule* g_pVzModule;

#endif
