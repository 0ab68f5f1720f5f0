// The customer screens: a payment recorded from the sale screen's "Clientes" button to the
// account statement, the list's delayed filter and delete, and the record's id checks.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "customers/cliente.h"
#include "customers/cliente_ficha.h"
#include "customers/cliente_pago.h"
#include "customers/cliente_pago2.h"
#include "customers/estado_cuenta.h"
#include "pos/pdv1.h"
#include "program/programa.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using dbf::Value;

// Drives the customer screens against a small database holding two customers, one of whom owes a
// credit sale. Some tests go through the buttons and nested dialogs as a user would, others build
// one screen directly; results are read from the boxes, from the dialog log in d_ and from the
// stored tables. Several depend on window activation, because gaining or losing the focus makes
// these screens refresh or close, so they wait for the window to be active before going on.
class ClienteTest : public PantallaTest {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    pon_fila(*db_, "moneda", {{"moneda", "USD"}, {"cambio", "BS"}, {"factor", "37"}});
    pon_fila(*db_, "xcontrol", {{"factura", "0000000001"}});
    // A credit sale of 370.00 at 37, as the checkout leaves it.
    pon_fila(*db_, "clientes", {{"rif", "V123456789"}, {"nombre", "MARIA PEREZ"}, {"saldo", "370"}, {"divisas", "10"}});
    pon_fila(*db_, "clientes", {{"rif", "J000000001"}, {"nombre", "ANA ROJAS"}});
    pon_fila(*db_, "facturas", {{"numero", "0000000001"}, {"rif", "V123456789"}, {"formapago", "5"},
                                {"venta", "370"}, {"cambio", "37"}, {"fecha", "20240305"}});
    db_->cerrar_todo();
  }
  static QPushButton* boton(QWidget& w, const char* nombre) { return w.findChild<QPushButton*>(nombre); }
};

TEST_F(ClienteTest, PaymentFromTheSaleScreenReachesTheStatement) {
  pdv1 v(s_, *db_, d_);
  ui::conecta_venta(v);
  v.show();
  ASSERT_TRUE(boton(v, "clientes")->isEnabled());
  QString titulo, saldo, divisas, estado;
  // The handlers are set from the outside in, and each one before the click that opens its screen.
  // A screen is worked and closed inside its handler, after which the click that opened it
  // returns.
  cuando_abra<ui::cliente>(&v, [&](ui::cliente& c) {
    titulo = c.windowTitle();
    c.findChild<QLineEdit*>("busca")->setText("MARIA");
    // Applies the filter at once instead of waiting for the delay that follows typing.
    c.filtra();
    EXPECT_EQ(c.filas(), 1);
    cuando_abra<ui::cliente_pago>(&c, [&](ui::cliente_pago& p) {
      cuando_abra<ui::cliente_pago2>(&p, [&](ui::cliente_pago2& q) {
        EXPECT_EQ(q.campo("rif")->text(), "V123456789");
        EXPECT_EQ(QApplication::focusWidget(), q.campo("fecha"));
        q.campo("fecha")->setText("05.03.2024");
        QTest::keyClicks(q.campo("concepto"), "abono");
        q.campo("monto")->setText("100,00");
        q.campo("divisas")->setText("2,70");
        boton(q, "grabar")->click();
      });
      boton(p, "nuevo")->click();
      // Read only after the entry has been saved and closed, so these are the figures the account
      // shows with the new payment counted.
      saldo = p.campo("saldo")->text();
      divisas = p.campo("divisas")->text();
      estado = p.estado();
      p.reject();
    });
    boton(c, "pago")->click();
    c.reject();
  });
  boton(v, "clientes")->click();

  EXPECT_EQ(titulo, "CONTROL CLIENTES");
  // The sale less the payment: 370,00 - 100,00 = 270,00 and, in the other currency, 10,00 - 2,70 =
  // 7,30.
  EXPECT_EQ(saldo, "270,00");
  EXPECT_EQ(divisas, "7,30");
  const QStringList lineas = estado.split(u'\n');
  // Stops here if the statement is short, since index 7 is read below.
  ASSERT_GE(lineas.size(), 8) << estado.toStdString();
  EXPECT_EQ(lineas[4], "    05.03.2024\tFactura: 0000000001 \t      370,00         10,00" + QString(23, u' '));
  // The concept typed as "abono" comes back in capitals. The 35 blanks stand for the two charge
  // amounts, 12 + 14 characters wide, and the gap of 9 that the totals line also has, so the
  // payment falls under its own total.
  EXPECT_EQ(lineas[5], "    05.03.2024\tABONO               \t" + QString(35, u' ') + "      100,00          2,70");
  EXPECT_EQ(lineas[7], QString(40, u' ') + "      370,00         10,00" + QString(9, u' ') + "      100,00          2,70");
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join("\n").toStdString();
}

TEST_F(ClienteTest, ListFiltersAfterTypingAndDeletesTheCurrentCustomer) {
  ui::cliente c(s_, *db_, d_);
  c.show();
  c.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&c));
  // The timer has to be at rest before typing; otherwise the check that it is active below could
  // be met by this first refresh.
  QV_ESPERA_CIERTO(!c.temporizador()->isActive(), 5000);  // the refresh on gaining the focus
  EXPECT_EQ(QApplication::focusWidget(), c.findChild<QLineEdit*>("busca"));
  EXPECT_EQ(c.filas(), 2);
  QTest::keyClicks(c.findChild<QLineEdit*>("busca"), "roj");
  EXPECT_EQ(c.findChild<QLineEdit*>("busca")->text(), "ROJ");
  EXPECT_TRUE(c.temporizador()->isActive());
  EXPECT_EQ(c.filas(), 2);  // not before the pause
  QV_ESPERA_IGUAL(c.filas(), 1, 5000);
  boton(c, "borrar")->click();
  // The filter is still ROJ, so the list is empty once ANA ROJAS is gone; the unfiltered query
  // that follows shows that the other customer was kept.
  EXPECT_EQ(c.filas(), 0);
  EXPECT_EQ(clientes::lista_clientes(*db_, "").size(), 1u);
}

TEST_F(ClienteTest, AccountIsBuiltAgainWhenItGetsTheFocusBack) {
  // The last argument is the record of MARIA PEREZ, the first customer stored, which is also the
  // one changed through go_to(1) below.
  ui::cliente_pago p(s_, *db_, d_, 1);
  p.show();
  p.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
  // Without this check, finding ABONO at the end would not prove that the statement was built
  // again.
  EXPECT_FALSE(p.estado().contains("ABONO"));
  // A payment stored elsewhere while the screen has the focus.
  pon_fila(*db_, "pagos", {{"cliente", "V123456789"}, {"fecha", "20240306"}, {"concepto", "ABONO"}, {"monto", "50"}});
  ASSERT_TRUE(db_->abrir("clientes"));
  ASSERT_TRUE(db_->tabla("clientes")->go_to(1).is_ok());
  // The balance is held in the customer's record, apart from the payments, so it is changed here
  // as well: 370 - 50 = 320.
  ASSERT_TRUE(db_->tabla("clientes")->replace("saldo", Value::of_number("320")).is_ok());
  // A second window takes the focus away, so that activating the account again is a real change of
  // focus. Both changes are waited for.
  QWidget otra;
  otra.show();
  otra.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&otra));
  p.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
  EXPECT_TRUE(p.estado().contains("ABONO")) << p.estado().toStdString();
  EXPECT_EQ(p.campo("saldo")->text(), "320,00");
}

// The payment entry takes a date as plain digits and amounts typed with a point as their decimal
// mark (the keypad's decimal key types one), as the other entry screens do; "1.000" is still a
// thousand.
TEST_F(ClienteTest, PaymentTakesPlainDigitsAndAPointAsTheDecimalMark) {
  ui::cliente_pago2 q(s_, *db_, d_, QStringLiteral("NUEVO"), 1);
  q.show();
  q.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&q));
  // The typed digits replace whatever date the box already holds.
  q.campo("fecha")->selectAll();
  QTest::keyClicks(q.campo("fecha"), "06032024");
  QTest::keyClicks(q.campo("concepto"), "abono");
  q.campo("monto")->setText("1.000");
  q.campo("divisas")->setText("0.14");
  q.grabar();
  EXPECT_TRUE(q.grabado()) << d_.registro.join(u'\n').toStdString();
  // Closes the tables the screen used, so the payment is read back through a fresh opening.
  db_->cerrar_todo();
  ASSERT_TRUE(db_->abrir("pagos"));
  dbf::Table* t = db_->tabla("pagos");
  ASSERT_TRUE(t->go_top().is_ok());
  ASSERT_FALSE(t->eof());
  EXPECT_EQ(t->text("fecha"), "20240306");
  EXPECT_EQ(*Decimal::parse(t->get("monto").text), Decimal(1000));
  EXPECT_EQ(*Decimal::parse(t->get("divisas").text), *Decimal::parse(std::string_view("0.14")));
}

TEST_F(ClienteTest, RecordUpperCasesTheIdAndRefusesAnotherCustomersId) {
  ui::cliente_ficha f(s_, *db_, d_, "NUEVO", 0);
  f.show();
  EXPECT_FALSE(boton(f, "grabar")->isEnabled());
  // This is the id of ANA ROJAS from SetUp, typed in lower case: the box turns it into capitals
  // and revisa then finds it taken.
  QTest::keyClicks(f.campo("rif"), "j000000001");
  EXPECT_EQ(f.campo("rif")->text(), "J000000001");
  EXPECT_FALSE(f.revisa());
  EXPECT_EQ(d_.registro.value(0), "aviso|Aviso|EL RIF INDICADO YA EXISTE\nVERIFIQUE LA INFORMACION...");
  f.campo("rif")->clear();
  // Eleven characters are typed and the box keeps ten, so the final 4 is dropped and V111222333 is
  // stored.
  QTest::keyClicks(f.campo("rif"), "v1112223334");
  QTest::keyClicks(f.campo("nombre"), "luis");
  // A click on a disabled button does nothing, so the record found below also shows that filling
  // the boxes enabled it.
  boton(f, "grabar")->click();
  const auto lista = clientes::lista_clientes(*db_, "LUIS");
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].rif, "V111222333");
}

TEST_F(ClienteTest, RecordClosesUnstoredWhenAnotherWindowTakesTheFocus) {
  ui::cliente_ficha f(s_, *db_, d_, "NUEVO", 0);
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  QTest::keyClicks(f.campo("rif"), "v555666777");
  QWidget otra;
  otra.show();
  otra.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&otra));
  // The closing may come a little after the other window is active, so it is polled for.
  QV_ESPERA_CIERTO(!f.isVisible(), 5000);
  EXPECT_EQ(f.result(), QDialog::Rejected);
  // Just the two customers from SetUp: the half-filled record was not stored.
  EXPECT_EQ(clientes::lista_clientes(*db_, "").size(), 2u);
}

}  // namespace
}  // namespace qv::test
