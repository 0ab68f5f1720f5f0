// Tables on real files, read and changed through the memory view of an
// exclusive open and through plain reads and writes: every operation leaves
// the same bytes and shows the same rows either way, also once the table has
// grown past the view it was opened with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "table.h"
#include "table_testing.h"

namespace qv::dbf {
namespace {

namespace fs = std::filesystem;

bool ok(const Status& s) {
  EXPECT_TRUE(s.is_ok()) << s.message();
  return s.is_ok();
}

OpenOptions with_view(bool on) {
  OpenOptions o;
  o.map = on;
  return o;
}

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every row, deleted ones marked, in stored order, then in tag order.
std::vector<std::string> dump(Table& t) {
  std::vector<std::string> out;
  t.show_deleted(true);
  EXPECT_TRUE(t.set_order("").is_ok());
  for (ok(t.go_top()); !t.eof(); ok(t.skip(1)))
    out.push_back(std::string(t.deleted() ? "*" : " ") + t.text("numero") + "|" + t.text("cantidad") + "|" +
                  t.text("nota"));
  t.show_deleted(false);
  EXPECT_TRUE(t.set_order("numero").is_ok());
  for (ok(t.go_top()); !t.eof(); ok(t.skip(1)))
    out.push_back("tag " + std::to_string(t.recno()));
  EXPECT_TRUE(t.set_order("").is_ok());
  return out;
}

std::vector<Value> sale_row(int i) {
  char numero[16];
  std::snprintf(numero, sizeof numero, "%010d", 5000 - i);
  return {Value::of_text(numero),      Value::of_text("759" + std::to_string(i)),
          Value::of_number(std::to_string(i % 7) + ".250"), Value::of_number("12.50"),
          Value::of_date("20240131"),  Value::of_text(i % 3 ? "" : "nota " + std::to_string(i))};
}

struct Outcome {
  std::vector<std::string> rows, rows_reopened;
  std::string dbf, fpt;
  int64_t sum = 0;
  bool found = false;
};

// The same changes on a fresh table, with or without the view.
Outcome run(bool view) {
  Outcome o;
  const fs::path dir = testing::make_temp_dir(view ? "qvview" : "qvplain");
  const std::string path = (dir / "movi.dbf").string();
  OpenOptions opt = with_view(view);
  {
    auto c = Table::create(path, testing::sale_fields(), {{"numero", "numero"}}, opt);
    EXPECT_TRUE(c.is_ok()) << c.status().message();
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < 1500; ++i) rows.push_back(sale_row(i));
    EXPECT_TRUE(c.value()->append_rows(rows).is_ok());
    EXPECT_TRUE(c.value()->close().is_ok());
  }
  auto r = Table::open(path, opt);
  EXPECT_TRUE(r.is_ok()) << r.status().message();
  Table& t = *r.value();
  for (uint32_t n = 3; n <= 1500; n += 7) {  // deletion marks, some recalled
    EXPECT_TRUE(t.go_to(n).is_ok());
    EXPECT_TRUE(t.remove().is_ok());
    EXPECT_TRUE(t.deleted());
  }
  t.show_deleted(true);
  for (uint32_t n = 3; n <= 1500; n += 70) {
    EXPECT_TRUE(t.go_to(n).is_ok());
    EXPECT_TRUE(t.recall().is_ok());
  }
  t.show_deleted(false);
  EXPECT_TRUE(t.go_to(11).is_ok());
  EXPECT_TRUE(t.replace("numero", Value::of_text("0000000001")).is_ok());
  EXPECT_TRUE(t.replace("nota", Value::of_text("cambiada")).is_ok());
  EXPECT_EQ(t.text("numero"), "0000000001");  // the current row shows its change at once
  EXPECT_TRUE(t.append(sale_row(2000)).is_ok());
  const int cantidad = t.field_index("cantidad");
  for (ok(t.go_top()); !t.eof(); ok(t.skip(1))) o.sum += t.get_units(cantidad, 3).value();
  o.found = t.seek_tag("numero", "0000000001") && t.recno() == 11;
  EXPECT_TRUE(t.flush(true).is_ok());
  EXPECT_TRUE(t.pack().is_ok());
  EXPECT_TRUE(t.append(sale_row(2001)).is_ok());  // after the pack, into the new file's view
  EXPECT_TRUE(t.go_to(2).is_ok());
  EXPECT_TRUE(t.remove().is_ok());
  o.rows = dump(t);
  EXPECT_TRUE(t.close().is_ok());
  auto again = Table::open(path, opt);
  EXPECT_TRUE(again.is_ok()) << again.status().message();
  o.rows_reopened = dump(*again.value());
  EXPECT_TRUE(again.value()->close().is_ok());
  o.dbf = file_bytes(path);
  o.fpt = file_bytes(dir / "movi.fpt");
  fs::remove_all(dir);
  return o;
}

TEST(TableView, ChangesThroughTheViewMatchPlainWrites) {
  Outcome viewed = run(true), plain = run(false);
  EXPECT_EQ(viewed.rows, plain.rows);
  EXPECT_EQ(viewed.rows, viewed.rows_reopened);
  EXPECT_EQ(viewed.sum, plain.sum);
  EXPECT_TRUE(viewed.found);
  EXPECT_TRUE(plain.found);
  // Same bytes but for the header's last-update date (bytes 1..3).
  ASSERT_EQ(viewed.dbf.size(), plain.dbf.size());
  EXPECT_EQ(viewed.dbf.substr(4), plain.dbf.substr(4));
  EXPECT_EQ(viewed.fpt, plain.fpt);
  EXPECT_EQ(viewed.rows.front(), " 0000005000|0.250|nota 0");
  EXPECT_EQ(viewed.rows[1].front(), '*');  // the mark stored after the pack
}

// Appends past the room the view was opened with: the table maps itself
// again, and rows on both sides of the old end read and change as before.
TEST(TableView, RowsPastTheFirstViewReadAndChange) {
  const fs::path dir = testing::make_temp_dir("qvgrow");
  const std::string path = (dir / "ancho.dbf").string();
  const std::vector<FieldDef> fields = {{"clave", 'C', 10, 0, 0}, {"relleno", 'C', 250, 0, 0}};
  {
    auto c = Table::create(path, fields, {{"clave", "clave"}});
    ASSERT_TRUE(c.is_ok()) << c.status().message();
    ASSERT_TRUE(c.value()->append({Value::of_text("K0000000"), Value::of_text("primera")}).is_ok());
    ASSERT_TRUE(c.value()->close().is_ok());
  }
  auto r = Table::open(path);
  ASSERT_TRUE(r.is_ok()) << r.status().message();
  Table& t = *r.value();
  ASSERT_TRUE(t.go_top().is_ok());
  const uint32_t rows = 80000;  // 20 MB, more than the 16 MB the first view leaves to grow into
  std::vector<std::vector<Value>> batch;
  for (uint32_t i = 1; i < rows; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%07u", i);
    batch.push_back({Value::of_text(k), Value::of_text(std::string(i % 250, 'x'))});
    if (batch.size() == 4096 || i + 1 == rows) {
      ASSERT_TRUE(t.append_rows(batch).is_ok());
      batch.clear();
    }
  }
  ASSERT_TRUE(t.go_to(rows).is_ok());
  EXPECT_EQ(t.text("clave"), "K0079999");
  EXPECT_EQ(t.text("relleno"), std::string(79999 % 250, 'x'));
  ASSERT_TRUE(t.remove().is_ok());
  ASSERT_TRUE(t.go_to(1).is_ok());
  EXPECT_EQ(t.text("relleno"), "primera");
  ASSERT_TRUE(t.remove().is_ok());
  EXPECT_FALSE(t.seek_tag("clave", "K0079999"));
  ASSERT_TRUE(t.seek_tag("clave", "K0050000"));
  EXPECT_EQ(t.recno(), 50001u);
  EXPECT_EQ(t.count(), rows - 2);
  uint32_t seen = 0;
  for (ok(t.go_top()); !t.eof(); ok(t.skip(1))) ++seen;
  EXPECT_EQ(seen, rows - 2);
  ASSERT_TRUE(t.close().is_ok());

  auto plain = Table::open(path, with_view(false));
  ASSERT_TRUE(plain.is_ok()) << plain.status().message();
  EXPECT_EQ(plain.value()->record_count(), rows);
  EXPECT_EQ(plain.value()->count(), rows - 2);
  ASSERT_TRUE(plain.value()->go_to(rows).is_ok());
  EXPECT_TRUE(plain.value()->deleted());
  ASSERT_TRUE(plain.value()->close().is_ok());
  fs::remove_all(dir);
}

// A read-only open maps too, and a shared one reads as it always did.
TEST(TableView, ReadOnlyAndSharedOpensReadTheSameRows) {
  const fs::path dir = testing::make_temp_dir("qvro");
  const std::string path = (dir / "movi.dbf").string();
  {
    auto c = Table::create(path, testing::sale_fields(), {{"numero", "numero"}});
    ASSERT_TRUE(c.is_ok()) << c.status().message();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(c.value()->append(sale_row(i)).is_ok());
    ASSERT_TRUE(c.value()->go_to(5).is_ok());
    ASSERT_TRUE(c.value()->remove().is_ok());
    ASSERT_TRUE(c.value()->close().is_ok());
  }
  std::vector<std::string> seen[2];
  OpenOptions ro;
  ro.read_only = true;
  OpenOptions shared;
  shared.exclusive = false;
  int k = 0;
  for (const OpenOptions& o : {ro, shared}) {
    auto t = Table::open(path, o);
    ASSERT_TRUE(t.is_ok()) << t.status().message();
    seen[k++] = dump(*t.value());
    ASSERT_TRUE(t.value()->go_top().is_ok());
    EXPECT_EQ(t.value()->remove().code(), StatusCode::Invalid);  // neither may change an indexed table
    EXPECT_FALSE(t.value()->deleted());
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0].size(), 50u + 49u);
  fs::remove_all(dir);
}

std::string wide_key(uint32_t i) {
  char k[16];
  std::snprintf(k, sizeof k, "K%07u", i);
  return k;
}

const std::vector<FieldDef> kWide = {{"clave", 'C', 200, 0, 0}, {"n", 'N', 8, 0, 0}};  // 19 keys an index page

// Keys of the rows in tag order, and the rows found by a look-up of each key.
std::vector<std::string> in_tag_order(Table& t) {
  std::vector<std::string> out;
  EXPECT_TRUE(t.set_order("clave").is_ok());
  for (ok(t.go_top()); !t.eof(); ok(t.skip(1))) out.push_back(t.text("clave") + "@" + std::to_string(t.recno()));
  EXPECT_TRUE(t.set_order("").is_ok());
  return out;
}

// The index is read through a view of its file too. Grown by appends, in
// the same open, past the room its view was made with, it maps itself
// again; rows found through it before, across and after the old end are
// the right ones, and steps in tag order go to the neighbouring keys.
TEST(TableView, IndexGrownPastItsViewFindsEveryRow) {
  const fs::path dir = testing::make_temp_dir("qvixgrow");
  const std::string path = (dir / "ancho.dbf").string();
  {
    auto c = Table::create(path, kWide, {{"clave", "clave"}});
    ASSERT_TRUE(c.is_ok()) << c.status().message();
    ASSERT_TRUE(c.value()->close().is_ok());
  }
  auto r = Table::open(path);
  ASSERT_TRUE(r.is_ok()) << r.status().message();
  Table& t = *r.value();
  std::map<std::string, uint32_t> want;  // key -> row
  const uint32_t rows = 12000, batch = 2000;  // about 3 MB of index pages, past the 1 MB the view leaves
  for (uint32_t from = 0; from < rows; from += batch) {
    if (from + batch == rows) { ASSERT_TRUE(t.set_order("clave").is_ok()); }  // steps in tag order after the last growth
    std::vector<std::vector<Value>> vals;
    for (uint32_t i = from; i < from + batch; ++i) {
      const uint32_t k = i * 7919 % rows;  // keys land all over the tree, old pages change too
      vals.push_back({Value::of_text(wide_key(k)), Value::of_number(std::to_string(i))});
      want[wide_key(k)] = i + 1;
    }
    ASSERT_TRUE(t.append_rows(vals).is_ok());
    if (from + batch == rows) {  // on the last row appended; every key is there now (a permutation)
      const uint32_t last = (rows - 1) * 7919 % rows;
      ASSERT_EQ(t.text("clave"), wide_key(last));
      ASSERT_TRUE(t.skip(1).is_ok());
      EXPECT_EQ(t.text("clave"), wide_key(last + 1));
      ASSERT_TRUE(t.skip(-2).is_ok());
      EXPECT_EQ(t.text("clave"), wide_key(last - 1));
      ASSERT_TRUE(t.set_order("").is_ok());
    }
    ASSERT_TRUE(t.flush(true).is_ok());  // the index pages go to the file and are read in place after
    for (uint32_t i : {uint32_t(0), from, from + batch - 1}) {
      const std::string k = wide_key(i * 7919 % rows);
      ASSERT_TRUE(t.seek_tag("clave", k)) << k;
      EXPECT_EQ(t.recno(), want[k]);
    }
  }
  for (uint32_t k = 0; k < rows; k += 1000) {
    ASSERT_TRUE(t.seek_tag("clave", wide_key(k)));
    ASSERT_TRUE(t.remove().is_ok());
    want.erase(wide_key(k));
  }
  std::vector<std::string> expected;
  for (const auto& [k, row] : want) expected.push_back(k + "@" + std::to_string(row));
  EXPECT_EQ(in_tag_order(t), expected);
  ASSERT_TRUE(t.close().is_ok());

  auto plain = Table::open(path, with_view(false));
  ASSERT_TRUE(plain.is_ok()) << plain.status().message();
  EXPECT_EQ(in_tag_order(*plain.value()), expected);
  ASSERT_TRUE(plain.value()->close().is_ok());
  fs::remove_all(dir);
}

// A reopen reads what another open wrote in between: nothing an earlier
// open read in place is taken for what the files hold now.
TEST(TableView, ReopenReadsWhatAnotherOpenWrote) {
  const fs::path dir = testing::make_temp_dir("qvreopen");
  const std::string path = (dir / "movi.dbf").string();
  {
    auto c = Table::create(path, testing::sale_fields(), {{"numero", "numero"}});
    ASSERT_TRUE(c.is_ok()) << c.status().message();
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < 3000; ++i) rows.push_back(sale_row(i));
    ASSERT_TRUE(c.value()->append_rows(rows).is_ok());
    ASSERT_TRUE(c.value()->close().is_ok());
  }
  auto seen = [&](const OpenOptions& o) {
    auto t = Table::open(path, o);
    EXPECT_TRUE(t.is_ok()) << t.status().message();
    return t.is_ok() ? dump(*t.value()) : std::vector<std::string>{};
  };
  EXPECT_EQ(seen(with_view(true)).size(), 6000u);
  {
    auto other = Table::open(path, with_view(false));
    ASSERT_TRUE(other.is_ok()) << other.status().message();
    Table& t = *other.value();
    for (uint32_t n = 1; n <= 100; ++n) {
      ASSERT_TRUE(t.go_to(n).is_ok());
      ASSERT_TRUE(t.replace("numero", Value::of_text("9" + std::to_string(n))).is_ok());
    }
    for (int i = 3000; i < 3500; ++i) ASSERT_TRUE(t.append(sale_row(i)).is_ok());
    ASSERT_TRUE(t.go_to(200).is_ok());
    ASSERT_TRUE(t.remove().is_ok());
    ASSERT_TRUE(t.close().is_ok());
  }
  auto t = Table::open(path);
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  EXPECT_FALSE(t.value()->seek_tag("numero", "0000005000"));  // row 1's old key
  ASSERT_TRUE(t.value()->seek_tag("numero", "91"));
  EXPECT_EQ(t.value()->recno(), 1u);
  ASSERT_TRUE(t.value()->seek_tag("numero", "0000001501"));  // appended by the other open
  EXPECT_EQ(t.value()->recno(), 3500u);
  EXPECT_FALSE(t.value()->seek_tag("numero", "0000004801"));  // row 200, deleted there
  ASSERT_TRUE(t.value()->close().is_ok());
  EXPECT_EQ(seen(with_view(true)), seen(with_view(false)));
  fs::remove_all(dir);
}

// A damaged index page is met by the look-up that reads it through the
// view: a miss with a clear error, no crash. A cut index file is refused
// without the tag definitions and rebuilt with them.
TEST(TableView, DamagedOrCutIndexIsAClearError) {
  const fs::path dir = testing::make_temp_dir("qvixbad");
  const std::string path = (dir / "ancho.dbf").string(), index = (dir / "ancho.qvx").string();
  {
    auto c = Table::create(path, kWide, {{"clave", "clave"}});
    ASSERT_TRUE(c.is_ok()) << c.status().message();
    std::vector<std::vector<Value>> rows;
    for (uint32_t i = 0; i < 6000; ++i) rows.push_back({Value::of_text(wide_key(i)), Value::of_number("1")});
    ASSERT_TRUE(c.value()->append_rows(rows).is_ok());
    ASSERT_TRUE(c.value()->close().is_ok());  // too many pages to list: synced, the clean header lists none
  }
  const std::string good = file_bytes(index);
  auto put = [&](const std::string& bytes) { std::ofstream(index, std::ios::binary | std::ios::trunc) << bytes; };

  std::string flipped = good;
  flipped[4096 + 2000] ^= 0x01;  // inside page 1, the leaf of the first keys
  put(flipped);
  {
    auto t = Table::open(path);
    ASSERT_TRUE(t.is_ok()) << t.status().message();
    ASSERT_TRUE(t.value()->seek_tag("clave", wide_key(5000)));  // other pages read as before
    EXPECT_FALSE(t.value()->seek_tag("clave", wide_key(3)));
    EXPECT_EQ(t.value()->last_error().code(), StatusCode::Corrupt);
    EXPECT_NE(t.value()->last_error().message().find("ancho.qvx"), std::string::npos) << t.value()->last_error().message();
    EXPECT_EQ(t.value()->recno(), 5001u);  // it stayed where it was
  }

  put(good.substr(0, good.size() / 2));
  auto refused = Table::open(path);
  ASSERT_FALSE(refused.is_ok());
  EXPECT_EQ(refused.status().code(), StatusCode::Corrupt);
  EXPECT_NE(refused.status().message().find("ancho.qvx"), std::string::npos) << refused.status().message();
  OpenOptions with_tags;
  with_tags.tags = {{"clave", "clave"}};
  auto rebuilt = Table::open(path, with_tags);
  ASSERT_TRUE(rebuilt.is_ok()) << rebuilt.status().message();
  ASSERT_TRUE(rebuilt.value()->seek_tag("clave", wide_key(3)));
  EXPECT_EQ(rebuilt.value()->recno(), 4u);
  ASSERT_TRUE(rebuilt.value()->seek_tag("clave", wide_key(5999)));
  ASSERT_TRUE(rebuilt.value()->close().is_ok());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qv::dbf
