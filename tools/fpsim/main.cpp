// fpsim: a simulated Vantor-family fiscal printer on a pseudo-terminal. Prints the slave device path
// as the first line on stdout, then answers the host until killed, until stdin (a pipe or terminal)
// closes, or until --duration ends. Usage and the script language: README.md.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "printer.h"

namespace {

using fpsim::Bytes;

constexpr long kNsPerSec = 1'000'000'000;

timespec now_mono() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}
long long ns_of(timespec t) { return (long long)t.tv_sec * kNsPerSec + t.tv_nsec; }
timespec ts_of(long long ns) { return timespec{time_t(ns / kNsPerSec), long(ns % kNsPerSec)}; }

void sleep_until(long long deadline_ns) {
  timespec t = ts_of(deadline_ns);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// Zero-padded decimal, independent of the process locale.
void put_num(std::string& out, long long v, int width) {
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  for (int n = int(p - buf); n < width; ++n) out += '0';
  out.append(buf, p);
}

std::string log_line(const fpsim::LogEntry& e, long long answered_ns) {
  std::string s;
  timespec wall;
  clock_gettime(CLOCK_REALTIME, &wall);
  tm t;
  gmtime_r(&wall.tv_sec, &t);
  put_num(s, t.tm_year + 1900, 4); s += '-'; put_num(s, t.tm_mon + 1, 2); s += '-';
  put_num(s, t.tm_mday, 2); s += 'T'; put_num(s, t.tm_hour, 2); s += ':';
  put_num(s, t.tm_min, 2); s += ':'; put_num(s, t.tm_sec, 2); s += '.';
  put_num(s, wall.tv_nsec / 1000, 6); s += "Z mono=";
  put_num(s, answered_ns / kNsPerSec, 1); s += '.'; put_num(s, answered_ns % kNsPerSec, 9);
  switch (e.kind) {
    case fpsim::LogEntry::Kind::Command:
      s += " #"; put_num(s, e.number, 1);
      s += " cmd "; s += fpsim::describe(Bytes(e.text.begin(), e.text.end()));
      s += e.lrc_ok ? " lrc=ok" : " lrc=bad";
      break;
    case fpsim::LogEntry::Kind::StatusRequest: s += " enq"; break;
    case fpsim::LogEntry::Kind::HostAck: s += " ack"; break;
    case fpsim::LogEntry::Kind::Overlong: s += " overlong frame dropped"; break;
  }
  if (e.junk) { s += " junk="; put_num(s, (long long)e.junk, 1); }
  s += " -> ";
  s += fpsim::describe(e.answer);
  s += '\n';
  return s;
}

// Writes all of bytes to the non-blocking master, waiting for room; false if the line stays full.
bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) return false;
    pollfd pfd{fd, POLLOUT, 0};
    if (poll(&pfd, 1, 1000) <= 0) return false;
  }
  return true;
}

struct Options {
  fpsim::Config cfg;
  std::string log_path;
  double duration = 0;  // seconds; 0 = no limit
};

const char kUsage[] =
    "usage: fpsim [--log FILE] [--script FILE] [--duration SECONDS] [--DIRECTIVE VALUE]...\n"
    "       fpsim --help | --version\n";

const char kHelp[] =
    "A simulated Vantor-family fiscal printer: prints the path of a new pseudo-terminal as its\n"
    "first line and answers the host on it until killed, until --duration ends, or, when stdin\n"
    "is a pipe or a terminal, until stdin closes.\n"
    "  --log FILE          append one line per frame received and its answer\n"
    "  --script FILE       directives, one per line (# starts a comment)\n"
    "  --duration SECONDS  stop after that long\n"
    "  --DIRECTIVE VALUE   one directive: pace, status, noise, rule, data, uploads, reports,\n"
    "                      block, eot-with-last (see fpsim(1))\n"
    "Exit status: 0 ended as asked, 1 no log or pseudo-terminal could be opened, 2 a wrong\n"
    "command line.\n";

int usage(const char* why) {
  std::fprintf(stderr, "fpsim: %s\n%s(directives: pace, status, noise, rule, data, uploads, "
               "reports, block, eot-with-last; see fpsim --help)\n", why, kUsage);
  return 2;
}

bool parse_args(int argc, char** argv, Options& o, std::string& err) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0 || i + 1 >= argc) {
      err = "expected --NAME VALUE at " + a;
      return false;
    }
    std::string v = argv[++i];
    if (a == "--log") {
      o.log_path = v;
    } else if (a == "--duration") {
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), o.duration);
      if (ec != std::errc() || p != v.data() + v.size() || o.duration < 0) {
        err = "--duration needs seconds";
        return false;
      }
    } else if (a == "--script") {
      std::ifstream in(v, std::ios::binary);
      if (!in) {
        err = "cannot read script " + v;
        return false;
      }
      std::stringstream ss;
      ss << in.rdbuf();
      if (auto e = fpsim::apply_script(o.cfg, ss.str())) {
        err = v + ": " + *e;
        return false;
      }
    } else if (auto e = fpsim::apply_directive(o.cfg, a.substr(2) + " " + v)) {
      err = a + ": " + *e;
      return false;
    }
  }
  return true;
}

bool watch_stdin() {
  struct stat st;
  if (fstat(0, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(0);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  // Wake at the pacing deadlines themselves, not up to the default 50 us of timer slack later.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("fpsim (Quelvo) %s\n", QV_VERSION);
    return 0;
  }
  Options opt;
  std::string err;
  if (!parse_args(argc, argv, opt, err)) return usage(err.c_str());

  FILE* log = nullptr;
  if (!opt.log_path.empty() && !(log = std::fopen(opt.log_path.c_str(), "a"))) {
    std::fprintf(stderr, "fpsim: cannot open log %s: %s\n", opt.log_path.c_str(), std::strerror(errno));
    return 1;
  }

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  char name[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, name, sizeof name) != 0) {
    std::fprintf(stderr, "fpsim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  // Raw bytes both ways, as on a serial line: no echo, no CR/LF mapping, no signals. (A pty
  // keeps no parity setting; the kernel drops PARENB whoever sets it.)
  termios fresh;
  const bool have_fresh = tcgetattr(master, &fresh) == 0;
  if (have_fresh) {
    cfmakeraw(&fresh);
    cfsetispeed(&fresh, B9600);
    cfsetospeed(&fresh, B9600);
    fresh.c_cflag |= CLOCAL | CREAD;
    tcsetattr(master, TCSANOW, &fresh);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::printf("%s\n", name);
  std::fflush(stdout);

  fpsim::Printer printer(opt.cfg);
  const long long byte_ns = opt.cfg.pace_baud > 0 ? 11LL * kNsPerSec / opt.cfg.pace_baud : 0;
  const bool stdin_watched = watch_stdin();
  const long long end_ns =
      opt.duration > 0 ? ns_of(now_mono()) + (long long)(opt.duration * kNsPerSec) : 0;
  long long line_free_ns = 0;  // when the simulated wire is next idle

  uint8_t buf[4096];
  for (;;) {
    int timeout_ms = -1;
    if (end_ns) {
      long long left = end_ns - ns_of(now_mono());
      if (left <= 0) break;
      timeout_ms = int(left / 1'000'000) + 1;
    }
    pollfd fds[2] = {{master, POLLIN, 0}, {0, POLLIN, 0}};
    int r = poll(fds, stdin_watched ? 2 : 1, timeout_ms);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    if (stdin_watched && fds[1].revents) {
      ssize_t n = read(0, buf, sizeof buf);
      if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) break;
    }
    if (!fds[0].revents) continue;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) {
      // No host has the slave open (or it just closed it): wait for the next open.
      if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) break;
      if (have_fresh && ((fds[0].revents & POLLHUP) || (n < 0 && errno == EIO))) {
        // Each host session starts on the line settings of a fresh device, whatever the last
        // host left behind (a host that checks its settings took would otherwise find nothing
        // to change on its second open, and glibc reports the parity a pty lacks as EINVAL).
        tcsetattr(master, TCSANOW, &fresh);
      }
      sleep_until(ns_of(now_mono()) + 1'000'000);
      continue;
    }
    const long long arrival_ns = ns_of(now_mono());
    for (ssize_t i = 0; i < n; ++i) {
      if (byte_ns) {  // the byte is in only once its 11 bits have crossed the wire
        line_free_ns = std::max(line_free_ns, arrival_ns) + byte_ns;
        sleep_until(line_free_ns);
      }
      fpsim::Output out = printer.feed(buf[i]);
      if (!out.answer.empty()) {
        if (byte_ns) {
          for (uint8_t b : out.answer) {
            line_free_ns = std::max(line_free_ns, ns_of(now_mono())) + byte_ns;
            sleep_until(line_free_ns);
            if (!write_all(master, &b, 1)) break;
          }
        } else {
          write_all(master, out.answer.data(), out.answer.size());
        }
      }
      if (out.entry && log) {
        std::string line = log_line(*out.entry, ns_of(now_mono()));
        std::fwrite(line.data(), 1, line.size(), log);
        std::fflush(log);
      }
    }
  }
  if (log) std::fclose(log);
  close(master);
  return 0;
}
