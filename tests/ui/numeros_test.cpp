// The keypad and the calculator driven by keys and buttons: values, "=", the history, the
// memories, the clipboard, and F3 that never opens a second calculator.
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "program/inicio.h"
#include "program/programa.h"
#include "stock/calculo.h"
#include "stock/numeros.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

struct NumerosTest : PantallaTest {};

TEST_F(NumerosTest, KeypadReturnsTheValueTyped) {
  struct Caso {
    const char* teclas;
    const char* valor;
  } casos[] = {{"12.5*3", "37.50"}, {"", "0.00"}, {"1500+1", "1501.00"}, {"8+*", "8.00"}};
  for (const Caso& c : casos) {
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
  EXPECT_EQ(c.expresion()->text(), "2.50");
  EXPECT_EQ(c.resultado()->text(), "2,50");
  EXPECT_EQ(historial(*db_), QStringList{"10/4"});

  QTest::mouseClick(c.boton("C"), Qt::LeftButton);
  QTest::keyClick(&c, '1');
  QTest::mouseClick(c.boton("00"), Qt::LeftButton);
  EXPECT_EQ(c.expresion()->text(), "100");
  QTest::mouseClick(c.boton("M+"), Qt::LeftButton);
  QTest::mouseClick(c.boton("C"), Qt::LeftButton);
  QTest::keyClicks(&c, "30");
  QTest::mouseClick(c.boton("M-"), Qt::LeftButton);
  EXPECT_FALSE(c.boton("MR")->styleSheet().isEmpty());  // a memory holds something
  QTest::mouseClick(c.boton("MR"), Qt::LeftButton);
  EXPECT_EQ(c.resultado()->text(), "70,00");
  QTest::mouseClick(c.boton("Copiar Total"), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), "70,00");
  EXPECT_FALSE(c.isVisible());
}

TEST_F(NumerosTest, F3OpensOneCalculatorOnly) {
  class inicio m(s_, *db_, d_);
  conecta_pantallas(m);
  m.show();
  int vistas = 0;
  luego([&] {
    auto* c = qobject_cast<calculadora*>(QApplication::activeModalWidget());
    ASSERT_NE(c, nullptr);
    ++vistas;
    QTest::keyClick(c, Qt::Key_F3);  // a second one does not open
    EXPECT_EQ(QApplication::activeModalWidget(), c);
    c->reject();
  }, 50);
  QTest::keyClick(&m, Qt::Key_F3);
  EXPECT_EQ(vistas, 1);
  EXPECT_FALSE(calculadora::abierta());
}

}  // namespace
}  // namespace qv::test
