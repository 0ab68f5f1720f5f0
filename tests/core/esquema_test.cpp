/*
 * Holds the table definitions returned by esquema() to the limits of the DBF format and to each
 * other, then checks the files make_origen writes from them. The first tests read the definitions
 * alone: names, tags, field positions and the types that tables share. The OrigenTest ones build a
 * fresh set of templates in a temporary directory and compare it with the same definitions through
 * directory listings, dbf::Table and a separate Python reader. Since those expectations are
 * derived from esquema(), the fixed positions and tag keys are what pin the definitions
 * themselves.
 */
#include "frame/esquema.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "case_name.h"
#include "frame/datos.h"
#include "frame_testing.h"

namespace qv::test {
namespace fs = std::filesystem;

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
  // be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The match is exact, case included. The result points into t.campos, so it is good only while
// that table definition lives; a missing name gives null.
const dbf::FieldDef* field(const TablaDef& t, std::string_view name) {
  for (const auto& f : t.campos)
    if (f.name == name) return &f;
  return nullptr;
}

TEST(EsquemaTest, NamesFitTheFormatAndNeverRepeat) {
  std::set<std::string> tables;
  for (const TablaDef& t : esquema()) {
    EXPECT_TRUE(tables.insert(t.nombre).second) << t.nombre;
    std::set<std::string> names;
    for (const auto& f : t.campos) {
      // A DBF field descriptor has 11 bytes for the name including its terminator, which leaves
      // ten characters.
      EXPECT_LE(f.name.size(), 10u) << t.nombre << "." << f.name;
      // Lowered first, so two fields that differ only in case count as a repeat.
      EXPECT_TRUE(names.insert(lower(f.name)).second) << t.nombre << "." << f.name;
    }
    for (const auto& tag : t.tags) {
      EXPECT_LE(tag.name.size(), 10u) << t.nombre << " tag " << tag.name;
      // A key can join several fields with '+': "mimenu+boton" splits into mimenu and boton, and
      // each part must be a field of this same table, spelled exactly alike.
      std::stringstream parts(tag.expression);
      for (std::string part; std::getline(parts, part, '+');)
        EXPECT_NE(field(t, part), nullptr) << t.nombre << " tag " << tag.name << " names " << part;
    }
    // An initial row may be shorter than the field list but never longer.
    for (const auto& fila : t.filas) EXPECT_LE(fila.size(), t.campos.size()) << t.nombre;
    EXPECT_FALSE(t.catalogo && !t.plantilla) << t.nombre << ": listed without a template";
  }
}

// Work tables take the types and widths of the fields of the same name in the table they feed.
struct SameAsCase {
  const char* name;
  const char* table;
  const char* model;
};
class SameAsTest : public ::testing::TestWithParam<SameAsCase> {};

// The check runs one way: each field of the work table must exist in the model with equal type,
// length and decimals, while the model may have more. For example, ticket has 9 fields and movi
// 13.
TEST_P(SameAsTest, FieldsMatchTheirModel) {
  const TablaDef* t = tabla_def(GetParam().table);
  const TablaDef* m = tabla_def(GetParam().model);
  ASSERT_TRUE(t && m);
  for (const auto& f : t->campos) {
    const dbf::FieldDef* g = field(*m, f.name);
    // Fatal, because the lines below dereference g.
    ASSERT_NE(g, nullptr) << f.name;
    EXPECT_EQ(f.type, g->type) << f.name;
    EXPECT_EQ(f.length, g->length) << f.name;
    EXPECT_EQ(f.decimals, g->decimals) << f.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SameAsTest,
                         ::testing::Values(SameAsCase{"ticket_as_movi", "ticket", "movi"},
                                           SameAsCase{"compra_d_as_compra_r", "compra_d", "compra_r"},
                                           SameAsCase{"u_factura_as_fiscal", "u_factura", "fiscal"},
                                           SameAsCase{"u_devolucion_as_fiscal", "u_devolucion", "fiscal"}),
                         CaseName());

// Positions of the fixed layouts, 1-based, as other programs that read these files expect them.
struct LayoutCase {
  const char* name;
  const char* table;
  size_t fields;  // total in the layout
  size_t pos;
  const char* field;
  char type;
  int length;
  int decimals;
};
// Each case pins one field by position together with the table's total, so a field inserted,
// dropped or moved ahead of a pinned one shows up.
class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, FieldStandsWhereTheLayoutPutsIt) {
  const LayoutCase& c = GetParam();
  const TablaDef* t = tabla_def(c.table);
  ASSERT_NE(t, nullptr);
  // Stops here when the count differs, before pos is used as an index. A case needs 1 <= pos <=
  // fields, since pos 0 would wrap around.
  ASSERT_EQ(t->campos.size(), c.fields);
  const dbf::FieldDef& f = t->campos[c.pos - 1];
  EXPECT_EQ(f.name, c.field);
  EXPECT_EQ(f.type, c.type);
  EXPECT_EQ(f.length, c.length);
  EXPECT_EQ(f.decimals, c.decimals);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTest,
    ::testing::Values(LayoutCase{"almacen_codigo", "almacen", 62, 1, "codigo", 'C', 15, 0},
                      LayoutCase{"almacen_precio", "almacen", 62, 8, "precio", 'N', 19, 2},
                      LayoutCase{"almacen_des_d", "almacen", 62, 16, "des_d", 'N', 5, 2},
                      LayoutCase{"almacen_recalc", "almacen", 62, 40, "recalc", 'L', 1, 0},
                      LayoutCase{"almacen_pg_d", "almacen", 62, 57, "pg_d", 'N', 6, 2},
                      LayoutCase{"almacen_f_gprecio", "almacen", 62, 58, "f_gprecio", 'N', 10, 4},
                      LayoutCase{"almacen_fecha_uc", "almacen", 62, 62, "fecha_uc", 'D', 8, 0},
                      LayoutCase{"movi_cantidad", "movi", 13, 3, "cantidad", 'N', 12, 3},
                      LayoutCase{"movi_eliva", "movi", 13, 13, "eliva", 'C', 1, 0},
                      LayoutCase{"ticket_exento", "ticket", 9, 8, "exento", 'N', 16, 2},
                      LayoutCase{"compra_r_bulto", "compra_r", 19, 4, "bulto", 'N', 5, 0},
                      LayoutCase{"compra_r_codactfijo", "compra_r", 19, 19, "codactfijo", 'C', 20, 0},
                      LayoutCase{"compra_d_provee", "compra_d", 9, 9, "provee", 'C', 10, 0},
                      LayoutCase{"fiscal_linea", "fiscal", 1, 1, "linea", 'C', 200, 0},
                      LayoutCase{"rreporte_fecha", "rreporte", 2, 1, "fecha", 'T', 8, 0},
                      LayoutCase{"impresora_fecha", "impresora", 8, 8, "fecha", 'T', 8, 0}),
    CaseName());

TEST(EsquemaTest, TagsAndTheirKeys) {
  // Tag names with their key expressions, in the order the definitions list them. The comparison
  // is of vectors, so reordering tags fails as well.
  std::map<std::string, std::vector<std::string>> want = {
      {"almacen", {"codigo=codigo", "alterno=alterno", "nombre=nombre"}},
      {"movi", {"numero=numero"}},
      {"facturas", {"numero=numero", "fecha=fecha"}},
      {"clientes", {"rif=rif", "nombre=nombre"}},
      {"provee", {"codigo=codigo", "rif=rif", "nombre=nombre"}},
      {"mimenu", {"mimenu=mimenu"}},
      {"botones", {"botones=mimenu+boton"}}};
  for (const TablaDef& t : esquema()) {
    std::vector<std::string> got;
    for (const auto& tag : t.tags) got.push_back(tag.name + "=" + tag.expression);
    // The lookup adds an empty list for a table not named above, so such a table passes only if it
    // has no tags. That is also why want is not const.
    EXPECT_EQ(got, want[t.nombre]) << t.nombre;
  }
}

// Every test gets its own directory with newly made templates. A failed ASSERT in SetUp skips the
// test body, and TearDown still removes the directory.
struct OrigenTest : ::testing::Test {
  void SetUp() override {
    dir_ = make_temp_dir("qvorigen");
    Status s = make_origen(dir_);
    ASSERT_TRUE(s.is_ok()) << s.message();
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::set<std::string> files(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }
  fs::path dir_;
};

// A template has a .dbf, plus a .qvx if it has tags and a .fpt if some field is of type 'M'.
// Comparing whole sets catches both a missing file and a stray one.
TEST_F(OrigenTest, EveryTemplateHasItsFilesAndOnlyTemplatesAreThere) {
  std::set<std::string> want;
  for (const TablaDef& t : esquema()) {
    if (!t.plantilla) continue;
    want.insert(t.nombre + ".dbf");
    if (!t.tags.empty()) want.insert(t.nombre + ".qvx");
    if (std::any_of(t.campos.begin(), t.campos.end(), [](const auto& f) { return f.type == 'M'; }))
      want.insert(t.nombre + ".fpt");
  }
  EXPECT_EQ(files(dir_), want);
}

TEST_F(OrigenTest, TheCatalogueListsTheDataTablesAndWhichToEmpty) {
  auto t = dbf::Table::open((dir_ / "datos.dbf").string());
  ASSERT_TRUE(t.is_ok()) << t.status().message();
  std::vector<std::string> got, want;
  // The loop ends at the end of the table or at the first failed move; a failure leaves got short
  // and the comparison below reports it.
  for (Status s = t.value()->go_top(); s && !t.value()->eof(); s = t.value()->skip(1))
    got.push_back(t.value()->text("archivo") + (t.value()->text("zapi") == "T" ? " zapi" : ""));
  // A catalogued table is marked zapi exactly when its definition has initial rows, and the
  // catalogue keeps the order of esquema().
  for (const TablaDef& d : esquema())
    if (d.catalogo) want.push_back(d.nombre + (d.filas.empty() ? "" : " zapi"));
  EXPECT_EQ(got, want);
  // Both lists above follow the definitions, so these two lines fix concrete names: sistema
  // appears once with its mark, and no unmarked ayuda entry exists.
  EXPECT_EQ(std::count(got.begin(), got.end(), "sistema zapi"), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "ayuda"), 0);
}

TEST_F(OrigenTest, EveryTemplateOpensWithItsTagsAndInitialRows) {
  for (const TablaDef& d : esquema()) {
    if (!d.plantilla) continue;
    auto t = dbf::Table::open((dir_ / (d.nombre + ".dbf")).string());
    ASSERT_TRUE(t.is_ok()) << d.nombre << ": " << t.status().message();
    // Fatal, so that the loop below never indexes past the tags actually stored.
    ASSERT_EQ(t.value()->tags().size(), d.tags.size()) << d.nombre;
    // Only the stored expression is lowered, so the definitions must write theirs in lower case.
    for (size_t i = 0; i < d.tags.size(); ++i) EXPECT_EQ(lower(t.value()->tags()[i].expression), d.tags[i].expression);
    // datos holds one row for each catalogued table rather than the rows of its own definition, so
    // its count is left out here.
    if (d.nombre != "datos") {
      EXPECT_EQ(t.value()->count(), d.filas.size()) << d.nombre;
    }
  }
}

// An independent reader: dbfread under the system Python lists each template's fields and rows.
constexpr char kReader[] = R"(
import sys, os, dbfread
d = sys.argv[1]
for f in sorted(os.listdir(d)):
    if not f.endswith('.dbf'):
        continue
    t = dbfread.DBF(os.path.join(d, f), load=True, char_decode_errors='strict')
    print('T', f[:-4], len(t.records))
    for x in t.fields:
        print('F', x.name, x.type, x.length, x.decimal_count)
)";

TEST_F(OrigenTest, AnIndependentReaderSeesTheSchemasFields) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  // The script sits beside the templates; it skips names not ending in .dbf, itself included, and
  // goes away with the directory.
  write_file(dir_ / "reader.py", kReader);
  // Error output is merged in, so a Python traceback appears in the failure message below.
  const std::string cmd = "/usr/bin/python3 " + (dir_ / "reader.py").string() + " " + dir_.string() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  // Reads to the end of the output before pclose, so the script is never cut off while still
  // writing.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // A failed import or a byte that does not decode ends the script with a non-zero status, which
  // fails the test.
  ASSERT_EQ(pclose(p), 0) << out;

  std::map<std::string, std::vector<std::string>> seen;
  std::map<std::string, size_t> rows;
  std::string current;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream w(line);
    std::string kind;
    w >> kind;
    if (kind == "T") {
      // Relies on the left-to-right evaluation of >> since C++17: current is read before
      // rows[current] uses it as the key.
      w >> current >> rows[current];
      // Creates the entry even if no field lines follow, so the table still counts in the total at
      // the end.
      seen[current];
    } else if (kind == "F") {
      std::string name, type, len, dec;
      w >> name >> type >> len >> dec;
      // Builds the same shape as want below, such as "codigo C 15 0", with the name lowered to
      // match the definitions.
      seen[current].push_back(lower(name) + " " + type + " " + len + " " + dec);
    }
  }
  size_t templates = 0;
  for (const TablaDef& d : esquema()) {
    if (!d.plantilla) continue;
    ++templates;
    std::vector<std::string> want;
    for (const auto& f : d.campos)
      want.push_back(f.name + " " + f.type + " " + std::to_string(f.length) + " " + std::to_string(f.decimals));
    EXPECT_EQ(seen[d.nombre], want) << d.nombre;
    if (d.nombre != "datos") {
      EXPECT_EQ(rows[d.nombre], d.filas.size()) << d.nombre;
    }
  }
  // The lookups above add any template the reader missed, so this total catches the opposite case:
  // a table that no definition asks for.
  EXPECT_EQ(seen.size(), templates);
}

TEST_F(OrigenTest, TheBuildShipsTheSameTemplates) {
  const fs::path built = fs::path(QV_BINARY_DIR) / "origen";
  // Fatal, because listing a directory that does not exist would throw. Only file names are
  // compared afterwards, not contents.
  ASSERT_TRUE(fs::is_directory(built)) << built;
  EXPECT_EQ(files(built), files(dir_));
}

TEST_F(OrigenTest, TheProgramDirectorysOwnTemplatesComeFirst) {
  const fs::path prog = make_temp_dir("qvprog");
  // With no origen directory beside the program, the one in the build tree is used.
  EXPECT_EQ(localiza_origen(prog), fs::path(QV_BINARY_DIR) / "origen");
  fs::create_directories(prog / "origen");
  // An empty directory is enough to take precedence: the choice depends on its existence, not on
  // what it holds.
  EXPECT_EQ(localiza_origen(prog), prog / "origen");
  EXPECT_EQ(Datos(prog).origen(), prog / "origen");
  fs::remove_all(prog);
}

}  // namespace qv::test
