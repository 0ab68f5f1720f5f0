#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "sql/consulta.h"

namespace qv::sql {
namespace {

namespace fs = std::filesystem;
using dbf::Value;

// A small table of sale lines: a tag on `codigo`, one row marked deleted, a blank date.
struct ConsultaTest : ::testing::Test {
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "qvsqlXXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    dir_ = tmpl;
    auto t = dbf::Table::create((dir_ / "movi.dbf").string(),
                                {{"codigo", 'C', 6}, {"cantidad", 'N', 10, 3}, {"fecha", 'D', 8},
                                 {"origen", 'C', 1}, {"pagado", 'L', 1}},
                                {{"codigo", "codigo"}});
    ASSERT_TRUE(t) << t.status().message();
    tabla_ = std::move(*t);
    const std::vector<std::vector<Value>> filas = {
        {Value::of_text("A1"), Value::of_number("2.5"), Value::of_date("20240301"), Value::of_text("F"), Value::of_logical(true)},
        {Value::of_text("A10"), Value::of_number("-1"), Value::of_date("20240302"), Value::of_text("D"), Value::of_logical(false)},
        {Value::of_text("B7"), Value::of_number("4"), Value::of_date(""), Value::of_text("F"), Value::of_logical(false)},
        {Value::of_text("A1"), Value::of_number("0.125"), Value::of_date("20240305"), Value::of_text("F"), Value::of_logical(false)},
        {Value::of_text("A1"), Value::of_number("9"), Value::of_date("20240306"), Value::of_text("F"), Value::of_logical(false)},
    };
    ASSERT_TRUE(tabla_->append_rows(filas).is_ok());
    ASSERT_TRUE(tabla_->go_to(5).is_ok());
    ASSERT_TRUE(tabla_->remove().is_ok());
    auto c = Conexion::abre();
    ASSERT_TRUE(c) << c.status().message();
    con_ = std::move(*c);
    ASSERT_TRUE(con_->expone("movi", *tabla_).is_ok());
  }
  void TearDown() override {
    con_.reset();
    tabla_.reset();
    fs::remove_all(dir_);
  }
  // The rows of a query, or a failure naming the statement's error.
  Filas filas(const std::string& sql, const std::vector<Dato>& params = {}) {
    auto f = con_->consulta(sql, params);
    EXPECT_TRUE(f) << sql << ": " << f.status().message();
    return f ? *f : Filas{};
  }
  // Writes `bytes` over row `fila` (0-based) from byte `desde` of its fields, as damage would,
  // and opens the table again.
  void reescribe(int fila, int desde, std::string_view bytes) {
    tabla_.reset();
    con_.reset();
    {
      std::fstream f(dir_ / "movi.dbf", std::ios::in | std::ios::out | std::ios::binary);
      f.seekg(8);
      unsigned char h[4];
      f.read(reinterpret_cast<char*>(h), 4);
      const int cabecera = h[0] | h[1] << 8, largo = h[2] | h[3] << 8;
      f.seekp(cabecera + fila * largo + 1 + desde);
      f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    auto t = dbf::Table::open((dir_ / "movi.dbf").string());
    ASSERT_TRUE(t);
    tabla_ = std::move(*t);
    auto c = Conexion::abre();
    ASSERT_TRUE(c);
    con_ = std::move(*c);
    ASSERT_TRUE(con_->expone("movi", *tabla_).is_ok());
  }
  fs::path dir_;
  std::unique_ptr<dbf::Table> tabla_;
  std::unique_ptr<Conexion> con_;
};

TEST_F(ConsultaTest, ShowsLiveRowsWithTheirFieldsTyped) {
  const Filas f = filas("SELECT codigo, cantidad, fecha, origen, pagado FROM movi");
  EXPECT_EQ(f.columnas, (std::vector<std::string>{"codigo", "cantidad", "fecha", "origen", "pagado"}));
  const std::vector<std::vector<Dato>> esperado = {
      {std::string("A1"), int64_t(2500000), std::string("20240301"), std::string("F"), int64_t(1)},
      {std::string("A10"), int64_t(-1000000), std::string("20240302"), std::string("D"), int64_t(0)},
      {std::string("B7"), int64_t(4000000), std::string(""), std::string("F"), int64_t(0)},
      {std::string("A1"), int64_t(125000), std::string("20240305"), std::string("F"), int64_t(0)},
  };
  EXPECT_EQ(f.filas, esperado);
}

// Whatever the vtab checks while reading must agree with SQLite's own answer over the same rows
// in a native table, for the comparisons it sees and for those it leaves to SQLite.
TEST_F(ConsultaTest, FiltersAgreeWithANativeCopy) {
  ASSERT_TRUE(con_->ejecuta("CREATE TEMP TABLE nativa AS SELECT * FROM movi").is_ok());
  const std::vector<std::pair<std::string, std::vector<Dato>>> casos = {
      {"codigo = ?1", {std::string("A1")}},
      {"codigo = ?1", {std::string("A1 ")}},
      {"codigo = ?1", {std::string("ZZ")}},
      {"codigo = ?1", {int64_t(1)}},
      {"codigo = ?1 AND cantidad > ?2", {std::string("A1"), int64_t(1000000)}},
      {"codigo >= ?1", {std::string("A10")}},
      {"cantidad <= ?1", {int64_t(0)}},
      {"cantidad < ?1", {std::string("5")}},
      {"cantidad = ?1", {2.5e6}},
      {"fecha BETWEEN ?1 AND ?2", {std::string("20240302"), std::string("99999999")}},
      {"fecha >= ?1 AND origen = ?2", {std::string(""), std::string("F")}},
      {"codigo = ?1 COLLATE NOCASE", {std::string("a1")}},
      {"pagado = ?1", {int64_t(1)}},
      {"origen = ?1 OR cantidad < ?2", {std::string("D"), int64_t(200000)}},
  };
  for (const auto& [donde, params] : casos) {
    const std::string sql = " WHERE " + donde + " ORDER BY codigo, cantidad";
    EXPECT_EQ(filas("SELECT * FROM movi" + sql, params).filas, filas("SELECT * FROM nativa" + sql, params).filas)
        << donde;
  }
}

// The comparisons the module checks itself (those it tells SQLite to skip among them) give the
// rows SQLite gives over a native copy of the live rows, whatever the operand's type; deleted
// rows stay out.
TEST_F(ConsultaTest, ComparisonsItChecksGiveTheRowsOfANativeCopy) {
  ASSERT_TRUE(tabla_->append({Value::of_text("\xc3\x91" "1"), Value::of_number("3"), Value::of_date("20240303"),
                              Value::of_text("F")}).is_ok());
  ASSERT_TRUE(con_->ejecuta("CREATE TEMP TABLE nativa AS SELECT rowid AS fila, * FROM movi").is_ok());
  const Filas plan = filas("EXPLAIN QUERY PLAN SELECT * FROM movi WHERE cantidad > ?1 AND origen = 'F'", {int64_t(0)});
  ASSERT_FALSE(plan.filas.empty());
  const std::string detalle = std::get<std::string>(plan.filas[0].back());
  EXPECT_NE(detalle.find(":4:1,"), std::string::npos) << detalle;  // the number comparison, the module's alone
  EXPECT_NE(detalle.find(":2:1,"), std::string::npos) << detalle;  // and the text literal
  struct Caso {
    std::string donde;
    std::vector<Dato> params;
  };
  const std::vector<Caso> casos = {
      {"codigo = ?1", {std::string("A1")}},
      {"codigo = ?1", {int64_t(1)}},
      {"codigo = 'A1'", {}},
      {"codigo >= 'A10' AND codigo < 'B'", {}},
      {"codigo > 'B'", {}},
      {"cantidad = ?1", {int64_t(2500000)}},
      {"cantidad = ?1", {std::string("2500000")}},
      {"cantidad = ?1", {2.5e6}},
      {"cantidad > ?1 AND cantidad <= ?2", {int64_t(0), std::string("4000000")}},
      {"cantidad < ?1", {std::string("abc")}},
      {"cantidad > ?1", {std::monostate{}}},
      {"cantidad < x'00'", {}},
      {"cantidad >= 125000.5", {}},
      {"fecha BETWEEN ?1 AND ?2", {std::string("20240302"), std::string("20240305")}},
      {"fecha >= ?1", {std::string("")}},
      {"fecha = ''", {}},
      {"fecha < 20240302", {}},
      {"origen = 'F' AND cantidad > 0", {}},
      {"origen = 1", {}},
      {"pagado = 0", {}},
  };
  const std::string columnas = " codigo, cantidad, fecha, origen, pagado FROM ";
  for (const Caso& c : casos) {
    const Filas con = filas("SELECT rowid," + columnas + "movi WHERE " + c.donde + " ORDER BY 1", c.params);
    EXPECT_EQ(con.filas, filas("SELECT fila," + columnas + "nativa WHERE " + c.donde + " ORDER BY 1", c.params).filas)
        << c.donde;
    for (const auto& f : con.filas) EXPECT_NE(std::get<int64_t>(f[0]), 5) << c.donde << ": a deleted row";
  }
}

// An ORDER BY, GROUP BY or DISTINCT over the module's columns is answered by the module, with
// SQLite's order: numbers by value, text byte by byte with the shorter first, NULL and the
// blank date first, descending keys, rows out of order on a later key sorted too.
TEST_F(ConsultaTest, OrdersAsSqliteDoes) {
  ASSERT_TRUE(tabla_->append({Value::of_text("A1"), Value::of_number("-3"), Value::of_date("")}).is_ok());
  ASSERT_TRUE(tabla_->append({Value::of_text("\xc3\x91" "1"), Value::of_number("3"), Value::of_date("20240303"),
                              Value::of_text("F")}).is_ok());
  const Filas plan = filas("EXPLAIN QUERY PLAN SELECT * FROM movi ORDER BY codigo, cantidad");
  for (const auto& f : plan.filas) EXPECT_EQ(std::get<std::string>(f.back()).find("B-TREE"), std::string::npos);
  for (const std::string orden : {"codigo, cantidad", "codigo DESC, cantidad", "cantidad DESC", "fecha, codigo",
                                  "origen, cantidad DESC", "pagado, fecha DESC", "rowid DESC", "codigo, rowid DESC"}) {
    std::string propio = "+" + orden;  // the same order with SQLite sorting: a unary plus on each key
    for (size_t at = propio.find(", "); at != std::string::npos; at = propio.find(", ", at + 2))
      propio.insert(at + 2, "+");
    EXPECT_EQ(filas("SELECT rowid, * FROM movi ORDER BY " + orden).filas,
              filas("SELECT rowid, * FROM movi ORDER BY " + propio).filas)
        << orden;
  }
  EXPECT_EQ(filas("SELECT codigo, sum(cantidad), count(*) FROM movi WHERE origen = 'F' GROUP BY codigo").filas,
            filas("SELECT codigo, sum(cantidad), count(*) FROM movi WHERE origen = 'F' GROUP BY +codigo ORDER BY +codigo").filas);
  EXPECT_EQ(filas("SELECT DISTINCT codigo FROM movi").filas, filas("SELECT DISTINCT +codigo FROM movi ORDER BY 1").filas);
}

TEST_F(ConsultaTest, AnswersEqualityOnATagThroughTheTag) {
  const Filas plan = filas("EXPLAIN QUERY PLAN SELECT * FROM movi WHERE codigo = ?1", {std::string("A1")});
  ASSERT_FALSE(plan.filas.empty());
  EXPECT_NE(std::get<std::string>(plan.filas[0].back()).find("INDEX 1:"), std::string::npos);
  // In a join the tagged side is looked up per row.
  const Filas j = filas("SELECT a.codigo, count(*) FROM movi a JOIN movi b ON b.codigo = a.codigo GROUP BY a.codigo");
  EXPECT_EQ(j.filas, (std::vector<std::vector<Dato>>{{std::string("A1"), int64_t(4)},
                                                     {std::string("A10"), int64_t(1)},
                                                     {std::string("B7"), int64_t(1)}}));
}

// A date tag answers an equality too, deleted rows left out, the blank date through a scan.
TEST_F(ConsultaTest, AnswersEqualityOnADateTag) {
  ASSERT_TRUE(tabla_->define_tags({{"codigo", "codigo"}, {"fecha", "fecha"}}).is_ok());
  ASSERT_TRUE(tabla_->append({Value::of_text("C3"), Value::of_number("1"), Value::of_date("20240301")}).is_ok());
  ASSERT_TRUE(con_->expone("movi", *tabla_).is_ok());  // the tags are taken when it is shown
  const Filas plan = filas("EXPLAIN QUERY PLAN SELECT * FROM movi WHERE fecha = ?1", {std::string("20240301")});
  ASSERT_FALSE(plan.filas.empty());
  EXPECT_NE(std::get<std::string>(plan.filas[0].back()).find("INDEX 1:"), std::string::npos);
  EXPECT_EQ(filas("SELECT codigo FROM movi WHERE fecha = ?1 ORDER BY codigo", {std::string("20240301")}).filas,
            (std::vector<std::vector<Dato>>{{std::string("A1")}, {std::string("C3")}}));
  EXPECT_EQ(filas("SELECT codigo FROM movi WHERE fecha = ?1", {std::string("20240306")}).filas.size(), 0u);
  EXPECT_EQ(filas("SELECT codigo FROM movi WHERE fecha = ?1", {std::string("")}).filas,
            (std::vector<std::vector<Dato>>{{std::string("B7")}}));
}

TEST_F(ConsultaTest, PutsTheTablesRowAndOrderBack) {
  ASSERT_TRUE(tabla_->set_order("codigo").is_ok());
  ASSERT_TRUE(tabla_->seek("B7"));
  const uint32_t fila = tabla_->recno();
  (void)filas("SELECT * FROM movi WHERE codigo = ?1", {std::string("A1")});
  (void)filas("SELECT * FROM movi");
  EXPECT_EQ(tabla_->order(), "codigo");
  EXPECT_EQ(tabla_->recno(), fila);
}

TEST_F(ConsultaTest, ParametersAreValuesNeverSql) {
  const std::string ataque = "A1' OR '1'='1";
  EXPECT_TRUE(filas("SELECT * FROM movi WHERE codigo = ?1", {ataque}).filas.empty());
  EXPECT_FALSE(con_->ejecuta("SELECT 1; DROP TABLE movi").is_ok());
  EXPECT_FALSE(con_->expone("movi; DROP", *tabla_).is_ok());
  EXPECT_FALSE(con_->consulta("SELECT ?1, ?2", {int64_t(1)}).is_ok());
}

TEST_F(ConsultaTest, ResultSetsKeepTheirRowsInOrderAndAreReplaced) {
  ASSERT_TRUE(con_->crea_resultado("rep_01", "SELECT codigo, cantidad FROM movi WHERE origen = ?1 ORDER BY cantidad DESC",
                                   {std::string("F")}).is_ok());
  auto f = con_->lee("rep_01");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->filas, (std::vector<std::vector<Dato>>{{std::string("B7"), int64_t(4000000)},
                                                      {std::string("A1"), int64_t(2500000)},
                                                      {std::string("A1"), int64_t(125000)}}));
  ASSERT_TRUE(con_->crea_resultado("rep_01", "SELECT codigo FROM movi WHERE origen = ?1", {std::string("D")}).is_ok());
  f = con_->lee("rep_01");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->filas, (std::vector<std::vector<Dato>>{{std::string("A10")}}));
}

TEST_F(ConsultaTest, ACopiedResultSetKeepsItsRowsInOrder) {
  ASSERT_TRUE(con_->crea_resultado("rep_01", "SELECT codigo, cantidad FROM movi ORDER BY cantidad DESC").is_ok());
  ASSERT_TRUE(con_->crea_resultado("rep_02", "SELECT 1 AS x").is_ok());  // replaced by the copy
  ASSERT_TRUE(con_->copia_resultado("rep_01", "rep_02").is_ok());
  auto original = con_->lee("rep_01"), copia = con_->lee("rep_02");
  ASSERT_TRUE(original && copia);
  EXPECT_EQ(copia->columnas, (std::vector<std::string>{"codigo", "cantidad"}));
  EXPECT_EQ(copia->filas, original->filas);
  EXPECT_EQ(copia->filas.front(), (std::vector<Dato>{std::string("B7"), int64_t(4000000)}));
  EXPECT_FALSE(con_->copia_resultado("rep_01", "rep; DROP").is_ok());
}

// The grouped sums "grupos" computes itself give the rows SQLite's GROUP BY gives over a native
// copy of the live rows: keys in SQLite's order (the blank date first, text byte by byte, so
// "a1" apart from "A1"), negative numbers, products, filters with text or number bounds, a
// NULL bound keeping nothing, deleted rows left out.
TEST_F(ConsultaTest, GroupedSumsAgreeWithSqlitesGroupBy) {
  for (const auto& fila : std::vector<std::vector<Value>>{
           {Value::of_text("a1"), Value::of_number("-0.5"), Value::of_date("20240301"), Value::of_text("F")},
           {Value::of_text("A"), Value::of_number("1.001"), Value::of_date(""), Value::of_text("F")},
           {Value::of_text("A1"), Value::of_number("-2.25"), Value::of_date("20240302"), Value::of_text("D")},
           {Value::of_text(""), Value::of_number("7"), Value::of_date("20240303"), Value::of_text("")}})
    ASSERT_TRUE(tabla_->append(fila).is_ok());
  ASSERT_TRUE(con_->ejecuta("CREATE TEMP TABLE nativa AS SELECT * FROM movi").is_ok());
  // The product as the program's decimals round it, halves away from zero, in plain SQL.
  const std::string producto =
      "(CASE WHEN cantidad * cantidad >= 0 THEN (cantidad * cantidad + 500000) / 1000000"
      " ELSE (cantidad * cantidad - 500000) / 1000000 END)";
  struct Caso {
    std::string grupos, nativa;
    std::vector<Dato> params;
  };
  const std::string suma = "SELECT k1, k2, s1, s2, filas FROM grupos WHERE tablas = 'movi' AND claves = 'codigo, origen'"
                           " AND sumas = 'cantidad, cantidad*cantidad'";
  const std::string nativa = "SELECT codigo, origen, sum(cantidad), sum(" + producto + "), count(*) FROM nativa";
  const std::string grupo = " GROUP BY codigo, origen ORDER BY codigo, origen";
  const std::vector<Caso> casos = {
      {suma, nativa + grupo, {}},
      {suma + " AND rango = 'fecha' AND desde = ?1 AND hasta = ?2", nativa + " WHERE fecha BETWEEN ?1 AND ?2" + grupo,
       {std::string(""), std::string("99999999")}},
      {suma + " AND rango = 'fecha' AND desde = ?1 AND hasta = ?2", nativa + " WHERE fecha BETWEEN ?1 AND ?2" + grupo,
       {std::string("20240302"), int64_t(20240305)}},
      {suma + " AND rango = 'fecha' AND desde = ?1", nativa + " WHERE fecha >= ?1" + grupo, {std::monostate{}}},
      {suma + " AND rango = 'cantidad' AND hasta = ?1", nativa + " WHERE cantidad <= ?1" + grupo, {std::string("0")}},
      {suma + " AND igual = 'origen' AND valor = ?1", nativa + " WHERE origen = ?1" + grupo, {std::string("F")}},
      {suma + " AND igual = 'origen' AND valor = ?1 AND rango = 'fecha' AND desde = ?2 AND hasta = ?3",
       nativa + " WHERE origen = ?1 AND fecha BETWEEN ?2 AND ?3" + grupo,
       {std::string("F"), std::string("20240301"), std::string("20240305")}},
      {"SELECT k1, filas FROM grupos('movi', 'fecha') ORDER BY k1", "SELECT fecha, count(*) FROM nativa GROUP BY fecha", {}},
      {"SELECT k1, s1 FROM grupos('movi', 'pagado', 'cantidad')",
       "SELECT pagado, sum(cantidad) FROM nativa GROUP BY pagado", {}},
      {"SELECT * FROM grupos('movi', 'codigo', '', 'fecha', ?1, ?2)",
       "SELECT 1 FROM nativa WHERE fecha BETWEEN ?1 AND ?2 GROUP BY codigo", {std::string("2025"), std::string("2026")}},
  };
  for (const Caso& c : casos) EXPECT_EQ(filas(c.grupos, c.params).filas, filas(c.nativa, c.params).filas) << c.grupos;
  EXPECT_EQ(filas("EXPLAIN QUERY PLAN " + suma + " ORDER BY k1, k2").filas.size(), 1u);  // no sorter of SQLite's
}

// The code filter of "grupos" is the reports' rule: the stored code padded to its field's width
// equals the typed one over the shorter of the two, case counting; "" keeps every row.
TEST_F(ConsultaTest, GroupedRowsTakeAShortCodeAsAPrefix) {
  ASSERT_TRUE(tabla_->append({Value::of_text("a1"), Value::of_number("1")}).is_ok());
  ASSERT_TRUE(tabla_->append({Value::of_text("\xc3\x91" "1"), Value::of_number("2")}).is_ok());
  ASSERT_TRUE(con_->ejecuta("CREATE TEMP TABLE nativa AS SELECT * FROM movi").is_ok());
  // movi.codigo is 6 characters wide.
  const std::string regla = " WHERE ?1 = '' OR substr(substr(codigo || '      ', 1, 6), 1, min(6, length(?1))) ="
                            " substr(?1, 1, min(6, length(?1)))";
  for (const std::string codigo : {"", "A", "A1", "a1", "A1 ", "A10", "A10   X", "B7", "\xc3\x91", "Z"}) {
    EXPECT_EQ(filas("SELECT k1, s1 FROM grupos WHERE tablas = 'movi' AND claves = 'codigo' AND sumas = 'cantidad'"
                    " AND codigos = 'codigo' AND codigo = ?1",
                    {codigo})
                  .filas,
              filas("SELECT codigo, sum(cantidad) FROM nativa" + regla + " GROUP BY codigo", {codigo}).filas)
        << "'" << codigo << "'";
  }
  EXPECT_TRUE(filas("SELECT k1 FROM grupos WHERE tablas = 'movi' AND claves = 'codigo' AND codigos = 'codigo'"
                    " AND codigo = NULL")
                  .filas.empty());
}

// Over two tables with every column a key, "grupos" is SQL's UNION: each row once, in order,
// each table with its own fields for the keys and the filters (a whole number for a constant).
TEST_F(ConsultaTest, GroupingTwoTablesIsTheirUnion) {
  ASSERT_TRUE(tabla_->append({Value::of_text("A1"), Value::of_number("2.5"), Value::of_date("20240301"),
                              Value::of_text("F")}).is_ok());  // a repeat of the first row
  auto otra = dbf::Table::create((dir_ / "otra.dbf").string(),
                                 {{"item", 'C', 10}, {"emision", 'D', 8}, {"costo", 'N', 12, 2}});
  ASSERT_TRUE(otra);
  ASSERT_TRUE((*otra)->append_rows({{Value::of_text("A1"), Value::of_date("20240301"), Value::of_number("2.5")},
                                    {Value::of_text("A100"), Value::of_date("20240309"), Value::of_number("-1")},
                                    {Value::of_text("B7"), Value::of_date(""), Value::of_number("0")}})
                  .is_ok());
  ASSERT_TRUE(con_->expone("otra", **otra).is_ok());
  ASSERT_TRUE(con_->ejecuta("CREATE TEMP TABLE nativa AS SELECT * FROM movi").is_ok());
  ASSERT_TRUE(con_->ejecuta("CREATE TEMP TABLE nativa2 AS SELECT * FROM otra").is_ok());
  for (const std::vector<Dato>& p : {std::vector<Dato>{std::string(""), std::string("99999999"), std::string("")},
                                     std::vector<Dato>{std::string("20240301"), std::string("20240331"), std::string("A1")}}) {
    const std::string regla = " AND (?3 = '' OR substr(c || '          ', 1, min(w, length(?3))) = substr(?3, 1, min(w, length(?3))))";
    EXPECT_EQ(filas("SELECT k2 AS fecha, k1 AS codigo, k3 AS cantidad, k4 AS costo FROM grupos("
                    "'movi; otra', 'codigo, fecha, cantidad, 0; item, emision, 0, costo', '', 'fecha; emision', ?1, ?2)"
                    " WHERE codigos = 'codigo; item' AND codigo = ?3 ORDER BY k1, k2, k3, k4",
                    p)
                  .filas,
              filas("SELECT fecha, codigo, cantidad, 0 AS costo FROM (SELECT *, codigo AS c, 6 AS w FROM nativa)"
                    " WHERE fecha BETWEEN ?1 AND ?2" + regla +
                    " UNION SELECT emision, item, 0, costo FROM (SELECT *, item AS c, 10 AS w FROM nativa2)"
                    " WHERE emision BETWEEN ?1 AND ?2" + regla + " ORDER BY codigo, fecha, cantidad, costo",
                    p)
                  .filas);
  }
  auto f = con_->consulta("SELECT * FROM grupos('movi; nadie', 'codigo')");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.status().message().rfind("nadie: ", 0), 0u) << f.status().message();
  for (const char* mal : {"SELECT * FROM grupos('movi', 'codigo', 'origen')", "SELECT * FROM grupos('movi', 'nada')",
                          "SELECT * FROM grupos('movi; otra', 'codigo; item, costo')", "SELECT * FROM grupos('movi')"})
    EXPECT_FALSE(con_->consulta(mal)) << mal;
  con_.reset();  // before the table it reads
}

// Rows that mostly make groups of their own are grouped by sorting instead of looking each up:
// groups met again after that are still one row, their sums added.
TEST_F(ConsultaTest, ManySmallGroupsAreStillOneRowEach) {
  std::vector<std::vector<Value>> filas_nuevas;
  for (int i = 0; i < 20000; ++i)
    filas_nuevas.push_back({Value::of_text("C" + std::to_string(i % 18000)), Value::of_number(std::to_string(i % 7 - 3)),
                            Value::of_date(i % 5 ? "20240301" : ""), Value::of_text(i % 3 ? "F" : "D")});
  ASSERT_TRUE(tabla_->append_rows(filas_nuevas).is_ok());
  ASSERT_TRUE(con_->ejecuta("CREATE TEMP TABLE nativa AS SELECT * FROM movi").is_ok());
  const Filas propias = filas("SELECT k1, k2, s1, filas FROM grupos('movi', 'codigo, fecha', 'cantidad')");
  EXPECT_EQ(propias.filas,
            filas("SELECT codigo, fecha, sum(cantidad), count(*) FROM nativa GROUP BY codigo, fecha ORDER BY codigo, fecha")
                .filas);
  EXPECT_GT(propias.filas.size(), 18000u);
}

TEST_F(ConsultaTest, ADamagedRowEndsTheQueryNamingTheTable) {
  // The third row's quantity becomes text that is no number.
  reescribe(2, 6, "  x.yz    ");
  for (const char* sql : {"SELECT sum(cantidad) FROM movi", "SELECT codigo FROM movi WHERE cantidad > 0",
                          "SELECT k1, s1 FROM grupos('movi', 'codigo', 'cantidad')"}) {
    auto f = con_->consulta(sql);
    ASSERT_FALSE(f) << sql;
    EXPECT_EQ(f.status().message().rfind("movi: ", 0), 0u) << f.status().message();
  }
}

// A date that cannot be, outside the range asked for, still ends the query: the range is never
// decided from bytes that are no date.
TEST_F(ConsultaTest, AnImpossibleDateOutsideTheRangeEndsTheGroupedQuery) {
  reescribe(1, 6 + 10, "20241399");  // the second row's date, after a valid one
  auto f = con_->consulta("SELECT k1, s1 FROM grupos('movi', 'codigo', 'cantidad', 'fecha', ?1, ?2, 'origen', 'F')",
                          {std::string("20240301"), std::string("20240301")});
  ASSERT_FALSE(f);
  EXPECT_EQ(f.status().message().rfind("movi: ", 0), 0u) << f.status().message();
}

}  // namespace
}  // namespace qv::sql
