/*
 * Checks the conversions between QDate or QTime values and the texts shown, typed or stored for
 * them. Both date parsers return an optional with three outcomes: no value for text that is
 * refused, a null date for an empty field, and a real date otherwise. Valid dates are also written
 * and read back, so each writer and its parser have to agree. The clock and the Spanish date line
 * are checked in the output direction only.
 */
#include "frame/fechas.h"

#include <gtest/gtest.h>

#include "case_name.h"
#include "print.h"

#include <stdexcept>
#include <string>

namespace qv::test {

TEST(DateText, TwoDigitDayAndMonthFourDigitYear) {
  EXPECT_EQ(date_text(QDate(2026, 12, 21)), QStringLiteral("21.12.2026"));
  EXPECT_EQ(date_text(QDate(2024, 3, 5)), QStringLiteral("05.03.2024"));
  // Years are padded to four digits. A null date, or a year that needs five digits, gives empty
  // text instead.
  EXPECT_EQ(date_text(QDate(999, 1, 1)), QStringLiteral("01.01.0999"));
  EXPECT_EQ(date_text(QDate()), QString());
  EXPECT_EQ(date_text(QDate(10000, 1, 1)), QString());
}

// ---- Typed dates ----

enum class Want { Date, Empty, Rejected };
// The date is compared only for Want::Date; the other outcomes leave it at its null default.
struct TypedDateCase {
  const char* name;
  const char16_t* typed;
  Want want;
  QDate date = {};
};
class TypedDateTest : public ::testing::TestWithParam<TypedDateCase> {};

TEST_P(TypedDateTest, ReadsOrRejects) {
  const TypedDateCase& c = GetParam();
  const auto d = parse_date_text(QString::fromUtf16(c.typed));
  switch (c.want) {
    case Want::Date:
      // Fatal, since the next lines dereference the optional.
      ASSERT_TRUE(d);
      EXPECT_EQ(*d, c.date);
      // Short input comes back in its full form: "1.3.24" is written as "01.03.2024", which must
      // give the same day.
      EXPECT_EQ(parse_date_text(date_text(*d)), d) << "its own text reads back";
      break;
    case Want::Empty:
      ASSERT_TRUE(d);
      // An empty field is a valid answer, distinct from a refusal: the optional has a value, and
      // that value is a null date.
      EXPECT_TRUE(d->isNull());
      break;
    case Want::Rejected:
      EXPECT_FALSE(d) << d->toString(Qt::ISODate).toStdString();
      break;
  }
}

// Two-digit years split at 40: 39 becomes 2039 and 40 becomes 1940. Four digits are taken as
// written, so 1939 stays 1939. Blanks around a part are dropped, and a mask with no digits at all
// counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Good, TypedDateTest,
    ::testing::Values(TypedDateCase{"full", u"21.12.2026", Want::Date, QDate(2026, 12, 21)},
                      TypedDateCase{"short", u"1.3.24", Want::Date, QDate(2024, 3, 1)},
                      TypedDateCase{"year_00", u"1.1.00", Want::Date, QDate(2000, 1, 1)},
                      TypedDateCase{"year_39", u"31.12.39", Want::Date, QDate(2039, 12, 31)},
                      TypedDateCase{"year_40", u"01.01.40", Want::Date, QDate(1940, 1, 1)},
                      TypedDateCase{"year_99", u"31.12.99", Want::Date, QDate(1999, 12, 31)},
                      TypedDateCase{"four_digit_1939", u"1.1.1939", Want::Date, QDate(1939, 1, 1)},
                      TypedDateCase{"leap_day", u"29.02.2024", Want::Date, QDate(2024, 2, 29)},
                      TypedDateCase{"leap_day_2000_short", u"29.2.00", Want::Date, QDate(2000, 2, 29)},
                      TypedDateCase{"blank_padded_parts", u" 5. 3.1999 ", Want::Date, QDate(1999, 3, 5)},
                      TypedDateCase{"slashes", u"21/12/26", Want::Date, QDate(2026, 12, 21)},
                      TypedDateCase{"empty", u"", Want::Empty},
                      TypedDateCase{"untouched_mask", u"  .  .    ", Want::Empty}),
    CaseName{});

// A year needs two or four digits, and both separators must be the same, either points or slashes.
// The day must exist: 1900 is not a leap year, unlike 2000 among the good cases. A mask filled in
// only partly is refused rather than taken as empty.
INSTANTIATE_TEST_SUITE_P(
    Bad, TypedDateTest,
    ::testing::Values(TypedDateCase{"february_31", u"31.02.2026", Want::Rejected},
                      TypedDateCase{"april_31", u"31.04.2026", Want::Rejected},
                      TypedDateCase{"not_leap", u"29.02.2023", Want::Rejected},
                      TypedDateCase{"century_not_leap", u"29.02.1900", Want::Rejected},
                      TypedDateCase{"day_zero", u"0.1.2026", Want::Rejected},
                      TypedDateCase{"month_13", u"1.13.2026", Want::Rejected},
                      TypedDateCase{"year_zero", u"1.1.0000", Want::Rejected},
                      TypedDateCase{"three_digit_year", u"1.1.202", Want::Rejected},
                      TypedDateCase{"one_digit_year", u"1.1.2", Want::Rejected},
                      TypedDateCase{"three_digit_day", u"123.1.2026", Want::Rejected},
                      TypedDateCase{"two_parts", u"21.12", Want::Rejected},
                      TypedDateCase{"four_parts", u"21.12.2026.1", Want::Rejected},
                      TypedDateCase{"mixed_separators", u"21.12/2026", Want::Rejected},
                      TypedDateCase{"dashes", u"21-12-2026", Want::Rejected},
                      TypedDateCase{"half_filled_mask", u"21.  .2026", Want::Rejected},
                      TypedDateCase{"letters", u"aa.bb.cccc", Want::Rejected},
                      TypedDateCase{"sign", u"+1.1.2026", Want::Rejected},
                      TypedDateCase{"inner_blank", u"2 1.12.2026", Want::Rejected}),
    CaseName{});

// ---- DBF date fields ----

TEST(DbfDate, WritesEightDigitsOrBlanks) {
  // The field is always eight characters wide, year first, and a null date fills it with blanks.
  EXPECT_EQ(dbf_date(QDate(2026, 12, 21)), "20261221");
  // The year is taken literally here: 24 is stored as 0024, with no century added as for typed
  // text.
  EXPECT_EQ(dbf_date(QDate(24, 3, 5)), "00240305");
  EXPECT_EQ(dbf_date(QDate()), "        ");
  // A year outside four digits would break the fixed width, so it throws, whereas date_text
  // returns empty text for year 10000.
  EXPECT_THROW(dbf_date(QDate(10000, 1, 1)), std::out_of_range);
  EXPECT_THROW(dbf_date(QDate(-5, 1, 1)), std::out_of_range);
}

TEST(DbfDate, ReadsBackDatesAndEmptyFields) {
  // Includes a leap day and both ends of the range, years 1 and 9999.
  for (const QDate d : {QDate(2024, 2, 29), QDate(1999, 12, 31), QDate(1, 1, 1), QDate(9999, 12, 31)}) {
    EXPECT_EQ(parse_dbf_date(dbf_date(d)), d);
  }
  // No characters, blanks and zeros all read as an empty field, not as damage.
  for (const char* empty : {"", "        ", "00000000"}) {
    const auto d = parse_dbf_date(empty);
    ASSERT_TRUE(d) << '"' << empty << '"';
    EXPECT_TRUE(d->isNull());
  }
}

TEST(DbfDate, DamagedFieldsGiveNoValue) {
  // Covers days and months that do not exist, seven and nine characters, and blanks or signs among
  // the digits. Year zero with a real month and day is damage, although eight zeros mean empty.
  for (const char* bad : {"20230229", "20241301", "20240100", "2024022", "202402290", "2024-02-", "2024 229",
                          "00001231", "abcdefgh"}) {
    EXPECT_FALSE(parse_dbf_date(bad)) << bad;
  }
}

// ---- The 12-hour clock ----

struct ClockCase {
  const char* name;
  QTime time;
  const char16_t* text;
  const char16_t* digits;
  const char16_t* suffix;
};
class ClockTest : public ::testing::TestWithParam<ClockCase> {};

// The hour runs from 12 through 1 to 11 and is padded to two digits: 15:07:09 gives "03:07:09
// p.m.". clock_digits gives the same time without separators, and clock_suffix has a blank on each
// side.
TEST_P(ClockTest, TwelveHourText) {
  const ClockCase& c = GetParam();
  EXPECT_EQ(time_12h(c.time), QString::fromUtf16(c.text));
  EXPECT_EQ(clock_digits(c.time), QString::fromUtf16(c.digits));
  EXPECT_EQ(clock_suffix(c.time), QString::fromUtf16(c.suffix));
}

// The cases sit on the edges: hour 0 shows as 12 a.m., hour 12 as 12 p.m., and the suffix changes
// between 11:59:59 and 12:00:00. An invalid time gives empty text in all three functions.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClockTest,
    ::testing::Values(ClockCase{"midnight", QTime(0, 0, 0), u"12:00:00 a.m.", u"120000", u" am "},
                      ClockCase{"last_minute_of_first_hour", QTime(0, 59, 59), u"12:59:59 a.m.", u"125959", u" am "},
                      ClockCase{"morning", QTime(9, 5, 1), u"09:05:01 a.m.", u"090501", u" am "},
                      ClockCase{"before_noon", QTime(11, 59, 59), u"11:59:59 a.m.", u"115959", u" am "},
                      ClockCase{"noon", QTime(12, 0, 0), u"12:00:00 p.m.", u"120000", u" pm "},
                      ClockCase{"afternoon", QTime(15, 7, 9), u"03:07:09 p.m.", u"030709", u" pm "},
                      ClockCase{"last_second", QTime(23, 59, 59), u"11:59:59 p.m.", u"115959", u" pm "},
                      ClockCase{"invalid", QTime(), u"", u"", u""}),
    CaseName{});

// ---- The Spanish date line ----

TEST(DateLine, WeekdayDayMonthYearInSpanish) {
  EXPECT_EQ(date_line(QDate(2026, 12, 21)), QStringLiteral("lunes, 21 de diciembre de 2026"));
  // Weekdays are written without accents, as in miercoles and sabado, and the day is not padded.
  EXPECT_EQ(date_line(QDate(2025, 1, 1)), QStringLiteral("miercoles, 1 de enero de 2025"));
  EXPECT_EQ(date_line(QDate(2026, 3, 1)), QStringLiteral("domingo, 1 de marzo de 2026"));
  EXPECT_EQ(date_line(QDate(2024, 2, 29)), QStringLiteral("jueves, 29 de febrero de 2024"));
  EXPECT_EQ(date_line(QDate(2026, 9, 5)), QStringLiteral("sabado, 5 de septiembre de 2026"));
  EXPECT_EQ(date_line(QDate()), QString());
}

}  // namespace qv::test
