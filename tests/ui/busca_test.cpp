/*
 * Drives the search dialog, which is built from a text of tags naming the table, fields, headings,
 * filter, order and the field to hand back. The fixture fills a small client table, and each test
 * builds a dialog from such a text, reads its list, and picks rows through clic or types into its
 * box. A pick sets the result, and picking the same row again closes the dialog. Filters that
 * cannot be read, unknown tables and searches without matches must end in an empty list.
 */
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <tuple>

#include "frame/busca.h"
#include "ui_testing.h"

namespace qv::test {
namespace {

// CAMPOS and TITULOS pair up by position, so rif is headed CEDULA/RIF. The filter verdad lets all
// three clients through.
const char kClientes[] =
    "<VENTANA Busqueda de Clientes><ALIAS clientes><CAMPOS rif,nombre><TITULOS CEDULA/RIF,NOMBRE DEL CLIENTE>"
    "<FILTRO verdad><RETORNO rif><BUSCANDO nombre><ORDENADO nombre><TITULO BUSCAR  Cliente>";

class BuscaTest : public PantallaTest {
 protected:
  void SetUp() override {
    PantallaTest::SetUp();
    ASSERT_TRUE(db_->abrir("clientes"));
    // Appended out of order by both rif and nombre, so a sorted list cannot come from the storage
    // order.
    for (auto [rif, nombre] : {std::pair{"V-3", "PEDRO PEREZ"}, std::pair{"V-1", "ANA DIAZ"},
                              std::pair{"J-2", "BODEGA PEREZ"}}) {
      dbf::Table& t = *db_->tabla("clientes");
      ASSERT_TRUE(t.append({dbf::Value::of_text(rif), dbf::Value::of_text(nombre)}).is_ok());
    }
    ASSERT_TRUE(db_->abrir("xcontrol"));  // another table selected while the search runs
  }
  // Reads one column from top to bottom as displayed, so order and formatting are checked
  // together.
  QStringList columna(busca& b, int c) {
    QStringList l;
    for (int i = 0; i < b.lista()->rowCount(); ++i) l << b.lista()->item(i, c)->text();
    return l;
  }
};

TEST_F(BuscaTest, ListsSortedRowsUnderTheGivenHeadingsAndTitle) {
  busca b(s_, *db_, d_, QString::fromUtf8(kClientes));
  EXPECT_EQ(b.windowTitle(), "Busqueda de Clientes");
  EXPECT_EQ(b.lista()->horizontalHeaderItem(0)->text(), "CEDULA/RIF");
  EXPECT_EQ(b.lista()->horizontalHeaderItem(1)->text(), "NOMBRE DEL CLIENTE");
  EXPECT_EQ(columna(b, 1), (QStringList{"ANA DIAZ", "BODEGA PEREZ", "PEDRO PEREZ"}));
  // Nothing is picked on opening, even though the list has rows.
  EXPECT_EQ(b.resultado(), "");
}

TEST_F(BuscaTest, TypedTextFiltersAfterTheWaitInUpperCase) {
  busca b(s_, *db_, d_, QString::fromUtf8(kClientes));
  b.show();
  QTest::keyClicks(b.caja(), "perez");
  EXPECT_EQ(b.caja()->text(), "PEREZ");
  EXPECT_EQ(b.lista()->rowCount(), 3) << "nothing changes before the 300 ms wait";
  QV_ESPERA_IGUAL(b.lista()->rowCount(), 2, 2000);
  // PEREZ matches inside BODEGA PEREZ and PEDRO PEREZ; the order by name survives the filter, so
  // J-2 comes before V-3.
  EXPECT_EQ(columna(b, 0), (QStringList{"J-2", "V-3"}));
}

TEST_F(BuscaTest, SecondClickOnThePickedRowClosesAnotherRowOnlyChangesThePick) {
  busca b(s_, *db_, d_, QString::fromUtf8(kClientes));
  bool cerrado = false;
  QObject::connect(&b, &QDialog::finished, [&] { cerrado = true; });
  // open() returns at once, unlike exec(), so the test can go on clicking while the dialog is up.
  b.open();
  b.clic(0);
  EXPECT_EQ(b.resultado(), "V-1");
  EXPECT_FALSE(cerrado);
  // Row 2 is PEDRO PEREZ. A different row moves the pick from V-1 to V-3 and leaves the dialog
  // open; repeating row 2 is what closes it.
  b.clic(2);
  EXPECT_EQ(b.resultado(), "V-3");
  EXPECT_FALSE(cerrado);
  b.clic(2);
  EXPECT_TRUE(cerrado);
  EXPECT_EQ(b.resultado(), "V-3");
  // The fixture left xcontrol selected, so this shows that the search changes the selection.
  EXPECT_EQ(db_->seleccionada(), "clientes") << "the searched table is selected again";
  EXPECT_EQ(b.lista()->rowCount(), 0) << "the list is discarded";
}

TEST_F(BuscaTest, FilterAndOtherValueAreStructuredNotEvaluated) {
  const QString p = QStringLiteral(
      "<VENTANA X><ALIAS clientes><CAMPOS rif,nombre><TITULOS A,B><FILTRO nombre = \"BODEGA PEREZ\">"
      "<RETORNO rif><BUSCANDO nombre><ORDENADO rif><OTRO VALOR c_arimprimir=nombre>");
  busca b(s_, *db_, d_, p);
  ASSERT_EQ(columna(b, 0), QStringList{"J-2"});
  b.clic(0);
  // In OTRO VALOR the left side is a variable name, handed back as text, and the right side is the
  // field read from the picked row.
  EXPECT_EQ(b.otro_variable(), "c_arimprimir");
  EXPECT_EQ(b.otro_valor(), "BODEGA PEREZ");
  // A filter that is not a field compared with a value lists no rows and gives one notice, instead
  // of falling back to the whole table.
  busca mal(s_, *db_, d_, QStringLiteral("<ALIAS clientes><CAMPOS rif,nombre><RETORNO rif><FILTRO .T. OR x()>"));
  EXPECT_EQ(mal.lista()->rowCount(), 0);
  ASSERT_EQ(d_.registro.size(), 1);
  EXPECT_TRUE(d_.registro[0].startsWith("aviso|")) << d_.registro[0].toStdString();
}

TEST_F(BuscaTest, PurchasesOfOneSupplierShowDatesAndHandBackTheDate) {
  ASSERT_TRUE(db_->abrir("compra"));
  dbf::Table& t = *db_->tabla("compra");
  for (auto [num, fecha, prov] : {std::tuple{"F-2", "20261130", "P1"}, std::tuple{"F-1", "20261221", "P1"},
                                  std::tuple{"F-9", "20260101", "P2"}})
    ASSERT_TRUE(t.append({dbf::Value::of_text(num), dbf::Value::of_date(fecha), dbf::Value::of_text(prov)}).is_ok());
  busca b(s_, *db_, d_,
          QStringLiteral("<VENTANA Compras><ALIAS compra><CAMPOS numcom,emision><TITULOS NRO FACTURA,FECHA DE LA COMPRA>"
                         "<FILTRO provee=P1><RETORNO numcom><BUSCANDO numcom><ORDENADO numcom>"
                         "<OTRO VALOR fecha=emision>"));
  // F-9 belongs to P2 and is filtered out. F-1 was appended after F-2 but sorts first by numcom.
  EXPECT_EQ(columna(b, 0), (QStringList{"F-1", "F-2"}));
  EXPECT_EQ(columna(b, 1), (QStringList{"21.12.2026", "30.11.2026"}));
  b.clic(1);
  EXPECT_EQ(b.resultado(), "F-2");
  EXPECT_EQ(b.otro_variable(), "fecha");
  // The list shows 30.11.2026, but the value handed back keeps the stored year-month-day form.
  EXPECT_EQ(b.otro_valor(), "20261130");
}

TEST_F(BuscaTest, NoMatchingRowOrUnknownTableGivesAnEmptyListAndNoResult) {
  busca b(s_, *db_, d_, QStringLiteral("<ALIAS clientes><CAMPOS rif,nombre><RETORNO rif><FILTRO rif=NADA>"));
  EXPECT_EQ(b.lista()->rowCount(), 0);
  b.clic(0);
  // Scheduled before exec(), which does not return until the dialog closes.
  luego([&] { b.accept(); });
  b.exec();
  EXPECT_EQ(b.resultado(), "");
  busca sin(s_, *db_, d_, QStringLiteral("<ALIAS noexiste><CAMPOS a,b><RETORNO a>"));
  EXPECT_EQ(sin.lista()->rowCount(), 0);
}

}  // namespace
}  // namespace qv::test
