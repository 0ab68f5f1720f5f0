/*
 * Checks the conversion between decimal values and the texts a user sees and types, in both
 * directions. Tables of cases drive two parameterised tests, one laying values into masks and one
 * reading typed text back. Single tests cover what does not fit a table: other marks, invalid
 * masks, blank input and the looser reading of typed amounts. The last test joins both directions
 * by reading back what was just formatted.
 */
#include "frame/mascaras.h"

#include <gtest/gtest.h>

#include "case_name.h"
#include "print.h"

#include <stdexcept>
#include <string>

namespace qv::test {

// For literals known to be valid: value() is taken without a check.
Decimal D(std::string_view text) { return Decimal::parse(text).value(); }

// Value and mask are written with '.' as the decimal mark and ',' for grouping, while the expected
// text has them the other way round. googletest needs the names to be unique within a suite.
struct MaskCase {
  const char* name;
  const char* value;
  const char16_t* mask;
  const char16_t* expected;
};
class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, LaysValueIntoMask) {
  const MaskCase& c = GetParam();
  const QString mask = QString::fromUtf16(c.mask);
  const QString shown = masked_text(D(c.value), mask);
  EXPECT_EQ(shown, QString::fromUtf16(c.expected));
  // Columns on the screen depend on this: a value that does not fit is shown as asterisks in the
  // same width and never makes the text longer.
  EXPECT_EQ(shown.size(), mask.size()) << "always exactly the mask's width";
}

// Rounding is half away from zero and comes before the fit is judged: 999999999999.995 becomes
// 1000000000000.00, thirteen whole digits for twelve places, so asterisks. A minus needs a place
// of its own, which may be that of an unused grouping mark, as with -123456. A value that rounds
// to zero, like -0.001, loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Amounts, MaskTest,
    ::testing::Values(
        MaskCase{"grouped", "1234567.5", u"999,999,999,999.99", u"      1.234.567,50"},
        MaskCase{"zero", "0", u"999,999,999,999.99", u"              0,00"},
        MaskCase{"below_one", "0.5", u"999,999,999,999.99", u"              0,50"},
        MaskCase{"rounds_half_away", "0.005", u"999,999,999,999.99", u"              0,01"},
        MaskCase{"negative", "-1234.5", u"999,999,999,999.99", u"         -1.234,50"},
        MaskCase{"negative_below_one", "-0.125", u"999,999,999,999.99", u"             -0,13"},
        MaskCase{"negative_rounds_to_zero", "-0.001", u"999,999,999,999.99", u"              0,00"},
        MaskCase{"fills_mask", "999999999999.99", u"999,999,999,999.99", u"999.999.999.999,99"},
        MaskCase{"rounds_into_overflow", "999999999999.995", u"999,999,999,999.99", u"***.***.***.***,**"},
        MaskCase{"too_wide", "1000000000000", u"999,999,999,999.99", u"***.***.***.***,**"},
        MaskCase{"no_room_for_sign", "-999999999999.99", u"999,999,999,999.99", u"***.***.***.***,**"},
        MaskCase{"lookup_price", "1500", u"999,999,999.99", u"      1.500,00"},
        MaskCase{"payment", "1234567.89", u"9,999,999.99", u"1.234.567,89"},
        MaskCase{"payment_too_wide", "12345678", u"9,999,999.99", u"*.***.***,**"},
        MaskCase{"sign_takes_grouping_slot", "-123456", u"9,999,999.99", u" -123.456,00"},
        MaskCase{"rerating_rate", "36.5", u"999,999.99", u"     36,50"}),
    CaseName{});

// The number of decimals comes from the mask, so 6.5 in "999" rounds to 7. -100 in "999.999" has
// three digits for three places and none left for the sign. With no whole places at all, ".99"
// shows 0.5 as ",50" without a leading zero.
INSTANTIATE_TEST_SUITE_P(
    RatesQuantitiesCounts, MaskTest,
    ::testing::Values(MaskCase{"factor", "36.5", u"999,999,999.9999", u"         36,5000"},
                      MaskCase{"factor_rounds", "0.12345", u"999,999,999.9999", u"          0,1235"},
                      MaskCase{"quantity_total", "1.5", u"9,999.999", u"    1,500"},
                      MaskCase{"quantity_total_grouped", "1234.5678", u"9,999.999", u"1.234,568"},
                      MaskCase{"quantity_total_negative", "-12.5", u"9,999.999", u"  -12,500"},
                      MaskCase{"quantity_total_too_wide", "12345", u"9,999.999", u"*.***,***"},
                      MaskCase{"line_quantity", "2", u"999.999", u"  2,000"},
                      MaskCase{"line_quantity_negative_full", "-100", u"999.999", u"***,***"},
                      MaskCase{"line_count", "7", u"999", u"  7"},
                      MaskCase{"line_count_zero", "0", u"999", u"  0"},
                      MaskCase{"line_count_rounds", "6.5", u"999", u"  7"},
                      MaskCase{"line_count_too_wide", "1000", u"999", u"***"},
                      MaskCase{"decimals_only", "0.5", u".99", u",50"}),
    CaseName{});

TEST(MaskedText, UsesTheGivenMarks) {
  // The decimal mark comes first, then the grouping mark. They change only the output; the mask
  // itself is still written in its own notation.
  const Marcas swapped{u'.', u','};
  EXPECT_EQ(masked_text(D("1234567.5"), kXpic1, swapped), QStringLiteral("      1,234,567.50"));
}

TEST(MaskedText, InvalidMaskIsAProgrammingError) {
  // In order: empty, a letter, two decimal points, grouping after the point, seven decimals, and a
  // mark without any digit. These throw, whereas a value too wide for a good mask gives asterisks,
  // so the two cases cannot be confused.
  for (const char16_t* mask : {u"", u"99x", u"9.9.9", u"9.9,9", u"9.9999999", u",", u"."}) {
    EXPECT_THROW(masked_text(Decimal(1), QString::fromUtf16(mask)), std::invalid_argument)
        << QString::fromUtf16(mask).toStdString();
  }
}

// ---- Reading back what a user typed ----

struct TypedCase {
  const char* name;
  const char16_t* typed;
  const char* expected;  // nullptr: rejected
};
class TypedTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedTest, ParsesDisplayConvention) {
  const TypedCase& c = GetParam();
  const auto v = parse_display_text(QString::fromUtf16(c.typed));
  if (!c.expected) {
    // The message is built only when the check fails, so v is not dereferenced while it is empty.
    EXPECT_FALSE(v) << v->machine_text(6);
    return;
  }
  // ASSERT and not EXPECT, because the next line dereferences v.
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, D(c.expected));
}

// A single '.' followed by three digits is grouping, so "1.000" is one thousand. Leading blanks
// are accepted because masked texts are padded with them, and either side of the decimal mark may
// be empty, though not both.
INSTANTIATE_TEST_SUITE_P(
    Good, TypedTest,
    ::testing::Values(TypedCase{"grouped", u"1.234,5", "1234.5"},
                      TypedCase{"ungrouped", u"1234,50", "1234.5"},
                      TypedCase{"negative", u"-0,5", "-0.5"},
                      TypedCase{"plus", u"+3", "3"},
                      TypedCase{"decimals_only", u",5", "0.5"},
                      TypedCase{"trailing_mark", u"5,", "5"},
                      TypedCase{"thousand", u"1.000", "1000"},
                      TypedCase{"masked_with_padding", u"      1.234.567,89", "1234567.89"},
                      TypedCase{"masked_negative", u"         -1.234,50", "-1234.5"},
                      TypedCase{"whole", u"42", "42"}),
    CaseName{});

// Grouping may be left out, but once used it must be exact: one to three digits first, then groups
// of three. "12.5" is therefore rejected here and not taken as 125 or 12.5. Blanks are allowed
// before the number but not inside it or after the sign.
INSTANTIATE_TEST_SUITE_P(
    Bad, TypedTest,
    ::testing::Values(TypedCase{"empty", u"", nullptr}, TypedCase{"blanks", u"   ", nullptr},
                      TypedCase{"two_decimal_marks", u"1,2,3", nullptr},
                      TypedCase{"machine_point_as_decimal", u"12.5", nullptr},
                      TypedCase{"short_last_group", u"1.234.56", nullptr},
                      TypedCase{"short_inner_group", u"1.23,4", nullptr},
                      TypedCase{"long_first_group", u"1234.567", nullptr},
                      TypedCase{"empty_first_group", u".123,5", nullptr},
                      TypedCase{"double_grouping_mark", u"1..234", nullptr},
                      TypedCase{"grouping_after_decimal", u"1,234.5", nullptr},
                      TypedCase{"letters", u"abc", nullptr},
                      TypedCase{"exponent", u"1e3", nullptr},
                      TypedCase{"masked_overflow", u"***.***,**", nullptr},
                      TypedCase{"sign_only", u"-", nullptr},
                      TypedCase{"mark_only", u",", nullptr},
                      TypedCase{"blank_after_sign", u"- 5", nullptr},
                      TypedCase{"inner_blank", u"1 234", nullptr},
                      TypedCase{"too_large", u"99.999.999.999.999,99", nullptr}),
    CaseName{});

// The option covers blank text only; "x" is still no value and must not turn into zero.
TEST(ParseDisplayText, BlankIsZeroOnlyWhenAsked) {
  EXPECT_EQ(parse_display_text(u"   ", Blank::Zero), Decimal());
  EXPECT_FALSE(parse_display_text(u"x", Blank::Zero));
}

// A typed amount is read in the display convention first, then with either mark as the decimal one.
TEST(ParseTypedNumber, EitherMarkIsTheDecimalOneWhenTheDisplayReadingFails) {
  const struct {
    const char16_t* typed;
    const char* value;  // nullptr: no value
  } casos[] = {{u"2.5", "2.5"},     {u"0.14", "0.14"},     {u"2,5", "2.5"}, {u"1.500", "1500"},
               {u"1.234,5", "1234.5"}, {u"12.34.5", nullptr}, {u"abc", nullptr}, {u"1,2,3", nullptr}};
  for (const auto& c : casos) {
    const std::optional<Decimal> v = parse_typed_number(QString::fromUtf16(c.typed));
    // Comparing the optional itself is enough: an empty one is unequal to any Decimal, so the
    // check fails without a dereference.
    if (c.value) EXPECT_EQ(v, D(c.value)) << QString::fromUtf16(c.typed).toStdString();
    else EXPECT_FALSE(v) << QString::fromUtf16(c.typed).toStdString();
  }
  EXPECT_EQ(parse_typed_number(u"  ", Blank::Zero), Decimal());
}

// The text holds only the decimals shown, so the value read back equals the rounded one and not
// the original. 999.995 is the telling case: at two decimals it rounds to 1000 and gains a
// grouping mark, "1.000,00", which must be read as grouping again.
TEST(ParseDisplayText, ReadsBackEveryMaskedValue) {
  for (const char* text : {"0", "0.004", "-0.125", "7", "999.995", "1000", "-1234567.891", "999999999999.99"}) {
    const Decimal v = D(text);
    EXPECT_EQ(parse_display_text(masked_text(v, kXpic1)), v.round(2)) << text;
    EXPECT_EQ(parse_display_text(v.display_text(4)), v.round(4)) << text;
  }
}

}  // namespace qv::test
