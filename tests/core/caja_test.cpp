// The till summary of a day by payment form, and the X and Z report jobs.
#include <gtest/gtest.h>

#include "frame/fechas.h"
#include "frame_testing.h"
#include "pos/caja.h"

namespace qv::test {
namespace {

using dbf::Value;
using namespace qv::pos;

// The parse result is dereferenced unchecked, so the text must be a valid number.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

struct CajaTest : DatosTest {
  // Appends one row to facturas and fills it field by field on the record just added. A failed
  // ASSERT here leaves only this helper, not the calling test, which goes on with a half-filled
  // row.
  void documento(QDate fecha, int forma, const char* base, const char* iva, const char* exento, const char* venta) {
    ASSERT_TRUE(db_->abrir("facturas"));
    dbf::Table& f = tabla("facturas");
    ASSERT_TRUE(f.append_blank().is_ok());
    ASSERT_TRUE(f.replace("fecha", Value::of_date(dbf_date(fecha))).is_ok());
    ASSERT_TRUE(f.replace("formapago", Value::of_number(std::to_string(forma))).is_ok());
    ASSERT_TRUE(f.replace("base", Value::of_number(base)).is_ok());
    ASSERT_TRUE(f.replace("iva", Value::of_number(iva)).is_ok());
    ASSERT_TRUE(f.replace("exento", Value::of_number(exento)).is_ok());
    ASSERT_TRUE(f.replace("venta", Value::of_number(venta)).is_ok());
  }
  QDate dia_{2024, 3, 5};
};

TEST_F(CajaTest, AReturnLowersTheCashRowAndTheTotals) {
  documento(dia_, 1, "100", "0", "100", "100");
  // Form 0 with negative amounts is the return. It falls in the cash row with form 1, so 100 - 30
  // leaves 70 there and in the totals.
  documento(dia_, 0, "-30", "0", "-30", "-30");
  ResumenCaja r = resumen_caja(*db_, dia_);
  EXPECT_EQ(r[FilaEfectivo].venta, dec("70"));
  EXPECT_EQ(r[FilaEfectivo].base, dec("70"));
  EXPECT_EQ(r[FilaTotales].venta, dec("70"));
  EXPECT_EQ(r[FilaTotales].exento, dec("70"));
  EXPECT_EQ(r[FilaCredito].venta, Decimal());
}

TEST_F(CajaTest, EachFormHasItsRowAndOnlyTheDayCounts) {
  // The sales of 999 on the day before and the day after would show in the cash row, the credit
  // row and the totals if the date limits slipped by one day.
  documento(dia_.addDays(-1), 1, "999", "0", "0", "999");
  documento(dia_, 2, "100", "16", "0", "116");
  documento(dia_.addDays(1), 5, "999", "0", "0", "999");
  documento(dia_, 3, "10", "1.6", "0", "11.6");
  documento(dia_, 4, "20", "3.2", "0", "23.2");
  documento(dia_, 5, "50", "0", "50", "50");
  documento(dia_, 7, "1", "0", "0", "1");  // an unknown form counts in the totals only
  // Another table is selected before the summary, so the check after it shows that resumen_caja
  // gives back the caller's selection although it reads facturas.
  ASSERT_TRUE(db_->abrir("ticket"));
  ResumenCaja r = resumen_caja(*db_, dia_);
  EXPECT_EQ(db_->seleccionada(), "ticket");
  EXPECT_EQ(r[FilaEfectivo].venta, Decimal());
  EXPECT_EQ(r[FilaPuntoVenta].venta, dec("116"));
  EXPECT_EQ(r[FilaPuntoVenta].iva, dec("16"));
  EXPECT_EQ(r[FilaPagoMovil].venta, dec("11.6"));
  EXPECT_EQ(r[FilaDivisas].base, dec("20"));
  EXPECT_EQ(r[FilaCredito].exento, dec("50"));
  // 116 + 11.6 + 23.2 + 50 + 1 = 201.8: the last 1 is the sale with form 7, which has no row of
  // its own.
  EXPECT_EQ(r[FilaTotales].venta, dec("201.8"));
  EXPECT_EQ(r[FilaTotales].base, dec("181"));
  EXPECT_EQ(r[FilaTotales].iva, dec("20.8"));
  // The screen's table keeps its order.
  EXPECT_EQ(tabla("facturas").order(), "");
}

TEST_F(CajaTest, ADayWithoutSalesIsAllZeros) {
  documento(dia_, 1, "100", "0", "100", "100");
  // The only sale is three days earlier, so a summary that took in past days would show 100.
  ResumenCaja r = resumen_caja(*db_, dia_.addDays(3));
  for (const ImportesCaja& f : r) EXPECT_EQ(f.venta, Decimal());
  EXPECT_EQ(rotulos_caja()[FilaTotales], "Totales:");
}

TEST_F(CajaTest, ReportJobsAreOneLine) {
  // A job of two lines is left first. Each report request has to replace the waiting job, not add
  // to it, so reading back gives exactly one line.
  ASSERT_TRUE(fiscal::escribe_trabajo(*db_, {"<FACTURA>", fiscal::kFin}).escrito());
  ASSERT_TRUE(pide_reporte(*db_, Reporte::Z).escrito());
  EXPECT_EQ(fiscal::lee_trabajo(*db_), std::vector<QString>{"<REPORTE-Z>"});
  ASSERT_TRUE(pide_reporte(*db_, Reporte::X).escrito());
  EXPECT_EQ(fiscal::lee_trabajo(*db_), std::vector<QString>{"<REPORTE-X>"});
}

}  // namespace
}  // namespace qv::test
