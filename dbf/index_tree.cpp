// The trees of an index file: descents, inserts and erases with their
// splits and merges, and bulk builds from sorted entries.
#include "index_core.h"

namespace qv::dbf {
using namespace index_detail;

namespace index_detail {

// Serves a run of erases in the same leaf without a descent. Positions are gathered in
// finger_gone, rising, and the entries stay where they are until settle_finger() closes all gaps
// at once. NotThere sends the caller to the ordinary descent; Absent is final, since a target
// between the first and last entry of this leaf can be in no other.
IndexCore::AtFinger IndexCore::erase_at_finger(int ti, const uint8_t* target, Status& out) {
  if (finger == 0 || finger_tag != ti) return AtFinger::NotThere;
  const PagePtr* ref = cached(finger);
  if (!ref) return AtFinger::NotThere;
  const Tag& t = tags[ti];
  const Page& leaf = **ref;
  const size_t n = pcount(leaf), waiting = finger_gone.size();
  // Entries that would be left if the waiting erases were done now. With a leaf_cap of 100, at
  // least 26 must be live, so that 25 remain afterwards and no merge is due.
  const size_t live = n - std::min(n, waiting);
  // A leaf of this tag that keeps more than a quarter of its room (no
  // merge), whose first and last entries bound the one sought.
  if (ptype(leaf) != kLeaf || plevel(leaf) != 0 || ptag(leaf) != ti || live < 2 || live - 1 < t.leaf_cap / 4 ||
      n > t.leaf_cap || compare_entries(t.leaf_entry(leaf, 0), target, t.es) > 0 ||
      compare_entries(t.leaf_entry(leaf, n - 1), target, t.es) < 0)
    return AtFinger::NotThere;
  // Erases in rising order look only past the last one waiting.
  const size_t from = waiting && compare_entries(t.leaf_entry(leaf, finger_gone.back()), target, t.es) < 0
                          ? finger_gone.back() + 1u
                          : 0;
  const size_t pos = first_after_cached(t.leaf_entry(leaf, 0), t.es, from, n, target, t.es, false);
  if (pos >= n || compare_entries(t.leaf_entry(leaf, pos), target, t.es) != 0) return AtFinger::Absent;
  // Positions must be added in rising order. One at or before the last is either waiting already,
  // so the entry is gone, or out of turn. After settling, the list is empty and the second call
  // cannot come this way again.
  if (waiting && pos <= finger_gone.back()) {
    if (std::binary_search(finger_gone.begin(), finger_gone.end(), uint16_t(pos))) return AtFinger::Absent;
    settle_finger();  // out of order: the waiting erases first, then look again
    return erase_at_finger(ti, target, out);
  }
  // Comes after the tests, so that looking for a missing entry does not change the header.
  out = begin_change();
  if (!out.is_ok()) return AtFinger::Done;
  if (!waiting) {  // the leaf becomes a page of its own, dirty (never evicted), to take the erases
    const PagePtr held = *ref;
    cache_put(finger, to_change(finger, held, true), true);
  }
  finger_gone.push_back(uint16_t(pos));
  // The tag's count falls at once, although the entry is still in the page.
  --tags[ti].count;
  if (dirty_count > max_dirty()) out = finish_change(write_dirty());  // which settles the finger first
  return AtFinger::Done;
}

// Uses cached() rather than a fetch, because fetch_ref() itself calls this.
void IndexCore::settle_finger() {
  if (finger_gone.empty()) return;
  const PagePtr* ref = cached(finger);
  if (!ref || finger_tag < 0 || size_t(finger_tag) >= tags.size()) {
    finger_gone.clear();
    return;
  }
  const Tag& t = tags[finger_tag];
  // held makes the second reference next to the cache's own; a third would be a cursor's.
  const PagePtr held = *ref;
  // Changed in place unless a cursor holds it (it then keeps what it read).
  auto pg = held.use_count() == 2 && !slots[finger].mapped ? std::const_pointer_cast<Page>(held)
                                                            : std::make_shared<Page>(*held);
  const size_t n = pcount(*pg);
  size_t to = 0, from = 0;
  // Moves the stretches between erased entries down, each once. With A B C D E F and positions 1
  // and 3 waiting, A stays, C goes to 1, E and F go to 2 and 3, and the count becomes 4.
  for (uint16_t g : finger_gone) {
    if (g >= n) break;
    if (g > from) {
      std::memmove(t.leaf_entry(*pg, to), t.leaf_entry(*pg, from), (g - from) * t.es);
      to += g - from;
    }
    from = size_t(g) + 1;
  }
  if (from < n) {
    std::memmove(t.leaf_entry(*pg, to), t.leaf_entry(*pg, from), (n - from) * t.es);
    to += n - from;
  }
  // The places left over are cleared, so no erased entry lingers in the page when it is written.
  std::memset(t.leaf_entry(*pg, to), 0, (n - to) * t.es);
  set_count(*pg, uint16_t(to));
  finger_gone.clear();
  cache_put(finger, std::move(pg), true);
}

// --- searching ---------------------------------------------------------

void IndexCore::make_target(const Tag& t, std::string_view key, uint32_t recno, Target& out) const {
  // An entry is the key padded with blanks, then the record number big-endian, so comparing bytes
  // sorts by key and then by record. For key length 4, "AB" and record 258 give A, B, two blanks,
  // 0, 0, 1, 2. A longer key would be cut, hence the length checks in insert() and erase().
  size_t kl = t.info.key_length;
  size_t n = std::min(key.size(), kl);
  std::memcpy(out.data(), key.data(), n);
  std::memset(out.data() + n, ' ', kl - n);
  put32be(out.data() + kl, recno);
}

// Goes from the root to the leaf where target belongs. For an empty tag it returns ok with leaf
// null. pos is the first entry not below target, or with upper the first above it, and may equal
// the leaf's count. It can also lie one past the end when the next entry is in the following leaf.
Status IndexCore::descend(int ti, const uint8_t* target, bool upper, Path* path,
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
    // Inner nodes are noted root first with the slot followed. With separators 20, 40, 60 in slots
    // 1 to 3, target 45 takes slot 2, target 40 also slot 2, and target 5 slot 0. insert() later
    // puts a new child at slot i + 1, and erase() removes slot i.
    if (path) path->push_back({p, i});
    p = t.child(*node, i);
    prefetch(p, t, level == 1);
  }
  QV_TRY(fetch_node(p, ti, 0, leaf));
  leafno = p;
  pos = first_after(t.leaf_entry(*leaf, 0), t.es, 0, pcount(*leaf), target, t.es, upper);
  return Status::ok();
}

// Exact means key and record number together, so equal keys of different records are separate
// entries. The path must be empty on entry, since descend() appends.
Status IndexCore::seek_exact(int ti, const Target& target, Spot& at) {
  const Tag& t = tags[ti];
  QV_TRY(descend(ti, target.data(), false, &at.path, at.leaf, at.leafno, at.pos));
  at.exact = at.leaf && at.pos < pcount(*at.leaf) &&
             std::memcmp(t.leaf_entry(*at.leaf, at.pos), target.data(), t.es) == 0;
  return Status::ok();
}

// Changes one link of a neighbouring leaf, on a copy, so a cursor on that leaf keeps the page as
// it read it.
Status IndexCore::relink(int ti, uint32_t p, bool prev_link, uint32_t to) {
  PagePtr old;
  QV_TRY(fetch_node(p, ti, 0, old));
  auto pg = std::make_shared<Page>(*old);
  if (prev_link) set_prev(*pg, to);
  else set_next(*pg, to);
  return write_page(p, pg);
}

// A root with a single child does no work, so the child takes its place, level by level, until the
// root has two children or is a leaf. An empty tag has height 0 and is left alone.
Status IndexCore::collapse_root(int ti) {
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

// pg is the leaf after the erase, not yet in the cache. It joins a neighbour under the same
// parent, the right one first, if both fit in half a leaf: with a leaf_cap of 100, 24 and 26
// entries merge, 24 and 27 do not. That leaves room, so the next insert does not split the leaf
// again. If merged stays false, the caller must write pg itself.
Status IndexCore::merge_leaf(int ti, Step parent_step, uint32_t leafno, std::shared_ptr<Page> pg, bool& merged) {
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
      // The tree and the leaf chain must name the same neighbour. This is tested before anything
      // is written, as the new links are derived from it.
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
  // The leaf after the pair still points back to the right page, which is about to be freed.
  if (after != 0) QV_TRY(relink(ti, after, true, left_no));
  QV_TRY(write_page(left_no, left));
  QV_TRY(free_page(right_no));
  auto up = std::make_shared<Page>(*parent);
  // It is the right page that goes, so the slot removed is never slot 0 and the left page's
  // separator still holds.
  remove_slot(*up, right_slot, t.is, pc);
  QV_TRY(write_page(pp, up));
  merged = true;
  return collapse_root(ti);
}

// A link of 0 is the end of the chain and returns ok with out null. The neighbour's nearest entry
// must lie strictly beyond this leaf's edge, so a chain that turns back on itself is reported
// instead of followed for ever.
Status IndexCore::neighbour(int ti, const Page& from, bool forward, PagePtr& out, uint32_t& outno) {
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

}  // namespace index_detail

// Finds the place by a descent, then either fills a free place in the leaf or splits it and passes
// the new node up the path. The entry must not exist yet; the same key with another record number
// is fine.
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
  // Comes after the check for a duplicate, so a refused insert leaves the header as it was.
  QV_TRY(c.begin_change());
  const PagePtr& leaf = at.leaf;
  const uint32_t leafno = at.leafno;
  const size_t pos = at.pos;
  const auto& path = at.path;

  // The work sits in a lambda so that each way out of it, good or bad, goes through
  // finish_change().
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
      // Changed in place unless a cursor or the view has the page; otherwise write_page() puts the
      // changed copy in its stead.
      auto pg = c.to_change(leafno, leaf, true);
      std::memcpy(open_slot(*pg, pos, t.es, n), target.data(), t.es);
      QV_TRY(c.write_page(leafno, pg));
      ++c.tags[tag].count;
      return Status::ok();
    }

    // Split the leaf. Appending at the right end of the tag (rising record
    // numbers) leaves the old leaf full instead of half empty.
    std::vector<uint8_t> merged((n + 1) * t.es);
    // The old entries and the new one are laid out in order first, so that the split need not care
    // on which side the new one falls.
    std::memcpy(merged.data(), t.leaf_entry(*leaf, 0), pos * t.es);
    std::memcpy(&merged[pos * t.es], target.data(), t.es);
    std::memcpy(&merged[(pos + 1) * t.es], t.leaf_entry(*leaf, pos), (n - pos) * t.es);
    // A full leaf of 4 with the new entry in the middle splits 2 and 3. At the right end of the
    // last leaf it splits 4 and 1.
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
    // The chain becomes leaf, new page, old next. leaf is a held reference and can still be read
    // although its page is being replaced.
    uint32_t old_next = pnext(*leaf);
    set_prev(*right, leafno);
    set_next(*right, old_next);
    set_next(*left, rp);
    if (old_next != 0) QV_TRY(c.relink(tag, old_next, true, rp));
    QV_TRY(c.write_page(rp, right));
    QV_TRY(c.write_page(leafno, left));

    // Hand the new node up until a parent has room, or grow a new root.
    Target sep;
    // The separator is the smallest entry of the right node, which fits the rule in descend() that
    // a target equal to it goes right.
    std::memcpy(sep.data(), t.leaf_entry(*right, 0), t.es);
    uint32_t child = rp;
    // From the lowest inner node up. Slot i led to the node that was split, so its new right half
    // belongs in slot i + 1.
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
      // Counts children, the new one included: a full node of 4 gives 5, of which 3 stay and 2
      // move to the new node.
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
      // The first separator of the right node goes up to the parent. In the node itself it now
      // stands in slot 0, where it is not used.
      std::memcpy(sep.data(), &all[ln * t.is], t.es);
      child = np;
    }
    // The nodes below are split by now and the last one has no parent, so the index is marked
    // broken instead of just refusing the entry.
    if (c.tags[tag].height >= kMaxHeight) return c.fail(Status::io(c.name + ": index tree too deep"));
    uint32_t nr = 0;
    QV_TRY(c.alloc(nr));
    // Levels count from 0 at the leaves, so a root above a tree of height h has level h. Its slot
    // 0 takes the old root, with the separator left zero.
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

// Tries the leaf of the last erase first and descends if that does not answer. A leaf that runs
// low may merge, and one that empties is taken out of the tree.
Status IndexFile::erase(int tag, std::string_view key, uint32_t recno) {
  auto& c = *impl_->core;
  if (tag < 0 || size_t(tag) >= c.tags.size()) return bad_tag(c, tag);
  const Tag& t = c.tags[tag];
  auto missing = [&] {
    return Status::not_found(c.name + ": tag " + t.info.name + ": no entry for record " + std::to_string(recno));
  };
  // insert() refuses such a key, so it cannot be in the tree.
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
  // Later erases now start at this leaf, and once enough leaves have been swept they go to the
  // file in one batch.
  c.move_finger(at.leafno, tag);
  if (c.swept.size() >= IndexCore::kSweptRun) QV_TRY(c.finish_change(c.write_swept()));
  const PagePtr& leaf = at.leaf;
  const uint32_t leafno = at.leafno;
  const size_t pos = at.pos;
  const auto& path = at.path;

  return c.finish_change([&]() -> Status {
    size_t n = pcount(*leaf);
    if (n > 1) {
      // With a leaf_cap of 100, erasing from 25 entries leaves 24 and tries a merge. A leaf that
      // is the root has no neighbours to merge with.
      const bool may_merge = n - 1 < t.leaf_cap / 4 && !path.empty();
      // When a merge may follow, the leaf is copied: merge_leaf() can fail before it writes
      // anything, and the cached leaf is then still whole.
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
    // Both neighbours are joined to each other before the page is freed, as it stops being a leaf
    // then.
    if (prev != 0) QV_TRY(c.relink(tag, prev, false, next));
    if (next != 0) QV_TRY(c.relink(tag, next, true, prev));
    QV_TRY(c.free_page(leafno));
    bool emptied = true;
    // A parent that had just this child goes as well. The first one with more loses slot i and
    // ends the climb. If slot 0 goes, the next child moves there and its separator falls out of
    // use.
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
    // Each node up to the root is gone, so the tag is empty: root 0 and height 0, which descend()
    // and insert() take as no tree.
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
  // 512 pages of 4096 bytes. Pages 510, 511, 512 go out as two runs, the second starting at 512.
  static constexpr uint32_t kRunPages = (uint32_t(2) << 20) / kPageSize;
  IndexCore& c;
  uint32_t first = 0;
  std::vector<uint8_t> run;

  // Takes the finished page: the sum is set here, so a later change to it would not match. The
  // bytes may wait in run, so finish() must be called after the last add().
  Status add(uint32_t p, std::shared_ptr<Page> pg) {
    uint64_t sum = page_sum(pg->data(), kNodeSumOff, p);
    put64(pg->data() + kNodeSumOff, sum);
    c.note_written(p, sum);
    // Runs end at every 2 MiB of the file. Written whole, such a piece is
    // kept by the kernel's page cache as one huge page, which the view of
    // the file then maps with one translation entry: look-ups that jump
    // about a big index miss the translation cache far less.
    if (!run.empty() && (p != first + run.size() / kPageSize || p % kRunPages == 0)) QV_TRY(finish());
    if (run.empty()) first = p;
    run.insert(run.end(), pg->begin(), pg->end());
    c.cache_put(p, std::move(pg));
    return Status::ok();
  }
  Status finish() {
    if (run.empty()) return Status::ok();
    Status s = c.file->write_at(uint64_t(first) * kPageSize, run.data(), run.size());
    if (!s.is_ok()) {
      // These pages were cached as clean but never reached the file, so they must not be served
      // from the cache.
      for (uint32_t p = first; p < first + run.size() / kPageSize; ++p) c.cache_drop(p);
      run.clear();
      return c.fail(s);
    }
    // A rebuilt tree is synced before its clean header goes out (too many
    // pages to list): its pages start for the disk as they are written.
    c.file->start_writeback(uint64_t(first) * kPageSize, run.size());
    c.wrote(first, uint32_t(run.size() / kPageSize));
    run.clear();
    return Status::ok();
  }
};

// The pages of a tag's tree, each checked to belong to it; empty when the
// tree is damaged (its pages are then left unused rather than risk freeing a
// page that some other tag still holds).
std::vector<uint32_t> tree_pages(IndexCore& c, int ti) {
  // Goes down level by level, so that fetch_node() can check each page against the level it should
  // have.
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
    // More pages than the file has means some are reached twice. Stopping here keeps damaged links
    // from multiplying the work.
    if (all.size() + level.size() > c.page_count) return {};
  }
  std::sort(all.begin(), all.end());
  // A page reached twice would be handed out twice by the rebuild. The sorting also lets reused
  // pages be taken in rising order, which makes for long runs.
  if (std::adjacent_find(all.begin(), all.end()) != all.end()) return {};
  return all;
}

}  // namespace

// Packs the pairs into the same form as make_target(). A key that is too long is refused before
// anything in the index changes.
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
  // Gives the strings' memory back before the sort asks for more.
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
  // The keys lie end to end at full length, with no padding added: 3 keys of length 10 need
  // exactly 30 bytes.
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

// Builds the tree from the leaves up and replaces the old one. Sorting and the search for repeats
// come before begin_change(), so entries given twice leave the tree as it was.
Status IndexFile::rebuild_entries(int tag, std::vector<uint8_t> recs) {
  auto& c = *impl_->core;
  c.move_finger(0, -1);  // its page may soon hold something else
  const Tag& t = c.tags[tag];
  const size_t es = t.es, kl = t.info.key_length;
  const size_t n = recs.size() / es;
  // Entries that come in order already, as after a pack of a table kept in
  // key order, are taken as they are: strictly rising, so no entry repeats.
  bool in_order = true;
  // Two equal entries count as out of order, which leads to the sort, where the repeat is found
  // and reported.
  for (size_t i = 1; i < n && in_order; ++i) in_order = compare_entries(&recs[(i - 1) * es], &recs[i * es], es) < 0;
  // Otherwise the first 16 bytes of each entry as two big-endian words decide
  // nearly every comparison (all of them for keys of up to 12 bytes).
  struct Sk { uint64_t hi, lo; uint32_t idx; };
  std::vector<Sk> order;
  if (!in_order) {
    order.resize(n);
    auto word = [&](const uint8_t* r, size_t from) {
      uint64_t v = 0;
      // Bytes past the end of a short entry count as 0. All entries have the same length, so this
      // does not affect the order.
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
  // The k-th entry in sorted order. It points into recs, as do the min pointers below, so recs
  // must stay unchanged until the tree is built.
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
    // The old tree's pages first, then new ones at the end of the file; the free list is not used.
    // Old pages may be overwritten by the time the numbers run out, so that failure marks the
    // index broken.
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
    // Rounded up: 250 entries at 100 per leaf make 3 leaves of 100, 100 and 50. No entries make no
    // leaves.
    const size_t nleaves = (n + t.leaf_cap - 1) / t.leaf_cap;
    std::vector<uint32_t> lp(nleaves);
    // All leaf numbers are taken in advance, because each leaf is written with the number of the
    // next one in it.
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
        // 205 children at up to 100 per node need 3 nodes, which get 69, 68 and 68 rather than
        // 100, 100 and 5.
        size_t cnt = level.size() / nodes + (j < level.size() % nodes ? 1 : 0);
        uint32_t p = 0;
        QV_TRY(take(p));
        auto pg = new_node(kInner, height, tag);
        for (size_t k = 0; k < cnt; ++k) {
          // A child's smallest entry is its separator. Slot 0 gets one too, though descents do not
          // look at it.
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
    // A smaller tree leaves some old pages over. They join the free list once the new tree has
    // been written.
    for (size_t i = next_reuse; i < reuse.size(); ++i) QV_TRY(c.free_page(reuse[i]));
    Tag& tw = c.tags[tag];
    // The tag turns to the new tree after its pages are written. One node is left in level at this
    // point, the root, or none for an empty tag.
    tw.root = level.empty() ? 0 : level[0].page;
    tw.height = height;
    tw.count = n;
    return Status::ok();
  }());
}

}  // namespace qv::dbf
