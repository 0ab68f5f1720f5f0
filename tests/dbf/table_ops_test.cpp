// Whole-table operations: pack, zap, reindex, copy to a plain table and
// append from another table by column name with the engine's conversions.
#include <algorithm>

#include "table_testing.h"

namespace qv::dbf {
namespace {

using testing::MemTableTest;

// Checks the operations that rewrite or fill a whole table, each test starting from six sale rows
// of which records 2 and 5 are marked deleted. That leaves N1, N3, N4 and N6 visible, while
// record_count() still says 6 and new rows start at record 7. Results are read back through the
// cursor and the tags, and often once more after a close and reopen, so that the stored files are
// checked too. The last tests use tables of their own for a torn write and for a scan long enough
// to cross the read-ahead.
struct OpsTest : MemTableTest {
  std::unique_ptr<Table> t_;
  void SetUp() override {
    t_ = create("movi.dbf", testing::sale_fields(), {{"numero", "numero"}, {"codigo", "codigo+numero"}});
    ASSERT_TRUE(t_);
    for (int i = 1; i <= 6; ++i)
      ASSERT_TRUE(t_->append({Value::of_text("N" + std::to_string(i)), Value::of_text(i % 2 ? "IMPAR" : "PAR"),
                              Value::of_number(std::to_string(i) + ".5"), Value::of_number("10"),
                              Value::of_date("2024010" + std::to_string(i)),
                              Value::of_text(i % 3 ? std::string(200, char('a' + i)) : std::string())})
                      .is_ok());
    // Rows are marked only after all six are in, so the record numbers still match the digits in
    // numero.
    for (uint32_t r : {2u, 5u}) {
      ASSERT_TRUE(t_->go_to(r).is_ok());
      ASSERT_TRUE(t_->remove().is_ok());
    }
  }
};

TEST_F(OpsTest, PackDropsDeletedRowsCompactsTheMemoAndRebuildsTags) {
  // Taken before the replace, while the memo file holds the texts of rows 1, 2, 4 and 5. After
  // packing only a short text and the one of row 4 are live, so the file must shrink.
  const size_t memo_before = fs_.bytes("/t/movi.fpt").size();
  ASSERT_TRUE(t_->go_top().is_ok());
  ASSERT_TRUE(t_->replace("nota", Value::of_text("reescrita")).is_ok());  // leaves a dead memo block
  ASSERT_TRUE(t_->pack().is_ok());
  EXPECT_EQ(t_->record_count(), 4u);
  EXPECT_LT(fs_.bytes("/t/movi.fpt").size(), memo_before);
  EXPECT_EQ(column(*t_, "numero"), (std::vector<std::string>{"N1", "N3", "N4", "N6"}));
  // Rows 3 and 6 were given empty memos because their numbers divide by 3. Row 4 keeps its 200
  // letters, 'a' + 4 being 'e'.
  EXPECT_EQ(column(*t_, "nota"), (std::vector<std::string>{"reescrita", "", std::string(200, 'e'), ""}));
  ASSERT_TRUE(t_->set_order("codigo").is_ok());
  EXPECT_EQ(column(*t_, "numero"), (std::vector<std::string>{"N1", "N3", "N4", "N6"}));
  EXPECT_TRUE(t_->seek_tag("numero", "N6"));
  // Packing renumbers the rows: N6 moves from record 6 to 4, so the tags must point to the new
  // numbers.
  EXPECT_EQ(t_->recno(), 4u);
  EXPECT_FALSE(t_->seek_tag("numero", "N5"));
  ASSERT_TRUE(t_->append({Value::of_text("N7")}).is_ok());  // the packed table takes new rows
  ASSERT_TRUE(t_->close().is_ok());
  // Neither of the side files named here may remain once the pack is done and the table closed.
  EXPECT_FALSE(fs_.exists("/t/movi.dbf.new"));
  EXPECT_FALSE(fs_.exists("/t/movi.dbf.commit"));
  t_ = reopen("movi.dbf");
  ASSERT_TRUE(t_);
  EXPECT_EQ(t_->count(), 5u);
  EXPECT_TRUE(t_->seek_tag("numero", "N7"));
  EXPECT_EQ(t_->recno(), 5u);
  // The packed table stays locked: a second open is still refused.
  EXPECT_EQ(Table::open("/t/movi.dbf", opts()).status().code(), StatusCode::Locked);
}

TEST_F(OpsTest, ZapEmptiesTableMemoAndTags) {
  ASSERT_TRUE(t_->zap().is_ok());
  EXPECT_EQ(t_->record_count(), 0u);
  EXPECT_TRUE(t_->eof());
  EXPECT_FALSE(t_->seek_tag("numero", "N1"));
  ASSERT_TRUE(t_->append({Value::of_text("Z1")}).is_ok());
  ASSERT_TRUE(t_->close().is_ok());
  t_ = reopen("movi.dbf");
  EXPECT_EQ(column(*t_, "numero"), (std::vector<std::string>{"Z1"}));
}

TEST_F(OpsTest, ReindexRebuildsFromTheExpressions) {
  ASSERT_TRUE(t_->reindex().is_ok());
  ASSERT_TRUE(t_->set_order("codigo").is_ok());
  EXPECT_EQ(column(*t_, "numero"), (std::vector<std::string>{"N1", "N3", "N4", "N6"}));
  // The given list replaces the whole set of tags and is not added to it, so numero and codigo are
  // gone afterwards.
  ASSERT_TRUE(t_->define_tags({{"fecha", "fecha"}}).is_ok());
  EXPECT_EQ(t_->tags().size(), 1u);
  EXPECT_EQ(t_->set_order("codigo").code(), StatusCode::NotFound);
  ASSERT_TRUE(t_->set_order("fecha").is_ok());
  EXPECT_TRUE(t_->seek("20240104"));
  EXPECT_EQ(t_->text("numero"), "N4");
  EXPECT_EQ(t_->define_tags({{"malo", "nosuch"}}).code(), StatusCode::Invalid);
  // An empty list drops the tags and also removes the index file.
  ASSERT_TRUE(t_->define_tags({}).is_ok());
  EXPECT_TRUE(t_->tags().empty());
  EXPECT_FALSE(fs_.exists("/t/movi.qvx"));
}

TEST_F(OpsTest, CopyToWritesVisibleRowsWithMemosAndNoIndex) {
  t_->set_filter([](Table& t) { return t.text("codigo") == "IMPAR"; });
  ASSERT_TRUE(t_->copy_to("/t/t_movi.dbf").is_ok());
  EXPECT_FALSE(fs_.exists("/t/t_movi.qvx"));
  auto c = reopen("t_movi.dbf");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->tags().empty());
  EXPECT_EQ(c->fields().size(), t_->fields().size());
  // Records 1, 3 and 5 pass the filter, but 5 is marked deleted, so the copy holds two rows.
  EXPECT_EQ(column(*c, "numero"), (std::vector<std::string>{"N1", "N3"}));
  EXPECT_EQ(column(*c, "nota"), (std::vector<std::string>{std::string(200, 'b'), ""}));
  EXPECT_EQ(column(*c, "cantidad"), (std::vector<std::string>{"1.500", "3.500"}));
  // A table cannot be copied onto its own file.
  EXPECT_EQ(t_->copy_to("/t/movi.dbf").code(), StatusCode::Invalid);
}

TEST_F(OpsTest, AppendFromMatchesColumnsByNameAndConverts) {
  // The source has other widths and types: text numbers, a date as text, a
  // number where the target has text, a column the target lacks.
  auto src = create("origen1.dbf", {{"CODIGO", 'C', 30, 0, 0}, {"cantidad", 'C', 10, 0, 0},
                                    {"numero", 'N', 6, 0, 0}, {"fecha", 'C', 10, 0, 0}, {"extra", 'L', 1, 0, 0}});
  ASSERT_TRUE(src);
  ASSERT_TRUE(src->append({Value::of_text("UN CODIGO MUY LARGO PARA EL CAMPO"), Value::of_text("2.3456"),
                           Value::of_number("77"), Value::of_text("24.12.2023"), Value::of_logical(true)})
                  .is_ok());
  // One value short: the column extra stays blank, and the target has no such column anyway. The
  // empty texts test that a blank becomes a blank number and a blank date, not an error.
  ASSERT_TRUE(src->append({Value::of_text("B"), Value::of_text(""), Value::of_number("78"), Value::of_text("")}).is_ok());
  ASSERT_TRUE(t_->append_from(*src).is_ok()) << t_->last_error().message();
  // Four visible rows plus two new ones. The two deleted rows still take up numbers, so the new
  // ones are records 7 and 8.
  EXPECT_EQ(t_->count(), 6u);
  ASSERT_TRUE(t_->go_to(7).is_ok());
  EXPECT_EQ(t_->text("codigo"), "UN CODIGO MUY L");  // cut to the target width
  EXPECT_EQ(t_->text("cantidad"), "2.346");           // rounded to the target decimals
  EXPECT_EQ(t_->text("numero"), "77");
  EXPECT_EQ(t_->text("fecha"), "20231224");
  EXPECT_EQ(t_->text("precio"), "");                  // not in the source: blank
  ASSERT_TRUE(t_->go_to(8).is_ok());
  EXPECT_EQ(t_->text("cantidad"), "");
  EXPECT_EQ(t_->get("fecha").text, "");
  EXPECT_TRUE(t_->seek_tag("numero", "78"));          // tags are kept as rows go in
}

TEST_F(OpsTest, AppendFromStopsWithAnErrorNamingTheColumn) {
  auto src = create("malo.dbf", {{"numero", 'C', 10, 0, 0}, {"cantidad", 'C', 20, 0, 0}});
  ASSERT_TRUE(src);
  ASSERT_TRUE(src->append({Value::of_text("OK1"), Value::of_text("1")}).is_ok());
  ASSERT_TRUE(src->append({Value::of_text("MAL"), Value::of_text("doce")}).is_ok());
  // This row is not reached in the first run, which stops at row 2. It serves the second run,
  // after that row has been deleted from the source.
  ASSERT_TRUE(src->append({Value::of_text("WIDE"), Value::of_text("123456789012")}).is_ok());
  Status s = t_->append_from(*src);
  EXPECT_EQ(s.code(), StatusCode::Invalid);
  EXPECT_NE(s.message().find("CANTIDAD"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("row 2 of /t/malo.dbf"), std::string::npos) << s.message();
  // The six old rows plus OK1. Unlike append_rows(), this call does not take back what it added
  // before the error.
  EXPECT_EQ(t_->record_count(), 7u);  // the rows before the bad one stay
  ASSERT_TRUE(src->go_to(2).is_ok());
  ASSERT_TRUE(src->remove().is_ok());
  s = t_->append_from(*src);
  // Now that the bad row is hidden by its deletion mark, the copy gets as far as the row whose
  // number is too wide.
  EXPECT_NE(s.message().find("does not fit"), std::string::npos) << s.message();
  // A table is refused as its own source.
  EXPECT_EQ(t_->append_from(*t_).code(), StatusCode::Invalid);
}

// Gives the six values in column order. Odd rows carry a memo and even rows an empty one, so a
// batch mixes both kinds.
std::vector<Value> batch_row(int i) {
  return {Value::of_text("L" + std::to_string(i)), Value::of_text("LOTE"), Value::of_number(std::to_string(i) + ".25"),
          Value::of_number("-3.5"), Value::of_date("20240301"), Value::of_text(i % 2 ? "memo " + std::to_string(i) : "")};
}

TEST_F(OpsTest, AppendRowsWritesTheBatchWithTagsAndOneCount) {
  std::vector<std::vector<Value>> rows;
  for (int i = 1; i <= 40; ++i) rows.push_back(batch_row(i));
  rows.push_back({Value::of_text("CORTO")});  // fewer values: the rest blank
  ASSERT_TRUE(t_->append_rows(rows).is_ok());
  // Six old rows, 40 full ones and the short one make 47. Batch row i therefore sits at record 6 +
  // i, which the loop below relies on.
  EXPECT_EQ(t_->recno(), 47u);  // the last row is current
  EXPECT_EQ(t_->text("numero"), "CORTO");
  EXPECT_EQ(t_->text("cantidad"), "");
  // An empty batch succeeds and adds nothing, as the count of 47 below confirms.
  ASSERT_TRUE(t_->append_rows({}).is_ok());
  ASSERT_TRUE(t_->close().is_ok());
  const auto& b = fs_.bytes("/t/movi.dbf");
  // The row count starts at byte 4 of the header, low byte first; two of its bytes are enough for
  // 47.
  EXPECT_EQ(b[4] | b[5] << 8, 47);
  EXPECT_EQ(b.back(), 0x1A);
  t_ = reopen("movi.dbf");
  ASSERT_TRUE(t_);
  ASSERT_EQ(t_->record_count(), 47u);
  for (int i : {1, 17, 40}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(t_->seek_tag("numero", "L" + std::to_string(i)));
    EXPECT_EQ(t_->recno(), uint32_t(6 + i));
    EXPECT_EQ(t_->text("cantidad"), std::to_string(i) + ".250");
    EXPECT_EQ(t_->text("precio"), "-3.50");
    EXPECT_EQ(t_->text("nota"), i % 2 ? "memo " + std::to_string(i) : "");
  }
  // Inside a joined key the blanks of the first field count. LOTE fills 4 of codigo's 15 bytes, so
  // 11 blanks must come before L40.
  EXPECT_TRUE(t_->seek_tag("codigo", "LOTE" + std::string(11, ' ') + "L40"));
}

TEST_F(OpsTest, AppendRowsWithABadValueAppendsNothing) {
  const size_t size_before = fs_.bytes("/t/movi.dbf").size();
  std::vector<std::vector<Value>> rows = {batch_row(1), batch_row(2), batch_row(3)};
  // Spoils cantidad in the second row, so that a good row comes before the bad one and must not be
  // kept either.
  rows[1][2] = Value::of_number("doce");
  Status s = t_->append_rows(rows);
  EXPECT_EQ(s.code(), StatusCode::Invalid);
  EXPECT_NE(s.message().find("CANTIDAD"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("row 2 of the batch"), std::string::npos) << s.message();
  rows[1] = std::vector<Value>(7, Value::of_text("x"));  // more values than fields
  EXPECT_EQ(t_->append_rows(rows).code(), StatusCode::Invalid);
  EXPECT_EQ(t_->record_count(), 6u);
  EXPECT_EQ(fs_.bytes("/t/movi.dbf").size(), size_before);
  // L1 came before the bad row, so finding it would mean that its key had gone into the tag
  // without its row.
  EXPECT_FALSE(t_->seek_tag("numero", "L1"));
}

// A power cut in the middle of the batch's write: the reopened table has the
// old rows and a run of whole batch rows, each exactly as given.
TEST_F(MemTableTest, TornBatchWriteKeepsOnlyWholeRowsOfTheBatch) {
  auto t = create("lote.dbf", {{"numero", 'C', 10, 0, 0}, {"cantidad", 'N', 12, 3, 0}}, {{"numero", "numero"}});
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->append({Value::of_text("VIEJA"), Value::of_number("1")}).is_ok());
  std::vector<std::vector<Value>> rows;
  // Names run from N0 to N100 after the old row, so record r holds N followed by r - 2. With the
  // whole batch the table would have 102 rows.
  for (int i = 0; i < 101; ++i) rows.push_back({Value::of_text("N" + std::to_string(i)), Value::of_number(std::to_string(i))});
  fs_.tear_failed_writes(true);
  fs_.fail_writes_after(1);
  EXPECT_EQ(t->append_rows(rows).code(), StatusCode::Io);
  t.reset();  // its closing writes fail (and tear) too, as after a power cut
  // Writes must work again before the reopen, which has to repair the table and build its index.
  fs_.fail_writes_after(0);
  OpenOptions o = opts();
  o.tags = {{"numero", "numero"}};  // the schema's tags: a torn index file is built anew
  t = reopen("lote.dbf", o);
  ASSERT_TRUE(t);
  const uint32_t n = t->record_count();
  // Between 2 and 101 rows means that part of the batch survived but not all of it. The exact
  // number depends on where the write was torn, so the test does not fix it.
  EXPECT_GT(n, 1u);
  EXPECT_LT(n, 102u);
  ASSERT_TRUE(t->go_top().is_ok());
  EXPECT_EQ(t->text("numero"), "VIEJA");
  for (uint32_t r = 2; r <= n; ++r) {
    ASSERT_TRUE(t->go_to(r).is_ok());
    EXPECT_EQ(t->text("numero"), "N" + std::to_string(r - 2));
    EXPECT_EQ(t->text("cantidad"), std::to_string(r - 2) + ".000");
    EXPECT_TRUE(t->seek_tag("numero", "N" + std::to_string(r - 2)));  // the index was rebuilt
  }
}

TEST_F(OpsTest, CountsAndPositionsFollowDeletionMarks) {
  EXPECT_EQ(t_->record_count(), 6u);
  EXPECT_EQ(t_->count(), 4u);
  ASSERT_TRUE(t_->go_bottom().is_ok());
  EXPECT_EQ(t_->recno(), 6u);
  ASSERT_TRUE(t_->skip(-1).is_ok());
  EXPECT_EQ(t_->recno(), 4u);  // row 5 is deleted
  // From record 4 only record 6 is still visible, so five steps run off the end. The call succeeds
  // and the cursor stands at record 7, one past the last row.
  ASSERT_TRUE(t_->skip(5).is_ok());
  EXPECT_TRUE(t_->eof());
  EXPECT_EQ(t_->recno(), 7u);
  // Past the end there is no current row: a read gives null, while a write is refused.
  EXPECT_TRUE(t_->get("numero").is_null());
  EXPECT_EQ(t_->replace("numero", Value::of_text("X")).code(), StatusCode::Invalid);
  EXPECT_EQ(t_->go_to(99).code(), StatusCode::NotFound);
  ASSERT_TRUE(t_->go_to(5).is_ok());  // a deleted row is reachable by number
  EXPECT_TRUE(t_->deleted());
}

TEST_F(MemTableTest, ScansBothWaysAcrossTheReadAhead) {
  auto t = create("largo.dbf", {{"n", 'N', 6, 0, 0}});
  ASSERT_TRUE(t);
  const int rows = 20000;  // several read-ahead chunks
  for (int i = 1; i <= rows; ++i) ASSERT_TRUE(t->append({Value::of_integer(i)}).is_ok());
  ASSERT_TRUE(t->go_to(777).is_ok());
  ASSERT_TRUE(t->remove().is_ok());
  std::vector<uint32_t> fwd, back;
  for (Status s = t->go_top(); s.is_ok() && !t->eof(); s = t->skip(1)) {
    // The number stored in a row equals its record number, so a row served from the wrong place in
    // the buffer shows at once.
    ASSERT_EQ(t->text("n"), std::to_string(t->recno()));
    fwd.push_back(t->recno());
  }
  // Stepping back from the first row sets bof() and stays there, so the loop must test bof() or it
  // would go on adding row 1.
  for (Status s = t->go_bottom(); s.is_ok() && !t->bof(); s = t->skip(-1)) {
    ASSERT_EQ(t->text("n"), std::to_string(t->recno()));
    back.push_back(t->recno());
  }
  EXPECT_EQ(fwd.size(), size_t(rows - 1));
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(fwd, back);
  t->show_deleted(true);
  size_t all = 0;
  // Counts a row only if it comes exactly next. Were record 777 skipped, the sum would stop at 776
  // and never catch up.
  for (Status s = t->go_top(); s.is_ok() && !t->eof(); s = t->skip(1)) all += t->recno() == all + 1;
  EXPECT_EQ(all, size_t(rows));  // the marked row too, every row in its place
  t->show_deleted(false);
  // Jumps far forward and back, and also between the neighbours 12000 and 11999, so that buffered
  // rows are reused as well as replaced.
  for (uint32_t r : {19999u, 5u, 12000u, 11999u, 1u, 20000u}) {
    ASSERT_TRUE(t->go_to(r).is_ok());
    EXPECT_EQ(t->text("n"), std::to_string(r));
  }
  ASSERT_TRUE(t->go_to(12000).is_ok());
  ASSERT_TRUE(t->replace("n", Value::of_integer(-5)).is_ok());  // the read-ahead sees writes
  // Steps into the changed row from its neighbour, so that it is read as part of a scan and an
  // outdated buffer would still show 12000.
  ASSERT_TRUE(t->go_to(11999).is_ok());
  ASSERT_TRUE(t->skip(1).is_ok());
  EXPECT_EQ(t->text("n"), "-5");
}

}  // namespace
}  // namespace qv::dbf
