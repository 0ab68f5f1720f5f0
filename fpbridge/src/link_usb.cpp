/*
 * Moves bytes to and from the device synchronously, with poll bounding each wait. The functions
 * share the handle g_fd, which open sets once the line is configured; nothing locks it, so calls
 * must not overlap. For an answer, read_answer creates a Receiver and calls read_once repeatedly;
 * the receiver finds the frame's end, and its state tells read_answer when to stop. Failures come
 * back as errno values.
 */
#include "link_usb.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "trace.h"
#include "tty.h"

namespace fpbridge::usb {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleMs = 50;          // silence that ends a read after its first byte
constexpr int kPerByteMs = 1000;     // total read time-out per byte asked for
constexpr int kWriteWaitMs = 1000;   // one wait for the device to take more bytes
constexpr int kWriteWaits = 5;
constexpr size_t kBufferLimit = 4096;

int g_fd = -1;

}  // namespace

int open(const std::string& path) {
  close();
  if (path.empty()) return ENOENT;
  int fd = tty::open_exclusive(path);
  if (fd < 0) return errno;
  if (!tty::apply_line(fd, 9600, 2)) {
    // Saved first, because ::close may overwrite errno.
    int e = errno;
    ::close(fd);
    return e;
  }
  if (tty::has_modem_lines(fd)) {
    (void)tty::set_lines(fd, TIOCM_RTS, false);  // RTS is not driven
    (void)tty::set_lines(fd, TIOCM_DTR, true);
  }
  (void)::tcflush(fd, TCIOFLUSH);
  g_fd = fd;
  return 0;
}

void close() {
  if (g_fd < 0) return;
  (void)::tcflush(g_fd, TCIOFLUSH);
  ::close(g_fd);
  g_fd = -1;
}

int purge() { return ::tcflush(g_fd, TCIOFLUSH) == 0 ? 0 : errno; }

int send(const Bytes& bytes) {
  if (trace_on()) trace_text("Salida", std::string(bytes.begin(), bytes.end()));
  size_t done = 0;
  int waits = 0;
  while (done < bytes.size()) {
    ssize_t k = ::write(g_fd, bytes.data() + done, bytes.size() - done);
    if (k > 0) {
      done += size_t(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno != EAGAIN) return errno;
    pollfd p{g_fd, POLLOUT, 0};
    int r = ::poll(&p, 1, kWriteWaitMs);
    if (r < 0 && errno != EINTR) return errno;
    if (r == 0) {
      if (trace_on()) trace_line("** Verificacion de IO imcompleto **");
      // The count covers the whole transfer and is not reset when bytes go out, so five timed-out
      // waits of 1000 ms in total end it with ETIMEDOUT.
      if (++waits >= kWriteWaits) return ETIMEDOUT;
    }
  }
  return 0;
}

namespace {

// One read of up to `max` bytes into the receiver. Returns the byte count or
// -errno.
long read_once(size_t max, Receiver& rx) {
  // The budget covers the whole read, not just the first byte: asking for 5 bytes allows 5000 ms,
  // and later waits are cut to what is left of it.
  auto deadline = Clock::now() + std::chrono::milliseconds(kPerByteMs * long(max));
  size_t got = 0;
  uint8_t buf[16];
  while (got < max) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    int wait = got == 0 ? int(left) : int(left < kIdleMs ? left : kIdleMs);
    pollfd p{g_fd, POLLIN, 0};
    int r = ::poll(&p, 1, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (r == 0) {
      // An empty idle chunk lets the receiver close a frame whose LRC is wrong; read_answer then
      // sees Listo instead of waiting on.
      if (got > 0) rx.feed({}, true);
      break;
    }
    size_t want = max - got < sizeof buf ? max - got : sizeof buf;
    ssize_t k = ::read(g_fd, buf, want);
    if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (k < 0) return -errno;
    if (k == 0) return -EIO;  // hung up
    got += size_t(k);
    if (rx.feed({buf, size_t(k)}, false)) break;
  }
  return long(got);
}

}  // namespace

ReadResult read_answer(size_t per_read, int cycles) {
  Receiver rx(kBufferLimit);
  size_t total = 0;
  int empty = 0;
  for (;;) {
    long n = read_once(per_read, rx);
    if (n < 0) return ReadResult{int(-n), std::nullopt};
    if (rx.state() == Receiver::State::Listo) return ReadResult{0, rx.answer()};
    total += size_t(n);
    // Empty reads add up even when bytes arrive between them. With per_read 5 and cycles 3, a
    // silent device takes about 15 s to give up.
    if (n == 0 && ++empty >= cycles) break;
    if (total >= kBufferLimit) break;
  }
  if (total == 0) return ReadResult{};
  // Bytes came but no answer was completed. A lone STX marked as overflow stands for that,
  // distinct from the empty result for silence.
  Answer broken;
  broken.bytes.assign(1, kStx);
  broken.overflow = true;
  return ReadResult{0, broken};
}

}  // namespace fpbridge::usb
