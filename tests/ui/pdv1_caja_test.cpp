// The till summary screen: the day's grid, another day through the date picker, and the X and
// Z reports handed to the fiscal print window with their job written.
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "frame/fechas.h"
#include "program/programa.h"
#include "pos/caja.h"
#include "pos/pdv1.h"
#include "pos/pdv1_caja.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using dbf::Value;

// Drives the till summary screen against real tables, with the date picker, the print window and
// the dialogs replaced by test hooks. The fixture leaves `facturas` open and adds documents to it,
// which the screen sums by payment form for the date passed to its constructor. Report tests
// follow one path: a button writes the fiscal job, then the print callback runs, or a message
// lands in `d_.registro` when the job cannot be written or no callback is set. The last test
// reaches the screen from the sale screen instead.
class CajaPantallaTest : public PantallaTest {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    ASSERT_TRUE(db_->abrir("facturas"));
  }
  // Puts the same amount in base, exento and venta and leaves the tax fields blank, which is why
  // the I.V.A. total is expected to be 0,00.
  void documento(QDate fecha, int forma, const char* monto) {
    dbf::Table& f = *db_->tabla("facturas");
    ASSERT_TRUE(f.append_blank().is_ok());
    ASSERT_TRUE(f.replace("fecha", Value::of_date(dbf_date(fecha))).is_ok());
    ASSERT_TRUE(f.replace("formapago", Value::of_number(std::to_string(forma))).is_ok());
    for (const char* c : {"base", "exento", "venta"}) ASSERT_TRUE(f.replace(c, Value::of_number(monto)).is_ok());
  }
  // Finds the column by its caption, so reordering columns does not break the tests. An unknown
  // caption gives "?", which fails the comparison; the row must exist, since its item is
  // dereferenced unchecked.
  static QString celda(pdv1_caja& w, int fila, const char* columna) {
    for (int c = 0; c < w.rejilla()->columnCount(); ++c)
      if (w.rejilla()->horizontalHeaderItem(c)->text() == QLatin1String(columna)) return w.rejilla()->item(fila, c)->text();
    return QStringLiteral("?");
  }
  QDate hoy_{2024, 3, 5};
};

TEST_F(CajaPantallaTest, CashSaleLessAReturnAndAnotherDayFromThePicker) {
  // Forms 1 and 0 both land in the Efectivo row: 100 - 30 = 70. The form 5 document is dated a day
  // earlier, so Crédito stays at 0,00 until that day is picked.
  documento(hoy_, 1, "100");
  documento(hoy_, 0, "-30");
  documento(hoy_.addDays(-1), 5, "1234.5");
  pdv1_caja w(s_, *db_, d_, nullptr, hoy_);
  w.show();
  EXPECT_EQ(w.objectName(), "pdv1_caja");
  EXPECT_EQ(w.windowTitle(), "CAJA - Reporte X - Z");
  EXPECT_EQ(w.findChild<QLineEdit*>("fecha")->text(), "05.03.2024");
  QStringList filas;
  for (int f = 0; f < w.rejilla()->rowCount(); ++f) filas << w.rejilla()->verticalHeaderItem(f)->text();
  EXPECT_EQ(filas, (QStringList{"Efectivo:", "P. de Venta:", "P. Movil:", "Divisas:", "Crédito:", "Totales:"}));
  EXPECT_EQ(celda(w, pos::FilaEfectivo, "Venta"), "70,00");
  EXPECT_EQ(celda(w, pos::FilaTotales, "Venta"), "70,00");
  EXPECT_EQ(celda(w, pos::FilaTotales, "I.V.A."), "0,00");
  EXPECT_EQ(celda(w, pos::FilaCredito, "Venta"), "0,00");

  w.pon_calendario([&](QWidget*) { return hoy_.addDays(-1); });
  QTest::mouseClick(w.boton("calendario"), Qt::LeftButton);
  EXPECT_EQ(w.findChild<QLineEdit*>("fecha")->text(), "04.03.2024");
  EXPECT_EQ(celda(w, pos::FilaCredito, "Venta"), "1.234,50");
  EXPECT_EQ(celda(w, pos::FilaEfectivo, "Venta"), "0,00");
  // Leaving the picker without a pick keeps the date.
  w.pon_calendario([](QWidget*) { return QDate(); });
  w.elige_fecha();
  EXPECT_EQ(w.fecha(), hoy_.addDays(-1));
}

TEST_F(CajaPantallaTest, ReportsWriteTheirJobBeforeThePrintWindowOpens) {
  pdv1_caja w(s_, *db_, d_, nullptr, hoy_);
  QStringList vistos;
  // Reading the job inside the callback proves it was written before the window opens. One line
  // per call also shows that the second report replaces the first job instead of adding to it.
  w.pon_impresion_fiscal([&](QWidget* padre) {
    EXPECT_EQ(padre, &w);
    for (const QString& l : fiscal::lee_trabajo(*db_)) vistos << l;
  });
  w.show();
  QTest::mouseClick(w.boton("reporte_z"), Qt::LeftButton);
  QTest::mouseClick(w.boton("reporte_x"), Qt::LeftButton);
  EXPECT_EQ(vistos, (QStringList{"<REPORTE-Z>", "<REPORTE-X>"}));
  EXPECT_TRUE(d_.registro.isEmpty());
  QTest::mouseClick(w.boton("salir"), Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(CajaPantallaTest, AJobTableThatCannotBeOpenedIsReportedAndNothingIsPrinted) {
  // Releases this session's tables first, so that `otro` can take `fiscal`; it keeps holding it
  // until the test ends.
  db_->cerrar_todo();
  Datos otro(dir_);
  ASSERT_TRUE(otro.abrir("fiscal"));  // held elsewhere: the exclusive open here fails
  pdv1_caja w(s_, *db_, d_, nullptr, hoy_);
  int abiertas = 0;
  w.pon_impresion_fiscal([&](QWidget*) { ++abiertas; });
  w.show();
  QTest::mouseClick(w.boton("reporte_z"), Qt::LeftButton);
  EXPECT_EQ(abiertas, 0);
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].contains(QStringLiteral("Reporte Z no se imprimió"))) << d_.registro[0].toStdString();
  EXPECT_TRUE(w.isVisible());
}

TEST_F(CajaPantallaTest, WithoutAPrintWindowTheCashierIsToldTheJobWaits) {
  pdv1_caja w(s_, *db_, d_, nullptr, hoy_);
  w.show();
  w.reporte_x();
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].contains(QStringLiteral("cola de impresión"))) << d_.registro[0].toStdString();
  // The job stays in the table although nothing printed it.
  EXPECT_EQ(fiscal::lee_trabajo(*db_), std::vector<QString>{"<REPORTE-X>"});
}

TEST_F(CajaPantallaTest, TheSaleScreensCajaButtonOpensIt) {
  db_->cerrar_todo();
  pdv1 venta(s_, *db_, d_);
  conecta_venta(venta);
  venta.show();
  ASSERT_TRUE(venta.boton("caja")->isEnabled());
  QString abierta;
  // Queued before the click, because the modal screen blocks inside mouseClick until something
  // closes it. `abierta` stays empty if no modal window appeared.
  luego([&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      abierta = w->objectName();
      if (auto* c = qobject_cast<pdv1_caja*>(w)) QTest::mouseClick(c->boton("salir"), Qt::LeftButton);
    }
  });
  QTest::mouseClick(venta.boton("caja"), Qt::LeftButton);
  EXPECT_EQ(abierta, "pdv1_caja");
  EXPECT_TRUE(venta.isVisible());
}

}  // namespace
}  // namespace qv::test
