// The price formula and the calculators' expressions: values, the price examples through the
// tables, and every kind of bad text coming back as an error value.
#include <gtest/gtest.h>

#include "case_name.h"
#include "frame_testing.h"
#include "stock/formula.h"

namespace qv::test {
namespace {

using dbf::Value;

// Dereferences the parse result unchecked, so the text must be a valid number; use it for literals
// in the tests only.
Decimal n(const char* text) { return *Decimal::parse(std::string_view(text)); }

// Cost times exchange rate, then margin, then VAT. xfactor is a percentage, while xiva is already
// a multiplier: 10 × 36 × 1.30 × 1.16 = 542.88.
const char* const kPorDefecto = "xcosto*f_cambio(xfecha,xmoneda,xcambio)*(1+(xfactor/100))*xiva";

// The inputs shared by the value and error cases. The date lies after the first day of the fixed
// rate, so USD to BS converts at 36.
ValoresFormula valores() {
  ValoresFormula v;
  v.xcosto = n("10");
  v.xmoneda = "USD";
  v.xcambio = "BS";
  v.xfactor = n("30");
  v.xfecha = QDate(2024, 3, 5);
  v.xiva = n("1.16");
  return v;
}

// f_cambio as a fixed table: USD to BS is 36 from 01.03.2024, anything else 1.
Decimal cambio_fijo(QDate fecha, const QString& desde, const QString& hacia) {
  // Only this direction has a rate; BS to USD falls through to 1, which lets a case detect swapped
  // arguments.
  if (desde == "USD" && hacia == "BS" && fecha >= QDate(2024, 3, 1)) return Decimal(36);
  return Decimal(1);
}

struct ValorCase {
  const char* name;
  const char* formula;
  const char* esperado;
};

class FormulaValueTest : public ::testing::TestWithParam<ValorCase> {};

TEST_P(FormulaValueTest, Evaluates) {
  Evaluacion e = evalua_formula(QString::fromUtf8(GetParam().formula), valores(), cambio_fijo);
  // Fatal and with the message, since a failed evaluation has no value to dereference.
  ASSERT_TRUE(e.ok()) << e.error.toStdString();
  EXPECT_EQ(*e.valor, n(GetParam().esperado));
}

// Several cases tell apart two readings of the same text: 20-5-3 is 12 and not 18, and 100/5/2 is
// 10 and not 40. A minus may follow an operator, so -xcosto+-2 is -10 - 2 = -12. The quotient 2/3
// is rounded at the sixth decimal, and ten nested parentheses are still accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormulaValueTest,
    ::testing::Values(ValorCase{"default_formula", kPorDefecto, "542.88"},
                      ValorCase{"precedence", "1+2*3", "7"},
                      ValorCase{"left_to_right", "20-5-3", "12"},
                      ValorCase{"division_left_to_right", "100/5/2", "10"},
                      ValorCase{"parentheses", "(1+2)*3", "9"},
                      ValorCase{"unary_minus", "-xcosto+-2", "-12"},
                      ValorCase{"double_unary_minus", "--3", "3"},
                      ValorCase{"minus_before_parenthesis", "-(2+3)*2", "-10"},
                      ValorCase{"decimals", "1.5*.5+2.", "2.75"},
                      ValorCase{"blanks_between_tokens", "  xcosto *\t2 ", "20"},
                      ValorCase{"names_any_case", "XCOSTO*XIVA", "11.6"},
                      ValorCase{"function_any_case", "F_Cambio(xfecha,xmoneda,xcambio)", "36"},
                      ValorCase{"function_reverse_pair", "f_cambio(xfecha,xcambio,xmoneda)", "1"},
                      ValorCase{"division_keeps_six_decimals", "2/3", "0.666667"},
                      ValorCase{"nested_within_limit", "((((((((((7))))))))))", "7"}),
    CaseName{});

struct ErrorCase {
  // A std::string rather than a pointer, because the nesting cases build their text at run time.
  const char* name;
  std::string formula;
  const char* mensaje;  // a part of the message the user sees
};

class FormulaErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FormulaErrorTest, IsAnErrorValue) {
  // An error must come back as a value with a message; an exception from evalua_formula would fail
  // the test.
  Evaluacion e = evalua_formula(QString::fromStdString(GetParam().formula), valores(), cambio_fijo);
  EXPECT_FALSE(e.ok());
  EXPECT_TRUE(e.error.contains(QString::fromUtf8(GetParam().mensaje))) << e.error.toStdString();
}

// The division case reaches zero through a variable: xfactor is 30, so xfactor-30 is 0. Range is
// checked on results as well as on literals: 9999999 has seven digits, but its square has
// fourteen. The deep cases must report the nesting itself, so the limit has to stop the evaluation
// before 100000 levels are followed or the missing operand is noticed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormulaErrorTest,
    ::testing::Values(ErrorCase{"empty", "", "vacía"},
                      ErrorCase{"blank", "   ", "vacía"},
                      ErrorCase{"division_by_zero", "xcosto/(xfactor-30)", "División por cero"},
                      ErrorCase{"unknown_name", "xcosto*xprecio", "Nombre desconocido en la fórmula: xprecio"},
                      ErrorCase{"unknown_function", "system(1)", "Nombre desconocido"},
                      ErrorCase{"garbage", "#$%", "fuera de lugar"},
                      ErrorCase{"text_literal", "'USD'", "fuera de lugar"},
                      ErrorCase{"trailing_operator", "xcosto*", "termina antes de tiempo"},
                      ErrorCase{"two_operands", "2 3", "sobra"},
                      ErrorCase{"unclosed_parenthesis", "(1+2", "se esperaba \")\""},
                      ErrorCase{"extra_parenthesis", "1+2)", "sobra"},
                      ErrorCase{"bad_number", "1.2.3", "número mal escrito"},
                      ErrorCase{"lone_point", "xcosto*.", "número mal escrito"},
                      ErrorCase{"number_too_large", "99999999999999", "Número fuera de rango"},
                      ErrorCase{"text_in_arithmetic", "xmoneda*2", "no es un número"},
                      ErrorCase{"date_as_result", "xfecha", "no es un número"},
                      ErrorCase{"function_argument_types", "f_cambio(xmoneda,xfecha,xcambio)", "f_cambio espera"},
                      ErrorCase{"function_missing_argument", "f_cambio(xfecha,xmoneda)", "se esperaba \",\""},
                      ErrorCase{"function_without_call", "f_cambio", "se esperaba \"(\""},
                      ErrorCase{"overflow", "9999999*9999999", "fuera de rango"},
                      ErrorCase{"deep_parentheses", std::string(100000, '('), "demasiado anidada"},
                      ErrorCase{"deep_minus", std::string(100000, '-') + "1", "demasiado anidada"},
                      ErrorCase{"deep_function", [] {
                                  std::string s;
                                  // A hundred calls opened inside each other show that function
                                  // arguments count towards the nesting limit, not only
                                  // parentheses and minus signs.
                                  for (int i = 0; i < 100; ++i) s += "f_cambio(";
                                  return s;
                                }(), "demasiado anidada"}),
    CaseName{});

// With no function bound, f_cambio still evaluates and gives 1, so the result is 1 × 2.
TEST(FormulaTest, EmptyFunctionBindingCountsAsOne) {
  Evaluacion e = evalua_formula(u"f_cambio(xfecha,xmoneda,xcambio)*2", valores(), FuncionCambio{});
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(*e.valor, Decimal(2));
}

// --- calculator expressions -----------------------------------------------------------------

struct ExpresionCase {
  const char* name;
  const char* expresion;
  std::optional<const char*> esperado;  // none: not a valid expression
};

class ExpresionTest : public ::testing::TestWithParam<ExpresionCase> {};

// valor_expresion reports a bad expression by returning no value, with no message to compare. The
// expected side is an optional too, so one test serves both outcomes.
TEST_P(ExpresionTest, ValueWhenValid) {
  std::optional<Decimal> v = valor_expresion(QString::fromLatin1(GetParam().expresion));
  if (GetParam().esperado) {
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, n(*GetParam().esperado));
  } else {
    EXPECT_FALSE(v.has_value());
  }
}

// The grammar is narrower than that of the formula: no names and no parentheses, and a minus sign
// only at the start. So -5+2 is valid but 5*-3 is not, although evalua_formula takes a minus after
// an operator. The operand 00 reads as zero.
INSTANTIATE_TEST_SUITE_P(Cases, ExpresionTest,
                         ::testing::Values(ExpresionCase{"product", "12.5*3", "37.5"},
                                           ExpresionCase{"sum", "1500+1", "1501"},
                                           ExpresionCase{"quotient", "10/4", "2.5"},
                                           ExpresionCase{"double_zero", "100*00", "0"},
                                           ExpresionCase{"leading_minus", "-5+2", "-3"},
                                           ExpresionCase{"empty", "", std::nullopt},
                                           ExpresionCase{"two_operators", "5*-3", std::nullopt},
                                           ExpresionCase{"two_plus", "5++3", std::nullopt},
                                           ExpresionCase{"trailing_operator", "5+", std::nullopt},
                                           ExpresionCase{"division_by_zero", "5/0", std::nullopt},
                                           ExpresionCase{"no_parentheses", "(5)", std::nullopt},
                                           ExpresionCase{"no_names", "xcosto", std::nullopt},
                                           ExpresionCase{"two_points", "1..2", std::nullopt}),
                         CaseName{});

// --- the price through the tables -----------------------------------------------------------

struct PrecioTest : DatosTest {
  void SetUp() override {
    // The base fixture goes first, because the lines below already use db_.
    DatosTest::SetUp();
    // One row of VAT rates valid from 2020: 16, 1, 0.5 and 0 percent. The table is closed again,
    // so the fixture does not leave it open for calcula_precio.
    ASSERT_TRUE(db_->abrir("xivas"));
    ASSERT_TRUE(tabla("xivas")
                    .append({Value::of_date("20200101"), Value::of_number("16"), Value::of_number("1"),
                             Value::of_number("0.5"), Value::of_number("0")})
                    .is_ok());
    db_->cerrar("xivas");
  }
  // Adds a USD to BS rate of 36 starting on the given day. It returns void because the ASSERT
  // macros need that, and a failure leaves only this helper, not the calling test.
  void tasa_usd(const char* fecha) {
    ASSERT_TRUE(db_->abrir("moneda"));
    ASSERT_TRUE(tabla("moneda")
                    .append({Value::of_text("USD"), Value::of_text("BS"), Value::of_number("36"),
                             Value::of_date(fecha), Value::of_number("0")})
                    .is_ok());
    db_->cerrar("moneda");
  }
  // Fixes everything but the VAT letter: cost 10, USD to BS, margin 30 and hoy_ as the day.
  Evaluacion precio(const char* iva) {
    return calcula_precio(*db_, QString::fromLatin1(kPorDefecto), {n("10"), "USD", "BS", n("30"), iva}, hoy_);
  }
  QDate hoy_{2024, 3, 5};
};

TEST_F(PrecioTest, DefaultFormulaConvertsAddsMarginAndVat) {
  tasa_usd("20240301");
  // The rate of 1 March is the latest one at hoy_, so 10 × 36 × 1.30 = 468, and 16 % on top gives
  // 542.88. The letter works in either case.
  EXPECT_EQ(precio("A").valor, n("542.88"));
  EXPECT_EQ(precio("a").valor, n("542.88"));
  // A blank letter adds no VAT, which leaves the 468.
  EXPECT_EQ(precio(" ").valor, n("468"));
  EXPECT_EQ(precio("B").valor, n("468"));  // a rate of 1 % counts as 0
  EXPECT_EQ(precio("C").valor, n("468"));
}

TEST_F(PrecioTest, NoRateForThePairConvertsAtOne) {
  // With no row in moneda the conversion is 1: 10 × 1.30 × 1.16 = 15.08.
  EXPECT_EQ(precio("A").valor, n("15.08"));
  tasa_usd("20240306");  // dated after today
  // A rate that starts one day after hoy_ is passed over, so the price stays the same as with no
  // rate at all.
  EXPECT_EQ(precio("A").valor, n("15.08"));
}

}  // namespace
}  // namespace qv::test
