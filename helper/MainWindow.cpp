// The window description of the helper (what an interface file would hold).
#include "ViewController.h"

namespace helper {
namespace {

void on_ok(GtkButton* button, gpointer controller) {
  static_cast<ViewController*>(controller)->okButtonClicked(button);
}

void on_cancel(GtkButton* button, gpointer controller) {
  static_cast<ViewController*>(controller)->cancelButtonClicked(button);
}

// There is no application menu to quit from here: closing the window is
// the answer Cancel, not a process left running without a window.
gboolean on_close(GtkWidget* window, GdkEvent*, gpointer controller) {
  static_cast<ViewController*>(controller)->cancelButtonClicked(window);
}

// Another client may destroy the window outright (XDestroyWindow): no
// answer can come any more, so that too is Cancel, not a process running on
// without a window.
void on_destroy(GtkWidget* window, gpointer controller) {
  static_cast<ViewController*>(controller)->cancelButtonClicked(window);
}

}  // namespace

GtkWindow* MainWindow(ViewControllerBase& base) {
  auto* controller = static_cast<ViewController*>(&base);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "vzClientAttach");
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 120);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(window), 16);

  // Two buttons of equal size filling the window: OK on the left half,
  // Cancel on the right.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
  GtkWidget* ok = gtk_button_new_with_label("OK");
  GtkWidget* cancel = gtk_button_new_with_label("Cancel");
  gtk_box_pack_start(GTK_BOX(box), ok, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), cancel, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  g_signal_connect(ok, "clicked", G_CALLBACK(on_ok), controller);
  g_signal_connect(cancel, "clicked", G_CALLBACK(on_cancel), controller);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_close), controller);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), controller);
  gtk_widget_grab_focus(cancel);
  return GTK_WINDOW(window);
}

}  // namespace helper
