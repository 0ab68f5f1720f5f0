// The page cache of an index file: pages read and checked once, served from
// the file's memory view or kept under a clock, changed pages held dirty
// until written together.
#include "index_core.h"

namespace qv::dbf {
using namespace index_detail;

namespace index_detail {

// A pure look: it reads nothing, does not mark the page used and takes no reference. That last
// point matters to to_change() and settle_finger(), which count references. The pointer leads into
// slots, so it goes stale when slot() grows the vector.
const PagePtr* IndexCore::cached(uint32_t p) const {
  return p < slots.size() && slots[p].page ? &slots[p].page : nullptr;
}

// The first failure stays in health, while the caller gets the present one. Clearing trusted makes
// a later rebuild_entries() leave the old pages and the free list alone.
Status IndexCore::damage(const std::string& what) {
  Status s = Status::corrupt(name + ": damaged index file: " + what);
  if (health.is_ok()) health = s;
  trusted = false;
  return s;
}

Status IndexCore::page_damage(uint32_t p, const std::string& what) {
  return damage("page " + std::to_string(p) + ": " + what);
}

// Growth is by doubling, bounded by the page count, but reaches at least p. With 100 slots, 1000
// pages and p = 100 the vector grows to min(1000, 264) = 264. References to slots taken earlier
// are stale after that.
IndexCore::Slot& IndexCore::slot(uint32_t p) {
  if (p >= slots.size()) slots.resize(std::max<size_t>(size_t(p) + 1, std::min<size_t>(page_count, slots.size() * 2 + 64)));
  return slots[p];
}

// The view may reach past the end of the file, because remap() asks for a reserve, so the test
// against file_end comes first. The length is tested again after remap(), which may have failed
// and left the old, shorter view.
const Page* IndexCore::in_view(uint32_t p) {
  const uint64_t end = (uint64_t(p) + 1) * kPageSize;
  if (!map_pages || end > file_end) return nullptr;
  if (end > view_len) remap();
  if (!view || end > view_len) return nullptr;
  return reinterpret_cast<const Page*>(view.get() + (end - kPageSize));
}

// The reserve is a quarter of the file but at least 1 MiB, rounded up to 64 KiB, so that a growing
// file is not mapped anew for each page. A file of 8192 bytes gets 8192 + 1048576, rounded up to
// 1114112.
void IndexCore::remap() {
  const uint64_t reserve = std::max<uint64_t>(file_end / 4, uint64_t(1) << 20);
  const uint64_t len = (file_end + reserve + 0xFFFF) & ~uint64_t(0xFFFF);
  auto v = file->view(len);
  if (!v) {  // read the rest with system calls; pages already in the old view stay there
    map_pages = false;
    return;
  }
  view = std::move(v);
  view_len = len;
  // Pages in the cache move to the new view; the old one lasts while
  // cursors still hold pages of it.
  for (uint32_t p = 0; p < slots.size(); ++p)
    if (slots[p].mapped) slots[p].page = PagePtr(view, reinterpret_cast<const Page*>(view.get() + uint64_t(p) * kPageSize));
}

// To be called once the bytes are in the file. Clean heap copies give way to the view's page and
// free their places in the ring; dirty pages stay, as the file does not hold their newest state.
void IndexCore::wrote(uint32_t first, uint32_t n) {
  file_end = std::max(file_end, (uint64_t(first) + n) * kPageSize);
  if (!map_pages) return;
  for (uint32_t p = first; p < first + n; ++p) {
    if (p >= slots.size() || !slots[p].page || slots[p].dirty || slots[p].mapped) continue;
    const Page* m = in_view(p);
    if (!m) return;
    unring(p);
    Slot& s = slots[p];
    s.page = PagePtr(view, m);
    s.mapped = true;
  }
}

// The last member of the ring fills the gap, so removal takes constant time but changes the order.
// The page must have a place in the ring, which mapped pages do not. The hand may end up past the
// end; cache_put() wraps it.
void IndexCore::unring(uint32_t p) {
  const uint32_t pos = slots[p].ring_pos;
  ring[pos] = ring.back();
  slots[ring[pos]].ring_pos = pos;
  ring.pop_back();
}

// Replaces the page of a slot that has one, or else finds a place in the ring, evicting if the
// ring is full. A cursor holding the former page keeps it, since the cache drops just its own
// reference.
void IndexCore::cache_put(uint32_t p, PagePtr page, bool dirty) {
  Slot& s = slot(p);
  if (s.mapped) {  // a page of the heap takes the place of the view's
    s.page.reset();
    s.mapped = false;
  }
  s.used = true;
  if (dirty && !s.dirty) {
    dirty_pages.push_back(p);
    ++dirty_count;
  } else if (!dirty && s.dirty) {
    // The number stays behind in dirty_pages; write_dirty() skips entries whose slot is no longer
    // dirty.
    --dirty_count;
  }
  s.dirty = dirty;
  if (s.page) {
    s.page = std::move(page);
    return;
  }
  // With 1000 pages in the file, a full cache that may grow gets room for 1250, unless
  // kMaxCachePages is lower.
  if (ring.size() >= cache_cap && cache_grows && cache_cap < page_count)
    cache_cap = std::min(kMaxCachePages, std::max(cache_cap, size_t(page_count) + page_count / 4));
  if (ring.size() < cache_cap) {
    s.ring_pos = uint32_t(ring.size());
    ring.push_back(p);
  } else {
    // The first clean page the hand meets that was not looked at since its
    // last pass gives up its place (fewer than half the pages are dirty).
    for (;;) {
      // Each pass clears the used marks, so the second round at the latest finds a victim,
      // provided that some page is clean. write_page() sees to that by writing when too many are
      // dirty.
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

// Drops the page without writing it, so changes not yet in the file are lost. cache_shrink()
// therefore writes first, and RunWriter uses this for pages whose write failed.
void IndexCore::cache_drop(uint32_t p) {
  if (!cached(p)) return;
  Slot& s = slots[p];
  if (!s.mapped) unring(p);
  s.page.reset();
  s.used = false;
  s.mapped = false;
  if (s.dirty) --dirty_count;
  s.dirty = false;
}

void IndexCore::cache_shrink() {
  (void)write_dirty();  // a failure is kept in `broken`
  while (ring.size() > cache_cap) cache_drop(ring.back());
}

// Runs when a page enters the cache from the file, not on later hits. It checks the page by
// itself; whether it is the node the parent meant is left to check_node().
Status IndexCore::verify(uint32_t p, const Page& pg) {
  if (get64(pg.data() + kNodeSumOff) != page_sum(pg.data(), kNodeSumOff, p))
    return page_damage(p, "checksum mismatch");
  uint8_t type = ptype(pg);
  if (type == kFree) {
    // A link of 0 passes: it ends the free list.
    if (pnext(pg) >= page_count) return page_damage(p, "free list link out of range");
    return Status::ok();
  }
  if (type != kLeaf && type != kInner) return page_damage(p, "unknown page type");
  if (ptag(pg) >= tags.size()) return page_damage(p, "unknown tag");
  const Tag& t = tags[ptag(pg)];
  size_t n = pcount(pg);
  if (type == kLeaf) {
    // An empty leaf is refused because code such as neighbour() reads entry count - 1 without
    // asking. Erases keep to this by freeing a leaf that loses its last entry.
    if (plevel(pg) != 0 || n == 0 || n > t.leaf_cap) return page_damage(p, "bad leaf header");
    if (pprev(pg) >= page_count || pnext(pg) >= page_count) return page_damage(p, "leaf link out of range");
    if (!strictly_rising(t.leaf_entry(pg, 0), t.es, n, t.es)) return page_damage(p, "entries out of order");
  } else {
    if (plevel(pg) == 0 || n == 0 || n > t.inner_cap) return page_damage(p, "bad inner node header");
    for (size_t i = 0; i < n; ++i) {
      uint32_t c = t.child(pg, i);
      // Page 0 is the header and can be no one's child.
      if (c == 0 || c >= page_count) return page_damage(p, "child page out of range");
    }
    // Separator 0 is unused.
    if (n > 2 && !strictly_rising(t.inner_entry(pg, 1), t.is, n - 1, t.es))
      return page_damage(p, "separators out of order");
  }
  return Status::ok();
}

// Gives out a pointer to the slot's own reference, which spares the reference count. It holds
// until the slot changes or slots grows; whoever needs the page longer uses fetch().
Status IndexCore::fetch_ref(uint32_t p, const PagePtr*& out) {
  if (p == 0 || p >= page_count) return page_damage(p, "page number out of range");
  // The waiting erases are still entries of this page. They must go before anyone reads it, or a
  // reader would meet entries already reported as erased.
  if (p == finger && !finger_gone.empty()) settle_finger();
  if (p < slots.size() && slots[p].page) {
    slots[p].used = true;
    out = &slots[p].page;
    return Status::ok();
  }
  if (const Page* m = in_view(p)) {
    // Checked before it is stored, so a page that fails never gets into the cache.
    QV_TRY(verify(p, *m));
    Slot& sl = slot(p);
    sl.page = PagePtr(view, m);
    sl.mapped = true;
    sl.used = true;
    out = &sl.page;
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

Status IndexCore::fetch(uint32_t p, PagePtr& out) {
  const PagePtr* ref = nullptr;
  QV_TRY(fetch_ref(p, ref));
  out = *ref;
  return Status::ok();
}

// Callers pass a level that falls by one per step, so a link back to an ancestor is refused here
// and a descent cannot run in circles.
Status IndexCore::check_node(uint32_t p, const Page& pg, int t, int level) {
  if (ptype(pg) != (level == 0 ? kLeaf : kInner) || plevel(pg) != level || ptag(pg) != t)
    return page_damage(p, "not the node its parent points to");
  return Status::ok();
}

Status IndexCore::fetch_node(uint32_t p, int t, int level, PagePtr& out) {
  QV_TRY(fetch(p, out));
  return check_node(p, *out, t, level);
}

// A mere hint: it neither reads the file nor maps it anew, and does nothing for a page not at
// hand. It goes by the capacity because asking for the count would touch the very page that is
// still on its way.
void IndexCore::prefetch(uint32_t p, const Tag& t, bool leaf) const {
  const uint8_t* at = nullptr;
  if (p < slots.size() && slots[p].page) at = slots[p].page->data();
  else if (map_pages && view && (uint64_t(p) + 1) * kPageSize <= std::min(view_len, file_end))
    at = view.get() + uint64_t(p) * kPageSize;
  if (!at) return;
  if (leaf) prefetch_node(at, t.es, 0, t.leaf_cap, kNodeHeader);
  else prefetch_node(at, t.is, 1, t.inner_cap, kNodeHeader);
}

// The raw pointer owns nothing. Take what is needed from the node before fetching another page,
// which may evict this one.
Status IndexCore::fetch_node_ref(uint32_t p, int t, int level, const Page*& out) {
  const PagePtr* ref = nullptr;
  QV_TRY(fetch_ref(p, ref));
  out = ref->get();
  return check_node(p, *out, t, level);
}

// --- writing -----------------------------------------------------------

Status IndexCore::fail(Status s) {
  // The first failure sticks and is what later callers get; begin_change() then refuses further
  // changes. Codes other than Corrupt are turned into Io.
  if (!broken.is_ok()) return broken;
  broken = Status(s.code() == StatusCode::Corrupt ? StatusCode::Corrupt : StatusCode::Io,
                  s.message() + " (the index must be rebuilt)");
  if (health.is_ok()) health = broken;
  return broken;
}

// Keeps one sum per page, the latest. Past kMaxListed pages the list is given up as a whole, as a
// partial one would pass over pages that were written.
void IndexCore::note_written(uint32_t p, uint64_t sum) {
  if (written_overflow) return;
  written[p] = sum;
  if (written.size() > kMaxListed) {
    written.clear();
    written_overflow = true;
  }
}

// Must agree with header_bytes(). The 15 bytes are key length 2, root 4, height 1 and count 8; a
// name of 4 and an expression of 10 bytes take 1 + 4 + 2 + 10 + 15 = 32.
size_t IndexCore::directory_end() const {
  size_t o = kHeaderFixed;
  for (const Tag& t : tags) o += 1 + t.info.name.size() + 2 + t.info.expression.size() + 15;
  return o;
}

// The page just goes into the cache, marked dirty; the file sees it when the limit is passed or
// write_dirty() is called.
Status IndexCore::write_page(uint32_t p, std::shared_ptr<Page> pg) {
  cache_put(p, std::move(pg), true);
  return dirty_count > max_dirty() ? write_dirty() : Status::ok();
}

Status IndexCore::write_dirty() {
  settle_finger();
  if (dirty_count == 0) {
    dirty_pages.clear();
    return Status::ok();
  }
  if (!broken.is_ok()) return broken;
  std::vector<uint32_t> todo;
  todo.reserve(dirty_count);
  for (uint32_t p : dirty_pages)
    if (p < slots.size() && slots[p].dirty && slots[p].page) todo.push_back(p);
  QV_TRY(write_pages(todo, false));
  // Reached after a successful write, so a failed one leaves the pages noted as dirty.
  dirty_pages.clear();
  swept.clear();
  return Status::ok();
}

// Sorted numbers let neighbours go out in one write of up to 64 pages: 5, 6, 7, 9 become a run of
// three and a run of one. Each page must be in the cache.
Status IndexCore::write_pages(std::vector<uint32_t>& todo, bool start_writeback) {
  std::sort(todo.begin(), todo.end());
  todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
  std::vector<uint8_t> run;
  uint32_t first = 0;
  auto finish = [&]() -> Status {
    if (run.empty()) return Status::ok();
    Status s = file->write_at(uint64_t(first) * kPageSize, run.data(), run.size());
    if (!s.is_ok()) return fail(s);
    if (start_writeback) file->start_writeback(uint64_t(first) * kPageSize, run.size());
    const uint32_t n = uint32_t(run.size() / kPageSize);
    // The marks must be cleared before wrote(), which passes over dirty pages.
    for (uint32_t p = first; p < first + n; ++p) {
      if (slots[p].dirty) --dirty_count;
      slots[p].dirty = false;
    }
    wrote(first, n);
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
  return finish();
}

// The finger's leaf is left out because it is still taking erases. It stays dirty and goes out
// with a later write_dirty().
Status IndexCore::write_swept() {
  std::vector<uint32_t> todo;
  todo.reserve(swept.size());
  for (uint32_t p : swept)
    if (p != finger && p < slots.size() && slots[p].dirty && slots[p].page) todo.push_back(p);
  swept.clear();
  if (!broken.is_ok()) return broken;
  return write_pages(todo, true);
}

// Two references mean the cache and held itself, so nobody else would see the page change under
// them. Pages of the view are copied in any case. held has to be the caller's own reference, not a
// further copy.
std::shared_ptr<Page> IndexCore::to_change(uint32_t p, const PagePtr& held, bool in_place) {
  const PagePtr* c = cached(p);
  if (in_place && c && !slots[p].mapped && *c == held && held.use_count() == 2)
    return std::const_pointer_cast<Page>(held);
  return std::make_shared<Page>(*held);
}

std::vector<uint8_t> IndexCore::header_bytes() const {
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
  // The list of pages and sums follows the directory and is written in a clean header alone. Both
  // must end before the checksum, which comes last because it covers the rest.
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

Status IndexCore::write_header() {
  auto h = header_bytes();
  Status s = file->write_at(0, h.data(), h.size());
  if (!s.is_ok()) return fail(s);
  file_end = std::max<uint64_t>(file_end, kPageSize);
  return s;
}

// The header is marked as not clean before the first page changes, so a file left halfway can be
// told from a finished one. Later changes find both flags false and skip the write.
Status IndexCore::begin_change() {
  if (!broken.is_ok()) return broken;
  ++modcount;
  if (clean || disk_clean) {
    clean = disk_clean = false;
    QV_TRY(write_header());
  }
  return Status::ok();
}

// Takes the head of the free list, or else a new number at the end. The page still has its old
// contents, or none, until the caller writes it. The type is checked so that a damaged list cannot
// hand out a page in use.
Status IndexCore::alloc(uint32_t& p) {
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

Status IndexCore::free_page(uint32_t p) {
  // Erases waiting for this leaf must not be applied to the free page that replaces it.
  if (p == finger) move_finger(0, -1);
  auto pg = new_node(kFree, 0, 0);
  set_next(*pg, free_head);
  QV_TRY(write_page(p, pg));
  // Changed after the page is stored, so a failure leaves the old list whole. With head 9, freeing
  // page 12 links 12 to 9 and makes 12 the head; the next alloc() returns 12.
  free_head = p;
  ++free_count;
  return Status::ok();
}

}  // namespace index_detail

}  // namespace qv::dbf
