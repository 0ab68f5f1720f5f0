// The memory view of the table file, row reads with their read-ahead, and
// the moves over visible rows in stored or tag order.
#include "table_impl.h"

namespace qv::dbf {

Status Table::Impl::put(uint64_t off, const void* bytes, size_t n) {
  Status s = file->write_at(off, bytes, n);
  if (s) blocks.store(off, bytes, n);
  else blocks.drop(off, n);
  if (s && view) file_end = std::max(file_end, off + n);
  return s;
}

void Table::Impl::map_file() {
  unmap_file();
  if (!opts.exclusive || !opts.map) return;
  auto sz = file->size();
  if (!sz || *sz == 0) return;
  const uint64_t reserve = std::max<uint64_t>(*sz / 4, uint64_t(16) << 20);
  const uint64_t len = (*sz + reserve + 0xFFFF) & ~uint64_t(0xFFFF);
  view = file->map(len, writable());
  if (!view) return;
  view_len = len;
  file_end = *sz;
  blocks = BlockCache(0);  // the view is the cache
}

void Table::Impl::unmap_file() {
  if (view && cur && cur >= view && cur < view + view_len) {  // the current row outlives the view
    rec.assign(cur, cur + rec_len);
    cur = rec.data();
  }
  if (view && file) file->unmap();
  view = nullptr;
  view_len = file_end = 0;
  writable_from = writable_to = 0;
}

Status Table::Impl::put_in_row(uint64_t off, const void* bytes, size_t n) {
  if (!in_view(off, n) || !writable()) return put(off, bytes, n);
  before_store(off);
  std::memcpy(view + off, bytes, n);
  return Status::ok();
}

void Table::Impl::before_store(uint64_t off) {
  constexpr uint64_t kNear = 64 << 10, kWindow = 256 << 10;
  const bool sweep = off > last_store && off - last_store <= kNear;
  last_store = off;
  if (!sweep || (off >= writable_from && off < writable_to)) return;
  writable_from = off;
  writable_to = std::min(file_end, off + kWindow);
  file->will_store(writable_from, writable_to - writable_from);
}

bool Table::Impl::grow_view(uint64_t end) {
  if (!view || end > file_end || end <= view_len) return false;
  map_file();
  return in_view(0, end);
}

// ---- rows ---------------------------------------------------------------

Status Table::Impl::read_row(uint32_t r, uint8_t* dst) {
  if (view) {
    const uint64_t off = row_offset(r);
    if (in_view(off, rec_len) || grow_view(off + rec_len)) {
      std::memcpy(dst, view + off, rec_len);
      return Status::ok();
    }
  }
  if (r >= cache_first && r < cache_first + cache_n && !shared()) {
    std::memcpy(dst, cache.data() + size_t(r - cache_first) * rec_len, rec_len);
    return Status::ok();
  }
  // Reads in either direction double the read-ahead; a jump (a keyed
  // look-up, go_to) reads its one row only.
  const bool forward = cache_n && r >= cache_first + cache_n && r - (cache_first + cache_n) < 64;
  const bool backward = cache_n && r < cache_first && cache_first - r < 64;
  const uint32_t max_rows = std::max<uint32_t>(1, kMaxChunkBytes / rec_len);
  chunk_rows = forward || backward ? std::min(max_rows, std::max<uint32_t>(8, chunk_rows * 2)) : 1;
  uint32_t first = r, n = 1;
  if (shared()) {
    n = 1;
  } else if (backward) {
    n = std::min(chunk_rows, r);
    first = r - n + 1;
  } else {
    n = std::min<uint32_t>(chunk_rows, count >= r ? count - r + 1 : 1);
  }
  cache.resize(size_t(n) * rec_len);
  size_t got = 0;
  cache_n = 0;
  // Only a table that fits the budget reads through the cache: a bigger
  // one read at random would only churn it, and the OS caches it anyway.
  if (n == 1 && blocks.enabled() && row_offset(count + 1) <= opts.cache_bytes)
    QV_TRY(blocks.read(*file, row_offset(first), cache.data(), cache.size(), &got));
  else
    QV_TRY(file->read_at(row_offset(first), cache.data(), cache.size(), &got));
  const uint32_t complete = uint32_t(got / rec_len);
  if (r - first >= complete)
    return Status::corrupt(path + ": row " + std::to_string(r) + " is cut short (file damaged)");
  cache_first = first;
  cache_n = complete;
  std::memcpy(dst, cache.data() + size_t(r - first) * rec_len, rec_len);
  return Status::ok();
}

void Table::Impl::cache_update(uint32_t r, const uint8_t* bytes) {
  if (r >= cache_first && r < cache_first + cache_n)
    std::memcpy(cache.data() + size_t(r - cache_first) * rec_len, bytes, rec_len);
}

Status Table::Impl::load(uint32_t r) {
  if (view) {
    const uint64_t off = row_offset(r);
    if (in_view(off, rec_len) || grow_view(off + rec_len)) {
      cur = view + off;
      return Status::ok();
    }
  }
  rec.resize(rec_len);
  cur = rec.data();
  return read_row(r, rec.data());
}

Status Table::Impl::write_row(uint32_t r, const std::vector<uint8_t>& bytes) {
  QV_TRY(lock_record(r));
  Status s = put(row_offset(r), bytes.data(), rec_len);
  unlock_record(r);
  QV_TRY(s);
  cache_update(r, bytes.data());
  return Status::ok();
}

Status Table::Impl::set_deleted(bool on) {
  if (at_eof || !cur) return Status::invalid(path + ": no current row (end of table)");
  if (is_deleted(cur) == on) return Status::ok();
  QV_TRY(begin_change());
  const uint8_t mark = on ? '*' : ' ';
  QV_TRY(lock_record(recno));
  Status s = put_in_row(row_offset(recno), &mark, 1);
  unlock_record(recno);
  QV_TRY(s);
  if (cur == rec.data()) rec[0] = mark;  // a row in the view holds the mark already
  cache_update(recno, cur);
  if (!index) return Status::ok();
  return on ? index_erase(cur, recno) : index_insert(cur, recno);
}

// ---- navigation ---------------------------------------------------------

bool Table::Impl::visible_now() {
  if (!show_deleted && is_deleted(cur)) return false;
  if (filter) return filter(*self);
  return true;
}

void Table::Impl::set_eof() {
  at_eof = true;
  recno = count + 1;
  cursor_ok = false;
}

Result<bool> Table::Impl::scan_stored(int64_t r, int dir) {
  for (; r >= 1 && r <= int64_t(count); r += dir) {
    QV_TRY(load(uint32_t(r)));
    recno = uint32_t(r);
    at_eof = false;
    if (visible_now()) return true;
  }
  return false;
}

Result<bool> Table::Impl::scan_cursor(IndexFile::Cursor c, int dir) {
  while (c.valid()) {
    uint32_t r = c.recno();
    if (r >= 1 && r <= count) {
      QV_TRY(load(r));
      recno = r;
      at_eof = false;
      if (visible_now()) {
        cursor = c;
        cursor_ok = true;
        return true;
      }
    }
    if (dir > 0) c.next();
    else c.prev();
  }
  return false;
}

IndexFile::Cursor Table::Impl::locate_current() const {
  const Tag& t = tags[size_t(order)];
  std::string k = key_of(t, cur);
  IndexFile::Cursor c = index->lower_bound(t.slot, k);
  while (c.valid() && c.key() == k && c.recno() < recno) c.next();
  return c;
}

bool Table::Impl::cursor_on_current(const IndexFile::Cursor& c) const {
  return c.valid() && c.recno() == recno && c.key() == key_of(tags[size_t(order)], cur);
}

Status Table::Impl::top() {
  at_bof = false;
  QV_TRY(refresh_count());
  Result<bool> found = order < 0 ? scan_stored(1, 1) : scan_cursor(index->first(tags[size_t(order)].slot), 1);
  if (!found) return found.status();
  if (!found.value()) { set_eof(); at_bof = true; }
  return Status::ok();
}

Status Table::Impl::bottom() {
  at_bof = false;
  QV_TRY(refresh_count());
  Result<bool> found = order < 0 ? scan_stored(count, -1) : scan_cursor(index->last(tags[size_t(order)].slot), -1);
  if (!found) return found.status();
  if (!found.value()) { set_eof(); at_bof = true; }
  return Status::ok();
}

Status Table::Impl::step(int dir) {
  if (dir > 0 && at_eof) return Status::ok();
  Result<bool> found = false;
  if (order < 0) {
    found = at_eof ? scan_stored(count, -1) : scan_stored(int64_t(recno) + dir, dir);
  } else {
    const int slot = tags[size_t(order)].slot;
    IndexFile::Cursor c;
    if (at_eof) {
      c = index->last(slot);
    } else {
      c = cursor_ok ? cursor : locate_current();
      if (dir > 0) {
        if (cursor_on_current(c)) c.next();
      } else if (!c.valid()) {
        c = index->last(slot);
        if (cursor_on_current(c)) c.prev();
      } else {
        c.prev();
      }
    }
    found = scan_cursor(c, dir);
  }
  if (!found) return found.status();
  if (found.value()) {
    at_bof = false;
    return Status::ok();
  }
  if (dir > 0) {
    set_eof();
    return Status::ok();
  }
  QV_TRY(top());
  at_bof = true;
  return Status::ok();
}

bool Table::Impl::next_cached() {
  if (order >= 0 || at_eof || filter || shared() || !cur) return false;
  if (view) {
    for (uint32_t r = recno + 1; r <= count; ++r) {
      const uint64_t off = row_offset(r);
      if (!in_view(off, rec_len)) return false;
      const uint8_t* row = view + off;
      if (!show_deleted && is_deleted(row)) continue;
      cur = row;
      recno = r;
      at_bof = false;
      cursor_ok = false;
      return true;
    }
    return false;
  }
  for (uint32_t r = recno + 1; r <= count && r >= cache_first && r < cache_first + cache_n; ++r) {
    const uint8_t* row = cache.data() + size_t(r - cache_first) * rec_len;
    if (!show_deleted && is_deleted(row)) continue;
    rec.resize(rec_len);
    std::memcpy(rec.data(), row, rec_len);
    cur = rec.data();
    recno = r;
    at_bof = false;
    cursor_ok = false;
    return true;
  }
  return false;
}

bool Table::Impl::seek_in(int t, std::string_view key, SeekMiss miss) {
  last_error = Status::ok();
  const Tag& tag = tags[size_t(t)];
  auto k = search_key(tag, key);
  const uint32_t old_recno = recno;
  const bool old_eof = at_eof, old_bof = at_bof;
  if (k) {
    IndexFile::Cursor& c = probe;
    index->lower_bound_into(c, tag.slot, *k);
    while (c.valid() && c.key() == *k) {
      uint32_t r = c.recno();
      if (r >= 1 && r <= count) {
        Status s = load(r);
        if (!s) { last_error = s; break; }
        recno = r;
        at_eof = false;
        if (visible_now()) {
          at_bof = false;
          std::swap(cursor, c);  // the old cursor's storage serves the next look-up
          cursor_ok = t == order;
          return true;
        }
      }
      c.next();
    }
    // A damaged index page ends the walk as a miss would: say so.
    if (!c.valid() && last_error.is_ok()) {
      Status h = index->health();
      if (!h) last_error = h;
    }
  }
  if (miss == SeekMiss::GoEof) {
    set_eof();
    at_bof = false;
  } else {
    recno = old_recno;
    at_eof = old_eof;
    at_bof = old_bof;
    if (!at_eof && recno >= 1 && recno <= count) {
      Status s = load(recno);
      if (!s) last_error = s;
    }
  }
  cursor_ok = false;
  return false;
}

Status Table::Impl::restore(const Saved& s) {
  recno = s.recno;
  at_eof = s.eof;
  at_bof = s.bof;
  cursor_ok = false;
  if (!at_eof && recno >= 1 && recno <= count) return load(recno);
  if (!at_eof) set_eof();
  return Status::ok();
}

// ---------------------------------------------------------------------------

uint32_t Table::count() {
  Impl& d = *impl_;
  if (d.closed) return 0;
  (void)d.refresh_count();
  if (!d.filter && d.show_deleted) return d.count;
  if (!d.filter && d.index && !d.tags.empty()) return uint32_t(d.index->entry_count(d.tags[0].slot));
  auto saved = d.save();
  uint32_t n = 0;
  for (uint32_t r = 1; r <= d.count; ++r) {
    Status s = d.load(r);
    if (!s) { d.last_error = s; break; }
    d.recno = r;
    d.at_eof = false;
    if (d.visible_now()) ++n;
  }
  Status s = d.restore(saved);
  if (!s) d.last_error = s;
  return n;
}

Status Table::go_top() { return impl_->closed ? Status::invalid("table is closed") : impl_->top(); }
Status Table::go_bottom() { return impl_->closed ? Status::invalid("table is closed") : impl_->bottom(); }

Status Table::skip(int64_t n) {
  Impl& d = *impl_;
  if (d.closed) return Status::invalid("table is closed");
  if (n == 1 && d.next_cached()) return Status::ok();
  int dir = n >= 0 ? 1 : -1;
  for (int64_t i = 0; i < (n >= 0 ? n : -n); ++i) {
    Status s = d.step(dir);
    if (!s) {
      // A row that cannot be read ends the walk: a caller's loop on eof()
      // (or bof() going back) stops here and the error is in the answer.
      d.set_eof();
      if (dir < 0) d.at_bof = true;
      return s;
    }
    if ((dir > 0 && d.at_eof) || (dir < 0 && d.at_bof)) break;
  }
  return Status::ok();
}

Status Table::go_to(uint32_t recno) {
  Impl& d = *impl_;
  if (d.closed) return Status::invalid("table is closed");
  (void)d.refresh_count();
  d.at_bof = false;
  if (recno < 1 || recno > d.count) {
    d.set_eof();
    return Status::not_found(d.path + ": row " + std::to_string(recno) + " does not exist (" +
                             std::to_string(d.count) + " rows)");
  }
  QV_TRY(d.load(recno));
  d.recno = recno;
  d.at_eof = false;
  d.cursor_ok = false;
  return Status::ok();
}

void Table::prefetch(uint32_t recno) const {
  const Impl& d = *impl_;
  if (recno < 1 || recno > d.count) return;
  const uint64_t off = d.row_offset(recno);
  if (!d.in_view(off, d.rec_len)) return;
  for (uint64_t b = 0; b < d.rec_len; b += 64) __builtin_prefetch(d.view + off + b);
  __builtin_prefetch(d.view + off + d.rec_len - 1);
}

bool Table::eof() const { return impl_->at_eof; }
bool Table::bof() const { return impl_->at_bof; }
uint32_t Table::recno() const { return impl_->at_eof ? impl_->count + 1 : impl_->recno; }

Status Table::set_order(std::string_view tag) {
  Impl& d = *impl_;
  if (tag.empty()) {
    d.order = -1;
    d.order_name.clear();
    d.cursor_ok = false;
    return Status::ok();
  }
  for (size_t i = 0; i < d.tags.size(); ++i) {
    if (iequals(d.tags[i].def.name, tag)) {
      d.order = int(i);
      d.order_name = d.tags[i].def.name;
      d.cursor_ok = false;
      return Status::ok();
    }
  }
  return Status::not_found(d.path + ": no tag named " + std::string(tag));
}

const std::string& Table::order() const { return impl_->order_name; }

bool Table::seek(std::string_view key, SeekMiss miss) {
  Impl& d = *impl_;
  if (d.closed || d.order < 0) {
    d.last_error = Status::invalid(d.path + ": seek needs an order (set_order)");
    return false;
  }
  return d.seek_in(d.order, key, miss);
}

bool Table::seek_tag(std::string_view tag, std::string_view key, SeekMiss miss) {
  Impl& d = *impl_;
  for (size_t i = 0; i < d.tags.size() && !d.closed; ++i)
    if (iequals(d.tags[i].def.name, tag)) return d.seek_in(int(i), key, miss);
  d.last_error = Status::not_found(d.path + ": no tag named " + std::string(tag));
  return false;
}

void Table::set_filter(std::function<bool(Table&)> filter) { impl_->filter = std::move(filter); }
void Table::show_deleted(bool on) { impl_->show_deleted = on; }

bool Table::deleted() const {
  const Impl& d = *impl_;
  return !d.at_eof && d.cur && d.is_deleted(d.cur);
}

Status Table::remove() { return impl_->set_deleted(true); }
Status Table::recall() { return impl_->set_deleted(false); }

}  // namespace qv::dbf
