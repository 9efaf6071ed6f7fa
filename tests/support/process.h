// Running external oracles (openssl, /usr/bin/python3) from tests.
#ifndef MORV_TESTS_SUPPORT_PROCESS_H
#define MORV_TESTS_SUPPORT_PROCESS_H

#include <string>
#include <vector>

namespace morv_test {

struct ProcessResult {
  int status = -1;     // exit status, or -1 if the program could not run or was killed
  std::string out;     // everything written to standard output
  std::string err;     // everything written to standard error
};

// Runs argv[0] (searched on PATH) with the given arguments, feeding `input`
// to its standard input, and waits for it.  No shell is involved.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = {});

// Runs the openssl command with the given arguments; fails the test when it
// does not exit with status 0 and returns its standard output.
std::string openssl(const std::vector<std::string>& args, const std::string& input = {});

// Runs /usr/bin/python3 -c <code> with the arguments; fails the test on a
// non-zero status and returns its standard output.
std::string python3(const std::string& code, const std::vector<std::string>& args = {},
                    const std::string& input = {});

}  // namespace morv_test

#endif
