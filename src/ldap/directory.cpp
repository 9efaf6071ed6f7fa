// Directory look-ups over OpenLDAP's client library: one anonymous v3
// session per call, one search, the binary values of one attribute.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ldap.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openldap.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "asn/context.h"
#include "bin/list.h"
#include "bvapi/bin.h"
#include "bvapi/cert.h"
#include "bvapi/cset.h"
#include "common/der.h"
#include "common/guard.h"
#include "internal.h"

namespace pki::ldap {

namespace {

constexpr int kPduKeyUsage = 4;
constexpr int kPduCertificate = 75;

// Maps an answer of the library to the unit's codes: a server result r > 0
// to 31100 + r, a library error r < 0 to 31500 - r.
int library_code(int r) {
  if (r > 0) return BVAPI_LDAP_RESULT_BASE + r;
  if (r < 0) return BVAPI_LDAP_LIBRARY_BASE - r;
  return BVAPI_LDAP_OTHER;
}

// Owns a message of the library.
struct MessageFree {
  void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};
using Message = std::unique_ptr<LDAPMessage, MessageFree>;

using Clock = std::chrono::steady_clock;

// How long one read of the socket waits for an octet. A server that stops in
// the middle of a message would otherwise hold the library in a blocking read
// past every timeout it keeps; after this long the read returns, the library
// keeps what it has of the message and checks its own deadline again. Short,
// so that a limit is overrun by at most this much.
constexpr long kReadSliceMicros = 200'000;

// How long a connection attempt to one address runs alone before the next
// address is tried beside it: a host whose first addresses never answer is
// still reached at a later one within the one connect limit.
constexpr std::chrono::milliseconds kConnectStagger{250};

// The addresses of one host tried at most; each pending attempt holds a socket.
constexpr size_t kMaxAddresses = 16;

// What a look-up answers when the server cannot be reached or is lost, and
// when what it would keep passes limits().kept_bytes: the library's answer
// to a message over its size bound, so that a look-up fails alike whether
// one message or their sum is too large.
constexpr int kServerLost = BVAPI_LDAP_LIBRARY_BASE - LDAP_SERVER_DOWN;

// Returned by Session::next_message when the look-up has read as many
// messages as it may; no unit code has this value.
constexpr int kReadCap = 1;

timeval to_timeval(std::chrono::microseconds d) {
  return timeval{static_cast<time_t>(d.count() / 1'000'000), static_cast<suseconds_t>(d.count() % 1'000'000)};
}

int system_resolver(const std::string& host, int port, std::vector<Address>* out) {
  std::string bare = host;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(bare.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(found, freeaddrinfo);
  for (const addrinfo* a = found; a != nullptr && out->size() < kMaxAddresses; a = a->ai_next) {
    if (a->ai_addr == nullptr || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address one;
    std::memcpy(&one.storage, a->ai_addr, a->ai_addrlen);
    one.length = a->ai_addrlen;
    out->push_back(one);
  }
  return out->empty() ? -1 : 0;
}

// Connects to the first of `addresses` that accepts before `deadline`: an
// attempt starts every kConnectStagger, or at once when the last one failed,
// and runs beside those still pending, so that the limit holds for the host
// as a whole however many of its addresses never answer. The first attempt
// that stands wins and the others are closed. A blocking socket, or -1.
int connect_any(const std::vector<Address>& addresses, Clock::time_point deadline) {
  std::vector<pollfd> pending;
  auto close_pending = [&] {
    for (const pollfd& p : pending) close(p.fd);
    pending.clear();
  };
  auto won = [&](int fd) {
    close_pending();
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  };
  size_t next = 0;
  Clock::time_point next_start = Clock::now();
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    if (next < addresses.size() && (now >= next_start || pending.empty())) {
      const Address& a = addresses[next++];
      next_start = now + kConnectStagger;
      int fd = socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        next_start = now;
        continue;
      }
      if (connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) return won(fd);
      if (errno == EINPROGRESS) {
        pending.push_back(pollfd{fd, POLLOUT, 0});
      } else {
        close(fd);
        next_start = now;
      }
      continue;
    }
    if (pending.empty()) break;  // every address tried and failed
    const Clock::time_point until = next < addresses.size() ? std::min(deadline, next_start) : deadline;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    if (poll(pending.data(), pending.size(), static_cast<int>(wait)) < 0 && errno != EINTR) break;
    for (size_t i = 0; i < pending.size();) {
      if (pending[i].revents == 0) {
        ++i;
        continue;
      }
      const int fd = pending[i].fd;
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      int error = 0;
      socklen_t length = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return won(fd);
      close(fd);
      next_start = Clock::now();
    }
  }
  close_pending();
  return -1;
}

// A layer of the session's Sockbuf, between the socket and the library,
// that lets through only the messages of the operation in progress. The
// library keeps (and copies the texts of) every unsolicited notification it
// reads, for no operation, until the session ends, so one server could fill
// memory with them: here every other message is read and dropped before the
// library sees it, and counted against the look-up's cap of messages. A
// small notice of disconnection ends the stream as a closed connection
// does. A message that the library would refuse (one over the size bound,
// a header it cannot read) goes through or ends the stream, so that it
// fails there as before.
class Sieve {
 public:
  explicit Sieve(int cap) : m_cap(cap) {}

  // Lets the messages of `msgid` through from now on.
  void expect(int msgid) { m_expect = msgid; }
  // The look-up's cap of messages (0: none).
  int cap() const { return m_cap; }
  // Counts one more message read, here or by the session; true once the
  // cap is reached.
  bool count_message() { return m_cap > 0 && ++m_read >= m_cap; }
  // True once the stream was ended because the cap was reached.
  bool flooded() const { return m_flooded; }

  // Puts the sieve on the session's Sockbuf.
  bool attach(Sockbuf* sb) { return ber_sockbuf_add_io(sb, &kIo, LBER_SBIOD_LEVEL_TRANSPORT, this) == 0; }

 private:
  enum class State { kHeader, kPass, kDrop, kEnded };

  // The longest notification read whole to see whether it is a notice of
  // disconnection, which is a few dozen octets.
  static constexpr size_t kNoticeBytes = 1024;

  static int setup(Sockbuf_IO_Desc* sbiod, void* arg) {
    sbiod->sbiod_pvt = arg;
    return 0;
  }
  static int remove(Sockbuf_IO_Desc*) { return 0; }
  static int control(Sockbuf_IO_Desc* sbiod, int opt, void* arg) {
    const auto* self = static_cast<const Sieve*>(sbiod->sbiod_pvt);
    if (opt == LBER_SB_OPT_DATA_READY && self->m_state == State::kPass && self->m_served < self->m_have) return 1;
    return LBER_SBIOD_CTRL_NEXT(sbiod, opt, arg);
  }
  static ber_slen_t read(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) {
    return static_cast<Sieve*>(sbiod->sbiod_pvt)->read_from(sbiod, static_cast<unsigned char*>(buf), len);
  }
  static ber_slen_t write(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) {
    return LBER_SBIOD_WRITE_NEXT(sbiod, buf, len);
  }
  static int close_layer(Sockbuf_IO_Desc*) { return 0; }
  static inline Sockbuf_IO kIo{setup, remove, control, read, write, close_layer};

  // Ends the stream: what the library reads from now on is a closed
  // connection (0) or a failed read (-1).
  ber_slen_t end(ber_slen_t answer) {
    m_state = State::kEnded;
    m_end = answer;
    if (answer < 0) errno = ECONNRESET;
    return answer;
  }

  // How many octets of the header are still needed before the next step of
  // reading it, 0 when it is whole (the message's size and id then known),
  // or -1 for a header the library would refuse too.
  long header_needs() {
    if (m_have < 2) return static_cast<long>(2 - m_have);
    if (m_head[0] != LBER_SEQUENCE) return -1;
    size_t at = 2;
    uint64_t length = m_head[1];
    if (length & 0x80) {
      const size_t n = length & 0x7F;
      if (n == 0 || n > 8) return -1;
      if (m_have < at + n) return static_cast<long>(at + n - m_have);
      length = 0;
      for (size_t i = 0; i < n; ++i) length = (length << 8) | m_head[at + i];
      at += n;
    }
    if (m_have < at + 2) return static_cast<long>(at + 2 - m_have);
    const size_t id_length = m_head[at + 1];
    if (m_head[at] != LBER_INTEGER || id_length == 0 || id_length > 4 || length < 2 + id_length) return -1;
    if (m_have < at + 2 + id_length) return static_cast<long>(at + 2 + id_length - m_have);
    int64_t id = static_cast<signed char>(m_head[at + 2]);
    for (size_t i = 1; i < id_length; ++i) id = id * 256 + m_head[at + 2 + i];
    m_id = id;
    m_length = length;
    m_left = at + length - m_have;  // the octets of the message behind the header
    return 0;
  }

  // After a notification read whole: true when it is a notice of disconnection.
  bool notice_of_disconnection() const {
    using pki::common::read_der;
    auto message = read_der(m_notice);
    if (!message) return false;
    auto id = read_der(message->content);
    if (!id) return false;
    auto response = read_der(message->content.subspan(id->size));
    if (!response || response->tag != LDAP_RES_EXTENDED) return false;
    std::span<const unsigned char> rest = response->content;
    while (!rest.empty()) {
      auto e = read_der(rest);
      if (!e) return false;
      if (e->tag == LDAP_TAG_EXOP_RES_OID) {
        const std::string_view oid(reinterpret_cast<const char*>(e->content.data()), e->content.size());
        return oid == LDAP_NOTICE_OF_DISCONNECTION;
      }
      rest = rest.subspan(e->size);
    }
    return false;
  }

  // Reads the socket at most once per call: when more is needed after that
  // one read, the call answers "nothing yet" (-1, EAGAIN) and the library
  // checks its deadline before it reads again. Otherwise a server dripping
  // messages that end with their header (or a header octet by octet), each
  // octet within a read's time-out, would hold one call past every limit.
  ber_slen_t read_from(Sockbuf_IO_Desc* sbiod, unsigned char* buf, ber_len_t len) {
    bool read_once = false;
    auto read_socket = [&](void* to, uint64_t n) -> ber_slen_t {
      if (read_once) {
        errno = EAGAIN;
        return -1;
      }
      read_once = true;
      return LBER_SBIOD_READ_NEXT(sbiod, to, static_cast<ber_len_t>(n));
    };
    for (;;) {
      switch (m_state) {
        case State::kEnded:
          if (m_end < 0) errno = ECONNRESET;
          return m_end;
        case State::kPass: {
          if (m_served < m_have) {
            const size_t n = std::min<size_t>(len, m_have - m_served);
            std::memcpy(buf, m_head + m_served, n);
            m_served += n;
            if (m_served == m_have && m_left == 0) next_message();
            return static_cast<ber_slen_t>(n);
          }
          const ber_slen_t r = read_socket(buf, std::min<uint64_t>(len, m_left));
          if (r > 0) {
            m_left -= static_cast<uint64_t>(r);
            if (m_left == 0) next_message();
          }
          return r;
        }
        case State::kDrop: {
          // Answers "nothing yet" after its one read, even when the read
          // ended the message: however fast a flood comes, the library
          // checks its deadline between reads.
          unsigned char scratch[16384];
          const ber_slen_t r = read_socket(scratch, std::min<uint64_t>(sizeof scratch, m_left));
          if (r <= 0) return r;
          if (!m_notice.empty()) m_notice.insert(m_notice.end(), scratch, scratch + r);
          m_left -= static_cast<uint64_t>(r);
          if (m_left == 0) {
            if (!m_notice.empty() && notice_of_disconnection()) return end(0);
            next_message();
          }
          errno = EAGAIN;
          return -1;
        }
        case State::kHeader: {
          const long need = header_needs();
          if (need < 0) return end(-1);
          if (need > 0) {
            const ber_slen_t r = read_socket(m_head + m_have, static_cast<uint64_t>(need));
            if (r <= 0) return r;
            m_have += static_cast<size_t>(r);
            continue;
          }
          // The library refuses a message over its bound at its header.
          const bool oversized = m_length > ber_len_t(limits().message_bytes);
          if (m_id == m_expect || oversized) {
            m_state = State::kPass;
            continue;
          }
          if (count_message()) {
            m_flooded = true;
            return end(-1);
          }
          m_state = State::kDrop;
          if (m_id == LDAP_RES_UNSOLICITED && m_have + m_left <= kNoticeBytes)
            m_notice.assign(m_head, m_head + m_have);
          if (m_left == 0) {
            if (!m_notice.empty() && notice_of_disconnection()) return end(0);
            next_message();
          }
          continue;
        }
      }
    }
  }

  void next_message() {
    m_state = State::kHeader;
    m_have = 0;
    m_served = 0;
    m_left = 0;
    m_notice.clear();
  }

  int m_cap;
  int m_read = 0;  // messages read besides the bind's reply
  int m_expect = -1;
  bool m_flooded = false;
  State m_state = State::kHeader;
  ber_slen_t m_end = 0;
  unsigned char m_head[16] = {};  // the header of the current message: 2 + 8 + 2 + 4 octets at most
  size_t m_have = 0;              // octets of m_head filled
  size_t m_served = 0;            // of those, handed to the library
  int64_t m_id = 0;
  uint64_t m_length = 0;          // the message's contents length
  uint64_t m_left = 0;            // octets of the message behind the header not yet read
  // A dropped notification small enough to be read whole, so far; empty
  // for any other dropped message.
  std::vector<unsigned char> m_notice;
};

// What came back from a search besides its result code.
struct Tally {
  int entries = 0;
  int references = 0;  // continuation references, never followed
};

// What a look-up does after an entry: reads on, ends the search as done
// (what it keeps is full), or fails it (what it keeps would pass its bytes).
enum class Step { kMore, kEnough, kOver };

// One session, unbound when it goes out of scope. Every message it reads
// counts against `cap`, whatever operation it is for.
class Session {
 public:
  explicit Session(int cap) : m_sieve(cap) {}
  ~Session() {
    if (m_ld != nullptr) ldap_unbind_ext_s(m_ld, nullptr, nullptr);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Resolves the host once and connects to one of its addresses within
  // limits().connect_seconds (31501 when none accepts), hands the socket to
  // the library (-5 when it cannot take it), sets the protocol version, the
  // bounds of each read and message, alias dereferencing and no referral
  // chasing, and binds anonymously within limits().operation_seconds. A bind
  // answered with a referral is -1: the unit speaks to the host it checked
  // and to no other.
  int open(const std::string& host, int port) {
    const Limits& lim = limits();
    std::vector<Address> addresses;
    if (resolver()(host, port, &addresses) != 0 || addresses.empty()) return kServerLost;
    if (addresses.size() > kMaxAddresses) addresses.resize(kMaxAddresses);
    int fd = connect_any(addresses, Clock::now() + std::chrono::seconds(lim.connect_seconds));
    if (fd < 0) return kServerLost;
    const timeval slice = to_timeval(std::chrono::microseconds(kReadSliceMicros));
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) != 0) {
      close(fd);
      return BVAPI_LDAP_OTHER;
    }
    // The host was checked by acceptable_host, so the URI below cannot carry
    // anything but a host and a port.
    std::string uri = "ldap://";
    if (host.find(':') != std::string::npos && host.front() != '[')
      uri += "[" + host + "]";
    else
      uri += host;
    uri += ":" + std::to_string(port);
    if (ldap_init_fd(fd, LDAP_PROTO_TCP, uri.c_str(), &m_ld) != LDAP_SUCCESS || m_ld == nullptr) {
      m_ld = nullptr;
      close(fd);
      return BVAPI_LDAP_NO_SESSION;
    }
    int version = LDAP_VERSION3;  // the library starts at v2, which servers refuse
    int deref = LDAP_DEREF_ALWAYS;
    Sockbuf* sb = nullptr;
    // On this session's Sockbuf only, never as a process-wide default;
    // refusing when it cannot be set rather than run unbounded.
    ber_len_t max = lim.message_bytes;
    if (ldap_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS ||
        ldap_set_option(m_ld, LDAP_OPT_DEREF, &deref) != LDAP_OPT_SUCCESS ||
        ldap_set_option(m_ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_OPT_SUCCESS ||
        ldap_get_option(m_ld, LDAP_OPT_SOCKBUF, &sb) != LDAP_OPT_SUCCESS || sb == nullptr ||
        ber_sockbuf_ctrl(sb, LBER_SB_OPT_SET_MAX_INCOMING, &max) != 1 || !m_sieve.attach(sb))
      return BVAPI_LDAP_OTHER;
    berval empty{0, nullptr};
    int msgid = 0;
    int rc = ldap_sasl_bind(m_ld, nullptr, LDAP_SASL_SIMPLE, &empty, nullptr, nullptr, &msgid);
    if (rc != LDAP_SUCCESS) return library_code(rc);
    m_sieve.expect(msgid);
    Message reply;
    rc = next_message(msgid, Clock::now() + std::chrono::seconds(lim.operation_seconds), &reply);
    if (rc == kReadCap) return library_code(LDAP_SIZELIMIT_EXCEEDED);
    if (rc != 0) return rc;
    if (ldap_msgtype(reply.get()) != LDAP_RES_BIND) return library_code(LDAP_DECODING_ERROR);
    int result = LDAP_OTHER;
    rc = ldap_parse_result(m_ld, reply.get(), &result, nullptr, nullptr, nullptr, nullptr, 0);
    if (rc != LDAP_SUCCESS) return library_code(rc);
    rc = result;
    if (rc == LDAP_REFERRAL) return BVAPI_LDAP_NO_VALUE;
    if (rc != LDAP_SUCCESS) return library_code(rc);
    return 0;
  }

  // Runs the search and reads its answer one message at a time, each entry
  // handed to on_entry(ld, message), which answers a Step, and released right
  // after unless on_entry takes it: a look-up holds one message at a time
  // (besides what it keeps) whatever the server sends. The whole search gets
  // limits().operation_seconds. The server is asked for at most `cap`
  // entries, and the session reads at most `cap` messages in all: one that
  // sends more is abandoned there. Continuation references are counted,
  // never followed. 0 when the search ended in success, hit the size limit
  // (on the server or here) after entries or references came back, was cut
  // at the cap or ended by on_entry as done; -1 for a referral; 31501 when
  // on_entry found what it keeps over its bytes; else a code.
  template <class OnEntry>
  int search(const Query& q, OnEntry&& on_entry, Tally* tally) {
    std::vector<char*> attrs;
    for (const auto& a : q.attributes) attrs.push_back(const_cast<char*>(a.c_str()));
    attrs.push_back(nullptr);
    const int seconds = limits().operation_seconds;
    timeval server_limit{seconds, 0};
    int msgid = 0;
    int rc = ldap_search_ext(m_ld, q.base.c_str(), q.scope, q.filter.c_str(), attrs.data(), 0, nullptr, nullptr,
                             &server_limit, m_sieve.cap(), &msgid);
    if (rc != LDAP_SUCCESS) return library_code(rc);
    m_sieve.expect(msgid);
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      Message message;
      rc = next_message(msgid, deadline, &message);
      if (rc == kReadCap) {
        const bool answered = tally->entries + tally->references > 0;
        return give_up(msgid, answered ? 0 : library_code(LDAP_SIZELIMIT_EXCEEDED));
      }
      if (rc != 0) return give_up(msgid, rc);
      const int type = ldap_msgtype(message.get());
      if (type == LDAP_RES_SEARCH_RESULT) {
        int result = LDAP_OTHER;
        rc = ldap_parse_result(m_ld, message.get(), &result, nullptr, nullptr, nullptr, nullptr, 0);
        if (rc != LDAP_SUCCESS) return library_code(rc);
        if (result == LDAP_SUCCESS || (result == LDAP_SIZELIMIT_EXCEEDED && tally->entries > 0)) return 0;
        if (result == LDAP_REFERRAL) return BVAPI_LDAP_NO_VALUE;
        return library_code(result);
      }
      if (type == LDAP_RES_SEARCH_ENTRY) {
        ++tally->entries;
        const Step step = on_entry(m_ld, message);
        if (step == Step::kEnough) return give_up(msgid, 0);
        if (step == Step::kOver) return give_up(msgid, kServerLost);
      } else if (type == LDAP_RES_SEARCH_REFERENCE) {
        ++tally->references;
      }
      if (m_sieve.count_message()) return give_up(msgid, 0);
    }
  }

  LDAP* get() const { return m_ld; }

 private:
  // Reads the next message of operation `msgid` before `deadline` into
  // *out. Every message that arrives is taken from the library as it comes;
  // one that is not for the operation (the sieve lets none through) is
  // released at once and counted against the cap. 0 with *out set; kReadCap
  // at the cap; 31505 at the deadline; 31501 for a notice of disconnection;
  // else the library's failure.
  int next_message(int msgid, Clock::time_point deadline, Message* out) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) return library_code(LDAP_TIMEOUT);
      timeval wait = to_timeval(left);
      LDAPMessage* raw = nullptr;
      int type = ldap_result(m_ld, LDAP_RES_ANY, LDAP_MSG_ONE, &wait, &raw);
      Message message(raw);
      if (type == 0) return library_code(LDAP_TIMEOUT);
      if (type < 0 || raw == nullptr) return m_sieve.flooded() ? kReadCap : library_code(last_error());
      if (ldap_msgid(raw) == msgid) {
        *out = std::move(message);
        return 0;
      }
      if (m_sieve.count_message()) return kReadCap;
    }
  }

  // Abandons the search (what the server still sends is dropped with the
  // session) and answers `code`.
  int give_up(int msgid, int code) {
    ldap_abandon_ext(m_ld, msgid, nullptr, nullptr);
    return code;
  }

  // The library's code of its last failure; 0 (31999 through library_code)
  // when it has none to tell.
  int last_error() const {
    int err = 0;
    if (ldap_get_option(m_ld, LDAP_OPT_RESULT_CODE, &err) != LDAP_OPT_SUCCESS) return 0;
    return err;
  }

  LDAP* m_ld = nullptr;
  Sieve m_sieve;  // on m_ld's Sockbuf until the session is unbound; counts the messages read
};

struct BerFree {
  void operator()(BerElement* b) const { ber_free(b, 0); }
};

// What one look-up keeps and hands out: at most limits().kept_values values
// (those beyond are dropped, as entries beyond the size limit are) of at
// most limits().kept_bytes octets in all (a look-up that would pass them
// fails).
class Budget {
 public:
  enum class Take { kKept, kFull, kOver };
  Take take(size_t bytes) {
    if (m_values <= 0) return Take::kFull;
    if (bytes > m_bytes) return Take::kOver;
    --m_values;
    m_bytes -= bytes;
    return Take::kKept;
  }

 private:
  int m_values = limits().kept_values;
  size_t m_bytes = limits().kept_bytes;
};

// One attribute of an entry where the message holds it: its name and the
// contents of its set of values.
struct AttributeView {
  berval name{};
  std::span<const unsigned char> values;
};

// Walks the attributes of an entry in place: visit(attribute) for each, in
// the order sent, until it answers false. Nothing is allocated for an
// attribute or a value, and an attribute costs the walk its header only,
// whatever it carries: a walk is linear in the count of attributes whatever
// a server packs into one message. Stops at the end or at what does not
// decode.
template <class Visit>
void for_each_attribute(LDAP* ld, LDAPMessage* entry, Visit&& visit) {
  BerElement* raw = nullptr;
  berval dn{};
  int rc = ldap_get_dn_ber(ld, entry, &raw, &dn);
  std::unique_ptr<BerElement, BerFree> ber(raw);
  if (rc != LDAP_SUCCESS || raw == nullptr) return;
  for (;;) {
    ber_len_t length = 0;
    if (ber_peek_tag(raw, &length) != LBER_SEQUENCE) return;
    berval element{};
    if (ber_skip_raw(raw, &element) == LBER_DEFAULT) return;
    std::span<const unsigned char> whole(reinterpret_cast<const unsigned char*>(element.bv_val), element.bv_len);
    auto attribute = pki::common::read_der(whole);
    if (!attribute) return;
    auto name = pki::common::read_der(attribute->content);
    if (!name || name->tag != LBER_OCTETSTRING) return;
    auto set = pki::common::read_der(attribute->content.subspan(name->size));
    if (!set || set->tag != LBER_SET) return;
    AttributeView view;
    view.name.bv_len = name->content.size();
    view.name.bv_val = const_cast<char*>(reinterpret_cast<const char*>(name->content.data()));
    view.values = set->content;
    if (!visit(view)) return;
  }
}

// Calls take(value) for the values of a set in the order sent, each pointing
// into the message, until take answers false or a value does not decode.
template <class Take>
void for_each_value(std::span<const unsigned char> set, Take&& take) {
  while (!set.empty()) {
    auto value = pki::common::read_der(set);
    if (!value || value->tag != LBER_OCTETSTRING) return;
    berval v{value->content.size(), const_cast<char*>(reinterpret_cast<const char*>(value->content.data()))};
    if (!take(v)) return;
    set = set.subspan(value->size);
  }
}

// Passes the values of a set, in the order sent, to keep(value) as far as
// the budget takes them: kMore when it took them all, kEnough when its count
// ran out (the rest are dropped), kOver when a value would pass its bytes.
template <class Keep>
Step take_values(Budget& budget, std::span<const unsigned char> set, Keep&& keep) {
  Step step = Step::kMore;
  for_each_value(set, [&](const berval& v) {
    switch (budget.take(v.bv_len)) {
      case Budget::Take::kKept: keep(v); return true;
      case Budget::Take::kOver: step = Step::kOver; return false;
      case Budget::Take::kFull: step = Step::kEnough; return false;
    }
    return false;
  });
  return step;
}

bool same_name(const berval& name, const std::string& wanted) {
  return name.bv_len == wanted.size() && strncasecmp(name.bv_val, wanted.data(), wanted.size()) == 0;
}

bool dns_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Every exported function runs through the toolkit's one guard.
template <class Body>
int guarded(int failure, Body&& body) noexcept {
  return pki::common::run_guarded(failure, std::forward<Body>(body));
}

// Parses an LDAP URL into a query: -2 when it does not parse, is not an
// ldap:// URL, or names a host or port the unit does not connect to.
int query_from_url(const char* url, Query* q, bool* has_attributes) {
  LDAPURLDesc* desc = nullptr;
  if (ldap_url_parse(url, &desc) != LDAP_URL_SUCCESS || desc == nullptr) return BVAPI_LDAP_BAD_ADDRESS;
  std::unique_ptr<LDAPURLDesc, void (*)(LDAPURLDesc*)> owner(desc, ldap_free_urldesc);
  // The unit speaks plain LDAP over TCP: an ldaps:// URL served in the clear,
  // or a local socket, is not what the address asked for.
  if (desc->lud_scheme == nullptr || strcasecmp(desc->lud_scheme, "ldap") != 0) return BVAPI_LDAP_BAD_ADDRESS;
  q->host = desc->lud_host != nullptr ? desc->lud_host : "";
  q->port = desc->lud_port == 0 ? LDAP_PORT : desc->lud_port;
  if (!acceptable_host(q->host) || q->port < 1 || q->port > 65535) return BVAPI_LDAP_BAD_ADDRESS;
  q->base = desc->lud_dn != nullptr ? desc->lud_dn : "";
  q->scope = desc->lud_scope == LDAP_SCOPE_DEFAULT ? LDAP_SCOPE_BASE : desc->lud_scope;
  if (desc->lud_filter != nullptr && desc->lud_filter[0] != '\0') q->filter = desc->lud_filter;
  *has_attributes = false;
  if (desc->lud_attrs != nullptr && desc->lud_attrs[0] != nullptr) {
    *has_attributes = true;
    for (char** a = desc->lud_attrs; *a != nullptr; ++a) q->attributes.emplace_back(*a);
  }
  return 0;
}

// Converts an EUC-KR base DN to UTF-8 in place; 31002 when it does not convert.
int base_to_utf8(std::string* base) {
  _UString in{static_cast<int32_t>(base->size()),
              reinterpret_cast<unsigned char*>(const_cast<char*>(base->data()))};
  _UString out{};
  if (base->size() > INT32_MAX) return BVAPI_LDAP_BAD_DN_TEXT;
  if (BVAPI_CSET_ChangeCodeSet(&out, &in, BVAPI_CSET_EUCKR, BVAPI_CSET_UTF8) != BVAPI_CSET_OK)
    return BVAPI_LDAP_BAD_DN_TEXT;
  base->assign(reinterpret_cast<const char*>(out.value), static_cast<size_t>(out.length));
  BVAPI_BIN_Reset(&out);
  return 0;
}

// Sets out to the last usable value; -1 when there is none.
int hand_out(_UString* out, const berval* values, size_t count) {
  const berval* v = last_usable(values, count);
  if (v == nullptr) return BVAPI_LDAP_NO_VALUE;
  if (v->bv_len > INT32_MAX) return BVAPI_LDAP_OTHER;
  if (BVAPI_BIN_Set(out, reinterpret_cast<const unsigned char*>(v->bv_val), static_cast<int32_t>(v->bv_len)) !=
      BVAPI_BIN_OK)
    return BVAPI_LDAP_OTHER;
  return 0;
}

// Turns an address (URL, or host with base DN) into a query. `from_host`
// marks a host given apart from its DN, which is then the search base and
// never parsed. The kind's attributes are used unless the URL names its own.
int resolve(const char* address, const char* base_dn, int kind, bool from_host, int port, Query* q) {
  bool url_attributes = false;
  if (!from_host && ldap_is_ldap_url(address)) {
    int rc = query_from_url(address, q, &url_attributes);
    if (rc != 0) return rc;
  } else {
    q->host = address;
    q->port = from_host ? port : LDAP_PORT;
    if (!acceptable_host(q->host) || q->port < 1 || q->port > 65535) return BVAPI_LDAP_BAD_ADDRESS;
    if (base_dn == nullptr) return BVAPI_LDAP_NO_BASE_DN;
    q->base = base_dn;
  }
  if (!url_attributes) {
    q->attributes = attributes_of_kind(kind);
    if (q->attributes.empty()) return BVAPI_LDAP_BAD_KIND;
  }
  return base_to_utf8(&q->base);
}

// The common road of the address-and-kind functions.
int get_core(_UString* out, const char* address, const char* base_dn, int kind, bool from_host, int port) {
  if (out == nullptr || address == nullptr) return BVAPI_LDAP_NO_ARGUMENT;
  Query q;
  int rc = resolve(address, base_dn, kind, from_host, port, &q);
  if (rc != 0) return rc;
  return fetch_first_entry(q, [&](const berval* values, size_t count) { return hand_out(out, values, count); });
}

// Sorts a user's certificates by key usage: digitalSignature to the signing
// output, else keyEncipherment to the key-management output.
int sort_user_certs(_UString* sign, _UString* km, const berval* values, size_t count) {
  pki::asn::ScopedContext context;
  if (context.code() != 0) return static_cast<int>(context.code());
  for (size_t i = 0; i < count; ++i) {
    const berval& v = values[i];
    if (!usable(v)) continue;
    // Decoding builds a node for every element, many times the octets they
    // take: a value past the bound is no certificate and ends the walk.
    if (v.bv_len > kCertificateBytes) break;
    Certificate* cert = nullptr;
    if (ASN_Cert_GetAsnCert(context.get(), reinterpret_cast<const unsigned char*>(v.bv_val),
                            static_cast<int32_t>(v.bv_len), &cert) != 0)
      break;  // a value that is no certificate ends the walk
    pki::asn::DecodedValue owner(kPduCertificate);
    *owner.out() = cert;
    KeyUsage* usage = ASN_Cert_GetKeyUsage(cert, nullptr);
    if (usage == nullptr) continue;
    auto bit = [&](int n) {
      return usage->length > static_cast<uint32_t>(n) && usage->value != nullptr &&
             (usage->value[n / 8] & (0x80 >> (n % 8))) != 0;
    };
    _UString* target = bit(KeyUsage_digitalSignature) ? sign : bit(KeyUsage_keyEncipherment) ? km : nullptr;
    ASN_freePDU(kPduKeyUsage, usage);
    if (target != nullptr)
      BVAPI_BIN_Set(target, reinterpret_cast<const unsigned char*>(v.bv_val), static_cast<int32_t>(v.bv_len));
  }
  return 0;
}

// The user's certificates of the entry an address names, sorted by key usage.
int get_user_certs(_UString* sign, _UString* km, const char* address, const char* base_dn, bool from_host,
                   int port) {
  if (sign == nullptr || km == nullptr || address == nullptr) return BVAPI_LDAP_NO_ARGUMENT;
  Query q;
  int rc = resolve(address, base_dn, BVAPI_LDAP_USER_CERT, from_host, port, &q);
  if (rc != 0) return rc;
  return fetch_first_entry(q, [&](const berval* values, size_t count) {
    return sort_user_certs(sign, km, values, count);
  });
}

}  // namespace

Limits& limits() {
  static Limits current;
  return current;
}

bool acceptable_host(const std::string& host) {
  if (host.empty()) return false;
  std::string bare = host;
  if (bare.front() == '[') {
    if (bare.size() < 3 || bare.back() != ']') return false;
    bare = bare.substr(1, bare.size() - 2);
  }
  in6_addr v6{};
  if (bare.find(':') != std::string::npos) return inet_pton(AF_INET6, bare.c_str(), &v6) == 1;
  if (bare.size() != host.size()) return false;  // brackets only around an IPv6 literal
  std::string name = host;
  if (name.back() == '.') name.pop_back();
  if (name.empty() || name.size() > 253) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('.', start);
    if (end == std::string::npos) end = name.size();
    size_t len = end - start;
    if (len == 0 || len > 63) return false;
    if (name[start] == '-' || name[end - 1] == '-') return false;
    for (size_t i = start; i < end; ++i)
      if (!dns_label_char(name[i])) return false;
    start = end + 1;
  }
  return true;
}

std::vector<std::string> attributes_of_kind(int kind) {
  const char* name = nullptr;
  switch (kind) {
    case BVAPI_LDAP_CA_CERT: name = "caCertificate"; break;
    case BVAPI_LDAP_USER_CERT: name = "userCertificate"; break;
    case BVAPI_LDAP_SIGN_CERT: name = "signCertificate"; break;
    case BVAPI_LDAP_ARL: name = "authorityRevocationList"; break;
    case BVAPI_LDAP_CRL: name = "certificateRevocationList"; break;
    case BVAPI_LDAP_CTL: name = "certificateTrustList"; break;
    default: return {};
  }
  return {name, std::string(name) + ";binary"};
}

bool usable(const berval& value) {
  return value.bv_len != 0 && !(value.bv_len == 4 && std::memcmp(value.bv_val, "NULL", 4) == 0);
}

const berval* last_usable(const berval* values, size_t count) {
  const berval* found = nullptr;
  for (size_t i = 0; i < count; ++i)
    if (usable(values[i])) found = &values[i];
  return found;
}

Resolver& resolver() {
  static Resolver current = system_resolver;
  return current;
}

int fetch_first_entry(const Query& query, const ValueUse& use) {
  Session session(query.size_limit > 0 ? query.size_limit : limits().size_limit);
  int rc = session.open(query.host, query.port);
  if (rc != 0) return rc;
  Message first;  // kept until the search has ended well; later entries are dropped
  Tally tally;
  auto keep_first = [&](LDAP*, Message& entry) {
    if (first == nullptr) first = std::move(entry);
    return Step::kMore;
  };
  rc = session.search(query, keep_first, &tally);
  if (rc != 0) return rc;
  // References alone point elsewhere, where the unit does not follow.
  if (first == nullptr) return tally.references > 0 ? BVAPI_LDAP_NO_VALUE : BVAPI_LDAP_NO_ENTRY;
  // The first attribute of the list that has values; of an attribute sent
  // twice, the first time counts. Attributes not asked for are passed over.
  const size_t listed = query.attributes.size();
  std::vector<std::span<const unsigned char>> sets(listed);
  std::vector<bool> seen(listed, false);
  for_each_attribute(session.get(), first.get(), [&](const AttributeView& a) {
    for (size_t k = 0; k < listed; ++k) {
      if (!same_name(a.name, query.attributes[k])) continue;
      if (!seen[k]) sets[k] = a.values;
      seen[k] = true;
      break;
    }
    return true;
  });
  size_t best = 0;
  while (best < listed && sets[best].empty()) ++best;
  if (best == listed) return BVAPI_LDAP_NO_ATTRIBUTE;
  Budget budget;
  std::vector<berval> kept;
  if (take_values(budget, sets[best], [&](const berval& v) { kept.push_back(v); }) == Step::kOver)
    return kServerLost;
  if (kept.empty()) return BVAPI_LDAP_NO_ATTRIBUTE;  // a set whose first value does not decode
  return use(kept.data(), kept.size());
}

}  // namespace pki::ldap

using pki::ldap::guarded;

extern "C" {

MORV_EXPORT int BVAPI_LDAP_GetCoreURL(_UString* out, const char* address, const char* base_dn, int kind,
                                      void* /*unused*/) {
  return guarded(BVAPI_LDAP_OTHER, [&] { return pki::ldap::get_core(out, address, base_dn, kind, false, 0); });
}

MORV_EXPORT int BVAPI_LDAP_GetCACert(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_CA_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetUserCert(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_USER_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetSignCert(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_SIGN_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetARL(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_ARL, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetCRL(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_CRL, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetCTL(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_CTL, unused);
}

MORV_EXPORT int BVAPI_LDAP_GetCoreByHost(_UString* out, const char* host, int port, const char* dn, int kind,
                                         void* /*unused*/) {
  return guarded(BVAPI_LDAP_OTHER, [&] { return pki::ldap::get_core(out, host, dn, kind, true, port); });
}

MORV_EXPORT int BVAPI_LDAP_GetCACertByHost(_UString* out, const char* host, int port, const char* dn,
                                           void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_CA_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetUserCertByHost(_UString* out, const char* host, int port, const char* dn,
                                             void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_USER_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetSignCertByHost(_UString* out, const char* host, int port, const char* dn,
                                             void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_SIGN_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetARLByHost(_UString* out, const char* host, int port, const char* dn,
                                        void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_ARL, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetCRLByHost(_UString* out, const char* host, int port, const char* dn,
                                        void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_CRL, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetCTLByHost(_UString* out, const char* host, int port, const char* dn,
                                        void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_CTL, unused);
}

MORV_EXPORT int BVAPI_LDAP_GetCoreUserCert(_UString* sign, _UString* km, const char* address, const char* base_dn,
                                          void* /*unused*/) {
  return guarded(BVAPI_LDAP_OTHER,
                 [&] { return pki::ldap::get_user_certs(sign, km, address, base_dn, false, 0); });
}

MORV_EXPORT int BVAPI_LDAP_GetCoreUserCertByHost(_UString* sign, _UString* km, const char* host, int port,
                                                const char* dn, void* /*unused*/) {
  return guarded(BVAPI_LDAP_OTHER,
                 [&] { return pki::ldap::get_user_certs(sign, km, host, dn, true, port); });
}

MORV_EXPORT int BVAPI_LDAP_GetCore(_UString* out, const char* host, int port, const char* base_dn, int kind) {
  guarded(0, [&] {
    using namespace pki::ldap;
    if (out == nullptr || host == nullptr || base_dn == nullptr) return 0;
    Query q;
    q.attributes = attributes_of_kind(kind);
    if (q.attributes.empty()) return 0;
    if (!acceptable_host(host) || port < 1 || port > 65535) return 0;
    q.host = host;
    q.port = port;
    q.base = base_dn;  // searched as given, without conversion
    fetch_first_entry(q, [&](const berval* values, size_t count) { return hand_out(out, values, count); });
    return 0;
  });
  return 0;
}

MORV_EXPORT int BVAPI_LDAP_GetCTLList(const char* host, int port, UStringListNode** head) {
  if (head == nullptr) return -1;
  *head = nullptr;
  UStringListNode* list = nullptr;
  int rc = guarded(-1, [&] {
    using namespace pki::ldap;
    if (host == nullptr || !acceptable_host(host) || port < 1 || port > 65535) return -1;
    Query q;
    q.host = host;
    q.port = port;
    q.base = "o=KISA,c=KR";
    q.scope = LDAP_SCOPE_SUBTREE;
    q.filter = "(objectclass=pkiCTL)";
    q.attributes = {"certificateTrustList;binary"};
    Session session(limits().list_size_limit);
    if (session.open(q.host, q.port) != 0) return -1;
    // Appended behind the last node as the entries come; a value whose copy
    // cannot be made is skipped.
    pki::bin::ListAppender appender(&list);
    auto append = [&](const berval& value) {
      if (value.bv_len > INT32_MAX) return;
      _UString item{static_cast<int32_t>(value.bv_len), reinterpret_cast<unsigned char*>(value.bv_val)};
      appender.add(&item);
    };
    // Only the one attribute asked for is listed, whatever else an entry
    // carries; the values beyond the budget's count end the search.
    Budget budget;
    auto collect = [&](LDAP* ld, Message& entry) {
      Step step = Step::kMore;
      for_each_attribute(ld, entry.get(), [&](const AttributeView& a) {
        if (!same_name(a.name, q.attributes.front())) return true;
        step = take_values(budget, a.values, append);
        return step == Step::kMore;
      });
      return step;
    };
    // A referral (-1 from the search) fails like any other result; references
    // beside a successful result are passed over. A search that fails, or
    // whose values would pass the budget's bytes, hands out no list, not the
    // entries that came before the failure.
    Tally tally;
    if (session.search(q, collect, &tally) != 0) {
      BVAPI_BIN_LIST_Reset(list);
      list = nullptr;
      return -1;
    }
    return 0;
  });
  *head = list;
  return rc;
}

}  // extern "C"
