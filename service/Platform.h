// The service's view of the host: the user's home folder, the folder under
// which removable volumes are mounted, the network interfaces and the clock.
// The shipped library answers from the system and from its compiled-in
// build settings (MORV_HOME_DIR, MORV_VOLUMES_DIR); no environment variable
// changes what it reads.  Tests hand other Platform objects to the classes
// that take one.
#ifndef MORV_SERVICE_PLATFORM_H
#define MORV_SERVICE_PLATFORM_H

#include <ctime>
#include <string>
#include <vector>

namespace morv::util {

// One entry of the host's interface address list, in the system's order.
struct InterfaceAddress {
  enum class Family { kOther, kIPv4, kLink };
  std::string name;                  // interface name ("en0", "eth0")
  Family family = Family::kOther;
  unsigned char ipv4[4] = {};        // kIPv4: the address, network order
  std::vector<unsigned char> link;   // kLink: the link-level (MAC) address
};

class Platform {
 public:
  virtual ~Platform();

  // homeDirectory answers the home folder of the user who runs the process:
  // the build setting MORV_HOME_DIR when it is set, else the home field of
  // the user database entry of the real user id ($HOME is never read).  The
  // empty text when it cannot be determined.
  virtual std::string homeDirectory() const;
  // volumesDirectory answers the folder of the mounted volumes (the build
  // setting MORV_VOLUMES_DIR, "/Volumes" when it is empty).
  virtual std::string volumesDirectory() const;
  // interfaceAddresses fills |out| with the host's interface addresses in
  // the system's order; false (|out| emptied) when they cannot be read.
  virtual bool interfaceAddresses(std::vector<InterfaceAddress>& out) const;
  // now answers the current time.
  virtual std::time_t now() const;

  // system answers the platform of the shipped library (one per process).
  static const Platform& system();
};

}  // namespace morv::util

#endif
