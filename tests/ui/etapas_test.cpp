#include <QTest>

#include "frame/etapas.h"
#include "frame/session.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

// A stage window that only sets the stage it was told to, as a real one does on closing.
class EtapaFalsa : public QDialog {
 public:
  // The stage is noted before it is zeroed, giving entries such as "splash:1". Closing waits for
  // the event loop, since an accept() made before exec() would not end it.
  EtapaFalsa(Session& s, int al_cerrar, std::vector<QString>& vistos, const QString& nombre) : s_(s) {
    vistos.push_back(nombre + QStringLiteral(":") + QString::number(s.la_etapa));
    s.la_etapa = 0;
    QTimer::singleShot(0, this, [this, al_cerrar] {
      s_.la_etapa = al_cerrar;
      accept();
    });
  }

 private:
  Session& s_;
};

struct EtapasCase {
  const char* name;
  int tras_splash;
  int tras_login;
  bool menu;
  std::vector<const char*> vistos;
};

class EtapasTest : public PantallaTest, public ::testing::WithParamInterface<EtapasCase> {};

TEST_P(EtapasTest, SplashThenLoginThenMenuOrQuit) {
  const auto& c = GetParam();
  std::vector<QString> vistos;
  auto splash = [&](Session& s, Datos&, Dialogos&) -> std::unique_ptr<QDialog> {
    return std::make_unique<EtapaFalsa>(s, c.tras_splash, vistos, QStringLiteral("splash"));
  };
  auto login = [&](Session& s, Datos&, Dialogos&) -> std::unique_ptr<QDialog> {
    return std::make_unique<EtapaFalsa>(s, c.tras_login, vistos, QStringLiteral("login"));
  };
  // A table is left open on purpose: it must still be open when the menu follows and closed after
  // a quit.
  ASSERT_TRUE(db_->abrir("xcontrol"));
  const bool menu = corre_etapas(s_, *db_, d_, splash, login, 1);
  EXPECT_EQ(menu, c.menu);
  std::vector<QString> esperados;
  for (const char* v : c.vistos) esperados.push_back(QString::fromLatin1(v));
  EXPECT_EQ(vistos, esperados);
  EXPECT_EQ(s_.swsalida, !c.menu);
  EXPECT_EQ(db_->abiertas().empty(), !c.menu) << "a quit closes every table";
  EXPECT_TRUE(d_.registro.isEmpty()) << "the program quits without a question";
}

INSTANTIATE_TEST_SUITE_P(
    Etapas, EtapasTest,
    ::testing::Values(EtapasCase{"LoginOk", 2, 4, true, {"splash:1", "login:2"}},
                      EtapasCase{"LoginCancelled", 2, 5, false, {"splash:1", "login:2"}},
                      EtapasCase{"SplashLeft", 5, 4, false, {"splash:1"}},
                      EtapasCase{"LoginClosedWithoutAStage", 2, 0, false, {"splash:1", "login:2"}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(PantallaTest, SplashRunsItsAnimationAndEndsAtStageTwo) {
  s_.la_etapa = 1;
  entra2 e(s_, nullptr, 0.0);
  EXPECT_EQ(s_.la_etapa, 0) << "0 while the splash is up";
  EXPECT_EQ(e.objectName(), "entra2");
  EXPECT_EQ(e.exec(), QDialog::Accepted);
  EXPECT_EQ(s_.la_etapa, 2);
  EXPECT_GE(e.separacion(), 80);
  EXPECT_EQ(e.barra(), 316);
  EXPECT_TRUE(e.cargando());
}

TEST_F(PantallaTest, SplashLeftWithEscIsStageFive) {
  entra2 e(s_, nullptr, 1.0);
  // Queued before exec(), which blocks; the bar being short of 316 afterwards proves that the
  // animation was cut.
  luego([&] { QTest::keyClick(&e, Qt::Key_Escape); }, 30);
  EXPECT_EQ(e.exec(), QDialog::Rejected);
  EXPECT_EQ(s_.la_etapa, 5);
  EXPECT_LT(e.barra(), 316);
}

}  // namespace
}  // namespace qv::test
