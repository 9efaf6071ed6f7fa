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
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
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
#include "common/guard.h"
#include "internal.h"

namespace pki::ldap {

namespace {

constexpr int kPduKeyUsage = 4;
constexpr int kPduCertificate = 75;

// The codes the mapping below can hold: server results 31101-31499 and
// library errors 31501-31998, below the unit's own 31999.
constexpr int kLastResult = BVAPI_LDAP_LIBRARY_BASE - BVAPI_LDAP_RESULT_BASE - 1;  // 399
constexpr int kLastLibraryError = BVAPI_LDAP_LIBRARY_BASE - BVAPI_LDAP_OTHER + 1;  // -498

// Maps a result code a server sent to the unit's codes: r in 1-399 to
// 31100 + r. Any other (negative, or one that would fall among the library's
// codes or past them) is 31999, the unit's code for a failure it cannot
// name: a server's code never reads as the library's, nor overflows.
int result_code(int r) {
  if (r > 0 && r <= kLastResult) return BVAPI_LDAP_RESULT_BASE + r;
  return BVAPI_LDAP_OTHER;
}

// Maps an answer of the library to the unit's codes: a library error r < 0
// to 31500 - r (down to -498), a result code r > 0 as result_code does;
// 31999 for anything else.
int library_code(int r) {
  if (r < 0 && r >= kLastLibraryError) return BVAPI_LDAP_LIBRARY_BASE - r;
  if (r > 0) return result_code(r);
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

// Returned by Session::next_message when the look-up has read more
// messages for no operation than limits().foreign_messages; no unit code
// has this value.
constexpr int kFlooded = 1;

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

// Reads a notification while it is dropped, slice by slice, whatever the
// size of the message: only the headers of its elements and the name itself
// are held. Elements are read in the toolkit's DER reading (a one-octet
// identifier of a tag below 31, a definite length in short form or in one
// to four long-form octets): the response right behind the message id,
// which must be an extended response within the message; in it, each
// element within it up to its end: the three result fields first (of any
// tag, as the client library reads them), then the optional ones, among
// which the response name, at most once, decides. What follows the
// response in the message (its controls) is not read. A notification
// that does not read so, or a notice of disconnection that carries a
// value (RFC 4511 4.4.1 gives it none), is unreadable.
class NoticeWatch {
 public:
  enum class Verdict { kOpen, kNotice, kOther, kUnreadable };

  // Starts on a message that carries `body` octets behind its id.
  void start(uint64_t body) {
    *this = NoticeWatch();
    m_within = body;
    m_verdict = Verdict::kOpen;
  }

  // Reads the next octets of the message; the verdict so far.
  Verdict feed(const unsigned char* p, size_t n) {
    while (n > 0 && m_verdict == Verdict::kOpen) {
      switch (m_stage) {
        case Stage::kHeader: {
          if (m_within == 0) return m_verdict = Verdict::kUnreadable;  // the message ended before the response
          m_head[m_head_have++] = *p++;
          --n;
          --m_within;
          unsigned char tag = 0;
          uint64_t length = 0;
          const int state = header(&tag, &length);
          if (state < 0 || (state == 0 && length > m_within)) return m_verdict = Verdict::kUnreadable;
          if (state > 0) break;
          m_head_have = 0;
          if (!m_in_response) {
            if (tag != LDAP_RES_EXTENDED) return m_verdict = Verdict::kOther;
            m_in_response = true;
            m_within = length;  // what follows the response is not read
            if (m_within == 0) decide();
            break;
          }
          m_within -= length;
          m_left = length;
          m_stage = Stage::kSkip;
          if (m_fields >= kResultFields) {
            if (tag == LDAP_TAG_EXOP_RES_VALUE) m_value = true;
            if (tag == LDAP_TAG_EXOP_RES_OID) {
              if (++m_names > 1) return m_verdict = Verdict::kUnreadable;  // two names: neither is taken
              m_name_matches = length == kName.size();
              m_stage = Stage::kName;
            }
          } else {
            ++m_fields;
          }
          if (m_left == 0) element_done();
          break;
        }
        case Stage::kSkip:
        case Stage::kName: {
          const size_t k = static_cast<size_t>(std::min<uint64_t>(n, m_left));
          if (m_stage == Stage::kName && m_name_matches &&
              std::memcmp(p, kName.data() + (kName.size() - m_left), k) != 0)
            m_name_matches = false;
          p += k;
          n -= k;
          m_left -= k;
          if (m_left == 0) element_done();
          break;
        }
      }
    }
    return m_verdict;
  }

 private:
  enum class Stage { kHeader, kSkip, kName };
  static constexpr std::string_view kName = LDAP_NOTICE_OF_DISCONNECTION;
  static constexpr uint64_t kResultFields = 3;  // resultCode, matchedDN, diagnosticMessage

  // 0 when m_head holds a whole header (then *tag and *length are set), 1
  // when it needs more octets, -1 for a header of another form.
  int header(unsigned char* tag, uint64_t* length) const {
    if ((m_head[0] & 0x1F) == 0x1F) return -1;  // an identifier of several octets
    if (m_head_have < 2) return 1;
    *tag = m_head[0];
    if (m_head[1] < 0x80) {
      *length = m_head[1];
      return 0;
    }
    const size_t n = m_head[1] & 0x7F;
    if (n == 0 || n > 4) return -1;
    if (m_head_have < 2 + n) return 1;
    *length = 0;
    for (size_t i = 0; i < n; ++i) *length = (*length << 8) | m_head[2 + i];
    return 0;
  }

  // An element of the response was read whole: at the response's end, the
  // verdict.
  void element_done() {
    m_stage = Stage::kHeader;
    if (m_within == 0) decide();
  }

  void decide() {
    if (m_fields < kResultFields)
      m_verdict = Verdict::kUnreadable;
    else if (m_names == 1 && m_name_matches)
      m_verdict = m_value ? Verdict::kUnreadable : Verdict::kNotice;
    else
      m_verdict = Verdict::kOther;
  }

  Verdict m_verdict = Verdict::kOther;
  Stage m_stage = Stage::kHeader;
  bool m_in_response = false;     // past the response's header
  uint64_t m_within = 0;          // octets left of the message body, then of the response
  uint64_t m_left = 0;            // octets left of the element skipped or of the name
  uint64_t m_fields = 0;          // result fields read, up to the three
  int m_names = 0;                // response names met
  bool m_name_matches = false;    // the name read so far is the notice's
  bool m_value = false;           // a response value was met
  unsigned char m_head[6] = {};   // identifier, length octet, at most four more
  size_t m_head_have = 0;
};

// A layer of the session's Sockbuf, between the socket and the library,
// that lets through only the messages of the operation in progress. The
// library keeps (and copies the texts of) every unsolicited notification it
// reads, for no operation, until the session ends, so one server could fill
// memory with them: here every other message is read and dropped before the
// library sees it, and counted against the look-up's cap of such messages
// (limits().foreign_messages), past which the look-up fails. A notice of
// disconnection, of any size, ends the stream as a closed connection does.
// A message that the library would refuse (one over the size bound, a
// header it cannot read) goes through or ends the stream, so that it fails
// there as before. A message of the operation in progress, or of no
// operation, whose operation does not read within it is refused here, as
// is a notification that does not read whole: the stream ends and the
// look-up fails with the library's decoding error, as the library fails
// such a message, without its reader, which would keep the operation's
// request (base DN and all) for the rest of the process once it looked it
// up. Writes of the library run until the deadline of the operation in
// progress, never blocked past it, and go to the socket from here, where
// a connection the server closed fails them (EPIPE) without raising
// SIGPIPE, whatever the host's signal settings.
class Sieve {
 public:
  explicit Sieve(int cap) : m_cap(cap), m_foreign_cap(limits().foreign_messages) {}

  // Lets the messages of `msgid` through from now on.
  void expect(int msgid) { m_expect = msgid; }
  // The deadline of the operation in progress: a write still blocked then
  // fails (and write_timed_out() tells so).
  void set_deadline(Clock::time_point deadline) { m_deadline = deadline; }
  // True once a write failed at the deadline.
  bool write_timed_out() const { return m_write_timed_out; }
  // The search's cap of entries (0: none).
  int cap() const { return m_cap; }
  // Counts one more entry of the search; true once the cap is reached.
  bool count_entry() { return m_cap > 0 && ++m_read >= m_cap; }
  // Counts one more message of the look-up for no operation (read here or
  // by the session); true once there are more than its cap.
  bool count_foreign() { return ++m_foreign > m_foreign_cap; }
  // True once the stream was ended because the cap of messages for no
  // operation was passed.
  bool flooded() const { return m_flooded; }
  // True once the stream was ended at a message that does not read whole.
  bool refused() const { return m_refused; }

  // Puts the sieve on the session's Sockbuf.
  bool attach(Sockbuf* sb) { return ber_sockbuf_add_io(sb, &kIo, LBER_SBIOD_LEVEL_TRANSPORT, this) == 0; }

 private:
  enum class State { kHeader, kPass, kDrop, kEnded };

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
    return static_cast<Sieve*>(sbiod->sbiod_pvt)->write_to(sbiod, buf, len);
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

  // Ends the stream at a message that does not read whole.
  ber_slen_t refuse() {
    m_refused = true;
    return end(-1);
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
    m_contents = at;
    m_operation = at + 2 + id_length;
    return 0;
  }

  // Like header_needs, for the header of the message's operation behind
  // its id (of a message within the size bound), read as the client
  // library reads it before it uses the message: an identifier of up to
  // eight octets, a definite length in short form or in one to eight
  // long-form octets, and contents within the message. Never asks for an
  // octet past the message. -1 for a header that does not read so, else
  // the octets still needed, 0 when it is whole (m_op_tag is then its
  // identifier's first octet, m_op_tag_octets their count).
  long operation_needs() {
    const uint64_t message_end = m_contents + m_length;
    size_t at = m_operation;
    if (message_end <= at) return -1;  // nothing behind the id
    if (m_have <= at) return 1;
    const unsigned char first = m_head[at++];
    size_t tag_octets = 1;
    if ((first & 0x1F) == 0x1F) {
      for (;;) {
        if (message_end <= at) return -1;
        if (m_have <= at) return 1;
        const unsigned char next = m_head[at++];
        ++tag_octets;
        if ((next & 0x80) == 0) break;
        if (tag_octets == 8) return -1;  // the identifier would not end within eight octets
      }
    }
    if (message_end <= at) return -1;
    if (m_have <= at) return 1;
    uint64_t length = m_head[at++];
    if (length & 0x80) {
      const size_t n = length & 0x7F;
      if (n == 0 || n > 8 || message_end - at < n) return -1;
      if (m_have < at + n) return static_cast<long>(at + n - m_have);
      length = 0;
      for (size_t i = 0; i < n; ++i) length = (length << 8) | m_head[at + i];
      at += n;
    }
    if (length > message_end - at) return -1;
    m_op_tag = first;
    m_op_tag_octets = tag_octets;
    return 0;
  }

  // Each write of the socket gives up after the session's send time-out (a
  // slice, as for reads), with a part of the octets taken or none; it is
  // tried again until the deadline, and fails there (ETIMEDOUT): a server
  // that stops reading, or reads a little every slice and never stops long,
  // holds a request no longer than the operation's limit. The library never
  // sees a write that would block, which it would hold as pending.
  ber_slen_t write_to(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) {
    for (;;) {
      const ber_slen_t r = send_socket(sbiod, buf, len);
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return r;
      // A write taken whole is done, whatever the time.
      if (r >= 0 && static_cast<ber_len_t>(r) == len) return r;
      if (Clock::now() >= m_deadline) {
        m_write_timed_out = true;
        errno = ETIMEDOUT;
        return -1;
      }
      if (r >= 0) return r;  // the library writes the rest next
    }
  }

  // Sends on the Sockbuf's socket itself, in place of the layers below,
  // whose last writes with write(2): a connection the peer closed would
  // raise SIGPIPE there, which kills a host that left it at its default.
  // The layers below pass writes on unchanged (only reads are buffered),
  // so nothing of theirs is skipped. The socket is asked of the Sockbuf at
  // each write: once the library closed it, there is none.
  static ber_slen_t send_socket(Sockbuf_IO_Desc* sbiod, const void* buf, ber_len_t len) {
    ber_socket_t fd = -1;
    if (ber_sockbuf_ctrl(sbiod->sbiod_sb, LBER_SB_OPT_GET_FD, &fd) != 1 || fd < 0) {
      errno = EBADF;
      return -1;
    }
    return static_cast<ber_slen_t>(::send(fd, buf, len, MSG_NOSIGNAL));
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
          m_left -= static_cast<uint64_t>(r);
          if (m_watching) {
            const ber_slen_t verdict = watched(m_watch.feed(scratch, static_cast<size_t>(r)));
            if (verdict <= 0) return verdict;
          }
          if (m_left == 0) next_message();
          errno = EAGAIN;
          return -1;
        }
        case State::kHeader: {
          long need = header_needs();
          if (need < 0) return end(-1);
          // The library refuses a message over its bound at its header.
          const bool oversized = need == 0 && m_length > ber_len_t(limits().message_bytes);
          const bool passed = m_id == m_expect;
          if (need == 0 && !oversized && (passed || m_id == LDAP_RES_UNSOLICITED)) {
            need = operation_needs();
            if (need < 0) return refuse();
          }
          if (need > 0) {
            const ber_slen_t r = read_socket(m_head + m_have, static_cast<uint64_t>(need));
            if (r <= 0) return r;
            m_have += static_cast<size_t>(r);
            continue;
          }
          m_left = m_contents + m_length - m_have;  // the octets of the message behind what is held
          if (passed || oversized) {
            m_state = State::kPass;
            continue;
          }
          if (count_foreign()) {
            m_flooded = true;
            return end(-1);
          }
          m_state = State::kDrop;
          // Any other operation of no operation is dropped as the library
          // drops it; a notification is read whole first.
          m_watching = m_id == LDAP_RES_UNSOLICITED && m_op_tag_octets == 1 && m_op_tag == LDAP_RES_EXTENDED;
          if (m_watching) {
            m_watch.start(m_contents + m_length - m_operation);
            const ber_slen_t verdict = watched(m_watch.feed(m_head + m_operation, m_have - m_operation));
            if (verdict <= 0) return verdict;
          }
          if (m_left == 0) next_message();
          continue;
        }
      }
    }
  }

  // What the stream does on the watch's verdict: ends as a closed
  // connection at a notice of disconnection (0), is refused at a
  // notification that does not read whole, or at the end of one whose
  // verdict is still open (-1), else goes on (1).
  ber_slen_t watched(NoticeWatch::Verdict verdict) {
    switch (verdict) {
      case NoticeWatch::Verdict::kNotice: return end(0);
      case NoticeWatch::Verdict::kUnreadable: return refuse();
      case NoticeWatch::Verdict::kOpen: return m_left == 0 ? refuse() : 1;
      case NoticeWatch::Verdict::kOther: m_watching = false; return 1;
    }
    return refuse();
  }

  void next_message() {
    m_state = State::kHeader;
    m_have = 0;
    m_served = 0;
    m_left = 0;
    m_op_tag_octets = 0;
    m_watching = false;
  }

  int m_cap;
  int m_read = 0;  // entries of the search
  int m_foreign_cap;
  int m_foreign = 0;  // messages for no operation, in the bind and in the search
  int m_expect = -1;
  bool m_flooded = false;
  bool m_refused = false;
  Clock::time_point m_deadline{};
  bool m_write_timed_out = false;
  State m_state = State::kHeader;
  ber_slen_t m_end = 0;
  // The header of the current message: 2 + 8 octets, 2 + 4 of its id,
  // then at most 8 + 1 + 8 of its operation's.
  unsigned char m_head[33] = {};
  size_t m_have = 0;              // octets of m_head filled
  size_t m_served = 0;            // of those, handed to the library
  int64_t m_id = 0;
  uint64_t m_length = 0;          // the message's contents length
  size_t m_contents = 0;          // where its contents start in the message
  size_t m_operation = 0;         // where its operation starts, behind the id
  unsigned char m_op_tag = 0;     // the first octet of the operation's identifier
  size_t m_op_tag_octets = 0;     // and the count of its octets
  uint64_t m_left = 0;            // octets of the message behind what is held, not yet read
  // Whether the message being dropped is a notification, watched for a
  // notice of disconnection.
  bool m_watching = false;
  NoticeWatch m_watch;
};

// What came back from a search besides its result code.
struct Tally {
  int entries = 0;
  int references = 0;  // continuation references, never followed
  // Continuation references and intermediate responses, together.
  long continuations = 0;
};

// What a look-up does after an entry: reads on, ends the search as done
// (what it keeps is full), or fails it (what it keeps would pass its bytes,
// or the entry holds what the client library does not read).
enum class Step { kMore, kEnough, kOver, kUnreadable };

// What a search that the server ended at a size limit of its own
// (sizeLimitExceeded) after entries came back has done: enough for a look-up
// that uses the first entry, whatever the server's limit; nothing for one
// that hands out every entry, whose list it cut short. The look-up's own
// limit is never taken for the server's: a search that reaches the cap it
// asked for ends there as done, before the server's result is read.
enum class SizeLimit { kEnough, kCut };

// One session, unbound when it goes out of scope. Its search reads at most
// `cap` entries.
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
  // bounds of each read, write and message, alias dereferencing and no
  // referral chasing, and binds anonymously within
  // limits().operation_seconds, sending the request included. A bind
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
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice) != 0) {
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
    const auto deadline = Clock::now() + std::chrono::seconds(lim.operation_seconds);
    m_sieve.set_deadline(deadline);
    int rc = ldap_sasl_bind(m_ld, nullptr, LDAP_SASL_SIMPLE, &empty, nullptr, nullptr, &msgid);
    if (rc != LDAP_SUCCESS) return send_failure(rc);
    m_sieve.expect(msgid);
    Message reply;
    rc = next_message(msgid, deadline, &reply);
    if (rc == kFlooded) return library_code(LDAP_SIZELIMIT_EXCEEDED);
    if (rc != 0) return rc;
    if (ldap_msgtype(reply.get()) != LDAP_RES_BIND) return library_code(LDAP_DECODING_ERROR);
    int result = LDAP_OTHER;
    rc = ldap_parse_result(m_ld, reply.get(), &result, nullptr, nullptr, nullptr, nullptr, 0);
    if (rc != LDAP_SUCCESS) return library_code(rc);
    if (result == LDAP_REFERRAL) return BVAPI_LDAP_NO_VALUE;
    if (result != LDAP_SUCCESS) return result_code(result);
    return 0;
  }

  // Runs the search and reads its answer one message at a time, each entry
  // handed to on_entry(ld, message), which answers a Step, and released right
  // after unless on_entry takes it: a look-up holds one message at a time
  // (besides what it keeps) whatever the server sends. The whole search gets
  // limits().operation_seconds, sending the request included. The server is
  // asked for at most `cap` entries, and the session reads at most `cap`
  // entries of the search: one that sends more is abandoned there. Only
  // entries count against `cap`: the search's continuation references (one
  // for each referral object in a subtree's scope) and intermediate
  // responses carry none, are released as they come, and count against
  // limits().search_continuations, a bound of their own; any other message
  // of the search that is no entry and no result counts against
  // limits().foreign_messages with the messages for no operation and those
  // of the bind. One past either fails the search (31104, as a size limit
  // reached without entries) whatever came back before. Continuation
  // references are counted, never followed nor kept. 0 when the search
  // ended in success, was cut at the cap, was ended by on_entry as done, or
  // hit the server's size limit after entries (references alone do not
  // count) where `size_limit` is kEnough; -1 for a referral; 31501 when
  // on_entry found what it keeps over its bytes; 31504 when on_entry met
  // values it cannot read; else a code (31104 for a size limit that cut
  // the search).
  template <class OnEntry>
  int search(const Query& q, OnEntry&& on_entry, Tally* tally, SizeLimit size_limit) {
    std::vector<char*> attrs;
    for (const auto& a : q.attributes) attrs.push_back(const_cast<char*>(a.c_str()));
    attrs.push_back(nullptr);
    const int seconds = limits().operation_seconds;
    const long continuation_cap = limits().search_continuations;
    timeval server_limit{seconds, 0};
    int msgid = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    m_sieve.set_deadline(deadline);
    int rc = ldap_search_ext(m_ld, q.base.c_str(), q.scope, q.filter.c_str(), attrs.data(), 0, nullptr, nullptr,
                             &server_limit, m_sieve.cap(), &msgid);
    if (rc != LDAP_SUCCESS) return send_failure(rc);
    m_sieve.expect(msgid);
    const auto flooded = [&] { return give_up(msgid, library_code(LDAP_SIZELIMIT_EXCEEDED)); };
    for (;;) {
      Message message;
      rc = next_message(msgid, deadline, &message);
      // A search cut short by messages for no operation, or by a flood of
      // references or intermediate responses, fails, whatever came back
      // before them.
      if (rc == kFlooded) return flooded();
      if (rc != 0) return give_up(msgid, rc);
      const int type = ldap_msgtype(message.get());
      if (type == LDAP_RES_SEARCH_RESULT) {
        int result = LDAP_OTHER;
        rc = ldap_parse_result(m_ld, message.get(), &result, nullptr, nullptr, nullptr, nullptr, 0);
        if (rc != LDAP_SUCCESS) return library_code(rc);
        if (result == LDAP_SUCCESS) return 0;
        if (result == LDAP_SIZELIMIT_EXCEEDED && tally->entries > 0 && size_limit == SizeLimit::kEnough) return 0;
        if (result == LDAP_REFERRAL) return BVAPI_LDAP_NO_VALUE;
        return result_code(result);
      }
      if (type == LDAP_RES_SEARCH_ENTRY) {
        ++tally->entries;
        const Step step = on_entry(m_ld, message);
        if (step == Step::kEnough) return give_up(msgid, 0);
        if (step == Step::kOver) return give_up(msgid, kServerLost);
        if (step == Step::kUnreadable) return give_up(msgid, library_code(LDAP_DECODING_ERROR));
        if (m_sieve.count_entry()) return give_up(msgid, 0);
        continue;
      }
      if (type == LDAP_RES_SEARCH_REFERENCE || type == LDAP_RES_INTERMEDIATE) {
        if (type == LDAP_RES_SEARCH_REFERENCE) ++tally->references;
        if (++tally->continuations > continuation_cap) return flooded();
        continue;
      }
      if (m_sieve.count_foreign()) return flooded();
    }
  }

  LDAP* get() const { return m_ld; }

 private:
  // Reads the next message of operation `msgid` before `deadline` into
  // *out. Every message that arrives is taken from the library as it comes;
  // one that is not for the operation (the sieve lets none through) is
  // released at once and counted against the cap of messages for no
  // operation. 0 with *out set; kFlooded past that cap; 31505 at the
  // deadline; 31501 for a notice of disconnection; 31504 for a message the
  // sieve refused as unreadable; else the library's failure.
  int next_message(int msgid, Clock::time_point deadline, Message* out) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) return library_code(LDAP_TIMEOUT);
      timeval wait = to_timeval(left);
      LDAPMessage* raw = nullptr;
      int type = ldap_result(m_ld, LDAP_RES_ANY, LDAP_MSG_ONE, &wait, &raw);
      Message message(raw);
      if (type == 0) return library_code(LDAP_TIMEOUT);
      if (type < 0 || raw == nullptr) {
        if (m_sieve.flooded()) return kFlooded;
        if (m_sieve.refused()) return library_code(LDAP_DECODING_ERROR);
        return library_code(last_error());
      }
      if (ldap_msgid(raw) == msgid) {
        *out = std::move(message);
        return 0;
      }
      if (m_sieve.count_foreign()) return kFlooded;
    }
  }

  // The answer for a request the library could not send: the timeout code
  // (31505) when its write ran into the operation's deadline, else the
  // library's code.
  int send_failure(int rc) const {
    return m_sieve.write_timed_out() ? library_code(LDAP_TIMEOUT) : library_code(rc);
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
using Ber = std::unique_ptr<BerElement, BerFree>;  // its input is not its own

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

// Points `ber` at `octets` in place, from their start: the library's BER
// reading over them, nothing copied and nothing written.
void read_over(BerElement* ber, const char* octets, size_t size) {
  berval bv{size, const_cast<char*>(octets)};
  ber_init2(ber, &bv, 0);
}

// A reader of `octets` in place.
Ber reader_of(const char* octets, size_t size) {
  Ber ber(ber_alloc_t(0));
  if (ber == nullptr) throw std::bad_alloc();
  read_over(ber.get(), octets, size);
  return ber;
}

// The octets of `ber`'s input not read yet, or nothing.
std::optional<size_t> unread(BerElement* ber) {
  ber_len_t left = 0;
  if (ber_get_option(ber, LBER_OPT_BER_REMAINING_BYTES, &left) != LBER_OPT_SUCCESS) return std::nullopt;
  return left;
}

// How reading a set of values ended.
enum class SetRead { kWhole, kStopped, kRefused };

// Reads the set of values at the read position of `ber`, whose input ends at
// `end`, as the client library reads one (ldap_get_values_len and
// ldap_get_attribute_ber alike): the set's header of any tag, each value the
// contents of an element of any tag, any form of identifier and definite
// length that the library takes, and the set's end reached exactly by its
// last value. visit(value) for each, in the order sent, the value pointing
// into the input; kStopped as soon as visit answers false, kWhole at the
// set's end, kRefused for a set the library refuses. A value visited
// before kRefused is not to be kept.
template <class Visit>
SetRead read_set(BerElement* ber, const char* end, Visit&& visit) {
  ber_len_t length = 0;
  char* last = nullptr;
  for (ber_tag_t tag = ber_first_element(ber, &length, &last); tag != LBER_DEFAULT;
       tag = ber_next_element(ber, &length, last)) {
    berval value{};
    if (ber_get_stringbv(ber, &value, LBER_BV_NOTERM) == LBER_DEFAULT) return SetRead::kRefused;
    if (!visit(value)) return SetRead::kStopped;
  }
  // The loop ends alike at the set's end and at an element whose header
  // does not read: only the position tells them apart.
  const auto left = unread(ber);
  if (last == nullptr || !left) return SetRead::kRefused;
  const auto at = reinterpret_cast<uintptr_t>(last), stop = reinterpret_cast<uintptr_t>(end);
  return at <= stop && stop - at == *left ? SetRead::kWhole : SetRead::kRefused;
}

// One attribute of an entry where the message holds it: its name, the
// octets of its set of values (header included), and the count of those
// values: 0 for a set the library refuses, as ldap_get_values_len then has
// none to give.
struct AttributeView {
  berval name{};
  std::span<const char> set;
  size_t count = 0;
};

// Walks the attributes of an entry in place, as the client library's
// ldap_get_attribute_ber reads them: an attribute's header (of any tag),
// its name (which the library reads as a C string: one zero octet at its
// end is its terminator, one before that stops the walk), its set of
// values, the next attribute right behind that set, up to the end of the
// entry. The library steps over a set by its header, whatever its values,
// so a set whose values it refuses (read by read_set in a reader of the set
// alone) is visited with none and the walk goes on behind it.
// visit(attribute) for each, in the order sent, until it answers false.
// Answers true when every set up to the end of the entry, or up to where
// visit stopped, was read whole; false when one was refused or the walk
// stopped at what the library does not read (visit has then seen the
// attributes before it). Nothing is allocated for an attribute or a value,
// and the walk reads each value once, linear in the message whatever a
// server packs into it.
template <class Visit>
bool for_each_attribute(LDAP* ld, LDAPMessage* entry, Visit&& visit) {
  BerElement* raw = nullptr;
  berval dn{};
  int rc = ldap_get_dn_ber(ld, entry, &raw, &dn);
  Ber owner(raw);
  if (rc != LDAP_SUCCESS || raw == nullptr) return false;
  const auto listed = unread(raw);
  if (!listed) return false;
  if (*listed == 0) return true;
  // Only where the list starts is taken from here: the walk reads on in a
  // reader of its own over the rest of the entry.
  berval first{};
  if (ber_skip_raw(raw, &first) == LBER_DEFAULT || first.bv_val == nullptr) return false;
  Ber ber = reader_of(first.bv_val, *listed);
  Ber values = reader_of(nullptr, 0);  // over each set in turn
  bool whole = true;
  for (;;) {
    auto left = unread(ber.get());
    if (!left) return false;
    if (*left == 0) return whole;
    ber_len_t length = 0;
    AttributeView view;
    berval set{};
    if (ber_skip_tag(ber.get(), &length) == LBER_DEFAULT ||
        ber_get_stringbv(ber.get(), &view.name, LBER_BV_NOTERM) == LBER_DEFAULT)
      return false;
    if (view.name.bv_len != 0 && view.name.bv_val[view.name.bv_len - 1] == '\0') --view.name.bv_len;
    if ((view.name.bv_len != 0 && std::memchr(view.name.bv_val, 0, view.name.bv_len) != nullptr) ||
        ber_skip_raw(ber.get(), &set) == LBER_DEFAULT || set.bv_val == nullptr)
      return false;
    view.set = std::span<const char>(set.bv_val, set.bv_len);
    read_over(values.get(), set.bv_val, set.bv_len);
    if (read_set(values.get(), set.bv_val + set.bv_len, [&](const berval&) { return ++view.count, true; }) !=
        SetRead::kWhole) {
      view.count = 0;
      whole = false;
    }
    if (!visit(view)) return whole;
  }
}

// Passes the values of a set for_each_attribute visited, in the order
// sent, to keep(value) as far as the budget takes them: kMore when it took
// them all, kEnough when its count ran out (the rest are dropped), kOver
// when a value would pass its bytes, kUnreadable for a set the library
// refuses (whose values passed to keep are not to be kept).
template <class Keep>
Step take_values(Budget& budget, std::span<const char> set, Keep&& keep) {
  Step step = Step::kMore;
  Ber ber = reader_of(set.data(), set.size());
  const SetRead read = read_set(ber.get(), set.data() + set.size(), [&](const berval& v) {
    switch (budget.take(v.bv_len)) {
      case Budget::Take::kKept: keep(v); return true;
      case Budget::Take::kOver: step = Step::kOver; return false;
      case Budget::Take::kFull: step = Step::kEnough; return false;
    }
    return false;
  });
  return read == SetRead::kRefused ? Step::kUnreadable : step;
}

bool same_name(const berval& name, const std::string& wanted) {
  return name.bv_len == wanted.size() && strncasecmp(name.bv_val, wanted.data(), wanted.size()) == 0;
}

// The attribute names a look-up asks for, folded and sorted once, so that
// each name of the reply is found among them in a logarithmic number of
// comparisons: a URL's list and a reply's attributes cost their sum, never
// their product. A name is folded octet by octet as strncasecmp folds it
// (the C library's tolower), so that two names fold alike exactly when
// same_name takes one for the other. Of names listed more than once the
// first position counts.
class NameIndex {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  explicit NameIndex(const std::vector<std::string>& names) {
    m_sorted.reserve(names.size());
    for (size_t k = 0; k < names.size(); ++k) {
      m_sorted.push_back({{}, k});
      fold(names[k], &m_sorted.back().folded);
    }
    // Stable, so that of equal names the first listed leads and stays.
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [](const Name& a, const Name& b) { return before(a.folded, b.folded); });
    m_sorted.erase(std::unique(m_sorted.begin(), m_sorted.end(),
                               [](const Name& a, const Name& b) { return a.folded == b.folded; }),
                   m_sorted.end());
  }

  // The position in the list of the first name same_name matches with
  // `name`, or kNone.
  size_t find(std::string_view name) {
    fold(name, &m_scratch);
    const auto at = std::lower_bound(m_sorted.begin(), m_sorted.end(), m_scratch,
                                     [](const Name& a, const std::string& b) { return before(a.folded, b); });
    return at != m_sorted.end() && at->folded == m_scratch ? at->position : kNone;
  }

 private:
  struct Name {
    std::string folded;
    size_t position;
  };

  static void fold(std::string_view name, std::string* out) {
    out->resize(name.size());
    for (size_t i = 0; i < name.size(); ++i)
      (*out)[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  // By length, then by octets: the order matters only in being one.
  static bool before(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  }

  std::vector<Name> m_sorted;
  std::string m_scratch;  // the folded name looked up, its storage reused
};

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
  if (desc->lud_filter != nullptr && desc->lud_filter[0] != '\0') {
    // Refused before the library encodes it (in the search), which would
    // cost the filter's depth times its length.
    if (!acceptable_filter(desc->lud_filter)) return BVAPI_LDAP_BAD_ADDRESS;
    q->filter = desc->lud_filter;
  }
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

bool acceptable_filter(std::string_view filter) {
  if (filter.size() > kFilterBytes) return false;
  // The library pairs parentheses by the same rule, a backslash escaping
  // the octet behind it; an excess of closing ones opens no room below zero.
  int depth = 0;
  bool escaped = false;
  for (const char c : filter) {
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '(') {
      if (++depth > kFilterDepth) return false;
    } else if (c == ')' && depth > 0) {
      --depth;
    }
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
  rc = session.search(query, keep_first, &tally, SizeLimit::kEnough);
  if (rc != 0) return rc;
  // References alone point elsewhere, where the unit does not follow.
  if (first == nullptr) return tally.references > 0 ? BVAPI_LDAP_NO_VALUE : BVAPI_LDAP_NO_ENTRY;
  // The first attribute of the list that has values; of an attribute sent
  // twice, the first time counts. Attributes not asked for are passed over.
  // A set the library refuses has no values, as ldap_get_values_len gives
  // none for it, and the walk goes on behind it; one that stops at what the
  // library does not read leaves the attributes behind it unseen, as the
  // library's own walk did.
  const size_t listed = query.attributes.size();
  NameIndex index(query.attributes);
  std::vector<AttributeView> sets(listed);
  std::vector<bool> seen(listed, false);
  for_each_attribute(session.get(), first.get(), [&](const AttributeView& a) {
    const size_t k = index.find(std::string_view(a.name.bv_val, a.name.bv_len));
    if (k != NameIndex::kNone && !seen[k]) {
      sets[k] = a;
      seen[k] = true;
    }
    return true;
  });
  size_t best = 0;
  while (best < listed && sets[best].count == 0) ++best;
  if (best == listed) return BVAPI_LDAP_NO_ATTRIBUTE;
  Budget budget;
  std::vector<berval> kept;
  const Step step = take_values(budget, sets[best].set, [&](const berval& v) { kept.push_back(v); });
  if (step == Step::kOver) return kServerLost;
  if (step == Step::kUnreadable || kept.empty()) return BVAPI_LDAP_NO_ATTRIBUTE;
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
    // carries; the values beyond the budget's count end the search. An
    // entry whose attributes do not read to their end fails the search: a
    // list is never handed out cut short.
    Budget budget;
    auto collect = [&](LDAP* ld, Message& entry) {
      Step step = Step::kMore;
      const bool whole = for_each_attribute(ld, entry.get(), [&](const AttributeView& a) {
        if (!same_name(a.name, q.attributes.front())) return true;
        step = take_values(budget, a.set, append);
        return step == Step::kMore;
      });
      return whole ? step : Step::kUnreadable;
    };
    // A referral (-1 from the search) fails like any other result; references
    // beside a successful result are passed over. A search that fails, or
    // whose values would pass the budget's bytes or do not read, hands out
    // no list, not the entries that came before the failure; so does one
    // that the server's own size limit cut before the entries reached the
    // cap asked for, which would leave trust lists out unseen (one that
    // reaches the cap ends there as done).
    Tally tally;
    if (session.search(q, collect, &tally, SizeLimit::kCut) != 0) {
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
