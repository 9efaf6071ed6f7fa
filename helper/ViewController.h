// The controller of the helper's one window: OK ends the process with
// status 1, Cancel with status 0.
#ifndef MORV_HELPER_VIEWCONTROLLER_H
#define MORV_HELPER_VIEWCONTROLLER_H

#include "app_kit.h"

namespace helper {

class ViewController : public ViewControllerBase {
 public:
  // Centres the window on the screen.
  void viewDidLoad() override;
  // Passes the object on; nothing else.
  void setRepresentedObject(void* object) override;
  // Action of the OK button: exit(1).
  [[noreturn]] void okButtonClicked(void* sender);
  // Action of the Cancel button, and of closing or losing the window: exit(0).
  [[noreturn]] void cancelButtonClicked(void* sender);
};

// The window description: a window titled "vzClientAttach" with the OK and
// Cancel buttons side by side, wired to the controller's actions; closing
// the window, or its destruction by another client, counts as Cancel.
GtkWindow* MainWindow(ViewControllerBase& controller);

}  // namespace helper

#endif
