// Error codes the library writes to the error out-parameter; CheckStatus adds
// the codes it derives from the printer's own status bytes.
#pragma once

namespace fpbridge {

enum class FpError : int {
  Ok = 0,
  NoCommand = 92,
  Nak = 128,
  Timeout = 137,
  Answer = 144,
  SysIo = 145,
  PortClosed = 146,
  File = 153,
};

}  // namespace fpbridge
