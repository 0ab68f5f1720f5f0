// Conversations of the polling variant: at most three attempts per
// conversation, fixed timings, the frame check on every answer (the EOT that
// closes a report is that report's successful end).
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "driver.h"
#include "frame.h"
#include "link_usb.h"
#include "status.h"
#include "trace.h"
#include "tty.h"

namespace fpbridge {
namespace {

constexpr int kAttempts = 3;
// Every exchange waits this long after a successful write, including each ACK of a report, so a
// report of 20 blocks spends at least 200 ms here.
constexpr int kSettleMs = 10;    // between a write and its read
constexpr int kNakWaitMs = 500;  // before repeating a refused frame
constexpr size_t kCommandRead = 9;
constexpr size_t kReportRead = 5;
constexpr int kBlockCycles = 3;
constexpr size_t kMaxCommandText = 4096;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Keeps the system code in last_error() and returns only the general SysIo. Callers rely on that
// value to know that last_error() holds a code they must not clear.
Reply sys_fail(int code, const char* step) {
  last_error() = code;
  if (trace_on()) trace_error(step, code);
  return fail(FpError::SysIo);
}

bool is_byte(const Answer& a, uint8_t b) { return a.bytes.size() == 1 && a.bytes[0] == b; }
// A lone EOT fails here, because frame_check accepts only ENQ, ACK and NAK as single bytes. Code
// that expects EOT must test for it first.
bool valid(const Answer& a) { return !a.overflow && frame_check(a.bytes); }
// The length test matters because a lone ENQ or ACK is valid too. With STX, the closing byte and
// the checksum taken off, 5 bytes leave 2 of content and 9 leave 6.
bool is_status_block(const Answer& a) { return valid(a) && (a.bytes.size() == 5 || a.bytes.size() == 9); }

// The result follows the verdict of check_status, so a well-formed block that reports trouble
// gives 0 along with its codes.
Reply status_reply(const Answer& a) {
  auto raw = decode_status(a.bytes);
  if (!raw) return fail(FpError::Answer);
  StatusCodes c = check_status(raw->status, raw->error);
  return Reply{c.ok ? 1 : 0, c.status, FpError(c.error)};
}

// One answer after a write: the system error already mapped, or the answer.
struct Exchange {
  // If neither member is set, the printer stayed silent; callers turn that into a timeout.
  std::optional<Reply> sys;  // set on a system failure
  std::optional<Answer> answer;
};

Exchange exchange(const Bytes& bytes, size_t per_read, int cycles, const char* out_step, const char* in_step) {
  if (int e = usb::send(bytes)) return Exchange{sys_fail(e, out_step), std::nullopt};
  sleep_ms(kSettleMs);
  usb::ReadResult r = usb::read_answer(per_read, cycles);
  if (r.sys_error != 0) return Exchange{sys_fail(r.sys_error, in_step), std::nullopt};
  return Exchange{std::nullopt, r.answer};
}

// Up to three attempts at the first answer to `frame`: silence and NAK
// repeat it (NAK after a pause). Either a final reply or the answer.
struct First {
  std::optional<Reply> reply;
  Answer answer;
};

// Only silence and NAK are repeated; a system failure ends at once, and any other answer goes back
// unchecked for the caller to validate. The last attempt decides the error: NAK, NAK, silence
// gives Timeout, while silence, silence, NAK gives Nak.
First first_answer(const Bytes& frame, size_t per_read, const char* who, const char* out_step, const char* in_step) {
  FpError result = FpError::Timeout;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    Exchange x = exchange(frame, per_read, 1, out_step, in_step);
    if (x.sys) return First{x.sys, {}};
    if (!x.answer) {
      if (trace_on()) trace_error(std::string(who) + ": Timeout Ciclo", attempt);
      result = FpError::Timeout;
      continue;
    }
    if (is_byte(*x.answer, kNak)) {
      result = FpError::Nak;
      // No pause after the last attempt, since nothing follows it: three NAKs cost two pauses,
      // 1000 ms.
      if (attempt < kAttempts) sleep_ms(kNakWaitMs);
      continue;
    }
    return First{std::nullopt, *x.answer};
  }
  return First{fail(result), {}};
}

// The status request: a valid 5- or 9-byte block ends it, into `block`.
Reply poll_status(Answer& block, const char* step) {
  if (int e = usb::purge()) return sys_fail(e, step);
  First f = first_answer(Bytes{kEnq}, kCommandRead, "CheckFprinter", step, step);
  if (f.reply) return *f.reply;
  if (!is_status_block(f.answer)) {
    if (trace_on()) trace_error("CheckFprinter: Longitud", long(f.answer.bytes.size()));
    return fail(FpError::Answer);
  }
  // The block is written only on success, so callers must see result 1 before they decode it.
  block = f.answer;
  return Reply{1, 0, FpError::Ok};
}

}  // namespace

// Constant here, so upload_to_file never takes its PortClosed branch with this driver.
bool port_present() { return true; }

int open_fpctrl(const char* port) {
  int e = usb::open(tty::device_path(port != nullptr ? port : ""));
  if (e != 0) {
    last_error() = e;
    if (trace_on()) trace_error("OpenFpctrl", e);
    return 0;
  }
  return 1;
}

int open_port(const char*, long) { return 0; }

void close_fpctrl() { usb::close(); }

// Returns 1 for any well-formed status block, whatever its codes say; read_fp_status is the one
// that decodes them.
int check_fprinter() {
  Answer block;
  Reply r = poll_status(block, "CheckFprinter: Lectura o Escritura");
  // Timeouts, NAKs and bad answers also clear the old system code; only SysIo keeps the one just
  // stored.
  if (r.error != FpError::SysIo) last_error() = 0;
  return r.result;
}

int check_drawer() { return 0; }

Reply read_fp_status() {
  if (trace_on()) trace_line("** ReadFpOrignalStatus **");
  Answer block;
  Reply r = poll_status(block, "ReadFpStatus");
  if (r.error == FpError::SysIo) return r;
  last_error() = 0;
  if (r.result != 1) return r;
  auto raw = decode_status(block.bytes);
  if (!raw) return fail(FpError::Answer);
  StatusCodes c = check_status(raw->status, raw->error);
  return Reply{1, c.status, FpError(c.error)};  // read, whatever the verdict
}

Reply send_cmd(const char* cmd) {
  Bytes frame = build_frame(command_text(cmd, kMaxCommandText));
  if (int e = usb::purge()) return sys_fail(e, "SendCmd: Purge");
  First f = first_answer(frame, kCommandRead, "SendCmd", "SendCmd: Output1", "SendCmd: Input");
  if (f.reply) return *f.reply;
  const Answer& a = f.answer;
  // NAK cannot arrive here, as first_answer has already used it up. ENQ and ACK pass as single
  // bytes.
  if (!valid(a)) return fail(FpError::Answer);
  if (is_byte(a, kEnq)) {
    // Refused: the printer tells why in a status block, read without ENQ.
    Exchange s = exchange(Bytes{kAck}, kCommandRead, 1, "SendCmd: Output2", "SendCmd: Input2");
    if (s.sys) return *s.sys;
    last_error() = 0;
    if (!s.answer) return fail(FpError::Timeout);
    if (is_byte(*s.answer, kNak)) return fail(FpError::Nak);
    if (!is_status_block(*s.answer)) return fail(FpError::Answer);
    return status_reply(*s.answer);
  }
  // A valid 5- or 9-byte block as first answer counts as acceptance and is not decoded; codes are
  // read only on the ENQ path.
  if (is_byte(a, kAck) || a.bytes.size() == 5 || a.bytes.size() == 9) {
    last_error() = 0;
    return Reply{1, 0, FpError::Ok};
  }
  return fail(FpError::Answer);
}

Reply upload_report(const char* cmd, BlockSink& sink) {
  Bytes frame = build_frame(command_text(cmd, kMaxCommandText));
  if (int e = usb::purge()) return sys_fail(e, "UploadReportCmd: Purge");
  First f = first_answer(frame, kReportRead, "UploadReportCmd", "UploadReportCmd: Output1", "UploadReportCmd: Input1");
  if (f.reply) return *f.reply;
  const Answer& first = f.answer;
  if (!valid(first) || is_byte(first, kAck)) return fail(FpError::Answer);
  if (!is_byte(first, kEnq)) {
    if (first.bytes.size() == 5) return Reply{1, 0, FpError::Ok};  // nothing to report
    return fail(FpError::Answer);
  }
  const Bytes ack{kAck};
  for (;;) {
    Exchange x = exchange(ack, kReportRead, kBlockCycles, "UploadReportCmd: Output3", "UploadReportCmd: Input3");
    if (x.sys) return *x.sys;
    if (!x.answer) return fail(FpError::Timeout);
    const Answer& a = *x.answer;
    if (is_byte(a, kEot)) return Reply{1, 0, FpError::Ok};
    if (is_byte(a, kNak)) return fail(FpError::Nak);
    if (!is_block(a.bytes) || !valid(a)) return fail(FpError::Answer);
    if (!sink.take(a.bytes)) return fail(FpError::Answer);
    if (a.bytes[a.bytes.size() - 2] == kEtx) {
      if (a.eot_after) return Reply{1, 0, FpError::Ok};
      // Acknowledge the last block and take the closing EOT.
      Exchange end = exchange(ack, kReportRead, 1, "UploadReportCmd: Output4", "UploadReportCmd: Input4");
      if (end.sys) return *end.sys;
      return Reply{1, 0, FpError::Ok};
    }
  }
}

Reply upload_status(const char* cmd, BlockSink& sink) {
  Bytes frame = build_frame(command_text(cmd, kMaxCommandText));
  if (int e = usb::purge()) return sys_fail(e, "UploadStatusCmd: Purge");
  First f = first_answer(frame, kCommandRead, "UploadStatusCmd", "UploadStatusCmd: Output1", "UploadStatusCmd: Input1");
  if (f.reply) return *f.reply;
  if (!is_block(f.answer.bytes) || !valid(f.answer)) return fail(FpError::Answer);
  if (!sink.take(f.answer.bytes)) return fail(FpError::Answer);
  return Reply{1, 0, FpError::Ok};
}

bool set_property(int, int) { return false; }
bool get_property(int, int&) { return false; }

}  // namespace fpbridge
