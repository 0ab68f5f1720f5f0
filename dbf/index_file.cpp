// The index file: one paged file, a B+tree per tag.
//
// Page 0 is the header: magic, version, page size, page count, free list,
// clean flag, stamp and the tag directory (name, expression, key length, root
// page, height, entry count), then, in a clean header, the pages changed since
// the clean header before it with their checksums; a checksum over the page
// ends it. Every other page is a node or a free page:
//   0 type (1 leaf, 2 inner, 3 free)  1 level (0 = leaf)  2 count u16  4 tag u16
//   8 prev u32 (leaves)  12 next u32 (leaves; free list link)  16 checksum u64
//   24 entries
// A leaf entry is the key (blank-padded to the key length) followed by the
// record number big-endian, so one memcmp orders entries by (key, recno). An
// inner entry is such an entry, the separator, followed by a child page: child
// i holds the entries >= separator i and < separator i+1 (separator 0 unused).
// Leaves are chained both ways for cursor steps.
//
// The header is written when the file is marked dirty and when it is called
// clean, not at every change: in between, the roots, heights, entry counts,
// page count and free list live in memory, and the header on disk says only
// that the file is being changed. A dirty file is rebuilt, never trusted, so
// its header needs to be right only once it says clean, and that header goes
// out after the pages it vouches for. A change thus costs the writes of the
// pages it touches and nothing more.
//
// The checksum is seeded with the page number, so a page written in the wrong
// place fails too. Every structural link is checked as it is followed: page in
// range, type, level one below its parent, owning tag, entries strictly rising
// within a page and across the leaf chain. That bounds every walk: a descent
// takes exactly `height` steps and a scan only ever moves to greater entries.
#include "index_file.h"

#include "index_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <list>
#include <unordered_map>

namespace qv::dbf {
namespace {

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
constexpr size_t kListEntry = 12;   // page u32, checksum u64
constexpr size_t kMaxListed = 300;

using Page = std::array<uint8_t, kPageSize>;
using PagePtr = std::shared_ptr<const Page>;

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }
void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void put64(uint8_t* p, uint64_t v) { put32(p, uint32_t(v)); put32(p + 4, uint32_t(v >> 32)); }
uint32_t get32be(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put32be(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v); }

uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// A fast 64-bit checksum of a page, the 8 bytes at sum_off (a multiple of 8)
// counted as zero. Words are read little-endian on every host.
uint64_t load64(const uint8_t* p) {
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
// with those bytes zeroed, so no other block pays for the test.
uint64_t page_sum(const uint8_t* p, size_t sum_off, uint32_t pageno) {
  constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
  constexpr size_t kLanes = 8, kBlock = 8 * kLanes;
  uint64_t h[kLanes];
  for (size_t l = 0; l < kLanes; ++l) h[l] = (pageno + l + 1) * k2;
  auto block = [&h](const uint8_t* b) {
    for (size_t l = 0; l < kLanes; ++l) h[l] = rotl((h[l] ^ load64(b + 8 * l)) * k1, 29);
  };
  const size_t own = sum_off / kBlock * kBlock;
  for (size_t o = 0; o < own; o += kBlock) block(p + o);
  uint8_t tmp[kBlock];
  std::memcpy(tmp, p + own, kBlock);
  std::memset(tmp + (sum_off - own), 0, 8);
  block(tmp);
  for (size_t o = own + kBlock; o < kPageSize; o += kBlock) block(p + o);
  uint64_t r = 0;
  for (size_t l = 0; l < kLanes; ++l) r = (r ^ h[l]) * k2 + l;
  r ^= r >> 33; r *= k1; r ^= r >> 29;
  return r;
}

// memcmp's order of two n-byte entries, eight bytes at a time.
uint64_t load64be(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}
int compare_entries(const uint8_t* a, const uint8_t* b, size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    const uint64_t x = load64be(a), y = load64be(b);
    if (x != y) return x < y ? -1 : 1;
  }
  uint64_t x = 0, y = 0;
  for (size_t i = 0; i < n; ++i) {
    x = x << 8 | a[i];
    y = y << 8 | b[i];
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

// The first of the entries lo..hi-1 (w bytes apart from base, compared on
// their first es bytes) that is past target: greater than it, or equal too
// unless `past_equal`; hi when none. Both entries the next step may look at
// are fetched ahead, so the cache misses of a cold page overlap.
size_t first_after(const uint8_t* base, size_t w, size_t lo, size_t hi, const uint8_t* target, size_t es,
                   bool past_equal) {
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    __builtin_prefetch(base + (lo + mid) / 2 * w);
    __builtin_prefetch(base + (mid + 1 + hi) / 2 * w);
    const int c = compare_entries(base + mid * w, target, es);
    if (c < 0 || (past_equal && c == 0)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

uint8_t ptype(const Page& p) { return p[0]; }
uint8_t plevel(const Page& p) { return p[1]; }
uint16_t pcount(const Page& p) { return get16(p.data() + 2); }
uint16_t ptag(const Page& p) { return get16(p.data() + 4); }
uint32_t pprev(const Page& p) { return get32(p.data() + 8); }
uint32_t pnext(const Page& p) { return get32(p.data() + 12); }
void set_count(Page& p, uint16_t n) { put16(p.data() + 2, n); }
void set_prev(Page& p, uint32_t v) { put32(p.data() + 8, v); }
void set_next(Page& p, uint32_t v) { put32(p.data() + 12, v); }

std::shared_ptr<Page> new_node(uint8_t type, uint8_t level, int tag) {
  auto p = std::make_shared<Page>();
  p->fill(0);
  (*p)[0] = type;
  (*p)[1] = level;
  put16(p->data() + 4, uint16_t(tag));
  return p;
}

// Removes slot i of width w from a node holding n, zeroing the freed tail.
void remove_slot(Page& pg, size_t i, size_t w, size_t n) {
  uint8_t* base = pg.data() + kNodeHeader;
  std::memmove(base + i * w, base + (i + 1) * w, (n - i - 1) * w);
  std::memset(base + (n - 1) * w, 0, w);
  set_count(pg, uint16_t(n - 1));
}

// Opens slot i of width w in a node holding n; returns where it starts.
uint8_t* open_slot(Page& pg, size_t i, size_t w, size_t n) {
  uint8_t* at = pg.data() + kNodeHeader + i * w;
  std::memmove(at + w, at, (n - i) * w);
  set_count(pg, uint16_t(n + 1));
  return at;
}

bool ieq(std::string_view a, std::string_view b) {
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

}  // namespace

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
  };
  size_t cache_cap = kDefaultCachePages;
  std::vector<Slot> slots;
  std::vector<uint32_t> ring;  // resident page numbers
  size_t hand = 0;
  std::vector<uint32_t> dirty_pages;  // every dirty page once (and some that no longer are)
  size_t dirty_count = 0;
  size_t max_dirty() const { return cache_cap / 2; }

  // The leaf the last erase went to. Erases in key order (deleting rows in
  // stored order of a table kept in key order) meet the same leaf again and
  // again; one whose entry surely lies there takes it without a descent.
  // Reset whenever pages may be handed out anew (rebuild, clear).
  uint32_t finger = 0;
  int finger_tag = -1;
  enum class AtFinger { NotThere, Absent, Done };
  AtFinger erase_at_finger(int ti, const uint8_t* target, Status& out) {
    if (finger == 0 || finger_tag != ti) return AtFinger::NotThere;
    const PagePtr* ref = cached(finger);
    if (!ref) return AtFinger::NotThere;
    const Tag& t = tags[ti];
    const Page& leaf = **ref;
    const size_t n = pcount(leaf);
    // A leaf of this tag that keeps more than a quarter of its room (no
    // merge), whose first and last entries bound the one sought.
    if (ptype(leaf) != kLeaf || plevel(leaf) != 0 || ptag(leaf) != ti || n < 2 || n - 1 < t.leaf_cap / 4 ||
        n > t.leaf_cap || compare_entries(t.leaf_entry(leaf, 0), target, t.es) > 0 ||
        compare_entries(t.leaf_entry(leaf, n - 1), target, t.es) < 0)
      return AtFinger::NotThere;
    const size_t pos = first_after(t.leaf_entry(leaf, 0), t.es, 0, n, target, t.es, false);
    if (pos >= n || compare_entries(t.leaf_entry(leaf, pos), target, t.es) != 0) return AtFinger::Absent;
    out = begin_change();
    if (!out.is_ok()) return AtFinger::Done;
    const PagePtr held = *ref;
    auto pg = to_change(finger, held, true);
    remove_slot(*pg, pos, t.es, n);
    out = finish_change(write_page(finger, std::move(pg)));
    if (out.is_ok()) --tags[ti].count;
    return AtFinger::Done;
  }

  const PagePtr* cached(uint32_t p) const {
    return p < slots.size() && slots[p].page ? &slots[p].page : nullptr;
  }
  size_t cache_size() const { return ring.size(); }

  Status damage(const std::string& what) {
    Status s = Status::corrupt(name + ": damaged index file: " + what);
    if (health.is_ok()) health = s;
    trusted = false;
    return s;
  }
  Status page_damage(uint32_t p, const std::string& what) {
    return damage("page " + std::to_string(p) + ": " + what);
  }

  // Puts page p in the cache: dirty when it is still to be written, clean
  // when the file holds it.
  void cache_put(uint32_t p, PagePtr page, bool dirty = false) {
    if (p >= slots.size()) slots.resize(std::max<size_t>(size_t(p) + 1, std::min<size_t>(page_count, slots.size() * 2 + 64)));
    Slot& s = slots[p];
    s.used = true;
    if (dirty && !s.dirty) {
      dirty_pages.push_back(p);
      ++dirty_count;
    } else if (!dirty && s.dirty) {
      --dirty_count;
    }
    s.dirty = dirty;
    if (s.page) {
      s.page = std::move(page);
      return;
    }
    if (ring.size() < cache_cap) {
      s.ring_pos = uint32_t(ring.size());
      ring.push_back(p);
    } else {
      // The first clean page the hand meets that was not looked at since its
      // last pass gives up its place (fewer than half the pages are dirty).
      for (;;) {
        if (hand >= ring.size()) hand = 0;
        Slot& v = slots[ring[hand]];
        if (!v.used && !v.dirty) break;
        v.used = false;
        ++hand;
      }
      slots[ring[hand]].page.reset();
      ring[hand] = p;
      s.ring_pos = uint32_t(hand++);
    }
    s.page = std::move(page);
  }
  void cache_drop(uint32_t p) {
    if (!cached(p)) return;
    Slot& s = slots[p];
    const uint32_t pos = s.ring_pos;
    s.page.reset();
    s.used = false;
    if (s.dirty) --dirty_count;
    s.dirty = false;
    ring[pos] = ring.back();
    slots[ring[pos]].ring_pos = pos;
    ring.pop_back();
  }
  void cache_shrink() {
    (void)write_dirty();  // a failure is kept in `broken`
    while (ring.size() > cache_cap) cache_drop(ring.back());
  }

  // Checks what a page says about itself: checksum, a known type, a count that
  // fits, entries in order, links in range.
  Status verify(uint32_t p, const Page& pg) {
    if (get64(pg.data() + kNodeSumOff) != page_sum(pg.data(), kNodeSumOff, p))
      return page_damage(p, "checksum mismatch");
    uint8_t type = ptype(pg);
    if (type == kFree) {
      if (pnext(pg) >= page_count) return page_damage(p, "free list link out of range");
      return Status::ok();
    }
    if (type != kLeaf && type != kInner) return page_damage(p, "unknown page type");
    if (ptag(pg) >= tags.size()) return page_damage(p, "unknown tag");
    const Tag& t = tags[ptag(pg)];
    size_t n = pcount(pg);
    if (type == kLeaf) {
      if (plevel(pg) != 0 || n == 0 || n > t.leaf_cap) return page_damage(p, "bad leaf header");
      if (pprev(pg) >= page_count || pnext(pg) >= page_count) return page_damage(p, "leaf link out of range");
      for (size_t i = 1; i < n; ++i)
        if (std::memcmp(t.leaf_entry(pg, i - 1), t.leaf_entry(pg, i), t.es) >= 0)
          return page_damage(p, "entries out of order");
    } else {
      if (plevel(pg) == 0 || n == 0 || n > t.inner_cap) return page_damage(p, "bad inner node header");
      for (size_t i = 0; i < n; ++i) {
        uint32_t c = t.child(pg, i);
        if (c == 0 || c >= page_count) return page_damage(p, "child page out of range");
        if (i >= 2 && std::memcmp(t.inner_entry(pg, i - 1), t.inner_entry(pg, i), t.es) >= 0)
          return page_damage(p, "separators out of order");
      }
    }
    return Status::ok();
  }

  // The page p, from the cache or read and checked. `out` points into the
  // cache and stays valid until the cache next changes.
  Status fetch_ref(uint32_t p, const PagePtr*& out) {
    if (p == 0 || p >= page_count) return page_damage(p, "page number out of range");
    if (p < slots.size() && slots[p].page) {
      slots[p].used = true;
      out = &slots[p].page;
      return Status::ok();
    }
    auto pg = std::make_shared<Page>();
    size_t got = 0;
    Status s = file->read_at(uint64_t(p) * kPageSize, pg->data(), kPageSize, &got);
    if (!s.is_ok()) {
      if (health.is_ok()) health = s;
      return s;
    }
    if (got != kPageSize) return page_damage(p, "beyond the end of the file (truncated)");
    QV_TRY(verify(p, *pg));
    cache_put(p, std::move(pg));
    out = &slots[p].page;
    return Status::ok();
  }

  Status fetch(uint32_t p, PagePtr& out) {
    const PagePtr* ref = nullptr;
    QV_TRY(fetch_ref(p, ref));
    out = *ref;
    return Status::ok();
  }

  Status check_node(uint32_t p, const Page& pg, int t, int level) {
    if (ptype(pg) != (level == 0 ? kLeaf : kInner) || plevel(pg) != level || ptag(pg) != t)
      return page_damage(p, "not the node its parent points to");
    return Status::ok();
  }

  // A node of tag t at the given level.
  Status fetch_node(uint32_t p, int t, int level, PagePtr& out) {
    QV_TRY(fetch(p, out));
    return check_node(p, *out, t, level);
  }
  // The same without sharing the page: valid until the cache next changes.
  Status fetch_node_ref(uint32_t p, int t, int level, const Page*& out) {
    const PagePtr* ref = nullptr;
    QV_TRY(fetch_ref(p, ref));
    out = ref->get();
    return check_node(p, *out, t, level);
  }

  // --- writing -----------------------------------------------------------

  Status fail(Status s) {
    if (!broken.is_ok()) return broken;
    broken = Status(s.code() == StatusCode::Corrupt ? StatusCode::Corrupt : StatusCode::Io,
                    s.message() + " (the index must be rebuilt)");
    if (health.is_ok()) health = broken;
    return broken;
  }

  // A change stopped part-way leaves the tree in an unknown state on disk:
  // no further change is taken.
  Status finish_change(Status s) { return s.is_ok() ? s : fail(s); }

  // Pages written since the file was last called clean, with their checksums.
  // The clean header lists them, so that open can tell whether they all
  // reached the disk before it did: one sync then makes a clean file durable.
  std::unordered_map<uint32_t, uint64_t> written;
  bool written_overflow = false;  // too many to list: sync before the header
  std::vector<std::pair<uint32_t, uint64_t>> listed;  // in the clean header

  void note_written(uint32_t p, uint64_t sum) {
    if (written_overflow) return;
    written[p] = sum;
    if (written.size() > kMaxListed) {
      written.clear();
      written_overflow = true;
    }
  }

  size_t directory_end() const {
    size_t o = kHeaderFixed;
    for (const Tag& t : tags) o += 1 + t.info.name.size() + 2 + t.info.expression.size() + 15;
    return o;
  }
  size_t list_room() const { return (kHeaderSumOff - directory_end()) / kListEntry; }

  // Page p's new content: kept dirty in the cache, written by write_dirty.
  Status write_page(uint32_t p, std::shared_ptr<Page> pg) {
    cache_put(p, std::move(pg), true);
    return dirty_count > max_dirty() ? write_dirty() : Status::ok();
  }

  // Writes every dirty page with its checksum, in page order, joining runs of
  // consecutive pages into one write. A failure stops all later changes.
  Status write_dirty() {
    if (dirty_count == 0) {
      dirty_pages.clear();
      return Status::ok();
    }
    if (!broken.is_ok()) return broken;
    std::vector<uint32_t> todo;
    todo.reserve(dirty_count);
    for (uint32_t p : dirty_pages)
      if (p < slots.size() && slots[p].dirty && slots[p].page) todo.push_back(p);
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
    std::vector<uint8_t> run;
    uint32_t first = 0;
    auto finish = [&]() -> Status {
      if (run.empty()) return Status::ok();
      Status s = file->write_at(uint64_t(first) * kPageSize, run.data(), run.size());
      if (!s.is_ok()) return fail(s);
      const uint32_t n = uint32_t(run.size() / kPageSize);
      for (uint32_t p = first; p < first + n; ++p) {
        if (slots[p].dirty) --dirty_count;
        slots[p].dirty = false;
      }
      run.clear();
      return Status::ok();
    };
    for (uint32_t p : todo) {
      if (!run.empty() && (p != first + run.size() / kPageSize || run.size() >= 64 * kPageSize))
        QV_TRY(finish());
      if (run.empty()) first = p;
      // The checksum goes into the cached page itself: a cursor on it never
      // reads those bytes.
      Page& pg = const_cast<Page&>(*slots[p].page);
      const uint64_t sum = page_sum(pg.data(), kNodeSumOff, p);
      put64(pg.data() + kNodeSumOff, sum);
      note_written(p, sum);
      run.insert(run.end(), pg.begin(), pg.end());
    }
    QV_TRY(finish());
    dirty_pages.clear();
    return Status::ok();
  }

  // The page to change for cached page p, of which the caller holds `held`:
  // the cached page itself when nothing else holds it (no cursor is on it),
  // so a change copies no page. A copy otherwise, or when the change may
  // stop before it is stored.
  std::shared_ptr<Page> to_change(uint32_t p, const PagePtr& held, bool in_place) {
    const PagePtr* c = cached(p);
    if (in_place && c && *c == held && held.use_count() == 2)
      return std::const_pointer_cast<Page>(held);
    return std::make_shared<Page>(*held);
  }

  std::vector<uint8_t> header_bytes() const {
    std::vector<uint8_t> h(kPageSize, 0);
    std::memcpy(h.data(), kMagic, 8);
    put32(&h[8], kVersion);
    put32(&h[12], kPageSize);
    put32(&h[16], page_count);
    put32(&h[20], free_head);
    put32(&h[24], free_count);
    h[28] = clean ? 1 : 0;
    put64(&h[32], stamp.record_count);
    put64(&h[40], stamp.table_size);
    put64(&h[48], stamp.generation);
    put16(&h[56], uint16_t(tags.size()));
    size_t o = kHeaderFixed;
    for (const Tag& t : tags) {
      h[o++] = uint8_t(t.info.name.size());
      std::memcpy(&h[o], t.info.name.data(), t.info.name.size());
      o += t.info.name.size();
      put16(&h[o], uint16_t(t.info.expression.size()));
      o += 2;
      std::memcpy(&h[o], t.info.expression.data(), t.info.expression.size());
      o += t.info.expression.size();
      put16(&h[o], t.info.key_length);
      put32(&h[o + 2], t.root);
      h[o + 6] = t.height;
      put64(&h[o + 7], t.count);
      o += 15;
    }
    if (clean) {
      put16(&h[58], uint16_t(listed.size()));
      for (const auto& [p, sum] : listed) {
        put32(&h[o], p);
        put64(&h[o + 4], sum);
        o += kListEntry;
      }
    }
    put64(&h[kHeaderSumOff], page_sum(h.data(), kHeaderSumOff, 0));
    return h;
  }

  Status write_header() {
    auto h = header_bytes();
    Status s = file->write_at(0, h.data(), h.size());
    return s.is_ok() ? s : fail(s);
  }

  // Before any change: refused after a failed write; a clean file is first
  // marked dirty on disk, so a crash part-way leaves a file that says so.
  Status begin_change() {
    if (!broken.is_ok()) return broken;
    ++modcount;
    if (clean || disk_clean) {
      clean = disk_clean = false;
      QV_TRY(write_header());
    }
    return Status::ok();
  }

  Status alloc(uint32_t& p) {
    if (free_head != 0) {
      PagePtr pg;
      QV_TRY(fetch(free_head, pg));
      if (ptype(*pg) != kFree) return page_damage(free_head, "free list holds a page in use");
      p = free_head;
      free_head = pnext(*pg);
      if (free_count) --free_count;
      return Status::ok();
    }
    if (page_count == UINT32_MAX) return Status::invalid(name + ": index file is full");
    p = page_count++;
    return Status::ok();
  }

  Status free_page(uint32_t p) {
    if (p == finger) finger = 0;
    auto pg = new_node(kFree, 0, 0);
    set_next(*pg, free_head);
    QV_TRY(write_page(p, pg));
    free_head = p;
    ++free_count;
    return Status::ok();
  }

  // --- searching ---------------------------------------------------------

  void make_target(const Tag& t, std::string_view key, uint32_t recno, Target& out) const {
    size_t kl = t.info.key_length;
    size_t n = std::min(key.size(), kl);
    std::memcpy(out.data(), key.data(), n);
    std::memset(out.data() + n, ' ', kl - n);
    put32be(out.data() + kl, recno);
  }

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
                 PagePtr& leaf, uint32_t& leafno, size_t& pos) {
    const Tag& t = tags[ti];
    leaf.reset();
    if (t.root == 0) return Status::ok();
    uint32_t p = t.root;
    for (int level = t.height - 1; level >= 1; --level) {
      const Page* node = nullptr;
      QV_TRY(fetch_node_ref(p, ti, level, node));
      // Last child whose separator is <= target (child 0 when none).
      size_t i = first_after(t.inner_entry(*node, 0), t.is, 1, pcount(*node), target, t.es, true) - 1;
      if (path) path->push_back({p, i});
      p = t.child(*node, i);
    }
    QV_TRY(fetch_node(p, ti, 0, leaf));
    leafno = p;
    pos = first_after(t.leaf_entry(*leaf, 0), t.es, 0, pcount(*leaf), target, t.es, upper);
    return Status::ok();
  }

  // Where the exact entry `target` is, or would go.
  struct Spot {
    Path path;  // the inner nodes from the root down
    PagePtr leaf;            // null for an empty tag
    uint32_t leafno = 0;
    size_t pos = 0;
    bool exact = false;      // the entry is there
  };
  Status seek_exact(int ti, const Target& target, Spot& at) {
    const Tag& t = tags[ti];
    QV_TRY(descend(ti, target.data(), false, &at.path, at.leaf, at.leafno, at.pos));
    at.exact = at.leaf && at.pos < pcount(*at.leaf) &&
               std::memcmp(t.leaf_entry(*at.leaf, at.pos), target.data(), t.es) == 0;
    return Status::ok();
  }

  // Rewrites one link of leaf p (its prev or its next) to `to`.
  Status relink(int ti, uint32_t p, bool prev_link, uint32_t to) {
    PagePtr old;
    QV_TRY(fetch_node(p, ti, 0, old));
    auto pg = std::make_shared<Page>(*old);
    if (prev_link) set_prev(*pg, to);
    else set_next(*pg, to);
    return write_page(p, pg);
  }

  // A root with a single child hands the root over to it.
  Status collapse_root(int ti) {
    Tag& t = tags[ti];
    while (t.height > 1) {
      PagePtr r;
      QV_TRY(fetch_node(t.root, ti, t.height - 1, r));
      if (pcount(*r) != 1) break;
      uint32_t only = t.child(*r, 0);
      QV_TRY(free_page(t.root));
      t.root = only;
      --t.height;
    }
    return Status::ok();
  }

  // A leaf that fell below a quarter full joins a neighbour under the same
  // parent when both fit in half a leaf, so erasing many entries leaves no
  // long runs of nearly empty pages. `pg` is the leaf's new content, written
  // here when merged is set.
  Status merge_leaf(int ti, Step parent_step, uint32_t leafno, std::shared_ptr<Page> pg, bool& merged) {
    const Tag& t = tags[ti];
    auto [pp, i] = parent_step;
    PagePtr parent;
    QV_TRY(fetch_node(pp, ti, 1, parent));
    const size_t pc = pcount(*parent), half = t.leaf_cap / 2;
    std::shared_ptr<Page> left;
    PagePtr right;
    uint32_t left_no = 0, right_no = 0;
    size_t right_slot = 0;
    if (i + 1 < pc) {
      PagePtr r;
      uint32_t rn = t.child(*parent, i + 1);
      QV_TRY(fetch_node(rn, ti, 0, r));
      if (pcount(*pg) + pcount(*r) <= half) {
        if (pnext(*pg) != rn) return page_damage(leafno, "leaf chain does not follow the tree");
        left = pg, left_no = leafno, right = r, right_no = rn, right_slot = i + 1;
      }
    }
    if (!left && i > 0) {
      PagePtr l;
      uint32_t ln = t.child(*parent, i - 1);
      QV_TRY(fetch_node(ln, ti, 0, l));
      if (pcount(*l) + pcount(*pg) <= half) {
        if (pnext(*l) != leafno) return page_damage(ln, "leaf chain does not follow the tree");
        left = std::make_shared<Page>(*l), left_no = ln, right = pg, right_no = leafno, right_slot = i;
      }
    }
    if (!left) return Status::ok();
    size_t ln = pcount(*left), rn = pcount(*right);
    std::memcpy(t.leaf_entry(*left, ln), t.leaf_entry(*right, 0), rn * t.es);
    set_count(*left, uint16_t(ln + rn));
    uint32_t after = pnext(*right);
    set_next(*left, after);
    if (after != 0) QV_TRY(relink(ti, after, true, left_no));
    QV_TRY(write_page(left_no, left));
    QV_TRY(free_page(right_no));
    auto up = std::make_shared<Page>(*parent);
    remove_slot(*up, right_slot, t.is, pc);
    QV_TRY(write_page(pp, up));
    merged = true;
    return collapse_root(ti);
  }

  // The leaf before or after `from` in the chain; null at either end. The
  // neighbour must be a leaf of the same tag whose entries continue the order.
  Status neighbour(int ti, const Page& from, bool forward, PagePtr& out, uint32_t& outno) {
    const Tag& t = tags[ti];
    uint32_t link = forward ? pnext(from) : pprev(from);
    out.reset();
    if (link == 0) return Status::ok();
    PagePtr pg;
    QV_TRY(fetch_node(link, ti, 0, pg));
    const uint8_t* edge = forward ? t.leaf_entry(from, pcount(from) - 1) : t.leaf_entry(from, 0);
    const uint8_t* next = forward ? t.leaf_entry(*pg, 0) : t.leaf_entry(*pg, pcount(*pg) - 1);
    int c = std::memcmp(next, edge, t.es);
    if (forward ? c <= 0 : c >= 0) return page_damage(link, "leaf chain out of order");
    out = pg;
    outno = link;
    return Status::ok();
  }
};

namespace {

// Full structural check of one file, page by page (see IndexFile::check).
class Checker {
 public:
  explicit Checker(IndexCore& c) : c_(c), seen_(c.page_count, false) {}

  Status run() {
    for (size_t ti = 0; ti < c_.tags.size(); ++ti) QV_TRY(tag(int(ti)));
    uint64_t nfree = 0;
    for (uint32_t p = c_.free_head; p != 0; ++nfree) {
      QV_TRY(visit(p));
      PagePtr pg;
      QV_TRY(c_.fetch(p, pg));
      if (ptype(*pg) != kFree) return c_.page_damage(p, "on the free list but in use");
      p = pnext(*pg);
    }
    if (nfree != c_.free_count) return c_.damage("free list holds " + std::to_string(nfree) + " pages, header says " +
                                                 std::to_string(c_.free_count));
    return Status::ok();
  }

 private:
  Status visit(uint32_t p) {
    if (p == 0 || p >= c_.page_count) return c_.page_damage(p, "page number out of range");
    if (seen_[p]) return c_.page_damage(p, "reached twice");
    seen_[p] = true;
    return Status::ok();
  }

  Status tag(int ti) {
    const Tag& t = c_.tags[ti];
    entries_ = 0;
    prev_leaf_ = 0;
    expect_next_ = 0;
    if (t.root != 0) QV_TRY(walk(ti, t.root, t.height - 1, nullptr, nullptr));
    if (expect_next_ != 0) return c_.page_damage(prev_leaf_, "last leaf links on");
    if (entries_ != t.count)
      return c_.damage("tag " + t.info.name + " holds " + std::to_string(entries_) + " entries, header says " +
                       std::to_string(t.count));
    return Status::ok();
  }

  // Every entry under p must be >= lo and < hi (null: no bound).
  Status walk(int ti, uint32_t p, int level, const uint8_t* lo, const uint8_t* hi) {
    const Tag& t = c_.tags[ti];
    QV_TRY(visit(p));
    PagePtr pg;
    QV_TRY(c_.fetch_node(p, ti, level, pg));
    size_t n = pcount(*pg);
    if (level == 0) {
      if ((lo && std::memcmp(t.leaf_entry(*pg, 0), lo, t.es) < 0) ||
          (hi && std::memcmp(t.leaf_entry(*pg, n - 1), hi, t.es) >= 0))
        return c_.page_damage(p, "entries outside the range of their parent");
      if (pprev(*pg) != prev_leaf_ || expect_next_ != (prev_leaf_ ? p : 0))
        return c_.page_damage(p, "leaf chain does not follow the tree");
      prev_leaf_ = p;
      expect_next_ = pnext(*pg);
      entries_ += n;
      return Status::ok();
    }
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* clo = i == 0 ? lo : t.inner_entry(*pg, i);
      const uint8_t* chi = i + 1 < n ? t.inner_entry(*pg, i + 1) : hi;
      if (i > 0 && ((lo && std::memcmp(clo, lo, t.es) < 0) || (hi && std::memcmp(clo, hi, t.es) >= 0)))
        return c_.page_damage(p, "separator outside the range of its parent");
      QV_TRY(walk(ti, t.child(*pg, i), level - 1, clo, chi));
    }
    return Status::ok();
  }

  IndexCore& c_;
  std::vector<bool> seen_;
  uint64_t entries_ = 0;
  uint32_t prev_leaf_ = 0, expect_next_ = 0;
};

}  // namespace

struct IndexFile::Impl {
  std::shared_ptr<IndexCore> core;
};

uint64_t index_page_checksum(const uint8_t* page, size_t sum_offset, uint32_t pageno) {
  return page_sum(page, sum_offset, pageno);
}

Status IndexFile::check() const { return Checker(*impl_->core).run(); }

struct IndexFile::Cursor::Impl {
  std::weak_ptr<IndexCore> owner;
  IndexCore* core = nullptr;  // valid while owner is not expired
  int tag = 0;
  PagePtr leaf;               // null: invalid
  uint32_t page = 0;
  size_t idx = 0;
  uint64_t modcount = 0;

  Impl(const std::shared_ptr<IndexCore>& c, int t)
      : owner(c), core(c.get()), tag(t), modcount(c->modcount) {}

  const Tag& tg() const { return core->tags[tag]; }
  const uint8_t* entry() const { return tg().leaf_entry(*leaf, idx); }

  // On the first entry >= target (> target when upper) or, backward, on the
  // last entry before it.
  void start(const uint8_t* target, bool upper, bool backward) {
    PagePtr lf;
    uint32_t lfno = 0;
    size_t pos = 0;
    if (!core->descend(tag, target, upper, nullptr, lf, lfno, pos).is_ok()) return;
    if (backward) settle_backward(lf, lfno, pos);
    else settle_forward(lf, lfno, pos);
  }

  // On (lf, pos), or on the next leaf's first entry when pos is past the end.
  // Invalid at the end of the tag or on damage.
  void settle_forward(PagePtr lf, uint32_t lfno, size_t pos) {
    if (lf && pos >= pcount(*lf)) {
      PagePtr next;
      uint32_t nextno = 0;
      if (!core->neighbour(tag, *lf, true, next, nextno).is_ok()) next.reset();
      lf = next;
      lfno = nextno;
      pos = 0;
    }
    leaf = lf;
    page = lfno;
    idx = pos;
  }

  // On the entry before (lf, pos).
  void settle_backward(PagePtr lf, uint32_t lfno, size_t pos) {
    if (lf && pos == 0) {
      PagePtr prev;
      uint32_t prevno = 0;
      if (!core->neighbour(tag, *lf, false, prev, prevno).is_ok()) prev.reset();
      lf = prev;
      lfno = prevno;
      pos = lf ? pcount(*lf) : 0;
    }
    leaf = lf;
    page = lfno;
    idx = lf ? pos - 1 : 0;
  }

  // Whether the cursor is on an entry and can still reach its index file.
  bool attached() {
    if (!leaf) return false;
    if (owner.expired()) {
      leaf.reset();
      return false;
    }
    return true;
  }

  // One step after the tag changed under the cursor: from the entry it is on,
  // to the next greater (or smaller) entry in the tag as it is now.
  void refind(bool forward) {
    Target target;
    std::memcpy(target.data(), entry(), tg().es);
    modcount = core->modcount;
    leaf.reset();
    start(target.data(), forward, !forward);
  }
};

IndexFile::Cursor::Cursor() = default;
IndexFile::Cursor::~Cursor() = default;
IndexFile::Cursor::Cursor(const Cursor& o) : impl_(o.impl_ ? std::make_unique<Impl>(*o.impl_) : nullptr) {}
IndexFile::Cursor& IndexFile::Cursor::operator=(const Cursor& o) {
  if (this != &o) impl_ = o.impl_ ? std::make_unique<Impl>(*o.impl_) : nullptr;
  return *this;
}
IndexFile::Cursor::Cursor(Cursor&&) noexcept = default;
IndexFile::Cursor& IndexFile::Cursor::operator=(Cursor&&) noexcept = default;

bool IndexFile::Cursor::valid() const { return impl_ && impl_->leaf; }

uint32_t IndexFile::Cursor::recno() const {
  if (!valid()) return 0;
  return get32be(impl_->entry() + impl_->tg().info.key_length);
}

std::string_view IndexFile::Cursor::key() const {
  if (!valid()) return {};
  return {reinterpret_cast<const char*>(impl_->entry()), impl_->tg().info.key_length};
}

void IndexFile::Cursor::next() {
  if (!impl_ || !impl_->attached()) return;
  Impl& c = *impl_;
  if (c.modcount != c.core->modcount) return c.refind(true);
  if (c.idx + 1 < pcount(*c.leaf)) {
    ++c.idx;
    return;
  }
  c.settle_forward(c.leaf, c.page, pcount(*c.leaf));
}

void IndexFile::Cursor::prev() {
  if (!impl_ || !impl_->attached()) return;
  Impl& c = *impl_;
  if (c.modcount != c.core->modcount) return c.refind(false);
  if (c.idx > 0) {
    --c.idx;
    return;
  }
  c.settle_backward(c.leaf, c.page, 0);
}

// ---------------------------------------------------------------------------

namespace {

Status check_tags(const std::string& name, const std::vector<IndexTagInfo>& tags) {
  size_t room = kHeaderFixed;
  for (size_t i = 0; i < tags.size(); ++i) {
    const auto& t = tags[i];
    if (t.name.empty() || t.name.size() > 255)
      return Status::invalid(name + ": tag name must have 1 to 255 characters");
    if (t.key_length < 1 || t.key_length > kMaxKey)
      return Status::invalid(name + ": tag " + t.name + ": key length must be 1 to 240");
    if (t.expression.size() > 1000)
      return Status::invalid(name + ": tag " + t.name + ": expression too long");
    for (size_t j = 0; j < i; ++j)
      if (ieq(tags[j].name, t.name)) return Status::invalid(name + ": tag " + t.name + " given twice");
    room += 1 + t.name.size() + 2 + t.expression.size() + 15;
  }
  if (room > kHeaderSumOff) return Status::invalid(name + ": too many tags for one index file");
  return Status::ok();
}

}  // namespace

IndexFile::IndexFile() : impl_(std::make_unique<Impl>()) {}
IndexFile::~IndexFile() = default;

Result<std::unique_ptr<IndexFile>> IndexFile::create(std::unique_ptr<File> file,
                                                     const std::vector<IndexTagInfo>& tags) {
  if (!file) return Status::invalid("index file: no file given");
  auto core = std::make_shared<IndexCore>();
  core->name = file->name();
  QV_TRY(check_tags(core->name, tags));
  core->file = std::move(file);
  core->infos = tags;
  for (const auto& info : tags) {
    Tag t;
    t.info = info;
    t.set_sizes();
    core->tags.push_back(t);
  }
  core->clean = core->disk_clean = true;
  QV_TRY(core->file->truncate(0));
  QV_TRY(core->write_header());
  std::unique_ptr<IndexFile> ix(new IndexFile());
  ix->impl_->core = std::move(core);
  return ix;
}

Result<std::unique_ptr<IndexFile>> IndexFile::open(std::unique_ptr<File> file) {
  if (!file) return Status::invalid("index file: no file given");
  auto core = std::make_shared<IndexCore>();
  core->name = file->name();
  core->file = std::move(file);
  auto bad = [&](const std::string& what) { return Status::corrupt(core->name + ": damaged index file: " + what); };

  std::vector<uint8_t> h(kPageSize);
  size_t got = 0;
  QV_TRY(core->file->read_at(0, h.data(), h.size(), &got));
  if (got == 0) return bad("the file is empty");
  if (got < 8 || std::memcmp(h.data(), kMagic, 8) != 0) return bad("not an index file of this program");
  if (got < kPageSize) return bad("the header is cut short");
  if (get32(&h[8]) != kVersion) return bad("unknown format version " + std::to_string(get32(&h[8])));
  if (get32(&h[12]) != kPageSize) return bad("unknown page size");
  if (get64(&h[kHeaderSumOff]) != page_sum(h.data(), kHeaderSumOff, 0)) return bad("header checksum mismatch");

  core->page_count = get32(&h[16]);
  core->free_head = get32(&h[20]);
  core->free_count = get32(&h[24]);
  core->clean = core->disk_clean = h[28] == 1;
  core->stamp = {get64(&h[32]), get64(&h[40]), get64(&h[48])};
  auto size = core->file->size();
  if (!size) return size.status();
  if (core->page_count == 0) return bad("page count is zero");
  if (size.value() < uint64_t(core->page_count) * kPageSize)
    return bad("the file is cut short (" + std::to_string(size.value()) + " bytes for " +
               std::to_string(core->page_count) + " pages)");
  if (core->free_head >= core->page_count) return bad("free list head out of range");

  size_t ntags = get16(&h[56]);
  size_t o = kHeaderFixed;
  auto need = [&](size_t n) { return o + n <= kHeaderSumOff; };
  for (size_t i = 0; i < ntags; ++i) {
    Tag t;
    if (!need(1)) return bad("tag directory runs past the header");
    size_t nl = h[o++];
    if (!need(nl + 2)) return bad("tag directory runs past the header");
    t.info.name.assign(reinterpret_cast<const char*>(&h[o]), nl);
    o += nl;
    size_t el = get16(&h[o]);
    o += 2;
    if (!need(el + 15)) return bad("tag directory runs past the header");
    t.info.expression.assign(reinterpret_cast<const char*>(&h[o]), el);
    o += el;
    t.info.key_length = get16(&h[o]);
    t.root = get32(&h[o + 2]);
    t.height = h[o + 6];
    t.count = get64(&h[o + 7]);
    o += 15;
    std::string which = "tag " + std::to_string(i + 1) + ": ";
    if (nl == 0) return bad(which + "empty name");
    if (t.info.key_length < 1 || t.info.key_length > kMaxKey) return bad(which + "bad key length");
    if (t.root >= core->page_count) return bad(which + "root page out of range");
    if ((t.root == 0) != (t.height == 0) || t.height > kMaxHeight || (t.root == 0 && t.count != 0))
      return bad(which + "root, height and count disagree");
    for (const Tag& other : core->tags)
      if (ieq(other.info.name, t.info.name)) return bad(which + "name given twice");
    t.set_sizes();
    core->infos.push_back(t.info);
    core->tags.push_back(t);
  }
  // A clean file counts as clean only when the pages changed just before it
  // was called clean hold what was written (a power cut can lose some).
  size_t nlisted = core->clean ? get16(&h[58]) : 0;
  if (o + nlisted * kListEntry > kHeaderSumOff) return bad("list of changed pages runs past the header");
  for (size_t i = 0; i < nlisted; ++i, o += kListEntry) {
    uint32_t p = get32(&h[o]);
    uint64_t sum = get64(&h[o + 4]);
    if (p == 0 || p >= core->page_count) return bad("list of changed pages names page " + std::to_string(p));
    core->listed.emplace_back(p, sum);
    Page pg;
    size_t n = 0;
    QV_TRY(core->file->read_at(uint64_t(p) * kPageSize, pg.data(), kPageSize, &n));
    if (n != kPageSize || get64(pg.data() + kNodeSumOff) != sum || page_sum(pg.data(), kNodeSumOff, p) != sum)
      core->clean = false;
  }
  core->trusted = core->clean;
  std::unique_ptr<IndexFile> ix(new IndexFile());
  ix->impl_->core = std::move(core);
  return ix;
}

const std::vector<IndexTagInfo>& IndexFile::tags() const { return impl_->core->infos; }

int IndexFile::find_tag(std::string_view name) const {
  const auto& infos = impl_->core->infos;
  for (size_t i = 0; i < infos.size(); ++i)
    if (ieq(infos[i].name, name)) return int(i);
  return -1;
}

IndexStamp IndexFile::stamp() const { return impl_->core->stamp; }
bool IndexFile::clean() const { return impl_->core->clean; }
Status IndexFile::health() const {
  const auto& c = *impl_->core;
  return c.broken.is_ok() ? c.health : c.broken;
}

void IndexFile::set_cache_pages(size_t pages) {
  auto& c = *impl_->core;
  c.cache_cap = std::max<size_t>(pages, 16);
  c.cache_shrink();
}

Status IndexFile::mark_dirty(bool durable) {
  auto& c = *impl_->core;
  if (!c.broken.is_ok()) return c.broken;
  if (!c.clean && !c.disk_clean) return Status::ok();
  c.clean = c.disk_clean = false;
  QV_TRY(c.write_header());
  if (!durable) return Status::ok();
  Status s = c.file->sync();
  return s.is_ok() ? s : c.fail(s);
}

Status IndexFile::flush_clean(const IndexStamp& stamp, bool durable) {
  auto& c = *impl_->core;
  if (!c.broken.is_ok()) return c.broken;
  QV_TRY(c.write_dirty());
  // A clean header must not reach the disk before the pages it vouches for.
  // It lists the pages changed since the last clean one, and open checks
  // them; when there are too many to list, they are synced first instead.
  if (!c.clean && (c.written_overflow || c.written.size() > c.list_room())) {
    Status s = c.file->sync();
    if (!s.is_ok()) return c.fail(s);
    c.written.clear();
    c.written_overflow = false;
  }
  c.stamp = stamp;
  if (!c.clean) {
    c.listed.assign(c.written.begin(), c.written.end());
    std::sort(c.listed.begin(), c.listed.end());
  }
  c.clean = c.disk_clean = true;
  QV_TRY(c.write_header());
  c.written.clear();
  c.written_overflow = false;
  if (durable) {
    Status s = c.file->sync();
    if (!s.is_ok()) return c.fail(s);
  }
  return Status::ok();
}

Status IndexFile::flush(bool durable) {
  auto& c = *impl_->core;
  if (!c.broken.is_ok()) return c.broken;
  QV_TRY(c.write_dirty());
  if (!durable) return Status::ok();
  Status s = c.file->sync();
  return s.is_ok() ? s : c.fail(s);
}

uint64_t IndexFile::page_count() const { return impl_->core->page_count; }
uint64_t IndexFile::free_pages() const { return impl_->core->free_count; }

uint64_t IndexFile::entry_count(int tag) const {
  const auto& c = *impl_->core;
  return tag >= 0 && size_t(tag) < c.tags.size() ? c.tags[tag].count : 0;
}

Status IndexFile::clear() {
  auto& c = *impl_->core;
  QV_TRY(c.begin_change());
  for (Tag& t : c.tags) {
    t.root = 0;
    t.height = 0;
    t.count = 0;
  }
  c.page_count = 1;
  c.free_head = 0;
  c.free_count = 0;
  c.slots.clear();  // dirty pages too: nothing links them any more
  c.ring.clear();
  c.hand = 0;
  c.dirty_pages.clear();
  c.dirty_count = 0;
  c.finger = 0;
  c.trusted = true;  // no old page will be handed out again
  return Status::ok();
}

namespace {

Status bad_tag(const IndexCore& c, int tag) {
  return Status::invalid(c.name + ": no tag number " + std::to_string(tag));
}

Status too_long(const IndexCore& c, const Tag& t, std::string_view key) {
  return Status::invalid(c.name + ": tag " + t.info.name + ": key of " + std::to_string(key.size()) +
                         " bytes is longer than " + std::to_string(t.info.key_length));
}

}  // namespace

Status IndexFile::insert(int tag, std::string_view key, uint32_t recno) {
  auto& c = *impl_->core;
  if (tag < 0 || size_t(tag) >= c.tags.size()) return bad_tag(c, tag);
  if (key.size() > c.tags[tag].info.key_length) return too_long(c, c.tags[tag], key);
  const Tag& t = c.tags[tag];
  Target target;
  c.make_target(t, key, recno, target);

  IndexCore::Spot at;
  QV_TRY(c.seek_exact(tag, target, at));
  if (at.exact)
    return Status::invalid(c.name + ": tag " + t.info.name + ": entry for record " +
                           std::to_string(recno) + " already present");
  QV_TRY(c.begin_change());
  const PagePtr& leaf = at.leaf;
  const uint32_t leafno = at.leafno;
  const size_t pos = at.pos;
  const auto& path = at.path;

  return c.finish_change([&]() -> Status {
    if (!leaf) {  // empty tag: a single leaf becomes the root
      uint32_t p = 0;
      QV_TRY(c.alloc(p));
      auto pg = new_node(kLeaf, 0, tag);
      std::memcpy(t.leaf_entry(*pg, 0), target.data(), t.es);
      set_count(*pg, 1);
      QV_TRY(c.write_page(p, pg));
      c.tags[tag].root = p;
      c.tags[tag].height = 1;
      c.tags[tag].count = 1;
      return Status::ok();
    }

    size_t n = pcount(*leaf);
    if (n < t.leaf_cap) {
      auto pg = c.to_change(leafno, leaf, true);
      std::memcpy(open_slot(*pg, pos, t.es, n), target.data(), t.es);
      QV_TRY(c.write_page(leafno, pg));
      ++c.tags[tag].count;
      return Status::ok();
    }

    // Split the leaf. Appending at the right end of the tag (rising record
    // numbers) leaves the old leaf full instead of half empty.
    std::vector<uint8_t> merged((n + 1) * t.es);
    std::memcpy(merged.data(), t.leaf_entry(*leaf, 0), pos * t.es);
    std::memcpy(&merged[pos * t.es], target.data(), t.es);
    std::memcpy(&merged[(pos + 1) * t.es], t.leaf_entry(*leaf, pos), (n - pos) * t.es);
    size_t left_n = (pos == n && pnext(*leaf) == 0) ? n : (n + 1) / 2;
    size_t right_n = n + 1 - left_n;
    uint32_t rp = 0;
    QV_TRY(c.alloc(rp));
    auto left = std::make_shared<Page>(*leaf);
    auto right = new_node(kLeaf, 0, tag);
    std::memcpy(t.leaf_entry(*left, 0), merged.data(), left_n * t.es);
    std::memset(t.leaf_entry(*left, left_n), 0, (t.leaf_cap - left_n) * t.es);
    set_count(*left, uint16_t(left_n));
    std::memcpy(t.leaf_entry(*right, 0), &merged[left_n * t.es], right_n * t.es);
    set_count(*right, uint16_t(right_n));
    uint32_t old_next = pnext(*leaf);
    set_prev(*right, leafno);
    set_next(*right, old_next);
    set_next(*left, rp);
    if (old_next != 0) QV_TRY(c.relink(tag, old_next, true, rp));
    QV_TRY(c.write_page(rp, right));
    QV_TRY(c.write_page(leafno, left));

    // Hand the new node up until a parent has room, or grow a new root.
    Target sep;
    std::memcpy(sep.data(), t.leaf_entry(*right, 0), t.es);
    uint32_t child = rp;
    for (size_t k = path.size(); k-- > 0;) {
      auto [pp, i] = path[k];
      PagePtr node;
      QV_TRY(c.fetch(pp, node));
      size_t m = pcount(*node);
      if (m < t.inner_cap) {
        auto pg = std::make_shared<Page>(*node);
        uint8_t* slot = open_slot(*pg, i + 1, t.is, m);
        std::memcpy(slot, sep.data(), t.es);
        put32(slot + t.es, child);
        QV_TRY(c.write_page(pp, pg));
        ++c.tags[tag].count;
        return Status::ok();
      }
      std::vector<uint8_t> all((m + 1) * t.is);
      std::memcpy(all.data(), t.inner_entry(*node, 0), (i + 1) * t.is);
      std::memcpy(&all[(i + 1) * t.is], sep.data(), t.es);
      put32(&all[(i + 1) * t.is + t.es], child);
      std::memcpy(&all[(i + 2) * t.is], t.inner_entry(*node, i + 1), (m - i - 1) * t.is);
      size_t ln = (m + 1) / 2, rn = m + 1 - ln;
      uint32_t np = 0;
      QV_TRY(c.alloc(np));
      auto l = std::make_shared<Page>(*node);
      auto r = new_node(kInner, plevel(*node), tag);
      std::memcpy(t.inner_entry(*l, 0), all.data(), ln * t.is);
      std::memset(t.inner_entry(*l, ln), 0, (t.inner_cap - ln) * t.is);
      set_count(*l, uint16_t(ln));
      std::memcpy(t.inner_entry(*r, 0), &all[ln * t.is], rn * t.is);
      set_count(*r, uint16_t(rn));
      QV_TRY(c.write_page(np, r));
      QV_TRY(c.write_page(pp, l));
      std::memcpy(sep.data(), &all[ln * t.is], t.es);
      child = np;
    }
    if (c.tags[tag].height >= kMaxHeight) return c.fail(Status::io(c.name + ": index tree too deep"));
    uint32_t nr = 0;
    QV_TRY(c.alloc(nr));
    auto root = new_node(kInner, c.tags[tag].height, tag);
    put32(t.inner_entry(*root, 0) + t.es, c.tags[tag].root);
    std::memcpy(t.inner_entry(*root, 1), sep.data(), t.es);
    put32(t.inner_entry(*root, 1) + t.es, child);
    set_count(*root, 2);
    QV_TRY(c.write_page(nr, root));
    c.tags[tag].root = nr;
    ++c.tags[tag].height;
    ++c.tags[tag].count;
    return Status::ok();
  }());
}

Status IndexFile::erase(int tag, std::string_view key, uint32_t recno) {
  auto& c = *impl_->core;
  if (tag < 0 || size_t(tag) >= c.tags.size()) return bad_tag(c, tag);
  const Tag& t = c.tags[tag];
  auto missing = [&] {
    return Status::not_found(c.name + ": tag " + t.info.name + ": no entry for record " + std::to_string(recno));
  };
  if (key.size() > t.info.key_length) return missing();
  Target target;
  c.make_target(t, key, recno, target);
  Status done;
  switch (c.erase_at_finger(tag, target.data(), done)) {
    case IndexCore::AtFinger::Done: return done;
    case IndexCore::AtFinger::Absent: return missing();
    case IndexCore::AtFinger::NotThere: break;
  }
  IndexCore::Spot at;
  QV_TRY(c.seek_exact(tag, target, at));
  if (!at.exact) return missing();
  QV_TRY(c.begin_change());
  c.finger = at.leafno;
  c.finger_tag = tag;
  const PagePtr& leaf = at.leaf;
  const uint32_t leafno = at.leafno;
  const size_t pos = at.pos;
  const auto& path = at.path;

  return c.finish_change([&]() -> Status {
    size_t n = pcount(*leaf);
    if (n > 1) {
      const bool may_merge = n - 1 < t.leaf_cap / 4 && !path.empty();
      auto pg = c.to_change(leafno, leaf, !may_merge);
      remove_slot(*pg, pos, t.es, n);
      bool merged = false;
      if (may_merge) QV_TRY(c.merge_leaf(tag, path.back(), leafno, pg, merged));
      if (!merged) QV_TRY(c.write_page(leafno, pg));
      --c.tags[tag].count;
      return Status::ok();
    }

    // The leaf empties: unchain it, free it and remove it from its parents.
    uint32_t prev = pprev(*leaf), next = pnext(*leaf);
    if (prev != 0) QV_TRY(c.relink(tag, prev, false, next));
    if (next != 0) QV_TRY(c.relink(tag, next, true, prev));
    QV_TRY(c.free_page(leafno));
    bool emptied = true;
    for (size_t k = path.size(); k-- > 0;) {
      auto [pp, i] = path[k];
      PagePtr node;
      QV_TRY(c.fetch(pp, node));
      size_t m = pcount(*node);
      if (m > 1) {
        auto pg = std::make_shared<Page>(*node);
        remove_slot(*pg, i, t.is, m);
        QV_TRY(c.write_page(pp, pg));
        emptied = false;
        break;
      }
      QV_TRY(c.free_page(pp));
    }
    Tag& tw = c.tags[tag];
    if (emptied) {
      tw.root = 0;
      tw.height = 0;
    }
    QV_TRY(c.collapse_root(tag));
    --tw.count;
    return Status::ok();
  }());
}

namespace {

// Writes pages, joining runs of consecutive page numbers into one write.
struct RunWriter {
  IndexCore& c;
  uint32_t first = 0;
  std::vector<uint8_t> run;

  Status add(uint32_t p, std::shared_ptr<Page> pg) {
    uint64_t sum = page_sum(pg->data(), kNodeSumOff, p);
    put64(pg->data() + kNodeSumOff, sum);
    c.note_written(p, sum);
    if (!run.empty() && (p != first + run.size() / kPageSize || run.size() >= 64 * kPageSize))
      QV_TRY(finish());
    if (run.empty()) first = p;
    run.insert(run.end(), pg->begin(), pg->end());
    c.cache_put(p, std::move(pg));
    return Status::ok();
  }
  Status finish() {
    if (run.empty()) return Status::ok();
    Status s = c.file->write_at(uint64_t(first) * kPageSize, run.data(), run.size());
    if (!s.is_ok()) {
      for (uint32_t p = first; p < first + run.size() / kPageSize; ++p) c.cache_drop(p);
      run.clear();
      return c.fail(s);
    }
    // A rebuilt tree is synced before its clean header goes out (too many
    // pages to list): its pages start for the disk as they are written.
    c.file->start_writeback(uint64_t(first) * kPageSize, run.size());
    run.clear();
    return Status::ok();
  }
};

// The pages of a tag's tree, each checked to belong to it; empty when the
// tree is damaged (its pages are then left unused rather than risk freeing a
// page that some other tag still holds).
std::vector<uint32_t> tree_pages(IndexCore& c, int ti) {
  const Tag& t = c.tags[ti];
  std::vector<uint32_t> all, level{t.root};
  if (t.root == 0) return all;
  for (int lv = t.height - 1; lv >= 0; --lv) {
    std::vector<uint32_t> below;
    for (uint32_t p : level) {
      PagePtr pg;
      if (!c.fetch_node(p, ti, lv, pg).is_ok()) return {};
      all.push_back(p);
      if (lv > 0)
        for (size_t i = 0; i < pcount(*pg); ++i) below.push_back(t.child(*pg, i));
    }
    level.swap(below);
    if (all.size() + level.size() > c.page_count) return {};
  }
  std::sort(all.begin(), all.end());
  if (std::adjacent_find(all.begin(), all.end()) != all.end()) return {};
  return all;
}

}  // namespace

Status IndexFile::rebuild(int tag, std::vector<std::pair<std::string, uint32_t>> entries) {
  auto& c = *impl_->core;
  if (tag < 0 || size_t(tag) >= c.tags.size()) return bad_tag(c, tag);
  const Tag& t = c.tags[tag];
  const size_t es = t.es, kl = t.info.key_length;
  const size_t n = entries.size();
  std::vector<uint8_t> recs(n * es);
  for (size_t i = 0; i < n; ++i) {
    const auto& [key, recno] = entries[i];
    if (key.size() > kl) return too_long(c, t, key);
    uint8_t* r = &recs[i * es];
    std::memcpy(r, key.data(), key.size());
    std::memset(r + key.size(), ' ', kl - key.size());
    put32be(r + kl, recno);
  }
  entries.clear();
  entries.shrink_to_fit();
  return rebuild_entries(tag, std::move(recs));
}

Status IndexFile::rebuild(int tag, std::string_view keys, const std::vector<uint32_t>& recnos) {
  auto& c = *impl_->core;
  if (tag < 0 || size_t(tag) >= c.tags.size()) return bad_tag(c, tag);
  const Tag& t = c.tags[tag];
  const size_t es = t.es, kl = t.info.key_length;
  const size_t n = recnos.size();
  if (keys.size() != n * kl)
    return Status::invalid(c.name + ": tag " + t.info.name + ": " + std::to_string(keys.size()) +
                           " key bytes for " + std::to_string(n) + " keys of " + std::to_string(kl));
  std::vector<uint8_t> recs(n * es);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(&recs[i * es], keys.data() + i * kl, kl);
    put32be(&recs[i * es + kl], recnos[i]);
  }
  return rebuild_entries(tag, std::move(recs));
}

Status IndexFile::rebuild_entries(int tag, std::vector<uint8_t> recs) {
  auto& c = *impl_->core;
  c.finger = 0;  // its page may soon hold something else
  const Tag& t = c.tags[tag];
  const size_t es = t.es, kl = t.info.key_length;
  const size_t n = recs.size() / es;
  // Entries that come in order already, as after a pack of a table kept in
  // key order, are taken as they are: strictly rising, so no entry repeats.
  bool in_order = true;
  for (size_t i = 1; i < n && in_order; ++i) in_order = compare_entries(&recs[(i - 1) * es], &recs[i * es], es) < 0;
  // Otherwise the first 16 bytes of each entry as two big-endian words decide
  // nearly every comparison (all of them for keys of up to 12 bytes).
  struct Sk { uint64_t hi, lo; uint32_t idx; };
  std::vector<Sk> order;
  if (!in_order) {
    order.resize(n);
    auto word = [&](const uint8_t* r, size_t from) {
      uint64_t v = 0;
      for (size_t b = from; b < from + 8; ++b) v = v << 8 | (b < es ? r[b] : 0);
      return v;
    };
    for (size_t i = 0; i < n; ++i) order[i] = {word(&recs[i * es], 0), word(&recs[i * es], 8), uint32_t(i)};
    auto cmp = [&](const Sk& a, const Sk& b) {
      if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
      if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
      return es > 16 ? std::memcmp(&recs[a.idx * es + 16], &recs[b.idx * es + 16], es - 16) : 0;
    };
    std::sort(order.begin(), order.end(), [&](const Sk& a, const Sk& b) { return cmp(a, b) < 0; });
    for (size_t i = 1; i < n; ++i)
      if (cmp(order[i - 1], order[i]) == 0)
        return Status::invalid(c.name + ": tag " + t.info.name + ": record " +
                               std::to_string(get32be(&recs[order[i].idx * es + kl])) + " given twice");
  }
  auto entry = [&](size_t k) { return &recs[(in_order ? k : order[k].idx) * es]; };

  std::vector<uint32_t> reuse;
  if (c.trusted) {
    reuse = tree_pages(c, tag);
  } else {
    // The old pages may be linked from more than one place: leave them (and
    // the free list) unused rather than hand one out twice.
    c.free_head = 0;
    c.free_count = 0;
  }
  QV_TRY(c.begin_change());

  return c.finish_change([&]() -> Status {
    size_t next_reuse = 0;
    auto take = [&](uint32_t& p) -> Status {
      if (next_reuse < reuse.size()) {
        p = reuse[next_reuse++];
        return Status::ok();
      }
      if (c.page_count == UINT32_MAX) return c.fail(Status::io(c.name + ": index file is full"));
      p = c.page_count++;
      return Status::ok();
    };

    RunWriter w{c, 0, {}};
    struct Child { const uint8_t* min; uint32_t page; };
    std::vector<Child> level;
    const size_t nleaves = (n + t.leaf_cap - 1) / t.leaf_cap;
    std::vector<uint32_t> lp(nleaves);
    for (auto& p : lp) QV_TRY(take(p));
    for (size_t j = 0; j < nleaves; ++j) {
      size_t from = j * t.leaf_cap, cnt = std::min(t.leaf_cap, n - from);
      auto pg = new_node(kLeaf, 0, tag);
      if (in_order) {
        std::memcpy(t.leaf_entry(*pg, 0), entry(from), cnt * es);
      } else {
        for (size_t k = 0; k < cnt; ++k) std::memcpy(t.leaf_entry(*pg, k), entry(from + k), es);
      }
      set_count(*pg, uint16_t(cnt));
      set_prev(*pg, j ? lp[j - 1] : 0);
      set_next(*pg, j + 1 < nleaves ? lp[j + 1] : 0);
      level.push_back({entry(from), lp[j]});
      QV_TRY(w.add(lp[j], pg));
    }
    uint8_t height = nleaves ? 1 : 0;
    while (level.size() > 1) {
      // Spread the children evenly so no inner node is left nearly empty.
      size_t nodes = (level.size() + t.inner_cap - 1) / t.inner_cap;
      std::vector<Child> up;
      size_t at = 0;
      for (size_t j = 0; j < nodes; ++j) {
        size_t cnt = level.size() / nodes + (j < level.size() % nodes ? 1 : 0);
        uint32_t p = 0;
        QV_TRY(take(p));
        auto pg = new_node(kInner, height, tag);
        for (size_t k = 0; k < cnt; ++k) {
          std::memcpy(t.inner_entry(*pg, k), level[at + k].min, es);
          put32(t.inner_entry(*pg, k) + es, level[at + k].page);
        }
        set_count(*pg, uint16_t(cnt));
        up.push_back({level[at].min, p});
        QV_TRY(w.add(p, pg));
        at += cnt;
      }
      level.swap(up);
      if (++height > kMaxHeight) return c.fail(Status::io(c.name + ": index tree too deep"));
    }
    QV_TRY(w.finish());
    for (size_t i = next_reuse; i < reuse.size(); ++i) QV_TRY(c.free_page(reuse[i]));
    Tag& tw = c.tags[tag];
    tw.root = level.empty() ? 0 : level[0].page;
    tw.height = height;
    tw.count = n;
    return Status::ok();
  }());
}

// ---------------------------------------------------------------------------
// Look-ups

IndexFile::Cursor IndexFile::lower_bound(int tag, std::string_view key) const {
  return lower_bound(tag, key, 0);
}

IndexFile::Cursor IndexFile::lower_bound(int tag, std::string_view key, uint32_t recno) const {
  Cursor cur;
  lower_bound_into(cur, tag, key, recno);
  return cur;
}

void IndexFile::lower_bound_into(Cursor& cur, int tag, std::string_view key, uint32_t recno) const {
  auto& c = *impl_->core;
  if (cur.impl_) cur.impl_->leaf.reset();
  if (tag < 0 || size_t(tag) >= c.tags.size()) return;
  const Tag& t = c.tags[tag];
  bool upper = false;
  if (key.size() > t.info.key_length) {
    // Stored keys go on with blanks: a longer key sorts after the stored keys
    // equal to its first key_length bytes when its first non-blank extra byte
    // is above a blank, and before them otherwise.
    std::string_view tail = key.substr(t.info.key_length);
    size_t nb = tail.find_first_not_of(' ');
    if (nb != std::string_view::npos) {
      upper = uint8_t(tail[nb]) > uint8_t(' ');
      recno = upper ? UINT32_MAX : 0;
    }
    key = key.substr(0, t.info.key_length);
  }
  Target target;
  c.make_target(t, key, recno, target);
  if (cur.impl_) *cur.impl_ = Cursor::Impl(impl_->core, tag);  // no allocation per look-up
  else cur.impl_ = std::make_unique<Cursor::Impl>(impl_->core, tag);
  cur.impl_->start(target.data(), upper, false);
}

IndexFile::Cursor IndexFile::first(int tag) const {
  auto& c = *impl_->core;
  if (tag < 0 || size_t(tag) >= c.tags.size()) return {};
  return lower_bound(tag, std::string(c.tags[tag].info.key_length, '\0'));
}

IndexFile::Cursor IndexFile::last(int tag) const {
  auto& c = *impl_->core;
  Cursor cur;
  if (tag < 0 || size_t(tag) >= c.tags.size()) return cur;
  Target target;
  target.fill(0xFF);
  cur.impl_ = std::make_unique<Cursor::Impl>(impl_->core, tag);
  cur.impl_->start(target.data(), true, true);
  return cur;
}

IndexFile::Cursor IndexFile::find(int tag, std::string_view key, uint32_t recno) const {
  auto& c = *impl_->core;
  Cursor cur;
  if (tag < 0 || size_t(tag) >= c.tags.size()) return cur;
  const Tag& t = c.tags[tag];
  if (key.size() > t.info.key_length) {
    if (key.find_first_not_of(' ', t.info.key_length) != std::string_view::npos) return cur;
    key = key.substr(0, t.info.key_length);
  }
  Target target;
  c.make_target(t, key, recno, target);
  cur.impl_ = std::make_unique<Cursor::Impl>(impl_->core, tag);
  cur.impl_->start(target.data(), false, false);
  if (cur.valid() && std::memcmp(cur.impl_->entry(), target.data(), t.es) != 0) cur.impl_->leaf.reset();
  return cur;
}

}  // namespace qv::dbf
