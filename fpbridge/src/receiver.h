// Assembles printer answers from the bytes of the link, chunk by chunk.
// An answer is one control byte (ACK, NAK, ENQ, EOT) seen outside a frame, or
// a frame STX ... ETX|ETB LRC. Where a frame ends is decided by its
// structure: a terminator followed by the byte that matches the running LRC.
// So a status or data byte of 0x03, 0x04 or 0x17 inside a frame never ends it
// early. A terminator followed by a wrong LRC ends the frame only when the
// line then falls idle; the frame check then rejects it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame.h"

namespace fpbridge {

// What the receiver hands over: the answer bytes, plus two notes.
struct Answer {
  Bytes bytes;
  bool overflow = false;   // longer than the receiver's limit: cut, never valid
  bool eot_after = false;  // the byte right after the block was an EOT
};

class Receiver {
 public:
  enum class State : int { Espera = 0, Recibiendo = 1, Lrc = 2, Listo = 3 };

  // Longest answer kept by default (the event-driven variant's answer
  // buffer holds this plus a NUL).
  static constexpr size_t kMaxAnswer = 511;
  static constexpr size_t kFrameChunk = 30;

  explicit Receiver(size_t max_answer = kMaxAnswer) : max_answer_(max_answer) {}

  // Back to Espera with nothing received.
  void reset();

  // Feeds one chunk. `idle`: the line went quiet after it (the read ended on
  // the idle cut, not on a full chunk). Returns true when an answer is
  // complete; further bytes are ignored until reset(), except that an EOT
  // right after a block, in this chunk or the next, is noted in eot_after.
  bool feed(std::span<const uint8_t> chunk, bool idle);

  State state() const { return state_; }
  // Inside a frame that the line falling quiet now would end: a terminator
  // with one byte after it that was not the LRC, or an over-long frame.
  bool ends_if_idle() const;
  // Bytes the next read should ask for: 1 while waiting, 30 inside a frame.
  size_t chunk_size() const { return state_ == State::Recibiendo ? kFrameChunk : 1; }
  size_t received() const { return buffer_.size(); }
  // Valid once feed() returned true.
  const Answer& answer() const { return answer_; }

 private:
  void finish(std::span<const uint8_t> rest);

  size_t max_answer_;
  State state_ = State::Espera;
  Bytes buffer_;
  uint8_t running_ = 0;  // xor of the bytes after STX received so far
  bool overflow_ = false;
  bool next_byte_seen_ = false;  // in Listo: the byte after the answer came
  Answer answer_;
};

}  // namespace fpbridge
