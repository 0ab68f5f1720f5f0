// The import screen opened from the options screen and driven by keys: a source chosen, one
// pair built and imported; a pair the switched target lacks refused with the mapping kept; a file
// that is no table named.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "admin/importar_datos.h"
#include "frame/tablas.h"
#include "opciones_testing.h"

namespace qv::test {
namespace {

// Moves the list's current row by keys to the row showing `texto`.
void elige(QListWidget* l, const QString& texto) {
  QTest::keyClick(l, Qt::Key_Home);
  for (int i = 0; i < l->count() && (!l->currentItem() || l->currentItem()->text() != texto); ++i)
    QTest::keyClick(l, Qt::Key_Down);
  ASSERT_TRUE(l->currentItem());
  ASSERT_EQ(l->currentItem()->text(), texto);
}

struct ImportarDatosTest : PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    fuente_ = dir_ / "externo.dbf";
    auto t = dbf::Table::create(fuente_.string(), {dbf::FieldDef{"CODCLI", 'C', 12}, dbf::FieldDef{"RAZON", 'C', 40}});
    ASSERT_TRUE(t.is_ok());
    for (const char* n : {"ANA PEREZ", "LUIS GIL"})
      ASSERT_TRUE(t.value()->append({dbf::Value::of_text("V-1"), dbf::Value::of_text(n)}).is_ok());
    ASSERT_TRUE(t.value()->close().is_ok());
  }
  // Opens the import from the options screen's button and runs `f` on it; every table is closed after.
  void desde_opciones(std::function<void(importar_datos&)> f) {
    test::desde_opciones<importar_datos>(s_, *db_, d_, opciones_qv::Importar, std::move(f));
    EXPECT_TRUE(db_->abiertas().empty());
  }
  QStringList nombres(const char* tabla) {
    QStringList r;
    Prestamo p(*db_, tabla);
    for (Recorrido w(p); w.valid(); w.next()) r << p.texto("nombre");
    return r;
  }
  std::filesystem::path fuente_;
};

TEST_F(ImportarDatosTest, OnePairImportedByKeysClosesTheScreen) {
  bool cerrada = false;
  desde_opciones([&](importar_datos& w) {
    EXPECT_EQ(w.windowTitle(), "IMPORTAR DATOS");
    EXPECT_TRUE(w.opcion(Destino::Clientes)->isChecked());
    EXPECT_EQ(w.sistema()->item(1)->text(), "NOMBRE");
    d_.archivos = {QString::fromStdString(fuente_.string())};
    pulsa(w.boton("origen"));
    EXPECT_EQ(w.archivo()->text().toStdString(), fuente_.string());
    ASSERT_EQ(w.campos_origen()->count(), 2);
    // The chooser cancelled: the box empties, the source stays open and listed for the import.
    d_.archivos = {std::nullopt};
    pulsa(w.boton("origen"));
    EXPECT_EQ(w.archivo()->text(), "");
    ASSERT_EQ(w.campos_origen()->count(), 2);
    elige(w.sistema(), "NOMBRE");
    elige(w.campos_origen(), "RAZON");
    pulsa(w.boton("agregar"));
    ASSERT_EQ(w.seleccionados()->count(), 1);
    EXPECT_EQ(w.seleccionados()->item(0)->text(), "NOMBRE,RAZON");
    d_.registro.clear();
    d_.respuestas = {true};
    pulsa(w.boton("importar"));
    EXPECT_EQ(d_.registro, (QStringList{"pregunta|Aviso del Sistema|Registros a importar: 2\nConfirme la operación",
                                        "aviso|Aviso del Sistema|Registros importados: 2\nEl Sistema regresará al Menú anterior..."}));
    EXPECT_EQ(d_.iconos.back(), Dialogos::Icono::Advertencia);
    cerrada = !w.isVisible() && w.result() == QDialog::Accepted;
  });
  EXPECT_TRUE(cerrada);
  EXPECT_EQ(nombres("clientes"), (QStringList{"ANA PEREZ", "LUIS GIL"}));
}

TEST_F(ImportarDatosTest, APairTheSwitchedTargetLacksIsRefusedAndTheMappingStays) {
  desde_opciones([&](importar_datos& w) {
    // A file that is no table: named, and no source is listed.
    test::write_file(dir_ / "roto.dbf", "no es una tabla");
    d_.archivos = {QString::fromStdString((dir_ / "roto.dbf").string())};
    pulsa(w.boton("origen"));
    ASSERT_FALSE(d_.registro.isEmpty());
    EXPECT_TRUE(d_.registro.back().startsWith("aviso|Aviso del Sistema|No se puede leer la tabla ")) << d_.registro.back().toStdString();
    EXPECT_EQ(w.archivo()->text(), "");
    EXPECT_EQ(w.campos_origen()->count(), 0);

    d_.archivos = {QString::fromStdString(fuente_.string())};
    pulsa(w.boton("origen"));
    elige(w.sistema(), "RIF");
    elige(w.campos_origen(), "CODCLI");
    pulsa(w.boton("agregar"));
    // The option switched by keys: the products' columns, the mapping kept.
    pulsa(w.opcion(Destino::Almacen));
    EXPECT_EQ(w.destino(), Destino::Almacen);
    EXPECT_FALSE(w.opcion(Destino::Clientes)->isChecked());
    pulsa(w.opcion(Destino::Almacen));  // pressed again it stays the option
    EXPECT_TRUE(w.opcion(Destino::Almacen)->isChecked());
    EXPECT_EQ(w.sistema()->item(0)->text(), "CODIGO");
    ASSERT_EQ(w.pares(), (std::vector<Par>{{"RIF", "CODCLI"}}));
    d_.registro.clear();
    d_.respuestas = {true};
    pulsa(w.boton("importar"));
    ASSERT_EQ(d_.registro.size(), 2);
    EXPECT_EQ(d_.registro[1], "aviso|Aviso del Sistema|Existe un error en los datos seleccionados del cursor\n"
                              "La tabla almacen no tiene el campo RIF.");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.seleccionados()->count(), 1);

    // Taken out again, the mapping is empty and the button does nothing.
    elige(w.seleccionados(), "RIF,CODCLI");
    pulsa(w.boton("quitar"));
    EXPECT_TRUE(w.pares().empty());
    EXPECT_EQ(w.seleccionados()->count(), 0);
    d_.registro.clear();
    pulsa(w.boton("importar"));
    EXPECT_TRUE(d_.registro.isEmpty());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_TRUE(nombres("almacen").isEmpty());
  EXPECT_TRUE(nombres("clientes").isEmpty());
}

}  // namespace
}  // namespace qv::test
