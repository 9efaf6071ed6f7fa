// Trust lists: what the unit shares with its tests.
#ifndef MORV_SRC_CTL_INTERNAL_H
#define MORV_SRC_CTL_INTERNAL_H

#include <string>

namespace pki::ctl {

// The PEM file of trust anchors read at every check: the build setting
// MORV_TRUST_ANCHORS. Tests point it elsewhere to see a missing or other
// anchor; nothing else changes it.
std::string& anchor_file();

}  // namespace pki::ctl

#endif
