// The void screen over sales stored by the checkout: what it shows, the void, and the cases
// in which its button must not act.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "frame/rutinas.h"
#include "pos/anula.h"
#include "pos/documento.h"
#include "pos/pdv1_anula.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using dbf::Value;

// Each test starts from 10 units of P1 and a document counter of 0000000003, so the first sale
// stored gets 0000000004. Sales go through pos::guarda_documento, so the void screen reads the
// rows a real checkout writes.
class AnulaPantallaTest : public PantallaTest {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    ASSERT_TRUE(db_->abrir("almacen"));
    // The new row gets only its code here; the stock is set by name on the next line, which
    // depends on append leaving that row current.
    ASSERT_TRUE(db_->tabla("almacen")->append({Value::of_text("P1")}).is_ok());
    ASSERT_TRUE(db_->tabla("almacen")->replace("existe_act", Value::of_number("10")).is_ok());
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(db_->tabla("xcontrol")->append({Value::of_text("TIENDA")}).is_ok());
    ASSERT_TRUE(db_->tabla("xcontrol")->replace("factura", Value::of_text("0000000003")).is_ok());
  }
  // Stores a sale of `cantidad` units of P1 at 116.00 through the checkout's rules.
  QString vende(const char* cantidad, const char* venta, int forma, const char* rif = "") {
    // The ticket row is filled by position, so the values must follow the column order of the
    // table. The caller passes the line total, which has to agree with the quantity: 3 units at
    // 116 are 348.
    EXPECT_TRUE(db_->abrir("ticket"));
    EXPECT_TRUE(db_->tabla("ticket")
                    ->append({Value::of_text("P1"), Value::of_text("CAFE"), Value::of_number(cantidad),
                              Value::of_number("116"), Value::of_number("100"), Value::of_number("16"),
                              Value::of_number(venta), Value::of_number("0"), Value::of_text("A")})
                    .is_ok());
    pos::EstadoVenta estado;
    pos::Documento doc;
    doc.comprador = {rif, "ANA PEREZ", "", forma};
    doc.hoy = QDate(2024, 3, 5);
    doc.cambio = *Decimal::parse(std::string_view("37"));
    const pos::Guardado g = pos::guarda_documento(*db_, estado, doc);
    EXPECT_TRUE(g.guardado);
    // Without this the lines just sold would still be in the ticket and would be stored again with
    // the next sale.
    pos::recalcula(*db_, estado, Decimal(1));  // empties the ticket, as the sale screen does next
    return g.numero;
  }
  // Looks the product up through the codigo index and compares as Decimal, so the way the number
  // is padded in the table does not matter.
  Decimal existencia() {
    EXPECT_TRUE(db_->abrir("almacen"));
    EXPECT_TRUE(db_->tabla("almacen")->seek_tag("codigo", "P1"));
    return *Decimal::parse(db_->tabla("almacen")->get("existe_act").text);
  }
};

TEST_F(AnulaPantallaTest, ShowsTheLastSaleAndVoidsIt) {
  ASSERT_EQ(vende("1", "116", 1), "0000000004");
  ASSERT_EQ(vende("3", "348", 1, "V123"), "0000000005");
  ASSERT_EQ(existencia(), Decimal(6));
  pdv1_anula w(s_, *db_, d_);
  w.show();
  EXPECT_EQ(w.objectName(), "pdv1_anula");
  EXPECT_EQ(w.windowTitle(), "PUNTO DE VENTA - Anula Ticket");
  EXPECT_EQ(w.campo("numero")->text(), "0000000005");
  EXPECT_EQ(w.campo("rif")->text(), "V123");
  EXPECT_EQ(w.campo("nombre")->text(), "ANA PEREZ");
  EXPECT_EQ(w.campo("base")->text(), "300,00");
  EXPECT_EQ(w.campo("iva")->text(), "48,00");
  EXPECT_EQ(w.campo("exento")->text(), "0,00");
  EXPECT_EQ(w.campo("venta")->text(), "348,00");
  // Every box is read-only and named by its label.
  QList<QWidget*> nombradas;
  for (QLabel* l : w.findChildren<QLabel*>()) nombradas << l->buddy();
  for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
    EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
    EXPECT_TRUE(nombradas.contains(e)) << e->objectName().toStdString();
  }
  ASSERT_TRUE(w.boton()->isEnabled());
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_EQ(QApplication::focusWidget(), w.boton());

  d_.respuestas = {true};
  QTest::mouseClick(w.boton(), Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.anulado());
  EXPECT_EQ(d_.registro, QStringList{"pregunta_no|Aviso del Sistema|Desea anular el ticket Nro. 0000000005 por "
                                     "348,00?\nEsta operación no se puede deshacer."});
  EXPECT_EQ(existencia(), Decimal(9));
  EXPECT_EQ(pos::contador_documentos(*db_), "0000000004");
  EXPECT_EQ(vende("1", "116", 1), "0000000005");
}

// One click on "ANULAR ULTIMO TICKET" voids nothing by itself: the question comes first and "No"
// (also what Enter answers in the real box) leaves stock, counter and screen as they were.
TEST_F(AnulaPantallaTest, TheVoidAsksFirstAndNoChangesNothing) {
  ASSERT_EQ(vende("2", "232", 1), "0000000004");
  pdv1_anula w(s_, *db_, d_);
  w.show();
  d_.respuestas = {false};
  QTest::keyClick(w.boton(), Qt::Key_Space);
  EXPECT_EQ(d_.registro, QStringList{"pregunta_no|Aviso del Sistema|Desea anular el ticket Nro. 0000000004 por "
                                     "232,00?\nEsta operación no se puede deshacer."});
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.anulado());
  EXPECT_EQ(existencia(), Decimal(8));
  EXPECT_EQ(pos::contador_documentos(*db_), "0000000004");
  EXPECT_EQ(w.campo("numero")->text(), "0000000004");
}

// The real box: "No" is its default button, so Enter answers No.
TEST_F(AnulaPantallaTest, TheRealQuestionPreselectsNo) {
  DialogosQt real(s_);
  QString defecto;
  luego([&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    defecto = box->defaultButton()->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_FALSE(real.pregunta_no(s_.c_aviso, pregunta_anula("0000000004", "232,00")));
  EXPECT_EQ(defecto, "&No");
}

// A void stopped once its writes were on disk but before its mark went (as a start repair that
// failed leaves it): the counter is already back at the document before it. The screen names the
// pending void's document and says the button only finishes it; the click leaves the earlier
// document where it was.
TEST_F(AnulaPantallaTest, APendingVoidIsNamedByItsDocumentAndOnlyFinished) {
  ASSERT_EQ(vende("1", "116", 1), "0000000004");
  ASSERT_EQ(vende("3", "348", 1), "0000000005");
  struct Parada {};
  EXPECT_THROW((void)pos::anula_ultimo(*db_, GanchoRehacer([](PasoRehacer p, size_t) {
                 if (p == PasoRehacer::Asegurado) throw Parada{};
               })),
               Parada);
  db_.reset();
  db_.emplace(dir_);
  ASSERT_EQ(pos::contador_documentos(*db_), "0000000004");
  {
    pdv1_anula w(s_, *db_, d_);
    w.show();
    EXPECT_EQ(w.campo("numero")->text(), "0000000005");
    EXPECT_TRUE(w.campo("venta")->text().isEmpty());  // its rows are gone already
    EXPECT_FALSE(w.aviso()->isHidden());
    EXPECT_EQ(w.aviso()->text(), "La anulación del ticket Nro. 0000000005 quedó a medias. ANULAR ULTIMO TICKET la "
                                 "termina; no anula otro ticket.");
    ASSERT_TRUE(w.boton()->isEnabled());
    d_.respuestas = {false};
    w.anula();
    EXPECT_TRUE(w.isVisible());
    d_.respuestas = {true};
    QTest::mouseClick(w.boton(), Qt::LeftButton);
    const QString pregunta = "pregunta|Aviso del Sistema|La anulación del ticket Nro. 0000000005 quedó a medias. ANULAR "
                             "ULTIMO TICKET la termina; no anula otro ticket.\nDesea terminarla ahora?";
    EXPECT_EQ(d_.registro, (QStringList{pregunta, pregunta}));
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.anulado());
  }
  EXPECT_EQ(pos::contador_documentos(*db_), "0000000004");
  EXPECT_EQ(existencia(), Decimal(9));
  // The earlier document is untouched and is what the screen offers now.
  pdv1_anula otra(s_, *db_, d_);
  EXPECT_EQ(otra.campo("numero")->text(), "0000000004");
  EXPECT_EQ(otra.campo("venta")->text(), "116,00");
  EXPECT_TRUE(otra.aviso()->isHidden());
}

TEST_F(AnulaPantallaTest, ACounterWithoutItsDocumentDisablesTheButton) {
  vende("1", "116", 1);
  ASSERT_TRUE(db_->abrir("xcontrol"));
  // Moves the counter to a number under which no sale was stored, so the screen finds nothing to
  // show.
  ASSERT_TRUE(db_->tabla("xcontrol")->replace("factura", Value::of_text("0000000099")).is_ok());
  pdv1_anula w(s_, *db_, d_);
  w.show();
  EXPECT_FALSE(w.boton()->isEnabled());
  EXPECT_TRUE(w.campo("numero")->text().isEmpty());
  EXPECT_TRUE(w.campo("venta")->text().isEmpty());
  // Called directly because a click would never get through the disabled button; the method itself
  // has to refuse.
  w.anula();  // a disabled button does nothing
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.anulado());
}

TEST_F(AnulaPantallaTest, ADocumentWithoutMovementsSaysNothingToVoid) {
  vende("1", "116", 1);
  ASSERT_TRUE(db_->abrir("movi"));
  ASSERT_TRUE(db_->tabla("movi")->go_top().is_ok());
  ASSERT_TRUE(db_->tabla("movi")->remove().is_ok());
  pdv1_anula w(s_, *db_, d_);
  w.show();
  ASSERT_TRUE(w.boton()->isEnabled());
  d_.respuestas = {true};
  w.anula();
  ASSERT_EQ(d_.registro.size(), 2);
  EXPECT_EQ(d_.registro[1], "aviso|Aviso del Sistema|Nada que anular...");
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.anulado());
  EXPECT_EQ(pos::contador_documentos(*db_), "0000000004");
}

}  // namespace
}  // namespace qv::test
