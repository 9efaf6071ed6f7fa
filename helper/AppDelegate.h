// The helper's application delegate: it holds nothing and does nothing.
#ifndef MORV_HELPER_APPDELEGATE_H
#define MORV_HELPER_APPDELEGATE_H

#include "app_kit.h"

namespace helper {

class AppDelegate : public ApplicationDelegate {
 public:
  void applicationDidFinishLaunching() override;
  void applicationWillTerminate() override;
};

}  // namespace helper

#endif
