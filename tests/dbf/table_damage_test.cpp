// Damaged files and interrupted writes: a failing write at every step of an
// append, replace, pack or zap leaves a table that reopens with the old rows
// or the new; cut, truncated or inconsistent files give rows or a clear
// error, never a crash or a write into a file that did not parse.
#include <algorithm>
#include <functional>
#include <set>

#include "table_testing.h"

namespace qv::dbf {
namespace {

using testing::MemTableTest;

// The table lives in a MemoryFs, not on disk. Its memo file and index share the base name, as
// movi.fpt and movi.qvx, and the tests below spell those paths out.
const char* kPath = "/t/movi.dbf";

// The row count is stored low byte first at offset 4. The top byte is made unsigned before the
// shift, because a value of 0x80 or more shifted by 24 would not fit in an int.
uint32_t header_count(const std::vector<uint8_t>& b) {
  return b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
}
// Also the offset of the first row, so row r starts at header_len + (r - 1) * rec_len.
size_t header_len(const std::vector<uint8_t>& b) { return b[8] | b[9] << 8; }
// This length includes the one-byte deletion flag that stands before the fields.
size_t rec_len(const std::vector<uint8_t>& b) { return b[10] | b[11] << 8; }

// The options keep a pointer to fs, so the MemoryFs must outlive the tables opened with them.
OpenOptions with(MemoryFs& fs, bool read_only = false) {
  OpenOptions o;
  o.fs = &fs;
  o.read_only = read_only;
  return o;
}

// Three rows with a tag and memos; row 2 is marked deleted.
void make_movi(MemoryFs& fs) {
  auto t = Table::create(kPath, testing::sale_fields(), {{"numero", "numero"}}, with(fs));
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  // Row i holds numero "F<i>", quantity i and memo "nota <i>". Later tests compare with these
  // exact strings, such as "F1|1.000|nota 1".
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(t.value()->append({Value::of_text("F" + std::to_string(i)), Value::of_text("P"),
                                   Value::of_number(std::to_string(i)), Value::of_number("1.50"),
                                   Value::of_date("20240102"), Value::of_text("nota " + std::to_string(i))})
                    .is_ok());
  // remove() works on the current row, hence the move. From here on a scan shows F1 and F3 while
  // record_count() stays 3.
  ASSERT_TRUE(t.value()->go_to(2).is_ok());
  ASSERT_TRUE(t.value()->remove().is_ok());
  ASSERT_TRUE(t.value()->close().is_ok());
}

// What a reopened table shows: numero and nota of each visible row, found
// both by scanning and through the tag.
std::vector<std::string> contents(Table& t) {
  std::vector<std::string> rows;
  EXPECT_TRUE(t.set_order("").is_ok());
  EXPECT_TRUE(t.go_top().is_ok());
  while (!t.eof()) {
    rows.push_back(t.text("numero") + "|" + t.text("cantidad") + "|" + t.text("nota"));
    // text() returns a plain string, so a failed read would look like a value; last_error() is
    // what reveals it.
    EXPECT_TRUE(t.last_error().is_ok()) << t.last_error().message();
    EXPECT_TRUE(t.skip(1).is_ok());
  }
  // The key is the part before the first bar: "F1|1.000|nota 1" gives F1. A row that can be
  // scanned but not sought means the index no longer matches the table.
  for (const auto& r : rows) {
    std::string key = r.substr(0, r.find('|'));
    EXPECT_TRUE(t.seek_tag("numero", key)) << "index misses " << key;
  }
  EXPECT_EQ(t.count(), rows.size());
  return rows;
}

// One operation to interrupt. It starts on the first visible row, returns its first error, and
// must change something that contents() shows, or the test cannot tell old rows from new.
struct FaultCase {
  const char* name;
  std::function<Status(Table&)> op;
};
// Lets gtest print the case by name instead of as the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
class WriteFailure : public ::testing::TestWithParam<FaultCase> {};

// Runs the operation once without faults to learn both valid outcomes, then again on a fresh table
// with write 1 failing, then write 2, and so on until it gets through untouched.
TEST_P(WriteFailure, EveryFailedWriteLeavesOldRowsOrNew) {
  std::vector<std::string> before, after;
  {  // The outcomes without faults.
    MemoryFs fs;
    make_movi(fs);
    auto t = Table::open(kPath, with(fs));
    ASSERT_TRUE(t.is_ok());
    before = contents(*t.value());
    // contents() has left the cursor at the end, and operations such as replace and remove act on
    // the current row.
    ASSERT_TRUE(t.value()->go_top().is_ok());
    Status s = GetParam().op(*t.value());
    ASSERT_TRUE(s.is_ok()) << s.message();
    ASSERT_TRUE(t.value()->close().is_ok());
    // Reopened, so that the rows come from the stored files and not from the state of the open
    // table.
    t = Table::open(kPath, with(fs));
    ASSERT_TRUE(t.is_ok());
    after = contents(*t.value());
    ASSERT_NE(before, after);
  }
  bool ran_clean = false;
  // The limit only stops a loop that would not end: an operation has to complete with fewer than
  // 200 writes.
  for (int n = 1; n < 200 && !ran_clean; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    MemoryFs fs;
    make_movi(fs);
    {
      auto t = Table::open(kPath, with(fs));
      ASSERT_TRUE(t.is_ok());
      ASSERT_TRUE(t.value()->go_top().is_ok());
      fs.fail_writes_after(n);
      // An error from close() counts as a failure too. After a failed operation close() is not
      // called, and the table is destroyed at the end of this block with the fault still set.
      ran_clean = GetParam().op(*t.value()).is_ok() && t.value()->close().is_ok();
    }
    // The fault is lifted before the reopen, because opening may have to write repairs.
    fs.fail_writes_after(0);
    auto t = Table::open(kPath, with(fs));
    ASSERT_TRUE(t.is_ok()) << t.status().message();
    auto rows = contents(*t.value());
    EXPECT_TRUE(rows == before || rows == after) << ::testing::PrintToString(rows);
    // With no failed write the old rows are no longer acceptable.
    if (ran_clean) {
      EXPECT_EQ(rows, after);
    }
  }
  // False means the limit was reached before a single run finished cleanly.
  EXPECT_TRUE(ran_clean);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, WriteFailure,
    ::testing::Values(
        FaultCase{"append_with_memo",
                  [](Table& t) {
                    return t.append({Value::of_text("F9"), Value::of_text("Q"), Value::of_number("9"),
                                     Value::of_number("2"), Value::of_date(""), Value::of_text("nueva nota")});
                  }},
        FaultCase{"replace_key", [](Table& t) { return t.replace("numero", Value::of_text("F7")); }},
        FaultCase{"replace_memo", [](Table& t) { return t.replace("nota", Value::of_text("otra")); }},
        FaultCase{"remove", [](Table& t) { return t.remove(); }},
        FaultCase{"recall",
                  [](Table& t) {
                    // Row 2 is the one make_movi deleted; recalling it brings F2 back into view.
                    t.show_deleted(true);
                    QV_TRY(t.go_to(2));
                    return t.recall();
                  }},
        FaultCase{"append_blank", [](Table& t) { return t.append_blank(); }},
        FaultCase{"append_rows",
                  [](Table& t) {
                    std::vector<std::vector<Value>> rows;
                    // The middle row has an empty memo, so the batch mixes rows with and without
                    // memo text.
                    for (int i = 0; i < 3; ++i)
                      rows.push_back({Value::of_text("B" + std::to_string(i)), Value::of_text("Q"),
                                      Value::of_number("1"), Value::of_number("2"), Value::of_date(""),
                                      Value::of_text(i == 1 ? "" : "nota del lote")});
                    return t.append_rows(rows);
                  }},
        FaultCase{"durable_sale",
                  [](Table& t) {
                    QV_TRY(t.append({Value::of_text("V1"), Value::of_text("X")}));
                    return t.flush(true);
                  }},
        FaultCase{"append_after_durable_flush",
                  [](Table& t) {
                    // contents() does not show codigo, so a failure anywhere in these steps still
                    // compares equal to the old rows. Only the append at the end makes the visible
                    // difference.
                    QV_TRY(t.replace("codigo", Value::of_text("Q")));  // dirty, then clean again
                    QV_TRY(t.flush(true));
                    QV_TRY(t.replace("codigo", Value::of_text("P")));
                    QV_TRY(t.flush(true));
                    return t.append({Value::of_text("V2"), Value::of_text("Y")});
                  }},
        FaultCase{"pack_after_delete",
                  [](Table& t) {
                    // Once the removal is stored, F3 is the only visible row, both before and
                    // after the pack. A pack that fails at any step must therefore still show
                    // exactly F3.
                    QV_TRY(t.remove());  // row 1 joins row 2 among the deleted
                    return t.pack();
                  }},
        FaultCase{"zap", [](Table& t) { return t.zap(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The files as a power cut would leave them: whatever was written so far.
void crash_copy(MemoryFs& from, MemoryFs& to) {
  // Copies bytes without closing or flushing the table open on the source, which can go on being
  // used afterwards.
  for (const char* f : {kPath, "/t/movi.fpt", "/t/movi.qvx"}) to.bytes(f) = from.bytes(f);
}

TEST(DurableFlush, ACrashAfterItReopensWithTheIndexAsItWas) {
  MemoryFs fs;
  make_movi(fs);
  auto t = Table::open(kPath, with(fs));
  ASSERT_TRUE(t.is_ok());
  ASSERT_TRUE(t.value()->append({Value::of_text("F8"), Value::of_text("P")}).is_ok());
  ASSERT_TRUE(t.value()->flush(true).is_ok());
  MemoryFs after_flush;
  crash_copy(fs, after_flush);
  // Taken by value before the reopen, so that a rebuild during Table::open would show as a
  // difference.
  const std::vector<uint8_t> index = after_flush.bytes("/t/movi.qvx");
  {
    auto r = Table::open(kPath, with(after_flush));
    ASSERT_TRUE(r.is_ok()) << r.status().message();
    EXPECT_EQ(after_flush.bytes("/t/movi.qvx"), index);  // clean and current: not rebuilt
    EXPECT_TRUE(r.value()->seek_tag("numero", "F8"));
  }
  // A change after the flush marks the index dirty before it touches anything.
  ASSERT_TRUE(t.value()->append({Value::of_text("F9")}).is_ok());
  MemoryFs after_change;
  crash_copy(fs, after_change);
  auto r = Table::open(kPath, with(after_change));
  ASSERT_TRUE(r.is_ok()) << r.status().message();
  EXPECT_TRUE(r.value()->seek_tag("numero", "F9"));
  // Visible are F1, F3, F8 and F9; F2 is still marked deleted.
  EXPECT_EQ(contents(*r.value()).size(), 4u);
}

// A durable flush syncs the table alone: a power cut may then leave any
// older state of the index file, whole or page by page mixed with the newer
// one. Beside the synced table every such index reopens as rebuilt or
// current, never as a stale tree: every row is found through the tag.
TEST(DurableFlush, APowerCutMayLoseIndexPagesButNeverRows) {
  MemoryFs fs;
  make_movi(fs);
  auto t = Table::open(kPath, with(fs));
  ASSERT_TRUE(t.is_ok());
  std::vector<std::vector<uint8_t>> older = {fs.bytes("/t/movi.qvx")};
  std::vector<std::string> keys = {"F1", "F3"};
  for (int sale = 0; sale < 150; ++sale) {  // enough sales to fill several leaves
    for (int line = 0; line < 5; ++line) {
      keys.push_back("S" + std::to_string(sale * 5 + line));
      ASSERT_TRUE(t.value()->append({Value::of_text(keys.back()), Value::of_text("P")}).is_ok());
    }
    ASSERT_TRUE(t.value()->flush(true).is_ok());
    if (sale % 30 == 0) older.push_back(fs.bytes("/t/movi.qvx"));
  }
  const std::vector<uint8_t> table = fs.bytes(kPath), index = fs.bytes("/t/movi.qvx");
  auto reopens_whole = [&](const std::vector<uint8_t>& idx, const std::string& what) {
    SCOPED_TRACE(what);
    MemoryFs cut;
    cut.bytes(kPath) = table;
    cut.bytes("/t/movi.fpt") = fs.bytes("/t/movi.fpt");
    cut.bytes("/t/movi.qvx") = idx;
    auto r = Table::open(kPath, with(cut));
    ASSERT_TRUE(r.is_ok()) << r.status().message();
    for (const std::string& k : keys) EXPECT_TRUE(r.value()->seek_tag("numero", k)) << k;
    EXPECT_EQ(r.value()->count(), keys.size());
  };
  reopens_whole(index, "as flushed");
  int mixes = 0;
  for (size_t k = 0; k < older.size(); ++k) {
    reopens_whole(older[k], "index of round " + std::to_string(k));
    for (size_t off = 4096; off + 4096 <= std::min(index.size(), older[k].size()); off += 4096) {
      if (std::equal(index.begin() + long(off), index.begin() + long(off + 4096), older[k].begin() + long(off)))
        continue;
      std::vector<uint8_t> mixed = index;
      std::copy(older[k].begin() + long(off), older[k].begin() + long(off + 4096), mixed.begin() + long(off));
      reopens_whole(mixed, "page " + std::to_string(off / 4096) + " of round " + std::to_string(k));
      ++mixes;
    }
  }
  EXPECT_GT(mixes, 5);
}

// A durable flush after appends leaves end-marker bytes past the rows, so that
// the next sales are written inside the file instead of growing it; close
// cuts them off, and the table at rest ends at its marker.
TEST(DurableFlush, LeavesAReserveOfEndMarkersThatCloseCutsOff) {
  MemoryFs fs;
  make_movi(fs);
  auto t = Table::open(kPath, with(fs));
  ASSERT_TRUE(t.is_ok());
  const std::vector<uint8_t>& b = fs.bytes(kPath);
  const size_t hl = header_len(b), rl = rec_len(b);
  ASSERT_TRUE(t.value()->append({Value::of_text("F8")}).is_ok());
  ASSERT_TRUE(t.value()->flush(true).is_ok());
  const size_t reserved = b.size();
  ASSERT_GT(reserved, hl + 4 * rl + 4096);
  EXPECT_TRUE(std::all_of(b.begin() + long(hl + 4 * rl), b.end(), [](uint8_t c) { return c == 0x1A; }));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(t.value()->append({Value::of_text("S" + std::to_string(i))}).is_ok());
    ASSERT_TRUE(t.value()->flush(true).is_ok());
  }
  EXPECT_EQ(b.size(), reserved);
  EXPECT_EQ(header_count(b), 24u);
  ASSERT_TRUE(t.value()->close().is_ok());
  EXPECT_EQ(b.size(), hl + 24 * rl + 1);
  EXPECT_EQ(b.back(), 0x1A);
  auto r = Table::open(kPath, with(fs));
  ASSERT_TRUE(r.is_ok()) << r.status().message();
  EXPECT_EQ(contents(*r.value()).size(), 23u);  // row 2 stays deleted
  EXPECT_TRUE(r.value()->seek_tag("numero", "S19"));
}

// A power cut while rows were being written over the reserve: rows past the
// count that are whole are kept; a row of which a disk sector, or its last
// byte, still holds the reserve's bytes was torn and is no row.
TEST(CountRecovery, ARowTornOverTheReserveIsNotCounted) {
  MemoryFs fs, flush_left;  // the files as the flush left them, the reserve included
  make_movi(fs);
  {
    auto t = Table::open(kPath, with(fs));
    ASSERT_TRUE(t.is_ok());
    ASSERT_TRUE(t.value()->append({Value::of_text("F8")}).is_ok());
    ASSERT_TRUE(t.value()->flush(true).is_ok());
    crash_copy(fs, flush_left);
  }
  const std::vector<uint8_t> flushed = flush_left.bytes(kPath);
  const size_t hl = header_len(flushed), rl = rec_len(flushed);
  // The first row after the four that crosses a sector boundary.
  uint32_t last = 5;
  while ((hl + last * rl - 1) / 512 == (hl + (last - 1) * rl) / 512) ++last;
  const size_t start = hl + (last - 1) * rl, sector = (start / 512 + 1) * 512;
  struct Case {
    const char* name;
    size_t from, len;  // of the last row, left as the reserve has it
    uint32_t rows;
  };
  const Case cases[] = {{"whole", 0, 0, last},
                        {"tail after the sector boundary", sector - start, start + rl - sector, last - 1},
                        {"a sector's start", sector - start, 16, last - 1},
                        {"the last byte", rl - 1, 1, last - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFs cut;
    cut.bytes(kPath) = flushed;
    cut.bytes("/t/movi.fpt") = flush_left.bytes("/t/movi.fpt");
    cut.bytes("/t/movi.qvx") = flush_left.bytes("/t/movi.qvx");
    auto& b = cut.bytes(kPath);
    for (uint32_t r = 5; r <= last; ++r)  // copies of row 1, whose counts never reached the header
      std::copy(flushed.begin() + long(hl), flushed.begin() + long(hl + rl), b.begin() + long(hl + (r - 1) * rl));
    std::fill(b.begin() + long(start + c.from), b.begin() + long(start + c.from + c.len), uint8_t(0x1A));
    auto t = Table::open(kPath, with(cut));
    ASSERT_TRUE(t.is_ok()) << t.status().message();
    EXPECT_EQ(t.value()->record_count(), c.rows);
    EXPECT_EQ(header_count(b), c.rows);
    EXPECT_EQ(contents(*t.value()).size(), c.rows - 1);  // row 2 is deleted
  }
}

// A durable flush stamps the index without the table's time. If another
// program changes a row in place (same count, same size) before the table is
// closed again, the open finds the index older than the table and rebuilds it.
TEST(DurableFlush, ARowChangedElsewhereAfterACrashIsFoundByItsNewKey) {
  MemoryFs fs;
  make_movi(fs);
  auto t = Table::open(kPath, with(fs));
  ASSERT_TRUE(t.is_ok());
  ASSERT_TRUE(t.value()->append({Value::of_text("F8")}).is_ok());
  ASSERT_TRUE(t.value()->flush(true).is_ok());
  MemoryFs cut;
  crash_copy(fs, cut);
  auto rewrite = [&](const char* path, size_t off, std::string_view bytes) {  // gives the file a time
    auto f = cut.open(path, OpenFlags::ReadWrite);
    ASSERT_TRUE(f.is_ok());
    ASSERT_TRUE(f.value()->write_at(off, bytes.data(), bytes.size()).is_ok());
  };
  const std::vector<uint8_t>& b = cut.bytes(kPath);
  rewrite("/t/movi.qvx", 0, std::string_view(reinterpret_cast<const char*>(cut.bytes("/t/movi.qvx").data()), 1));
  rewrite(kPath, header_len(b) + 3 * rec_len(b) + 1, "G8");  // row 4's numero, by another program
  auto r = Table::open(kPath, with(cut));
  ASSERT_TRUE(r.is_ok()) << r.status().message();
  EXPECT_TRUE(r.value()->seek_tag("numero", "G8"));
  EXPECT_FALSE(r.value()->seek_tag("numero", "F8"));
}

TEST(PackRecovery, InterruptedPackIsFinishedOrUndoneOnOpen) {
  MemoryFs fs;
  make_movi(fs);
  // New files without the commit marker: the pack never committed.
  fs.bytes(std::string(kPath) + ".new") = {1, 2, 3};
  {
    auto t = Table::open(kPath, with(fs));
    ASSERT_TRUE(t.is_ok()) << t.status().message();
    // Three bytes are no table, so the two visible rows can only come from the old file.
    EXPECT_EQ(t.value()->count(), 2u);
  }
  EXPECT_FALSE(fs.exists(std::string(kPath) + ".new"));
  // A committed pack whose renames did not happen: the new files win.
  MemoryFs packed;
  // A second file system supplies genuine packed files, while fs keeps the old ones with three
  // records.
  make_movi(packed);
  {
    auto t = Table::open(kPath, with(packed));
    Status s = t.value()->pack();
    ASSERT_TRUE(s.is_ok()) << s.message();
  }
  // Old and new files now stand side by side with the marker. The index is left as it was, and
  // there F3 belongs to record 3, while in the packed table it is record 2; contents() checks that
  // the tag still finds it.
  fs.bytes(std::string(kPath) + ".new") = packed.bytes(kPath);
  fs.bytes("/t/movi.fpt.new") = packed.bytes("/t/movi.fpt");
  fs.bytes(std::string(kPath) + ".commit") = {'p'};
  auto t = Table::open(kPath, with(fs));
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  // The old file has 3 records, so 2 proves that the packed one took its place.
  EXPECT_EQ(t.value()->record_count(), 2u);
  EXPECT_EQ(contents(*t.value()), (std::vector<std::string>{"F1|1.000|nota 1", "F3|3.000|nota 3"}));
  EXPECT_FALSE(fs.exists(std::string(kPath) + ".commit"));
}

// A committed pack is finished only by an exclusive read-write open, and only when its packed
// file is whole: a read-only open leaves every file alone, and a damaged packed file is set
// aside with a notice while the table stays as it was.
TEST(PackRecovery, OnlyAWholePackedFileReplacesTheTableAndOnlyReadWrite) {
  const std::string tnew = std::string(kPath) + ".new", marker = std::string(kPath) + ".commit";
  MemoryFs good;
  make_movi(good);
  {
    auto t = Table::open(kPath, with(good));
    ASSERT_TRUE(t.value()->pack().is_ok());
  }
  const std::vector<uint8_t> packed = good.bytes(kPath);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool sound;
  };
  std::vector<uint8_t> cut(packed.begin(), packed.end() - 5), grown = packed;
  grown.insert(grown.end(), {' ', 'x'});
  for (const Case& c : {Case{"garbage", {'g', 'a', 'r', 'b', 'a', 'g', 'e'}, false}, Case{"cut", cut, false},
                        Case{"grown", grown, false}, Case{"whole", packed, true}}) {
    SCOPED_TRACE(c.name);
    MemoryFs fs;
    make_movi(fs);
    const std::vector<uint8_t> table = fs.bytes(kPath);
    fs.bytes(tnew) = c.bytes;
    fs.bytes("/t/movi.fpt.new") = good.bytes("/t/movi.fpt");
    fs.bytes(marker) = {'p'};
    {
      auto ro = Table::open(kPath, with(fs, true));
      ASSERT_TRUE(ro.is_ok()) << ro.status().message();
      EXPECT_EQ(ro.value()->record_count(), 3u);
    }
    EXPECT_EQ(fs.bytes(kPath), table);
    EXPECT_TRUE(fs.exists(tnew) && fs.exists(marker));
    auto rw = Table::open(kPath, with(fs));
    ASSERT_TRUE(rw.is_ok()) << rw.status().message();
    EXPECT_FALSE(fs.exists(marker));
    EXPECT_FALSE(fs.exists(tnew));
    if (c.sound) {
      EXPECT_EQ(rw.value()->record_count(), 2u);
      EXPECT_TRUE(rw.value()->notices().empty());
    } else {
      EXPECT_EQ(rw.value()->record_count(), 3u);
      EXPECT_EQ(contents(*rw.value()).size(), 2u);  // the live rows, their memos from the old file
      EXPECT_EQ(fs.bytes(tnew + ".rechazado"), c.bytes);
      EXPECT_TRUE(fs.exists("/t/movi.fpt.new.rechazado"));
      ASSERT_EQ(rw.value()->notices().size(), 1u);
      EXPECT_NE(rw.value()->notices()[0].find("set aside"), std::string::npos);
    }
  }
}

TEST(CutFile, EveryLengthGivesRowsOrAClearError) {
  MemoryFs base;
  make_movi(base);
  const std::vector<uint8_t> full = base.bytes(kPath);
  const size_t hl = header_len(full), rl = rec_len(full);
  // Runs from an empty file up to and including the uncut one.
  for (size_t len = 0; len <= full.size(); ++len) {
    for (bool ro : {true, false}) {
      SCOPED_TRACE("length " + std::to_string(len) + (ro ? " read-only" : " read-write"));
      MemoryFs fs;
      fs.bytes(kPath).assign(full.begin(), full.begin() + long(len));
      fs.bytes("/t/movi.fpt") = base.bytes("/t/movi.fpt");
      // A copy made before the open, to compare with afterwards.
      const auto cut = fs.bytes(kPath);
      auto t = Table::open(kPath, with(fs, ro));
      if (!t.is_ok()) {
        EXPECT_NE(t.status().message().find("movi.dbf"), std::string::npos) << t.status().message();
        EXPECT_EQ(fs.bytes(kPath), cut);  // refused files are left as they were
        continue;
      }
      // A file cut inside its header must have been refused above; this also keeps the subtraction
      // below from wrapping around.
      ASSERT_GE(len, hl);
      // Only whole rows count: a length of hl + 2 * rl + 5 gives 2.
      const uint32_t complete = uint32_t((len - hl) / rl);
      EXPECT_EQ(t.value()->record_count(), std::min<uint32_t>(complete, 3));
      // Row 2 is marked deleted and has to be shown for the scan to match record_count().
      t.value()->show_deleted(true);
      uint32_t seen = 0;
      // An error also ends the loop, and then the number of rows seen falls short in the check
      // after it.
      for (Status s = t.value()->go_top(); s.is_ok() && !t.value()->eof(); s = t.value()->skip(1)) {
        EXPECT_FALSE(t.value()->text("numero").empty());
        ++seen;
      }
      EXPECT_EQ(seen, t.value()->record_count());
    }
  }
}

// A file cut short under a shared open (another program truncated it): the
// step onto the missing row fails, and the table is then at its end either
// way, so a loop on eof() or bof() stops with the error instead of spinning.
TEST(CutFile, AFailedStepEndsTheWalkInEitherDirection) {
  for (int dir : {1, -1}) {
    SCOPED_TRACE(dir > 0 ? "forward" : "backward");
    MemoryFs fs;
    make_movi(fs);
    OpenOptions o = with(fs, true);
    o.exclusive = false;
    auto t = Table::open(kPath, o);
    ASSERT_TRUE(t.is_ok()) << t.status().message();
    Table& tb = *t.value();
    tb.show_deleted(true);
    ASSERT_TRUE((dir > 0 ? tb.go_top() : tb.go_bottom()).is_ok());
    auto& b = fs.bytes(kPath);
    b.resize(header_len(b) + rec_len(b) / 2);  // row 1 half there, rows 2 and 3 gone
    Status last;
    int steps = 0;
    while (!(dir > 0 ? tb.eof() : tb.bof()) && steps < 10) {
      last = tb.skip(dir);
      ++steps;
    }
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(last.code(), StatusCode::Corrupt) << last.message();
    EXPECT_NE(last.message().find("movi.dbf"), std::string::npos) << last.message();
    EXPECT_TRUE(tb.eof());
    EXPECT_FALSE(tb.fetch("numero").is_ok());
  }
}

TEST(CountRecovery, RowsPastTheCountAreKeptAndAHalfRowIsCut) {
  MemoryFs fs;
  make_movi(fs);
  auto& b = fs.bytes(kPath);
  const size_t hl = header_len(b), rl = rec_len(b);
  // A power cut after the row bytes of two appends but before their counts.
  b[4] = 1;
  // Copied into its own vector first, since a vector may not insert a range of its own elements.
  // The bytes come from the start of row 1, so the fragment looks like the beginning of a real
  // row.
  std::vector<uint8_t> half(b.begin() + long(hl), b.begin() + long(hl + rl / 2));
  b.pop_back();  // the end marker
  b.insert(b.end(), half.begin(), half.end());
  {
    // The read-only open comes first, because the read-write open below repairs the file and would
    // leave nothing to recover.
    auto ro = Table::open(kPath, with(fs, true));
    ASSERT_TRUE(ro.is_ok()) << ro.status().message();
    EXPECT_EQ(ro.value()->record_count(), 3u);
    EXPECT_EQ(header_count(fs.bytes(kPath)), 1u);  // read-only: nothing written
  }
  auto t = Table::open(kPath, with(fs));
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  EXPECT_EQ(t.value()->record_count(), 3u);
  EXPECT_EQ(header_count(fs.bytes(kPath)), 3u);
  // Header, three whole rows and the one-byte end marker; the half row is gone.
  EXPECT_EQ(fs.bytes(kPath).size(), hl + 3 * rl + 1);
  EXPECT_EQ(fs.bytes(kPath).back(), 0x1A);
  EXPECT_EQ(contents(*t.value()), (std::vector<std::string>{"F1|1.000|nota 1", "F3|3.000|nota 3"}));
}

TEST(CountRecovery, BytesAfterTheEndMarkerAreNotRows) {
  MemoryFs fs;
  make_movi(fs);
  auto& b = fs.bytes(kPath);
  const size_t rl = rec_len(b);
  // A space is also the flag of a row that is not deleted, so this junk could pass for two blank
  // rows and give a count of 5.
  b.insert(b.end(), rl * 2, ' ');  // junk after 0x1A, row-sized
  auto t = Table::open(kPath, with(fs));
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  EXPECT_EQ(t.value()->record_count(), 3u);
}

// One way to damage a good header, applied to the bytes in place, and a piece of text that the
// error message must contain.
struct HeaderCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* says;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
class DamagedHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(DamagedHeader, IsRefusedNamingFileAndProblem) {
  MemoryFs fs;
  make_movi(fs);
  GetParam().damage(fs.bytes(kPath));
  const auto damaged = fs.bytes(kPath);
  auto t = Table::open(kPath, with(fs));
  ASSERT_FALSE(t.is_ok());
  EXPECT_NE(t.status().message().find("movi.dbf"), std::string::npos) << t.status().message();
  EXPECT_NE(t.status().message().find(GetParam().says), std::string::npos) << t.status().message();
  EXPECT_EQ(fs.bytes(kPath), damaged);
}

// Each case changes one thing in a valid file. A count byte set to 1 at offset 5 turns 3 rows into
// 259, more than the file holds. A header length of 80 ends inside the second 32-byte field entry,
// before the terminator.
INSTANTIATE_TEST_SUITE_P(
    Headers, DamagedHeader,
    ::testing::Values(
        HeaderCase{"header_length_past_end", [](auto& b) { b[8] = 0xFF; b[9] = 0xFF; }, "header length"},
        HeaderCase{"header_length_too_small", [](auto& b) { b[8] = 20; b[9] = 0; }, "header length"},
        HeaderCase{"header_length_cuts_fields", [](auto& b) { b[8] = 80; b[9] = 0; }, "not terminated"},
        HeaderCase{"record_length_short", [](auto& b) { b[10] = 20; b[11] = 0; }, "record length"},
        HeaderCase{"record_length_zero", [](auto& b) { b[10] = 0; b[11] = 0; }, "record length"},
        HeaderCase{"unknown_version", [](auto& b) { b[0] = 0x77; }, "version byte 0x77"},
        HeaderCase{"field_length_zero", [](auto& b) { b[32 + 16] = 0; }, "length 0"},
        HeaderCase{"count_past_end", [](auto& b) { b[5] = 1; }, "cut short"},
        HeaderCase{"too_short", [](auto& b) { b.resize(20); }, "too short"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedMemo, PointerOrLengthPastTheEndIsAnErrorNamingTheMemoFile) {
  MemoryFs fs;
  make_movi(fs);
  auto& b = fs.bytes(kPath);
  const size_t hl = header_len(b);
  // One byte of deletion flag plus the widths of the five fields before nota: 62 bytes into the
  // row. A change to sale_fields() must be carried over here.
  const size_t memo_off = hl + 1 + 10 + 15 + 12 + 16 + 8;  // nota is the last field
  // Row 1 now points at block 65535 or beyond, which at 64 bytes a block is over 4 million bytes
  // into a tiny memo file.
  b[memo_off] = 0xFF;
  b[memo_off + 1] = 0xFF;
  auto& m = fs.bytes("/t/movi.fpt");
  // Row 3's memo claims a length far past the end of the memo file.
  const size_t third = size_t(b[hl + 2 * rec_len(b) + memo_off - hl] | b[hl + 2 * rec_len(b) + memo_off - hl + 1] << 8) * 64;
  // Block number times 64 gives the byte offset of row 3's memo. This makes sure its 8-byte header
  // lies inside the file before a byte of it is changed.
  ASSERT_LT(third + 8, m.size());
  // The length is stored high byte first in bytes 4 to 7 of the memo header, so 0x7F here claims
  // more than 2 billion bytes.
  m[third + 4] = 0x7F;
  auto t = Table::open(kPath, with(fs));
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  // Row 1 has the bad pointer and row 3 the bad length; both must end in the same kind of error.
  for (uint32_t r : {1u, 3u}) {
    ASSERT_TRUE(t.value()->go_to(r).is_ok());
    auto v = t.value()->fetch("nota");
    ASSERT_FALSE(v.is_ok()) << r;
    EXPECT_EQ(v.status().code(), StatusCode::Corrupt);
    EXPECT_NE(v.status().message().find("movi.fpt"), std::string::npos) << v.status().message();
    EXPECT_EQ(t.value()->text("numero"), "F" + std::to_string(r));  // the rest of the row reads
  }
  // Row 2 is deleted, so a pack that went through would leave 2 records; the count of 3 shows the
  // table was not changed.
  EXPECT_EQ(t.value()->pack().code(), StatusCode::Corrupt);  // nothing is lost to a bad memo
  EXPECT_EQ(t.value()->record_count(), 3u);
}

// Unlike a damaged memo, which shows only when it is fetched, a missing memo file is noticed at
// once and reported as NotFound.
TEST(DamagedMemo, MissingMemoFileRefusesTheOpen) {
  MemoryFs fs;
  make_movi(fs);
  ASSERT_TRUE(fs.remove("/t/movi.fpt").is_ok());
  auto t = Table::open(kPath, with(fs));
  ASSERT_FALSE(t.is_ok());
  EXPECT_EQ(t.status().code(), StatusCode::NotFound);
  EXPECT_NE(t.status().message().find("movi.fpt"), std::string::npos);
}

}  // namespace
}  // namespace qv::dbf
