// The hardware identifiers: which interface is chosen and how its addresses
// are written; ReplaceString.
#include <gtest/gtest.h>

#include "exportInformation.h"

using morv::util::InterfaceAddress;

namespace {

InterfaceAddress ipv4(const char* name, unsigned a, unsigned b, unsigned c, unsigned d) {
  InterfaceAddress e;
  e.name = name;
  e.family = InterfaceAddress::Family::kIPv4;
  e.ipv4[0] = static_cast<unsigned char>(a);
  e.ipv4[1] = static_cast<unsigned char>(b);
  e.ipv4[2] = static_cast<unsigned char>(c);
  e.ipv4[3] = static_cast<unsigned char>(d);
  return e;
}

InterfaceAddress link(const char* name, std::vector<unsigned char> address) {
  InterfaceAddress e;
  e.name = name;
  e.family = InterfaceAddress::Family::kLink;
  e.link = std::move(address);
  return e;
}

const std::vector<unsigned char> kMac = {0x00, 0x1c, 0x42, 0xab, 0xcd, 0xef};
const std::vector<unsigned char> kZero(6, 0);

struct Case {
  const char* what;
  std::vector<InterfaceAddress> list;
  const char* ip;
  const char* mac;
};

TEST(HardwareInfo, ChoosesTheFirstEthernetStyleInterface) {
  const Case cases[] = {
      {"loopback only", {link("lo", kZero), ipv4("lo", 127, 0, 0, 1)}, "", ""},
      {"en0", {link("lo", kZero), link("en0", kMac), ipv4("lo", 127, 0, 0, 1), ipv4("en0", 192, 0, 2, 10)},
       "192.0.2.10", "001c42abcdef"},
      {"eth0 after a wireless one",
       {ipv4("wlp2s0", 10, 0, 0, 5), ipv4("eth0", 198, 51, 100, 7), link("eth0", kMac)}, "198.51.100.7",
       "001c42abcdef"},
      {"a name merely containing en", {ipv4("vmenet0", 10, 1, 2, 3), link("vmenet0", kMac)}, "10.1.2.3",
       "001c42abcdef"},
      {"no link-level entry", {ipv4("en1", 10, 1, 2, 3)}, "10.1.2.3", ""},
      {"all-zero link address", {ipv4("en1", 10, 1, 2, 3), link("en1", kZero)}, "10.1.2.3", "00:00:00:00:00:00"},
      {"zero first, real second", {ipv4("en1", 10, 1, 2, 3), link("en1", kZero), link("en1", kMac)}, "10.1.2.3",
       "001c42abcdef"},
      {"an address of eight bytes is no MAC",
       {ipv4("en2", 10, 1, 2, 3), link("en2", {1, 2, 3, 4, 5, 6, 7, 8})}, "10.1.2.3", ""},
      {"link entry of another interface", {ipv4("en0", 10, 1, 2, 3), link("en1", kMac)}, "10.1.2.3", ""},
      {"empty list", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string ip = "stale", mac = "stale";
    hardwareAddresses(c.list, ip, mac);
    EXPECT_EQ(ip, c.ip);
    EXPECT_EQ(mac, c.mac);
  }
}

TEST(HardwareInfo, ReplaceString) {
  struct {
    const char* text;
    const char* from;
    const char* to;
    const char* result;
  } cases[] = {
      {"a:b:c", ":", "", "abc"},   {"abc", "x", "y", "abc"}, {"aaa", "a", "ba", "bababa"},
      {"00:1c:42", ":", "-", "00-1c-42"}, {"abc", "", "z", "abc"}, {"", ":", "", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ReplaceString(text, c.from, c.to);
    EXPECT_EQ(text, c.result) << c.text << " " << c.from << " " << c.to;
  }
}

}  // namespace
