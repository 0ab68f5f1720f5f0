// The order slip: its lines laid out from the slip settings, read from the stored sale and the
// ticket, and the echo panel.
#include <gtest/gtest.h>

#include "frame/session.h"
#include "frame_testing.h"
#include "pos/comanda.h"

namespace qv::test {
namespace {

using dbf::Value;
using namespace qv::pos;

// Checks the order slip from both ends: lineas_comanda turns a Comanda and a format into finished
// text lines, and lee_comanda builds that Comanda from the sale, ticket and control tables. The
// echo panel and its pauses are checked on plain lines. The dec helper dereferences the parse
// result, so it must be given a valid number.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

// Slip 40 wide, names of 20, quantities of 8 with 3 decimals, amounts of 12 with 2 decimals, and 4
// closing dots to feed the paper.
const FormatoComanda k40{40, 20, 8, 3, 12, 2, 4};

TEST(LineasComanda, TheSlipOfOneLine) {
  Comanda c{"0000000007", QDate(2024, 3, 5), "JUAN PEREZ", {{"CAFE", dec("2"), dec("232")}}};
  const std::vector<QString> l = lineas_comanda(k40, c);
  const QString raya(40, u'-');
  const std::vector<QString> esperado{
      "COMANDA: 0000000007", "FECHA: 05.03.2024", raya, "JUAN PEREZ", raya,
      "CAFE                  " "   2.000" "      232.00",
      raya, QString(28, u' ') + "      232.00", ".", ".", ".", "."};
  EXPECT_EQ(l, esperado);
}

TEST(LineasComanda, NamesAreCutOrPaddedAndWideNumbersKeptWhole) {
  FormatoComanda f{30, 10, 5, 0, 6, 1, 1};
  // The long customer name is cut to the slip width of 30. The invalid date leaves its label with
  // nothing after it.
  Comanda c{"1", QDate(), QString(50, u'N'),
            {{"UN NOMBRE MUY LARGO", dec("1.5"), dec("10.25")}, {"X", dec("123456"), dec("1234567")}}};
  const std::vector<QString> l = lineas_comanda(f, c);
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[1], "FECHA: ");
  EXPECT_EQ(l[3], QString(30, u'N'));
  // Product names take 10 places plus two blanks. 1.5 without decimals rounds to 2 and 10.25 with
  // one decimal to 10.3.
  EXPECT_EQ(l[5], "UN NOMBRE   " "    2" "  10.3");
  // A number wider than its field is never cut: 123456 takes six places in a field of five and
  // pushes the rest of the line to the right.
  EXPECT_EQ(l[6], "X           " "123456" "1234567.0");
  // The total adds the unrounded amounts, 10.25 + 1234567 = 1234577.25. It keeps two decimals and
  // 12 places although the amount column has 6 and 1.
  EXPECT_EQ(l[8], QString(18, u' ') + "  1234577.25");
  EXPECT_EQ(l[9], ".");
}

TEST(LineasComanda, AnEmptySaleStillHasItsHeaderAndAZeroTotal) {
  const std::vector<QString> l = lineas_comanda(k40, Comanda{"5", QDate(2024, 1, 1), {}, {}});
  // Five header lines, a rule, the total and four dots make 11; the items simply add nothing.
  ASSERT_EQ(l.size(), 11u);
  EXPECT_EQ(l[3], "");  // shown, never printed
  EXPECT_EQ(l[6], QString(36, u' ') + "0.00");
  EXPECT_EQ(pausa_eco(l[3]), 0.05);
  EXPECT_EQ(pausa_eco(l[0]), 0.2);
}

TEST(LineasComanda, FormatComesFromTheSession) {
  Session s;
  s.c_ancho = 50;
  s.c_an_01 = 12;
  s.c_avance = 9;
  FormatoComanda f = FormatoComanda::de(s);
  EXPECT_EQ(f.ancho, 50);
  EXPECT_EQ(f.producto, 12);
  EXPECT_EQ(f.avance, 9);
  EXPECT_EQ(f.dec_cantidad, s.c_an_03);
}

TEST(PanelEco, NewestOnTopOldestDropsOff) {
  PanelEco p;
  // Of 40 lines pushed, 8 to 40 remain, which makes 33 rows.
  for (int i = 1; i <= 40; ++i) p.empuja(QString::number(i));
  ASSERT_EQ(p.filas().size(), size_t(PanelEco::kLineas));
  EXPECT_EQ(p.filas().front(), "40");
  EXPECT_EQ(p.filas().back(), "8");
}

struct LeeComandaTest : DatosTest {};

TEST_F(LeeComandaTest, TheCountersSaleWithTheTicketLines) {
  ASSERT_TRUE(db_->abrir("facturas"));
  add("facturas", {"0000000006", "20240304", "", "OTRO"});
  add("facturas", {"0000000007", "20240305", "", "ANA"});
  ASSERT_TRUE(db_->abrir("ticket"));
  ASSERT_TRUE(tabla("ticket").append({Value::of_text("P1"), Value::of_text("CAFE"), Value::of_number("2"),
                                      Value::of_number("116"), Value::of_number("100"), Value::of_number("16"),
                                      Value::of_number("232")}).is_ok());
  ASSERT_TRUE(db_->abrir("xcontrol"));
  EXPECT_FALSE(lee_comanda(*db_));  // no company row: no counter
  ASSERT_TRUE(tabla("xcontrol").append_blank().is_ok());
  // The control row's number picks the sale. Number 6 is stored first, so reading the first row
  // would give the wrong customer.
  ASSERT_TRUE(tabla("xcontrol").replace("factura", Value::of_text("0000000007")).is_ok());
  auto c = lee_comanda(*db_);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->numero, "0000000007");
  EXPECT_EQ(c->fecha, QDate(2024, 3, 5));
  EXPECT_EQ(c->nombre, "ANA");
  ASSERT_EQ(c->renglones.size(), 1u);
  EXPECT_EQ(c->renglones[0].nombre, "CAFE");
  EXPECT_EQ(c->renglones[0].venta, dec("232"));
  // xcontrol was selected before the call and must be selected again after it, although other
  // tables were read.
  EXPECT_EQ(db_->seleccionada(), "xcontrol");
}

}  // namespace
}  // namespace qv::test
