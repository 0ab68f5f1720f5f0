// The sale screen driven as a cashier drives it: codes typed or scanned with Enter, quick
// buttons by their digits, the sign keys on the current line, the menus by letter, arrows and
// chooser, the plugged screens with their total rules, and the sale surviving a close and a kill.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "../core/case_name.h"
#include "program/inicio.h"
#include "program/programa.h"
#include "pos/documento.h"
#include "pos/pdv1.h"
#include "pos/editarmenu.h"
#include "pos/pdv1_buscar.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using dbf::Value;

class Pdv1Test : public PantallaTest {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    tabla("xivas", {Value::of_date("20200101"), Value::of_number("16"), Value::of_number("8"), Value::of_number("31"),
                    Value::of_number("0")});
    tabla("moneda", {Value::of_text("USD"), Value::of_text("BS"), Value::of_number("36.5"), Value::of_date("20240101")});
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(db_->tabla("xcontrol")->append_blank().is_ok());
    ASSERT_TRUE(db_->tabla("xcontrol")->replace("factura", Value::of_text("00000042")).is_ok());
    producto("P116", "ALT116", "A", "116.00", "ARROZ");
    producto("PEX", "", "", "116.00", "AGUA");
    producto("P10", "", "A", "10.00", "HARINA");
    producto("P73", "", "", "73.00", "QUESO");
    tabla("mimenu", {Value::of_text("A"), Value::of_text("COMIDAS")});
    tabla("mimenu", {Value::of_text("D"), Value::of_text("DULCES")});
    tabla("mimenu", {Value::of_text("B"), Value::of_text("BEBIDAS")});
    boton("A", "1", "P10", "HARINA PAN");
    boton("A", "0", "P116", "ARROZ 1KG");
    boton("B", "1", "PEX", "AGUA 1L");
    boton("A", "3", "NOEXISTE", "sin descripcion");
    // A Z report a minute ago: no reminder unless a test asks for one.
    pon_z(QDateTime::currentDateTime().addSecs(-60));
    s_.c_usuario = QStringLiteral("MARIA");
    db_->cerrar_todo();
  }

  void tabla(const char* nombre, std::vector<Value> fila) {
    ASSERT_TRUE(db_->abrir(nombre));
    ASSERT_TRUE(db_->tabla(nombre)->append(fila).is_ok());
  }
  void producto(const char* codigo, const char* alterno, const char* iva, const char* precio, const char* nombre) {
    pon_fila(*db_, "almacen",
             {{"codigo", codigo}, {"alterno", alterno}, {"nombre", nombre}, {"iva", iva}, {"precio", precio}});
  }
  void boton(const char* menu, const char* digito, const char* codigo, const char* nombre) {
    tabla("botones", {Value::of_text(menu), Value::of_text(digito), Value::of_text(codigo), Value::of_text(nombre)});
  }
  void pon_z(const std::optional<QDateTime>& cuando) {
    ASSERT_TRUE(db_->abrir("impresora"));
    dbf::Table& t = *db_->tabla("impresora");
    ASSERT_TRUE(t.go_to(1).is_ok());
    const std::string v = cuando ? cuando->toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() : std::string();
    ASSERT_TRUE(t.replace("fecha", v.empty() ? Value::null() : Value::of_datetime(v)).is_ok());
    db_->cerrar_todo();
  }

  std::unique_ptr<pdv1> abre() {
    auto w = std::make_unique<pdv1>(s_, *db_, d_);
    w->show();
    return w;
  }
  static void escanea(pdv1& w, const QString& codigo) {
    QTest::keyClicks(w.codigo(), codigo);
    QTest::keyClick(w.codigo(), Qt::Key_Return);
  }
  static QStringList codigos(const pdv1& w) {
    QStringList out;
    for (const pos::Renglon& r : w.lineas()) out << r.codigo.trimmed();
    return out;
  }
  static QString celda(pdv1& w, int fila, int col) {
    return w.grilla()->model()->index(fila, col).data().toString();
  }
  static QString texto(pdv1& w, const char* nombre) { return w.etiqueta(QString::fromLatin1(nombre))->text(); }
};

TEST_F(Pdv1Test, OpensWithItsCaptionOperatorRateAndTheFocusInTheCodeBox) {
  auto w = abre();
  EXPECT_EQ(w->objectName(), "pdv1");
  EXPECT_EQ(w->windowTitle(), "PUNTO DE VENTA");
  EXPECT_EQ(w->focusWidget(), w->codigo());
  EXPECT_EQ(w->codigo()->objectName(), "buscando");
  EXPECT_EQ(w->codigo()->maxLength(), 15);
  EXPECT_EQ(texto(*w, "usuario"), "MARIA");
  EXPECT_EQ(texto(*w, "tasa"), " Tasa: 36,50");
  EXPECT_EQ(texto(*w, "menu1"), "A - COMIDAS");
  EXPECT_EQ(w->etiqueta_rapida(1)->text(), "HARINA PAN");
  EXPECT_EQ(w->etiqueta_rapida(2)->text(), "");
  EXPECT_EQ(w->etiqueta_rapida(10)->text(), "ARROZ 1KG");
  EXPECT_EQ(w->boton_rapido(10)->text(), "0.");
  EXPECT_EQ(texto(*w, "ultimoticket"), "00000042");
  EXPECT_EQ(texto(*w, "renglones"), "0");
  QStringList titulos;
  for (int c = 0; c < w->grilla()->model()->columnCount(); ++c)
    if (!w->grilla()->isColumnHidden(c)) titulos << w->grilla()->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titulos, (QStringList{"Cant.", "Descripcion", "Precio", "Total"}));
  // Screens built elsewhere wait for their plug; the others work from the start.
  for (const char* b : {"ticket", "devolucion", "clientes", "caja", "editar"}) EXPECT_FALSE(w->boton(b)->isEnabled()) << b;
  for (const char* b : {"busca", "suma", "resta", "quita", "borrar"}) EXPECT_TRUE(w->boton(b)->isEnabled()) << b;
  // Every label that names a box is its buddy.
  for (QLabel* l : w->findChildren<QLabel*>()) {
    if (l->text() == "INDIQUE CODIGO A BUSCAR") { EXPECT_EQ(l->buddy(), w->codigo()); }
  }
  EXPECT_FALSE(s_.swimprimez);
  EXPECT_FALSE(w->mostrando_aviso_z());
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
}

TEST_F(Pdv1Test, ScanAddsTheLineKeepsTheCodeSelectedAndTheNextScanReplacesIt) {
  auto w = abre();
  escanea(*w, "p116");  // upper case as typed
  ASSERT_EQ(w->lineas().size(), 1u);
  EXPECT_EQ(w->codigo()->text(), "P116");
  EXPECT_EQ(w->codigo()->selectedText(), "P116");
  EXPECT_EQ(celda(*w, 0, 0), "1,000");
  EXPECT_EQ(celda(*w, 0, 1), "ARROZ");
  EXPECT_EQ(celda(*w, 0, 2), "116,00");
  EXPECT_EQ(celda(*w, 0, 3), "116,00");
  EXPECT_EQ(w->lineas()[0].base, Decimal(100));
  escanea(*w, "ALT116");  // the alternative code gives the same line
  EXPECT_EQ(codigos(*w), (QStringList{"P116", "P116"}));
  EXPECT_EQ(w->codigo()->text(), "ALT116");
  EXPECT_EQ(texto(*w, "renglones"), "2");
  EXPECT_EQ(texto(*w, "nrodeitems"), "2,000");
  EXPECT_EQ(texto(*w, "totalticket"), "232,00");
  EXPECT_EQ(w->grilla()->currentIndex().row(), 1);
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
}

TEST_F(Pdv1Test, BurstOfTwentyScansAddsTwentyLinesInOrder) {
  auto w = abre();
  const QStringList cuales{"P116", "PEX", "P10", "P73"};
  QStringList esperados;
  for (int i = 0; i < 20; ++i) {
    const QString c = cuales[i % cuales.size()];
    esperados << c;
    QTest::keyClicks(w->codigo(), c);
    QTest::keyClick(w->codigo(), Qt::Key_Enter);  // readers send either Enter key
  }
  EXPECT_EQ(codigos(*w), esperados);
  EXPECT_EQ(w->grilla()->model()->rowCount(), 20);
  EXPECT_EQ(texto(*w, "totalticket"), "1.575,00");  // 5 x (116 + 116 + 10 + 73)
  EXPECT_EQ(w->grilla()->currentIndex().row(), 19);
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
  // The grid grown line by line holds what a fresh recompute reads.
  const std::vector<pos::Renglon> vistas = w->lineas();
  w->recalcula();
  ASSERT_EQ(w->lineas().size(), vistas.size());
  for (size_t i = 0; i < vistas.size(); ++i) EXPECT_EQ(w->lineas()[i].fila, vistas[i].fila);
  EXPECT_EQ(texto(*w, "totalticket"), "1.575,00");
}

TEST_F(Pdv1Test, MessagesOfAFailedAddComeInOrderAndLeaveTheSale) {
  auto w = abre();
  escanea(*w, "NADA");
  w->grilla()->setFocus();
  QTest::keyClick(w->grilla(), Qt::Key_2);  // no button A2
  QTest::keyClick(w->grilla(), Qt::Key_3);  // A3 holds a code that is no product
  EXPECT_EQ(d_.registro, (QStringList{"aviso|Aviso del Sistema|Codigo no encontrado...",
                                      "aviso|Aviso del Sistema|Boton no asignado...",
                                      "aviso|Aviso del Sistema|Nada para buscar...",
                                      "aviso|Aviso del Sistema|Codigo no encontrado..."}));
  EXPECT_TRUE(w->lineas().empty());
}

TEST_F(Pdv1Test, DigitsPressQuickButtonsOutsideTheBoxesAndAreTypedInThem) {
  auto w = abre();
  QTest::keyClick(w->grilla(), Qt::Key_1);
  QTest::keyClick(w->boton("suma"), Qt::Key_0);  // a button with the focus passes the key on
  EXPECT_EQ(codigos(*w), (QStringList{"P10", "P116"}));
  QTest::keyClick(w->codigo(), Qt::Key_1);
  EXPECT_EQ(w->codigo()->text(), "1");
  EXPECT_EQ(w->lineas().size(), 2u);
  // A click on a button adds its product and leaves the focus in the code box.
  w->codigo()->setFocus();
  QTest::mouseClick(w->boton_rapido(1), Qt::LeftButton);
  EXPECT_EQ(w->lineas().size(), 3u);
  EXPECT_EQ(w->focusWidget(), w->codigo());
}

TEST_F(Pdv1Test, ClickOnACaptionSendsItsDigitToTheFocus) {
  auto w = abre();
  w->grilla()->setFocus();
  QTest::mouseClick(w->etiqueta_rapida(10), Qt::LeftButton);
  EXPECT_EQ(codigos(*w), (QStringList{"P116"}));
  w->codigo()->clear();
  w->codigo()->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  w->codigo()->setFocus();
  QTest::mouseClick(w->etiqueta_rapida(1), Qt::LeftButton);
  EXPECT_EQ(w->codigo()->text(), "1");
  EXPECT_EQ(w->lineas().size(), 1u);
}

TEST_F(Pdv1Test, SignKeysChangeTheCurrentLineAndRestaAtOneAsks) {
  auto w = abre();
  escanea(*w, "P10");
  escanea(*w, "P116");
  // The first line made current from the grid.
  w->grilla()->setCurrentIndex(w->grilla()->model()->index(0, 0));
  QTest::keyClick(w->grilla(), Qt::Key_Plus);
  QTest::keyClick(w->grilla(), Qt::Key_Plus);
  EXPECT_EQ(w->lineas()[0].cantidad, Decimal(3));
  EXPECT_EQ(celda(*w, 0, 3), "30,00");
  EXPECT_EQ(w->grilla()->currentIndex().row(), 0) << "the same line stays current";
  QTest::keyClick(w->grilla(), Qt::Key_Minus);
  EXPECT_EQ(w->lineas()[0].cantidad, Decimal(2));
  QTest::keyClick(w->grilla(), Qt::Key_Minus);
  EXPECT_TRUE(d_.registro.isEmpty());
  // At 1: asked, and No changes nothing.
  d_.respuestas = {false};
  QTest::keyClick(w->grilla(), Qt::Key_Minus);
  EXPECT_EQ(d_.registro, (QStringList{"pregunta|Aviso del Sistema|Desea borrar el registro?"}));
  ASSERT_EQ(w->lineas().size(), 2u);
  EXPECT_EQ(w->lineas()[0].cantidad, Decimal(1));
  // Yes removes it.
  d_.respuestas = {true};
  QTest::mouseClick(w->boton("resta"), Qt::LeftButton);
  EXPECT_EQ(codigos(*w), (QStringList{"P116"}));
  // In the code box the signs are typed.
  QTest::keyClicks(w->codigo(), "+-");
  EXPECT_EQ(w->lineas()[0].cantidad, Decimal(1));
}

// A key a box does not take (a letter in the quantity box, a sixteenth character in the full code
// box) is not passed on to the screen: it neither presses a button nor switches the menu.
TEST_F(Pdv1Test, KeysTheBoxesRefuseDoNotActOnTheSale) {
  auto w = abre();
  escanea(*w, "P10");
  w->codigo()->setText("123456789012345");
  struct Caso { QWidget* caja; const char* teclas; };
  for (const Caso& c : {Caso{w->cantidad(), "B+-/*7x"}, Caso{w->codigo(), "B+-/*70"}}) {
    c.caja->setFocus();
    QTest::keyClicks(c.caja, QString::fromLatin1(c.teclas));
    EXPECT_EQ(codigos(*w), (QStringList{"P10"})) << c.caja->objectName().toStdString();
    EXPECT_EQ(w->lineas()[0].cantidad, Decimal(1)) << c.caja->objectName().toStdString();
    EXPECT_EQ(texto(*w, "menu1"), "A - COMIDAS") << c.caja->objectName().toStdString();
  }
  EXPECT_EQ(w->codigo()->text(), "123456789012345");
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
}

TEST_F(Pdv1Test, QuantityBoxSetsTheCurrentLineAndSumaAddsOne) {
  auto w = abre();
  escanea(*w, "P10");
  w->cantidad()->selectAll();
  QTest::keyClicks(w->cantidad(), "2,5");
  QTest::keyClick(w->cantidad(), Qt::Key_Return);
  EXPECT_EQ(w->lineas()[0].cantidad, *Decimal::parse(std::string_view("2.5")));
  QTest::mouseClick(w->boton("suma"), Qt::LeftButton);
  EXPECT_EQ(w->lineas()[0].cantidad, *Decimal::parse(std::string_view("3.5")));
  EXPECT_EQ(w->lineas()[0].venta, Decimal(35));
  EXPECT_EQ(celda(*w, 0, 0), "3,500");
  EXPECT_EQ(texto(*w, "nrodeitems"), "3,500");
  // The box shows the last line's quantity after every recompute.
  EXPECT_EQ(w->cantidad()->cleanText(), "3,500");
  escanea(*w, "P116");
  EXPECT_EQ(w->cantidad()->cleanText(), "1,000");
  // After Enter in the quantity box the focus is back in the code box: the reader's next code
  // adds a line instead of becoming the quantity.
  w->cantidad()->setFocus();
  w->cantidad()->selectAll();
  QTest::keyClicks(w->cantidad(), "2");
  QTest::keyClick(w->cantidad(), Qt::Key_Return);
  ASSERT_TRUE(w->focusWidget());
  QTest::keyClicks(w->focusWidget(), "P73");
  QTest::keyClick(w->focusWidget(), Qt::Key_Return);
  EXPECT_EQ(codigos(*w), (QStringList{"P10", "P116", "P73"}));
  EXPECT_EQ(w->lineas()[1].cantidad, Decimal(2));
}

// The box holds at most 999.999, so it never needs a thousands mark: "." and "," are both the
// decimal mark there, and so is the keypad's decimal key (before, "2.5" stored 25).
TEST_F(Pdv1Test, QuantityTakesEitherDecimalMarkAndTheKeypadDecimalKey) {
  auto w = abre();
  struct Caso {
    const char* nombre;
    std::function<void(QWidget*)> teclea;
    const char* cantidad;
  };
  const Caso casos[] = {
      {"punto", [](QWidget* c) { QTest::keyClicks(c, "2.5"); }, "2.5"},
      {"coma", [](QWidget* c) { QTest::keyClicks(c, "2,5"); }, "2.5"},
      {"teclado_numerico",
       [](QWidget* c) {
         QTest::keyClick(c, Qt::Key_1, Qt::KeypadModifier);
         QTest::keyClick(c, Qt::Key_Period, Qt::KeypadModifier);
         QTest::keyClick(c, Qt::Key_5, Qt::KeypadModifier);
       },
       "1.5"},
      {"teclado_con_coma",
       [](QWidget* c) {
         QTest::keyClick(c, Qt::Key_3, Qt::KeypadModifier);
         QTest::keyClick(c, Qt::Key_Comma, Qt::KeypadModifier);
         QTest::keyClick(c, Qt::Key_2, Qt::KeypadModifier);
         QTest::keyClick(c, Qt::Key_5, Qt::KeypadModifier);
       },
       "3.25"},
  };
  for (const Caso& c : casos) {
    escanea(*w, "P116");
    w->cantidad()->setFocus();
    w->cantidad()->selectAll();
    c.teclea(w->cantidad());
    QTest::keyClick(w->cantidad(), Qt::Key_Return);
    const Decimal esperada = *Decimal::parse(std::string_view(c.cantidad));
    EXPECT_EQ(w->lineas().back().cantidad, esperada) << c.nombre;
    EXPECT_EQ(w->lineas().back().venta, esperada * Decimal(116)) << c.nombre;
  }
  EXPECT_EQ(celda(*w, 0, 0), "2,500");
  EXPECT_EQ(celda(*w, 0, 3), "290,00");
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
}

// With the point as the session's decimal mark, a comma typed is the decimal mark as well.
TEST_F(Pdv1Test, QuantityTakesACommaWhenThePointIsTheDecimalMark) {
  s_.c_elpunto = QStringLiteral(".");
  s_.c_lacoma = QStringLiteral(",");
  auto w = abre();
  escanea(*w, "P10");
  w->cantidad()->setFocus();
  w->cantidad()->selectAll();
  QTest::keyClicks(w->cantidad(), "1,5");
  QTest::keyClick(w->cantidad(), Qt::Key_Return);
  EXPECT_EQ(w->lineas()[0].cantidad, *Decimal::parse(std::string_view("1.5")));
  EXPECT_EQ(w->lineas()[0].venta, Decimal(15));
}

// Whatever opened over the sale or had the focus, the next scan replaces the code box's text and
// adds exactly one line (before, it was appended to the last code, or pressed quick buttons).
TEST_F(Pdv1Test, AScanAfterTheEditorAfterAKeyboardCheckoutAndAfterQuitaAddsExactlyOneLine) {
  auto w = abre();
  conecta_venta(*w);
  // The window manager gives the window back when what opened over it closes.
  auto activa = [&] {
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  };
  activa();
  auto escanea_donde_este = [&](const QString& codigo) {
    activa();
    QWidget* foco = QApplication::focusWidget();
    ASSERT_TRUE(foco);
    QTest::keyClicks(foco, codigo);
    QTest::keyClick(foco, Qt::Key_Return);
  };

  // The quick-button editor: the cashier types there, then closes it.
  escanea(*w, "P10");
  bool editado = false;
  cuando_abra<editarmenu>(w.get(), [&](editarmenu& e) {
    editado = true;
    auto* codigo = e.findChild<QLineEdit*>(QStringLiteral("codigo"));
    codigo->setFocus();
    QTest::keyClicks(codigo, "P73");
    QTest::keyClick(codigo, Qt::Key_Tab);
    e.reject();
  });
  QTest::mouseClick(w->boton("editar"), Qt::LeftButton);
  ASSERT_TRUE(editado);
  activa();
  EXPECT_EQ(QApplication::focusWidget(), w->codigo());
  EXPECT_EQ(w->codigo()->selectedText(), w->codigo()->text());
  escanea_donde_este("PEX");
  EXPECT_EQ(codigos(*w), (QStringList{"P10", "PEX"}));

  // A checkout with the keyboard only: Tab to "Busca (/)", "*", then IMPRIMIR there.
  w->pon_accion(pdv1::Ticket, [&](Session&, Datos& db, Dialogos&, pdv1&) {
    db.cerrar_todo();
    return true;  // IMPRIMIR stored the sale
  });
  QTest::keyClick(w->codigo(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w->boton("busca"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Asterisk);
  EXPECT_TRUE(w->lineas().empty());
  activa();
  EXPECT_EQ(QApplication::focusWidget(), w->codigo());
  escanea_donde_este("P116");
  EXPECT_EQ(codigos(*w), (QStringList{"P116"}));

  // "Quita" reached with Tab and answered Si (then No): the focus does not stay on the button.
  escanea(*w, "P73");
  for (bool si : {true, false}) {
    w->boton("quita")->setFocus();
    d_.respuestas = {si};
    QTest::keyClick(w->boton("quita"), Qt::Key_Space);
    activa();
    EXPECT_EQ(QApplication::focusWidget(), w->codigo()) << si;
    EXPECT_EQ(w->codigo()->selectedText(), w->codigo()->text()) << si;
  }
  EXPECT_EQ(codigos(*w), (QStringList{"P116"}));
  escanea_donde_este("P10");
  EXPECT_EQ(codigos(*w), (QStringList{"P116", "P10"}));

  // Discarding the sale leaves the focus there too.
  w->boton("borrar")->setFocus();
  d_.respuestas = {true};
  QTest::keyClick(w->boton("borrar"), Qt::Key_Space);
  EXPECT_TRUE(w->lineas().empty());
  activa();
  EXPECT_EQ(QApplication::focusWidget(), w->codigo());
  escanea_donde_este("P73");
  EXPECT_EQ(codigos(*w), (QStringList{"P73"}));
}

// A long caption shows whole (two lines, or a smaller font) with its tool tip, and neither it nor
// a longer rate changes the width of the code box or of the button column.
TEST_F(Pdv1Test, LongCaptionsShowWholeAndWidthsStayPut) {
  boton("A", "2", "P73", "LECHE ENTERA PASTEURIZADA 1 LT");
  boton("A", "4", "P73", "SUPERCALIFRAGILISTICOESPIALIDOSO");
  auto w = abre();
  w->resize(1024, 768);
  QApplication::processEvents();
  auto* columna = w->findChild<QWidget*>("columna_menu");
  ASSERT_TRUE(columna);
  const int ancho_codigo = w->codigo()->width(), ancho_columna = columna->width();
  for (int i : {1, 2, 4}) {
    QLabel* e = w->etiqueta_rapida(i);
    EXPECT_EQ(e->toolTip(), e->text()) << i;
    const QRect caja = e->contentsRect().adjusted(e->indent(), 0, 0, 0);
    const QRect usado = QFontMetrics(e->font()).boundingRect(QRect(0, 0, caja.width(), 10000), Qt::TextWordWrap, e->text());
    EXPECT_LE(usado.width(), caja.width()) << e->text().toStdString();
    EXPECT_LE(usado.height(), caja.height()) << e->text().toStdString();
  }
  EXPECT_EQ(w->etiqueta_rapida(2)->text(), "LECHE ENTERA PASTEURIZADA 1 LT");
  EXPECT_LT(w->etiqueta_rapida(4)->font().pointSizeF(), w->etiqueta_rapida(1)->font().pointSizeF())
      << "a word wider than the caption gets a smaller font";
  w->etiqueta("tasa")->setText(" Tasa: 999.999.999.999,99 ");
  w->elige_menu("B");
  QApplication::processEvents();
  EXPECT_EQ(w->codigo()->width(), ancho_codigo);
  EXPECT_EQ(columna->width(), ancho_columna);
  EXPECT_EQ(w->etiqueta_rapida(1)->toolTip(), "AGUA 1L");
}

TEST_F(Pdv1Test, RateOfTheDayGivesTheForeignTotal) {
  auto w = abre();
  escanea(*w, "P73");
  EXPECT_EQ(texto(*w, "totalticket"), "73,00");
  EXPECT_EQ(texto(*w, "totaldivisas"), "2,00");
}

TEST_F(Pdv1Test, QuitaAndBorrarTicketAskFirst) {
  auto w = abre();
  for (const char* c : {"P10", "P116", "PEX"}) escanea(*w, c);
  d_.respuestas = {false, true};
  QTest::mouseClick(w->boton("quita"), Qt::LeftButton);
  EXPECT_EQ(w->lineas().size(), 3u);
  QTest::mouseClick(w->boton("quita"), Qt::LeftButton);  // the current line: the last
  EXPECT_EQ(codigos(*w), (QStringList{"P10", "P116"}));
  d_.registro.clear();
  d_.respuestas = {false, true};
  QTest::mouseClick(w->boton("borrar"), Qt::LeftButton);
  EXPECT_EQ(w->lineas().size(), 2u);
  QTest::mouseClick(w->boton("borrar"), Qt::LeftButton);
  EXPECT_TRUE(w->lineas().empty());
  EXPECT_EQ(texto(*w, "totalticket"), "0,00");
  EXPECT_EQ(d_.registro, (QStringList{"pregunta|Aviso del Sistema|Confirme BORRADO DEL TICKET",
                                      "pregunta|Aviso del Sistema|Confirme BORRADO DEL TICKET"}));
  // With nothing left, neither asks.
  d_.registro.clear();
  QTest::mouseClick(w->boton("borrar"), Qt::LeftButton);
  QTest::mouseClick(w->boton("quita"), Qt::LeftButton);
  QTest::keyClick(w->grilla(), Qt::Key_Minus);
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
}

TEST_F(Pdv1Test, BorrarTicketAsksUnderTheStopIcon) {
  struct Critica : DialogosPrueba {
    bool pregunta_critica(const QString&, const QString& x) override {
      registro << QStringLiteral("critica|") + x;
      return true;
    }
  } d;
  pdv1 w(s_, *db_, d);
  w.show();
  escanea(w, "P10");
  QTest::mouseClick(w.boton("borrar"), Qt::LeftButton);
  EXPECT_EQ(d.registro, (QStringList{"critica|Confirme BORRADO DEL TICKET"}));
  EXPECT_TRUE(w.lineas().empty());
}

TEST_F(Pdv1Test, LetterKeysArrowsAndChooserSwitchTheMenu) {
  auto w = abre();
  QTest::keyClick(w->grilla(), Qt::Key_B);
  EXPECT_EQ(w->estado().elmenu, "B");
  EXPECT_EQ(texto(*w, "menu1"), "B - BEBIDAS");
  EXPECT_EQ(w->etiqueta_rapida(1)->text(), "AGUA 1L");
  EXPECT_EQ(w->etiqueta_rapida(10)->text(), "");
  EXPECT_EQ(w->selector_menu()->currentText(), "B - BEBIDAS") << "the chooser shows the menu on show";
  QTest::keyClick(w->grilla(), Qt::Key_1);
  EXPECT_EQ(codigos(*w), (QStringList{"PEX"}));
  QTest::keyClick(w->grilla(), Qt::Key_Z, Qt::ShiftModifier);
  EXPECT_EQ(texto(*w, "menu1"), "Sin MENU");
  EXPECT_EQ(w->selector_menu()->currentIndex(), -1);
  // In the code box a letter is part of a code.
  QTest::keyClicks(w->codigo(), "a");
  EXPECT_EQ(w->estado().elmenu, "Z");
  // Arrows step in letter order and wrap: from D forward to A, from A back to D.
  auto* siguiente = w->findChild<QToolButton*>("siguiente");
  auto* anterior = w->findChild<QToolButton*>("anterior");
  w->elige_menu("D");
  QTest::mouseClick(siguiente, Qt::LeftButton);
  EXPECT_EQ(w->estado().elmenu, "A");
  QTest::mouseClick(anterior, Qt::LeftButton);
  EXPECT_EQ(w->estado().elmenu, "D");
  QTest::mouseClick(anterior, Qt::LeftButton);
  EXPECT_EQ(w->estado().elmenu, "B");
  // The chooser is rebuilt when it gets the focus (a menu added meanwhile shows), and picking a
  // menu puts the focus back in the code box.
  QComboBox* c = w->selector_menu();
  ASSERT_TRUE(db_->abrir("mimenu"));
  ASSERT_TRUE(db_->tabla("mimenu")->append({Value::of_text("C"), Value::of_text("CARNES")}).is_ok());
  QFocusEvent entra(QEvent::FocusIn);
  QApplication::sendEvent(c, &entra);
  QStringList opciones;
  for (int i = 0; i < c->count(); ++i) opciones << c->itemText(i);
  EXPECT_EQ(opciones, (QStringList{"A - COMIDAS", "B - BEBIDAS", "C - CARNES", "D - DULCES"}));
  EXPECT_EQ(c->currentIndex(), 1);
  c->setFocus();
  emit c->activated(2);
  EXPECT_EQ(texto(*w, "menu1"), "C - CARNES");
  EXPECT_EQ(w->focusWidget(), w->codigo());
}

TEST_F(Pdv1Test, TicketOpensOnlyWhenPluggedAndTheTotalIsAboveZero) {
  auto w = abre();
  escanea(*w, "P10");
  QTest::keyClick(w->grilla(), Qt::Key_Asterisk);  // nothing plugged: nothing happens
  int abierto = 0;
  w->pon_accion(pdv1::Ticket, [&](Session&, Datos& db, Dialogos&, pdv1& v) {
    ++abierto;
    EXPECT_TRUE(v.isVisible());
    EXPECT_TRUE(db.abrir("xcontrol"));  // the sale stored under the next number
    EXPECT_TRUE(db.tabla("xcontrol")->go_to(1).is_ok());
    EXPECT_TRUE(db.tabla("xcontrol")->replace("factura", Value::of_text("00000043")).is_ok());
    db.cerrar_todo();  // a screen above may close the tables
    return true;       // it stored the sale
  });
  EXPECT_TRUE(w->boton("ticket")->isEnabled());
  QTest::keyClick(w->grilla(), Qt::Key_Asterisk);
  EXPECT_EQ(abierto, 1);
  // Stored: the sale screen starts a new sale, with its tables open again.
  EXPECT_TRUE(w->lineas().empty());
  EXPECT_EQ(texto(*w, "totalticket"), "0,00");
  EXPECT_EQ(texto(*w, "renglones"), "0");
  EXPECT_EQ(texto(*w, "ultimoticket"), "00000043");
  EXPECT_TRUE(db_->abierta("ticket"));
  EXPECT_TRUE(db_->abierta("almacen"));
  QTest::keyClick(w->grilla(), Qt::Key_Asterisk);  // total 0
  QTest::mouseClick(w->boton("ticket"), Qt::LeftButton);
  EXPECT_EQ(abierto, 1);
  // In the code box "*" is typed.
  escanea(*w, "P10");
  QTest::keyClicks(w->codigo(), "*");
  EXPECT_EQ(abierto, 1);
}

// A sale stored under the mark beside `ticket` is emptied by the next scan even when no screen of
// ours stored it: the grid and the totals then show the new sale alone.
TEST_F(Pdv1Test, ScanAfterASaleStoredUnderTheMarkShowsOnlyTheNewLine) {
  auto w = abre();
  escanea(*w, "P10");
  ASSERT_TRUE(db_->abrir("facturas"));
  ASSERT_TRUE(db_->tabla("facturas")->append_blank().is_ok());
  ASSERT_TRUE(db_->tabla("facturas")->replace("numero", Value::of_text("00000043")).is_ok());
  ASSERT_TRUE(pos::marca_guardado(*db_, "00000043"));
  escanea(*w, "P73");
  EXPECT_EQ(codigos(*w), (QStringList{"P73"}));
  EXPECT_EQ(w->grilla()->model()->rowCount(), 1);
  EXPECT_EQ(texto(*w, "renglones"), "1");
  EXPECT_EQ(texto(*w, "totalticket"), "73,00");
}

TEST_F(Pdv1Test, DevolucionOpensAtTotalZeroOrMoreAndNotStoringKeepsTheSale) {
  auto w = abre();
  int abierto = 0;
  w->pon_accion(pdv1::Devolucion, [&](Session&, Datos&, Dialogos&, pdv1&) {
    ++abierto;
    return false;  // closed without storing
  });
  QTest::mouseClick(w->boton("devolucion"), Qt::LeftButton);
  EXPECT_EQ(abierto, 1);
  escanea(*w, "P10");
  QTest::mouseClick(w->boton("devolucion"), Qt::LeftButton);
  EXPECT_EQ(abierto, 2);
  EXPECT_EQ(codigos(*w), (QStringList{"P10"}));
  // A negative total (a line of quantity -1) does not open it.
  w->cantidad()->selectAll();
  QTest::keyClicks(w->cantidad(), "-1");
  QTest::keyClick(w->cantidad(), Qt::Key_Return);
  EXPECT_EQ(texto(*w, "totalticket"), "-10,00");
  QTest::mouseClick(w->boton("devolucion"), Qt::LeftButton);
  EXPECT_EQ(abierto, 2);
}

TEST_F(Pdv1Test, ReturningFromAScreenReopensTheTablesAndShowsItsChanges) {
  auto w = abre();
  w->pon_accion(pdv1::Editar, [&](Session&, Datos& db, Dialogos&, pdv1&) {
    db.cerrar_todo();
    EXPECT_TRUE(db.abrir("botones", "botones"));
    EXPECT_TRUE(db.seek_tag("botones", "botones", "A1"));
    EXPECT_TRUE(db.tabla("botones")->replace("nombre", Value::of_text("HARINA MAIZ")).is_ok());
    db.cerrar_todo();
    return false;
  });
  QTest::mouseClick(w->boton("editar"), Qt::LeftButton);
  EXPECT_EQ(w->etiqueta_rapida(1)->text(), "HARINA MAIZ");
  for (const char* t : {"mimenu", "botones", "ticket", "almacen", "facturas", "xcontrol", "clientes", "moneda"})
    EXPECT_TRUE(db_->abierta(t)) << t;
  escanea(*w, "P10");
  EXPECT_EQ(w->lineas().size(), 1u);
}

TEST_F(Pdv1Test, BuscaAddsTheProductChosenInTheLookup) {
  auto w = abre();
  bool visto = false;
  luego([&] {
    auto* b = qobject_cast<pdv1_buscar*>(QApplication::activeModalWidget());
    ASSERT_TRUE(b);
    visto = true;
    EXPECT_EQ(b->parentWidget(), w.get());
    b->codigo()->setText("P116");
    b->seleccionar();
  });
  QTest::keyClick(w->grilla(), Qt::Key_Slash);
  EXPECT_TRUE(visto);
  EXPECT_EQ(codigos(*w), (QStringList{"P116"}));
  EXPECT_EQ(w->codigo()->text(), "P116");
  EXPECT_EQ(s_.xretorno, "P116");
  // Closed without a choice: nothing added.
  luego([&] { QApplication::activeModalWidget()->close(); });
  QTest::mouseClick(w->boton("busca"), Qt::LeftButton);
  EXPECT_EQ(w->lineas().size(), 1u);
  EXPECT_EQ(s_.xretorno, "");
}

TEST_F(Pdv1Test, LastSalePanelShowsOnClickAndHidesWhenTheMouseLeaves) {
  ASSERT_TRUE(db_->abrir("facturas"));
  dbf::Table& f = *db_->tabla("facturas");
  ASSERT_TRUE(f.append_blank().is_ok());
  ASSERT_TRUE(f.replace("fecha", Value::of_date("20240305")).is_ok());
  ASSERT_TRUE(f.replace("venta", Value::of_number("116.00")).is_ok());
  ASSERT_TRUE(f.replace("base", Value::of_number("100.00")).is_ok());
  db_->cerrar_todo();
  auto w = abre();
  QLabel* numero = w->etiqueta("ultimoticket");
  QTest::mouseClick(numero, Qt::LeftButton);
  ASSERT_TRUE(w->mostrando_ultimo());
  const QString panel = w->etiqueta("panel_ultimo")->text();
  EXPECT_TRUE(panel.startsWith("Totales Último Ticket\n\nBase:   ")) << panel.toStdString();
  EXPECT_TRUE(panel.contains("Venta:  ")) << panel.toStdString();
  QTest::mouseClick(numero, Qt::LeftButton);
  EXPECT_FALSE(w->mostrando_ultimo());
  QTest::mouseClick(numero, Qt::LeftButton);
  QEvent sale(QEvent::Leave);
  QApplication::sendEvent(numero, &sale);
  EXPECT_FALSE(w->mostrando_ultimo());
}

struct ZCase {
  const char* name;
  std::optional<qint64> hace;  // seconds since the last Z report; none: never
  bool aviso;
};
class Pdv1ZTest : public Pdv1Test, public ::testing::WithParamInterface<ZCase> {};

TEST_P(Pdv1ZTest, ReminderShowsForTwoSecondsWhenAZIsDue) {
  const ZCase& c = GetParam();
  pon_z(c.hace ? std::optional(QDateTime::currentDateTime().addSecs(-*c.hace)) : std::nullopt);
  s_.swimprimez = !c.aviso;
  auto w = abre();
  EXPECT_EQ(s_.swimprimez, c.aviso);
  EXPECT_EQ(w->mostrando_aviso_z(), c.aviso);
  if (c.aviso) QV_ESPERA_CIERTO(!w->mostrando_aviso_z(), 10000);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pdv1ZTest, ::testing::Values(
    ZCase{"never", std::nullopt, true},
    ZCase{"two_days_ago", 2 * 86400, true},
    ZCase{"this_morning", 3600, false}),
  CaseName());

TEST_F(Pdv1Test, ClosingClosesTheTablesAndReopeningShowsTheSameSale) {
  {
    auto w = abre();
    for (const char* c : {"P10", "P116", "PEX"}) escanea(*w, c);
    QTest::keyClick(w->codigo(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(db_->abiertas().empty());
  }
  auto w = abre();
  EXPECT_EQ(codigos(*w), (QStringList{"P10", "P116", "PEX"}));
  EXPECT_EQ(texto(*w, "totalticket"), "242,00");
}

// The sale is on disk as soon as each line is added: a program killed outright leaves it whole.
TEST_F(Pdv1Test, SaleSurvivesTheProgramBeingKilled) {
  db_->cerrar_todo();
  QProcess hijo;
  hijo.start(QStringLiteral(QV_VENTA_HELPER), {QString::fromStdString(dir_.string()), "P10", "P116", "PEX", "P10"});
  ASSERT_TRUE(hijo.waitForStarted(30000));
  ASSERT_TRUE(hijo.waitForReadyRead(60000)) << hijo.readAllStandardError().toStdString();
  EXPECT_EQ(hijo.readLine().trimmed(), "ready");
  hijo.kill();  // SIGKILL: nothing is closed or flushed on the way out
  ASSERT_TRUE(hijo.waitForFinished(30000));
  EXPECT_EQ(hijo.exitStatus(), QProcess::CrashExit);
  auto w = abre();
  EXPECT_EQ(codigos(*w), (QStringList{"P10", "P116", "PEX", "P10"}));
  EXPECT_EQ(texto(*w, "totalticket"), "252,00");
  escanea(*w, "P73");
  EXPECT_EQ(w->lineas().size(), 5u);
}

// A sale stored and never printed (the program stopped in between): the screen finishes it,
// tells the cashier through the dialog seam and prints it on yes; the sale is then emptied.
// On no it is not offered again.
TEST_F(Pdv1Test, AStoredDocumentLeftUnprintedIsOfferedForPrintingOnce) {
  for (bool si : {true, false}) {
    SCOPED_TRACE(si);
    {
      auto w = abre();
      for (const char* c : {"P10", "P116"}) escanea(*w, c);
      pos::Documento doc;
      doc.hoy = QDate::currentDate();
      doc.cambio = Decimal(1);
      ASSERT_TRUE(pos::guarda_documento(*db_, w->estado(), doc).guardado);
      w->close();  // stopped here, before the print window
    }
    d_.registro.clear();
    d_.respuestas = {si};
    int impresos = 0;
    auto w = std::make_unique<pdv1>(s_, *db_, d_);
    w->pon_impresion_pendiente([&](QWidget*) { ++impresos; });
    w->show();
    QV_ESPERA_CIERTO(!d_.registro.isEmpty(), 5000);
    EXPECT_TRUE(d_.registro.at(0).endsWith(pos::aviso_pendiente(si ? "00000043" : "00000044"))) << d_.registro.at(0).toStdString();
    EXPECT_EQ(impresos, si ? 1 : 0);
    QV_ESPERA_CIERTO(w->lineas().empty(), 5000);
    w->close();
    auto otra = abre();
    QTest::qWait(20);
    EXPECT_EQ(d_.registro.size(), 1) << "offered once";
  }
}

TEST_F(Pdv1Test, MainMenuVentaOpensTheSaleScreen) {
  class inicio m(s_, *db_, d_);
  conecta_pantallas(m);
  QString visto;
  luego([&] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_TRUE(w);
    visto = w->objectName();
    w->close();
  });
  m.pulsa(inicio::Venta);
  EXPECT_EQ(visto, "pdv1");
}

}  // namespace
}  // namespace qv::test
