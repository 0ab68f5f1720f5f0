// Values through the engine: every type written and read back, null flags,
// code pages, number text and the errors for values a field cannot take.
#include <cctype>
#include <clocale>
#include <cstring>
#include <optional>
#include <random>

#include "fieldtext.h"
#include "table_testing.h"

namespace qv::dbf {
namespace {

using testing::MemTableTest;

// Machine text "-12.5" scaled by 10^decimals, rounded half away from zero,
// worked out digit by digit as a check on the engine's integer path.
int64_t scaled_for_test(const std::string& text, int decimals) {
  // Trace for "-0.125" at 2 decimals: the sign comes off, the parts are "0" and "125", the third
  // decimal '5' sets the round-up, the kept digits "012" read as 12, plus 1 is 13, and the sign
  // goes back on for -13. Taking the sign off first is what makes a half go away from zero for
  // negatives too.
  std::string t = text;
  bool neg = !t.empty() && t[0] == '-';
  if (neg) t.erase(0, 1);
  size_t dot = t.find('.');
  // Without a point, find gives npos, so substr keeps the whole text as the integer part and the
  // decimals start empty.
  std::string ip = t.substr(0, dot), fp = dot == std::string::npos ? "" : t.substr(dot + 1);
  // The first dropped digit alone decides the rounding. It has to be read here, before the resize
  // below cuts it off.
  bool up = fp.size() > size_t(decimals) && fp[size_t(decimals)] >= '5';
  fp.resize(size_t(decimals), '0');
  // stoll throws when there is no digit at all, which blank text at 0 decimals would reach, and
  // when the number passes 64 bits. The caller leaves blank text out.
  int64_t v = std::stoll(ip + fp) + (up ? 1 : 0);
  return neg ? -v : v;
}

// Column names in the engine's messages are looked for in capitals. The cast is needed because
// toupper is undefined for a negative char, which a byte above 127 can be.
std::string upper_name(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One value written to one field and what must come back. The kind read back decides whether
// `text` or `integer` is compared, so a case fills in the one that counts.
struct TypeCase {
  const char* name;
  FieldDef field;
  Value in;
  Value::Kind kind;   // kind read back
  std::string text;   // text read back (Text/Number/Date/DateTime/Bytes)
  // Holds the expected value of Integer, Logical (0 or 1) and Currency. Currency counts
  // ten-thousandths: -12.34567 is -123456.7 of them and rounds to -123457.
  int64_t integer = 0;
};
// googletest finds this by argument lookup and prints the case name in failures, instead of a dump
// of the struct's bytes.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class TypeRoundTrip : public MemTableTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeRoundTrip, WritesAndReadsBack) {
  const TypeCase& c = GetParam();
  // The second column lies directly behind the tested one in the record, so a value written past
  // its field's width would show up there.
  auto t = create("types.dbf", {c.field, {"after", 'C', 3, 0, 0}});
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->append({c.in, Value::of_text("end")}).is_ok()) << t->last_error().message();
  // Closing and opening again makes the check read what was stored, not what the first open still
  // held. The file outlives the table because the memory file system belongs to the fixture.
  ASSERT_TRUE(t->close().is_ok());
  t = reopen("types.dbf");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->record_count(), 1u);
  // The 0 is a field index, not a row. There is no go_top before it, so the test also relies on a
  // fresh open standing on the first row.
  auto v = t->fetch(0);
  ASSERT_TRUE(v.is_ok()) << v.status().message();
  EXPECT_EQ(int(v->kind), int(c.kind));
  // The other kinds are compared by text, and that includes Double ("0.1") and Null, whose
  // expected text is empty.
  if (c.kind == Value::Kind::Integer || c.kind == Value::Kind::Logical || c.kind == Value::Kind::Currency)
    EXPECT_EQ(v->integer, c.integer);
  else
    EXPECT_EQ(v->text, c.text);
  EXPECT_EQ(t->text("after"), "end");  // the neighbour field is untouched
}

// The number cases follow one rule: round half away from zero to the field's decimals, then write
// exactly that many. So 9.995 in N10,2 carries to "10.00", and -0.001 rounds to zero and loses its
// sign, while -.005 becomes "-0.01". The units cases repeat these through scaled integers:
// of_units(-125, 3) is -0.125 and gives "-0.13". Text too long for a C field is cut, and a
// character the code page lacks is stored as '?'. A null in a field without the nullable flag
// reads back as a blank number, but as Null for a logical.
INSTANTIATE_TEST_SUITE_P(
    Types, TypeRoundTrip,
    ::testing::Values(
        TypeCase{"char_accents", {"c", 'C', 10, 0, 0}, Value::of_text("Año ñandú"), Value::Kind::Text, "Año ñandú"},
        TypeCase{"char_truncated", {"c", 'C', 4, 0, 0}, Value::of_text("ABCDEFG"), Value::Kind::Text, "ABCD"},
        TypeCase{"char_no_1252_form", {"c", 'C', 6, 0, 0}, Value::of_text("a€bЖc"), Value::Kind::Text, "a€b?c"},
        TypeCase{"char_from_number", {"c", 'C', 8, 0, 0}, Value::of_number("-1.50"), Value::Kind::Text, "-1.50"},
        TypeCase{"number_aligned", {"n", 'N', 12, 3, 0}, Value::of_number("2.851"), Value::Kind::Number, "2.851"},
        TypeCase{"number_padded_decimals", {"n", 'N', 10, 2, 0}, Value::of_number("7"), Value::Kind::Number, "7.00"},
        TypeCase{"number_half_up", {"n", 'N', 10, 2, 0}, Value::of_number("0.125"), Value::Kind::Number, "0.13"},
        TypeCase{"number_half_away_negative", {"n", 'N', 10, 2, 0}, Value::of_number("-0.125"), Value::Kind::Number, "-0.13"},
        TypeCase{"number_carry", {"n", 'N', 10, 2, 0}, Value::of_number("9.995"), Value::Kind::Number, "10.00"},
        TypeCase{"number_negative_zero", {"n", 'N', 6, 2, 0}, Value::of_number("-0.001"), Value::Kind::Number, "0.00"},
        TypeCase{"number_leading_point", {"n", 'N', 6, 2, 0}, Value::of_number("-.005"), Value::Kind::Number, "-0.01"},
        TypeCase{"number_plus_trailing_point", {"n", 'N', 6, 1, 0}, Value::of_number("+5."), Value::Kind::Number, "5.0"},
        TypeCase{"number_leading_zeros", {"n", 'N', 4, 0, 0}, Value::of_number("0009.5"), Value::Kind::Number, "10"},
        TypeCase{"number_minus_zero_as_stored", {"n", 'N', 6, 2, 0}, Value::of_number("-0.00"), Value::Kind::Number, "0.00"},
        TypeCase{"number_zero_before_point", {"n", 'N', 6, 2, 0}, Value::of_number("00.50"), Value::Kind::Number, "0.50"},
        TypeCase{"number_fills_the_width", {"n", 'N', 6, 2, 0}, Value::of_number("-12.50"), Value::Kind::Number, "-12.50"},
        TypeCase{"number_from_text", {"n", 'N', 8, 0, 0}, Value::of_text(" 42 "), Value::Kind::Number, "42"},
        TypeCase{"number_from_integer", {"n", 'N', 8, 1, 0}, Value::of_integer(-12), Value::Kind::Number, "-12.0"},
        TypeCase{"number_blank", {"n", 'N', 8, 1, 0}, Value::null(), Value::Kind::Number, ""},
        TypeCase{"units_aligned", {"n", 'N', 12, 3, 0}, Value::of_units(2851, 3), Value::Kind::Number, "2.851"},
        TypeCase{"units_more_decimals", {"n", 'N', 10, 2, 0}, Value::of_units(7, 0), Value::Kind::Number, "7.00"},
        TypeCase{"units_half_away_negative", {"n", 'N', 10, 2, 0}, Value::of_units(-125, 3), Value::Kind::Number, "-0.13"},
        TypeCase{"units_carry", {"n", 'N', 10, 2, 0}, Value::of_units(9995, 3), Value::Kind::Number, "10.00"},
        TypeCase{"units_negative_zero", {"n", 'N', 6, 2, 0}, Value::of_units(-1, 3), Value::Kind::Number, "0.00"},
        TypeCase{"units_fill_the_width", {"n", 'N', 6, 2, 0}, Value::of_units(-1250, 2), Value::Kind::Number, "-12.50"},
        TypeCase{"units_nullable", {"n", 'N', 5, 0, kFieldNullable}, Value::of_units(42, 0), Value::Kind::Number, "42"},
        TypeCase{"units_float", {"f", 'F', 20, 5, 0}, Value::of_units(314159265, 8), Value::Kind::Number, "3.14159"},
        TypeCase{"units_into_char", {"c", 'C', 8, 0, 0}, Value::of_units(-150, 2), Value::Kind::Text, "-1.50"},
        TypeCase{"units_into_integer", {"i", 'I', 4, 0, 0}, Value::of_units(77, 0), Value::Kind::Integer, "", 77},
        TypeCase{"units_into_currency", {"y", 'Y', 8, 4, 0}, Value::of_units(-1234567, 5), Value::Kind::Currency, "", -123457},
        TypeCase{"float", {"f", 'F', 20, 5, 0}, Value::of_number("3.14159265"), Value::Kind::Number, "3.14159"},
        TypeCase{"date", {"d", 'D', 8, 0, 0}, Value::of_date("20240229"), Value::Kind::Date, "20240229"},
        TypeCase{"date_from_text", {"d", 'D', 8, 0, 0}, Value::of_text("05.03.2023"), Value::Kind::Date, "20230305"},
        TypeCase{"date_blank", {"d", 'D', 8, 0, 0}, Value::of_date(""), Value::Kind::Date, ""},
        TypeCase{"datetime", {"t", 'T', 8, 0, 0}, Value::of_datetime("20231231235959"), Value::Kind::DateTime, "20231231235959"},
        TypeCase{"datetime_blank", {"t", 'T', 8, 0, 0}, Value::of_datetime(""), Value::Kind::DateTime, ""},
        TypeCase{"logical_true", {"l", 'L', 1, 0, 0}, Value::of_logical(true), Value::Kind::Logical, "", 1},
        TypeCase{"logical_false", {"l", 'L', 1, 0, 0}, Value::of_logical(false), Value::Kind::Logical, "", 0},
        TypeCase{"logical_unset", {"l", 'L', 1, 0, 0}, Value::null(), Value::Kind::Null, ""},
        TypeCase{"memo", {"m", 'M', 4, 0, 0}, Value::of_text(std::string(3000, 'x') + "ñ"), Value::Kind::Text,
                 std::string(3000, 'x') + "ñ"},
        TypeCase{"memo_empty", {"m", 'M', 4, 0, 0}, Value::of_text(""), Value::Kind::Text, ""},
        TypeCase{"integer", {"i", 'I', 4, 0, 0}, Value::of_integer(-2147483647 - 1), Value::Kind::Integer, "", -2147483648LL},
        TypeCase{"integer_from_text", {"i", 'I', 4, 0, 0}, Value::of_text("77"), Value::Kind::Integer, "", 77},
        TypeCase{"currency", {"y", 'Y', 8, 4, 0}, Value::of_number("-12.34567"), Value::Kind::Currency, "", -123457},
        TypeCase{"double", {"b", 'B', 8, 2, 0}, Value::of_double(0.1), Value::Kind::Double, "0.1"},
        TypeCase{"varchar_short", {"v", 'V', 10, 0, 0}, Value::of_text("ab "), Value::Kind::Text, "ab "},
        TypeCase{"varchar_full", {"v", 'V', 3, 0, 0}, Value::of_text("abc"), Value::Kind::Text, "abc"},
        TypeCase{"nullable_null", {"c", 'C', 5, 0, kFieldNullable}, Value::null(), Value::Kind::Null, ""},
        TypeCase{"nullable_value", {"n", 'N', 5, 0, kFieldNullable}, Value::of_number("0"), Value::Kind::Number, "0"},
        TypeCase{"binary_char", {"c", 'C', 4, 0, kFieldBinary}, Value::of_bytes(std::string("\x01\xff\x00z", 4)),
                 Value::Kind::Bytes, std::string("\x01\xff\x00z", 4)}),
    [](const auto& info) { return std::string(info.param.name); });

// A value the field must refuse. There is no expected result here, since each case ends in
// Invalid.
struct BadCase {
  const char* name;
  FieldDef field;
  Value in;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
class RejectedValue : public MemTableTest, public ::testing::WithParamInterface<BadCase> {};

// The refusal is checked on both ways in, a new row and a change to an existing one.
TEST_P(RejectedValue, IsInvalidNamingTheColumnAndWritesNothing) {
  const BadCase& c = GetParam();
  auto t = create("bad.dbf", {c.field});
  ASSERT_TRUE(t);
  Status s = t->append({c.in});
  EXPECT_EQ(s.code(), StatusCode::Invalid);
  // The message has to carry the column name in capitals: "precio" is looked for as "PRECIO".
  EXPECT_NE(s.message().find(upper_name(c.field.name)), std::string::npos) << s.message();
  EXPECT_EQ(t->record_count(), 0u);
  // The failed append left no row behind, so replace needs this blank one to work on.
  ASSERT_TRUE(t->append_blank().is_ok());
  EXPECT_EQ(t->replace(0, c.in).code(), StatusCode::Invalid);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RejectedValue,
    ::testing::Values(BadCase{"too_wide", {"precio", 'N', 5, 2, 0}, Value::of_number("123.45")},
                      BadCase{"too_wide_after_rounding", {"precio", 'N', 4, 2, 0}, Value::of_number("9.999")},
                      BadCase{"units_too_wide", {"precio", 'N', 5, 2, 0}, Value::of_units(12345, 2)},
                      BadCase{"units_too_wide_after_rounding", {"precio", 'N', 4, 2, 0}, Value::of_units(9999, 3)},
                      BadCase{"not_a_number", {"precio", 'N', 8, 2, 0}, Value::of_text("12,50")},
                      BadCase{"date_as_number", {"precio", 'N', 8, 2, 0}, Value::of_date("20240101")},
                      BadCase{"not_a_date", {"fecha", 'D', 8, 0, 0}, Value::of_text("20230230")},
                      BadCase{"not_a_logical", {"activo", 'L', 1, 0, 0}, Value::of_text("quizas")},
                      BadCase{"integer_overflow", {"cuenta", 'I', 4, 0, 0}, Value::of_integer(1LL << 40)}),
    [](const auto& info) { return std::string(info.param.name); });

// `decimals` is the scale asked of get_units and is independent of the decimals in `field`. Where
// the two differ, the read has to pad or round.
struct UnitsCase {
  const char* name;
  FieldDef field;
  Value in;
  int decimals;
  std::optional<int64_t> units;  // nullopt: Invalid
};
void PrintTo(const UnitsCase& c, std::ostream* os) { *os << c.name; }
class NumberUnits : public MemTableTest, public ::testing::WithParamInterface<UnitsCase> {};

TEST_P(NumberUnits, ReadsTheStoredNumberScaled) {
  const UnitsCase& c = GetParam();
  auto t = create("units.dbf", {c.field});
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->append({c.in}).is_ok());
  auto u = t->get_units(0, c.decimals);
  // The message of a failed read names the table's file, so the error can be traced to its table.
  if (!c.units) {
    EXPECT_EQ(u.status().code(), StatusCode::Invalid);
    EXPECT_NE(u.status().message().find("units.dbf"), std::string::npos) << u.status().message();
    return;
  }
  ASSERT_TRUE(u.is_ok()) << u.status().message();
  EXPECT_EQ(u.value(), *c.units);
  // The same figure as the value's own text gives.
  auto v = t->fetch(0);
  ASSERT_TRUE(v.is_ok());
  // Only values given as number text are checked a second time. Integer and currency fields do not
  // come back as decimal text, and a blank has no digits to work from.
  if (c.in.kind == Value::Kind::Number && !v->text.empty()) {
    auto expect = scaled_for_test(v->text, c.decimals);
    EXPECT_EQ(u.value(), expect);
  }
}

// Asking for more decimals pads with zeros: 1374.40 at 4 is 13744000. Asking for fewer rounds half
// away from zero: -0.005 at 2 is -1. A currency counts ten-thousandths, so 12345 is 1.2345 and
// gives 123 at 2, and -50 is -0.0050 and gives -1. Blank and null both read as 0, not as an error.
// Twenty nines fit the N20 field as text, but not 64 bits, so that row is stored and its read is
// Invalid.
INSTANTIATE_TEST_SUITE_P(
    Fields, NumberUnits,
    ::testing::Values(
        UnitsCase{"n_same_decimals", {"v", 'N', 12, 3, 0}, Value::of_number("-2.851"), 3, -2851},
        UnitsCase{"n_more_decimals", {"v", 'N', 16, 2, 0}, Value::of_number("1374.4"), 4, 13744000},
        UnitsCase{"n_rounds_half_away", {"v", 'N', 12, 3, 0}, Value::of_number("-0.005"), 2, -1},
        UnitsCase{"n_rounds_down", {"v", 'N', 12, 3, 0}, Value::of_number("0.004"), 2, 0},
        UnitsCase{"n_integer", {"v", 'N', 10, 0, 0}, Value::of_number("42"), 0, 42},
        UnitsCase{"n_blank_is_zero", {"v", 'N', 10, 2, 0}, Value::of_number(""), 2, 0},
        UnitsCase{"n_null_is_zero", {"v", 'N', 10, 2, kFieldNullable}, Value::null(), 2, 0},
        UnitsCase{"n_past_18_digits", {"v", 'N', 20, 2, 0}, Value::of_number("12345678901234567.89"), 2,
                  1234567890123456789},
        UnitsCase{"n_overflow", {"v", 'N', 20, 0, 0}, Value::of_number("99999999999999999999"), 2, std::nullopt},
        UnitsCase{"f_field", {"v", 'F', 10, 4, 0}, Value::of_number("3.1416"), 2, 314},
        UnitsCase{"i_field", {"v", 'I', 4, 0, 0}, Value::of_integer(-7), 2, -700},
        UnitsCase{"y_field", {"v", 'Y', 8, 4, 0}, Value::of_currency(12345), 2, 123},
        UnitsCase{"y_negative_half", {"v", 'Y', 8, 4, 0}, Value::of_currency(-50), 2, -1},
        UnitsCase{"text_is_no_number", {"v", 'C', 5, 0, 0}, Value::of_text("12"), 2, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored N text as other writers leave it, read straight from its bytes.
TEST(UnitsOfText, StoredFormsAndOddOnes) {
  using namespace std::string_view_literals;
  // The text is a string_view made with the sv suffix, so zero bytes inside it count. "12\0\0" has
  // length 4, where a plain C string would end after the 12.
  struct Case {
    std::string_view text;
    int decimals;
    std::optional<int64_t> units;
  };
  // Blanks on either side are skipped, trailing zero bytes count as blanks, and an all-blank field
  // is 0. A sign or a point without a digit is no number, nor is a blank between digits.
  const Case cases[] = {
      {"         490.94"sv, 2, 49094},     {"          -0.50"sv, 2, -50},   {"       2.851"sv, 3, 2851},
      {"   12"sv, 2, 1200},                {"12.5  "sv, 3, 12500},          {"+3"sv, 0, 3},
      {"1."sv, 2, 100},                    {".5"sv, 1, 5},                  {"-.25"sv, 2, -25},
      {"0000000000000000012.5"sv, 1, 125}, {"2.855"sv, 2, 286},             {"-2.845"sv, 2, -285},
      {"999999999999999999"sv, 0, 999999999999999999}, {"9999999999999999.9"sv, 2, 999999999999999990},
      {"      "sv, 2, 0},                  {"12\0\0"sv, 1, 120},          {"1.2.3"sv, 2, std::nullopt},
      {"1 2"sv, 0, std::nullopt},          {"-"sv, 2, std::nullopt},        {"."sv, 2, std::nullopt},
      {"12a"sv, 0, std::nullopt},          {"--1"sv, 0, std::nullopt},      {"99999999999999999999"sv, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    // The comparison is between optionals, so a refusal and a zero are different answers: blank
    // text must give 0 and "-" must give nullopt.
    EXPECT_EQ(units_of_text(c.text, c.decimals), c.units);
  }
}

// Right-aligned numbers of every width, sign and length of integer part,
// with and without their field's decimals: the quick reading of the stored
// form gives what the general parse of the same text gives.
TEST(UnitsOfText, AgreesWithTheGeneralParse) {
  // The seed is fixed, so each run tests the same texts and a failure can be repeated.
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    // Widths run from 9 to 20 and decimals from 1 to 4, so the smallest scale asked for below,
    // decimals - 1, is never negative.
    const int width = 9 + int(rng() % 12), decimals = 1 + int(rng() % 4);
    const int int_digits = 1 + int(rng() % 10);
    std::string t;
    if (rng() % 4 == 0) t += rng() % 2 ? '-' : '+';
    for (int d = 0; d < int_digits; ++d) t += char('0' + rng() % 10);
    t += '.';
    for (int d = 0; d < decimals; ++d) t += char('0' + rng() % 10);
    if (rng() % 50 == 0) t[rng() % t.size()] = "x -."[rng() % 4];  // now and then no number
    // A sign, 10 digits, the point and 4 decimals make 16 characters, more than the narrowest
    // field. Those are passed over, and without this the unsigned padding length below would wrap
    // around.
    if (int(t.size()) > width) continue;
    const std::string field = std::string(size_t(width) - t.size(), ' ') + t;
    // The field's own scale, one more, which pads a zero, and one less, which rounds the last
    // digit.
    for (int want : {decimals, decimals + 1, decimals - 1}) {
      SCOPED_TRACE(field + " with " + std::to_string(want));
      EXPECT_EQ(units_of_text(field, want), scaled_integer(field, want));
    }
  }
}

// The one-pass reading of the stored form takes every number as the engine
// writes it and, whatever else it is given, either declines or agrees with
// the general parse: damage, odd signs and blanks in the middle go the
// general way.
TEST(UnitsOfText, StoredFormReadingTakesWhatTheEngineWritesAndNothingElse) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const int width = 2 + int(rng() % 19), decimals = int(rng() % 5);
    std::string digits = std::to_string(rng() % 1000000) + "." + std::to_string(rng() % 100000);
    if (rng() % 3 == 0) digits = "-" + digits;
    // The '?' filler is no part of a number, so a byte the formatter failed to write would spoil
    // the field and be noticed.
    std::string field(size_t(width), '?');
    // A number too wide for the field is refused by the formatter, and there is no stored form to
    // test.
    if (!format_number_to(digits, width, decimals, field.data(), nullptr)) continue;
    // The damage can hit a digit with a digit, or a blank with a blank, so the field may still be
    // a proper number. That is why the engine's own form is worked out again below and not assumed
    // lost.
    if (rng() % 4 == 0) field[rng() % field.size()] = "x -.+0"[rng() % 6];  // damage now and then
    SCOPED_TRACE("\"" + field + "\" with " + std::to_string(decimals));
    int64_t fast = 0;
    // `fast` means something only when this returns true. A refusal is no error, it just leaves
    // the text to the general parse.
    const bool took = units_of_stored(field.data(), field.size(), decimals, &fast);
    if (took) {
      EXPECT_EQ(std::optional<int64_t>(fast), units_of_text(field, decimals));
    }
    // Formatting the field's text again and getting the same bytes shows it is what the engine
    // would write. " 01.50" in N6,2 is a valid number but comes out as "  1.50", so the quick
    // reading is free to take or decline it.
    std::string again(size_t(width), '?');
    const bool own_form = format_number_to(field, width, decimals, again.data(), nullptr) && again == field;
    if (own_form) {
      EXPECT_TRUE(took);  // what the engine writes is always taken
    }
  }
}

// A scaled integer is stored byte for byte as its machine text would be:
// zeros, signs, rounding to fewer decimals, padding to more, and a value
// too wide for the field refused with the field left as it was.
TEST(NumberUnits, StoreAsTheirTextWould) {
  std::mt19937_64 rng(17);
  // Zero, both signs, a lone half (5 and -5), values that carry when rounded, and values of 16
  // digits.
  const int64_t edges[] = {0, 1, -1, 5, -5, 9, 10, 99999, -100000, 123456789, INT64_MAX / 1000, -(INT64_MAX / 1000)};
  for (int round = 0; round < 4000; ++round) {
    // The first 96 rounds go through the 12 edge values eight times, each time with a new scale,
    // width and decimals. After that the values are random from -1000000 to 1000000.
    const int64_t value = round < 12 * 8 ? edges[round % 12] : int64_t(rng() % 2000001) - 1000000;
    const int from = int(rng() % 6), decimals = int(rng() % 6), width = 1 + int(rng() % 20);
    char by_units[24], by_text[24];
    // Both buffers start out alike and are longer than the widest field, 20. Bytes past the width
    // keep their '#', so comparing all 24 also shows a write beyond the field or a refused value
    // that was partly written.
    std::memset(by_units, '#', sizeof by_units);
    std::memset(by_text, '#', sizeof by_text);
    const bool units_ok = format_units_to(value, from, width, decimals, by_units);
    const bool text_ok = format_number_to(scaled_text(value, from), width, decimals, by_text, nullptr);
    const std::string what = std::to_string(value) + "e-" + std::to_string(from) + " in N" +
                             std::to_string(width) + "," + std::to_string(decimals);
    // Both ways must agree on whether the value fits before their bytes are worth comparing, and
    // the assert ends the test at the first value where they do not.
    ASSERT_EQ(units_ok, text_ok) << what;
    EXPECT_EQ(std::string(by_units, sizeof by_units), std::string(by_text, sizeof by_text)) << what;
  }
}

TEST_F(MemTableTest, NumberUnitsOfDamagedTextIsInvalid) {
  auto t = create("units.dbf", {{"v", 'N', 8, 2, 0}});
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->append({Value::of_number("1.5")}).is_ok());
  ASSERT_TRUE(t->close().is_ok());
  auto& b = fs_.bytes("/t/units.dbf");
  // Bytes 8 and 9 of the header hold its length, low byte first, which is also where the first
  // record starts. 0x48 and 0x01 would be 328.
  const size_t hl = b[8] | b[9] << 8;
  // The 1 steps over the deletion byte, and the 8 characters fill the N8,2 field exactly. The
  // table is closed at this point, so the open below reads the changed bytes.
  std::memcpy(b.data() + hl + 1, "  1x.50 ", 8);
  t = reopen("units.dbf");
  ASSERT_TRUE(t);
  auto u = t->get_units(0, 2);
  EXPECT_EQ(u.status().code(), StatusCode::Invalid);
  // The message quotes the stored text, so the damage can be recognised in the file.
  EXPECT_NE(u.status().message().find("1x.50"), std::string::npos) << u.status().message();
  // Field 1 does not exist, as the table has a single field numbered 0. The next check asks for 19
  // decimals, which is outside the accepted scale.
  EXPECT_EQ(t->get_units(1, 2).status().code(), StatusCode::NotFound);
  EXPECT_EQ(t->get_units(0, 19).status().code(), StatusCode::Invalid);
  // Stepping off the last row succeeds. It is the read after it that fails.
  ASSERT_TRUE(t->skip(1).is_ok());
  EXPECT_EQ(t->get_units(0, 2).status().code(), StatusCode::Invalid);  // at the end: no row
}

// peek gives the text fetch gives, without a copy, only where the stored bytes are that text;
// elsewhere it says no and fetch decides (converts, or names the damage).
TEST_F(MemTableTest, PeekIsFetchWhereTheBytesAreTheText) {
  auto t = create("peek.dbf", {{"c", 'C', 6, 0, 0}, {"d", 'D', 8, 0, 0}, {"n", 'N', 6, 2, 0}});
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->append({Value::of_text("AB"), Value::of_date("20240229"), Value::of_number("1.5")}).is_ok());
  // The letter takes two bytes in UTF-8 but one in the table's code page, so the stored bytes are
  // not the text and peek must decline. The row gives two values for three fields, and the number
  // is left out.
  ASSERT_TRUE(t->append({Value::of_text("\xc3\x91" "U"), Value::of_date("")}).is_ok());
  ASSERT_TRUE(t->append({Value::of_text("X"), Value::of_date("20240101")}).is_ok());
  ASSERT_TRUE(t->append({Value::of_text("Y"), Value::of_date("20240101")}).is_ok());
  ASSERT_TRUE(t->close().is_ok());
  auto& b = fs_.bytes("/t/peek.dbf");
  const size_t hl = b[8] | b[9] << 8, rl = b[10] | b[11] << 8;
  // Field 1 starts at byte 7 of a record, after the deletion byte and the 6 bytes of the first
  // field. Row 3 starts two record lengths after the header.
  std::memcpy(b.data() + hl + 2 * rl + 7, "00000000", 8);  // how some writers leave a blank date
  std::memcpy(b.data() + hl + 3 * rl + 7, "20240230", 8);  // no such day
  t = reopen("peek.dbf");
  ASSERT_TRUE(t);
  // `fila` is the row, counted from 1, `campo` the field index, counted from 0, and `da` whether
  // peek must give the text.
  struct Caso {
    uint32_t fila;
    int campo;
    bool da;
  };
  // The number in row 1 is declined though it is sound, since its stored form carries padding in
  // front. A blank date is given, both as blanks (row 2) and as zeros (row 3), but the impossible
  // date of row 4 is not.
  for (const Caso& c : std::vector<Caso>{{1, 0, true}, {1, 1, true}, {1, 2, false}, {2, 0, false}, {2, 1, true},
                                         {3, 1, true}, {4, 1, false}}) {
    ASSERT_TRUE(t->go_to(c.fila).is_ok());
    std::string_view v;
    EXPECT_EQ(t->peek(c.campo, &v), c.da) << c.fila << "/" << c.campo;
    auto f = t->fetch(c.campo);
    if (c.da) {
      ASSERT_TRUE(f) << f.status().message();
      EXPECT_EQ(std::string(v), f->text) << c.fila << "/" << c.campo;
      // A blank gives an empty view that still has a pointer, so a null pointer is not the sign of
      // an empty field.
      EXPECT_NE(v.data(), nullptr);
    }
  }
  ASSERT_TRUE(t->go_to(4).is_ok());
  EXPECT_FALSE(t->fetch(1));  // the damaged date is fetch's to report
  ASSERT_TRUE(t->go_bottom().is_ok());
  ASSERT_TRUE(t->skip(1).is_ok());
  std::string_view v;
  EXPECT_FALSE(t->peek(0, &v));  // at the end: no row
}

TEST_F(MemTableTest, BlankDatesAreBlanksAndNumbersUseThePointWhateverTheLocale) {
  // When the locale is not installed setlocale changes nothing, and the test runs on with the
  // point as usual.
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // a comma locale, when installed
  auto t = create("fmt.dbf", {{"fecha", 'D', 8, 0, 0}, {"monto", 'N', 9, 2, 0}});
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->append({Value::of_date(""), Value::of_number("-1234.5")}).is_ok());
  ASSERT_TRUE(t->close().is_ok());
  // The locale belongs to the whole process, so it is put back before the checks and the tests
  // that follow.
  std::setlocale(LC_ALL, "C");
  const auto& b = fs_.bytes("/t/fmt.dbf");
  const size_t hl = b[8] | b[9] << 8;
  // The 18 bytes are one whole record: the deletion byte, 8 for the date and 9 for the number.
  std::string row(b.begin() + long(hl), b.begin() + long(hl) + 18);
  // The ten blanks are the deletion byte, the 8 of the date and one more, because "-1234.50" has 8
  // characters and is right-aligned in 9.
  EXPECT_EQ(row, std::string(10, ' ') + "-1234.50");  // deletion byte, blank date, number
  EXPECT_EQ(b[hl + 18], 0x1A);
}

TEST_F(MemTableTest, HeaderKeepsCountDateAndEndMarkerAfterEveryAppend) {
  auto t = create("hdr.dbf", {{"a", 'C', 2, 0, 0}});
  ASSERT_TRUE(t);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(t->append({Value::of_text("x")}).is_ok());
    // The table is still open here, so the header, the row and the end marker must reach the file
    // with the append itself, not at the close.
    const auto& b = fs_.bytes("/t/hdr.dbf");
    // The row count is 32 bits, low byte first. The top byte is widened to unsigned before the
    // shift, so it cannot land in the sign bit of an int.
    const uint32_t n = b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
    const size_t hl = b[8] | b[9] << 8, rl = b[10] | b[11] << 8;
    EXPECT_EQ(n, uint32_t(i));
    // The one extra byte is the end marker. The new row has to take the old marker's place, or the
    // file would gain a byte with each append.
    EXPECT_EQ(b.size(), hl + rl * size_t(i) + 1);
    EXPECT_EQ(b.back(), 0x1A);
    EXPECT_GE(b[1], 100);  // year - 1900
    EXPECT_GE(b[2], 1);
  }
  EXPECT_EQ(t->version(), 0x30);
  EXPECT_EQ(t->codepage(), 0x03);
}

TEST_F(MemTableTest, NullFlagsAreHiddenAndKeptPerField) {
  // The V column is not nullable but shares the test because its length must survive too: "x"
  // comes back without padding, and "abcdef" fills all 6 characters.
  auto t = create("nul.dbf", {{"a", 'C', 3, 0, kFieldNullable}, {"b", 'N', 4, 0, kFieldNullable}, {"v", 'V', 6, 0, 0}});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->fields().size(), 3u);  // _NullFlags is not shown
  ASSERT_TRUE(t->append({Value::null(), Value::of_number("5"), Value::of_text("x")}).is_ok());
  ASSERT_TRUE(t->append({Value::of_text("q"), Value::null(), Value::of_text("abcdef")}).is_ok());
  ASSERT_TRUE(t->go_top().is_ok());
  EXPECT_TRUE(t->get("a").is_null());
  EXPECT_EQ(t->get("b").text, "5");
  EXPECT_EQ(t->get("v").text, "x");
  ASSERT_TRUE(t->skip().is_ok());
  EXPECT_EQ(t->get("a").text, "q");
  EXPECT_TRUE(t->get("b").is_null());
  EXPECT_EQ(t->get("v").text, "abcdef");
  // Writing a value must clear the null mark of this field alone, and the neighbour's value is
  // read again to show it kept its own state.
  ASSERT_TRUE(t->replace("b", Value::of_number("7")).is_ok());
  EXPECT_EQ(t->get("b").text, "7");
  EXPECT_EQ(t->get("a").text, "q");
}

// Tables in other code pages: header byte 29 decides how bytes read.
struct PageCase {
  // `byte` is the page mark put in the header, `stored` the bytes expected in the record and
  // `utf8` the text given and read back.
  const char* name;
  uint8_t byte;
  std::string stored;
  std::string utf8;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
class CodePage : public MemTableTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(CodePage, DecodesAndEncodesInTheTablesPage) {
  const PageCase& c = GetParam();
  auto t = create("cp.dbf", {{"nombre", 'C', 8, 0, 0}});
  ASSERT_TRUE(t);
  // The page byte is changed between a close and an open, since the table created here starts out
  // with its default page.
  ASSERT_TRUE(t->close().is_ok());
  auto& b = fs_.bytes("/t/cp.dbf");
  b[29] = c.byte;
  t = reopen("cp.dbf");
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->append({Value::of_text(c.utf8)}).is_ok());
  const size_t hl = b[8] | b[9] << 8;
  // Only as many bytes as the case names are compared, from just after the deletion byte. The rest
  // of the 8 is padding.
  EXPECT_EQ(std::string(b.begin() + long(hl) + 1, b.begin() + long(hl) + 1 + long(c.stored.size())), c.stored);
  // No move comes before this read, because append leaves the table on the new row.
  EXPECT_EQ(t->get("nombre").text, c.utf8);
}

// The same text has other bytes in other pages: "ñé" is F1 E9 under mark 0x00 but A4 82 under
// 0x01, and "ą" is A5 under 0x64 but B9 under 0xC8. Ignoring the mark would therefore fail the
// byte check even where the text came back right.
INSTANTIATE_TEST_SUITE_P(
    Pages, CodePage,
    ::testing::Values(PageCase{"none_reads_1252", 0x00, "\xf1\xe9", "ñé"},
                      PageCase{"cp437", 0x01, "\xa4\x82", "ñé"},
                      PageCase{"cp850", 0x02, "\xa5\x90", "ÑÉ"},
                      PageCase{"cp1252", 0x03, "\x80", "€"},
                      PageCase{"ansi_0x57", 0x57, "\xe1", "á"},
                      PageCase{"cp852", 0x64, "\xa5", "ą"},
                      PageCase{"cp866", 0x65, "\x8f\xe0", "Пр"},
                      PageCase{"cp1250", 0xC8, "\xb9", "ą"},
                      PageCase{"cp1251", 0xC9, "\xc6", "Ж"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::dbf
