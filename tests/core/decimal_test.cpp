/*
 * Pins down the arithmetic and text forms of Decimal, a signed 64-bit count of millionths. Most
 * tests are tables of cases: D turns the case's text into a value, one operation runs on it, and
 * the result is compared with another parsed value, a raw count or an exact string. Since D itself
 * goes through Decimal::parse, a fault in parsing shows up in the other groups as well, and the
 * parsing cases that compare raw counts are the ones to look at first.
 */
#include "frame/decimal.h"

#include <gtest/gtest.h>

#include "case_name.h"
#include "print.h"

#include <string>

namespace qv::test {

// Throws with the offending text instead of dereferencing an empty optional, so a typing error in
// a case table names itself.
Decimal D(std::string_view text) {
  const auto v = Decimal::parse(text);
  if (!v) throw std::invalid_argument("bad test value " + std::string(text));
  return *v;
}

// ---- Rounding: halves away from zero, exact where binary floating point is not ----

struct RoundCase {
  const char* name;
  const char* a;
  char op;  // ' ' the value itself, or '*' / '/' with b
  const char* b;
  int decimals;
  const char* expected;
};

class RoundTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundTest, RoundsHalfAwayFromZero) {
  const RoundCase& c = GetParam();
  Decimal v = D(c.a);
  // b is parsed only for the two operators. The cases with a blank op carry an empty b, which D
  // would reject.
  if (c.op == '*') v = v * D(c.b);
  if (c.op == '/') v = v / D(c.b);
  EXPECT_EQ(v.round(c.decimals), D(c.expected));
  EXPECT_EQ(v.machine_text(c.decimals), c.expected);
}

// Some cases traced: 10 / 1.16 = 8.62069 gives 8.62, and 0.001 * 0.0005 = 0.0000005 is half of the
// last kept digit, so it becomes 0.000001. In large_product the raw factors, about 1e18 and 9.2e6,
// multiply to about 9.2e24, far beyond 64 bits, although the final value fits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTest,
    ::testing::Values(
        RoundCase{"one_point_005", "1.005", ' ', "", 2, "1.01"},
        RoundCase{"two_point_675", "2.675", ' ', "", 2, "2.68"},
        RoundCase{"minus_0_125", "-0.125", ' ', "", 2, "-0.13"},
        RoundCase{"plus_0_125", "0.125", ' ', "", 2, "0.13"},
        RoundCase{"half_up_to_one", "0.5", ' ', "", 0, "1"},
        RoundCase{"minus_half_to_minus_one", "-0.5", ' ', "", 0, "-1"},
        RoundCase{"just_below_half", "0.499999", ' ', "", 0, "0"},
        RoundCase{"negative_to_zero_has_no_sign", "-0.004", ' ', "", 2, "0.00"},
        RoundCase{"rate_four_decimals", "36.12345", ' ', "", 4, "36.1235"},
        RoundCase{"quantity_three_decimals", "-1.0005", ' ', "", 3, "-1.001"},
        RoundCase{"product_1_115_by_100", "1.115", '*', "100", 2, "111.50"},
        RoundCase{"base_116_over_1_16", "116", '/', "1.16", 2, "100.00"},
        RoundCase{"base_of_price_with_vat", "10", '/', "1.16", 2, "8.62"},
        RoundCase{"third_of_100", "100", '/', "3", 2, "33.33"},
        RoundCase{"two_thirds_of_100", "200", '/', "3", 2, "66.67"},
        RoundCase{"minus_two_thirds_of_100", "-200", '/', "3", 2, "-66.67"},
        // Quotients and products keep six decimals, the seventh rounded half away from zero.
        RoundCase{"two_thirds_full", "2", '/', "3", 6, "0.666667"},
        RoundCase{"minus_two_thirds_full", "2", '/', "-3", 6, "-0.666667"},
        RoundCase{"tiny_product_half", "0.001", '*', "0.0005", 6, "0.000001"},
        RoundCase{"tiny_negative_product_half", "-0.001", '*', "0.0005", 6, "-0.000001"},
        // Intermediates wider than 64 bits.
        RoundCase{"large_product", "999999999999.99", '*', "9.2", 6, "9199999999999.908000"},
        RoundCase{"large_quotient", "9000000000000", '/', "3", 2, "3000000000000.00"},
        RoundCase{"amount_near_limit", "9223372036854.774", ' ', "", 2, "9223372036854.77"}),
    CaseName{});

// max is 9223372036854.775807. Rounded to two decimals it would be 9223372036854.78, and min to
// none would be -9223372036855; both lie outside the range, so round throws.
TEST(DecimalRound, ResultBeyondTheLimitThrows) {
  EXPECT_THROW(Decimal::max().round(2), DecimalError);
  EXPECT_THROW(Decimal::min().round(0), DecimalError);
  // The text of the same value never throws: it needs no representable rounded value.
  EXPECT_EQ(Decimal::max().machine_text(2), "9223372036854.78");
  EXPECT_EQ(Decimal::min().machine_text(6), "-9223372036854.775807");
}

// ---- Arithmetic: overflow and division by zero are reported, never wrapped ----

TEST(DecimalArithmetic, OverflowIsReported) {
  // Raw 1 is one millionth, the smallest step, so adding it to max or taking it from min is the
  // tightest overflow there is.
  const Decimal step = Decimal::from_raw(1);
  EXPECT_FALSE(Decimal::max().checked_add(step));
  EXPECT_FALSE(Decimal::min().checked_sub(step));
  EXPECT_FALSE(Decimal::max().checked_mul(Decimal(2)));
  // The factors are harmless by themselves, but 1e13 exceeds the limit of about 9.22e12.
  EXPECT_FALSE(D("1000000000000").checked_mul(Decimal(10)));
  EXPECT_FALSE(Decimal::max().checked_div(D("0.5")));
  EXPECT_THROW(Decimal::max() + step, DecimalError);
  EXPECT_THROW(Decimal::min() - step, DecimalError);
  EXPECT_THROW(Decimal::max() * Decimal(2), DecimalError);
  // INT64_MIN is refused because its negation has no 64-bit value. With the range symmetric,
  // negation and abs have a result for min as well.
  EXPECT_THROW(Decimal::from_raw(INT64_MIN), DecimalError);
  // The edges themselves are values.
  EXPECT_EQ(Decimal::max().checked_add(Decimal()), Decimal::max());
  EXPECT_EQ(-Decimal::max(), Decimal::min());
  EXPECT_EQ(Decimal::min().abs(), Decimal::max());
  EXPECT_EQ(*Decimal::min().checked_add(Decimal::max()), Decimal());
}

// The checked form returns an empty optional and the operator throws. Zero over zero is treated
// like any other division by zero.
TEST(DecimalArithmetic, DivisionByZeroIsReported) {
  EXPECT_FALSE(Decimal(5).checked_div(Decimal()));
  EXPECT_FALSE(Decimal().checked_div(Decimal()));
  EXPECT_THROW(Decimal(5) / Decimal(), DecimalError);
}

TEST(DecimalArithmetic, ComparesAndCombinesExactly) {
  EXPECT_EQ(D("0.1") + D("0.2"), D("0.3"));
  EXPECT_LT(D("-0.000001"), Decimal());
  EXPECT_GT(D("10.5"), D("10.499999"));
  Decimal total;
  // A thousand cents add up to exactly 10; in binary floating point 0.01 is inexact and the error
  // would accumulate.
  for (int i = 0; i < 1000; ++i) total += D("0.01");
  EXPECT_EQ(total, Decimal(10));
  EXPECT_EQ(D("12.50") - D("12.5"), Decimal());
  EXPECT_TRUE((-D("3")).is_negative());
}

struct RateCase {
  const char* name;
  const char* amount;
  const char* rate;
  const char* expected;
};
class RateTest : public ::testing::TestWithParam<RateCase> {};

// A rate of zero or below leaves the amount unchanged, so 720 at rate -5 stays 720 instead of
// turning negative or failing.
TEST_P(RateTest, RateNotAboveZeroCountsAsOne) {
  const RateCase& c = GetParam();
  EXPECT_EQ(divide_by_rate(D(c.amount), D(c.rate)), D(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, RateTest,
                         ::testing::Values(RateCase{"positive_rate", "720", "36", "20"},
                                           RateCase{"zero_rate", "720", "0", "720"},
                                           RateCase{"negative_rate", "720", "-5", "720"},
                                           RateCase{"fractional_rate", "9", "0.9", "10"},
                                           RateCase{"smallest_rate", "100", "0.000001", "100000000"}),
                         CaseName{});

// ---- Parsing machine text ----

struct ParseCase {
  const char* name;
  const char* text;
  // Counted in millionths: -12.50 is stored as -12500000.
  std::optional<std::int64_t> raw;  // none: rejected
};
class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// The byte and the Qt overload must agree on each text. The ASSERTs on has_value stop the test
// before an empty optional is dereferenced.
TEST_P(ParseTest, ParsesOrRejects) {
  const ParseCase& c = GetParam();
  const auto from_bytes = Decimal::parse(std::string_view(c.text));
  const QString q = QString::fromLatin1(c.text);
  const auto from_qt = Decimal::parse(QStringView(q));
  ASSERT_EQ(from_bytes.has_value(), c.raw.has_value());
  ASSERT_EQ(from_qt.has_value(), c.raw.has_value());
  if (c.raw) {
    EXPECT_EQ(from_bytes->raw(), *c.raw);
    EXPECT_EQ(from_qt->raw(), *c.raw);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Good, ParseTest,
    ::testing::Values(ParseCase{"negative_amount", "-12.50", -12'500'000},
                      ParseCase{"three_decimals", "1.005", 1'005'000},
                      ParseCase{"dbf_field_padding", "  3.000", 3'000'000},
                      ParseCase{"trailing_blanks", "7 ", 7'000'000},
                      ParseCase{"plus_sign", "+5", 5'000'000},
                      ParseCase{"no_whole_digits", ".5", 500'000},
                      ParseCase{"no_decimal_digits", "5.", 5'000'000},
                      ParseCase{"leading_zeros", "00000000000000000000001", 1'000'000},
                      ParseCase{"seventh_decimal_rounds_up", "1.0000005", 1'000'001},
                      ParseCase{"seventh_decimal_rounds_down", "-1.0000004999", -1'000'000},
                      ParseCase{"largest", "9223372036854.775807", INT64_MAX},
                      ParseCase{"smallest", "-9223372036854.775807", -INT64_MAX},
                      ParseCase{"negative_zero", "-0.00", 0}),
    CaseName{});

// just_over_largest would need raw INT64_MAX + 1. just_under_smallest gets there by rounding: its
// seventh decimal 5 turns ...775807 into ...775808, so the range must be checked after rounding.
// Blanks are accepted around a number but not inside it or after its sign.
INSTANTIATE_TEST_SUITE_P(
    Bad, ParseTest,
    ::testing::Values(ParseCase{"empty", "", std::nullopt}, ParseCase{"blanks", "   ", std::nullopt},
                      ParseCase{"exponent", "1e3", std::nullopt},
                      ParseCase{"comma_decimal", "1,5", std::nullopt},
                      ParseCase{"inner_blank", "1 2", std::nullopt},
                      ParseCase{"sign_only", "-", std::nullopt},
                      ParseCase{"point_only", ".", std::nullopt},
                      ParseCase{"two_signs", "+-1", std::nullopt},
                      ParseCase{"blank_after_sign", "- 5", std::nullopt},
                      ParseCase{"two_points", "1.2.3", std::nullopt},
                      ParseCase{"dbf_overflow_stars", "*****", std::nullopt},
                      ParseCase{"trailing_letter", "12a", std::nullopt},
                      ParseCase{"hex", "0x10", std::nullopt},
                      ParseCase{"just_over_largest", "9223372036854.775808", std::nullopt},
                      ParseCase{"just_under_smallest", "-9223372036854.7758075", std::nullopt},
                      ParseCase{"huge", "99999999999999999999999999999999", std::nullopt}),
    CaseName{});

// Blank::Zero changes the answer for empty or blank text alone; other bad text is still rejected.
TEST(DecimalParse, BlankIsZeroOnlyWhenAsked) {
  EXPECT_EQ(Decimal::parse("", Blank::Zero), Decimal());
  EXPECT_EQ(Decimal::parse("      ", Blank::Zero), Decimal());
  EXPECT_FALSE(Decimal::parse("x", Blank::Zero));
  EXPECT_FALSE(Decimal::parse(""));
}

// These characters are digits by Unicode's classification, so a general digit test such as
// QChar::isDigit would let them through.
TEST(DecimalParse, RejectsDigitsOutsideAscii) {
  EXPECT_FALSE(Decimal::parse(QStringView(u"\u0661\u0662")));  // Arabic-Indic 1 2
  EXPECT_FALSE(Decimal::parse(QStringView(u"\uFF11")));         // full-width 1
}

// ---- Text forms ----

struct TextCase {
  const char* name;
  const char* value;
  int decimals;
  const char* machine;
  const char* display;
};
class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, MachineAndDisplayText) {
  const TextCase& c = GetParam();
  EXPECT_EQ(D(c.value).machine_text(c.decimals), c.machine);
  EXPECT_EQ(D(c.value).machine_qtext(c.decimals), QString::fromLatin1(c.machine));
  EXPECT_EQ(D(c.value).display_text(c.decimals), QString::fromLatin1(c.display));
}

// Display text groups thousands with points and puts a comma before the decimals, while machine
// text has no grouping and a decimal point. Nine decimals are cut to the six that a Decimal holds,
// and -0.4 without decimals prints as 0 with no sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextTest,
    ::testing::Values(TextCase{"amount", "12.5", 2, "12.50", "12,50"},
                      TextCase{"negative_rounded", "-0.125", 2, "-0.13", "-0,13"},
                      TextCase{"zero", "0", 2, "0.00", "0,00"},
                      TextCase{"millions", "1234567.5", 2, "1234567.50", "1.234.567,50"},
                      TextCase{"negative_thousands", "-1234.5", 2, "-1234.50", "-1.234,50"},
                      TextCase{"three_digit_whole", "999", 2, "999.00", "999,00"},
                      TextCase{"exact_thousand", "1000", 2, "1000.00", "1.000,00"},
                      TextCase{"no_decimals", "123456", 0, "123456", "123.456"},
                      TextCase{"rounds_to_negative_zero", "-0.4", 0, "0", "0"},
                      TextCase{"quantity", "1.5", 3, "1.500", "1,500"},
                      TextCase{"rate", "36.5", 4, "36.5000", "36,5000"},
                      TextCase{"decimals_clamped", "1.5", 9, "1.500000", "1,500000"}),
    CaseName{});

struct WithinCase {
  const char* name;
  const char* value;
  int width;
  int decimals;
  // Empty when even the whole number is wider than the field.
  std::optional<std::string> expected;
};
class WithinTest : public ::testing::TestWithParam<WithinCase> {};

TEST_P(WithinTest, DropsDecimalsToFitTheWidth) {
  const WithinCase& c = GetParam();
  EXPECT_EQ(D(c.value).machine_text_within(c.width, c.decimals), c.expected);
}

// With width 10, 12345678.91 needs 11 characters and so drops to 12345678.9. 123456789.96 needs
// 12, then 11 as 123456790.0, and fits as 123456790. The sign takes up width too. 9999999999.5 has
// ten whole digits but rounds to 10000000000, which is 11 wide, so nothing fits.
INSTANTIATE_TEST_SUITE_P(
    Cases, WithinTest,
    ::testing::Values(WithinCase{"fits", "12.5", 10, 2, "12.50"},
                      WithinCase{"fits_exactly", "1234567.891", 10, 2, "1234567.89"},
                      WithinCase{"one_decimal_less", "12345678.91", 10, 2, "12345678.9"},
                      WithinCase{"rounded_again_from_exact", "123456789.96", 10, 2, "123456790"},
                      WithinCase{"negative_whole", "-123456789.5", 10, 2, "-123456790"},
                      WithinCase{"quantity", "1.5", 10, 3, "1.500"},
                      WithinCase{"quantity_loses_a_decimal", "1234567.5", 10, 3, "1234567.50"},
                      WithinCase{"does_not_fit", "12345678901", 10, 2, std::nullopt},
                      WithinCase{"rounding_makes_it_too_wide", "9999999999.5", 10, 2, std::nullopt}),
    CaseName{});

// Rounding while writing and rounding the value must be the same operation at each precision,
// otherwise a figure written to a table would differ from the one in memory.
TEST(DecimalText, MachineTextParsesBackToTheRoundedValue) {
  for (const char* text : {"0.005", "-0.005", "123456789012.345", "-922337203685.774", "0.000001"}) {
    for (int decimals = 0; decimals <= 6; ++decimals) {
      const Decimal v = D(text);
      EXPECT_EQ(D(v.machine_text(decimals)), v.round(decimals)) << text << " at " << decimals;
    }
  }
}

}  // namespace qv::test
