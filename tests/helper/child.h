// Child processes for the helper tests: started in the background with
// their output in files, waited for with a time limit.
#ifndef MORV_TESTS_HELPER_CHILD_H
#define MORV_TESTS_HELPER_CHILD_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace helper_test {

struct ChildOptions {
  bool without_display = false;  // DISPLAY and WAYLAND_DISPLAY removed
  bool new_session = false;      // no controlling terminal (setsid)
  int pass_fd = -1;              // a descriptor kept open in the child
  std::vector<std::string> env;  // NAME=VALUE settings added for the child
};

class Child {
 public:
  // Starts argv[0] (a path) with the arguments.
  Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return m_pid > 0; }
  // Waits at most |ms| milliseconds; answers the exit status, -2 when the
  // time ran out (the child is then killed) and -1 for a signal.
  int wait(int ms);
  bool running();
  // Asks the child to end (SIGTERM) and waits for it, at most 5 s.
  void terminate();
  std::string out() const;
  std::string err() const;

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_status = -1;
  std::string m_out_path;
  std::string m_err_path;
};

}  // namespace helper_test

#endif
