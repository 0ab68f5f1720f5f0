// Order, seek, filter and deletion marks over indexed tables, the index kept
// in step with every change, stale index files rebuilt, and locking.
#include <sys/wait.h>
#include <unistd.h>

#include "table_testing.h"

namespace qv::dbf {
namespace {

using testing::MemTableTest;

// Checks how a table finds and orders rows through its tags, using five small rows whose keys
// include a duplicate, A1 in records 2 and 3. The fixture builds the table afresh for each test,
// so a test may delete, rekey or corrupt it freely. Tests that touch the raw bytes close the table
// first, edit the stored file and then reopen it, since the check for a stale index happens on
// open. The locking tests at the end use tables of their own or reopen this one shared, and the
// last needs a real file because a second process must see the lock.
struct SeekTest : MemTableTest {
  std::unique_ptr<Table> t_;
  void SetUp() override {
    t_ = create("botones.dbf", {{"mimenu", 'C', 1, 0, 0}, {"boton", 'C', 1, 0, 0}, {"nombre", 'C', 10, 0, 0},
                                {"precio", 'N', 8, 2, 0}, {"fecha", 'D', 8, 0, 0}},
                {{"botones", "mimenu+boton"}, {"nombre", "nombre"}, {"precio", "precio"}, {"fecha", "fecha"}});
    ASSERT_TRUE(t_);
    // Stored order: 1 B2, 2 A1, 3 A1 (duplicate key), 4 C3, 5 A2.
    const char* rows[][4] = {{"B", "2", "PAN", "1.50"}, {"A", "1", "LECHE", "2.00"}, {"A", "1", "QUESO", "12.5"},
                             {"C", "3", "CAFE", "3"},    {"A", "2", "ARROZ", "0.75"}};
    // Starting at 10 keeps the day at two digits, so the dates run from 20240110 to 20240114 and
    // record 4, CAFE, gets 20240113.
    int day = 10;
    for (auto& r : rows)
      ASSERT_TRUE(t_->append({Value::of_text(r[0]), Value::of_text(r[1]), Value::of_text(r[2]),
                              Value::of_number(r[3]), Value::of_date("202401" + std::to_string(day++))})
                      .is_ok());
  }
};

TEST_F(SeekTest, ScansInTagOrderWithDuplicatesInStoredOrder) {
  ASSERT_TRUE(t_->set_order("botones").is_ok());
  // The keys sort as A1, A1, A2, B2, C3, which are records 2, 3, 5, 1, 4.
  EXPECT_EQ(column(*t_, "nombre"), (std::vector<std::string>{"LECHE", "QUESO", "ARROZ", "PAN", "CAFE"}));
  ASSERT_TRUE(t_->go_bottom().is_ok());
  EXPECT_EQ(t_->text("nombre"), "CAFE");
  ASSERT_TRUE(t_->skip(-1).is_ok());
  EXPECT_EQ(t_->text("nombre"), "PAN");
  // PAN is fourth in this order, so ten steps back overshoot the top. That is not an error: the
  // cursor stops on the first row and bof() is set.
  ASSERT_TRUE(t_->skip(-10).is_ok());
  EXPECT_TRUE(t_->bof());
  EXPECT_EQ(t_->text("nombre"), "LECHE");
  ASSERT_TRUE(t_->set_order("").is_ok());
  EXPECT_EQ(column(*t_, "nombre"), (std::vector<std::string>{"PAN", "LECHE", "QUESO", "CAFE", "ARROZ"}));
}

TEST_F(SeekTest, SeekFindsTheFirstRowWithTheWholeKey) {
  ASSERT_TRUE(t_->set_order("botones").is_ok());
  EXPECT_TRUE(t_->seek("A1"));
  EXPECT_EQ(t_->recno(), 2u);  // lowest record number among equal keys
  EXPECT_TRUE(t_->seek("C3  "));  // trailing blanks ignored
  EXPECT_EQ(t_->text("nombre"), "CAFE");
  EXPECT_FALSE(t_->seek("A"));  // never the nearest key
  EXPECT_TRUE(t_->eof());
  EXPECT_EQ(t_->recno(), t_->record_count() + 1);
  ASSERT_TRUE(t_->go_to(4).is_ok());
  // With Stay a miss leaves the cursor on record 4, while the plain seek above moved it past the
  // last row, to record 6.
  EXPECT_FALSE(t_->seek("Z9", SeekMiss::Stay));
  EXPECT_EQ(t_->recno(), 4u);
  EXPECT_EQ(t_->text("nombre"), "CAFE");
  // A search text longer than the two-byte key is a miss; it is not cut down to A1.
  EXPECT_FALSE(t_->seek("A1X"));
}

TEST_F(SeekTest, SeekTagKeepsTheOrderAndStaysOnAMiss) {
  ASSERT_TRUE(t_->set_order("botones").is_ok());
  ASSERT_TRUE(t_->go_to(4).is_ok());
  // LECH is only the beginning of LECHE, so it misses. The cursor stays on record 4 without
  // SeekMiss::Stay being passed, unlike with seek().
  EXPECT_FALSE(t_->seek_tag("nombre", "LECH"));
  EXPECT_EQ(t_->recno(), 4u);
  EXPECT_TRUE(t_->seek_tag("NOMBRE", "queso") == false);  // keys are exact bytes
  EXPECT_TRUE(t_->seek_tag("nombre", "QUESO"));
  EXPECT_EQ(t_->recno(), 3u);
  EXPECT_EQ(t_->order(), "botones");
  // QUESO is last by name, so a step in the nombre tag would reach the end. In botones order
  // record 3 (A1) is followed by record 5 (A2), ARROZ.
  ASSERT_TRUE(t_->skip(1).is_ok());  // continues in the table's own order
  EXPECT_EQ(t_->text("nombre"), "ARROZ");
  EXPECT_TRUE(t_->seek_tag("precio", "12.5"));  // numbers keyed by their stored text
  EXPECT_EQ(t_->text("nombre"), "QUESO");
  EXPECT_TRUE(t_->seek_tag("fecha", "20240113"));
  EXPECT_EQ(t_->text("nombre"), "CAFE");
  EXPECT_FALSE(t_->seek_tag("nosuch", "A"));
  // An unknown tag returns false just like a missing key; last_error() is what tells the two
  // apart.
  EXPECT_EQ(t_->last_error().code(), StatusCode::NotFound);
}

TEST_F(SeekTest, DeletedRowsAreInvisibleEverywhereUntilRecalled) {
  ASSERT_TRUE(t_->set_order("botones").is_ok());
  ASSERT_TRUE(t_->seek("A1"));
  ASSERT_TRUE(t_->remove().is_ok());
  EXPECT_TRUE(t_->deleted());
  // Both A1 rows are in the tag, so the seek must pass over the marked record 2 instead of
  // reporting a miss on it.
  EXPECT_TRUE(t_->seek("A1"));
  EXPECT_EQ(t_->recno(), 3u);  // the next row with the key
  EXPECT_EQ(t_->count(), 4u);
  EXPECT_EQ(column(*t_, "nombre"), (std::vector<std::string>{"QUESO", "ARROZ", "PAN", "CAFE"}));
  ASSERT_TRUE(t_->set_order("").is_ok());
  EXPECT_EQ(column(*t_, "nombre"), (std::vector<std::string>{"PAN", "QUESO", "CAFE", "ARROZ"}));
  t_->show_deleted(true);
  EXPECT_EQ(t_->count(), 5u);
  // The mark can only be cleared from the row itself, so the test goes back to record 2 by number
  // before recalling it.
  ASSERT_TRUE(t_->go_to(2).is_ok());
  ASSERT_TRUE(t_->recall().is_ok());
  t_->show_deleted(false);
  EXPECT_EQ(t_->count(), 5u);
  ASSERT_TRUE(t_->set_order("botones").is_ok());
  EXPECT_TRUE(t_->seek("A1"));
  EXPECT_EQ(t_->recno(), 2u);
}

TEST_F(SeekTest, Utf8SearchKeysAreEncodedLikeTheStoredBytes) {
  ASSERT_TRUE(t_->append({Value::of_text("D"), Value::of_text("1"), Value::of_text("AÑO ÉXITO")}).is_ok());
  // Leaves the new row, so that record 6 below can only come from the seek.
  ASSERT_TRUE(t_->go_top().is_ok());
  // The name has 9 characters but takes 11 bytes in UTF-8, more than the field's 10. It matches
  // only if the search text is converted to the one-byte encoding of the stored row.
  EXPECT_TRUE(t_->seek_tag("nombre", "AÑO ÉXITO"));
  EXPECT_EQ(t_->recno(), 6u);
  EXPECT_FALSE(t_->seek_tag("nombre", "ANO EXITO"));
  ASSERT_TRUE(t_->set_order("nombre").is_ok());
  // Byte order of Windows-1252: 0xD1 (Ñ) sorts after 'R'.
  EXPECT_EQ(column(*t_, "nombre"), (std::vector<std::string>{"ARROZ", "AÑO ÉXITO", "CAFE", "LECHE", "PAN", "QUESO"}));
}

TEST_F(SeekTest, FilterHidesRowsFromScanSeekAndCount) {
  t_->set_filter([](Table& t) { return t.text("mimenu") == "A"; });
  EXPECT_EQ(t_->count(), 3u);
  EXPECT_EQ(column(*t_, "nombre"), (std::vector<std::string>{"LECHE", "QUESO", "ARROZ"}));
  ASSERT_TRUE(t_->set_order("nombre").is_ok());
  // PAN has a key in the tag, but its row has mimenu B, so the filter turns the hit into a miss.
  EXPECT_FALSE(t_->seek("PAN"));
  EXPECT_TRUE(t_->seek("ARROZ"));
  t_->set_filter({});
  EXPECT_EQ(t_->count(), 5u);
}

TEST_F(SeekTest, ReplaceMovesTheKeyAndSurvivesReopen) {
  ASSERT_TRUE(t_->set_order("botones").is_ok());
  ASSERT_TRUE(t_->seek("B2"));
  // Only half of the key expression changes, yet the whole key must move: B2 goes out and Z2 comes
  // in, for the same record 1.
  ASSERT_TRUE(t_->replace("mimenu", Value::of_text("Z")).is_ok());
  EXPECT_FALSE(t_->seek("B2", SeekMiss::Stay));
  EXPECT_TRUE(t_->seek("Z2"));
  ASSERT_TRUE(t_->append({Value::of_text("A"), Value::of_text("0"), Value::of_text("SAL")}).is_ok());
  ASSERT_TRUE(t_->close().is_ok());
  t_ = reopen("botones.dbf");
  ASSERT_TRUE(t_);
  EXPECT_EQ(t_->tags().size(), 4u);
  ASSERT_TRUE(t_->set_order("botones").is_ok());
  // The keys are now A0, A1, A1, A2, C3, Z2, which are records 6, 2, 3, 5, 4, 1. The row appended
  // last comes first, and the rekeyed first row comes last.
  EXPECT_EQ(column(*t_, "nombre"), (std::vector<std::string>{"SAL", "LECHE", "QUESO", "ARROZ", "CAFE", "PAN"}));
  EXPECT_TRUE(t_->seek("Z2"));
  EXPECT_EQ(t_->recno(), 1u);
  EXPECT_EQ(t_->set_order("nosuch").code(), StatusCode::NotFound);
}

TEST_F(SeekTest, StaleOrMissingIndexIsRebuiltOnOpen) {
  ASSERT_TRUE(t_->close().is_ok());
  // Another program appends a row without knowing the index.
  {
    OpenOptions o = opts();
    ASSERT_TRUE(fs_.remove("/t/botones.qvx").is_ok());
    auto plain = Table::open("/t/botones.dbf", o);
    ASSERT_TRUE(plain.is_ok());
    // With the index file gone and no tags in the options, the table opens as a plain one, so the
    // append below leaves no index behind.
    EXPECT_TRUE(plain.value()->tags().empty());
    ASSERT_TRUE(plain.value()->append({Value::of_text("A"), Value::of_text("0"), Value::of_text("SAL")}).is_ok());
  }
  // The schema's tags rebuild the missing index.
  OpenOptions o = opts();
  o.tags = {{"botones", "mimenu+boton"}};
  t_ = reopen("botones.dbf", o);
  ASSERT_TRUE(t_);
  ASSERT_TRUE(t_->set_order("botones").is_ok());
  EXPECT_TRUE(t_->seek("A0"));
  ASSERT_TRUE(t_->close().is_ok());
  // A change made behind the index's back (here: the count) is detected.
  auto& b = fs_.bytes("/t/botones.dbf");
  // The header holds its own length in bytes 8 and 9 and the row length in bytes 10 and 11, low
  // byte first. The shift binds tighter than the or, so no brackets are needed.
  const size_t hl = b[8] | b[9] << 8, rl = b[10] | b[11] << 8;
  std::vector<uint8_t> row(b.begin() + long(hl), b.begin() + long(hl + rl));
  // Byte 0 of a row is its deletion mark, so byte 1 is mimenu. The copy of record 1 turns from B2
  // into Q2.
  row[1] = 'Q';
  // The file ends with a one-byte end marker, so the row goes in just before it, and the count
  // then rises from 6 to 7.
  b.insert(b.end() - 1, row.begin(), row.end());
  b[4] = uint8_t(b[4] + 1);
  t_ = reopen("botones.dbf");
  ASSERT_TRUE(t_);
  ASSERT_TRUE(t_->set_order("botones").is_ok());
  EXPECT_TRUE(t_->seek("Q2"));
  EXPECT_EQ(t_->recno(), 7u);
  ASSERT_TRUE(t_->close().is_ok());
  // A change that keeps count and size: the table is newer than its index.
  {
    auto f = fs_.open("/t/botones.dbf", OpenFlags::ReadWrite);
    ASSERT_TRUE(f.is_ok());
    const uint8_t w = 'W';
    // Overwrites mimenu of record 1 in place, turning B2 into W2. Neither the row count nor the
    // file length can give this change away.
    ASSERT_TRUE(f.value()->write_at(hl + 1, &w, 1).is_ok());
  }
  t_ = reopen("botones.dbf");
  ASSERT_TRUE(t_);
  EXPECT_TRUE(t_->seek_tag("botones", "W2"));
  EXPECT_EQ(t_->recno(), 1u);
  EXPECT_FALSE(t_->seek_tag("botones", "B2"));
}

TEST_F(SeekTest, DamagedIndexNeedsTagDefinitions) {
  ASSERT_TRUE(t_->close().is_ok());
  auto& ix = fs_.bytes("/t/botones.qvx");
  // The min keeps the fill inside the buffer if the index file is shorter than 64 bytes.
  std::fill(ix.begin(), ix.begin() + std::min<size_t>(ix.size(), 64), 0xEE);
  auto bad = Table::open("/t/botones.dbf", opts());
  ASSERT_FALSE(bad.is_ok());
  EXPECT_NE(bad.status().message().find("botones.qvx"), std::string::npos) << bad.status().message();
  OpenOptions o = opts();
  o.tags = {{"nombre", "nombre"}};
  t_ = reopen("botones.dbf", o);
  ASSERT_TRUE(t_);
  ASSERT_TRUE(t_->set_order("nombre").is_ok());
  EXPECT_EQ(column(*t_, "nombre").front(), "ARROZ");
}

TEST_F(SeekTest, ReadOnlyOpenWithStaleIndexRebuildsInMemoryOnly) {
  ASSERT_TRUE(t_->close().is_ok());
  auto& b = fs_.bytes("/t/botones.dbf");
  b[4] = uint8_t(b[4] - 1);  // header now counts one row less: the last is past the count
  // This must be a copy, not a reference, or the comparison at the end would set the file against
  // itself.
  const std::vector<uint8_t> before_index = fs_.bytes("/t/botones.qvx");
  OpenOptions o = opts();
  o.read_only = true;
  t_ = reopen("botones.dbf", o);
  ASSERT_TRUE(t_);
  EXPECT_EQ(t_->record_count(), 5u);  // recovered: the row past the count is complete
  ASSERT_TRUE(t_->set_order("botones").is_ok());
  // A2 is record 5, the row the header no longer counts, so a hit proves that the rebuilt index
  // covers it.
  EXPECT_TRUE(t_->seek("A2"));
  EXPECT_EQ(fs_.bytes("/t/botones.qvx"), before_index);
  EXPECT_EQ(t_->append_blank().code(), StatusCode::Invalid);
}

TEST_F(MemTableTest, SecondExclusiveOpenIsRefusedNamingTheFile) {
  auto t = create("almacen.dbf", testing::sale_fields());
  ASSERT_TRUE(t);
  auto second = Table::open("/t/almacen.dbf", opts());
  ASSERT_FALSE(second.is_ok());
  EXPECT_EQ(second.status().code(), StatusCode::Locked);
  EXPECT_NE(second.status().message().find("almacen.dbf"), std::string::npos);
  OpenOptions shared = opts();
  shared.exclusive = false;
  EXPECT_EQ(Table::open("/t/almacen.dbf", shared).status().code(), StatusCode::Locked);
  auto replaced = Table::create("/t/almacen.dbf", {{"otro", 'C', 1, 0, 0}}, {}, opts());
  EXPECT_EQ(replaced.status().code(), StatusCode::Locked);  // an open table is never replaced
  ASSERT_TRUE(t->close().is_ok());
  auto a = Table::open("/t/almacen.dbf", shared);
  auto b = Table::open("/t/almacen.dbf", shared);
  ASSERT_TRUE(a.is_ok() && b.is_ok());
  // Shared appends work here because this table was created without tags; with tags they are
  // refused, as the next test shows.
  ASSERT_TRUE(a.value()->append({Value::of_text("1")}).is_ok());
  ASSERT_TRUE(b.value()->append({Value::of_text("2")}).is_ok());  // sees the other's row first
  EXPECT_EQ(b.value()->record_count(), 2u);
  EXPECT_EQ(Table::open("/t/almacen.dbf", opts()).status().code(), StatusCode::Locked);
}

TEST_F(SeekTest, SharedOpensReadAnIndexedTableButDoNotChangeIt) {
  ASSERT_TRUE(t_->close().is_ok());
  OpenOptions shared = opts();
  shared.exclusive = false;
  auto a = Table::open("/t/botones.dbf", shared);
  auto b = Table::open("/t/botones.dbf", shared);
  ASSERT_TRUE(a.is_ok() && b.is_ok());
  EXPECT_TRUE(a.value()->seek_tag("botones", "C3"));
  EXPECT_TRUE(b.value()->seek_tag("botones", "A2"));
  Status s = a.value()->append_blank();
  EXPECT_EQ(s.code(), StatusCode::Invalid);
  EXPECT_NE(s.message().find("exclusively"), std::string::npos);
  EXPECT_EQ(a.value()->replace("nombre", Value::of_text("X")).code(), StatusCode::Invalid);
  EXPECT_EQ(a.value()->record_count(), 5u);
}

// The child cannot report through the test macros, so it passes its verdict as an exit code: 0
// only if the open failed with Locked.
TEST(TableLockTest, ChildProcessCannotOpenWhatTheParentHolds) {
  auto dir = testing::make_temp_dir("qvlock");
  const std::string path = (dir / "movi.dbf").string();
  auto t = Table::create(path, {{"numero", 'C', 10, 0, 0}});
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto r = Table::open(path);
    // _exit skips destructors and exit handlers, so the child does not close the table it
    // inherited or finish the parent's test run.
    _exit(!r.is_ok() && r.status().code() == StatusCode::Locked ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(t.value()->close().is_ok());
  auto again = Table::open(path);
  EXPECT_TRUE(again.is_ok()) << again.status().message();
  // Replaces the reopened table with a bare status, which releases it before its directory is
  // deleted.
  again = Status::ok();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::dbf
