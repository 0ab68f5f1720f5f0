// What each link variant provides to the exported functions: the
// conversations with the printer, on the event-driven port (driver_ser.cpp)
// or the polling port (driver_usb.cpp). Exactly one is linked per library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "errors.h"

namespace fpbridge {

// Outcome of one exported call: its return value and both out-parameters.
struct Reply {
  int result = 0;
  int status = 0;
  FpError error = FpError::Ok;
  int error_code() const { return int(error); }
};

inline Reply fail(FpError e) { return Reply{0, 0, e}; }

// Receives each report or data block, whole (STX ... terminator LRC), after
// its frame check passed. The conversations hand blocks in through `take`,
// which refuses them once a transfer has brought more than kMaxReport bytes:
// a printer that keeps sending blocks ends the transfer with an error instead
// of filling the memory or the disk.
class BlockSink {
 public:
  static constexpr size_t kMaxReport = size_t(1) << 20;
  virtual ~BlockSink() = default;
  bool take(std::span<const uint8_t> raw) {
    taken_ += raw.size();
    if (taken_ > kMaxReport) return false;
    block(raw);
    return true;
  }

 protected:
  virtual void block(std::span<const uint8_t> raw) = 0;

 private:
  size_t taken_ = 0;
};

// The exported last-error variable, for the variants to set.
int& last_error();

// Open at 9600 bit/s and look for the printer; 1 or 0.
int open_fpctrl(const char* port);
// Open at a given speed, no printer check; 1 or 0. Event-driven only.
int open_port(const char* port, long baud);
void close_fpctrl();
// False when no port object exists (event-driven); the polling variant finds
// out in its first step instead and always says true.
bool port_present();
int check_fprinter();
int check_drawer();
Reply read_fp_status();
Reply send_cmd(const char* cmd);
Reply upload_report(const char* cmd, BlockSink& sink);
Reply upload_status(const char* cmd, BlockSink& sink);
// Settings 0..2 (event-driven only): false for any other number.
bool set_property(int number, int value);
bool get_property(int number, int& value);

}  // namespace fpbridge
