// Event-driven serial link: one SerialPort per open port, with its own port
// worker thread that reads, writes and watches the modem lines and hands each
// chunk of received bytes to the callback. The seven port events are
// eventfds the worker waits on with poll(2).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace fpbridge {

class SerialPort {
 public:
  // Event kinds delivered to the callback.
  enum Kind : int {
    kStarted = 0, kEnded = 1, kWriteDone = 2, kReceived = 3, kRing = 4,
    kCarrierOn = 5, kCarrierOff = 6, kCtsOn = 7, kCtsOff = 8,
  };
  // Indices of the port events.
  enum EventIndex : int {
    kStop = 0, kReadDone = 1, kReadRequest = 2, kWriteDoneEvent = 3, kWriteRequest = 4,
    kModemDone = 5, kModemRequest = 6, kEventCount = 7,
  };
  static constexpr size_t kBufferSize = 256;
  using Callback = std::function<void(SerialPort&, int kind)>;

  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // 0 on success, else 1 modem mask, 2 timeouts, 4 line settings, 8 device
  // not opened (absent, busy, denied), 16 no path, 32 events not created.
  // On failure the handle stays invalid and no worker runs.
  int open(const std::string& path, long baud, int parity, int data_bits, bool watch_modem);
  // Stops the worker (waiting up to 2 s) and closes the device and events.
  void close();
  // Queues one write. Does nothing while a write is pending, for an empty
  // write or for 256 bytes or more: the caller sees only the missing answer.
  void write(std::span<const uint8_t> bytes);
  void set_chunk_size(size_t n);
  // Drops RTS, waits 100 ms, raises it. A device without modem lines has
  // nothing to pulse: true after the wait.
  bool pulse_rts();
  void set_callback(Callback cb) { callback_ = std::move(cb); }
  // Asks for the next read (the callback does so after each chunk).
  void request_read() { signal(kReadRequest); }

  bool valid() const { return handle_.load(std::memory_order_acquire) >= 0; }
  bool modem_lines() const { return modem_lines_; }
  // During a kReceived callback: the bytes read, and whether the read ended
  // because the line fell idle (rather than on a full chunk).
  std::span<const uint8_t> received() const { return {read_buffer_, size_t(bytes_read_)}; }
  bool received_idle() const { return read_idle_; }
  // During a kReceived callback: true when no byte arrives within `ms`.
  bool line_idle(int ms) const;

  std::atomic<int> cts_mode{0};
  std::atomic<int> cts_on{0};

 private:
  void signal(int index);
  void drain(int index);
  void worker();
  bool do_read(int fd);
  bool do_write(int fd);
  void deliver(int kind) {
    if (callback_) callback_(*this, kind);
  }
  void close_handle();

  std::atomic<int> running_{0};
  bool watch_modem_ = false;
  std::string device_path_;
  long baud_rate_ = 0;
  int parity_mode_ = 0;
  int events_[kEventCount];
  std::thread worker_thread_;
  std::atomic<int> handle_{-1};
  std::atomic<bool> write_pending_{false};
  bool read_pending_ = false;
  bool modem_wait_pending_ = false;
  bool modem_lines_ = false;
  uint8_t read_buffer_[kBufferSize] = {};
  std::atomic<size_t> chunk_size_{1};
  int bytes_read_ = 0;
  bool read_idle_ = false;
  uint8_t write_buffer_[kBufferSize] = {};
  size_t write_length_ = 0;
  size_t write_offset_ = 0;
  bool writing_ = false;
  int modem_event_mask_ = 0;
  int last_lines_ = 0;
  Callback callback_;

  std::mutex done_mutex_;
  std::condition_variable done_cv_;
  bool worker_done_ = true;
};

}  // namespace fpbridge
