#include "command_line.h"

namespace helper {

Form form_for(int argc) {
  if (argc <= 1) return Form::kLoginName;
  if (argc == 2) return Form::kWindow;
  return Form::kNothing;
}

int run_command_line(int argc, char** argv, const Hooks& hooks) {
  switch (form_for(argc)) {
    case Form::kLoginName: {
      // Without a controlling terminal there may be no login name: then
      // nothing is printed.
      const char* name = hooks.login_name();
      if (name != nullptr) {
        std::fprintf(hooks.out, "%s", name);
        std::fflush(hooks.out);
      }
      return 0;
    }
    case Form::kWindow:
      return hooks.run_window(argc, argv);
    case Form::kNothing:
      break;
  }
  return 0;
}

}  // namespace helper
