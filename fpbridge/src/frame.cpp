#include "frame.h"

#include <cstring>
#include <string>

#include "trace.h"

namespace fpbridge {

uint8_t lrc(std::span<const uint8_t> bytes) {
  uint8_t x = 0;
  for (uint8_t b : bytes) {
    if (trace_detail()) trace_hex("->", b);
    x ^= b;
  }
  if (trace_detail()) trace_hex("Do_XOR (Checksum)", x);
  return x;
}

// The view points into cmd, which must outlive it.
std::string_view command_text(const char* cmd, size_t max_text) {
  if (cmd == nullptr) return {};
  size_t n = 0;
  while (n < max_text && cmd[n] != '\0' && cmd[n] != '\r' && cmd[n] != '\n') ++n;
  return {cmd, n};
}

Bytes build_frame(std::string_view text) {
  Bytes f;
  f.reserve(text.size() + 3);
  f.push_back(kStx);
  // A control byte inside the text would end the frame early or start another
  // command at the printer: only printable bytes travel.
  for (char c : text)
    if (!is_control(uint8_t(c))) f.push_back(uint8_t(c));
  f.push_back(kEtx);
  f.push_back(lrc(std::span<const uint8_t>(f).subspan(1)));
  return f;
}

bool is_block(std::span<const uint8_t> a) {
  size_t n = a.size();
  return n >= 4 && a[0] == kStx && (a[n - 2] == kEtx || a[n - 2] == kEtb);
}

bool frame_check(std::span<const uint8_t> a) {
  size_t n = a.size();
  if (n == 1) return a[0] == kEnq || a[0] == kAck || a[0] == kNak;
  if (!is_block(a)) return false;
  uint8_t computed = lrc(a.subspan(1, n - 2));
  if (trace_detail()) {
    trace_hex("Checksum Calculado", computed);
    trace_hex("Checksum de Trama", a[n - 1]);
    trace_line(computed == a[n - 1] ? "Checksum OK" : "Checksum Error");
  }
  return computed == a[n - 1];
}

std::string block_text(std::span<const uint8_t> block, bool keep_etx) {
  std::string out;
  if (block.size() < 3) return out;
  // Stops before the closing byte and checksum: 5 bytes yield indexes 1 and 2.
  for (size_t i = 1; i + 2 < block.size(); ++i)
    if ((keep_etx || block[i] != kEtx) && block[i] != kLf) out.push_back(char(block[i]));
  return out;
}

}  // namespace fpbridge
