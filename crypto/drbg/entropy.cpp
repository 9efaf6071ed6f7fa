// Entropy sources of the random bit generator (plain POSIX).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/guard.h"
#include "drbg/internal.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/secure.h"
#include "zrcrypt/util.h"

extern char** environ;

namespace {

int system_random(unsigned char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(buf + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(r);
  }
  if (got == n) return 0;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  got = 0;
  while (got < n) {
    ssize_t r = read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  return got == n ? 0 : -1;
}

crypto::drbg::RandomSource g_source = system_random;

void put_le32(unsigned char* out, uint64_t v) {
  uint32_t w = static_cast<uint32_t>(v);
  out[0] = static_cast<unsigned char>(w);
  out[1] = static_cast<unsigned char>(w >> 8);
  out[2] = static_cast<unsigned char>(w >> 16);
  out[3] = static_cast<unsigned char>(w >> 24);
}

}  // namespace

namespace crypto::drbg {

void set_random_source(RandomSource source) { g_source = source ? source : system_random; }

}  // namespace crypto::drbg

extern "C" {

MORV_EXPORT int32_t ZRDrbg_entropy_getTimeEntropy(unsigned char out[8]) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (out == nullptr) return ZRDRBG_ERR_ARGUMENT;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    put_le32(out, static_cast<uint64_t>(tv.tv_sec));
    put_le32(out + 4, static_cast<uint64_t>(tv.tv_usec));
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_entropy_getClockEntropy(unsigned char out[4]) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (out == nullptr) return ZRDRBG_ERR_ARGUMENT;
    put_le32(out, static_cast<uint64_t>(clock()));
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_entropy_getProcessIdEntropy(unsigned char out[4]) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (out == nullptr) return ZRDRBG_ERR_ARGUMENT;
    put_le32(out, static_cast<uint64_t>(getpid()));
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_entropy_getThreadIdEntropy(unsigned char out[4]) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (out == nullptr) return ZRDRBG_ERR_ARGUMENT;
    put_le32(out, static_cast<uint64_t>(getuid()));
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_entropy_getRandomDeviceEntropy(unsigned char* buffer, int32_t n) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (buffer == nullptr || n < 1) return -1;
    return g_source(buffer, static_cast<size_t>(n)) == 0 ? 0 : -1;
  });
}

MORV_EXPORT int32_t ZRDrbg_entropy_getMemoryStatusEntropy(unsigned char out[32]) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (out == nullptr) return ZRDRBG_ERR_ARGUMENT;
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    put_le32(out, lim.rlim_cur);
    getrlimit(RLIMIT_DATA, &lim);
    put_le32(out + 4, lim.rlim_cur);
    getrlimit(RLIMIT_AS, &lim);
    put_le32(out + 8, lim.rlim_cur);
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    put_le32(out + 12, static_cast<uint64_t>(use.ru_maxrss));
    put_le32(out + 16, static_cast<uint64_t>(use.ru_ixrss));
    put_le32(out + 20, static_cast<uint64_t>(use.ru_idrss));
    put_le32(out + 24, static_cast<uint64_t>(use.ru_isrss));
    put_le32(out + 28, static_cast<uint64_t>(use.ru_minflt));
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_entropy_getHddStatusEntropy(unsigned char out[12]) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (out == nullptr) return ZRDRBG_ERR_ARGUMENT;
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    put_le32(out, static_cast<uint64_t>(use.ru_inblock));
    put_le32(out + 4, static_cast<uint64_t>(use.ru_oublock));
    put_le32(out + 8, static_cast<uint64_t>(use.ru_nswap));
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_entropy_getOsStatusEntropy(unsigned char out[84]) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (out == nullptr) return ZRDRBG_ERR_ARGUMENT;
    utsname u{};
    std::memset(out, 0, 84);
    if (uname(&u) != 0) return 0;
    size_t pos = 0;
    auto add = [&](const char* text) {
      size_t len = std::strlen(text);
      if (pos + len > 84) len = 84 - pos;
      std::memcpy(out + pos, text, len);
      pos += len;
    };
    if (std::strlen(u.sysname) <= 8) add(u.sysname);
    add(u.nodename);
    add(u.release);
    add(u.version);
    add(u.machine);
    return static_cast<int32_t>(pos);
  });
}

MORV_EXPORT int32_t ZRDrbg_entropy_getEntropy(unsigned char* buffer, int32_t length) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (buffer == nullptr || length < 150) return ZRDRBG_ERR_ARGUMENT;
    const int32_t L = length;
    std::memset(buffer, 0, static_cast<size_t>(L));
    ZRDrbg_entropy_getTimeEntropy(buffer);
    ZRDrbg_entropy_getClockEntropy(buffer + 8);
    ZRDrbg_entropy_getProcessIdEntropy(buffer + 12);
    ZRDrbg_entropy_getThreadIdEntropy(buffer + 16);
    // The random device carries the entropy proper: without it the input
    // would be guessable, so its failure fails the gathering.
    if (ZRDrbg_entropy_getRandomDeviceEntropy(buffer + 20, L - 148) != 0) {
      zr_secure_wipe(buffer, static_cast<size_t>(L));
      return ZRDRBG_ERR_DEVICE;
    }
    ZRDrbg_entropy_getMemoryStatusEntropy(buffer + L - 128);
    ZRDrbg_entropy_getHddStatusEntropy(buffer + L - 96);
    ZRDrbg_entropy_getOsStatusEntropy(buffer + L - 84);
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_entropy_getNonce(unsigned char* buffer, int32_t length) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (buffer == nullptr || length < 1 || length > ZRDRBG_NONCE_MAX) return ZRDRBG_ERR_ARGUMENT;
    if (ZRDrbg_entropy_getRandomDeviceEntropy(buffer, length) != 0) return ZRDRBG_ERR_DEVICE;
    return 0;
  });
}

MORV_EXPORT int32_t CallProcess(const char* path, char* const argv[], char* out, int32_t out_size) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (path == nullptr || argv == nullptr || out == nullptr || out_size < 1) return -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -2;
    int flags = fcntl(fds[0], F_GETFL);
    if (flags < 0 || fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) != 0) {
      close(fds[0]);
      close(fds[1]);
      return -3;
    }
    // posix_spawn needs no signal handler of ours: the process's handlers are
    // never touched.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return -4;
    }
    char buf[1024];
    bool stuck = false;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      int pr = poll(&p, 1, 5000);
      if (pr < 0 && errno == EINTR) continue;
      if (pr <= 0) {  // nothing within the time limit
        stuck = true;
        break;
      }
      ssize_t r = read(fds[0], buf, 1023);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (r > 0) {
        size_t keep = static_cast<size_t>(r);
        if (out_size >= 2 && keep > static_cast<size_t>(out_size - 2)) keep = out_size - 2;
        if (out_size < 2) keep = 0;
        std::memcpy(out, buf, keep);
        out[keep] = '\0';
      }
      break;  // first data, or the end of the output
    }
    close(fds[0]);
    if (stuck) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_entropy_getNetworkStatusEntropy(unsigned char out[64]) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (out == nullptr) return ZRDRBG_ERR_ARGUMENT;
    static const char* const kPrograms[] = {"/bin/netstat", "/usr/sbin/netstat", "/sbin/netstat"};
    char arg0[] = "-na";
    char arg1[] = "-ns";
    char* argv[] = {arg0, arg1, nullptr};
    char text[2048];
    for (const char* program : kPrograms) {
      std::memset(text, 0, sizeof text);
      if (CallProcess(program, argv, text, static_cast<int32_t>(sizeof text)) >= 0) {
        sha2(64, out, reinterpret_cast<const unsigned char*>(text), sizeof text);
        return 0;
      }
    }
    strcpy_s(reinterpret_cast<char*>(out), 63, "/usr/sbin/netstat read error...!");
    return 0;
  });
}

}  // extern "C"
