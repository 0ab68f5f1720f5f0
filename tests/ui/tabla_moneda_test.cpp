/*
 * Exercises the exchange rate grid: typing in cells, adding, deleting and dating rows, and asking
 * for a recalculation. Each test appends its records first and then opens the window, so grid row
 * r is record r + 1 until a row is deleted. Results are read from the cells, from the stored
 * fields, and through cambio_del_dia and f_cambio, which show what an edit means for the rates
 * that the program looks up. The order of the rows matters, because the first one gives the day's
 * rate.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTime>

#include "frame/fechas.h"
#include "tax/cambio.h"
#include "tax/tabla_moneda.h"
#include "rejilla_testing.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

class TablaMonedaTest : public PantallaTest {
 protected:
  // moneda stays open after this, because agrega appends through db_->tabla without opening it.
  void SetUp() override {
    PantallaTest::SetUp();
    ASSERT_TRUE(db_->abrir("moneda"));
  }
  // The values go in the order of the table's fields, so the date is the first argument but the
  // last value. A failed ASSERT here ends only this helper and not the calling test.
  void agrega(const char* fecha, const char* de, const char* a, const char* factor) {
    ASSERT_TRUE(db_->tabla("moneda")
                    ->append({dbf::Value::of_text(de), dbf::Value::of_text(a), dbf::Value::of_number(factor),
                              dbf::Value::of_date(fecha)})
                    .is_ok());
  }
  std::string campo(uint32_t recno, const char* nombre) { return campo_de(*db_, "moneda", recno, nombre); }
};

TEST_F(TablaMonedaTest, ShowsItsFourColumnsAndEditsAreWrittenInTheirMasks) {
  agrega("20240301", "USD", "BS", "36");
  agrega("20240305", "USD", "BS", "37");
  tabla_moneda w(s_, *db_, d_);
  w.show();
  EXPECT_EQ(w.objectName(), "tabla_moneda");
  EXPECT_EQ(w.windowTitle(), "Cambio Divisas");
  QTableWidget* g = w.grilla();
  QStringList titulos;
  for (int c = 0; c < g->columnCount(); ++c) titulos << g->horizontalHeaderItem(c)->text();
  EXPECT_EQ(titulos, (QStringList{"Fecha", "Moneda Origen", "Cambiar a", "Multiplicar por"}));
  ASSERT_EQ(g->rowCount(), 2);
  EXPECT_EQ(g->item(0, 3)->text(), "36,0000");

  teclea_celda(g, 0, 3, QStringLiteral("36,55"));
  // The cell takes a decimal comma, while the field holds a point and is filled to four decimals.
  EXPECT_EQ(campo(1, "factor"), "36.5500");
  teclea_celda(g, 0, 1, QStringLiteral("eurx"));  // upper case as typed, three characters at most
  EXPECT_EQ(campo(1, "moneda"), "EUR");
  EXPECT_EQ(g->item(0, 1)->text(), "EUR");
  teclea_celda(g, 1, 3, QStringLiteral("1234567,12345"));  // four decimals at most
  // The fifth decimal is never taken in, so the value ends in 1234 and not in a rounded 1235.
  EXPECT_EQ(campo(2, "factor"), "1234567.1234");
  EXPECT_EQ(g->item(1, 3)->text(), "1.234.567,1234");
  // The first row's factor is the day's rate.
  EXPECT_EQ(cambio_del_dia(*db_), *Decimal::parse(std::string_view("36.55")));

  // Moving past the last row adds nothing here.
  g->setFocus();
  // Row 1 is the last of the two rows, so the next Down tries to leave the grid.
  g->setCurrentCell(1, 0);
  QTest::keyClick(g, Qt::Key_Down);
  EXPECT_EQ(g->rowCount(), 2);
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
}

// The number editors take no grouping marks: a point typed (or the keypad's decimal key) is the
// decimal mark, as a comma is (before, the point was refused and "36.5" stored 365).
TEST_F(TablaMonedaTest, APointTypedInTheFactorIsItsDecimalMark) {
  agrega("20240301", "USD", "BS", "36");
  tabla_moneda w(s_, *db_, d_);
  w.show();
  QTableWidget* g = w.grilla();
  teclea_celda(g, 0, 3, QStringLiteral("36.5"));
  // Typed with a point, 36.5 is stored as 36.5000 and shown with a comma.
  EXPECT_EQ(campo(1, "factor"), "36.5000");
  EXPECT_EQ(g->item(0, 3)->text(), "36,5000");
  g->setCurrentCell(0, 3);
  g->editItem(g->item(0, 3));
  auto* e = g->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(e, nullptr);
  e->selectAll();
  // The keypad modifier marks these as keypad keys, so the decimal key is tested apart from the
  // ordinary point. The keys 3, 7, decimal and 2 must give 37.2.
  QTest::keyClick(e, Qt::Key_3, Qt::KeypadModifier);
  QTest::keyClick(e, Qt::Key_7, Qt::KeypadModifier);
  QTest::keyClick(e, Qt::Key_Period, Qt::KeypadModifier);
  QTest::keyClick(e, Qt::Key_2, Qt::KeypadModifier);
  QTest::keyClick(e, Qt::Key_Return);
  // Lets the editor finish closing before the record is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(campo(1, "factor"), "37.2000");
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
}

TEST_F(TablaMonedaTest, NuevoCopiesTheLastPairWithFactorZeroAndTheTime) {
  agrega("20240301", "USD", "BS", "36");
  agrega("20240306", "EUR", "BS", "40");
  tabla_moneda w(s_, *db_, d_);
  w.show();
  // hora holds whole seconds since midnight, for example 54005 for 15:00:05. The clock is read
  // before and after the click, so the stored value must lie between the two.
  const int antes = QTime::currentTime().msecsSinceStartOfDay() / 1000;
  QTest::mouseClick(w.boton("nuevo"), Qt::LeftButton);
  const int despues = QTime::currentTime().msecsSinceStartOfDay() / 1000;
  QTableWidget* g = w.grilla();
  ASSERT_EQ(g->rowCount(), 3);
  EXPECT_EQ(g->currentRow(), 2);
  EXPECT_EQ(g->item(2, 0)->text(), date_text(QDate::currentDate()));
  // The codes come from the last row, EUR to BS, and not from the first, which is in USD.
  EXPECT_EQ(g->item(2, 1)->text(), "EUR");
  EXPECT_EQ(g->item(2, 2)->text(), "BS");
  EXPECT_EQ(g->item(2, 3)->text(), "0,0000");
  const int hora = std::stoi(campo(3, "hora"));
  EXPECT_GE(hora, antes);
  EXPECT_LE(hora, despues);
  // The new row has factor 0 but is not the first, so the day's rate is still the 36 of record 1.
  EXPECT_EQ(cambio_del_dia(*db_), Decimal(36)) << "a new row goes to the end";
}

TEST_F(TablaMonedaTest, NuevoOnAnEmptyTableHasBlankCodesAndMakesTheDaysRateZero) {
  tabla_moneda w(s_, *db_, d_);
  w.show();
  QTest::mouseClick(w.boton("nuevo"), Qt::LeftButton);
  ASSERT_EQ(w.grilla()->rowCount(), 1);
  EXPECT_EQ(w.grilla()->item(0, 1)->text(), "");
  EXPECT_EQ(w.grilla()->item(0, 2)->text(), "");
  // Here the new row is also the first one, so its factor of 0 becomes the day's rate.
  EXPECT_EQ(cambio_del_dia(*db_), Decimal(0));
}

TEST_F(TablaMonedaTest, HoyDatesEveryRowTodayAndBorrarSkipsTheRow) {
  agrega("20240301", "USD", "BS", "36");
  agrega("20240305", "USD", "BS", "37");
  agrega("20240306", "EUR", "BS", "40");
  tabla_moneda w(s_, *db_, d_);
  w.show();
  QTableWidget* g = w.grilla();
  // Row 1 is the USD rate of 37. Deleting it leaves 36 for USD and 40 for EUR.
  g->setCurrentCell(1, 2);
  QTest::mouseClick(w.boton("borrar"), Qt::LeftButton);
  ASSERT_EQ(g->rowCount(), 2);
  EXPECT_EQ(g->currentRow(), 0);
  QTest::mouseClick(w.boton("hoy"), Qt::LeftButton);
  const QDate hoy = QDate::currentDate();
  for (int r = 0; r < g->rowCount(); ++r) EXPECT_EQ(g->item(r, 0)->text(), date_text(hoy)) << r;
  w.reject();
  EXPECT_TRUE(db_->abiertas().empty());
  // Both rows are now dated today, and the deleted 37 is not considered.
  EXPECT_EQ(f_cambio(*db_, hoy, u"USD", u"BS"), Decimal(36));
  // No row is dated yesterday or earlier, so the lookup gives a factor of 1.
  EXPECT_EQ(f_cambio(*db_, hoy.addDays(-1), u"USD", u"BS"), Decimal(1));
  EXPECT_EQ(f_cambio(*db_, hoy, u"EUR", u"BS"), Decimal(40));
}

TEST_F(TablaMonedaTest, RecalcularAsksAndClosesEitherWay) {
  d_.respuestas = {false};
  tabla_moneda w(s_, *db_, d_);
  w.show();
  bool corrio = false;
  // The callback only notes that it ran; after a "no" it must not be called, although the window
  // and its tables still close.
  w.pon_recalculo([&](QWidget*) { corrio = true; });
  QTest::mouseClick(w.boton("recalcular"), Qt::LeftButton);
  EXPECT_EQ(d_.registro, (QStringList{"pregunta|" + s_.c_aviso1 + "|" + texto_recalcular()}));
  EXPECT_FALSE(corrio);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(db_->abiertas().empty());
}

}  // namespace
}  // namespace qv::test
