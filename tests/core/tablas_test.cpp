// The table-access layer: a borrow gives back what it found, fields read and write by name with
// a named error for a field the table lacks, the checked add refuses instead of throwing, and the
// walk sees the live rows in either manner.
#include <gtest/gtest.h>

#include "frame/tablas.h"
#include "frame_testing.h"

namespace qv::test {
namespace {

// Checks how Prestamo borrows a table from the shared set and how Recorrido walks it, on an
// `almacen` of three products. Each test chooses what is open before the borrow, then looks at the
// table, the fields or the error afterwards. Literals passed to dec must be valid numbers, because
// the parse result is dereferenced unchecked.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

struct TablasTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    // The rows are added out of code order on purpose: physically B2, A1, C3, by code A1, B2, C3.
    // Row 2 is therefore A1.
    for (const char* c : {"B2", "A1", "C3"})
      pon_fila(*db_, "almacen", {{"codigo", c}, {"nombre", c}, {"existe_act", "5"}});
    // Everything is closed so that a table open during a test was opened by that test.
    db_->cerrar_todo();
  }
};

TEST_F(TablasTest, ABorrowOfAnOpenTableGivesBackItsOrderRowAndTheSelection) {
  ASSERT_TRUE(db_->abrir("almacen"));
  ASSERT_TRUE(tabla("almacen").go_to(2).is_ok());
  ASSERT_TRUE(db_->abrir("ticket"));
  {
    // The borrow lives in its own block because it gives the table back when it is destroyed. The
    // seek inside moves to C3, row 3, and the checks after the block expect row 2 and no order
    // again.
    Prestamo p(*db_, "almacen", "codigo");
    ASSERT_TRUE(p) << p.error().toStdString();
    EXPECT_EQ(db_->seleccionada(), "ticket");
    ASSERT_TRUE(p.seek(QStringLiteral("C3")));
    EXPECT_EQ(p.texto("nombre"), "C3");
  }
  EXPECT_EQ(tabla("almacen").order(), "");
  EXPECT_EQ(tabla("almacen").recno(), 2u);
  EXPECT_EQ(db_->seleccionada(), "ticket");
}

TEST_F(TablasTest, ATableTheBorrowOpenedIsClosedOrLeftOpenAsAsked) {
  { Prestamo p(*db_, "almacen"); ASSERT_TRUE(p); }
  EXPECT_FALSE(db_->abierta("almacen"));
  { Prestamo p(*db_, "almacen", {}, Prestamo::Fin::Deja); ASSERT_TRUE(p); }
  EXPECT_TRUE(db_->abierta("almacen"));
}

TEST_F(TablasTest, ATableOrOrderThatCannotBeHadFailsTheBorrowWithItsName) {
  Prestamo sin(*db_, "no_existe");
  EXPECT_FALSE(sin);
  EXPECT_TRUE(sin.error().contains(QStringLiteral("no_existe"))) << sin.error().toStdString();
  // A walk over a failed borrow is simply not valid, so a loop on it runs zero times.
  Recorrido r(sin);
  EXPECT_FALSE(r.valid());
  Prestamo orden(*db_, "almacen", "no_hay_tal_orden");
  EXPECT_FALSE(orden);
  EXPECT_TRUE(orden.error().contains(QStringLiteral("no_hay_tal_orden")));
}

TEST_F(TablasTest, AFieldTheTableLacksIsAnErrorNamingTableAndFieldAndChangesNothing) {
  Prestamo p(*db_, "almacen");
  ASSERT_TRUE(p.primera_fila());
  EXPECT_EQ(p.numero("existe_act"), dec("5"));
  EXPECT_TRUE(p.status().is_ok());
  // Reading a missing field yields zero, which could pass for a real value. Only the status tells
  // the two apart.
  EXPECT_EQ(p.numero("no_such"), Decimal());
  EXPECT_FALSE(p.status().is_ok());
  EXPECT_EQ(p.error(), QStringLiteral("La tabla almacen no tiene el campo no_such"));
  EXPECT_FALSE(p.pon_numero("otro", dec("1")).is_ok());
  EXPECT_EQ(p.error(), QStringLiteral("La tabla almacen no tiene el campo no_such")) << "the first error stays";
  // The first field exists and the second does not. The count of 3 below shows that no half-filled
  // row was left behind.
  EXPECT_FALSE(p.agrega({{"codigo", dbf::Value::of_text("X")}, {"falta", dbf::Value::of_text("Y")}}).is_ok());
  EXPECT_EQ(p->record_count(), 3u) << "a row naming a missing field is not appended";
}

TEST_F(TablasTest, TheCheckedAddWritesAtTheFieldsDecimalsOrRefusesAndKeepsTheValue) {
  Prestamo p(*db_, "almacen");
  ASSERT_TRUE(p.primera_fila());
  // 5 + 1.123456 = 6.123456, stored as 6.12346.
  ASSERT_TRUE(p.suma("existe_act", dec("1.123456")).is_ok());
  EXPECT_EQ(p.numero("existe_act"), dec("6.12346"));  // five decimals stored
  ASSERT_TRUE(p.pon_numero("existe_act", dec("9000000000000")).is_ok());
  const Decimal antes = p.numero("existe_act");
  Status s;
  // The stored value is already positive, so adding the largest Decimal must overflow. The
  // assignment sits inside the macro to keep the status for the next check.
  ASSERT_NO_THROW(s = p.suma("existe_act", Decimal::max()));
  EXPECT_FALSE(s.is_ok());
  EXPECT_TRUE(p.error().contains(QStringLiteral("almacen.existe_act")));
  EXPECT_EQ(p.numero("existe_act"), antes);
}

TEST_F(TablasTest, TheWalkSeesTheLiveRowsInOrderOrByPhysicalNumber) {
  ASSERT_TRUE(db_->abrir("almacen"));
  ASSERT_TRUE(tabla("almacen").go_to(2).is_ok());
  ASSERT_TRUE(tabla("almacen").remove().is_ok());  // A1 deleted
  Prestamo p(*db_, "almacen", "codigo");
  QStringList en_orden, fisico;
  for (Recorrido r(p); r.valid(); r.next()) en_orden << p.texto("codigo");
  for (Recorrido r(p, Recorrido::Desde::Fisico); r.valid(); r.next()) fisico << p.texto("codigo");
  EXPECT_EQ(en_orden, (QStringList{"B2", "C3"}));
  EXPECT_EQ(fisico, (QStringList{"B2", "C3"}));
  // The filter is set on the table, not on the walk. It hides C3 from the ordered walk only, and
  // it is emptied at the end before the borrow gives the table back.
  p->set_filter([](dbf::Table& t) { return t.text("codigo") != "C3"; });
  fisico.clear();
  en_orden.clear();
  for (Recorrido r(p); r.valid(); r.next()) en_orden << p.texto("codigo");
  for (Recorrido r(p, Recorrido::Desde::Fisico); r.valid(); r.next()) fisico << p.texto("codigo");
  EXPECT_EQ(en_orden, QStringList{"B2"});
  EXPECT_EQ(fisico, (QStringList{"B2", "C3"})) << "the physical walk ignores the filter";
  p->set_filter({});
}

}  // namespace
}  // namespace qv::test
