/*
 * Serves reads from file blocks held in memory. where_ maps a block number to its slot or to a
 * marker, and slots_ holds the bytes; the two must agree, so a single slot is released through
 * forget. read drives the filling: a block's first miss goes straight to the file, a later one
 * calls fetch, which adds slots up to the budget and then reuses cold ones.
 */
#include "block_cache.h"

#include <algorithm>
#include <cstring>

namespace qv::dbf {

BlockCache::BlockCache(size_t budget_bytes) : max_slots_(budget_bytes / kBlockBytes) {}

// The block stays marked as seen, so its next read can take a slot at once. The buffer is kept for
// reuse, and the clock may pick the slot because live is false.
void BlockCache::forget(int32_t slot) {
  Slot& s = slots_[size_t(slot)];
  if (!s.live) return;
  where_[size_t(s.block)] = kSeen;
  s.live = false;
  s.ref = false;
}

void BlockCache::clear() {
  slots_.clear();
  where_.clear();
  used_ = 0;
  hand_ = 0;
}

Result<int32_t> BlockCache::fetch(File& file, uint64_t block) {
  int32_t slot;
  if (slots_.size() < max_slots_) {
    slots_.emplace_back();
    slot = int32_t(slots_.size() - 1);
    slots_.back().data.reset(new uint8_t[kBlockBytes]);
    ++used_;
  } else {
    // Clock: pass over recently used slots once, take the first cold one.
    for (;;) {
      Slot& s = slots_[hand_];
      const size_t at = hand_;
      hand_ = (hand_ + 1) % slots_.size();
      if (s.live && s.ref) {
        s.ref = false;
        continue;
      }
      // Unmapped before the read below, so if that fails where_ does not point at a half-filled
      // buffer.
      forget(int32_t(at));
      slot = int32_t(at);
      break;
    }
  }
  Slot& s = slots_[size_t(slot)];
  size_t got = 0;
  QV_TRY(file.read_at(block * kBlockBytes, s.data.get(), kBlockBytes, &got));
  if (where_.size() <= block) where_.resize(size_t(block) + 1, kUnseen);
  s.block = block;
  s.len = uint32_t(got);
  s.ref = true;
  s.live = true;
  where_[size_t(block)] = slot;
  return slot;
}

Status BlockCache::read(File& file, uint64_t off, void* dst, size_t n, size_t* got) {
  *got = 0;
  if (!enabled()) return file.read_at(off, dst, n, got);
  auto* out = static_cast<uint8_t*>(dst);
  while (n > 0) {
    const uint64_t block = off / kBlockBytes;
    const uint32_t in = uint32_t(off % kBlockBytes);
    int32_t slot = find(block);
    if (slot == kUnseen) {
      // A block's first read takes just the bytes asked for: a cold look-up
      // costs no more than without the cache, and only blocks read again
      // take a slot.
      if (where_.size() <= block) where_.resize(size_t(block) + 1, kUnseen);
      where_[size_t(block)] = kSeen;
      size_t part = 0;
      // Reads the whole rest of the request, even across blocks, though only the first block was
      // marked as seen.
      QV_TRY(file.read_at(off, out, n, &part));
      *got += part;
      return Status::ok();
    }
    if (slot < 0) {
      auto f = fetch(file, block);
      if (!f) return f.status();
      slot = f.value();
    }
    Slot& s = slots_[size_t(slot)];
    s.ref = true;
    if (in >= s.len) return Status::ok();  // end of file
    const size_t take = std::min<size_t>(n, s.len - in);
    std::memcpy(out, s.data.get() + in, take);
    out += take;
    *got += take;
    off += take;
    n -= take;
    if (s.len < kBlockBytes && in + take >= s.len) return Status::ok();
  }
  return Status::ok();
}

void BlockCache::store(uint64_t off, const void* src, size_t n) {
  if (used_ == 0) return;
  const auto* in = static_cast<const uint8_t*>(src);
  while (n > 0) {
    const uint64_t block = off / kBlockBytes;
    const uint32_t at = uint32_t(off % kBlockBytes);
    const size_t take = std::min<size_t>(n, kBlockBytes - at);
    const int32_t slot = find(block);
    if (slot >= 0) {
      Slot& s = slots_[size_t(slot)];
      // With 100 bytes held, a write at 200 would leave bytes 100 to 199 unknown, so the block is
      // let go; a write at 100 just extends it.
      if (at > s.len) {
        forget(slot);  // a gap the cache never saw
      } else {
        std::memcpy(s.data.get() + at, in, take);
        s.len = std::max<uint32_t>(s.len, uint32_t(at + take));
      }
    }
    in += take;
    off += take;
    n -= take;
  }
}

void BlockCache::drop(uint64_t off, size_t n) {
  if (used_ == 0 || n == 0) return;
  // A block touched only in part goes too: off 4000 with n 200 covers blocks 0 and 1. The test for
  // n == 0 keeps the subtraction from wrapping at off 0.
  const uint64_t last = (off + n - 1) / kBlockBytes;
  for (uint64_t b = off / kBlockBytes; b <= last && b < where_.size(); ++b) {
    const int32_t slot = find(b);
    if (slot >= 0) forget(slot);
  }
}

}  // namespace qv::dbf
