// A bounded cache of one file's bytes in fixed blocks, for reads that jump
// about (keyed look-ups, go_to). It holds no writes back: the owner writes to
// the file first and then hands the same bytes to store(), so a read never
// sees anything the file does not hold. A block takes a slot when it is read
// a second time; eviction is a clock over the slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "file.h"
#include "status.h"

namespace qv::dbf {

class BlockCache {
 public:
  static constexpr uint32_t kBlockBytes = 4 * 1024;

  // budget_bytes: at most this much block memory (rounded down to whole
  // blocks); below one block the cache is off and read() goes to the file.
  explicit BlockCache(size_t budget_bytes);

  bool enabled() const { return max_slots_ > 0; }
  // Reads n bytes at off through the cache; *got as File::read_at gives it.
  Status read(File& file, uint64_t off, void* dst, size_t n, size_t* got);
  // The file now holds these n bytes at off (a write that succeeded).
  void store(uint64_t off, const void* src, size_t n);
  // The file's bytes in [off, off+n) are unknown (a failed or torn write).
  void drop(uint64_t off, size_t n);
  // Forget everything (truncate, a replaced file).
  void clear();
  size_t bytes_held() const { return size_t(used_) * kBlockBytes; }

 private:
  struct Slot {
    uint64_t block = 0;
    uint32_t len = 0;    // bytes of the block the file held when read
    bool ref = false;
    bool live = false;
    std::unique_ptr<uint8_t[]> data;
  };
  static constexpr int32_t kUnseen = -1, kSeen = -2;
  int32_t find(uint64_t block) const {
    return block < where_.size() ? where_[size_t(block)] : kUnseen;
  }
  void forget(int32_t slot);
  Result<int32_t> fetch(File& file, uint64_t block);

  size_t max_slots_ = 0;
  uint32_t used_ = 0;
  size_t hand_ = 0;
  std::vector<Slot> slots_;
  std::vector<int32_t> where_;  // block number -> slot, or kUnseen / kSeen when not held
};

}  // namespace qv::dbf
