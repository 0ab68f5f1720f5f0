// Our tables in independent readers (dbfread, python dbf, GDAL) and their
// tables in ours, compared as data by dbf_readers.py; and every sample file
// read by our engine and by dbfread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "command.h"
#include "table.h"

namespace qv::dbf {
namespace {

using qv::testing::Ran;
using qv::testing::TempDir;
namespace fs = std::filesystem;

// Exit codes the tests expect from the READERS_PY script: 77 turns a test into a skip, and 3 is
// accepted only by ReadsLikeDbfread. In the other tests a 3 fails like any other non-zero exit.
constexpr int kNotInstalled = 77;
constexpr int kRejected = 3;

// Puts the interpreter and the script path before the given arguments and runs them through the
// shared helper. The interpreter path is the one python_present() checks, so keep the two in step.
Ran readers(const std::vector<std::string>& args, const fs::path& scratch) {
  std::vector<std::string> argv = {"/usr/bin/python3", READERS_PY};
  argv.insert(argv.end(), args.begin(), args.end());
  return qv::testing::run(argv, scratch);
}

bool python_present() { return fs::exists("/usr/bin/python3"); }

using qv::testing::field;

// A table our engine writes, and the rows every reader must find in it.
void write_engine_table(const std::string& path, const std::string& expected) {
  // PRECIO is 12 wide with 2 decimals, so 999999999.99 in row A-4 fills it to the last character.
  // Widening the field would lose that boundary case.
  auto t = Table::create(path, {field("CODIGO", 'C', 15), field("NOMBRE", 'C', 40), field("PRECIO", 'N', 12, 2),
                                field("CANT", 'N', 14, 3), field("ENTERO", 'N', 6), field("NOTAS", 'M', 4),
                                field("FECHA", 'D', 8), field("ACTIVO", 'L', 1), field("PESO", 'F', 12, 4)},
                         {{"codigo", "codigo"}});
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  // Numbers are kept as text, so a value such as 1234567.001 reaches Value::of_number with exactly
  // these digits instead of passing through a double.
  struct Row {
    const char *codigo, *nombre, *precio, *cant, *entero, *notas, *fecha;
    bool activo, deleted;
    const char* peso;
  };
  // The rows mix accented text, line breaks and quotes in memos, negative and zero numbers, a leap
  // day, and an empty memo, date and number in A-2. Each row has a hand-written twin in the JSON
  // below, so change both together.
  const Row rows[] = {
      {"A-1", "Café Ñandú El Güire", "12.50", "24.125", "7", "Tostado.\nOrigen: Táchira", "20260115", true, false, "1.25"},
      {"A-2", "¿Harina de maíz?", "-2.35", "-0.500", "-12", "", "", false, false, ""},
      {"A-3", "Pingüino ÁÉÍÓÚ áéíóú ñ", "0.00", "1234567.001", "0", "borrado \"sí\"", "20240229", true, true, "-0.001"},
      {"A-4", "Jamón", "999999999.99", "0.001", "99999", "línea 1\r\nlínea 2", "19991231", true, false, "1000.5"},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(t.value()
                    ->append({Value::of_text(r.codigo), Value::of_text(r.nombre), Value::of_number(r.precio),
                              Value::of_number(r.cant), Value::of_number(r.entero), Value::of_text(r.notas),
                              Value::of_date(r.fecha), Value::of_logical(r.activo), Value::of_number(r.peso)})
                    .is_ok());
    // remove() takes no record number: it relies on the append just made having left the table
    // positioned on that row.
    if (r.deleted) {
      ASSERT_TRUE(t.value()->remove().is_ok());
    }
  }
  ASSERT_TRUE(t.value()->close().is_ok());
  // In the raw strings \n and \r stay as JSON escapes, while the separate "\n" pieces end the
  // lines. A-2 shows how blanks are expected: the empty date and number become null, the empty
  // memo stays "". Only the removed row, A-3, carries _deleted.
  qv::testing::write_file(
      expected,
      R"({"codigo": "A-1", "nombre": "Café Ñandú El Güire", "precio": 12.50, "cant": 24.125, "entero": 7, "notas": "Tostado.\nOrigen: Táchira", "fecha": "2026-01-15", "activo": true, "peso": 1.25})"
      "\n"
      R"({"codigo": "A-2", "nombre": "¿Harina de maíz?", "precio": -2.35, "cant": -0.5, "entero": -12, "notas": "", "fecha": null, "activo": false, "peso": null})"
      "\n"
      R"({"codigo": "A-3", "nombre": "Pingüino ÁÉÍÓÚ áéíóú ñ", "precio": 0, "cant": 1234567.001, "entero": 0, "notas": "borrado \"sí\"", "fecha": "2024-02-29", "activo": true, "peso": -0.001, "_deleted": true})"
      "\n"
      R"({"codigo": "A-4", "nombre": "Jamón", "precio": 999999999.99, "cant": 0.001, "entero": 99999, "notas": "línea 1\r\nlínea 2", "fecha": "1999-12-31", "activo": true, "peso": 1000.5})"
      "\n");
}

// The parameter is the reader's name, handed to the script's compare command and reused as the
// test name suffix.
class EngineTableInReader : public ::testing::TestWithParam<const char*> {};

TEST_P(EngineTableInReader, FindsTheRowsWeWrote) {
  if (!python_present()) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  TempDir dir;
  const std::string table = dir.file("tabla.dbf"), expected = dir.file("expected.jsonl");
  write_engine_table(table, expected);
  // A failed ASSERT inside write_engine_table returns only from that helper, so without this check
  // the comparison would go on with a missing or partial table.
  if (HasFatalFailure()) return;
  const Ran r = readers({"compare", GetParam(), table, expected}, dir.path());
  if (r.exit == kNotInstalled) GTEST_SKIP() << GetParam() << " is not installed";
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
}

TEST_P(EngineTableInReader, FindsTheRowsOfOurCopyOfADbase3Table) {
  if (!python_present()) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  TempDir dir;
  // Written by python dbf as dBase III with a .dbt memo, copied by our engine.
  ASSERT_EQ(readers({"write", "dbf-db3", dir.file("src")}, dir.path()).exit, 0);
  const Ran copy = qv::testing::run({QVDBF_BIN, "copy", dir.file("src/t.dbf"), dir.file("copia.dbf")}, dir.path());
  ASSERT_EQ(copy.exit, 0) << copy.err;
  // The copy holds the visible rows only.
  std::string visible;
  // Any line containing the quoted key is dropped, whatever value follows it, so this works only
  // while visible rows are written without the key.
  for (const auto& l : qv::testing::lines(qv::testing::slurp(dir.file("src/expected.jsonl"))))
    if (l.find("\"_deleted\"") == std::string::npos) visible += l + "\n";
  qv::testing::write_file(dir.file("visible.jsonl"), visible);
  const Ran r = readers({"compare", GetParam(), dir.file("copia.dbf"), dir.file("visible.jsonl")}, dir.path());
  if (r.exit == kNotInstalled) GTEST_SKIP() << GetParam() << " is not installed";
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Readers, EngineTableInReader, ::testing::Values("dbfread", "dbf", "ogr", "ogrinfo"),
                         [](const auto& info) { return std::string(info.param); });

// What to expect of each writer's table: visible leaves out deleted rows and stored includes them.
// For example, {"dbf-vfp", 3, 4} means one of four records is marked deleted.
struct Writer {
  const char* name;
  uint32_t visible, stored;
};
class ForeignTableInEngine : public ::testing::TestWithParam<Writer> {};

TEST_P(ForeignTableInEngine, DumpHoldsTheRowsTheyWrote) {
  if (!python_present()) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  TempDir dir;
  const Ran w = readers({"write", GetParam().name, dir.file("w")}, dir.path());
  if (w.exit == kNotInstalled) GTEST_SKIP() << GetParam().name << " is not installed";
  ASSERT_EQ(w.exit, 0) << w.err;
  // Deleted rows are dumped too, because expected.jsonl also lists them, marked with _deleted.
  const Ran dump = qv::testing::run({QVDBF_BIN, "dump", "--json", "--deleted", dir.file("w/t.dbf")}, dir.path());
  ASSERT_EQ(dump.exit, 0) << dump.err;
  qv::testing::write_file(dir.file("got.jsonl"), dump.out);
  const Ran r = readers({"same", dir.file("w/expected.jsonl"), dir.file("got.jsonl")}, dir.path());
  EXPECT_EQ(r.exit, 0) << r.out << r.err << "\n" << dump.out;

  // The engine itself agrees on the counts of visible and stored rows.
  auto t = Table::open(dir.file("w/t.dbf"));
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  EXPECT_EQ(t.value()->count(), GetParam().visible);
  EXPECT_EQ(t.value()->record_count(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Writers, ForeignTableInEngine,
                         ::testing::Values(Writer{"dbf-vfp", 3, 4}, Writer{"dbf-db3", 3, 4},
                                           Writer{"dbf-vfp-types", 3, 3}, Writer{"ogr", 3, 4},
                                           Writer{"ogr2ogr", 3, 3}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // gtest allows only letters, digits and underscores in parameter names,
                           // so "dbf-vfp-types" becomes "dbf_vfp_types".
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

std::vector<std::string> sample_tables() {
  std::vector<std::string> v;
  std::error_code ec;
  // With the error code passed, a samples directory that cannot be opened gives an empty list
  // instead of an exception while the tests are being registered.
  for (const auto& e : fs::recursive_directory_iterator(fs::path(QV_TEST_DATA_DIR) / "dbf-samples", ec)) {
    std::string ext = e.path().extension().string();
    // Lowercasing lets T.DBF match as well. The lambda takes unsigned char because std::tolower is
    // undefined for negative char values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (e.is_regular_file() && ext == ".dbf") v.push_back(e.path().string());
  }
  // Directory iteration order is unspecified; sorting keeps the test order the same between runs.
  std::sort(v.begin(), v.end());
  return v;
}

class SampleTable : public ::testing::TestWithParam<std::string> {};

// Where dbfread reads a sample, we read the same rows; where it rejects one,
// ours either reads it or says why, and never crashes.
TEST_P(SampleTable, ReadsLikeDbfread) {
  if (!python_present()) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  TempDir dir;
  const Ran dump = qv::testing::run({QVDBF_BIN, "dump", "--json", "--deleted", GetParam()}, dir.path());
  // Checked before the exit code, so that a crash is reported as one and not as an odd exit
  // status.
  ASSERT_EQ(dump.signal, 0) << "qvdbf died of signal " << dump.signal;
  ASSERT_TRUE(dump.exit == 0 || dump.exit == 1) << dump.exit;
  if (dump.exit == 1) {
    EXPECT_NE(dump.err.find("qvdbf: "), std::string::npos) << dump.err;
  }
  // Written even when our dump exited with 1, since dbfread must still run to show whether it
  // rejects the sample too.
  qv::testing::write_file(dir.file("ours.jsonl"), dump.out);
  const Ran r = readers({"compare", "dbfread", GetParam(), dir.file("ours.jsonl")}, dir.path());
  if (r.exit == kNotInstalled) GTEST_SKIP() << "dbfread is not installed";
  // A rejection by dbfread ends the test as passed, whether ours exited with 0 or 1; both outcomes
  // are only printed.
  if (r.exit == kRejected) {
    std::cout << "dbfread rejects it: " << r.err << "ours: exit " << dump.exit << " " << dump.err;
    return;
  }
  // This must stay after the rejection branch: exit 1 from ours is a failure only once dbfread is
  // known to have read the table.
  ASSERT_EQ(dump.exit, 0) << "dbfread reads it, ours does not: " << dump.err;
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleTable, ::testing::ValuesIn(sample_tables()), [](const auto& info) {
  // The path relative to the samples directory keeps files of the same name in different folders
  // apart, as gtest needs unique names: "a/x-1.dbf" becomes "a_x_1_dbf".
  std::string n = fs::relative(info.param, fs::path(QV_TEST_DATA_DIR) / "dbf-samples").string();
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace
}  // namespace qv::dbf
