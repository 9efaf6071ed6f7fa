// vzClientAttach: with no argument prints the user's login name; with one
// argument asks OK or Cancel in a window and ends with status 1 (OK) or 0
// (Cancel); with more arguments does nothing.
#include <unistd.h>

#include <cstdio>

#include "AppDelegate.h"
#include "ViewController.h"
#include "command_line.h"

namespace {

const char* login_name() { return getlogin(); }

int run_window(int argc, char** argv) {
  helper::AppDelegate delegate;
  helper::ViewController controller;
  return helper::ApplicationMain(argc, argv, delegate, controller, &helper::MainWindow);
}

}  // namespace

int main(int argc, char** argv) {
  return helper::run_command_line(argc, argv, {&login_name, &run_window, stdout});
}
