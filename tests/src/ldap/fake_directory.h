// A scripted LDAP server for the directory tests: a TCP listener on a free
// port of 127.0.0.1 that runs a script on each connection (on a thread of its
// own), for the answers no real server gives: replies cut off, trickled,
// oversized or pointing elsewhere. Also listeners that never answer, to see
// whether anything connected to them, and the BER needed to write replies.
#ifndef MORV_TESTS_SRC_LDAP_FAKE_DIRECTORY_H
#define MORV_TESTS_SRC_LDAP_FAKE_DIRECTORY_H

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace morv_test {

// BER of LDAP messages (RFC 4511), definite lengths.
std::string ber(unsigned char tag, const std::string& content);
std::string ldap_message(int id, const std::string& protocol_op);
// A result (bind response 0x61, search done 0x65) with an optional referral
// URL; the code in its shortest two's-complement form, negative ones too.
std::string ldap_result(int id, unsigned char tag, int code, const std::string& referral = "");
std::string search_entry(int id, const std::string& dn, const std::string& attribute,
                         const std::vector<std::string>& values);
// An entry of several attributes, in the order given.
using Attribute = std::pair<std::string, std::vector<std::string>>;
std::string search_entry(int id, const std::string& dn, const std::vector<Attribute>& attributes);
// An entry whose attribute list holds `attributes` as given: encoded
// attributes back to back, or octets no attribute reads as.
std::string search_entry_raw(int id, const std::string& dn, const std::string& attributes);
std::string search_reference(int id, const std::string& url);
// An intermediate response (RFC 4511 4.13) of operation `id` named by `oid`.
std::string intermediate_response(int id, const std::string& oid);
// An entry of one attribute whose values are `head`, then `count` copies of
// `value`, then `tail` (head and tail encoded as encoded_values writes
// them): for entries of millions of values, built in one buffer without a
// string per value.
std::string search_entry_repeated(int id, const std::string& dn, const std::string& attribute,
                                  const std::string& head, const std::string& value, size_t count,
                                  const std::string& tail);
// The encodings of the values, back to back.
std::string encoded_values(const std::vector<std::string>& values);
// An unsolicited notification (message id 0, an extended response) named by
// `oid`, carrying `diagnostic` as its diagnostic message.
std::string unsolicited_notification(const std::string& oid, const std::string& diagnostic = "");
constexpr char kNoticeOfDisconnection[] = "1.3.6.1.4.1.1466.20036";

// Protocol-op tags of the requests a client sends.
constexpr int kBindRequest = 0x60;
constexpr int kUnbindRequest = 0x42;
constexpr int kSearchRequest = 0x63;
constexpr int kAbandonRequest = 0x50;

class FakeDirectory {
 public:
  // One accepted connection, as the script sees it. Every wait ends when the
  // server stops, so no script outlives its server.
  class Connection {
   public:
    Connection(int fd, int stop_fd) : m_fd(fd), m_stop(stop_fd) {}
    // Reads one whole request: its message id and protocol-op tag. False when
    // the peer closed, the server stopped (and nothing is left to read) or the
    // request is no LDAP message.
    bool read_request(int* id, int* op);
    // Sends all of the bytes; false when the peer is gone.
    bool send(const std::string& bytes);
    // Waits until the peer closes (what it sends meanwhile is read and
    // dropped), the server stops, or `at_most` passes. A stalled server.
    void hold(std::chrono::milliseconds at_most);
    // Waits `d` unless the server stops first (false then).
    bool pause(std::chrono::milliseconds d);
    // Sends `bytes` over and over until the peer is gone or the server
    // stops: a flood.
    void repeat(const std::string& bytes);
    // Reads what the peer sends `chunk` octets at a time, `gap` apart, until
    // the peer closes, the server stops or `at_most` passes: a server that
    // takes a request slowly, never stopping long.
    void drain_slowly(size_t chunk, std::chrono::milliseconds gap, std::chrono::milliseconds at_most);
    // Closes the connection at once, as a server that goes away does: the
    // peer reads its end, and what the peer writes after is refused (a
    // reset). Every later call of the script sees a socket that is not
    // connected.
    void close();

   private:
    bool readable(std::chrono::milliseconds at_most);
    bool read_exact(unsigned char* out, size_t n);
    int m_fd;
    int m_stop;
  };
  using Script = std::function<void(Connection&)>;

  explicit FakeDirectory(Script script);
  // Stops every script, closes every connection and joins the threads.
  ~FakeDirectory();
  FakeDirectory(const FakeDirectory&) = delete;
  FakeDirectory& operator=(const FakeDirectory&) = delete;

  int port() const { return m_port; }  // 0 when it could not listen
  int connections() const { return m_accepted.load(); }

 private:
  void accept_loop();

  Script m_script;
  int m_listen = -1;
  int m_stop[2] = {-1, -1};  // a pipe whose closing stops every wait
  int m_port = 0;
  std::atomic<int> m_accepted{0};
  std::mutex m_mutex;
  std::vector<std::thread> m_threads;
  std::vector<int> m_fds;
  std::thread m_acceptor;
};

// A listener that never accepts: a connection made to it waits in its
// backlog, where pending() sees it. TCP on 127.0.0.1, or a local socket.
class Bystander {
 public:
  Bystander();                                // TCP, free port
  explicit Bystander(const std::string& path);  // local socket at path
  ~Bystander();
  Bystander(const Bystander&) = delete;
  Bystander& operator=(const Bystander&) = delete;
  int port() const { return m_port; }
  bool listening() const { return m_fd >= 0; }
  bool pending() const;

 private:
  int m_fd = -1;
  int m_port = 0;
  std::string m_path;
};

// A TCP listener on 127.0.0.1 whose backlog is full: a connection to it is
// never established (the kernel drops its SYNs), as to a blackholed address.
class FullListener {
 public:
  FullListener();
  ~FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  int port() const { return m_port; }
  bool listening() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
  int m_port = 0;
  std::vector<int> m_fillers;  // the connections that fill the backlog
};

// "ldapi://" and the percent-encoded path.
std::string ldapi_url(const std::string& path);

}  // namespace morv_test

#endif
