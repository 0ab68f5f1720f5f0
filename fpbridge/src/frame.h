// Bytes on the wire: control bytes, the LRC, command frames and the frame check.
// Pure functions, shared by both link variants and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fpbridge {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kEot = 0x04;
inline constexpr uint8_t kEnq = 0x05;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kLf = 0x0A;
inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kNak = 0x15;
inline constexpr uint8_t kEtb = 0x17;

// Exclusive-or of the bytes given (the caller passes text and terminator).
uint8_t lrc(std::span<const uint8_t> bytes);

// The command text: the caller's bytes up to, not including, the first CR,
// LF or NUL, and at most `max_text` of them.
std::string_view command_text(const char* cmd, size_t max_text = SIZE_MAX);

// Bytes below 0x20 and DEL: never part of a command's text.
constexpr bool is_control(uint8_t b) { return b < 0x20 || b == 0x7F; }

// STX text ETX LRC, the text without its control bytes. Always the whole
// frame, also when the LRC is 0x00 or 0x03.
Bytes build_frame(std::string_view text);

// STX, at least one text byte, ETX or ETB at n-2, the LRC at n-1.
bool is_block(std::span<const uint8_t> a);

// Frame check of an answer of length n: one byte ENQ, ACK or NAK; n >= 4 a
// block whose LRC is right. Two- and three-byte answers are never valid, so
// nothing decodes a status from a block shorter than it claims.
bool frame_check(std::span<const uint8_t> a);

// The text a block carries: every byte but STX, the terminator and the LRC,
// and without LF bytes; without ETX bytes too unless `keep_etx` (the polling
// variant's report files keep them).
std::string block_text(std::span<const uint8_t> block, bool keep_etx = false);

}  // namespace fpbridge
