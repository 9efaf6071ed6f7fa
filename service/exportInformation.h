// Helpers of the commands viewCertInfomationWithVID and getHardwareInfo.
#ifndef MORV_SERVICE_EXPORTINFORMATION_H
#define MORV_SERVICE_EXPORTINFORMATION_H

#include <string>
#include <vector>

#include "Platform.h"

// ReplaceString replaces, left to right, every occurrence of |from| in
// |text| by |to|, searching again where |to| was put.  An empty |from|
// changes nothing.
void ReplaceString(std::string& text, const char* from, const char* to);

// hardwareAddresses picks the first IPv4 entry whose interface name contains
// "en" or "eth" and that interface's link-level address (exactly six bytes;
// the first that is not all zero, colons removed): |ip| dotted decimal,
// |mac| 12 lower-case hex digits, "00:00:00:00:00:00" when every link-level
// entry of the interface is zero, empty when it has none.  Both are empty
// when no interface qualifies.
void hardwareAddresses(const std::vector<morv::util::InterfaceAddress>& list, std::string& ip, std::string& mac);

#endif
