// The product screens driven by keys and clicks: a new product with its price recalculated, the
// code box's refusals, the list's filter and buttons, and the stock count.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "frame/tablas.h"
#include "stock/almacen.h"
#include "stock/almacen_existe.h"
#include "stock/almacen_ficha.h"
#include "stock/producto.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

// Both products are appended in a fixed order, and the tests lean on it: HARINA is row 1 and ARROZ
// is row 2, the numbers handed to the record and count screens and expected back from the list.
struct AlmacenTest : PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    // Cost times exchange rate times one plus the factor as a percentage, times the tax
    // multiplier. The price test depends on this text together with the tax rate of 16 and the USD
    // to BS rate of 36 below.
    s_.c_formulaprecio = QStringLiteral("xcosto*f_cambio(xfecha,xmoneda,xcambio)*(1+(xfactor/100))*xiva");
    pon_fila(*db_, "xivas", {{"fecha", "20200101"}, {"iva_a", "16"}});
    pon_fila(*db_, "moneda", {{"moneda", "USD"}, {"cambio", "BS"}, {"factor", "36"}, {"fecha", "20200101"}});
    // P0099 goes in before P0050, so the code proposed for a new product must come from the
    // highest code; counting on from the last row would give P0051.
    pon_fila(*db_, "almacen", {{"codigo", "P0099"}, {"nombre", "HARINA"}, {"existe_act", "15"}});
    pon_fila(*db_, "almacen", {{"codigo", "P0050"}, {"nombre", "ARROZ"}});
    db_->cerrar_todo();
  }
  // Selecting the old text first makes the typed keys replace it. An empty text sends no keys, so
  // the box keeps what it had; a caller that wants it blank has to clear it.
  static void escribe(QWidget* w, const QString& texto) {
    w->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
    QTest::keyClicks(w, texto);
  }
};

TEST_F(AlmacenTest, NewProductWithARecalculatedPrice) {
  almacen_ficha f(s_, *db_, d_, QStringLiteral("NUEVO"), 0);
  f.show();
  EXPECT_EQ(f.windowTitle(), "FICHA DEL PRODUCTO");
  EXPECT_EQ(f.codigo()->text(), "P0100");
  EXPECT_EQ(f.moneda()->currentText(), "USD");
  EXPECT_EQ(f.cambio()->currentText(), "BS");
  escribe(f.nombre(), QStringLiteral("azucar"));
  EXPECT_EQ(f.nombre()->text(), "AZUCAR");
  f.iva()->setCurrentIndex(f.iva()->findText("A"));
  escribe(f.factor(), QStringLiteral("30"));
  escribe(f.costo(), QStringLiteral("10"));
  QTest::mouseClick(f.recalcular(), Qt::LeftButton);
  // 10 * 36 = 360, plus 30 percent is 468, times 1.16 is 542.88. The box shows it with a decimal
  // comma and four decimals.
  EXPECT_EQ(f.precio()->text(), "542,8800");
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
  QTest::mouseClick(f.guardar(), Qt::LeftButton);
  EXPECT_TRUE(f.guardado());
  const std::optional<Producto> p = lee_producto(*db_, f.fila());
  // Asserted rather than expected, because the lines below dereference the optional.
  ASSERT_TRUE(p);
  EXPECT_EQ(p->codigo, "P0100");
  EXPECT_EQ(p->nombre, "AZUCAR");
  EXPECT_EQ(p->precio, *Decimal::parse("542.88"));
  EXPECT_EQ(p->costo_act, Decimal(10));
  EXPECT_EQ(p->iva, "A");
  EXPECT_EQ(p->fecha_crea, QDate::currentDate());
}

// Two refusals, a code held by another product and a blank one, must each give one message and put
// the focus back. The product's own unchanged code must pass.
TEST_F(AlmacenTest, CodeBoxRefusesAndKeepsTheFocus) {
  almacen_ficha f(s_, *db_, d_, QStringLiteral("EDITAR"), 2);  // ARROZ
  f.show();
  f.activateWindow();
  // The focus checks need an active window; without one, focusWidget() gives null.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  for (const char* codigo : {"P0099", ""}) {
    // Emptied on each pass, so the count of one below belongs to this code alone.
    d_.registro.clear();
    escribe(f.codigo(), QString::fromLatin1(codigo));
    if (!*codigo) f.codigo()->clear();
    QTest::keyClick(f.codigo(), Qt::Key_Tab);
    // Lets pending events run before the focus is read, since the answer to Tab may still be
    // queued.
    QApplication::processEvents();
    ASSERT_EQ(d_.registro.size(), 1) << codigo;
    EXPECT_TRUE(d_.registro[0].contains(*codigo ? "EL VALOR INDICADO YA EXISTE" : "EL CAMPO NO PUEDE ESTAR EN BLANCO"));
    EXPECT_EQ(QApplication::focusWidget(), f.codigo());
  }
  d_.registro.clear();
  escribe(f.codigo(), QStringLiteral("P0050"));  // its own code
  QTest::keyClick(f.codigo(), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(d_.registro.isEmpty());
  EXPECT_NE(QApplication::focusWidget(), f.codigo());
  // Leaving without saving asks first.
  d_.respuestas = {false, true};
  // The queued answers are used in order: the first click is told no and the record stays open,
  // the second is told yes and it closes.
  QTest::mouseClick(f.anular(), Qt::LeftButton);
  EXPECT_TRUE(f.isVisible());
  QTest::mouseClick(f.anular(), Qt::LeftButton);
  EXPECT_FALSE(f.isVisible());
  EXPECT_TRUE(d_.registro.last().contains("Desea abandonar los cambios?"));
}

TEST_F(AlmacenTest, ListFiltersOpensAndDeletes) {
  almacen a(s_, *db_, d_);
  a.show();
  a.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
  EXPECT_EQ(a.windowTitle(), "PRODUCTOS EN ALMACEN");
  EXPECT_EQ(QApplication::focusWidget(), a.buscar());
  EXPECT_EQ(a.filas(), 2);
  EXPECT_EQ(a.fila_actual(), 2u);  // ARROZ first by name
  QTest::keyClicks(a.buscar(), "har");
  EXPECT_EQ(a.filas(), 2);  // not before the wait
  QV_ESPERA_IGUAL(a.filas(), 1, 2000);
  EXPECT_EQ(a.fila_actual(), 1u);

  std::vector<std::pair<QString, uint32_t>> abiertos;
  // Stands in for opening the real screens: it notes the mode and row it was given and returns at
  // once, so no dialog blocks the test.
  a.pon_abre([&](almacen&, const QString& modo, uint32_t fila) { abiertos.emplace_back(modo, fila); });
  QTest::mouseClick(a.existe(), Qt::LeftButton);
  QTest::mouseClick(a.nuevo(), Qt::LeftButton);
  // The count button passes the row under the cursor, here HARINA; the new button passes 0 because
  // no row exists yet.
  EXPECT_EQ(abiertos, (std::vector<std::pair<QString, uint32_t>>{{"EXISTE", 1}, {"NUEVO", 0}}));
  EXPECT_TRUE(a.buscar()->text().isEmpty());  // back unfiltered
  EXPECT_EQ(a.filas(), 2);
  QTest::mouseClick(a.borrar(), Qt::LeftButton);  // ARROZ, at once
  EXPECT_EQ(a.filas(), 1);
  // HARINA keeps row number 1 after ARROZ is gone, and the cursor lands on it.
  EXPECT_EQ(a.fila_actual(), 1u);
}

// The name box narrows the products the list read; what the record stored is read again first.
TEST_F(AlmacenTest, ListFiltersWhatTheRecordStored) {
  almacen a(s_, *db_, d_);
  a.show();
  // Plays the part of the record screen by storing a third product, with row 0 meaning a new one.
  // The list must show it as soon as the opener returns.
  a.pon_abre([&](almacen&, const QString&, uint32_t) {
    Producto p;
    p.codigo = QStringLiteral("P0100");
    p.nombre = QStringLiteral("HARINA DE ARROZ");
    ASSERT_TRUE(guarda_producto(*db_, p, 0).ok());
  });
  QTest::mouseClick(a.nuevo(), Qt::LeftButton);
  EXPECT_EQ(a.filas(), 3);
  QTest::keyClicks(a.buscar(), "arroz");
  // ARROZ and HARINA DE ARROZ both match, so the text is looked for anywhere in the name and not
  // just at its start.
  QV_ESPERA_IGUAL(a.filas(), 2, 2000);
  QTest::keyClick(a.buscar(), Qt::Key_Backspace);  // "ARRO"
  QTest::keyClicks(a.buscar(), "x");
  // The box now holds ARROX, which matches nothing; with an empty list the current row is 0.
  QV_ESPERA_IGUAL(a.filas(), 0, 2000);
  EXPECT_EQ(a.fila_actual(), 0u);
}

// Names imported from another system keep their case; the box types upper case and still finds them.
TEST_F(AlmacenTest, ListFindsNamesInAnyCase) {
  pon_fila(*db_, "almacen", {{"codigo", "7590001"}, {"nombre", "Harina de Maíz 1 kg"}});
  db_->cerrar_todo();
  almacen a(s_, *db_, d_);
  a.show();
  EXPECT_EQ(a.filas(), 3);
  QTest::keyClicks(a.buscar(), "harina");
  // The typed HARINA has to match both the stored HARINA and the mixed-case name, leaving ARROZ
  // out.
  EXPECT_TRUE(QTest::qWaitFor([&] { return a.filas() == 2; }, 2000)) << a.filas();
}

// The record with every field shown fits a screen of 1024 by 768.
TEST_F(AlmacenTest, RecordFitsTheSmallestScreen) {
  almacen_ficha f(s_, *db_, d_, QStringLiteral("EDITAR"), 1);
  f.show();
  EXPECT_LE(f.width(), 1024);
  EXPECT_LE(f.height(), 768);
}

// Row 1 starts at 15. Text that is no number must leave that quantity alone, and a valid 12
// replaces it; 12 is the new total, not an amount to add.
TEST_F(AlmacenTest, StockCountStoresTheCountedQuantity) {
  almacen_existe e(s_, *db_, d_, 1);
  e.show();
  EXPECT_EQ(e.windowTitle(), "CARGA DE INVENTARIO");
  EXPECT_EQ(e.fisica()->text(), "15,000");
  escribe(e.fisica(), QStringLiteral("abc"));
  QTest::mouseClick(e.guardar(), Qt::LeftButton);
  EXPECT_FALSE(e.guardado());  // told, nothing stored
  EXPECT_EQ(lee_producto(*db_, 1)->existe_act, Decimal(15));
  escribe(e.fisica(), QStringLiteral("12"));
  QTest::mouseClick(e.guardar(), Qt::LeftButton);
  EXPECT_TRUE(e.guardado());
  EXPECT_EQ(lee_producto(*db_, 1)->existe_act, Decimal(12));
  // A stored count also leaves a row in movi, numbered IN plus the day, such as IN20260305 for 5
  // March 2026.
  Prestamo m(*db_, "movi");
  ASSERT_TRUE(m.primera_fila());
  EXPECT_EQ(m.texto("numero"), "IN" + QDate::currentDate().toString("yyyyMMdd"));
}

}  // namespace
}  // namespace qv::test
