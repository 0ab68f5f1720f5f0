// dbfbench: times the table engine on the benchmark workload, and SQLite on
// the same work in the same run, and prints one line of JSON (diagnostics go
// to stderr). Every engine operation goes through dbf/table.h only.
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "floor.h"
#include "sql/consulta.h"
#include "table.h"
#include "workload.h"

namespace fs = std::filesystem;
using qv::bench::MoviGenerator;
using qv::bench::MoviRow;

namespace {

// ---------------------------------------------------------------------------
// Output: a tiny JSON writer (numbers through to_chars, never the locale).

std::string num(double v) {
  // Fixed notation with six decimals, so no exponent ever appears. A value too long for the 64
  // bytes makes to_chars report an error, and the field becomes null instead of a cut number.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  if (ec != std::errc()) return "null";
  // Trailing zeros go first and then a bare point: 0.250000 ends as 0.25 and 3.000000 as 3. The
  // point stops the zero loop, so 100.000000 keeps its 100.
  std::string s(buf, end);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}
std::string num(int64_t v) { return std::to_string(v); }
std::string quoted(const std::string& s) {
  std::string out = "\"";
  // Only the quote and the backslash are escaped, so a string passed here must hold no control
  // characters.
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// An ordered JSON object built field by field.
class Obj {
 public:
  // `raw` is placed in the output untouched, so it must already be JSON: strings go through
  // quoted() first, figures through num(). A repeated key is not merged and would be printed
  // twice.
  Obj& add(const std::string& key, const std::string& raw) {
    items_.emplace_back(key, raw);
    return *this;
  }
  std::string str() const {
    std::string s = "{";
    for (size_t i = 0; i < items_.size(); ++i)
      s += (i ? ", " : "") + quoted(items_[i].first) + ": " + items_[i].second;
    return s + "}";
  }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// Figures of one engine: op key -> seconds (and extra fields), checksums.
struct Figures {
  // The maps sort by key, so this list keeps the order in which the operations ran; the JSON and
  // both ratio loops in main follow it.
  std::vector<std::string> order;
  std::map<std::string, std::string> ops;  // key -> JSON object
  std::map<std::string, double> seconds;
  std::map<std::string, double> median_ms;
  Obj chk;
  // Splices `extra` into the object by dropping its opening brace and keeping its closing one: 0.5
  // s with {"us_per": 5} gives {"s": 0.5, "us_per": 5}. Call it once per key: a second call would
  // list the key twice in `order`.
  void op(const std::string& key, double s, const Obj& extra = {}) {
    std::string o = "{\"s\": " + num(s);
    if (!extra.empty()) o += ", " + extra.str().substr(1);
    else o += "}";
    order.push_back(key);
    seconds[key] = s;
    ops[key] = o;
  }
  std::string ops_json() const {
    Obj o;
    for (const auto& k : order) o.add(k, ops.at(k));
    return o.str();
  }
};

using Clock = std::chrono::steady_clock;
// The steady clock is not moved by changes to the system time, so an interval cannot come out
// negative.
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct SaleTimes {
  std::vector<double> ms;
  double total = 0;
  Obj summary() const {
    // Sorts a copy, so `ms` keeps the order in which the sales were made.
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    Obj o;
    // With an even count this is the upper of the two middle values: 200 sales take index 100. The
    // 90th percentile below takes index 180 of those 200. No sales at all give 0.
    o.add("median_ms", num(v.empty() ? 0.0 : v[v.size() / 2]));
    o.add("p90_ms", num(v.empty() ? 0.0 : v[std::min(v.size() - 1, v.size() * 9 / 10)]));
    o.add("count", num(int64_t(v.size())));
    return o;
  }
  double median() const {
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  }
};

struct Args {
  std::string dir;
  uint64_t n = 1000000;
  uint64_t lookups = 100000;
  uint64_t sales = 200;
  uint32_t p = 100000;
  std::set<std::string> ops;
  bool baseline = true;        // --baseline none: the engine alone (for profiling)
  bool floor = true;           // --floor none: without the raw C++ floor
  uint32_t sales_in_movi = 0;  // S, known from the generator before any op runs
  // An empty set selects everything. append_flush and sale_sync are nested in append and sale, so
  // naming one of them without its parent runs nothing in the table engine.
  bool want(const std::string& op) const { return ops.empty() || ops.count(op) > 0; }
};

// Shared by the engine and SQLite so that both report the same fields. 0.5 s over 100000 lookups
// is 5 microseconds each; zero lookups give 0 instead of a division by zero. `qty` is in
// thousandths.
void lookup_done(Figures& f, double s, uint64_t lookups, int64_t hits, int64_t qty) {
  f.op("lookup", s, Obj().add("us_per", num(lookups ? s * 1e6 / double(lookups) : 0.0)));
  f.chk.add("lookup_hits", num(hits));
  f.chk.add("lookup_qty", num(qty));
}

// Ends the process before main prints its JSON, so a failed run leaves stdout empty. std::exit
// does not destroy the callers' locals, so tables and connections open at that point are not
// closed by their destructors.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "dbfbench: %s\n", what.c_str());
  std::exit(1);
}

// Sale 42 becomes 0000000042, which makes text order equal number order in the index. The min()
// keeps the unsigned subtraction from wrapping for a number of more than ten digits, which is
// returned whole.
std::string numero_of(uint64_t sale) {
  std::string s = std::to_string(sale);
  return std::string(10 - std::min<size_t>(10, s.size()), '0') + s;
}

// ---------------------------------------------------------------------------
// The table engine.

using qv::dbf::FieldDef;
using qv::dbf::Table;
using qv::dbf::TagDef;
using qv::dbf::Value;

void check(const qv::Status& s, const char* what) {
  if (!s.is_ok()) fail(std::string(what) + ": " + s.message());
}
// Takes the result by value and moves the table out, so the caller becomes its only owner.
std::unique_ptr<Table> opened(qv::Result<std::unique_ptr<Table>> r, const std::string& what) {
  if (!r.is_ok()) fail(what + ": " + r.status().message());
  return std::move(r).value();
}

int64_t units(qv::Result<int64_t> r, const char* what) {
  if (!r.is_ok()) fail(std::string(what) + ": " + r.status().message());
  return r.value();
}

// Rows handed to the engine per append_built call by the bulk loads.
constexpr size_t kBatchRows = 4096;

std::vector<FieldDef> field_defs(const std::vector<qv::bench::StoredField>& layout) {
  std::vector<FieldDef> defs;
  for (const auto& f : layout) {
    FieldDef d;
    d.name = f.name;
    d.type = f.type;
    // Length and decimals are narrowed to one byte, so a layout must keep both at 255 or below.
    d.length = uint8_t(f.length);
    d.decimals = uint8_t(f.decimals);
    defs.push_back(d);
  }
  return defs;
}

// The value of one cell for append: numbers as scaled integers, the rest as text.
void value_of(const qv::bench::StoredField& field, const qv::bench::Cell& c, Value& x) {
  // `units` is passed on as it is, with the decimals only stated beside it: 12.50 in a field of
  // two decimals travels as 1250. Nothing is rounded here.
  if (c.number) {
    x.kind = Value::Kind::Units;
    x.integer = c.units;
    x.decimals = uint8_t(field.decimals);
    return;
  }
  switch (field.type) {
    case 'D': x.kind = Value::Kind::Date; break;
    // A logical carries its value in `integer`, so it returns before the text assignment that
    // dates and texts share.
    case 'L': x.kind = Value::Kind::Logical; x.integer = c.text == "T"; return;
    default: x.kind = Value::Kind::Text; break;
  }
  x.text = c.text;
}

// One row for append, in field order (`out` is reused from row to row).
void values_of(const std::vector<qv::bench::StoredField>& layout, const std::vector<qv::bench::Cell>& cells,
               std::vector<Value>& out) {
  // resize leaves the Values already there in place, so from the second row on their strings can
  // reuse their storage.
  out.resize(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) value_of(layout[i], cells[i], out[i]);
}

// One cell into the row being built, without a Value: numbers as scaled
// integers, dates and texts as they are.
qv::Status build_cell(Table::RowBuilder& b, int field, const qv::bench::StoredField& f, const qv::bench::Cell& c) {
  // The cases must stay in step with value_of: the bulk loads write through this function and the
  // sales through value_of, both into movi.
  if (c.number) return b.units(field, c.units, uint8_t(f.decimals));
  if (f.type == 'D') return b.date(field, c.text);
  if (f.type == 'L') return b.set(field, Value::of_logical(c.text == "T"));
  return b.text(field, c.text);
}

// Removes every file named stem.* in dir.
void remove_table_files(const fs::path& dir, const std::string& stem) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // The dot is part of the prefix and the match must start at position 0, so "movi" removes
    // movi.dbf but leaves floor_movi.dbf, which belongs to the floor.
    if (name.rfind(stem + ".", 0) == 0) fs::remove(e.path());
  }
}

// The companion index file the engine made for a table (extension not .dbf/.fpt).
std::optional<fs::path> index_file_of(const fs::path& dir, const std::string& stem) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(stem + ".", 0) != 0) continue;
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Returns the first match, and directory order is unspecified, so a table may have only one
    // file besides its .dbf and .fpt. The extension is compared in lower case, the stem exactly as
    // given.
    if (ext != ".dbf" && ext != ".fpt") return e.path();
  }
  return std::nullopt;
}

// The operations run in this fixed order whatever the order in --ops, because each uses what
// earlier ones left on disk: append makes movi, index gives it the tag that rebuild, lookup and
// sale seek on, mark and pack shrink it, and sale adds to it. With a partial --ops list they work
// on the files of a previous run in the same folder.
void run_engine(const Args& a, Figures& f, Obj& info) {
  const fs::path dir = a.dir;
  const std::string movi = (dir / "movi.dbf").string();
  const auto movi_fields = field_defs(qv::bench::movi_layout());
  const std::vector<TagDef> movi_tags = {{"numero", "numero"}};
  const uint32_t sales = a.sales_in_movi;

  if (a.want("gen")) {
    auto t0 = Clock::now();
    // Times the generator by itself; the append operation pays this same cost inside its own
    // figure.
    MoviGenerator g(a.n);
    int64_t sink = 0;
    while (!g.done()) sink += g.next().venta;
    f.op("gen", since(t0));
    if (sink == 42) std::fprintf(stderr, " ");  // keeps the loop from being optimised away
  }

  if (a.want("load_almacen")) {
    remove_table_files(dir, "almacen");
    const auto& layout = qv::bench::almacen_layout();
    auto t0 = Clock::now();
    // The codigo tag exists from the creation of the table, so its upkeep is part of the load
    // time. The old files are removed before the clock starts.
    auto t = opened(Table::create((dir / "almacen.dbf").string(), field_defs(layout), {{"codigo", "codigo"}}),
                    "create almacen");
    // The fields that hold the same blank or zero in every row are preset once.
    auto rows = t->row_builder();
    std::vector<qv::bench::Cell> cells;
    std::vector<int> varying;
    // Row 0 serves as the model for the constant cells: those that do not vary are preset from it,
    // and the loop below then builds only the varying ones.
    qv::bench::almacen_cells(0, cells);
    for (size_t i = 0; i < layout.size(); ++i) {
      if (qv::bench::almacen_cell_varies(i)) {
        varying.push_back(int(i));
      } else {
        Value v;
        value_of(layout[i], cells[i], v);
        check(rows.preset(int(i), v), "preset almacen");
      }
    }
    for (uint32_t p = 0; p < a.p; ++p) {
      qv::bench::almacen_cells(p, cells);
      rows.next_row();
      for (int i : varying) check(build_cell(rows, i, layout[size_t(i)], cells[size_t(i)]), "build almacen row");
      // The test is for equality, so it counts on the builder being empty again after
      // append_built; a count that kept growing would pass 4096 once and never match again.
      if (rows.rows() == kBatchRows) check(t->append_built(rows), "append almacen");
    }
    // Hands over the last, partial batch: 100000 products make 24 full batches and leave 1696
    // rows. When the count is a multiple of 4096 the builder is empty here.
    check(t->append_built(rows), "append almacen");
    check(t->close(), "close almacen");
    f.op("load_almacen", since(t0));
  }

  if (a.want("append")) {
    remove_table_files(dir, "movi");
    const auto& layout = qv::bench::movi_layout();
    auto t0 = Clock::now();
    // Created without tags, unlike almacen: the numero tag is built over the finished rows by the
    // index operation, so this figure is for the rows alone.
    auto t = opened(Table::create(movi, movi_fields), "create movi");
    MoviGenerator g(a.n);
    auto rows = t->row_builder();
    std::vector<qv::bench::Cell> cells;
    while (!g.done()) {
      qv::bench::movi_cells(g.next(), cells);
      rows.next_row();
      for (size_t i = 0; i < cells.size(); ++i) check(build_cell(rows, int(i), layout[i], cells[i]), "build movi row");
      if (rows.rows() == kBatchRows) check(t->append_built(rows), "append movi");
    }
    check(t->append_built(rows), "append movi");
    // The clock stops before the flush. Flush and close are timed on their own below, and run even
    // when append_flush is not wanted, since the later operations reopen the file.
    f.op("append", since(t0));
    f.chk.add("rows", num(int64_t(t->record_count())));
    f.chk.add("sales", num(int64_t(g.sales())));
    info.add("version", quoted([&] {
      char b[8];
      std::snprintf(b, sizeof b, "0x%02X", unsigned(t->version()));
      return std::string(b);
    }()));
    t0 = Clock::now();
    check(t->flush(true), "flush movi");
    check(t->close(), "close movi");
    if (a.want("append_flush")) f.op("append_flush", since(t0));
  }

  if (a.want("index")) {
    auto t0 = Clock::now();
    auto t = opened(Table::open(movi), "open movi for its index");
    // The index figure covers opening the table, building the tag from its rows and closing it, so
    // the written index is included.
    check(t->define_tags(movi_tags), "build the numero tag");
    check(t->close(), "close movi");
    f.op("index", since(t0));
    auto idx = index_file_of(dir, "movi");
    info.add("index_format", quoted(idx ? idx->extension().string().substr(1) : "none"));

    // Opening the indexed table must cost nothing proportional to its rows.
    t0 = Clock::now();
    auto o = opened(Table::open(movi), "open movi");
    // Read before the close, so only the opening is counted.
    const double open_s = since(t0);
    check(o->close(), "close movi");
    f.op("open", open_s);
  }

  if (a.want("rebuild")) {
    // A power cut in the middle of a change: the files as they are while the
    // table is open with its index marked dirty, opened as a copy. The open
    // rebuilds the index from the rows.
    const std::string cut = (dir / "cortado.dbf").string();
    // Leftovers of an interrupted run must go first, because copy_file throws when its target
    // exists.
    remove_table_files(dir, "cortado");
    {
      auto t = opened(Table::open(movi), "open movi");
      // Deleting and recalling row 1 leaves the data as it was but makes the table count as
      // changed. The copies have to be taken before the close below, which would finish the change
      // in the files.
      check(t->go_to(1), "go_to");
      check(t->remove(), "delete");
      check(t->recall(), "recall");
      fs::copy_file(movi, cut);
      auto idx = index_file_of(dir, "movi");
      if (!idx) fail("movi has no index file");
      fs::copy_file(*idx, dir / ("cortado" + idx->extension().string()));
      check(t->close(), "close movi");
    }
    auto t0 = Clock::now();
    auto t = opened(Table::open(cut), "open the cut copy");
    const double s = since(t0);
    // Checked after the clock has stopped: it proves that the copy's index answers again, without
    // adding a seek to the figure.
    if (!t->seek_tag("numero", numero_of(1))) fail("the rebuilt index misses sale 1");
    check(t->close(), "close the cut copy");
    remove_table_files(dir, "cortado");
    f.op("rebuild", s);
  }

  if (a.want("lookup")) {
    auto t0 = Clock::now();
    auto t = opened(Table::open(movi), "open movi");
    const int cantidad = t->field_index("cantidad");
    qv::bench::Rng rng(qv::bench::kSeedLookups);
    int64_t hits = 0, qty = 0;
    for (uint64_t i = 0; i < a.lookups; ++i) {
      // Draws keys a twentieth beyond the last sale so that some miss: with 1000 sales the keys
      // run from 1 to 1050 and the last 50 are absent. SQLite and the floor use the same seed and
      // formula, which is what makes the hits and quantities comparable.
      const uint32_t key = 1 + rng.next() % (sales + sales / 20);
      if (!t->seek_tag("numero", numero_of(key))) continue;
      ++hits;
      // Adds the quantity of the one row the seek lands on. SQLite takes the lowest rowid of the
      // sale and the floor its first row, so the sums match only if the seek stops at the sale's
      // first line.
      qty += units(t->get_units(cantidad, 3), "cantidad");
    }
    check(t->close(), "close movi");
    lookup_done(f, since(t0), a.lookups, hits, qty);
  }

  if (a.want("scan")) {
    auto t0 = Clock::now();
    auto t = opened(Table::open(movi), "open movi");
    const int venta = t->field_index("venta");
    int64_t sum = 0;
    // Every move is checked, the first one as well as each step, so an error ends the run instead
    // of passing for the end of the table. The sum is in hundredths.
    for (check(t->go_top(), "go_top"); !t->eof(); check(t->skip(1), "skip")) sum += units(t->get_units(venta, 2), "venta");
    check(t->close(), "close movi");
    f.op("scan", since(t0));
    f.chk.add("scan_venta", num(sum));
  }

  if (a.want("report")) {
    // The best-sellers report through the query layer: movi and almacen as virtual tables,
    // lines summed per code first by the module itself (grupos), kept when the code is in
    // almacen (its tag answers that).
    auto t0 = Clock::now();
    auto m = opened(Table::open(movi), "open movi");
    auto p = opened(Table::open((dir / "almacen.dbf").string()), "open almacen");
    auto con = qv::sql::Conexion::abre();
    if (!con) fail("report: " + con.status().message());
    check((*con)->expone("movi", *m), "expose movi");
    check((*con)->expone("almacen", *p), "expose almacen");
    // The sums per code come first and the almacen test is applied to the groups, not to each row
    // of movi. Ordering by codigo after qty settles ties, so report_top is the same in every run
    // over the same data.
    auto r = (*con)->consulta(
        "WITH v AS (SELECT k1 AS codigo, s1 AS qty, s2 AS venta"
        " FROM grupos('movi', 'codigo', 'cantidad, venta', 'fecha', ?1, ?2, 'origen', 'F'))"
        " SELECT codigo, qty, venta FROM v WHERE EXISTS (SELECT 1 FROM almacen a WHERE a.codigo = v.codigo)"
        " ORDER BY qty DESC, codigo",
        {std::string("20230101"), std::string("20231231")});
    if (!r) fail("report: " + r.status().message());
    check(m->close(), "close movi");
    check(p->close(), "close almacen");
    f.op("report", since(t0), Obj().add("path", quoted("vtab")));
    // The layer gives numbers in millionths.
    int64_t qty = 0, venta = 0;
    for (const auto& row : r->filas) {
      // Brings the sums back to the units of the other checks: 2.5 pieces arrive as 2500000 and
      // become 2500 thousandths; 12.34 arrives as 12340000 and becomes 1234 hundredths.
      qty += std::get<int64_t>(row[1]) / 1000;
      venta += std::get<int64_t>(row[2]) / 10000;
    }
    f.chk.add("report_groups", num(int64_t(r->filas.size())));
    f.chk.add("report_qty", num(qty));
    f.chk.add("report_venta", num(venta));
    f.chk.add("report_top", quoted(r->filas.empty() ? std::string() : std::get<std::string>(r->filas[0][0])));
    info.add("report_path", quoted("vtab"));
  }

  if (a.want("mark")) {
    auto t0 = Clock::now();
    auto t = opened(Table::open(movi), "open movi");
    const uint32_t rows = t->record_count();
    // Positions count from 0 and records from 1, so the records deleted are 8, 18, 28 and so on,
    // the same rows as in SQLite and the floor. The row count is taken once, before the loop.
    for (uint32_t i = 7; i < rows; i += 10) {
      check(t->go_to(i + 1), "go_to");
      check(t->remove(), "delete");
    }
    check(t->close(), "close movi");
    f.op("mark", since(t0));
  }

  if (a.want("pack")) {
    auto t0 = Clock::now();
    auto t = opened(Table::open(movi), "open movi");
    check(t->pack(), "pack");
    // Must be read before the close. After mark on 1000000 rows, 900000 should remain.
    const uint32_t rows = t->record_count();
    check(t->close(), "close movi");
    f.op("pack", since(t0));
    f.chk.add("rows_after_pack", num(int64_t(rows)));
  }

  if (a.want("sale")) {
    const auto& layout = qv::bench::movi_layout();
    // Day of the last generated row, on a span of 1096 days: for 1000000 rows, 999999 * 1096 /
    // 1000000 is 1095. SQLite and the floor repeat the formula, so a change here has to be made
    // there too.
    const uint32_t last_day = uint32_t((a.n - 1) * 1096 / a.n);
    qv::bench::Rng rng(qv::bench::kSeedSales);
    auto t = opened(Table::open(movi), "open movi");
    // New sales continue the generated numbering, so none of them shares a number with an existing
    // sale.
    uint32_t number = sales;
    std::vector<qv::bench::Cell> cells;
    std::vector<Value> values;
    // Appends one sale of five lines and returns its milliseconds, with the making of the cells
    // included. `rng` and `number` are captured by reference, so the durable round goes on where
    // the plain one stopped.
    auto one_sale = [&](bool durable) {
      ++number;
      auto t0 = Clock::now();
      for (int line = 0; line < 5; ++line) {
        qv::bench::movi_cells(qv::bench::sale_line(rng, number, last_day), cells);
        values_of(layout, cells, values);
        check(t->append(values), "append sale line");
      }
      if (durable) check(t->flush(true), "durable flush");
      return since(t0) * 1000.0;
    };
    SaleTimes plain, durable;
    auto t0 = Clock::now();
    for (uint64_t i = 0; i < a.sales; ++i) plain.ms.push_back(one_sale(false));
    f.op("sale", since(t0), plain.summary());
    f.median_ms["sale"] = plain.median();
    if (a.want("sale_sync")) {
      t0 = Clock::now();
      for (uint64_t i = 0; i < a.sales; ++i) durable.ms.push_back(one_sale(true));
      f.op("sale_sync", since(t0), durable.summary());
      f.median_ms["sale_sync"] = durable.median();
    }
    f.chk.add("rows_final", num(int64_t(t->record_count())));
    const std::string last = numero_of(number);
    int64_t lines = 0;
    // In numero order the lines of a sale are adjacent, so the walk can stop at the first
    // different number. With at least one sale made the count should be 5.
    check(t->set_order("numero"), "set_order");
    if (t->seek(last))
      for (; !t->eof() && t->text("numero") == last; check(t->skip(1), "skip")) ++lines;
    f.chk.add("last_sale_lines", num(lines));
    check(t->close(), "close movi");
  }
}

// ---------------------------------------------------------------------------
// SQLite on the same work: one indexed table, bulk load in one transaction.

class Db {
 public:
  explicit Db(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("sqlite open: " + std::string(sqlite3_errmsg(db_)));
  }
  // Statements must be finalized before this runs: sqlite3_close refuses with SQLITE_BUSY while
  // one is alive and the connection stays open.
  ~Db() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      // The message belongs to SQLite, so it is copied before sqlite3_free releases it.
      std::string m = err ? err : "?";
      sqlite3_free(err);
      fail("sqlite: " + m + " in " + sql);
    }
  }
  // The caller owns the statement and must finalize it.
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      fail("sqlite prepare: " + std::string(sqlite3_errmsg(db_)));
    return st;
  }
  // For statements that return no rows. The reset makes the statement ready for new bindings and
  // another step.
  void step_done(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) fail("sqlite step: " + std::string(sqlite3_errmsg(db_)));
    sqlite3_reset(st);
  }
  int64_t scalar(const std::string& sql) {
    sqlite3_stmt* st = prepare(sql);
    // First column of the first row. A query with no row gives 0, and so does a step that fails.
    int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return v;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Binds the cells of one row: numbers as scaled integers, the rest as text
// (the cells outlive the statement's step).
void bind_row(sqlite3_stmt* st, const std::vector<qv::bench::Cell>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    const int col = int(i) + 1;
    if (cells[i].number) sqlite3_bind_int64(st, col, cells[i].units);
    else sqlite3_bind_text(st, col, cells[i].text.data(), int(cells[i].text.size()), SQLITE_STATIC);
  }
}

// Scaled numbers go into INTEGER columns. The TEXT type matters for numero: with integer affinity
// 0000000042 would be stored as 42 and the padded keys would no longer match.
std::string create_sql(const std::string& table, const std::vector<qv::bench::StoredField>& layout) {
  std::string s = "CREATE TABLE " + table + "(";
  for (size_t i = 0; i < layout.size(); ++i)
    s += std::string(i ? ", " : "") + layout[i].name + (layout[i].type == 'N' ? " INTEGER" : " TEXT");
  return s + ")";
}
// Three columns give VALUES(?,?,?), numbered from 1 in the order bind_row fills them.
std::string insert_sql(const std::string& table, size_t columns) {
  std::string s = "INSERT INTO " + table + " VALUES(";
  for (size_t i = 0; i < columns; ++i) s += i ? ",?" : "?";
  return s + ")";
}

// Starts from an empty folder on every run, so the operations on movi need append in the same
// --ops list; without it the table does not exist and the run ends in fail().
void run_sqlite(const Args& a, Figures& f) {
  const fs::path dir = fs::path(a.dir) / "sqlite";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "bench.db").string();
  Db db(path);
  db.exec("PRAGMA journal_mode=WAL");
  // In WAL mode NORMAL syncs at checkpoints and not at each commit, which pairs the plain sales
  // with the engine's appends without a flush.
  db.exec("PRAGMA synchronous=NORMAL");
  const auto& movi = qv::bench::movi_layout();
  const uint32_t sales = a.sales_in_movi;

  if (a.want("load_almacen")) {
    const auto& layout = qv::bench::almacen_layout();
    auto t0 = Clock::now();
    db.exec(create_sql("almacen", layout));
    db.exec("CREATE INDEX almacen_codigo ON almacen(codigo)");
    // One transaction for the whole load; otherwise every insert would be a commit of its own.
    db.exec("BEGIN");
    sqlite3_stmt* ins = db.prepare(insert_sql("almacen", layout.size()));
    std::vector<qv::bench::Cell> cells;
    for (uint32_t p = 0; p < a.p; ++p) {
      qv::bench::almacen_cells(p, cells);
      bind_row(ins, cells);
      db.step_done(ins);
    }
    sqlite3_finalize(ins);
    db.exec("COMMIT");
    f.op("load_almacen", since(t0));
  }

  if (a.want("append")) {
    auto t0 = Clock::now();
    db.exec(create_sql("movi", movi));
    db.exec("BEGIN");
    sqlite3_stmt* ins = db.prepare(insert_sql("movi", movi.size()));
    MoviGenerator g(a.n);
    std::vector<qv::bench::Cell> cells;
    while (!g.done()) {
      qv::bench::movi_cells(g.next(), cells);
      bind_row(ins, cells);
      db.step_done(ins);
    }
    sqlite3_finalize(ins);
    db.exec("COMMIT");
    f.op("append", since(t0));
    f.chk.add("rows", num(db.scalar("SELECT count(*) FROM movi")));
    f.chk.add("sales", num(int64_t(g.sales())));
    // Durable: the write-ahead log checkpointed into the synced database file.
    t0 = Clock::now();
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    if (a.want("append_flush")) f.op("append_flush", since(t0));
  }

  if (a.want("index")) {
    auto t0 = Clock::now();
    db.exec("CREATE INDEX movi_numero ON movi(numero)");
    f.op("index", since(t0));
    t0 = Clock::now();
    {
      Db other(path);
      // SQLite reads the file lazily, so opening alone would measure little. The query makes it
      // load the schema, and the block closes the connection before the clock is read.
      other.scalar("SELECT count(*) FROM sqlite_master");
    }
    f.op("open", since(t0));
  }

  if (a.want("lookup")) {
    auto t0 = Clock::now();
    // One transaction around all the lookups, so that each SELECT does not begin and end its own.
    db.exec("BEGIN");
    sqlite3_stmt* q = db.prepare("SELECT cantidad FROM movi WHERE numero=?1 ORDER BY rowid LIMIT 1");
    qv::bench::Rng rng(qv::bench::kSeedLookups);
    int64_t hits = 0, qty = 0;
    for (uint64_t i = 0; i < a.lookups; ++i) {
      const std::string key = numero_of(1 + rng.next() % (sales + sales / 20));
      // `key` dies at the end of each pass while the binding outlives it, so SQLite is told to
      // keep its own copy.
      sqlite3_bind_text(q, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(q) == SQLITE_ROW) {
        ++hits;
        qty += sqlite3_column_int64(q, 0);
      }
      // Needed before the next bind: SQLite rejects a bind on a statement that has been stepped
      // and not reset.
      sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    db.exec("COMMIT");
    lookup_done(f, since(t0), a.lookups, hits, qty);
  }

  if (a.want("scan")) {
    auto t0 = Clock::now();
    sqlite3_stmt* q = db.prepare("SELECT venta FROM movi");
    int64_t sum = 0;
    while (sqlite3_step(q) == SQLITE_ROW) sum += sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    f.op("scan", since(t0));
    f.chk.add("scan_venta", num(sum));
  }

  if (a.want("mark")) {
    auto t0 = Clock::now();
    db.exec("DELETE FROM movi WHERE rowid % 10 = 8");  // 0-based position i % 10 == 7
    f.op("mark", since(t0));
  }

  if (a.want("pack")) {
    auto t0 = Clock::now();
    // VACUUM rewrites the database without the deleted rows. It cannot run inside a transaction,
    // so none may be open here.
    db.exec("VACUUM");
    f.op("pack", since(t0));
    f.chk.add("rows_after_pack", num(db.scalar("SELECT count(*) FROM movi")));
  }

  if (a.want("sale")) {
    const uint32_t last_day = uint32_t((a.n - 1) * 1096 / a.n);
    qv::bench::Rng rng(qv::bench::kSeedSales);
    sqlite3_stmt* ins = db.prepare(insert_sql("movi", movi.size()));
    uint32_t number = sales;
    std::vector<qv::bench::Cell> cells;
    // Each sale is a transaction of its own, so its time includes the commit. Seed, numbering and
    // last day match the engine's sales.
    auto one_sale = [&] {
      ++number;
      auto t0 = Clock::now();
      db.exec("BEGIN");
      for (int line = 0; line < 5; ++line) {
        qv::bench::movi_cells(qv::bench::sale_line(rng, number, last_day), cells);
        bind_row(ins, cells);
        db.step_done(ins);
      }
      db.exec("COMMIT");
      return since(t0) * 1000.0;
    };
    SaleTimes plain, durable;
    auto t0 = Clock::now();
    for (uint64_t i = 0; i < a.sales; ++i) plain.ms.push_back(one_sale());
    f.op("sale", since(t0), plain.summary());
    f.median_ms["sale"] = plain.median();
    if (a.want("sale_sync")) {
      // FULL makes each commit sync the log, the counterpart of the engine's durable flush. SQLite
      // does not allow this change inside a transaction, so it sits between the two rounds.
      db.exec("PRAGMA synchronous=FULL");
      t0 = Clock::now();
      for (uint64_t i = 0; i < a.sales; ++i) durable.ms.push_back(one_sale());
      f.op("sale_sync", since(t0), durable.summary());
      f.median_ms["sale_sync"] = durable.median();
    }
    sqlite3_finalize(ins);
    f.chk.add("rows_final", num(db.scalar("SELECT count(*) FROM movi")));
    f.chk.add("last_sale_lines",
              num(db.scalar("SELECT count(*) FROM movi WHERE numero='" + numero_of(number) + "'")));
  }
}

// ---------------------------------------------------------------------------

uint64_t parse_count(const char* flag, const char* text) {
  uint64_t v = 0;
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, v);
  // The whole text must be a number: "10k" stops before the end, "-5" and an empty text do not
  // parse, and a value beyond 64 bits is out of range. All of them end the run.
  if (ec != std::errc() || p != end) fail(std::string("bad number for ") + flag + ": " + text);
  return v;
}

void usage() {
  std::fprintf(stderr,
               "usage: dbfbench --dir DIR [--n N] [--lookups M] [--sales R] [--p P] [--ops LIST]\n"
               "                [--baseline sqlite|none] [--floor raw|none]\n"
               "ops: gen,load_almacen,append,append_flush,index,rebuild,lookup,scan,report,mark,pack,sale,sale_sync\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    // Every flag takes a value, so a flag in last place leads to the usage text.
    if (i + 1 >= argc) usage();
    const char* v = argv[++i];
    if (k == "--dir") a.dir = v;
    else if (k == "--n") a.n = parse_count("--n", v);
    else if (k == "--lookups") a.lookups = parse_count("--lookups", v);
    else if (k == "--sales") a.sales = parse_count("--sales", v);
    else if (k == "--p") a.p = uint32_t(parse_count("--p", v));
    else if (k == "--baseline") a.baseline = std::string(v) != "none";
    else if (k == "--floor") a.floor = std::string(v) != "none";
    else if (k == "--ops") {
      // Empty items are skipped, so "scan,,mark" selects two operations. Names are not checked
      // against the list: an unknown one simply matches nothing.
      std::stringstream ss(v);
      for (std::string op; std::getline(ss, op, ',');)
        if (!op.empty()) a.ops.insert(op);
    } else usage();
  }
  // Zero rows are refused because the last day of the sales is computed by dividing by n.
  if (a.dir.empty() || a.n == 0) usage();
  // The error code is not read: an existing folder is fine, and the is_directory test below
  // decides.
  std::error_code ec;
  fs::create_directories(a.dir, ec);
  if (!fs::is_directory(a.dir)) fail("cannot make the folder " + a.dir);

  {
    // Runs the generator once, untimed, to count the sales. Lookup and sale need that number even
    // when append is not among the operations of this run.
    MoviGenerator g(a.n);
    while (!g.done()) (void)g.next();
    a.sales_in_movi = g.sales();
  }
  Figures qvf, sq;
  Obj info;
  info.add("n", num(int64_t(a.n))).add("p", num(int64_t(a.p)));
  run_engine(a, qvf, info);
  if (!a.want("report")) info.add("report_path", quoted("none"));
  if (a.baseline) run_sqlite(a, sq);
  Figures fl;
  if (a.floor) {
    qv::bench::FloorRun run{a.dir, a.n, a.lookups, a.sales, a.sales_in_movi, [&](const std::string& op) { return a.want(op); }};
    qv::bench::FloorFigures got;
    // The floor reports failures by throwing; here they become the same message and exit code as
    // every other failure.
    try {
      got = qv::bench::run_floor(run);
    } catch (const std::exception& e) {
      fail(e.what());
    }
    for (const auto& [k, s] : got.seconds) fl.op(k, s);
    // A zero median means the floor made no durable sales, so no entry is added and the loop below
    // falls back to seconds.
    if (got.sale_sync_median_ms > 0) fl.median_ms["sale_sync"] = got.sale_sync_median_ms;
    for (const auto& [k, v] : got.chk) fl.chk.add(k, num(v));
  }

  // Ratios: SQLite's time over ours, so above 1 means the engine is faster;
  // sales compare medians.
  Obj ratios;
  for (const std::string& k : qvf.order) {
    if (k == "gen") continue;
    double ours = qvf.seconds[k], theirs = 0;
    // Medians are used only when both sides have one, so a median is never divided by a total.
    // SQLite at 3 s against 1.5 s for the engine gives 2.
    if (qvf.median_ms.count(k) && sq.median_ms.count(k)) {
      ours = qvf.median_ms[k];
      theirs = sq.median_ms[k];
    } else if (sq.seconds.count(k)) {
      theirs = sq.seconds[k];
    } else {
      // Operations without a SQLite counterpart, such as rebuild and report, get no ratio. With
      // the baseline off this skips them all.
      continue;
    }
    ratios.add(k, ours > 0 ? num(theirs / ours) : "null");
  }
  info.add("ratios_are", quoted("sqlite seconds / qv-dbf seconds (sales: medians)"));
  // The floor's time over ours: 1 would be the engine costing nothing.
  Obj vs_floor;
  for (const std::string& k : qvf.order) {
    if (!fl.seconds.count(k)) continue;
    double ours = qvf.seconds[k], floor_s = fl.seconds[k];
    // The comma operator keeps both assignments under the one condition, so the two values change
    // to medians together.
    if (qvf.median_ms.count(k) && fl.median_ms.count(k)) ours = qvf.median_ms[k], floor_s = fl.median_ms[k];
    vs_floor.add(k, ours > 0 ? num(floor_s / ours) : "null");
  }

  Obj out;
  out.add("engine", quoted("qv-dbf"));
  out.add("ops", qvf.ops_json());
  out.add("chk", qvf.chk.str());
  out.add("info", info.str());
  // Present even with --baseline none, then with empty objects. The floor's two fields are left
  // out altogether when it is off.
  out.add("baseline", Obj().add("engine", quoted("sqlite")).add("ops", sq.ops_json()).add("chk", sq.chk.str()).str());
  out.add("ratios", ratios.str());
  if (a.floor) {
    out.add("floor", Obj().add("engine", quoted("raw C++")).add("ops", fl.ops_json()).add("chk", fl.chk.str()).str());
    out.add("vs_floor", vs_floor.str());
  }
  std::printf("%s\n", out.str().c_str());
  return 0;
}
