// VAT percentages by date and exchange rates: the backward walk of eliva, the first unbroken run
// of f_cambio, the day's rate, the foreign equivalents, and the tables left as the caller had them.
#include <gtest/gtest.h>

#include "case_name.h"
#include "frame_testing.h"
#include "tax/cambio.h"
#include "tax/iva.h"

namespace qv::test {
namespace {

using dbf::Value;

// Text that is not a day in this format, the empty string included, gives a null QDate; the
// f_cambio case with an empty date depends on that.
QDate d(const char* ddmmyyyy) { return QDate::fromString(QString::fromLatin1(ddmmyyyy), "dd.MM.yyyy"); }
// The parse result is dereferenced unchecked, so the literal passed in has to be a valid number.
Decimal n(const char* text) { return *Decimal::parse(std::string_view(text)); }

// Rows land in a table in the order the helpers are called, and the lookups under test depend on
// row position, so the order of iva() and moneda() calls is part of what a test says.
struct TasasTest : DatosTest {
  // One `xivas` row; an empty date text leaves the date blank.
  void iva(const char* fecha, const char* a, const char* b = "0", const char* c = "0", const char* dd = "0") {
    // Dates are typed as dd.MM.yyyy but stored as yyyyMMdd: "01.04.2022" becomes "20220401". Empty
    // text skips the conversion and is stored as it is.
    std::string f = *fecha ? dbf_fecha(fecha) : std::string();
    row("xivas", {Value::of_date(f), Value::of_number(a), Value::of_number(b), Value::of_number(c),
                  Value::of_number(dd)});
  }
  // The date comes first in the arguments, but the row takes both codes and the factor ahead of
  // it; the fifth column is filled with 0.
  void moneda(const char* fecha, const char* desde, const char* hacia, const char* factor) {
    std::string f = *fecha ? dbf_fecha(fecha) : std::string();
    row("moneda", {Value::of_text(desde), Value::of_text(hacia), Value::of_number(factor), Value::of_date(f),
                   Value::of_number("0")});
  }
  // Removes whatever row is last at that moment, so it has to be called right after adding the row
  // to drop. It leaves the table closed, even if the test had opened it.
  void borra_ultima(const char* tabla_) {
    ASSERT_TRUE(db_->abrir(tabla_));
    ASSERT_TRUE(tabla(tabla_).go_bottom().is_ok());
    ASSERT_TRUE(tabla(tabla_).remove().is_ok());
    db_->cerrar(tabla_);
  }
  static std::string dbf_fecha(const char* ddmmyyyy) { return d(ddmmyyyy).toString("yyyyMMdd").toStdString(); }
  // A table found closed is closed again and one found open stays open, so setting up rows does
  // not disturb the tests about open tables. A failed ASSERT returns from this helper, not from
  // the test that called it.
  void row(const char* t, std::vector<Value> values) {
    bool abierta = db_->abierta(t);
    ASSERT_TRUE(db_->abrir(t));
    Status s = tabla(t).append(values);
    ASSERT_TRUE(s.is_ok()) << s.message();
    if (!abierta) db_->cerrar(t);
  }
};

// --- eliva ---------------------------------------------------------------------------------

struct IvaCase {
  const char* name;
  // Rows in the order they are entered, which need not be date order: one case puts a 2024 row
  // before a 2020 one.
  std::vector<std::array<const char*, 3>> filas;  // fecha, iva_a, iva_d
  const char* fecha;
  const char* codigo;
  const char* esperado;
};

class ElivaTest : public TasasTest, public ::testing::WithParamInterface<IvaCase> {};

// The expected values fit a walk up from the last row that passes rows dated on or after the asked
// day and takes the topmost one passed. For 15.03.2022 it passes the 2022 row, stops at the 2020
// row and answers 16. If the last row is already earlier than the asked day, that last row
// answers.
TEST_P(ElivaTest, WalksBackFromTheLastRow) {
  // Rates B and C are fixed at 8 and 20 for the whole suite, which is where code_b and code_c get
  // their expected values; A and D come from the case.
  for (const auto& f : GetParam().filas) iva(f[0], f[1], "8", "20", f[2]);
  EXPECT_EQ(eliva(*db_, d(GetParam().fecha), QString::fromLatin1(GetParam().codigo)), n(GetParam().esperado));
}

const std::vector<std::array<const char*, 3>> kDosAnios = {{"01.01.2020", "12", "1"}, {"01.04.2022", "16", "2"}};

// With two rows on 01.04.2022, asking for that day passes both and gives the first, 16; asking a
// day later stops at once on the last, 15. An undated last row counts as earlier than the asked
// day, so its zeros win. Codes match in either letter case, while blank, unknown and two-letter
// codes give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElivaTest,
    ::testing::Values(IvaCase{"between_rows_takes_later", kDosAnios, "15.03.2022", "A", "16"},
                      IvaCase{"after_last_takes_last", kDosAnios, "02.04.2022", "A", "16"},
                      IvaCase{"before_first_takes_first", kDosAnios, "01.12.2019", "A", "12"},
                      IvaCase{"end_of_gap_takes_later", kDosAnios, "31.12.2021", "A", "16"},
                      IvaCase{"on_first_row_date", kDosAnios, "01.01.2020", "A", "12"},
                      IvaCase{"lower_case_code", kDosAnios, "01.12.2019", "a", "12"},
                      IvaCase{"code_b", kDosAnios, "01.12.2019", "b", "8"},
                      IvaCase{"code_c", kDosAnios, "01.12.2019", "C", "20"},
                      IvaCase{"perceived_after_last", kDosAnios, "01.01.2030", "D", "2"},
                      IvaCase{"blank_code_is_exempt", kDosAnios, "01.12.2019", " ", "0"},
                      IvaCase{"empty_code_is_exempt", kDosAnios, "01.12.2019", "", "0"},
                      IvaCase{"other_code_is_zero", kDosAnios, "01.12.2019", "X", "0"},
                      IvaCase{"two_letters_are_no_code", kDosAnios, "01.12.2019", "AB", "0"},
                      IvaCase{"single_row_any_date", {{"01.01.2020", "12", "0"}}, "01.01.2099", "A", "12"},
                      IvaCase{"single_row_earlier_date", {{"01.01.2020", "12", "0"}}, "01.01.1990", "A", "12"},
                      IvaCase{"same_date_first_entered_wins_on_it",
                              {{"01.04.2022", "16", "0"}, {"01.04.2022", "15", "0"}}, "01.04.2022", "A", "16"},
                      IvaCase{"same_date_last_entered_after_it",
                              {{"01.04.2022", "16", "0"}, {"01.04.2022", "15", "0"}}, "02.04.2022", "A", "15"},
                      IvaCase{"empty_date_last_row_gives_zeros",
                              {{"01.01.2020", "12", "0"}, {"", "0", "0"}}, "01.12.2019", "A", "0"},
                      IvaCase{"out_of_order_rows_before_stop_not_consulted",
                              {{"01.01.2018", "9", "0"}, {"01.01.2024", "20", "0"}, {"01.01.2020", "12", "0"}},
                              "01.06.2021", "A", "12"},
                      IvaCase{"empty_table", {}, "01.01.2020", "A", "0"}),
    CaseName{});

TEST_F(TasasTest, ElivaTextDateIsConvertedAndBadTextTakesFirstRow) {
  for (const auto& f : kDosAnios) iva(f[0], f[1]);
  EXPECT_EQ(eliva(*db_, u"01.12.2019", u"A"), n("12"));
  // Slashes and a two-digit year are accepted. The year has to be read as 2022: a day in 1922
  // would lie before both rows and give 12.
  EXPECT_EQ(eliva(*db_, u"15/03/22", u"A"), n("16"));
  EXPECT_EQ(eliva(*db_, u"31.02.2022", u"A"), n("12"));  // no such day: the empty date
  // Text that is no date acts as an empty date. Neither row is earlier than that, so the walk runs
  // up to the first row.
  EXPECT_EQ(eliva(*db_, u"basura", u"A"), n("12"));
}

TEST_F(TasasTest, ElivaSkipsDeletedRows) {
  iva("01.01.2020", "12");
  iva("01.04.2022", "16");
  borra_ultima("xivas");
  // With the 2022 row still live the answer would be 16; once it is deleted, the walk has to start
  // from the 2020 row.
  EXPECT_EQ(eliva(*db_, d("02.04.2022"), u"A"), n("12"));
}

// Above 1 the multiplier is 1 + rate/100, so 16 gives 1.16. The limit itself is excluded: a rate
// of exactly 1 gives 1, not 1.01, and negative rates do not lower the price.
TEST_F(TasasTest, MultiplierCountsRatesOfOneOrLessAsZero) {
  EXPECT_EQ(multiplicador_iva(n("16")), n("1.16"));
  EXPECT_EQ(multiplicador_iva(n("1.01")), n("1.0101"));
  EXPECT_EQ(multiplicador_iva(n("1")), n("1"));
  EXPECT_EQ(multiplicador_iva(n("0.5")), n("1"));
  EXPECT_EQ(multiplicador_iva(n("-3")), n("1"));
}

// --- f_cambio ------------------------------------------------------------------------------

struct CambioCase {
  const char* name;
  const char* fecha;
  const char* desde;
  const char* hacia;
  const char* esperado;
};

class FCambioTest : public TasasTest, public ::testing::WithParamInterface<CambioCase> {
 protected:
  void SetUp() override {
    // The rows below are written through db_, so the base fixture's set-up has to come first.
    TasasTest::SetUp();
    moneda("01.03.2024", "USD", "BS", "36");
    moneda("05.03.2024", "USD", "BS", "37");
    // This row of another pair splits the USD rows into two runs. Without it, the USD rate on
    // 08.03.2024 would be 38 instead of 37.
    moneda("06.03.2024", "EUR", "BS", "40");
    moneda("07.03.2024", "USD", "BS", "38");
  }
};

// A row belongs to the run when both codes match and its date is not after the asked day. Rows
// before the first match are skipped, as the EUR case shows, and the run ends at the first row
// that fails. On 04.03.2024 the row of the 5th is too late, so 36 answers. With no run at all the
// rate is 1.
TEST_P(FCambioTest, LastRowOfTheFirstUnbrokenRun) {
  const CambioCase& c = GetParam();
  EXPECT_EQ(f_cambio(*db_, d(c.fecha), QString::fromLatin1(c.desde), QString::fromLatin1(c.hacia)), n(c.esperado));
}

INSTANTIATE_TEST_SUITE_P(Cases, FCambioTest,
                         ::testing::Values(CambioCase{"inside_first_run", "04.03.2024", "USD", "BS", "36"},
                                           CambioCase{"other_pair_ends_run", "08.03.2024", "USD", "BS", "37"},
                                           CambioCase{"before_every_row", "28.02.2024", "USD", "BS", "1"},
                                           CambioCase{"other_pair", "08.03.2024", "EUR", "BS", "40"},
                                           CambioCase{"on_the_row_date", "05.03.2024", "USD", "BS", "37"},
                                           CambioCase{"trailing_blanks_ignored", "04.03.2024", "USD ", "BS  ", "36"},
                                           CambioCase{"case_counts", "04.03.2024", "usd", "BS", "1"},
                                           CambioCase{"reverse_pair_has_no_row", "04.03.2024", "BS", "USD", "1"},
                                           CambioCase{"empty_date_matches_no_dated_row", "", "USD", "BS", "1"}),
                         CaseName{});

TEST_F(TasasTest, FCambioRunIsNotBrokenByDeletedRowsAndTextDatesConvert) {
  moneda("01.03.2024", "USD", "BS", "36");
  moneda("02.03.2024", "EUR", "BS", "40");
  // The EUR row has to be deleted before the next USD row is added, because the helper removes the
  // last row. If it stayed live, it would end the run at 36.
  borra_ultima("moneda");
  moneda("03.03.2024", "USD", "BS", "37");
  EXPECT_EQ(f_cambio(*db_, d("09.03.2024"), u"USD", u"BS"), n("37"));
  EXPECT_EQ(f_cambio(*db_, u"09.03.24", u"USD", u"BS"), n("37"));
  EXPECT_EQ(f_cambio(*db_, u"no es fecha", u"USD", u"BS"), n("1"));
}

TEST_F(TasasTest, AllRowsDatedTodayAnswerTodayButNotYesterday) {
  // A fixed day rather than the clock, so the result does not depend on when the test runs.
  QDate hoy = d("10.05.2025");
  moneda("10.05.2025", "USD", "BS", "36");
  moneda("10.05.2025", "USD", "BS", "37");
  moneda("10.05.2025", "EUR", "BS", "40");
  moneda("10.05.2025", "USD", "BS", "38");
  // Rows of the same day count as in force on it, and the later one in the run wins: 37 over 36,
  // with 38 cut off by the EUR row.
  EXPECT_EQ(f_cambio(*db_, hoy, u"USD", u"BS"), n("37"));
  EXPECT_EQ(f_cambio(*db_, hoy.addDays(-1), u"USD", u"BS"), n("1"));
}

TEST_F(TasasTest, UndatedRowsAnswerAnEmptyDate) {
  moneda("", "USD", "BS", "35");
  // An empty date matches a row whose own date is blank, whether it comes as a null QDate or as
  // text that cannot be read.
  EXPECT_EQ(f_cambio(*db_, QDate(), u"USD", u"BS"), n("35"));
  EXPECT_EQ(f_cambio(*db_, u"xx", u"USD", u"BS"), n("35"));
}

// --- day's rate and equivalents --------------------------------------------------------------

TEST_F(TasasTest, DaysRateIsTheFirstLiveRow) {
  // An empty table gives zero here, unlike f_cambio, which falls back to 1.
  EXPECT_EQ(cambio_del_dia(*db_), Decimal());
  moneda("01.03.2024", "USD", "BS", "36");
  moneda("05.03.2024", "USD", "BS", "37");
  EXPECT_EQ(cambio_del_dia(*db_), n("36"));
  // A row added at the end changes nothing, since position decides and not date or content.
  moneda("", "", "", "0");
  EXPECT_EQ(cambio_del_dia(*db_), n("36"));
  ASSERT_TRUE(db_->abrir("moneda"));
  ASSERT_TRUE(tabla("moneda").go_top().is_ok());
  ASSERT_TRUE(tabla("moneda").remove().is_ok());
  // With row 1 deleted, the next live row answers, and the table is still open from the removal
  // above.
  EXPECT_EQ(cambio_del_dia(*db_), n("37"));
}

TEST_F(TasasTest, EquivalentsListTargetLocalRowsWithPositiveFactor) {
  moneda("01.03.2024", "USD", "BS", "36");
  moneda("01.03.2024", "EUR", "BS", "40");
  moneda("01.03.2024", "USD", "EUR", "0.9");
  moneda("01.03.2024", "COP", "BS", "0");
  moneda("01.03.2024", "USD", "BS", "-2");
  moneda("09.03.2024", "USD", "BS", "48");
  // Each amount is 720 divided by the row's factor: 720/36 = 20, 720/40 = 18, 720/48 = 15. The USD
  // to EUR row has another target, and the factors 0 and -2 are not positive. Dates do not filter,
  // so USD is listed twice, in row order.
  auto lista = equivalentes(*db_, u"BS", n("720"));
  ASSERT_EQ(lista.size(), 3u);
  EXPECT_EQ(lista[0].moneda, "USD");
  EXPECT_EQ(lista[0].factor, n("36"));
  EXPECT_EQ(lista[0].monto, n("20"));
  EXPECT_EQ(lista[1].moneda, "EUR");
  EXPECT_EQ(lista[1].monto, n("18"));
  EXPECT_EQ(lista[2].moneda, "USD");
  EXPECT_EQ(lista[2].monto, n("15"));
}

TEST_F(TasasTest, EquivalentsCompareOverTheShorterCode) {
  moneda("01.03.2024", "USD", "BSF", "36");
  moneda("01.03.2024", "EUR", "VES", "40");
  // "BS" and "BSF" are compared over two letters and match, while "VES" does not. An empty code
  // leaves nothing to compare, so both rows match it.
  EXPECT_EQ(equivalentes(*db_, u"BS", n("72")).size(), 1u);
  EXPECT_EQ(equivalentes(*db_, u"", n("72")).size(), 2u);
  EXPECT_TRUE(equivalentes(*db_, u"COP", n("72")).empty());
}

TEST_F(TasasTest, EquivalentOverflowHasNoAmountButStaysListed) {
  moneda("01.03.2024", "USD", "BS", "0.0001");
  // Dividing by 0.0001 multiplies by 10,000, which the largest Decimal cannot take.
  auto lista = equivalentes(*db_, u"BS", Decimal::max());
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_FALSE(lista[0].monto.has_value());
}

// --- what the caller had ---------------------------------------------------------------------

TEST_F(TasasTest, LookupsCloseWhatTheyOpenedAndKeepTheSelection) {
  moneda("01.03.2024", "USD", "BS", "36");
  iva("01.01.2020", "12");
  // A table the lookups do not need is selected, so a change of selection would show. The helpers
  // have already closed moneda and xivas.
  ASSERT_TRUE(db_->abrir("almacen"));
  EXPECT_EQ(eliva(*db_, d("01.01.2021"), u"A"), n("12"));
  EXPECT_EQ(f_cambio(*db_, d("01.04.2024"), u"USD", u"BS"), n("36"));
  (void)cambio_del_dia(*db_);
  (void)equivalentes(*db_, u"BS", n("1"));
  EXPECT_EQ(db_->seleccionada(), "almacen");
  EXPECT_FALSE(db_->abierta("moneda"));
  EXPECT_FALSE(db_->abierta("xivas"));
}

TEST_F(TasasTest, AnOpenRateTableKeepsItsRowAndOrder) {
  moneda("01.03.2024", "USD", "BS", "36");
  moneda("05.03.2024", "USD", "BS", "37");
  moneda("06.03.2024", "EUR", "BS", "40");
  iva("01.01.2020", "12");
  iva("01.01.2022", "16");
  ASSERT_TRUE(db_->abrir("moneda"));
  // The lookup reads past this row to find its answer, so record 2 at the end shows that the
  // position was put back.
  ASSERT_TRUE(tabla("moneda").go_to(2).is_ok());
  ASSERT_TRUE(db_->abrir("xivas"));
  ASSERT_TRUE(tabla("xivas").go_bottom().is_ok());
  // Being past the last row is a position of its own: going back to the last record would not be
  // enough, eof has to hold again.
  ASSERT_TRUE(tabla("xivas").skip(1).is_ok());  // at the end
  ASSERT_TRUE(db_->abrir("almacen"));
  EXPECT_EQ(f_cambio(*db_, d("05.03.2024"), u"USD", u"BS"), n("37"));
  EXPECT_EQ(eliva(*db_, d("01.01.2019"), u"A"), n("12"));
  EXPECT_EQ(db_->seleccionada(), "almacen");
  EXPECT_EQ(tabla("moneda").recno(), 2u);
  EXPECT_TRUE(tabla("xivas").eof());
}

TEST_F(TasasTest, DamagedTableStillGivesTheDefaults) {
  std::filesystem::create_directories(zudat());
  write_file(zudat() / "moneda.dbf", "no soy una tabla");
  // Five bytes are too few even for the 32-byte header of a DBF file, while the other file is
  // plain text. Both have to act like tables with no rows: rate 1, day's rate 0, no equivalents,
  // VAT 0.
  write_file(zudat() / "xivas.dbf", std::string(5, '\x03'));
  EXPECT_EQ(f_cambio(*db_, d("01.01.2024"), u"USD", u"BS"), n("1"));
  EXPECT_EQ(cambio_del_dia(*db_), Decimal());
  EXPECT_TRUE(equivalentes(*db_, u"BS", n("1")).empty());
  EXPECT_EQ(eliva(*db_, d("01.01.2024"), u"A"), Decimal());
}

}  // namespace
}  // namespace qv::test
