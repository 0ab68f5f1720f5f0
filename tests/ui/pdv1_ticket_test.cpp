// The checkout, the returns screen and the foreign-currency view driven through their widgets:
// totals, the customer look-up, the payment form, the fiscal data fields' click rules, and
// "IMPRIMIR" storing the document and handing over to the right print screen.
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "frame/busca.h"
#include "frame/fechas.h"
#include "pos/pdv1_devolu.h"
#include "pos/pdv1_divisas.h"
#include "pos/pdv1_ticket.h"
#include "fiscal/trabajo.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using dbf::Value;

class DocumentoPantallaTest : public PantallaTest {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    s_.c_monedalocal = QStringLiteral("BS");
    // The credit test depends on this rate: a sale of 370.00 at 37 must be stored as 10.00 in
    // foreign currency.
    s_.c_cambiodeldia = Decimal(37);
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(db_->tabla("xcontrol")->append_blank().is_ok());
    // The last number used. A stored document takes 0000000100, while a refused one must leave
    // 0000000099 here.
    ASSERT_TRUE(db_->tabla("xcontrol")->replace("factura", Value::of_text("0000000099")).is_ok());
    ASSERT_TRUE(db_->abrir("clientes"));
    // Values go in column order, so the braces only hold places. The final 5 is the stored payment
    // form, which makes the look-up select "5. Crédito".
    ASSERT_TRUE(db_->tabla("clientes")
                    ->append({Value::of_text("V-1"), Value::of_text("ANA DIAZ"), {}, {}, {}, Value::of_number("0"),
                              Value::of_number("0"), Value::of_number("5")})
                    .is_ok());
    // Only two columns are given, so this customer has no payment form and falls back to cash. It
    // is row 2, which puts the next new customer in row 3.
    ASSERT_TRUE(db_->tabla("clientes")->append({Value::of_text("V-2"), Value::of_text("LUIS RUIZ")}).is_ok());
  }
  // Adds one ticket line. The price includes tax, and base and iva are per unit: with quantity 2,
  // price 116.00, base 100.00 and iva 16.00 the screen shows a base of 200,00 and a tax of 32,00.
  // Only the line's sale amount is worked out here.
  void linea(const char* cantidad, const char* precio, const char* base, const char* iva, const char* exento,
             const char* eliva) {
    ASSERT_TRUE(db_->abrir("ticket"));
    // Both parse results are dereferenced unchecked, so callers must pass valid number texts.
    // Decimal arithmetic keeps the amount exact: 2 x 116.00 gives 232.00.
    const Decimal venta = (*Decimal::parse(std::string_view(cantidad)) * *Decimal::parse(std::string_view(precio))).round(2);
    ASSERT_TRUE(db_->tabla("ticket")
                    ->append({Value::of_text("P1"), Value::of_text("CAFE"), Value::of_number(cantidad),
                              Value::of_number(precio), Value::of_number(base), Value::of_number(iva),
                              Value::of_number(venta.machine_text(2)), Value::of_number(exento), Value::of_text(eliva)})
                    .is_ok());
  }
  // Reads a field as stored text, with rows counted from 1. It moves the table's current record.
  // It uses EXPECT because GoogleTest's ASSERT macros only work in functions returning void.
  std::string campo(const char* tabla, const char* nombre, uint32_t fila = 1) {
    EXPECT_TRUE(db_->abrir(tabla));
    dbf::Table* t = db_->tabla(tabla);
    EXPECT_TRUE(t->go_to(fila).is_ok());
    return t->text(nombre);
  }
  // Outlives the screens built on it, so a test can check what "IMPRIMIR" changed in it after the
  // click.
  pos::EstadoVenta estado_;
};

TEST_F(DocumentoPantallaTest, CheckoutShowsTotalsAndStartsOnTheIdWithCash) {
  linea("2", "116.00", "100.00", "16.00", "0", "A");
  linea("1", "50.00", "50.00", "0", "50.00", "");
  pdv1_ticket t(s_, *db_, d_, estado_);
  t.show();
  EXPECT_EQ(t.windowTitle(), "Imprimir Ticket - Datos del Cliente");
  EXPECT_EQ(t.objectName(), "pdv1_ticket");
  // 2 x 116.00 + 1 x 50.00 = 282.00. The base below also counts the exempt line: 2 x 100.00 +
  // 50.00 = 250.00, and with the tax of 32.00 it adds up to the sale again.
  EXPECT_EQ(t.total("Venta:"), "282,00");
  EXPECT_EQ(t.total("Exento:"), "50,00");
  EXPECT_EQ(t.total("I.V.A.:"), "32,00");
  EXPECT_EQ(t.total("Base:"), "250,00");
  EXPECT_EQ(t.forma()->count(), 5);
  EXPECT_EQ(t.forma()->currentText(), "1. Efectivo");
  EXPECT_EQ(t.forma()->itemText(4), "5. Crédito");
  EXPECT_TRUE(t.boton("imprimir")->isEnabled());
  // Focus arrives with the window's events after show(), so it is waited for instead of being read
  // at once.
  QV_ESPERA_CIERTO(t.rif()->hasFocus(), 5000);
}

TEST_F(DocumentoPantallaTest, LeavingTheIdFindsTheCustomerAndItsPaymentForm) {
  linea("1", "50.00", "50.00", "0", "50.00", "");
  pdv1_ticket t(s_, *db_, d_, estado_);
  t.show();
  // Tab only moves the focus, and so triggers the look-up, in an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
  QV_ESPERA_CIERTO(t.rif()->hasFocus(), 5000);
  QTest::keyClicks(t.rif(), "v-1");
  EXPECT_EQ(t.rif()->text(), "V-1");
  QTest::keyClick(t.rif(), Qt::Key_Tab);
  EXPECT_EQ(t.nombre()->text(), "ANA DIAZ");
  EXPECT_EQ(t.forma()->currentText(), "5. Crédito");
  // Every time the box is left, also unchanged, the customer is looked up again.
  t.nombre()->setText("OTRO");
  // Name and form are both moved away from the customer's values, so that the second look-up has
  // something visible to restore while the id stays the same.
  t.forma()->setCurrentIndex(0);
  QTest::keyClick(t.nombre(), Qt::Key_Backtab);
  QV_ESPERA_CIERTO(t.rif()->hasFocus(), 5000);
  QTest::keyClick(t.rif(), Qt::Key_Tab);
  QV_ESPERA_CIERTO(!t.rif()->hasFocus(), 5000);
  EXPECT_EQ(t.nombre()->text(), "ANA DIAZ");
  EXPECT_EQ(t.forma()->currentText(), "5. Crédito");

  // A stored form of 0 preselects cash; an unknown id changes nothing.
  t.rif()->setText("V-2");
  // Setting the text from code moves no focus, so the look-up that leaving the box would run is
  // called directly.
  t.busca_rif();
  EXPECT_EQ(t.nombre()->text(), "LUIS RUIZ");
  EXPECT_EQ(t.forma()->currentText(), "1. Efectivo");
  t.rif()->setText("V-404");
  t.busca_rif();
  // The name still belongs to V-2, the last id found.
  EXPECT_EQ(t.nombre()->text(), "LUIS RUIZ");
}

// A bar-code reader ends the id with Enter, and cashiers press it out of habit: in no box does it
// press a button (the first one would open the customer search, or the void on an empty ticket).
TEST_F(DocumentoPantallaTest, EnterInABoxPressesNoButton) {
  // Counts the clicks of every button on a screen. The counter lives on the heap because the
  // connected lambdas go on using it after this function returns; the caller owns it and must keep
  // it while buttons can still be pressed.
  auto pulsados = [](PantallaDocumento& p) {
    auto* n = new int(0);
    for (QPushButton* b : p.findChildren<QPushButton*>())
      QObject::connect(b, &QPushButton::clicked, &p, [n] { ++*n; });
    return std::unique_ptr<int>(n);
  };
  // Should a button open a modal screen anyway, it is closed so the test goes on to fail.
  QWidget* propia = nullptr;
  // A modal screen blocks the test inside its own event loop, where a timer still fires. Without
  // it, a wrongly opened screen would hang the test instead of failing it.
  QTimer vigia;
  // The variable holding the tested screen is captured by reference, so pointing it at the second
  // screen later is enough to keep that one from being closed.
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    if (QWidget* w = QApplication::activeModalWidget(); w && w != propia) w->close();
  });
  vigia.start(10);
  {
    pdv1_devolu r(s_, *db_, d_, estado_);  // empty ticket: "ANULAR ULTIMO"
    int anulas = 0;
    r.pon_anula([&](QWidget*) { ++anulas; });
    auto n = pulsados(r);
    propia = &r;
    r.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&r));
    // The key goes straight to each box, so a button reacting to it could only do so as the
    // dialog's default button.
    for (QLineEdit* caja : {r.rif(), r.nombre(), r.maquina(), r.factura(), r.fecha(), r.hora()}) {
      caja->setFocus();
      QTest::keyClick(caja, Qt::Key_Return);
    }
    EXPECT_EQ(*n, 0);
    EXPECT_EQ(anulas, 0);
    EXPECT_TRUE(r.isVisible());
  }
  linea("1", "50.00", "50.00", "0", "50.00", "");
  pdv1_ticket t(s_, *db_, d_, estado_);
  auto n = pulsados(t);
  propia = &t;
  t.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
  // The checkout half needs a ticket line, since at a zero total "IMPRIMIR" is disabled and could
  // not be pressed by mistake.
  QTest::keyClicks(t.rif(), "v-1");
  QTest::keyClick(t.rif(), Qt::Key_Return);
  EXPECT_EQ(t.nombre()->text(), "ANA DIAZ") << "Enter runs the look-up";
  for (QLineEdit* caja : {t.nombre(), t.referencia()}) {
    caja->setFocus();
    QTest::keyClick(caja, Qt::Key_Return);
  }
  EXPECT_EQ(*n, 0);
  EXPECT_FALSE(t.guardada());
  EXPECT_TRUE(t.isVisible());
}

TEST_F(DocumentoPantallaTest, CustomerSearchPutsThePickedIdIntoTheIdBox) {
  linea("1", "50.00", "50.00", "0", "50.00", "");
  pdv1_ticket t(s_, *db_, d_, estado_);
  t.show();
  QString titulo;
  // Scheduled before the click, because the click does not return until the modal search closes.
  // The ASSERT inside leaves only this lambda, not the test.
  luego([&] {
    auto* b = qobject_cast<busca*>(QApplication::activeModalWidget());
    ASSERT_NE(b, nullptr);
    titulo = b->windowTitle();
    // Rows count from 0, so row 1 is LUIS RUIZ, whose id V-2 is expected in the box.
    b->clic(1);  // sorted by name: ANA DIAZ, LUIS RUIZ
    b->clic(1);
  });
  t.boton("buscar_cliente")->click();
  EXPECT_EQ(titulo, "Busqueda de Clientes");
  EXPECT_EQ(t.rif()->text(), "V-2");
  EXPECT_EQ(t.nombre()->text(), "LUIS RUIZ");
}

TEST_F(DocumentoPantallaTest, CustomerSearchOverADamagedTableSaysWhy) {
  linea("1", "50.00", "50.00", "0", "50.00", "");
  // SetUp left this table open. It is closed before its file is overwritten so that the search has
  // to open the damaged one.
  db_->cerrar("clientes");
  write_file(dir_ / "datos" / "clientes.dbf", "not a table");
  pdv1_ticket t(s_, *db_, d_, estado_);
  t.boton("buscar_cliente")->click();
  // An ASSERT, because the next line reads the first entry and an empty log has none. Entries have
  // the form kind|title|text.
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].startsWith("aviso|Aviso del Sistema|No se pudo abrir la tabla de clientes"))
      << d_.registro[0].toStdString();
}

TEST_F(DocumentoPantallaTest, ImprimirOnCreditForANewCustomerStoresAndPrintsTheSlip) {
  linea("1", "370.00", "370.00", "0", "370.00", "");
  pdv1_ticket t(s_, *db_, d_, estado_);
  int comandas = 0, fiscales = 0;
  // The first callback prints the order slip and the second opens the fiscal window. Counting them
  // shows which way the sale went without opening a real print screen.
  t.pon_impresion({[&](QWidget*) { ++comandas; }, [&](QWidget*) { ++fiscales; }});
  t.show();
  t.rif()->setText("V-77");
  t.nombre()->setText("NUEVO CLIENTE");
  // Index 4 is the fifth entry, "5. Crédito", and is stored as "5": the stored form is the index
  // plus one.
  t.forma()->setCurrentIndex(4);
  t.referencia()->setText("REF 9");
  t.boton("imprimir")->click();
  EXPECT_TRUE(t.guardada());
  EXPECT_EQ(t.result(), QDialog::Accepted);
  EXPECT_TRUE(estado_.swticketnuevo);
  EXPECT_EQ(comandas, 1) << "no fiscal machine: the order slip";
  EXPECT_EQ(fiscales, 0);
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join("\n").toStdString();
  EXPECT_EQ(campo("facturas", "numero"), "0000000100");
  EXPECT_EQ(campo("facturas", "formapago"), "5");
  EXPECT_EQ(campo("facturas", "referencia"), "REF 9");
  // Row 3 exists only because the sale added the unknown customer after the two seeded ones. Its
  // balance is the whole sale, 370.00, and 370.00 / 37 gives the 10.00.
  EXPECT_EQ(campo("clientes", "rif", 3), "V-77");
  EXPECT_EQ(campo("clientes", "saldo", 3), "370.00");
  EXPECT_EQ(campo("clientes", "divisas", 3), "10.00");
}

TEST_F(DocumentoPantallaTest, WithAFiscalMachineTheSaleGoesToTheFiscalWindow) {
  // A configured machine number is what sends the sale to the fiscal window; the test before this
  // one leaves it unset and gets the order slip.
  s_.c_maquina = QStringLiteral("Z1B1234567");
  linea("1", "50.00", "50.00", "0", "50.00", "");
  pdv1_ticket t(s_, *db_, d_, estado_);
  int comandas = 0, fiscales = 0;
  t.pon_impresion({[&](QWidget*) { ++comandas; }, [&](QWidget*) { ++fiscales; }});
  t.boton("imprimir")->click();
  EXPECT_EQ(comandas, 0);
  EXPECT_EQ(fiscales, 1);
  // The job's first entry is its header. With no customer typed, the tags stay in place with
  // nothing after their names.
  EXPECT_EQ(fiscal::lee_trabajo(*db_).front(), "<FACTURA><RIF ><RAZON >");
}

TEST_F(DocumentoPantallaTest, ALineTheFiscalPrinterCannotCarryIsRefusedBeforeStoring) {
  s_.c_maquina = QStringLiteral("Z1B1234567");
  // The quantity is what does not fit here; the unit amount is just 1.00. The refusal message
  // quotes both.
  linea("100000", "1.00", "1.00", "0", "1.00", "");
  pdv1_ticket t(s_, *db_, d_, estado_);
  int impresos = 0;
  // Both callbacks share a counter, since neither print screen may open after a refusal.
  t.pon_impresion({[&](QWidget*) { ++impresos; }, [&](QWidget*) { ++impresos; }});
  t.boton("imprimir")->click();
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_EQ(d_.registro[0], "aviso|Aviso del Sistema|El renglón CAFE no cabe en la impresora fiscal "
                            "(monto 1.00, cantidad 100000.000).\nNo se imprime el documento.");
  EXPECT_EQ(impresos, 0);
  EXPECT_FALSE(t.guardada());
  EXPECT_FALSE(estado_.swticketnuevo);
  // The check has to come before the number is taken: the counter has not moved, no invoice or
  // movement was written, and the ticket line is still there.
  EXPECT_EQ(campo("xcontrol", "factura"), "0000000099");
  for (const char* tabla : {"facturas", "movi"}) {
    ASSERT_TRUE(db_->abrir(tabla));
    EXPECT_EQ(db_->tabla(tabla)->count(), 0u) << tabla;
  }
  EXPECT_EQ(campo("ticket", "cantidad"), "100000.000");
  EXPECT_TRUE(fiscal::lee_trabajo(*db_).empty());
}

TEST_F(DocumentoPantallaTest, ZeroTotalDisablesImprimirAndEnDivisas) {
  pdv1_ticket t(s_, *db_, d_, estado_);
  EXPECT_FALSE(t.boton("imprimir")->isEnabled());
  EXPECT_FALSE(t.boton("en_divisas")->isEnabled());
}

TEST_F(DocumentoPantallaTest, ForeignCurrencyViewListsEquivalentsOrSaysThereAreNone) {
  linea("1", "73.00", "73.00", "0", "73.00", "");
  pdv1_ticket t(s_, *db_, d_, estado_);
  // The currency table is still empty here, so the button gives a notice instead of opening the
  // view.
  t.boton("en_divisas")->click();
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_EQ(d_.registro[0], "aviso|Aviso del Sistema|NO HAY DIVISAS DEFINIDAS EN LA OPCION MONEDAS/TASAS");

  ASSERT_TRUE(db_->abrir("moneda"));
  // One USD is worth 36.5 BS, so 73.00 / 36.5 = 2.00. The view uses this factor and not the
  // session's rate of 37, which would give 1,97.
  ASSERT_TRUE(db_->tabla("moneda")->append({Value::of_text("USD"), Value::of_text("BS"), Value::of_number("36.5")}).is_ok());
  {
    pdv1_divisas v(s_, *db_, d_, Decimal(73));
    EXPECT_EQ(v.windowTitle(), "Total en Divisas");
    EXPECT_FALSE(v.vacia());
    EXPECT_EQ(v.total()->text(), "Total en BS: 73,00");
    ASSERT_EQ(v.lista()->rowCount(), 1);
    EXPECT_EQ(v.lista()->horizontalHeaderItem(2)->text(), "Importe");
    EXPECT_EQ(v.lista()->item(0, 0)->text(), "USD");
    EXPECT_EQ(v.lista()->item(0, 1)->text(), "36,5000");
    EXPECT_EQ(v.lista()->item(0, 2)->text(), "2,00");
    EXPECT_TRUE(db_->abierta("divisas"));
    // Queued first because exec() blocks until the dialog ends. The scratch table is open from
    // construction on and is closed by the time exec() returns.
    luego([&] { v.accept(); });
    v.exec();
    EXPECT_FALSE(db_->abierta("divisas")) << "the scratch table closes with the screen";
  }
}

TEST_F(DocumentoPantallaTest, EmptyTicketOffersTheVoidInsteadOfTheReturn) {
  pdv1_devolu r(s_, *db_, d_, estado_);
  EXPECT_EQ(r.windowTitle(), "PUNTO DE VENTA - Devolución");
  // The same button has two jobs: with an empty ticket it voids the last document, and with lines
  // in it it shows the foreign-currency total. Its object name stays "en_divisas" in both.
  EXPECT_EQ(r.boton("en_divisas")->text(), "ANULAR ULTIMO");
  EXPECT_FALSE(r.boton("imprimir")->isEnabled());
  int anulas = 0;
  r.pon_anula([&](QWidget*) { ++anulas; });
  r.show();
  r.boton("en_divisas")->click();
  EXPECT_EQ(anulas, 1);
  EXPECT_FALSE(r.isVisible()) << "the returns screen closes with the void screen";
  EXPECT_FALSE(r.guardada());
}

// Every box whose text goes into a printer command refuses a control character, pasted or
// sent by a reader, and keeps what it held.
TEST_F(DocumentoPantallaTest, BoxesRefuseControlCharacters) {
  linea("2", "116.00", "100.00", "16.00", "0", "A");
  pdv1_ticket t(s_, *db_, d_, estado_);
  pdv1_devolu r(s_, *db_, d_, estado_);
  for (QWidget* w : {static_cast<QWidget*>(&t), static_cast<QWidget*>(&r)})
    for (const char* nombre : {"rif", "nombre", "referencia", "maquina"}) {
      // The two screens do not share all four boxes, so a name that is not found is skipped.
      auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(nombre));
      if (!e) continue;
      SCOPED_TRACE(nombre);
      e->clear();
      // insert() acts at the cursor and validates the result as typing does, so it can be refused
      // and leave the old text.
      e->insert(QStringLiteral("AB"));
      // The whole piece is refused, printable characters included, not just stripped of its
      // control codes. The characters after the two escapes are not hex digits, so each escape
      // ends where intended.
      e->insert(QStringLiteral("\x03!\x02I0Z"));
      EXPECT_EQ(e->text(), "AB");
      e->insert(QStringLiteral("C"));
      EXPECT_EQ(e->text(), "ABC");
    }
}

TEST_F(DocumentoPantallaTest, FiscalFieldsFollowTheirClickRulesAndMasks) {
  linea("2", "116.00", "100.00", "16.00", "0", "A");
  pdv1_devolu r(s_, *db_, d_, estado_);
  r.show();
  EXPECT_EQ(r.boton("en_divisas")->text(), "EN DIVISAS");
  EXPECT_EQ(r.total("Nota de Crédito:"), "232,00");
  EXPECT_EQ(r.total("Base:"), "200,00");
  EXPECT_EQ(r.hora()->text(), "99:99");
  EXPECT_EQ(r.fecha()->text(), date_text(QDate::currentDate()));
  QTest::keyClicks(r.maquina(), "z1b");
  EXPECT_EQ(r.maquina()->text(), "Z1B");
  // A click empties the machine box, while the invoice box is set to eight zeros and the date box
  // goes back to today.
  QTest::mouseClick(r.maquina(), Qt::LeftButton);
  EXPECT_EQ(r.maquina()->text(), "");
  QTest::mouseClick(r.factura(), Qt::LeftButton);
  EXPECT_EQ(r.factura()->text(), "00000000");
  // A different date is put in first, otherwise the click's reset to today could not be seen.
  r.fecha()->setText("01.01.2020");
  QTest::mouseClick(r.fecha(), Qt::LeftButton);
  EXPECT_EQ(r.fecha()->text(), date_text(QDate::currentDate()));
  r.hora()->setText("ab:cd");
  EXPECT_EQ(r.hora()->text(), ":") << "the time takes digits only";
}

TEST_F(DocumentoPantallaTest, ImprimirStoresTheReturnAndAlwaysGoesToTheFiscalWindow) {
  linea("2", "116.00", "100.00", "16.00", "0", "A");
  pdv1_devolu r(s_, *db_, d_, estado_);
  int comandas = 0, fiscales = 0;
  // No fiscal machine is configured in this test, yet a return must still go to the fiscal window,
  // unlike a sale.
  r.pon_impresion({[&](QWidget*) { ++comandas; }, [&](QWidget*) { ++fiscales; }});
  r.show();
  r.rif()->setText("V-1");
  r.busca_rif();
  EXPECT_EQ(r.nombre()->text(), "ANA DIAZ");
  // These four boxes describe the invoice being returned, and their values appear in the printer
  // header checked below.
  r.maquina()->setText("Z1B1234567");
  r.factura()->setText("00001234");
  r.fecha()->setText("05.03.2024");
  r.hora()->setText("14:30");
  r.boton("imprimir")->click();
  EXPECT_TRUE(r.guardada());
  EXPECT_EQ(fiscales, 1);
  EXPECT_EQ(comandas, 0);
  // A return is stored with its sign turned: 2 x 116.00 becomes -232.00.
  EXPECT_EQ(campo("facturas", "venta"), "-232.00");
  EXPECT_EQ(campo("facturas", "hora"), "14:30");
  // The date is sent as typed, but the time loses its colon: 14:30 is stored with it and printed
  // as 1430.
  EXPECT_EQ(fiscal::lee_trabajo(*db_).front(),
            "<DEVOLUCION><RIF V-1><RAZON ANA DIAZ><COMPROBANTE 00001234><MAQUINA Z1B1234567>"
            "<FECHA 05.03.2024><HORA 1430>");
}

// Nothing else is validated: empty fiscal data, the placeholder time and no customer are stored
// and printed as they are.
TEST_F(DocumentoPantallaTest, EmptyFiscalDataAndThePlaceholderTimeAreAccepted) {
  linea("1", "50.00", "50.00", "0", "50.00", "");
  pdv1_devolu r(s_, *db_, d_, estado_);
  r.show();
  QV_ESPERA_CIERTO(r.rif()->hasFocus(), 5000);
  // The date box starts with today's date, so it has to be cleared to test an empty one.
  r.fecha()->clear();
  r.boton("imprimir")->click();
  EXPECT_TRUE(r.guardada()) << d_.registro.join("\n").toStdString();
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join("\n").toStdString();
  EXPECT_EQ(campo("facturas", "fecfiscal"), "");
  EXPECT_EQ(campo("facturas", "hora"), "99:99");
  // Empty fields keep their tags, and the placeholder 99:99 is treated like any other time and
  // becomes 9999.
  EXPECT_EQ(fiscal::lee_trabajo(*db_).front(),
            "<DEVOLUCION><RIF ><RAZON ><COMPROBANTE ><MAQUINA ><FECHA ><HORA 9999>");
}

TEST_F(DocumentoPantallaTest, AnImpossibleAffectedDateIsRefusedAndNothingIsStored) {
  linea("1", "50.00", "50.00", "0", "50.00", "");
  pdv1_devolu r(s_, *db_, d_, estado_);
  // February has no 31st. A blank date is accepted, but one that is filled in has to exist.
  r.fecha()->setText("31.02.2024");
  r.boton("imprimir")->click();
  EXPECT_FALSE(r.guardada());
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].contains("Fecha Factura Afectada")) << d_.registro[0].toStdString();
  // The refusal comes before a document number is used up.
  EXPECT_EQ(campo("xcontrol", "factura"), "0000000099");
}

}  // namespace
}  // namespace qv::test
