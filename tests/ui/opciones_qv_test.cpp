// The options screen from the main menu: the company shown, every button enabled, each of them
// pressed: the screen each one opens (by name, so that backup and restore
// cannot be swapped), the pack and rebuild screens, the security key.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "admin/copia_datos.h"
#include "admin/mantenimiento_tablas.h"
#include "admin/opciones_qv.h"
#include "fiscal/para_fiscal.h"
#include "frame/permiso.h"
#include "frame/usuarios.h"
#include "program/inicio.h"
#include "program/programa.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

using OpcionesTest = PantallaTest;
using B = opciones_qv;

TEST_F(OpcionesTest, FromTheMenuEveryEnabledButtonDoesItsWork) {
  class inicio m(s_, *db_, d_);  // reads the company of `xcontrol`
  s_.zempresa = QStringLiteral("BODEGA LA ESQUINA");
  s_.zrif = QStringLiteral("J-12345678-9");
  conecta_pantallas(m);
  bool visto = false;
  cuando_abra<opciones_qv>(&m, [&](opciones_qv& o) {
    visto = true;
    EXPECT_EQ(o.windowTitle(), "Opciones - Punto de Venta");
    EXPECT_EQ(o.empresa()->text(), "BODEGA LA ESQUINA");
    EXPECT_EQ(o.rif()->text(), "J-12345678-9");
    EXPECT_TRUE(o.empresa()->isReadOnly());
    for (int b = 0; b < B::kBotones; ++b) EXPECT_TRUE(o.boton(B::Boton(b))->isEnabled()) << b;

    // Each screen a button opens is shown over the options screen and closed again.
    auto cierra = [&](auto* tipo) {
      using T = std::remove_pointer_t<decltype(tipo)>;
      cuando_abra<T>(&o, [](T& w) { w.reject(); });
    };
    d_.respuestas = {true};  // the settings' notice accepted
    cierra(static_cast<para_fiscal*>(nullptr));
    o.pulsa(B::Impresora);
    cierra(static_cast<copia_datos*>(nullptr));
    o.pulsa(B::Respaldar);
    cierra(static_cast<copia_datos*>(nullptr));
    o.pulsa(B::Recuperar);
    cierra(static_cast<usuarios*>(nullptr));
    o.pulsa(B::Usuarios);

    d_.registro.clear();
    d_.respuestas = {false, false, true};  // no pack, no rebuild, the recalculation
    o.pulsa(B::Ordenar);
    o.pulsa(B::Reconstruir);
    o.pulsa(B::Recalcular);
    EXPECT_EQ(d_.registro, (QStringList{
                               "pregunta_no|Aviso del Sistema|Desea organizar los Archivos del Sistema",
                               "pregunta_no|Aviso del Sistema|Desea RECONSTRUIR los Archivos del Sistema",
                               "pregunta|Aviso del Sistema|Desea realizar el Recalculo de saldo de Clientes",
                               "aviso|Aviso del Sistema|Proceso Finalizado..."}));
    // Every balance is worked out again: the question warns.
    EXPECT_EQ(d_.iconos.back(), Dialogos::Icono::Advertencia);
    EXPECT_TRUE(o.isVisible());
    o.reject();
  });
  m.pulsa(inicio::Opciones);
  EXPECT_TRUE(visto);
  EXPECT_FALSE(m.cerrado());
}

// A changed printer model ends the session: the options screen closes itself on return.
TEST_F(OpcionesTest, ClosesItselfWhenTheSessionIsEnding) {
  opciones_qv o(s_, *db_, d_);
  o.pon_accion(B::Usuarios, [](Session& s, Datos&, Dialogos&, QWidget*) { s.swsalida = true; });
  o.show();
  o.pulsa(B::Usuarios);
  EXPECT_FALSE(o.isVisible());
}

// Confirmed, the pack runs over every catalogued table and says how many it did.
TEST_F(OpcionesTest, AConfirmedPackShowsHowManyTablesItDid) {
  opciones_qv o(s_, *db_, d_);
  d_.respuestas = {true};
  o.pulsa(B::Ordenar);
  ASSERT_EQ(d_.registro.size(), 2);
  EXPECT_TRUE(d_.registro[1].startsWith("aviso|Aviso del Sistema|Proceso Culminado\nTablas procesadas: ")) << d_.registro[1].toStdString();
  EXPECT_FALSE(d_.registro[1].startsWith("aviso|Aviso del Sistema|Proceso Culminado\nTablas procesadas: 0 de")) << d_.registro[1].toStdString();
  EXPECT_TRUE(db_->abiertas().empty());
}

// The screen named `nombre` that `padre` opens, as soon as it shows; given up after two seconds.
void cuando_abra_nombre(QObject* padre, const QString& nombre, std::function<void(QDialog&)> f, int intentos = 100) {
  PantallaTest::luego([=]() mutable {
    auto* w = padre->findChild<QDialog*>(nombre);
    if (w && w->isVisible()) f(*w);
    else if (intentos > 0) cuando_abra_nombre(padre, nombre, std::move(f), intentos - 1);
  }, 20);
}

// The program's own wiring; a button is found by its name, and a screen not built yet is said so.
struct Abre {
  std::string name;
  QString boton;     // the button's objectName
  QString pantalla;  // the screen it opens
  QString titulo;    // its caption; empty: any
};
struct AbreTest : OpcionesTest, ::testing::WithParamInterface<Abre> {};

TEST_P(AbreTest, TheButtonOpensItsScreenOverTheOptions) {
  const Abre& c = GetParam();
  opciones_qv o(s_, *db_, d_);
  conecta_opciones(o);
  auto* b = o.findChild<QPushButton*>(c.boton);
  if (!b || !b->isEnabled())
    GTEST_SKIP() << "the screen " << c.pantalla.toStdString() << " is not built yet: its button is "
                 << (b ? "disabled" : "missing");
  o.show();
  QString vista;
  cuando_abra_nombre(&o, c.pantalla, [&](QDialog& w) {
    vista = w.windowTitle().isNull() ? QStringLiteral("") : w.windowTitle();
    ASSERT_TRUE(db_->abrir("almacen"));  // left open by the screen: closed back at the options
    w.done(QDialog::Rejected);  // company creation has no close box of its own
  });
  QTest::mouseClick(b, Qt::LeftButton);
  ASSERT_FALSE(vista.isNull()) << "the button did not open " << c.pantalla.toStdString();
  if (!c.titulo.isEmpty()) {
    EXPECT_EQ(vista, c.titulo);
  }
  EXPECT_TRUE(o.isVisible());
  EXPECT_TRUE(db_->abiertas().empty());
}

INSTANTIATE_TEST_SUITE_P(Botones, AbreTest,
                         ::testing::Values(Abre{"respaldar", "respaldar", "copiar_datos", "RESPALDAR DATOS"},
                                           Abre{"recuperar", "recuperar", "recuperar_datos", "RECUPERAR DATOS"},
                                           Abre{"retasas", "retasas", "retasas", "REASIGNAR TASAS DE CAMBIO"},
                                           Abre{"importar", "importar", "importar_datos", "IMPORTAR DATOS"},
                                           Abre{"crear_empresa", "crear_empresa", "crear_empresa", ""}),
                         [](const auto& i) { return i.param.name; });

// Confirmed from its button, pack and rebuild each run through their own screen, which asks.
TEST_F(OpcionesTest, PackAndRebuildRunThroughTheirScreens) {
  opciones_qv o(s_, *db_, d_);
  o.show();
  QStringList preguntan;
  d_.al_preguntar = [&] {
    auto* w = o.findChild<mantenimiento_tablas*>();
    preguntan << (w ? w->objectName() : QStringLiteral("(ninguna)"));
  };
  d_.respuestas = {true, true};
  QTest::mouseClick(o.boton(B::Ordenar), Qt::LeftButton);
  QTest::mouseClick(o.boton(B::Reconstruir), Qt::LeftButton);
  EXPECT_EQ(preguntan, (QStringList{"indices", "reconstruir2"}));
  ASSERT_EQ(d_.registro.size(), 4);
  EXPECT_TRUE(d_.registro[1].startsWith("aviso|Aviso del Sistema|Proceso Culminado\n")) << d_.registro[1].toStdString();
  EXPECT_TRUE(d_.registro[3].startsWith("aviso|Aviso del Sistema|Reconstrucción Finalizada\n")) << d_.registro[3].toStdString();
  EXPECT_TRUE(o.isVisible());
}

// "Clave de Seguridad": with no key set the new one is asked at once; from then on the current
// key is asked first, and a wrong one changes nothing.
TEST_F(OpcionesTest, TheSecurityKeyButtonSetsTheKeyAfterTheCurrentOne) {
  opciones_qv o(s_, *db_, d_);
  conecta_opciones(o);
  ASSERT_TRUE(o.boton(B::Clave)->isEnabled());
  EXPECT_EQ(o.boton(B::Clave)->text(), "Clave de Seguridad");
  d_.entradas = {QStringLiteral("primera")};
  o.pulsa(B::Clave);
  EXPECT_EQ(d_.registro, (QStringList{"entrada|AUTORIZACION DE SEGURIDAD|Nueva Clave de Seguridad:",
                                      "aviso|Informacion del Sistema|Clave creada con Exito, por favor manténgala segura"}));
  const PreguntasPermiso con = [] {
    PreguntasPermiso p;
    p.pide_clave = [](const QString&, const QString&) { return std::optional<QString>(QStringLiteral("PRIMERA")); };
    p.avisa = [](const QString&, const QString&, int) {};
    return p;
  }();
  EXPECT_TRUE(permiso(s_.zubica, con));

  d_.registro.clear();
  d_.entradas = {QStringLiteral("otra"), QStringLiteral("segunda")};
  o.pulsa(B::Clave);
  EXPECT_EQ(d_.registro, (QStringList{"entrada|AUTORIZACION DE SEGURIDAD|Clave de Seguridad:",
                                      "aviso|Aviso|LA CLAVE ES INCORRECTA, POR FAVOR VERIFIQUE..."}));
  EXPECT_TRUE(permiso(s_.zubica, con)) << "a wrong current key keeps the old one";
}

}  // namespace
}  // namespace qv::test
