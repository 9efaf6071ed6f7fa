// Directory look-ups against a hostile reply, time per look-up. A server of
// this program's own (a child process on 127.0.0.1, so that its sending is
// not counted) answers every search with one entry of many attributes with
// 5-octet names and no values, the last of them "zzzzz" with the one value
// "the value".
//
//   ldap_hostile attributes <seconds> <entry-MiB> <names>...
//     BVAPI_LDAP_GetCoreURL with an LDAP URL whose attribute list holds
//     <names> names: names the entry does not carry, then "zzzzz"; the
//     look-up compares every attribute of the reply with the list. The
//     answer is the look-up's code (0 with "the value" handed out).
//
// Every count is looked up once untimed, then each is run alone until
// <seconds> have gone by (at least once; 0 is a smoke run). Times are CPU time of the looking-up process:
// connecting, reading the reply and choosing the attribute. One line per
// count, then the summary line with the slowest:
//   names=N ms_per_call=T answer=A
//   counts=K worst_ms=T entry_bytes=B
// A look-up whose answer changes from call to call, or that answers 0 with
// another value, stops the run with status 1.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bvapi/bin.h"
#include "bvapi/ldap.h"
#include "cert_files.h"

namespace {

using bench::cpu_seconds;

const char kValue[] = "the value";
const char kLastName[] = "zzzzz";

// The identifier and definite length of an element of `length` contents octets.
std::string header(unsigned char tag, size_t length) {
  std::string out(1, static_cast<char>(tag));
  if (length < 0x80) return out + static_cast<char>(length);
  std::string len;
  for (; length > 0; length >>= 8) len.insert(len.begin(), static_cast<char>(length & 0xFF));
  return out + static_cast<char>(0x80 | len.size()) + len;
}

std::string element(unsigned char tag, const std::string& content) { return header(tag, content.size()) + content; }

// A 5-octet name: `first`, then i in four base-32 digits.
std::string short_name(char first, size_t i) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string out(1, first);
  for (int shift = 15; shift >= 0; shift -= 5) out += digits[(i >> shift) & 31];
  return out;
}

// The attribute list of the entry: attributes "a...." without values up to
// about `bytes` octets, then "zzzzz" with kValue.
std::string attribute_list(size_t bytes) {
  const std::string empty_set = element(0x31, "");
  std::string out;
  out.reserve(bytes + 64);
  for (size_t i = 0; out.size() < bytes; ++i) out += element(0x30, element(0x04, short_name('a', i)) + empty_set);
  return out + element(0x30, element(0x04, kLastName) + element(0x31, element(0x04, kValue)));
}

// The integer of a message id in its shortest form (ids the client uses
// are positive).
std::string message_id(int id) {
  std::string bytes;
  for (unsigned v = static_cast<unsigned>(id);; v >>= 8) {
    bytes.insert(bytes.begin(), static_cast<char>(v & 0xFF));
    if (v < 0x80) break;
  }
  return element(0x02, bytes);
}

bool send_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool read_exact(int fd, unsigned char* out, size_t n) {
  while (n > 0) {
    const ssize_t r = recv(fd, out, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    out += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Reads one request: its message id and protocol-op tag; false at the end
// of the connection or for octets that are no LDAP message.
bool read_request(int fd, int* id, int* op) {
  unsigned char head[2];
  if (!read_exact(fd, head, 2) || head[0] != 0x30) return false;
  size_t len = head[1];
  if (len & 0x80) {
    const size_t n = len & 0x7F;
    unsigned char bytes[4];
    if (n == 0 || n > 4 || !read_exact(fd, bytes, n)) return false;
    len = 0;
    for (size_t i = 0; i < n; ++i) len = (len << 8) | bytes[i];
  }
  if (len < 5 || len > (1u << 20)) return false;
  std::string body(len, '\0');
  if (!read_exact(fd, reinterpret_cast<unsigned char*>(body.data()), len)) return false;
  const auto at = [&](size_t i) { return static_cast<unsigned char>(body[i]); };
  const size_t id_len = at(1);
  if (at(0) != 0x02 || id_len == 0 || id_len > 4 || 2 + id_len >= len) return false;
  int v = 0;
  for (size_t i = 0; i < id_len; ++i) v = (v << 8) | at(2 + i);
  *id = v;
  *op = at(2 + id_len);
  return true;
}

// The server: on each connection, success for the bind, the entry and
// success for the search, then reads until the client closes.
[[noreturn]] void serve(int listener, const std::string& attributes) {
  const std::string dn = element(0x04, "cn=x");
  const std::string list_header = header(0x30, attributes.size());
  for (;;) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    int id = 0, op = 0;
    const std::string success = element(0x0a, std::string(1, '\0')) + element(0x04, "") + element(0x04, "");
    if (read_request(fd, &id, &op) && op == 0x60) {
      const std::string bound = element(0x30, message_id(id) + element(0x61, success));
      if (send_all(fd, bound.data(), bound.size()) && read_request(fd, &id, &op) && op == 0x63) {
        const size_t entry = dn.size() + list_header.size() + attributes.size();
        const std::string entry_header = header(0x64, entry);
        const std::string mid = message_id(id);
        const std::string head =
            header(0x30, mid.size() + entry_header.size() + entry) + mid + entry_header + dn + list_header;
        const std::string result = element(0x30, mid + element(0x65, success));
        if (send_all(fd, head.data(), head.size()) && send_all(fd, attributes.data(), attributes.size()) &&
            send_all(fd, result.data(), result.size())) {
          char sink[4096];
          while (recv(fd, sink, sizeof sink, 0) > 0) {
          }
        }
      }
    }
    close(fd);
  }
}

// The URL of a look-up naming `count` attributes: count - 1 the entry does
// not carry ("b...."), then kLastName.
std::string url_naming(int port, size_t count) {
  std::string url = "ldap://127.0.0.1:" + std::to_string(port) + "/cn=x?";
  for (size_t i = 0; i + 1 < count; ++i) url += short_name('b', i) + ",";
  return url + kLastName + "?base?(objectclass=*)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[1], "attributes") != 0) {
    std::fprintf(stderr, "usage: %s attributes <seconds> <entry-MiB> <names>...\n", argv[0]);
    return 2;
  }
  const double seconds = std::atof(argv[2]);
  const double mib = std::atof(argv[3]);
  if (!(mib > 0) || mib > 60) {
    std::fprintf(stderr, "ldap_hostile: the entry takes more than 0 and at most 60 MiB\n");
    return 2;
  }
  const std::string attributes = attribute_list(static_cast<size_t>(mib * 1024 * 1024));

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t alen = sizeof a;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &alen) != 0) {
    std::fprintf(stderr, "ldap_hostile: cannot listen on 127.0.0.1\n");
    return 1;
  }
  const int port = ntohs(a.sin_port);
  std::fflush(stdout);
  const pid_t server = fork();
  if (server < 0) return 1;
  if (server == 0) serve(listener, attributes);
  close(listener);

  // One look-up of `url`; its code, and same_value cleared when it answers
  // 0 with another value.
  bool same_value = true;
  auto look_up = [&](const std::string& url) {
    _UString out{};
    const long rc = BVAPI_LDAP_GetCoreURL(&out, url.c_str(), nullptr, 0, nullptr);
    if (rc == 0 && (out.value == nullptr || out.length != static_cast<int32_t>(std::strlen(kValue)) ||
                    std::memcmp(out.value, kValue, std::strlen(kValue)) != 0))
      same_value = false;
    BVAPI_BIN_Reset(&out);
    return rc;
  };
  // Every count is looked up once before any is timed, so that the first
  // timed does not alone pay for the allocator settling on the reply's size.
  int status = 0;
  std::vector<long> counts;
  std::vector<std::string> urls;
  std::vector<long> answers;
  for (int i = 4; i < argc; ++i) {
    counts.push_back(std::atol(argv[i]));
    if (counts.back() < 1) status = 2;
  }
  for (size_t i = 0; i < counts.size() && status == 0; ++i) {
    urls.push_back(url_naming(port, static_cast<size_t>(counts[i])));
    answers.push_back(look_up(urls.back()));
  }
  double worst = 0;
  for (size_t i = 0; i < counts.size() && status == 0; ++i) {
    long calls = 0;
    const double start = cpu_seconds();
    double elapsed = 0;
    do {
      if (look_up(urls[i]) != answers[i]) same_value = false;
      ++calls;
      elapsed = cpu_seconds() - start;
    } while (elapsed < seconds);
    if (!same_value) {
      std::fprintf(stderr, "ldap_hostile: the answer for %ld names changed or handed out another value\n",
                   counts[i]);
      status = 1;
      break;
    }
    const double ms = elapsed * 1e3 / static_cast<double>(calls);
    std::printf("names=%ld ms_per_call=%.4f answer=%ld\n", counts[i], ms, answers[i]);
    if (ms > worst) worst = ms;
  }
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  if (status != 0) return status;
  std::printf("counts=%d worst_ms=%.4f entry_bytes=%zu\n", argc - 4, worst, attributes.size());
  return 0;
}
