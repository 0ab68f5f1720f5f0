// A whole sale through the screens: two scans on the sale screen, "Ticket(*)", a credit checkout
// for a customer who does not exist yet, and the tables afterwards; the sale screen starts a new
// sale when the checkout returns.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "program/programa.h"
#include "pos/pdv1.h"
#include "pos/pdv1_anula.h"
#include "pos/pdv1_devolu.h"
#include "pos/pdv1_ticket.h"
#include "fiscal/trabajo.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using dbf::Value;

// Sets up a small shop whose figures the tests build on: a product P185 at 185.00 with ten in
// stock, a tax rate A of 16, an exchange rate of 37 BS for one USD, and 0000000099 as the last
// invoice number. The tables are closed again, so the screens open what they need.
class VentaCreditoTest : public PantallaTest {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    ASSERT_TRUE(db_->abrir("xivas"));
    ASSERT_TRUE(db_->tabla("xivas")
                    ->append({Value::of_date("20000101"), Value::of_number("16"), Value::of_number("8"),
                              Value::of_number("31"), Value::of_number("0")})
                    .is_ok());
    ASSERT_TRUE(db_->abrir("moneda"));
    ASSERT_TRUE(db_->tabla("moneda")->append({Value::of_text("USD"), Value::of_text("BS"), Value::of_number("37")}).is_ok());
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(db_->tabla("xcontrol")->append_blank().is_ok());
    // replace() acts on the current record, which is the one append_blank has just added.
    ASSERT_TRUE(db_->tabla("xcontrol")->replace("factura", Value::of_text("0000000099")).is_ok());
    ASSERT_TRUE(db_->abrir("almacen"));
    dbf::Table& a = *db_->tabla("almacen");
    ASSERT_TRUE(a.append_blank().is_ok());
    ASSERT_TRUE(a.replace("codigo", Value::of_text("P185")).is_ok());
    ASSERT_TRUE(a.replace("nombre", Value::of_text("CAFE MOLIDO")).is_ok());
    ASSERT_TRUE(a.replace("iva", Value::of_text("A")).is_ok());
    ASSERT_TRUE(a.replace("precio", Value::of_number("185.00")).is_ok());
    ASSERT_TRUE(a.replace("existe_act", Value::of_number("10")).is_ok());
    db_->cerrar_todo();
  }
  // Opens the table itself, because the screens may have closed it, and reads the first record
  // unless told otherwise. It uses EXPECT because a failed ASSERT returns without a value, which a
  // function that returns a string cannot do.
  std::string campo(const char* tabla, const char* nombre, uint32_t fila = 1) {
    EXPECT_TRUE(db_->abrir(tabla));
    dbf::Table* t = db_->tabla(tabla);
    EXPECT_TRUE(t->go_to(fila).is_ok());
    return t->text(nombre);
  }
};

TEST_F(VentaCreditoTest, CreditSaleForANewCustomerIsStoredAndTheSaleScreenStartsAgain) {
  pdv1 v(s_, *db_, d_);
  int comandas = 0;
  bool abierta = false;
  // Stands in for the program's own checkout action. It runs the checkout as a modal window over
  // the sale and reports whether the sale was stored.
  v.pon_accion(pdv1::Ticket, [&](Session& s, Datos& db, Dialogos& d, pdv1& venta) {
    pdv1_ticket t(s, db, d, venta.estado(), &venta);
    // The first callback only counts, so the test can tell that printing was requested exactly
    // once.
    t.pon_impresion({[&](QWidget*) { ++comandas; }, {}});
    // Queued before exec(), which blocks until the checkout closes.
    luego([&] {
      abierta = t.isVisible();
      // Typed with a small v; the stored records must hold V-20111222.
      QTest::keyClicks(t.rif(), "v-20111222");
      t.busca_rif();
      QTest::keyClicks(t.nombre(), "MARIA LOPEZ");
      // The index starts at 0, so entry 4 is stored as payment form 5.
      t.forma()->setCurrentIndex(4);  // "5. Crédito"
      t.boton("imprimir")->click();
    });
    t.exec();
    return t.guardada();
  });
  v.show();
  for (int i = 0; i < 2; ++i) {
    v.codigo()->setText("P185");
    QTest::keyClick(v.codigo(), Qt::Key_Return);
  }
  // Each scan makes its own line, even for the same product.
  ASSERT_EQ(v.lineas().size(), 2u) << d_.registro.join("\n").toStdString();
  EXPECT_EQ(v.totales().totalticket, Decimal(370));

  // click() returns only when the modal checkout has ended, so everything below sees the finished
  // sale.
  v.boton("ticket")->click();
  EXPECT_TRUE(abierta);
  EXPECT_EQ(comandas, 1);
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join("\n").toStdString();
  EXPECT_TRUE(v.lineas().empty()) << "the sale screen empties the stored sale";
  // The stored last number 99 plus one.
  EXPECT_EQ(v.totales().ultimoticket, "0000000100");

  EXPECT_EQ(campo("facturas", "numero"), "0000000100");
  EXPECT_EQ(campo("facturas", "rif"), "V-20111222");
  EXPECT_EQ(campo("facturas", "venta"), "370.00");
  EXPECT_EQ(campo("facturas", "formapago"), "5");
  EXPECT_EQ(campo("clientes", "rif"), "V-20111222");
  EXPECT_EQ(campo("clientes", "nombre"), "MARIA LOPEZ");
  EXPECT_EQ(campo("clientes", "saldo"), "370.00");
  // The debt in foreign currency is 370.00 / 37 = 10.00.
  EXPECT_EQ(campo("clientes", "divisas"), "10.00");
  EXPECT_EQ(campo("clientes", "formapago"), "5");
  // Ten in stock less the two sold. Comparing numbers instead of text keeps the field's decimals
  // out of the check.
  EXPECT_EQ(*Decimal::parse(campo("almacen", "existe_act")), Decimal(8));
  // The second record is read to show that the second sale line was stored under the same invoice.
  EXPECT_EQ(campo("movi", "numero", 2), "0000000100");
  // The amounts in the job are without tax: 185.00 / 1.16 = 159.48 for each line.
  EXPECT_EQ(fiscal::lee_trabajo(*db_),
            (std::vector<QString>{"<FACTURA><RIF V-20111222><RAZON MARIA LOPEZ>",
                                  "<RENGLON><DESCRIPCION CAFE MOLIDO><CANTIDAD 1.000><MONTO 159.48>",
                                  "<RENGLON><DESCRIPCION CAFE MOLIDO><CANTIDAD 1.000><MONTO 159.48>", "<FIN>"}));
}

// The program's own plugs: with a fiscal machine configured the checkout stores the sale, writes
// the job and hands over to the fiscal print window, and "Devolución" on the emptied ticket
// offers the void of that sale.
TEST_F(VentaCreditoTest, TheProgramPlugsCheckoutAndReturnsIntoTheSaleScreen) {
  s_.c_maquina = QStringLiteral("Z1B1234567");
  pdv1 v(s_, *db_, d_);
  // Connects the program's own actions to the sale screen, in place of the one the test above
  // supplies.
  conecta_venta(v);
  v.show();
  v.codigo()->setText("P185");
  QTest::keyClick(v.codigo(), Qt::Key_Return);
  QString vista, impresion;
  // This runs in the checkout's event loop. The inner timer is set before the click because the
  // print window opens during it; 100 ms later its title is read. A failed ASSERT leaves only the
  // lambda.
  luego([&] {
    auto* t = qobject_cast<pdv1_ticket*>(QApplication::activeModalWidget());
    ASSERT_NE(t, nullptr);
    vista = t->windowTitle();
    luego([&] {
      if (auto* w = QApplication::activeModalWidget(); w && w->objectName() == "imprimir_ticket")
        impresion = w->windowTitle();
    }, 100);
    t->boton("imprimir")->click();
  });
  v.boton("ticket")->click();
  EXPECT_EQ(vista, "Imprimir Ticket - Datos del Cliente");
  EXPECT_EQ(impresion, "FACTURA");
  EXPECT_EQ(campo("facturas", "numero"), "0000000100");
  EXPECT_TRUE(v.lineas().empty());

  // The same nesting for returns: the outer step acts on the returns window, and the inner one on
  // the void window that its button opens.
  QString boton, anula;
  luego([&] {
    auto* r = qobject_cast<pdv1_devolu*>(QApplication::activeModalWidget());
    ASSERT_NE(r, nullptr);
    boton = r->boton("en_divisas")->text();
    luego([&] {
      auto* a = qobject_cast<pdv1_anula*>(QApplication::activeModalWidget());
      ASSERT_NE(a, nullptr);
      anula = a->windowTitle();
      // Closing the void window lets the click that opened it return.
      a->reject();
    });
    r->boton("en_divisas")->click();
  });
  v.boton("devolucion")->click();
  // The ticket has no lines now, so this button offers to void the last sale.
  EXPECT_EQ(boton, "ANULAR ULTIMO");
  EXPECT_EQ(anula, "PUNTO DE VENTA - Anula Ticket");
  // The windows opened on the way are gone and the sale screen is the active one again.
  EXPECT_EQ(QApplication::activeModalWidget(), &v);
}

}  // namespace
}  // namespace qv::test
