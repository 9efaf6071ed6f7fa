// A small application layer on GTK 3 in the place of the desktop framework
// the program was written for: an application delegate, a view controller
// owning the one window, and the application's main entry that runs the
// event loop.
#ifndef MORV_HELPER_APP_KIT_H
#define MORV_HELPER_APP_KIT_H

#include <gtk/gtk.h>

namespace helper {

// The application's delegate: told when the application has started and
// when it ends.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() {}
  virtual void applicationWillTerminate() {}
};

// Controls one window.  The application gives it the window built from the
// window description and then calls viewDidLoad.
class ViewControllerBase {
 public:
  virtual ~ViewControllerBase() = default;
  virtual void viewDidLoad() {}
  virtual void setRepresentedObject(void* object) { m_representedObject = object; }
  void* representedObject() const { return m_representedObject; }
  GtkWindow* window() const { return m_window; }
  void setWindow(GtkWindow* window) { m_window = window; }

 private:
  void* m_representedObject = nullptr;
  GtkWindow* m_window = nullptr;
};

// center places |window| in the middle of its screen.
void center(GtkWindow* window);

// Builds the window a controller controls (the window description).
using WindowDescription = GtkWindow* (*)(ViewControllerBase& controller);

// ApplicationMain opens the display, builds the window with |describe|,
// hands it to |controller| (viewDidLoad), tells |delegate| the application
// has started, shows the window and runs the event loop.  The controller's
// actions end the process.  With no (X11) display it writes one line on
// standard error and answers 0; a display connection lost while the window
// is up ends the process with 0 and one line on standard error, never with
// the status of OK.  The arguments are not given to GTK: their values are
// not looked at.
int ApplicationMain(int argc, char** argv, ApplicationDelegate& delegate,
                    ViewControllerBase& controller, WindowDescription describe);

}  // namespace helper

#endif
