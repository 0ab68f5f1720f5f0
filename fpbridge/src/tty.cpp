/*
 * Turns a port name into a device path, opens that device for a single holder and sets its line to
 * raw bytes at a given speed and parity. No state is kept between calls: the descriptor from
 * open_exclusive belongs to the caller, who passes it to the line and modem calls and closes it.
 * Failures come back as -1 or false with the reason in errno.
 */
#include "tty.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace fpbridge::tty {
namespace {

bool to_speed(long baud, speed_t& out) {
  struct Rate {
    long baud;
    speed_t speed;
  };
  static constexpr Rate kRates[] = {
      {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200},
      {230400, B230400},
  };
  for (const auto& r : kRates)
    if (r.baud == baud) {
      out = r.speed;
      return true;
    }
  return false;
}

}  // namespace

std::string device_path(std::string_view name) {
  if (name.empty()) return {};
  if (name.front() == '/') return std::string(name);
  if (name.size() > 3 && name.substr(0, 3) == "COM") {
    long n = 0;
    bool digits = true;
    for (char c : name.substr(3)) {
      // The bound is tested before the digit is added, so n never passes 1000009 and a long run of
      // digits cannot overflow it.
      if (c < '0' || c > '9' || n > 100000) {
        digits = false;
        break;
      }
      n = n * 10 + (c - '0');
    }
    // COM3 gives n = 3 and /dev/ttyS2; COM0 and COM1x fall through and become /dev/COM0 and
    // /dev/COM1x.
    if (digits && n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
  }
  return "/dev/" + std::string(name);
}

int open_exclusive(const std::string& path) {
  // O_NONBLOCK also keeps the open from waiting for carrier, since CLOCAL is not set until
  // apply_line.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!isatty(fd)) {
    int e = ENOTTY;
    ::close(fd);
    // Set after close, which may itself change errno.
    errno = e;
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    errno = EBUSY;
    return -1;
  }
  (void)::ioctl(fd, TIOCEXCL);  // refused opens by other programs too; not every device has it
  return fd;
}

bool apply_line(int fd, long baud, int parity) {
  speed_t speed;
  if (!to_speed(baud, speed)) {
    errno = EINVAL;
    return false;
  }
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  // cfmakeraw leaves IXOFF, IXANY and IGNPAR as they were; with IGNPAR on, bytes with a parity
  // error would vanish.
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | PARMRK | ISTRIP | IGNPAR);
  t.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  if (parity == 1 || parity == 2) {
    t.c_cflag |= PARENB;
    if (parity == 1) t.c_cflag |= PARODD;
    t.c_iflag |= INPCK;
  } else {
    t.c_iflag &= ~tcflag_t(INPCK);
  }
  // With both at 0 a read returns at once with whatever has arrived, so waiting is left to the
  // caller.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  if (::tcsetattr(fd, TCSANOW, &t) == 0) return true;
  if (errno != EINVAL) return false;
  // A pseudo-terminal has no parity and clears PARENB; the C library then
  // reports EINVAL although everything else took. Accept the settings when
  // only the parity flags differ from what was asked.
  termios got{};
  if (::tcgetattr(fd, &got) != 0) return false;
  const tcflag_t parity_c = PARENB | PARODD;
  const tcflag_t parity_i = INPCK;
  const bool same = (got.c_cflag & ~parity_c) == (t.c_cflag & ~parity_c) &&
                    (got.c_iflag & ~parity_i) == (t.c_iflag & ~parity_i) &&
                    got.c_oflag == t.c_oflag && got.c_lflag == t.c_lflag &&
                    ::cfgetispeed(&got) == speed && ::cfgetospeed(&got) == speed;
  if (!same) errno = EINVAL;
  return same;
}

// A mask of 0 still counts as having lines: they exist, but none is raised.
bool has_modem_lines(int fd) { return get_lines(fd) >= 0; }

bool set_lines(int fd, int bits, bool on) { return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0; }

int get_lines(int fd) {
  int bits = 0;
  if (::ioctl(fd, TIOCMGET, &bits) != 0) return -1;
  return bits;
}

}  // namespace fpbridge::tty
