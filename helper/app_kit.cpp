#include "app_kit.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdio>

namespace helper {
namespace {

// The window system's own handler of a lost display connection ends the
// process with status 1, which the host would read as OK.  A lost display
// is no answer from the user: it is answered as Cancel.
int on_display_lost(Display*) {
  static const char kLine[] = "vzClientAttach: the display connection was lost, answered as Cancel\n";
  ssize_t written = write(2, kLine, sizeof kLine - 1);
  (void)written;
  _exit(0);
}

}  // namespace

void center(GtkWindow* window) {
  if (window != nullptr) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
}

int ApplicationMain(int argc, char** argv, ApplicationDelegate& delegate,
                    ViewControllerBase& controller, WindowDescription describe) {
  // Only the program name goes to GTK, so no argument can act as one of its
  // options (a display or a module to load).
  char* program = argc > 0 ? argv[0] : nullptr;
  char* gtk_args[] = {program, nullptr};
  int gtk_argc = program ? 1 : 0;
  char** gtk_argv = gtk_args;
  // X11 only: there the window can be centred and the end of the display
  // connection can be caught (other backends end the process with status 1).
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&gtk_argc, &gtk_argv) || !GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    std::fprintf(stderr, "vzClientAttach: no display available, cannot ask OK or Cancel\n");
    return 0;
  }
  XSetIOErrorHandler(&on_display_lost);
  GtkWindow* window = describe(controller);
  controller.setWindow(window);
  controller.viewDidLoad();
  delegate.applicationDidFinishLaunching();
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_main();
  delegate.applicationWillTerminate();
  return 0;
}

}  // namespace helper
