// The demo's preparing tool as scripts/run-demo.sh runs it: the data a first sale needs, nothing
// doubled by a second run, the shop's own values left alone, and the stored sale read back.
#include <QDateTime>
#include <QProcess>

#include "frame/clave.h"
#include "frame/session.h"
#include "frame_testing.h"
#include "pos/documento.h"
#include "pos/venta.h"
#include "tax/cambio.h"

namespace qv::test {
namespace {

using dbf::Value;

// Drives the demo tool as a child process on the fixture's data directory and judges it by its
// exit status, its printed text and the tables it leaves. Tests go through corre, which closes
// this process's tables before the child starts; columna then reopens a table and reads one field
// of its rows. The tool's path comes from QV_DEMO_IMPRESORA at build time, and without it the
// tests are skipped. The last test also stores a sale from this process, so the child reads back
// data it did not write.
class DemoTest : public DatosTest {
 protected:
  void SetUp() override {
#ifndef QV_DEMO_IMPRESORA
    // GTEST_SKIP returns from here and the test body does not run, so no test tries to start a
    // tool that has no path.
    GTEST_SKIP() << "the demo tool is not part of this build";
#else
    DatosTest::SetUp();
#endif
  }
  struct Salida {
    int estado;
    QString texto;
  };
  Salida corre(const QStringList& args) {
    db_->cerrar_todo();
    QProcess p;
#ifdef QV_DEMO_IMPRESORA
    p.start(QStringLiteral(QV_DEMO_IMPRESORA), args);
#endif
    EXPECT_TRUE(p.waitForFinished(60000));
    // Standard error follows standard output in one string, so a text check covers both and a
    // failed assertion can print the whole of it.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
  }
  Salida prepara(const QString& clave = QStringLiteral("1234")) {
    return corre({QString::fromStdString(dir_.string()), "pts/7", "Z1F0000001", clave});
  }
  std::vector<std::string> columna(const char* tabla, const char* campo) {
    std::vector<std::string> v;
    EXPECT_TRUE(db_->abrir(tabla));
    dbf::Table& t = *db_->tabla(tabla);
    // A failed move ends the walk just as the end of the table does; comparing whole vectors then
    // shows missing rows as well as extra ones.
    for (Status st = t.go_top(); st.is_ok() && !t.eof(); st = t.skip(1)) v.push_back(t.text(campo));
    return v;
  }
};

TEST_F(DemoTest, GivesTheFirstSaleACompanyAnOperatorTodaysRateStockButtonsAndAZ) {
  const Salida s = prepara();
  ASSERT_EQ(s.estado, 0) << s.texto.toStdString();
  EXPECT_EQ(columna("xcontrol", "nombre"), std::vector<std::string>{"BODEGA LA ESQUINA, C.A."});
  ASSERT_EQ(columna("usuario", "nombre"), std::vector<std::string>{"CAJERO"});
  EXPECT_EQ(compara_clave(columna("usuario", "clave")[0], QStringLiteral("1234")), Coincidencia::Igual);
  EXPECT_EQ(columna("almacen", "codigo"), (std::vector<std::string>{"1001", "1002", "1003"}));
  // Parsed before comparing, so 100 and 100.00 count as the same stock.
  for (const std::string& e : columna("almacen", "existe_act")) EXPECT_EQ(*Decimal::parse(e), Decimal(100));
  EXPECT_EQ(columna("botones", "codigo"), (std::vector<std::string>{"1001", "1002", "1003"}));
  EXPECT_EQ(cambio_del_dia(*db_), *Decimal::parse(std::string_view("36.5")));
  EXPECT_EQ(columna("moneda", "fecha"),
            std::vector<std::string>{QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString()});
  Session sesion;
  EXPECT_FALSE(pos::revisa_z(*db_, sesion, QDateTime::currentDateTime())) << "no overdue Z reminder";
  EXPECT_EQ(columna("impresora", "puerto"), std::vector<std::string>{"pts/7"});
}

TEST_F(DemoTest, ASecondRunDoublesNothingAndKeepsWhatTheShopSet) {
  ASSERT_EQ(prepara().estado, 0);
  ASSERT_TRUE(db_->abrir("xcontrol"));
  ASSERT_TRUE(db_->tabla("xcontrol")->go_to(1).is_ok());
  // A name the tool does not write itself: had the second run filled the company row again, it
  // would show.
  ASSERT_TRUE(db_->tabla("xcontrol")->replace("nombre", Value::of_text("MI TIENDA")).is_ok());
  // A different key on purpose: the check against 1234 below proves that the existing operator's
  // key was not replaced.
  ASSERT_EQ(prepara(QStringLiteral("9999")).estado, 0);
  EXPECT_EQ(columna("xcontrol", "nombre"), std::vector<std::string>{"MI TIENDA"});
  ASSERT_EQ(columna("usuario", "nombre").size(), 1u);
  EXPECT_EQ(compara_clave(columna("usuario", "clave")[0], QStringLiteral("1234")), Coincidencia::Igual);
  EXPECT_EQ(columna("almacen", "codigo").size(), 3u);
  EXPECT_EQ(columna("botones", "codigo").size(), 3u);
  EXPECT_EQ(columna("moneda", "factor").size(), 1u);
}

TEST_F(DemoTest, ShowsTheLastStoredSaleWithItsLines) {
  ASSERT_EQ(prepara().estado, 0);
  Salida s = corre({"venta", QString::fromStdString(dir_.string())});
  EXPECT_EQ(s.estado, 0);
  EXPECT_TRUE(s.texto.contains("No sale was stored")) << s.texto.toStdString();

  pos::EstadoVenta estado;
  // Code 1001 goes in twice and stays two lines, which is why its name must appear twice in the
  // output and the other product's once.
  for (const char* codigo : {"1001", "1003", "1001"})
    ASSERT_TRUE(pos::agregar(*db_, estado, QString::fromLatin1(codigo), QDate::currentDate()).empty());
  pos::Documento doc;
  doc.comprador = {"V123", "ANA PEREZ", "", 1};
  doc.hoy = QDate::currentDate();
  doc.cambio = Decimal(36);
  const pos::Guardado g = pos::guarda_documento(*db_, estado, doc);
  ASSERT_TRUE(g.guardado);
  s = corre({"venta", QString::fromStdString(dir_.string())});
  ASSERT_EQ(s.estado, 0) << s.texto.toStdString();
  EXPECT_TRUE(s.texto.contains(g.numero)) << s.texto.toStdString();
  EXPECT_TRUE(s.texto.contains("ANA PEREZ")) << s.texto.toStdString();
  EXPECT_EQ(s.texto.count("PAN CAMPESINO"), 2) << s.texto.toStdString();
  EXPECT_EQ(s.texto.count("HARINA DE MAIZ PRECOCIDA 1KG"), 1) << s.texto.toStdString();
}

}  // namespace
}  // namespace qv::test
