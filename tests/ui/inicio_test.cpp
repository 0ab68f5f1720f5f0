/*
 * Drives the main menu with keys, button presses and window events, and checks which screens it
 * enables and opens and when it closes. A menu is built over the fixture's session `s_`, database
 * `db_` and dialogs `d_`; answers are queued in `d_.respuestas` before the action that asks, and
 * `d_.registro` is read afterwards to see what was asked. Screens are either lambdas given to
 * `pon_pantalla` or the real ones wired by `conecta_pantallas`, whose `cuando_abra` callback has
 * to be armed before the press that opens them. The last test leaves the menu aside and runs the
 * start repairs on a void and a stock count that were cut short.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "frame/fechahora.h"
#include "admin/copia_datos.h"
#include "admin/opciones_qv.h"
#include "pos/anula.h"
#include "stock/compra_pantalla.h"
#include "stock/producto.h"
#include "program/inicio.h"
#include "program/programa.h"
#include "frame/titulo_ventana.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using InicioTest = PantallaTest;

TEST_F(InicioTest, ShowsCompanyOperatorAndOnlyTheScreensThatExist) {
  // The operator has to be in the session before the menu is built, as the label is checked with
  // no refresh in between.
  s_.c_usuario = QStringLiteral("MARIA");
  class inicio m(s_, *db_, d_);
  EXPECT_EQ(m.objectName(), "inicio");
  EXPECT_EQ(m.windowTitle(), QStringLiteral("Quelvo ") + s_.mi_version);
  EXPECT_EQ(m.findChild<QLabel*>(QStringLiteral("usuario"))->text(), "Usuario: MARIA");
  // F3 is named only once there is a calculator to open.
  EXPECT_EQ(m.findChild<fechahora*>()->hint(), "(ESC)=Salir");
  m.pon_calculadora([] {});
  EXPECT_EQ(m.findChild<fechahora*>()->hint(), "F3=Calculadora, (ESC)=Salir");
  // `Salir` doubles as the end of the range, so the loop covers the options numbered below it; one
  // numbered above it would escape this check.
  for (int i = 0; i < inicio::Salir; ++i) EXPECT_FALSE(m.boton(static_cast<inicio::Opcion>(i))->isEnabled()) << i;
  EXPECT_TRUE(m.boton(inicio::Salir)->isEnabled());
  EXPECT_EQ(m.boton(inicio::Almacen)->text(), "2. Almacén");
  // An empty lambda is enough: the button is enabled by having an action, whatever that action
  // does.
  m.pon_pantalla(inicio::Compras, [](Session&, Datos&, Dialogos&, QWidget*) {});
  EXPECT_TRUE(m.boton(inicio::Compras)->isEnabled());
  m.show();
  // `QApplication::focusWidget()` is null while no window of the program is active, so the menu's
  // own focus widget stands in for it.
  EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget() : m.focusWidget(), m.boton(inicio::Compras));
}

TEST_F(InicioTest, EscOpensTheExitDialogNoKeepsSiEnds) {
  class inicio m(s_, *db_, d_);
  m.show();
  d_.respuestas = {false};
  QTest::keyClick(&m, Qt::Key_Escape);
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_EQ(d_.registro[0], "salida|PUNTO DE VENTA|Desea salir?");
  EXPECT_FALSE(m.cerrado());
  EXPECT_TRUE(m.isVisible());
  d_.respuestas = {true};
  QTest::keyClick(&m, Qt::Key_Escape);
  EXPECT_TRUE(m.cerrado());
  EXPECT_FALSE(m.isVisible());
  // A QDialog rejects on Esc by default; `Accepted` shows that the key went through the menu's own
  // exit instead.
  EXPECT_EQ(m.result(), QDialog::Accepted);
}

TEST_F(InicioTest, ForcedExitAnsweredInsideAScreenEndsTheProgramBackAtTheMenu) {
  class inicio m(s_, *db_, d_);
  m.show();
  bool menu_abierto_al_responder = false;
  m.pon_pantalla(inicio::Venta, [&](Session& s, Datos& db, Dialogos& d, QWidget* padre) {
    // The table is left open on purpose, so the check on `abiertas()` at the end has something to
    // find closed.
    ASSERT_TRUE(db.abrir("xcontrol"));
    // This flag changes the question: "Debe salir del Sistema!!" is asked here, where a plain Esc
    // in the menu asks "Desea salir?".
    s.swsalida = true;  // the error report's Cancel
    d_.respuestas = {true};
    salida(s, d);
    // Sampled after the "yes" but with the screen still running; a menu that closed at once would
    // be gone beneath its own screen.
    menu_abierto_al_responder = !m.cerrado();
    (void)padre;
  });
  m.pulsa(inicio::Venta);
  EXPECT_EQ(d_.registro.value(0), "salida|PUNTO DE VENTA|Debe salir del Sistema!!");
  EXPECT_TRUE(menu_abierto_al_responder) << "the menu closes only once the user is back in it";
  EXPECT_TRUE(m.cerrado());
  EXPECT_TRUE(db_->abiertas().empty()) << "closing the menu closes every table";
}

TEST_F(InicioTest, NoInsideAScreenKeepsTheMenuAndItsKeyOpensTheScreen) {
  class inicio m(s_, *db_, d_);
  m.show();
  int abiertas = 0;
  m.pon_pantalla(inicio::Opciones, [&](Session& s, Datos& db, Dialogos& d, QWidget*) {
    ++abiertas;
    ASSERT_TRUE(db.abrir("xcontrol"));
    d_.respuestas = {false};
    salida(s, d);
  });
  // Qt matches shortcuts only in the active window, so the menu is activated and waited for before
  // the letter is sent.
  QApplication::setActiveWindow(&m);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
  QTest::keyClick(&m, Qt::Key_O);
  EXPECT_EQ(abiertas, 1);
  EXPECT_FALSE(m.cerrado());
  EXPECT_TRUE(db_->abiertas().empty()) << "back in the menu every table is closed";
}

TEST_F(InicioTest, SwsalirClearedWhenAScreenOpensAndOnLosingFocus) {
  class inicio m(s_, *db_, d_);
  m.show();
  // Starts as true so that the test also fails if the screen's lambda never runs.
  bool visto = true;
  m.pon_pantalla(inicio::Venta, [&](Session& s, Datos&, Dialogos&, QWidget*) { visto = s.swsalir; });
  s_.swsalir = true;
  m.pulsa(inicio::Venta);
  EXPECT_FALSE(visto);
  EXPECT_FALSE(m.cerrado());
  s_.swsalir = true;
  // The event can live on the stack because `sendEvent` delivers it before returning; `postEvent`
  // would take ownership and need one from the heap.
  QEvent deja(QEvent::ActivationChange);
  QApplication::sendEvent(&m, &deja);  // not the active window now
  EXPECT_FALSE(s_.swsalir);
}

TEST_F(InicioTest, F3RunsTheCalculatorFromAnyScreenWhileTheMenuIsOpen) {
  class inicio m(s_, *db_, d_);
  int veces = 0;
  m.pon_calculadora([&] { ++veces; });
  // Declared after its parent `m`, so it is destroyed first and detaches itself; in the opposite
  // order the parent would delete a stack object.
  Pantalla otra(s_, *db_, d_, QStringLiteral("pdv1"), QStringLiteral("X"), {}, &m);
  QTest::keyClick(&otra, Qt::Key_F3);
  QTest::keyClick(&m, Qt::Key_F3);
  EXPECT_EQ(veces, 2);
}

TEST_F(InicioTest, BackupReminderFollowsTheStampFilesOnceThereIsABackupScreen) {
  {
    class inicio m(s_, *db_, d_);
    EXPECT_FALSE(m.recordando_respaldo()) << "no backup screen: nothing to point to";
    m.pon_aviso_respaldo([](Session&, Datos&, Dialogos&, QWidget*) {});
    EXPECT_TRUE(m.recordando_respaldo()) << "no respaldo.ult: a backup is due";
  }
  // The stamp holds today's date as eight digits, 5 March 2024 being 20240305. It is written
  // before the second menu is built, so that menu starts with a recent backup on record.
  write_file(dir_ / "respaldo.ult", QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString());
  class inicio m(s_, *db_, d_);
  m.pon_aviso_respaldo([](Session&, Datos&, Dialogos&, QWidget*) {});
  EXPECT_FALSE(m.recordando_respaldo());
}

// In the program the reminder is a button that opens the backup screen in copy mode; once the
// backup is recorded the menu, back at the front, stops reminding.
TEST_F(InicioTest, TheRemindersButtonOpensTheBackupScreen) {
  class inicio m(s_, *db_, d_);
  conecta_pantallas(m);
  m.show();
  ASSERT_TRUE(m.recordando_respaldo());
  QString abierta;
  cuando_abra<copia_datos>(&m, [&](copia_datos& c) {
    abierta = c.objectName() + u'|' + c.windowTitle() + u'|' + c.origen()->text();
    // Writes the stamp a finished backup would leave, since the screen is then rejected without
    // copying anything. The menu has to notice it by itself on return: nothing below asks it to
    // look again.
    write_file(dir_ / "respaldo.ult", QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString());
    c.reject();
  });
  QTest::mouseClick(m.recordatorio(), Qt::LeftButton);
  EXPECT_EQ(abierta, "copiar_datos|RESPALDAR DATOS|" + QString::fromStdString(db_->zudat().string()));
  EXPECT_FALSE(m.recordando_respaldo());
  EXPECT_FALSE(m.cerrado());
}

// The program's wiring: the sale screen, the products, the VAT and rate grids open from buttons
// 1, 2, 4 and 5, the purchases from 3, the reports from 6, "Opciones" the options screen.
TEST_F(InicioTest, ProgramWiringEnablesTheScreensThatExist) {
  class inicio m(s_, *db_, d_);
  conecta_pantallas(m);
  EXPECT_TRUE(m.boton(inicio::Venta)->isEnabled());
  EXPECT_TRUE(m.boton(inicio::Almacen)->isEnabled());
  EXPECT_TRUE(m.boton(inicio::Iva)->isEnabled());
  EXPECT_TRUE(m.boton(inicio::Moneda)->isEnabled());
  EXPECT_TRUE(m.boton(inicio::Opciones)->isEnabled());
  EXPECT_TRUE(m.boton(inicio::Reportes)->isEnabled());
  EXPECT_TRUE(m.boton(inicio::Compras)->isEnabled());
  QString abierta;
  cuando_abra<compra>(&m, [&](compra& c) {
    abierta = c.windowTitle();
    c.reject();
  });
  m.pulsa(inicio::Compras);
  // `abierta` is filled only by the callback, so a screen that never opened leaves it empty and
  // fails here.
  EXPECT_EQ(abierta, "COMPRAS - Punto de Venta");
  cuando_abra<opciones_qv>(&m, [&](opciones_qv& o) {
    abierta = o.windowTitle();
    o.reject();
  });
  m.pulsa(inicio::Opciones);
  EXPECT_EQ(abierta, "Opciones - Punto de Venta");
  EXPECT_FALSE(m.cerrado());
}

// A void and a stock count stopped once their marks are written are finished by the program's
// start repairs.
TEST_F(InicioTest, TheStartRepairsFinishAStoppedVoidAndStockCount) {
  // Both products start at 5. Voiding the sale of 2 units must bring P1 to 7, and counting 20
  // units must set P2 to 20, not add up to 25.
  pon_fila(*db_, "almacen", {{"codigo", "P1"}, {"existe_act", "5"}});
  pon_fila(*db_, "almacen", {{"codigo", "P2"}, {"existe_act", "5"}});
  pon_fila(*db_, "xcontrol", {{"factura", "0000000001"}});
  pon_fila(*db_, "facturas", {{"numero", "0000000001"}});
  pon_fila(*db_, "movi", {{"numero", "0000000001"}, {"codigo", "P1"}, {"cantidad", "2"}});
  db_->cerrar_todo();
  struct Parada {};
  // The hook is told each step as it is reached; throwing at `Marca` cuts the work short with the
  // marks on disk and the rest still to do.
  const GanchoRehacer para = [](PasoRehacer p, size_t) {
    if (p == PasoRehacer::Marca) throw Parada{};
  };
  EXPECT_THROW((void)pos::anula_ultimo(*db_, para), Parada);
  EXPECT_THROW((void)carga_inventario(*db_, 2, Decimal(20), QDate(2024, 3, 5), para), Parada);
  // Destroying the database and opening the same folder again imitates a restart: the repairs can
  // rely only on what reached the disk.
  db_.reset();
  db_.emplace(dir_);
  EXPECT_TRUE(ui::reparaciones_de_arranque().tras_los_ajustes(*db_).empty());
  EXPECT_EQ(lee_producto(*db_, 1)->existe_act, Decimal(7));
  EXPECT_EQ(lee_producto(*db_, 2)->existe_act, Decimal(20));
  // The voided invoice was the only one, so the counter goes back from 0000000001 to its empty
  // value.
  EXPECT_EQ(pos::contador_documentos(*db_), pos::kContadorVacio);
  Prestamo f(*db_, "facturas");
  EXPECT_FALSE(f.primera_fila());
  Prestamo m(*db_, "movi");
  // The sale's movement must be gone, which makes the count's movement for P2 the first row. Its
  // number is "IN" plus the count's date, 2024-03-05.
  ASSERT_TRUE(m.primera_fila());
  EXPECT_EQ(m.texto("codigo"), "P2");
  EXPECT_EQ(m.texto("numero"), "IN20240305");
}

}  // namespace
}  // namespace qv::test
