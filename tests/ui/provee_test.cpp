// The supplier screens driven by keys and clicks: a new supplier with its proposed code and its id
// in upper case, a duplicate id refused by the record and by the grid, and the list's buttons.
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "frame/tablas.h"
#include "stock/provee.h"
#include "stock/provee_ficha.h"
#include "stock/proveedor.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

struct ProveeTest : PantallaTest {
  void SetUp() override {
    PantallaTest::SetUp();
    pon_fila(*db_, "provee", {{"codigo", "P00009"}, {"rif", "V111111111"}, {"nombre", "DISTRIBUIDORA ORIENTE"}});
    pon_fila(*db_, "provee", {{"codigo", "P00003"}, {"rif", "G222222222"}, {"nombre", "ABASTOS CENTRO"}});
    db_->cerrar_todo();
  }
  static void escribe(QLineEdit* e, const QString& texto) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, texto);
  }
};

// A supplier imported with its name in lower case is found by the upper-case search box.
TEST_F(ProveeTest, SearchFindsNamesInAnyCase) {
  pon_fila(*db_, "provee", {{"codigo", "P00020"}, {"rif", "J333333333"}, {"nombre", "Distribuidora Lara"}});
  db_->cerrar_todo();
  std::vector<QString> nombres;
  for (const FilaProveedor& f : proveedores_por_nombre(*db_, u"DISTRIBUIDORA")) nombres.push_back(f.nombre);
  EXPECT_EQ(nombres, (std::vector<QString>{"DISTRIBUIDORA ORIENTE", "Distribuidora Lara"}));
}

TEST_F(ProveeTest, CreatesASupplierAndRefusesADuplicateId) {
  provee_ficha f(s_, *db_, d_, QStringLiteral("NUEVO"), 0);
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  EXPECT_EQ(f.codigo()->text(), "P00010");
  EXPECT_FALSE(f.grabar()->isEnabled());  // no id yet

  // Another supplier's id, in lower case: refused on leaving the box, the focus stays.
  escribe(f.rif(), QStringLiteral("v111111111"));
  EXPECT_EQ(f.rif()->text(), "V111111111");
  QTest::keyClick(f.rif(), Qt::Key_Tab);
  QApplication::processEvents();
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].contains("EL RIF INDICADO YA EXISTE")) << d_.registro[0].toStdString();
  EXPECT_EQ(QApplication::focusWidget(), f.rif());
  QTest::mouseClick(f.grabar(), Qt::LeftButton);
  EXPECT_FALSE(f.guardado());
  EXPECT_EQ(proveedores_por_nombre(*db_, u"").size(), 2u);

  d_.registro.clear();
  f.rif()->setText({});
  escribe(f.rif(), QStringLiteral("j123456789"));
  escribe(f.nombre(), QStringLiteral("comercial andes"));
  EXPECT_TRUE(f.grabar()->isEnabled());
  QTest::mouseClick(f.grabar(), Qt::LeftButton);
  EXPECT_TRUE(d_.registro.isEmpty()) << d_.registro.join('\n').toStdString();
  ASSERT_TRUE(f.guardado());
  const std::optional<Proveedor> p = lee_proveedor(*db_, f.fila());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->codigo, "P00010");
  EXPECT_EQ(p->rif, "J123456789");
  EXPECT_EQ(p->nombre, "COMERCIAL ANDES");
}

// A company name, contact, telephones and address of a usual length are shown whole.
TEST_F(ProveeTest, TheRecordShowsLongTextsWhole) {
  provee_ficha f(s_, *db_, d_, QStringLiteral("NUEVO"), 0);
  f.show();
  for (auto [nombre, texto] : {std::pair{"nombre", "DISTRIBUIDORA DE ALIMENTOS LOS ANDES DEL CENTRO CA"},
                               std::pair{"contacto", "MARIA ALEJANDRA PEREZ DE RODRIGUEZ"},
                               std::pair{"telefonos", "0212-5551234 / 0414-5559876 / 0241-5554321"},
                               std::pair{"direccion", "AV PRINCIPAL DE LOS RUICES, EDIFICIO SOL, PISO 3"}}) {
    auto* caja = f.findChild<QLineEdit*>(QString::fromLatin1(nombre));
    ASSERT_TRUE(caja) << nombre;
    EXPECT_GE(caja->contentsRect().width(), caja->fontMetrics().horizontalAdvance(QString::fromLatin1(texto)) + 8) << nombre;
  }
}

TEST_F(ProveeTest, AnotherWindowTakingTheFocusClosesTheRecordUnstored) {
  provee_ficha f(s_, *db_, d_, QStringLiteral("EDITAR"), 1);
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  escribe(f.nombre(), QStringLiteral("otro nombre"));
  QWidget otra;
  otra.show();
  otra.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&otra));
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), QDialog::Rejected);
  EXPECT_FALSE(f.guardado());
  EXPECT_EQ(lee_proveedor(*db_, 1)->nombre, "DISTRIBUIDORA ORIENTE");
}

TEST_F(ProveeTest, ListEditsInPlaceThroughTheRulesAndOpensTheRecord) {
  provee l(s_, *db_, d_);
  l.show();
  EXPECT_EQ(l.windowTitle(), "CONTROL PROVEEDORES");
  ASSERT_EQ(l.filas(), 2);
  QAbstractItemModel* m = l.lista()->model();
  EXPECT_EQ(m->index(0, 1).data().toString(), "ABASTOS CENTRO");  // name order

  // Another supplier's id typed in the grid is refused and nothing changes.
  EXPECT_FALSE(m->setData(m->index(0, 0), QStringLiteral("V111111111"), Qt::EditRole));
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].contains("EL RIF INDICADO YA EXISTE"));
  EXPECT_EQ(lee_proveedor(*db_, 2)->rif, "G222222222");
  // A new name is stored at once, upper case.
  EXPECT_TRUE(m->setData(m->index(0, 1), QStringLiteral("abastos sur"), Qt::EditRole));
  EXPECT_EQ(lee_proveedor(*db_, 2)->nombre, "ABASTOS SUR");

  std::vector<std::pair<QString, uint32_t>> abiertos;
  l.pon_abre([&](provee&, const QString& modo, uint32_t fila) { abiertos.emplace_back(modo, fila); });
  l.relee();
  QTest::mouseClick(l.editar(), Qt::LeftButton);
  QTest::mouseClick(l.nuevo(), Qt::LeftButton);
  ASSERT_EQ(abiertos.size(), 2u);
  EXPECT_EQ(abiertos[0], std::pair(QStringLiteral("EDITAR"), uint32_t(2)));
  EXPECT_EQ(abiertos[1].first, "NUEVO");

  QTest::mouseClick(l.borrar(), Qt::LeftButton);
  EXPECT_EQ(l.filas(), 1);
  EXPECT_EQ(l.lista()->model()->index(0, 1).data().toString(), "DISTRIBUIDORA ORIENTE");
}

}  // namespace
}  // namespace qv::test
