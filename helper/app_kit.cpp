#include "app_kit.h"

#include <cstdio>

namespace helper {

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
  if (!gtk_init_check(&gtk_argc, &gtk_argv)) {
    std::fprintf(stderr, "vzClientAttach: no display available, cannot ask OK or Cancel\n");
    return 0;
  }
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
