#include "receiver.h"

#include "trace.h"

namespace fpbridge {
namespace {

bool is_control_answer(uint8_t b) { return b == kAck || b == kNak || b == kEnq || b == kEot; }

}  // namespace

void Receiver::reset() {
  state_ = State::Espera;
  buffer_.clear();
  running_ = 0;
  overflow_ = false;
  next_byte_seen_ = false;
  answer_ = Answer{};
}

bool Receiver::feed(std::span<const uint8_t> chunk, bool idle) {
  if (state_ == State::Listo && !next_byte_seen_ && !chunk.empty()) {
    // The block filled the last read; its EOT starts this one.
    next_byte_seen_ = true;
    answer_.eot_after = answer_.bytes.size() > 1 && chunk[0] == kEot;
    return true;
  }
  size_t i = 0;
  while (i < chunk.size() && state_ != State::Listo) {
    uint8_t b = chunk[i++];
    if (state_ == State::Espera) {
      if (trace_detail()) trace_line("Enter Status: Espera");
      if (b == kStx) {
        buffer_.assign(1, b);
        running_ = 0;
        state_ = State::Recibiendo;
      } else if (is_control_answer(b)) {
        buffer_.assign(1, b);
        finish(chunk.subspan(i));
      }
      // any other byte is noise before an answer: dropped
      continue;
    }
    // Recibiendo
    if (buffer_.size() < max_answer_) {
      buffer_.push_back(b);
    } else {
      overflow_ = true;  // keep counting the frame's end, store no more
    }
    uint8_t prev_running = running_;
    running_ ^= b;
    size_t n = buffer_.size();
    // A terminator at n-2 with at least one text byte before it, and this
    // byte equal to the xor of everything after STX up to the terminator.
    if (!overflow_ && n >= 4 && (buffer_[n - 2] == kEtx || buffer_[n - 2] == kEtb) &&
        b == prev_running) {
      finish(chunk.subspan(i));
    } else if (overflow_ && (b == kEtx || b == kEtb)) {
      // an over-long frame: hand it over as broken, its rest is dropped
      finish({});
    }
  }
  if (state_ == State::Recibiendo) {
    if (trace_detail()) {
      trace_line("Enter Status: Recibiendo");
      trace_dec("Bytes recibidos", long(buffer_.size()));
    }
    // The line fell quiet right after terminator + one byte: a frame with a
    // wrong LRC. Hand it over so the frame check reports it.
    if (idle && ends_if_idle()) finish({});
  }
  return state_ == State::Listo;
}

bool Receiver::ends_if_idle() const {
  size_t n = buffer_.size();
  return state_ == State::Recibiendo &&
         (overflow_ || (n >= 4 && (buffer_[n - 2] == kEtx || buffer_[n - 2] == kEtb)));
}

void Receiver::finish(std::span<const uint8_t> rest) {
  state_ = State::Listo;
  answer_.bytes = buffer_;
  answer_.overflow = overflow_;
  answer_.eot_after = buffer_.size() > 1 && !rest.empty() && rest[0] == kEot;
  next_byte_seen_ = !rest.empty();
  buffer_.clear();
  if (trace_detail()) {
    trace_line("Enter Status: Listo");
    trace_dec("DataReady = true, RCVD", long(answer_.bytes.size()));
  }
}

}  // namespace fpbridge
