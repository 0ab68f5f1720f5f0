// Re-assigning the rate of one day's documents and finding the first day without a rate.
#include "admin/retasas.h"

#include <gtest/gtest.h>

#include "frame/tablas.h"
#include "frame_testing.h"

namespace qv {
namespace {

// Exercises asigna_tasa and primera_sin_tasa on a small `facturas` table. SetUp writes eight
// documents over three days, voids one and closes the tables, and tasas() reads the stored rates
// back by document number. The tests compare those readings with the fixture's values or with a
// reading taken before the call.
struct RetasasTest : test::DatosTest {
  void SetUp() override {
    test::DatosTest::SetUp();
    // Four sales and a return on the 5th, one sale on the 4th with a rate, one on the 6th without,
    // and a voided row on the 5th.
    const char* filas[][4] = {{"1", "20261205", "100.00", "0"}, {"2", "20261205", "50.00", "0"},
                              {"3", "20261205", "20.00", "0"},  {"4", "20261205", "10.00", "0"},
                              {"5", "20261205", "-10.00", "0"}, {"6", "20261204", "70.00", "36.5"},
                              {"7", "20261206", "30.00", "0"},  {"8", "20261205", "5.00", "0"}};
    for (const auto& f : filas)
      test::pon_fila(*db_, "facturas", {{"numero", f[0]}, {"fecha", f[1]}, {"venta", f[2]}, {"cambio", f[3]}, {"tasa", f[3]}});
    // remove() acts on the current row, so it has to follow the loop directly, while the table
    // still stands on document 8. That document is also of the 5th with a zero rate: counting it
    // would give six updates instead of five.
    ASSERT_TRUE(tabla("facturas").remove().is_ok());  // the last row
    db_->cerrar_todo();
  }
  std::map<std::string, std::pair<std::string, std::string>> tasas() {
    std::map<std::string, std::pair<std::string, std::string>> r;
    Prestamo p(*db_, "facturas");
    // The walk skips deleted rows, so a voided document is absent from the map rather than present
    // with a zero.
    for (Recorrido w(p, Recorrido::Desde::Fisico); w.valid(); w.next())
      r[p.texto("numero").trimmed().toStdString()] = {p.numero("cambio").machine_text(2), p.numero("tasa").machine_text(2)};
    return r;
  }
};

TEST_F(RetasasTest, TheRateGoesToEveryLiveDocumentOfTheDay) {
  const Reasignacion r = asigna_tasa(*db_, QDate(2026, 12, 5), Decimal(37));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.registros, 5);
  EXPECT_EQ(r.mensaje, "Se actualizaron 5 Registros...");
  EXPECT_TRUE(db_->abiertas().empty());
  const auto t = tasas();
  for (const char* n : {"1", "2", "3", "4", "5"}) EXPECT_EQ(t.at(n), std::make_pair(std::string("37.00"), std::string("37.00"))) << n;
  EXPECT_EQ(t.at("6").first, "36.50");
  EXPECT_EQ(t.at("7").first, "0.00");
  EXPECT_EQ(t.count("8"), 0u);
}

TEST_F(RetasasTest, RefusalsAndEmptyDaysChangeNothing) {
  const auto antes = tasas();
  struct Caso { QDate dia; Decimal tasa; const char* mensaje; bool ok; };
  // A missing date and a rate of zero or less are refusals, with ok false. A day without documents
  // is a normal outcome, with ok true and zero records.
  for (const Caso& c : {Caso{QDate(), Decimal(37), "Los parámetros del proceso no pueden estar vacios", false},
                        Caso{QDate(2026, 12, 5), Decimal(), "Los parámetros del proceso no pueden estar vacios", false},
                        Caso{QDate(2026, 12, 5), Decimal(-1), "Los parámetros del proceso no pueden estar vacios", false},
                        Caso{QDate(2026, 11, 1), Decimal(37), "No hay registros en la fecha indicada...", true}}) {
    const Reasignacion r = asigna_tasa(*db_, c.dia, c.tasa);
    EXPECT_EQ(r.mensaje, c.mensaje);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.registros, 0);
  }
  // One comparison after the loop covers all four cases, since none of them may write.
  EXPECT_EQ(tasas(), antes);
}

TEST_F(RetasasTest, TheFirstDayWithoutARateIsFoundUntilNoneIsLeft) {
  EXPECT_EQ(primera_sin_tasa(*db_).dia, QDate(2026, 12, 5));
  ASSERT_TRUE(asigna_tasa(*db_, QDate(2026, 12, 5), Decimal(37)).ok);
  // Voided document 8, also of the 5th, does not hold the search on that day.
  EXPECT_EQ(primera_sin_tasa(*db_).dia, QDate(2026, 12, 6));
  ASSERT_TRUE(asigna_tasa(*db_, QDate(2026, 12, 6), Decimal(38)).ok);
  const SinTasa s = primera_sin_tasa(*db_);
  EXPECT_FALSE(s.dia);
  EXPECT_TRUE(s.mensaje.startsWith("No hay registros sin Tasa")) << s.mensaje.toStdString();
}

}  // namespace
}  // namespace qv
