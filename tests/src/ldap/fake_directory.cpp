#include "fake_directory.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morv_test {

namespace {

// The identifier and definite length of an element of `length` contents octets.
std::string header(unsigned char tag, size_t length) {
  std::string out(1, static_cast<char>(tag));
  if (length < 0x80) {
    out += static_cast<char>(length);
  } else {
    std::string len;
    for (; length > 0; length >>= 8) len.insert(len.begin(), static_cast<char>(length & 0xFF));
    out += static_cast<char>(0x80 | len.size());
    out += len;
  }
  return out;
}

}  // namespace

std::string ber(unsigned char tag, const std::string& content) { return header(tag, content.size()) + content; }

namespace {

// A TCP socket listening on 127.0.0.1 at a port the system chose; -1 when
// it cannot be had.
int listen_on_loopback(int backlog, uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

// The shortest two's-complement form of v, negative values included.
std::string integer(unsigned char tag, int v) {
  std::string bytes;
  long long rest = v;
  for (;;) {
    bytes.insert(bytes.begin(), static_cast<char>(rest & 0xFF));
    const bool sign = (static_cast<unsigned char>(bytes.front()) & 0x80) != 0;
    rest >>= 8;  // arithmetic: -1 once only sign octets are left
    if ((rest == 0 && !sign) || (rest == -1 && sign)) break;
  }
  return ber(tag, bytes);
}

std::string octets(const std::string& s) { return ber(0x04, s); }

}  // namespace

std::string ldap_message(int id, const std::string& protocol_op) { return ber(0x30, integer(0x02, id) + protocol_op); }

std::string ldap_result(int id, unsigned char tag, int code, const std::string& referral) {
  std::string body = integer(0x0a, code) + octets("") + octets("");
  if (!referral.empty()) body += ber(0xa3, octets(referral));
  return ldap_message(id, ber(tag, body));
}

std::string search_entry(int id, const std::string& dn, const std::vector<Attribute>& attributes) {
  std::string list;
  for (const auto& [name, values] : attributes) {
    std::string vals;
    for (const auto& v : values) vals += octets(v);
    list += ber(0x30, octets(name) + ber(0x31, vals));
  }
  return ldap_message(id, ber(0x64, octets(dn) + ber(0x30, list)));
}

std::string search_entry_raw(int id, const std::string& dn, const std::string& attributes) {
  return ldap_message(id, ber(0x64, octets(dn) + ber(0x30, attributes)));
}

std::string search_entry(int id, const std::string& dn, const std::string& attribute,
                         const std::vector<std::string>& values) {
  return search_entry(id, dn, std::vector<Attribute>{{attribute, values}});
}

std::string search_reference(int id, const std::string& url) { return ldap_message(id, ber(0x73, octets(url))); }

std::string intermediate_response(int id, const std::string& oid) {
  return ldap_message(id, ber(0x79, ber(0x80, oid)));
}

std::string search_entry_repeated(int id, const std::string& dn, const std::string& attribute,
                                  const std::string& head, const std::string& value, size_t count,
                                  const std::string& tail) {
  const std::string one = octets(value);
  const size_t set = head.size() + one.size() * count + tail.size();
  const std::string name = octets(attribute);
  const std::string set_header = header(0x31, set);
  const size_t attribute_length = name.size() + set_header.size() + set;
  const std::string attribute_header = header(0x30, attribute_length);
  const size_t list = attribute_header.size() + attribute_length;
  const std::string list_header = header(0x30, list);
  const std::string entry_dn = octets(dn);
  const size_t entry = entry_dn.size() + list_header.size() + list;
  const std::string entry_header = header(0x64, entry);
  const std::string message_id = integer(0x02, id);
  const size_t message = message_id.size() + entry_header.size() + entry;
  std::string out = header(0x30, message);
  out.reserve(out.size() + message);
  out += message_id + entry_header + entry_dn + list_header + attribute_header + name + set_header + head;
  for (size_t i = 0; i < count; ++i) out += one;
  return out + tail;
}

std::string encoded_values(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += octets(v);
  return out;
}

std::string unsolicited_notification(const std::string& oid, const std::string& diagnostic) {
  std::string body = integer(0x0a, 0) + octets("") + octets(diagnostic) + ber(0x8a, oid);
  return ldap_message(0, ber(0x78, body));
}

std::string ldapi_url(const std::string& path) {
  std::string out = "ldapi://";
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// ---- Connection ----

bool FakeDirectory::Connection::readable(std::chrono::milliseconds at_most) {
  pollfd p[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
  int r;
  do {
    r = poll(p, 2, static_cast<int>(at_most.count()));
  } while (r < 0 && errno == EINTR);
  // What the peer sent before the server stopped is still read.
  return r > 0 && p[0].revents != 0;
}

bool FakeDirectory::Connection::read_exact(unsigned char* out, size_t n) {
  while (n > 0) {
    if (!readable(std::chrono::milliseconds(-1))) return false;
    ssize_t r = recv(m_fd, out, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    out += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool FakeDirectory::Connection::read_request(int* id, int* op) {
  unsigned char head[2];
  if (!read_exact(head, 2) || head[0] != 0x30) return false;
  size_t len = head[1];
  if (len & 0x80) {
    size_t n = len & 0x7F;
    unsigned char bytes[4];
    if (n == 0 || n > 4 || !read_exact(bytes, n)) return false;
    len = 0;
    for (size_t i = 0; i < n; ++i) len = (len << 8) | bytes[i];
  }
  if (len < 5 || len > (16u << 20)) return false;
  std::string body(len, '\0');
  if (!read_exact(reinterpret_cast<unsigned char*>(body.data()), len)) return false;
  auto at = [&](size_t i) { return static_cast<unsigned char>(body[i]); };
  size_t id_len = at(1);
  if (at(0) != 0x02 || id_len == 0 || id_len > 4 || 2 + id_len >= len) return false;
  int v = 0;
  for (size_t i = 0; i < id_len; ++i) v = (v << 8) | at(2 + i);
  *id = v;
  *op = at(2 + id_len);
  return true;
}

bool FakeDirectory::Connection::send(const std::string& bytes) {
  size_t put = 0;
  while (put < bytes.size()) {
    pollfd p[2] = {{m_fd, POLLOUT, 0}, {m_stop, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (p[1].revents != 0) return false;
    ssize_t w = ::send(m_fd, bytes.data() + put, bytes.size() - put, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (w <= 0) return false;
    put += static_cast<size_t>(w);
  }
  return true;
}

void FakeDirectory::Connection::hold(std::chrono::milliseconds at_most) {
  auto end = std::chrono::steady_clock::now() + at_most;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !readable(left)) return;
    char buf[512];
    ssize_t r = recv(m_fd, buf, sizeof buf, 0);
    if (r == 0 || (r < 0 && errno != EINTR)) return;
  }
}

void FakeDirectory::Connection::repeat(const std::string& bytes) {
  std::string batch;
  while (batch.size() < (1u << 16)) batch += bytes;
  while (send(batch)) {
  }
}

void FakeDirectory::Connection::drain_slowly(size_t chunk, std::chrono::milliseconds gap,
                                             std::chrono::milliseconds at_most) {
  const auto end = std::chrono::steady_clock::now() + at_most;
  std::string buf(chunk, '\0');
  while (std::chrono::steady_clock::now() < end) {
    if (!pause(gap)) return;
    if (!readable(std::chrono::milliseconds(0))) continue;
    const ssize_t r = recv(m_fd, buf.data(), buf.size(), MSG_DONTWAIT);
    if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return;
  }
}

void FakeDirectory::Connection::close() {
  // The connection's number stays taken (the server closes it when it
  // stops) by a socket that was never connected, put in its place: the
  // connection itself is released here.
  const int spare = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (spare < 0) return;
  dup3(spare, m_fd, O_CLOEXEC);
  ::close(spare);
}

bool FakeDirectory::Connection::pause(std::chrono::milliseconds d) {
  pollfd p{m_stop, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(d.count())) == 0;
}

// ---- FakeDirectory ----

FakeDirectory::FakeDirectory(Script script) : m_script(std::move(script)) {
  if (pipe2(m_stop, O_CLOEXEC) != 0) return;
  uint16_t port = 0;
  m_listen = listen_on_loopback(16, &port);
  if (m_listen < 0) return;
  m_port = port;
  m_acceptor = std::thread([this] { accept_loop(); });
}

void FakeDirectory::accept_loop() {
  for (;;) {
    pollfd p[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents != 0) return;
    int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++m_accepted;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fds.push_back(fd);
    m_threads.emplace_back([this, fd] {
      Connection c(fd, m_stop[0]);
      m_script(c);
      shutdown(fd, SHUT_RDWR);  // the client sees the end; closed by the destructor
    });
  }
}

FakeDirectory::~FakeDirectory() {
  if (m_stop[1] >= 0) close(m_stop[1]);
  if (m_acceptor.joinable()) m_acceptor.join();
  for (auto& t : m_threads) t.join();
  for (int fd : m_fds) close(fd);
  if (m_listen >= 0) close(m_listen);
  if (m_stop[0] >= 0) close(m_stop[0]);
}

// ---- Bystander ----

Bystander::Bystander() {
  uint16_t port = 0;
  m_fd = listen_on_loopback(8, &port);
  if (m_fd >= 0) m_port = port;
}

Bystander::Bystander(const std::string& path) {
  sockaddr_un a{};
  if (path.size() >= sizeof a.sun_path) return;
  m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return;
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_fd, 8) != 0) {
    close(m_fd);
    m_fd = -1;
    return;
  }
  m_path = path;
}

Bystander::~Bystander() {
  if (m_fd >= 0) close(m_fd);
  if (!m_path.empty()) unlink(m_path.c_str());
}

FullListener::FullListener() {
  uint16_t port = 0;
  m_fd = listen_on_loopback(0, &port);
  if (m_fd < 0) return;
  m_port = port;
  // A backlog of 0 still queues one connection; a second is queued too on
  // some kernels. Beyond those, the kernel answers no SYN.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  for (int i = 0; i < 2; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, 100);
    m_fillers.push_back(fd);
  }
}

FullListener::~FullListener() {
  for (int fd : m_fillers) close(fd);
  if (m_fd >= 0) close(m_fd);
}

bool Bystander::pending() const {
  pollfd p{m_fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace morv_test
