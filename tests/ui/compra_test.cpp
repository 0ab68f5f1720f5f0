// The purchase screen driven by keys: a purchase of two lines entered, saved, opened again by its
// key and saved changed; the refusals it shows; the supplier, invoice and product searches.
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "frame/busca.h"
#include "frame/tablas.h"
#include "pos/pdv1_buscar.h"
#include "program/programa.h"
#include "stock/almacen_ficha.h"
#include "stock/compra_pantalla.h"
#include "stock/producto.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

struct CompraPantallaTest : PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    pon_fila(*db_, "xivas", {{"fecha", "20200101"}, {"iva_a", "16"}});
    pon_fila(*db_, "moneda", {{"moneda", "USD"}, {"cambio", "BS"}, {"factor", "36.5"}, {"fecha", "20240101"}});
    pon_fila(*db_, "almacen", {{"codigo", "P0100"}, {"nombre", "HARINA"}, {"iva", "A"}, {"existe_act", "3"}});
    pon_fila(*db_, "almacen", {{"codigo", "P0200"}, {"nombre", "ARROZ"}, {"existe_act", "0"}});
    pon_fila(*db_, "provee", {{"codigo", "PR1"}, {"rif", "J123456789"}, {"nombre", "DISTRIBUIDORA LARA"}});
    db_->cerrar_todo();
  }

  // The screen shown and active, with a product search that answers `buscado_`.
  std::unique_ptr<compra> abre() {
    auto c = std::make_unique<compra>(s_, *db_, d_);
    c->pon_busca_producto([this](QWidget*) { return buscado_; });
    c->show();
    c->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(c.get()));
    return c;
  }
  static QWidget* foco() { return QApplication::focusWidget(); }
  // Types into the box that has the focus and ends with `tecla`.
  static void teclea(const QString& texto, Qt::Key tecla = Qt::Key_Return) {
    QTest::keyClicks(foco(), texto);
    QTest::keyClick(foco(), tecla);
  }
  // Supplier, number and date typed, Tab out of the date.
  static void clave(compra& c, const QString& fecha = QStringLiteral("05.03.2024")) {
    c.caja("provee")->setFocus();
    for (const char* n : {"provee", "numcom", "fecha"}) c.caja(n)->clear();
    teclea(QStringLiteral("pr1"));
    teclea(QStringLiteral("f-001"));
    teclea(fecha, Qt::Key_Tab);
  }
  static QStringList totales(compra& c) {
    return {c.caja("base")->text(), c.caja("iva")->text(), c.caja("total")->text()};
  }
  Decimal existencia(uint32_t fila) { return lee_producto(*db_, fila).value().existe_act; }
  int filas(const char* tabla) {
    db_->cerrar_todo();
    Prestamo p(*db_, tabla);
    int n = 0;
    for (Recorrido r(p); r.valid(); r.next()) ++n;
    return n;
  }
  QString avisos() const { return d_.registro.join(u'\n'); }

  QString buscado_;
};

TEST_F(CompraPantallaTest, TwoLinesByKeysSavedReopenedAndSavedAgain) {
  auto c = abre();
  EXPECT_EQ(c->windowTitle(), "COMPRAS - Punto de Venta");
  EXPECT_EQ(foco(), c->caja("provee"));
  EXPECT_EQ(c->caja("tasa")->text(), "36,5000");
  EXPECT_EQ(c->etiqueta_proveedor()->text(), "Nombre del Proveedor...");
  EXPECT_FALSE(c->caja("codigo")->isEnabled());

  teclea(QStringLiteral("pr1"));
  EXPECT_EQ(c->caja("provee")->text(), "PR1");
  EXPECT_EQ(c->etiqueta_proveedor()->text(), "DISTRIBUIDORA LARA");
  EXPECT_EQ(foco(), c->caja("numcom"));
  teclea(QStringLiteral("f-001"));
  teclea(QStringLiteral("5.3.24"), Qt::Key_Tab);
  ASSERT_TRUE(c->en_lineas()) << avisos().toStdString();
  EXPECT_EQ(c->caja("fecha")->text(), "05.03.2024");
  EXPECT_TRUE(c->caja("provee")->isReadOnly());
  EXPECT_FALSE(c->boton("buscar_provee")->isEnabled());
  EXPECT_EQ(foco(), c->caja("codigo"));

  // Code, Enter, quantity, Enter, cost, Enter: the line is added and the focus is back on the code.
  teclea(QStringLiteral("p0100"));
  EXPECT_EQ(c->caja("descrip")->text(), "HARINA");
  EXPECT_EQ(foco(), c->caja("cantidad"));
  teclea(QStringLiteral("10"));
  teclea(QStringLiteral("5"));
  EXPECT_EQ(c->filas(), 1);
  EXPECT_EQ(totales(*c), (QStringList{"50,00", "8,00", "58,00"}));
  EXPECT_EQ(foco(), c->caja("codigo"));
  EXPECT_TRUE(c->caja("cantidad")->text().isEmpty());

  // The second from the product search (Enter on the empty code), its quantity from the keypad.
  buscado_ = QStringLiteral("P0200");
  QTest::keyClick(foco(), Qt::Key_Return);
  EXPECT_EQ(c->caja("codigo")->text(), "P0200");
  EXPECT_EQ(c->caja("descrip")->text(), "ARROZ");
  EXPECT_EQ(foco(), c->caja("cantidad"));
  c->pon_teclado([](QWidget*) { return Decimal(4); });
  QContextMenuEvent clic(QContextMenuEvent::Mouse, QPoint(4, 4), c->caja("cantidad")->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(c->caja("cantidad"), &clic);
  EXPECT_EQ(c->caja("cantidad")->text(), "4,000");
  QTest::keyClick(foco(), Qt::Key_Return);
  teclea(QStringLiteral("2,5"));
  ASSERT_EQ(c->filas(), 2) << avisos().toStdString();
  EXPECT_EQ(totales(*c), (QStringList{"60,00", "8,00", "68,00"}));  // ARROZ is exempt
  EXPECT_TRUE(d_.registro.isEmpty()) << avisos().toStdString();

  c->boton("graba")->setFocus();
  QTest::keyClick(c->boton("graba"), Qt::Key_Space);
  EXPECT_FALSE(c->en_lineas());
  EXPECT_EQ(c->caja("provee")->text(), "PR1");  // the key stays
  EXPECT_EQ(c->caja("numcom")->text(), "F-001");
  EXPECT_EQ(c->filas(), 0);
  EXPECT_EQ(foco(), c->caja("provee"));
  EXPECT_EQ(existencia(1), Decimal(13));
  EXPECT_EQ(existencia(2), Decimal(4));
  EXPECT_EQ(lee_producto(*db_, 1)->ult_prove, "PR1");
  EXPECT_EQ(lee_producto(*db_, 1)->fecha_uc, QDate(2024, 3, 5));

  // Opened again by its key: its lines and totals come back. HARINA goes from 10 to 4.
  c->caja("fecha")->setFocus();
  QTest::keyClick(foco(), Qt::Key_Tab);
  ASSERT_TRUE(c->en_lineas());
  EXPECT_EQ(c->filas(), 2);
  EXPECT_EQ(totales(*c), (QStringList{"60,00", "8,00", "68,00"}));
  EXPECT_EQ(c->lineas()->model()->index(0, 2).data().toString(), "10,000");
  c->lineas()->setCurrentIndex(c->lineas()->model()->index(0, 0));
  QTest::mouseClick(c->boton("elimina"), Qt::LeftButton);
  EXPECT_EQ(c->filas(), 1);
  EXPECT_EQ(totales(*c), (QStringList{"10,00", "0,00", "10,00"}));
  c->caja("codigo")->setFocus();
  teclea(QStringLiteral("P0100"));
  teclea(QStringLiteral("4"));
  teclea(QStringLiteral("5"));
  QTest::mouseClick(c->boton("graba"), Qt::LeftButton);
  EXPECT_EQ(existencia(1), Decimal(7));  // 13 - 10 + 4
  EXPECT_EQ(existencia(2), Decimal(4));
  EXPECT_EQ(filas("compra"), 1);
  EXPECT_EQ(filas("compra_r"), 2);
  EXPECT_EQ(filas("compra_d"), 0);
}

TEST_F(CompraPantallaTest, RefusalsAreToldAndStoreNothing) {
  auto c = abre();
  // Tab passes through an empty date untold; Enter tells each missing part in order, and a date
  // that is not one; header mode stays.
  c->caja("fecha")->setFocus();
  QTest::keyClick(foco(), Qt::Key_Tab);
  EXPECT_TRUE(d_.registro.isEmpty()) << avisos().toStdString();
  EXPECT_EQ(foco(), c->boton("calendario"));
  c->caja("fecha")->setFocus();
  QTest::keyClick(foco(), Qt::Key_Return);
  EXPECT_FALSE(c->en_lineas());
  EXPECT_EQ(d_.registro, QStringList{"aviso|Aviso del Sistema|El código del proveedor no puede estar vacio"});
  d_.registro.clear();
  c->caja("provee")->setFocus();
  teclea(QStringLiteral("zz9"));
  EXPECT_EQ(c->etiqueta_proveedor()->text(), "Proveedor no encontrado...");
  teclea(QString(), Qt::Key_Return);
  QTest::keyClick(foco(), Qt::Key_Return);
  EXPECT_EQ(d_.registro, QStringList{"aviso|Aviso del Sistema|El número de la factura no puede estar vacio"});
  clave(*c, QStringLiteral("31.02.2024"));
  EXPECT_FALSE(c->en_lineas());
  EXPECT_TRUE(d_.registro.last().endsWith("La fecha indicada no es válida")) << avisos().toStdString();

  // Lines: quantity 0, an unknown code, a cost that is not a number; the focus goes to the box
  // to mend.
  clave(*c);
  ASSERT_TRUE(c->en_lineas());
  struct Caso {
    const char *codigo, *cantidad, *costo, *aviso, *foco;
  } casos[] = {{"P0100", "0", "5", "Información incompleta para registrar...", "cantidad"},
               {"", "1", "5", "Información incompleta para registrar...", "codigo"},
               {"NOEXISTE", "1", "5", "Codigo no encontrado...", "codigo"},
               {"P0100", "1", "5x", "El valor de COSTO no es un número válido", "costo"}};
  for (const Caso& k : casos) {
    d_.registro.clear();
    c->caja("codigo")->setText(QString::fromLatin1(k.codigo));
    c->caja("cantidad")->setText(QString::fromLatin1(k.cantidad));
    c->caja("costo")->setText(QString::fromLatin1(k.costo));
    QTest::mouseClick(c->boton("agrega"), Qt::LeftButton);
    ASSERT_EQ(d_.registro.size(), 1) << k.codigo;
    EXPECT_TRUE(d_.registro[0].endsWith(QString::fromUtf8(k.aviso))) << d_.registro[0].toStdString();
    EXPECT_EQ(c->focusWidget(), c->caja(QString::fromLatin1(k.foco))) << k.codigo;
    EXPECT_EQ(c->filas(), 0);
  }
  // Leaving the code box with an unknown code says so in the description.
  c->caja("codigo")->setFocus();
  c->caja("codigo")->setText(QStringLiteral("NOEXISTE"));
  QTest::keyClick(foco(), Qt::Key_Return);
  EXPECT_EQ(c->caja("descrip")->text(), "Artículo no encontrado...");

  // An empty save stores nothing, tells nothing and leaves line mode.
  d_.registro.clear();
  QTest::mouseClick(c->boton("graba"), Qt::LeftButton);
  EXPECT_FALSE(c->en_lineas());
  EXPECT_TRUE(d_.registro.isEmpty()) << avisos().toStdString();
  EXPECT_EQ(filas("compra"), 0);
  EXPECT_EQ(existencia(1), Decimal(3));
}

// The keypad's decimal key types ".": a cost of 2.5 typed so is two and a half, not refused.
// The date box takes the day as plain digits, as every date box of the program does.
TEST_F(CompraPantallaTest, TheDateTakesPlainDigits) {
  auto c = abre();
  clave(*c, QStringLiteral("30122026"));
  ASSERT_TRUE(c->en_lineas()) << avisos().toStdString();
  EXPECT_EQ(c->caja("fecha")->text(), "30.12.2026");
  EXPECT_TRUE(d_.registro.isEmpty()) << avisos().toStdString();
}

TEST_F(CompraPantallaTest, ACostTypedWithAPointIsItsDecimalMark) {
  auto c = abre();
  clave(*c);
  ASSERT_TRUE(c->en_lineas());
  teclea(QStringLiteral("p0100"));
  teclea(QStringLiteral("1,5"));
  teclea(QStringLiteral("2.5"));
  EXPECT_TRUE(d_.registro.isEmpty()) << avisos().toStdString();
  ASSERT_EQ(c->filas(), 1);
  EXPECT_EQ(totales(*c), (QStringList{"3,75", "0,60", "4,35"}));

  // Read as the display convention first: a grouping that is one stays so.
  struct Caso {
    const char* texto;
    std::optional<Decimal> valor;
  } casos[] = {{"2.5", Decimal::parse("2.5")},   {"2,5", Decimal::parse("2.5")},
               {"1.500", Decimal(1500)},          {"1.234,5", Decimal::parse("1234.5")},
               {"1.234.5", std::nullopt},          {"2.5.", std::nullopt}};
  QLineEdit caja;
  for (const Caso& k : casos) {
    d_.registro.clear();
    caja.setText(QString::fromLatin1(k.texto));
    EXPECT_EQ(lee_numero(&caja, QStringLiteral("COSTO"), s_, d_), k.valor) << k.texto;
    EXPECT_EQ(d_.registro.size(), k.valor ? 0 : 1) << k.texto;
  }
}

TEST_F(CompraPantallaTest, AbandoningAsksAndLeavesTheStoredPurchase) {
  auto c = abre();
  clave(*c);
  teclea(QStringLiteral("P0100"));
  teclea(QStringLiteral("1"));
  teclea(QStringLiteral("1"));
  ASSERT_EQ(c->filas(), 1);
  d_.respuestas = {false, true};
  QTest::mouseClick(c->boton("anula"), Qt::LeftButton);
  EXPECT_TRUE(c->isVisible());
  EXPECT_EQ(c->filas(), 1);
  QTest::mouseClick(c->boton("anula"), Qt::LeftButton);
  EXPECT_FALSE(c->isVisible());
  EXPECT_EQ(d_.registro.last(),
            "pregunta|Aviso del Sistema|Perderá la información que trabajó, Desea abandonar la compra?");
  EXPECT_EQ(filas("compra_d"), 0);
  EXPECT_EQ(filas("compra"), 0);
  EXPECT_EQ(existencia(1), Decimal(3));
}

TEST_F(CompraPantallaTest, DatePickerSupplierListAndClosing) {
  auto c = abre();
  c->pon_calendario([](QWidget*) { return QDate(2024, 3, 9); });
  int listas = 0;
  c->pon_proveedores([&](QWidget*) {
    ++listas;
    pon_fila(*db_, "provee", {{"codigo", "PR2"}, {"nombre", "NUEVO PROVEEDOR"}});
  });
  c->caja("provee")->setText(QStringLiteral("PR2"));
  QTest::mouseClick(c->boton("proveedores"), Qt::LeftButton);
  EXPECT_EQ(listas, 1);
  EXPECT_EQ(c->etiqueta_proveedor()->text(), "NUEVO PROVEEDOR");  // looked up again on the way back
  c->caja("numcom")->setText(QStringLiteral("9"));
  QTest::mouseClick(c->boton("calendario"), Qt::LeftButton);
  EXPECT_EQ(c->caja("fecha")->text(), "09.03.2024");
  EXPECT_EQ(c->focusWidget(), c->caja("fecha"));
  QTest::keyClick(c->caja("fecha"), Qt::Key_Return);
  EXPECT_TRUE(c->en_lineas());
  EXPECT_FALSE(c->boton("calendario")->isEnabled());
  EXPECT_FALSE(c->boton("proveedores")->isEnabled());
  // Esc closes the screen and every table with it.
  QTest::keyClick(c->caja("codigo"), Qt::Key_Escape);
  EXPECT_FALSE(c->isVisible());
  EXPECT_TRUE(db_->abiertas().empty());
}

TEST_F(CompraPantallaTest, SupplierInvoiceAndProductSearches) {
  {  // A stored purchase of PR1 to find.
    auto c = abre();
    clave(*c, QStringLiteral("07.03.2024"));
    teclea(QStringLiteral("P0200"));
    teclea(QStringLiteral("2"));
    teclea(QStringLiteral("3"));
    QTest::mouseClick(c->boton("graba"), Qt::LeftButton);
    ASSERT_EQ(filas("compra"), 1);
  }
  auto c = abre();
  // The invoice search needs a supplier first.
  QTest::mouseClick(c->boton("buscar_numcom"), Qt::LeftButton);
  EXPECT_EQ(d_.registro, QStringList{"aviso|Aviso del Sistema|Es necesario indicar previamente el código del "
                                     "Proveedor, verifique la información por favor"});

  // The supplier search by keys: typed part of the name, Tab to the list, Enter on the row.
  QString titulo;
  cuando_abra<busca>(c.get(), [&](busca& b) {
    titulo = b.windowTitle();
    QTest::keyClicks(b.caja(), "lara");
    b.llena();
    EXPECT_EQ(b.lista()->horizontalHeaderItem(1)->text(), "NOMBRE PROVEEDOR");
    QTest::keyClick(b.caja(), Qt::Key_Tab);
    QTest::keyClick(b.lista(), Qt::Key_Return);
  });
  c->boton("buscar_provee")->click();
  EXPECT_EQ(titulo, "Busqueda Proveedor");
  EXPECT_EQ(c->caja("provee")->text(), "PR1");
  EXPECT_EQ(c->etiqueta_proveedor()->text(), "DISTRIBUIDORA LARA");

  // The invoice search lists that supplier's purchases and hands back number and date.
  cuando_abra<busca>(c.get(), [&](busca& b) {
    titulo = b.windowTitle();
    EXPECT_EQ(b.lista()->rowCount(), 1);
    b.lista()->setFocus();
    b.lista()->setCurrentCell(0, 0);
    QTest::keyClick(b.lista(), Qt::Key_Return);
  });
  c->boton("buscar_numcom")->click();
  EXPECT_EQ(titulo, "Busqueda Compra");
  EXPECT_EQ(c->caja("numcom")->text(), "F-001");
  EXPECT_EQ(c->caja("fecha")->text(), "07.03.2024");
  EXPECT_EQ(c->focusWidget(), c->caja("fecha"));  // the window's own: the dialog just closed
  QTest::keyClick(c->caja("fecha"), Qt::Key_Return);
  ASSERT_TRUE(c->en_lineas());
  EXPECT_EQ(c->filas(), 1);

  // The program's product search: the sale screen's lookup, its pick put in the code box.
  conecta_compra(*c);
  cuando_abra<pdv1_buscar>(c.get(), [](pdv1_buscar& b) {
    b.codigo()->setText(QStringLiteral("P0100"));
    b.seleccionar();
  });
  QTest::keyClick(c->caja("codigo"), Qt::Key_Return);
  EXPECT_EQ(c->caja("codigo")->text(), "P0100");
  EXPECT_EQ(c->caja("descrip")->text(), "HARINA");
}

}  // namespace
}  // namespace qv::test
