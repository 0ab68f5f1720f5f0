// The keypad and the calculator driven by keys and buttons: values, "=", the history, the
// memories, the clipboard, and F3 that never opens a second calculator.
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "program/inicio.h"
#include "program/programa.h"
#include "stock/calculo.h"
#include "stock/his_calculo.h"
#include "stock/numeros.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

struct NumerosTest : PantallaTest {};

TEST_F(NumerosTest, KeypadReturnsTheValueTyped) {
  // Besides plain sums, the cases fix two edges: nothing typed is worth 0.00, and in "8+*" the
  // operators left without an operand are ignored, giving 8.00.
  struct Caso {
    const char* teclas;
    const char* valor;
  } casos[] = {{"12.5*3", "37.50"}, {"", "0.00"}, {"1500+1", "1501.00"}, {"8+*", "8.00"}};
  for (const Caso& c : casos) {
    // A fresh keypad for each case, so no digits are carried over from the one before.
    numeros n(s_, *db_, d_);
    n.show();
    EXPECT_EQ(n.windowTitle(), "CALCULADORA");
    QTest::keyClicks(&n, c.teclas);
    QTest::keyClick(&n, Qt::Key_Escape);  // confirms
    EXPECT_FALSE(n.isVisible());
    EXPECT_EQ(n.valor().machine_text(2), c.valor) << c.teclas;
  }
  numeros n(s_, *db_, d_);
  n.show();
  QTest::keyClicks(&n, "123");
  QTest::mouseClick(n.boton("<"), Qt::LeftButton);
  EXPECT_EQ(n.expresion()->text(), "12");
}

TEST_F(NumerosTest, CalculatorEqualsMemoriesAndCopy) {
  calculadora c(s_, *db_, d_);
  c.show();
  QTest::keyClicks(&c, "10/4");
  QTest::keyClick(&c, Qt::Key_Return);
  // The expression keeps a decimal point, as typed input does, while the result is shown with a
  // comma.
  EXPECT_EQ(c.expresion()->text(), "2.50");
  EXPECT_EQ(c.resultado()->text(), "2,50");
  // What is stored is the expression as typed, not its value 2.50.
  EXPECT_EQ(historial(*db_), QStringList{"10/4"});

  QTest::mouseClick(c.boton("C"), Qt::LeftButton);
  QTest::keyClick(&c, '1');
  QTest::mouseClick(c.boton("00"), Qt::LeftButton);
  EXPECT_EQ(c.expresion()->text(), "100");
  QTest::mouseClick(c.boton("M+"), Qt::LeftButton);
  // Clears the expression but not the memory; without it the 30 would be typed after the 100.
  QTest::mouseClick(c.boton("C"), Qt::LeftButton);
  QTest::keyClicks(&c, "30");
  QTest::mouseClick(c.boton("M-"), Qt::LeftButton);
  EXPECT_FALSE(c.boton("MR")->styleSheet().isEmpty());  // a memory holds something
  // The memory holds 100 from M+ less 30 from M-, hence 70,00.
  QTest::mouseClick(c.boton("MR"), Qt::LeftButton);
  EXPECT_EQ(c.resultado()->text(), "70,00");
  QTest::mouseClick(c.boton("Copiar Total"), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), "70,00");
  EXPECT_FALSE(c.isVisible());
}

// What the history's list shows, top to bottom.
QStringList mostradas(const his_calculo& h) {
  // Reads the model rather than the painted rows, so entries scrolled out of view are included.
  QStringList l;
  const QAbstractItemModel* m = h.lista()->model();
  for (int r = 0; r < m->rowCount(); ++r) l << m->index(r, 0).data().toString();
  return l;
}

TEST_F(NumerosTest, EqualsKeepsTheExpressionAndTheHistoryGivesItBack) {
  calculadora c(s_, *db_, d_);
  c.show();
  QTest::keyClicks(&c, "10/4");
  QTest::keyClick(&c, Qt::Key_Return);
  QTest::mouseClick(c.boton("C"), Qt::LeftButton);
  QTest::keyClicks(&c, "12.5*3");
  QTest::keyClick(&c, Qt::Key_Return);
  // Typed without "=", so it must not reach the history, which lists just the two expressions that
  // were evaluated.
  QTest::keyClicks(&c, "+1");
  EXPECT_EQ(c.boton("Historial")->toolTip(), "Ver Historial de Calculos");
  bool vista = false;
  // Queued before the click because the history runs as a modal dialog: the click returns only
  // after it closes, and the checks have to run inside its event loop.
  luego([&] {
    auto* h = qobject_cast<his_calculo*>(QApplication::activeModalWidget());
    // A failed ASSERT inside the lambda leaves only the lambda, so `vista` tells the outer test
    // whether the dialog was really reached.
    ASSERT_NE(h, nullptr);
    vista = true;
    EXPECT_EQ(h->windowTitle(), "Histórico Calculadora");
    EXPECT_EQ(h->lista()->model()->headerData(0, Qt::Horizontal).toString(),
              "Seleccione el Cálculo (Doble Click / Espacio)");
    EXPECT_EQ(mostradas(*h), (QStringList{"10/4", "12.5*3"}));
    EXPECT_EQ(h->lista()->currentIndex().row(), 1);  // the last one
    // From row 1, the last, up to row 0, which holds "10/4"; Space then picks it and closes the
    // dialog.
    QTest::keyClick(h->lista(), Qt::Key_Up);
    QTest::keyClick(h->lista(), Qt::Key_Space);
    EXPECT_FALSE(h->isVisible());
  });
  QTest::mouseClick(c.boton("Historial"), Qt::LeftButton);
  EXPECT_TRUE(vista);
  // The pick replaces the expression and is evaluated.
  EXPECT_EQ(c.expresion()->text(), "10/4");
  EXPECT_EQ(c.resultado()->text(), "2,50");
}

TEST_F(NumerosTest, HistoryPicksClosesEmptyAndDeletes) {
  // Thirty entries, "1+1" to "30+1", are meant to overflow the list so that its scrolling can be
  // checked; `nullopt` means the entry was stored without an error.
  for (int i = 1; i <= 30; ++i) ASSERT_EQ(agrega_historial(*db_, QString::number(i) + "+1"), std::nullopt);
  {
    his_calculo h(s_, *db_, d_);
    h.show();
    // Row rectangles depend on the layout, so the window must be exposed before any position is
    // measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h));
    // Scrolled to the end: the last expression is in view, the first is not.
    const QRect vista = h.lista()->viewport()->rect();
    EXPECT_TRUE(vista.contains(h.lista()->visualRect(h.lista()->model()->index(29, 0))));
    EXPECT_FALSE(vista.intersects(h.lista()->visualRect(h.lista()->model()->index(0, 0))));
    // Rows count from 0, so row 27 is the 28th entry, "28+1".
    const QModelIndex i = h.lista()->model()->index(27, 0);
    // What the window system sends for a double click: press, release, double click.
    QTest::mouseClick(h.lista()->viewport(), Qt::LeftButton, {}, h.lista()->visualRect(i).center());
    // `visualRect` gives viewport coordinates, which is why the clicks go to the viewport and not
    // to the list itself.
    QTest::mouseDClick(h.lista()->viewport(), Qt::LeftButton, {}, h.lista()->visualRect(i).center());
    EXPECT_FALSE(h.isVisible());
    EXPECT_EQ(h.elegido(), "28+1");
  }
  {
    his_calculo h(s_, *db_, d_);
    h.show();
    QTest::keyClick(h.lista(), Qt::Key_Escape);
    EXPECT_FALSE(h.isVisible());
    EXPECT_EQ(h.elegido(), "");
  }
  his_calculo h(s_, *db_, d_);
  h.show();
  // Taken in order, one for each click on the bin: the first refuses, the second deletes.
  d_.respuestas = {false, true};
  QTest::mouseClick(h.papelera(), Qt::LeftButton);  // "No": nothing is deleted
  EXPECT_TRUE(h.isVisible());
  EXPECT_EQ(historial(*db_).size(), 30);
  QTest::mouseClick(h.papelera(), Qt::LeftButton);
  EXPECT_FALSE(h.isVisible());
  EXPECT_EQ(h.elegido(), "");
  EXPECT_TRUE(historial(*db_).isEmpty());
  EXPECT_EQ(d_.registro.value(0), "pregunta_no|Mensaje Sistema|Desea eliminar el histórico de Calculos?");
  EXPECT_EQ(d_.registro.size(), 2);
}

TEST_F(NumerosTest, F3OpensOneCalculatorOnly) {
  class inicio m(s_, *db_, d_);
  conecta_pantallas(m);
  m.show();
  int vistas = 0;
  // The calculator is modal too, so this runs from a timer while the F3 press below is still
  // waiting for it to close.
  luego([&] {
    auto* c = qobject_cast<calculadora*>(QApplication::activeModalWidget());
    ASSERT_NE(c, nullptr);
    ++vistas;
    QTest::keyClick(c, Qt::Key_F3);  // a second one does not open
    EXPECT_EQ(QApplication::activeModalWidget(), c);
    // Closing it here is what lets that key press return and the test go on.
    c->reject();
  }, 50);
  QTest::keyClick(&m, Qt::Key_F3);
  EXPECT_EQ(vistas, 1);
  // Once closed, the calculator must no longer count as open, or F3 could not bring it back.
  EXPECT_FALSE(calculadora::abierta());
}

}  // namespace
}  // namespace qv::test
