#include "Platform.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <netpacket/packet.h>
#else
#include <net/if_dl.h>
#endif

#include "morv_config.h"

namespace morv::util {

Platform::~Platform() = default;

std::string Platform::homeDirectory() const {
  static_assert(sizeof(MORV_HOME_DIR) >= 1);
  if (MORV_HOME_DIR[0] != '\0') return MORV_HOME_DIR;
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  size_t size = hint > 0 ? static_cast<size_t>(hint) : 1024;
  // The recommended size is a hint: grow the buffer while the look-up says
  // it is too small.
  for (int attempt = 0; attempt < 8; ++attempt, size *= 2) {
    std::vector<char> buffer(size);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE) continue;
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return {};
    return found->pw_dir;
  }
  return {};
}

std::string Platform::volumesDirectory() const {
  if (MORV_VOLUMES_DIR[0] != '\0') return MORV_VOLUMES_DIR;
  return "/Volumes";
}

bool Platform::interfaceAddresses(std::vector<InterfaceAddress>& out) const {
  out.clear();
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (struct ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    InterfaceAddress entry;
    entry.name = it->ifa_name != nullptr ? it->ifa_name : "";
    const struct sockaddr* address = it->ifa_addr;
    if (address != nullptr && address->sa_family == AF_INET) {
      entry.family = InterfaceAddress::Family::kIPv4;
      const auto* in = reinterpret_cast<const struct sockaddr_in*>(address);
      std::memcpy(entry.ipv4, &in->sin_addr, sizeof entry.ipv4);
#if defined(__linux__)
    } else if (address != nullptr && address->sa_family == AF_PACKET) {
      entry.family = InterfaceAddress::Family::kLink;
      const auto* ll = reinterpret_cast<const struct sockaddr_ll*>(address);
      size_t n = ll->sll_halen <= sizeof ll->sll_addr ? ll->sll_halen : sizeof ll->sll_addr;
      entry.link.assign(ll->sll_addr, ll->sll_addr + n);
#else
    } else if (address != nullptr && address->sa_family == AF_LINK) {
      entry.family = InterfaceAddress::Family::kLink;
      const auto* dl = reinterpret_cast<const struct sockaddr_dl*>(address);
      const auto* bytes = reinterpret_cast<const unsigned char*>(LLADDR(dl));
      entry.link.assign(bytes, bytes + dl->sdl_alen);
#endif
    }
    out.push_back(std::move(entry));
  }
  freeifaddrs(list);
  return true;
}

std::time_t Platform::now() const { return std::time(nullptr); }

const Platform& Platform::system() {
  static const Platform platform;
  return platform;
}

}  // namespace morv::util
