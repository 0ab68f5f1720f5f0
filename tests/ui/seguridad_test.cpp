/*
 * Drives the login screen with real key presses and checks how it leaves the shared session: stage
 * 4 with a user name after a login, stage 5 with the exit flag after a cancel, three wrong keys or
 * an unreadable user table. Users are first written to the table with hashed keys, then the screen
 * is shown and typed into. Every message goes to a recording dialog object, so the tests compare
 * its log in order. The last two tests cover the separate security key, first through its real
 * input box and then through the recorded dialogs.
 */
#include "frame/seguridad.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "frame/clave.h"
#include "frame/permiso.h"
#include "ui_testing.h"

namespace qv::test {
using ::testing::ElementsAre;

// The minimum hashing cost keeps the tests quick; the same value is given to the hashes stored
// here and to the screens that check them.
const CostoClave kBarato = CostoClave::minimo();

struct SeguridadTest : PantallaTest {
  // Appends one user with the name exactly as given, outer spaces included, and the key as a hash.
  // The tables are closed again so the screen starts with none open. Call order is row order,
  // which the automatic login depends on. A failed ASSERT leaves just this helper, not the test
  // that called it.
  void usuario(const char* nombre, const char* clave) {
    ASSERT_TRUE(db_->abrir("usuario"));
    auto h = hash_clave(QString::fromUtf8(clave), kBarato);
    ASSERT_TRUE(h);
    ASSERT_TRUE(db_->tabla("usuario")->append({dbf::Value::of_text(nombre), dbf::Value::of_text(*h)}).is_ok());
    db_->cerrar_todo();
  }
  // Types a key into the shown login and presses Enter, as the operator does.
  static void teclea(seguridad& w, const QString& clave) {
    auto* caja = w.findChild<QLineEdit*>("clave");
    ASSERT_TRUE(caja);
    QTest::keyClicks(caja, clave);
    QTest::keyClick(caja, Qt::Key_Return);
  }
  static QString invalida(int n) { return QStringLiteral("aviso|Aviso del Sistema|CLAVE INVALIDA, Intento %1 de 3").arg(n); }
};

TEST_F(SeguridadTest, ScreenShowsAMaskedKeyBoxWithTheFocus) {
  seguridad w(s_, *db_, d_, kBarato);
  w.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("SEGURIDAD PUNTO DE VENTA"));
  EXPECT_EQ(s_.la_etapa, 0);
  auto* caja = w.findChild<QLineEdit*>("clave");
  ASSERT_TRUE(caja);
  EXPECT_EQ(caja->echoMode(), QLineEdit::Password);
  EXPECT_EQ(caja->accessibleName(), QStringLiteral("INGRESE SU CLAVE"));
  EXPECT_EQ(caja->maxLength(), 30);
  // hasFocus() needs an active window, which a test run may not get; the second half accepts the
  // box as the one that would receive the focus.
  EXPECT_TRUE(caja->hasFocus() || w.focusWidget() == caja);
  // Small letters typed into the box must be held as capitals.
  QTest::keyClicks(caja, "abc");
  EXPECT_EQ(caja->text(), QStringLiteral("ABC"));
  EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
  w.close();  // the title bar cannot close it
  EXPECT_TRUE(w.isVisible());
}

TEST_F(SeguridadTest, CancelEndsWithStageFive) {
  usuario("ANA", "1111");
  seguridad w(s_, *db_, d_, kBarato);
  w.show();
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(s_.la_etapa, 5);
  EXPECT_TRUE(s_.swsalida);
  EXPECT_TRUE(d_.registro.isEmpty());
}

TEST_F(SeguridadTest, ThreeWrongKeysEndWithStageFive) {
  usuario("ANA", "1111");
  seguridad w(s_, *db_, d_, kBarato);
  w.show();
  for (const char* k : {"1", "2", "3"}) {
    // Checked before each key: the screen has to survive the first two failures and close on the
    // third. The box must also be emptied each time, or the next key would be added to the old
    // one.
    ASSERT_TRUE(w.isVisible());
    teclea(w, k);
    EXPECT_TRUE(w.findChild<QLineEdit*>("clave")->text().isEmpty());
  }
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);
  EXPECT_EQ(s_.la_etapa, 5);
  EXPECT_TRUE(s_.swsalida);
  EXPECT_THAT(d_.registro, ElementsAre(invalida(1), invalida(2), invalida(3)));
  EXPECT_TRUE(db_->abiertas().empty());
}

TEST_F(SeguridadTest, TwoWrongKeysThenTheRightOneLogIn) {
  usuario("ANA", "1111");
  usuario(" LUIS ", "2222");
  seguridad w(s_, *db_, d_, kBarato);
  w.show();
  // Four entries but two failures: "9" is attempt 1, the blank is not counted, "8" is attempt 2,
  // so the fourth entry is still allowed. It is typed with outer spaces, which must not matter,
  // and the stored name comes back trimmed.
  teclea(w, "9");
  teclea(w, "   ");  // blank: its own message, not an attempt
  teclea(w, "8");
  teclea(w, " 2222 ");
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(s_.la_etapa, 4);
  EXPECT_FALSE(s_.swsalida);
  EXPECT_EQ(s_.c_usuario, QStringLiteral("LUIS"));
  EXPECT_THAT(d_.registro, ElementsAre(invalida(1), QStringLiteral("aviso|Aviso del Sistema|LA CLAVE NO PUEDE ESTAR EN BLANCO"),
                                       invalida(2)));
}

TEST_F(SeguridadTest, NoUsersAnyKeyGetsInWithoutAName) {
  // A name left from before, to prove that a login without users clears it.
  s_.c_usuario = QStringLiteral("X");
  seguridad w(s_, *db_, d_, kBarato);
  w.show();
  teclea(w, "lo que sea");
  EXPECT_EQ(s_.la_etapa, 4);
  EXPECT_TRUE(s_.c_usuario.isEmpty());
  EXPECT_TRUE(d_.registro.isEmpty());
}

TEST_F(SeguridadTest, AutomaticLoginMarker) {
  write_file(dir_ / kMarcaAccesoAuto, "1");
  {
    // No users: the marker does nothing and the screen waits for a key.
    seguridad w(s_, *db_, d_, kBarato);
    w.show();
    // Gives a wrongly started automatic login time to happen before the screen is checked.
    QTest::qWait(20);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(s_.la_etapa, 0);
    QTest::keyClick(&w, Qt::Key_Escape);
  }
  usuario(" PRIMERO ", "1111");
  usuario("SEGUNDO", "2222");
  seguridad w(s_, *db_, d_, kBarato);
  w.show();
  // No key is typed here: the marker alone must log in the first user of the table. The wait polls
  // for up to two seconds because the login does not finish inside show(). The exit flag, set by
  // the Escape above, must be false again.
  QV_ESPERA_CIERTO(!w.isVisible(), 2000);
  EXPECT_EQ(s_.la_etapa, 4);
  EXPECT_FALSE(s_.swsalida);
  EXPECT_EQ(s_.c_usuario, QStringLiteral("PRIMERO"));
}

TEST_F(SeguridadTest, StageMachineRunsTheLoginModally) {
  usuario("ANA", "1111");
  std::unique_ptr<QDialog> w = crea_seguridad(s_, *db_, d_);
  // Queued before exec(), which blocks until the dialog closes; the typing then runs inside its
  // event loop. The cast is needed because the factory returns a plain QDialog.
  luego([&] { teclea(static_cast<seguridad&>(*w), "1111"); });
  w->exec();
  EXPECT_EQ(s_.la_etapa, 4);
  EXPECT_EQ(s_.c_usuario, QStringLiteral("ANA"));
}

TEST_F(SeguridadTest, UnreadableUserTableGoesToTheErrorReport) {
  std::filesystem::create_directories(dir_ / "datos");
  // Text that is no valid table, so the failure comes when the key is checked against the users,
  // not when the screen is shown.
  write_file(dir_ / "datos" / "usuario.dbf", "dañada");
  d_.respuestas = {false, true};  // report: Cancel; exit dialog: "Si"
  seguridad w(s_, *db_, d_, kBarato);
  w.show();
  teclea(w, "1111");
  // ASSERT, since the lines below index the log and would run past its end if a message were
  // lacking.
  ASSERT_EQ(d_.registro.size(), 2);
  EXPECT_TRUE(d_.registro[0].startsWith(QStringLiteral("error|Aviso del Sistema|COMUNIQUESE CON SOPORTE")));
  EXPECT_TRUE(d_.registro[0].endsWith(QStringLiteral("Area en uso: usuario")));
  EXPECT_EQ(d_.registro[1], QStringLiteral("salida|PUNTO DE VENTA|Debe salir del Sistema!!"));
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(s_.la_etapa, 5);
}

TEST_F(SeguridadTest, SecurityKeyIsTypedMasked) {
  PreguntasPermiso p = preguntas_permiso(nullptr);
  bool enmascarada = false;
  // Queued first because pide_clave blocks on its modal box. The mask is noted while the box
  // exists and checked after it has gone.
  luego([&] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("AUTORIZACION DE SEGURIDAD"));
    enmascarada = box->textEchoMode() == QLineEdit::Password;
    box->setTextValue(QStringLiteral("clave"));
    box->accept();
  });
  EXPECT_EQ(p.pide_clave(QStringLiteral("AUTORIZACION DE SEGURIDAD"), QStringLiteral("Clave de Seguridad:")),
            QStringLiteral("clave"));
  EXPECT_TRUE(enmascarada);
  luego([] {
    if (auto* box = QApplication::activeModalWidget()) box->close();
  });
  // Closing the box gives nullopt, which callers can tell from an empty text that was accepted.
  EXPECT_EQ(p.pide_clave(QStringLiteral("T"), QStringLiteral("E")), std::nullopt);
}

// The security key asks through the dialog seam like every other box: a wrong key is refused
// with the box that closes by itself, a cancelled one changes nothing.
TEST_F(SeguridadTest, SecurityKeyQuestionsGoThroughTheDialogSeam) {
  ASSERT_TRUE(crear_permiso(dir_, PreguntasPermiso{[](const QString&, const QString&) {
                                                      return std::optional<QString>(QStringLiteral("SECRETA"));
                                                    },
                                                    [](const QString&, const QString&, int) {}},
                            kBarato));
  // The cast picks the overload that asks through Dialogos, so the questions land in the log.
  const PreguntasPermiso p = preguntas_permiso(static_cast<Dialogos&>(d_));
  // One answer per call, in order: wrong, cancelled, then right though typed in small letters.
  d_.entradas = {QStringLiteral("otra"), std::nullopt, QStringLiteral("secreta")};
  EXPECT_FALSE(permiso(dir_, p, kBarato));
  EXPECT_FALSE(permiso(dir_, p, kBarato));
  EXPECT_TRUE(permiso(dir_, p, kBarato));
  // Three questions and one notice: the wrong key adds its refusal at index 1, while the cancelled
  // and the right one add nothing beyond their question.
  ASSERT_EQ(d_.registro.size(), 4);
  EXPECT_EQ(d_.registro[0], QStringLiteral("entrada|AUTORIZACION DE SEGURIDAD|Clave de Seguridad:"));
  EXPECT_TRUE(d_.registro[1].startsWith(QStringLiteral("aviso|Aviso|LA CLAVE ES INCORRECTA"))) << d_.registro[1].toStdString();
}

}  // namespace qv::test
