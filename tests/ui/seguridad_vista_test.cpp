// How the login shows itself: a framed screen over the stage screen, its key masked with "*".
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "frame/clave.h"
#include "frame/fechahora.h"
#include "frame/seguridad.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using SeguridadVistaTest = PantallaTest;

// The mask changes only what is shown: typing ab1 displays three stars while the box holds the
// upper-case AB1 that the login compares.
TEST_F(SeguridadVistaTest, TypedKeyShowsOneStarPerCharacter) {
  seguridad w(s_, *db_, d_, CostoClave::minimo());
  w.show();
  QCoreApplication::processEvents();
  auto* caja = w.findChild<QLineEdit*>("clave");
  ASSERT_TRUE(caja);
  QTest::keyClicks(caja, "ab1");
  EXPECT_EQ(caja->displayText(), QStringLiteral("***"));
  EXPECT_EQ(caja->text(), QStringLiteral("AB1"));
}

// The login carries the system's title bar with its caption and no close button, not the
// frameless strip of the other screens.
TEST_F(SeguridadVistaTest, SystemTitleBarWithoutCloseCentredWithClockAndVersion) {
  seguridad w(s_, *db_, d_, CostoClave::minimo());
  w.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowTitleHint);
  EXPECT_TRUE(w.windowFlags() & Qt::CustomizeWindowHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("SEGURIDAD PUNTO DE VENTA"));
  ASSERT_TRUE(w.titulo());
  EXPECT_FALSE(w.titulo()->isVisible());
  w.close();
  EXPECT_TRUE(w.isVisible()) << "nothing on the title bar closes the login";
  EXPECT_FALSE(w.tiene_ayuda());
  EXPECT_TRUE(w.findChild<solohora*>());
  EXPECT_EQ(w.findChild<QLabel*>("version")->text(), QStringLiteral("Ver.: ") + s_.mi_version);
  QScreen* sc = QGuiApplication::primaryScreen();
  ASSERT_TRUE(sc);
  const QPoint desvio = w.frameGeometry().center() - sc->geometry().center();
  EXPECT_LE(desvio.manhattanLength(), 2);
}

}  // namespace
}  // namespace qv::test
