// Built once per library variant: FPBRIDGE_TRACE_ON fixes the switch,
// FPBRIDGE_POLLING picks the polling variant's timestamps, formats and file
// handling (one file kept open from load to unload instead of one open per line).
#include "trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#ifndef FPBRIDGE_TRACE_ON
// Without a build setting tracing is off, and the trace functions return before they format
// anything or touch the file.
#define FPBRIDGE_TRACE_ON 0
#endif
#ifndef FPBRIDGE_POLLING
#define FPBRIDGE_POLLING 0
#endif

namespace fpbridge {
namespace {

constexpr int kSwitch = FPBRIDGE_TRACE_ON;
constexpr bool kPolling = FPBRIDGE_POLLING != 0;
// A relative name, so the file lands in the process's current directory.
constexpr const char* kFile = "FpCtrl.log";
constexpr std::string_view kStars = "\n******* ******* ******* ******* ******* ******* *******\n";

int g_kept_fd = -1;  // polling variant: open from report start to report end

// Seconds and milliseconds come from one clock reading, so they cannot disagree around a second
// boundary. The polling variant puts the year first, the other the day.
std::string timestamp() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[96];
  if (kPolling)
    std::snprintf(buf, sizeof buf, "%4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%3.3d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  else
    std::snprintf(buf, sizeof buf, "%2.2d/%2.2d/%4.4d %2.2d:%2.2d:%2.2d.%3.3d", tm.tm_mday,
                  tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buf;
}

// Callers pass a whole trace as one string, so it goes out in a single write to a file opened for
// append. With no kept descriptor, the file is opened and closed for each call.
void write_out(const std::string& s) {
  if (g_kept_fd >= 0) {
    (void)!::write(g_kept_fd, s.data(), s.size());
    return;
  }
  int fd = ::open(kFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;  // a trace that cannot be written is dropped
  (void)!::write(fd, s.data(), s.size());
  ::close(fd);
}

// "\n<timestamp> " then the pieces: the head of every traced line.
std::string head() { return "\n" + timestamp() + " "; }

std::string number(long n) { return std::to_string(n); }  // digits only, no locale

}  // namespace

bool trace_on() { return kSwitch != 0; }
// Stays false in the polling variant even with tracing on, which keeps the receiver's state lines
// and the CheckStatus markers out of its log.
bool trace_detail() { return kSwitch != 0 && !kPolling; }

void trace_line(std::string_view message) {
  if (!kSwitch) return;
  write_out(head() + std::string(message));
}

void trace_dec(std::string_view message, long n) {
  if (!kSwitch) return;
  write_out(head() + std::string(message) + " = " + number(n) + (kPolling ? "" : " (Dec)"));
}

void trace_hex(std::string_view message, uint8_t byte) {
  if (!kSwitch) return;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X", unsigned(byte));
  write_out(head() + std::string(message) + " = " + hex + " (Hex)");
}

void trace_text(std::string_view message, std::string_view text) {
  if (!kSwitch) return;
  // A text ends at its first NUL (a frame whose LRC is 0x00 shows without it).
  write_out(head() + std::string(message) + " = " + std::string(text.substr(0, text.find('\0'))));
}

void trace_error(std::string_view message, long n) {
  if (!kSwitch) return;
  write_out(head() + "ERROR: " + std::string(message) + " [" + number(n) + "]");
}

// Each row holds 16 bytes in hex followed by the same bytes as characters, collected in column
// until the row is full.
void trace_dump(std::span<const uint8_t> bytes) {
  if (!kSwitch) return;
  std::string out = "\nHex Dump:\r\n\r\n";
  std::string column;
  size_t on_line = 0;
  for (uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", unsigned(b));
    out += hex;
    column.push_back(b >= 0x15 && b <= 0x7A ? char(b) : '.');
    if (++on_line == 16) {
      out += "    " + column + "\r\n";
      column.clear();
      on_line = 0;
    }
  }
  // A full row has 48 hex characters and 4 spaces before the text column, 52 in all. A last row of
  // 5 bytes has written 15, so 37 spaces line its text up with the rows above.
  if (on_line > 0) out += std::string(52 - 3 * on_line, ' ') + column + "\r\n";
  write_out(out);
}

// The indent must not be negative: the cast to size_t would turn it into a huge length and the
// string constructor would throw.
void trace_start(std::string_view name, int indent) {
  if (!kSwitch) return;
  std::string label = std::string(name) + " Start";
  // Pads short labels so the closing stars align: "CheckStatus Start" has 17 characters and gets
  // one space. Longer labels are kept whole.
  if (label.size() < 18) label.resize(18, ' ');
  write_out(head() + std::string(size_t(indent), ' ') + "********    " + label + "********");
}

void trace_stop(std::string_view name, int indent) {
  if (!kSwitch) return;
  std::string label = std::string(name) + " Stop";
  if (label.size() < 18) label.resize(18, ' ');
  write_out(head() + std::string(size_t(indent), ' ') + "********    " + label + "********\n");
}

void trace_banner(std::string_view title) {
  if (!kSwitch) return;
  if (kPolling) {
    write_out(head() + "** " + std::string(title) + " **");
    return;
  }
  std::string label(title);
  if (label.size() < 18) label.resize(18, ' ');
  // Matches the width of the title row: 8 stars, 4 spaces, the label and 8 stars, so 38 for a
  // padded label of 18.
  std::string stars(8 + 4 + label.size() + 8, '*');
  write_out(head() + stars + head() + "********    " + label + "********" + head() + stars);
}

void trace_report_start() {
  if (!kSwitch) return;
  // The check on g_kept_fd keeps a second start without an end from leaking the open descriptor.
  // If the open fails, the value stays -1 and write_out goes back to opening the file per call.
  if (kPolling && g_kept_fd < 0)
    g_kept_fd = ::open(kFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  write_out(std::string(kStars) + "\n" + timestamp() + " New Report\n");
}

void trace_report_end() {
  if (!kSwitch) return;
  std::string s = "\n\n" + timestamp() + " Close Report\n";
  if (!kPolling) s += kStars;
  write_out(s);
  // Closed only after the closing line is written, since write_out uses this descriptor. Resetting
  // it to -1 keeps later traces from writing to a closed descriptor and lets the next report start
  // open the file again.
  if (g_kept_fd >= 0) {
    ::close(g_kept_fd);
    g_kept_fd = -1;
  }
}

}  // namespace fpbridge
