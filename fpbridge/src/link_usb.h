// Polling serial link of the USB variant: no thread, one device handle.
// Every transfer is synchronous with the device's fixed time-outs: a read
// waits 1000 ms per byte asked for until the first byte, then returns after
// 50 ms of silence, when the answer is complete, or when all bytes came.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "frame.h"
#include "receiver.h"

namespace fpbridge::usb {

// 0 or the system error code (errno).
int open(const std::string& path);
void close();
// Discards both queues; the system error code when there is no device.
int purge();
// Writes all bytes; 0 or the system error code.
int send(const Bytes& bytes);

struct ReadResult {
  int sys_error = 0;
  std::optional<Answer> answer;  // nothing: no byte came
};

// Reads one answer with reads of up to `per_read` bytes until it is complete;
// a read that brings nothing ends a cycle, and after `cycles` of them the
// read gives up. A started but incomplete answer comes back as overflow
// (never valid).
ReadResult read_answer(size_t per_read, int cycles);

}  // namespace fpbridge::usb
