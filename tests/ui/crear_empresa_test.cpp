// Company creation: from the options screen's button behind the security key, the RIF typed
// through its mask and the company stored; a missing name refused on the screen; a wrong key
// opening nothing; and the offer after the login when the data has no company.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "admin/crear_empresa.h"
#include "frame/permiso.h"
#include "frame/tablas.h"
#include "opciones_testing.h"

namespace qv::test {
namespace {

using B = opciones_qv;

struct CrearEmpresaTest : PantallaTest {
  // Sets the security key to "MAESTRA".
  void pon_clave() {
    d_.entradas = {QStringLiteral("maestra")};
    ASSERT_TRUE(crear_permiso(s_.zubica, preguntas_permiso(d_), CostoClave::minimo()));
    d_.registro.clear();
  }
  // The company rows of `xcontrol`: RIF and name.
  std::vector<std::pair<QString, QString>> empresas() {
    std::vector<std::pair<QString, QString>> r;
    Prestamo p(*db_, "xcontrol");
    for (Recorrido w(p); w.valid(); w.next()) r.emplace_back(p.texto("rif"), p.texto("nombre"));
    return r;
  }
  // The options screen's button pressed by keys; `f` runs on the company screen when it opens.
  void desde_opciones(std::function<void(crear_empresa&)> f) {
    test::desde_opciones<crear_empresa>(s_, *db_, d_, B::Empresa, std::move(f));
  }
};

TEST_F(CrearEmpresaTest, TheKeyThenTheRifThroughItsMaskAndTheNameStoreTheCompany) {
  pon_clave();
  d_.entradas = {QStringLiteral("Maestra ")};
  desde_opciones([&](crear_empresa& w) {
    EXPECT_EQ(w.windowTitle(), "CREAR EMPRESA - Los datos de la empresa son obligatorios");
    EXPECT_FALSE(w.titulo()->boton_cerrar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.rif());
    EXPECT_FALSE(w.rif()->isReadOnly());
    QTest::keyClicks(w.rif(), QStringLiteral("j12345678x9"));  // the letter forced up, the dashes fixed, no letter among digits
    EXPECT_EQ(w.rif()->text(), "J-12345678-9");
    QTest::keyClicks(w.nombre(), QStringLiteral("Bodega La Esquina"));
    QTest::keyClicks(w.direccion(), QStringLiteral("Av. Bolivar"));
    pulsa(w.boton("crear"));
    ASSERT_FALSE(d_.registro.isEmpty());
    EXPECT_TRUE(d_.registro.back().startsWith(
        "aviso|CONFIGURACION - Confirmación de datos|*** CONFIGURACION ALMACENADA CON EXITO ***"))
        << d_.registro.back().toStdString();
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_TRUE(d_.registro.first().startsWith("entrada|AUTORIZACION DE SEGURIDAD|")) << d_.registro.first().toStdString();
  EXPECT_EQ(empresas(), (std::vector<std::pair<QString, QString>>{{"J-12345678-9", "Bodega La Esquina"}}));
  EXPECT_FALSE(s_.swkambio);
  EXPECT_EQ(s_.zempresa, "") << "the running session keeps the company it read";
}

TEST_F(CrearEmpresaTest, AMissingNameStaysOnTheScreenAndAWrongKeyOpensNothing) {
  desde_opciones([&](crear_empresa& w) {  // no key set: the screen opens without asking
    QTest::keyClicks(w.rif(), QStringLiteral("J123456789"));
    QTest::keyClicks(w.nombre(), QStringLiteral("   "));
    pulsa(w.boton("crear"));
    EXPECT_EQ(d_.registro.back(), "aviso|EN CASO DE DUDAS, CONSULTE CON SU ASESOR|DEBE LLENAR CORRECTAMENTE TODA LA "
                                  "INFORMACION\nEN CASO DE DUDAS, CONSULTE CON SU ASESOR");
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(&w, Qt::Key_Escape);  // "Cancelar (Esc)"
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_TRUE(empresas().empty());

  pon_clave();
  d_.entradas = {QStringLiteral("otra")};
  opciones_qv o(s_, *db_, d_);
  conecta_opciones(o);
  o.show();
  pulsa(o.boton(B::Empresa));  // nothing modal opens: the press comes back at once
  EXPECT_EQ(o.findChild<crear_empresa*>(), nullptr);
  EXPECT_TRUE(d_.registro.contains("aviso|Aviso|LA CLAVE ES INCORRECTA, POR FAVOR VERIFIQUE...")) << d_.registro.join('\n').toStdString();
}

// Without the entry procedure the identification cannot be changed: only the address is open.
// The support lines open the support contact screen.
TEST_F(CrearEmpresaTest, OutsideItsEntryOnlyTheAddressIsEditable) {
  crear_empresa w(s_, *db_, d_);
  EXPECT_TRUE(w.rif()->isReadOnly());
  EXPECT_TRUE(w.nombre()->isReadOnly());
  EXPECT_FALSE(w.direccion()->isReadOnly());
  w.show();
  QString visto;
  cuando_abra<contacto>(&w, [&](contacto& c) {
    visto = c.windowTitle();
    c.reject();
  });
  pulsa(w.boton("contacto"));
  EXPECT_EQ(visto, "CONTACTO DE SOPORTE");
}

// After the login a data directory without a company offers to create it; what is created is the
// session's company at once. With a company nothing is asked.
TEST_F(CrearEmpresaTest, TheStartOffersItWhenTheDataHasNoCompany) {
  QWidget fondo;
  d_.respuestas = {true};
  cuando_abra<crear_empresa>(&fondo, [](crear_empresa& w) {
    QTest::keyClicks(w.rif(), QStringLiteral("G200000001"));
    QTest::keyClicks(w.nombre(), QStringLiteral("FARMACIA"));
    pulsa(w.boton("crear"));
  });
  EXPECT_TRUE(ofrece_empresa(s_, *db_, d_, &fondo, CostoClave::minimo()));
  EXPECT_EQ(d_.registro.first(), "pregunta|Aviso del Sistema|" + QString::fromUtf16(kOfreceEmpresa));
  EXPECT_EQ(s_.zempresa, "FARMACIA");
  EXPECT_EQ(s_.zrif, "G-20000000-1");
  EXPECT_TRUE(db_->abiertas().empty());

  d_.registro.clear();
  EXPECT_FALSE(ofrece_empresa(s_, *db_, d_, &fondo, CostoClave::minimo()));
  EXPECT_TRUE(d_.registro.isEmpty());
  s_.zempresa.clear();
  s_.zrif.clear();
  d_.respuestas = {false};
  EXPECT_FALSE(ofrece_empresa(s_, *db_, d_, &fondo, CostoClave::minimo()));
  EXPECT_EQ(empresas().size(), 1u);
}

}  // namespace
}  // namespace qv::test
