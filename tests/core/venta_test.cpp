// The sale in progress: lines built from products and buttons, the messages in their order,
// totals in both currencies, quantity changes and discarding, all kept in `ticket` on disk.
#include <gtest/gtest.h>

#include <tuple>

#include "case_name.h"
#include "frame_testing.h"
#include "frame/mascaras.h"
#include "pos/venta.h"

namespace qv::test {
namespace {

using dbf::Value;
using namespace qv::pos;

// The parse result is dereferenced without a check, so the text must be a valid decimal literal.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

// Each test starts from one row of VAT rates, a control row holding the last ticket number and
// four products, with all tables closed again. The calls under test therefore have to open what
// they need themselves. The sale state and the date live in the fixture, so consecutive calls
// within a test act on the same sale.
struct VentaTest : DatosTest {
  void SetUp() override {
    DatosTest::SetUp();
    ASSERT_TRUE(db_->abrir("xivas"));
    // The row is dated before `hoy_`, so its rates can apply to the sales made here; products with
    // letter A are taxed at the 16.
    ASSERT_TRUE(tabla("xivas").append({Value::of_date("20200101"), Value::of_number("16"), Value::of_number("8"),
                                        Value::of_number("31"), Value::of_number("0")}).is_ok());
    ASSERT_TRUE(db_->abrir("xcontrol"));
    ASSERT_TRUE(tabla("xcontrol").append_blank().is_ok());
    // The total tests expect this text back unchanged as `ultimoticket`, leading zeros included.
    ASSERT_TRUE(tabla("xcontrol").replace("factura", Value::of_text("00000042")).is_ok());
    // 116.00 splits evenly at 16 percent: 116 / 1.16 = 100.00 of base and 16.00 of VAT, so
    // rounding plays no part in the line tests.
    producto("P116", "ALT116", "A", "116.00");
    producto("PEX", "", "", "116.00");
    producto("PD", "", "D", "116.00");
    producto("P10", "", "A", "10.00");
    db_->cerrar_todo();
  }
  // `nombre` is a named local because the row takes a plain pointer to its text, which must stay
  // valid until `pon_fila` returns.
  void producto(const char* codigo, const char* alterno, const char* iva, const char* precio) {
    const std::string nombre = std::string("PRODUCTO ") + codigo;
    pon_fila(*db_, "almacen",
             {{"codigo", codigo}, {"alterno", alterno}, {"nombre", nombre.c_str()}, {"iva", iva}, {"precio", precio}});
  }
  void boton(const char* menu, const char* digito, const char* codigo) {
    ASSERT_TRUE(db_->abrir("botones"));
    add("botones", {menu, digito, codigo, "BOTON"});
  }
  // Returns the messages the entry produced; an empty list means the line was added without any.
  // `estado_` is passed along, so the call may move the current line.
  std::vector<QString> agrega(const char* entrada) { return agregar(*db_, estado_, QString(entrada), hoy_); }
  EstadoVenta estado_;
  QDate hoy_{2024, 3, 5};
};

// Expected unit amounts for one entry. The price and the line total are 116 in every case, so the
// test holds them itself.
struct LineaCase {
  const char* name;
  const char* entrada;
  const char* codigo;
  const char* base;
  const char* iva;
  const char* exento;
};
struct LineaTest : VentaTest, ::testing::WithParamInterface<LineaCase> {};

TEST_P(LineaTest, StoresUnitAmountsFromTheVatLetter) {
  const LineaCase& c = GetParam();
  EXPECT_TRUE(agrega(c.entrada).empty());
  auto lineas = renglones(*db_);
  ASSERT_EQ(lineas.size(), 1u);
  EXPECT_EQ(lineas[0].codigo, c.codigo);
  EXPECT_EQ(lineas[0].cantidad, Decimal(1));
  EXPECT_EQ(lineas[0].precio, dec("116"));
  EXPECT_EQ(lineas[0].venta, dec("116"));
  EXPECT_EQ(lineas[0].base, dec(c.base));
  EXPECT_EQ(lineas[0].iva, dec(c.iva));
  EXPECT_EQ(lineas[0].exento, dec(c.exento));
  // Adding a line also makes it the current one, identified by its row in `ticket`; the quantity
  // and removal calls then act on it.
  EXPECT_EQ(estado_.actual, lineas[0].fila);
}

// Only letter A splits the price, into 100.00 and 16.00. A blank letter puts the whole 116.00 in
// both base and exempt, while D puts it in base alone. An entry by the alternative code is stored
// under the main code.
INSTANTIATE_TEST_SUITE_P(Cases, LineaTest, ::testing::Values(
    LineaCase{"letter_a_at_16", "P116", "P116", "100.00", "16.00", "0"},
    LineaCase{"blank_letter_is_exempt", "PEX", "PEX", "116.00", "0", "116.00"},
    LineaCase{"letter_d_neither_taxed_nor_exempt", "PD", "PD", "116.00", "0", "0"},
    LineaCase{"alternative_code_same_line", "ALT116", "P116", "100.00", "16.00", "0"}),
  CaseName());

struct ImportesCase { const char* name; const char* precio; const char* letra; const char* r; const char* base, *iva, *exento; };
struct ImportesTest : ::testing::TestWithParam<ImportesCase> {};

// `r` is the rate in percent. Base and VAT are rounded separately, so they need not add up to the
// price: the first case gives 0.13 + 0.08 = 0.21 for a price of 0.20.
TEST_P(ImportesTest, RoundsEachAmountHalfAwayFromZero) {
  const ImportesCase& c = GetParam();
  Importes i = importes_linea(dec(c.precio), c.letra, dec(c.r));
  EXPECT_EQ(i.base, dec(c.base));
  EXPECT_EQ(i.iva, dec(c.iva));
  EXPECT_EQ(i.exento, dec(c.exento));
}

// At 16 percent, 1.00 / 1.16 = 0.862..., stored as 0.86, and the VAT of 0.137... becomes 0.14; the
// lower-case letter counts like the capital. A rate of -100 would make the divisor 1 + r/100 zero,
// so the price is expected whole as base, without VAT.
INSTANTIATE_TEST_SUITE_P(Cases, ImportesTest, ::testing::Values(
    // 0.20 / 1.6 = 0.125 exactly: both halves go up, the VAT taken from the unrounded base.
    ImportesCase{"half_cent_base", "0.20", "B", "60", "0.13", "0.08", "0"},
    ImportesCase{"one_at_16", "1.00", "a", "16", "0.86", "0.14", "0"},
    ImportesCase{"letter_at_zero_rate", "5.00", "C", "0", "5.00", "0", "0"},
    ImportesCase{"damaged_rate_minus_100", "5.00", "A", "-100", "5.00", "0", "0"}),
  CaseName());

// `codigo_boton` counts only when `con_boton` is set; the button is then always key 1 of menu A.
struct AvisoCase { const char* name; bool con_boton; const char* codigo_boton; const char* entrada; std::vector<QString> avisos; };
struct AvisoTest : VentaTest, ::testing::WithParamInterface<AvisoCase> {};

// The whole list is compared, so an extra, missing or swapped message fails the case.
TEST_P(AvisoTest, ShowsTheMessagesInOrderAndLeavesTheSale) {
  const AvisoCase& c = GetParam();
  if (c.con_boton) boton("A", "1", c.codigo_boton);
  EXPECT_EQ(agrega(c.entrada), c.avisos);
  EXPECT_TRUE(renglones(*db_).empty());
}

// A digit is looked up as a button first. With no button for it, two messages follow: the button
// is not assigned, and then there is nothing to search for. A button that exists but names an
// unknown product gives only the message of a code not found, the same as typing that code. Blanks
// alone count as no code.
INSTANTIATE_TEST_SUITE_P(Cases, AvisoTest, ::testing::Values(
    AvisoCase{"unassigned_button", false, "", "1", {kBotonNoAsignado, kNadaParaBuscar}},
    AvisoCase{"button_of_another_menu_key", true, "P116", "2", {kBotonNoAsignado, kNadaParaBuscar}},
    AvisoCase{"button_to_unknown_code", true, "NOEXISTE", "1", {kCodigoNoEncontrado}},
    AvisoCase{"unknown_code", false, "", "XYZ", {kCodigoNoEncontrado}},
    AvisoCase{"blank_code", false, "", "   ", {kNadaParaBuscar}}),
  CaseName());

// Both menus have a key 1, so only `elmenu` decides between PEX and P116.
TEST_F(VentaTest, ButtonOfTheCurrentMenuAddsItsProduct) {
  boton("A", "1", "PEX");
  boton("B", "1", "P116");
  estado_.elmenu = "B";
  EXPECT_TRUE(agrega("1").empty());
  auto lineas = renglones(*db_);
  ASSERT_EQ(lineas.size(), 1u);
  EXPECT_EQ(lineas[0].codigo, "P116");
}

// A repeated product is not merged into its earlier line: two scans give two lines of quantity 1.
// The total is 2 x 116 = 232, which at a rate of 2 is 116 in the other currency.
TEST_F(VentaTest, TwoScansGiveTwoLinesAndTotals) {
  EXPECT_TRUE(agrega("P116").empty());
  EXPECT_TRUE(agrega("P116").empty());
  Totales t = recalcula(*db_, estado_, dec("2"));
  EXPECT_EQ(t.renglones, 2);
  EXPECT_EQ(t.nrodeitems, Decimal(2));
  EXPECT_EQ(t.totalticket, dec("232"));
  EXPECT_EQ(t.totaldivisas, dec("116"));
  EXPECT_EQ(t.ultimoticket, "00000042");
  EXPECT_EQ(estado_.actual, renglones(*db_).back().fila);
}

struct DivisaCase { const char* name; const char* tasa; const char* divisas; };
struct DivisaTest : VentaTest, ::testing::WithParamInterface<DivisaCase> {};

TEST_P(DivisaTest, DividesTheTotalByTheRate) {
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(agrega("P10").empty());
  // This line is current after the scan, so `quita` removes it and not one of the seven. The
  // totals must then skip a removed row lying between live ones.
  ASSERT_TRUE(agrega("PEX").empty());
  ASSERT_TRUE(quita(*db_, estado_));  // 7 x 10 left
  ASSERT_TRUE(agrega("P10").empty());
  ASSERT_TRUE(fija_cantidad(*db_, estado_, dec("0.3")));  // 3.00 more: 73.00
  Totales t = recalcula(*db_, estado_, dec(GetParam().tasa));
  EXPECT_EQ(t.totalticket, dec("73"));
  EXPECT_EQ(t.totaldivisas, dec(GetParam().divisas));
  // The last quantity comes from the line added last, 0.3, and not from the sum of quantities.
  EXPECT_EQ(t.cantidad_ultima, dec("0.3"));
}

// The total is always 73: 73 / 36.5 = 2, 73 / 0.5 = 146 and 73 / 0.0001 = 730000. Zero and
// negative rates are replaced by 1, which leaves 73 and avoids a division by zero.
INSTANTIATE_TEST_SUITE_P(Cases, DivisaTest, ::testing::Values(
    DivisaCase{"rate_36_5", "36.5", "2"},
    DivisaCase{"zero_rate_counts_as_one", "0", "73"},
    DivisaCase{"negative_rate_counts_as_one", "-4", "73"},
    DivisaCase{"rate_below_one_multiplies", "0.5", "146"},
    DivisaCase{"tiny_rate", "0.0001", "730000"}),
  CaseName());

// Both keys move the quantity by a whole unit and keep the fraction: 2.5 to 3.5 and back. The line
// total follows, 3.5 x 10 = 35.
TEST_F(VentaTest, SumaAndRestaChangeTheCurrentLine) {
  ASSERT_TRUE(agrega("P10").empty());
  ASSERT_TRUE(fija_cantidad(*db_, estado_, dec("2.5")));
  ASSERT_TRUE(suma(*db_, estado_));
  auto l = renglones(*db_);
  EXPECT_EQ(l[0].cantidad, dec("3.5"));
  EXPECT_EQ(l[0].venta, dec("35"));
  Resta r = resta(*db_, estado_);
  EXPECT_TRUE(r.cambio);
  EXPECT_FALSE(r.pregunta);
  EXPECT_EQ(renglones(*db_)[0].cantidad, dec("2.5"));
}

// `resta` never takes the last unit itself; it hands back a question and leaves the line alone.
// The caller removes the line with `quita` once the answer is yes.
TEST_F(VentaTest, RestaAtOneAsksAndChangesNothing) {
  ASSERT_TRUE(agrega("P10").empty());
  Resta r = resta(*db_, estado_);
  EXPECT_FALSE(r.cambio);
  EXPECT_EQ(r.pregunta, kDeseaBorrar);
  EXPECT_EQ(renglones(*db_)[0].cantidad, Decimal(1));
  ASSERT_TRUE(quita(*db_, estado_));  // the answer Yes
  EXPECT_TRUE(renglones(*db_).empty());
}

// With an empty sale `resta` gives no question either, so the screen has nothing to ask.
TEST_F(VentaTest, KeysDoNothingWithoutLines) {
  EXPECT_FALSE(suma(*db_, estado_));
  EXPECT_FALSE(resta(*db_, estado_).pregunta);
  EXPECT_FALSE(quita(*db_, estado_));
  EXPECT_FALSE(fija_cantidad(*db_, estado_, Decimal(3)));
  EXPECT_FALSE(pregunta_borrar_ticket(*db_));
}

// The refusal must come before the row changes, so the line keeps its quantity of 1.
TEST_F(VentaTest, QuantityThatDoesNotFitIsRefusedAndKept) {
  ASSERT_TRUE(agrega("P10").empty());
  EXPECT_FALSE(fija_cantidad(*db_, estado_, dec("999999999999")));
  EXPECT_EQ(renglones(*db_)[0].cantidad, Decimal(1));
}

TEST_F(VentaTest, DiscardedSaleEmptiesAtTheNextRecompute) {
  ASSERT_TRUE(agrega("P10").empty());
  EXPECT_EQ(pregunta_borrar_ticket(*db_), kConfirmeBorrado);
  // `borra_ticket` gets only the state, not the data, so the rows are still in `ticket` after it.
  // The next `recalcula` removes them and clears `swticketnuevo`; without that clearing, the
  // following sale would be emptied as well.
  borra_ticket(estado_);
  Totales t = recalcula(*db_, estado_, Decimal(1));
  EXPECT_FALSE(estado_.swticketnuevo);
  EXPECT_EQ(t.renglones, 0);
  EXPECT_EQ(t.totalticket, Decimal());
  EXPECT_TRUE(renglones(*db_).empty());
}

// `agregar` has to honour the flag by itself, before it adds the line. If only `recalcula` did,
// P10 would still be there beside P116.
TEST_F(VentaTest, StoredSaleIsNotCarriedIntoTheNextOne) {
  ASSERT_TRUE(agrega("P10").empty());
  estado_.swticketnuevo = true;  // set by checkout; a scan comes before the recompute
  ASSERT_TRUE(agrega("P116").empty());
  auto l = renglones(*db_);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].codigo, "P116");
}

TEST_F(VentaTest, SaleSurvivesReopening) {
  ASSERT_TRUE(agrega("P10").empty());
  ASSERT_TRUE(agrega("PD").empty());
  db_.reset();
  db_.emplace(dir_);
  // A fresh state knows nothing of the earlier lines, so both can only come from the disk: 10 +
  // 116 = 126.
  EstadoVenta nuevo;
  Totales t = recalcula(*db_, nuevo, Decimal(1));
  EXPECT_EQ(t.renglones, 2);
  EXPECT_EQ(t.totalticket, dec("126"));
}

// The scans start after the rows of earlier sales; what they find must be what a scan from
// the first row finds, through discarded sales, removals and a reopened table.
TEST_F(VentaTest, ScansFromTheFirstLiveRowSeeTheWholeSale) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(agrega("P10").empty());
  borra_ticket(estado_);
  (void)recalcula(*db_, estado_, Decimal(1));
  // The three discarded rows keep their places in the table, so the first row a new sale can use
  // is 4.
  EXPECT_EQ(estado_.primera, 4u);
  ASSERT_TRUE(agrega("P116").empty());
  ASSERT_TRUE(agrega("PD").empty());
  // The last scan left PD in row 5 as the current line; pointing back to row 4 makes `quita`
  // remove P116, and the first live row moves on to 5.
  estado_.actual = renglones(*db_).front().fila;
  ASSERT_TRUE(quita(*db_, estado_));  // the first line of the new sale
  std::vector<Renglon> lineas;
  Totales t = recalcula(*db_, estado_, Decimal(1), &lineas);
  EXPECT_EQ(estado_.primera, 5u);
  ASSERT_EQ(lineas.size(), 1u);
  EXPECT_EQ(lineas[0].codigo, "PD");
  EXPECT_EQ(t.totalticket, dec("116"));
  // A table that shrank under the state (packed elsewhere) is read from its start.
  estado_.primera = 99;
  // Row 99 lies past the five rows of the table. The scan falls back to the start, finds the one
  // live line and corrects `primera` to 5.
  EXPECT_EQ(recalcula(*db_, estado_, Decimal(1)).renglones, 1);
  EXPECT_EQ(estado_.primera, 5u);
}

// `suma_renglon` updates existing totals with one line, sparing a full scan. Here 25 + 116 = 141
// with 3.5 items, and every figure must equal what `recalcula` finds from a fresh state.
TEST_F(VentaTest, AddingOneLineToTheTotalsMatchesARecompute) {
  ASSERT_TRUE(agrega("P10").empty());
  ASSERT_TRUE(fija_cantidad(*db_, estado_, dec("2.5")));
  Totales t = recalcula(*db_, estado_, dec("36.5"));
  ASSERT_TRUE(agrega("P116").empty());
  auto r = renglon(*db_, estado_.actual);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->codigo, "P116");
  suma_renglon(t, *r, dec("36.5"));
  EstadoVenta otro;
  Totales todo = recalcula(*db_, otro, dec("36.5"));
  EXPECT_EQ(t.renglones, todo.renglones);
  EXPECT_EQ(t.nrodeitems, todo.nrodeitems);
  EXPECT_EQ(t.totalticket, todo.totalticket);
  EXPECT_EQ(t.totaldivisas, todo.totaldivisas);
  EXPECT_EQ(t.cantidad_ultima, Decimal(1));
  // A row number outside the table gives an empty result, not an error.
  EXPECT_FALSE(renglon(*db_, 999));
}

// Lines whose amounts add up past what a total can hold (a damaged or absurd price) neither stop
// the recompute nor the line-by-line path: the total shows as overflowed and the lines stay.
TEST_F(VentaTest, TotalsPastTheRangeShowOverflowedInsteadOfStopping) {
  producto("PMAX", "", "", "9000000000000.00");
  ASSERT_TRUE(agrega("PMAX").empty());
  Totales t = recalcula(*db_, estado_, Decimal(1));
  ASSERT_TRUE(agrega("PMAX").empty());
  auto r = renglon(*db_, estado_.actual);
  ASSERT_TRUE(r);
  EXPECT_NO_THROW(suma_renglon(t, *r, Decimal(1)));
  Totales todo;
  EXPECT_NO_THROW(todo = recalcula(*db_, estado_, Decimal(1)));
  for (const Totales& x : {t, todo}) {
    EXPECT_EQ(x.renglones, 2);
    EXPECT_EQ(masked_text(x.totalticket, kXpic1), "***.***.***.***,**");
  }
  EXPECT_EQ(renglones(*db_).size(), 2u);
}

// The same with rates of the day below 1: the division by the rate saturates like the sums, on
// the recompute and on the line-by-line path alike.
struct DesbordeCase { const char* name; const char* precio; int lineas; const char* tasa; const char* total, *divisas; };
struct DesbordeTest : VentaTest, ::testing::WithParamInterface<DesbordeCase> {};

TEST_P(DesbordeTest, RateDivisionSaturatesInsteadOfThrowing) {
  const DesbordeCase& c = GetParam();
  producto("PBIG", "", "", c.precio);
  Totales t;
  for (int i = 0; i < c.lineas; ++i) {
    ASSERT_TRUE(agrega("PBIG").empty());
    auto r = renglon(*db_, estado_.actual);
    ASSERT_TRUE(r);
    EXPECT_NO_THROW(suma_renglon(t, *r, dec(c.tasa)));
  }
  Totales todo;
  EXPECT_NO_THROW(todo = recalcula(*db_, estado_, dec(c.tasa)));
  for (const Totales& x : {t, todo}) {
    EXPECT_EQ(x.renglones, c.lineas);
    EXPECT_EQ(masked_text(x.totalticket, kXpic1), c.total);
    EXPECT_EQ(masked_text(x.totaldivisas, kXpic1), c.divisas);
  }
}

// The second case overflows only in the division: 1,000,000,000 / 0.0001 has fourteen integer
// digits, more than the twelve the mask shows, while the total itself still fits. In the third,
// 100 / 0.0001 = 1,000,000 fits and is shown padded to the mask's width.
INSTANTIATE_TEST_SUITE_P(Cases, DesbordeTest, ::testing::Values(
    DesbordeCase{"two_huge_lines_at_half", "9000000000000.00", 2, "0.5", "***.***.***.***,**", "***.***.***.***,**"},
    DesbordeCase{"one_line_at_a_tiny_rate", "1000000000.00", 1, "0.0001", "  1.000.000.000,00", "***.***.***.***,**"},
    DesbordeCase{"fits_at_a_tiny_rate", "100.00", 1, "0.0001", "            100,00", "      1.000.000,00"}),
  CaseName());

TEST_F(VentaTest, LastSalePanelShowsTheLatestDateLastStored) {
  EXPECT_TRUE(panel_ultimo_ticket(*db_).empty());
  ASSERT_TRUE(db_->abrir("facturas"));
  // Tickets 2 and 3 share the latest date, and 3 wins because it was stored later. Ticket 4 is the
  // last row but has an older date, so taking simply the last row would show 99.
  for (auto [numero, fecha, venta] : {std::tuple{"1", "20240305", "10"}, std::tuple{"2", "20240306", "1234.5"},
                                      std::tuple{"3", "20240306", "20"}, std::tuple{"4", "20240301", "99"}}) {
    ASSERT_TRUE(tabla("facturas").append_blank().is_ok());
    ASSERT_TRUE(tabla("facturas").replace("numero", Value::of_text(numero)).is_ok());
    ASSERT_TRUE(tabla("facturas").replace("fecha", Value::of_date(fecha)).is_ok());
    ASSERT_TRUE(tabla("facturas").replace("venta", Value::of_number(venta)).is_ok());
  }
  auto p = panel_ultimo_ticket(*db_);
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[0], "Totales Último Ticket");
  EXPECT_EQ(p[1], "");
  EXPECT_EQ(p[5], "------------------------------");
  EXPECT_EQ(p[6].left(8), "Venta:  ");
  EXPECT_EQ(p[6].mid(8).trimmed(), "20,00");  // display convention
}

// `hace` is the age of the last Z in seconds: negative means a time in the future, and no value
// means there has been none.
struct ZCase { const char* name; std::optional<qint64> hace; bool pendiente; };
struct ZTest : ::testing::TestWithParam<ZCase> {};

TEST_P(ZTest, DueWhenNeverOrADayAway) {
  const QDateTime ahora(QDate(2024, 3, 5), QTime(12, 0));
  std::optional<QDateTime> z;
  if (GetParam().hace) z = ahora.addSecs(-*GetParam().hace);
  EXPECT_EQ(z_pendiente(z, ahora), GetParam().pendiente);
}

// The limit is 86400 seconds in either direction and belongs to the due side; one second less is
// not due. A date a full day ahead is due too, so a wrong clock cannot silence the reminder for
// long.
INSTANTIATE_TEST_SUITE_P(Cases, ZTest, ::testing::Values(
    ZCase{"never", std::nullopt, true},
    ZCase{"just_now", 0, false},
    ZCase{"last_second_of_the_day", 86399, false},
    ZCase{"a_full_day_ago", 86400, true},
    ZCase{"a_day_in_the_future", -86400, true},
    ZCase{"in_the_future_within_a_day", -86399, false}),
  CaseName());

// At noon on the 5th, a Z from 08:00 that day is four hours old and leaves the flag clear; one
// from 08:00 on the 3rd is 52 hours old, so the call returns true and sets it.
TEST_F(VentaTest, ZReminderReadsThePrinterRowAndSetsTheFlag) {
  const QDateTime ahora(QDate(2024, 3, 5), QTime(12, 0));
  Session s;
  ASSERT_TRUE(db_->abrir("impresora"));
  ASSERT_TRUE(tabla("impresora").go_to(1).is_ok());
  ASSERT_TRUE(tabla("impresora").replace("fecha", Value::of_datetime("20240305080000")).is_ok());
  EXPECT_FALSE(revisa_z(*db_, s, ahora));
  EXPECT_FALSE(s.swimprimez);
  // This relies on `revisa_z` leaving `impresora` open and on row 1, since the test does not
  // position it again.
  ASSERT_TRUE(tabla("impresora").replace("fecha", Value::of_datetime("20240303080000")).is_ok());
  EXPECT_TRUE(revisa_z(*db_, s, ahora));
  EXPECT_TRUE(s.swimprimez);
}

}  // namespace
}  // namespace qv::test
