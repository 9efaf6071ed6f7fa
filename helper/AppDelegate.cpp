#include "AppDelegate.h"

namespace helper {

void AppDelegate::applicationDidFinishLaunching() {}

void AppDelegate::applicationWillTerminate() {}

}  // namespace helper
