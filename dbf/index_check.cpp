// The full structural check of an index file, page by page.
#include "index_core.h"

namespace qv::dbf {
using namespace index_detail;

namespace {

// Full structural check of one file, page by page (see IndexFile::check).
class Checker {
 public:
  explicit Checker(IndexCore& c) : c_(c), seen_(c.page_count, false) {}

  // Trees go first and the free list after, both marking the same seen_, so a page shared by two
  // tags, or by a tree and the free list, is reported as reached twice.
  Status run() {
    for (size_t ti = 0; ti < c_.tags.size(); ++ti) QV_TRY(tag(int(ti)));
    uint64_t nfree = 0;
    // A free list that loops back still ends: visit refuses the first page met again.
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
    // Page 0 stands for "no link", so it is never a valid node.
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
    // Leaves are level 0, so a tree of height 3 starts at level 2.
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
      // Leaves are met left to right, so links can be checked on the way: if leaf 5 is followed by
      // leaf 9, 5 must name 9 as next and 9 must name 5 as prev. The first leaf must have prev 0.
      if (pprev(*pg) != prev_leaf_ || expect_next_ != (prev_leaf_ ? p : 0))
        return c_.page_damage(p, "leaf chain does not follow the tree");
      prev_leaf_ = p;
      expect_next_ = pnext(*pg);
      entries_ += n;
      return Status::ok();
    }
    for (size_t i = 0; i < n; ++i) {
      // Slot 0's separator is not used: with separators s1 and s2, the three children cover
      // lo..s1, s1..s2 and s2..hi.
      const uint8_t* clo = i == 0 ? lo : t.inner_entry(*pg, i);
      const uint8_t* chi = i + 1 < n ? t.inner_entry(*pg, i + 1) : hi;
      if (i > 0 && ((lo && std::memcmp(clo, lo, t.es) < 0) || (hi && std::memcmp(clo, hi, t.es) >= 0)))
        return c_.page_damage(p, "separator outside the range of its parent");
      // The bounds point into this page, which pg keeps alive during the recursion.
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

// The page number seeds the sum, so a page stored at the wrong place does not match.
uint64_t index_page_checksum(const uint8_t* page, size_t sum_offset, uint32_t pageno) {
  return page_sum(page, sum_offset, pageno);
}

Status IndexFile::check() const { return Checker(*impl_->core).run(); }

}  // namespace qv::dbf
