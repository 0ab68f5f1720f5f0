// The table engine: header and records of a DBF file, its memo file and the
// tags of its index file, kept in step on every change.
//
// Recovery of the record count on open (a power cut between the row bytes and
// the header update of an append): rows are always written before the count,
// so the file may hold complete rows past the count. Those whose deletion byte
// is ' ' or '*' are kept (counting stops at the first row with another byte,
// or at the 0x1A end marker) and a read-write open writes the repaired count.
// A trailing partial row is never read: a read-write open cuts it off, a
// read-only open ignores it. A file shorter than its count is damage: a
// read-only open shows the complete rows, a read-write open is refused.
//
// Pack and zap write a new table (and memo) beside the old ones, then a
// commit marker, then rename over; an open that finds the marker finishes the
// renames, one that finds new files without a marker removes them.
#include "table.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "block_cache.h"
#include "codepage.h"
#include "fieldtext.h"
#include "index_file.h"
#include "memo.h"

namespace qv::dbf {
namespace {

// Byte kLockBase itself is the append lock and row r uses byte kLockBase + r. Rows number from 1,
// so a row lock cannot collide with the append lock.
constexpr uint64_t kLockBase = 0x40000000;  // record locks live past any real file size
// Retries after the first attempt: a lock is tried up to six times, with pauses of 20, 40, 60, 80
// and 100 ms between them, so a caller waits about 300 ms before it sees Locked.
constexpr int kLockRetries = 5;
// One mebibyte. It bounds the read-ahead of read_row, the output buffer of pack_impl and the
// batches of append_from; append_rows frees its buffer once it has grown beyond four times this.
constexpr uint32_t kMaxChunkBytes = 1 << 20;
// Longest key of a tag in bytes, summed over its fields. The message in parse_tag spells out the
// same 240, so the two must change together.
constexpr size_t kMaxKey = 240;

// These helpers build numbers byte by byte, so they work at any alignment and on any host byte
// order. The bytes 34 12 read as 0x1234 here.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }
void put_le16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put_le32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void put_be32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[3 - i] = uint8_t(v >> (8 * i)); }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
void put_le64(uint8_t* p, uint64_t v) { put_le32(p, uint32_t(v)); put_le32(p + 4, uint32_t(v >> 32)); }

// Shows the low eight bits only, which is enough for the version and code page bytes it is used
// on: 0x8B gives "0x8B".
std::string hex2(unsigned v) {
  static const char* d = "0123456789ABCDEF";
  return std::string("0x") + d[(v >> 4) & 15] + d[v & 15];
}

// Changes ASCII letters only. Bytes of multi-byte UTF-8 characters pass through unchanged, so
// upper keeps the length and iequals can compare sizes first.
char up(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
std::string upper(std::string_view s) {
  std::string o(s);
  for (auto& c : o) c = up(c);
  return o;
}
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return false;
  return true;
}

// Path without its extension, from which the memo and index file names are built. A dot before the
// last slash belongs to a directory: "shop/orders.dbf" gives "shop/orders", while "shop.d/orders"
// comes back whole.
std::string stem_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}
// Looks at the first character after the dot only, so ".DBF" and ".Dbf" both count as upper case.
// A path without an extension, or one that ends in a dot, gives false through the size test.
bool upper_ext(const std::string& path) {
  std::string stem = stem_of(path);
  if (stem.size() + 1 >= path.size()) return false;
  char c = path[stem.size() + 1];
  return c >= 'A' && c <= 'Z';
}

// Called without a precision, to_chars writes the shortest text that reads back as the same
// double, so 0.1 becomes "0.1". That form is far shorter than the buffer, so the result code needs
// no check.
std::string double_text(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// One field of the record layout, system fields included. parse_header fills it once; the two bit
// numbers stay -1 when the field has no such flag, which null_bit_set and set_null_bit take as "no
// bit".
struct Field {
  FieldDef def;
  uint32_t offset = 0;  // from the start of the record (deletion byte = 0)
  int null_bit = -1;    // bit in _NullFlags telling the value is null
  int var_bit = -1;     // bit telling a V/Q field holds its length in its last byte
  bool system = false;
  // Plain C, N/F and D fields (no null or length bit, not binary, not memo)
  // take their usual values without the general conversions.
  enum : uint8_t { kSlow, kPlainText, kPlainNumber, kPlainDate } plain = kSlow;
};

bool all_ascii(std::string_view s) {
  for (char c : s)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

// What the version byte decides about the rest of the file: the header layout, the meaning of some
// field types and the kind of memo file.
struct VersionInfo {
  bool vfp = false;
  bool dbase7 = false;
  MemoKind memo = MemoKind::Dbt3;
  bool memo_supported = true;
};

// What a version byte means, or why it is refused.
Status classify(uint8_t v, VersionInfo* info) {
  // Each case sets only what differs from the defaults of VersionInfo, so the caller must pass a
  // fresh one.
  switch (v) {
    case 0x30: case 0x31: case 0x32:
      info->vfp = true; info->memo = MemoKind::Fpt; return Status::ok();
    case 0xF5: case 0xFB:
      info->memo = MemoKind::Fpt; return Status::ok();
    case 0x03: case 0x43: case 0x63: case 0x83:
      info->memo = MemoKind::Dbt3; return Status::ok();
    case 0x8B: case 0xCB: case 0xB3:
      info->memo = MemoKind::Dbt4; return Status::ok();
    case 0x04: case 0x8C:
      info->dbase7 = true; info->memo = MemoKind::Dbt4; return Status::ok();
    case 0xE5:
      // The table is still accepted here. parse_header refuses it later, and only when one of its
      // visible fields is a memo field.
      info->memo_supported = false; return Status::ok();
    case 0x02:
      return Status::invalid("dBase II tables (version byte 0x02) are not supported");
    default:
      return Status::corrupt("not a DBF table (unknown version byte " + hex2(v) + ")");
  }
}

// The same letter means different things by version: B is a memo pointer of 10 digits in older
// tables but a double in Visual FoxPro ones. M counts as a memo at any length, and memo_read and
// encode then tell binary from decimal pointers by the length 4.
bool is_memo_field(const Field& f, bool vfp) {
  char t = f.def.type;
  if (t == 'M') return true;
  if (vfp) return (t == 'G' || t == 'P' || t == 'W') && f.def.length == 4;
  return (t == 'B' || t == 'G' || t == 'P') && f.def.length == 10;
}

// Decides what "blank" means for a field: zero bytes for the binary types and 4-byte memo
// pointers, spaces for the rest, including memo pointers written as digits.
bool binary_layout(const Field& f, bool vfp) {
  char t = f.def.type;
  if (t == 'I' || t == 'Y' || t == 'T' || (t == 'B' && vfp)) return true;
  return is_memo_field(f, vfp) && f.def.length == 4;
}

// Years are stored as an offset from 1900 in one byte, so 2024 becomes 124. The byte can express
// years up to 2155.
uint8_t header_year_byte(int year) { return uint8_t(year - 1900); }

void today(int* y, int* m, int* d) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);  // the shop's own date, as other DBF writers put it
  *y = tm.tm_year + 1900;
  *m = tm.tm_mon + 1;
  *d = tm.tm_mday;
}

// Sortable bytes of binary numbers: big-endian with the sign bit flipped.
std::string sortable32(uint32_t v) {
  // Flipping the sign bit makes plain byte comparison agree with numeric order: -1 becomes 7F FF
  // FF FF, 0 becomes 80 00 00 00 and 1 becomes 80 00 00 01.
  v ^= 0x80000000u;
  uint8_t b[4];
  put_be32(b, v);
  return std::string(reinterpret_cast<char*>(b), 4);
}
std::string sortable64(uint64_t v) {
  v ^= 0x8000000000000000ull;
  std::string s(8, '\0');
  // The shift runs from 56 down to 0, so the most significant byte comes first.
  for (int i = 0; i < 8; ++i) s[size_t(i)] = char(v >> (56 - 8 * i));
  return s;
}

// "column NAME" for messages, built only when a message is.
struct ColumnName {
  // A reference, not a copy: the name must outlive this object. In encode it refers to the field's
  // own definition, which does.
  const std::string& name;
};
std::string operator+(const ColumnName& c, const char* s) { return "column " + c.name + s; }

// A tag with its expression resolved to fields. Its keys all have the fixed width `length`, the
// sum of the widths of its fields, which is what lets TagKeys pack them without separators.
struct Tag {
  TagDef def;
  int slot = -1;            // tag number in the index file
  std::vector<int> fields;  // into all_
  uint16_t length = 0;
};

}  // namespace

// All state of one open table and the work behind the public methods. open_all builds it in a
// fixed order. A change starts with begin_change, then writes the row bytes and last updates the
// tags, so an interrupted change finds the index file already marked as dirty. Moves load a row
// first and set recno and at_eof after that.
struct Table::Impl {
  // Set by the constructor of Table. The row filter takes a Table, so visible_now needs the way
  // back to the owner.
  Table* self = nullptr;
  Fs* fs = nullptr;
  OpenOptions opts;
  std::string path, memo_path, index_path;
  // Holds the lock taken on open. The memory view belongs to it, so unmap_file has to run before
  // this is replaced or reset.
  std::unique_ptr<File> file;
  std::unique_ptr<Memo> memo;
  std::unique_ptr<IndexFile> index;
  std::unique_ptr<MemoryFs> private_fs;  // holds an index rebuilt for a read-only open
  // False for an index built in private_fs; such an index is neither marked dirty nor stamped,
  // since it ends with this open.
  bool index_on_disk = false;
  // True from the first change until a durable flush stamps the index clean. It keeps mark_dirty
  // to one call per run of changes.
  bool index_dirty = false;
  // Set by begin_change and not reset by flush; it makes close write the date of last change into
  // the header.
  bool modified = false;
  // Also set by an open that failed, so that the destructor's call of close returns before it
  // writes anything.
  bool closed = false;

  uint8_t version = 0x30, cp_byte = 0x03;
  int page = 1252;
  VersionInfo vinfo;
  // header_len is the file offset of row 1, and rec_len includes the deletion byte. In a shared
  // open count may lag behind the file until refresh_count reads it again.
  uint32_t header_len = 0, rec_len = 0, count = 0;
  // Every field in file order, system fields included. visible, nullflags and Tag::fields hold
  // positions in this vector, so its order must not change after parse_header.
  std::vector<Field> all;
  std::vector<int> visible;          // visible field number -> index into all
  std::vector<FieldDef> visible_defs;
  // Position in `all` of the _NullFlags field, or -1 when the table has none.
  int nullflags = -1;
  std::vector<Tag> tags;
  std::vector<TagDef> tag_defs;

  // Position. `cur` holds the current row's bytes: in the view when the
  // table has one (no copy), else in `rec`; null before the first row.
  uint32_t recno = 0;
  // While at_eof is set there is no current row, whatever cur points to. Both flags are true
  // together when top or bottom finds no visible row.
  bool at_eof = true, at_bof = true;
  // The table's own copy of a row, used when there is no view, and after an append or a replace
  // even when there is one.
  std::vector<uint8_t> rec;
  const uint8_t* cur = nullptr;
  // Position in tags of the active order; -1 means stored order, that is by row number.
  int order = -1;
  std::string order_name;
  IndexFile::Cursor cursor;
  IndexFile::Cursor probe;  // scratch of seek_in, kept to save an allocation per look-up
  bool cursor_ok = false;  // cursor points at the current row's entry
  std::function<bool(Table&)> filter;
  bool show_deleted = false;
  // Calls that return a plain value or a bool (get, count, seek) leave their failure here. seek_in
  // clears it at the start, while a successful get leaves an older error in place.
  mutable Status last_error;

  // Blocks of the table file for jumps; only while no other open can write.
  BlockCache blocks{0};

  // The memory view of the table file (exclusive opens on a local disk), and
  // how far the file is known to reach: the view is touched only below it.
  uint8_t* view = nullptr;
  // Bytes mapped, which reach beyond the end of the file. file_end is the real limit for access;
  // it moves as put writes, while view_len is fixed until the file is mapped again.
  uint64_t view_len = 0;
  uint64_t file_end = 0;
  // Both limits matter: just after mapping the file is shorter than the view, and after many
  // appends it can be longer.
  bool in_view(uint64_t off, uint64_t n) const { return view && off + n <= file_end && off + n <= view_len; }

  // Read-ahead of rows.
  std::vector<uint8_t> cache;
  // The cache holds rows cache_first to cache_first + cache_n - 1, and cache_n == 0 means it holds
  // nothing. chunk_rows is the size of the last read, from which read_row derives the next.
  uint32_t cache_first = 0, cache_n = 0, chunk_rows = 8;

  bool shared() const { return !opts.exclusive; }
  bool writable() const { return !opts.read_only; }
  // Rows number from 1, so r must not be 0. The product is computed in 64 bits because a table can
  // pass 4 GB. With a header of 328 bytes and rows of 50, row 3 starts at 428.
  uint64_t row_offset(uint32_t r) const { return uint64_t(header_len) + uint64_t(r - 1) * rec_len; }

  // Every write to the table file goes through here, so the block cache
  // holds what the file holds; a failed write may have left part of its
  // bytes, so the blocks it covers are dropped.
  Status put(uint64_t off, const void* bytes, size_t n) {
    Status s = file->write_at(off, bytes, n);
    if (s) blocks.store(off, bytes, n);
    else blocks.drop(off, n);
    // The limit of the view moves only after a write succeeded, and only upwards, since a write
    // inside the file does not make it shorter.
    if (s && view) file_end = std::max(file_end, off + n);
    return s;
  }

  // Maps the table file when the open may: exclusive (nobody else changes
  // or cuts the file under the view) and asked for. The view reaches past
  // the end so that appended rows show in it without mapping again.
  void map_file() {
    // Also the way to map again after growth. unmap_file first copies the current row out of the
    // old view, so cur stays valid across the call.
    unmap_file();
    if (!opts.exclusive || !opts.map) return;
    auto sz = file->size();
    if (!sz || *sz == 0) return;
    // Room for growth is a quarter of the file but at least 16 MiB, and the sum is rounded up to a
    // multiple of 64 KiB. A file of 1000 bytes gets a view of 16842752 bytes, which is 257 times
    // 65536.
    const uint64_t reserve = std::max<uint64_t>(*sz / 4, uint64_t(16) << 20);
    const uint64_t len = (*sz + reserve + 0xFFFF) & ~uint64_t(0xFFFF);
    view = file->map(len, writable());
    // Without a view the table still works: in_view answers false and rows are read through the
    // file.
    if (!view) return;
    view_len = len;
    file_end = *sz;
    blocks = BlockCache(0);  // the view is the cache
  }
  void unmap_file() {
    // cur may point into the view, into rec or nowhere. Only a pointer into the view has to be
    // rescued, and that must happen before the unmapping.
    if (view && cur && cur >= view && cur < view + view_len) {  // the current row outlives the view
      rec.assign(cur, cur + rec_len);
      cur = rec.data();
    }
    if (view && file) file->unmap();
    view = nullptr;
    view_len = file_end = 0;
  }
  // Changes inside rows: with a view, stored into it (the same pages a write
  // would copy them into, so just as lasting), else written.
  Status put_in_row(uint64_t off, const void* bytes, size_t n) {
    if (!in_view(off, n) || !writable()) return put(off, bytes, n);
    std::memcpy(view + off, bytes, n);
    return Status::ok();
  }
  // A row the file holds that lies past the view: map again, larger.
  bool grow_view(uint64_t end) {
    // Refuses when the view covers the range already or the file does not reach that far. Mapping
    // again can move the view, so callers keep file offsets, not pointers, across this call.
    if (!view || end > file_end || end <= view_len) return false;
    map_file();
    return in_view(0, end);
  }

  // ---- locking ------------------------------------------------------------

  static void pause(int attempt) { std::this_thread::sleep_for(std::chrono::milliseconds(20 * (attempt + 1))); }

  // Only Locked is worth waiting for; any other failure goes back to the caller at once.
  Status lock_range(uint64_t off, uint64_t len) {
    for (int i = 0;; ++i) {
      Status s = file->lock_range(off, len);
      if (s || s.code() != StatusCode::Locked || i == kLockRetries) return s;
      pause(i);
    }
  }
  // An exclusive open has the whole file, so record locks are taken in shared opens only.
  Status lock_record(uint32_t r) { return shared() ? lock_range(kLockBase + r, 1) : Status::ok(); }
  void unlock_record(uint32_t r) {
    if (shared()) (void)file->unlock_range(kLockBase + r, 1);
  }

  // ---- rows ---------------------------------------------------------------

  Status read_row(uint32_t r, uint8_t* dst) {
    // Sources are tried from cheapest to dearest: the view, the read-ahead, then the file. The
    // current position is not changed, so rebuild_tags and pack_impl can walk all rows through
    // here.
    if (view) {
      const uint64_t off = row_offset(r);
      if (in_view(off, rec_len) || grow_view(off + rec_len)) {
        std::memcpy(dst, view + off, rec_len);
        return Status::ok();
      }
    }
    // In a shared open another writer may have changed the row since it was read, so the
    // read-ahead is passed over and the row is read afresh.
    if (r >= cache_first && r < cache_first + cache_n && !shared()) {
      std::memcpy(dst, cache.data() + size_t(r - cache_first) * rec_len, rec_len);
      return Status::ok();
    }
    // Reads in either direction double the read-ahead; a jump (a keyed
    // look-up, go_to) reads its one row only.
    const bool forward = cache_n && r >= cache_first + cache_n && r - (cache_first + cache_n) < 64;
    // "Near" means fewer than 64 rows from the edge of the read-ahead, so a scan that passes over
    // a few rows still counts as a scan.
    const bool backward = cache_n && r < cache_first && cache_first - r < 64;
    // Whole rows that fit one chunk, and at least one. Rows of 100 bytes give 10485.
    const uint32_t max_rows = std::max<uint32_t>(1, kMaxChunkBytes / rec_len);
    // A scan from the top reads 1 row, since nothing is cached yet, then 8, 16, 32 and so on up to
    // max_rows. A jump sets the size back to 1.
    chunk_rows = forward || backward ? std::min(max_rows, std::max<uint32_t>(8, chunk_rows * 2)) : 1;
    uint32_t first = r, n = 1;
    if (shared()) {
      n = 1;
    } else if (backward) {
      // The block ends at r, because the next rows wanted lie before it: r = 20 with 8 rows reads
      // 13 to 20. Near the top it is cut to what exists, so r = 5 reads 1 to 5.
      n = std::min(chunk_rows, r);
      first = r - n + 1;
    } else {
      // Not past the last counted row. Bytes after it may be the end marker or a partial row.
      n = std::min<uint32_t>(chunk_rows, count >= r ? count - r + 1 : 1);
    }
    cache.resize(size_t(n) * rec_len);
    size_t got = 0;
    // The buffer is about to be overwritten, so it is declared empty first. A read that fails then
    // leaves no rows that look valid.
    cache_n = 0;
    // Only a table that fits the budget reads through the cache: a bigger
    // one read at random would only churn it, and the OS caches it anyway.
    if (n == 1 && blocks.enabled() && row_offset(count + 1) <= opts.cache_bytes)
      QV_TRY(blocks.read(*file, row_offset(first), cache.data(), cache.size(), &got));
    else
      QV_TRY(file->read_at(row_offset(first), cache.data(), cache.size(), &got));
    // A short read is no error by itself. The complete rows are kept, and the call fails only when
    // row r is not among them.
    const uint32_t complete = uint32_t(got / rec_len);
    if (r - first >= complete)
      return Status::corrupt(path + ": row " + std::to_string(r) + " is cut short (file damaged)");
    cache_first = first;
    cache_n = complete;
    std::memcpy(dst, cache.data() + size_t(r - first) * rec_len, rec_len);
    return Status::ok();
  }

  // Keeps the read-ahead in step after a row was written in place; does nothing when the row is
  // not held there.
  void cache_update(uint32_t r, const uint8_t* bytes) {
    if (r >= cache_first && r < cache_first + cache_n)
      std::memcpy(cache.data() + size_t(r - cache_first) * rec_len, bytes, rec_len);
  }

  // Makes row r's bytes the current ones, by pointing into the view or by copying into rec. It
  // does not touch recno or at_eof; callers set those once it has succeeded.
  Status load(uint32_t r) {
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

  // The lock covers just the write and is released before the status is looked at, so a failed
  // write does not leave the row locked. The caller must bring cur and the tags up to date.
  Status write_row(uint32_t r, const std::vector<uint8_t>& bytes) {
    QV_TRY(lock_record(r));
    Status s = put(row_offset(r), bytes.data(), rec_len);
    unlock_record(r);
    QV_TRY(s);
    cache_update(r, bytes.data());
    return Status::ok();
  }

  // The header's date and record count, bytes 1..7, in one write.
  Status write_count() {
    // h[0] is byte 1 of the file, so the count at h + 3 lands on bytes 4 to 7. Byte 0, the
    // version, is left alone.
    uint8_t h[7];
    int y, m, d;
    today(&y, &m, &d);
    h[0] = header_year_byte(y);
    h[1] = uint8_t(m);
    h[2] = uint8_t(d);
    put_le32(h + 3, count);
    return put(1, h, sizeof h);
  }

  // Picks up rows that other opens appended. The count only goes up: a read-only open may have
  // kept rows in recover_count that the header does not count yet, and these must not disappear
  // again.
  Status refresh_count() {
    if (!shared()) return Status::ok();
    uint8_t b[4];
    size_t got = 0;
    QV_TRY(file->read_at(4, b, 4, &got));
    if (got == 4 && le32(b) > count) count = le32(b);
    return Status::ok();
  }

  // Before the first change after open (or after a clean flush), the index
  // file records that it is being changed, so a crash makes the next open
  // rebuild it.
  Status begin_change() {
    // Every method that changes the table passes through here before it writes a row.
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

  Status mark_index_dirty() {
    // The mark must be in the index file before the first row byte changes. In the other order a
    // crash between the two could leave an index that looks clean beside a changed table.
    if (index && index_on_disk && !index_dirty) {
      QV_TRY(index->mark_dirty());
      index_dirty = true;
    }
    return Status::ok();
  }

  // Only '*' means deleted; any other byte counts as a live row.
  bool is_deleted(const uint8_t* r) const { return r[0] == '*'; }

  // Bits count from the lowest bit of the first byte: bit 10 is bit 2 of byte 1. A field without a
  // bit, or a table without flags, reads as "not set".
  bool null_bit_set(const uint8_t* r, int bit) const {
    if (bit < 0 || nullflags < 0) return false;
    const Field& nf = all[size_t(nullflags)];
    if (uint32_t(bit / 8) >= nf.def.length) return false;
    return (r[nf.offset + uint32_t(bit / 8)] >> (bit % 8)) & 1;
  }
  // Needs no range check of its own: parse_header sets all bit numbers to -1 when they do not fit
  // the flags field.
  void set_null_bit(uint8_t* r, int bit, bool on) const {
    if (bit < 0 || nullflags < 0) return;
    const Field& nf = all[size_t(nullflags)];
    uint8_t& b = r[nf.offset + uint32_t(bit / 8)];
    if (on) b = uint8_t(b | (1 << (bit % 8)));
    else b = uint8_t(b & ~(1 << (bit % 8)));
  }

  // ---- values -------------------------------------------------------------

  std::string where(const Field& f) const {
    // Prefix of messages about a value. The row named is the current one, or 0 when the table
    // stands at its end.
    return path + ": field " + f.def.name + " of row " + std::to_string(at_eof ? 0 : recno);
  }

  // Follows a memo pointer, which is a little-endian number when the field has 4 bytes and decimal
  // digits padded with spaces otherwise.
  Result<std::string> memo_read(const Field& f, const uint8_t* p) const {
    uint32_t block = 0;
    if (f.def.length == 4) {
      block = le32(p);
    } else {
      std::string_view t = trim(std::string_view(reinterpret_cast<const char*>(p), f.def.length));
      for (char c : t) {
        if (c < '0' || c > '9') return Status::corrupt(where(f) + ": memo pointer is damaged");
        block = block * 10 + uint32_t(c - '0');
        // Checked after each digit, so the 32-bit number cannot overflow: the largest value that
        // can arise before the test is 1000000009.
        if (block > 100000000u) return Status::corrupt(where(f) + ": memo pointer is damaged");
      }
    }
    // Block 0 means "no memo". A pointer of ten spaces ends here too, as no digit was added.
    if (block == 0) return std::string();
    if (!memo) return Status::corrupt(where(f) + ": the table has no memo file");
    auto r = memo->read(block);
    if (!r) return Status::corrupt(r.status().message() + " (" + where(f) + ")");
    return std::move(r).value();
  }

  // Turns the stored bytes of one field into a Value. The null bit is tested first, because the
  // bytes of a null field carry no value. A type whose length is not the expected one falls out of
  // the switch and is returned as raw bytes.
  Result<Value> decode(const Field& f, const uint8_t* r) const {
    if (null_bit_set(r, f.null_bit)) return Value::null();
    const uint8_t* p = r + f.offset;
    const uint32_t len = f.def.length;
    std::string_view raw(reinterpret_cast<const char*>(p), len);
    const bool binary = (f.def.flags & kFieldBinary) != 0;
    auto text_value = [&](std::string_view bytes) -> Result<Value> {
      if (binary) return Value::of_bytes(std::string(bytes));
      std::string s;
      if (!decode_text(page, bytes, &s))
        return Status::invalid(where(f) + ": text in code page " + hex2(cp_byte) + ", which is not supported");
      return Value::of_text(std::move(s));
    };
    if (is_memo_field(f, vinfo.vfp)) {
      auto m = memo_read(f, p);
      if (!m) return m.status();
      if (f.def.type == 'M') return text_value(m.value());
      return Value::of_bytes(std::move(m).value());
    }
    switch (f.def.type) {
      case 'C':
        return text_value(trim_right(raw));
      case 'V': case 'Q': {
        uint32_t n = len;
        // With the bit set, the last byte is the length: "abc" in a V(10) has 3 there. With the
        // bit clear the value fills the whole field. The minimum keeps a damaged length inside the
        // field.
        if (null_bit_set(r, f.var_bit)) n = std::min<uint32_t>(p[len - 1], len - 1);
        std::string_view bytes = raw.substr(0, n);
        if (f.def.type == 'Q') return Value::of_bytes(std::string(bytes));
        return text_value(bytes);
      }
      case 'N': case 'F': {
        // The number is passed on as the text that was stored; whether it is a number is not
        // checked here.
        std::string_view t = trim(raw);
        if (std::all_of(t.begin(), t.end(), [](char c) { return uint8_t(c) < 0x80; }))
          return Value::of_number(std::string(t));
        std::string s;
        decode_text(1252, t, &s);  // garbage from another writer: still valid UTF-8
        return Value::of_number(std::move(s));
      }
      case 'D': {
        std::string_view t = trim(raw);
        if (t.empty() || t == "00000000") return Value::of_date("");
        if (!valid_date(t)) return Status::invalid(where(f) + ": holds no valid date");
        return Value::of_date(std::string(t));
      }
      case 'T': {
        if (len != 8) break;
        // Three forms read as an empty date and time: spaces, zero bytes and a day number of 0.
        if (trim(raw).empty()) return Value::of_datetime("");
        uint32_t jd = le32(p), ms = le32(p + 4);
        if (jd == 0) return Value::of_datetime("");
        if (jd > 5373484 || ms > 86400000u) return Status::invalid(where(f) + ": holds no valid date and time");
        int y, m, d;
        civil_of(jd, &y, &m, &d);
        // Milliseconds are rounded to seconds and held at the last second of the day: 86399600
        // would round to 86400, which is 24:00:00, and becomes 23:59:59.
        uint32_t secs = std::min<uint32_t>((ms + 500) / 1000, 86399);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d%02u%02u%02u", y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
        return Value::of_datetime(buf);
      }
      case 'L': {
        char c = raw.empty() ? ' ' : raw[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return Value::of_logical(true);
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return Value::of_logical(false);
        // A blank, a '?' or any other character is neither true nor false and reads as null.
        return Value::null();
      }
      case 'I': case '+':
        if (len != 4) break;
        // dBase 7 stores integers big-endian with the sign bit flipped: 80 00 00 05 is 5 and 7F FF
        // FF FF is -1.
        if (vinfo.dbase7) return Value::of_integer(int32_t(be32(p) ^ 0x80000000u));
        return Value::of_integer(int32_t(le32(p)));
      case 'Y': {
        if (len != 8) break;
        // The integer counts ten-thousandths, so 12.5 is stored as 125000.
        Value v = Value::of_currency(int64_t(le64(p)));
        v.text = scaled_text(v.integer, 4);
        return v;
      }
      case 'B': case 'O': {
        if (len != 8) break;
        uint64_t bits = 0;
        if (vinfo.dbase7) {
          for (int i = 0; i < 8; ++i) bits = bits << 8 | p[i];
          // dBase 7 stores doubles so that their bytes sort. A set top bit marks a positive number
          // and is just cleared; otherwise all bits were inverted and are inverted back. 1.0 is
          // stored as BF F0 and zeros, -1.0 as 40 0F followed by FF bytes.
          bits = (bits & 0x8000000000000000ull) ? bits & ~0x8000000000000000ull : ~bits;
        } else {
          bits = le64(p);
        }
        double d;
        std::memcpy(&d, &bits, 8);
        Value v = Value::of_double(d);
        v.text = double_text(d);
        return v;
      }
      default:
        break;
    }
    // Types without a decoding of their own, and known types of unexpected length, keep all their
    // bytes, trailing blanks included.
    return Value::of_bytes(std::string(raw));
  }

  // Text of any value, for storing into a text field.
  static std::string as_text(const Value& v) {
    switch (v.kind) {
      case Value::Kind::Logical: return v.integer ? "T" : "F";
      case Value::Kind::Integer: return std::to_string(v.integer);
      case Value::Kind::Currency: return scaled_text(v.integer, 4);
      case Value::Kind::Double: return double_text(v.real);
      default: return v.text;
    }
  }

  // Writes one value into the record r, which may be partly changed when the call fails. Callers
  // therefore pass a copy or a buffer they can drop, not the live row.
  Status encode(const Field& f, const Value& v, uint8_t* r) {
    uint8_t* p = r + f.offset;
    const uint32_t len = f.def.length;
    const ColumnName col{f.def.name};
    const bool bin = binary_layout(f, vinfo.vfp);
    auto blank = [&] { std::memset(p, bin ? 0 : ' ', len); };
    // The old value may have been null or short. Its bits go first, or they would describe the new
    // bytes wrongly.
    set_null_bit(r, f.null_bit, false);
    set_null_bit(r, f.var_bit, false);
    if (v.is_null()) {
      blank();
      // In a field without a null bit this does nothing, so a null is stored there as a blank
      // value.
      set_null_bit(r, f.null_bit, true);
      return Status::ok();
    }
    auto put_text = [&](const std::string& bytes) {
      // Text longer than the field is cut to its width without an error; shorter text is padded
      // with spaces.
      size_t n = std::min<size_t>(bytes.size(), len);
      std::memcpy(p, bytes.data(), n);
      std::memset(p + n, ' ', len - n);
    };
    // Byte strings and binary fields are stored as they come; other text is converted from UTF-8
    // to the table's code page.
    auto stored_bytes = [&](const Value& val) {
      if (val.kind == Value::Kind::Bytes || (f.def.flags & kFieldBinary)) return as_text(val);
      return encode_text(page, as_text(val));
    };
    auto number_text = [&](std::string* out) -> Status {
      if (v.kind == Value::Kind::Logical || v.kind == Value::Kind::Date || v.kind == Value::Kind::DateTime ||
          v.kind == Value::Kind::Bytes)
        return Status::invalid(col + ": a " + kind_name(v.kind) + " is not a number");
      *out = as_text(v);
      return Status::ok();
    };
    if (is_memo_field(f, vinfo.vfp)) {
      std::string data = f.def.type == 'M' ? stored_bytes(v) : as_text(v);
      // An empty memo takes no block: the pointer is blank, and memo_read gives back an empty
      // string for it.
      if (data.empty()) {
        blank();
        return Status::ok();
      }
      if (!memo) return Status::invalid(col + ": the table has no memo file");
      // The text goes to the memo file first and the row gets the block number afterwards. The old
      // pointer is not passed on, so earlier text stays in the memo file until a pack copies only
      // what live rows point to.
      auto block = memo->write(data, f.def.type != 'M' || (f.def.flags & kFieldBinary));
      if (!block) return block.status();
      if (len == 4) {
        put_le32(p, block.value());
      } else {
        std::string digits = std::to_string(block.value());
        if (digits.size() > len) return Status::invalid(col + ": memo pointer does not fit");
        std::memset(p, ' ', len);
        // Decimal pointers are right-aligned: block 42 in a field of 10 is eight spaces and "42".
        std::memcpy(p + len - digits.size(), digits.data(), digits.size());
      }
      return Status::ok();
    }
    switch (f.def.type) {
      case 'C':
        if (v.kind == Value::Kind::Text && !(f.def.flags & kFieldBinary) &&
            std::all_of(v.text.begin(), v.text.end(), [](char c) { return uint8_t(c) < 0x80; })) {
          size_t n = std::min<size_t>(v.text.size(), len);  // plain ASCII: no conversion, no copy
          std::memcpy(p, v.text.data(), n);
          std::memset(p + n, ' ', len - n);
          return Status::ok();
        }
        put_text(stored_bytes(v));
        return Status::ok();
      case 'V': case 'Q': {
        std::string bytes = f.def.type == 'Q' ? as_text(v) : stored_bytes(v);
        // A value that fills the field, or a field without a length bit, is stored like plain
        // text. A shorter one puts its length into the last byte and sets the bit: "abc" in a
        // V(10) gives p[9] = 3. Since the size is below len here, that byte is free.
        if (bytes.size() >= len || f.var_bit < 0) {
          put_text(bytes);
        } else {
          std::memset(p, 0, len);
          std::memcpy(p, bytes.data(), bytes.size());
          p[len - 1] = uint8_t(bytes.size());
          set_null_bit(r, f.var_bit, true);
        }
        return Status::ok();
      }
      case 'N': case 'F': {
        std::string t;
        if (v.kind == Value::Kind::Number || v.kind == Value::Kind::Text) {
          if (trim(v.text).empty()) {
            blank();
            return Status::ok();
          }
          bool wide = false;
          // Formats straight into the record. When that fails, the longer way below runs and finds
          // out which message fits.
          if (format_number_to(v.text, int(len), f.def.decimals, reinterpret_cast<char*>(p), &wide))
            return Status::ok();
        }
        QV_TRY(number_text(&t));
        if (trim(t).empty()) {
          blank();
          return Status::ok();
        }
        bool wide = false;
        auto s = format_number(t, int(len), f.def.decimals, &wide);
        if (!s) {
          if (wide)
            return Status::invalid(col + ": " + std::string(trim(t)) + " does not fit N(" + std::to_string(len) +
                                   "," + std::to_string(f.def.decimals) + ")");
          return Status::invalid(col + ": \"" + t + "\" is not a number");
        }
        // The formatted text has exactly the width of the field: 12.5 in an N(8,2) is "   12.50".
        std::memcpy(p, s->data(), len);
        return Status::ok();
      }
      case 'D': {
        if (v.kind == Value::Kind::Date && len == 8 && valid_date(v.text)) {  // the usual YYYYMMDD: no copy
          std::memcpy(p, v.text.data(), 8);
          return Status::ok();
        }
        std::optional<std::string> d;
        // A date and time gives its first eight characters, the YYYYMMDD part; the time is
        // dropped. Other text goes through parse_date_text, and a result that is no real date is
        // refused below.
        if (v.kind == Value::Kind::DateTime) d = v.text.substr(0, std::min<size_t>(8, v.text.size()));
        else if (v.kind == Value::Kind::Date || v.kind == Value::Kind::Text) d = parse_date_text(v.text);
        if (d && !d->empty() && !valid_date(*d)) d.reset();
        if (!d) return Status::invalid(col + ": \"" + as_text(v) + "\" is not a date");
        if (d->empty()) blank();  // blanks, never "00000000": other readers reject zeros
        else put_text(*d);
        return Status::ok();
      }
      case 'T': {
        if (len != 8) break;
        std::string t(trim(as_text(v)));
        if (v.kind != Value::Kind::DateTime && v.kind != Value::Kind::Date && v.kind != Value::Kind::Text)
          return Status::invalid(col + ": a " + kind_name(v.kind) + " is not a date and time");
        if (t.empty()) {
          std::memset(p, 0, 8);
          return Status::ok();
        }
        bool ok = (t.size() == 8 || t.size() == 14) && valid_date(t.substr(0, 8)) &&
                  t.find_first_not_of("0123456789") == std::string::npos;
        int hh = 0, mi = 0, ss = 0;
        if (ok && t.size() == 14) {
          // stoi cannot throw here, because ok already proves that all 14 characters are digits.
          hh = std::stoi(t.substr(8, 2)); mi = std::stoi(t.substr(10, 2)); ss = std::stoi(t.substr(12, 2));
          ok = hh < 24 && mi < 60 && ss < 60;
        }
        if (!ok) return Status::invalid(col + ": \"" + t + "\" is not a date and time");
        // Two little-endian numbers: the Julian day, then the milliseconds since midnight.
        // 13:30:00 is 48600 seconds and is stored as 48600000.
        put_le32(p, uint32_t(julian_of(std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)), std::stoi(t.substr(6, 2)))));
        put_le32(p + 4, uint32_t((hh * 3600 + mi * 60 + ss) * 1000));
        return Status::ok();
      }
      case 'L': {
        // -1 stands for "not understood", 0 for false, 1 for true and 2 for blank. A blank is
        // stored as a space, which decode reads back as null.
        int b = -1;
        if (v.kind == Value::Kind::Logical || v.kind == Value::Kind::Integer) {
          b = v.integer != 0;
        } else if (v.kind == Value::Kind::Text || v.kind == Value::Kind::Number) {
          std::string t = upper(trim(v.text));
          if (t.empty()) b = 2;
          else if (t == "T" || t == ".T." || t == "Y" || t == "1" || t == "TRUE" || t == "S" || t == "SI") b = 1;
          else if (t == "F" || t == ".F." || t == "N" || t == "0" || t == "FALSE" || t == "NO") b = 0;
        }
        if (b < 0) return Status::invalid(col + ": \"" + as_text(v) + "\" is not a logical value");
        p[0] = b == 2 ? ' ' : b ? 'T' : 'F';
        return Status::ok();
      }
      case 'I': {
        // dBase 7 integers have another byte layout; they leave the switch and take raw bytes
        // only.
        if (len != 4 || vinfo.dbase7) break;
        int64_t i = v.integer;
        if (v.kind != Value::Kind::Integer) {
          std::string t;
          QV_TRY(number_text(&t));
          if (trim(t).empty()) { blank(); return Status::ok(); }
          auto s = scaled_integer(t, 0);
          if (!s) return Status::invalid(col + ": \"" + t + "\" is not a number");
          i = *s;
        }
        // The value is still 64 bits wide here, so the range is tested before it is narrowed to
        // the 32 bits of the field.
        if (i < INT32_MIN || i > INT32_MAX) return Status::invalid(col + ": " + std::to_string(i) + " does not fit I");
        put_le32(p, uint32_t(int32_t(i)));
        return Status::ok();
      }
      case 'Y': {
        if (len != 8) break;
        int64_t c = 0;
        if (v.kind == Value::Kind::Currency) {
          c = v.integer;
        } else if (v.kind == Value::Kind::Integer) {
          // Tested before the multiplication, because overflow of a signed number is undefined.
          // The largest whole amount is 922337203685477.
          if (v.integer > INT64_MAX / 10000 || v.integer < INT64_MIN / 10000)
            return Status::invalid(col + ": " + std::to_string(v.integer) + " does not fit Y");
          c = v.integer * 10000;
        } else {
          std::string t;
          QV_TRY(number_text(&t));
          if (trim(t).empty()) { blank(); return Status::ok(); }
          auto s = scaled_integer(t, 4);
          if (!s) return Status::invalid(col + ": \"" + t + "\" is not a number that fits Y");
          c = *s;
        }
        put_le64(p, uint64_t(c));
        return Status::ok();
      }
      case 'B': {
        if (len != 8 || !vinfo.vfp) break;
        double d = v.real;
        if (v.kind == Value::Kind::Integer) {
          d = double(v.integer);
        } else if (v.kind != Value::Kind::Double) {
          std::string t;
          QV_TRY(number_text(&t));
          std::string_view tt = trim(t);
          if (tt.empty()) { blank(); return Status::ok(); }
          // from_chars does not accept a leading '+', so it is removed first.
          if (!tt.empty() && tt.front() == '+') tt.remove_prefix(1);
          auto res = std::from_chars(tt.data(), tt.data() + tt.size(), d);
          // The whole text must be used up: "12x" parses as 12 but stops early, and so it is
          // refused.
          if (res.ec != std::errc() || res.ptr != tt.data() + tt.size())
            return Status::invalid(col + ": \"" + t + "\" is not a number");
        }
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        put_le64(p, bits);
        return Status::ok();
      }
      default:
        break;
    }
    // Types kept as raw bytes: only raw bytes (or text) go in, padded.
    if (v.kind != Value::Kind::Bytes && v.kind != Value::Kind::Text)
      return Status::invalid(col + ": type " + std::string(1, f.def.type) + " takes raw bytes only");
    std::string b = v.text;
    // Longer bytes are cut to the width of the field and shorter ones padded with what is blank
    // for its type.
    size_t n = std::min<size_t>(b.size(), len);
    std::memset(p, bin ? 0 : ' ', len);
    std::memcpy(p, b.data(), n);
    return Status::ok();
  }

  static const char* kind_name(Value::Kind k) {
    switch (k) {
      case Value::Kind::Logical: return "logical value";
      case Value::Kind::Date: return "date";
      case Value::Kind::DateTime: return "date and time";
      case Value::Kind::Bytes: return "byte string";
      default: return "value";
    }
  }

  // A blank record: every field blank, not deleted, no null set; room for
  // the end marker that an append writes after it.
  std::vector<uint8_t> blank_template;
  std::vector<uint8_t> blank_record() {
    // The template is built at the first use; rec_len is at least 1, so an empty template does not
    // match it. System fields are zeroed, which leaves all null and length bits clear.
    if (blank_template.size() != rec_len) {
      blank_template.assign(rec_len, ' ');
      for (const Field& f : all)
        if (f.system || binary_layout(f, vinfo.vfp)) std::memset(blank_template.data() + f.offset, 0, f.def.length);
    }
    std::vector<uint8_t> r;
    r.reserve(rec_len + 1);
    r.assign(blank_template.begin(), blank_template.end());
    return r;
  }

  // Fewer values than fields are fine, since encode_row leaves the rest blank; more are an error.
  // Callers test this before they index `visible` with the position of a value.
  Status check_width(const std::vector<Value>& values) const {
    if (values.size() <= visible.size()) return Status::ok();
    return Status::invalid(path + ": " + std::to_string(values.size()) + " values for " +
                           std::to_string(visible.size()) + " fields");
  }

  // A whole record from values in field order (fewer: the rest blank).
  Status encode_row(const std::vector<Value>& values, uint8_t* dst) {
    // Builds the template when it is missing; the record returned is not needed here.
    if (blank_template.size() != rec_len) (void)blank_record();
    std::memcpy(dst, blank_template.data(), rec_len);
    for (size_t i = 0; i < values.size(); ++i) {
      const Field& f = all[size_t(visible[i])];
      const Value& v = values[i];
      char* p = reinterpret_cast<char*>(dst + f.offset);
      const uint32_t len = f.def.length;
      switch (f.plain) {
        // These shortcuts cover the usual value for each plain field. Whatever they do not take
        // falls through to encode, which converts it or gives the message.
        case Field::kPlainText:
          if (v.kind == Value::Kind::Text && all_ascii(v.text)) {  // ASCII is the same in every code page
            const size_t n = std::min<size_t>(v.text.size(), len);
            std::memcpy(p, v.text.data(), n);  // the template is blank already
            continue;
          }
          break;
        case Field::kPlainNumber:
          if ((v.kind == Value::Kind::Number || v.kind == Value::Kind::Text) &&
              format_number_to(v.text, int(len), f.def.decimals, p, nullptr))
            continue;
          break;
        case Field::kPlainDate:
          if (v.kind == Value::Kind::Date && valid_date(v.text)) {
            std::memcpy(p, v.text.data(), 8);
            continue;
          }
          break;
        default:
          break;
      }
      QV_TRY(encode(f, v, dst));
    }
    return Status::ok();
  }

  // Appends the n encoded records in buf (n * rec_len bytes) in one write,
  // the end marker with them, then the header count and date: a crash in
  // between leaves uncounted rows that the next open recovers, never a
  // counted row that is missing. The last row becomes the current one.
  std::vector<uint8_t> append_buf;
  Status append_encoded(std::vector<uint8_t>& buf, uint32_t n) {
    if (n == 0) return Status::ok();
    // The lock is taken before the count is read, so two shared opens cannot both choose the same
    // row number.
    if (shared()) QV_TRY(lock_range(kLockBase, 1));
    Status s = refresh_count();
    const uint32_t first = count + 1;
    const size_t bytes = size_t(n) * rec_len;
    if (s) {
      buf.resize(bytes + 1);
      buf[bytes] = 0x1A;
      // The first new row overwrites the old end marker. With a header of 328, rows of 50 and a
      // count of 2, row 3 is written at 428 and the new marker at 478.
      s = put(row_offset(first), buf.data(), bytes + 1);
      buf.resize(bytes);
    }
    if (s) {
      // write_count stores the member, so it is raised first.
      count += n;
      s = write_count();
    }
    // Released whether or not the write succeeded; the status is looked at after that.
    if (shared()) (void)file->unlock_range(kLockBase, 1);
    QV_TRY(s);
    // The last row is copied from the buffer instead of being read back. cur must not point into
    // buf, which the next append reuses.
    rec.assign(buf.begin() + std::ptrdiff_t(bytes - rec_len), buf.begin() + std::ptrdiff_t(bytes));
    cur = rec.data();
    recno = count;
    at_eof = at_bof = false;
    cursor_ok = false;
    if (index)
      for (uint32_t i = 0; i < n; ++i) QV_TRY(index_insert(buf.data() + size_t(i) * rec_len, first + i));
    return Status::ok();
  }

  // ---- keys ---------------------------------------------------------------

  std::string key_of(const Tag& t, const uint8_t* r) const {
    if (t.fields.size() == 1 && all[size_t(t.fields[0])].plain == Field::kPlainText) {  // a C field as stored
      const Field& f = all[size_t(t.fields[0])];
      return std::string(reinterpret_cast<const char*>(r + f.offset), f.def.length);
    }
    std::string k;
    k.reserve(t.length);
    for (int fi : t.fields) {
      const Field& f = all[size_t(fi)];
      const uint8_t* p = r + f.offset;
      if (f.def.type == 'I' && f.def.length == 4 && !vinfo.dbase7) k += sortable32(le32(p));
      else if (f.def.type == 'Y' && f.def.length == 8) k += sortable64(le64(p));
      else k.append(reinterpret_cast<const char*>(p), f.def.length);
    }
    return k;
  }

  // Resolves an expression such as "CITY+NAME" into fields. The parts are field names, compared
  // without regard to case or surrounding blanks; functions and constants are not understood.
  Result<Tag> parse_tag(const TagDef& def) const {
    Tag t;
    t.def = def;
    if (def.name.empty()) return Status::invalid(path + ": a tag needs a name");
    size_t start = 0;
    const std::string& e = def.expression;
    size_t total = 0;
    // The test includes the end of the text, so an empty expression or the empty part after a
    // trailing '+' is still looked up. It names no field and is refused.
    while (start <= e.size()) {
      size_t plus = e.find('+', start);
      std::string_view part = trim(std::string_view(e).substr(start, plus == std::string::npos ? std::string::npos : plus - start));
      int found = -1;
      for (size_t i = 0; i < all.size(); ++i)
        if (!all[i].system && iequals(all[i].def.name, part)) found = int(i);
      if (found < 0)
        return Status::invalid(path + ": tag " + def.name + ": expression \"" + e + "\" names no field \"" +
                               std::string(part) + "\" of the table");
      if (is_memo_field(all[size_t(found)], vinfo.vfp))
        return Status::invalid(path + ": tag " + def.name + ": a memo field cannot be a key");
      t.fields.push_back(found);
      total += all[size_t(found)].def.length;
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
    if (total == 0 || total > kMaxKey)
      return Status::invalid(path + ": tag " + def.name + ": key of " + std::to_string(total) +
                             " bytes (1 to 240 allowed)");
    t.length = uint16_t(total);
    return t;
  }

  // The stored form of a search key, or nullopt when no stored key can equal it.
  std::optional<std::string> search_key(const Tag& t, std::string_view key) const {
    // The result has the full width of the tag's keys, so a look-up compares whole keys: a short
    // text is padded, not treated as a prefix.
    if (t.fields.size() == 1) {
      const Field& f = all[size_t(t.fields[0])];
      if (f.def.type == 'N' || f.def.type == 'F') {
        // Numbers are keyed by their stored right-aligned text; a search for
        // "12.5" in an N(8,2) finds "   12.50".
        bool wide = false;
        if (auto s = format_number(key, f.def.length, f.def.decimals, &wide)) return *s;
        std::string_view k = trim(key);
        if (k.size() > f.def.length) return std::nullopt;
        // Text that does not format as a number is still looked up, right-aligned, since a row may
        // hold such text as written by another program.
        return std::string(f.def.length - k.size(), ' ') + std::string(k);
      }
      if (f.def.type == 'I' && f.def.length == 4 && !vinfo.dbase7) {
        // A number that is no integer, or is outside 32 bits, cannot be in the field, so the
        // look-up is a sure miss and no error.
        auto s = scaled_integer(key, 0);
        if (!s || *s < INT32_MIN || *s > INT32_MAX) return std::nullopt;
        return sortable32(uint32_t(int32_t(*s)));
      }
    }
    std::string k = encode_text(page, key);
    if (k.size() > t.length) {
      // Extra length is tolerated when it is all blanks: "AB   " for a C(3) is cut to "AB ".
      // Anything else beyond the width cannot match.
      if (k.find_first_not_of(' ', t.length) != std::string::npos) return std::nullopt;
      k.resize(t.length);
    }
    k.append(t.length - k.size(), ' ');
    return k;
  }

  // Adds row n to every tag. The order of the entries may shift, so the stored cursor is no longer
  // trusted afterwards.
  Status index_insert(const uint8_t* r, uint32_t n) {
    for (const Tag& t : tags) QV_TRY(index->insert(t.slot, key_of(t, r), n));
    cursor_ok = false;
    return Status::ok();
  }
  Status index_erase(const uint8_t* r, uint32_t n) {
    for (const Tag& t : tags) {
      Status s = index->erase(t.slot, key_of(t, r), n);
      // An entry that is already gone is what the caller wanted, so only other failures are passed
      // on.
      if (!s && s.code() != StatusCode::NotFound) return s;
    }
    cursor_ok = false;
    return Status::ok();
  }

  // The entries of one tag, flat: its keys one after the other, and their rows.
  struct TagKeys {
    // Keys have one width per tag, so entry i starts at i times the tag's length and belongs to
    // recnos[i].
    std::string keys;
    std::vector<uint32_t> recnos;
  };
  // Appends row r's key for tag t to its entries.
  void add_key(TagKeys& k, const Tag& t, const uint8_t* row, uint32_t r) const {
    if (t.fields.size() == 1 && all[size_t(t.fields[0])].plain == Field::kPlainText) {  // a C field as stored
      const Field& f = all[size_t(t.fields[0])];
      k.keys.append(reinterpret_cast<const char*>(row + f.offset), f.def.length);
    } else {
      k.keys += key_of(t, row);
    }
    k.recnos.push_back(r);
  }
  std::vector<TagKeys> new_tag_keys(size_t rows) const {
    std::vector<TagKeys> k(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {  // one allocation each, no regrowth copies
      k[i].keys.reserve(size_t(rows) * tags[i].length);
      k[i].recnos.reserve(rows);
    }
    return k;
  }

  // Loads every tag with its entries; without entries, reads them from the rows.
  Status rebuild_tags(std::vector<TagKeys>* given = nullptr) {
    // A table without an index has nothing to rebuild, so callers need not ask first. Entries
    // passed in `given` are moved out of it.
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
        // Deleted rows get no entry; set_deleted and Table::count rely on the tags holding live
        // rows only.
        if (is_deleted(row.data())) continue;
        for (size_t i = 0; i < tags.size(); ++i) add_key(entries[i], tags[i], row.data(), r);
      }
    }
    // Reached after all rows have been read, so a row that cannot be read ends the rebuild before
    // the old tags are cleared.
    QV_TRY(index->clear());  // every tag is rebuilt: no old page needs reading
    for (size_t i = 0; i < tags.size(); ++i) {
      QV_TRY(index->rebuild(tags[i].slot, entries[i].keys, entries[i].recnos));
      // Frees the entries of each tag as soon as they are loaded, which keeps the peak of memory
      // lower with several tags.
      entries[i] = TagKeys();
    }
    cursor_ok = false;
    return Status::ok();
  }

  // ---- navigation ---------------------------------------------------------

  bool visible_now() {
    // Needs a loaded row with recno and at_eof already set, because the filter sees the table
    // standing on the row it judges. The cheap deletion test comes first, so the filter does not
    // run for hidden rows.
    if (!show_deleted && is_deleted(cur)) return false;
    if (filter) return filter(*self);
    return true;
  }

  // The row number just past the end, as Table::recno reports it.
  void set_eof() {
    at_eof = true;
    recno = count + 1;
    cursor_ok = false;
  }

  // Moves to the first visible row from r in direction dir (stored order).
  Result<bool> scan_stored(int64_t r, int dir) {
    // r is signed and 64 bits wide so that it can run below 1 and above the last row without
    // wrapping. When nothing is found, the position is left on the last row tried, and the caller
    // must set it.
    for (; r >= 1 && r <= int64_t(count); r += dir) {
      QV_TRY(load(uint32_t(r)));
      recno = uint32_t(r);
      at_eof = false;
      if (visible_now()) return true;
    }
    return false;
  }

  Result<bool> scan_cursor(IndexFile::Cursor c, int dir) {
    while (c.valid()) {
      uint32_t r = c.recno();
      // Entries that point outside the table are passed over instead of being loaded.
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

  // Cursor at the current row's entry, or at the entry after where it would be.
  IndexFile::Cursor locate_current() const {
    const Tag& t = tags[size_t(order)];
    std::string k = key_of(t, cur);
    // Finds the first entry with this key, then passes those of lower row numbers. If rows 3, 7
    // and 9 share the key and row 7 is current, the walk stops at 7.
    IndexFile::Cursor c = index->lower_bound(t.slot, k);
    while (c.valid() && c.key() == k && c.recno() < recno) c.next();
    return c;
  }
  // Compares the row number before the key, since building the key costs more.
  bool cursor_on_current(const IndexFile::Cursor& c) const {
    return c.valid() && c.recno() == recno && c.key() == key_of(tags[size_t(order)], cur);
  }

  // Goes to the first visible row in the active order. With no visible row the table is at its end
  // and its beginning at once.
  Status top() {
    at_bof = false;
    QV_TRY(refresh_count());
    Result<bool> found = order < 0 ? scan_stored(1, 1) : scan_cursor(index->first(tags[size_t(order)].slot), 1);
    if (!found) return found.status();
    if (!found.value()) { set_eof(); at_bof = true; }
    return Status::ok();
  }

  Status bottom() {
    at_bof = false;
    QV_TRY(refresh_count());
    Result<bool> found = order < 0 ? scan_stored(count, -1) : scan_cursor(index->last(tags[size_t(order)].slot), -1);
    if (!found) return found.status();
    if (!found.value()) { set_eof(); at_bof = true; }
    return Status::ok();
  }

  // Moves by one visible row. Forward from the last row leads to the end; backward from the end
  // leads to the last visible row.
  Status step(int dir) {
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
          // The row may have no entry in the tag, for example because it is deleted. The cursor
          // then stands on the entry that follows, which is the next row already, so it must not
          // advance.
          if (cursor_on_current(c)) c.next();
        } else if (!c.valid()) {
          // Nothing lies at or after the current row, so the row before it is the last entry.
          c = index->last(slot);
          if (cursor_on_current(c)) c.prev();
        } else {
          // Whether the cursor is on the row or on the entry after its place, the one before is
          // the previous row.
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
    // Nothing lies before the row: the table goes back to the first visible row and reports bof
    // there. top clears the flag, so it is set afterwards.
    QV_TRY(top());
    at_bof = true;
    return Status::ok();
  }

  // The common step of a scan: the next visible row in stored order when it
  // is in the view (pointed at, not copied) or in the read-ahead already.
  // False sends the caller the general way.
  bool next_cached() {
    // Each of these cases needs the general step: a tag order, a filter, or a shared open, where
    // rows must be read afresh.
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
      // No visible row is left up to count. The general step finds the same and sets the end of
      // the table.
      return false;
    }
    // The loop ends at the first row outside the read-ahead, so step reads on from the last
    // visible row.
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

  // Keyed look-up in tag t; on a hit the table is on the row.
  bool seek_in(int t, std::string_view key, SeekMiss miss) {
    last_error = Status::ok();
    const Tag& tag = tags[size_t(t)];
    // No key means that no stored row can match, so the code goes directly to the handling of a
    // miss.
    auto k = search_key(tag, key);
    const uint32_t old_recno = recno;
    const bool old_eof = at_eof, old_bof = at_bof;
    if (k) {
      IndexFile::Cursor& c = probe;
      index->lower_bound_into(c, tag.slot, *k);
      // Several rows can share the key. Hidden rows and those the filter rejects are passed over
      // until one is visible or the key changes.
      while (c.valid() && c.key() == *k) {
        uint32_t r = c.recno();
        if (r >= 1 && r <= count) {
          Status s = load(r);
          // A row that cannot be read ends the search like a miss, with the reason left in
          // last_error for the caller to check.
          if (!s) { last_error = s; break; }
          recno = r;
          at_eof = false;
          if (visible_now()) {
            at_bof = false;
            std::swap(cursor, c);  // the old cursor's storage serves the next look-up
            // The cursor belongs to tag t, so step may use it only when that is also the active
            // order.
            cursor_ok = t == order;
            return true;
          }
        }
        c.next();
      }
    }
    if (miss == SeekMiss::GoEof) {
      set_eof();
      at_bof = false;
    } else {
      // The rows tried have replaced cur, so restoring the numbers is not enough: the old row is
      // loaded again.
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

  // A position by row number, without the bytes or the cursor. It is useful only while rows keep
  // their numbers, which is why pack_impl ends with top instead of restoring one.
  struct Saved {
    uint32_t recno;
    bool eof, bof;
  };
  Saved save() const { return {recno, at_eof, at_bof}; }
  Status restore(const Saved& s) {
    recno = s.recno;
    at_eof = s.eof;
    at_bof = s.bof;
    cursor_ok = false;
    if (!at_eof && recno >= 1 && recno <= count) return load(recno);
    // The saved row no longer exists, so the table goes to its end.
    if (!at_eof) set_eof();
    return Status::ok();
  }

  // ---- open ---------------------------------------------------------------

  std::string memo_candidate(const char* lower) const {
    std::string stem = stem_of(path);
    // The extension follows the case of the table's own: "ORDERS.DBF" looks for "ORDERS.FPT".
    std::string ext = upper_ext(path) ? upper(lower) : std::string(lower);
    return stem + ext;
  }

  Result<std::string> find_memo() const {
    const char* ext = vinfo.memo == MemoKind::Fpt ? ".fpt" : ".dbt";
    std::string stem = stem_of(path);
    std::string first = memo_candidate(ext);
    // On a file system that tells case apart the memo may be spelled either way: the spelling that
    // matches the table comes first, then lower case, then upper case. Only the extension varies.
    std::vector<std::string> names = {first, stem + ext, stem + upper(ext)};
    for (const auto& n : names)
      if (fs->exists(n)) return n;
    return Status::not_found(path + ": its memo file " + first + " is missing");
  }

  // Reads and checks the header and builds the field lists. It appends to `all` and `visible`, so
  // it has to run once on a fresh Impl.
  Status parse_header() {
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
    // dBase 7 has a longer fixed part and descriptors of 48 bytes with names of 32. The others use
    // 32-byte descriptors with names of 11 bytes.
    const uint32_t desc_start = vinfo.dbase7 ? 68 : 32, desc_size = vinfo.dbase7 ? 48 : 32;
    if (header_len < desc_start + 1)
      return Status::corrupt(path + ": header length " + std::to_string(header_len) + " is too small");
    if (header_len > size)
      return Status::corrupt(path + ": header length " + std::to_string(header_len) + " is larger than the file (" +
                             std::to_string(size) + " bytes)");
    // rec_len is a divisor in recover_count and read_row, so zero has to be stopped here.
    if (rec_len == 0) return Status::corrupt(path + ": record length is 0");
    std::vector<uint8_t> h(header_len);
    QV_TRY(file->read_at(0, h.data(), h.size(), &got));
    if (got != h.size()) return Status::corrupt(path + ": cannot read the header");
    // The first field starts at byte 1 of a record, after the deletion byte.
    uint32_t pos = desc_start, offset = 1;
    bool terminated = false;
    while (pos < header_len) {
      if (h[pos] == 0x0D) { terminated = true; break; }
      if (pos + desc_size > header_len) break;
      const uint8_t* d = h.data() + pos;
      Field f;
      size_t name_len = vinfo.dbase7 ? 32 : 11;
      std::string_view nm(reinterpret_cast<const char*>(d), name_len);
      // The name ends at the first zero byte, or fills its whole space when there is none.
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
      // Offsets are summed from the lengths; the offsets stored in the descriptors are not read.
      f.offset = offset;
      offset += f.def.length;
      f.system = (f.def.flags & kFieldSystem) || f.def.type == '0';
      if (f.def.type == '0' && iequals(f.def.name, "_NullFlags")) nullflags = int(all.size());
      all.push_back(f);
      pos += desc_size;
    }
    if (!terminated && pos < header_len && !all.empty())
      return Status::corrupt(path + ": field list is not terminated inside the header");
    // This test guarantees that each field lies inside the record, so decode and encode need no
    // bounds checks. A record longer than its fields is accepted.
    if (offset > rec_len)
      return Status::corrupt(path + ": record length " + std::to_string(rec_len) + " is smaller than its fields need (" +
                             std::to_string(offset) + ")");
    // Bits are handed out in field order, the length bit before the null bit. A nullable V field
    // followed by a nullable C field gets bits 0 and 1, and the C field gets bit 2.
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
    // Comes after the bits are settled, because a field with a null or length bit must go through
    // the general conversions.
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
      // Callers number fields without the system ones. visible_defs runs parallel to this list, so
      // the same number fits both.
      visible.push_back(int(i));
      visible_defs.push_back(all[i].def);
      has_memo |= is_memo_field(all[i], vinfo.vfp);
    }
    if (has_memo && !vinfo.memo_supported)
      return Status::invalid(path + ": memo files of version " + hex2(version) + " tables are not supported");
    return Status::ok();
  }

  // Brings the record count in line with the file size (see the file comment).
  Status recover_count() {
    auto sz = file->size();
    if (!sz) return sz.status();
    // Cannot wrap: parse_header has refused a header longer than the file.
    const uint64_t data = *sz - header_len;
    // Whole rows only. A header of 328, rows of 50 and a size of 479 give 151 bytes of data, which
    // is 3 rows with one byte left over.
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
      uint8_t b = 0;
      size_t got = 0;
      // One byte is read per uncounted row. The upper limit keeps the count within the 4294967294
      // rows that append_rows allows too.
      for (uint64_t r = uint64_t(count) + 1; r <= complete && r <= 0xFFFFFFFEull; ++r) {
        QV_TRY(file->read_at(uint64_t(header_len) + (r - 1) * rec_len, &b, 1, &got));
        if (got != 1 || (b != ' ' && b != '*')) break;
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
      // With the marker in place the file is left as it is, whatever follows. Otherwise the rest
      // is a partial row or foreign bytes: it is cut off and a marker written.
      if (b != 0x1A) {
        // truncate does not go through put, so the cached blocks have to be dropped by hand.
        blocks.clear();
        QV_TRY(file->truncate(end));
        const uint8_t eof = 0x1A;
        QV_TRY(put(end, &eof, 1));
      }
    }
    if (kept) QV_TRY(write_count());
    return Status::ok();
  }

  // Describes the table file at this moment for comparison with the stamp in the index file. The
  // modification time is part of it, so it has to be taken after the last write to the table.
  IndexStamp current_stamp() {
    IndexStamp s;
    s.record_count = count;
    auto sz = file->size();
    s.table_size = sz ? *sz : 0;
    s.generation = uint64_t(file->mtime_ns());
    return s;
  }

  // Builds a new index, in the .qvx file or in memory. All definitions are checked before the old
  // index is dropped, so a bad tag leaves the table as it was.
  Status make_index(const std::vector<TagDef>& defs, bool on_disk) {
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
    // The old index goes before its file is truncated or the file system in memory that holds it
    // is replaced.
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
    auto idx = IndexFile::create(std::move(f), infos);
    if (!idx) return idx.status();
    index = std::move(idx).value();
    index_on_disk = on_disk;
    // A new file counts as unmarked, so rebuild_tags marks it dirty before it loads the entries.
    index_dirty = false;
    for (size_t i = 0; i < parsed.size(); ++i) parsed[i].slot = int(i);
    tags = std::move(parsed);
    tag_defs = defs;
    // The order was a position in the old list of tags and may mean another tag now, so the table
    // returns to stored order.
    order = -1;
    order_name.clear();
    return rebuild_tags();
  }

  Status open_index() {
    // A usable index file brings its own tags. Those given in the options serve when the file is
    // missing, cannot be read or does not fit the table's fields.
    index_path = stem_of(path) + ".qvx";
    if (!fs->exists(index_path)) {
      if (opts.tags.empty()) return Status::ok();
      // A read-only or shared open gets its index in memory, so nothing is written beside the
      // table.
      return make_index(opts.tags, writable() && !shared());
    }
    auto f = fs->open(index_path, writable() && !shared() ? OpenFlags::ReadWrite : OpenFlags::ReadOnly);
    if (!f) return f.status();
    auto idx = IndexFile::open(std::move(f).value());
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
      // A changed field width shows here as another key length, even though the names still
      // resolve.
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
    // Any difference means the table changed without its index. A modification time of 0 counts as
    // unknown and is not compared.
    bool stale = !idx.value()->clean() || st.record_count != now.record_count || st.table_size != now.table_size ||
                 (st.generation != 0 && now.generation != 0 && st.generation != uint64_t(now.generation));
    // A shared open never rewrites the index file another open may be reading.
    if (stale) return make_index(defs, writable() && !shared());
    index = std::move(idx).value();
    index_on_disk = true;
    tags = std::move(parsed);
    tag_defs = defs;
    return Status::ok();
  }

  // Finishes or undoes a pack that a crash interrupted.
  Status settle_pack() {
    // The marker is written when the new files are complete and synced. With it the renames are
    // carried through; without it the new files may be partial and are removed.
    const std::string marker = path + ".commit", tnew = path + ".new";
    const char* exts[] = {".fpt", ".dbt"};
    std::vector<std::pair<std::string, std::string>> memos;
    for (const char* e : exts) {
      // The three spellings can be the same path, so each is added to the list once.
      for (const std::string& m : {memo_candidate(e), stem_of(path) + e, stem_of(path) + upper(e)})
        if (fs->exists(m + ".new") && std::find(memos.begin(), memos.end(), std::pair(m + ".new", m)) == memos.end())
          memos.emplace_back(m + ".new", m);
    }
    if (fs->exists(marker)) {
      // Files already renamed no longer exist under their .new names and are skipped, so this can
      // be interrupted and run again. That holds only because the marker is removed last.
      for (auto& [from, to] : memos) QV_TRY(fs->rename(from, to));
      if (fs->exists(tnew)) QV_TRY(fs->rename(tnew, path));
      return fs->remove(marker);
    }
    for (auto& m : memos) (void)fs->remove(m.first);
    if (fs->exists(tnew)) (void)fs->remove(tnew);
    return Status::ok();
  }

  // An exclusive open fails at once when somebody holds the file. A shared one tries again for a
  // short time, as the holder may be done soon.
  Status take_lock() {
    if (opts.exclusive) return file->lock(LockKind::Exclusive);
    for (int i = 0;; ++i) {
      Status s = file->lock(LockKind::Shared);
      if (s || s.code() != StatusCode::Locked || i == kLockRetries) return s;
      pause(i);
    }
  }

  Status open_file() {
    auto f = fs->open(path, writable() ? OpenFlags::ReadWrite : OpenFlags::ReadOnly);
    if (!f) return f.status();
    file = std::move(f).value();
    // A budget of 0 turns the block cache off. In a shared open other writers would make its
    // blocks stale.
    blocks = BlockCache(opts.exclusive ? opts.cache_bytes : 0);
    return take_lock();
  }

  Status open_all() {
    QV_TRY(open_file());
    if (fs->exists(path + ".commit") || fs->exists(path + ".new")) {
      // The renames put another file at this path, and the handle would stay with the old one. So
      // it is closed and opened again afterwards.
      file.reset();
      QV_TRY(settle_pack());
      QV_TRY(open_file());
    }
    QV_TRY(parse_header());
    QV_TRY(recover_count());
    // After recover_count, which may cut the file or write to it, so that the view starts from the
    // final size.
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
    // Needs the fields and the final count: the stamp is compared with them, and a rebuild reads
    // all the rows.
    QV_TRY(open_index());
    return top();
  }

  // Marks or clears the current row's deletion byte; the index holds live rows only.
  Status set_deleted(bool on) {
    // Deleting is only a mark in the row; the bytes stay until a pack, which is why a recall can
    // bring the row back.
    if (at_eof || !cur) return Status::invalid(path + ": no current row (end of table)");
    if (is_deleted(cur) == on) return Status::ok();
    QV_TRY(begin_change());
    const uint8_t mark = on ? '*' : ' ';
    QV_TRY(lock_record(recno));
    Status s = put_in_row(row_offset(recno), &mark, 1);
    unlock_record(recno);
    QV_TRY(s);
    if (cur == rec.data()) rec[0] = mark;  // a row in the view holds the mark already
    // cur shows the new mark by now, either through the view or through rec, so the whole row can
    // be copied.
    cache_update(recno, cur);
    if (!index) return Status::ok();
    // The deletion byte is not part of any key, so the current row gives the same keys before and
    // after the change.
    return on ? index_erase(cur, recno) : index_insert(cur, recno);
  }

  // ---- pack ---------------------------------------------------------------

  Status pack_impl(bool keep_none) {
    // Copies the rows worth keeping into new files and then swaps them in; with keep_none it
    // copies none, which is a zap. Until the renames the old files are only read.
    QV_TRY(begin_change());
    if (shared()) return Status::invalid(path + ": pack and zap need the table opened exclusively");
    const std::string tnew = path + ".new", marker = path + ".commit";
    auto tf = fs->open(tnew, OpenFlags::CreateTruncate);
    if (!tf) return tf.status();
    std::unique_ptr<File> nfile = std::move(tf).value();
    // The new file is locked before it takes the table's name, so another open finds it held from
    // the first moment.
    QV_TRY(nfile->lock(LockKind::Exclusive));
    std::unique_ptr<Memo> nmemo;
    if (memo) {
      auto mf = fs->open(memo_path + ".new", OpenFlags::CreateTruncate);
      if (!mf) return mf.status();
      auto m = Memo::create(std::move(mf).value(), memo->kind(), memo->block_size());
      if (!m) return m.status();
      nmemo = std::move(m).value();
    }
    // The header is taken over whole, with all field descriptors, and only the date and the count
    // are changed in it.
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
      // Points into `out` and is valid until the next insert, so it is fetched anew for each row.
      uint8_t* dst = out.data() + at;
      if (nmemo) {
        for (const Field& f : all) {
          if (!is_memo_field(f, vinfo.vfp)) continue;
          // The copied row still carries its old pointer. It is followed into the old memo file,
          // then overwritten with the block the text got in the new one.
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
      // Keys are filed under the new row number, which is lower than r as soon as a deleted row
      // was dropped.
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
    // The end marker goes out with the rows still in the buffer, so an empty table gets one as
    // well.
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
    if (s) {
      // Created once the new table and memo are synced, and synced itself before the first rename.
      // A marker found later therefore stands for complete files.
      auto mk = fs->open(marker, OpenFlags::CreateTruncate);
      const char text[] = "pack\n";
      // The size leaves out the zero byte that ends the string.
      s = mk ? mk.value()->write_at(0, text, sizeof text - 1) : mk.status();
      if (s) s = mk.value()->sync();
    }
    // The memo goes first, as in settle_pack, which finishes the same steps after a crash.
    if (s && nmemo) s = fs->rename(memo_path + ".new", memo_path);
    if (s) s = fs->rename(tnew, path);
    if (!s) {
      (void)rebuild_tags();
      return s;
    }
    (void)fs->remove(marker);
    // Unmapping needs the old file, so it comes before the new one takes its place.
    unmap_file();
    file = std::move(nfile);
    blocks.clear();
    map_file();
    if (nmemo) memo = std::move(nmemo);
    count = kept;
    // Rows have new numbers and the read-ahead holds old ones. For the same reason the table goes
    // to the top and does not restore its position.
    cache_n = 0;
    return top();
  }
};

// ---------------------------------------------------------------------------

Table::Table() : impl_(std::make_unique<Impl>()) { impl_->self = this; }

// A failure has nowhere to go from a destructor. Callers that need the outcome call close
// themselves; the second call then does nothing.
Table::~Table() { (void)close(); }

namespace {

// Checks the definitions and appends them to `out` in the form they are stored: names in upper
// case, and width and decimals fixed where the type leaves no choice.
Status validate_fields(const std::vector<FieldDef>& fields, std::vector<FieldDef>* out) {
  if (fields.empty()) return Status::invalid("a table needs at least one field");
  if (fields.size() > 254) return Status::invalid("a table holds at most 254 fields");
  for (const FieldDef& in : fields) {
    FieldDef f = in;
    f.name = upper(in.name);
    const std::string col = "field " + (f.name.empty() ? std::string("(no name)") : f.name);
    if (f.name.empty() || f.name.size() > 10) return Status::invalid(col + ": names have 1 to 10 characters");
    for (size_t i = 0; i < f.name.size(); ++i) {
      char c = f.name[i];
      // A digit is allowed anywhere but at the start of a name.
      bool ok = (c >= 'A' && c <= 'Z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
      if (!ok) return Status::invalid(col + ": names take letters, digits and '_'");
    }
    for (const FieldDef& o : *out)
      if (o.name == f.name) return Status::invalid(col + ": given twice");
    // Other flags are dropped, so a caller cannot create a system field.
    f.flags &= uint8_t(kFieldNullable | kFieldBinary);
    switch (f.type) {
      case 'C': case 'V': case 'Q':
        if (f.length < 1 || f.length > 254) return Status::invalid(col + ": width 1 to 254");
        f.decimals = 0;
        break;
      case 'N': case 'F':
        if (f.length < 1 || f.length > 20) return Status::invalid(col + ": width 1 to 20");
        // The two extra places are one digit and the point: N(5,3) holds "1.234", while N(4,3) is
        // refused.
        if (f.decimals > 0 && f.decimals + 2 > f.length)
          return Status::invalid(col + ": decimals must leave room for a digit and the point");
        break;
      case 'D': case 'T': f.length = 8; f.decimals = 0; break;
      case 'L': f.length = 1; f.decimals = 0; break;
      case 'M': case 'G': f.length = 4; f.decimals = 0; break;
      case 'I': f.length = 4; f.decimals = 0; break;
      case 'Y': f.length = 8; f.decimals = 4; break;
      case 'B': f.length = 8; if (f.decimals > 18) f.decimals = 18; break;
      default:
        return Status::invalid(col + ": type " + std::string(1, f.type) + " cannot be created");
    }
    out->push_back(f);
  }
  return Status::ok();
}

// Writes an empty Visual FoxPro table (and memo) at path.
Status write_new_table(Fs* fs, const std::string& path, const std::vector<FieldDef>& fields, int page) {
  std::vector<FieldDef> defs;
  QV_TRY(validate_fields(fields, &defs));
  // One bit for each V or Q field and one for each nullable field, in line with how parse_header
  // hands them out. Nine bits need (9 + 7) / 8 = 2 bytes.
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
  // 32 fixed bytes, 32 for each field, the 0x0D that ends the list and 263 bytes left zero. Two
  // fields give 360.
  const uint32_t header_len = 32 + 32 * uint32_t(defs.size()) + 1 + 263;
  // Starts at 1 for the deletion byte. The limit below keeps the length within the 16 bits it has
  // in the header.
  uint32_t rec_len = 1;
  for (const auto& f : defs) rec_len += f.length;
  if (rec_len > 65500) return Status::invalid(path + ": record of " + std::to_string(rec_len) + " bytes is too long");
  // One byte longer than the header, for the end marker: in an empty table it follows the header
  // directly.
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
  std::unique_ptr<File> held;
  if (fs->exists(path)) {
    auto old = fs->open(path, OpenFlags::ReadWrite);
    if (!old) return old.status();
    held = std::move(old).value();
    // `held` keeps this lock until the function returns, so it covers the truncation and all the
    // writes below.
    QV_TRY(held->lock(LockKind::Exclusive));
  }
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
    // A memo file left from the replaced table has no use beside a table without memo fields. The
    // old index goes too, since it describes other rows.
    QV_TRY(fs->remove(memo_path));
  }
  if (fs->exists(stem + ".qvx")) QV_TRY(fs->remove(stem + ".qvx"));
  return Status::ok();
}

}  // namespace

Result<std::unique_ptr<Table>> Table::create(const std::string& path, const std::vector<FieldDef>& fields,
                                             const std::vector<TagDef>& tags, const OpenOptions& options) {
  Fs* fs = options.fs ? options.fs : &posix_fs();
  if (options.read_only) return Status::invalid(path + ": a table cannot be created read-only");
  QV_TRY(write_new_table(fs, path, fields, 1252));
  OpenOptions o = options;
  // write_new_table has removed any index file, so open finds none and builds these tags.
  o.tags = tags;
  return open(path, o);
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

// Can be called more than once. The first error is kept, but every step still runs, so the files
// are released in any case.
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
    // This write changes the file's modification time, which is part of the index stamp. Hence
    // `touched`: the stamp has to be renewed even after a flush had already written one.
    result = d.put(1, date, 3);
    touched = true;
  }
  // The stamp goes last, after every write to the table it describes.
  if (d.index && d.index_on_disk && (d.index_dirty || touched) && d.writable() && d.file) {
    Status s = d.index->flush_clean(d.current_stamp(), false);
    if (result) result = s;
  }
  d.index.reset();
  d.memo.reset();
  d.unmap_file();
  d.file.reset();
  return result;
}

const std::string& Table::path() const { return impl_->path; }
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

// Counts the rows a scan would show, unlike record_count, which includes deleted ones.
uint32_t Table::count() {
  Impl& d = *impl_;
  if (d.closed) return 0;
  (void)d.refresh_count();
  if (!d.filter && d.show_deleted) return d.count;
  // The tags hold one entry for each live row, so any of them gives the count without reading
  // rows.
  if (!d.filter && d.index && !d.tags.empty()) return uint32_t(d.index->entry_count(d.tags[0].slot));
  // The filter runs against the table itself, so the count moves through the rows and puts the
  // position back afterwards.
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
  // Ends early at either end of the table, so skip past the last row is no error. With n = 0 the
  // loop does not run and the table stays where it is.
  for (int64_t i = 0; i < (n >= 0 ? n : -n); ++i) {
    QV_TRY(d.step(dir));
    if ((dir > 0 && d.at_eof) || (dir < 0 && d.at_bof)) break;
  }
  return Status::ok();
}

Status Table::go_to(uint32_t recno) {
  Impl& d = *impl_;
  if (d.closed) return Status::invalid("table is closed");
  (void)d.refresh_count();
  // Goes to the row by number even when it is deleted or the filter would hide it. A number
  // outside the table leaves it at the end.
  d.at_bof = false;
  if (recno < 1 || recno > d.count) {
    d.set_eof();
    return Status::not_found(d.path + ": row " + std::to_string(recno) + " does not exist (" +
                             std::to_string(d.count) + " rows)");
  }
  QV_TRY(d.load(recno));
  d.recno = recno;
  d.at_eof = false;
  // The next step in a tag order has to look up where this row stands in the tag.
  d.cursor_ok = false;
  return Status::ok();
}

bool Table::eof() const { return impl_->at_eof; }
bool Table::bof() const { return impl_->at_bof; }
uint32_t Table::recno() const { return impl_->at_eof ? impl_->count + 1 : impl_->recno; }

Status Table::set_order(std::string_view tag) {
  Impl& d = *impl_;
  // An empty name returns to stored order. Changing the order does not move the table; the next
  // step continues from the current row in the new order.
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

// Looks up a key in a tag without making it the active order.
bool Table::seek_tag(std::string_view tag, std::string_view key, SeekMiss miss) {
  Impl& d = *impl_;
  for (size_t i = 0; i < d.tags.size() && !d.closed; ++i)
    if (iequals(d.tags[i].def.name, tag)) return d.seek_in(int(i), key, miss);
  d.last_error = Status::not_found(d.path + ": no tag named " + std::string(tag));
  return false;
}

// Takes effect at the next move; the current row is not tested again.
void Table::set_filter(std::function<bool(Table&)> filter) { impl_->filter = std::move(filter); }
void Table::show_deleted(bool on) { impl_->show_deleted = on; }

Result<Value> Table::fetch(int field) const {
  const Impl& d = *impl_;
  if (field < 0 || size_t(field) >= d.visible.size())
    return Status::not_found(d.path + ": no field number " + std::to_string(field));
  if (d.at_eof || d.closed || !d.cur)
    return Status::invalid(d.path + ": no current row (end of table)");
  return d.decode(d.all[size_t(d.visible[size_t(field)])], d.cur);
}

Result<Value> Table::fetch(std::string_view field) const {
  int i = field_index(field);
  if (i < 0) return Status::not_found(impl_->path + ": no field named " + std::string(field));
  return fetch(i);
}

namespace {
Value or_null(Result<Value> r, Status* error) {
  if (r) return std::move(r).value();
  *error = r.status();
  return Value::null();
}
}  // namespace

// The value as a whole number of units with the given decimals, so that sums need no floating
// point. A null field gives 0.
Result<int64_t> Table::get_units(int field, int decimals) const {
  const Impl& d = *impl_;
  if (field < 0 || size_t(field) >= d.visible.size())
    return Status::not_found(d.path + ": no field number " + std::to_string(field));
  if (d.at_eof || d.closed || !d.cur)
    return Status::invalid(d.path + ": no current row (end of table)");
  if (decimals < 0 || decimals > 18) return Status::invalid(d.path + ": decimals must be 0 to 18");
  const Field& f = d.all[size_t(d.visible[size_t(field)])];
  const uint8_t* r = d.cur;
  if (d.null_bit_set(r, f.null_bit)) return int64_t(0);
  const uint8_t* p = r + f.offset;
  const char t = f.def.type;
  if (t == 'N' || t == 'F') {
    auto v = units_of_text(std::string_view(reinterpret_cast<const char*>(p), f.def.length), decimals);
    if (v) return *v;
    return Status::invalid(d.where(f) + ": \"" + std::string(trim(std::string_view(reinterpret_cast<const char*>(p),
                                                                                    f.def.length))) +
                           "\" is not a number that fits");
  }
  int64_t raw = 0;
  int scale = 0;
  if ((t == 'I' || t == '+') && f.def.length == 4) {
    raw = d.vinfo.dbase7 ? int32_t(be32(p) ^ 0x80000000u) : int32_t(le32(p));
  } else if (t == 'Y' && f.def.length == 8) {
    raw = int64_t(le64(p));
    // The stored integer already carries four decimals, and rescale brings it to the number asked
    // for.
    scale = 4;
  } else {
    return Status::invalid(d.where(f) + ": not a number field");
  }
  auto v = rescale(raw, scale, decimals);
  if (!v) return Status::invalid(d.where(f) + ": does not fit with " + std::to_string(decimals) + " decimals");
  return *v;
}

// For callers that do not test each value: a failure gives null, and the reason goes to
// last_error.
Value Table::get(int field) const { return or_null(fetch(field), &impl_->last_error); }
Value Table::get(std::string_view field) const { return or_null(fetch(field), &impl_->last_error); }

std::string Table::text(std::string_view field) const {
  Value v = get(field);
  static const char* kHex = "0123456789abcdef";
  switch (v.kind) {
    case Value::Kind::Null: return "";
    case Value::Kind::Text: return std::string(trim(v.text));
    case Value::Kind::Logical: return v.integer ? "T" : "F";
    case Value::Kind::Integer: return std::to_string(v.integer);
    case Value::Kind::Currency: return scaled_text(v.integer, 4);
    case Value::Kind::Double: return double_text(v.real);
    case Value::Kind::Bytes: {
      // Bytes that are all printable ASCII or line breaks and tabs are shown as text. Anything
      // else is shown in hex, so the bytes 01 AB give "01ab".
      bool printable = std::all_of(v.text.begin(), v.text.end(), [](char c) {
        return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\t';
      });
      if (printable) return std::string(trim_right(v.text));
      std::string h;
      for (unsigned char c : v.text) { h += kHex[c >> 4]; h += kHex[c & 15]; }
      return h;
    }
    default: return v.text;
  }
}

Status Table::replace(std::string_view field, const Value& v) {
  int i = field_index(field);
  if (i < 0) return Status::not_found(impl_->path + ": no field named " + std::string(field));
  return replace(i, v);
}

Status Table::replace(int field, const Value& v) {
  Impl& d = *impl_;
  if (field < 0 || size_t(field) >= d.visible.size())
    return Status::not_found(d.path + ": no field number " + std::to_string(field));
  if (d.at_eof || !d.cur) return Status::invalid(d.path + ": no current row (end of table)");
  QV_TRY(d.begin_change());
  // The old bytes are also needed below, for the keys under which the row is still filed in the
  // tags.
  std::vector<uint8_t> before(d.cur, d.cur + d.rec_len);  // a row in the view changes with the write
  std::vector<uint8_t> now = before;
  // Encoding works on the copy, so a value that does not fit leaves the row as it was.
  QV_TRY(d.encode(d.all[size_t(d.visible[size_t(field)])], v, now.data()));
  if (now == before) return Status::ok();
  QV_TRY(d.write_row(d.recno, now));
  d.rec = now;
  d.cur = d.rec.data();
  // A deleted row has no entries, so there are none to move; a recall adds them from the bytes as
  // they are then.
  if (d.index && !d.is_deleted(now.data())) {
    for (const Tag& t : d.tags) {
      std::string ok = d.key_of(t, before.data()), nk = d.key_of(t, now.data());
      // Most tags do not contain the changed field, and equal keys spare them the erase and
      // insert.
      if (ok == nk) continue;
      Status s = d.index->erase(t.slot, ok, d.recno);
      if (!s && s.code() != StatusCode::NotFound) return s;
      QV_TRY(d.index->insert(t.slot, nk, d.recno));
      d.cursor_ok = false;
    }
  }
  return Status::ok();
}

bool Table::deleted() const {
  const Impl& d = *impl_;
  return !d.at_eof && d.cur && d.is_deleted(d.cur);
}

Status Table::append_blank() { return append({}); }

Status Table::append(const std::vector<Value>& values) {
  Impl& d = *impl_;
  QV_TRY(d.check_width(values));
  QV_TRY(d.begin_change());
  std::vector<uint8_t>& buf = d.append_buf;
  // One byte more than a row, so that append_encoded can add the end marker without moving the
  // buffer.
  buf.reserve(d.rec_len + 1);
  buf.resize(d.rec_len);
  QV_TRY(d.encode_row(values, buf.data()));
  return d.append_encoded(buf, 1);
}

Status Table::append_rows(const std::vector<std::vector<Value>>& rows) {
  Impl& d = *impl_;
  if (rows.empty()) return Status::ok();
  // Checked for the whole batch before anything is marked as changed.
  for (const auto& values : rows) QV_TRY(d.check_width(values));
  QV_TRY(d.begin_change());
  if (uint64_t(d.count) + rows.size() > 0xFFFFFFFEull)
    return Status::invalid(d.path + ": a table holds at most 4294967294 rows");
  std::vector<uint8_t>& buf = d.append_buf;
  buf.reserve(rows.size() * d.rec_len + 1);  // room for the end marker: no copy when it goes on
  buf.resize(rows.size() * d.rec_len);
  for (size_t i = 0; i < rows.size(); ++i) {
    Status s = d.encode_row(rows[i], buf.data() + i * d.rec_len);
    // No row is written until all are encoded, so one bad value stops the batch with the file's
    // rows untouched.
    if (!s) return Status(s.code(), s.message() + " (row " + std::to_string(i + 1) + " of the batch; nothing appended)");
  }
  Status s = d.append_encoded(buf, uint32_t(rows.size()));
  if (buf.capacity() > 4 * size_t(kMaxChunkBytes)) std::vector<uint8_t>().swap(buf);  // keep no large batch around
  return s;
}

Status Table::remove() { return impl_->set_deleted(true); }
Status Table::recall() { return impl_->set_deleted(false); }

Status Table::zap() { return impl_->pack_impl(true); }
Status Table::pack() { return impl_->pack_impl(false); }

Status Table::reindex() {
  Impl& d = *impl_;
  QV_TRY(d.begin_change());
  // The rows keep their numbers during a rebuild, so the position can be restored.
  auto saved = d.save();
  QV_TRY(d.rebuild_tags());
  return d.restore(saved);
}

// Replaces all tags by the given ones. In each case the table ends in stored order, on the row
// where it was.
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

Status Table::flush(bool durable) {
  Impl& d = *impl_;
  if (d.closed) return Status::invalid(d.path + ": table is closed");
  // Only a durable flush has work to do here; a read-only table has nothing to sync.
  if (!durable || !d.writable()) return Status::ok();
  // The memo is synced before the rows, whose pointers refer to its blocks.
  if (d.memo) QV_TRY(d.memo->sync());
  QV_TRY(d.file->sync());
  // With the rows on disk, the index is stamped clean and synced too, so a
  // power cut after a durable flush reopens without rebuilding it; the next
  // change marks it dirty again.
  if (d.index && d.index_on_disk && d.index_dirty) {
    QV_TRY(d.index->flush_clean(d.current_stamp(), true));
    d.index_dirty = false;
  }
  return Status::ok();
}

// Writes the rows a scan of this table shows, in its active order, to a new Visual FoxPro table.
// Deleted or filtered rows are left out when the scan hides them.
Status Table::copy_to(const std::string& path) {
  Impl& d = *impl_;
  if (path == d.path) return Status::invalid(path + ": a table cannot be copied onto itself");
  std::vector<FieldDef> defs;
  for (int i : d.visible) {
    const Field& f = d.all[size_t(i)];
    FieldDef n = f.def;
    if (is_memo_field(f, d.vinfo.vfp)) {
      // Pointers of ten digits become 4-byte ones here, since validate_fields fixes the width.
      // Other memo types than M hold bytes, so they are flagged binary to escape text conversion.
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
  // When the source's code page is not supported, the new table uses 1252.
  int page = codepage_supported(d.page) ? d.page : 1252;
  OpenOptions o;
  o.fs = d.fs;
  QV_TRY(write_new_table(d.fs, path, defs, page));
  auto dst = open(path, o);
  if (!dst) return dst.status();
  return dst.value()->append_from(*this);
}

Status Table::append_from(Table& src) {
  Impl& d = *impl_;
  if (&src == this) return Status::invalid(d.path + ": a table cannot append from itself");
  std::vector<int> map(d.visible.size(), -1);
  // Fields are matched by name. One that the source does not have keeps -1 and is filled with
  // nulls, which become blanks where the field cannot hold a null.
  for (size_t i = 0; i < d.visible.size(); ++i) map[i] = src.field_index(d.visible_defs[i].name);
  QV_TRY(d.begin_change());
  auto saved = src.impl_->save();
  QV_TRY(src.go_top());
  std::vector<Value> values(d.visible.size());
  // Rows go down in batches of about a megabyte, each with one header update;
  // a row that cannot be stored ends the copy after the rows before it.
  std::vector<uint8_t> buf;
  // Rows of 100 bytes give batches of 10485. A row longer than the chunk would still make a batch
  // of one.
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
        // Leaves the loop over the fields only; the test after it ends the loop over the rows.
        break;
      }
      values[i] = std::move(v).value();
      // A null goes into a field that cannot hold one as its blank value.
    }
    if (!result) break;
    buf.resize(size_t(pending + 1) * d.rec_len);
    Status s = d.encode_row(values, buf.data() + size_t(pending) * d.rec_len);
    if (!s) {
      // Cuts the half-encoded row off again, so the rows before it can still be appended below.
      buf.resize(size_t(pending) * d.rec_len);
      result = Status(s.code(), d.path + ": row " + std::to_string(src.recno()) + " of " + src.path() + ": " +
                                    s.message());
      break;
    }
    if (++pending == batch) {
      s = d.append_encoded(buf, pending);
      // Reset before the status is looked at, so a batch that failed is not sent a second time
      // after the loop.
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
  // Runs after an error as well: the good rows read so far are kept, and the first error is the
  // one reported.
  if (pending) {
    Status s = d.append_encoded(buf, pending);
    if (result) result = s;
  }
  // The source gets its position back on success and on failure once the copy has begun.
  Status r = src.impl_->restore(saved);
  if (result && !r) result = r;
  return result;
}

}  // namespace qv::dbf
