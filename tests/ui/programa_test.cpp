// The whole way from the stage screen to the main menu on a fresh data directory, with the real
// splash and the real login: a first start has no users, so any key opens the menu.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "frame/etapas.h"
#include "program/inicio.h"
#include "program/programa.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

TEST_F(PantallaTest, FreshDataDirectoryReachesTheMainMenuThroughSplashAndLogin) {
  QStringList vistos;
  QTimer robot;
  robot.setInterval(20);
  QObject::connect(&robot, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    if (vistos.isEmpty() || vistos.back() != w->objectName()) vistos << w->objectName();
    if (w->objectName() != "seguridad") return;
    auto* clave = w->findChild<QLineEdit*>(QStringLiteral("clave"));
    auto* confirmar = w->findChild<QPushButton*>(QStringLiteral("confirmar"));
    if (!clave || !confirmar) return;
    clave->setText(QStringLiteral("primera"));
    confirmar->click();
  });
  robot.start();
  auto splash = [](Session& s, Datos&, Dialogos&) -> std::unique_ptr<QDialog> {
    return std::make_unique<entra2>(s, nullptr, 0.0);
  };
  const bool menu = corre_etapas(s_, *db_, d_, splash, crea_login(), 5);
  robot.stop();
  EXPECT_TRUE(menu);
  EXPECT_EQ(s_.la_etapa, 4);
  EXPECT_TRUE(vistos.contains("entra2")) << vistos.join(',').toStdString();
  EXPECT_TRUE(vistos.contains("seguridad")) << vistos.join(',').toStdString();
  class inicio m(s_, *db_, d_);
  d_.respuestas = {true};
  m.show();
  QTest::keyClick(&m, Qt::Key_Escape);
  EXPECT_TRUE(m.cerrado());
}

// Qt's own dialogs (print, font, the boxes' context menus) speak Spanish once the system's
// translations are loaded; the set-up script installs them.
TEST_F(PantallaTest, QtsOwnTextsAreSpanish) {
  ASSERT_TRUE(traduce_qt()) << "Qt's Spanish translations are not installed";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
  EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), "Imprimir");
}

}  // namespace
}  // namespace qv::test
