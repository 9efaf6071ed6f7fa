// StoreFile: how the files of a certificate folder are read.  A certificate
// store lies on disks and volumes that anyone may have prepared, and its
// folders may change between a listing and any later command, so a file of
// a folder is read only when it is what a certificate or key file is: a
// regular file, reached without a symbolic link anywhere on its path, of at
// most kStoreFileLimit octets.  Anything else reads as a missing file.
#ifndef MORV_SERVICE_STOREFILE_H
#define MORV_SERVICE_STOREFILE_H

#include <cstddef>
#include <string>

#include "BinData.h"

namespace morv::security::cert {

// Real certificates and key files are a few kilobytes.
inline constexpr std::size_t kStoreFileLimit = std::size_t{1} << 20;

// readStoreFile: true with |out| holding the file's bytes (empty for an
// empty file); false with |out| empty when |path| is empty, when a folder on
// the way or the file itself is a symbolic link, when the file is not a
// regular file (a FIFO, a socket or a device is never waited on), is larger
// than kStoreFileLimit, or cannot be read whole.  A relative path starts at
// the working directory.
bool readStoreFile(const std::string& path, morv::util::BinData& out);

}  // namespace morv::security::cert

#endif
