/*
 * Drives the tax rate grid and the repricing screen against a xivas table on disk, then checks
 * both what the cells show and what the records hold. The fixture stores three dated rates and
 * deletes the second, so grid row 0 is record 1 and grid row 1 is record 3, and the tests rely on
 * that offset. Boxes go to the recording double d_, whose registro shows whether one appeared, and
 * whose respuestas supply the answers. Several tests end by checking that closing a screen also
 * closed the tables that were open.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "frame/fechas.h"
#include "pos/recalcula_pantalla.h"
#include "tax/iva.h"
#include "tax/tabla_iva.h"
#include "rejilla_testing.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

class TablaIvaTest : public PantallaTest {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    ASSERT_TRUE(db_->abrir("xivas"));
    dbf::Table& t = *db_->tabla("xivas");
    // Only the date and the first rate are given; the tests expect the other three rates to read
    // as zero.
    for (auto [fecha, a] : {std::pair{"20200101", "12.00"}, std::pair{"20210101", "14.00"},
                            std::pair{"20220401", "16.00"}}) {
      ASSERT_TRUE(t.append({dbf::Value::of_date(fecha), dbf::Value::of_number(a)}).is_ok());
    }
    // remove() takes no argument and works on the current record, so record 2 has to be made
    // current first.
    ASSERT_TRUE(t.go_to(2).is_ok());
    ASSERT_TRUE(t.remove().is_ok());  // a deleted row is never shown
    // The tests start with no table open, so the screen has to open xivas itself.
    db_->cerrar_todo();
  }
  // recno is the number of the stored record, with deleted ones counted: the second visible row is
  // read with 3.
  std::string campo(uint32_t recno, const char* nombre) { return campo_de(*db_, "xivas", recno, nombre); }
  // Each cell of row r must have an item, because the pointer is used without a check.
  static QStringList fila(QTableWidget* g, int r) {
    QStringList l;
    for (int c = 0; c < g->columnCount(); ++c) l << g->item(r, c)->text();
    return l;
  }
};

TEST_F(TablaIvaTest, ShowsLiveRowsInStoredOrderUnderItsColumns) {
  tabla_iva w(s_, *db_, d_);
  w.show();
  EXPECT_EQ(w.objectName(), "tabla_iva");
  EXPECT_EQ(w.windowTitle(), "Valores del I.V.A.");
  QTableWidget* g = w.grilla();
  QStringList titulos;
  for (int c = 0; c < g->columnCount(); ++c) titulos << g->horizontalHeaderItem(c)->text();
  EXPECT_EQ(titulos, (QStringList{"Fecha", "IVA 1", "IVA 2", "IVA 3", "Percibido"}));
  // Stops the test on a wrong row count, since fila would use null items for a row that is not
  // there.
  ASSERT_EQ(g->rowCount(), 2);
  EXPECT_EQ(fila(g, 0), (QStringList{"01.01.2020", "12,00", "0,00", "0,00", "0,00"}));
  EXPECT_EQ(fila(g, 1), (QStringList{"01.04.2022", "16,00", "0,00", "0,00", "0,00"}));
  EXPECT_EQ(g->currentRow(), 0);
  EXPECT_EQ(w.focusWidget(), g) << "typing starts in the grid";
  EXPECT_TRUE(d_.registro.isEmpty());
}

TEST_F(TablaIvaTest, EditsInPlaceAreWrittenAtOnceAndBadValuesKeepTheStoredOne) {
  tabla_iva w(s_, *db_, d_);
  w.show();
  QTableWidget* g = w.grilla();
  teclea_celda(g, 1, 1, QStringLiteral("16,5"));
  // "16,5" is typed with a decimal comma and stored with a point and two decimals.
  EXPECT_EQ(campo(3, "iva_a"), "16.50") << "written while the screen is still open";
  teclea_celda(g, 0, 0, QStringLiteral("15.03.2021"));
  EXPECT_EQ(campo(1, "fecha"), "20210315");
  EXPECT_EQ(g->item(0, 0)->text(), "15.03.2021");
  teclea_celda(g, 0, 4, QStringLiteral("8"));
  EXPECT_EQ(campo(1, "iva_d"), "8.00");
  EXPECT_EQ(g->item(0, 4)->text(), "8,00");

  // The date box accepts any digits; a day that does not exist is refused and reported.
  teclea_celda(g, 0, 0, QStringLiteral("31022021"));
  // 31022021 reads as 31 February 2021, so the date from the earlier edit stays in both the record
  // and the cell.
  EXPECT_EQ(campo(1, "fecha"), "20210315");
  EXPECT_EQ(g->item(0, 0)->text(), "15.03.2021");
  // A size of exactly one also shows that the three valid edits above raised no box.
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].startsWith("aviso|")) << d_.registro[0].toStdString();

  // The mask holds two whole digits: a third one cannot be typed.
  teclea_celda(g, 1, 2, QStringLiteral("123"));
  // From "123" the 1 and the 2 fill the whole digits and the 3 is dropped, which leaves 12.00.
  EXPECT_EQ(campo(3, "iva_b"), "12.00");
}

TEST_F(TablaIvaTest, NuevoAddsTodayWithZeroRatesAndBorrarGoesBackToTheFirstRow) {
  tabla_iva w(s_, *db_, d_);
  w.show();
  QTableWidget* g = w.grilla();
  QTest::mouseClick(w.boton("nuevo"), Qt::LeftButton);
  ASSERT_EQ(g->rowCount(), 3);
  EXPECT_EQ(fila(g, 2), (QStringList{date_text(QDate::currentDate()), "0,00", "0,00", "0,00", "0,00"}));
  EXPECT_EQ(g->currentRow(), 2);
  // The new record is number 4, because deleted record 2 still occupies its number.
  EXPECT_EQ(campo(4, "fecha"), dbf_date(QDate::currentDate()));

  // Grid row 1 is the 2022 rate. Once it is gone, today's row moves up from row 2 to row 1.
  g->setCurrentCell(1, 0);
  QTest::mouseClick(w.boton("borrar"), Qt::LeftButton);
  ASSERT_EQ(g->rowCount(), 2);
  EXPECT_EQ(g->currentRow(), 0);
  EXPECT_EQ(g->item(1, 0)->text(), date_text(QDate::currentDate()));
  w.reject();
  ASSERT_TRUE(db_->abrir("xivas"));
  // Four records were appended in all and two deleted, so two are left after reopening.
  EXPECT_EQ(db_->tabla("xivas")->count(), 2u);
}

TEST_F(TablaIvaTest, MovingPastTheLastRowAddsAnEmptyRowThatSuppliesZeroRates) {
  tabla_iva w(s_, *db_, d_);
  w.show();
  QTableWidget* g = w.grilla();
  g->setFocus();
  g->setCurrentCell(0, 1);
  QTest::keyClick(g, Qt::Key_Down);
  EXPECT_EQ(g->rowCount(), 2) << "a move inside the grid adds nothing";
  // Typing on the last row and moving down writes the cell, then adds the row.
  g->editItem(g->item(1, 1));
  // The cell editor is a child of the viewport and exists only while the cell is being edited, so
  // it is looked up after editItem.
  auto* e = g->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(e, nullptr);
  e->selectAll();
  QTest::keyClicks(e, "9");
  QTest::keyClick(e, Qt::Key_Down);
  // Lets events posted by the closing editor run before the record and the row count are checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(campo(3, "iva_a"), "9.00");
  ASSERT_EQ(g->rowCount(), 3);
  EXPECT_EQ(g->currentRow(), 2);
  // Unlike the row added by "nuevo", this one has no date.
  EXPECT_EQ(fila(g, 2), (QStringList{"", "0,00", "0,00", "0,00", "0,00"}));
  w.reject();
  EXPECT_TRUE(db_->abiertas().empty()) << "closing closes every table";
  // As the last row, the empty-dated row's zero rates cover every date.
  EXPECT_EQ(eliva(*db_, QDate(2022, 5, 1), u"A"), Decimal(0));
}

TEST_F(TablaIvaTest, RecalcularAsksClosesAndRunsTheRepricingOnlyOnYes) {
  for (bool si : {false, true}) {
    SCOPED_TRACE(si);
    // d_ outlives each pass of the loop, so the boxes of the "no" pass must be cleared before the
    // "yes" pass is compared.
    d_.registro.clear();
    d_.respuestas = {si};
    ASSERT_TRUE(db_->abrir("clientes"));  // a table of the screen below
    tabla_iva w(s_, *db_, d_);
    w.show();
    int corridas = 0;
    // The checks inside the callback prove the order: by the time repricing runs, the window is
    // hidden and every table is closed, including clientes, which this window did not open.
    w.pon_recalculo([&](QWidget*) {
      ++corridas;
      EXPECT_FALSE(w.isVisible());
      EXPECT_TRUE(db_->abiertas().empty());
    });
    QTest::mouseClick(w.boton("recalcular"), Qt::LeftButton);
    EXPECT_EQ(d_.registro, (QStringList{"pregunta|" + s_.c_aviso1 + "|" + texto_recalcular()}));
    EXPECT_EQ(corridas, si ? 1 : 0);
    EXPECT_FALSE(w.isVisible());
    // "No" closes the window too; only the result code tells the two answers apart.
    EXPECT_EQ(w.result(), si ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_TRUE(db_->abiertas().empty());
  }
}

TEST_F(TablaIvaTest, ADamagedTableIsReportedAndLeavesAnEmptyGrid) {
  // The fixture has closed its tables, so the file can be replaced here before the screen opens
  // it.
  write_file(db_->zudat() / "xivas.dbf", std::string(40, '\x7f'));
  tabla_iva w(s_, *db_, d_);
  w.show();
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].startsWith("aviso|" + s_.c_aviso1 + "|No se pudo abrir la tabla xivas"))
      << d_.registro[0].toStdString();
  EXPECT_EQ(w.grilla()->rowCount(), 0);
  // With no table behind the grid, both buttons must leave it empty.
  QTest::mouseClick(w.boton("nuevo"), Qt::LeftButton);
  QTest::mouseClick(w.boton("borrar"), Qt::LeftButton);
  EXPECT_EQ(w.grilla()->rowCount(), 0);
  w.reject();
  EXPECT_FALSE(w.isVisible());
}

// The re-pricing screen: its message, then the count, then it closes itself with the tables.
TEST_F(TablaIvaTest, RecalculaShowsTheCountAndClosesItselfASecondLater) {
  ASSERT_TRUE(db_->abrir("xivas"));
  int corridas = 0;
  // The keyword class selects the type even if a function or variable of the same name is in
  // scope. The lambda counts its runs and returns 7 as the number of updated records.
  class recalcula r(s_, *db_, nullptr, [&] { return ++corridas, 7; });
  EXPECT_EQ(r.objectName(), "recalcula");
  EXPECT_TRUE(r.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(r.mensaje(), "Recalculando precios de artículos en Almacen, con selección en Automático");
  // open() returns at once, unlike exec(), so the test can go on while the screen is up.
  r.open();
  QTest::keyClick(&r, Qt::Key_Escape);
  EXPECT_TRUE(r.isVisible()) << "the operator cannot close it";
  QTest::qWait(200);
  EXPECT_EQ(corridas, 0) << "the work starts half a second after opening";
  QV_ESPERA_IGUAL(r.cuenta(), 7, 2000);
  EXPECT_EQ(r.mensaje(), "Proceso Finalizado\nRegistros Actualizados\n7");
  EXPECT_TRUE(r.isVisible());
  QV_ESPERA_CIERTO(!r.isVisible(), 3000);
  // Checked again after closing, to show that the work ran once over the whole life of the screen.
  EXPECT_EQ(corridas, 1);
  EXPECT_TRUE(db_->abiertas().empty());
}

TEST_F(TablaIvaTest, RecalculaCountsTheMarkedProductsOfTheRealTable) {
  // Without products nothing is re-priced; the count still shows.
  EXPECT_EQ(abre_recalcula(s_, *db_), 0);
}

}  // namespace
}  // namespace qv::test
