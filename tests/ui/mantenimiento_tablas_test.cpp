// The pack and rebuild screens: the confirmation, the bar and the name of the table in hand while
// the catalogue is worked through, Esc held off until the end, and the closing message with the
// tables that were not done (a missing template among them).
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "admin/mantenimiento_tablas.h"
#include "frame/tablas.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Modo = mantenimiento_tablas::Modo;

struct MantenimientoTablasTest : PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    for (const char* codigo : {"1001", "1002", "1003"}) pon_fila(*db_, "almacen", {{"codigo", codigo}});
    ASSERT_TRUE(db_->tabla("almacen")->go_to(2).is_ok());
    ASSERT_TRUE(db_->tabla("almacen")->remove().is_ok());
    ASSERT_TRUE(db_->abrir("datos"));
    dbf::Table& cat = *db_->tabla("datos");
    ASSERT_TRUE(cat.zap().is_ok());
    for (const char* t : {"almacen", "clientes", "movi"})
      ASSERT_TRUE(cat.append({dbf::Value::of_text(t), dbf::Value::of_logical(false)}).is_ok());
    db_->cerrar_todo();
  }
  uint32_t fisicas(std::string_view t) {
    Prestamo p(*db_, t);
    return p ? p.filas() : 0;
  }
};

struct Caso {
  std::string name;
  Modo modo;
  QString objeto, pregunta, final;
};
struct AmbasTest : MantenimientoTablasTest, ::testing::WithParamInterface<Caso> {};

TEST_P(AmbasTest, ConfirmedItShowsEachTableOnTheBarAndSaysItEnded) {
  const Caso& c = GetParam();
  mantenimiento_tablas w(s_, *db_, d_, c.modo);
  EXPECT_EQ(w.objectName(), c.objeto);
  // What the screen shows each time the bar moves; Esc pressed in the middle changes nothing.
  QStringList vistos;
  QObject::connect(w.barra(), &QProgressBar::valueChanged, &w, [&](int v) {
    vistos << QStringLiteral("%1/%2 %3 %4").arg(v).arg(w.barra()->maximum()).arg(w.tabla()->text(), w.isVisible() ? "visible" : "oculta");
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  d_.respuestas = {true};
  ASSERT_TRUE(w.corre());
  EXPECT_EQ(vistos, (QStringList{"1/3 Tabla: almacen visible", "2/3 Tabla: clientes visible", "3/3 Tabla: movi visible"}));
  EXPECT_EQ(w.progreso()->text(), "Tablas procesadas: 3/3");
  ASSERT_EQ(d_.registro.size(), 2);
  EXPECT_EQ(d_.registro[0], "pregunta_no|Aviso del Sistema|" + c.pregunta);
  EXPECT_EQ(d_.registro[1], "aviso|Aviso del Sistema|" + c.final + "\nTablas procesadas: 3 de 3");
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(fisicas("almacen"), 2u);
  EXPECT_TRUE(db_->abiertas().empty());
}

TEST_P(AmbasTest, NoTouchesNothingAndNeverShows) {
  mantenimiento_tablas w(s_, *db_, d_, GetParam().modo);
  bool mostrada = false;
  QObject::connect(w.barra(), &QProgressBar::valueChanged, &w, [&] { mostrada = true; });
  d_.respuestas = {false};
  EXPECT_FALSE(w.corre());
  EXPECT_FALSE(mostrada);
  EXPECT_EQ(d_.registro.size(), 1);
  EXPECT_EQ(fisicas("almacen"), 3u);
  EXPECT_FALSE(fs::exists(dir_ / "t_almacen.dbf"));
}

INSTANTIATE_TEST_SUITE_P(Cases, AmbasTest,
                         ::testing::Values(Caso{"indices", Modo::Ordenar, "indices", "Desea organizar los Archivos del Sistema",
                                                "Proceso Culminado"},
                                           Caso{"reconstruir2", Modo::Reconstruir, "reconstruir2",
                                                "Desea RECONSTRUIR los Archivos del Sistema", "Reconstrucción Finalizada"}),
                         [](const auto& i) { return i.param.name; });

// A table without a template is packed but not rebuilt, and the closing message says so; a
// table a screen still held was closed first and is done like the rest.
TEST_F(MantenimientoTablasTest, TheClosingMessageNamesATableWithoutTemplate) {
  pon_fila(*db_, "clientes", {{"rif", "V-1"}});
  db_->cerrar_todo();
  for (const char* ext : {".dbf", ".qvx", ".fpt"}) fs::remove(db_->origen() / (std::string("clientes") + ext));
  ASSERT_TRUE(db_->abrir("almacen"));
  mantenimiento_tablas w(s_, *db_, d_, Modo::Reconstruir);
  d_.respuestas = {true};
  ASSERT_TRUE(w.corre());
  ASSERT_EQ(d_.registro.size(), 2);
  EXPECT_EQ(d_.registro[1],
            "aviso|Aviso del Sistema|Reconstrucción Finalizada\nTablas procesadas: 2 de 3\n"
            "clientes: no se reconstruyó porque falta su plantilla en origen; se ordenó y conserva sus registros");
  EXPECT_EQ(fisicas("clientes"), 1u);
  EXPECT_EQ(fisicas("almacen"), 2u);
  EXPECT_TRUE(fs::exists(dir_ / "t_almacen.dbf"));
}

}  // namespace
}  // namespace qv::test
