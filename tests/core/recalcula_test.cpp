// The automatic re-pricing: which products get a new price, what is stored and what is counted.
#include <gtest/gtest.h>

#include "frame_testing.h"
#include "pos/recalcula.h"

namespace qv::test {
namespace {

using dbf::Value;

// Cost times exchange rate times margin times tax. For a cost of 10, a rate of 36, a margin of 30
// % and a tax of 16 %: 10 * 36 * 1.30 * 1.16 = 542.88.
const QString kPorDefecto = "xcosto*f_cambio(xfecha,xmoneda,xcambio)*(1+(xfactor/100))*xiva";

// Supplies the rates the formula needs. Both are dated before hoy_, so they are already in force
// on the day of the re-pricing.
struct RecalculaTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    ASSERT_TRUE(db_->abrir("xivas"));
    ASSERT_TRUE(tabla("xivas").append({Value::of_date("20200101"), Value::of_number("16")}).is_ok());
    ASSERT_TRUE(db_->abrir("moneda"));
    ASSERT_TRUE(tabla("moneda")
                    .append({Value::of_text("USD"), Value::of_text("BS"), Value::of_number("36"),
                             Value::of_date("20240301")})
                    .is_ok());
    db_->cerrar_todo();
  }
  // The old price of 1.00 can't result from the formula with these costs, so finding it later
  // means the product was left alone. The table is closed again so that recalcula starts without
  // it open.
  void producto(const char* codigo, bool marcado, const char* moneda, const char* costo = "10") {
    pon_fila(*db_, "almacen",
             {{"codigo", codigo}, {"iva", "A"}, {"precio", "1.00"}, {"costo_act", costo}, {"f_gprecio", "30"},
              {"moneda", moneda}, {"cambio", "BS"}, {"recalc", marcado ? "T" : "F"}});
    db_->cerrar("almacen");
  }
  std::string precio(const char* codigo) {
    EXPECT_TRUE(db_->abrir("almacen", "codigo"));
    EXPECT_TRUE(db_->seek("almacen", codigo));
    std::string p = tabla("almacen").text("precio");
    db_->cerrar("almacen");
    return p;
  }
  QDate hoy_{2024, 3, 5};
};

TEST_F(RecalculaTest, RepricesAndCountsOnlyMarkedProducts) {
  producto("P1", true, "USD");
  // With a rate of 1 the price is 10 * 1.30 * 1.16 = 15.08, and the product still counts as
  // re-priced.
  producto("P2", true, "EUR");  // no EUR to BS rate: converted at 1
  producto("P3", false, "USD");
  EXPECT_EQ(recalcula(*db_, kPorDefecto, hoy_), 2);
  EXPECT_EQ(precio("P1"), "542.88");
  EXPECT_EQ(precio("P2"), "15.08");
  EXPECT_EQ(precio("P3"), "1.00");
}

TEST_F(RecalculaTest, FailingFormulaCountsNothingAndChangesNothing) {
  producto("P1", true, "USD");
  // An empty formula, a division by zero and an unknown name.
  for (const QString& formula : {QString(), QString("xcosto/0"), QString("xcosto*xnada")}) {
    EXPECT_EQ(recalcula(*db_, formula, hoy_), 0) << formula.toStdString();
    EXPECT_EQ(precio("P1"), "1.00");
  }
}

TEST_F(RecalculaTest, SkipsDeletedAndOverflowingProducts) {
  producto("P1", true, "USD");
  producto("P2", true, "USD", "999999999999");  // its price overflows
  producto("P3", true, "USD");
  ASSERT_TRUE(db_->abrir("almacen"));
  // P3 was added last, so go_bottom lands on it and remove deletes that one. With P2 overflowing,
  // P1 alone is counted.
  ASSERT_TRUE(tabla("almacen").go_bottom().is_ok());
  ASSERT_TRUE(tabla("almacen").remove().is_ok());
  db_->cerrar("almacen");
  EXPECT_EQ(recalcula(*db_, kPorDefecto, hoy_), 1);
  EXPECT_EQ(precio("P1"), "542.88");
}

TEST_F(RecalculaTest, LeavesTheCallersTablesAsTheyWere) {
  producto("P1", true, "USD");
  ASSERT_TRUE(db_->abrir("clientes"));
  EXPECT_EQ(recalcula(*db_, kPorDefecto, hoy_), 1);
  EXPECT_EQ(db_->seleccionada(), "clientes");
  // The tables that recalcula opened for itself must be closed again, and the selection must be
  // back on clientes.
  EXPECT_EQ(db_->abiertas(), std::vector<std::string>{"clientes"});
}

TEST_F(RecalculaTest, NoProductTableCountsZero) {
  std::filesystem::create_directories(zudat());
  // Not a readable table, so opening it fails; the result is 0 rather than an error.
  write_file(zudat() / "almacen.dbf", "dañada");
  EXPECT_EQ(recalcula(*db_, kPorDefecto, hoy_), 0);
}

}  // namespace
}  // namespace qv::test
