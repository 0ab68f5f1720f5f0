// The table engine: header and records of a DBF file, its memo file and the
// tags of its index file, kept in step on every change. This part reads the
// header and opens, locks and closes the files.
//
// Recovery of the record count on open (a power cut between the row bytes and
// the header update of an append): rows are always written before the count,
// so the file may hold complete rows past the count. Those whose deletion byte
// is ' ' or '*' are kept (counting stops at the first row with another byte,
// or at the 0x1A end marker, or at a row torn over the reserve of end-marker
// bytes a durable flush leaves past the rows: see table_impl.h) and a
// read-write open writes the repaired count.
// A trailing partial row is never read: a read-write open cuts it off, a
// read-only open ignores it. A file shorter than its count is damage: a
// read-only open shows the complete rows, a read-write open is refused.
//
#include <unistd.h>

#include "table_impl.h"


namespace qv::dbf {

// ---- locking and header counts ------------------------------------------

Status Table::Impl::lock_range(uint64_t off, uint64_t len) {
  for (int i = 0;; ++i) {
    Status s = file->lock_range(off, len);
    if (s || s.code() != StatusCode::Locked || i == kLockRetries) return s;
    pause(i);
  }
}

void Table::Impl::unlock_record(uint32_t r) {
  if (shared()) (void)file->unlock_range(kLockBase + r, 1);
}

Status Table::Impl::write_count() {
  uint8_t h[7];
  int y, m, d;
  today(&y, &m, &d);
  h[0] = header_year_byte(y);
  h[1] = uint8_t(m);
  h[2] = uint8_t(d);
  put_le32(h + 3, count);
  return put(1, h, sizeof h);
}

Status Table::Impl::refresh_count() {
  if (!shared()) return Status::ok();
  uint8_t b[4];
  size_t got = 0;
  QV_TRY(file->read_at(4, b, 4, &got));
  if (got == 4 && le32(b) > count) count = le32(b);
  return Status::ok();
}

Status Table::Impl::begin_change() {
  if (!writable()) return Status::invalid(path + ": opened read-only");
  if (closed) return Status::invalid(path + ": table is closed");
  // Index pages are cached per open, so two shared writers would each keep
  // their own picture of the tags: an indexed table changes only when open
  // exclusively.
  if (index && shared()) return Status::invalid(path + ": an indexed table can be changed only when opened exclusively");
  QV_TRY(mark_index_dirty());
  modified = true;
  return Status::ok();
}

Status Table::Impl::mark_index_dirty() {
  if (index && index_on_disk && !index_dirty) {
    QV_TRY(index->mark_dirty());
    index_dirty = true;
  }
  return Status::ok();
}

// ---- open ---------------------------------------------------------------

std::string Table::Impl::memo_candidate(const char* lower) const {
  std::string stem = stem_of(path);
  std::string ext = upper_ext(path) ? upper(lower) : std::string(lower);
  return stem + ext;
}

Result<std::string> Table::Impl::find_memo() const {
  const char* ext = vinfo.memo == MemoKind::Fpt ? ".fpt" : ".dbt";
  std::string stem = stem_of(path);
  std::string first = memo_candidate(ext);
  std::vector<std::string> names = {first, stem + ext, stem + upper(ext)};
  for (const auto& n : names)
    if (fs->exists(n)) return n;
  return Status::not_found(path + ": its memo file " + first + " is missing");
}

Status Table::Impl::parse_header() {
  auto sz = file->size();
  if (!sz) return sz.status();
  const uint64_t size = *sz;
  if (size < 32) return Status::corrupt(path + ": too short for a DBF header (" + std::to_string(size) + " bytes)");
  uint8_t h32[32];
  size_t got = 0;
  QV_TRY(file->read_at(0, h32, 32, &got));
  if (got != 32) return Status::corrupt(path + ": cannot read the header");
  version = h32[0];
  Status cs = classify(version, &vinfo);
  if (!cs) return Status(cs.code(), path + ": " + cs.message());
  count = le32(h32 + 4);
  header_len = le16(h32 + 8);
  rec_len = le16(h32 + 10);
  cp_byte = h32[29];
  page = codepage_of(cp_byte);
  const uint32_t desc_start = vinfo.dbase7 ? 68 : 32, desc_size = vinfo.dbase7 ? 48 : 32;
  if (header_len < desc_start + 1)
    return Status::corrupt(path + ": header length " + std::to_string(header_len) + " is too small");
  if (header_len > size)
    return Status::corrupt(path + ": header length " + std::to_string(header_len) + " is larger than the file (" +
                           std::to_string(size) + " bytes)");
  if (rec_len == 0) return Status::corrupt(path + ": record length is 0");
  std::vector<uint8_t> h(header_len);
  QV_TRY(file->read_at(0, h.data(), h.size(), &got));
  if (got != h.size()) return Status::corrupt(path + ": cannot read the header");
  uint32_t pos = desc_start, offset = 1;
  bool terminated = false;
  while (pos < header_len) {
    if (h[pos] == 0x0D) { terminated = true; break; }
    if (pos + desc_size > header_len) break;
    const uint8_t* d = h.data() + pos;
    Field f;
    size_t name_len = vinfo.dbase7 ? 32 : 11;
    std::string_view nm(reinterpret_cast<const char*>(d), name_len);
    nm = nm.substr(0, std::min(nm.find('\0'), nm.size()));
    std::string name;
    if (!decode_text(page, trim(nm), &name)) decode_text(1252, trim(nm), &name);
    f.def.name = name;
    f.def.type = char(d[vinfo.dbase7 ? 32 : 11]);
    f.def.length = d[vinfo.dbase7 ? 33 : 16];
    f.def.decimals = d[vinfo.dbase7 ? 34 : 17];
    f.def.flags = vinfo.vfp ? d[18] : 0;
    const int n = int(all.size()) + 1;
    if (f.def.name.empty() || f.def.type < 0x20)
      return Status::corrupt(path + ": field descriptor " + std::to_string(n) + " is damaged");
    if (f.def.length == 0)
      return Status::corrupt(path + ": field " + f.def.name + " has length 0");
    f.offset = offset;
    offset += f.def.length;
    f.system = (f.def.flags & kFieldSystem) || f.def.type == '0';
    if (f.def.type == '0' && iequals(f.def.name, "_NullFlags")) nullflags = int(all.size());
    all.push_back(f);
    pos += desc_size;
  }
  if (!terminated && pos < header_len && !all.empty())
    return Status::corrupt(path + ": field list is not terminated inside the header");
  if (offset > rec_len)
    return Status::corrupt(path + ": record length " + std::to_string(rec_len) + " is smaller than its fields need (" +
                           std::to_string(offset) + ")");
  int bit = 0;
  for (Field& f : all) {
    if (f.system) continue;
    if (f.def.type == 'V' || f.def.type == 'Q') f.var_bit = bit++;
    if (f.def.flags & kFieldNullable) f.null_bit = bit++;
  }
  if (bit > 0 && (nullflags < 0 || uint32_t(bit) > 8u * all[size_t(nullflags)].def.length)) {
    // Without room for the flags, treat the fields as plain ones.
    for (Field& f : all) f.null_bit = f.var_bit = -1;
  }
  for (Field& f : all) {
    if (f.system || f.null_bit >= 0 || f.var_bit >= 0 || is_memo_field(f, vinfo.vfp)) continue;
    const char t = f.def.type;
    if (t == 'C' && !(f.def.flags & kFieldBinary)) f.plain = Field::kPlainText;
    else if (t == 'N' || t == 'F') f.plain = Field::kPlainNumber;
    else if (t == 'D' && f.def.length == 8) f.plain = Field::kPlainDate;
  }
  bool has_memo = false;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].system) continue;
    visible.push_back(int(i));
    visible_defs.push_back(all[i].def);
    has_memo |= is_memo_field(all[i], vinfo.vfp);
  }
  if (has_memo && !vinfo.memo_supported)
    return Status::invalid(path + ": memo files of version " + hex2(version) + " tables are not supported");
  return Status::ok();
}

Status Table::Impl::recover_count() {
  auto sz = file->size();
  if (!sz) return sz.status();
  const uint64_t data = *sz - header_len;
  const uint64_t complete = data / rec_len;
  if (count > complete) {
    if (writable())
      return Status::corrupt(path + ": the header counts " + std::to_string(count) + " rows but the file holds " +
                             std::to_string(complete) + " (file cut short); open it read-only to copy what is left");
    count = uint32_t(complete);
    return Status::ok();
  }
  uint32_t kept = 0;
  if (complete > count) {
    std::vector<uint8_t> row(rec_len);
    size_t got = 0;
    for (uint64_t r = uint64_t(count) + 1; r <= complete && r <= 0xFFFFFFFEull; ++r) {
      const uint64_t off = uint64_t(header_len) + (r - 1) * rec_len;
      QV_TRY(file->read_at(off, row.data(), row.size(), &got));
      if (got != row.size() || (row[0] != ' ' && row[0] != '*') || shows_reserve(off, row.data())) break;
      ++kept;
    }
  }
  count += kept;
  if (!writable()) return Status::ok();
  const uint64_t end = uint64_t(header_len) + uint64_t(count) * rec_len;
  if (*sz > end) {
    uint8_t b = 0;
    size_t got = 0;
    QV_TRY(file->read_at(end, &b, 1, &got));
    if (b != 0x1A) {
      blocks.clear();
      QV_TRY(file->truncate(end));
      const uint8_t eof = 0x1A;
      QV_TRY(put(end, &eof, 1));
    }
  }
  if (kept) QV_TRY(write_count());
  return Status::ok();
}

bool Table::Impl::shows_reserve(uint64_t off, const uint8_t* row) const {
  constexpr uint64_t kSector = 512, kRun = 16;
  auto reserve_at = [&](uint64_t from, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i)
      if (row[from + i] != kReserveByte) return false;
    return true;
  };
  if (row[rec_len - 1] == kReserveByte) return true;
  for (uint64_t s = (off / kSector + 1) * kSector; s < off + rec_len; s += kSector)
    if (reserve_at(s - off, std::min(kRun, off + rec_len - s))) return true;
  return false;
}

void Table::Impl::top_up_reserve() {
  if (shared() || !writable() || count == count_at_sync) return;
  const uint64_t marker = row_offset(count + 1);
  if (reserve_end > marker + 1 && reserve_end - (marker + 1) >= kReserveBytes / 2) return;
  const uint64_t end = (marker + 1 + kReserveBytes + 4095) & ~uint64_t(4095);
  const std::vector<uint8_t> bytes(end - (marker + 1), kReserveByte);
  if (put(marker + 1, bytes.data(), bytes.size())) reserve_end = end;
}

void Table::Impl::cut_reserve() {
  if (reserve_end == 0) return;
  reserve_end = 0;
  const uint64_t end = row_offset(count + 1) + 1;
  auto sz = file->size();
  if (!sz || *sz <= end) return;
  blocks.drop(end, *sz - end);
  (void)file->truncate(end);  // a reserve left behind is harmless: no rows, no damage
}

IndexStamp Table::Impl::current_stamp(bool with_time) {
  IndexStamp s;
  s.record_count = count;
  auto sz = file->size();
  s.table_size = sz ? *sz : 0;
  s.generation = with_time ? uint64_t(file->mtime_ns()) : 0;
  return s;
}

Status Table::Impl::make_index(const std::vector<TagDef>& defs, bool on_disk) {
  std::vector<Tag> parsed;
  std::vector<IndexTagInfo> infos;
  for (const auto& d : defs) {
    auto t = parse_tag(d);
    if (!t) return t.status();
    for (const auto& p : parsed)
      if (iequals(p.def.name, d.name)) return Status::invalid(path + ": tag " + d.name + " given twice");
    infos.push_back({d.name, d.expression, t->length});
    parsed.push_back(std::move(t).value());
  }
  index.reset();
  std::unique_ptr<File> f;
  if (on_disk) {
    auto r = fs->open(index_path, OpenFlags::CreateTruncate);
    if (!r) return r.status();
    f = std::move(r).value();
  } else {
    private_fs = std::make_unique<MemoryFs>();
    auto r = private_fs->open("index", OpenFlags::CreateTruncate);
    if (!r) return r.status();
    f = std::move(r).value();
  }
  auto idx = IndexFile::create(std::move(f), infos, map_index());
  if (!idx) return idx.status();
  index = std::move(idx).value();
  index_on_disk = on_disk;
  index_dirty = false;
  for (size_t i = 0; i < parsed.size(); ++i) parsed[i].slot = int(i);
  tags = std::move(parsed);
  tag_defs = defs;
  order = -1;
  order_name.clear();
  return rebuild_tags();
}

Status Table::Impl::open_index() {
  index_path = stem_of(path) + ".qvx";
  if (opts.without_index && !writable()) return Status::ok();
  if (!fs->exists(index_path)) {
    if (opts.tags.empty()) return Status::ok();
    return make_index(opts.tags, writable() && !shared());
  }
  auto f = fs->open(index_path, writable() && !shared() ? OpenFlags::ReadWrite : OpenFlags::ReadOnly);
  if (!f) return f.status();
  const int64_t index_time = f.value()->mtime_ns();
  auto idx = IndexFile::open(std::move(f).value(), map_index());
  if (!idx) {
    if (opts.tags.empty())
      return Status(idx.status().code(), idx.status().message() +
                                             " (the index file cannot be rebuilt without its tag definitions)");
    return make_index(opts.tags, writable() && !shared());
  }
  std::vector<TagDef> defs;
  std::vector<Tag> parsed;
  const auto& infos = idx.value()->tags();
  for (size_t i = 0; i < infos.size(); ++i) {
    TagDef d{infos[i].name, infos[i].expression};
    auto t = parse_tag(d);
    if (!t || t->length != infos[i].key_length) {
      if (!opts.tags.empty()) return make_index(opts.tags, writable() && !shared());
      return Status::corrupt(index_path + ": tag " + d.name + " does not match the table" +
                             (t ? std::string() : ": " + t.status().message()));
    }
    t->slot = int(i);
    defs.push_back(d);
    parsed.push_back(std::move(t).value());
  }
  IndexStamp st = idx.value()->stamp();
  IndexStamp now = current_stamp();
  bool stale = !idx.value()->clean() || st.record_count != now.record_count || st.table_size != now.table_size ||
               (st.generation != 0 && now.generation != 0 && st.generation != uint64_t(now.generation));
  // A stamp without the table's time (a durable flush's, see flush): the
  // table must not have changed after the index file was last written.
  if (st.generation == 0 && now.generation != 0 && index_time != 0 && now.generation > uint64_t(index_time))
    stale = true;
  // A shared open never rewrites the index file another open may be reading.
  if (stale) return make_index(defs, writable() && !shared());
  index = std::move(idx).value();
  index_on_disk = true;
  tags = std::move(parsed);
  tag_defs = defs;
  return Status::ok();
}

namespace {

// Whether a packed file is whole: its header parses (a known version, a header that holds a
// terminated field list, a record length) and its size is header + count x record length, with
// or without the end mark. A pack that stopped before its file was complete fails this.
bool packed_file_sound(Fs& fs, const std::string& file) {
  auto f = fs.open(file, OpenFlags::ReadOnly);
  if (!f) return false;
  auto sz = f.value()->size();
  if (!sz || *sz < 33) return false;
  uint8_t h[32];
  size_t got = 0;
  if (!f.value()->read_at(0, h, 32, &got) || got != 32) return false;
  VersionInfo info;
  if (!classify(h[0], &info)) return false;
  const uint64_t count = le32(h + 4), header = le16(h + 8), rec = le16(h + 10);
  if (rec == 0 || header < 33 || header > *sz) return false;
  std::vector<uint8_t> desc(size_t(header - 32));
  if (!f.value()->read_at(32, desc.data(), desc.size(), &got) || got != desc.size()) return false;
  if (std::find(desc.begin(), desc.end(), uint8_t(0x0D)) == desc.end()) return false;
  const uint64_t rows_end = header + count * rec;
  if (*sz == rows_end) return true;
  if (*sz != rows_end + 1) return false;
  uint8_t end = 0;
  return f.value()->read_at(rows_end, &end, 1, &got) && got == 1 && end == 0x1A;
}

// What a commit marker says: a pack's (the text "pack", or any other) replaces the table and the
// memo files that have a `.new` beside them; a whole write's ("copy", then a line "memo" and a line
// "index" when the new table has those files) replaces the index file too and removes the memo or
// index file the new table does not have. Read again on each try, so a finish that stopped half way
// is carried on from where it stopped.
struct Commit {
  bool whole_write = false, memo = false, index = false;
};

Commit read_commit(Fs& fs, const std::string& marker) {
  Commit c;
  auto f = fs.open(marker, OpenFlags::ReadOnly);
  if (!f) return c;
  char text[32] = {};
  size_t got = 0;
  if (!f.value()->read_at(0, text, sizeof text - 1, &got)) return c;
  const std::string_view t(text, got);
  c.whole_write = t.starts_with("copy\n");
  c.memo = c.whole_write && t.find("\nmemo\n") != std::string_view::npos;
  c.index = c.whole_write && t.find("\nindex\n") != std::string_view::npos;
  return c;
}

}  // namespace

Status write_commit_marker(Fs* fs, const std::string& marker, std::string_view text) {
  // Written beside and renamed in, so a marker is there whole or not at all.
  const std::string part = marker + ".part";
  {
    auto mk = fs->open(part, OpenFlags::CreateTruncate);
    if (!mk) return mk.status();
    Status s = mk.value()->write_at(0, text.data(), text.size());
    if (s) s = mk.value()->sync();
    if (!s) {
      mk.value().reset();
      (void)fs->remove(part);
      return s;
    }
  }
  return fs->rename(part, marker);
}

Status settle_replacement(Fs* fs, const std::string& path, std::vector<std::string>* notices) {
  const std::string marker = path + ".commit", tnew = path + ".new", stem = stem_of(path);
  const std::string index = stem + ".qvx", index_new = index + ".new";
  const char* exts[] = {".fpt", ".dbt"};
  std::vector<std::pair<std::string, std::string>> memos;
  for (const char* e : exts) {
    for (const std::string& m : {stem + (upper_ext(path) ? upper(e) : std::string(e)), stem + e, stem + upper(e)})
      if (fs->exists(m + ".new") && std::find(memos.begin(), memos.end(), std::pair(m + ".new", m)) == memos.end())
        memos.emplace_back(m + ".new", m);
  }
  if (!fs->exists(marker)) {  // never committed: the table stays, the new files go
    for (auto& m : memos) (void)fs->remove(m.first);
    for (const std::string& f : {tnew, index_new, marker + ".part"})
      if (fs->exists(f)) (void)fs->remove(f);
    return Status::ok();
  }
  const Commit c = read_commit(*fs, marker);
  if (fs->exists(tnew) && !packed_file_sound(*fs, tnew)) {
    // A new file that is not whole never replaces the table: the table stays as it was and the
    // new files are set aside (not removed) for whoever wants to look at them.
    for (auto& m : memos) (void)fs->rename(m.first, m.first + kSetAside);
    if (fs->exists(index_new)) (void)fs->rename(index_new, index_new + kSetAside);
    (void)fs->rename(tnew, tnew + kSetAside);
    if (notices)
      notices->push_back(path + ": an unfinished " + (c.whole_write ? "copy" : "pack") + " left a damaged " + tnew +
                         "; the table was kept and the file set aside as " + tnew + kSetAside);
    return fs->remove(marker);
  }
  for (auto& [from, to] : memos) QV_TRY(fs->rename(from, to));
  if (c.whole_write) {
    if (fs->exists(index_new)) QV_TRY(fs->rename(index_new, index));
    const std::string memo = stem + (upper_ext(path) ? ".FPT" : ".fpt");
    if (!c.memo && fs->exists(memo)) QV_TRY(fs->remove(memo));
    if (!c.index && fs->exists(index)) QV_TRY(fs->remove(index));
  }
  if (fs->exists(tnew)) QV_TRY(fs->rename(tnew, path));
  return fs->remove(marker);
}

Status Table::Impl::settle_pack() { return settle_replacement(fs, path, &notices); }

Status Table::Impl::take_lock() {
  if (opts.exclusive) return file->lock(LockKind::Exclusive);
  for (int i = 0;; ++i) {
    Status s = file->lock(LockKind::Shared);
    if (s || s.code() != StatusCode::Locked || i == kLockRetries) return s;
    pause(i);
  }
}

Status Table::Impl::open_file() {
  auto f = fs->open(path, writable() ? OpenFlags::ReadWrite : OpenFlags::ReadOnly);
  if (!f) return f.status();
  file = std::move(f).value();
  blocks = BlockCache(opts.exclusive ? opts.cache_bytes : 0);
  return take_lock();
}

Status Table::Impl::open_all() {
  QV_TRY(open_file());
  // Only an exclusive read-write open finishes or undoes a pack another open left: a read-only
  // or shared one reads the table as it is and leaves those files alone.
  if (writable() && !shared() && (fs->exists(path + ".commit") || fs->exists(path + ".new"))) {
    file.reset();
    QV_TRY(settle_pack());
    QV_TRY(open_file());
  }
  QV_TRY(parse_header());
  QV_TRY(recover_count());
  count_at_sync = count;
  map_file();
  bool has_memo = false;
  for (int i : visible) has_memo |= is_memo_field(all[size_t(i)], vinfo.vfp);
  if (has_memo) {
    auto mp = find_memo();
    if (!mp) return mp.status();
    memo_path = mp.value();
    auto mf = fs->open(memo_path, writable() ? OpenFlags::ReadWrite : OpenFlags::ReadOnly);
    if (!mf) return mf.status();
    auto m = Memo::open(std::move(mf).value(), vinfo.memo);
    if (!m) return m.status();
    memo = std::move(m).value();
  }
  QV_TRY(open_index());
  return top();
}

// ---------------------------------------------------------------------------

Table::Table() : impl_(std::make_unique<Impl>()) { impl_->self = this; }

// A failure has nowhere to go from a destructor. Callers that need the outcome call close
// themselves; the second call then does nothing.
Table::~Table() { (void)close(); }

namespace {

Status validate_fields(const std::vector<FieldDef>& fields, std::vector<FieldDef>* out, bool as_given) {
  if (fields.empty()) return Status::invalid("a table needs at least one field");
  if (fields.size() > 254) return Status::invalid("a table holds at most 254 fields");
  for (const FieldDef& in : fields) {
    FieldDef f = in;
    f.name = upper(in.name);
    const std::string col = "field " + (f.name.empty() ? std::string("(no name)") : f.name);
    if (f.name.empty() || f.name.size() > 10) return Status::invalid(col + ": names have 1 to 10 characters");
    for (size_t i = 0; i < f.name.size(); ++i) {
      char c = f.name[i];
      bool ok = (c >= 'A' && c <= 'Z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
      if (!ok) return Status::invalid(col + ": names take letters, digits and '_'");
    }
    for (const FieldDef& o : *out)
      if (o.name == f.name) return Status::invalid(col + ": given twice");
    f.flags &= uint8_t(kFieldNullable | kFieldBinary);
    switch (f.type) {
      case 'C': case 'V': case 'Q':
        if (f.length < 1 || f.length > 254) return Status::invalid(col + ": width 1 to 254");
        f.decimals = 0;
        break;
      case 'N': case 'F':
        if (f.length < 1 || f.length > 20) return Status::invalid(col + ": width 1 to 20");
        if (f.decimals > 0 && f.decimals + 2 > f.length)
          return Status::invalid(col + ": decimals must leave room for a digit and the point");
        break;
      // Fixed widths. The decimals byte means nothing to these values (a Y field always counts
      // ten-thousandths): a copy keeps the source's, a new table gets the usual one.
      case 'D': case 'T': f.length = 8; if (!as_given) f.decimals = 0; break;
      case 'L': f.length = 1; if (!as_given) f.decimals = 0; break;
      case 'M': case 'G': f.length = 4; if (!as_given) f.decimals = 0; break;
      case 'I': f.length = 4; if (!as_given) f.decimals = 0; break;
      case 'Y': f.length = 8; if (!as_given) f.decimals = 4; break;
      case 'B': f.length = 8; if (f.decimals > 18) f.decimals = 18; break;
      default:
        return Status::invalid(col + ": type " + std::string(1, f.type) + " cannot be created");
    }
    out->push_back(f);
  }
  return Status::ok();
}

// The table file at `path`, locked exclusively, so that it can be replaced while no other open
// holds it (Locked when one does); null when there is none.
Result<std::unique_ptr<File>> hold_existing(Fs* fs, const std::string& path) {
  if (!fs->exists(path)) return std::unique_ptr<File>();
  auto old = fs->open(path, OpenFlags::ReadWrite);
  if (!old) return old.status();
  std::unique_ptr<File> held = std::move(old).value();
  QV_TRY(held->lock(LockKind::Exclusive));
  return held;
}

}  // namespace

Status write_new_table(Fs* fs, const std::string& path, const std::vector<FieldDef>& fields, int page,
                       bool as_given) {
  std::vector<FieldDef> defs;
  QV_TRY(validate_fields(fields, &defs, as_given));
  int bits = 0;
  bool has_memo = false;
  for (const auto& f : defs) {
    if (f.type == 'V' || f.type == 'Q') ++bits;
    if (f.flags & kFieldNullable) ++bits;
    has_memo |= f.type == 'M' || f.type == 'G';
  }
  if (bits) {
    FieldDef nf;
    nf.name = "_NullFlags";
    nf.type = '0';
    nf.length = uint8_t((bits + 7) / 8);
    nf.flags = kFieldSystem | kFieldBinary;
    defs.push_back(nf);
  }
  const uint32_t header_len = 32 + 32 * uint32_t(defs.size()) + 1 + 263;
  uint32_t rec_len = 1;
  for (const auto& f : defs) rec_len += f.length;
  if (rec_len > 65500) return Status::invalid(path + ": record of " + std::to_string(rec_len) + " bytes is too long");
  std::vector<uint8_t> h(header_len + 1, 0);
  int y, m, d;
  today(&y, &m, &d);
  h[0] = 0x30;
  h[1] = header_year_byte(y);
  h[2] = uint8_t(m);
  h[3] = uint8_t(d);
  put_le16(h.data() + 8, uint16_t(header_len));
  put_le16(h.data() + 10, uint16_t(rec_len));
  h[28] = has_memo ? 0x02 : 0x00;
  h[29] = codepage_byte(page) ? codepage_byte(page) : 0x03;
  uint32_t off = 1;
  for (size_t i = 0; i < defs.size(); ++i) {
    uint8_t* p = h.data() + 32 + 32 * i;
    std::memcpy(p, defs[i].name.data(), std::min<size_t>(defs[i].name.size(), 10));
    p[11] = uint8_t(defs[i].type);
    put_le32(p + 12, off);
    p[16] = defs[i].length;
    p[17] = defs[i].decimals;
    p[18] = defs[i].flags;
    off += defs[i].length;
  }
  h[32 + 32 * defs.size()] = 0x0D;
  h[header_len] = 0x1A;
  // Never replace a table that another open holds.
  auto held = hold_existing(fs, path);
  if (!held) return held.status();
  auto f = fs->open(path, OpenFlags::CreateTruncate);
  if (!f) return f.status();
  QV_TRY(f.value()->write_at(0, h.data(), h.size()));
  const std::string stem = stem_of(path);
  const std::string memo_path = stem + (upper_ext(path) ? ".FPT" : ".fpt");
  if (has_memo) {
    auto mf = fs->open(memo_path, OpenFlags::CreateTruncate);
    if (!mf) return mf.status();
    auto mm = Memo::create(std::move(mf).value(), MemoKind::Fpt, 64);
    if (!mm) return mm.status();
  } else if (fs->exists(memo_path)) {
    QV_TRY(fs->remove(memo_path));
  }
  if (fs->exists(stem + ".qvx")) QV_TRY(fs->remove(stem + ".qvx"));
  return Status::ok();
}

Result<std::unique_ptr<Table>> Table::create(const std::string& path, const std::vector<FieldDef>& fields,
                                             const std::vector<TagDef>& tags, const OpenOptions& options) {
  Fs* fs = options.fs ? options.fs : &posix_fs();
  if (options.read_only) return Status::invalid(path + ": a table cannot be created read-only");
  QV_TRY(write_new_table(fs, path, fields, 1252, false));
  OpenOptions o = options;
  o.tags = tags;
  return open(path, o);
}

namespace {

// The temporary name a whole write uses beside `path`: hidden, with the process id, and with the
// extension kept so that the memo and index files follow it (".copia.part-123.dbf",
// ".copia.part-123.fpt", ".copia.part-123.qvx").
std::string part_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::string stem = stem_of(path);
  return path.substr(0, base) + "." + stem.substr(base) + ".part-" + std::to_string(::getpid()) +
         path.substr(stem.size());
}

// Puts `from` in place of `to`; with no `from`, a `to` left from an earlier table goes.
Status move_over(Fs* fs, const std::string& from, const std::string& to) {
  if (fs->exists(from)) return fs->rename(from, to);
  if (fs->exists(to)) return fs->remove(to);
  return Status::ok();
}

std::string memo_ext_of(const std::string& path) { return upper_ext(path) ? ".FPT" : ".fpt"; }

// Where no table is: the memo and index files first, the table last (until it is there, nothing is).
Status put_in(Fs* fs, const std::string& part, const std::string& path) {
  const std::string part_stem = stem_of(part), stem = stem_of(path), memo_ext = memo_ext_of(path);
  QV_TRY(move_over(fs, part_stem + memo_ext, stem + memo_ext));
  QV_TRY(move_over(fs, part_stem + ".qvx", stem + ".qvx"));
  return fs->rename(part, path);
}

// Over a table: a table and its memo are two files no one rename swaps, so the new ones take the
// names beside it that a pack uses, the commit marker says which the new table has, and only then
// are they renamed over. A stop before the marker leaves the old table, memo and index (the next
// read-write open removes the new files); one after it, the new ones (that open finishes the
// renames). Never a table beside another's memo.
Status swap_in(Fs* fs, const std::string& part, const std::string& path) {
  const std::string part_stem = stem_of(part), stem = stem_of(path), memo_ext = memo_ext_of(path);
  const std::string marker = path + ".commit";
  const bool memo = fs->exists(part_stem + memo_ext), index = fs->exists(part_stem + ".qvx");
  // The table first: a `.new` table is what tells an open to look for the rest.
  Status s = fs->rename(part, path + ".new");
  if (s && memo) s = fs->rename(part_stem + memo_ext, stem + memo_ext + ".new");
  if (s && index) s = fs->rename(part_stem + ".qvx", stem + ".qvx.new");
  if (s) s = write_commit_marker(fs, marker, std::string("copy\n") + (memo ? "memo\n" : "") + (index ? "index\n" : ""));
  if (!s) {
    if (fs->exists(marker)) (void)fs->remove(marker);
    (void)settle_replacement(fs, path, nullptr);
    return s;
  }
  return settle_replacement(fs, path, nullptr);
}

}  // namespace

Status write_whole(Fs* fs, const std::string& path, const std::vector<FieldDef>& fields,
                   const std::vector<TagDef>& tags, int page, bool as_given, const OpenOptions& options,
                   const std::function<Status(Table&)>& fill) {
  // Never replace a table that another open holds; ours stays locked until the new one is in.
  auto held = hold_existing(fs, path);
  if (!held) return held.status();
  const std::string part = part_name(path);
  const std::string part_stem = stem_of(part);
  Status s = write_new_table(fs, part, fields, page, as_given);
  if (s) {
    OpenOptions o = options;
    o.fs = fs;
    o.read_only = false;
    o.tags = tags;
    auto t = Table::open(part, o);
    s = t ? fill(*t.value()) : t.status();
    if (s) s = t.value()->flush(true);
    if (t) {
      const Status c = t.value()->close();
      if (s) s = c;
    }
  }
  if (s) s = held.value() ? swap_in(fs, part, path) : put_in(fs, part, path);
  if (s) return s;
  for (const std::string& f : {part, part_stem + memo_ext_of(path), part_stem + ".qvx"})
    if (fs->exists(f)) (void)fs->remove(f);
  // Messages name the table asked for, not the temporary one.
  std::string m = s.message();
  for (size_t at; (at = m.find(part)) != std::string::npos;) m.replace(at, part.size(), path);
  return Status(s.code(), std::move(m));
}

Status Table::create_whole(const std::string& path, const std::vector<FieldDef>& fields,
                           const std::vector<TagDef>& tags, const std::function<Status(Table&)>& fill,
                           const OpenOptions& options) {
  Fs* fs = options.fs ? options.fs : &posix_fs();
  if (options.read_only) return Status::invalid(path + ": a table cannot be created read-only");
  return write_whole(fs, path, fields, tags, 1252, false, options, fill);
}

Result<std::unique_ptr<Table>> Table::open(const std::string& path, const OpenOptions& options) {
  std::unique_ptr<Table> t(new Table);
  Impl& d = *t->impl_;
  d.fs = options.fs ? options.fs : &posix_fs();
  d.opts = options;
  d.path = path;
  Status s = d.open_all();
  if (!s) {
    d.closed = true;  // never write into a file that did not open cleanly
    d.index.reset();
    d.memo.reset();
    d.unmap_file();
    d.file.reset();
    return s;
  }
  return t;
}

Status Table::close() {
  Impl& d = *impl_;
  if (d.closed) return Status::ok();
  d.closed = true;
  Status result;
  bool touched = false;
  if (d.file && d.writable() && d.modified) {
    int y, m, dd;
    today(&y, &m, &dd);
    uint8_t date[3] = {header_year_byte(y), uint8_t(m), uint8_t(dd)};
    result = d.put(1, date, 3);
    touched = true;
  }
  d.unmap_file();
  if (d.file) d.cut_reserve();
  // The stamp goes last, after every write to the table it describes.
  if (d.index && d.index_on_disk && (d.index_dirty || touched) && d.writable() && d.file) {
    Status s = d.index->flush_clean(d.current_stamp(), false);
    if (result) result = s;
  }
  d.index.reset();
  d.memo.reset();
  d.file.reset();
  return result;
}

const std::string& Table::path() const { return impl_->path; }
const std::vector<std::string>& Table::notices() const { return impl_->notices; }
uint8_t Table::version() const { return impl_->version; }
uint8_t Table::codepage() const { return impl_->cp_byte; }
const std::vector<FieldDef>& Table::fields() const { return impl_->visible_defs; }
const std::vector<TagDef>& Table::tags() const { return impl_->tag_defs; }
uint32_t Table::record_count() const { return impl_->count; }
const Status& Table::last_error() const { return impl_->last_error; }

// Gives the number by which fetch and replace know the field, or -1. Case and surrounding blanks
// do not matter.
int Table::field_index(std::string_view name) const {
  const auto& v = impl_->visible_defs;
  for (size_t i = 0; i < v.size(); ++i)
    if (iequals(v[i].name, trim(name))) return int(i);
  return -1;
}

Status Table::flush(bool durable) {
  Impl& d = *impl_;
  if (d.closed) return Status::invalid(d.path + ": table is closed");
  if (!durable || !d.writable()) return Status::ok();
  if (d.memo) QV_TRY(d.memo->sync());
  d.top_up_reserve();
  QV_TRY(d.file->sync());
  d.count_at_sync = d.count;
  // Only the rows need the disk: the index can always be rebuilt from them.
  // It is stamped clean without a sync: its clean header lists every page
  // written since the index was last synced, with their checksums, and a
  // table whose rows changed has a new stamp, so after a power cut that lost
  // any of those pages or the header open finds the index wrong and rebuilds
  // it. Only a change that left the stamp as it was (the same count, size
  // and time) syncs the index too, since an old clean header would then
  // still match the table. The next change marks it dirty again.
  //
  // A table that grew since the last stamp cannot match any older clean
  // header, so its stamp goes without the table's time (asking for it would
  // cost an inode write in the next sale's sync, see File::mtime_ns); open
  // then checks instead that the table was not changed after the index file
  // was last written (the table's time against the index file's).
  if (d.index && d.index_on_disk && d.index_dirty) {
    const IndexStamp last = d.index->stamp();
    IndexStamp now = d.current_stamp(false);
    const bool grew = now.record_count != last.record_count || now.table_size != last.table_size;
    if (!grew) now.generation = uint64_t(d.file->mtime_ns());
    const bool same = !grew && now.generation == last.generation;
    QV_TRY(d.index->flush_clean(now, same));
    d.index_dirty = false;
  }
  return Status::ok();
}

}  // namespace qv::dbf
