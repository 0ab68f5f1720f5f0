// Pack and zap, tag builds, and copies between tables.
//
// Pack and zap write a new table (and memo) beside the old ones, then a
// commit marker, then rename over; an open that finds the marker finishes the
// renames, one that finds new files without a marker removes them.
#include "table_impl.h"

namespace qv::dbf {

void Table::Impl::add_key(TagKeys& k, const Tag& t, const uint8_t* row, uint32_t r) const {
  if (t.fields.size() == 1 && all[size_t(t.fields[0])].plain == Field::kPlainText) {  // a C field as stored
    const Field& f = all[size_t(t.fields[0])];
    k.keys.append(reinterpret_cast<const char*>(row + f.offset), f.def.length);
  } else {
    k.keys += key_of(t, row);
  }
  k.recnos.push_back(r);
}

std::vector<Table::Impl::TagKeys> Table::Impl::new_tag_keys(size_t rows) const {
  std::vector<TagKeys> k(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {  // one allocation each, no regrowth copies
    k[i].keys.reserve(size_t(rows) * tags[i].length);
    k[i].recnos.reserve(rows);
  }
  return k;
}

Status Table::Impl::rebuild_tags(std::vector<TagKeys>* given) {
  if (!index) return Status::ok();
  QV_TRY(mark_index_dirty());
  std::vector<TagKeys> entries;
  if (given) {
    entries = std::move(*given);
  } else {
    entries = new_tag_keys(count);
    std::vector<uint8_t> row(rec_len);
    for (uint32_t r = 1; r <= count; ++r) {
      QV_TRY(read_row(r, row.data()));
      if (is_deleted(row.data())) continue;
      for (size_t i = 0; i < tags.size(); ++i) add_key(entries[i], tags[i], row.data(), r);
    }
  }
  QV_TRY(index->clear());  // every tag is rebuilt: no old page needs reading
  for (size_t i = 0; i < tags.size(); ++i) {
    QV_TRY(index->rebuild(tags[i].slot, entries[i].keys, entries[i].recnos));
    entries[i] = TagKeys();
  }
  cursor_ok = false;
  return Status::ok();
}

// ---- pack ---------------------------------------------------------------

Status Table::Impl::pack_impl(bool keep_none) {
  QV_TRY(begin_change());
  if (shared()) return Status::invalid(path + ": pack and zap need the table opened exclusively");
  const std::string tnew = path + ".new", marker = path + ".commit";
  // A pack that stops before its commit point leaves no new files behind (after it, the next
  // open finishes the renames).
  bool committed = false;
  struct Discard {
    Fs* fs;
    std::vector<std::string> files;
    const bool& committed;
    ~Discard() {
      if (committed) return;
      for (const std::string& f : files)
        if (fs->exists(f)) (void)fs->remove(f);
    }
  } discard{fs, {tnew, marker}, committed};
  if (memo) discard.files.push_back(memo_path + ".new");
  auto tf = fs->open(tnew, OpenFlags::CreateTruncate);
  if (!tf) return tf.status();
  std::unique_ptr<File> nfile = std::move(tf).value();
  QV_TRY(nfile->lock(LockKind::Exclusive));
  std::unique_ptr<Memo> nmemo;
  if (memo) {
    auto mf = fs->open(memo_path + ".new", OpenFlags::CreateTruncate);
    if (!mf) return mf.status();
    auto m = Memo::create(std::move(mf).value(), memo->kind(), memo->block_size());
    if (!m) return m.status();
    nmemo = std::move(m).value();
  }
  std::vector<uint8_t> h(header_len);
  size_t got = 0;
  QV_TRY(file->read_at(0, h.data(), h.size(), &got));
  if (got != h.size()) return Status::io(path + ": cannot read the header");
  std::vector<uint8_t> out;
  out.reserve(std::min<size_t>(size_t(kMaxChunkBytes) + rec_len, size_t(rec_len) * (size_t(count) + 1)));
  uint64_t woff = header_len;
  uint32_t kept = 0;
  std::vector<uint8_t> row(rec_len);
  std::vector<TagKeys> keys = new_tag_keys(keep_none ? 0 : count);  // the new tags, gathered in the same pass
  for (uint32_t r = 1; r <= count && !keep_none; ++r) {
    const uint8_t* src = row.data();
    if (in_view(row_offset(r), rec_len)) src = view + row_offset(r);  // no copy on the way in
    else QV_TRY(read_row(r, row.data()));
    if (is_deleted(src)) continue;
    const size_t at = out.size();
    out.insert(out.end(), src, src + rec_len);
    uint8_t* dst = out.data() + at;
    if (nmemo) {
      for (const Field& f : all) {
        if (!is_memo_field(f, vinfo.vfp)) continue;
        auto data = memo_read(f, dst + f.offset);
        if (!data) return data.status();
        uint8_t* p = dst + f.offset;
        if (data->empty()) {
          std::memset(p, f.def.length == 4 ? 0 : ' ', f.def.length);
          continue;
        }
        bool bin = f.def.type != 'M' || (f.def.flags & kFieldBinary);
        auto block = nmemo->write(data.value(), bin);
        if (!block) return block.status();
        if (f.def.length == 4) {
          put_le32(p, block.value());
        } else {
          std::string digits = std::to_string(block.value());
          std::memset(p, ' ', f.def.length);
          std::memcpy(p + f.def.length - digits.size(), digits.data(), digits.size());
        }
      }
    }
    ++kept;
    for (size_t i = 0; i < tags.size(); ++i) add_key(keys[i], tags[i], dst, kept);
    if (out.size() >= kMaxChunkBytes) {
      QV_TRY(nfile->write_at(woff, out.data(), out.size()));
      // The copy is synced before it replaces the table: its bytes start
      // for the disk now, while the rest is copied, not all at that sync.
      nfile->start_writeback(woff, out.size());
      woff += out.size();
      out.clear();
    }
  }
  out.push_back(0x1A);
  QV_TRY(nfile->write_at(woff, out.data(), out.size()));
  int y, m, d;
  today(&y, &m, &d);
  h[1] = header_year_byte(y);
  h[2] = uint8_t(m);
  h[3] = uint8_t(d);
  put_le32(h.data() + 4, kept);
  QV_TRY(nfile->write_at(0, h.data(), h.size()));
  // The new tags are written first, while the disk takes the new table:
  // the index file is marked as being changed, and should the pack stop
  // before the new table is in place, they are built again from the old
  // rows.
  Status s = rebuild_tags(&keys);
  if (s) s = nfile->sync();
  if (s && nmemo) s = nmemo->sync();
  // Commit point: from here an interrupted pack is finished on the next open.
  if (s) s = write_commit_marker(fs, marker, "pack\n");
  committed = s.is_ok();
  if (s && nmemo) s = fs->rename(memo_path + ".new", memo_path);
  if (s) s = fs->rename(tnew, path);
  if (!s) {
    (void)rebuild_tags();
    return s;
  }
  (void)fs->remove(marker);
  unmap_file();
  file = std::move(nfile);
  blocks.clear();
  map_file();
  if (nmemo) memo = std::move(nmemo);
  count = kept;
  count_at_sync = kept;
  reserve_end = 0;  // the packed file has none
  cache_n = 0;
  return top();
}

// ---------------------------------------------------------------------------

Status Table::zap() { return impl_->pack_impl(true); }
Status Table::pack() { return impl_->pack_impl(false); }

Status Table::reindex() {
  Impl& d = *impl_;
  QV_TRY(d.begin_change());
  auto saved = d.save();
  QV_TRY(d.rebuild_tags());
  return d.restore(saved);
}

Status Table::define_tags(const std::vector<TagDef>& tags) {
  Impl& d = *impl_;
  QV_TRY(d.begin_change());
  auto saved = d.save();
  d.index_path = stem_of(d.path) + ".qvx";
  if (tags.empty()) {  // no tags: no index file
    d.index.reset();
    d.tags.clear();
    d.tag_defs.clear();
    d.order = -1;
    d.order_name.clear();
    if (d.fs->exists(d.index_path)) QV_TRY(d.fs->remove(d.index_path));
    return d.restore(saved);
  }
  QV_TRY(d.make_index(tags, true));
  return d.restore(saved);
}

Status Table::copy_to(const std::string& path) {
  Impl& d = *impl_;
  if (path == d.path) return Status::invalid(path + ": a table cannot be copied onto itself");
  std::vector<FieldDef> defs;
  for (int i : d.visible) {
    const Field& f = d.all[size_t(i)];
    FieldDef n = f.def;
    if (is_memo_field(f, d.vinfo.vfp)) {
      n.type = f.def.type == 'G' ? 'G' : 'M';
      if (f.def.type != 'M') n.flags |= kFieldBinary;
    } else if (f.def.type == '+' && f.def.length == 4) {
      n.type = 'I';
    } else if (f.def.type == 'O' && f.def.length == 8) {
      n.type = 'B';
    } else if (std::string_view("CVQNFDTLIYB").find(f.def.type) == std::string_view::npos ||
               (f.def.type == 'B' && !d.vinfo.vfp)) {
      n.type = 'C';  // raw bytes of types a new table cannot hold
      n.flags |= kFieldBinary;
    }
    if (f.def.type == 'F' && f.def.decimals + 2 > f.def.length && f.def.decimals > 0) n.type = 'N', n.decimals = 0;
    defs.push_back(n);
  }
  int page = codepage_supported(d.page) ? d.page : 1252;
  return write_whole(d.fs, path, defs, {}, page, true, OpenOptions{},
                     [this](Table& dst) { return dst.append_from(*this); });
}

Status Table::append_from(Table& src) {
  Impl& d = *impl_;
  if (&src == this) return Status::invalid(d.path + ": a table cannot append from itself");
  std::vector<int> map(d.visible.size(), -1);
  for (size_t i = 0; i < d.visible.size(); ++i) map[i] = src.field_index(d.visible_defs[i].name);
  QV_TRY(d.begin_change());
  auto saved = src.impl_->save();
  QV_TRY(src.go_top());
  std::vector<Value> values(d.visible.size());
  // Rows go down in batches of about a megabyte, each with one header update;
  // a row that cannot be stored ends the copy after the rows before it.
  std::vector<uint8_t> buf;
  const uint32_t batch = std::max<uint32_t>(1, kMaxChunkBytes / d.rec_len);
  buf.reserve(size_t(batch) * d.rec_len + 1);
  uint32_t pending = 0;
  Status result;
  while (!src.eof()) {
    for (size_t i = 0; i < map.size(); ++i) {
      if (map[i] < 0) {
        values[i] = Value::null();
        continue;
      }
      auto v = src.fetch(map[i]);
      if (!v) {
        result = v.status();
        break;
      }
      values[i] = std::move(v).value();
      // A null goes into a field that cannot hold one as its blank value.
    }
    if (!result) break;
    buf.resize(size_t(pending + 1) * d.rec_len);
    Status s = d.encode_row(values, buf.data() + size_t(pending) * d.rec_len);
    if (!s) {
      buf.resize(size_t(pending) * d.rec_len);
      result = Status(s.code(), d.path + ": row " + std::to_string(src.recno()) + " of " + src.path() + ": " +
                                    s.message());
      break;
    }
    if (++pending == batch) {
      s = d.append_encoded(buf, pending);
      pending = 0;
      buf.clear();
      if (!s) {
        result = s;
        break;
      }
    }
    s = src.skip(1);
    if (!s) {
      result = s;
      break;
    }
  }
  if (pending) {
    Status s = d.append_encoded(buf, pending);
    if (result) result = s;
  }
  Status r = src.impl_->restore(saved);
  if (result && !r) result = r;
  return result;
}

}  // namespace qv::dbf
