/*
 * Drives the fiscal settings screen through its widgets and compares three places: what the boxes
 * show, what the tables hold, and what the session carries after the screen closes. A change is
 * written to its table while the screen is open, and the session values are checked after the
 * close. Questions and choosers are answered from lists queued on the test dialogs before the
 * action, which also log what was asked. The last two tests reach the screen by its real ways in,
 * where modal calls block, so the code that acts on the screen is scheduled before the call that
 * opens it.
 */
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>

#include "admin/opciones_qv.h"
#include "fiscal/para_fiscal.h"
#include "fiscal/parametros.h"
#include "program/inicio.h"
#include "program/programa.h"
#include "frame/titulo_ventana.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

class ParaFiscalTest : public PantallaTest {
 protected:
  // Reads the first row of the table itself, not the widget, so a passing check means the value
  // was written. An empty table gives "<sin fila>", which tells a missing row from a blank field.
  std::string campo(const char* tabla, const char* nombre) {
    EXPECT_TRUE(db_->abrir(tabla));
    dbf::Table* t = db_->tabla(tabla);
    EXPECT_TRUE(t->go_top().is_ok());
    return t->eof() ? std::string("<sin fila>") : t->text(nombre);
  }
  static QLineEdit* caja(QWidget& w, const char* nombre) {
    auto* e = w.findChild<QLineEdit*>(QLatin1String(nombre));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_NE(e, nullptr) << nombre;
    return e;
  }
  // Types key by key, so case and length rules act as they do for a user. The old text is selected
  // first and the first key replaces it.
  static void teclea(QWidget& w, const char* nombre, const QString& texto) {
    QLineEdit* e = caja(w, nombre);
    e->selectAll();
    QTest::keyClicks(e, texto);
  }
  static void pulsa(QWidget& w, const char* nombre) {
    auto* b = w.findChild<QPushButton*>(QLatin1String(nombre));
    ASSERT_NE(b, nullptr) << nombre;
    // Shown before the click, so tests that build the screen without showing it can press its
    // buttons too.
    w.show();
    QTest::mouseClick(b, Qt::LeftButton);
  }
};

TEST_F(ParaFiscalTest, ShowsThreePagesOverTheSettingsRowsAndWritesEachChangeAtOnce) {
  para_fiscal w(s_, *db_, d_);
  w.show();
  EXPECT_EQ(w.objectName(), "para_fiscal");
  EXPECT_EQ(w.windowTitle(), "PARAMETROS - Monitor Fiscal");
  auto* paginas = w.findChild<QTabWidget*>("paginas");
  ASSERT_NE(paginas, nullptr);
  QStringList nombres;
  for (int i = 0; i < paginas->count(); ++i) nombres << paginas->tabText(i);
  EXPECT_EQ(nombres, (QStringList{"Sistema", "Impresora Fiscal", "Ticket Comanda"}));
  // The shipped rows are shown; the focus starts on the first field.
  EXPECT_EQ(caja(w, "moneda")->text(), "BS");
  EXPECT_EQ(caja(w, "puerto")->text(), "COM1");
  EXPECT_EQ(caja(w, "modelo")->text(), "2");
  EXPECT_EQ(w.focusWidget(), caja(w, "moneda"));
  EXPECT_EQ(w.findChild<QSpinBox*>("ancho")->value(), s_.c_ancho);

  teclea(w, "moneda", "usdx");  // upper case as typed, three characters at most
  EXPECT_EQ(caja(w, "moneda")->text(), "USD");
  // Read with the screen still open: the write does not wait for a close.
  EXPECT_EQ(campo("sistema", "moneda"), "USD");
  teclea(w, "puerto", "pts/7");  // a port name keeps its case
  EXPECT_EQ(campo("impresora", "puerto"), "pts/7");
  // Eleven characters go in; the box raises the case and keeps ten, so the final x is lost.
  teclea(w, "maquina", "zpa1234567x");
  EXPECT_EQ(campo("impresora", "maquina"), "ZPA1234567");
  teclea(w, "pie2", "Gracias por su compra");
  EXPECT_EQ(campo("impresora", "pie2"), "Gracias por su compra");
  // The company table of a fresh data directory has no row yet: the counter gets one.
  EXPECT_EQ(campo("xcontrol", "factura"), "<sin fila>");
  teclea(w, "factura", "0000000099");
  EXPECT_EQ(campo("xcontrol", "factura"), "0000000099");
  // A value typed is read back as typed when the screen opens again.
  w.reject();
  // A second screen has to fill its boxes from what the first one stored.
  para_fiscal otra(s_, *db_, d_);
  EXPECT_EQ(caja(otra, "factura")->text(), "0000000099");
  EXPECT_EQ(caja(otra, "puerto")->text(), "pts/7");
}

TEST_F(ParaFiscalTest, EveryInputIsNamedAndTheButtonsSharingACaptionAreToldApart) {
  para_fiscal w(s_, *db_, d_);
  QSet<QWidget*> con_etiqueta;
  for (QLabel* l : w.findChildren<QLabel*>())
    if (l->buddy()) con_etiqueta.insert(l->buddy());
  QList<QWidget*> entradas;
  // A spinner holds a line edit of its own, which findChildren also returns; skipping those keeps
  // each spinner counted once, below.
  for (QLineEdit* e : w.findChildren<QLineEdit*>())
    if (!qobject_cast<QAbstractSpinBox*>(e->parentWidget())) entradas << e;
  for (QSpinBox* b : w.findChildren<QSpinBox*>()) entradas << b;
  ASSERT_EQ(entradas.size(), 20);  // 4 + 7 + 2 boxes and the 7 spinners
  for (QWidget* e : entradas)
    EXPECT_TRUE(con_etiqueta.contains(e) || !e->accessibleName().isEmpty()) << e->objectName().toStdString();
  QStringList nombres;
  for (QPushButton* b : w.findChildren<QPushButton*>()) {
    // Object names such as tipo_letra carry an underscore, so this catches one used as the spoken
    // name.
    EXPECT_FALSE(b->accessibleName().contains(u'_')) << b->accessibleName().toStdString();
    nombres << b->accessibleName();
  }
  // Two buttons with the same spoken name collapse into one here and bring the count under four.
  nombres.removeDuplicates();
  EXPECT_EQ(nombres.size(), 4);
}

TEST_F(ParaFiscalTest, RecuperaPutsBackTheStandardFormula) {
  para_fiscal w(s_, *db_, d_);
  teclea(w, "f_precio", "xcosto*2");
  EXPECT_EQ(campo("sistema", "f_precio"), "xcosto*2");
  pulsa(w, "recupera");
  // The box is compared with the formula written out and the table with the constant, so a changed
  // constant fails here as well.
  EXPECT_EQ(caja(w, "f_precio")->text(), "xcosto*f_cambio(xfecha,xmoneda,xcambio)*(1+(xfactor/100))*xiva");
  EXPECT_EQ(campo("sistema", "f_precio"), fiscal::kFormulaEstandar.toStdString());
}

// The standard formula is read whole in its box; it was cut after "(xfactor/1".
TEST_F(ParaFiscalTest, TheStandardFormulaIsShownWhole) {
  para_fiscal w(s_, *db_, d_);
  w.show();
  QLineEdit* f = caja(w, "f_precio");
  // The 8 is slack in pixels beyond the width of the text in the box's own font.
  EXPECT_GE(f->contentsRect().width(), f->fontMetrics().horizontalAdvance(fiscal::kFormulaEstandar) + 8);
}

TEST_F(ParaFiscalTest, ChoosersFillThePrinterAndFontFieldsAndACancelChangesNothing) {
  para_fiscal w(s_, *db_, d_);
  // One answer is used per chooser opened: the first press gets a name, the second gets nullopt,
  // which is a cancel.
  d_.impresoras = {QStringLiteral("Laser Oficina"), std::nullopt};
  pulsa(w, "busca_impresora");
  EXPECT_EQ(campo("sistema", "impresora"), "Laser Oficina");
  EXPECT_EQ(caja(w, "impresora")->text(), "Laser Oficina");
  teclea(w, "tiquera", "Caja 1");
  pulsa(w, "busca_tiquera");  // cancelled
  EXPECT_EQ(campo("sistema", "tiquera"), "Caja 1");

  // The font chooser starts at the stored font and stores name, size and style.
  d_.fuentes = {Fuente{QStringLiteral("DejaVu Sans, Mono"), 10, true, false},
                Fuente{QStringLiteral("Arial"), 12, true, true}, Fuente{QStringLiteral("Arial"), 9, false, false}};
  pulsa(w, "tipo_letra");
  // The stored text is name,size,style, so the comma inside the font name is dropped to keep three
  // parts. The two flags give the style: B for the first alone, BI for both, N for neither.
  EXPECT_EQ(campo("sistema", "fuente"), "DejaVu Sans Mono,10,B");
  pulsa(w, "tipo_letra");
  EXPECT_EQ(campo("sistema", "fuente"), "Arial,12,BI");
  pulsa(w, "tipo_letra");
  EXPECT_EQ(campo("sistema", "fuente"), "Arial,9,N");
  // Each opening is logged with the font it started from: Courier before any choice, then the one
  // stored by the previous press.
  EXPECT_EQ(d_.registro.filter(QStringLiteral("fuente|")),
            (QStringList{"fuente|Tipo de Letra|Courier", "fuente|Tipo de Letra|DejaVu Sans Mono",
                         "fuente|Tipo de Letra|Arial"}));
  // What the slip reads back from the stored text.
  w.reject();
  EXPECT_EQ(s_.c_fuente, "Arial");
  EXPECT_EQ(s_.c_tamano, 9);
  EXPECT_EQ(s_.c_estilo, "N");
  EXPECT_EQ(s_.c_impresora, "Laser Oficina");
}

// `campo` is both the object name of the spinner and the column it writes in sistema.
struct RangoCase {
  const char* campo;
  int minimo, maximo;
};

TEST_F(ParaFiscalTest, SpinnersKeepTheirRangesAndWriteTheirFields) {
  const RangoCase casos[] = {{"ancho", 30, 80}, {"an_01", 10, 30}, {"an_02", 5, 12}, {"an_03", 0, 3},
                             {"an_04", 5, 12},  {"an_05", 0, 2},   {"avance", 1, 15}};
  para_fiscal w(s_, *db_, d_);
  for (const RangoCase& c : casos) {
    SCOPED_TRACE(c.campo);
    auto* sb = w.findChild<QSpinBox*>(QLatin1String(c.campo));
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb->minimum(), c.minimo);
    EXPECT_EQ(sb->maximum(), c.maximo);
    sb->setFocus();
    sb->setValue(c.maximo);
    // The value is already at the maximum, so a step up has to leave widget and table unchanged.
    QTest::keyClick(sb, Qt::Key_Up);  // no step past the top
    EXPECT_EQ(std::stoi(campo("sistema", c.campo)), c.maximo);
    sb->setValue(c.minimo);
    QTest::keyClick(sb, Qt::Key_Down);
    EXPECT_EQ(std::stoi(campo("sistema", c.campo)), c.minimo);
  }
  // The sum of the widths is not checked against the ticket width.
  w.findChild<QSpinBox*>("ancho")->setValue(30);
  // The loop left the spinners at their minimums, so an_01 to an_05 now add up to 30+5+0+12+0 = 47
  // against a ticket width of 30.
  w.findChild<QSpinBox*>("an_01")->setValue(30);
  w.findChild<QSpinBox*>("an_04")->setValue(12);
  w.reject();
  EXPECT_TRUE(d_.registro.isEmpty());
  EXPECT_EQ(s_.c_ancho, 30);
  EXPECT_EQ(s_.c_an_01, 30);
  EXPECT_EQ(s_.c_an_04, 12);
}

TEST_F(ParaFiscalTest, ClosingReloadsTheSettingsAndOnlyAChangedModelEndsTheProgram) {
  ASSERT_TRUE(var_impresora(*db_, s_).empty());
  {
    para_fiscal w(s_, *db_, d_);
    teclea(w, "pie1", "GRACIAS");
    teclea(w, "tipo", "2");
    // Closes by the title strip here and by reject() below; both have to reload the session.
    w.titulo()->boton_cerrar()->click();
    EXPECT_FALSE(w.isVisible());
  }
  EXPECT_EQ(s_.c_pie1, "GRACIAS");  // the next document prints it, no restart
  EXPECT_EQ(s_.c_tipo, "2");
  // Two fields changed, the type among them, and the program still goes on; the model below is
  // what sets this flag.
  EXPECT_FALSE(s_.swsalida);
  {
    para_fiscal w(s_, *db_, d_);
    teclea(w, "modelo", "1");
    w.reject();
  }
  EXPECT_TRUE(s_.swsalida);
  EXPECT_EQ(s_.c_modelo, "1");
}

TEST_F(ParaFiscalTest, TheWayInAsksFirstAndAChangedModelClosesTheMainMenuWithoutAQuestion) {
  d_.respuestas = {false};
  abre_para_fiscal(s_, *db_, d_, nullptr);  // refused: no screen
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].startsWith(
      "mensaje01||Guarde o copie en lugar seguro la información del Sistema y de la Impresora.\nSolo ingrese"));
  EXPECT_FALSE(s_.swsalir);

  d_.respuestas = {true};
  bool visto = false;
  // Scheduled first because abre_para_fiscal blocks while its screen is open. A failed ASSERT
  // leaves just this lambda, so `visto` proves that it ran to the point of finding the screen.
  luego([&] {
    auto* w = qobject_cast<para_fiscal*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    visto = true;
    teclea(*w, "modelo", "1");
    w->reject();
  }, 50);
  abre_para_fiscal(s_, *db_, d_, nullptr);
  EXPECT_TRUE(visto);
  EXPECT_TRUE(s_.swsalida);
  EXPECT_TRUE(s_.swsalir);
}

TEST_F(ParaFiscalTest, FromTheMainMenuAChangedModelEndsTheProgramAndAFooterDoesNot) {
  // The shipped model is "2", so the first pass retypes the same value and the second changes it.
  // The order matters, since "1" stays stored once written.
  for (const char* modelo : {"2", "1"}) {
    SCOPED_TRACE(modelo);
    s_.swsalida = false;
    // The word `class` makes the name refer to the type even where a function or variable called
    // inicio hides it.
    class inicio m(s_, *db_, d_);
    conecta_pantallas(m);
    d_.respuestas = {true};
    // Both callbacks are set up before the press that needs them: this one before the menu opens
    // the options screen, the inner one before the options screen opens the settings.
    cuando_abra<opciones_qv>(&m, [&](opciones_qv& o) {
      luego([&] {
        auto* w = qobject_cast<para_fiscal*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        teclea(*w, "pie3", "VUELVA PRONTO");
        teclea(*w, "modelo", modelo);
        w->reject();
      }, 50);
      o.pulsa(opciones_qv::Impresora);
      // The options screen may have closed already on a changed model; if still open it has to be
      // closed for the menu's press to return.
      if (o.isVisible()) o.reject();
    });
    m.pulsa(inicio::Opciones);
    EXPECT_EQ(s_.c_pie3, "VUELVA PRONTO");
    EXPECT_EQ(m.cerrado(), std::string(modelo) == "1");  // no exit question: the menu is gone
    EXPECT_TRUE(d_.registro.filter(QStringLiteral("salida|")).isEmpty());
  }
}

}  // namespace
}  // namespace qv::test
