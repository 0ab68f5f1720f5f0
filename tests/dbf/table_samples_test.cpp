// Table files written by other programs: every sample opens and reads, or
// gives a clear error naming the file; a few values are pinned as another,
// independent reader (dbfread) reads them.
#include <filesystem>

#include "table_testing.h"

namespace qv::dbf {
namespace {

// Ends in a slash, so the tests append relative names such as "dbf/dbase_83.dbf" directly.
const std::string kSamples = std::string(QV_TEST_DATA_DIR) + "/dbf-samples/";

// Opens a sample read-only. A failure is recorded with EXPECT, which doesn't stop the test, and
// null comes back, so callers check the pointer with ASSERT_TRUE before using it.
std::unique_ptr<Table> open_sample(const std::string& rel) {
  OpenOptions o;
  o.read_only = true;
  o.exclusive = false;  // the samples are shared: tests running side by side read the same files
  auto t = Table::open(kSamples + rel, o);
  EXPECT_TRUE(t.is_ok()) << t.status().message();
  return t.is_ok() ? std::move(t).value() : nullptr;
}

// Walks the whole sample tree. Refusing a file is acceptable here as long as the message contains
// its file name; a file that opens must be walkable from top to end.
TEST(SampleFiles, EveryFileReadsOrGivesAClearError) {
  int opened = 0, refused = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(kSamples)) {
    std::string ext = e.path().extension().string();
    // The comparison is case-sensitive and lets through just these two spellings; memo files and
    // other companions are skipped.
    if (ext != ".dbf" && ext != ".DBF") continue;
    const std::string path = e.path().string();
    OpenOptions o;
    o.read_only = true;
    auto t = Table::open(path, o);
    if (!t.is_ok()) {
      ++refused;
      EXPECT_NE(t.status().message().find(e.path().filename().string()), std::string::npos) << t.status().message();
      continue;
    }
    ++opened;
    Table& tb = *t.value();
    uint32_t rows = 0;
    ASSERT_TRUE(tb.go_top().is_ok()) << path;
    while (!tb.eof()) {
      ++rows;
      for (size_t f = 0; f < tb.fields().size(); ++f) {
        // A field that can't be decoded doesn't end the walk: its error must name the file, and
        // the remaining fields and rows are still read.
        auto v = tb.fetch(int(f));
        if (!v.is_ok()) {
          EXPECT_NE(v.status().message().find(e.path().filename().string()), std::string::npos);
        }
      }
      ASSERT_TRUE(tb.skip(1).is_ok()) << path;
      // Also bounds the loop: if skip() stopped advancing, rows would pass record_count() and the
      // test would fail instead of running forever.
      ASSERT_LE(rows, tb.record_count()) << path;
    }
    // The walk and count() must agree on how many rows are visible, which can be fewer than
    // record_count().
    EXPECT_EQ(rows, tb.count()) << path;
  }
  // Without these minimums an empty sample directory would pass, since the loop body would never
  // run. They are lower bounds, so adding samples doesn't break them.
  EXPECT_GE(opened, 25);
  EXPECT_GE(refused, 3);  // dBase II, and tables whose memo file is missing
}

// One file that must not open. `says` is a fragment looked for in the error message, not the full
// text; `name` becomes part of the test's name, so it must be unique and use only letters, digits
// and underscores.
struct RefusedCase {
  const char* name;
  const char* file;
  StatusCode code;
  const char* says;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusedCase; without it a failure would print the struct as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
class RefusedSample : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSample, NamesTheProblem) {
  OpenOptions o;
  o.read_only = true;
  auto t = Table::open(kSamples + GetParam().file, o);
  // Must be fatal: the checks below read the error, which exists only if the open failed.
  ASSERT_FALSE(t.is_ok());
  EXPECT_EQ(t.status().code(), GetParam().code);
  EXPECT_NE(t.status().message().find(GetParam().says), std::string::npos) << t.status().message();
}

INSTANTIATE_TEST_SUITE_P(
    Samples, RefusedSample,
    ::testing::Values(RefusedCase{"dbase_ii", "dbf/dbase_02.dbf", StatusCode::Invalid, "dBase II"},
                      RefusedCase{"missing_dbt", "dbf/dbase_83_missing_memo.dbf", StatusCode::NotFound,
                                  "dbase_83_missing_memo.dbt is missing"},
                      RefusedCase{"missing_dbt_iv", "dbffile/dbase_8b_missing_memo.dbf", StatusCode::NotFound,
                                  "memo file"},
                      RefusedCase{"missing_fpt", "dbfread/no_memofile.dbf", StatusCode::NotFound, "no_memofile.fpt"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PinnedCase {
  const char* name;
  const char* file;
  uint32_t rows;      // visible rows
  // Row number as go_to() takes it, counted from 1.
  uint32_t recno;
  const char* field;
  std::string text;   // Table::text of the field
};
void PrintTo(const PinnedCase& c, std::ostream* os) { *os << c.name; }
class PinnedValue : public ::testing::TestWithParam<PinnedCase> {};

// Each case opens its table afresh, so no position or error carries over from another case.
TEST_P(PinnedValue, ReadsAsAnotherReaderDoes) {
  const PinnedCase& c = GetParam();
  auto t = open_sample(c.file);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->count(), c.rows);
  ASSERT_TRUE(t->go_to(c.recno).is_ok());
  EXPECT_EQ(t->text(c.field), c.text);
  // text() returns a plain string, so a failed read shows up only in last_error(). This matters
  // most for dbase4_blank_date, where the expected text is itself empty.
  EXPECT_TRUE(t->last_error().is_ok()) << t->last_error().message();
}

// The expected strings also fix the format of text(): dates are YYYYMMDD, a datetime adds HHMMSS
// (20131212083000 is 12 December 2013, 08:30:00), currency keeps four decimals even when they are
// zero, and memos keep their CR LF line ends.
INSTANTIATE_TEST_SUITE_P(
    Samples, PinnedValue,
    ::testing::Values(
        PinnedCase{"dbase3_number", "dbf/dbase_83.dbf", 67, 1, "ID", "87"},
        PinnedCase{"dbase3_text", "dbf/dbase_83.dbf", 67, 67, "NAME", "Trio of Biscotti"},
        PinnedCase{"dbase3_price", "dbf/dbase_83.dbf", 67, 67, "price", "29.75"},
        PinnedCase{"dbase3_logical", "dbf/dbase_83.dbf", 67, 1, "TAXABLE", "T"},
        PinnedCase{"dbase3_memo_dbt", "dbf/dbase_83.dbf", 67, 67, "DESC",
                   "This tin is filled with a tempting trio of crunchy pleasures that can be enjoyed by themselves or "
                   "dunked into fresh cup of coffee. Our perennial favorite Biscotti di Divine returns, chockfull of "
                   "toasted almonds, flavored with a hint of cinnamon, and half dipped into bittersweet chocolate. Two "
                   "new twice-baked delights make their debut this season; Heavenly Chocolate Hazelnut and Golden "
                   "Orange Pignoli. 16 biscotti are packed in a tin.  (1Lb. 2oz.)"},
        PinnedCase{"dbase4_memo_dbt", "dbf/dbase_8b.dbf", 10, 1, "MEMO", "First memo\r\n"},
        PinnedCase{"dbase4_date", "dbf/dbase_8b.dbf", 10, 1, "DATE", "19700101"},
        PinnedCase{"dbase4_blank_date", "dbf/dbase_8b.dbf", 10, 10, "DATE", ""},
        PinnedCase{"dbase4_numeric", "dbf/dbase_8b.dbf", 10, 1, "NUMERICAL", "1.00"},
        PinnedCase{"foxpro2_fpt_rows", "dbf/dbase_f5.dbf", 975, 975, "NF", "975"},
        PinnedCase{"foxpro2_date", "dbf/dbase_f5.dbf", 975, 1, "DATN", "19510113"},
        PinnedCase{"vfp_memo", "dbf/dbase_30.dbf", 34, 1, "CLASSES", "Domestic Life\r\nWeddings\r\n"},
        PinnedCase{"vfp_date", "dbf/dbase_30.dbf", 34, 34, "CATDATE", "20070212"},
        PinnedCase{"cp1251", "dbf/cp1251.dbf", 4, 4, "NAME", "образовательное медицинское учреждение"},
        PinnedCase{"vfp_integer", "dbf/dbase_31.dbf", 77, 1, "PRODUCTID", "1"},
        PinnedCase{"vfp_currency", "dbf/dbase_31.dbf", 77, 1, "UNITPRICE", "18.0000"},
        PinnedCase{"vfp_nullable_text", "dbf/dbase_31.dbf", 77, 2, "QUANTITYPE", "24 - 12 oz bottles"},
        PinnedCase{"varchar_length_byte", "dbf/dbase_32.dbf", 1, 1, "NAME", "Bad Meets Evil"},
        // Stored as 08:29:59.999; times are rounded to the second.
        PinnedCase{"vfp_datetime", "dbffile/vfp9_30.dbf", 2, 1, "FIELD3", "20131212083000"},
        PinnedCase{"vfp_double", "dbffile/vfp9_30.dbf", 2, 1, "FIELD5", "2500.55"},
        PinnedCase{"fpt_upper_case_ext", "dbfread/memotest.dbf", 2, 1, "MEMO", "Alice memo"},
        PinnedCase{"cp874_number", "dbffile/dbase_currency.dbf", 2, 2, "UP", "560.0000"},
        PinnedCase{"dbase3_spare_header", "dbf/dbase_03.dbf", 14, 1, "Point_ID", "0507121"}),
    [](const auto& info) { return std::string(info.param.name); });

// Works on a copy in a temporary directory, because a memo file has to be made beside the table
// and the sample directory is shared with other tests.
TEST(SampleFiles, DBase7DescriptorsReadWithAnEmptyMemoFile) {
  // The sample comes without its .dbt; its rows point at no memo.
  auto dir = testing::make_temp_dir("qvd7");
  const auto dbf = dir / "peces.dbf";
  std::filesystem::copy_file(kSamples + "dbf/dbase_8c.dbf", dbf);
  // copy_file can carry over read-only permissions from the sample; this makes the copy writable
  // by its owner.
  std::filesystem::permissions(dbf, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  {
    // The memo file shares the table's base name, peces, so that the open finds it. The enclosing
    // block ends the handle's life before the table is opened.
    auto f = posix_fs().open((dir / "peces.dbt").string(), OpenFlags::CreateTruncate);
    ASSERT_TRUE(f.is_ok());
    std::vector<uint8_t> h(512, 0);
    h[0] = 1;
    h[21] = 2;
    ASSERT_TRUE(f.value()->write_at(0, h.data(), h.size()).is_ok());
  }
  OpenOptions o;
  o.read_only = true;
  auto t = Table::open(dbf.string(), o);
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  EXPECT_EQ(t.value()->version(), 0x8C);
  EXPECT_EQ(t.value()->fields().size(), 6u);
  EXPECT_EQ(t.value()->count(), 10u);
  ASSERT_TRUE(t.value()->go_to(2).is_ok());
  // In four bytes, 2 is stored as 80 00 00 02; without flipping the sign bit back it would read as
  // -2147483646.
  EXPECT_EQ(t.value()->text("ID"), "2");  // autoincrement, big-endian with the sign bit flipped
  EXPECT_EQ(t.value()->text("Name"), "Giant Maori Wrasse");
  EXPECT_EQ(t.value()->text("Length CM"), "228.0000");
  // Assigning a status destroys the table held in t before its directory is removed; some
  // platforms refuse to delete files that are still open.
  t = Status::ok();
  std::filesystem::remove_all(dir);
}

// One bad value spoils neither the open nor the row: fetch() reports the error, get() gives null
// for the same field, and NAME in that row still reads.
TEST(SampleFiles, InvalidDateIsAnErrorNamingFieldAndRow) {
  auto t = open_sample("dbfread/invalid_value.dbf");
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->go_to(1).is_ok());
  auto v = t->fetch("BIRTHDATE");
  ASSERT_FALSE(v.is_ok());
  EXPECT_NE(v.status().message().find("BIRTHDATE of row 1"), std::string::npos) << v.status().message();
  EXPECT_TRUE(t->get("BIRTHDATE").is_null());
  EXPECT_EQ(t->text("NAME"), "Alice");
}

// Copies a dBase table with a .dbt memo and reopens the result: the copy has version 0x30, keeps
// its memos in an .fpt, and has no .qvx beside it.
TEST(SampleFiles, ForeignTableCopiesToAPlainTableWithItsMemos) {
  auto dir = testing::make_temp_dir("qvcopy");
  auto t = open_sample("dbf/dbase_83.dbf");
  ASSERT_TRUE(t);
  const std::string dst = (dir / "copia.dbf").string();
  ASSERT_TRUE(t->copy_to(dst).is_ok());
  auto c = Table::open(dst);
  ASSERT_TRUE(c.is_ok()) << c.status().message();
  EXPECT_EQ(c.value()->version(), 0x30);
  EXPECT_EQ(c.value()->count(), 67u);
  ASSERT_TRUE(c.value()->go_to(67).is_ok());
  EXPECT_EQ(c.value()->text("NAME"), "Trio of Biscotti");
  // Compares the first 23 characters, the length of the expected text; the full memo is pinned in
  // dbase3_memo_dbt.
  EXPECT_EQ(c.value()->text("DESC").substr(0, 23), "This tin is filled with");
  EXPECT_TRUE(std::filesystem::exists(dir / "copia.fpt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "copia.qvx"));
  // Releases the copy before its directory is deleted. The source table t may stay open, as it
  // lies outside that directory.
  c = Status::ok();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::dbf
