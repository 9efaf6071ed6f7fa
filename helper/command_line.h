// The command line of vzClientAttach, apart from the window so that it can
// run without a display: the form is chosen by the number of arguments.
#ifndef MORV_HELPER_COMMAND_LINE_H
#define MORV_HELPER_COMMAND_LINE_H

#include <cstdio>

namespace helper {

// The three forms, by the number of arguments after the program name.
enum class Form {
  kLoginName,  // none: print the login name
  kWindow,     // exactly one (its value is not looked at): ask OK or Cancel
  kNothing,    // two or more: do nothing
};

// form_for answers the form for a main() argument count (program name
// included).
Form form_for(int argc);

// What the command line needs from the system, replaceable in tests.
struct Hooks {
  // The login name, or null when there is none (getlogin).
  const char* (*login_name)();
  // Runs the window form and answers the exit status (1 OK, 0 Cancel).
  int (*run_window)(int argc, char** argv);
  // Where the login name is written.
  std::FILE* out;
};

// run_command_line carries out the form for |argc|/|argv| and answers the
// exit status: the login-name form writes the name with no line end (and
// nothing when there is no login name) and answers 0; the window form
// answers what |hooks.run_window| answers; any other form answers 0.
int run_command_line(int argc, char** argv, const Hooks& hooks);

}  // namespace helper

#endif
