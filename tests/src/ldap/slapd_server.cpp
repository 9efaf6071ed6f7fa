#include "slapd_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "process.h"

namespace morv_test {

namespace {

// The attributes and classes the national directories use beyond the
// standard schema, under a private UUID arc.
const char kTestSchema[] = R"(
attributetype ( 2.25.290417539028464093171207823651874011.1.1 NAME 'signCertificate'
  EQUALITY certificateExactMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.8 )
attributetype ( 2.25.290417539028464093171207823651874011.1.2 NAME 'certificateTrustList'
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.49 )
attributetype ( 2.25.290417539028464093171207823651874011.1.3 NAME 'testBlob'
  EQUALITY octetStringMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.40 )
objectclass ( 2.25.290417539028464093171207823651874011.2.1 NAME 'pkiCTL'
  SUP top STRUCTURAL MUST cn MAY certificateTrustList )
objectclass ( 2.25.290417539028464093171207823651874011.2.2 NAME 'testHolder'
  SUP top AUXILIARY MAY ( signCertificate $ testBlob ) )
)";

bool can_connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

std::string random_password() {
  std::random_device rd;
  std::string s;
  const char digits[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) s += digits[rd() % 16];
  return s;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

std::string base64(const std::string& bytes) {
  static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += t[v >> 18]; out += t[(v >> 12) & 63]; out += t[(v >> 6) & 63]; out += t[v & 63];
  }
  if (i + 1 == bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += t[v >> 18]; out += t[(v >> 12) & 63]; out += "==";
  } else if (i + 2 == bytes.size()) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += t[v >> 18]; out += t[(v >> 12) & 63]; out += t[(v >> 6) & 63]; out += '=';
  }
  return out;
}

std::string ldif_binary(const std::string& name, const std::string& bytes) {
  return name + ":: " + base64(bytes) + "\n";
}

SlapdServer::SlapdServer() {
  setenv("LDAPNOINIT", "1", 1);
  m_password = random_password();
  write_file(m_dir.file("test.schema"), kTestSchema);
  write_file(m_dir.file("rootpw"), m_password);
  mkdir(m_dir.file("db").c_str(), 0700);
  std::string conf;
  conf += "include /etc/ldap/schema/core.schema\n";
  conf += "include /etc/ldap/schema/cosine.schema\n";
  conf += "include /etc/ldap/schema/inetorgperson.schema\n";
  conf += "include " + m_dir.file("test.schema") + "\n";
  conf += "pidfile " + m_dir.file("slapd.pid") + "\n";
  conf += "argsfile " + m_dir.file("slapd.args") + "\n";
  conf += "modulepath /usr/lib/ldap\nmoduleload back_mdb\n";
  conf += "database mdb\nmaxsize 67108864\n";
  conf += "suffix \"c=KR\"\nrootdn \"cn=admin,c=KR\"\n";
  conf += "rootpw " + m_password + "\n";
  conf += "directory " + m_dir.file("db") + "\n";
  write_file(m_dir.file("slapd.conf"), conf);
  if (!start_once() && !start_once()) {
    m_port = 0;
    return;
  }
}

bool SlapdServer::start_once() {
  int port = free_port();
  if (port == 0) {
    m_error = "no free port";
    return false;
  }
  std::string log = m_dir.file("slapd.log");
  std::string conf = m_dir.file("slapd.conf");
  std::string listen = "ldap://127.0.0.1:" + std::to_string(port) + "/";
  pid_t pid = fork();
  if (pid < 0) {
    m_error = "fork failed";
    return false;
  }
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    execl("/usr/sbin/slapd", "slapd", "-d", "0", "-f", conf.c_str(), "-h", listen.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      m_error = "slapd exited early; its log:\n" + read_text(log);
      std::fprintf(stderr, "%s\n", m_error.c_str());
      return false;
    }
    if (can_connect(port)) {
      m_pid = pid;
      m_port = port;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  m_error = "slapd did not listen within 10 s; its log:\n" + read_text(log);
  std::fprintf(stderr, "%s\n", m_error.c_str());
  return false;
}

void SlapdServer::stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

SlapdServer::~SlapdServer() { stop(); }

std::string SlapdServer::url() const { return "ldap://127.0.0.1:" + std::to_string(m_port) + "/"; }

std::string SlapdServer::add(const std::string& ldif) const {
  auto r = run_process({"ldapadd", "-x", "-H", url(), "-D", "cn=admin,c=KR", "-y", m_dir.file("rootpw")},
                       ldif);
  if (r.status == 0) return "";
  return "ldapadd failed (" + std::to_string(r.status) + "): " + r.out + r.err;
}

std::vector<std::string> SlapdServer::values(const std::string& dn, const std::string& attribute) const {
  auto r = run_process({"ldapsearch", "-LLL", "-x", "-o", "ldif-wrap=no", "-H", url(), "-b", dn, "-s",
                        "base", attribute});
  std::vector<std::string> out;
  std::istringstream in(r.out);
  std::string prefix = attribute + ":: ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string b64 = line.substr(prefix.size());
    // Base64 back to bytes.
    std::string bytes;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : b64) {
      int v;
      if (c >= 'A' && c <= 'Z') v = c - 'A';
      else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
      else if (c >= '0' && c <= '9') v = c - '0' + 52;
      else if (c == '+') v = 62;
      else if (c == '/') v = 63;
      else continue;
      acc = (acc << 6) | static_cast<uint32_t>(v);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes += static_cast<char>((acc >> bits) & 0xFF);
      }
    }
    out.push_back(bytes);
  }
  return out;
}

}  // namespace morv_test
