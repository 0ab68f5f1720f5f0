// The screen registry: a screen is built over the screens it opens over, each by its own maker
// and parent to the next, and destroyed top first; wrong registrations are refused.
#include <QDialog>

#include <stdexcept>

#include "frame/registro_pantallas.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

CreaPantalla dialogo(const char* nombre, QStringList* vistos = nullptr) {
  return [nombre, vistos](Session&, Datos&, Dialogos&, QWidget* padre) {
    auto w = std::make_unique<QDialog>(padre);
    w->setObjectName(QString::fromLatin1(nombre));
    if (vistos) *vistos << (QString::fromLatin1(nombre) + u'<' + (padre ? padre->objectName() : QStringLiteral("-")));
    return w;
  };
}

class RegistroTest : public PantallaTest {};

TEST_F(RegistroTest, BuildsTheChainBottomFirstEachOverTheOneBelow) {
  QStringList vistos;
  RegistroPantallas r;
  r.registra(QStringLiteral("arriba"), dialogo("arriba", &vistos), QStringLiteral("medio"));
  r.registra(QStringLiteral("menu"), dialogo("menu", &vistos));
  r.registra(QStringLiteral("medio"), dialogo("medio", &vistos), QStringLiteral("menu"));
  {
    PantallaConstruida c = r.construye(QStringLiteral("arriba"), s_, *db_, d_);
    EXPECT_EQ(c.pantalla().objectName(), "arriba");
    EXPECT_EQ(c.pantalla().parentWidget()->objectName(), "medio");
    EXPECT_EQ(vistos, (QStringList{"menu<-", "medio<menu", "arriba<medio"}));
  }  // destroyed here: a Qt child deleted twice would crash
  EXPECT_EQ(r.construye(QStringLiteral("menu"), s_, *db_, d_).pantalla().parentWidget(), nullptr);
}

TEST_F(RegistroTest, RefusesWhatCannotBeBuilt) {
  RegistroPantallas r;
  r.registra(QStringLiteral("a"), dialogo("a"), QStringLiteral("b"));
  r.registra(QStringLiteral("b"), dialogo("b"), QStringLiteral("a"));
  r.registra(QStringLiteral("huerfana"), dialogo("huerfana"), QStringLiteral("nadie"));
  r.registra(QStringLiteral("vacia"), [](Session&, Datos&, Dialogos&, QWidget*) { return std::unique_ptr<QDialog>(); });
  for (const char* n : {"a", "huerfana", "vacia", "no_registrada"}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(r.construye(QString::fromLatin1(n), s_, *db_, d_), std::logic_error);
  }
  EXPECT_THROW(r.registra(QStringLiteral("a"), dialogo("a")), std::logic_error);
  EXPECT_THROW(r.registra(QStringLiteral("sin"), CreaPantalla()), std::logic_error);
}

}  // namespace
}  // namespace qv::test
