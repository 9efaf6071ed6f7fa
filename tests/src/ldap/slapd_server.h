// A real OpenLDAP server for the directory tests: slapd with an mdb database
// under "c=KR" in a temporary folder, on a free port of 127.0.0.1, run as a
// child of the test program and loaded with ldapadd.
#ifndef MORV_TESTS_SRC_LDAP_SLAPD_SERVER_H
#define MORV_TESTS_SRC_LDAP_SLAPD_SERVER_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace morv_test {

class SlapdServer {
 public:
  // Starts the server; on failure (logged) port() is 0. Sets LDAPNOINIT=1 so
  // neither the tools nor the library under test read any ldap.conf.
  SlapdServer();
  // SIGTERM, then SIGKILL after 5 s; the folder is removed.
  ~SlapdServer();
  SlapdServer(const SlapdServer&) = delete;
  SlapdServer& operator=(const SlapdServer&) = delete;

  int port() const { return m_port; }
  const std::string& error() const { return m_error; }
  // "ldap://127.0.0.1:<port>/"
  std::string url() const;
  // Adds the entries of an LDIF text as the root DN; "" or ldapadd's output.
  std::string add(const std::string& ldif) const;
  // The values of one attribute of one entry, in the order the server sends
  // them (ldapsearch, scope base).
  std::vector<std::string> values(const std::string& dn, const std::string& attribute) const;

 private:
  bool start_once();
  void stop();

  TempDir m_dir;
  std::string m_password;
  pid_t m_pid = -1;
  int m_port = 0;
  std::string m_error;
};

// A port of 127.0.0.1 that nothing listens on just now.
int free_port();

// LDIF helpers: "name:: <base64>" lines.
std::string base64(const std::string& bytes);
std::string ldif_binary(const std::string& name, const std::string& bytes);

}  // namespace morv_test

#endif
