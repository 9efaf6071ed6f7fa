// NPKIStorage: walks a national-PKI storage root ("NPKI") and records every
// certificate folder in it, and lists the mounted volumes.
//
// Storage roots: <home>/Library/Preferences/NPKI for STORAGE_HDD and
// <volumes>/<name>/NPKI for STORAGE_USB, home and volumes folder from the
// Platform.  A certificate folder is a folder that holds a regular file named
// exactly "signCert.der" and whose absolute path contains one of the folder
// patterns ("<authority>/USER/cn=", any case).  The walk is depth-first and
// pre-order, entries in byte order of their names (strcmp), symbolic links
// below the root never followed, and on a volume the "NPKI" itself must not
// be a symbolic link (the user's own root may be one: the user set it up).
// It works with directory descriptors and leaves the process's working
// directory alone.  It enters folders at most kMaxDepth levels below the
// root (the store's layout needs three): the entries of a folder at that
// depth are still checked, folders among them are not entered.  Its stack
// use is bounded by that depth and its memory is linear in the names it
// reads; it has no limit on the number of folders or on path lengths.
#ifndef MORV_SERVICE_NPKISTORAGE_H
#define MORV_SERVICE_NPKISTORAGE_H

#include <memory>
#include <string>
#include <vector>

#include "CertInfo.h"
#include "CertPairInfo.h"
#include "Platform.h"

namespace morv::security::cert {

class NPKIStorage {
 public:
  // The folder patterns, tried in this order.
  static constexpr const char* kFolderPatterns[] = {"MORV/USER/cn=",    "ulmira/USER/cn=", "Dalvena/USER/cn=",
                                                    "Pirolex/USER/cn=", "Quenbar/USER/cn=", "ZORTEK/USER/cn="};
  // The file whose presence makes a certificate folder.
  static constexpr const char* kSignCertFile = "signCert.der";
  // The deepest folder level below the root that the walk enters.
  static constexpr int kMaxDepth = 32;

  using EntryCheck = void (NPKIStorage::*)(char*);

  // |platform| gives the home and volumes folders; it must outlive the
  // storage object.
  explicit NPKIStorage(const morv::util::Platform& platform = morv::util::Platform::system());
  virtual ~NPKIStorage();

  // findCertList: null for a type other than STORAGE_HDD and STORAGE_USB;
  // otherwise the certificate folders under the storage's root in walk order
  // (empty when the root cannot be entered or holds none).  |volume| is read
  // for STORAGE_USB only; a volume name that is empty of meaning as a folder
  // name ("." or ".."), or that holds "/" or a NUL, finds nothing, and so
  // does a volume whose "NPKI" is a symbolic link (the root cannot be
  // entered).  Every recorded path is absolute and has no symbolic link in
  // it: the root's own path resolved, every folder below reached without
  // following a link.
  std::shared_ptr<std::vector<CertPairInfo>> findCertList(StorageType type, std::string volume);
  // findNonSystemDiskList appends the names of the mounted volumes (folders
  // of the volumes folder that are not symbolic links and are readable, in
  // byte order) to |names|; answers 1.
  int findNonSystemDiskList(std::vector<std::string>& names);

  // scan_directory walks |path| (the root is entered even when it is a
  // symbolic link) and applies |check| (checkCertificate when null) to the
  // name of every entry of every folder it reads, recording folders in the
  // table.  A folder that cannot be entered writes
  // "DIR:<path>, [<errno>][<text>]" to standard output.
  void scan_directory(char* path, EntryCheck check);
  // checkCertificate records the folder being walked when |name| is a
  // regular file named exactly "signCert.der" and the absolute path matches
  // a folder pattern.  Only meaningful during a walk.
  void checkCertificate(char* name);
  // scanVolumeDirectory records the volume names found in |path|.
  void scanVolumeDirectory(char* path);

  // The table of the latest listing: folder paths (ending with "/") or
  // volume names.
  const std::vector<std::string>& table() const { return m_table; }

 private:
  // walkRoot walks the opened root |directory| (left open) whose resolved
  // absolute path is |absolute|.
  void walkRoot(int directory, std::string absolute, EntryCheck check);
  void walk(int directory, int depth, EntryCheck check);

  const morv::util::Platform* m_platform;
  std::vector<std::string> m_table;
  // During a walk: the folder being read and its absolute path.  The walk
  // appends a name to the path as it enters a folder and cuts it off again
  // as it leaves, so one string serves every level.
  int m_currentFd = -1;
  std::string m_currentPath;
};

}  // namespace morv::security::cert

#endif
