// The settings screen's rules: the slip font as one text, a setting written into its row, and
// what closing the screen reads again.
#include <gtest/gtest.h>

#include "fiscal/parametros.h"
#include "frame/rutinas.h"
#include "frame/session.h"
#include "frame_testing.h"

namespace qv::fiscal {
namespace {

struct FuenteCase {
  const char* nombre;
  int tamano;
  bool negrita, cursiva;
  const char* texto;
};

TEST(ParametrosTest, TheSlipFontIsStoredAsThreePartsThatReadBack) {
  const FuenteCase casos[] = {{"Arial", 10, true, false, "Arial,10,B"},
                              {"Courier New", 8, false, false, "Courier New,8,N"},
                              {"Arial", 12, false, true, "Arial,12,I"},
                              {"Arial", 12, true, true, "Arial,12,BI"},
                              {"Mono, Sans", 9, false, false, "Mono Sans,9,N"},  // a comma would add a part
                              {"Arial", 0, false, false, "Arial,8,N"}};
  for (const FuenteCase& c : casos) {
    SCOPED_TRACE(c.texto);
    const QString t = texto_fuente(QString::fromUtf8(c.nombre), c.tamano, c.negrita, c.cursiva);
    EXPECT_EQ(t, QString::fromUtf8(c.texto));
    Session s;
    lee_fuente(t, s);
    EXPECT_EQ(s.c_fuente + u',' + QString::number(s.c_tamano) + u',' + s.c_estilo, t);
    EXPECT_EQ(estilo_negrita(s.c_estilo), c.negrita);
    EXPECT_EQ(estilo_cursiva(s.c_estilo), c.cursiva);
  }
}

class ParametrosDatosTest : public test::DatosTest {};

TEST_F(ParametrosDatosTest, ASettingGoesIntoTheRowAndAnEmptyTableGetsOneRowOnly) {
  ASSERT_TRUE(db_->abrir("movi"));  // the caller's table is selected again afterwards
  EXPECT_EQ(graba_parametro(*db_, "xcontrol", "factura", dbf::Value::of_text("0000000099")), std::nullopt);
  EXPECT_EQ(graba_parametro(*db_, "xcontrol", "nombre", dbf::Value::of_text("BODEGA")), std::nullopt);
  EXPECT_EQ(db_->seleccionada(), "movi");
  dbf::Table& x = tabla("xcontrol");
  EXPECT_EQ(x.count(), 1u);
  ASSERT_TRUE(x.go_top().is_ok());
  EXPECT_EQ(x.text("factura"), "0000000099");
  EXPECT_EQ(x.text("nombre"), "BODEGA");
  // The shipped printer row is the one written.
  EXPECT_EQ(graba_parametro(*db_, "impresora", "puerto", dbf::Value::of_text("pts/3")), std::nullopt);
  EXPECT_EQ(tabla("impresora").count(), 1u);
  EXPECT_EQ(tabla("impresora").text("puerto"), "pts/3");
  // A table that cannot be had is a message, not a lost change without a word.
  const auto m = graba_parametro(*db_, "no_existe", "campo", dbf::Value::of_text("x"));
  ASSERT_TRUE(m.has_value());
  EXPECT_TRUE(m->startsWith("No se pudo abrir la tabla no_existe")) << m->toStdString();
  EXPECT_EQ(db_->seleccionada(), "movi");
}

// A footer or a serial goes into printer commands: one holding a control character is refused
// and the stored value stays.
TEST_F(ParametrosDatosTest, ASettingWithAControlCharacterIsRefused) {
  ASSERT_EQ(graba_parametro(*db_, "impresora", "pie1", dbf::Value::of_text("GRACIAS")), std::nullopt);
  for (const char* malo : {"GRA\x03" "CIAS", "\x02I0Z", "X\x7f", "A\tB"}) {
    const auto m = graba_parametro(*db_, "impresora", "pie1", dbf::Value::of_text(malo));
    ASSERT_TRUE(m.has_value()) << malo;
    EXPECT_EQ(*m, QString::fromUtf16(kTextoConControl));
  }
  EXPECT_EQ(tabla("impresora").text("pie1"), "GRACIAS");
}

TEST_F(ParametrosDatosTest, ClosingReadsTheSettingsAgainAndOnlyAChangedModelForcesTheExit) {
  Session s = Session::en(dir_);
  ASSERT_TRUE(var_impresora(*db_, s).empty());
  ASSERT_EQ(s.c_modelo, "2");
  ASSERT_EQ(graba_parametro(*db_, "impresora", "pie1", dbf::Value::of_text("  GRACIAS  ")), std::nullopt);
  ASSERT_EQ(graba_parametro(*db_, "impresora", "tipo", dbf::Value::of_text("1")), std::nullopt);
  ASSERT_EQ(graba_parametro(*db_, "sistema", "moneda", dbf::Value::of_text("USD")), std::nullopt);
  EXPECT_TRUE(recarga_parametros(*db_, s).empty());
  EXPECT_EQ(s.c_pie1, "GRACIAS");
  EXPECT_EQ(s.c_tipo, "1");  // read, though the library bound stays until the next start
  EXPECT_EQ(s.c_monedalocal, "USD");
  EXPECT_FALSE(s.swsalida);

  ASSERT_EQ(graba_parametro(*db_, "impresora", "modelo", dbf::Value::of_text("1")), std::nullopt);
  EXPECT_TRUE(recarga_parametros(*db_, s).empty());
  EXPECT_TRUE(s.swsalida);
  EXPECT_EQ(s.c_modelo, "1");
}

}  // namespace
}  // namespace qv::fiscal
