// Upper halves of the single-byte code pages the engine reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::dbf::cp {

struct PageTable {
  int page;                 // Windows / DOS / Mac code page number
  const uint16_t* upper;    // 128 code points for bytes 0x80..0xFF
};

extern const PageTable kPages[];
extern const size_t kPageCount;

}  // namespace qv::dbf::cp
