// The reports menu (families, unrolling panels, fiscal entries) and the report parameter frame
// (date range and presets, "Calendario", look-ups, option groups, "Imprimir" and its messages).
#include <gtest/gtest.h>

#include <map>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "../core/resultados_testing.h"
#include "fiscal/trabajo.h"
#include "reports/rep_parametros.h"
#include "reports/reportes.h"
#include "ui_testing.h"

namespace qv::ui {
namespace {

using test::PantallaTest;

// Fixture for the menu tests. abre() brings the menu to one known state, shown and active with the
// Fiscales panel open, so that a test can then move to another family and see one change at a
// time.
struct ReportesTest : PantallaTest {
  // Shows the menu as the user meets it: active, its first focus already past (the pointer
  // moved onto "Fiscales").
  void abre(reportes& m) {
    // QApplication::focusWidget() gives a widget only while a window of the program is active, so
    // the menu is activated right after it is shown.
    m.show();
    QApplication::setActiveWindow(&m);
    // The wait runs the event loop for five ticks so the menu's own opening move is over before
    // the test acts. Returning earlier would let that move arrive later and change the open family
    // under the test's checks.
    QTest::qWait(5 * reportes::kTick);  // the pointer's move onto "Fiscales", one tick after
    ASSERT_EQ(m.abierta(), reportes::Fiscales);
  }
  // Delivers the Enter event directly to the button, with no real pointer movement. sendEvent
  // returns after the widget has handled it, so the caller can check the effect on its next line,
  // before any timer tick.
  void pasa_por_encima(QWidget* w) {
    QEvent e(QEvent::Enter);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(ReportesTest, MenuShowsFourFamiliesAndEveryEntry) {
  // Set to false first so that the check below proves the constructor turned it on.
  s_.swseleimpre = false;
  reportes m(s_, *db_, d_);
  EXPECT_EQ(m.windowTitle(), QStringLiteral("Reportes - Punto de Venta"));
  EXPECT_EQ(m.objectName(), QStringLiteral("reportes"));
  EXPECT_TRUE(s_.swseleimpre);
  // The menu is built but not shown here, and -1 stands for no open family.
  EXPECT_EQ(m.abierta(), -1);
  const char* const familias[] = {"Fiscales", "Ventas", "Compras", "Almacen"};
  for (int f = 0; f < reportes::kFamilias; ++f) {
    EXPECT_EQ(m.familia(static_cast<reportes::Familia>(f))->text(), QString::fromLatin1(familias[f]));
    // isHidden() reads the panel's own hidden state. With the menu not yet shown, isVisible()
    // would be false for every child and the check would prove nothing.
    EXPECT_TRUE(m.panel(static_cast<reportes::Familia>(f))->isHidden());
  }
  // kEntradas closes the enumeration and serves as the count, so a new entry placed before it is
  // covered here without touching the test, and fails it if it has no button.
  for (int e = 0; e < static_cast<int>(Entrada::kEntradas); ++e) {
    QPushButton* b = m.entrada(static_cast<Entrada>(e));
    ASSERT_NE(b, nullptr) << e;
    EXPECT_TRUE(b->isEnabled());
  }
  EXPECT_EQ(m.entrada(Entrada::ResuVen)->text(), QStringLiteral("RESUMEN\nVENTAS"));
  EXPECT_EQ(m.entrada(Entrada::Existencias)->text(), QStringLiteral("EXISTENCIAS Y COSTOS"));
  EXPECT_EQ(m.panel(reportes::Ventas)->findChild<QLabel*>(QStringLiteral("cabeza"))->text(),
            QStringLiteral("Reportes de Ventas"));
}

// Follows one unrolling through its start, middle and end, then changes family. Visibility of the
// entries is the measure: Clientes sits in the upper half of the panel and LosHuesos in the lower,
// so they must appear at different moments.
TEST_F(ReportesTest, ThePointerUnrollsOneFamilyEntryByEntry) {
  reportes m(s_, *db_, d_);
  abre(m);
  QTest::mouseMove(m.panel(reportes::Fiscales));  // the pointer off the family buttons
  pasa_por_encima(m.familia(reportes::Ventas));
  EXPECT_EQ(m.abierta(), reportes::Ventas);
  EXPECT_TRUE(m.creciendo());
  QFrame* panel = m.panel(reportes::Ventas);
  EXPECT_TRUE(panel->isVisible());
  // No event loop has run since the Enter event, so the panel must still be near its starting
  // height. A panel opened at full size at once would fail here.
  EXPECT_LT(panel->height(), m.alto_completo() / 10);
  EXPECT_FALSE(m.entrada(Entrada::Clientes)->isVisible()) << "not yet covered";
  EXPECT_TRUE(m.familia(reportes::Ventas)->styleSheet().contains(QStringLiteral("#1f3b5c; color: #ffffff")));
  // Half way the upper entries show and the lower ones do not.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->height() >= m.alto_completo() / 2; }, 3000)) << m.abierta() << " " << panel->height() << " " << m.creciendo();
  EXPECT_TRUE(m.entrada(Entrada::Clientes)->isVisible());
  EXPECT_FALSE(m.entrada(Entrada::LosHuesos)->isVisible());
  // creciendo() turns false when the panel reaches its full height. The three seconds are only an
  // upper limit, as qWaitFor returns as soon as the condition holds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m.creciendo(); }, 3000));
  EXPECT_EQ(panel->height(), m.alto_completo());
  EXPECT_TRUE(m.entrada(Entrada::LosHuesos)->isVisible());
  EXPECT_FALSE(panel->findChild<QFrame*>(QStringLiteral("banda"))->isVisible());

  // Another family: the first panel goes, its button goes back to plain.
  pasa_por_encima(m.familia(reportes::Almacen));
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(m.familia(reportes::Ventas)->styleSheet().contains(QStringLiteral("#1f3b5c; color: #ffffff")));
  EXPECT_FALSE(m.entrada(Entrada::Productos)->isVisible());
  // The same family again while it grows does not start it over.
  QTest::qWait(3 * reportes::kTick);
  // The height after three ticks is the mark to hold. Had the second Enter restarted the
  // unrolling, the panel would be back near zero; equal is accepted because no tick need pass
  // between the two readings.
  const int alto = m.panel(reportes::Almacen)->height();
  pasa_por_encima(m.familia(reportes::Almacen));
  EXPECT_GE(m.panel(reportes::Almacen)->height(), alto);
}

// Focus from the keyboard takes a different path from the pointer: the panel is open in full
// straight away, with no growing phase, because Tab skips hidden widgets and the entries must
// already be visible to be reached.
TEST_F(ReportesTest, KeyboardFocusOnAFamilyUnrollsItAtOnceAndTabReachesItsEntries) {
  reportes m(s_, *db_, d_);
  abre(m);
  QTest::mouseMove(m.panel(reportes::Fiscales));  // the pointer off the family buttons
  m.familia(reportes::Compras)->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(m.abierta(), reportes::Compras);
  EXPECT_FALSE(m.creciendo());
  EXPECT_TRUE(m.entrada(Entrada::MovCompras)->isVisible());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), m.entrada(Entrada::Proveedores));
}

TEST_F(ReportesTest, FiscalEntriesQueueTheReportAndOpenThePrintWindow) {
  // A two-line job is left in place beforehand. The entry must replace it, not add to it, or the
  // one-line comparisons below would find the old lines too.
  ASSERT_TRUE(fiscal::escribe_trabajo(*db_, {QStringLiteral("<FACTURA>"), QStringLiteral("<FIN>")}).escrito());
  reportes m(s_, *db_, d_);
  int abiertas = 0;
  std::vector<QString> trabajo;
  // The job is read inside the hook, at the moment the print window would open. This proves the
  // order: the job is written first, and only then is the window asked for.
  m.pon_impresion_fiscal([&](QWidget* padre) {
    EXPECT_EQ(padre, &m);
    ++abiertas;
    trabajo = fiscal::lee_trabajo(*db_);
  });
  QTest::mouseClick(m.entrada(Entrada::ReporteX), Qt::LeftButton);
  EXPECT_EQ(abiertas, 1);
  EXPECT_EQ(trabajo, std::vector<QString>{QStringLiteral("<REPORTE-X>")});
  // pulsa() runs the entry without a mouse click. The count going from 1 to 2 shows that it
  // reaches the same hook, and the new job has taken the place of REPORTE X.
  m.pulsa(Entrada::ReporteZ);
  EXPECT_EQ(abiertas, 2);
  EXPECT_EQ(trabajo, std::vector<QString>{QStringLiteral("<REPORTE-Z>")});
  EXPECT_TRUE(d_.registro.isEmpty());
}

TEST_F(ReportesTest, OtherEntriesOpenTheirScreenAndClosingClosesTheTables) {
  auto m = std::make_unique<reportes>(s_, *db_, d_);
  std::vector<Entrada> abiertas;
  m->pon_abre([&](Entrada e, QWidget*) { abiertas.push_back(e); });
  m->pulsa(Entrada::Facturas);
  m->pulsa(Entrada::MovAlma);
  EXPECT_EQ(abiertas, (std::vector<Entrada>{Entrada::Facturas, Entrada::MovAlma}));
  // A table is opened on purpose so that closing the menu has something to close; tabla() gives
  // null for a table that is not open.
  ASSERT_TRUE(db_->abrir("clientes"));
  m->reject();
  EXPECT_EQ(db_->tabla("clientes"), nullptr);
}

// One expected row per report screen. The caption is kept as UTF-8 because some hold accents,
// while the name of the first focused control is plain Latin-1.
struct Pantalla13 {
  Entrada entrada;
  const char* caption;
  const char* primera;  // where the focus starts
};

TEST_F(ReportesTest, EveryReportScreenHasItsCaptionLabelsAndFirstFocus) {
  const Pantalla13 casos[] = {
      {Entrada::Clientes, "Reporte de Clientes - Punto de Venta", "nombre"},
      {Entrada::Facturas, "Reporte de Facturas", "desde"},
      {Entrada::Movimientos, "Movimientos de Ventas", "desde"},
      {Entrada::ResuVen, "Resumen de Ventas", "desde"},
      {Entrada::MasVendido, "Los más Vendidos", "desde"},
      {Entrada::LosHuesos, "Productos sin Venta", "desde"},
      {Entrada::Proveedores, "Reporte de Proveedores", "nombre"},
      {Entrada::Compras, "Reporte de Compras", "desde"},
      {Entrada::MovCompras, "Movimientos de Compras", "desde"},
      {Entrada::Productos, "Reporte de Productos", "nombre"},
      {Entrada::Existencias, "Existencias y Costos", "nombre"},
      {Entrada::Precios, "Reporte de Precios", "nombre"},
      {Entrada::MovAlma, "Movimientos de Almacén", "desde"},
  };
  for (const Pantalla13& c : casos) {
    // The date is passed in, so the screens do not depend on the day the test runs.
    auto p = crea_parametros(s_, *db_, d_, c.entrada, nullptr, QDate(2026, 3, 18));
    ASSERT_TRUE(p);
    SCOPED_TRACE(p->objectName().toStdString());
    EXPECT_EQ(p->objectName(), pantalla_de(c.entrada));
    EXPECT_EQ(p->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_FALSE(p->tiene_ayuda());
    EXPECT_EQ(p->boton_imprimir()->text(), QStringLiteral("Imprimir"));
    p->show();
    QApplication::setActiveWindow(p.get());
    QApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.primera));
    // Every box and list is named by a label or an accessible name.
    QList<QLabel*> rotulos = p->findChildren<QLabel*>();
    for (QWidget* w : p->findChildren<QWidget*>()) {
      if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w)) continue;
      if (qobject_cast<QComboBox*>(w->parentWidget())) continue;  // a list's own line
      // A label names a control when it is its buddy, which is also what lets the label's shortcut
      // move the focus there. Controls without such a label must carry an accessible name instead.
      const bool rotulado = std::any_of(rotulos.begin(), rotulos.end(), [w](QLabel* l) { return l->buddy() == w; });
      EXPECT_TRUE(rotulado || !w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
    // The options of a group are numbered from 0 in their object names, so the suffix picks the
    // first of each group, the one that must start checked.
    for (QRadioButton* r : p->findChildren<QRadioButton*>())
      if (r->objectName().endsWith(QStringLiteral("_0"))) { EXPECT_TRUE(r->isChecked()) << r->objectName().toStdString(); }
    p->hide();
  }
  // Fiscal entries have no parameter screen, and the factory answers null for them. The Tab test
  // below relies on this to skip them while it walks all the entries.
  EXPECT_EQ(crea_parametros(s_, *db_, d_, Entrada::ReporteX), nullptr);
}

// The Tab round of a report screen: its boxes in screen order, "Imprimir" right after the last
// of them, then the title strip's close button; an option group is one stop (its checked option).
TEST_F(ReportesTest, TabWalksTheBoxesInOrderThenImprimir) {
  // Complete rounds are written out for three screens only. The others are checked just for their
  // ending, so a new box in one of them does not break this test.
  const std::map<Entrada, QStringList> rondas = {
      {Entrada::Facturas,
       {"desde", "calendario_desde", "hasta", "calendario_hasta", "rango", "cliente", "buscar_cliente", "formapago",
        "imprimir", "cerrar"}},
      {Entrada::Existencias, {"nombre", "orden_0", "seleccion_0", "imprimir", "cerrar"}},
      {Entrada::MovCompras,
       {"desde", "calendario_desde", "hasta", "calendario_hasta", "rango", "producto", "buscar_producto", "proveedor",
        "buscar_proveedor", "imprimir", "cerrar"}},
  };
  for (int i = 0; i < static_cast<int>(Entrada::kEntradas); ++i) {
    auto p = crea_parametros(s_, *db_, d_, static_cast<Entrada>(i), nullptr, QDate(2026, 3, 18));
    if (!p) continue;
    SCOPED_TRACE(p->objectName().toStdString());
    p->show();
    QApplication::setActiveWindow(p.get());
    QApplication::processEvents();
    QWidget* inicio = QApplication::focusWidget();
    ASSERT_NE(inicio, nullptr);
    QStringList ronda{inicio->objectName()};
    // Stops on returning to the starting control. For Existencias the first four presses add
    // orden_0, seleccion_0, imprimir and cerrar, and the fifth lands on nombre again and breaks.
    // The limit of 30 ends the loop if the focus never comes back.
    for (int k = 0; k < 30; ++k) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      if (QApplication::focusWidget() == inicio) break;
      ronda << QApplication::focusWidget()->objectName();
    }
    // Guarantees at least one box before the two buttons, so the tail taken below does not include
    // the start of the round by accident.
    ASSERT_GE(ronda.size(), 3);
    EXPECT_EQ(ronda.mid(ronda.size() - 2), (QStringList{"imprimir", "cerrar"})) << ronda.join(u' ').toStdString();
    if (auto r = rondas.find(static_cast<Entrada>(i)); r != rondas.end()) { EXPECT_EQ(ronda, r->second); }
    p->hide();
  }
}

// The frame over a query the test gives.
class rep_prueba : public ParametrosReporte {
 public:
  // Builds one control of each kind. The order of these calls matters to the tests: the parameter
  // line they expect lists the customer, the payment form and the ordering in this same sequence.
  rep_prueba(Session& s, Datos& db, Dialogos& d, QDate hoy)
      : ParametrosReporte(s, db, d, QStringLiteral("rep_prueba"), QStringLiteral("Reporte de Prueba"), nullptr, hoy) {
    con_rango();
    con_codigo("cliente", QStringLiteral("Cliente:"), QStringLiteral("Buscar Cliente"), Busqueda::Cliente);
    con_lista("formapago", QStringLiteral("Forma de Pago:"), {QStringLiteral("0.Todas"), QStringLiteral("1. Efectivo")});
    con_opciones("orden", QStringLiteral("Ordenado por:"), {QStringLiteral("Nombre"), QStringLiteral("Contacto")});
    con_consulta(
        [this] {
          // Counts the call before it can throw, so a failed query is still counted, and notes the
          // button's caption while the query runs, since the caption is put back by the time
          // imprimir() returns.
          ++consultas;
          visto = boton_imprimir()->text();
          if (falla) throw std::runtime_error("roto");
          return respuesta;
        },
        true);
  }
  // Set by the test before imprimir(), as is falla; consultas and visto are read afterwards. The
  // query returns a copy, so a test can change part of the answer and run again.
  reports::Salida respuesta;
  bool falla = false;
  int consultas = 0;
  QString visto;
};

// Holds the trial screen with its output plugged: each request is recorded and no preview opens.
// The screen is an optional because it needs the database that the base SetUp prepares, so it can
// only be built after it.
struct MarcoTest : PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    p_.emplace(s_, *db_, d_, QDate(2024, 3, 1));
    p_->pon_salida([this](const reports::Reporte& r, const reports::Peticion& p) {
      salidas_.push_back(p);
      filas_ = static_cast<int>(r.datos.filas.size());
    });
  }
  void TearDown() override {
    // The screen was built over the base fixture's session, database and dialogs, so it is
    // destroyed before the base takes them down.
    p_.reset();
    PantallaTest::TearDown();
  }
  QComboBox* rango() { return p_->findChild<QComboBox*>(QStringLiteral("rango")); }
  std::optional<rep_prueba> p_;
  std::vector<reports::Peticion> salidas_;
  int filas_ = 0;
};

// Today is fixed at 1 March 2024, which makes the previous month a leap February: the preset must
// give 1 to 29 February, not 28.
TEST_F(MarcoTest, DatesStartTodayAndPresetsSetBoth) {
  EXPECT_EQ(p_->caja("desde")->text(), QStringLiteral("01.03.2024"));
  EXPECT_EQ(p_->caja("hasta")->text(), QStringLiteral("01.03.2024"));
  EXPECT_EQ(rango()->currentText(), QStringLiteral("Hoy"));
  rango()->setCurrentIndex(static_cast<int>(reports::Preset::MesAnterior));
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user, so
  // the test emits it to have the dates set.
  emit rango()->activated(static_cast<int>(reports::Preset::MesAnterior));
  EXPECT_EQ(p_->rango(), (reports::Rango{QDate(2024, 2, 1), QDate(2024, 2, 29)}));
  EXPECT_EQ(p_->caja("hasta")->text(), QStringLiteral("29.02.2024"));
  emit rango()->activated(static_cast<int>(reports::Preset::Todo));
  // Choosing all dates gives a range equal to an empty one, with neither end set.
  EXPECT_EQ(p_->rango(), (reports::Rango{}));
  // Typing leaves the list alone.
  rango()->setCurrentIndex(0);
  p_->caja("desde")->setCursorPosition(0);
  // Only the digits are typed, from the first position, and they must read as 05.03.2024.
  QTest::keyClicks(p_->caja("desde"), "05032024");
  EXPECT_EQ(p_->rango()->desde, QDate(2024, 3, 5));
  EXPECT_EQ(rango()->currentIndex(), 0);
  const QToolButton* cal = p_->findChild<QToolButton*>(QStringLiteral("calendario_desde"));
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(cal->toolTip(), QStringLiteral("Permite seleccionar una fecha en el Calendario"));
}

TEST_F(MarcoTest, CalendarioPutsThePickedDateInItsBox) {
  p_->show();
  QApplication::setActiveWindow(&*p_);
  // Starts with a value that is neither the old date nor an empty one, so the check below also
  // fails if the picker was never called.
  QString pedido = QStringLiteral("x");
  p_->pon_calendario([&](QWidget*) {
    // s_.wfecha1 carries the date both ways: the screen clears it before the call, and the picker
    // leaves its choice there.
    pedido = s_.wfecha1;  // cleared before the picker opens
    s_.wfecha1 = QStringLiteral("15.01.2024");
  });
  s_.wfecha1 = QStringLiteral("viejo");
  QTest::mouseClick(p_->findChild<QToolButton*>(QStringLiteral("calendario_hasta")), Qt::LeftButton);
  EXPECT_EQ(pedido, QString());
  EXPECT_EQ(p_->caja("hasta")->text(), QStringLiteral("15.01.2024"));
  EXPECT_EQ(QApplication::focusWidget(), p_->caja("hasta"));
  // Nothing picked: the box keeps its date.
  p_->pon_calendario([&](QWidget*) {});
  // true asks for the starting date. The picker leaves nothing this time, so the 15.01.2024 chosen
  // earlier must not turn up in this box.
  p_->calendario(true);
  EXPECT_EQ(p_->caja("desde")->text(), QStringLiteral("01.03.2024"));
}

TEST_F(MarcoTest, LookUpFillsTheCodeBox) {
  std::vector<ParametrosReporte::Busqueda> pedidas;
  p_->pon_buscador([&](ParametrosReporte::Busqueda b, QWidget*) {
    pedidas.push_back(b);
    // Answers with a code the first time and with an empty string the second, which stands for
    // closing the look-up without a choice.
    return pedidas.size() == 1 ? QStringLiteral("J-30123456-7") : QString();
  });
  auto* buscar = p_->findChild<QPushButton*>(QStringLiteral("buscar_cliente"));
  QTest::mouseClick(buscar, Qt::LeftButton);
  EXPECT_EQ(p_->caja("cliente")->text(), QStringLiteral("J-30123456-7"));
  QTest::mouseClick(buscar, Qt::LeftButton);  // nothing picked: the box keeps its code
  EXPECT_EQ(p_->caja("cliente")->text(), QStringLiteral("J-30123456-7"));
  EXPECT_EQ(pedidas, (std::vector<ParametrosReporte::Busqueda>(2, ParametrosReporte::Busqueda::Cliente)));
}

// Runs the same screen through the three outcomes of a query: a message, a result without rows,
// and rows. Only the last may reach the output, so salidas_ must still be empty after the first
// two.
TEST_F(MarcoTest, ImprimirShowsTheQueryMessageOrHandsOverTheRequest) {
  // A message instead of a result (an open failure) is shown as it comes, and nothing is output.
  p_->respuesta = {std::nullopt, QStringLiteral("Error al abrir el archivo de Facturas...")};
  QTest::mouseClick(p_->boton_imprimir(), Qt::LeftButton);
  EXPECT_EQ(d_.registro, QStringList{QStringLiteral("aviso|Aviso del Sistema|Error al abrir el archivo de Facturas...")});
  EXPECT_EQ(p_->visto, QStringLiteral("Un momento, buscando..."));
  EXPECT_EQ(p_->boton_imprimir()->text(), QStringLiteral("Imprimir"));
  // A result without rows is "No existe información...".
  d_.registro.clear();
  p_->respuesta = {reports::Reporte{QStringLiteral("Reporte de Facturas"), QStringLiteral("rep_facturas"), {}, false}, {}};
  p_->imprimir();
  EXPECT_EQ(d_.registro, QStringList{QStringLiteral("aviso|Aviso del Sistema|No existe información...")});
  EXPECT_TRUE(salidas_.empty());
  // Rows: the request goes out with the parameter lines; the screen stays open for another go.
  d_.registro.clear();
  s_.swseleimpre = false;
  // Only the data changes; the title and layout name set for the empty result stay and are checked
  // in the request. The three sample rows are what filas_ must count.
  p_->respuesta.reporte->datos = test::resultado_de_muestra(test::formas_resultado()[1], 3);
  p_->respuesta.reporte->elige_impresora = true;
  // Typed in lower case on purpose: the parameter line must show it as J-301.
  p_->caja("cliente")->setText(QStringLiteral("j-301"));
  p_->findChild<QComboBox*>(QStringLiteral("formapago"))->setCurrentIndex(1);
  p_->findChild<QRadioButton*>(QStringLiteral("orden_1"))->setChecked(true);
  p_->imprimir();
  ASSERT_EQ(salidas_.size(), 1u);
  EXPECT_EQ(filas_, 3);
  EXPECT_TRUE(s_.swseleimpre);
  EXPECT_EQ(salidas_[0].titulo, QStringLiteral("Reporte de Facturas"));
  EXPECT_EQ(salidas_[0].formato, QStringLiteral("rep_facturas"));
  EXPECT_EQ(salidas_[0].condicion, QStringLiteral("verdad"));
  EXPECT_EQ(salidas_[0].parametros,
            (QStringList{QStringLiteral("Desde el: 01.03.2024   Hasta el: 01.03.2024"),
                         QStringLiteral("Cliente: J-301   Forma de Pago: 1. Efectivo   Ordenado por: Contacto")}));
  EXPECT_TRUE(d_.registro.isEmpty());
  emit rango()->activated(static_cast<int>(reports::Preset::Todo));
  p_->imprimir();
  ASSERT_EQ(salidas_.size(), 2u);
  EXPECT_EQ(salidas_[1].parametros.front(), QStringLiteral("Fechas: todas"));
}

TEST_F(MarcoTest, AnImpossibleDateStopsBeforeTheQueryAndAFailedQueryRestoresTheButton) {
  // February 2024 ends on the 29th, so this date is refused, and the query count must stay at
  // zero.
  p_->caja("desde")->setText(QStringLiteral("31.02.2024"));
  p_->imprimir();
  EXPECT_EQ(p_->consultas, 0);
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].contains(QStringLiteral("no es válida")));
  p_->caja("desde")->setText(QStringLiteral("01.02.2024"));
  p_->falla = true;
  // The exception passes through imprimir() to the caller, and the caption must be restored on
  // that way out too, or the button would keep its waiting text.
  EXPECT_THROW(p_->imprimir(), std::runtime_error);
  EXPECT_EQ(p_->boton_imprimir()->text(), QStringLiteral("Imprimir"));
}

}  // namespace
}  // namespace qv::ui

namespace qv::ui {
namespace {

// "Imprimir" without a plugged output: the request goes through imp_reporte with the shipped
// layout into the real preview, which the test closes.
TEST_F(MarcoTest, ImprimirOpensTheRealPreviewWithTheScreensParameters) {
  // A second screen is needed because SetUp plugs the output of p_, and this test wants the
  // screen's own.
  rep_prueba p(s_, *db_, d_, QDate(2024, 3, 1));
  p.respuesta = {reports::Reporte{QStringLiteral("Reporte de Facturas"), QStringLiteral("rep_facturas"),
                                  test::resultado_de_muestra(test::formas_resultado()[1], 5), false},
                 {}};
  // With a printer already set, no chooser should come up, which the empty dialog record at the
  // end confirms.
  s_.c_impresora = QStringLiteral("Oficina");
  QString titulo;
  int paginas = 0;
  // Scheduled before imprimir() because the modal preview holds that call until it is closed. If
  // some other window is up instead, it is closed as well, so the test fails without hanging.
  luego([&] {
    QWidget* arriba = QApplication::activeModalWidget();
    auto* w = qobject_cast<repwindow*>(arriba);
    if (!w) {
      ADD_FAILURE() << "no preview";
      if (arriba) arriba->close();
      return;
    }
    // The values are copied out while the preview is open; the checks run after it has closed and
    // no longer touch the window.
    titulo = w->windowTitle();
    paginas = w->hojas()->height();
    w->accept();
  }, 50);
  p.imprimir();
  EXPECT_EQ(titulo, QStringLiteral(" *** Vista Previa *** Reporte de Facturas"));
  EXPECT_GT(paginas, 0);
  EXPECT_EQ(s_.xformato1, QStringLiteral("rep_facturas"));
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join(u'\n').toStdString();
}

}  // namespace
}  // namespace qv::ui
