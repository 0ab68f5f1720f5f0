// Printer status: raw values from a status block, and their mapping to the
// status and error codes reported to the host.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace fpbridge {

struct RawStatus {
  int32_t status = 0;
  int32_t error = 0;
};

// Raw values of a 5-byte block (status and error byte, sign-extended) or a
// 9-byte long block (composed from b1..b5). Any other length gives nothing:
// the block is never read past its end. The frame check is the caller's.
std::optional<RawStatus> decode_status(std::span<const uint8_t> block);

struct StatusCodes {
  int status = 0;
  int error = 0;
  bool ok = true;
};

// Maps raw status S and raw error E by the rule tables (first match wins).
StatusCodes check_status(int32_t s, int32_t e);

}  // namespace fpbridge
