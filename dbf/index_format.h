// The page checksum of the index file, for tests and tools that must build or
// repair pages by hand. Everything else about the layout is private to
// index_file.cpp, which describes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::dbf {

inline constexpr uint32_t kIndexPageSize = 4096;
inline constexpr size_t kIndexHeaderSumOffset = kIndexPageSize - 8;  // page 0
inline constexpr size_t kIndexNodeSumOffset = 16;                     // every other page

// The checksum of one page of kIndexPageSize bytes, the 8 bytes at sum_offset
// counted as zero; stored little-endian at sum_offset.
uint64_t index_page_checksum(const uint8_t* page, size_t sum_offset, uint32_t pageno);

}  // namespace qv::dbf
