// Conversations of the event-driven variant. The receiver runs on the port
// worker; the caller's thread writes a frame and waits for the answer.
//
// Shared state: the receiver and the answer area are guarded by one mutex
// (held by the worker while it feeds a chunk, by the caller while it resets
// or takes the answer); DataReady and ctsOn are atomics (release by the
// worker, acquire by the caller) and the caller's waits block on a condition
// variable notified by the worker, with the same whole-second time-outs as a
// polling wait would have.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "driver.h"
#include "frame.h"
#include "link_ser.h"
#include "receiver.h"
#include "status.h"
#include "trace.h"
#include "tty.h"

namespace fpbridge {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_answer_timeout{60};  // seconds
std::atomic<int> g_retry_count{2};
std::atomic<int> g_retry_delay{3000};   // milliseconds

constexpr int kStatusTimeout = 2;  // seconds, for status requests
constexpr int kCtsWait = 4;        // seconds, RTS/CTS handshake
constexpr int kIdleCutMs = 20;     // the link's idle cut between received bytes

std::mutex g_rx_mutex;
std::condition_variable g_rx_cv;
Receiver g_rx;
Answer g_answer_area;
std::atomic<bool> g_data_ready{false};
// After the receiver state, so that it goes first when the library unloads:
// its worker's last callback still finds the mutex.
std::unique_ptr<SerialPort> g_port;

// Whole seconds of the steady clock: a wait of T seconds expires at the
// first tick more than T ticks after the start (between T and T+1 seconds).
// The setting is not validated: below zero the wait has expired at once.
Clock::time_point expiry(int seconds) {
  auto start = std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch());
  if (seconds < 0) return Clock::time_point(start);
  return Clock::time_point(start + std::chrono::seconds(int64_t(seconds) + 1));
}

void sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// With the receiver locked: a completed answer goes to the answer area, or,
// when the caller has not taken the last one yet, only its EOT note does.
void publish_answer() {
  if (!g_data_ready.load(std::memory_order_acquire)) {
    g_answer_area = g_rx.answer();
    g_data_ready.store(true, std::memory_order_release);
  } else {
    g_answer_area.eot_after = g_rx.answer().eot_after;  // not taken yet
  }
}

void on_port_event(SerialPort& port, int kind) {
  switch (kind) {
    case SerialPort::kReceived: {
      bool framing, check_idle = false;
      {
        std::lock_guard<std::mutex> lock(g_rx_mutex);
        if (g_rx.feed(port.received(), port.received_idle()))
          publish_answer();
        else
          check_idle = !port.received_idle() && g_rx.ends_if_idle();
      }
      // A full read that stopped right after a candidate end: the line's
      // silence decides, as it would have inside a longer read.
      if (check_idle && port.line_idle(kIdleCutMs)) {
        std::lock_guard<std::mutex> lock(g_rx_mutex);
        if (g_rx.ends_if_idle() && g_rx.feed({}, true)) publish_answer();
      }
      {
        std::lock_guard<std::mutex> lock(g_rx_mutex);
        framing = g_rx.state() == Receiver::State::Recibiendo;
        port.set_chunk_size(g_rx.chunk_size());
      }
      g_rx_cv.notify_all();
      if (framing) sleep_ms(10);  // lets the rest of a frame gather for the next read
      port.request_read();
      break;
    }
    case SerialPort::kCtsOn:
    case SerialPort::kCtsOff: {
      bool on = kind == SerialPort::kCtsOn;
      {
        std::lock_guard<std::mutex> lock(g_rx_mutex);
        port.cts_on.store(on ? 1 : 0, std::memory_order_release);
      }
      g_rx_cv.notify_all();
      if (trace_on()) trace_line(on ? "-(EVENT estadoCTS: TRUE)-" : "-(EVENT estadoCTS: FALSE)-");
      break;
    }
    case SerialPort::kEnded: {
      { std::lock_guard<std::mutex> lock(g_rx_mutex); }
      g_rx_cv.notify_all();  // a waiting caller sees the invalid handle at once
      break;
    }
    default:
      break;
  }
}

// The RTS/CTS handshake test: true once the printer raises CTS after an RTS
// pulse, false after more than 4 whole seconds.
bool cts_handshake() {
  if (!g_port || !g_port->valid()) return false;
  if (!g_port->pulse_rts()) return false;
  SerialPort& port = *g_port;
  std::unique_lock<std::mutex> lock(g_rx_mutex);
  return g_rx_cv.wait_until(lock, expiry(kCtsWait), [&] { return port.cts_on.load(std::memory_order_acquire) == 1; });
}

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// getAnswer: the completed answer, or nothing once the time is up or the
// port has gone (then at once).
std::optional<Answer> get_answer(int timeout_s) {
  if (trace_on()) trace_start("getAnswer", 10);
  auto deadline = expiry(timeout_s);
  std::optional<Answer> out;
  {
    std::unique_lock<std::mutex> lock(g_rx_mutex);
    SerialPort* port = g_port.get();
    g_rx_cv.wait_until(lock, deadline, [&] {
      return g_data_ready.load(std::memory_order_acquire) || port == nullptr || !port->valid();
    });
    if (g_data_ready.load(std::memory_order_acquire) && Clock::now() < deadline) {
      out = std::move(g_answer_area);
      g_answer_area = Answer{};
      g_data_ready.store(false, std::memory_order_release);
      g_rx.reset();
    }
  }
  if (trace_on()) {
    if (!out)
      trace_line("getAnswer: timeExpired");
    else if (out->bytes.size() == 1)
      trace_hex("getAnswer OutByteBuffer", out->bytes[0]);
    else
      trace_text("getAnswer OutByteBuffer", as_text(out->bytes));
    trace_stop("getAnswer", 10);
  }
  return out;
}

// SerialPortWriteAndRead: sends one frame or control byte and waits for the
// answer. Nothing when the handshake failed, no answer came in time, or the
// port is not usable (then without waiting). `eot_may_wait`: an EOT that
// already came (the printer ended a report without waiting for our ACK) is
// the answer, and nothing is sent.
std::optional<Answer> write_and_read(const Bytes& bytes, bool use_cts, int timeout_s, bool eot_may_wait = false) {
  if (trace_on()) {
    trace_start("SerialPortWriteAndRead", 5);
    trace_text("SerialPortWriteAndRead cCMD", as_text(bytes));
    trace_dump(bytes);
    trace_dec("Longitud del comando", long(bytes.size()));
  }
  std::optional<Answer> a;
  if (g_port && g_port->valid()) {
    bool go = true;
    {
      std::lock_guard<std::mutex> lock(g_rx_mutex);
      if (eot_may_wait && g_data_ready.load(std::memory_order_acquire) && g_answer_area.bytes == Bytes{kEot}) {
        a = std::move(g_answer_area);
        go = false;
      }
      g_data_ready.store(false, std::memory_order_release);
      g_answer_area = Answer{};
      g_rx.reset();
    }
    if (go && g_port->cts_mode.load(std::memory_order_acquire) == 1 && use_cts) {
      go = cts_handshake();
      if (trace_on()) trace_line(go ? "estadoCTS: TRUE" : "estadoCTS: FALSE");
    }
    if (go) {
      g_port->set_chunk_size(1);
      g_port->write(bytes);
      a = get_answer(timeout_s);
    }
  }
  if (trace_on()) {
    trace_dec("SerialPortWriteAndRead bytesRecibidos", a ? long(a->bytes.size()) : -1L);
    if (a) {
      trace_text("SerialPortWriteAndRead bResp", as_text(a->bytes));
      trace_dump(a->bytes);
    }
    trace_stop("SerialPortWriteAndRead", 5);
  }
  return a;
}

bool is_byte(const std::optional<Answer>& a, uint8_t b) { return a && a->bytes.size() == 1 && a->bytes[0] == b; }

bool valid_block(const Answer& a) { return !a.overflow && frame_check(a.bytes); }

// A complete status block: 5 bytes, or 9 bytes of the long form.
bool is_status_block(const std::optional<Answer>& a) {
  return a && valid_block(*a) && (a->bytes.size() == 5 || a->bytes.size() == 9);
}

struct StatusRead {
  FpError error = FpError::Ok;
  RawStatus raw;
};

// An answer of a status block's length (5, the long form's 9, or 6) ends
// the repeats; its frame check comes after.
bool status_sized(const std::optional<Answer>& a) {
  size_t n = a ? a->bytes.size() : 0;
  return n == 5 || n == 6 || n == 9;
}

// ReadFpOriginalStatus: ENQ with a 2-second limit, repeated until an answer
// of a status block's length comes or the repeats run out.
StatusRead read_original_status() {
  if (trace_on()) trace_start("ReadFpOriginalStatus");
  const Bytes enq{kEnq};
  std::optional<Answer> a = write_and_read(enq, true, kStatusTimeout);
  // No repeats on a port that holds no device: they could only time out.
  for (int repeats = 0; !status_sized(a) && repeats < g_retry_count.load() && g_port->valid(); ++repeats) {
    sleep_ms(g_retry_delay.load());
    a = write_and_read(enq, true, kStatusTimeout);
  }
  StatusRead out;
  if (!a)
    out.error = FpError::Timeout;
  else if (is_byte(a, kNak))
    out.error = FpError::Nak;
  else if (!valid_block(*a))
    out.error = FpError::Answer;
  else if (auto raw = decode_status(a->bytes))
    out.raw = *raw;
  else
    out.error = FpError::Answer;
  if (trace_on()) {
    if (out.error == FpError::Ok) trace_line("ReadFpOriginalStatus: OK");
    trace_stop("ReadFpOriginalStatus");
  }
  return out;
}

int open_with(const char* name, long baud) {
  close_fpctrl();
  g_port = std::make_unique<SerialPort>();
  g_port->set_callback(on_port_event);
  int code = g_port->open(tty::device_path(name != nullptr ? name : ""), baud, 2, 8, true);
  if (code != 0) {
    // The object stays until CloseFpctrl; exchanges on it fail at once.
    last_error() = code;
    if (trace_on()) trace_error("Port_Open", code);
    return 0;
  }
  if (trace_on()) trace_line("Puerto abierto");
  return 1;
}

}  // namespace

bool port_present() { return g_port != nullptr; }

int open_fpctrl(const char* port) {
  if (!open_with(port, 9600)) return 0;
  if (cts_handshake()) {
    g_port->cts_mode.store(1, std::memory_order_release);
    return 1;
  }
  if (check_fprinter()) {
    g_port->cts_mode.store(0, std::memory_order_release);
    return 1;
  }
  close_fpctrl();
  return 0;
}

int open_port(const char* port, long baud) { return open_with(port, baud); }

void close_fpctrl() {
  if (!g_port) return;
  g_port->close();
  if (trace_on()) trace_line("** Desconectado **");
  g_port.reset();
  std::lock_guard<std::mutex> lock(g_rx_mutex);
  g_data_ready.store(false, std::memory_order_release);
  g_rx.reset();
}

int check_fprinter() {
  if (!g_port) return 0;
  std::optional<Answer> a = write_and_read(Bytes{kEnq}, false, kStatusTimeout);
  if (trace_on()) trace_dec("** CheckFprinter Recibidos", a ? long(a->bytes.size()) : -1L);
  // Any 5-byte answer, as the printer family has always been found; a long
  // status block is an answer too.
  bool ok = a && (a->bytes.size() == 5 || is_status_block(a));
  if (trace_on()) {
    if (ok)
      trace_line("CheckFprinter: OK");
    else if (!a)
      trace_line("CheckFprinter: bNotAnswer_Error");
    else if (is_byte(a, kNak))
      trace_line("CheckFprinter: bNAK_Error");
    else
      trace_line("CheckFprinter: Answer or LRC Error");
  }
  return ok ? 1 : 0;
}

int check_drawer() {
  if (!g_port) return 0;
  std::optional<Answer> a = write_and_read(Bytes{kEnq}, true, kStatusTimeout);
  bool open = a && a->bytes.size() == 5 && (a->bytes[2] & 0x08) != 0;
  if (trace_on()) trace_line(open ? "CheckDrawer: True" : "CheckDrawer: False");
  return open ? 1 : 0;
}

Reply read_fp_status() {
  if (!g_port) return fail(FpError::PortClosed);
  StatusRead r = read_original_status();
  last_error() = 0;
  if (r.error != FpError::Ok) return fail(r.error);
  if (trace_on()) trace_line("Paso por CheckStatus");
  StatusCodes c = check_status(r.raw.status, r.raw.error);
  return Reply{1, c.status, FpError(c.error)};
}

Reply send_cmd(const char* cmd) {
  std::string_view text = command_text(cmd);
  if (trace_on()) {
    trace_dec("Longitud del CMD orig", cmd != nullptr ? long(std::strlen(cmd)) : 0L);
    trace_dec("Longitud del CMD final", long(text.size()));
  }
  Bytes frame = build_frame(text);
  if (!g_port) {
    if (trace_on()) trace_line("Error: Puerto COM Cerrado...");
    return fail(FpError::PortClosed);
  }
  std::optional<Answer> a = write_and_read(frame, true, g_answer_timeout.load());
  if (trace_on() && a) trace_hex("SendCmd bResp", a->bytes[0]);
  for (int repeats = 0; is_byte(a, kNak) && repeats < g_retry_count.load(); ++repeats) {
    sleep_ms(g_retry_delay.load());
    a = write_and_read(frame, true, g_answer_timeout.load());
    if (trace_on() && a) trace_hex("SendCmd bResp", a->bytes[0]);
  }
  if (is_byte(a, kAck)) return Reply{1, 0, FpError::Ok};
  return fail(is_byte(a, kNak) ? FpError::Nak : FpError::Timeout);
}

Reply upload_report(const char* cmd, BlockSink& sink) {
  if (!g_port) return fail(FpError::PortClosed);
  int timeout = g_answer_timeout.load();
  std::optional<Answer> a = write_and_read(build_frame(command_text(cmd)), true, timeout);
  if (!a) return fail(FpError::Timeout);
  if (!is_byte(a, kEnq)) {
    if (is_byte(a, kAck)) return fail(FpError::Answer);
    if (is_byte(a, kNak)) return fail(FpError::Nak);
    return Reply{0, 0, FpError::Ok};  // some other answer to the command itself
  }
  const Bytes ack{kAck};
  a = write_and_read(ack, false, timeout);
  for (bool first = true;; first = false) {
    if (!a) return fail(FpError::Timeout);
    if (is_byte(a, kEot)) return Reply{1, 0, FpError::Ok};
    if (!is_block(a->bytes)) break;
    if (!valid_block(*a)) return fail(FpError::Answer);  // a block is data only with its LRC right
    if (!sink.take(a->bytes)) return fail(FpError::Answer);
    bool last = a->bytes[a->bytes.size() - 2] == kEtx;
    // A one-block report ends without ACK; an EOT that came with the last
    // block, or after it before our ACK, ends the transfer after keeping it.
    if (last && (first || a->eot_after)) return Reply{1, 0, FpError::Ok};
    a = write_and_read(ack, false, timeout, last);
  }
  return fail(is_byte(a, kNak) ? FpError::Nak : FpError::Answer);
}

Reply upload_status(const char* cmd, BlockSink& sink) {
  if (!g_port) return fail(FpError::PortClosed);
  std::optional<Answer> a = write_and_read(build_frame(command_text(cmd)), true, g_answer_timeout.load());
  if (!a) return fail(FpError::Timeout);
  if (a->bytes.size() >= 2 && a->bytes[0] == kStx) {
    if (!valid_block(*a)) return fail(FpError::Answer);
    if (!sink.take(a->bytes)) return fail(FpError::Answer);
    return Reply{1, 0, FpError::Ok};
  }
  if (is_byte(a, kEnq) || is_byte(a, kAck)) return fail(FpError::Answer);
  if (is_byte(a, kNak)) return fail(FpError::Nak);
  return Reply{0, 0, FpError::Ok};
}

bool set_property(int number, int value) {
  switch (number) {
    case 0: g_answer_timeout.store(value); return true;
    case 1: g_retry_count.store(value); return true;
    case 2: g_retry_delay.store(value); return true;
    default: return false;
  }
}

bool get_property(int number, int& value) {
  switch (number) {
    case 0: value = g_answer_timeout.load(); return true;
    case 1: value = g_retry_count.load(); return true;
    case 2: value = g_retry_delay.load(); return true;
    default: return false;
  }
}

}  // namespace fpbridge
