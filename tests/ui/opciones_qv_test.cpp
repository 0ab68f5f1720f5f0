// The options screen from the main menu: the company shown, every button enabled, each of them
// pressed.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "admin/copia_datos.h"
#include "admin/crear_empresa.h"
#include "admin/importar_datos.h"
#include "admin/retasas_pantalla.h"
#include "admin/opciones_qv.h"
#include "fiscal/para_fiscal.h"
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
    cierra(static_cast<retasas*>(nullptr));
    o.pulsa(B::Retasas);
    cierra(static_cast<importar_datos*>(nullptr));
    o.pulsa(B::Importar);
    cierra(static_cast<crear_empresa*>(nullptr));  // no security key set: it opens at once
    o.pulsa(B::Empresa);

    d_.registro.clear();
    d_.respuestas = {false, false, true};  // no pack, no rebuild, the recalculation
    o.pulsa(B::Ordenar);
    o.pulsa(B::Reconstruir);
    o.pulsa(B::Recalcular);
    EXPECT_EQ(d_.registro, (QStringList{
                               "pregunta_no|Aviso del Sistema|Desea ordenar y reindexar todas las tablas del sistema",
                               "pregunta_no|Aviso del Sistema|Desea reconstruir todas las tablas del sistema",
                               "pregunta|Aviso del Sistema|Desea realizar el Recalculo de saldo de Clientes",
                               "aviso|Aviso del Sistema|Proceso Finalizado..."}));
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
  EXPECT_TRUE(d_.registro[1].startsWith("aviso|Aviso del Sistema|Tablas procesadas: ")) << d_.registro[1].toStdString();
  EXPECT_FALSE(d_.registro[1].startsWith("aviso|Aviso del Sistema|Tablas procesadas: 0 de")) << d_.registro[1].toStdString();
  EXPECT_TRUE(db_->abiertas().empty());
}

}  // namespace
}  // namespace qv::test
