// A DBF table (dBase III .. Visual FoxPro) with its memo file (.fpt, or .dbt for dBase) and its
// index file of named tags (`<stem>.qvx` beside it). Reads every common version; writes Visual
// FoxPro (0x30) in Windows-1252 (code page byte 0x03). Text is UTF-8 at this interface and the
// table's code page inside the file.
//
// Rows marked deleted are invisible to every read, scan, seek and count unless
// show_deleted(true) is set; the index holds live rows only (remove takes a row's entries out,
// recall puts them back), so a walk in tag order never shows a deleted row. Every change is
// written to the file at once; flush(true) makes it durable. Expected failures come back as
// Status. A step that fails (a row that cannot be read) leaves the table at its end, and at its
// top going back, so a loop on eof() or bof() always ends.
//
// What a stop at any point leaves:
//   - an append writes its rows, with the end mark, before the header count and date; an open
//     keeps the whole rows a stop left past the count and drops a part row (table.cpp);
//   - the index file carries a stamp of the table (record count, size, change time) and a clean
//     flag: the first change after an open marks it dirty. An open that finds it dirty, stamped
//     for another state of the table, or missing or unreadable (with OpenOptions::tags) rebuilds
//     it, a read-only or shared open in memory only; a normal open does no work that grows with
//     the rows;
//   - pack, zap, copy_to and create_whole over a table write the new files beside it (`.new`),
//     then the marker `<table>.commit`, then rename them over. Only an exclusive read-write open
//     settles what a stop left: with the marker it finishes the renames when the new table is
//     whole, else it keeps the table and sets the new files aside (notices() says so); without
//     the marker it removes them.
//
// Values: N and F fields holding only "*" (how several writers store an empty or overflowed
// number) read as null; other text that is no number reads as it stands. Tag keys: C fields as
// their stored bytes, D as YYYYMMDD, N and F as their stored right-aligned text (a seek on a
// single N tag lays the value out as the field does: "12.5" finds "   12.50"), I and Y as
// sortable big-endian bytes; an expression joins fields with "+", 240 bytes at most.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "status.h"

namespace qv::dbf {

// Field flags byte of Visual FoxPro descriptors.
inline constexpr uint8_t kFieldSystem = 0x01;    // hidden system field (_NullFlags)
inline constexpr uint8_t kFieldNullable = 0x02;
inline constexpr uint8_t kFieldBinary = 0x04;

struct FieldDef {
  std::string name;       // up to 10 characters; stored upper case
  char type = 'C';        // C N F D T L M I Y B G (others kept as raw bytes)
  uint8_t length = 0;     // ignored for D(8) T(8) L(1) M(4) I(4) Y(8) B(8) G(4)
  uint8_t decimals = 0;
  uint8_t flags = 0;
};

// An index tag: a name and a key expression over the row: one field, or
// fields joined with '+' ("mimenu+boton"), at most 240 bytes of key. C fields
// give their stored bytes (the table's code page), D fields YYYYMMDD, N/F
// fields their stored right-aligned text (a seek on a one-field N tag takes
// "12.5" for "   12.50"), I and Y fields sortable binary. The index holds
// live rows only, so deleted rows never show in tag order.
struct TagDef {
  std::string name;
  std::string expression;
};

// One field value. N and F travel as machine text ("-12.50"), never as double;
// a writer that holds the number as a scaled integer already may give it as
// Units (of_units(-1250, 2) is -12.50), stored with no text in between.
// Reads never give Units.
struct Value {
  enum class Kind { Null, Text, Number, Date, DateTime, Logical, Integer, Currency, Double, Bytes, Units };
  Kind kind = Kind::Null;
  uint8_t decimals = 0;  // Units: the scale of `integer` (0..18)
  std::string text;    // Text/Memo: UTF-8; Number: "-12.50"; Date: "YYYYMMDD"
                       // (empty = blank date); DateTime: "YYYYMMDDHHMMSS"; Bytes: raw
  int64_t integer = 0; // Integer; Logical 0/1; Currency in ten-thousandths; Units
  double real = 0;     // Double (B)

  static Value null() { return {}; }
  static Value of_text(std::string s) { Value v; v.kind = Kind::Text; v.text = std::move(s); return v; }
  static Value of_number(std::string s) { Value v; v.kind = Kind::Number; v.text = std::move(s); return v; }
  static Value of_date(std::string yyyymmdd) { Value v; v.kind = Kind::Date; v.text = std::move(yyyymmdd); return v; }
  static Value of_logical(bool b) { Value v; v.kind = Kind::Logical; v.integer = b; return v; }
  static Value of_integer(int64_t i) { Value v; v.kind = Kind::Integer; v.integer = i; return v; }
  static Value of_datetime(std::string yyyymmddhhmmss) { Value v; v.kind = Kind::DateTime; v.text = std::move(yyyymmddhhmmss); return v; }
  static Value of_currency(int64_t ten_thousandths) { Value v; v.kind = Kind::Currency; v.integer = ten_thousandths; return v; }
  static Value of_double(double d) { Value v; v.kind = Kind::Double; v.real = d; return v; }
  static Value of_bytes(std::string raw) { Value v; v.kind = Kind::Bytes; v.text = std::move(raw); return v; }
  static Value of_units(int64_t scaled, uint8_t decimals) {
    Value v; v.kind = Kind::Units; v.integer = scaled; v.decimals = decimals; return v;
  }
  bool is_null() const { return kind == Kind::Null; }
};

struct OpenOptions {
  // exclusive: whole-file OS lock. shared: a shared file lock plus record locks
  // for each change, a failing lock retried 5 times; a table with tags is then
  // read-only (its index changes only under an exclusive open).
  bool exclusive = true;
  bool read_only = false;
  Fs* fs = nullptr;        // nullptr: the real file system
  // Tags to build when the index file is missing or cannot be read (the
  // schema's definitions); without them a missing index file means no tags
  // and a damaged one is refused.
  std::vector<TagDef> tags;
  // Most bytes kept in memory of the table file for keyed look-ups and
  // go_to, per open table; 0 turns it off. Used only by exclusive opens (in
  // a shared open another program may change the file under it) of a table
  // no bigger than this that is not read through a view (see `map`).
  size_t cache_bytes = size_t(64) << 20;
  // Exclusive opens of a table on a local disk read and change its rows
  // through a memory view of the file, with room past its end (a quarter of
  // its size, 16 MB at least) for the rows appended later: no system call per
  // row read or per deletion mark. Rows appended or written whole and the
  // header's count and date go to the file with write calls, and show in the
  // view at once. Another program that cuts the mapped file, or a disk read
  // error on a mapped page, ends the process (SIGBUS). False reads and writes
  // with system calls only.
  bool map = true;
  // A read-only open that leaves the index file alone: no tags, rows in record order. For
  // reading a table whose index file is damaged (a read-write open ignores it).
  bool without_index = false;
};

enum class SeekMiss { GoEof, Stay };

class Table {
 public:
  // Creates a new Visual FoxPro table (and .fpt when it has M fields, and the
  // index file when tags are given), replacing files of that name unless
  // another open holds the table (Locked); opens it.
  static Result<std::unique_ptr<Table>> create(const std::string& path,
                                               const std::vector<FieldDef>& fields,
                                               const std::vector<TagDef>& tags = {},
                                               const OpenOptions& options = {});
  // Makes a new table whole or not at all: the table (with its memo and index files) is made
  // under a temporary name beside `path`, `fill` writes its rows, and only when fill and a
  // durable flush succeed are the files renamed into place, the table last, replacing a table
  // of that name that no other open holds (Locked). Over a table the three files are swapped
  // through a commit marker, as a pack's: a stop at any point leaves the old table, memo and
  // index or the new ones once the next read-write open has settled them. On failure nothing
  // is left at `path` (an earlier table there stays as it was) nor under the temporary name;
  // messages name `path`.
  static Status create_whole(const std::string& path, const std::vector<FieldDef>& fields,
                             const std::vector<TagDef>& tags, const std::function<Status(Table&)>& fill,
                             const OpenOptions& options = {});
  // Opens a table file; a missing or stale index file is rebuilt, a header
  // record count that disagrees with the file size is recovered.
  static Result<std::unique_ptr<Table>> open(const std::string& path,
                                             const OpenOptions& options = {});
  ~Table();

  Status close();

  // What the open did about files it found beside the table, one line each (a damaged packed
  // file set aside); empty for a normal open.
  const std::vector<std::string>& notices() const;

  // Structure.
  const std::string& path() const;
  uint8_t version() const;
  uint8_t codepage() const;
  const std::vector<FieldDef>& fields() const;   // without hidden system fields
  int field_index(std::string_view name) const;  // case-insensitive; -1 when absent
  const std::vector<TagDef>& tags() const;
  uint32_t record_count() const;                 // physical rows, deleted included
  uint32_t count();                              // visible rows (filter and deletion honoured)

  // Navigation over visible rows in the current order.
  Status go_top();
  Status go_bottom();
  Status skip(int64_t n = 1);
  Status go_to(uint32_t recno);  // physical row, 1-based, even when hidden
  // A hint that row `recno` is read soon: a table read through a memory view asks the
  // processor to fetch its bytes ahead (for rows visited out of stored order); else nothing.
  void prefetch(uint32_t recno) const;
  bool eof() const;
  bool bof() const;
  uint32_t recno() const;        // current physical row; record_count()+1 at end

  // Order and look-up.
  Status set_order(std::string_view tag);  // "" = stored order
  const std::string& order() const;
  // Seek in the current order: first visible row whose whole key equals key
  // (trailing blanks ignored). On a miss: end of table, or stay where it was;
  // a miss on a damaged index also sets last_error().
  bool seek(std::string_view key, SeekMiss miss = SeekMiss::GoEof);
  // Keyed look-up by tag, order unchanged; on a miss the table stays put.
  bool seek_tag(std::string_view tag, std::string_view key, SeekMiss miss = SeekMiss::Stay);

  // A predicate over the current row that hides rows; empty clears it. It may
  // read fields of the row but must not move the table or change it.
  void set_filter(std::function<bool(Table&)> filter);
  void show_deleted(bool on);

  // Fields of the current row. C text comes without its blank padding; a blank
  // N field is Number "" and a blank date Date "". get() gives Null when the
  // value cannot be read (last_error() says why); fetch() gives the error.
  Value get(std::string_view field) const;
  Value get(int field) const;
  Result<Value> fetch(std::string_view field) const;
  Result<Value> fetch(int field) const;
  // A number field (N, F, I, Y) of the current row as an integer scaled by
  // 10^decimals (0..18), rounded half away from zero, read straight from the
  // record bytes: fetch("precio") "12.35" is 1235 with decimals 2. Blank and
  // null read as 0; Invalid for another type, text that is no number, or a
  // value that overflows int64.
  Result<int64_t> get_units(int field, int decimals) const;
  // The current row's C or D field as fetch() gives its text, without a copy, when the stored
  // bytes are that text already (ASCII text without its padding, a valid or blank date): for
  // readers that compare or hand on many rows. False when only fetch() can say (another type,
  // a null, text to convert from the code page, a damaged date, no current row). The view
  // lasts until the table moves or changes.
  bool peek(int field, std::string_view* text) const;
  // The current row's C or D field as stored, padding included, for the fields peek() reads
  // straight from the record (plain text and plain dates); false for the others.
  bool stored(int field, std::string_view* raw) const;
  const Status& last_error() const;
  // Any type as trimmed display text: N as stored, D YYYYMMDD, T
  // YYYYMMDDHHMMSS, L "T"/"F", Y with 4 decimals, null and blank "", bytes as
  // they are when printable ASCII, else in hex.
  std::string text(std::string_view field) const;
  Status replace(std::string_view field, const Value& v);
  Status replace(int field, const Value& v);
  bool deleted() const;

  // Rows.
  Status append_blank();          // new blank row, made current
  // One whole row in a single write, values in field order (fewer: rest blank).
  Status append(const std::vector<Value>& values);
  // Many rows at once, each as append() takes it: all are encoded first (a
  // value that cannot be stored gives Invalid naming the row, and nothing is
  // appended), then written together, then the header count once. After a
  // crash in the middle a reopen may keep the first of them, never a part row.
  // The last row becomes current.
  Status append_rows(const std::vector<std::vector<Value>>& rows);

  // Rows built field by field straight into their record bytes, for loads of
  // many rows (imports, copies, wide tables): no Value and no text per field,
  // numbers as scaled integers. Every row starts as the preset one (blank
  // until preset() is given values, which are encoded once), so a field that
  // holds the same value in every row costs nothing per row. A value that
  // cannot be stored gives Invalid naming the field and the row, and the
  // caller drops the batch (clear) or mends the field. append_built writes
  // the rows built so far as append_rows does and clears them. A builder
  // belongs to the table that made it and lasts while that table is open.
  class RowBuilder {
   public:
    RowBuilder(RowBuilder&&) noexcept;
    RowBuilder& operator=(RowBuilder&&) noexcept;
    ~RowBuilder();
    Status preset(int field, const Value& v);
    // Starts the next row, a copy of the preset one.
    void next_row();
    // Fields of the row last started, by field number (field_index).
    Status text(int field, std::string_view s);
    Status units(int field, int64_t scaled, uint8_t decimals);
    Status date(int field, std::string_view yyyymmdd);  // "" is a blank date
    Status set(int field, const Value& v);
    size_t rows() const;
    void clear();  // the rows go, the preset stays

   private:
    friend class Table;
    struct State;
    explicit RowBuilder(std::unique_ptr<State> s);
    std::unique_ptr<State> st_;
  };
  RowBuilder row_builder();
  Status append_built(RowBuilder& rows);
  Status remove();                // mark the current row deleted
  Status recall();                // clear the mark
  Status zap();                   // remove every row
  Status pack();                  // drop deleted rows for good, compact memo, rebuild tags
  Status reindex();               // rebuild every tag from its expression
  // Replaces the index file by one with these tags, built from the rows; no
  // tags removes the index file.
  Status define_tags(const std::vector<TagDef>& tags);
  // durable: returns when the rows survive a power cut (the index is rebuilt after one when it
  // must be). A durable flush after appends leaves end-marker bytes past the rows while the
  // table stays open, so that the next rows are written inside the file; close cuts them off.
  Status flush(bool durable);

  // A new plain Visual FoxPro table with the same fields and the visible rows
  // (memo included, no index), whatever this table's version; a field whose type
  // is kept keeps its descriptor (width, decimals, flags). Made whole or not at
  // all, as create_whole.
  Status copy_to(const std::string& path);
  // Appends every visible row of src, matching columns by name and converting
  // (text <-> number, date text, truncation to width); Invalid naming the column
  // when a value cannot be stored.
  Status append_from(Table& src);

 private:
  Table();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::dbf
