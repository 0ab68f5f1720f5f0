// The inside of a table, shared by the engine's parts: table.cpp (header,
// versions, locks, open and close, the settling of a stopped replacement,
// flush), table_codec.cpp (values and keys in the record bytes, appends),
// table_view.cpp (the memory view, row reads, navigation, seeks and deletion
// marks) and table_pack.cpp (pack, zap, tag builds and copies). Nothing
// outside dbf/ includes it.
//
// The current row is `cur`: a pointer into the view when the table has one,
// copied into `rec` only when the view goes away. A deletion mark is a store
// into the view (the page-cache pages a write would fill; a durable flush
// writes them out); once two stores come within 64 KB in rising order (a
// sweep of deletions), File::will_store makes the next 256 KB writable at
// once instead of a fault per page. The view is touched only below the
// file's known end, and pack maps the new file once it is renamed in. Without
// a view (shared opens, memory files, remote file systems) rows are read
// through the read-ahead buffer and the block cache.
#pragma once

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "block_cache.h"
#include "codepage.h"
#include "fieldtext.h"
#include "index_file.h"
#include "memo.h"
#include "table.h"

namespace qv::dbf {

constexpr uint64_t kLockBase = 0x40000000;  // record locks live past any real file size
constexpr int kLockRetries = 5;
constexpr uint32_t kMaxChunkBytes = 1 << 20;
constexpr size_t kMaxKey = 240;

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint32_t be32(const uint8_t* p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }
inline void put_le16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put_le32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
inline void put_be32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[3 - i] = uint8_t(v >> (8 * i)); }
inline uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
inline void put_le64(uint8_t* p, uint64_t v) { put_le32(p, uint32_t(v)); put_le32(p + 4, uint32_t(v >> 32)); }

inline std::string hex2(unsigned v) {
  static const char* d = "0123456789ABCDEF";
  return std::string("0x") + d[(v >> 4) & 15] + d[v & 15];
}

inline char up(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
inline std::string upper(std::string_view s) {
  std::string o(s);
  for (auto& c : o) c = up(c);
  return o;
}
inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return false;
  return true;
}

inline std::string stem_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}
inline bool upper_ext(const std::string& path) {
  std::string stem = stem_of(path);
  if (stem.size() + 1 >= path.size()) return false;
  char c = path[stem.size() + 1];
  return c >= 'A' && c <= 'Z';
}

inline std::string double_text(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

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

inline bool all_ascii(std::string_view s) {
  for (char c : s)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

// Text into a field of `width` bytes, blank-padded. Copied eight bytes at a
// time: for lengths the compiler knows to be short it would pick string
// instructions, whose start-up costs more than a field's copy.
inline void put_padded(char* p, size_t width, std::string_view v) {
  const size_t n = std::min(v.size(), width);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(p + i, v.data() + i, 8);
  for (; i < n; ++i) p[i] = v[i];
  uint64_t blanks;
  std::memset(&blanks, ' ', 8);
  for (; i + 8 <= width; i += 8) std::memcpy(p + i, &blanks, 8);
  for (; i < width; ++i) p[i] = ' ';
}

struct VersionInfo {
  bool vfp = false;
  bool dbase7 = false;
  MemoKind memo = MemoKind::Dbt3;
  bool memo_supported = true;
};

// What a version byte means, or why it is refused.
inline Status classify(uint8_t v, VersionInfo* info) {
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
      info->memo_supported = false; return Status::ok();
    case 0x02:
      return Status::invalid("dBase II tables (version byte 0x02) are not supported");
    default:
      return Status::corrupt("not a DBF table (unknown version byte " + hex2(v) + ")");
  }
}

inline bool is_memo_field(const Field& f, bool vfp) {
  char t = f.def.type;
  if (t == 'M') return true;
  if (vfp) return (t == 'G' || t == 'P' || t == 'W') && f.def.length == 4;
  return (t == 'B' || t == 'G' || t == 'P') && f.def.length == 10;
}

inline bool binary_layout(const Field& f, bool vfp) {
  char t = f.def.type;
  if (t == 'I' || t == 'Y' || t == 'T' || (t == 'B' && vfp)) return true;
  return is_memo_field(f, vfp) && f.def.length == 4;
}

inline uint8_t header_year_byte(int year) { return uint8_t(year - 1900); }

inline void today(int* y, int* m, int* d) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);  // the shop's own date, as other DBF writers put it
  *y = tm.tm_year + 1900;
  *m = tm.tm_mon + 1;
  *d = tm.tm_mday;
}

// Sortable bytes of binary numbers: big-endian with the sign bit flipped.
inline std::string sortable32(uint32_t v) {
  v ^= 0x80000000u;
  uint8_t b[4];
  put_be32(b, v);
  return std::string(reinterpret_cast<char*>(b), 4);
}
inline std::string sortable64(uint64_t v) {
  v ^= 0x8000000000000000ull;
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[size_t(i)] = char(v >> (56 - 8 * i));
  return s;
}

// "column NAME" for messages, built only when a message is.
struct ColumnName {
  const std::string& name;
};
inline std::string operator+(const ColumnName& c, const char* s) { return "column " + c.name + s; }

struct Tag {
  TagDef def;
  int slot = -1;            // tag number in the index file
  std::vector<int> fields;  // into all_
  uint16_t length = 0;
};

// Writes an empty Visual FoxPro table (and memo) at path. `as_given` keeps the decimals byte of
// fixed-width fields as the definitions have it (a copy), else they get the usual one.
Status write_new_table(Fs* fs, const std::string& path, const std::vector<FieldDef>& fields, int page,
                       bool as_given);
// A new table made whole or not at all (Table::create_whole; copy_to with the source's code page
// and descriptors as given).
Status write_whole(Fs* fs, const std::string& path, const std::vector<FieldDef>& fields,
                   const std::vector<TagDef>& tags, int page, bool as_given, const OpenOptions& options,
                   const std::function<Status(Table&)>& fill);

// The commit point of a replacement made beside a table (`<table>.new`, `<memo>.new`,
// `<stem>.qvx.new`): `text` ("pack", or "copy" with a line "memo" and a line "index" for the files
// the new table has) written and synced at `<table>.commit`.
Status write_commit_marker(Fs* fs, const std::string& marker, std::string_view text);
// Finishes the replacement at `path` when its commit marker is there (the `.new` files renamed
// over, the table last; a new table that is not whole set aside with the suffix kSetAside and a
// notice instead), else removes the `.new` files. Each step is done again safely, so a finish
// that stopped is carried on by the next call.
Status settle_replacement(Fs* fs, const std::string& path, std::vector<std::string>* notices);
inline constexpr const char* kSetAside = ".rechazado";

struct Table::Impl {
  Table* self = nullptr;
  Fs* fs = nullptr;
  OpenOptions opts;
  std::string path, memo_path, index_path;
  std::unique_ptr<File> file;
  std::unique_ptr<Memo> memo;
  std::unique_ptr<IndexFile> index;
  std::unique_ptr<MemoryFs> private_fs;  // holds an index rebuilt for a read-only open
  bool index_on_disk = false;
  bool index_dirty = false;
  bool modified = false;
  bool closed = false;

  uint8_t version = 0x30, cp_byte = 0x03;
  int page = 1252;
  VersionInfo vinfo;
  uint32_t header_len = 0, rec_len = 0, count = 0;
  std::vector<Field> all;
  std::vector<int> visible;          // visible field number -> index into all
  std::vector<FieldDef> visible_defs;
  int nullflags = -1;
  std::vector<Tag> tags;
  std::vector<TagDef> tag_defs;

  // Position. `cur` holds the current row's bytes: in the view when the
  // table has one (no copy), else in `rec`; null before the first row.
  uint32_t recno = 0;
  bool at_eof = true, at_bof = true;
  std::vector<uint8_t> rec;
  const uint8_t* cur = nullptr;
  int order = -1;
  std::string order_name;
  IndexFile::Cursor cursor;
  IndexFile::Cursor probe;  // scratch of seek_in, kept to save an allocation per look-up
  bool cursor_ok = false;  // cursor points at the current row's entry
  std::function<bool(Table&)> filter;
  bool show_deleted = false;
  mutable Status last_error;

  // Blocks of the table file for jumps; only while no other open can write.
  BlockCache blocks{0};

  // The memory view of the table file (exclusive opens on a local disk), and
  // how far the file is known to reach: the view is touched only below it.
  uint8_t* view = nullptr;
  uint64_t view_len = 0;
  uint64_t file_end = 0;
  bool in_view(uint64_t off, uint64_t n) const { return view && off + n <= file_end && off + n <= view_len; }

  // Read-ahead of rows.
  std::vector<uint8_t> cache;
  uint32_t cache_first = 0, cache_n = 0, chunk_rows = 8;

  bool shared() const { return !opts.exclusive; }
  bool writable() const { return !opts.read_only; }
  uint64_t row_offset(uint32_t r) const { return uint64_t(header_len) + uint64_t(r - 1) * rec_len; }

  // Every write to the table file goes through here, so the block cache
  // holds what the file holds; a failed write may have left part of its
  // bytes, so the blocks it covers are dropped.
  Status put(uint64_t off, const void* bytes, size_t n);

  // Maps the table file when the open may: exclusive (nobody else changes
  // or cuts the file under the view) and asked for. The view reaches past
  // the end so that appended rows show in it without mapping again.
  void map_file();
  void unmap_file();
  // The index file is read in place from a view of it on the same terms.
  bool map_index() const { return opts.exclusive && opts.map; }
  // Changes inside rows: with a view, stored into it (the same pages a write
  // would copy them into, so just as lasting), else written.
  Status put_in_row(uint64_t off, const void* bytes, size_t n);
  // Stores in stored order (deleting rows in a sweep) would each take a
  // write fault on a page that the read which found the row mapped
  // read-only: once two stores come close after one another, the pages
  // ahead are made writable a window at a time. A lone store is left as is.
  uint64_t last_store = 0, writable_from = 0, writable_to = 0;
  void before_store(uint64_t off);
  // A row the file holds that lies past the view: map again, larger.
  bool grow_view(uint64_t end);

  // ---- locking ------------------------------------------------------------

  static void pause(int attempt) { std::this_thread::sleep_for(std::chrono::milliseconds(20 * (attempt + 1))); }

  Status lock_range(uint64_t off, uint64_t len);
  Status lock_record(uint32_t r) { return shared() ? lock_range(kLockBase + r, 1) : Status::ok(); }
  void unlock_record(uint32_t r);

  // ---- rows ---------------------------------------------------------------

  Status read_row(uint32_t r, uint8_t* dst);

  void cache_update(uint32_t r, const uint8_t* bytes);

  Status load(uint32_t r);

  Status write_row(uint32_t r, const std::vector<uint8_t>& bytes);

  // The header's date and record count, bytes 1..7, in one write.
  Status write_count();

  Status refresh_count();

  // Before the first change after open (or after a clean flush), the index
  // file records that it is being changed, so a crash makes the next open
  // rebuild it.
  Status begin_change();

  Status mark_index_dirty();

  bool is_deleted(const uint8_t* r) const { return r[0] == '*'; }

  bool null_bit_set(const uint8_t* r, int bit) const;
  void set_null_bit(uint8_t* r, int bit, bool on) const;

  // ---- values -------------------------------------------------------------

  std::string where(const Field& f) const;

  Result<std::string> memo_read(const Field& f, const uint8_t* p) const;

  Result<Value> decode(const Field& f, const uint8_t* r) const;

  // Text of any value, for storing into a text field.
  static std::string as_text(const Value& v);

  Status encode(const Field& f, const Value& v, uint8_t* r);

  static const char* kind_name(Value::Kind k);

  // A blank record: every field blank, not deleted, no null set; room for
  // the end marker that an append writes after it.
  std::vector<uint8_t> blank_template;
  std::vector<uint8_t> blank_record();

  Status check_width(const std::vector<Value>& values) const;

  // A whole record from values in field order (fewer: the rest blank).
  Status encode_row(const std::vector<Value>& values, uint8_t* dst);

  // Appends the n encoded records in buf (n * rec_len bytes) in one write,
  // the end marker with them, then the header count and date: a crash in
  // between leaves uncounted rows that the next open recovers, never a
  // counted row that is missing. The last row becomes the current one.
  std::vector<uint8_t> append_buf;
  Status append_encoded(std::vector<uint8_t>& buf, uint32_t n);

  // The reserve: end-marker bytes (0x1A) written past the rows, so that the
  // rows of the next sales land inside the file instead of growing it. A
  // durable flush of a file that grew must also commit its new size to the
  // file system's journal, which costs about as much again as writing the
  // rows; inside the reserve it writes the rows alone. Only exclusive opens
  // keep one (a shared writer may append past the rows), only a durable
  // flush after appends writes one, and close cuts it off, so a table at
  // rest ends at its marker as other programs expect. After a crash the
  // reserve stays until that table is next closed: its bytes are no rows.
  // A row written over it that a power cut tore shows reserve bytes where
  // its last byte or a disk sector of it should be, and is not taken for a
  // row by the count recovery (see table.cpp).
  static constexpr uint64_t kReserveBytes = 64 << 10;
  static constexpr uint8_t kReserveByte = 0x1A;
  uint64_t reserve_end = 0;     // where this open's reserve ends; 0: none written
  uint32_t count_at_sync = 0;   // the count at open or at the last durable flush
  // Writes the reserve afresh when less than half of it is left; a failure
  // only leaves the file growing as before (the flush's sync still decides).
  void top_up_reserve();
  // At close: the file ends again at its end marker.
  void cut_reserve();
  // Whether the row bytes at `off` still show reserve bytes where a torn
  // write would have left them: the last byte, or 16 bytes at a 512-byte
  // sector start (a disk writes a sector whole or not at all).
  bool shows_reserve(uint64_t off, const uint8_t* row) const;

  // ---- keys ---------------------------------------------------------------

  std::string key_of(const Tag& t, const uint8_t* r) const;
  // The same without a copy where the key is one text field as stored (a
  // view into the row); otherwise built into scratch.
  std::string_view key_in(const Tag& t, const uint8_t* r, std::string& scratch) const;

  Result<Tag> parse_tag(const TagDef& def) const;

  // The stored form of a search key, or nullopt when no stored key can equal it.
  std::optional<std::string> search_key(const Tag& t, std::string_view key) const;

  Status index_insert(const uint8_t* r, uint32_t n);
  Status index_erase(const uint8_t* r, uint32_t n);

  // The entries of one tag, flat: its keys one after the other, and their rows.
  struct TagKeys {
    std::string keys;
    std::vector<uint32_t> recnos;
  };
  // Appends row r's key for tag t to its entries.
  void add_key(TagKeys& k, const Tag& t, const uint8_t* row, uint32_t r) const;
  std::vector<TagKeys> new_tag_keys(size_t rows) const;

  // Loads every tag with its entries; without entries, reads them from the rows.
  Status rebuild_tags(std::vector<TagKeys>* given = nullptr);

  // ---- navigation ---------------------------------------------------------

  bool visible_now();

  void set_eof();

  // Moves to the first visible row from r in direction dir (stored order).
  Result<bool> scan_stored(int64_t r, int dir);

  Result<bool> scan_cursor(IndexFile::Cursor c, int dir);

  // Cursor at the current row's entry, or at the entry after where it would be.
  IndexFile::Cursor locate_current() const;
  bool cursor_on_current(const IndexFile::Cursor& c) const;

  Status top();

  Status bottom();

  Status step(int dir);

  // The common step of a scan: the next visible row in stored order when it
  // is in the view (pointed at, not copied) or in the read-ahead already.
  // False sends the caller the general way.
  bool next_cached();

  // Keyed look-up in tag t; on a hit the table is on the row.
  bool seek_in(int t, std::string_view key, SeekMiss miss);

  struct Saved {
    uint32_t recno;
    bool eof, bof;
  };
  Saved save() const { return {recno, at_eof, at_bof}; }
  Status restore(const Saved& s);

  // ---- open ---------------------------------------------------------------

  std::string memo_candidate(const char* lower) const;

  Result<std::string> find_memo() const;

  Status parse_header();

  // Brings the record count in line with the file size (see the file comment).
  Status recover_count();

  // The table's count, size and (with_time) modification time.
  IndexStamp current_stamp(bool with_time = true);

  Status make_index(const std::vector<TagDef>& defs, bool on_disk);

  Status open_index();

  // Finishes or undoes a pack or whole write that a crash interrupted (settle_replacement).
  Status settle_pack();
  std::vector<std::string> notices;  // what the open did to the files it found (see Table::notices)

  Status take_lock();

  Status open_file();

  Status open_all();

  // Marks or clears the current row's deletion byte; the index holds live rows only.
  Status set_deleted(bool on);

  // ---- pack ---------------------------------------------------------------

  Status pack_impl(bool keep_none);
};

}  // namespace qv::dbf
