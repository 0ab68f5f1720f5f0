// Report layouts, cell texts, totals, the date presets and the spreadsheet exports.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>


#include "frame_testing.h"
#include "hoja_testing.h"
#include "reports/exporta.h"
#include "reports/formato.h"
#include "resultados_testing.h"

namespace qv::reports {
namespace {

namespace fs = std::filesystem;

// The layouts are read from the source tree, so these tests need no installed program.
fs::path carpeta_formatos() { return fs::path(QV_SOURCE_DIR) / "app" / "reports" / "formatos"; }

TEST(FormatoTest, EveryShippedLayoutReadsAndFitsItsResultSet) {
  for (const auto& forma : test::formas_resultado()) {
    SCOPED_TRACE(forma.formato);
    const LecturaFormato l = lee_formato(carpeta_formatos(), QString::fromLatin1(forma.formato));
    ASSERT_TRUE(l.formato) << l.error.toStdString();
    // The sample result has the columns this report delivers, with three rows, so the layout is
    // checked against the shape it will really meet.
    const Resultado r = test::resultado_de_muestra(forma, 3);
    // An empty text means that the layout has no objection to the result.
    EXPECT_EQ(revisa_formato(*l.formato, r), QString());
  }
  // Nothing in the folder that no report asks for.
  int archivos = 0;
  // Adds one for each file ending in .json; other files in the folder do not count.
  for (const auto& e : fs::directory_iterator(carpeta_formatos())) archivos += e.path().extension() == ".json";
  // The loop above has shown that every listed layout can be read, so a higher file count points
  // to a layout that no report in the list uses. A new layout therefore needs its entry in
  // formas_resultado as well.
  EXPECT_EQ(archivos, static_cast<int>(test::formas_resultado().size()));
}

TEST(FormatoTest, ProgramFolderLayoutsComeFirst) {
  const fs::path dir = test::make_temp_dir("qvformato");
  fs::create_directories(dir / "formatos");
  EXPECT_EQ(localiza_formatos(dir), dir / "formatos");
  // The folder "otro" has no formatos inside, so the search falls back to the source tree.
  EXPECT_EQ(localiza_formatos(dir / "otro"), carpeta_formatos()) << "a build that is not installed reads its sources";
  fs::remove_all(dir);
}

struct MalFormato {
  const char* caso;
  const char* nombre;
  const char* json;
  const char* dice;  // part of the message
};

TEST(FormatoTest, DamagedOrUnusableLayoutsAreRefusedWithTheirName) {
  // Each text breaks one rule, so the expected fragment shows which check refused it. The last one
  // is valid JSON but an array, which must be refused before any column is looked for.
  const MalFormato casos[] = {
      {"json_danado", "rep_x", "{\"columnas\": [", "texto dañado"},
      {"sin_columnas", "rep_x", "{\"columnas\": []}", "no tiene columnas"},
      {"sin_campo", "rep_x", "{\"columnas\": [{\"titulo\": \"A\"}]}", "no dice su campo"},
      {"ancho_cero", "rep_x", "{\"columnas\": [{\"campo\": \"a\", \"ancho\": 0}]}", "ancho fuera"},
      {"alineacion", "rep_x", "{\"columnas\": [{\"campo\": \"a\", \"alinea\": \"arriba\"}]}", "alineación"},
      {"orientacion", "rep_x", "{\"orientacion\": \"diagonal\", \"columnas\": [{\"campo\": \"a\"}]}", "orientación"},
      {"no_objeto", "rep_x", "[1, 2]", "no es un objeto"},
  };
  for (const MalFormato& c : casos) {
    SCOPED_TRACE(c.caso);
    const LecturaFormato l = lee_formato_texto(c.json, QString::fromLatin1(c.nombre));
    EXPECT_FALSE(l.formato);
    // The message has to name the layout, since the text alone does not say which report it
    // belongs to.
    EXPECT_TRUE(l.error.contains(QStringLiteral("rep_x"))) << l.error.toStdString();
    EXPECT_TRUE(l.error.contains(QString::fromUtf8(c.dice))) << l.error.toStdString();
  }
  // A name that could leave the folder is never looked up; a missing file names its path.
  for (const char* n : {"../rep_clientes", "rep/clientes", "", "REP_CLIENTES"})
    EXPECT_FALSE(lee_formato(carpeta_formatos(), QString::fromLatin1(n)).formato) << n;
  // A well-formed name gets as far as the folder, and the error then names the file with its
  // extension.
  const LecturaFormato falta = lee_formato(carpeta_formatos(), QStringLiteral("rep_no_existe"));
  EXPECT_TRUE(falta.error.contains(QStringLiteral("rep_no_existe.json"))) << falta.error.toStdString();
}

TEST(FormatoTest, LayoutNamingAColumnTheResultLacksIsReported) {
  // The result below has venta but no costo: reading the layout succeeds, and the mismatch only
  // appears when it is held against a result.
  const auto l = lee_formato_texto("{\"columnas\": [{\"campo\": \"venta\"}, {\"campo\": \"costo\"}]}", "rep_x");
  ASSERT_TRUE(l.formato);
  Resultado r;
  r.nombre = QStringLiteral("repx_01");
  r.columnas = {{QStringLiteral("venta"), TipoColumna::Numero, 2}};
  EXPECT_EQ(revisa_formato(*l.formato, r),
            QStringLiteral("El formato de reporte rep_x pide la columna costo, que el resultado repx_01 no tiene."));
}

TEST(FormatoTest, CellsInTheDisplayConvention) {
  const Columna monto{QStringLiteral("venta"), TipoColumna::Numero, 2};
  const Columna forma{QStringLiteral("formapago"), TipoColumna::Numero, 0};
  const Columna texto{QStringLiteral("nombre"), TipoColumna::Texto, 0};
  const Columna fecha{QStringLiteral("fecha"), TipoColumna::Fecha, 0};
  ColumnaFormato tres;
  // A layout's decimals override the column's own: 2 in a column with two decimals becomes "2,000"
  // with this setting.
  tres.decimales = 3;
  ColumnaFormato etiquetas;
  // Labels are looked up by the value's text, so the number 1 matches the key "1". A value without
  // a label, such as 3, is shown as it is.
  etiquetas.textos = {{QStringLiteral("1"), QStringLiteral("Efectivo")}, {QStringLiteral("F"), QStringLiteral("Venta")}};

  EXPECT_EQ(texto_celda(*Decimal::parse("1234567.5"), monto, nullptr), QStringLiteral("1.234.567,50"));
  EXPECT_EQ(texto_celda(*Decimal::parse("-0.5"), monto, nullptr), QStringLiteral("-0,50"));
  // Halves round away from zero: 0.125 with two decimals gives 0,13, where rounding to even would
  // give 0,12.
  EXPECT_EQ(texto_celda(*Decimal::parse("0.125"), monto, nullptr), QStringLiteral("0,13"));
  EXPECT_EQ(texto_celda(*Decimal::parse("2"), monto, &tres), QStringLiteral("2,000"));
  // Only the length is compared: the largest value must keep all its digits and thousands
  // separators.
  EXPECT_EQ(texto_celda(Decimal::max(), monto, nullptr).size(), QStringLiteral("9.223.372.036.854,78").size());
  EXPECT_EQ(texto_celda(Decimal(1), forma, &etiquetas), QStringLiteral("Efectivo"));
  EXPECT_EQ(texto_celda(Decimal(3), forma, &etiquetas), QStringLiteral("3"));
  EXPECT_EQ(texto_celda(QStringLiteral("F"), texto, &etiquetas), QStringLiteral("Venta"));
  // Trailing blanks are cut from a text cell.
  EXPECT_EQ(texto_celda(QStringLiteral("AZÚCAR   "), texto, nullptr), QStringLiteral("AZÚCAR"));
  EXPECT_EQ(texto_celda(QDate(2024, 2, 29), fecha, nullptr), QStringLiteral("29.02.2024"));
  EXPECT_EQ(texto_celda(QDate(), fecha, nullptr), QString());
  // An empty cell in a number column is shown as nothing, not as 0,00.
  EXPECT_EQ(texto_celda(std::monostate{}, monto, nullptr), QString());
  EXPECT_EQ(texto_celda(true, texto, nullptr), QStringLiteral("Si"));
}

TEST(FormatoTest, TotalsSumMarkedNumberColumnsAndGiveUpOnOverflow) {
  // nombre is marked for a total although it holds text, and iva is a number that is not marked;
  // neither may get a total, for different reasons.
  const auto l = lee_formato_texto(
      "{\"columnas\": [{\"campo\": \"nombre\", \"total\": true}, {\"campo\": \"venta\", \"total\": true},"
      " {\"campo\": \"iva\"}]}",
      "rep_x");
  ASSERT_TRUE(l.formato);
  Resultado r;
  r.columnas = {{QStringLiteral("nombre"), TipoColumna::Texto, 0},
                {QStringLiteral("venta"), TipoColumna::Numero, 2},
                {QStringLiteral("iva"), TipoColumna::Numero, 2}};
  r.filas = {{QStringLiteral("A"), *Decimal::parse("10.25"), *Decimal::parse("1")},
             {QStringLiteral("B"), std::monostate{}, *Decimal::parse("1")},
             {QStringLiteral("C"), *Decimal::parse("-3.05"), *Decimal::parse("1")}};
  // The last argument lists the row indexes to add up, so a report that shows only some rows can
  // total just those.
  auto t = totales(*l.formato, r, {0, 1, 2});
  ASSERT_EQ(t.size(), 3u);
  EXPECT_FALSE(t[0]);
  // 10.25, an empty cell and -3.05 give 7.20; the empty cell adds nothing and does not spoil the
  // sum.
  EXPECT_EQ(t[1], Decimal::parse("7.2"));
  EXPECT_FALSE(t[2]) << "not marked";
  // Row 1 has an empty venta, so the total is 0. A marked number column still has a total when
  // there is nothing to add, unlike an unmarked one.
  EXPECT_EQ(totales(*l.formato, r, {1})[1], Decimal(0)) << "only the rows shown";
  // Two maximum values cannot be added within Decimal's range; the column then has no total
  // instead of a wrong one or an exception.
  r.filas[0][1] = Decimal::max();
  r.filas[1][1] = Decimal::max();
  EXPECT_FALSE(totales(*l.formato, r, {0, 1, 2})[1]);
}

TEST(FormatoTest, OnlyTheAllRowsConditionIsUnderstood) {
  Resultado r;
  r.filas.resize(3);
  EXPECT_EQ(filas_de(r, QStringLiteral("verdad")), (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(filas_de(r, QString()), (std::vector<size_t>{0, 1, 2}));
  // An unknown condition gives no list at all. Returning every row or an empty list would look
  // like a valid answer to a filter that was never applied.
  EXPECT_FALSE(filas_de(r, QStringLiteral("saldo > 0")));
}

struct ExportaTest : ::testing::Test {
  void SetUp() override {
    dir_ = test::make_temp_dir("qvexporta");
    r_.nombre = QStringLiteral("repfac_01");
    r_.columnas = {{QStringLiteral("numero"), TipoColumna::Texto, 0},
                   {QStringLiteral("fecha"), TipoColumna::Fecha, 0},
                   {QStringLiteral("nombre"), TipoColumna::Texto, 0},
                   {QStringLiteral("venta"), TipoColumna::Numero, 2}};
    // The rows hold the awkward cases: a separator and quotes inside a text, a null date, a text
    // that starts like a formula, and a negative amount below one.
    r_.filas = {{QStringLiteral("0000000001"), QDate(2026, 3, 9), QStringLiteral("PEÑA; \"EL GORDO\""),
                 *Decimal::parse("1234.5")},
                {QStringLiteral("0000000002"), QDate(), QStringLiteral("=1+1"), *Decimal::parse("-0.05")}};
    // The layout names only venta, so the exports must take that heading from it and use the plain
    // field names for the other columns.
    const auto l = lee_formato_texto("{\"columnas\": [{\"campo\": \"venta\", \"titulo\": \"Venta Bs.\"}]}", "rep_x");
    f_ = *l.formato;
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string lee(const fs::path& p) { return test::lee_archivo(p); }
  static std::string miembro(const fs::path& zip, const char* nombre) { return test::miembro_zip(zip, nombre); }
  fs::path dir_;
  Resultado r_;
  Formato f_;
};

TEST_F(ExportaTest, CsvAsASpanishSpreadsheetReadsIt) {
  ASSERT_EQ(exporta_csv(r_, &f_, dir_ / "r.csv"), QString());
  // The file starts with the UTF-8 byte order mark and ends its lines with CR LF. The name is
  // quoted because it contains a semicolon and quotes, and its inner quotes are doubled. Amounts
  // use a decimal comma and no thousands separator (1234.5 gives 1234,50), and a null date leaves
  // an empty field.
  EXPECT_EQ(lee(dir_ / "r.csv"),
            "\xEF\xBB\xBFnumero;fecha;nombre;Venta Bs.\r\n"
            "0000000001;09/03/2026;\"PEÑA; \"\"EL GORDO\"\"\";1234,50\r\n"
            "0000000002;;'=1+1;-0,05\r\n");
  // The folder does not exist, so the export must return an error text.
  EXPECT_FALSE(exporta_csv(r_, &f_, dir_ / "no" / "hay" / "r.csv").isEmpty());
}

TEST_F(ExportaTest, WorkbookHoldsNumbersAndDatesAsSuchWhateverTheLocale) {
  // A German locale writes "1234,5" through printf; the workbook must still say 1234.5.
  const char* antes = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that the first one
  // returned.
  const std::string guardado = antes ? antes : "C";
  // When the locale is not installed, setlocale returns null and changes nothing; the export is
  // still checked, only without the German decimal comma.
  const bool aleman = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  const QString error = exporta_xlsx(r_, &f_, dir_ / "r.xlsx");
  // Restored before the assertion, so that a failed export cannot leave the German locale to the
  // tests that follow.
  std::setlocale(LC_ALL, guardado.c_str());
  ASSERT_EQ(error, QString());
  // No partial file may remain beside a workbook that was written successfully.
  EXPECT_FALSE(fs::exists(dir_ / "r.xlsx.part"));
  const std::string hoja = miembro(dir_ / "r.xlsx", "xl/worksheets/sheet1.xml");
  const std::string textos = miembro(dir_ / "r.xlsx", "xl/sharedStrings.xml");
  const std::string estilos = miembro(dir_ / "r.xlsx", "xl/styles.xml");
  ASSERT_FALSE(hoja.empty());
  EXPECT_NE(hoja.find("<v>1234.5</v>"), std::string::npos) << hoja;
  EXPECT_NE(hoja.find("<v>-0.05</v>"), std::string::npos) << hoja;
  // Spreadsheet dates count days: 1 January 2026 is 46023, and 67 days later, on 9 March, it is
  // 46090.
  EXPECT_NE(hoja.find("<v>46090</v>"), std::string::npos) << "9 March 2026 as a date serial: " << hoja;
  EXPECT_EQ(hoja.find("<f>"), std::string::npos) << "a text is never a formula";
  EXPECT_NE(textos.find("Venta Bs."), std::string::npos);
  // The formula-like text sits among the shared strings without the CSV's apostrophe.
  EXPECT_NE(textos.find("=1+1"), std::string::npos);
  EXPECT_NE(textos.find("PEÑA"), std::string::npos);
  // Display formats live in the styles part; the cells themselves keep the bare number and the
  // date serial.
  EXPECT_NE(estilos.find("#,##0.00"), std::string::npos);
  EXPECT_NE(estilos.find("dd/mm/yyyy"), std::string::npos);
  if (!aleman) GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed: locale part not exercised";
  EXPECT_FALSE(exporta_xlsx(r_, &f_, dir_ / "no" / "hay" / "r.xlsx").isEmpty());
}

// Text that a spreadsheet would run as a formula stays text: an apostrophe in the CSV, a string
// cell in the workbook. Numbers, negative ones included, stay numbers.
TEST_F(ExportaTest, TextThatLooksLikeAFormulaNeverRuns) {
  struct Caso {
    const char* texto;
    const char* csv;  // the field as the CSV writes it
  };
  // The first six start with a character that gets the apostrophe: =, +, -, @, a tab or a carriage
  // return. The apostrophe goes inside the quotes when the field also needs quoting, as with the
  // carriage return. In the last two the sign stands further in, and the text stays unchanged.
  const Caso casos[] = {
      {"=HYPERLINK(\"http://x.example/\";\"Premio\")", "\"'=HYPERLINK(\"\"http://x.example/\"\";\"\"Premio\"\")\""},
      {"+58 212 5551234", "'+58 212 5551234"},
      {"-2+3", "'-2+3"},
      {"@SUMA(A1:A9)", "'@SUMA(A1:A9)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "\"'\r=1\""},
      {"A=1", "A=1"},
      {"ARROZ - 1 KG", "ARROZ - 1 KG"},
  };
  Resultado r;
  r.columnas = {{QStringLiteral("nombre"), TipoColumna::Texto, 0}, {QStringLiteral("venta"), TipoColumna::Numero, 2}};
  // Each row also carries -1.5: a number that begins with a minus must come out as -1,50 without
  // an apostrophe, unlike the text "-2+3".
  for (const Caso& c : casos) r.filas.push_back({QString::fromUtf8(c.texto), *Decimal::parse("-1.5")});
  ASSERT_EQ(exporta_csv(r, nullptr, dir_ / "f.csv"), QString());
  std::string esperado = "\xEF\xBB\xBFnombre;venta\r\n";
  for (const Caso& c : casos) esperado += std::string(c.csv) + ";-1,50\r\n";
  EXPECT_EQ(lee(dir_ / "f.csv"), esperado);

  ASSERT_EQ(exporta_xlsx(r, nullptr, dir_ / "f.xlsx"), QString());
  const auto celdas = test::celdas_xlsx(dir_ / "f.xlsx");
  for (size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].texto);
    // Sheet rows count from one and the first holds the headings, so case 0 is in row 2.
    const std::string fila = std::to_string(i + 2);
    ASSERT_TRUE(celdas.count("A" + fila));
    // Type "s" marks a shared string, which a spreadsheet shows without evaluating it; "n" below
    // marks a number.
    EXPECT_EQ(celdas.at("A" + fila).tipo, "s");
    EXPECT_EQ(celdas.at("A" + fila).valor, casos[i].texto) << "the workbook keeps the text as it is";
    EXPECT_EQ(celdas.at("B" + fila).tipo, "n");
    EXPECT_EQ(celdas.at("B" + fila).valor, "-1.5");
  }
}

}  // namespace
}  // namespace qv::reports
