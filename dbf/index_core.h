// The inside of the index file, shared by its parts: index_file.cpp (the
// header, open, create and flush), index_pages.cpp (the page cache and page
// writes), index_tree.cpp (descents, inserts, erases and bulk builds),
// index_cursor.cpp (cursors and look-ups) and index_check.cpp (the full
// structural check). The layout is described in index_file.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "index_file.h"
#include "index_format.h"

namespace qv::dbf::index_detail {


constexpr uint32_t kPageSize = kIndexPageSize;
constexpr char kMagic[8] = {'Q', 'V', 'I', 'N', 'D', 'E', 'X', '\x1a'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderFixed = 64;
constexpr size_t kHeaderSumOff = kIndexHeaderSumOffset;
constexpr size_t kNodeHeader = 24;
constexpr size_t kNodeSumOff = kIndexNodeSumOffset;
constexpr uint8_t kLeaf = 1, kInner = 2, kFree = 3;
constexpr int kMaxHeight = 24;
constexpr uint16_t kMaxKey = 240;
constexpr size_t kMaxEntry = kMaxKey + 4;
constexpr size_t kDefaultCachePages = 8192;
constexpr size_t kMaxCachePages = size_t(1) << 17;  // 512 MiB: where a growing cache stops
constexpr size_t kListEntry = 12;   // page u32, checksum u64
constexpr size_t kMaxListed = 300;

using Page = std::array<uint8_t, kPageSize>;
using PagePtr = std::shared_ptr<const Page>;

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
inline void put64(uint8_t* p, uint64_t v) { put32(p, uint32_t(v)); put32(p + 4, uint32_t(v >> 32)); }
inline uint32_t get32be(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline void put32be(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v); }

inline uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// A fast 64-bit checksum of a page, the 8 bytes at sum_off (a multiple of 8)
// counted as zero. Words are read little-endian on every host.
inline uint64_t load64(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  } else {
    return get64(p);
  }
}

// Eight independent lanes, one word each per 64-byte block, keep the
// multiplier busy; the block that holds the checksum is summed from a copy
// with those bytes zeroed, so no other block pays for the test. The lanes
// are spelled out so that they stay in registers (a loop over an array of
// them goes through memory at every step).
inline uint64_t page_sum(const uint8_t* p, size_t sum_off, uint32_t pageno) {
  constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
  constexpr size_t kBlock = 64;
  uint64_t h0 = (pageno + 1ull) * k2, h1 = (pageno + 2ull) * k2, h2 = (pageno + 3ull) * k2, h3 = (pageno + 4ull) * k2,
           h4 = (pageno + 5ull) * k2, h5 = (pageno + 6ull) * k2, h6 = (pageno + 7ull) * k2, h7 = (pageno + 8ull) * k2;
  auto block = [&](const uint8_t* b) {
    h0 = rotl((h0 ^ load64(b)) * k1, 29);
    h1 = rotl((h1 ^ load64(b + 8)) * k1, 29);
    h2 = rotl((h2 ^ load64(b + 16)) * k1, 29);
    h3 = rotl((h3 ^ load64(b + 24)) * k1, 29);
    h4 = rotl((h4 ^ load64(b + 32)) * k1, 29);
    h5 = rotl((h5 ^ load64(b + 40)) * k1, 29);
    h6 = rotl((h6 ^ load64(b + 48)) * k1, 29);
    h7 = rotl((h7 ^ load64(b + 56)) * k1, 29);
  };
  const size_t own = sum_off / kBlock * kBlock;
  for (size_t o = 0; o < own; o += kBlock) block(p + o);
  uint8_t tmp[kBlock];
  std::memcpy(tmp, p + own, kBlock);
  std::memset(tmp + (sum_off - own), 0, 8);
  block(tmp);
  for (size_t o = own + kBlock; o < kPageSize; o += kBlock) block(p + o);
  uint64_t r = 0;
  r = (r ^ h0) * k2 + 0;
  r = (r ^ h1) * k2 + 1;
  r = (r ^ h2) * k2 + 2;
  r = (r ^ h3) * k2 + 3;
  r = (r ^ h4) * k2 + 4;
  r = (r ^ h5) * k2 + 5;
  r = (r ^ h6) * k2 + 6;
  r = (r ^ h7) * k2 + 7;
  r ^= r >> 33; r *= k1; r ^= r >> 29;
  return r;
}

// memcmp's order of two n-byte entries, eight bytes at a time.
inline uint64_t load64be(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}
// Entries of eight bytes or more end with one word that overlaps the one
// before it: the bytes they share are equal by then, so it decides alone.
inline int compare_entries(const uint8_t* a, const uint8_t* b, size_t n) {
  if (n >= 8) {
    const uint8_t* const a_end = a + n - 8;
    const uint8_t* const b_end = b + n - 8;
    for (; n > 8; a += 8, b += 8, n -= 8) {
      const uint64_t x = load64be(a), y = load64be(b);
      if (x != y) return x < y ? -1 : 1;
    }
    const uint64_t x = load64be(a_end), y = load64be(b_end);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  uint64_t x = 0, y = 0;
  for (size_t i = 0; i < n; ++i) {
    x = x << 8 | a[i];
    y = y << 8 | b[i];
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

// Whether the n entries from base (w bytes apart, compared on their first
// es bytes) rise strictly. The check of every page read runs it, so entries
// of up to 16 bytes are compared as two big-endian words without a branch.
inline bool strictly_rising(const uint8_t* base, size_t w, size_t n, size_t es) {
  if (n < 2) return true;
  if (es >= 8 && es <= 16) {
    uint64_t ph = load64be(base), pl = load64be(base + es - 8);
    bool ok = true;
    for (size_t i = 1; i < n; ++i) {
      const uint8_t* e = base + i * w;
      const uint64_t h = load64be(e), l = load64be(e + es - 8);
      ok &= (ph < h) | ((ph == h) & (pl < l));
      ph = h;
      pl = l;
    }
    return ok;
  }
  for (size_t i = 1; i < n; ++i)
    if (compare_entries(base + (i - 1) * w, base + i * w, es) >= 0) return false;
  return true;
}

// The first of the entries lo..hi-1 (w bytes apart from base, compared on
// their first es bytes) that is past target: greater than it, or equal too
// unless `past_equal`; hi when none.
//
// A node's entries span a whole page, and a plain binary search over a cold
// page waits for one cache line after another (seven or eight for a leaf of
// short keys). Instead every g-th entry (g entries fill about four lines) is
// fetched at once and searched first, which leaves one group of g entries,
// fetched at once too: two waits for memory instead of eight.
inline bool past_target(const uint8_t* e, const uint8_t* target, size_t es, bool past_equal) {
  const int c = compare_entries(e, target, es);
  return c > 0 || (c == 0 && !past_equal);
}

// The same as first_after by a plain binary search, for a page already in
// the cache (where fetching ahead only costs instructions).
inline size_t first_after_cached(const uint8_t* base, size_t w, size_t lo, size_t hi, const uint8_t* target,
                                 size_t es, bool past_equal) {
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (past_target(base + mid * w, target, es, past_equal)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

inline size_t first_after(const uint8_t* base, size_t w, size_t lo, size_t hi, const uint8_t* target, size_t es,
                          bool past_equal) {
  auto past = [&](size_t i) { return past_target(base + i * w, target, es, past_equal); };
  auto search = [&](size_t a, size_t b) { return first_after_cached(base, w, a, b, target, es, past_equal); };
  const size_t g = std::max<size_t>(2, 256 / w);
  if (hi - lo <= 2 * g) {
    for (size_t o = lo * w; o < hi * w; o += 64) __builtin_prefetch(base + o);
    return search(lo, hi);
  }
  // Samples lo+g, lo+2g, .. below hi; the first sample past target ends the
  // group the answer is in.
  const size_t samples = (hi - lo - 1) / g;
  for (size_t k = 1; k <= samples; ++k) __builtin_prefetch(base + (lo + k * g) * w);
  size_t a = 1, b = samples + 1;  // first k in 1..samples whose sample is past; samples+1 when none
  while (a < b) {
    const size_t mid = (a + b) / 2;
    if (past(lo + mid * g)) b = mid;
    else a = mid + 1;
  }
  const size_t from = lo + (a - 1) * g + (a > 1 ? 1 : 0);
  const size_t to = a <= samples ? lo + a * g : hi;
  for (size_t o = from * w; o < to * w + w; o += 64) __builtin_prefetch(base + o);
  return search(from, to);
}

// Starts fetching what first_after will look at first in a node of `cap`
// entries w bytes apart, from `lo` on: its header and its samples. Issued
// as soon as the node's page number is known, the waits overlap those of
// finding the page.
inline void prefetch_node(const uint8_t* page, size_t w, size_t lo, size_t cap, size_t header) {
  __builtin_prefetch(page);
  const uint8_t* base = page + header;
  const size_t g = std::max<size_t>(2, 256 / w);
  for (size_t i = lo + g; i < cap; i += g) __builtin_prefetch(base + i * w);
}

inline uint8_t ptype(const Page& p) { return p[0]; }
inline uint8_t plevel(const Page& p) { return p[1]; }
inline uint16_t pcount(const Page& p) { return get16(p.data() + 2); }
inline uint16_t ptag(const Page& p) { return get16(p.data() + 4); }
inline uint32_t pprev(const Page& p) { return get32(p.data() + 8); }
inline uint32_t pnext(const Page& p) { return get32(p.data() + 12); }
inline void set_count(Page& p, uint16_t n) { put16(p.data() + 2, n); }
inline void set_prev(Page& p, uint32_t v) { put32(p.data() + 8, v); }
inline void set_next(Page& p, uint32_t v) { put32(p.data() + 12, v); }

inline std::shared_ptr<Page> new_node(uint8_t type, uint8_t level, int tag) {
  auto p = std::make_shared<Page>();
  p->fill(0);
  (*p)[0] = type;
  (*p)[1] = level;
  put16(p->data() + 4, uint16_t(tag));
  return p;
}

// Removes slot i of width w from a node holding n, zeroing the freed tail.
inline void remove_slot(Page& pg, size_t i, size_t w, size_t n) {
  uint8_t* base = pg.data() + kNodeHeader;
  std::memmove(base + i * w, base + (i + 1) * w, (n - i - 1) * w);
  std::memset(base + (n - 1) * w, 0, w);
  set_count(pg, uint16_t(n - 1));
}

// Opens slot i of width w in a node holding n; returns where it starts.
inline uint8_t* open_slot(Page& pg, size_t i, size_t w, size_t n) {
  uint8_t* at = pg.data() + kNodeHeader + i * w;
  std::memmove(at + w, at, (n - i) * w);
  set_count(pg, uint16_t(n + 1));
  return at;
}

inline bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lo = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lo(a[i]) != lo(b[i])) return false;
  }
  return true;
}

struct Tag {
  IndexTagInfo info;
  uint32_t root = 0;
  uint8_t height = 0;  // levels; 0 = empty, 1 = a single leaf
  uint64_t count = 0;
  size_t es = 0;       // leaf entry: key + recno
  size_t is = 0;       // inner entry: separator + child
  size_t leaf_cap = 0, inner_cap = 0;

  void set_sizes() {
    es = info.key_length + 4u;
    is = es + 4;
    leaf_cap = (kPageSize - kNodeHeader) / es;
    inner_cap = (kPageSize - kNodeHeader) / is;
  }
  const uint8_t* leaf_entry(const Page& p, size_t i) const { return p.data() + kNodeHeader + i * es; }
  uint8_t* leaf_entry(Page& p, size_t i) const { return p.data() + kNodeHeader + i * es; }
  const uint8_t* inner_entry(const Page& p, size_t i) const { return p.data() + kNodeHeader + i * is; }
  uint8_t* inner_entry(Page& p, size_t i) const { return p.data() + kNodeHeader + i * is; }
  uint32_t child(const Page& p, size_t i) const { return get32(inner_entry(p, i) + es); }
};

using Target = std::array<uint8_t, kMaxEntry>;

// The state shared by an IndexFile and its cursors.
struct IndexCore {
  std::unique_ptr<File> file;
  std::string name;
  uint32_t page_count = 1;
  uint32_t free_head = 0;
  uint32_t free_count = 0;
  bool clean = false;       // as reported: the header says so and its pages agree
  bool disk_clean = false;  // what the header on disk says
  IndexStamp stamp;
  std::vector<IndexTagInfo> infos;
  std::vector<Tag> tags;
  uint64_t modcount = 0;  // bumped by every change, so cursors re-find their place
  Status health;          // first damage met
  // Whether the free list and the pages of the trees can be reused: not after
  // a crash part-way through a change, nor once damage was seen.
  bool trusted = true;
  Status broken;          // first write failure: no more changes

  // Read cache, by page number: a clock over the resident pages, so a hit
  // costs an array index and one flag, never a relinking.
  //
  // Changed pages wait here, dirty, until the file is flushed (or too many
  // wait): a page changed many times between flushes is written once, with
  // its checksum worked out then. The clock never takes a dirty page.
  struct Slot {
    PagePtr page;
    uint32_t ring_pos = 0;  // where the page stands in `ring`
    bool used = false;      // looked at since the clock hand last passed
    bool dirty = false;     // changed since it was last written
    bool mapped = false;    // read in place from the view: not in the ring, never evicted
  };
  // Without a cap set by hand the cache grows with the file (up to
  // kMaxCachePages), so every page of a tree is read and checked once per
  // open and a look-up costs the same in a big index as in a small one.
  size_t cache_cap = kDefaultCachePages;
  bool cache_grows = true;
  size_t dirty_cap = kDefaultCachePages / 2;  // how many changed pages may wait
  std::vector<Slot> slots;
  std::vector<uint32_t> ring;  // resident page numbers
  size_t hand = 0;
  std::vector<uint32_t> dirty_pages;  // every dirty page once (and some that no longer are)
  size_t dirty_count = 0;
  size_t max_dirty() const { return dirty_cap; }

  // The leaf the last erase went to. Erases in key order (deleting rows in
  // stored order of a table kept in key order) meet the same leaf again and
  // again; one whose entry surely lies there takes it without a descent.
  // Reset whenever pages may be handed out anew (rebuild, clear).
  uint32_t finger = 0;
  int finger_tag = -1;
  enum class AtFinger { NotThere, Absent, Done };
  AtFinger erase_at_finger(int ti, const uint8_t* target, Status& out);
  // Erases at the finger in rising order only note where their entries
  // stand (the leaf then dirty, its count already less): the entries leave
  // the leaf together, one pass instead of a shift of its tail each, before
  // anything reads or writes that page or the finger moves.
  std::vector<uint16_t> finger_gone;  // rising positions in the leaf as it stands
  void settle_finger();
  // Leaves the finger left dirty, in the order it left them. A sweep of
  // erases (deleting many rows in stored order) leaves each leaf behind for
  // good: once kSweptRun of them wait, the erase that follows writes them
  // and starts their writing back, so the disk works while the sweep goes
  // on instead of all at once in the sync before the clean header that
  // closes the file.
  static constexpr size_t kSweptRun = 64;
  std::vector<uint32_t> swept;
  Status write_swept();
  void move_finger(uint32_t p, int tag) {
    settle_finger();
    if (finger != 0 && finger != p && finger < slots.size() && slots[finger].dirty) swept.push_back(finger);
    finger = p;
    finger_tag = tag;
  }

  const PagePtr* cached(uint32_t p) const;
  size_t cache_size() const { return ring.size(); }
  Slot& slot(uint32_t p);

  // The memory view of the file, when its pages are read in place: a page
  // the file holds is checked on its first touch, then served from the view
  // with no copy and no system call; only changed pages live on the heap,
  // until they are written. The view reaches past the end, so pages that
  // the file grows by show in it; a page past it maps the file again,
  // larger. Pages handed out keep the view they point into alive, so a
  // cursor never points into a view that is gone; and since a page written
  // changes in the view, cursors keep their own copy of the entry they are
  // on. Without a view (memory files, network disks, a failed map) pages
  // are read into the heap and kept under the clock.
  bool map_pages = false;
  std::shared_ptr<const uint8_t> view;
  uint64_t view_len = 0;
  uint64_t file_end = 0;  // bytes the file is known to hold: the view is read only below it
  // Page p in the view, mapping again when the file outgrew it; null when
  // the view does not hold it (then it is read with a system call).
  const Page* in_view(uint32_t p);
  void remap();
  // Pages first .. first+n-1 reached the file: the file reaches that far,
  // and clean copies of them on the heap give way to the view.
  void wrote(uint32_t first, uint32_t n);
  void unring(uint32_t p);

  Status damage(const std::string& what);
  Status page_damage(uint32_t p, const std::string& what);

  // Puts page p in the cache: dirty when it is still to be written, clean
  // when the file holds it.
  void cache_put(uint32_t p, PagePtr page, bool dirty = false);
  void cache_drop(uint32_t p);
  void cache_shrink();

  // Checks what a page says about itself: checksum, a known type, a count that
  // fits, entries in order, links in range.
  Status verify(uint32_t p, const Page& pg);

  // The page p, from the cache or read and checked. `out` points into the
  // cache and stays valid until the cache next changes.
  Status fetch_ref(uint32_t p, const PagePtr*& out);

  Status fetch(uint32_t p, PagePtr& out);

  Status check_node(uint32_t p, const Page& pg, int t, int level);

  // A node of tag t at the given level.
  Status fetch_node(uint32_t p, int t, int level, PagePtr& out);
  // The same without sharing the page: valid until the cache next changes.
  Status fetch_node_ref(uint32_t p, int t, int level, const Page*& out);
  // Starts fetching the lines a search of node p looks at first, when the
  // page is at hand without a read (see prefetch_node).
  void prefetch(uint32_t p, const Tag& t, bool leaf) const;

  // --- writing -----------------------------------------------------------

  Status fail(Status s);

  // A change stopped part-way leaves the tree in an unknown state on disk:
  // no further change is taken.
  Status finish_change(Status s) { return s.is_ok() ? s : fail(s); }

  // Pages written since the file was last called clean, with their checksums.
  // The clean header lists them, so that open can tell whether they all
  // reached the disk before it did: one sync then makes a clean file durable.
  std::unordered_map<uint32_t, uint64_t> written;
  bool written_overflow = false;  // too many to list: sync before the header
  std::vector<std::pair<uint32_t, uint64_t>> listed;  // in the clean header

  void note_written(uint32_t p, uint64_t sum);

  size_t directory_end() const;
  size_t list_room() const { return (kHeaderSumOff - directory_end()) / kListEntry; }

  // Page p's new content: kept dirty in the cache, written by write_dirty.
  Status write_page(uint32_t p, std::shared_ptr<Page> pg);

  // Writes every dirty page with its checksum, in page order, joining runs of
  // consecutive pages into one write. A failure stops all later changes.
  Status write_dirty();
  // The same for the dirty pages in todo (sorted here); with
  // start_writeback, each run is handed to the disk at once.
  Status write_pages(std::vector<uint32_t>& todo, bool start_writeback);

  // The page to change for cached page p, of which the caller holds `held`:
  // the cached page itself when nothing else holds it (no cursor is on it),
  // so a change copies no page. A copy otherwise, or when the change may
  // stop before it is stored.
  std::shared_ptr<Page> to_change(uint32_t p, const PagePtr& held, bool in_place);

  std::vector<uint8_t> header_bytes() const;

  Status write_header();

  // Before any change: refused after a failed write; a clean file is first
  // marked dirty on disk, so a crash part-way leaves a file that says so.
  Status begin_change();

  Status alloc(uint32_t& p);

  Status free_page(uint32_t p);

  // --- searching ---------------------------------------------------------

  void make_target(const Tag& t, std::string_view key, uint32_t recno, Target& out) const;

  struct Step { uint32_t page; size_t index; };
  // The inner nodes of a descent, root first: never more than the height.
  class Path {
   public:
    void push_back(Step s) { steps_[n_++] = s; }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const Step& operator[](size_t i) const { return steps_[i]; }
    const Step& back() const { return steps_[n_ - 1]; }

   private:
    std::array<Step, kMaxHeight> steps_;
    size_t n_ = 0;
  };

  // Walks from the root to the leaf that holds the first entry >= target (or
  // > target when upper). pos may equal the leaf's count: the answer is then
  // the first entry of the next leaf. leaf stays null for an empty tag.
  Status descend(int ti, const uint8_t* target, bool upper, Path* path,
                 PagePtr& leaf, uint32_t& leafno, size_t& pos);

  // Where the exact entry `target` is, or would go.
  struct Spot {
    Path path;  // the inner nodes from the root down
    PagePtr leaf;            // null for an empty tag
    uint32_t leafno = 0;
    size_t pos = 0;
    bool exact = false;      // the entry is there
  };
  Status seek_exact(int ti, const Target& target, Spot& at);

  // Rewrites one link of leaf p (its prev or its next) to `to`.
  Status relink(int ti, uint32_t p, bool prev_link, uint32_t to);

  // A root with a single child hands the root over to it.
  Status collapse_root(int ti);

  // A leaf that fell below a quarter full joins a neighbour under the same
  // parent when both fit in half a leaf, so erasing many entries leaves no
  // long runs of nearly empty pages. `pg` is the leaf's new content, written
  // here when merged is set.
  Status merge_leaf(int ti, Step parent_step, uint32_t leafno, std::shared_ptr<Page> pg, bool& merged);

  // The leaf before or after `from` in the chain; null at either end. The
  // neighbour must be a leaf of the same tag whose entries continue the order.
  Status neighbour(int ti, const Page& from, bool forward, PagePtr& out, uint32_t& outno);
};

inline Status bad_tag(const IndexCore& c, int tag) {
  return Status::invalid(c.name + ": no tag number " + std::to_string(tag));
}

inline Status too_long(const IndexCore& c, const Tag& t, std::string_view key) {
  return Status::invalid(c.name + ": tag " + t.info.name + ": key of " + std::to_string(key.size()) +
                         " bytes is longer than " + std::to_string(t.info.key_length));
}

}  // namespace qv::dbf::index_detail

namespace qv::dbf {

struct IndexFile::Impl {
  std::shared_ptr<index_detail::IndexCore> core;
};

}  // namespace qv::dbf
