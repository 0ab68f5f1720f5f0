// Cursors over the entries of a tag, and the look-ups that place them.
#include "index_core.h"

namespace qv::dbf {
using namespace index_detail;

struct IndexFile::Cursor::Impl {
  std::weak_ptr<IndexCore> owner;
  IndexCore* core = nullptr;  // valid while owner is not expired
  int tag = 0;
  PagePtr leaf;               // null: invalid
  uint32_t page = 0;
  size_t idx = 0;
  uint64_t modcount = 0;
  // The entry it is on, kept apart from the leaf: once a change wrote the
  // leaf, a page read in place from the view holds the new bytes.
  Target here{};
  size_t es = 0;

  Impl(const std::shared_ptr<IndexCore>& c, int t) { reset(c, t); }
  // Placed anew (no allocation per look-up): off every entry until started.
  void reset(const std::shared_ptr<IndexCore>& c, int t) {
    owner = c;
    core = c.get();
    tag = t;
    leaf.reset();
    modcount = c->modcount;
    es = c->tags[t].es;
  }

  const Tag& tg() const { return core->tags[tag]; }
  const uint8_t* entry() const { return here.data(); }
  void take() { std::memcpy(here.data(), tg().leaf_entry(*leaf, idx), es); }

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
    if (leaf) take();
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
    if (leaf) take();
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
    std::memcpy(target.data(), entry(), es);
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
  return get32be(impl_->entry() + impl_->es - 4);
}

std::string_view IndexFile::Cursor::key() const {
  if (!valid()) return {};
  return {reinterpret_cast<const char*>(impl_->entry()), impl_->es - 4};
}

void IndexFile::Cursor::next() {
  if (!impl_ || !impl_->attached()) return;
  Impl& c = *impl_;
  if (c.modcount != c.core->modcount) return c.refind(true);
  if (c.idx + 1 < pcount(*c.leaf)) {
    ++c.idx;
    c.take();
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
    c.take();
    return;
  }
  c.settle_backward(c.leaf, c.page, 0);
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
  if (cur.impl_) cur.impl_->reset(impl_->core, tag);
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
