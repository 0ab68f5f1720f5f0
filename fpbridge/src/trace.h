// Trace log FpCtrl.log in the current directory. The switch is fixed when the
// library is built (off in the delivered libraries); when off every call
// returns at once and no file is created. Tracing never changes a result.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace fpbridge {

bool trace_on();
// The lines only the event-driven variant traces: receiver steps, LRC bytes,
// frame check, CheckStatus, output files, command counts, Din results.
bool trace_detail();

void trace_line(std::string_view message);
void trace_dec(std::string_view message, long n);
void trace_hex(std::string_view message, uint8_t byte);
void trace_text(std::string_view message, std::string_view text);
void trace_error(std::string_view message, long n);
void trace_dump(std::span<const uint8_t> bytes);
// "********    <name>     ********" start and stop lines of an operation,
// indented by `indent` spaces; the stop line ends with an extra line end.
void trace_start(std::string_view name, int indent = 0);
void trace_stop(std::string_view name, int indent = 0);
// A three-line box of stars around `title`.
void trace_banner(std::string_view title);
void trace_report_start();
void trace_report_end();

}  // namespace fpbridge
