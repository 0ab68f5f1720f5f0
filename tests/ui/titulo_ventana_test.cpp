/*
 * Checks the frame that the screens share: the title strip with its help and close buttons, the
 * help window, the message box, the exit and error dialogs, and the clock. exec() blocks until its
 * dialog closes, so a test queues its clicks or keys with luego beforehand and they run inside the
 * dialog's own event loop. The help tests depend on whether the ayuda table exists in the data
 * directory, and opening it once is enough to create it. Exit and error answers come from
 * d_.respuestas, and the outcome is read from the session flags and from registro.
 */
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "dbf/table.h"
#include "fiscal/para_fiscal.h"
#include "frame/ayuda.h"
#include "frame/errores.h"
#include "frame/fechahora.h"
#include "frame/titulo_ventana.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using TituloTest = PantallaTest;

TEST_F(TituloTest, ScreenIsFramelessTitledByItsCaptionAndNamedExactly) {
  Pantalla p(s_, *db_, d_, QStringLiteral("pdv1"), QStringLiteral("PUNTO DE VENTA"));
  EXPECT_EQ(p.objectName(), "pdv1");
  EXPECT_EQ(p.windowTitle(), "PUNTO DE VENTA");
  EXPECT_TRUE(p.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(p.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(p.isModal());
}

TEST_F(TituloTest, HelpButtonNeedsTheHelpTableAndNoSinAyudaTag) {
  {
    Pantalla sin_tabla(s_, *db_, d_, QStringLiteral("pdv1"), QStringLiteral("X"));
    EXPECT_FALSE(sin_tabla.tiene_ayuda()) << "no ayuda.dbf in the data directory";
  }
  ASSERT_TRUE(db_->abrir("ayuda"));
  // The table only has to exist for the help button to work; it need not be open.
  db_->cerrar_todo();
  Pantalla con(s_, *db_, d_, QStringLiteral("pdv1"), QStringLiteral("X"));
  EXPECT_TRUE(con.tiene_ayuda());
  EXPECT_TRUE(con.titulo()->boton_ayuda()->isEnabled());
  // The last argument is a list of words, and sin-ayuda has to be found next to another one.
  Pantalla sin(s_, *db_, d_, QStringLiteral("pdv1"), QStringLiteral("X"), QStringLiteral("fijo sin-ayuda"));
  EXPECT_FALSE(sin.tiene_ayuda());
  EXPECT_FALSE(sin.titulo()->boton_ayuda()->isEnabled());
}

TEST_F(TituloTest, EscAndCloseButtonCloseTheScreen) {
  Pantalla p(s_, *db_, d_, QStringLiteral("pdv1"), QStringLiteral("X"));
  luego([&] { QTest::keyClick(&p, Qt::Key_Escape); });
  EXPECT_EQ(p.exec(), QDialog::Rejected);
  // The same dialog is run a second time, so closing it with Esc must leave it usable.
  luego([&] { p.titulo()->boton_cerrar()->click(); });
  EXPECT_EQ(p.exec(), QDialog::Rejected);
}

// Tab reaches the strip's buttons: the one it is on looks different from when it is not.
TEST_F(TituloTest, TheCloseButtonShowsWhenTabIsOnIt) {
  Pantalla p(s_, *db_, d_, QStringLiteral("pdv1"), QStringLiteral("PUNTO DE VENTA"));
  // A second widget that can take the focus, so that the close button can be drawn without it.
  auto* otro = new QPushButton(QStringLiteral("Otro"), p.cuerpo());
  p.show();
  p.activateWindow();
  // A widget gets the keyboard focus only in an active window, so the test waits for that before
  // comparing images.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
  otro->setFocus(Qt::TabFocusReason);
  QToolButton* cerrar = p.titulo()->boton_cerrar();
  const QImage sin_foco = cerrar->grab().toImage();
  cerrar->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(cerrar->hasFocus());
  EXPECT_NE(cerrar->grab().toImage(), sin_foco);
}

TEST_F(TituloTest, DraggingTheCaptionMovesTheWindow) {
  Pantalla p(s_, *db_, d_, QStringLiteral("pdv1"), QStringLiteral("X"));
  p.resize(400, 300);
  p.move(100, 100);
  p.show();
  QWidget* t = p.titulo();
  const QPoint antes = p.pos();
  QTest::mousePress(t, Qt::LeftButton, {}, QPoint(20, 5));
  // The move is built by hand so that it carries the left button as held down. No button changes
  // state during a move, hence NoButton as the button of the event.
  QMouseEvent mover(QEvent::MouseMove, QPointF(70, 35), t->mapToGlobal(QPointF(70, 35)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(t, &mover);
  QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(70, 35));
  // The pointer went from (20, 5) to (70, 35) within the strip, so the window must follow by 50
  // and 30.
  EXPECT_EQ(p.pos() - antes, QPoint(50, 30));
}

// Creates the table if needed and leaves it open, so a caller that depends on the selected table
// must select it again afterwards.
int filas_ayuda(Datos& db) {
  EXPECT_TRUE(db.abrir("ayuda"));
  return static_cast<int>(db.tabla("ayuda")->count());
}

TEST_F(TituloTest, FirstHelpOpeningAddsAnEmptyRowOnlyOnce) {
  ASSERT_TRUE(db_->abrir("xcontrol"));
  ASSERT_EQ(filas_ayuda(*db_), 0);
  ASSERT_TRUE(db_->selecciona("xcontrol"));
  {
    ayuda01 a(s_, *db_, d_, QStringLiteral("PDV1"));
    EXPECT_EQ(a.texto(), "");
    EXPECT_FALSE(a.tiene_ayuda());
    EXPECT_EQ(a.windowTitle(), "Instrucciones del Sistema");
  }
  EXPECT_EQ(db_->seleccionada(), "xcontrol") << "the caller's table is selected again";
  EXPECT_EQ(filas_ayuda(*db_), 1);
  { ayuda01 a(s_, *db_, d_, QStringLiteral("PDV1")); }
  // The second window finds the row stored for PDV1 and adds none.
  EXPECT_EQ(filas_ayuda(*db_), 1);
  EXPECT_EQ(QString::fromStdString(db_->tabla("ayuda")->text("formato")), "PDV1");
}

TEST_F(TituloTest, HelpTextEditableOnlyWithMarkerAndStoredOnAceptar) {
  {
    ayuda01 a(s_, *db_, d_, QStringLiteral("INICIO"));
    EXPECT_TRUE(a.findChild<QPlainTextEdit*>()->isReadOnly());
  }
  // An empty file is enough, as only its presence counts. It is written before the second window
  // is built, because the first one was read-only without it.
  write_file(dir_ / "eayuda.txt", "");
  ayuda01 a(s_, *db_, d_, QStringLiteral("INICIO"));
  auto* area = a.findChild<QPlainTextEdit*>();
  ASSERT_FALSE(area->isReadOnly());
  area->setPlainText(QStringLiteral("Presione 1 para vender. Año"));
  bool ok = false;
  luego([&] {
    // The button is found by its label; the & marks the shortcut letter and is part of text().
    for (auto* b : a.findChildren<QPushButton*>())
      if (b->text() == "&Aceptar") b->click();
  });
  ok = a.exec() == QDialog::Accepted;
  EXPECT_TRUE(ok);
  // The ñ shows that letters outside ASCII survive being stored and read back.
  EXPECT_EQ(lee_ayuda(*db_, QStringLiteral("INICIO")).value_or("?"), "Presione 1 para vender. Año");
}

TEST_F(TituloTest, HelpButtonOpensHelpForTheScreenNameInUpperCase) {
  // The table has to exist, or the help button would be disabled and the click would do nothing.
  ASSERT_TRUE(db_->abrir("ayuda"));
  db_->cerrar_todo();
  Pantalla p(s_, *db_, d_, QStringLiteral("tabla_iva"), QStringLiteral("X"));
  luego([&] {
    // The help window blocks inside click(), so the timer that closes it must be set first. About
    // 50 ms later it closes the help, click() returns, and reject() then ends the outer screen.
    luego([] {
      if (auto* h = QApplication::activeModalWidget(); h && h->objectName() == "ayuda01") h->close();
    }, 50);
    p.titulo()->boton_ayuda()->click();
    p.reject();
  });
  p.exec();
  ASSERT_TRUE(db_->abrir("ayuda"));
  EXPECT_EQ(QString::fromStdString(db_->tabla("ayuda")->text("formato")), "TABLA_IVA");
}

TEST_F(TituloTest, MessageDialogAnswersTrueOnlyForAceptar) {
  // With the table present, a missing help button is due to the message box itself.
  ASSERT_TRUE(db_->abrir("ayuda"));
  mensaje01 m(s_, *db_, d_, QStringLiteral("Guarde la información."));
  EXPECT_EQ(m.windowTitle(), "Aviso del Sistema - Leer atentamente");
  EXPECT_EQ(m.texto(), "Guarde la información.\n\npresione Aceptar para continuar...");
  EXPECT_FALSE(m.tiene_ayuda());
  luego([&] { m.findChild<QPushButton*>(QStringLiteral("aceptar"))->click(); });
  EXPECT_EQ(m.exec(), QDialog::Accepted);
  luego([&] { QTest::keyClick(&m, Qt::Key_Escape); });
  EXPECT_EQ(m.exec(), QDialog::Rejected);
}

// The settings screen's notice already ends with the request to press "Aceptar": shown once.
TEST_F(TituloTest, MessageDialogShowsTheRequestToPressAceptarOnce) {
  mensaje01 m(s_, *db_, d_, aviso_para_fiscal());
  EXPECT_EQ(m.texto(), aviso_para_fiscal());
  EXPECT_EQ(m.texto().count(QStringLiteral("presione Aceptar para continuar...")), 1);
}

// One exit case: swsalida selects the question that is shown, respuesta is the scripted answer,
// and swsalir is the flag expected afterwards.
struct SalidaCase {
  const char* name;
  bool swsalida;
  bool respuesta;
  const char* texto;
  bool swsalir;
};

class SalidaTest : public PantallaTest, public ::testing::WithParamInterface<SalidaCase> {};

TEST_P(SalidaTest, AnswerSetsSwsalirOnlyOnSi) {
  const auto& c = GetParam();
  s_.swsalida = c.swsalida;
  d_.respuestas = {c.respuesta};
  salida(s_, d_);
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_EQ(d_.registro[0], QStringLiteral("salida|PUNTO DE VENTA|") + QString::fromUtf8(c.texto));
  EXPECT_EQ(s_.swsalir, c.swsalir);
}

// The last argument names each case after its name field, so these must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Salida, SalidaTest,
                         ::testing::Values(SalidaCase{"Si", false, true, "Desea salir?", true},
                                           SalidaCase{"No", false, false, "Desea salir?", false},
                                           SalidaCase{"DebeSalirSi", true, true, "Debe salir del Sistema!!", true},
                                           SalidaCase{"DebeSalirNo", true, false, "Debe salir del Sistema!!", false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(TituloTest, ErrorReportCancelOpensTheForcedExitDialogOkResumes) {
  ErrorRuntime e;
  e.mensaje = QStringLiteral("disco lleno");
  // A true answer to the error box resumes the program, so no exit dialog follows.
  d_.respuestas = {true};
  reporta_error(s_, d_, e);
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].startsWith("error|"));
  EXPECT_FALSE(s_.swsalida);
  // The first answer goes to the error box and the second to the exit dialog. With the earlier
  // report that makes three entries, the exit being the last.
  d_.respuestas = {false, true};
  reporta_error(s_, d_, e);
  ASSERT_EQ(d_.registro.size(), 3);
  EXPECT_EQ(d_.registro[2], "salida|PUNTO DE VENTA|Debe salir del Sistema!!");
  EXPECT_TRUE(s_.swsalir);
}

// This test uses no fixture, so it calls app() itself: a widget needs a QApplication first.
TEST(FechaHora, DigitsRedrawOnlyWhenChangedAndDateLineAtQuarterHours) {
  app();
  fechahora f(nullptr);
  EXPECT_EQ(f.hint(), "F3=Calculadora, (ESC)=Salir");
  const QDate hoy(2026, 12, 21);
  f.tick(QDateTime(hoy, QTime(15, 7, 9)));
  // 15:07:09 is shown on a 12-hour clock as 03 07 09, one digit for each tile.
  EXPECT_EQ(f.digitos(), "030709");
  EXPECT_EQ(f.sufijo(), " pm ");
  std::array<int, 6> antes;
  // Keeps each tile's redraw count, so that the next tick can be measured on its own.
  for (int i = 0; i < 6; ++i) antes[i] = f.tiles()[i]->cambios();
  f.tick(QDateTime(hoy, QTime(15, 7, 10)));
  EXPECT_EQ(f.digitos(), "030710");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.tiles()[i]->cambios(), antes[i]) << "tile " << i;
  // Going from 09 to 10 seconds changes both digits, so the last two tiles are redrawn once each
  // while the hour and minute tiles stay as they were.
  EXPECT_EQ(f.tiles()[4]->cambios(), antes[4] + 1);
  EXPECT_EQ(f.tiles()[5]->cambios(), antes[5] + 1);
  // The date line is rebuilt only at a multiple of 900 s since midnight.
  const QString linea = f.fecha();
  // 00:14:59 is second 899, so the line still shows the old date although the day has changed. One
  // second later, at 900, it is rebuilt.
  f.tick(QDateTime(QDate(2026, 12, 22), QTime(0, 14, 59)));
  EXPECT_EQ(f.fecha(), linea);
  f.tick(QDateTime(QDate(2026, 12, 22), QTime(0, 15, 0)));
  EXPECT_EQ(f.fecha(), "martes, 22 de diciembre de 2026");
  EXPECT_EQ(f.sufijo(), " am ");
  solohora h(nullptr);
  EXPECT_EQ(h.hint(), "");
  EXPECT_EQ(h.objectName(), "solohora");
}

}  // namespace
}  // namespace qv::test
