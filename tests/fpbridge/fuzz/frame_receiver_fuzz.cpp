// Fuzz target: arbitrary bytes through the receiver in chunks, with the frame
// check, block text and status decoding on whatever completes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "frame.h"
#include "receiver.h"
#include "status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fpbridge;
  Receiver rx;
  size_t i = 0;
  while (i < size) {
    // The first byte of each step chooses the chunk length and the idle flag.
    size_t len = 1 + (data[i] & 0x3F);
    bool idle = (data[i] & 0x40) != 0;
    ++i;
    if (len > size - i) len = size - i;
    if (rx.feed({data + i, len}, idle)) {
      const Answer& a = rx.answer();
      if (a.bytes.empty() || a.bytes.size() > Receiver::kMaxAnswer) std::abort();
      if (frame_check(a.bytes)) {
        (void)block_text(a.bytes);
        if (auto raw = decode_status(a.bytes)) (void)check_status(raw->status, raw->error);
      }
      rx.reset();
    }
    i += len;
  }
  return 0;
}
