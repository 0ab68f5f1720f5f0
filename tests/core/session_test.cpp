/*
 * Checks how the settings tables become the values of a Session at start-up. inicio resets the
 * session, reads the tables, leaves fiscal empty and returns a list of failures, which is empty
 * when all went well. var_sistema, var_impresora and datos_empresa do parts of that reading and
 * are also tested alone. The tests prepare rows or damaged files in a temporary directory, run one
 * of these and compare the session's fields. The last ones cover the font text, the test-mode
 * marker and the tax number without any table.
 */
#include "frame/session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "case_name.h"
#include "frame/arranque.h"
#include "frame_testing.h"
#include "print.h"

namespace qv::test {
namespace fs = std::filesystem;

// s_ is made only after the base SetUp, from the same directory that db_ works in, so session and
// tables belong together.
struct SessionTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    s_ = Session::en(dir_);
  }
  // Sets fields of the first row of a table (appending one when it is empty), then closes it.
  void set_row(const char* table, std::initializer_list<std::pair<const char*, dbf::Value>> values) {
    // Opening puts the table on its first row; eof right after that means it has no rows. The
    // close at the end matters, since datos_empresa reads the current row of a table it finds
    // open.
    ASSERT_TRUE(db_->abrir(table)) << db_->ultimo_error().message();
    if (tabla(table).eof()) {
      ASSERT_TRUE(tabla(table).append_blank().is_ok());
    }
    for (const auto& [field, v] : values) {
      Status st = tabla(table).replace(field, v);
      ASSERT_TRUE(st.is_ok()) << st.message();
    }
    db_->cerrar(table);
  }
  // Counts through a second Datos on the same directory, so the open tables and the selection of
  // db_ stay as they are. The 0 for a table that didn't open can't pass for an empty one, because
  // the EXPECT has failed by then.
  uint32_t fiscal_rows() {
    Datos probe(dir_);
    EXPECT_TRUE(probe.abrir("fiscal"));
    return probe.tabla("fiscal") ? probe.tabla("fiscal")->count() : 0;
  }
  Session s_;
};

TEST_F(SessionTest, DefaultsBeforeAnyTableIsRead) {
  EXPECT_EQ(s_.zudat, dir_ / "datos");
  EXPECT_EQ(s_.c_modelo, "2");
  EXPECT_EQ(s_.c_tipo, "1");
  EXPECT_EQ(s_.c_aviso, "Aviso del Sistema");
  EXPECT_EQ(s_.miproyecto, QStringLiteral("PUNTO DE VENTA\n*** Quelvo ***\nv4.3 - 07.Mar.22"));
  EXPECT_EQ(s_.xanchoven, 1000);
  EXPECT_EQ(s_.xaltoven, 640);
  EXPECT_TRUE(s_.c_cambiodeldia.is_zero());
  EXPECT_FALSE(s_.swprueba);
}

TEST_F(SessionTest, StartUpReadsTheShippedSettingsAndLeavesNoTableOpen) {
  // A leftover from an earlier session, to show that inicio starts from the defaults and doesn't
  // just overwrite what it reads.
  s_.c_usuario = "QUEDA DE ANTES";
  EXPECT_TRUE(inicio(*db_, s_).empty());
  EXPECT_TRUE(db_->abiertas().empty());
  EXPECT_EQ(s_.c_usuario, "");  // every value back to its default
  EXPECT_EQ(s_.c_monedalocal, "BS");
  EXPECT_EQ(s_.c_fuente, "Courier");
  EXPECT_EQ(s_.c_tamano, 8);
  EXPECT_EQ(s_.c_ancho, 40);
  EXPECT_EQ(s_.c_puerto, "COM1");
  EXPECT_EQ(s_.c_maquina, "");
  EXPECT_EQ(s_.zempresa, "");  // no company yet
  EXPECT_EQ(s_.c_lacoma, ".");
  EXPECT_EQ(s_.c_elpunto, ",");
}

// Blanks go from both ends of the texts, except in the address, where those at the start stay. The
// rows are written first and a single start reads them all.
TEST_F(SessionTest, SettingsAreTrimmedIntoTheSession) {
  set_row("sistema", {{"moneda", dbf::Value::of_text(" VE")},
                      {"f_precio", dbf::Value::of_text("  xcosto*2  ")},
                      {"tiquera", dbf::Value::of_text("  EPSON  ")},
                      {"fuente", dbf::Value::of_text("Arial,10,B")},
                      {"ancho", dbf::Value::of_number("56")},
                      {"an_05", dbf::Value::of_number("")},
                      {"avance", dbf::Value::of_number("12")}});
  set_row("impresora", {{"modelo", dbf::Value::of_text("1")},
                        {"puerto", dbf::Value::of_text(" COM3 ")},
                        {"pie1", dbf::Value::of_text("  GRACIAS POR SU COMPRA")},
                        {"maquina", dbf::Value::of_text("Z1B1234567")}});
  set_row("xcontrol", {{"nombre", dbf::Value::of_text("  BODEGA LA ESQUINA  ")},
                       {"rif", dbf::Value::of_text("J-12345678-9")},
                       {"direccion", dbf::Value::of_text("  CALLE 1\nCARACAS   ")},
                       {"alicuota1", dbf::Value::of_number("12")},
                       {"porcen1", dbf::Value::of_number("75")}});

  ASSERT_TRUE(inicio(*db_, s_).empty());
  EXPECT_EQ(s_.c_monedalocal, "VE");
  EXPECT_EQ(s_.c_formulaprecio, "xcosto*2");
  EXPECT_EQ(s_.c_tiquera, "EPSON");
  EXPECT_EQ(s_.c_fuente, "Arial");
  EXPECT_EQ(s_.c_tamano, 10);
  EXPECT_EQ(s_.c_estilo, "B");
  EXPECT_EQ(s_.c_ancho, 56);
  EXPECT_EQ(s_.c_an_05, 0);  // blank reads as 0
  EXPECT_EQ(s_.c_avance, 12);
  EXPECT_EQ(s_.c_modelo, "1");
  EXPECT_EQ(s_.c_puerto, "COM3");
  EXPECT_EQ(s_.c_pie1, "GRACIAS POR SU COMPRA");
  EXPECT_EQ(s_.c_maquina, "Z1B1234567");
  EXPECT_EQ(s_.zempresa, "BODEGA LA ESQUINA");
  EXPECT_EQ(s_.mi_empresa, s_.zempresa);
  EXPECT_EQ(s_.zrif, "J-12345678-9");
  // Without dashes the number is "J123456789", ten characters; the last nine are kept, so the
  // letter drops out.
  EXPECT_EQ(s_.c_num_rif, "123456789");
  EXPECT_EQ(s_.mi_direccion, "  CALLE 1\nCARACAS");
  EXPECT_EQ(s_.mi_alicuota, Decimal(12));
  EXPECT_EQ(s_.mi_porcen, Decimal(75));
}

// Which company is read depends on the state of the table: open, its current row counts; closed,
// its first row does. Another table is selected meanwhile, and both paths must leave that
// selection alone.
TEST_F(SessionTest, TheCompanyIsTheCurrentRowOfAnOpenControlTable) {
  set_row("xcontrol", {{"nombre", dbf::Value::of_text("PRIMERA")}});
  ASSERT_TRUE(db_->abrir("xcontrol"));
  add("xcontrol", {"SEGUNDA"});  // appending moves to the new row
  ASSERT_TRUE(db_->abrir("movi"));
  EXPECT_TRUE(datos_empresa(*db_, s_).empty());
  EXPECT_EQ(s_.zempresa, "SEGUNDA");
  EXPECT_TRUE(db_->abierta("xcontrol"));
  EXPECT_EQ(db_->seleccionada(), "movi");
  // Closed, it is opened for the read, on its first row, and closed again.
  db_->cerrar("xcontrol");
  EXPECT_TRUE(datos_empresa(*db_, s_).empty());
  EXPECT_EQ(s_.zempresa, "PRIMERA");
  EXPECT_FALSE(db_->abierta("xcontrol"));
  EXPECT_EQ(db_->seleccionada(), "movi");
}

// One bad table must not stop the start. Its values stay at their defaults, and the failure names
// the routine and the table.
TEST_F(SessionTest, AnUnreadableSettingsTableIsReportedAndTheDefaultsStay) {
  fs::create_directories(zudat());
  write_file(zudat() / "sistema.dbf", "damaged");
  const std::vector<Fallo> fallos = inicio(*db_, s_);
  ASSERT_EQ(fallos.size(), 1u);
  EXPECT_EQ(fallos[0].rutina, "var_sistema");
  EXPECT_EQ(fallos[0].area, "sistema");
  EXPECT_EQ(s_.c_ancho, 40);
  EXPECT_EQ(s_.c_fuente, "Courier");
  EXPECT_EQ(s_.c_puerto, "COM1");  // the other tables were still read
  EXPECT_EQ(fiscal_rows(), 0u);    // and the start went on
}

TEST_F(SessionTest, AFieldMissingFromTheSettingsIsReportedByName) {
  fs::create_directories(zudat());
  // A copy, so that erasing the field leaves the shared definition of the table unchanged.
  TablaDef viejo = *tabla_def("impresora");
  std::erase_if(viejo.campos, [](const dbf::FieldDef& f) { return f.name == "maquina"; });
  auto t = crea_tabla(zudat() / "impresora", viejo);
  ASSERT_TRUE(t.is_ok());
  // Values go in by field position: the first ends up in c_tipo and the third in c_puerto. The
  // table has to be closed before var_impresora opens it by way of db_.
  ASSERT_TRUE(t.value()->append({dbf::Value::of_text("2"), dbf::Value::of_text("1"), dbf::Value::of_text("COM2")}).is_ok());
  ASSERT_TRUE(t.value()->close().is_ok());

  // A value that neither the default nor a blank field would give, so finding it afterwards proves
  // that the missing field left the session value untouched.
  s_.c_maquina = "ANTES";
  const std::vector<Fallo> fallos = var_impresora(*db_, s_);
  ASSERT_EQ(fallos.size(), 1u);
  EXPECT_TRUE(fallos[0].mensaje.contains("impresora.maquina")) << fallos[0].mensaje.toStdString();
  EXPECT_EQ(s_.c_maquina, "ANTES");
  EXPECT_EQ(s_.c_tipo, "2");
  EXPECT_EQ(s_.c_puerto, "COM2");
}

// A table without rows is not a failure: texts read as "" and numbers as 0 instead of the
// defaults. The font is the exception, because a blank text doesn't have three parts and falls
// back to Courier.
TEST_F(SessionTest, EmptySettingsTablesReadAsBlank) {
  ASSERT_TRUE(db_->abrir("sistema"));
  ASSERT_TRUE(tabla("sistema").zap().is_ok());
  db_->cerrar_todo();
  EXPECT_TRUE(var_sistema(*db_, s_).empty());
  EXPECT_TRUE(db_->abierta("sistema"));  // left open for the caller
  EXPECT_EQ(s_.c_monedalocal, "");
  EXPECT_EQ(s_.c_ancho, 0);
  EXPECT_EQ(s_.c_fuente, "Courier");
}

// fiscal holds nothing worth keeping between starts, so rows, a deleted file and a damaged one all
// end in an empty table and no failure. A damaged sistema, by contrast, is reported.
TEST_F(SessionTest, FiscalIsEmptyAfterEveryStart) {
  ASSERT_TRUE(inicio(*db_, s_).empty());
  ASSERT_TRUE(db_->abrir("fiscal"));
  add("fiscal", {"<FACTURA><RIF V1><RAZON X>"});
  add("fiscal", {"<FIN>"});
  db_->cerrar_todo();
  // Makes sure that both rows reached the disk; otherwise the zero after the next start would
  // prove nothing.
  ASSERT_EQ(fiscal_rows(), 2u);

  ASSERT_TRUE(inicio(*db_, s_).empty());
  EXPECT_EQ(fiscal_rows(), 0u);

  fs::remove(zudat() / "fiscal.dbf");  // deleted between two starts
  ASSERT_TRUE(inicio(*db_, s_).empty());
  EXPECT_EQ(fiscal_rows(), 0u);

  write_file(zudat() / "fiscal.dbf", "garbage");  // or damaged
  ASSERT_TRUE(inicio(*db_, s_).empty());
  EXPECT_EQ(fiscal_rows(), 0u);
}

// The first crea_fiscal makes the table and must not keep hold of it, or the second user couldn't
// open it. While that user has it open, the call answers Locked and the row survives. inicio
// passes this on as a single failure.
TEST_F(SessionTest, FiscalHeldByAnotherUserIsNotEmptiedUnderIt) {
  ASSERT_TRUE(crea_fiscal(*db_).is_ok());
  Datos other(dir_);
  ASSERT_TRUE(other.abrir("fiscal"));
  ASSERT_TRUE(other.tabla("fiscal")->append({dbf::Value::of_text("<FIN>")}).is_ok());
  EXPECT_EQ(crea_fiscal(*db_).code(), StatusCode::Locked);
  EXPECT_EQ(other.tabla("fiscal")->count(), 1u);
  const std::vector<Fallo> fallos = inicio(*db_, s_);
  ASSERT_EQ(fallos.size(), 1u);
  EXPECT_EQ(fallos[0].area, "fiscal");
}

struct FuenteCase {
  const char* name;
  const char16_t* fuente;
  const char16_t* font;
  int size;
  const char16_t* style;
};
class FuenteTest : public ::testing::TestWithParam<FuenteCase> {};

TEST_P(FuenteTest, ThreePartsOrCourier8Normal) {
  Session s;
  lee_fuente(QString::fromUtf16(GetParam().fuente), s);
  EXPECT_EQ(s.c_fuente, QString::fromUtf16(GetParam().font));
  EXPECT_EQ(s.c_tamano, GetParam().size);
  EXPECT_EQ(s.c_estilo, QString::fromUtf16(GetParam().style));
}

// The font text is taken whole or not at all: a bad size in "Arial,diez,B" discards Arial and B
// too. Blanks around each part go, those inside a name stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, FuenteTest,
    ::testing::Values(FuenteCase{"three_parts", u"Arial,10,B", u"Arial", 10, u"B"},
                      FuenteCase{"blanks_around", u" Lucida Console , 9 , N ", u"Lucida Console", 9, u"N"},
                      FuenteCase{"two_parts", u"Arial,10", u"Courier", 8, u"N"},
                      FuenteCase{"four_parts", u"Arial,10,B,I", u"Courier", 8, u"N"},
                      FuenteCase{"empty", u"", u"Courier", 8, u"N"},
                      FuenteCase{"size_not_a_number", u"Arial,diez,B", u"Courier", 8, u"N"},
                      FuenteCase{"size_zero", u"Arial,0,B", u"Courier", 8, u"N"}),
    CaseName());

struct PruebaCase {
  const char* name;
  const char* content;  // nullptr: no file
  bool on;
};
class PruebaTest : public ::testing::TestWithParam<PruebaCase> {};

TEST_P(PruebaTest, OnlyTheExactMarkerTurnsTestModeOn) {
  const fs::path dir = make_temp_dir("qvprueba");
  // nullptr leaves the file out, while "" writes an empty one; both must leave test mode off.
  if (GetParam().content) write_file(dir / "prueba.txt", GetParam().content);
  EXPECT_EQ(modo_prueba(dir), GetParam().on);
  fs::remove_all(dir);
}

// PruebaCase keeps only the c_str() pointers, so these strings have to live as long as the tests,
// which is why they stand at namespace scope. kMarca must come first, as the others are built from
// it.
const std::string kMarca = kMarcaPrueba;
const std::string kMarcaLf = kMarca + "\n";
const std::string kMarcaCrLf = kMarca + "\r\n";
const std::string kMarcaDoble = kMarca + "\n\n";
const std::string kMarcaBlanco = " " + kMarca;
const std::string kMarcaCorta = kMarca.substr(0, kMarca.size() - 1);

// One line end after the marker is accepted, as LF or CRLF. A second one, a blank in front or a
// missing last character turns the match down.
INSTANTIATE_TEST_SUITE_P(Cases, PruebaTest,
                         ::testing::Values(PruebaCase{"no_file", nullptr, false},
                                           PruebaCase{"exact", kMarca.c_str(), true},
                                           PruebaCase{"line_feed", kMarcaLf.c_str(), true},
                                           PruebaCase{"crlf", kMarcaCrLf.c_str(), true},
                                           PruebaCase{"two_line_ends", kMarcaDoble.c_str(), false},
                                           PruebaCase{"leading_blank", kMarcaBlanco.c_str(), false},
                                           PruebaCase{"cut_short", kMarcaCorta.c_str(), false},
                                           PruebaCase{"empty", "", false},
                                           PruebaCase{"anything", "prueba", false}),
                         CaseName());

// The dashes go first, then the last nine characters are kept. "V-1234567-0" has exactly nine
// left, so its letter stays; a shorter number is returned whole.
TEST(NumRifTest, LastNineWithoutDashes) {
  EXPECT_EQ(num_rif("J-12345678-9"), "123456789");
  EXPECT_EQ(num_rif("V-1234567-0"), "V12345670");
  EXPECT_EQ(num_rif("J-123"), "J123");
  EXPECT_EQ(num_rif(""), "");
}

}  // namespace qv::test
