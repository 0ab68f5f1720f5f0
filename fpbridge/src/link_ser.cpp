#include "link_ser.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "trace.h"
#include "tty.h"

namespace fpbridge {
namespace {

constexpr int kIdleCutMs = 20;     // a read ends when the line is quiet this long after a byte
constexpr int kModemPollMs = 10;   // modem lines are sampled this often while watched
constexpr int kModemMask = TIOCM_CTS | TIOCM_CAR | TIOCM_RNG;

}  // namespace

SerialPort::SerialPort() {
  for (int& e : events_) e = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

SerialPort::~SerialPort() { close(); }

void SerialPort::signal(int index) {
  if (events_[index] < 0) return;
  uint64_t one = 1;
  (void)!::write(events_[index], &one, sizeof one);
}

void SerialPort::drain(int index) {
  uint64_t v;
  (void)!::read(events_[index], &v, sizeof v);
}

void SerialPort::close_handle() {
  int fd = handle_.exchange(-1, std::memory_order_acq_rel);
  if (fd >= 0) ::close(fd);
}

int SerialPort::open(const std::string& path, long baud, int parity, int data_bits, bool watch_modem) {
  close_handle();
  if (path.empty()) return 16;
  device_path_ = path;
  baud_rate_ = baud;
  parity_mode_ = parity;
  watch_modem_ = watch_modem;
  int fd = tty::open_exclusive(path);
  if (fd < 0) return 8;
  modem_lines_ = tty::has_modem_lines(fd);
  int result = 0;
  // The modem event mask and the read timeouts have nothing to refuse here:
  // modem lines are sampled by the worker, and the 20 ms idle cut is its own.
  if (data_bits != 8 || !tty::apply_line(fd, baud, parity)) result = 4;
  if (modem_lines_) (void)tty::set_lines(fd, TIOCM_DTR | TIOCM_RTS, true);
  for (int e : events_)
    if (e < 0) result = 32;
  if (result != 0) {
    ::close(fd);
    return result;
  }
  for (int i = 0; i < kEventCount; ++i) drain(i);
  write_pending_.store(false, std::memory_order_release);
  handle_.store(fd, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(done_mutex_);
    worker_done_ = false;
  }
  worker_thread_ = std::thread([this] { worker(); });
  return 0;
}

void SerialPort::close() {
  running_.store(0, std::memory_order_release);
  if (worker_thread_.joinable()) {
    signal(kStop);
    std::unique_lock<std::mutex> lock(done_mutex_);
    done_cv_.wait_for(lock, std::chrono::milliseconds(2000), [this] { return worker_done_; });
    lock.unlock();
    // The worker only ever blocks in poll() on the stop event, so it has ended
    // or is about to: joining keeps it from outliving the object.
    worker_thread_.join();
  }
  for (int& e : events_) {
    if (e >= 0) ::close(e);
    e = -1;
  }
  close_handle();
}

void SerialPort::write(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() >= kBufferSize) return;
  if (write_pending_.load(std::memory_order_acquire)) return;
  std::memcpy(write_buffer_, bytes.data(), bytes.size());
  write_length_ = bytes.size();
  write_pending_.store(true, std::memory_order_release);
  signal(kWriteRequest);
}

void SerialPort::set_chunk_size(size_t n) {
  chunk_size_.store(n == 0 ? 1 : (n > kBufferSize ? kBufferSize : n), std::memory_order_release);
}

bool SerialPort::pulse_rts() {
  int fd = handle_.load(std::memory_order_acquire);
  if (fd < 0) return false;
  if (!modem_lines_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return true;
  }
  if (!tty::set_lines(fd, TIOCM_RTS, false)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return tty::set_lines(fd, TIOCM_RTS, true);
}

bool SerialPort::line_idle(int ms) const {
  pollfd q{handle_.load(std::memory_order_acquire), POLLIN, 0};
  return q.fd >= 0 && ::poll(&q, 1, ms) == 0;
}

// Reads up to chunkSize bytes: returns when that many came or the line was
// idle for 20 ms after a byte. False when the device failed (unplugged, hung
// up); true with bytes_read_ 0 when nothing was there after all.
bool SerialPort::do_read(int fd) {
  size_t want = chunk_size_.load(std::memory_order_acquire);
  size_t got = 0;
  read_idle_ = false;
  for (;;) {
    ssize_t k = ::read(fd, read_buffer_ + got, want - got);
    if (k > 0) {
      got += size_t(k);
      if (got >= want) break;
    } else if (k < 0 && errno == EINTR) {
      continue;
    } else if (k < 0 && errno == EAGAIN) {
      if (got == 0) break;
    } else {
      if (got == 0) return false;
      break;
    }
    pollfd q{fd, POLLIN, 0};
    int r = ::poll(&q, 1, kIdleCutMs);
    if (r == 0) {
      read_idle_ = true;
      break;
    }
    if (r < 0 && errno != EINTR) break;
  }
  bytes_read_ = int(got);
  return true;
}

// Moves the rest of the pending write; false on a device failure.
bool SerialPort::do_write(int fd) {
  while (write_offset_ < write_length_) {
    ssize_t k = ::write(fd, write_buffer_ + write_offset_, write_length_ - write_offset_);
    if (k > 0) {
      write_offset_ += size_t(k);
    } else if (k < 0 && errno == EINTR) {
      continue;
    } else if (k < 0 && errno == EAGAIN) {
      return true;  // the rest when the device takes more
    } else {
      return false;
    }
  }
  writing_ = false;
  // The write is over as soon as the device took it: an answer that comes
  // back at once may be followed by the caller's next write before the
  // write-done event has been handled.
  write_pending_.store(false, std::memory_order_release);
  signal(kWriteDoneEvent);
  return true;
}

void SerialPort::worker() {
  running_.store(1, std::memory_order_release);
  read_pending_ = modem_wait_pending_ = false;
  writing_ = false;
  int fd = handle_.load(std::memory_order_acquire);
  bool watching = watch_modem_ && modem_lines_;
  bool read_in_flight = false;  // read pending and not yet completed
  deliver(kStarted);
  signal(kReadRequest);
  if (watching) signal(kModemRequest);
  bool ok = true;
  while (ok) {
    pollfd p[kEventCount + 1];
    for (int i = 0; i < kEventCount; ++i) p[i] = pollfd{events_[i], POLLIN, 0};
    nfds_t n = kEventCount;
    short tty_events = short((read_in_flight ? POLLIN : 0) | (writing_ ? POLLOUT : 0));
    if (tty_events != 0) p[n++] = pollfd{fd, tty_events, 0};
    int r = ::poll(p, n, modem_wait_pending_ ? kModemPollMs : -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The device side: complete the read or write in progress.
    if (n > kEventCount && p[kEventCount].revents != 0) {
      short re = p[kEventCount].revents;
      if (read_in_flight && (re & (POLLIN | POLLHUP | POLLERR))) {
        if (!do_read(fd)) break;
        if (bytes_read_ > 0) {
          read_in_flight = false;
          signal(kReadDone);
        }
      }
      if (writing_ && (re & (POLLOUT | POLLERR | POLLHUP)) && !do_write(fd)) break;
    }
    if (modem_wait_pending_) {
      int lines = tty::get_lines(fd);
      if (lines >= 0 && ((lines ^ last_lines_) & kModemMask) != 0) {
        modem_event_mask_ = (lines ^ last_lines_) & kModemMask;
        last_lines_ = lines;
        signal(kModemDone);
      }
    }
    // The port events, lowest index first.
    for (int i = 0; i < kEventCount && ok; ++i) {
      if ((p[i].revents & POLLIN) == 0) continue;
      drain(i);
      switch (i) {
        case kStop:
          ok = false;
          break;
        case kReadDone:
          read_pending_ = false;
          if (bytes_read_ > 0) deliver(kReceived);
          break;
        case kReadRequest:
          if (!read_pending_) {
            read_pending_ = true;
            read_in_flight = true;
          }
          break;
        case kWriteDoneEvent:
          deliver(kWriteDone);
          break;
        case kWriteRequest:
          if (write_pending_.load(std::memory_order_acquire) && !writing_) {
            writing_ = true;
            write_offset_ = 0;
            if (!do_write(fd)) ok = false;
          }
          break;
        case kModemDone: {
          modem_wait_pending_ = false;
          int lines = last_lines_;
          if ((modem_event_mask_ & TIOCM_RNG) && (lines & TIOCM_RNG)) deliver(kRing);
          if (modem_event_mask_ & TIOCM_CAR) deliver((lines & TIOCM_CAR) ? kCarrierOn : kCarrierOff);
          if (modem_event_mask_ & TIOCM_CTS) deliver((lines & TIOCM_CTS) ? kCtsOn : kCtsOff);
          signal(kModemRequest);
          break;
        }
        case kModemRequest:
          if (!modem_wait_pending_ && watching) {
            modem_wait_pending_ = true;
            int lines = tty::get_lines(fd);
            if (lines >= 0) last_lines_ = lines;
          }
          break;
      }
    }
  }
  running_.store(0, std::memory_order_release);
  close_handle();
  deliver(kEnded);
  {
    std::lock_guard<std::mutex> lock(done_mutex_);
    worker_done_ = true;
  }
  done_cv_.notify_all();
}

}  // namespace fpbridge
