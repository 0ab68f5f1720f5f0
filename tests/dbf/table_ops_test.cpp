// Whole-table operations: pack, zap, reindex, copy to a plain table and
// append from another table by column name with the engine's conversions.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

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

// Stores `text` over field `field` (0-based, as the descriptors list it) of row `row` (1-based)
// in the file's bytes, as another program may have written it.
void put_field(std::vector<uint8_t>& b, int row, int field, const std::string& text) {
  const uint32_t header = b[8] | b[9] << 8, rec = b[10] | b[11] << 8;
  const uint8_t* d = b.data() + 32 + 32 * field;
  const uint32_t off = d[12] | d[13] << 8 | d[14] << 16 | uint32_t(d[15]) << 24;
  ASSERT_EQ(text.size(), d[16]);
  std::memcpy(b.data() + header + size_t(rec) * (row - 1) + off, text.data(), text.size());
}

// A table of three rows whose DIVISAS field another program filled: a number, an empty or
// overflowed one as only asterisks, and `third`.
struct ForeignNumbers : MemTableTest {
  void make(const std::string& third) {
    auto t = create("ajena.dbf", {{"NOMBRE", 'C', 10, 0, 0}, {"DIVISAS", 'N', 19, 4, 0}, {"NOTA", 'M', 4, 0, 0}});
    ASSERT_TRUE(t);
    for (const char* n : {"uno", "dos", "tres"})
      ASSERT_TRUE(t->append({Value::of_text(n), Value::of_number("1.5"), Value::of_text(std::string(n) + " memo")}).is_ok());
    ASSERT_TRUE(t->close().is_ok());
    put_field(fs_.bytes("/t/ajena.dbf"), 2, 1, std::string(19, '*'));
    put_field(fs_.bytes("/t/ajena.dbf"), 3, 1, third);
  }
  // Every file a copy to /t/<stem>.dbf may leave, under its own name or the temporary one.
  std::vector<std::string> left_by_copy(const std::string& stem) {
    std::vector<std::string> left;
    const std::string part = "/t/." + stem + ".part-" + std::to_string(::getpid());
    for (const std::string& base : {"/t/" + stem, part})
      for (const char* ext : {".dbf", ".fpt", ".qvx"})
        if (fs_.exists(base + ext)) left.push_back(base + ext);
    return left;
  }
};

TEST_F(ForeignNumbers, OnlyAsterisksReadAsNullAndCopyAsNull) {
  make("               2.25");
  auto t = reopen("ajena.dbf");
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->go_to(2).is_ok());
  EXPECT_TRUE(t->get("DIVISAS").is_null());
  ASSERT_TRUE(t->copy_to("/t/copia.dbf").is_ok()) << t->last_error().message();
  auto c = reopen("copia.dbf");
  ASSERT_TRUE(c);
  // A field that holds no null keeps the missing value as its blank.
  EXPECT_EQ(column(*c, "DIVISAS"), (std::vector<std::string>{"1.5000", "", "2.2500"}));
  EXPECT_EQ(column(*c, "NOTA"), (std::vector<std::string>{"uno memo", "dos memo", "tres memo"}));
}

// A copy that cannot be finished leaves nothing: no new table, no half of one under the
// temporary name, and an earlier table at that name as it was.
TEST_F(ForeignNumbers, AFailedCopyLeavesNoDestination) {
  make("           12.5****");  // not only asterisks: no number, and no value a copy can store
  auto t = reopen("ajena.dbf");
  ASSERT_TRUE(t);
  Status s = t->copy_to("/t/copia.dbf");
  EXPECT_EQ(s.code(), StatusCode::Invalid);
  EXPECT_NE(s.message().find("/t/copia.dbf: row 3 of /t/ajena.dbf"), std::string::npos) << s.message();
  EXPECT_EQ(s.message().find(".part-"), std::string::npos) << s.message();
  EXPECT_EQ(left_by_copy("copia"), std::vector<std::string>{});

  auto earlier = create("previa.dbf", {{"X", 'C', 3, 0, 0}});
  ASSERT_TRUE(earlier);
  ASSERT_TRUE(earlier->append({Value::of_text("sí")}).is_ok());
  ASSERT_TRUE(earlier->close().is_ok());
  const std::vector<uint8_t> before = fs_.bytes("/t/previa.dbf");
  EXPECT_FALSE(t->copy_to("/t/previa.dbf").is_ok());
  EXPECT_EQ(fs_.bytes("/t/previa.dbf"), before);
  EXPECT_EQ(left_by_copy("previa"), std::vector<std::string>{"/t/previa.dbf"});

  // A disk that fails in the middle: each write in turn.
  ASSERT_TRUE(t->go_to(3).is_ok());
  ASSERT_TRUE(t->remove().is_ok());
  for (int n = 1;; ++n) {
    fs_.fail_writes_after(n);
    s = t->copy_to("/t/copia.dbf");
    fs_.fail_writes_after(0);
    if (s.is_ok()) break;
    EXPECT_EQ(left_by_copy("copia"), std::vector<std::string>{}) << "write " << n << ": " << s.message();
    ASSERT_LT(n, 100);
  }
  EXPECT_EQ(left_by_copy("copia"), (std::vector<std::string>{"/t/copia.dbf", "/t/copia.fpt"}));
  auto c = reopen("copia.dbf");
  ASSERT_TRUE(c);
  EXPECT_EQ(column(*c, "NOMBRE"), (std::vector<std::string>{"uno", "dos"}));
}

// A table made whole: its index and memo files are renamed in with it and serve at once; one
// whose rows fail leaves nothing, and an earlier table of that name stays as it was.
TEST_F(ForeignNumbers, CreateWholeIsAllOrNothing) {
  const std::vector<FieldDef> fields = {{"CODIGO", 'C', 5, 0, 0}, {"NOTA", 'M', 4, 0, 0}};
  auto fill = [](int rows, Status end) {
    return [rows, end](Table& t) {
      for (int i = 1; i <= rows; ++i)
        QV_TRY(t.append({Value::of_text("C" + std::to_string(i)), Value::of_text("nota " + std::to_string(i))}));
      return end;
    };
  };
  ASSERT_TRUE(Table::create_whole("/t/nueva.dbf", fields, {{"codigo", "codigo"}}, fill(3, Status::ok()), opts()).is_ok());
  EXPECT_EQ(left_by_copy("nueva"), (std::vector<std::string>{"/t/nueva.dbf", "/t/nueva.fpt", "/t/nueva.qvx"}));
  const std::vector<uint8_t> index = fs_.bytes("/t/nueva.qvx");
  {
    auto t = reopen("nueva.dbf");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->seek_tag("codigo", "C2"));
    EXPECT_EQ(t->text("NOTA"), "nota 2");
  }
  EXPECT_EQ(fs_.bytes("/t/nueva.qvx"), index);  // current: not rebuilt on open
  const std::vector<uint8_t> before = fs_.bytes("/t/nueva.dbf");
  const Status s = Table::create_whole("/t/nueva.dbf", fields, {{"codigo", "codigo"}},
                                       fill(5, Status::io("/t/.nueva.part-" + std::to_string(::getpid()) +
                                                          ".dbf: the disk is full")),
                                       opts());
  EXPECT_EQ(s.message(), "/t/nueva.dbf: the disk is full");
  EXPECT_EQ(fs_.bytes("/t/nueva.dbf"), before);
  EXPECT_EQ(left_by_copy("nueva"), (std::vector<std::string>{"/t/nueva.dbf", "/t/nueva.fpt", "/t/nueva.qvx"}));
  // Another open holds it: refused before anything is made.
  auto held = reopen("nueva.dbf");
  ASSERT_TRUE(held);
  EXPECT_EQ(Table::create_whole("/t/nueva.dbf", fields, {}, fill(1, Status::ok()), opts()).code(), StatusCode::Locked);
  EXPECT_EQ(left_by_copy("nueva"), (std::vector<std::string>{"/t/nueva.dbf", "/t/nueva.fpt", "/t/nueva.qvx"}));
}

// A file system over `base` that stops at one change: the Nth file made, renamed or removed, or
// the Nth write. Killed, nothing after that change reaches the files, as when the process dies
// there; failing once, only that change fails and the code's own clean-up goes through.
class StopFs final : public Fs {
 public:
  enum class Mode { Killed, FailsOnce };
  StopFs(MemoryFs& base, Mode mode, int change, int write) : base_(base), mode_(mode), change_(change) {
    if (write > 0) {
      base_.fail_writes_after(write);
      write_limit_ = base_.writes_done() + write;
    }
  }
  ~StopFs() override { base_.fail_writes_after(0); }
  Result<std::unique_ptr<File>> open(const std::string& path, OpenFlags flags) override {
    if (flags == OpenFlags::CreateTruncate && !step()) return Status::io(path + ": stopped");
    return base_.open(path, flags);
  }
  bool exists(const std::string& path) override { return base_.exists(path); }
  Status remove(const std::string& path) override { return step() ? base_.remove(path) : Status::io(path + ": stopped"); }
  Status rename(const std::string& from, const std::string& to) override {
    return step() ? base_.rename(from, to) : Status::io(from + ": stopped");
  }

 private:
  bool step() {
    if (mode_ == Mode::Killed && (dead_ || (write_limit_ && base_.writes_done() >= write_limit_))) return false;
    if (++changes_ != change_) return true;
    if (mode_ == Mode::Killed) {
      dead_ = true;
      base_.fail_writes_after(1);
    }
    return false;
  }
  MemoryFs& base_;
  Mode mode_;
  int change_, changes_ = 0, write_limit_ = 0;
  bool dead_ = false;
};

// A table replaced by a copy or a whole write swaps its table, memo and index files together: a
// process killed, or a change failing, at any step leaves the old three or the new three once the
// next read-write open has settled what it found; never a table beside the other's memo or index.
TEST(ReplaceTable, AStopAtAnyStepLeavesTheOldFilesOrTheNew) {
  const std::string kPath = "/t/copia.dbf";
  auto make = [](MemoryFs& fs) {
    OpenOptions o;
    o.fs = &fs;
    auto old = Table::create("/t/copia.dbf", {{"CODIGO", 'C', 5, 0, 0}, {"NOTA", 'M', 4, 0, 0}}, {{"codigo", "codigo"}}, o);
    ASSERT_TRUE(old.is_ok());
    for (int i = 1; i <= 3; ++i)
      ASSERT_TRUE(old.value()->append({Value::of_text("V" + std::to_string(i)), Value::of_text("vieja " + std::to_string(i))}).is_ok());
    ASSERT_TRUE(old.value()->close().is_ok());
    auto src = Table::create("/t/fuente.dbf", {{"NUMERO", 'C', 8, 0, 0}, {"TEXTO", 'M', 4, 0, 0}}, {}, o);
    ASSERT_TRUE(src.is_ok());
    for (int i = 1; i <= 2; ++i)
      ASSERT_TRUE(src.value()->append({Value::of_text("N" + std::to_string(i)), Value::of_text(std::string(90, char('a' + i)))}).is_ok());
    ASSERT_TRUE(src.value()->close().is_ok());
  };
  // What an open that may settle the files finds: every row with its memos, the tags, and the
  // files beside the table.
  auto state = [&](MemoryFs& fs) {
    OpenOptions o;
    o.fs = &fs;
    std::string out;
    {
      auto t = Table::open(kPath, o);
      if (!t) return "open: " + t.status().message();
      for (const TagDef& tag : t.value()->tags()) out += "tag " + tag.name + "\n";
      if (!t.value()->go_top()) return out + "go_top failed";
      while (!t.value()->eof()) {
        for (const FieldDef& f : t.value()->fields()) out += t.value()->text(f.name) + "|";
        out += "\n";
        if (!t.value()->skip(1)) return out + "skip failed";
      }
    }
    for (const char* f : {"/t/copia.fpt", "/t/copia.qvx", "/t/copia.dbf.new", "/t/copia.fpt.new", "/t/copia.qvx.new",
                          "/t/copia.dbf.commit", "/t/copia.dbf.commit.part"})
      if (fs.exists(f)) out += std::string(f) + "\n";
    return out;
  };
  struct Case {
    const char* name;
    std::function<Status(Fs&)> replace;
  };
  const std::vector<Case> cases = {
      {"copy with a memo over a table with a memo and an index",
       [](Fs& fs) {
         OpenOptions o;
         o.fs = &fs;
         o.read_only = true;
         auto src = Table::open("/t/fuente.dbf", o);
         return src ? src.value()->copy_to("/t/copia.dbf") : src.status();
       }},
      {"whole write with an index and no memo",
       [](Fs& fs) {
         OpenOptions o;
         o.fs = &fs;
         return Table::create_whole("/t/copia.dbf", {{"CLAVE", 'C', 4, 0, 0}, {"MONTO", 'N', 8, 2, 0}}, {{"clave", "clave"}},
                                    [](Table& t) {
                                      for (const char* k : {"K2", "K1"}) QV_TRY(t.append({Value::of_text(k), Value::of_number("1.5")}));
                                      return Status::ok();
                                    },
                                    o);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before, after;
    {
      MemoryFs fs;
      make(fs);
      before = state(fs);
      ASSERT_TRUE(c.replace(fs).is_ok());
      after = state(fs);
    }
    ASSERT_NE(before, after);
    for (StopFs::Mode mode : {StopFs::Mode::Killed, StopFs::Mode::FailsOnce}) {
      for (bool by_write : {false, true}) {
        if (by_write && mode == StopFs::Mode::FailsOnce) continue;  // covered by the tests above
        int olds = 0, news = 0;
        for (int n = 1;; ++n) {
          ASSERT_LT(n, 200);
          MemoryFs fs;
          make(fs);
          Status s;
          {
            StopFs stop(fs, mode, by_write ? 0 : n, by_write ? n : 0);
            s = c.replace(stop);
          }
          const std::string now = state(fs);
          EXPECT_TRUE(now == before || now == after)
              << (mode == StopFs::Mode::Killed ? "killed" : "failing") << " at " << (by_write ? "write " : "change ") << n
              << " (" << s.message() << "):\n" << now;
          (now == before ? olds : news)++;
          if (s) break;
        }
        EXPECT_GT(olds, 0);
        EXPECT_GT(news, 0);
      }
    }
  }
}

TEST_F(OpsTest, APackThatFailsLeavesNoNewFiles) {
  (void)t_->close();
  for (int n = 1;; ++n) {
    auto t = reopen("movi.dbf");  // a failed write leaves the open table needing a rebuild
    ASSERT_TRUE(t);
    fs_.fail_writes_after(n);
    const Status s = t->pack();
    fs_.fail_writes_after(0);
    if (s.is_ok()) {
      EXPECT_EQ(t->count(), 4u);
      break;
    }
    for (const char* f : {"/t/movi.dbf.new", "/t/movi.fpt.new", "/t/movi.dbf.commit"})
      EXPECT_FALSE(fs_.exists(f)) << f << " after write " << n << " failed: " << s.message();
    ASSERT_LT(n, 200);
  }
}

// Where a copy keeps a field's type it keeps its descriptor: a currency field stored with no
// decimals stays so (its values count ten-thousandths whatever that byte says).
TEST_F(MemTableTest, CopyKeepsTheDescriptorOfAKeptType) {
  auto t = create("precios.dbf", {{"PRECIO", 'Y', 8, 4, 0}, {"MONTO", 'N', 9, 3, 0}, {"ALTA", 'D', 8, 0, 0},
                                  {"CLAVE", 'C', 7, 0, kFieldBinary}});
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->append({Value::of_number("12.3456"), Value::of_number("-4.5"), Value::of_date("20261230"),
                         Value::of_text("abc")})
                  .is_ok());
  ASSERT_TRUE(t->close().is_ok());
  fs_.bytes("/t/precios.dbf")[32 + 17] = 0;  // PRECIO: Y 8,0, as a source may have it
  t = reopen("precios.dbf");
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->copy_to("/t/copia.dbf").is_ok());
  auto c = reopen("copia.dbf");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->fields().size(), t->fields().size());
  for (size_t i = 0; i < c->fields().size(); ++i) {
    const FieldDef &a = t->fields()[i], &b = c->fields()[i];
    EXPECT_EQ(std::tie(a.name, a.type, a.length, a.decimals, a.flags), std::tie(b.name, b.type, b.length, b.decimals, b.flags))
        << a.name;
  }
  EXPECT_EQ(c->fields()[0].decimals, 0);
  ASSERT_TRUE(c->go_top().is_ok());
  EXPECT_EQ(c->get("PRECIO").integer, 123456);
  EXPECT_EQ(c->text("MONTO"), "-4.500");
  // A table made anew still gets the usual four.
  auto n = create("nueva.dbf", {{"PRECIO", 'Y', 8, 0, 0}});
  ASSERT_TRUE(n);
  EXPECT_EQ(n->fields()[0].decimals, 4);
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

// Rows built field by field store the same bytes as the same values given to
// append_rows: presets once, each row's own fields over them (a shorter text
// or a blank date replaces the preset's), text outside ASCII through the code
// page, memos, and the tags kept.
TEST_F(OpsTest, BuiltRowsStoreWhatAppendRowsStores) {
  auto other = create("otra.dbf", testing::sale_fields(), {{"numero", "numero"}});
  ASSERT_TRUE(other);
  std::vector<std::vector<Value>> given;
  for (int i = 1; i <= 3; ++i)
    given.push_back({Value::of_text("B" + std::to_string(i)), Value::of_text(i == 2 ? "AÑO" : "LOTE"),
                     Value::of_number(std::to_string(i) + ".250"), Value::of_number("-3.50"),
                     Value::of_date(i == 3 ? "" : "20240301"), Value::of_text(i == 1 ? "memo" : "")});
  ASSERT_TRUE(other->append_rows(given).is_ok());
  auto rows = t_->row_builder();
  ASSERT_TRUE(rows.preset(1, Value::of_text("UN TEXTO LARGO")).is_ok());
  ASSERT_TRUE(rows.preset(3, Value::of_number("-3.5")).is_ok());
  ASSERT_TRUE(rows.preset(4, Value::of_date("20240301")).is_ok());
  for (int i = 1; i <= 3; ++i) {
    rows.next_row();
    ASSERT_TRUE(rows.text(0, "B" + std::to_string(i)).is_ok());
    ASSERT_TRUE(rows.text(1, i == 2 ? "AÑO" : "LOTE").is_ok());
    ASSERT_TRUE(rows.units(2, i * 1000 + 250, 3).is_ok());
    if (i == 3) { ASSERT_TRUE(rows.date(4, "").is_ok()); }
    if (i == 1) { ASSERT_TRUE(rows.set(5, Value::of_text("memo")).is_ok()); }
  }
  EXPECT_EQ(rows.rows(), 3u);
  ASSERT_TRUE(t_->append_built(rows).is_ok());
  EXPECT_EQ(rows.rows(), 0u);
  EXPECT_EQ(t_->recno(), 9u);  // the last row is current
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(t_->seek_tag("numero", "B" + std::to_string(i)));
    ASSERT_TRUE(other->go_to(uint32_t(i)).is_ok());
    for (const char* f : {"numero", "codigo", "cantidad", "precio", "fecha", "nota"})
      EXPECT_EQ(t_->text(f), other->text(f)) << f;
  }
  ASSERT_TRUE(t_->close().is_ok());
  ASSERT_TRUE(other->close().is_ok());
  const auto& a = fs_.bytes("/t/movi.dbf");
  const auto& b = fs_.bytes("/t/otra.dbf");
  const size_t hl = size_t(a[8] | a[9] << 8), rl = size_t(a[10] | a[11] << 8);
  for (size_t r = 0; r < 3; ++r) {  // the memo pointers differ: the tables hold other memos before
    const size_t at = hl + (6 + r) * rl, bt = hl + r * rl;
    EXPECT_TRUE(std::equal(a.begin() + long(at), a.begin() + long(at + rl - 4), b.begin() + long(bt))) << r;
  }
}

// A value that cannot be stored names its field and row; the rows built stay
// unwritten until the caller drops them.
TEST_F(OpsTest, BuiltRowsRefuseWhatCannotBeStored) {
  auto rows = t_->row_builder();
  EXPECT_EQ(rows.text(0, "X").code(), StatusCode::Invalid);  // no row started
  EXPECT_EQ(rows.preset(9, Value::of_text("X")).code(), StatusCode::NotFound);
  rows.next_row();
  ASSERT_TRUE(rows.units(2, 1, 0).is_ok());
  rows.next_row();
  Status s = rows.units(2, int64_t(1) << 60, 0);  // too wide for N(12,3)
  EXPECT_EQ(s.code(), StatusCode::Invalid);
  EXPECT_NE(s.message().find("CANTIDAD"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("row 2 of the batch"), std::string::npos) << s.message();
  EXPECT_EQ(rows.date(4, "20241340").code(), StatusCode::Invalid);
  EXPECT_EQ(rows.units(4, 5, 0).code(), StatusCode::Invalid);  // a date field
  rows.clear();
  ASSERT_TRUE(t_->append_built(rows).is_ok());
  EXPECT_EQ(t_->record_count(), 6u);
  auto other = create("otra.dbf", testing::sale_fields());
  ASSERT_TRUE(other);
  auto theirs = other->row_builder();
  theirs.next_row();
  EXPECT_EQ(t_->append_built(theirs).code(), StatusCode::Invalid);
  EXPECT_EQ(t_->record_count(), 6u);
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
